#include <gtest/gtest.h>

#include <vector>

#include "platform/win/controls/Trackbar.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

Note Scroll(unsigned code, int position = 0, UINT message = WM_HSCROLL) { return Note{message, 3, code, position}; }

TEST(ControlsLook, TrackbarsAndProgressBarsInTheirStates) {
    Sheet sheet(500, 200);
    HWND normal = sheet.Add("msctls_trackbar32", 0, RECT{12, 12, 232, 40}, 1);
    SendMessage(normal, TBM_SETPOS, 1, 30);
    HWND hover = sheet.Add("msctls_trackbar32", 0, RECT{252, 12, 472, 40}, 2);
    SendMessage(hover, TBM_SETPOS, 1, 60);
    Hover(hover);
    HWND ticks = sheet.Add("msctls_trackbar32", TBS_AUTOTICKS, RECT{12, 48, 232, 84}, 3);
    SendMessage(ticks, TBM_SETRANGE, 1, MakeLParam(0, 10));
    SendMessage(ticks, TBM_SETPOS, 1, 7);
    ShowFocus(ticks);
    HWND disabled = sheet.Add("msctls_trackbar32", 0, RECT{252, 48, 472, 84}, 4);
    SendMessage(disabled, TBM_SETPOS, 1, 50);
    Disable(disabled);
    HWND vertical = sheet.Add("msctls_trackbar32", TBS_VERT, RECT{12, 92, 40, 188}, 5);
    SendMessage(vertical, TBM_SETPOS, 1, 25);
    HWND progress = sheet.Add("msctls_progress32", 0, RECT{60, 100, 472, 108}, 6);
    SendMessage(progress, PBM_SETPOS, 45, 0);
    HWND error = sheet.Add("msctls_progress32", 0, RECT{60, 120, 472, 128}, 7);
    SendMessage(error, PBM_SETPOS, 70, 0);
    SendMessage(error, PBM_SETSTATE, PBST_ERROR, 0);
    HWND paused = sheet.Add("msctls_progress32", 0, RECT{60, 140, 472, 148}, 8);
    SendMessage(paused, PBM_SETPOS, 20, 0);
    SendMessage(paused, PBM_SETSTATE, PBST_PAUSED, 0);
    HWND tall = sheet.Add("msctls_progress32", 0, RECT{60, 160, 472, 182}, 9);
    SendMessage(tall, PBM_SETPOS, 100, 0);
    EXPECT_TRUE(sheet.Matches("trackbars"));
}

TEST(TrackbarMessages, RangesClampThePosition) {
    Sheet sheet(300, 100);
    HWND bar = sheet.Add("msctls_trackbar32", 0, RECT{0, 0, 200, 30}, 3);
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int pos, min, max;
    };
    const Case cases[] = {
        {TBM_SETPOS, 1, 50, 50, 0, 100},    {TBM_SETPOS, 1, 500, 100, 0, 100},  // beyond the end: the end
        {TBM_SETPOS, 1, -3, 0, 0, 100},     {TBM_SETRANGE, 1, MakeLParam(-10, 10), 0, -10, 10},
        {TBM_SETPOS, 1, -20, -10, -10, 10}, {TBM_SETRANGEMAX, 1, 5, -10, -10, 5},
        {TBM_SETRANGEMIN, 1, 0, 0, 0, 5},  // the position follows into the range
        {TBM_SETRANGEMIN, 1, 9, 9, 9, 9},  // a minimum above the maximum lifts it
    };
    for (const Case& c : cases) {
        SendMessage(bar, c.message, c.wParam, c.lParam);
        EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), c.pos) << c.message << " " << c.lParam;
        EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMIN, 0, 0), c.min);
        EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMAX, 0, 0), c.max);
    }
    EXPECT_TRUE(sheet.host.notes.empty());  // the program's moves are silent
}

TEST(TrackbarMessages, KeysMoveByLinesAndPagesAndNotify) {
    Sheet sheet(300, 100);
    HWND bar = sheet.Add("msctls_trackbar32", 0, RECT{0, 0, 200, 30}, 3);
    SendMessage(bar, TBM_SETPOS, 1, 50);
    SendMessage(bar, TBM_SETLINESIZE, 0, 5);
    EXPECT_EQ(SendMessage(bar, TBM_SETPAGESIZE, 0, 30), 20);
    const std::pair<int, int> keys[] = {{VK_RIGHT, 55}, {VK_LEFT, 50}, {VK_NEXT, 80}, {VK_NEXT, 100},
                                        {VK_PRIOR, 70}, {VK_HOME, 0},  {VK_UP, 0},    {VK_END, 100}};
    for (const auto& [key, pos] : keys) {
        SendMessage(bar, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
        EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), pos) << key;
    }
    SendMessage(bar, WM_KEYUP, VK_END, 0);
    const std::vector<Note> expected = {Scroll(TB_LINEDOWN), Scroll(TB_LINEUP),  Scroll(TB_PAGEDOWN),
                                        Scroll(TB_PAGEDOWN), Scroll(TB_PAGEUP),  Scroll(TB_TOP),
                                        Scroll(TB_BOTTOM),   Scroll(TB_ENDTRACK)};
    EXPECT_EQ(sheet.host.notes, expected);  // no move past an end, no message
}

TEST(TrackbarMessages, DraggingTheThumbTracksAndEnds) {
    Sheet sheet(300, 100);
    HWND bar = sheet.Add("msctls_trackbar32", TBS_VERT, RECT{0, 0, 30, 210}, 3);
    RECT thumb;
    RECT channel;
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessage(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int x = (thumb.left + thumb.right) / 2;
    const int y = (thumb.top + thumb.bottom) / 2;
    const int length = channel.bottom - channel.top;
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
    SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, y + length / 4));
    SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, y + 10 * length));  // far past the end
    SendMessage(bar, WM_LBUTTONUP, 0, MakeLParam(x, y + 10 * length));
    const std::vector<Note> expected = {Scroll(TB_THUMBTRACK, 25, WM_VSCROLL), Scroll(TB_THUMBTRACK, 100, WM_VSCROLL),
                                        Scroll(TB_THUMBPOSITION, 100, WM_VSCROLL), Scroll(TB_ENDTRACK, 0, WM_VSCROLL)};
    EXPECT_EQ(sheet.host.notes, expected);
    EXPECT_EQ(GetCapture(), nullptr);
    // A click on the channel before the thumb pages toward it.
    sheet.host.notes.clear();
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, channel.top + 2));
    SendMessage(bar, WM_LBUTTONUP, 0, MakeLParam(x, channel.top + 2));
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 80);
    EXPECT_EQ(sheet.host.notes,
              (std::vector<Note>{Scroll(TB_PAGEUP, 0, WM_VSCROLL), Scroll(TB_ENDTRACK, 0, WM_VSCROLL)}));
    SetFocus(nullptr);
}

TEST(ProgressMessages, PositionsStepsAndRanges) {
    Sheet sheet(300, 100);
    HWND bar = sheet.Add("msctls_progress32", 0, RECT{0, 0, 200, 10}, 3);
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 30, 0), 0);
    EXPECT_EQ(SendMessage(bar, PBM_DELTAPOS, 15, 0), 30);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 45);
    EXPECT_EQ(SendMessage(bar, PBM_SETSTEP, 20, 0), 10);
    for (int expected : {65, 85, 5}) {  // past the end it starts over
        SendMessage(bar, PBM_STEPIT, 0, 0);
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), expected);
    }
    EXPECT_EQ(SendMessage(bar, PBM_SETRANGE32, 10, 20), static_cast<LRESULT>(MakeWParam(0, 100)));
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 10);
    PBRANGE range;
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, 1, reinterpret_cast<LPARAM>(&range)), 10);
    EXPECT_EQ(range.iHigh, 20);
    SendMessage(bar, PBM_SETPOS, 1000, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(SendMessage(bar, PBM_SETSTATE, PBST_ERROR, 0), static_cast<LRESULT>(PBST_NORMAL));
    EXPECT_EQ(SendMessage(bar, PBM_SETSTATE, 77, 0), static_cast<LRESULT>(PBST_ERROR));  // unknown: kept
    EXPECT_EQ(SendMessage(bar, PBM_GETSTATE, 0, 0), static_cast<LRESULT>(PBST_ERROR));
}

}  // namespace

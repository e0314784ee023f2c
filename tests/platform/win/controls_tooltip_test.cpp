/*
 * Checks when a tooltip shows and hides, what it tells the owner of the tool, and how its text is
 * stored, cut and fetched on demand. Mouse messages are relayed to the tip by hand, and showing is
 * forced by message, so no test has to wait for a timer. The notes carry the id of the tool, not
 * of the tip, which is how a test tells which tool was meant.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/ToolTip.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// Owner and id together name a tool in later calls, so queries, updates and deletions here can
// pass an empty rectangle. The text pointer is passed on as it is and has to stay valid while the
// structure is in use.
TOOLINFO Tool(HWND owner, UINT_PTR id, const RECT& rect, const char* text) {
    TOOLINFO info;
    info.hwnd = owner;
    info.uId = id;
    info.rect = rect;
    info.lpszText = const_cast<char*>(text);
    return info;
}

TEST(ToolTipMessages, ShowsTheToolUnderThePointerAndTellsTheOwner) {
    Sheet sheet(400, 300);
    // The tip is made directly rather than with sheet.Add, as it is a window of its own and no
    // child of the host.
    HWND tip = CreateControl("tooltips_class32", 0, 0, RECT{}, sheet.host.m_hWnd, 0);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(GetWindowStyle(tip) & WS_CHILD, 0u);
    TOOLINFO call = Tool(sheet.host.m_hWnd, 1, RECT{10, 10, 110, 40}, "Call the number");
    TOOLINFO hangUp = Tool(sheet.host.m_hWnd, 2, RECT{120, 10, 220, 40}, "Hang up");
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&call));
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&hangUp));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    MSG move;
    move.hwnd = sheet.host.m_hWnd;
    move.message = WM_MOUSEMOVE;
    // The point lies in the second rectangle, 120 to 220 across, so the notes expected below carry
    // id 2.
    move.lParam = MakeLParam(150, 20);
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    EXPECT_FALSE(IsWindowVisible(tip));  // not before the delay (or TTM_POPUP)
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_TRUE(IsWindowVisible(tip));
    RECT r;
    GetWindowRect(tip, &r);
    // The pointer is at 150, 20: the tip keeps the x and starts 20 pixels lower.
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 40);  // below the pointer
    MSG click;
    click.hwnd = move.hwnd;
    click.lParam = move.lParam;
    // A relayed button press takes the tip down, which adds TTN_POP to the record.
    click.message = WM_LBUTTONDOWN;
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&click));
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(sheet.host.notes, (std::vector<Note>{Notify(2, TTN_SHOW), Notify(2, TTN_POP)}));
    // Moving off every tool shows nothing.
    move.lParam = MakeLParam(300, 200);
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
    SendMessage(tip, TTM_POPUP, 0, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST(ToolTipMessages, TextComesOutWithinTheGivenSize) {
    Sheet sheet(400, 300);
    HWND tip = CreateControl("tooltips_class32", 0, 0, RECT{}, sheet.host.m_hWnd, 0);
    TOOLINFO tool = Tool(sheet.host.m_hWnd, 1, RECT{0, 0, 10, 10}, "Grüße aus Köln");
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    TOOLINFO query = Tool(sheet.host.m_hWnd, 1, RECT{}, nullptr);
    query.lpszText = buffer;
    // "Grü" takes 4 bytes, as ü needs two. The two bytes of ß would fill all six and leave no room
    // for the terminator, so the text is cut before it and never within a letter. The result
    // counts bytes.
    EXPECT_EQ(SendMessage(tip, TTM_GETTEXT, 6, reinterpret_cast<LPARAM>(&query)), 4);
    EXPECT_STREQ(buffer, "Grü");
    EXPECT_EQ(buffer[6], 'x');
    TOOLINFO update = Tool(sheet.host.m_hWnd, 1, RECT{}, "Neu");
    SendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(SendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&query)), 3);
    EXPECT_STREQ(buffer, "Neu");
    // The structure of the update serves again, because owner and id are enough to find the tool.
    SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&update));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
}

TEST(ControlsLook, ToolTip) {
    Sheet sheet(400, 300);
    HWND tip = CreateControl("tooltips_class32", 0, 0, RECT{}, sheet.host.m_hWnd, 0);
    TOOLINFO tool = Tool(sheet.host.m_hWnd, 1, RECT{0, 0, 100, 100}, "Alice Example\nOnline — on a call since 10:42");
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    // The position is set before the tip is activated, so it appears there at once.
    SendMessage(tip, TTM_TRACKPOSITION, 0, MakeLParam(20, 20));
    // Tracking shows the tip without a pointer over the tool and without a delay, which keeps the
    // picture repeatable.
    SendMessage(tip, TTM_TRACKACTIVATE, 1, reinterpret_cast<LPARAM>(&tool));
    Sheet::Pump();
    platform::gdi::HBITMAP picture = RenderWindow(tip);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "tooltip", 48, 60));
    platform::gdi::DeleteObject(picture);
}

}  // namespace

namespace {

using namespace controltest;

TEST(ToolTipMessages, CallbackTextIsAskedForAndReadWithinItsBuffer) {
    Sheet sheet(400, 300);
    HWND tip = CreateControl("tooltips_class32", 0, 0, RECT{}, sheet.host.m_hWnd, 0);
    TOOLINFO tool;
    tool.hwnd = sheet.host.m_hWnd;
    tool.uId = 5;
    tool.rect = RECT{0, 0, 100, 100};
    // This marker stands in place of a text and makes the tip ask the owner with TTN_GETDISPINFO
    // when it needs one.
    tool.lpszText = LPSTR_TEXTCALLBACK;
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    int asked = 0;
    sheet.host.onNotify = [&](const NMHDR* h) -> LRESULT {
        // Other notes, such as the one for showing, reach the same handler and must not count as a
        // request for text.
        if (h->code != TTN_GETDISPINFO) return 0;
        ++asked;
        // The owner answers by writing into the structure it is handed, so the const of the
        // handler's argument has to be cast away.
        auto* info = const_cast<NMTTDISPINFO*>(reinterpret_cast<const NMTTDISPINFO*>(h));
        std::memset(info->szText, 'A', sizeof info->szText);  // no terminator: still read within the buffer
        return 0;
    };
    SendMessage(tip, TTM_TRACKACTIVATE, 1, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsWindowVisible(tip));
    char buffer[100];
    TOOLINFO query = tool;
    query.lpszText = buffer;
    // szText has 80 bytes, all filled with 'A'; 79 are taken as text, leaving one for a
    // terminator. The buffer of 100 is larger, so the limit comes from szText.
    EXPECT_EQ(SendMessage(tip, TTM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(&query)), 79);
}

}  // namespace

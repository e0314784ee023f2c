/*
 * Checks how a layout object moves and stretches a window's children, and how it draws its size
 * grip and handles presses and drags on it. Most tests follow one order: add children to a window,
 * let Init record their places, set the flags for each axis, change the window's size, call Resize
 * and compare rectangles in the parent's coordinates. New places are worked out from the recorded
 * sizes and not from the last ones, so rounding does not add up. The grip tests feed in mouse and
 * paint messages directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/controls/ResizeLayout.h"

namespace resize_layout_test {

using namespace platform::win;
using ui::controls::CResizeLayout;

RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates, while the expected rectangles are relative to
    // the parent.
    MapWindowPoints(nullptr, GetParent(child), &r);
    return r;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A 200 x 100 window with one child at (10, 20, 60, 40), made 400 x 150.
TEST(ResizeLayout, RulesTable) {
    // The window grows by 200 across and 50 down, factors of 2 and 1.5. With flags 6 the right
    // edge goes from 60 to 260; with 5 both edges shift by the growth; with 0 the edges are
    // multiplied, so 10, 20, 60, 40 become 20, 30, 120, 60.
    const struct {
        int flagsX, flagsY;
        RECT expected;
    } cases[] = {
        {3, 3, RECT{10, 20, 60, 40}},    // stays as it is
        {6, 3, RECT{10, 20, 260, 40}},   // stretches: the right edge keeps its distance
        {5, 5, RECT{210, 70, 260, 90}},  // moves with the lower-right corner, same size
        {0, 0, RECT{20, 30, 120, 60}},   // both edges scale (truncated)
        {0, 3, RECT{20, 20, 120, 40}},
    };
    for (const auto& c : cases) {
        controltest::Sheet sheet(200, 100);
        const HWND child = sheet.Add("Static", 0, RECT{10, 20, 60, 40}, 5, "x");
        CResizeLayout layout;
        layout.Init(sheet.host.m_hWnd);
        ASSERT_TRUE(layout.SetItemFlags(child, c.flagsX, c.flagsY, false));
        MoveWindow(sheet.host.m_hWnd, 0, 0, 400, 150, 1);
        layout.Resize();
        EXPECT_TRUE(Same(ChildRect(child), c.expected))
            << c.flagsX << "/" << c.flagsY << ": " << Text(ChildRect(child));
        // From the recorded layout every time: resizing back restores it.
        MoveWindow(sheet.host.m_hWnd, 0, 0, 200, 100, 1);
        layout.Resize();
        EXPECT_TRUE(Same(ChildRect(child), RECT{10, 20, 60, 40})) << Text(ChildRect(child));
    }
}

TEST(ResizeLayout, TwiceAsWideDoublesBothEdgesTruncated) {
    int near = 0, far = 0;
    // One axis at a time: the recorded edges, the recorded and the new extent, the flags, then the
    // two results. Here 7 * 600 / 300 is 14 and 33 * 600 / 300 is 66.
    CResizeLayout::Place(7, 33, 300, 600, 0, &near, &far);
    EXPECT_EQ(near, 14);
    EXPECT_EQ(far, 66);
    CResizeLayout::Place(7, 33, 300, 450, 0, &near, &far);
    EXPECT_EQ(near, 10);  // 10.5
    EXPECT_EQ(far, 49);   // 49.5
}

TEST(ResizeLayout, SetFlagsByClassCountsTheChildrenOfThatClass) {
    controltest::Sheet sheet(200, 100);
    const HWND ok = sheet.Add("Button", 0, RECT{10, 60, 80, 84}, 1, "OK");
    sheet.Add("Button", 0, RECT{100, 60, 170, 84}, 2, "Cancel");
    const HWND label = sheet.Add("Static", 0, RECT{10, 10, 100, 30}, 3, "Name");
    CResizeLayout layout;
    layout.Init(sheet.host.m_hWnd);
    EXPECT_EQ(layout.SetFlagsByClass("Button", 5, 5, true), 2);
    // No match also means no change: the loop below still finds the buttons with the 5 set before.
    EXPECT_EQ(layout.SetFlagsByClass("button", 6, 6, false), 0);  // the exact name only
    EXPECT_EQ(layout.SetFlagsByClass("SysListView32", 6, 6, false), 0);
    for (const CResizeLayout::TItem& item : layout.GetItems()) {
        const bool button = item.hWnd != label;
        // The label was matched by no class call, so it shows what Init records by default: flags
        // 3 and no repaint.
        EXPECT_EQ(item.flagsX, button ? 5 : 3);
        EXPECT_EQ(item.repaint, button);
    }
    EXPECT_TRUE(layout.SetItemFlagsById(3, 6, 3, false));
    EXPECT_FALSE(layout.SetItemFlagsById(99, 6, 3, false));
    // 100 wider and 40 higher: OK moves by both amounts, while the label, now 6 across and 3 down,
    // only has its right edge go from 100 to 200.
    MoveWindow(sheet.host.m_hWnd, 0, 0, 300, 140, 1);
    layout.Resize();
    EXPECT_TRUE(Same(ChildRect(ok), RECT{110, 100, 180, 124})) << Text(ChildRect(ok));
    EXPECT_TRUE(Same(ChildRect(label), RECT{10, 10, 200, 30})) << Text(ChildRect(label));
}

TEST(ResizeLayout, AWindowRecordedWithoutASizeLeavesItsChildrenInPlace) {
    controltest::Sheet sheet(200, 100);
    const HWND child = sheet.Add("Static", 0, RECT{10, 20, 60, 40}, 5, "x");
    // Shrunk before Init, so the recorded size is 0 by 0. Flags 0 scale by new size over recorded
    // size, which has no meaning here, and the children keep their places.
    MoveWindow(sheet.host.m_hWnd, 0, 0, 0, 0, 1);
    CResizeLayout layout;
    layout.Init(sheet.host.m_hWnd);
    layout.SetAllFlags(0, 0, false);
    MoveWindow(sheet.host.m_hWnd, 0, 0, 300, 200, 1);
    layout.Resize();
    EXPECT_TRUE(Same(ChildRect(child), RECT{10, 20, 60, 40})) << Text(ChildRect(child));
}

TEST(ResizeLayout, TheGripIsTheLowerRightSquareAndOnlyAPressOnItStartsSizing) {
    controltest::Sheet sheet(200, 100);
    CResizeLayout layout;
    layout.Init(sheet.host.m_hWnd);
    const platform::gdi::CRect grip = layout.GetGripRect();
    EXPECT_EQ(grip, platform::gdi::CRect(200 - CResizeLayout::kGripSize, 100 - CResizeLayout::kGripSize, 200, 100));
    // OnSetCursor takes no position, so the input cursor has to be placed to match the press.
    SetInputCursorPos(POINT{50, 50});
    layout.OnLButtonDown(50, 50);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(layout.OnSetCursor());
    // Pressed on the grip and dragged by (30, 20): the window grows by it.
    SetInputCursorPos(POINT{195, 95});
    SetCursor(nullptr);
    EXPECT_TRUE(layout.OnSetCursor());
    // SetCursor returns the cursor it replaces. As it was cleared just before OnSetCursor, the
    // value seen here is the one the layout set.
    const HCURSOR sizing = SetCursor(nullptr);  // the corner's sizing arrow
    ASSERT_NE(sizing, nullptr);
    EXPECT_EQ(*sizing, Cursor::SizeNWSE);
    layout.OnLButtonDown(195, 95);
    EXPECT_EQ(GetCapture(), sheet.host.m_hWnd);
    // The position comes from the message, as the input cursor stays at (195, 95). Moving by (30,
    // 20) makes 200 by 100 into 230 by 120.
    EXPECT_TRUE(layout.OnMouseMessage(WM_MOUSEMOVE, MakeLParam(225, 115)));
    EXPECT_TRUE(layout.OnMouseMessage(WM_LBUTTONUP, MakeLParam(225, 115)));
    EXPECT_EQ(GetCapture(), nullptr);
    RECT r;
    GetWindowRect(sheet.host.m_hWnd, &r);
    EXPECT_TRUE(Same(r, RECT{0, 0, 230, 120})) << Text(r);
}

// A dialog that hands its paint to the layout, as a resizable dialog does.
class CGripHost : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) return CHost::WindowProc(message, wParam, lParam);
        // Counted so that a test can tell a settled window from one whose painting keeps asking
        // for more.
        ++paints;
        PAINTSTRUCT ps;
        platform::gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
        layout.OnPaint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    CResizeLayout layout;
    int paints = 0;
};

TEST(ResizeLayout, PaintingTheGripAsksForNoFurtherPaintUnlessTheGripMoved) {
    CGripHost host;
    ASSERT_TRUE(CreateWindowEx(&host, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    host.layout.Init(host.m_hWnd);
    MSG msg;
    // The limit of 10 ends the loop even if each paint were to invalidate the window again; the
    // check after it then fails.
    for (int i = 0; i < 10 && PeekMessage(&msg, host.m_hWnd, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessage(&msg);
    EXPECT_TRUE(controltest::NoPaintPending(host.m_hWnd));
    EXPECT_LE(host.paints, 2);
    // Grown: the old grip's square is painted over once.
    MoveWindow(host.m_hWnd, 0, 0, 240, 120, 1);
    host.layout.Resize();
    for (int i = 0; i < 10 && PeekMessage(&msg, host.m_hWnd, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessage(&msg);
    EXPECT_TRUE(controltest::NoPaintPending(host.m_hWnd));
    EXPECT_EQ(host.layout.GetGripRect(),
              platform::gdi::CRect(240 - CResizeLayout::kGripSize, 120 - CResizeLayout::kGripSize, 240, 120));
    host.DestroyWindow();
}

}  // namespace resize_layout_test

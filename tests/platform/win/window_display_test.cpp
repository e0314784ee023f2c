#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"

namespace {

using namespace platform::win;
using platform::gdi::CRect;
using platform::gdi::RGB;

// Paints its whole client area in one colour and records its messages.
class CSolid : public CWindow {
public:
    explicit CSolid(COLORREF colour) : m_colour(colour) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_messages.push_back(message);
        if (message == WM_PAINT) {
            if (m_paints != nullptr) m_paints->push_back(m_hWnd);
            PAINTSTRUCT ps;
            CDC* dc = BeginPaint(m_hWnd, &ps);
            RECT r;
            GetClientRect(m_hWnd, &r);
            dc->FillSolidRect(r, m_colour);
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const {
        return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message));
    }

    COLORREF m_colour;
    std::vector<UINT> m_messages;
    std::vector<HWND>* m_paints = nullptr;  // the paints of several windows in their order
};

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

TEST(WindowDisplay, ChildCoordinatesMapThroughTheirParents) {
    CSolid top(0), child(0), grandchild(0);
    ASSERT_TRUE(CreateWindowEx(&top, 0, WS_POPUP, RECT{100, 50, 400, 250}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD, RECT{30, 40, 130, 140}, top.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&grandchild, 0, WS_CHILD, RECT{5, 6, 25, 26}, child.m_hWnd));
    struct Case {
        HWND from, to;
        POINT in, out;
    };
    const Case cases[] = {
        {child.m_hWnd, nullptr, {0, 0}, {130, 90}},        {grandchild.m_hWnd, nullptr, {1, 1}, {136, 97}},
        {grandchild.m_hWnd, top.m_hWnd, {0, 0}, {35, 46}}, {top.m_hWnd, child.m_hWnd, {30, 40}, {0, 0}},
        {nullptr, grandchild.m_hWnd, {135, 96}, {0, 0}},
    };
    for (const Case& k : cases) {
        POINT p = k.in;
        MapWindowPoints(k.from, k.to, &p, 1);
        EXPECT_EQ(p.x, k.out.x);
        EXPECT_EQ(p.y, k.out.y);
    }
    RECT r;
    GetWindowRect(grandchild.m_hWnd, &r);
    EXPECT_EQ(CRect(r), CRect(135, 96, 155, 116));
    GetClientRect(child.m_hWnd, &r);
    EXPECT_EQ(CRect(r), CRect(0, 0, 100, 100));
    EXPECT_EQ(GetParent(grandchild.m_hWnd), child.m_hWnd);
    EXPECT_EQ(GetAncestorRoot(grandchild.m_hWnd), top.m_hWnd);
    EXPECT_EQ(GetChildWindows(top.m_hWnd), std::vector<HWND>{child.m_hWnd});
    EXPECT_EQ(GetChildWindows(child.m_hWnd), std::vector<HWND>{grandchild.m_hWnd});
    EXPECT_TRUE(GetChildWindows(grandchild.m_hWnd).empty());
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{31, 41}), top.m_hWnd);  // hidden children are passed over
    ShowWindow(child.m_hWnd, SW_SHOW);
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{31, 41}), child.m_hWnd);
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{300, 41}), nullptr);
    top.DestroyWindow();
    EXPECT_FALSE(IsWindow(child.m_hWnd));
    EXPECT_FALSE(IsWindow(grandchild.m_hWnd));
    EXPECT_TRUE(GetChildWindows(top.m_hWnd).empty());
}

TEST(WindowDisplay, WindowFromPointIsTheDeepestVisibleWindowOfTheTopmostThere) {
    CSolid lower(RGB(200, 0, 0)), upper(RGB(0, 200, 0)), onTop(RGB(0, 0, 200));
    CSolid child(RGB(9, 9, 9)), inner(RGB(90, 90, 90)), hidden(RGB(1, 1, 1));
    ASSERT_TRUE(CreateWindowEx(&onTop, WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, RECT{0, 0, 20, 20}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&lower, 0, WS_POPUP | WS_VISIBLE, RECT{10, 10, 110, 110}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&upper, 0, WS_POPUP | WS_VISIBLE, RECT{60, 60, 160, 160}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 50}, lower.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&inner, 0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 15, 15}, child.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&hidden, 0, WS_CHILD, RECT{0, 0, 100, 100}, upper.m_hWnd));
    const struct {
        POINT at;
        HWND window;
    } cases[] = {
        {{40, 40}, child.m_hWnd},  // (20, 20) in the child of `lower`
        {{26, 26}, inner.m_hWnd},  // (1, 1) in the child's child
        {{15, 15}, onTop.m_hWnd},  // always on top, though shown first
        {{80, 80}, upper.m_hWnd},  // shown after `lower`; its hidden child passed over
        {{100, 30}, lower.m_hWnd}, {{300, 300}, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowFromPoint(c.at), c.window) << c.at.x << "," << c.at.y;
    // Shown again, `lower` comes to the top.
    ShowWindow(lower.m_hWnd, SW_HIDE);
    ShowWindow(lower.m_hWnd, SW_SHOW);
    EXPECT_EQ(WindowFromPoint(POINT{80, 80}), lower.m_hWnd);
    for (CSolid* w : {&onTop, &lower, &upper}) w->DestroyWindow();
}

TEST(WindowDisplay, PaintsIntoTheBackBufferAndComposesChildren) {
    CSolid top(RGB(200, 0, 0)), child(RGB(0, 0, 200));
    ASSERT_TRUE(CreateWindowEx(&top, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 30}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 20, 20}, top.m_hWnd));
    Pump();
    EXPECT_EQ(top.Count(WM_PAINT), 1);
    EXPECT_EQ(top.Count(WM_ERASEBKGND), 1);
    HBITMAP picture = RenderWindow(top.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 0, 0), 0xFFC80000u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 10, 10), 0xFF0000C8u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 20, 20), 0xFFC80000u);
    platform::gdi::DeleteObject(picture);
    // A shaped child shows only its region.
    SetWindowRgn(child.m_hWnd, platform::gdi::CreateRectRgn(0, 0, 5, 5), 1);
    Pump();
    picture = RenderWindow(top.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 14, 14), 0xFF0000C8u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 16, 16), 0xFFC80000u);
    platform::gdi::DeleteObject(picture);
    // A hidden child is not shown.
    ShowWindow(child.m_hWnd, SW_HIDE);
    picture = RenderWindow(top.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 12, 12), 0xFFC80000u);
    platform::gdi::DeleteObject(picture);
    top.DestroyWindow();
}

TEST(WindowDisplay, WindowsInAHiddenChildHoldNoPictureAndArePaintedWhenItShows) {
    CSolid top(RGB(200, 0, 0)), page(RGB(0, 200, 0)), control(RGB(0, 0, 200));
    ASSERT_TRUE(CreateWindowEx(&top, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 30}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&page, 0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 35, 25}, top.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&control, 0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 15, 15}, page.m_hWnd));
    Pump();
    ASSERT_NE(GetWindowBackBuffer(page.m_hWnd), nullptr);
    ASSERT_EQ(control.Count(WM_PAINT), 1);

    ShowWindow(page.m_hWnd, SW_HIDE);
    EXPECT_EQ(GetWindowBackBuffer(page.m_hWnd), nullptr);
    EXPECT_EQ(GetWindowBackBuffer(control.m_hWnd), nullptr);  // visible itself, but within the hidden page
    EXPECT_NE(GetWindowBackBuffer(top.m_hWnd), nullptr);
    // A paint asked for meanwhile waits until the page shows; one forced
    // now leaves no picture behind, nor does drawing outside a paint.
    control.m_colour = RGB(0, 0, 100);
    InvalidateRect(control.m_hWnd, nullptr, 1);
    Pump();
    EXPECT_EQ(control.Count(WM_PAINT), 1);
    UpdateWindow(control.m_hWnd);
    EXPECT_EQ(control.Count(WM_PAINT), 2);
    EXPECT_EQ(GetWindowBackBuffer(control.m_hWnd), nullptr);
    CDC* dc = GetDC(control.m_hWnd);
    ASSERT_NE(dc, nullptr);
    CDC* nested = GetDC(control.m_hWnd);
    ReleaseDC(control.m_hWnd, nested);
    dc->FillSolidRect(RECT{0, 0, 1, 1}, RGB(1, 1, 1));  // still drawable after the inner context closed
    ReleaseDC(control.m_hWnd, dc);
    EXPECT_EQ(GetWindowBackBuffer(control.m_hWnd), nullptr);

    // Shown again, the page and the control in it are painted anew, the
    // page first, and the picture shows the control's new colour.
    std::vector<HWND> paints;
    page.m_paints = control.m_paints = &paints;
    const size_t pageBefore = page.m_messages.size();
    const size_t controlBefore = control.m_messages.size();
    ShowWindow(page.m_hWnd, SW_SHOW);
    Pump();
    EXPECT_EQ(paints, (std::vector<HWND>{page.m_hWnd, control.m_hWnd}));
    EXPECT_EQ(std::count(page.m_messages.begin() + static_cast<long>(pageBefore), page.m_messages.end(), WM_ERASEBKGND),
              1);
    EXPECT_EQ(std::count(control.m_messages.begin() + static_cast<long>(controlBefore), control.m_messages.end(),
                         WM_ERASEBKGND),
              1);
    HBITMAP picture = RenderWindow(top.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 0, 0), 0xFFC80000u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 6, 6), 0xFF00C800u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 10, 10), 0xFF000064u);
    platform::gdi::DeleteObject(picture);

    // A hidden top-level window keeps its picture: it can still be rendered.
    ShowWindow(top.m_hWnd, SW_HIDE);
    picture = RenderWindow(top.m_hWnd);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 10, 10), 0xFF000064u);
    platform::gdi::DeleteObject(picture);
    top.DestroyWindow();
}

TEST(WindowDisplay, WindowsWhosePicturesNothingReadsKeepNoneAndAreNotPainted) {
    struct CUnread {
        CUnread() { EXPECT_TRUE(SetHeadlessPicturesRead(false)); }
        ~CUnread() { SetHeadlessPicturesRead(true); }
    } unread;
    CSolid top(RGB(200, 0, 0)), control(RGB(0, 0, 200));
    ASSERT_TRUE(CreateWindowEx(&top, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 30}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&control, 0, WS_CHILD | WS_VISIBLE, RECT{5, 5, 15, 15}, top.m_hWnd));
    // Shown, invalidated or updated: no paint, no picture.
    ShowWindow(top.m_hWnd, SW_SHOW);
    InvalidateRect(control.m_hWnd, nullptr, 1);
    InvalidateWindow(top.m_hWnd);
    UpdateWindow(top.m_hWnd);
    Pump();
    EXPECT_EQ(top.Count(WM_PAINT) + control.Count(WM_PAINT), 0);
    EXPECT_EQ(GetWindowBackBuffer(top.m_hWnd), nullptr);
    EXPECT_EQ(RenderWindow(top.m_hWnd), nullptr);
    // A paint the window does itself still has a context, which keeps nothing.
    SendMessage(control.m_hWnd, WM_PAINT, 0, 0);
    EXPECT_EQ(control.Count(WM_PAINT), 1);
    EXPECT_EQ(GetWindowBackBuffer(control.m_hWnd), nullptr);

    // Read again, the windows paint when asked and their picture is whole.
    SetHeadlessPicturesRead(true);
    InvalidateRect(top.m_hWnd, nullptr, 1);
    InvalidateRect(control.m_hWnd, nullptr, 1);
    Pump();
    EXPECT_EQ(top.Count(WM_PAINT), 1);
    HBITMAP picture = RenderWindow(top.m_hWnd);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 0, 0), 0xFFC80000u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 6, 6), 0xFF0000C8u);
    platform::gdi::DeleteObject(picture);
    top.DestroyWindow();
}

TEST(WindowDisplay, PaintingWithdrawsThePaintAskedFor) {
    CSolid w(RGB(1, 2, 3));
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10}, nullptr));
    UpdateWindow(w.m_hWnd);  // paints now; the paint that showing asked for is done with it
    Pump();
    EXPECT_EQ(w.Count(WM_PAINT), 1);
    InvalidateRect(w.m_hWnd, nullptr, 0);
    Pump();
    EXPECT_EQ(w.Count(WM_PAINT), 2);
    w.DestroyWindow();
}

TEST(WindowDisplay, MoveSendsMoveAndSizeOnlyForWhatChanged) {
    CSolid w(0);
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    MoveWindow(w.m_hWnd, 5, 5, 10, 10, 0);
    EXPECT_EQ(w.Count(WM_MOVE), 1);
    EXPECT_EQ(w.Count(WM_SIZE), 0);
    MoveWindow(w.m_hWnd, 5, 5, 20, 10, 0);
    EXPECT_EQ(w.Count(WM_SIZE), 1);
    platform::gdi::BITMAP info;
    platform::gdi::GetBitmapInfo(GetWindowBackBuffer(w.m_hWnd), &info);
    EXPECT_EQ(info.bmWidth, 20);
    w.DestroyWindow();
}

TEST(WindowDisplay, FocusAndCaptureTellTheWindowsConcerned) {
    CSolid a(0), b(0);
    ASSERT_TRUE(CreateWindowEx(&a, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&b, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    SetFocus(a.m_hWnd);
    EXPECT_EQ(GetFocus(), a.m_hWnd);
    EXPECT_EQ(SetFocus(b.m_hWnd), a.m_hWnd);
    EXPECT_EQ(a.Count(WM_KILLFOCUS), 1);
    EXPECT_EQ(b.Count(WM_SETFOCUS), 1);
    SetCapture(a.m_hWnd);
    SetCapture(b.m_hWnd);
    EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(GetCapture(), b.m_hWnd);
    ReleaseCapture();
    EXPECT_EQ(b.Count(WM_CAPTURECHANGED), 1);
    EXPECT_EQ(GetCapture(), nullptr);
    b.DestroyWindow();
    EXPECT_EQ(GetFocus(), nullptr);  // a destroyed window loses the focus
    a.DestroyWindow();
}

// Takes the focus when clicked, as an edit does.
class CClickFocus : public CSolid {
public:
    CClickFocus() : CSolid(0) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) SetFocus(m_hWnd);
        return CSolid::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowDisplay, KeysQueuedBehindAClickGoToTheWindowItGaveTheFocus) {
    CSolid top(0), other(0);
    CClickFocus first, second;
    ASSERT_TRUE(CreateWindowEx(&top, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&first, 0, WS_CHILD, RECT{0, 0, 50, 50}, top.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&second, 0, WS_CHILD, RECT{50, 0, 100, 50}, top.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&other, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    SetFocus(first.m_hWnd);
    // The display aims each key at the focus it sees when the key arrives;
    // the click before them is taken first and moves the focus.
    PostInputMessage(second.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostInputMessage(second.m_hWnd, WM_LBUTTONUP, 0, 0);
    PostKeyboardMessage(first.m_hWnd, WM_CHAR, 'x', 0);
    Pump();
    EXPECT_EQ(GetFocus(), second.m_hWnd);
    EXPECT_EQ(first.Count(WM_CHAR), 0);
    EXPECT_EQ(second.Count(WM_CHAR), 1);
    // The focus in another top-level window: the key stays where it was aimed.
    SetFocus(other.m_hWnd);
    PostKeyboardMessage(first.m_hWnd, WM_CHAR, 'y', 0);
    Pump();
    EXPECT_EQ(first.Count(WM_CHAR), 1);
    EXPECT_EQ(other.Count(WM_CHAR), 0);
    // A plain input message keeps its window.
    SetFocus(second.m_hWnd);
    PostInputMessage(first.m_hWnd, WM_CHAR, 'z', 0);
    Pump();
    EXPECT_EQ(first.Count(WM_CHAR), 2);
    other.DestroyWindow();
    top.DestroyWindow();
}

TEST(WindowDisplay, KeyStateFollowsTheInputMessagesTaken) {
    CSolid w(0);
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    struct Step {
        UINT message;
        WPARAM wParam;
        int vk;
        bool down;     // GetKeyState(vk) once the message is taken
        bool toggled;  // against the toggle bit before the first step
    };
    const Step steps[] = {
        {WM_KEYDOWN, VK_CAPITAL, VK_CAPITAL, true, true},
        {WM_KEYDOWN, VK_CAPITAL, VK_CAPITAL, true, true},  // repeat: no second toggle
        {WM_KEYUP, VK_CAPITAL, VK_CAPITAL, false, true},
        {WM_KEYDOWN, VK_CAPITAL, VK_CAPITAL, true, false},
        {WM_KEYUP, VK_CAPITAL, VK_CAPITAL, false, false},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, VK_LBUTTON, true, true},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, VK_SHIFT, true, true},
        {WM_LBUTTONUP, 0, VK_LBUTTON, false, true},
        {WM_LBUTTONUP, 0, VK_SHIFT, false, true},
    };
    const int capitalBefore = GetKeyState(VK_CAPITAL) & 1;
    const int buttonBefore = GetKeyState(VK_LBUTTON) & 1;
    const int shiftBefore = GetKeyState(VK_SHIFT) & 1;
    // All queued first: the state changes as each is taken, not as each arrives.
    for (const Step& s : steps) PostInputMessage(w.m_hWnd, s.message, s.wParam, 0);
    for (const Step& s : steps) {
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        const int before = s.vk == VK_CAPITAL ? capitalBefore : s.vk == VK_LBUTTON ? buttonBefore : shiftBefore;
        EXPECT_EQ(GetKeyState(s.vk) < 0, s.down) << std::hex << s.message;
        EXPECT_EQ((GetKeyState(s.vk) & 1) != before, s.toggled) << std::hex << s.message;
    }
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(300), 0);
    SetInputKeyState('K', true);
    EXPECT_LT(GetAsyncKeyState('K'), 0);
    EXPECT_EQ(GetKeyState('K'), 0);
    SetInputKeyState('K', false);
    EXPECT_EQ(GetAsyncKeyState('K'), 0);
    w.DestroyWindow();
}

}  // namespace

namespace {

TEST(WindowDisplay, HeadlessClipboardKeepsTheTextOfTheProcess) {
    ASSERT_TRUE(platform::win::SetClipboardText("one"));
    std::string text;
    ASSERT_TRUE(platform::win::GetClipboardText(&text));
    EXPECT_EQ(text, "one");
    EXPECT_FALSE(platform::win::GetClipboardText(nullptr));
}

}  // namespace

namespace {

// Counts what arrives, and answers WM_GETDLGCODE as told.
class CControl : public CSolid {
public:
    CControl() : CSolid(0) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_GETDLGCODE) return m_dialogCode;
        return CSolid::WindowProc(message, wParam, lParam);
    }
    LRESULT m_dialogCode = 0;
};

MSG Input(HWND hwnd, UINT message, WPARAM wParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    return msg;
}

TEST(WindowDisplay, TabMovesThroughTheVisibleEnabledTabStopsInCreationOrder) {
    CSolid dialog(0);
    CControl a, hidden, plain, disabled, group, inner, b;
    ASSERT_TRUE(CreateWindowEx(&dialog, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    const DWORD tab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    ASSERT_TRUE(CreateWindowEx(&a, 0, tab, RECT{0, 0, 10, 10}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&hidden, 0, WS_CHILD | WS_TABSTOP, RECT{0, 0, 10, 10}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&plain, 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&disabled, 0, tab | WS_DISABLED, RECT{0, 0, 10, 10}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&group, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE, RECT{0, 0, 90, 90}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&inner, 0, tab, RECT{0, 0, 10, 10}, group.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&b, 0, tab, RECT{0, 0, 10, 10}, dialog.m_hWnd));
    const HWND d = dialog.m_hWnd;
    struct Case {
        HWND from;
        BOOL previous;
        HWND expected;
    };
    const Case cases[] = {
        {a.m_hWnd, 0, inner.m_hWnd},  // hidden, plain and disabled are passed over; into the group
        {inner.m_hWnd, 0, b.m_hWnd},  // out of the group again
        {b.m_hWnd, 0, a.m_hWnd},      // round from the last to the first
        {a.m_hWnd, 1, b.m_hWnd},      // and back
        {b.m_hWnd, 1, inner.m_hWnd},     {nullptr, 0, a.m_hWnd},  // no focus yet: the first
        {plain.m_hWnd, 0, inner.m_hWnd},                          // from a control that is no tab stop
    };
    for (const Case& k : cases) EXPECT_EQ(GetNextDlgTabItem(d, k.from, k.previous), k.expected);
    EnableWindow(disabled.m_hWnd, 1);
    EXPECT_EQ(GetNextDlgTabItem(d, a.m_hWnd, 0), disabled.m_hWnd);
    ShowWindow(group.m_hWnd, SW_HIDE);  // a hidden group hides its controls
    EXPECT_EQ(GetNextDlgTabItem(d, disabled.m_hWnd, 0), b.m_hWnd);

    // Tab and Shift+Tab through IsDialogMessage, as the loop takes them.
    SetFocus(a.m_hWnd);
    MSG tabDown = Input(a.m_hWnd, WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(IsDialogMessage(d, &tabDown));
    EXPECT_EQ(GetFocus(), disabled.m_hWnd);
    EXPECT_EQ(disabled.Count(WM_KEYDOWN), 0);  // the Tab itself went nowhere
    MSG tabChar = Input(a.m_hWnd, WM_CHAR, '\t');
    EXPECT_TRUE(IsDialogMessage(d, &tabChar));
    EXPECT_EQ(a.Count(WM_CHAR), 0);
    // A control that wants its Tab keys keeps them.
    disabled.m_dialogCode = DLGC_WANTTAB;
    tabDown.hwnd = disabled.m_hWnd;
    EXPECT_TRUE(IsDialogMessage(d, &tabDown));
    EXPECT_EQ(GetFocus(), disabled.m_hWnd);
    EXPECT_EQ(disabled.Count(WM_KEYDOWN), 1);
    // Other keys are dispatched; other windows' messages are not taken.
    MSG key = Input(b.m_hWnd, WM_KEYDOWN, 'A');
    EXPECT_TRUE(IsDialogMessage(d, &key));
    EXPECT_EQ(b.Count(WM_KEYDOWN), 1);
    CSolid other(0);
    ASSERT_TRUE(CreateWindowEx(&other, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    key.hwnd = other.m_hWnd;
    EXPECT_FALSE(IsDialogMessage(d, &key));
    EXPECT_EQ(other.Count(WM_KEYDOWN), 0);
    // WM_NEXTDLGCTL: a named control, the next one, the previous one.
    DefDlgProc(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(a.m_hWnd), 1);
    EXPECT_EQ(GetFocus(), a.m_hWnd);
    DefDlgProc(d, WM_NEXTDLGCTL, 0, 0);
    EXPECT_EQ(GetFocus(), disabled.m_hWnd);
    DefDlgProc(d, WM_NEXTDLGCTL, 1, 0);
    EXPECT_EQ(GetFocus(), a.m_hWnd);
    other.DestroyWindow();
    dialog.DestroyWindow();
    SetFocus(nullptr);
}

TEST(WindowDisplay, DoubleClicksNeedTheClassStyleAndComeWithinTimeAndDistance) {
    CSolid plain(0), wants(0), other(0);
    ASSERT_TRUE(CreateWindowEx(&plain, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&wants, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&other, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    EXPECT_EQ(SetClassLong(wants.m_hWnd, GCL_STYLE, CS_DBLCLKS | CS_HREDRAW), 0u);
    SetClassLong(other.m_hWnd, GCL_STYLE, CS_DBLCLKS);
    EXPECT_EQ(GetClassLong(wants.m_hWnd, GCL_STYLE), CS_DBLCLKS | CS_HREDRAW);
    EXPECT_EQ(GetClassLong(plain.m_hWnd, GCL_STYLE), 0u);
    const UINT limit = GetDoubleClickTime();
    struct Press {
        HWND hwnd;
        UINT down;
        POINT at;
        DWORD time;
        UINT expected;
    };
    const HWND w = wants.m_hWnd;
    const Press presses[] = {
        {plain.m_hWnd, WM_LBUTTONDOWN, {10, 10}, 1000, WM_LBUTTONDOWN},
        {plain.m_hWnd, WM_LBUTTONDOWN, {10, 10}, 1100, WM_LBUTTONDOWN},  // no CS_DBLCLKS
        {w, WM_LBUTTONDOWN, {10, 10}, 2000, WM_LBUTTONDOWN},
        {w, WM_LBUTTONDOWN, {12, 8}, 2000 + limit, WM_LBUTTONDBLCLK},     // at the edge of time and place
        {w, WM_LBUTTONDOWN, {12, 8}, 2000 + limit + 50, WM_LBUTTONDOWN},  // a third press starts over
        {w, WM_LBUTTONDOWN, {12, 8}, 2000 + limit + 100, WM_LBUTTONDBLCLK},
        {w, WM_LBUTTONDOWN, {20, 20}, 3000, WM_LBUTTONDOWN},
        {w, WM_LBUTTONDOWN, {23, 20}, 3010, WM_LBUTTONDOWN},          // too far
        {w, WM_LBUTTONDOWN, {23, 20}, 3011 + limit, WM_LBUTTONDOWN},  // too late
        {w, WM_RBUTTONDOWN, {23, 20}, 5000, WM_RBUTTONDOWN},
        {w, WM_LBUTTONDOWN, {23, 20}, 5010, WM_LBUTTONDOWN},  // another button between
        {w, WM_RBUTTONDOWN, {23, 20}, 5020, WM_RBUTTONDOWN},
        {w, WM_RBUTTONDOWN, {23, 20}, 5030, WM_RBUTTONDBLCLK},
        {w, WM_MBUTTONDOWN, {23, 20}, 6000, WM_MBUTTONDOWN},
        {other.m_hWnd, WM_MBUTTONDOWN, {23, 20}, 6010, WM_MBUTTONDOWN},  // another window between
        {w, WM_MBUTTONDOWN, {23, 20}, 6020, WM_MBUTTONDOWN},
        {w, WM_MBUTTONDOWN, {23, 20}, 6030, WM_MBUTTONDBLCLK},
        {w, WM_LBUTTONDOWN, {0, 0}, 0xFFFFFF00u, WM_LBUTTONDOWN},
        {w, WM_LBUTTONDOWN, {0, 0}, 0x00000010u, WM_LBUTTONDBLCLK},  // across the wrap of the clock
        {w, WM_LBUTTONUP, {0, 0}, 0x00000020u, WM_LBUTTONUP},        // only presses change
    };
    int i = 0;
    for (const Press& p : presses) EXPECT_EQ(TranslateButtonDown(p.hwnd, p.down, p.at, p.time), p.expected) << i++;
    plain.DestroyWindow();
    wants.DestroyWindow();
    other.DestroyWindow();
}

TEST(WindowDisplay, MouseLeaveComesOncePerRequestWhenThePointerGoes) {
    CSolid a(0), b(0);
    ASSERT_TRUE(CreateWindowEx(&a, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(CreateWindowEx(&b, 0, WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = a.m_hWnd;
    // Not over the window: the leave comes at once.
    SetInputPointerWindow(nullptr);
    ASSERT_TRUE(TrackMouseEvent(&track));
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1);
    // Over it: when the pointer moves to another window, once.
    SetInputPointerWindow(a.m_hWnd);
    ASSERT_TRUE(TrackMouseEvent(&track));
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1);
    SetInputPointerWindow(b.m_hWnd);
    SetInputPointerWindow(a.m_hWnd);
    SetInputPointerWindow(nullptr);
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 2);
    EXPECT_EQ(b.Count(WM_MOUSELEAVE), 0);
    // Leaving a window that is not the pointer's changes nothing.
    SetInputPointerWindow(a.m_hWnd);
    ASSERT_TRUE(TrackMouseEvent(&track));
    ClearInputPointerWindow(b.m_hWnd);
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 2);
    ClearInputPointerWindow(a.m_hWnd);
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 3);
    // A withdrawn request brings nothing.
    SetInputPointerWindow(a.m_hWnd);
    ASSERT_TRUE(TrackMouseEvent(&track));
    track.dwFlags = TME_LEAVE | TME_CANCEL;
    ASSERT_TRUE(TrackMouseEvent(&track));
    SetInputPointerWindow(nullptr);
    Pump();
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 3);
    // Bad requests fail.
    track.dwFlags = 0x1;  // hover: not offered
    EXPECT_FALSE(TrackMouseEvent(&track));
    track.dwFlags = TME_LEAVE;
    track.cbSize = 4;
    EXPECT_FALSE(TrackMouseEvent(&track));
    track.cbSize = sizeof track;
    a.DestroyWindow();
    EXPECT_FALSE(TrackMouseEvent(&track));
    b.DestroyWindow();
}

}  // namespace

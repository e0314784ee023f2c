#include <gtest/gtest.h>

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
    int Count(UINT message) const { return static_cast<int>(std::count(m_messages.begin(), m_messages.end(), message)); }

    COLORREF m_colour;
    std::vector<UINT> m_messages;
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
        {child.m_hWnd, nullptr, {0, 0}, {130, 90}},
        {grandchild.m_hWnd, nullptr, {1, 1}, {136, 97}},
        {grandchild.m_hWnd, top.m_hWnd, {0, 0}, {35, 46}},
        {top.m_hWnd, child.m_hWnd, {30, 40}, {0, 0}},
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
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{31, 41}), top.m_hWnd);  // hidden children are passed over
    ShowWindow(child.m_hWnd, SW_SHOW);
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{31, 41}), child.m_hWnd);
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, POINT{300, 41}), nullptr);
    top.DestroyWindow();
    EXPECT_FALSE(IsWindow(child.m_hWnd));
    EXPECT_FALSE(IsWindow(grandchild.m_hWnd));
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

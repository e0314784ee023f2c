#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/PaintBackground.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/TavWnd.h"

namespace {

using namespace platform::gdi;
namespace win = platform::win;
using ui::skin::CPaintBackground;
using ui::skin::CTavWnd;

// Colour of a parent's pixel: red = x, green = y.
COLORREF At(int x, int y) { return RGB(x, y, 50); }

void PaintPattern(CDC* dc, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) dc->SetPixel(x, y, At(x, y));
}

class CParent : public CTavWnd<win::CWindow> {
public:
    CParent() : CTavWnd(true) {}
    void OnDraw(CDC* dc) override {
        origins.push_back(dc->GetViewportOrg());
        PaintPattern(dc, 100, 100);
    }
    std::vector<CPoint> origins;
};

class CChild : public CTavWnd<win::CWindow> {
public:
    explicit CChild(bool opaque) : CTavWnd(opaque) {}
    void OnDraw(CDC* dc) override {
        origin = dc->GetViewportOrg();
        dc->SetPixel(5, 5, RGB(255, 255, 255));
    }
    CPoint origin{-1, -1};
};

void Pump() {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
}

TEST(TavWnd, TransparentChildShowsItsParentsBackgroundUnderItsContent) {
    CParent parent;
    CChild child(false);
    ASSERT_TRUE(win::CreateWindowEx(&parent, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&child, 0, win::WS_CHILD | win::WS_VISIBLE, RECT{30, 40, 60, 70}, parent.m_hWnd));
    Pump();
    ASSERT_EQ(parent.origins.size(), 2u);  // its own paint, then for the child
    EXPECT_EQ(parent.origins[1], CPoint(-30, -40));
    EXPECT_EQ(child.origin, CPoint(0, 0));  // back at the origin before the child draws
    HBITMAP buffer = win::GetWindowBackBuffer(child.m_hWnd);
    EXPECT_EQ(GetBitmapPixel(buffer, 0, 0), 0xFF000000u | (30u << 16) | (40u << 8) | 50u);
    EXPECT_EQ(GetBitmapPixel(buffer, 29, 29), 0xFF000000u | (59u << 16) | (69u << 8) | 50u);
    EXPECT_EQ(GetBitmapPixel(buffer, 5, 5), 0xFFFFFFFFu);
    parent.DestroyWindow();
}

TEST(TavWnd, OpaqueChildAndTopLevelDrawOnlyThemselves) {
    CParent parent;
    CChild opaque(true);
    ASSERT_TRUE(win::CreateWindowEx(&parent, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&opaque, 0, win::WS_CHILD | win::WS_VISIBLE, RECT{30, 40, 60, 70}, parent.m_hWnd));
    Pump();
    EXPECT_EQ(parent.origins.size(), 1u);
    CChild lonely(false);
    ASSERT_TRUE(win::CreateWindowEx(&lonely, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 10, 10}, nullptr));
    Pump();
    EXPECT_EQ(lonely.origin, CPoint(0, 0));
    // The untouched buffer is the erased face colour.
    EXPECT_EQ(GetBitmapPixel(win::GetWindowBackBuffer(lonely.m_hWnd), 0, 0), 0xFFF0F0F0u);
    lonely.DestroyWindow();
    parent.DestroyWindow();
}

// A window that is also a background painter.
class CPainted : public win::CWindow, public CPaintBackground {
public:
    explicit CPainted(COLORREF colour) : CPaintBackground(this), m_colour(colour) {}
    void Paint(CDC* dc) override {
        RECT r;
        win::GetClientRect(m_hWnd, &r);
        dc->FillSolidRect(r, m_colour);
        // A mark at the owner's (0, 0) shows where it landed.
        dc->SetPixel(0, 0, RGB(255, 255, 255));
        ++calls;
    }
    COLORREF m_colour;
    int calls = 0;
};

TEST(PaintBackground, EnclosingWindowsPaintOutermostFirstAtTheirOffsets) {
    CPainted outer(RGB(200, 0, 0)), middle(RGB(0, 200, 0)), inner(RGB(0, 0, 200));
    ASSERT_TRUE(win::CreateWindowEx(&outer, 0, win::WS_POPUP, RECT{100, 100, 200, 200}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&middle, 0, win::WS_CHILD, RECT{10, 10, 60, 60}, outer.m_hWnd));
    ASSERT_TRUE(win::CreateWindowEx(&inner, 0, win::WS_CHILD, RECT{20, 20, 40, 40}, middle.m_hWnd));
    EXPECT_EQ(outer.PaintChain(nullptr), 0);  // no enclosing painter: nothing runs
    middle.SetNext(&outer);
    inner.SetNext(&middle);
    HBITMAP bitmap = CreateBitmap(20, 20);
    CDC dc;
    dc.AttachToBitmap(bitmap);
    dc.FillSolidRect(0, 0, 20, 20, 0);
    EXPECT_EQ(inner.PaintChain(&dc), 2);
    EXPECT_EQ(outer.calls, 1);
    EXPECT_EQ(middle.calls, 1);
    // The middle painted last, over the outer; its (0, 0) lies outside.
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 200, 0));
    EXPECT_EQ(dc.GetPixel(19, 19), RGB(0, 200, 0));
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    DeleteObject(bitmap);
    outer.DestroyWindow();
}

TEST(PaintBackground, ParentBackgroundComesThroughPrintClient) {
    class CPrinter : public win::CWindow {
    public:
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
            if (message == win::WM_PRINTCLIENT) {
                PaintPattern(reinterpret_cast<CDC*>(wParam), 100, 100);
                return 0;
            }
            return CWindow::WindowProc(message, wParam, lParam);
        }
    } parent;
    win::CWindow child;
    ASSERT_TRUE(win::CreateWindowEx(&parent, 0, win::WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&child, 0, win::WS_CHILD, RECT{30, 40, 50, 60}, parent.m_hWnd));
    HBITMAP bitmap = CreateBitmap(20, 20);
    CDC dc;
    dc.AttachToBitmap(bitmap);
    ui::skin::DrawParentBackground(child.m_hWnd, &dc, parent.m_hWnd);
    EXPECT_EQ(dc.GetPixel(0, 0), At(30, 40));
    EXPECT_EQ(dc.GetPixel(19, 19), At(49, 59));
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    DeleteObject(bitmap);
    parent.DestroyWindow();
}

}  // namespace

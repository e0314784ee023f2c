#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "ui/skin/MemDC.h"

namespace {

using namespace platform::gdi;
using ui::controls::CMemDCOld;

struct Target {
    Target() {
        bitmap = CreateBitmap(100, 60);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, 100, 60, RGB(10, 10, 10));
        dc.FillSolidRect(40, 20, 10, 10, RGB(0, 200, 0));  // what the window shows there now
        dc.SetBkColor(RGB(0, 0, 99));
    }
    ~Target() {
        dc.SelectObject(old);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap, old;
    CDC dc;
};

TEST(MemDC, CopiesTheTargetRegionInAndTheResultBackToTheSamePlace) {
    Target t;
    const RECT area{40, 20, 80, 50};
    {
        CMemDCOld mem(&t.dc, &area, true);
        EXPECT_EQ(mem.GetPixel(45, 25), RGB(0, 200, 0));  // the target's content of that region
        EXPECT_EQ(mem.GetPixel(60, 40), RGB(10, 10, 10));
        mem.FillSolidRect(70, 40, 5, 5, RGB(255, 0, 0));
        EXPECT_EQ(t.dc.GetPixel(72, 42), RGB(10, 10, 10));  // nothing reaches the target before the end
    }
    EXPECT_EQ(t.dc.GetPixel(72, 42), RGB(255, 0, 0));
    EXPECT_EQ(t.dc.GetPixel(45, 25), RGB(0, 200, 0));
    EXPECT_EQ(t.dc.GetPixel(39, 19), RGB(10, 10, 10));
}

TEST(MemDC, WithoutCopyTheSurfaceStartsInTheBackgroundColour) {
    Target t;
    const RECT area{40, 20, 80, 50};
    { CMemDCOld mem(&t.dc, &area, false); }
    EXPECT_EQ(t.dc.GetPixel(45, 25), RGB(0, 0, 99));
    EXPECT_EQ(t.dc.GetPixel(79, 49), RGB(0, 0, 99));
    EXPECT_EQ(t.dc.GetPixel(80, 50), RGB(10, 10, 10));
}

TEST(MemDC, DefaultsToTheClipBox) {
    Target t;
    t.dc.IntersectClipRect(10, 10, 20, 20);
    {
        CMemDCOld mem(&t.dc, nullptr, false);
        RECT box;
        mem.GetClipBox(&box);
        EXPECT_EQ(CRect(box), CRect(10, 10, 20, 20));
    }
    EXPECT_EQ(t.dc.GetPixel(15, 15), RGB(0, 0, 99));
    EXPECT_EQ(t.dc.GetPixel(25, 25), RGB(10, 10, 10));
}

TEST(MemDC, PrintingTargetIsDrawnDirectlyAndKeepsItsSurface) {
    Target t;
    t.dc.SetPrinting(true);
    const RECT area{0, 0, 100, 60};
    {
        CMemDCOld mem(&t.dc, &area, true);
        mem.FillSolidRect(1, 1, 2, 2, RGB(255, 0, 0));
        EXPECT_EQ(t.dc.GetPixel(1, 1), RGB(255, 0, 0));  // straight into the target
    }
    EXPECT_EQ(t.dc.GetCurrentBitmap(), t.bitmap);
    t.dc.FillSolidRect(5, 5, 1, 1, RGB(1, 2, 3));
    EXPECT_EQ(t.dc.GetPixel(5, 5), RGB(1, 2, 3));
}

}  // namespace

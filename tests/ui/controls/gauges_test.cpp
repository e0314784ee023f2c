#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/BusyProgressCtrl.h"
#include "ui/controls/GraphCtrl.h"
#include "ui/controls/GroupListCtrl.h"
#include "ui/controls/LedCtrl.h"
#include "ui/controls/Nudger.h"
#include "ui/controls/PcSpeakerRinger.h"
#include "ui/controls/SpeedMeterCtrl.h"
#include "ui/controls/UxThemeLibrary.h"

namespace {

using namespace skinnedtest;
using platform::gdi::RGB;
using ui::controls::CGraphCtrl;
using ui::controls::CGroupListCtrl;
using ui::controls::CKCBusyProgressCtrl;
using ui::controls::CLedCtrl;
using ui::controls::CNudger;
using ui::controls::CSpeedMeterCtrl;

// Controls on a sheet, with the window timers on a fake clock.
class OnFakeClock : public ::testing::Test {
protected:
    OnFakeClock() : m_scoped(m_clock), m_sheet(360, 240) {}
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        controltest::Sheet::Pump();
    }
    HWND Host() { return m_sheet.host.m_hWnd; }

    platform::FakeTickSource m_clock{1000};
    platform::ScopedTickSource m_scoped;
    controltest::Sheet m_sheet;
};

// ------------------------------------------------------------ busy progress

using BusyProgress = OnFakeClock;

TEST_F(BusyProgress, EachBusyTypeRunsItsCourseOnTheControlsOwnTimer) {
    struct Case {
        int type;
        std::vector<int> positions;  // after Reset, then after each step
    };
    const Case cases[] = {
        {CKCBusyProgressCtrl::kBackAndForth, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2}},
        {CKCBusyProgressCtrl::kCyclicForwards, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}},
        {CKCBusyProgressCtrl::kCyclicBackwards, {5, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CKCBusyProgressCtrl bar(5, 0);
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 26}, Host(), 1));
        SendMessage(bar.m_hWnd, CKCBusyProgressCtrl::kSetSpeed, 40, 0);
        SendMessage(bar.m_hWnd, CKCBusyProgressCtrl::kSetBusyType, static_cast<WPARAM>(c.type), 0);
        SendMessage(bar.m_hWnd, CKCBusyProgressCtrl::kReset, 0, 0);
        SendMessage(bar.m_hWnd, CKCBusyProgressCtrl::kStart, 0, 0);
        EXPECT_TRUE(bar.IsRunning());
        std::vector<int> seen{bar.GetPos()};
        for (size_t i = 1; i < c.positions.size(); ++i) {
            Advance(40);
            seen.push_back(bar.GetPos());
        }
        EXPECT_EQ(seen, c.positions);
        SendMessage(bar.m_hWnd, CKCBusyProgressCtrl::kStop, 0, 0);
        Advance(200);
        EXPECT_EQ(bar.GetPos(), c.positions.back());
        bar.DestroyWindow();
    }
}

TEST_F(BusyProgress, NothingStepsAControlThatIsGoneAndProgressModeRunsNoSteps) {
    auto bar = std::make_unique<CKCBusyProgressCtrl>(10, 0);
    ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 26}, Host(), 1));
    bar->StartThread();
    bar->StartThread();  // a second start replaces the first: one step per period
    Advance(100);
    EXPECT_EQ(bar->GetPos(), 1);
    bar->DestroyWindow();
    EXPECT_FALSE(bar->IsRunning());
    bar.reset();
    Advance(500);  // no step reaches the freed control (the sanitizers would see it)

    CKCBusyProgressCtrl progress(10, 0);
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 26}, Host(), 2));
    progress.SetMode(CKCBusyProgressCtrl::kProgress);
    progress.StartThread();
    EXPECT_FALSE(progress.IsRunning());
    Advance(500);
    EXPECT_EQ(progress.GetPos(), 0);
    progress.DestroyWindow();
}

TEST_F(BusyProgress, AGrowingFillAndAProgressValueFillBlocksAndPartOfTheNext) {
    // 10 blocks of 9 px with gaps of 1 in 100 px.
    CKCBusyProgressCtrl fill(10, 0);
    ASSERT_TRUE(fill.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 112, 28}, Host(), 1));
    fill.SetBusyFill(CKCBusyProgressCtrl::kGrowingFill);
    EXPECT_EQ(fill.GetSteps(), 50);
    fill.SetPos(23);
    EXPECT_DOUBLE_EQ(fill.GetBlockWidth(), 9.0);
    CKCBusyProgressCtrl::Fill f = fill.ComputeFill();
    EXPECT_EQ(f.full, 3);     // blocks 0 to 3
    EXPECT_EQ(f.partial, 5);  // 60 % of block 4's 9 px
    fill.SetGranularity(2);
    EXPECT_EQ(fill.GetSteps(), 20);

    CKCBusyProgressCtrl progress(10, 0);
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{12, 36, 112, 52}, Host(), 2));
    progress.SetMode(CKCBusyProgressCtrl::kProgress);
    progress.SetPos(100);
    EXPECT_EQ(progress.ComputeFill().full, 9);  // all ten
    progress.SetPos(130);                       // not limited to the range
    EXPECT_EQ(progress.GetPos(), 130);
    progress.SetRange(5, 5);  // an empty range fills nothing instead of dividing by zero
    EXPECT_EQ(progress.ComputeFill().full, -1);
    fill.DestroyWindow();
    progress.DestroyWindow();
}

// A bar made small and placed afterwards keeps its first layout through
// the resize, and takes its whole new place once laid out to its client.
TEST_F(BusyProgress, ABarPlacedAfterItWasMadeIsLaidOutToItsPlace) {
    CKCBusyProgressCtrl bar(10, 0);
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, Host(), 1));
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 0.0);  // ten gaps fill the 10 px
    MoveWindow(bar.m_hWnd, 12, 12, 110, 10, 1);
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 0.0);
    bar.LayoutToClient();
    EXPECT_DOUBLE_EQ(bar.GetBlockWidth(), 10.0);
    bar.DestroyWindow();
}

TEST(BusyProgressPicture, OneBlockAGrowingFillAndProgress) {
    controltest::Sheet sheet(224, 88);
    CKCBusyProgressCtrl one(10, 3), grow(10, 0), progress(10, 0);
    ASSERT_TRUE(one.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 28}, sheet.host.m_hWnd, 1));
    ASSERT_TRUE(grow.Create(WS_CHILD | WS_VISIBLE, RECT{12, 36, 212, 52}, sheet.host.m_hWnd, 2));
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, RECT{12, 60, 212, 76}, sheet.host.m_hWnd, 3));
    grow.SetBusyFill(CKCBusyProgressCtrl::kGrowingFill);
    grow.SetPos(23);
    progress.SetMode(CKCBusyProgressCtrl::kProgress);
    progress.SetPos(75);
    EXPECT_TRUE(Matches(sheet, "busy_progress"));
    one.DestroyWindow();
    grow.DestroyWindow();
    progress.DestroyWindow();
}

// -------------------------------------------------------------------- graph

int CountPixels(HBITMAP picture, COLORREF colour) {
    platform::gdi::BITMAP info;
    platform::gdi::GetBitmapInfo(picture, &info);
    int count = 0;
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x)
            if ((platform::gdi::GetBitmapPixel(picture, x, y) & 0xFFFFFF) ==
                ((platform::gdi::GetRValue(colour) << 16) | (platform::gdi::GetGValue(colour) << 8) |
                 platform::gdi::GetBValue(colour)))
                ++count;
    return count;
}

TEST(GraphPicture, PointsJoinedWithTicksOnBothAxes) {
    controltest::Sheet sheet(224, 164);
    CGraphCtrl graph;
    ASSERT_TRUE(graph.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 152}, sheet.host.m_hWnd, 1));
    graph.SetXRange(-2, 10);
    graph.SetYRange(-4, 8);
    graph.SetConnect(true);
    const double ys[] = {1, 3, 2, 6, 5, 7, -2, 4};
    for (int i = 0; i < 8; ++i) graph.AddPoint(i, ys[i], i == 7);
    graph.AddPoint(12, 2, true);  // beyond the range: drawn outside the plot
    EXPECT_TRUE(Matches(sheet, "graph_points_joined"));
    graph.DestroyWindow();
}

TEST(GraphPicture, PointsFarBeyondTheRangeAreJoinedToTheEdgeAtOnce) {
    controltest::Sheet sheet(224, 164);
    CGraphCtrl graph;
    ASSERT_TRUE(graph.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 152}, sheet.host.m_hWnd, 1));
    graph.SetXRange(-2, 10);
    graph.SetYRange(-4, 8);
    graph.SetConnect(true);
    graph.SetPointRadius(0);
    graph.AddPoint(0, 2, false);
    graph.AddPoint(1e300, 2, false);  // no pixel holds it
    graph.AddPoint(-1e300, -1e300, false);
    graph.AddPoint(std::nan(""), 1, true);
    HBITMAP picture = sheet.Render();  // returns
    // The line from (0, 2) runs right to the control's edge.
    EXPECT_GT(CountPixels(picture, RGB(180, 0, 0)), 150);
    platform::gdi::DeleteObject(picture);
    graph.DestroyWindow();
}

TEST(GraphPicture, AnEmptyRangeOrAStepOfZeroOrLessDrawsTheAxesOnly) {
    struct Case {
        const char* name;
        double xMin, xMax, xStep, yStep;
    };
    const Case cases[] = {
        {"empty x range", 3, 3, 1, 1},
        {"reversed x range", 5, -5, 1, 1},
        {"zero step", -10, 10, 0, 1},
        {"negative step", -10, 10, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controltest::Sheet sheet(224, 164);
        CGraphCtrl graph;
        ASSERT_TRUE(graph.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 152}, sheet.host.m_hWnd, 1));
        graph.SetXRange(c.xMin, c.xMax);
        graph.SetXStep(c.xStep);
        graph.SetYStep(c.yStep);
        graph.AddPoint(1, 1, true);
        EXPECT_FALSE(graph.IsPlottable());
        HBITMAP picture = sheet.Render();                    // returns: no endless tick loop, no division by zero
        EXPECT_EQ(CountPixels(picture, RGB(180, 0, 0)), 0);  // no point
        EXPECT_GT(CountPixels(picture, RGB(0, 0, 0)), 150);  // the two axes
        platform::gdi::DeleteObject(picture);
        graph.DestroyWindow();
    }
    // A tiny step is plotted with its ticks capped.
    controltest::Sheet sheet(224, 164);
    CGraphCtrl graph;
    ASSERT_TRUE(graph.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 152}, sheet.host.m_hWnd, 1));
    graph.SetXStep(1e-12);
    EXPECT_TRUE(graph.IsPlottable());
    platform::gdi::DeleteObject(sheet.Render());
    graph.DestroyWindow();
}

// --------------------------------------------------------------- group list

using GroupList = OnFakeClock;

TEST_F(GroupList, ScrollsALineAtATimeOrWithTheThumbAndSelectsWhatIsClicked) {
    CGroupListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 160, 74}, Host(), 1));  // 4 lines
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.AddItem("Line " + std::to_string(i)), i);
    struct Step {
        unsigned code;
        int thumb;
        int position;
    };
    const Step steps[] = {
        {SB_LINEUP, 0, 0}, {SB_LINEDOWN, 0, 1},   {SB_LINEDOWN, 0, 2},      {SB_LINEDOWN, 0, 2},
        {SB_PAGEUP, 0, 2}, {SB_PAGEDOWN, 0, 2},   {SB_THUMBPOSITION, 0, 2}, {SB_THUMBTRACK, 1, 1},
        {SB_LINEUP, 0, 0}, {SB_THUMBTRACK, 9, 5},
    };
    for (const Step& s : steps) {
        SendMessage(list.m_hWnd, WM_VSCROLL, MakeWParam(s.code, static_cast<unsigned>(s.thumb)), 0);
        EXPECT_EQ(list.GetScrollPos(), s.position) << "code " << s.code;
    }
    SendMessage(list.m_hWnd, WM_VSCROLL, MakeWParam(SB_THUMBTRACK, 1), 0);
    EXPECT_EQ(list.GetItemRect(3).top, 32);
    list.TakeRepainted();

    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MakeLParam(20, 20));  // line 1 + 20 / 16 = 2
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_EQ(list.TakeRepainted(), std::vector<int>{2});
    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MakeLParam(20, 40));  // line 3: 2 is cleared
    EXPECT_TRUE(list.IsSelected(3));
    EXPECT_FALSE(list.IsSelected(2));
    EXPECT_EQ(list.TakeRepainted(), (std::vector<int>{3, 2}));
    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MakeLParam(20, 40));  // the selected one stays
    EXPECT_TRUE(list.IsSelected(3));
    EXPECT_EQ(list.TakeRepainted(), std::vector<int>{3});
    SendMessage(list.m_hWnd, WM_VSCROLL, MakeWParam(SB_THUMBTRACK, 4), 0);
    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MakeLParam(20, 40));  // below the last entry
    EXPECT_TRUE(list.IsSelected(3));
    EXPECT_TRUE(list.TakeRepainted().empty());
    list.DestroyWindow();

    CGroupListCtrl few;
    ASSERT_TRUE(few.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 160, 74}, Host(), 2));
    few.AddItem("Only");
    few.AddItem("Two");
    SendMessage(few.m_hWnd, WM_VSCROLL, MakeWParam(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(few.GetScrollPos(), 0);  // everything fits: no scrolling
    few.DestroyWindow();
}

TEST(GroupListPicture, ScrolledWithASelectedLine) {
    controltest::Sheet sheet(184, 112);
    CGroupListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 172, 100}, sheet.host.m_hWnd, 1));
    const char* names[] = {"Family", "Friends", "Work", "Football club", "Neighbours", "Choir", "Travel", "School"};
    for (const char* name : names) list.AddItem(name);
    SendMessage(list.m_hWnd, WM_VSCROLL, MakeWParam(SB_LINEDOWN, 0), 0);
    SendMessage(list.m_hWnd, WM_LBUTTONDOWN, 0, MakeLParam(30, 20));
    EXPECT_TRUE(Matches(sheet, "group_list"));
    list.DestroyWindow();
}

// ---------------------------------------------------------------------- LED

using Led = OnFakeClock;

TEST_F(Led, AFlashFallsBackToTheBaseColourAndASetColourEndsIt) {
    CLedCtrl led;
    ASSERT_TRUE(led.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 42, 42}, Host(), 1));
    const COLORREF green = RGB(0x2E, 0x9E, 0x5B), red = RGB(0xC0, 0x39, 0x2B), blue = RGB(0x23, 0x52, 0x7A);
    led.SetColour(green);
    led.Flash(red, 300);
    EXPECT_EQ(led.GetColour(), red);
    Advance(200);
    led.Flash(red, 300);  // the colour shown already: the flash keeps its time
    Advance(100);
    EXPECT_EQ(led.GetColour(), green);
    EXPECT_FALSE(led.IsFlashing());

    led.Flash(green, 300);  // shown already: no timer at all
    EXPECT_FALSE(led.IsFlashing());

    led.Flash(red, 300);
    led.SetColour(blue);  // ends the flash at once
    EXPECT_FALSE(led.IsFlashing());
    Advance(400);
    EXPECT_EQ(led.GetColour(), blue);

    led.FlashBright(100);
    EXPECT_EQ(led.GetColour(), CLedCtrl::AdjustColour(blue, 60, 100));
    Advance(100);
    EXPECT_EQ(led.GetColour(), blue);
    led.DestroyWindow();
}

TEST_F(Led, AFlashFromAnotherThreadArrivesAsAPostedMessage) {
    CLedCtrl led;
    ASSERT_TRUE(led.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 42, 42}, Host(), 1));
    led.SetColour(RGB(0, 128, 0));
    std::thread other([&] {
        led.Flash(RGB(255, 0, 0), 250);
        led.FlashBright(250);
    });
    other.join();
    EXPECT_EQ(led.GetColour(), RGB(0, 128, 0));  // nothing changed on the other thread
    controltest::Sheet::Pump();
    EXPECT_EQ(led.GetColour(), CLedCtrl::AdjustColour(RGB(0, 128, 0), 60, 100));
    Advance(250);
    EXPECT_EQ(led.GetColour(), RGB(0, 128, 0));
    led.DestroyWindow();
}

TEST(LedColour, BrightnessAndContrast) {
    EXPECT_EQ(CLedCtrl::AdjustColour(RGB(10, 100, 250), 60, 100), RGB(86, 176, 255));  // +76, clamped
    EXPECT_EQ(CLedCtrl::AdjustColour(RGB(10, 100, 250), 0, 100), RGB(10, 100, 250));
    EXPECT_EQ(CLedCtrl::AdjustColour(RGB(10, 100, 250), -100, 100), RGB(0, 0, 123));
    EXPECT_EQ(CLedCtrl::AdjustColour(RGB(200, 127, 50), 0, 50), RGB(163, 127, 88));
}

TEST(LedPicture, FourShapesWithAndWithoutCaption) {
    controltest::Sheet sheet(4 * 56 + 12, 2 * 64 + 12);
    std::vector<std::unique_ptr<CLedCtrl>> leds;
    const COLORREF colours[4] = {RGB(0x2E, 0x9E, 0x5B), RGB(0xC0, 0x39, 0x2B), RGB(0xF2, 0xC1, 0x4E),
                                 RGB(0x2F, 0x74, 0xB0)};
    for (int row = 0; row < 2; ++row) {
        for (int shape = 0; shape < 4; ++shape) {
            auto led = std::make_unique<CLedCtrl>();
            const int x = 12 + shape * 56, y = 12 + row * 64;
            ASSERT_TRUE(led->Create(WS_CHILD | WS_VISIBLE,
                                    RECT{x, y, x + (row == 0 ? 44 : 52), y + (row == 0 ? 44 : 52)}, sheet.host.m_hWnd,
                                    shape + 1));
            led->SetShape(shape);
            led->SetColour(colours[shape]);
            if (row == 1) led->SetText("Online");
            leds.push_back(std::move(led));
        }
    }
    EXPECT_TRUE(Matches(sheet, "led_shapes"));
    for (auto& led : leds) led->DestroyWindow();
}

// ------------------------------------------------------------------- nudger

class Nudger : public OnFakeClock {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateWindowEx(&m_target, 0, WS_POPUP | WS_VISIBLE, RECT{200, 150, 500, 350}, nullptr));
    }
    void TearDown() override { m_target.DestroyWindow(); }
    RECT Where() {
        RECT r;
        GetWindowRect(m_target.m_hWnd, &r);
        return r;
    }
    CWindow m_target;
};

TEST_F(Nudger, ShakesWithinTheAmplitudeAndEndsWhereItBegan) {
    CNudger nudger(m_target.m_hWnd);
    nudger.Nudge(7);
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    for (int step = 1; step <= CNudger::kSteps; ++step) {
        Advance(CNudger::kStepMs);
        const RECT r = Where();
        EXPECT_EQ(r.right - r.left, 300);
        EXPECT_EQ(r.bottom - r.top, 200);
        minDx = std::min<int>(minDx, r.left - 200);
        maxDx = std::max<int>(maxDx, r.left - 200);
        minDy = std::min<int>(minDy, r.top - 150);
        maxDy = std::max<int>(maxDy, r.top - 150);
    }
    EXPECT_GE(minDx, -7);
    EXPECT_LE(maxDx, 6);
    EXPECT_GE(minDy, -7);
    EXPECT_LE(maxDy, 6);
    EXPECT_LT(minDx, maxDx);  // it did move
    EXPECT_TRUE(nudger.IsNudging());
    Advance(CNudger::kStepMs);  // the 26th tick puts it back
    EXPECT_FALSE(nudger.IsNudging());
    EXPECT_EQ(Where().left, 200);
    EXPECT_EQ(Where().top, 150);
}

TEST_F(Nudger, ARestartTakesTheShakenPlaceAsItsOriginAndNoAmplitudeDoesNothing) {
    CNudger nudger(m_target.m_hWnd);
    nudger.Nudge(0);
    nudger.Nudge(-3);
    EXPECT_FALSE(nudger.IsNudging());
    Advance(CNudger::kStepMs);
    EXPECT_EQ(Where().left, 200);

    nudger.Nudge(5);
    Advance(CNudger::kStepMs);
    Advance(CNudger::kStepMs);
    const RECT shaken = Where();
    nudger.Nudge(5);
    EXPECT_EQ(nudger.GetOrigRect().left, shaken.left);
    for (int i = 0; i <= CNudger::kSteps; ++i) Advance(CNudger::kStepMs);
    EXPECT_EQ(Where().left, shaken.left);
    EXPECT_EQ(Where().top, shaken.top);

    CWindow maximised;
    ASSERT_TRUE(CreateWindowEx(&maximised, 0, WS_POPUP | WS_VISIBLE | WS_MAXIMIZE, RECT{0, 0, 640, 480}, nullptr));
    CNudger still(maximised.m_hWnd);
    still.Nudge(7);
    EXPECT_FALSE(still.IsNudging());
    maximised.DestroyWindow();
}

// -------------------------------------------------------------- speed meter

// A dial drawn here: a ring with the scale's ends at the lower left and
// right, on magenta.
HBITMAP DialPicture(int size) {
    HBITMAP bitmap = platform::gdi::CreateBitmap(size, size);
    platform::gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HBITMAP old = dc.SelectObject(bitmap);
    dc.FillSolidRect(RECT{0, 0, size, size}, look::kWindowBackground);
    look::Circle(dc, size / 2.0, size / 2.0, size / 2.0 - 2, look::kField, look::kBorder, 2);
    look::Circle(dc, size / 2.0, size / 2.0, size / 2.0 - 10, look::kPanel, look::kNoColour);
    look::Circle(dc, size / 2.0, size / 2.0, 5, look::kBrand, look::kNoColour);
    dc.SelectObject(old);
    return bitmap;
}

class SpeedMeter : public OnFakeClock {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_meter.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 170, 170}, Host(), 1));
        HBITMAP dial = DialPicture(120);
        m_meter.SetImage(dial);
        platform::gdi::DeleteObject(dial);
        m_meter.SetRange(0, 300);
        m_meter.SetAnimation(20, 250);
        m_meter.SetNeedle(0.6, 0);
        controltest::Sheet::Pump();  // the first paint places the dial
    }
    void TearDown() override { m_meter.DestroyWindow(); }
    CSpeedMeterCtrl m_meter;
};

TEST_F(SpeedMeter, TheNeedleReachesTheMiddleUprightAfterTwelveSteps) {
    m_meter.SetValue(150);
    int steps = 0;
    while (m_meter.IsAnimating() && steps < 50) {
        Advance(20);
        ++steps;
    }
    EXPECT_EQ(steps, 12);
    EXPECT_DOUBLE_EQ(m_meter.GetValue(), 150);
    const POINT pivot = m_meter.GetPivot(), tip = m_meter.GetNeedleTip();
    EXPECT_EQ(pivot.x, 80);
    EXPECT_EQ(tip.x, pivot.x);
    EXPECT_EQ(tip.y, pivot.y - 48);  // 80 * 0.6 straight up
}

TEST_F(SpeedMeter, ValuesAreClampedAndTheShownValueStartsNoAnimation) {
    struct Case {
        double set;
        double shown;
    };
    m_meter.SetAnimation(20, 0);  // jumps at once
    for (const Case& c : {Case{400, 300}, Case{-5, 0}, Case{120, 120}}) {
        m_meter.SetValue(c.set);
        EXPECT_FALSE(m_meter.IsAnimating());
        EXPECT_DOUBLE_EQ(m_meter.GetValue(), c.shown) << c.set;
    }
    m_meter.SetAnimation(20, 250);
    m_meter.SetValue(120);  // shown already
    EXPECT_FALSE(m_meter.IsAnimating());
    m_meter.SetValue(0);
    EXPECT_TRUE(m_meter.IsAnimating());
}

TEST_F(SpeedMeter, ANeedleAtTheMinimumPointsLowerLeftAtTheMaximumLowerRight) {
    m_meter.SetAnimation(20, 0);
    m_meter.SetValue(300);
    controltest::Sheet::Pump();
    POINT pivot = m_meter.GetPivot(), tip = m_meter.GetNeedleTip();
    EXPECT_GT(tip.x, pivot.x);
    EXPECT_GT(tip.y, pivot.y);
    m_meter.SetValue(0);
    tip = m_meter.GetNeedleTip();
    EXPECT_LT(tip.x, pivot.x);
    EXPECT_GT(tip.y, pivot.y);
}

TEST(SpeedMeterPicture, DialNeedleAndOutlinedTextBox) {
    controltest::Sheet sheet(2 * 136 + 12, 148);
    CSpeedMeterCtrl plain, outlined;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 136, 136}, sheet.host.m_hWnd, 1));
    ASSERT_TRUE(outlined.Create(WS_CHILD | WS_VISIBLE, RECT{148, 12, 272, 136}, sheet.host.m_hWnd, 2));
    HBITMAP dial = DialPicture(120);
    for (CSpeedMeterCtrl* meter : {&plain, &outlined}) {
        meter->SetImage(dial);
        meter->SetRange(0, 300);
        meter->SetAnimation(20, 0);
        meter->SetNeedle(0.6, 0);
        meter->SetTextBox(0.15, 0.72, 0.85, 0.86, meter == &outlined);
    }
    platform::gdi::DeleteObject(dial);
    plain.SetValue(210);
    plain.SetText("210 kbit/s");
    outlined.SetValue(40);
    outlined.SetText("- -");
    EXPECT_TRUE(Matches(sheet, "speed_meter"));
    plain.DestroyWindow();
    outlined.DestroyWindow();
}

// ------------------------------------------------------ not available here

TEST(NotAvailable, ThePcSpeakerRingerAndTheVisualStylesLibrary) {
    ui::controls::CPcSpeakerRinger ringer;
    std::string why;
    EXPECT_FALSE(ringer.Start(&why));
    EXPECT_EQ(why, "not available");
    EXPECT_FALSE(ringer.IsRinging());
    ringer.Stop();  // nothing to end

    ui::controls::CUxThemeLibrary themes;
    EXPECT_FALSE(themes.IsAvailable());
    EXPECT_FALSE(themes.OpenTheme(nullptr, "Button"));
    EXPECT_FALSE(themes.HasTheme());
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinProgressCtrl.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinProgressCtrl;
using ui::controls::CSkinSliderCtrl;

class LevelBar : public ::testing::Test {
protected:
    LevelBar() : m_scoped(m_clock), m_sheet(140, 40) {}
    void SetUp() override {
        ASSERT_TRUE(m_bar.Create(WS_CHILD | WS_VISIBLE, RECT{20, 10, 120, 26}, m_sheet.host.m_hWnd, 1));
        m_bar.SetRange(0, 100, 60);
    }
    void TearDown() override { m_bar.DestroyWindow(); }
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        controltest::Sheet::Pump();
    }

    platform::FakeTickSource m_clock{5000};
    platform::ScopedTickSource m_scoped;
    controltest::Sheet m_sheet;
    CSkinProgressCtrl m_bar;
};

TEST_F(LevelBar, ARisingLevelShowsAtOnceAFallingOneSinksInTenSteps) {
    EXPECT_DOUBLE_EQ(m_bar.GetScale(), 1.0);  // 100 px for a range of 100
    m_bar.SetPos(80);
    EXPECT_DOUBLE_EQ(m_bar.GetShownLevel(), 80);
    EXPECT_FALSE(m_bar.IsDecaying());
    m_bar.SetPos(30);
    const std::vector<double> expected = {75, 70, 65, 60, 55, 50, 45, 40, 35, 30};
    for (double level : expected) {
        EXPECT_TRUE(m_bar.IsDecaying());
        Advance(CSkinProgressCtrl::kDecayPeriod);
        EXPECT_NEAR(m_bar.GetShownLevel(), level, 1e-9);
    }
    EXPECT_FALSE(m_bar.IsDecaying());
    Advance(100);
    EXPECT_NEAR(m_bar.GetShownLevel(), 30, 1e-9);  // stops exactly at the new level
}

TEST_F(LevelBar, ANewLevelDuringTheDecayJumpsUpOrSinksFromWhereItIs) {
    m_bar.SetPos(90);
    m_bar.SetPos(10);  // steps of 8
    Advance(10);
    Advance(10);
    EXPECT_NEAR(m_bar.GetShownLevel(), 74, 1e-9);
    m_bar.SetPos(50);  // lower than shown: sinks from 74 in steps of 2.4
    Advance(10);
    EXPECT_NEAR(m_bar.GetShownLevel(), 71.6, 1e-9);
    m_bar.SetPos(95);  // higher: at once, the decay ends
    EXPECT_FALSE(m_bar.IsDecaying());
    EXPECT_DOUBLE_EQ(m_bar.GetShownLevel(), 95);
    Advance(50);
    EXPECT_DOUBLE_EQ(m_bar.GetShownLevel(), 95);
}

TEST_F(LevelBar, AnEmptyRangeAndAResizeAreTakenInStride) {
    m_bar.SetRange(-20, -20, -20);
    EXPECT_DOUBLE_EQ(m_bar.GetScale(), 0.0);
    m_bar.SetPos(-5);
    controltest::Sheet::Pump();  // paints without dividing by zero
    m_bar.SetRange(-70, 0, -20);
    MoveWindow(m_bar.m_hWnd, 20, 10, 140, 16, 1);
    controltest::Sheet::Pump();  // the next paint takes the new size
    EXPECT_DOUBLE_EQ(m_bar.GetScale(), 2.0);
}

TEST(LevelBarPicture, OrientationsBelowAtAndAboveTheThreshold) {
    // Rows: below (40), at (60) and above (85) the threshold 60 of 0..100;
    // columns: left to right, right to left, top to bottom, bottom to top.
    controltest::Sheet sheet(4 * 112 + 12, 3 * 112 + 12);
    std::vector<std::unique_ptr<CSkinProgressCtrl>> bars;
    const double levels[3] = {40, 60, 85};
    for (int row = 0; row < 3; ++row) {
        for (int orientation = 1; orientation <= 4; ++orientation) {
            const int x = 12 + (orientation - 1) * 112, y = 12 + row * 112;
            const bool vertical = orientation >= 3;
            const RECT rect = vertical ? RECT{x + 42, y, x + 58, y + 100} : RECT{x, y + 42, x + 100, y + 58};
            auto bar = std::make_unique<CSkinProgressCtrl>();
            ASSERT_TRUE(bar->Create(WS_CHILD | WS_VISIBLE, rect, sheet.host.m_hWnd, orientation));
            bar->SetOrientation(orientation);
            bar->SetBkColor(look::kPanel);
            bar->SetColors(look::kOnline, look::kWarning, look::kError);
            bar->SetRange(0, 100, 60);
            bar->SetPos(levels[row]);
            bars.push_back(std::move(bar));
        }
    }
    EXPECT_TRUE(Matches(sheet, "level_bars"));
    for (auto& bar : bars) bar->DestroyWindow();
}

TEST(LevelBarPicture, GradientBandsAndBlend) {
    EXPECT_EQ(ui::controls::BlendColor(platform::gdi::RGB(200, 100, 0), platform::gdi::RGB(0, 0, 100), 4, 1),
              platform::gdi::RGB(100, 50, 50));
    EXPECT_EQ(ui::controls::BlendColor(platform::gdi::RGB(200, 100, 0), platform::gdi::RGB(0, 0, 100), 4, 3),
              platform::gdi::RGB(200, 100, 0));
}

TEST(SkinSliderPicture, TrackbarStandsOnTheSkinColour) {
    controltest::Sheet sheet(200, 48);
    CSkinSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_NOTICKS, RECT{12, 12, 188, 36}, sheet.host.m_hWnd, 4));
    slider.SetOrientation(1);
    slider.SetBkColor(look::kPanel);
    SendMessage(slider.m_hWnd, TBM_SETPOS, 1, 70);
    EXPECT_TRUE(Matches(sheet, "slider_on_skin_colour"));
    slider.DestroyWindow();
}

}  // namespace

/*
 * Hint windows are driven through a fake clock and a placed pointer, then checked for when they
 * open, where they sit, what text they hold and how they fade. Time moves only when a test
 * advances the clock, and messages are pumped after each advance, so delays, slides and fades can
 * be checked to the millisecond. The fixture owns the clock, an owner window and one popup. Fading
 * copies outlive the popup's hiding, so they are tracked through the live list of CFaderWnd and
 * run out before the next test begins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/CustomCtrl.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/QualityCtrl.h"
#include "ui/shell/Helpers.h"

namespace {

using namespace skinnedtest;
using ui::controls::CFaderWnd;
using ui::controls::CInfoWnd;

// An owner window at (100, 100), 120 x 40 on the screen, and the fake clock.
class InfoPopup : public ::testing::Test {
protected:
    // m_clock is declared before m_scoped, so it is already constructed when bound here and is
    // destroyed after it.
    InfoPopup() : m_scoped(m_clock) {}
    void SetUp() override {
        ASSERT_TRUE(CreateWindowEx(&m_owner, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 220, 140}, nullptr));
        // Starts outside the owner's rectangle, so no test begins with the pointer already resting
        // on it.
        Pointer(POINT{10, 10});
    }
    // The popup goes before its owner. Draining comes last so that no fader is carried over into
    // the next test's live count.
    void TearDown() override {
        m_popup.DestroyWindow();
        m_owner.DestroyWindow();
        Drain();
    }
    void Pointer(POINT screen) { SetInputCursorPos(screen); }
    // Goes one millisecond at a time with a pump after each, so a timer started by another timer's
    // handler still begins at its right moment. One large jump would blur the edges that tests
    // check, such as 299 against 300.
    void Advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            m_clock.Advance(1);
            controltest::Sheet::Pump();
        }
    }
    // Lets faders still running finish.
    void Drain() {
        // Bounded at 2000 rounds of 10 ms, 20 seconds of fake time, so a fader that never ends
        // can't hang the run.
        for (int i = 0; i < 2000 && CFaderWnd::LiveCount() > 0; ++i) {
            m_clock.Advance(10);
            controltest::Sheet::Pump();
        }
    }
    int Height() const {
        RECT r;
        GetWindowRect(m_popup.m_hWnd, &r);
        return r.bottom - r.top;
    }

    platform::FakeTickSource m_clock{10000};
    platform::ScopedTickSource m_scoped;
    controltest::CHost m_owner;
    CInfoWnd m_popup;
};

TEST_F(InfoPopup, AutoShowKeepsAtLeast100msAndPollsAtHalfOfIt) {
    ASSERT_TRUE(m_popup.CreateAutoShow(m_owner.m_hWnd, 40, "Your <b>balance</b> is low."));
    EXPECT_EQ(m_popup.GetHoverDelay(), 100);
    Pointer(POINT{150, 120});  // resting on the owner
    struct Step {
        uint32_t advance;
        bool visible;
    };
    // Poll at 50 ms finds the owner; the pointer rests 100 ms more; open.
    const std::vector<Step> steps = {{49, false}, {1, false}, {99, false}, {1, true}};
    // The advances add up: the checks fall at 49, 50, 149 and 150 ms after the pointer came to
    // rest.
    for (const Step& s : steps) {
        Advance(s.advance);
        EXPECT_EQ(m_popup.IsVisible(), s.visible) << s.advance;
    }
    // Moving off the owner: the watch (every 50 ms) closes it.
    Pointer(POINT{400, 400});
    Advance(50);
    EXPECT_FALSE(m_popup.IsVisible());
}

// Over the owner counts what the screen shows there: a child of the owner
// is the owner's, a window over it is not.
TEST_F(InfoPopup, AWindowOverTheOwnerUnderThePointerClosesTheHint) {
    controltest::CHost field, cover;
    // Child coordinates count from the owner's corner at (100, 100), so the field covers (110,
    // 110) to (160, 130) on the screen and the pointer at (120, 120) is inside it.
    ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 30}, m_owner.m_hWnd));
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    Pointer(POINT{120, 120});  // on the owner's child
    m_popup.ShowAt(POINT{300, 300}, 0, "%s", "Your <b>balance</b> is low.");
    Advance(300);
    EXPECT_TRUE(m_popup.IsVisible());
    // Another window comes up over the owner, under the pointer.
    ASSERT_TRUE(CreateWindowEx(&cover, 0, WS_POPUP | WS_VISIBLE, RECT{110, 110, 200, 135}, nullptr));
    Advance(CInfoWnd::kLeaveCheckPeriod);
    EXPECT_FALSE(m_popup.IsVisible());
    // The cover was created without a parent, so destroying m_owner in TearDown would not take it
    // along.
    cover.DestroyWindow();
}

TEST_F(InfoPopup, SlidesOpenInTenStepsOf25ms) {
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    Pointer(POINT{150, 120});
    m_popup.ShowAt(POINT{100, 140}, 0, "%s", "A hint of one line");
    ASSERT_TRUE(m_popup.IsVisible());
    const int finalHeight = m_popup.GetFinalHeight();
    EXPECT_GT(finalHeight, 10);
    // With a delay of 0 the popup is visible at once but has no height until the first slide tick.
    EXPECT_EQ(Height(), 0);
    for (int step = 1; step <= CInfoWnd::kSlideSteps; ++step) {
        Advance(CInfoWnd::kSlidePeriod);
        // Heights are cut down to whole pixels. With a final height of 27, step 1 gives 2, step 3
        // gives 8 and step 9 gives 24; the last step must land on 27 exactly.
        const int expected = step < 10 ? static_cast<int>(step * (finalHeight / 10.0)) : finalHeight;
        EXPECT_EQ(Height(), expected) << step;
    }
    // The same text again: no new slide, no new size.
    m_popup.ShowAt(POINT{100, 140}, 0, "%s", "A hint of one line");
    EXPECT_EQ(m_popup.GetSlideStep(), 10);
    EXPECT_EQ(Height(), finalHeight);
}

// The headless screen's work area is 1024 x 768: a hint asked for near its
// bottom or right edge opens where all of it can be read.
TEST_F(InfoPopup, StaysOnTheScreenNearItsEdges) {
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    // The pointer is off the owner here, so the hint must stay up through this setting and not
    // through hovering.
    m_popup.SetShowAlways(true);
    struct Case {
        POINT asked;
        bool above, left;
    };
    const std::vector<Case> cases = {
        {POINT{100, 140}, false, false},
        {POINT{100, 760}, true, false},
        {POINT{1000, 140}, false, true},
        {POINT{1000, 760}, true, true},
    };
    for (const Case& c : cases) {
        m_popup.ShowAt(c.asked, 0, "%s", "A hint of two lines,\r\nthe second one here");
        // The height grows during the slide, so the rectangle is read only after the last step.
        Advance(CInfoWnd::kSlideSteps * CInfoWnd::kSlidePeriod);
        RECT r;
        GetWindowRect(m_popup.m_hWnd, &r);
        EXPECT_EQ(r.bottom - r.top, m_popup.GetFinalHeight());
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 1024) << c.asked.x;
        EXPECT_LE(r.bottom, 768) << c.asked.y;
        // The two directions differ. Near the bottom the hint flips to end at the asked point:
        // asked at y 760 with height 30, its top is 730, not 738. Near the right edge it is only
        // pushed left until it ends at 1024.
        EXPECT_EQ(r.top, c.above ? c.asked.y - m_popup.GetFinalHeight() : c.asked.y) << c.asked.y;
        EXPECT_EQ(r.left, c.left ? 1024 - m_popup.GetFinalWidth() : c.asked.x) << c.asked.x;
        // Each case uses the same text, so the popup is hidden first to make the next call open it
        // afresh.
        m_popup.Hide();
        Drain();
    }
}

TEST_F(InfoPopup, LongTextsWrapAt250Pixels) {
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    m_popup.SetShowAlways(true);
    m_popup.ShowAt(POINT{0, 0}, 0, "%s",
                   "Your internet connection is currently very poor. Check our website to find out how you can "
                   "enhance this. You will probably not be able to have a normal conversation at this moment.");
    EXPECT_LE(m_popup.GetFinalWidth(), CInfoWnd::kTextWidth + 4 * CInfoWnd::kBorder);
    EXPECT_GT(m_popup.GetFinalHeight(), 40);
}

TEST_F(InfoPopup, ClosesWithin100msOfThePointerLeavingAndFades) {
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    Pointer(POINT{150, 120});
    m_popup.ShowAtWindow(m_owner.m_hWnd, 300, "%d calls waiting", 2);
    // The format is filled in when the call is made, so the text can be read while the delay still
    // runs.
    EXPECT_EQ(m_popup.GetText(), "2 calls waiting");
    Advance(299);
    EXPECT_FALSE(m_popup.IsVisible());
    Advance(1);
    EXPECT_TRUE(m_popup.IsVisible());
    Pointer(POINT{500, 500});
    Advance(100);
    EXPECT_FALSE(m_popup.IsVisible());
    // A full fade takes about half a second, so the copy is still there at this point.
    EXPECT_EQ(CFaderWnd::LiveCount(), 1);
}

TEST_F(InfoPopup, AClickOnALinkOpensItAndCloses) {
    LinkOpenerStub stub;
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    m_popup.SetShowAlways(true);
    m_popup.ShowAt(POINT{100, 140}, 0, "%s", "<a href=https://www.example.net/q?quality=2>More info...</a>");
    // Ten slide steps of 25 ms: the hint has its full size before the click lands on the link.
    Advance(250);
    controltest::Sheet::Pump();
    SendMessage(m_popup.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(14, 12));
    EXPECT_EQ(stub.WaitForOpened(), "https://www.example.net/q?quality=2\n");
    EXPECT_FALSE(m_popup.IsVisible());
}

// Hiding lays a see-through copy of the popup over its place, opaque at
// first, whose window runs down by 5 every 9 ms (timers run at 10 ms at the
// shortest) and goes after the tick that finds 0.
TEST_F(InfoPopup, HidingFadesACopyOfThePopupOutFrom255In51StepsOf9ms) {
    ASSERT_TRUE(m_popup.Create(m_owner.m_hWnd));
    m_popup.SetShowAlways(true);
    m_popup.ShowAt(POINT{100, 140}, 0, "%s", "Fading <b>out</b>");
    Advance(250);
    RECT popup;
    GetWindowRect(m_popup.m_hWnd, &popup);
    // Taken before hiding, as the reference the fader's first picture must match pixel for pixel.
    const HBITMAP look = RenderWindow(m_popup.m_hWnd);
    m_popup.Hide();
    EXPECT_FALSE(m_popup.IsVisible());
    const std::vector<CFaderWnd*> faders = CFaderWnd::Live();
    ASSERT_EQ(faders.size(), 1u);
    CFaderWnd* fader = faders.front();
    // The fader deletes itself at the end, so the handle is kept apart for the last check, when
    // the pointer may no longer be used.
    const HWND hwnd = fader->m_hWnd;
    EXPECT_EQ(fader->GetInterval(), 9u);
    EXPECT_EQ(GetWindowExStyle(hwnd) & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
    RECT place;
    GetWindowRect(hwnd, &place);
    EXPECT_TRUE(platform::gdi::CRect(place) == platform::gdi::CRect(popup));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    const HBITMAP shown = RenderWindow(hwnd);
    EXPECT_EQ(goldentest::CountDifferentPixels(shown, look, 0), 0);
    platform::gdi::DeleteObject(shown);
    platform::gdi::DeleteObject(look);
    // Reads the opacity from the window itself, so the loop checks both the fader's own count and
    // what was really applied.
    const auto opacity = [hwnd] {
        uint8_t alpha = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr));
        return int{alpha};
    };
    EXPECT_EQ(opacity(), 255);
    // The larger of 9 and the timer minimum of 10, so each step takes 10 ms of fake time.
    const uint32_t tick = std::max<uint32_t>(fader->GetInterval(), USER_TIMER_MINIMUM);
    for (int step = 1; step <= 51; ++step) {
        Advance(tick);
        // Stops the test before the next line would touch a fader that has already deleted itself.
        // Step 1 leaves 250 and step 51 leaves 0, with the fader still alive.
        ASSERT_EQ(CFaderWnd::LiveCount(), 1) << step;
        EXPECT_EQ(fader->GetAlpha(), 255 - 5 * step);
        EXPECT_EQ(opacity(), 255 - 5 * step);
    }
    Advance(tick);  // finds 0: done, the fader deletes itself
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(InfoPopup, FaderStartsAtAlpha5AtLeast) {
    // Never deleted here, since a fader frees itself. The asked alpha of 3 is raised to 5, so one
    // tick brings it to 0 and the second ends it.
    auto* fader = new CFaderWnd(m_owner.m_hWnd, 500, 3);
    EXPECT_EQ(fader->GetAlpha(), 5);
    EXPECT_EQ(fader->GetInterval(), 500u);
    Advance(500);
    EXPECT_EQ(fader->GetAlpha(), 0);
    Advance(500);
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
}

// Fades still running when their owner goes end with it (none is left to
// be freed after the program's last window).
TEST_F(InfoPopup, EndAllEndsTheFadesStillRunning) {
    new CFaderWnd(m_owner.m_hWnd, 500, 255);
    new CFaderWnd(m_owner.m_hWnd, 2000, 128);
    // Shorter than both intervals, so neither fader has ticked yet.
    Advance(20);
    ASSERT_EQ(CFaderWnd::LiveCount(), 2);
    CFaderWnd::EndAll();
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
    Advance(100);  // no timer of theirs is left to fire
    EXPECT_EQ(CFaderWnd::LiveCount(), 0);
}

TEST_F(InfoPopup, QualityIndicatorOpensItsHintAfterTheDelayAndFollowsTheLevel) {
    ui::shell::SetResourceString(736, "Your internet connection is currently very poor.");
    ui::shell::SetResourceString(739, "Your internet connection is good.");
    // This string is itself a format, filled with the website address and the quality level.
    ui::shell::SetResourceString(741, "<a href=%s/qualitycontrol/?quality=%d>More info...</a>");
    ui::controls::CQualityCtrl::SetWebsiteUrl("https://www.example.net");
    ui::controls::CCustomStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 18, 120, 40}, m_owner.m_hWnd, 2));
    // Right edges of the parts: the first ends at 28, and -1 runs the second to the end of the
    // bar.
    int parts[2] = {28, -1};
    SendMessage(bar.m_hWnd, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    bar.RepositionQualityCtrl();
    ui::controls::CQualityCtrl* quality = bar.GetQualityCtrl();
    quality->SetQuality(1);
    RECT place;
    GetWindowRect(quality->m_hWnd, &place);
    Pointer(POINT{place.left + 5, place.top + 5});
    SendMessage(quality->m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    ASSERT_NE(quality->GetPopup(), nullptr);
    Advance(249);
    EXPECT_FALSE(quality->GetPopup()->IsVisible());
    Advance(1);
    ASSERT_TRUE(quality->GetPopup()->IsVisible());
    EXPECT_EQ(quality->GetPopup()->GetText(),
              "Your internet connection is currently very poor.\r\n"
              "<a href=https://www.example.net/qualitycontrol/?quality=1>More info...</a>");
    // Changing the level while the hint is open must replace both the message and the number in
    // the link, with no new hover.
    quality->SetQuality(4);
    EXPECT_EQ(quality->GetPopup()->GetText(),
              "Your internet connection is good.\r\n"
              "<a href=https://www.example.net/qualitycontrol/?quality=4>More info...</a>");
    // Longer than the 250 ms slide, so the picture shows the hint at full height.
    Advance(300);
    HBITMAP picture = RenderWindow(quality->GetPopup()->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "quality_popup", 48, 60));
    platform::gdi::DeleteObject(picture);
    bar.DestroyWindow();
}

}  // namespace

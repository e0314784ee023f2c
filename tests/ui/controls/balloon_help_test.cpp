#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/BalloonHelp.h"
#include "ui/controls/InfoWnd.h"

namespace {

using namespace skinnedtest;
using ui::controls::CBalloonHelp;
using ui::controls::CFaderWnd;
namespace gdi = platform::gdi;

class CNotified : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 1) heard.push_back(wParam);
        return CHost::WindowProc(message, wParam, lParam);
    }
    std::vector<WPARAM> heard;
};

// A closed balloon fades out in eleven steps of 25 ms.
constexpr uint32_t kFadeOut = 11 * CBalloonHelp::kFadePeriod;

// The headless screen is 1024 x 768; the parent sits in its middle.
class Balloons : public ::testing::Test {
protected:
    Balloons() : m_scoped(m_clock) {}
    void SetUp() override {
        ASSERT_TRUE(CreateWindowEx(&m_parent, 0, WS_POPUP | WS_VISIBLE, RECT{400, 300, 600, 400}, nullptr));
        SetInputCursorPos(POINT{500, 350});
    }
    void TearDown() override {
        m_parent.DestroyWindow();
        for (int i = 0; i < 2000 && CFaderWnd::LiveCount() > 0; ++i) Advance(10);
    }
    void Advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; ++i) {
            m_clock.Advance(1);
            controltest::Sheet::Pump();
        }
    }
    static POINT TipOnScreen(const CBalloonHelp& balloon) {
        POINT tip = balloon.GetTailTip();
        ClientToScreen(balloon.m_hWnd, &tip);
        return tip;
    }
    static RECT Place(const CBalloonHelp& balloon) {
        RECT r;
        GetWindowRect(balloon.m_hWnd, &r);
        return r;
    }

    platform::FakeTickSource m_clock{50000};
    platform::ScopedTickSource m_scoped;
    CNotified m_parent;
};

TEST_F(Balloons, TheTipPointsAtTheAnchorInEveryQuarterAndAtTheScreenEdge) {
    const struct {
        POINT anchor;
        bool tailAtTop;
        bool tailLeft;  // in the left quarter of the balloon
    } cases[] = {
        {{100, 100}, true, true},   {{900, 120}, true, false}, {{130, 600}, false, true},
        {{880, 650}, false, false}, {{1020, 90}, true, false}, {{3, 760}, false, true},
    };
    for (const auto& c : cases) {
        CBalloonHelp balloon;
        ASSERT_TRUE(balloon.Create("New version", "Version 2.1 is ready to install.", c.anchor,
                                   CBalloonHelp::kShowCloseButton, m_parent.m_hWnd, "", 0));
        const POINT tip = TipOnScreen(balloon);
        EXPECT_EQ(tip.x, c.anchor.x) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(tip.y, c.anchor.y) << c.anchor.x << "," << c.anchor.y;
        const RECT r = Place(balloon);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 1024);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, 768);
        const POINT local = balloon.GetTailTip();
        EXPECT_EQ(local.y < (r.bottom - r.top) / 2, c.tailAtTop);
        if (c.anchor.x > 8 && c.anchor.x < 1016) {
            EXPECT_EQ(local.x < (r.right - r.left) / 2, c.tailLeft) << c.anchor.x;
        }
        balloon.DestroyWindow();
    }
}

TEST_F(Balloons, WithoutTitleIconAndCloseTheHeaderIsEmptyAndTheTextStartsEightBelowTheTop) {
    CBalloonHelp balloon;
    ASSERT_TRUE(balloon.Create("", "Only a text.", POINT{200, 200}, 0, m_parent.m_hWnd, "", 0));
    controltest::Sheet::Pump();
    EXPECT_EQ(balloon.GetHeaderHeight(), 0);
    // The client area starts 8 in from the body (the tail above it is 20).
    EXPECT_EQ(balloon.GetContentRect().top, CBalloonHelp::kMargin + CBalloonHelp::kTailHeight + 8);
    balloon.DestroyWindow();
}

TEST_F(Balloons, FourQuartersOfTheScreen) {
    std::vector<HWND> balloons;
    const POINT anchors[] = {{150, 120}, {870, 140}, {160, 640}, {1016, 620}};
    const char* titles[] = {"Top left", "", "Bottom left", "At the right edge"};
    const char* icons[] = {"info", "", "warning", ""};
    const unsigned options[] = {CBalloonHelp::kShowCloseButton, 0, CBalloonHelp::kShowInnerShadow,
                                CBalloonHelp::kShowCloseButton};
    for (int i = 0; i < 4; ++i) {
        balloons.push_back(CBalloonHelp::LaunchBalloon(
            titles[i],
            i == 1 ? "No title, icon or close button: the text alone."
                   : "A new version is ready.<br>Click <a href=\"https://www.example.net/new\">here</a> to read more.",
            anchors[i], icons[i], options[i], m_parent.m_hWnd, "", 0, 0));
        ASSERT_NE(balloons.back(), nullptr);
    }
    controltest::Sheet::Pump();
    // The screen with each balloon in its shape, and the anchors marked.
    HBITMAP screen = gdi::CreateBitmap(1024, 768);
    gdi::CDC dc;
    dc.AttachToBitmap(screen);
    dc.FillSolidRect(RECT{0, 0, 1024, 768}, look::kPanel);
    for (const HWND balloon : balloons) {
        HBITMAP picture = RenderWindow(balloon);
        gdi::CRgn shape;
        shape.CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(balloon, shape.GetSafeHandle()), gdi::ERROR);
        RECT r;
        GetWindowRect(balloon, &r);
        for (int y = 0; y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x)
                if (gdi::PtInRegion(shape.GetSafeHandle(), x, y))
                    gdi::SetBitmapPixel(screen, r.left + x, r.top + y, gdi::GetBitmapPixel(picture, x, y));
        gdi::DeleteObject(picture);
    }
    for (const POINT& a : anchors) {
        dc.FillSolidRect(RECT{a.x - 6, a.y, a.x + 7, a.y + 1}, look::kError);
        dc.FillSolidRect(RECT{a.x, a.y - 6, a.x + 1, a.y + 7}, look::kError);
    }
    EXPECT_TRUE(goldentest::MatchesGolden(screen, kGolden, "balloons_four_quarters", 48, 200));
    gdi::DeleteObject(screen);
    for (const HWND balloon : balloons) DestroyWindow(balloon);  // each deletes itself
}

// The window's opacity every 25 ms: in from 5 by 25 (opaque after eleven
// steps), the time-out, then out from 250 by 25 until the window goes.
TEST_F(Balloons, FadesInByStepsOf25ClosesAtItsTimeOutAndFadesOut) {
    CBalloonHelp balloon;
    ASSERT_TRUE(balloon.Create("Hint", "Closes by itself.", POINT{300, 300}, 0, m_parent.m_hWnd, "", 1000));
    EXPECT_TRUE(GetWindowExStyle(balloon.m_hWnd) & WS_EX_LAYERED);
    const auto opacity = [&] {
        uint8_t alpha = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(balloon.m_hWnd, nullptr, &alpha, nullptr));
        return int{alpha};
    };
    std::vector<int> in{opacity()};
    for (int step = 1; step <= 11; ++step) {
        Advance(CBalloonHelp::kFadePeriod);
        in.push_back(opacity());
        EXPECT_EQ(balloon.GetAlpha(), in.back());
    }
    EXPECT_EQ(in, (std::vector<int>{5, 30, 55, 80, 105, 130, 155, 180, 205, 230, 255, 255}));
    Advance(1000 - 1);  // the time-out runs from the eleventh step
    EXPECT_EQ(opacity(), 255);
    Advance(1);
    std::vector<int> out{opacity()};
    for (int step = 1; step <= 10; ++step) {
        Advance(CBalloonHelp::kFadePeriod);
        out.push_back(opacity());
    }
    EXPECT_EQ(out, (std::vector<int>{250, 225, 200, 175, 150, 125, 100, 75, 50, 25, 0}));
    EXPECT_TRUE(IsWindow(balloon.m_hWnd));
    Advance(CBalloonHelp::kFadePeriod);  // below 0: gone
    EXPECT_EQ(balloon.m_hWnd, nullptr);
}

// Closed while fading in, it fades out from 250; without a fade-out it
// goes at the first step.
TEST_F(Balloons, ClosingDuringTheFadeInFadesOutFrom250) {
    struct Case {
        unsigned options;
        std::vector<int> opacities;  // at the close, then every 25 ms while it exists
    };
    for (const Case& c : std::vector<Case>{{0, {250, 225, 200, 175, 150, 125, 100, 75, 50, 25, 0}},
                                           {CBalloonHelp::kDisableFadeOut, {250}}}) {
        CBalloonHelp balloon;
        ASSERT_TRUE(balloon.Create("", "Going.", POINT{300, 300}, c.options, m_parent.m_hWnd, "", 0));
        Advance(2 * CBalloonHelp::kFadePeriod);
        EXPECT_EQ(balloon.GetAlpha(), 55);
        SendMessage(balloon.m_hWnd, WM_CLOSE, 0, 0);
        std::vector<int> seen;
        while (balloon.m_hWnd != nullptr && seen.size() < 20) {
            uint8_t alpha = 0;
            GetLayeredWindowAttributes(balloon.m_hWnd, nullptr, &alpha, nullptr);
            seen.push_back(alpha);
            Advance(CBalloonHelp::kFadePeriod);
        }
        EXPECT_EQ(seen, c.opacities) << c.options;
        EXPECT_EQ(balloon.m_hWnd, nullptr);
    }
}

TEST_F(Balloons, AMouseMovementBeyondTheToleranceClosesItOnceOpaque) {
    SetInputCursorPos(POINT{310, 320});
    CBalloonHelp balloon;
    ASSERT_TRUE(balloon.Create("", "Move the mouse to close.", POINT{300, 300}, CBalloonHelp::kCloseOnMouseMove,
                               m_parent.m_hWnd, "", 0));
    SetInputCursorPos(POINT{330, 340});  // fading in: not yet
    Advance(150);
    EXPECT_TRUE(IsWindow(balloon.m_hWnd));
    SetInputCursorPos(POINT{312, 323});
    Advance(400);
    EXPECT_TRUE(IsWindow(balloon.m_hWnd));  // within 3 pixels
    SetInputCursorPos(POINT{314, 320});
    Advance(110 + kFadeOut);
    EXPECT_EQ(balloon.m_hWnd, nullptr);
}

TEST_F(Balloons, OneKeyPressClosesEveryBalloonThatAsksAndTheHookGoesWithTheLast) {
    CBalloonHelp first, second, other;
    ASSERT_TRUE(first.Create("", "One", POINT{200, 200}, CBalloonHelp::kCloseOnKeyPress, m_parent.m_hWnd, "", 0));
    ASSERT_TRUE(second.Create("", "Two", POINT{800, 200}, CBalloonHelp::kCloseOnKeyPress, m_parent.m_hWnd, "", 0));
    ASSERT_TRUE(other.Create("", "Three", POINT{500, 600}, 0, m_parent.m_hWnd, "", 0));
    EXPECT_EQ(CBalloonHelp::KeyPressListSize(), 2u);
    EXPECT_TRUE(CBalloonHelp::IsKeyboardHookInstalled());
    // A key going up closes nothing.
    PostInputMessage(m_parent.m_hWnd, WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u) | (LPARAM{-1} << 32));
    Advance(1);
    EXPECT_TRUE(IsWindow(first.m_hWnd));
    PostInputMessage(m_parent.m_hWnd, WM_KEYDOWN, 'A', 1);
    Advance(1 + kFadeOut);  // the key, then the fade
    EXPECT_EQ(first.m_hWnd, nullptr);
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_TRUE(IsWindow(other.m_hWnd));
    EXPECT_FALSE(CBalloonHelp::IsKeyboardHookInstalled());
    PostInputMessage(m_parent.m_hWnd, WM_KEYUP, 'A', 1);  // no key left down for later tests
    Advance(1);
    other.DestroyWindow();
}

TEST_F(Balloons, AClickOnALinkOpensItAndLeavesTheBalloonAClickElsewhereClosesAndTellsTheParent) {
    LinkOpenerStub stub;
    const HWND hwnd = CBalloonHelp::LaunchBalloon(
        "New version", "<a href=https://www.example.net/new>Read more</a> about it.", POINT{300, 300}, "info",
        CBalloonHelp::kCloseOnLButtonUp | CBalloonHelp::kShowTopMost, m_parent.m_hWnd, "", 86400000, WM_APP + 1);
    ASSERT_NE(hwnd, nullptr);
    controltest::Sheet::Pump();
    auto* balloon = static_cast<CBalloonHelp*>(GetWindowObject(hwnd));
    ASSERT_NE(balloon, nullptr);
    const platform::gdi::CRect text = balloon->GetContentRect();
    controltest::Click(hwnd, text.left + 4, text.top + 4);
    EXPECT_EQ(stub.WaitForOpened(), "https://www.example.net/new\n");
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(m_parent.heard.empty());
    controltest::Click(hwnd, text.right - 2, text.bottom - 4);
    Advance(kFadeOut);
    EXPECT_FALSE(IsWindow(hwnd));  // and the object deleted itself
    EXPECT_EQ(m_parent.heard, std::vector<WPARAM>{WM_LBUTTONUP});
}

TEST_F(Balloons, NoParentNoBalloon) {
    CBalloonHelp balloon;
    EXPECT_FALSE(balloon.Create("", "x", POINT{1, 1}, 0, nullptr, "", 0));
    EXPECT_EQ(CBalloonHelp::LaunchBalloon("", "x", POINT{1, 1}, "", 0, nullptr, "", 0, 0), nullptr);
}

}  // namespace

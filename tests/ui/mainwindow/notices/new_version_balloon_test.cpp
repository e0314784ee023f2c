// The new-version balloon at the tray icon: shown at the icon (its look
// against a golden), once at a time, not with "noballoon" or without a
// place for the icon; a left click opens the live update, or asks for a
// manual one while calls are in progress; a right click does nothing more;
// a change of the screen closes it and shows it again five seconds later,
// on the window's timer (a fake clock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "ui/controls/BalloonHelp.h"
#include "ui/controls/InfoWnd.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/notices/NewVersionBalloon.h"
#include "ui/shell/CommandLine.h"

namespace balloontest {

using namespace ui::mainwindow;
namespace win = platform::win;

// A display whose notification area holds the icon at a place the test sets.
class CTrayDisplay final : public win::IDisplayBackEnd {
public:
    void OnWindowCreated(win::HWND) override {}
    void OnWindowDestroyed(win::HWND) override {}
    bool OnTrayIconRect(win::HWND, win::RECT* rect, bool* hidden) override {
        if (!placed) return false;
        *rect = win::RECT{900, 744, 916, 760};
        *hidden = false;
        return true;
    }
    bool OnNotificationAreaRect(win::RECT* rect) override {
        if (!placed) return false;
        *rect = win::RECT{860, 740, 1024, 768};
        return true;
    }
    bool placed = true;
};

class NewVersionBalloon : public ::testing::Test, private INewVersionBalloonOwner {
protected:
    void BringMainWindowForward() override { m_done.push_back("show"); }
    bool CallsInProgress() override { return m_calls; }
    void TellUser(const std::string& text) override { m_done.push_back("message: " + text); }
    void StartLiveUpdate() override { m_done.push_back("live update"); }

    void SetUp() override {
        m_before = win::SetWindowBackEnd(&m_display);
        ASSERT_TRUE(
            win::CreateWindowEx(&m_window, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{300, 200, 640, 800}, nullptr));
        m_balloon = std::make_unique<CNewVersionBalloon>(m_window.m_hWnd, static_cast<INewVersionBalloonOwner&>(*this));
        m_balloon->Claim(m_router);
    }
    void TearDown() override {
        m_router.Clear();
        m_balloon.reset();
        m_window.DestroyWindow();
        wintest::Pump();
        win::SetWindowBackEnd(m_before);
        ui::shell::SetCommandLine(ui::shell::CCommandLine());
    }
    testsupport::ScopedTalmoHome m_home{"talmo-balloon"};
    CTrayDisplay m_display;
    win::IWindowBackEnd* m_before = nullptr;
    wintest::CTestWindow m_window;
    std::unique_ptr<CNewVersionBalloon> m_balloon;
    // The main window's timers as the window hands them on.
    CMainWindowRouter m_router;
    std::vector<std::string> m_done;
    bool m_calls = false;
};

TEST_F(NewVersionBalloon, ItPointsAtTheTrayIconOnceAtATime) {
    ASSERT_TRUE(m_balloon->Show());
    const win::HWND balloon = m_balloon->GetBalloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(balloon));
    EXPECT_FALSE(m_balloon->Show());  // one is up
    EXPECT_EQ(m_balloon->GetBalloon(), balloon);
    wintest::Pump();
    win::HBITMAP picture = win::RenderWindow(balloon);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "new_version_balloon", 24, 80));
    platform::gdi::DeleteObject(picture);
}

TEST_F(NewVersionBalloon, NoBalloonWithTheSwitchOrWithoutAPlaceForTheIcon) {
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-noballoon"}));
    EXPECT_FALSE(m_balloon->Show());
    ui::shell::SetCommandLine(ui::shell::CCommandLine());
    m_display.placed = false;
    EXPECT_FALSE(m_balloon->Show());
    EXPECT_EQ(m_balloon->GetBalloon(), nullptr);
    m_display.placed = true;
    EXPECT_TRUE(m_balloon->Show());
}

TEST_F(NewVersionBalloon, ALeftClickUpdatesUnlessCallsAreInProgress) {
    struct Case {
        win::WPARAM mouse;
        bool calls;
        std::vector<std::string> done;
    };
    const Case cases[] = {
        {win::WM_LBUTTONUP, false, {"show", "live update"}},
        {win::WM_LBUTTONUP,
         true,
         {"show",
          "message: Calls are in progress, please perform a manual LiveUpdate after you have finished your "
          "calls."}},
        {win::WM_RBUTTONUP, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouse);
        m_done.clear();
        m_calls = c.calls;
        m_balloon->OnClick(c.mouse);
        EXPECT_EQ(m_done, c.done);
    }
}

TEST_F(NewVersionBalloon, AChangeOfTheScreenShowsItAgainFiveSecondsLater) {
    platform::FakeTickSource clock{1000};
    platform::ScopedTickSource scoped{clock};
    m_window.handler = [this](win::UINT message, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
        if (message == win::WM_TIMER && m_router.RouteTimer(static_cast<uint32_t>(wParam))) return 0;
        if (message == kMsgShowNewVersionBalloon) return m_balloon->Show() ? 1 : 0;
        return win::DefWindowProc(m_window.m_hWnd, message, wParam, lParam);
    };
    const auto advance = [&](uint32_t ms) {
        clock.Advance(ms);
        wintest::Pump();
    };
    ASSERT_TRUE(m_balloon->Show());
    EXPECT_TRUE(m_balloon->OnDisplayChange());
    wintest::Pump();
    // It closes at once, fading out in eleven steps of 25 ms.
    constexpr uint32_t kFadeStep = ui::controls::CBalloonHelp::kFadePeriod;
    for (int step = 0; step < 11; ++step) advance(kFadeStep);
    EXPECT_EQ(m_balloon->GetBalloon(), nullptr) << "closed";
    advance(kBalloonAgainDelayMs - 1 - 11 * kFadeStep);
    EXPECT_EQ(m_balloon->GetBalloon(), nullptr);
    advance(1);
    const win::HWND again = m_balloon->GetBalloon();
    ASSERT_NE(again, nullptr) << "back at the icon";
    EXPECT_TRUE(win::IsWindowVisible(again));
    advance(kBalloonAgainDelayMs);
    EXPECT_EQ(m_balloon->GetBalloon(), again) << "once";
    // Without a balloon up a change asks for none.
    win::DestroyWindow(again);
    EXPECT_FALSE(m_balloon->OnDisplayChange());
    advance(kBalloonAgainDelayMs);
    EXPECT_EQ(m_balloon->GetBalloon(), nullptr);
    // The closed balloon's fade runs out.
    for (int i = 0; i < 200 && ui::controls::CFaderWnd::LiveCount() > 0; ++i)
        advance(ui::controls::CBalloonHelp::kFadePeriod);
    EXPECT_EQ(ui::controls::CFaderWnd::LiveCount(), 0);
}

}  // namespace balloontest

// The popup the main window shows when a contact comes back online: owned
// by the main window, with its call button, the name escaped for the
// popup's mini-HTML, and its picture once it has slid in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/mainwindow/PresenceNotices.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/shell/CommandLine.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

class OnlinePopupTest : public ::testing::Test {
protected:
    OnlinePopupTest() : scoped_(clock_) {}
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        win::SetInputCursorPos(win::POINT{5, 5});  // far from the popups: nothing holds them
        window_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(window_->Create(false));
    }
    void TearDown() override {
        window_.reset();
        for (int i = 0; i < 4000 &&
                        (ui::controls::CFaderWnd::LiveCount() > 0 || ui::controls::CTaskbarWnd::LiveSelfDeleting() > 0);
             ++i)
            Advance(25);
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    void Advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; i += 5) {
            clock_.Advance(5);
            wintest::Pump();
        }
    }
    // The kernel's status change, as its notification window hands it on.
    void StatusChange(const std::string& user, int32_t from, int32_t to) {
        auto record = std::make_unique<CContactStatusRecord>();
        record->m_csName = user;
        record->m_iType = 1;
        record->m_iOldStatus = from;
        record->m_iNewStatus = to;
        win::PostMessage(window_->m_hWnd, kMsgContactStatusNotice, 0, win::MakePayload(std::move(record)));
        wintest::Pump();
    }
    std::vector<win::HWND> Popups() const {
        std::vector<win::HWND> popups;
        for (const win::HWND child : win::GetChildWindows(window_->m_hWnd))
            if ((win::GetWindowStyle(child) & win::WS_POPUP) != 0 && win::IsWindowVisible(child))
                popups.push_back(child);
        return popups;
    }

    platform::FakeTickSource clock_{10000};
    platform::ScopedTickSource scoped_;
    testsupport::ScopedTalmoHome home_{"talmo-mainwindow-online-popup"};
    mainwindowtest::CTestMainWindowHost host_;
    std::unique_ptr<CQuennixDlg> window_;
};

TEST_F(OnlinePopupTest, AContactBackOnlineGetsThePopup) {
    StatusChange("bob<b>", 2, 3);
    Advance(1000);
    const std::vector<win::HWND> popups = Popups();
    ASSERT_EQ(popups.size(), 1u);
    win::HBITMAP picture = win::RenderWindow(popups[0]);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "popup_contact_online", 48, 60));
    platform::gdi::DeleteObject(picture);
}

}  // namespace

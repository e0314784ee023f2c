// The dial-pad page: a key press goes to the window as a dial-pad key and
// then into the number entry; in the main window, into the number entry and,
// during a connected call only, to the call as DTMF; every key's tooltip
// names it, other windows get none; Enter and Escape change nothing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "tests/ui/mainwindow/pages/TestPageWindow.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/calls/CallHost.h"
#include "ui/mainwindow/pages/ChildDlgNumpad.h"
#include "ui/shell/CommandLine.h"
#include "ui/skin/SkinXml.h"

namespace numpad_page_test {

using namespace ui::mainwindow;
namespace win = platform::win;
using wintest::Pump;

// Calls: one connected call, or none; the DTMF digits it was sent.
class CDtmfHost final : public mainwindowtest::CQuietCallHost {
public:
    bool IsLoggedOn() override { return true; }
    std::string GetLoggedOnUserName() override { return "alice"; }
    int32_t GetActiveCallIds(std::vector<int32_t>*) override { return connected >= 0 ? 1 : 0; }
    int32_t GetFirstConnectedCallId() override { return connected; }
    int32_t CountConnectedCalls() override { return connected >= 0 ? 1 : 0; }
    bool IsCallActive(int32_t id) override { return id == connected; }
    int32_t GetCallType(int32_t) override { return 2; }
    int32_t GetCallDirection(int32_t) override { return 2; }
    void SendDtmf(int32_t id, char digit) override { sent += std::to_string(id) + digit; }

    int32_t connected = -1;
    std::string sent;
};

class CHost final : public mainwindowtest::CTestMainWindowHost {
public:
    ICallHost* GetCallHost() override { return &calls; }
    CDtmfHost calls;
};

class NumpadPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        dialog_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(dialog_->Create(false));
        dialog_->OnKernelStatus(msgLOGGED_ON);
        dialog_->ShowPage(kPageDialpad);
        Pump();
        pad_ = Pad();
        ASSERT_NE(pad_, nullptr);
    }
    void TearDown() override {
        dialog_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    // The dial-pad page: the parent of its '#' key.
    win::HWND Pad() const {
        for (win::HWND child : win::GetChildWindows(dialog_->m_hWnd))
            if (win::GetDlgItem(child, CChildDlgNumpad::kKeyHash) != nullptr) return child;
        return nullptr;
    }
    void Press(int id) {
        win::SendMessage(pad_, win::WM_COMMAND, static_cast<win::WPARAM>(id) | (win::BN_CLICKED << 16),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(pad_, id)));
    }
    std::string Tooltip(win::HWND window, win::UINT flags = win::TTF_IDISHWND) {
        win::NMTTDISPINFO info;
        info.hdr.idFrom = reinterpret_cast<win::UINT_PTR>(window);
        info.hdr.code = win::TTN_GETDISPINFO;
        info.uFlags = flags;
        win::SendMessage(pad_, win::WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<win::LPARAM>(&info));
        return info.lpszText == nullptr ? std::string("(none)") : std::string(info.lpszText);
    }

    testsupport::ScopedTalmoHome home_{"talmo-numpad"};
    CHost host_;
    std::unique_ptr<CQuennixDlg> dialog_;
    win::HWND pad_ = nullptr;
};

// On its own, over a window of the test's: each key is pressed, then
// appended; what is no key asks nothing.
TEST(NumpadPage, EachKeyIsPressedThenAppended) {
    mainwindowtest::CTestPageWindow window;
    CChildDlgNumpad pad(window);
    ASSERT_TRUE(win::CreateWindowEx(&pad, 0, win::WS_POPUP, win::RECT{0, 0, 340, 400}, nullptr));
    pad.CreateKeys();
    for (int id : {CChildDlgNumpad::kKeyZero, CChildDlgNumpad::kKeyStar, CChildDlgNumpad::kInfo, 1012,
                   CChildDlgNumpad::kKeyHash})
        win::SendMessage(pad.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(id) | (win::BN_CLICKED << 16),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(pad.m_hWnd, id)));
    EXPECT_EQ(window.requests, (std::vector<std::string>{"press 0", "append 0", "press *", "append *", "press 9",
                                                         "append 9", "press #", "append #"}));
    pad.DestroyWindow();
}

TEST_F(NumpadPageTest, KeysFillTheNumberAndGoToAConnectedCallOnly) {
    Press(1003);
    Press(1012);
    Press(CChildDlgNumpad::kKeyStar);
    EXPECT_EQ(dialog_->GetDialText(), "09*");
    EXPECT_EQ(host_.calls.sent, "");
    host_.calls.connected = 7;
    Press(CChildDlgNumpad::kKeyHash);
    Press(1003);
    EXPECT_EQ(dialog_->GetDialText(), "09*#0");
    EXPECT_EQ(host_.calls.sent, "7#70");
    // Enter and Escape on the page change nothing.
    win::SendMessage(pad_, win::WM_COMMAND, win::IDOK, 0);
    win::SendMessage(pad_, win::WM_COMMAND, win::IDCANCEL, 0);
    EXPECT_TRUE(win::IsWindowVisible(pad_));
    EXPECT_EQ(dialog_->GetDialText(), "09*#0");
}

TEST_F(NumpadPageTest, EveryKeyNamesItselfInItsTooltip) {
    const std::map<int, std::string> tips = {
        {1003, "The '0' digit"}, {1004, "The '1' digit"}, {1008, "The '5' digit"},
        {1012, "The '9' digit"}, {1013, "The asterisk"},  {1014, "The hash"},
    };
    for (const auto& [id, tip] : tips) EXPECT_EQ(Tooltip(win::GetDlgItem(pad_, id)), tip) << id;
    // Another window, and a tool not named by its window, get nothing.
    EXPECT_EQ(Tooltip(dialog_->m_hWnd), "");
    EXPECT_EQ(Tooltip(win::GetDlgItem(pad_, 1004), 0), "(none)");
}

}  // namespace numpad_page_test

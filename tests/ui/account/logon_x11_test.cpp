// The logon dialog on the X11 back end under the tests' own Xvfb, typed
// into and clicked with xdotool: a registration refused for its user name
// (focus there, OK off until the name changes), a user name refused here
// (nothing sent), and Enter in the password edit logging on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/HeldCredentials.h"
#include "account/StoredAccount.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "ui/account/LogonDlg.h"

namespace {

using namespace platform::win;
using accounttest::FakeKernel;
using accounttest::FixedDraws;
using accounttest::MessageBoxes;
using ui::account::CCaptchaCtrl;
using ui::account::CLogonDlgV2;
using ui::account::CLogonDlgV2Existing;
using ui::account::CLogonDlgV2New;
using xtest::PumpUntil;

class LogonX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        CLogonDlgV2::RegisteredThisRun() = 0;
        std::string password = "oldsecret";
        account::CStoredAccount::GetInstance().SetCredentials("olduser", password, false);
    }
    void TearDown() override {
        if (!Ready() && dialog_ == nullptr) return;
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        if (dialog_ && dialog_->m_hWnd != nullptr) dialog_->DestroyWindow();
        account::CHeldCredentials::GetInstance().Release();
    }
    void Open(int page) {
        dialog_ = std::make_unique<CLogonDlgV2>();
        dialog_->ShowPage(page);
        dialog_->m_new.m_captcha.SetRandomSource(FixedDraws(44));
        ASSERT_TRUE(dialog_->CreateModeless());
        ShowWindow(dialog_->m_hWnd, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(dialog_->m_hWnd); }));
    }
    // Clicks the middle of a control, once the pointer is there.
    static void Click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        POINT at{};
        ASSERT_TRUE(PumpUntil([&] {
            GetCursorPos(&at);
            return at.x == x && at.y == y && GetCapture() == nullptr;
        })) << x
            << "," << y << " cursor " << at.x << "," << at.y;
        xtest::Command("xdotool click 1");
    }
    // Clicks into the field and types the text.
    static void TypeInto(HWND edit, const std::string& text) {
        Click(edit);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
        xtest::Command("xdotool type --delay 10 '" + text + "'");
        // Read as the dialog reads it: a password edit's title never holds its text.
        const auto length = [edit] { return static_cast<size_t>(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0)); };
        ASSERT_TRUE(PumpUntil([&] { return length() == text.size(); })) << length();
    }
    HWND New(int id) const { return dialog_->m_new.GetDlgItem(id); }
    void TypeForm(const std::string& user) {
        const std::string answer = CaptchaAnswer();
        TypeInto(New(CLogonDlgV2New::kUserId), user);
        TypeInto(New(CLogonDlgV2New::kPasswordId), "secret12");
        TypeInto(New(CLogonDlgV2New::kRepeatId), "secret12");
        TypeInto(New(CLogonDlgV2New::kEmailId), "john@example.test");
        TypeInto(New(CLogonDlgV2New::kCaptchaTextId), answer);
    }
    // The text of the captcha's fixed draws (it is drawn by now).
    static std::string CaptchaAnswer() {
        FixedDraws same(44);
        return CCaptchaCtrl::GenerateRandomText(6, CCaptchaCtrl::kExcluded, same);
    }

    testsupport::ScopedTalmoHome home_;
    FakeKernel kernel_;
    MessageBoxes boxes_;
    std::unique_ptr<CLogonDlgV2> dialog_;
};

TEST_F(LogonX11, ARefusedUserNameTakesTheFocusAndOkWaitsForAnotherName) {
    Open(1);
    ASSERT_TRUE(PumpUntil([&] { return dialog_->m_new.m_captcha.GetStoredText().size() == 32; }));
    kernel_.onRegister = [](const CKernel::TRegistration& r) {
        PostMessage(r.m_hReplyWnd, r.m_uiReplyMsg, 0,
                    MakePayload(std::unique_ptr<CVoipSignalingMessageV2>(accounttest::Reply(103, 8))));
    };
    TypeForm("takenname");
    // The password edits show bullets and copy nothing.
    EXPECT_NE(SendMessage(New(CLogonDlgV2New::kPasswordId), EM_GETPASSWORDCHAR, 0, 0), 0);
    ASSERT_TRUE(IsWindowEnabled(dialog_->GetDlgItem(IDOK)));
    // Enter in the form is OK (the button lies below the test screen's 480 lines).
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(
        PumpUntil([&] { return !boxes_.shown.empty() && dialog_->GetBusyWindow() == nullptr; }, dialog_->m_hWnd));
    EXPECT_EQ(boxes_.shown.back().caption, "Registration error - (8)");
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == New(CLogonDlgV2New::kUserId); }));
    EXPECT_FALSE(IsWindowEnabled(dialog_->GetDlgItem(IDOK)));
    xtest::Command("xdotool type --delay 10 'x'");
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(dialog_->GetDlgItem(IDOK)) != 0; }, dialog_->m_hWnd));
    EXPECT_EQ(account::CStoredAccount::GetInstance().GetUsername(), "olduser");
}

TEST_F(LogonX11, AnUnsupportedCharacterIsRefusedHereAndNothingIsSent) {
    Open(1);
    ASSERT_TRUE(PumpUntil([&] { return dialog_->m_new.m_captcha.GetStoredText().size() == 32; }));
    TypeForm("abc#1");
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.shown.empty(); }, dialog_->m_hWnd));
    EXPECT_EQ(boxes_.Last(), "An unsupported character '#' was used in the username, please choose a different name.");
    EXPECT_TRUE(kernel_.registrations.empty());
}

TEST_F(LogonX11, EnterInThePasswordEditLogsOn) {
    Open(0);
    TypeInto(dialog_->m_existing.GetDlgItem(CLogonDlgV2Existing::kPasswordId), "oldsecret");
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return kernel_.connects == 1; }, dialog_->m_hWnd));
    EXPECT_EQ(dialog_->GetEndResult(), IDOK);
    EXPECT_EQ(account::CStoredAccount::GetInstance().GetUsername(), "olduser");
}

}  // namespace

// The verification wizard's code entry on the X11 back end under the tests'
// own Xvfb, typed into and clicked with xdotool: Next comes with the fourth
// character and goes with the fifth, and a check that cannot be sent (no
// logon) says so on the page, which stays.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/sync/Synchronization.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/win/X11TestSupport.h"
#include "ui/account/VerifyCodePages.h"

namespace {

using namespace platform::win;
using namespace ui::account;
using Tav::Ng::Synchronization::CFrameworkLock;
using xtest::PumpUntil;
using Code = CVerifyWizardPageVerificationHaveCode;

class VerifyWizardX11 : public xtest::BackEndSuite {
protected:
    void TearDown() override {
        if (!Ready() && sheet_ == nullptr) return;
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        sheet_.reset();
        CFrameworkLock lock;
        CVerifyWizardState::GetInstance().m_sheet = nullptr;
    }
    void Open() {
        sheet_ = MakeVerificationWizard();
        {
            CFrameworkLock lock;
            CVerifyWizardState& state = CVerifyWizardState::GetInstance();
            state.m_userName = "alice";
            state.m_phoneNumber = "+31612345678";
            state.m_method = CVerifyWizardState::kSms;
            state.m_sheet = sheet_.get();
        }
        ASSERT_TRUE(sheet_->CreateModeless());
        ShowWindow(sheet_->m_hWnd, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(sheet_->m_hWnd); }));
        // The user chose a code received earlier on the first page.
        CheckRadioButton(sheet_->GetActivePage()->m_hWnd, 1764, 1767, 1767);
        ASSERT_TRUE(sheet_->SetActivePage(1));
        ASSERT_EQ(sheet_->GetActiveIndex(), 3);
    }
    static void Click(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        POINT at{};
        ASSERT_TRUE(PumpUntil([&] {
            GetCursorPos(&at);
            return at.x == x && at.y == y && GetCapture() == nullptr;
        }));
        xtest::Command("xdotool click 1");
    }
    HWND Item(int id) const { return GetDlgItem(sheet_->GetPage(3)->m_hWnd, id); }

    std::unique_ptr<CWizardSheet> sheet_;
};

TEST_F(VerifyWizardX11, TheFourthCharacterEnablesNextAndACheckThatCannotBeSentIsShown) {
    Open();
    ASSERT_NE(Item(Code::kCodeId), nullptr) << "page " << sheet_->GetPage(3)->m_hWnd;
    Click(Item(Code::kCodeId));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Item(Code::kCodeId); }));
    xtest::Command("xdotool type --delay 10 '123'");
    ASSERT_TRUE(PumpUntil([&] { return GetWindowText(Item(Code::kCodeId)) == "123"; }));
    EXPECT_FALSE(IsWindowEnabled(sheet_->GetDlgItem(ID_WIZNEXT)));
    xtest::Command("xdotool type --delay 10 '45'");
    ASSERT_TRUE(PumpUntil([&] { return GetWindowText(Item(Code::kCodeId)) == "12345"; }));
    ASSERT_TRUE(PumpUntil([&] { return sheet_->GetButtons() == PSWIZB_BACK; }));
    EXPECT_FALSE(IsWindowEnabled(sheet_->GetDlgItem(ID_WIZNEXT)));
    xtest::Command("xdotool key BackSpace");
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(sheet_->GetDlgItem(ID_WIZNEXT)) != 0; }));
    Click(sheet_->GetDlgItem(ID_WIZNEXT));
    // Nobody is logged on: the check is not sent, the page says so and stays.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Item(Code::kStatusId)) != 0; }));
    EXPECT_NE(GetWindowText(Item(Code::kStatusId)).find("(Error 0)"), std::string::npos);
    EXPECT_EQ(sheet_->GetActiveIndex(), 3);
}

}  // namespace

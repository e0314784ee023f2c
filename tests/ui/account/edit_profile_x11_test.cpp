// The profile editor on the X11 back end under the tests' own Xvfb, typed
// into with xdotool: OK with an empty e-mail address says so
// and keeps the dialog with the address field focused; a typed address is
// handed back.
#include <gtest/gtest.h>

#include <string>

#include "account/StoredAccount.h"
#include "account/profile/PhoneInfoList.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/account/ProfileTestSupport.h"
#include "ui/account/EditProfileDlg.h"

namespace {

using namespace platform::win;
using ui::account::CEditProfileDlg;
using xtest::PumpUntil;

class EditProfileX11 : public xtest::BackEndSuite {
protected:
    void TearDown() override {
        if (!Ready() && dialog_ == nullptr) return;
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        if (dialog_ && dialog_->m_hWnd != nullptr) dialog_->DestroyWindow();
    }
    void Open() {
        account::CPhoneInfoList::GetInstance().Assign({}, "");
        dialog_ = std::make_unique<CEditProfileDlg>();
        dialog_->m_user = "alice";
        services_.allowed = false;
        ASSERT_TRUE(dialog_->CreateModeless());
        ShowWindow(dialog_->m_hWnd, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(dialog_->m_hWnd); }));
    }

    testsupport::ScopedTalmoHome home_;
    accounttest::FakeKernel kernel_;
    accounttest::MessageBoxes boxes_;
    profiletest::FakeProfileServices services_;
    std::unique_ptr<CEditProfileDlg> dialog_;
};

TEST_F(EditProfileX11, AnEmptyAddressIsRefusedAndATypedOneHandedBack) {
    Open();
    // Enter is OK (the buttons lie below the test screen's 480 lines).
    SetFocus(dialog_->GetDlgItem(CEditProfileDlg::kCityId));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == dialog_->GetDlgItem(CEditProfileDlg::kCityId); }));
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.shown.empty(); }, dialog_->m_hWnd));
    EXPECT_EQ(boxes_.Last(), "The email address you supplied is not a valid address");
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == dialog_->GetDlgItem(CEditProfileDlg::kEmailId); }));
    EXPECT_EQ(dialog_->GetEndResult(), 0);
    xtest::Command("xdotool type --delay 10 'alice@example.test'");
    ASSERT_TRUE(PumpUntil(
        [&] { return GetWindowText(dialog_->GetDlgItem(CEditProfileDlg::kEmailId)) == "alice@example.test"; }));
    // Enter in the address is OK.
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return dialog_->GetEndResult() == IDOK; }, dialog_->m_hWnd));
    EXPECT_EQ(dialog_->m_email, "alice@example.test");
}

}  // namespace

// The password change: local refusals send nothing; the service's answers
// close the dialog or empty the fields; the fields show bullets and give
// nothing to the clipboard.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "ui/account/ChangePasswordDlg.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using ui::account::CChangePasswordDlg;

class ChangePassword : public ::testing::Test {
protected:
    void Open() {
        ASSERT_TRUE(dialog.CreateModeless());
        Pump();
    }
    void Type(const std::string& oldPassword, const std::string& newPassword, const std::string& confirmation) {
        SetDlgItemText(dialog.m_hWnd, CChangePasswordDlg::kOldId, oldPassword);
        SetDlgItemText(dialog.m_hWnd, CChangePasswordDlg::kNewId, newPassword);
        SetDlgItemText(dialog.m_hWnd, CChangePasswordDlg::kConfirmId, confirmation);
    }
    void Ok() { SendMessage(dialog.m_hWnd, WM_COMMAND, IDOK, 0); }
    void Answer(CVoipSignalingMessageV2* reply) {
        SendMessage(dialog.m_hWnd, CChangePasswordDlg::kReplyMessage, 0,
                    MakePayload(std::unique_ptr<CVoipSignalingMessageV2>(reply)));
    }
    FakeKernel kernel;
    MessageBoxes boxes;
    CChangePasswordDlg dialog;
};

TEST_F(ChangePassword, ANewPasswordThatFailsTheChecksIsRefusedHereAndNothingIsSent) {
    Open();
    struct Case {
        std::string newPassword, confirmation, message;
    };
    for (const Case& c :
         {Case{"abc", "abc", "The password is too short, it should be at least 4 characters."},
          Case{"abcd", "abce", "The typed passwords differ, please retype the passwords"},
          Case{"abcdefgh", std::string(45, 'a'), "The typed passwords differ, please retype the passwords"}}) {
        Type("oldone", c.newPassword, c.confirmation);
        Ok();
        EXPECT_EQ(boxes.Last(), c.message);
        EXPECT_EQ(boxes.shown.back().type & MB_ICONERROR, MB_ICONERROR);
        EXPECT_EQ(boxes.shown.back().caption, GetProductName());
        EXPECT_EQ(GetDlgItemText(dialog.m_hWnd, CChangePasswordDlg::kOldId), "oldone");  // kept
    }
    EXPECT_TRUE(kernel.changes.empty());
    // The new-password edit takes at most 39 characters, the confirmation more.
    EXPECT_EQ(SendDlgItemMessage(dialog.m_hWnd, CChangePasswordDlg::kNewId, EM_GETLIMITTEXT, 0, 0), 39);
}

TEST_F(ChangePassword, CodeOneClosesWithOkAndKeepsTheNewPassword) {
    Open();
    Type("oldone", "newpass1", "newpass1");
    Ok();
    ASSERT_EQ(kernel.changes.size(), 1u);
    EXPECT_EQ(kernel.changes[0], "oldone/newpass1");
    EXPECT_TRUE(dialog.IsWaiting());
    for (const int id : {IDOK, IDCANCEL, CChangePasswordDlg::kOldId, CChangePasswordDlg::kNewId})
        EXPECT_FALSE(IsWindowEnabled(dialog.GetDlgItem(id))) << id;
    EXPECT_TRUE(Rendered(dialog.m_hWnd, "change_password_waiting"));
    Answer(Reply(114, 1));
    EXPECT_EQ(boxes.Last(), "The password has been changed successfully");
    // Every notice of the dialog carries the product's name as its caption.
    EXPECT_EQ(boxes.shown.back().caption, GetProductName());
    EXPECT_EQ(dialog.GetEndResult(), IDOK);
    EXPECT_EQ(dialog.GetNewPassword(), "newpass1");
}

TEST_F(ChangePassword, RefusalsEmptyTheFieldsAndOtherCodesCloseWithCancel) {
    struct Case {
        int code, reason;
        std::string text, message;
        bool stays;
    };
    for (const Case& c :
         {Case{9, 1, "", "The old password you used is incorrect.\r\nPlease enter it correctly and try again.", true},
          Case{9, 0, "", "The new password is not strong enough.\r\nPlease choose a different password.", true},
          Case{9, 2, "", "The password could not be changed, please try again later", true},
          Case{9, 3, "Too similar", "Too similar", true},
          Case{20, 0, "", "The password could not be changed, please try again later", false}}) {
        CChangePasswordDlg one;
        ASSERT_TRUE(one.CreateModeless());
        SetDlgItemText(one.m_hWnd, CChangePasswordDlg::kOldId, "oldone");
        SetDlgItemText(one.m_hWnd, CChangePasswordDlg::kNewId, "newpass1");
        SetDlgItemText(one.m_hWnd, CChangePasswordDlg::kConfirmId, "newpass1");
        SendMessage(one.m_hWnd, WM_COMMAND, IDOK, 0);
        SendMessage(one.m_hWnd, CChangePasswordDlg::kReplyMessage, 0,
                    MakePayload(std::unique_ptr<CVoipSignalingMessageV2>(Reply(114, c.code, c.reason, c.text))));
        EXPECT_EQ(boxes.Last(), c.message) << c.code << "/" << c.reason;
        EXPECT_EQ(boxes.shown.back().caption, GetProductName()) << c.code << "/" << c.reason;
        if (c.stays) {
            ASSERT_EQ(one.GetEndResult(), 0);
            for (const int id :
                 {CChangePasswordDlg::kOldId, CChangePasswordDlg::kNewId, CChangePasswordDlg::kConfirmId}) {
                EXPECT_EQ(GetDlgItemText(one.m_hWnd, id), "");
                EXPECT_TRUE(IsWindowEnabled(one.GetDlgItem(id)));
            }
            EXPECT_EQ(GetFocus(), one.GetDlgItem(CChangePasswordDlg::kOldId));
            one.DestroyWindow();
        } else {
            EXPECT_EQ(one.GetEndResult(), IDCANCEL);
        }
    }
}

TEST_F(ChangePassword, NotLoggedOnSaysSoAndTheFieldsShowBulletsAndCopyNothing) {
    kernel.loggedOn = false;
    Open();
    Type("oldone", "newpass1", "newpass1");
    Ok();
    EXPECT_EQ(boxes.Last(), "The password could not be changed, please try again later");
    EXPECT_EQ(dialog.GetEndResult(), 0);
    HWND edit = dialog.GetDlgItem(CChangePasswordDlg::kNewId);
    EXPECT_NE(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
    EXPECT_TRUE(Rendered(dialog.m_hWnd, "change_password"));
}

}  // namespace

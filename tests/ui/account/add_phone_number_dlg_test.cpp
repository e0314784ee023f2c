// The add-number dialog against the real test service: the number it
// builds from the country's dialling plan, what it refuses before sending,
// and the user server's answers.
#include <gtest/gtest.h>

#include "account/profile/PhoneInfoList.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/account/ProfileTestSupport.h"
#include "ui/account/AddPhoneNumberDlg.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using account::CPhoneInfoList;
using ui::account::CDialogAddPhonenumber;
using Info = CPhoneInfoList::TPhoneInfo;

constexpr int32_t kNetherlands = 528;
constexpr int32_t kGermany = 276;

class AddPhoneNumber : public ::testing::Test {
protected:
    void SetUp() override {
        CPhoneInfoList::GetInstance().Assign({Info{"+31201234567", 1, true, 0, CPhoneInfoList::pikNumber},
                                              Info{"No CallerID", 0, true, -1, CPhoneInfoList::pikNoCallerId}},
                                             "");
    }
    void TearDown() override {
        if (dialog && dialog->m_hWnd != nullptr) dialog->DestroyWindow();
    }
    void Open(int32_t country, int32_t own = kNetherlands) {
        dialog = std::make_unique<CDialogAddPhonenumber>();
        dialog->m_country = country;
        dialog->m_ownCountry = own;
        ASSERT_TRUE(dialog->CreateModeless());
        ShowWindow(dialog->m_hWnd, SW_SHOW);
        Pump();
    }
    void Type(const std::string& number, int type) {
        SetDlgItemText(dialog->m_hWnd, CDialogAddPhonenumber::kNumberId, number);
        SendDlgItemMessage(dialog->m_hWnd, CDialogAddPhonenumber::kTypeId, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
    }
    void Verify() { SendMessage(dialog->m_hWnd, WM_COMMAND, IDOK, 0); }
    bool Shown(int id) { return IsWindowVisible(dialog->GetDlgItem(id)) != 0; }

    profiletest::ServiceSession session;
    std::unique_ptr<CDialogAddPhonenumber> dialog;
};

TEST_F(AddPhoneNumber, ADutchNumberWithItsTrunkPrefixIsSentInInternationalForm) {
    ASSERT_TRUE(session.Ready());
    Open(0);
    // No preset country: the user's own, with its prefix.
    EXPECT_EQ(GetDlgItemText(dialog->m_hWnd, CDialogAddPhonenumber::kPrefixId), "+31");
    Type("  0612345678 ", 2);
    Verify();
    EXPECT_TRUE(dialog->IsWaiting());
    EXPECT_FALSE(IsWindowEnabled(dialog->GetDlgItem(IDOK)));
    EXPECT_EQ(dialog->GetResultNumber(), "0031612345678");
    ASSERT_TRUE(session.Deliver(1001));
    EXPECT_EQ(dialog->GetEndResult(), IDOK);
    EXPECT_EQ(dialog->m_country, kNetherlands);
    EXPECT_NE(session.Log().find("number added"), std::string::npos);

    // The same number again: the user server refuses it and the dialog says so.
    dialog->DestroyWindow();
    Open(kNetherlands);
    Type("0612345678", 2);
    Verify();
    ASSERT_TRUE(session.DeliverOnOtherThread(1001));
    Pump();
    EXPECT_EQ(dialog->GetEndResult(), 0);
    EXPECT_FALSE(dialog->IsWaiting());
    EXPECT_TRUE(Shown(CDialogAddPhonenumber::kAddErrorId));
    EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(IDOK)));
    EXPECT_TRUE(Rendered(dialog->m_hWnd, "add_number_failed"));
}

TEST_F(AddPhoneNumber, BadInputIsShownAtItsFieldAndNothingIsSent) {
    ASSERT_TRUE(session.Ready());
    struct Case {
        int32_t country;
        std::string number;
        int type;
        std::vector<int> shown;
    };
    const std::string tooLong(38, '6');  // with "0049" more than 39 characters: refused, not cut
    for (const Case& c : {
             Case{kGermany, "301234567", 0, {CDialogAddPhonenumber::kTypeErrorId}},
             Case{kGermany, tooLong, 1, {CDialogAddPhonenumber::kNumberErrorId}},
             Case{kGermany, "3", 1, {CDialogAddPhonenumber::kNumberErrorId}},
             Case{-5, "301234567", 1, {CDialogAddPhonenumber::kCountryErrorId, CDialogAddPhonenumber::kNumberErrorId}},
         }) {
        SCOPED_TRACE(c.number);
        Open(c.country);
        Type(c.number, c.type);
        Verify();
        EXPECT_FALSE(dialog->IsWaiting());
        EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(IDOK)));
        for (const int id : {CDialogAddPhonenumber::kCountryErrorId, CDialogAddPhonenumber::kNumberErrorId,
                             CDialogAddPhonenumber::kAlreadyErrorId, CDialogAddPhonenumber::kTypeErrorId})
            EXPECT_EQ(Shown(id), std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end()) << id;
        dialog->DestroyWindow();
    }
    EXPECT_EQ(session.Log().find("user server 11"), std::string::npos);
}

TEST_F(AddPhoneNumber, ANumberInTheProfileIsNamedSoWithItsIconMovedAndBack) {
    ASSERT_TRUE(session.Ready());
    Open(kNetherlands);
    Type("0201234567", 1);
    Verify();
    EXPECT_TRUE(Shown(CDialogAddPhonenumber::kAlreadyErrorId));
    EXPECT_FALSE(Shown(CDialogAddPhonenumber::kNumberErrorId));
    EXPECT_EQ(dialog->GetIconShift(), -CDialogAddPhonenumber::kIconShift);
    EXPECT_TRUE(Rendered(dialog->m_hWnd, "add_number_known"));
    Type("x", 1);
    Verify();
    EXPECT_TRUE(Shown(CDialogAddPhonenumber::kNumberErrorId));
    EXPECT_EQ(dialog->GetIconShift(), CDialogAddPhonenumber::kIconShift);
}

TEST_F(AddPhoneNumber, CancelWithdrawsThePendingRequest) {
    ASSERT_TRUE(session.Ready());
    Open(kNetherlands);
    Type("0612345678", 2);
    Verify();
    ASSERT_TRUE(dialog->IsWaiting());
    SendMessage(dialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(dialog->GetEndResult(), IDCANCEL);
    // The answer that still comes reaches nobody.
    ASSERT_TRUE(session.Deliver(1001));
    Pump();
    EXPECT_EQ(dialog->GetEndResult(), IDCANCEL);
    EXPECT_EQ(Session::Outbound::ConnectionServer::GetOpenCount(), 0u);
}

TEST(AddPhoneNumberText, TheNumberFollowsTheDiallingPlan) {
    EXPECT_EQ(CDialogAddPhonenumber::BuildNumber(kNetherlands, "0612345678"), "0031612345678");
    EXPECT_EQ(CDialogAddPhonenumber::BuildNumber(kNetherlands, "612345678"), "0031612345678");
    EXPECT_EQ(CDialogAddPhonenumber::BuildNumber(-5, "12345"), "12345");
    EXPECT_EQ(CDialogAddPhonenumber::GetPrefixText(kGermany), "+49");
    EXPECT_EQ(CDialogAddPhonenumber::GetPrefixText(-5), "");
}

}  // namespace

// The profile editor: its look with and without the phone table, the
// fields it hands back, the e-mail check, the display picture's size limit,
// and the phone numbers it verifies, adds and deletes through the real test
// service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "account/profile/PhoneInfoList.h"
#include "platform/registry/Registry.h"
#include "platform/win/controls/ControlMessages.h"
#include "settings/SettingsStore.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/account/ProfileTestSupport.h"
#include "ui/account/EditProfileDlg.h"
#include "ui/shell/Helpers.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using account::CPhoneInfoList;
using ui::account::CEditProfileDlg;
using ui::account::TPhoneRowIds;
using Info = CPhoneInfoList::TPhoneInfo;

const std::string kRestricted = "presentation restricted";

// The phone list of a user with a VoIP-in number and two numbers.
std::vector<Info> Entries(bool voipIn, bool secondVerified = false) {
    std::vector<Info> entries;
    if (voipIn) entries.push_back(Info{"+3185000111", 0, true, -1, CPhoneInfoList::pikVoipIn});
    entries.push_back(Info{"+31201234567", 1, true, 0, CPhoneInfoList::pikNumber});
    entries.push_back(Info{"+316123456789012", 3, secondVerified, 2, CPhoneInfoList::pikNumber});
    entries.push_back(Info{"No CallerID", 0, true, -1, CPhoneInfoList::pikNoCallerId});
    return entries;
}

class EditProfile : public ::testing::Test {
public:
    void SetUp() override {
        settings::CSettingsQuennix::GetInstance().Load("alice");
        CPhoneInfoList::GetInstance().Assign(Entries(true), "+31201234567");
        std::string password = "alice-test";
        account::CStoredAccount::GetInstance().SetCredentials("alice", password, false);
    }
    void TearDown() override {
        if (dialog && dialog->m_hWnd != nullptr) dialog->DestroyWindow();
        settings::CSettingsQuennix::GetInstance().ResetSessionData();
    }
    void Open(const std::string& callerId = "+31201234567") {
        dialog = std::make_unique<CEditProfileDlg>();
        CEditProfileDlg& d = *dialog;
        d.m_user = "alice";
        d.m_firstName = "Alice";
        d.m_lastName = "Jansen";
        d.m_company = "Talmo Test";
        d.m_gender = 2;
        d.m_birthYear = 1985, d.m_birthMonth = 4, d.m_birthDay = 17;
        d.m_address = "Kade 1";
        d.m_zip = "1011 AB";
        d.m_city = "Amsterdam";
        d.m_country = 528;
        d.m_language = 0x6E6C;  // "nl"
        d.m_email = "alice@example.test";
        d.m_voipIn = "+3185000111";
        d.m_callerId = callerId;
        ASSERT_TRUE(d.CreateModeless());
        ShowWindow(d.m_hWnd, SW_SHOW);
        Pump();
    }
    void Click(int id) { SendMessage(dialog->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    std::string Text(int id) { return GetDlgItemText(dialog->m_hWnd, id); }
    bool Visible(int id) { return IsWindowVisible(dialog->GetDlgItem(id)) != 0; }

    testsupport::ScopedTalmoHome home;
    FakeKernel kernel;
    MessageBoxes boxes;
    profiletest::FakeProfileServices services;
    std::unique_ptr<CEditProfileDlg> dialog;
};

TEST_F(EditProfile, ThePhoneTableShowsEachEntryOnItsRowWithTheAddRowAfterThem) {
    Open();
    const auto& table = dialog->GetPhoneTable();
    // VoIP-in, a verified home number, a long unverified mobile, no caller ID, then the add row.
    EXPECT_EQ(Text(TPhoneRowIds::kType + 0), "VoIP-in");
    EXPECT_EQ(Text(TPhoneRowIds::kNumber + 0), "+3185000111");
    EXPECT_FALSE(Visible(TPhoneRowIds::kButton + 0));
    EXPECT_EQ(Text(TPhoneRowIds::kType + 1), "Home");
    EXPECT_EQ(Text(TPhoneRowIds::kStatus + 1), "Verified");
    EXPECT_FALSE(Visible(TPhoneRowIds::kVerify + 1));
    EXPECT_EQ(Text(TPhoneRowIds::kNumber + 2), "+316123456789...");
    EXPECT_EQ(Text(TPhoneRowIds::kStatus + 2), "Not verified");
    EXPECT_TRUE(Visible(TPhoneRowIds::kVerify + 2));
    EXPECT_FALSE(IsWindowEnabled(dialog->GetDlgItem(TPhoneRowIds::kRadio + 2)));
    EXPECT_EQ(Text(TPhoneRowIds::kNumber + 3), "No CallerID");
    EXPECT_TRUE(table[4].addShown);
    EXPECT_TRUE(Visible(TPhoneRowIds::AddText(4)));
    EXPECT_FALSE(Visible(TPhoneRowIds::kNumber + 5));
    // The caller ID is the verified home number.
    EXPECT_EQ(dialog->GetSelectedRow(), 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog->m_hWnd, TPhoneRowIds::kRadio + 1), BST_CHECKED);
    // Tool tips: the whole long number, the verify hint, delete and add.
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kNumber + 2), "+316123456789012");
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kNumber + 1), "");
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kVerify + 2).rfind("Verification is needed", 0), 0u);
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kButton + 1), "Delete phonenumber");
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kButton + 4), "Add phonenumber");
    EXPECT_EQ(dialog->ToolTipFor(TPhoneRowIds::kPicture + 0), "Click here for more info on VoIP-in phone numbers");
    EXPECT_TRUE(Rendered(dialog->m_hWnd, "edit_profile"));
}

TEST_F(EditProfile, WithoutCustomCallerIdsTheTableIsHiddenAndNoNumbersAreAsked) {
    services.allowed = false;
    Open();
    for (int r = 0; r < ui::account::kPhoneRows; ++r) {
        EXPECT_FALSE(Visible(TPhoneRowIds::kNumber + r)) << r;
        EXPECT_FALSE(Visible(TPhoneRowIds::kButton + r)) << r;
    }
    EXPECT_FALSE(Visible(CEditProfileDlg::kExplanationId));
    EXPECT_FALSE(Visible(CEditProfileDlg::kTypeHeadingId));
    EXPECT_FALSE(dialog->HasVerifiedNumbersTask());
    EXPECT_TRUE(Rendered(dialog->m_hWnd, "edit_profile_no_phones"));
}

TEST_F(EditProfile, OkHandsBackTheFieldsAndRefusesAnInvalidEmailAddress) {
    Open();
    SetDlgItemText(dialog->m_hWnd, CEditProfileDlg::kEmailId, "");
    Click(IDOK);
    EXPECT_EQ(boxes.Last(), "The email address you supplied is not a valid address");
    EXPECT_EQ(dialog->GetEndResult(), 0);
    EXPECT_EQ(GetFocus(), dialog->GetDlgItem(CEditProfileDlg::kEmailId));

    SetDlgItemText(dialog->m_hWnd, CEditProfileDlg::kEmailId, "alice@example.test");
    SetDlgItemText(dialog->m_hWnd, CEditProfileDlg::kCityId, "Utrecht");
    // 31 February is no date: no birth date is stored.
    SendDlgItemMessage(dialog->m_hWnd, CEditProfileDlg::kDayId, CB_SETCURSEL, 31, 0);
    SendDlgItemMessage(dialog->m_hWnd, CEditProfileDlg::kMonthId, CB_SETCURSEL, 2, 0);
    Click(IDOK);
    EXPECT_EQ(dialog->GetEndResult(), IDOK);
    EXPECT_EQ(dialog->m_city, "Utrecht");
    EXPECT_EQ(dialog->m_gender, 2);
    EXPECT_EQ(dialog->m_country, 528);
    EXPECT_EQ(dialog->m_language, 0x6E6C);
    EXPECT_EQ(dialog->m_birthYear, 1900);
    EXPECT_EQ(dialog->m_birthMonth, 1);
    EXPECT_EQ(dialog->m_callerId, "+31201234567");
    EXPECT_EQ(dialog->m_callerIdKind, CPhoneInfoList::pikNumber);
    // Opening the dialog is remembered.
    platform::registry::Key key;
    uint32_t shown = 0;
    ASSERT_EQ(
        platform::registry::Key::Open(platform::registry::Hive::CurrentUser, account::ProfileKey("Settings"), key),
        platform::registry::Error::Ok);
    ASSERT_EQ(key.QueryDword("ProfileDialogShowAtLeastOnce", shown), platform::registry::Error::Ok);
    EXPECT_EQ(shown, 1u);
}

TEST_F(EditProfile, AnEmptyOrRestrictedCallerIdSelectsNoCallerIdAndAnUnknownOneNothing) {
    for (const auto& [callerId, row] :
         {std::pair{std::string(), 3}, std::pair{kRestricted, 3}, std::pair{std::string("+316123456789012"), -1}}) {
        Open(callerId);
        EXPECT_EQ(dialog->GetSelectedRow(), row) << callerId;
        dialog->DestroyWindow();
    }
}

// A picture of `size` bytes in alice's picture folder.
void WritePicture(const std::string& name, size_t size) {
    std::string folder;
    ASSERT_TRUE(ui::shell::GetUserDataSubFolder("alice", "My Display Pictures", folder));
    std::ofstream(folder + "/" + name + ".png", std::ios::binary) << std::string(size, '\x01');
}

TEST_F(EditProfile, APictureOf51200BytesIsRefusedAndSendsNoChecksumWhileOneByteLessIsTaken) {
    Open();
    WritePicture("small", 51199);
    WritePicture("big", 51200);
    services.chooserResult = IDOK;
    services.chosenPicture = "big";
    dialog->ChangeDisplayPicture();
    EXPECT_NE(boxes.Last().find("less than 50 kByte"), std::string::npos) << boxes.Last();
    EXPECT_EQ(settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture(), "");
    EXPECT_TRUE(services.checksums.empty());
    EXPECT_EQ(services.announcements, 0);

    services.chosenPicture = "small";
    dialog->ChangeDisplayPicture();
    EXPECT_EQ(settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture(), "small");
    ASSERT_EQ(services.checksums.size(), 1u);
    EXPECT_EQ(services.checksums[0], 51199u);
    EXPECT_EQ(services.announcements, 1);

    // Not logged on: nothing changes; a name that is no plain file name has no size.
    kernel.loggedOn = false;
    services.chosenPicture = "big";
    dialog->ChangeDisplayPicture();
    EXPECT_EQ(boxes.Last(), "Failed to change your picture.\r\nYou are not logged on anymore, please relogon first.");
    kernel.loggedOn = true;
    services.chosenPicture = "../small";
    dialog->ChangeDisplayPicture();
    EXPECT_EQ(boxes.Last().rfind("Failed to change your displaypicture.", 0), 0u);
    EXPECT_EQ(settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture(), "small");
    EXPECT_EQ(services.checksums.size(), 1u);
}

TEST_F(EditProfile, AVerifiedNumberBecomesTheCallerIdAndAMobileOneAlsoForSms) {
    Open();
    services.wizardResult = true;
    Click(TPhoneRowIds::kVerify + 2);
    ASSERT_EQ(services.wizards.size(), 1u);
    EXPECT_EQ(services.wizards[0], "alice +316123456789012");
    EXPECT_TRUE(CPhoneInfoList::GetInstance().GetAt(2).m_bVerified);
    EXPECT_EQ(CPhoneInfoList::GetInstance().GetCallerId(), "+316123456789012");
    EXPECT_EQ(settings::CSettingsQuennix::GetInstance().GetCallerId(), "+316123456789012");
    EXPECT_EQ(settings::CSettingsQuennix::GetInstance().GetCallerIdForSms(), "+316123456789012");
    EXPECT_EQ(dialog->GetSelectedRow(), 2);
    EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(TPhoneRowIds::kRadio + 2)));
    EXPECT_FALSE(Visible(TPhoneRowIds::kVerify + 2));
}

TEST_F(EditProfile, AnAddedNumberThatIsNotVerifiedGoesToTheWizard) {
    Open();
    services.addResult = IDOK;
    services.addedNumber = "0031612345678";
    // The main window rebuilds the list when the service reports the new number.
    services.onAdd = [] {
        std::vector<Info> entries = Entries(true);
        entries.insert(entries.end() - 1, Info{"+31612345678", 3, false, 3, CPhoneInfoList::pikNumber});
        CPhoneInfoList::GetInstance().Assign(entries, "+31201234567");
    };
    Click(TPhoneRowIds::kButton + 4);
    ASSERT_EQ(services.addCountries.size(), 1u);
    EXPECT_EQ(services.addCountries[0], 528);
    ASSERT_EQ(services.wizards.size(), 1u);
    EXPECT_EQ(services.wizards[0], "alice +31612345678");
    EXPECT_EQ(Text(TPhoneRowIds::kNumber + 3), "+31612345678");
}

// Deletes through the test service, which has alice's "+31201234567".
class EditProfileWithService : public EditProfile {
public:
    profiletest::ServiceSession session;
};

// Deletes alice's "+31201234567", which is the caller ID, through the service.
void DeleteTheCallerId(EditProfileWithService& t, bool voipIn, bool otherThread) {
    CPhoneInfoList::GetInstance().Assign(Entries(voipIn), "+31201234567");
    t.Open();
    ASSERT_TRUE(t.session.Deliver(806));  // the verified numbers (none yet)
    EXPECT_FALSE(t.dialog->HasVerifiedNumbersTask());
    const int row = voipIn ? 1 : 0;
    t.Click(TPhoneRowIds::kButton + row);
    EXPECT_TRUE(t.dialog->IsDeleting());
    EXPECT_FALSE(IsWindowEnabled(t.dialog->GetDlgItem(TPhoneRowIds::kButton + row)));
    ASSERT_TRUE(otherThread ? t.session.DeliverOnOtherThread(1001) : t.session.Deliver(1001));
    Pump();
    EXPECT_FALSE(t.dialog->IsDeleting());
    EXPECT_EQ(CPhoneInfoList::GetInstance().FindNumber("31201234567"), -1);
    EXPECT_NE(t.session.Log().find("number deleted"), std::string::npos);
}

TEST_F(EditProfileWithService, DeletingTheCallerIdMovesItToTheVoipInNumber) {
    ASSERT_TRUE(session.Ready());
    DeleteTheCallerId(*this, true, false);
    EXPECT_EQ(CPhoneInfoList::GetInstance().GetCallerId(), "+3185000111");
    EXPECT_EQ(dialog->m_callerId, "+3185000111");
    EXPECT_EQ(dialog->m_callerIdKind, CPhoneInfoList::pikVoipIn);
    EXPECT_EQ(dialog->GetSelectedRow(), 0);
    dialog->DestroyWindow();
    // The service has it no more: a second delete fails with the dialog's own text.
    CPhoneInfoList::GetInstance().Assign(Entries(false), "+31201234567");
    Open();
    ASSERT_TRUE(session.Deliver(806));
    Click(TPhoneRowIds::kButton + 0);
    ASSERT_TRUE(session.Deliver(1001));
    Pump();
    EXPECT_EQ(boxes.Last().rfind("Error deleting phonenumber.", 0), 0u);
    EXPECT_FALSE(dialog->IsDeleting());
    EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(TPhoneRowIds::kButton + 0)));
}

TEST_F(EditProfileWithService, DeletingTheCallerIdWithoutVoipInLeavesNoCallerIdAlsoFromAnotherThread) {
    ASSERT_TRUE(session.Ready());
    DeleteTheCallerId(*this, false, true);
    EXPECT_EQ(CPhoneInfoList::GetInstance().GetCallerId(), kRestricted);
    EXPECT_EQ(dialog->m_callerId, kRestricted);
    EXPECT_EQ(dialog->m_callerIdKind, CPhoneInfoList::pikNoCallerId);
    EXPECT_EQ(dialog->GetSelectedRow(), 1);  // the mobile number and "No CallerID" are left
}

TEST_F(EditProfileWithService, NumbersTheServiceListsAsVerifiedAreMarked) {
    ASSERT_TRUE(session.Ready());
    // The service verifies the mobile number first.
    struct Sink final : Task::Verification::IVerificationSms, Task::Verification::IVerificationValidate {
        void OnSmsSent() override {}
        void OnSmsFailed(const std::string&) override {}
        void OnValidated() override {}
        void OnValidationFailed(const std::string&) override {}
    } sink;
    ICancelable* task = nullptr;
    ASSERT_TRUE(Task::Verification::RequestSms("alice", "+316123456789012", 175, &sink, task));
    ASSERT_TRUE(session.Deliver(806));
    ASSERT_TRUE(Task::Verification::RequestValidation("alice", "+316123456789012", "1234", 175, &sink, task));
    ASSERT_TRUE(session.Deliver(806));
    Open();
    EXPECT_TRUE(dialog->HasVerifiedNumbersTask());
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    EXPECT_TRUE(CPhoneInfoList::GetInstance().GetAt(2).m_bVerified);
    EXPECT_EQ(Text(TPhoneRowIds::kStatus + 2), "Verified");
    EXPECT_TRUE(IsWindowEnabled(dialog->GetDlgItem(TPhoneRowIds::kRadio + 2)));
    // Closing cancels nothing that is gone; a task still pending would be cancelled.
    Click(IDCANCEL);
    EXPECT_EQ(dialog->GetEndResult(), IDCANCEL);
}

}  // namespace

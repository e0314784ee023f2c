// What the profile editor's phone table shows for a phone list, without a
// window: rows, the add row, shortened numbers, types and tool tips.
#include <gtest/gtest.h>

#include "ui/account/EditProfileDlg.h"
#include "ui/account/PhoneTable.h"
#include "ui/account/ProfileEditor.h"
#include "ui/account/ProfilePictures.h"

namespace {

using account::CPhoneInfoList;
using namespace ui::account;
using Info = CPhoneInfoList::TPhoneInfo;

TPhoneEntries List(bool voipIn, int numbers) {
    TPhoneEntries entries;
    if (voipIn) entries.push_back(Info{"+3185000111", 0, true, -1, CPhoneInfoList::pikVoipIn});
    for (int i = 0; i < numbers; ++i)
        entries.push_back(Info{"+3120123456" + std::to_string(i), i, i % 2 == 0, i, CPhoneInfoList::pikNumber});
    entries.push_back(Info{"No CallerID", 0, true, -1, CPhoneInfoList::pikNoCallerId});
    return entries;
}

TEST(PhoneTable, FiveNumbersLeaveNoAddRowAndFillSevenRowsWithVoipIn) {
    const TPhoneTable full = BuildPhoneTable(List(true, 5), "+3185000111", true);
    for (const TPhoneRowView& row : full) EXPECT_FALSE(row.addShown);
    EXPECT_EQ(full[6].number, "No CallerID");
    EXPECT_EQ(full[6].state, rsNoCallerId);
    EXPECT_EQ(full[1].type, "-");  // type 0
    EXPECT_EQ(full[2].type, "Home");
    const TPhoneTable four = BuildPhoneTable(List(false, 4), "", true);
    EXPECT_TRUE(four[5].addShown);
    EXPECT_EQ(four[5].buttonIcon, uint32_t{kIconAdd});
    // Not allowed, or nothing in the list: every row hidden.
    for (const TPhoneTable& hidden :
         {BuildPhoneTable(List(true, 2), "+3185000111", false), BuildPhoneTable({}, "", true)})
        for (const TPhoneRowView& row : hidden) EXPECT_FALSE(row.numberShown || row.addShown || row.radioShown);
}

TEST(PhoneTable, ANumberOfFourteenCharactersIsShortenedAndWholeInItsToolTip) {
    const TPhoneEntries entries = {Info{"+3161234567890", 3, false, 0, CPhoneInfoList::pikNumber},
                                   Info{"+316123456789", 3, true, 1, CPhoneInfoList::pikNumber},
                                   Info{"No CallerID", 0, true, -1, CPhoneInfoList::pikNoCallerId}};
    const TPhoneTable table = BuildPhoneTable(entries, "", true);
    EXPECT_EQ(table[0].number, "+316123456789...");
    EXPECT_EQ(table[1].number, "+316123456789");
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kNumber + 0, entries), "+3161234567890");
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kNumber + 1, entries), "");
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kPicture + 1, entries).rfind("This is a 'verified' mobile number.", 0),
              0u);
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kPicture + 2, entries), "Click here for more info on caller ID");
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kVerify + 1, entries), "");  // verified: no hint
    EXPECT_EQ(PhoneTableToolTip(TPhoneRowIds::kButton + 2, entries), "");  // no caller ID: no delete
    // The caller ID is the last verified entry with its number; an unverified one is no choice.
    int32_t kind = 0;
    EXPECT_EQ(ChooseCallerIdRow(entries, "+316123456789", -1, kind), 1);
    EXPECT_EQ(kind, CPhoneInfoList::pikNumber);
    EXPECT_EQ(ChooseCallerIdRow(entries, "+3161234567890", 7, kind), 7);
}

TEST(ProfileEditorFields, TheRecordTakesTheFieldsAndTheNumbersOfThePhoneList) {
    CContact own;
    own.m_FirstName = "Alice";
    own.m_Numbers = {"+31201234567", "", "", "", ""};
    own.m_Language = static_cast<CVoipCommonTypes::ELanguage>(0x6E6C);
    CEditProfileDlg dialog;
    FillProfileDialog(dialog, own);
    EXPECT_EQ(dialog.m_firstName, "Alice");
    EXPECT_EQ(dialog.m_birthYear, 1900);
    dialog.m_city = "Utrecht";
    dialog.m_language = 12345;  // no language
    CPhoneInfoList::GetInstance().Assign({Info{"+31612345678", 3, true, 2, CPhoneInfoList::pikNumber}}, "");
    const CContact record = ProfileFromDialog(dialog, own);
    EXPECT_EQ(record.m_City, "Utrecht");
    EXPECT_EQ(record.m_Language, CVoipCommonTypes::lngNone);
    EXPECT_EQ(record.m_Numbers[0], "");
    EXPECT_EQ(record.m_Numbers[2], "+31612345678");
    EXPECT_TRUE(record.m_NumberVerified[2]);
    EXPECT_EQ(record.m_NumberTypes[2], CVoipSignalingTypes::pntMobile);
}

TEST(ProfileEditorFields, TheRecordIsAUsersWithOnlyThePhoneListsNumbersAndAKnownBirthday) {
    CContact own;
    own.m_ContactType = CVoipSignalingTypes::ctNone;
    own.m_Numbers = {"+31201234567", "", "", "", ""};
    own.m_NumberTypes[0] = CVoipSignalingTypes::pntHome;
    CPhoneInfoList::GetInstance().Assign({}, "");
    const struct {
        int32_t year, month, day;
        uint16_t storedYear;
    } cases[] = {
        {1990, 2, 28, 1990}, {2000, 2, 29, 2000}, {2001, 2, 29, 0xFFFF}, {1990, 13, 1, 0xFFFF}, {0, 0, 0, 0xFFFF}};
    for (const auto& c : cases) {
        CEditProfileDlg dialog;
        FillProfileDialog(dialog, own);
        dialog.m_birthYear = c.year;
        dialog.m_birthMonth = c.month;
        dialog.m_birthDay = c.day;
        const CContact record = ProfileFromDialog(dialog, own);
        EXPECT_EQ(record.m_ContactType, CVoipSignalingTypes::ctUser);
        EXPECT_EQ(record.m_Numbers[0], "");
        EXPECT_EQ(record.m_NumberTypes[0], CVoipSignalingTypes::pntUnspecified);
        EXPECT_EQ(record.m_Birthday.Year, c.storedYear) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(record.m_Birthday.Day, c.storedYear == 0xFFFF ? 0xFFFF : c.day);
    }
}

}  // namespace

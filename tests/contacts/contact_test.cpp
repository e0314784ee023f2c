// The contact record: copy, clear and compare, the conversions to and from
// the signalling message, numbers, call targets, names and picture paths.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "contacts/Contact.h"
#include "contacts/ContactServices.h"
#include "tests/support/Home.h"

using Sig = CVoipSignalingTypes;

namespace {

// Country given to the contacts so that national and international forms of a number can be
// compared: with it 0612345678 equals +31612345678.
constexpr int32_t kNetherlands = 528;

// A record with a value in nearly every kind of field, so that a copy, comparison or conversion
// that drops one shows up. Tests change single fields of a fresh one.
CContact FullContact() {
    CContact c;
    c.m_GroupNumber = 0x0000000200000004ULL;
    c.m_ContactType = Sig::ctUser;
    c.m_UserName = "bob";
    c.m_DisplayName = "Bob B";
    c.m_Sex = Sig::genMale;
    c.m_FirstName = "Robert";
    c.m_LastName = "Builder";
    // Slot 2 is filled and slots 0 and 1 stay empty, so a conversion that closes the gaps would be
    // noticed.
    c.m_Numbers[2] = "+31201234567";
    c.m_NumberVerified[2] = true;
    c.m_Status = Sig::usOnline;
    c.m_InNumber = "+31207654321";
    c.m_Country = static_cast<CVoipCommonTypes::ECountry>(kNetherlands);
    // Two letters packed into one number: 110 * 256 + 108 = 28268.
    c.m_Language = static_cast<CVoipCommonTypes::ELanguage>('n' * 256 + 'l');
    c.m_ForwardNumbers[1] = "0612345678";
    c.m_ExtraNumbers[0] = "0201111111";
    // The free numbers and their types are two lists joined by position, so they must be kept at
    // the same length.
    c.m_FreeNumbers = {"0209999999"};
    c.m_FreeNumberTypes = {3};
    c.m_StatusTime = 1700000000;
    c.m_PictureByteSum = 77;
    c.m_HasPictureChecksum = true;
    c.m_PictureChecksum = 99;
    c.m_CapabilityPeerCall = true;
    c.m_HasCapabilities = true;
    return c;
}

TEST(Contact, DefaultsAndClear) {
    CContact fresh;
    EXPECT_EQ(fresh.m_GroupNumber, 1u);
    EXPECT_EQ(fresh.m_Status, 1);
    EXPECT_EQ(fresh.m_NumberTypes[0], Sig::pntHome);
    EXPECT_EQ(fresh.m_NumberTypes[4], Sig::pntFax);
    EXPECT_EQ(fresh.m_Birthday, (CContact::TDate{1900, 1, 1}));

    CContact c = FullContact();
    // These two fields are set because FullContact leaves them at their defaults, where surviving
    // Clear could not be told from being reset.
    c.m_Birthday = {1975, 6, 30};
    c.m_UserInfoFlag = true;
    c.Clear();
    EXPECT_EQ(c.m_GroupNumber, 1u);
    // Clear does not bring back the state of a new record: status goes to 0 instead of 1, and the
    // number types become unspecified instead of running from home to fax. The group does return
    // to 1.
    EXPECT_EQ(c.m_Status, 0);
    EXPECT_EQ(c.m_NumberTypes[0], Sig::pntUnspecified);
    EXPECT_EQ(c.m_ExtraNumberTypes[4], Sig::pntUnspecified);
    EXPECT_TRUE(c.m_UserName.empty());
    EXPECT_TRUE(c.m_FreeNumbers.empty());
    EXPECT_TRUE(c.m_InNumber.empty());
    // Kept through Clear.
    EXPECT_EQ(c.m_Birthday, (CContact::TDate{1975, 6, 30}));
    EXPECT_TRUE(c.m_UserInfoFlag);
    EXPECT_TRUE(c.m_HasPictureChecksum);
    EXPECT_EQ(c.m_PictureChecksum, 99u);
}

TEST(Contact, CopyCarriesEveryFieldAndTheInNumber) {
    const CContact source = FullContact();
    const CContact copy(source);
    CContact assigned;
    // The source has no email, so this one must be gone afterwards: assignment copies empty fields
    // too.
    assigned.m_Email = "old@example.org";
    assigned = source;
    // The cast gives both list entries the same pointer type; without it the type of the list
    // could not be deduced.
    for (const CContact* c : {&copy, static_cast<const CContact*>(&assigned)}) {
        EXPECT_EQ(*c, source);
        // The comparison above leaves out the IN number, the free numbers, the byte sum and the
        // capabilities flag, so each of them is checked by itself.
        EXPECT_EQ(c->m_InNumber, "+31207654321");
        EXPECT_EQ(c->m_FreeNumbers, source.m_FreeNumbers);
        EXPECT_EQ(c->m_PictureByteSum, 77u);
        EXPECT_TRUE(c->m_HasCapabilities);
        EXPECT_TRUE(c->m_Email.empty());
    }
    CContact self = source;
    const CContact& alias = self;
    // alias refers to self, so this assigns the record to itself. An assignment that emptied the
    // target before reading the source would lose the name.
    self = alias;
    EXPECT_EQ(self.m_UserName, "bob");
}

TEST(Contact, LanguageWithoutValueIsWrittenBackAsZero) {
    // Both -1 and 0xFFFF stand for "no language".
    for (const int32_t none : {-1, 0xFFFF}) {
        CContact source = FullContact();
        source.m_Language = static_cast<CVoipCommonTypes::ELanguage>(none);
        CContact target;
        // The assignment writes to both sides: it turns the missing language into 0 in the target
        // and also in the source.
        target = source;
        EXPECT_EQ(source.m_Language, 0) << none;
        EXPECT_EQ(target.m_Language, 0) << none;

        CContact other = FullContact();
        other.m_Language = CVoipCommonTypes::lngNone;
        // The assignment has set the language of source to 0, so the missing value is put back
        // before the comparison, which must treat it as equal to lngNone.
        source.m_Language = static_cast<CVoipCommonTypes::ELanguage>(none);
        EXPECT_EQ(source, other) << none;
    }
}

TEST(Contact, ComparisonLeavesOutWhatIsNotTheContactsOwn) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(CContact&);
        bool equal;
    };
    // Equal does not mean identical: the first seven changes go unnoticed although copies carry
    // such fields. Some pairs are split: the connection method counts but its flag does not, and
    // the third capability counts but the capabilities flag does not. User names are compared with
    // their case here, unlike in table lookups.
    const Case cases[] = {
        {"IN number", [](CContact& c) { c.m_InNumber = "1"; }, true},
        {"picture byte sum", [](CContact& c) { c.m_PictureByteSum = 5; }, true},
        {"picture checksum", [](CContact& c) { c.m_PictureChecksum = 5; }, true},
        {"checksum flag", [](CContact& c) { c.m_HasPictureChecksum = false; }, true},
        {"capabilities flag", [](CContact& c) { c.m_HasCapabilities = false; }, true},
        {"connection method flag", [](CContact& c) { c.m_HasConnectionMethod = true; }, true},
        {"free numbers", [](CContact& c) { c.m_FreeNumbers.push_back("1"); }, true},
        {"user name case", [](CContact& c) { c.m_UserName = "Bob"; }, false},
        {"group", [](CContact& c) { c.m_GroupNumber = 1; }, false},
        {"status time", [](CContact& c) { c.m_StatusTime = 1; }, false},
        {"verified flag", [](CContact& c) { c.m_NumberVerified[0] = true; }, false},
        {"extra number", [](CContact& c) { c.m_ExtraNumbers[4] = "1"; }, false},
        {"birthday day", [](CContact& c) { c.m_Birthday.Day = 2; }, false},
        {"third capability", [](CContact& c) { c.m_CapabilityThird = true; }, false},
        {"connection method", [](CContact& c) { c.m_ConnectionMethod = Sig::cmZup; }, false},
        {"forward number", [](CContact& c) { c.m_ForwardNumbers[2] = "1"; }, false},
    };
    for (const Case& test : cases) {
        const CContact a = FullContact();
        // Both records are built anew and one field of b is changed, so the outcome belongs to
        // that field alone.
        CContact b = FullContact();
        test.change(b);
        EXPECT_EQ(a == b, test.equal) << test.what;
        EXPECT_EQ(a != b, !test.equal) << test.what;
    }
}

TEST(Contact, FromUserInfoAndMessage) {
    CVoipSignalingMessageV2 m;
    m.UserInfoV2.ContactType = Sig::ctUser;
    m.UserInfoV2.Username = "carol";
    m.UserInfoV2.DisplayName = "Carol C";
    m.UserInfoV2.Status = Sig::usAway;
    // The gender 7 must arrive as genUnspecified instead of being passed on.
    m.UserInfoV2.Sex = static_cast<Sig::EGender>(7);
    m.UserInfoV2.Street = "Main 1";
    m.UserInfoV2.InNumber = "+3120555";
    m.UserInfoV2.InNumberFlag = true;
    m.UserInfoV2Present = true;
    m.FirstNameV1.Value = "Carol";
    // Optional elements have a flag beside the value. The first name is marked present and is
    // taken over; the last name is not, so the contact keeps its own.
    m.FirstNameV1Present = true;
    m.DisplayPictureChecksumV1 = 1234;
    m.DisplayPictureChecksumV1Present = true;
    // The first three flags become the peer call, second and third capabilities. The false in
    // second place would show up if two of them were swapped.
    m.Tag311.Flags = {true, false, true, true, true, true};
    m.Tag311Present = true;
    m.ConnectionMethodV1 = Sig::cmZup;
    m.ConnectionMethodV1Present = true;

    CContact c;
    // Set beforehand to show that converting a message updates the record and does not clear it
    // first.
    c.m_LastName = "kept";
    ContactFromSignalingMessage(m, c, nullptr);
    EXPECT_EQ(c.m_UserName, "carol");
    EXPECT_EQ(c.m_DisplayName, "Carol C");
    EXPECT_EQ(c.m_Status, Sig::usAway);
    EXPECT_EQ(c.m_Sex, Sig::genUnspecified);
    EXPECT_EQ(c.m_Address, "Main 1");
    EXPECT_EQ(c.m_InNumber, "+3120555");
    EXPECT_TRUE(c.m_UserInfoFlag);
    EXPECT_EQ(c.m_FirstName, "Carol");
    EXPECT_EQ(c.m_LastName, "kept");
    EXPECT_TRUE(c.m_HasPictureChecksum);
    EXPECT_EQ(c.m_PictureChecksum, 1234u);
    EXPECT_TRUE(c.m_HasCapabilities);
    EXPECT_TRUE(c.m_CapabilityPeerCall);
    EXPECT_FALSE(c.m_CapabilitySecond);
    EXPECT_TRUE(c.m_CapabilityThird);
    EXPECT_TRUE(c.m_HasConnectionMethod);
    EXPECT_EQ(c.m_ConnectionMethod, Sig::cmZup);

    // The display name by the element's type: 1 copies, 2 empties, 3 keeps.
    const std::pair<Sig::EContactType, const char*> types[] = {
        {Sig::ctUser, "Shown"}, {Sig::ctPhoneNumber, ""}, {Sig::ctLocal, "before"}};
    for (const auto& [type, expected] : types) {
        Sig::IEUserInfoV2 info;
        info.ContactType = type;
        info.DisplayName = "Shown";
        CContact d;
        // A value from before tells "kept" from "emptied": type 3 must leave it and type 2 must
        // remove it.
        d.m_DisplayName = "before";
        ContactFromUserInfo(info, nullptr, d);
        EXPECT_EQ(d.m_DisplayName, expected) << type;
    }
}

TEST(Contact, ToUserInfoAndBack) {
    CContact c = FullContact();
    // An empty company is still written, with its element marked as present, so emptiness is sent
    // and not left out.
    c.m_Company = "";
    CVoipSignalingMessageV2 m;
    // Fills the main user info element and the separate name and company elements beside it, and
    // sets their flags.
    ContactToUserInfo(c, &m, nullptr);
    EXPECT_TRUE(m.UserInfoV2Present);
    EXPECT_EQ(m.UserInfoV2.SpareNumber, -1);
    EXPECT_EQ(m.UserInfoV2.InNumber, "+31207654321");
    EXPECT_TRUE(m.CompanyV1Present);
    EXPECT_EQ(m.FirstNameV1.Value, "Robert");

    CContact back;
    // The way back starts from a default record, so each equal field below must have travelled
    // through the message.
    ContactFromSignalingMessage(m, back, nullptr);
    EXPECT_EQ(back.m_UserName, c.m_UserName);
    EXPECT_EQ(back.m_DisplayName, c.m_DisplayName);
    // The whole array is compared, so the number must return to slot 2 with the empty slots before
    // it.
    EXPECT_EQ(back.m_Numbers, c.m_Numbers);
    EXPECT_EQ(back.m_LastName, c.m_LastName);
    EXPECT_EQ(back.m_Language, c.m_Language);

    Sig::IEContactGroupV1 element;
    CContactGroup group;
    // The parent number 7 sits in the upper 32 bits and the group's own number 12 in the lower.
    // The ULL is needed because shifting a 32-bit value by 32 is undefined.
    group.m_Number = (7ULL << 32) | 12;
    group.m_Name = "Work";
    ContactGroupToIE(group, element);
    EXPECT_EQ(element.ParentGroup, 7);
    EXPECT_EQ(element.Group, 12);
    CContactGroup again;
    ContactGroupFromIE(element, again);
    EXPECT_EQ(again, group);
    EXPECT_EQ(again.GetOwnNumber(), 12u);
}

TEST(Contact, FormatFullName) {
    struct Case {
        const char *first, *middle, *last, *company, *format, *expected;
    };
    // The letters F, M, L and C pick first, middle and last name and company, in their order. A
    // last name before a first name gets a comma, but "LF" without a last name gives plain "John".
    // The company stands in brackets unless there are no names at all. With every part empty the
    // user name is used. Letters are matched by case, so "fml" picks nothing and gives an empty
    // text, and the X in "CX" is passed over.
    const Case cases[] = {
        {"John", "Q", "Smith", "Acme", "FMLC", "John Q Smith (Acme)"},
        {"John", "Q", "Smith", "Acme", "LFMC", "Smith, John Q (Acme)"},
        {"", "", "", "Acme", "FMLC", "Acme"},
        {"", "", "", "", "FMLC", "user"},
        {"John", "", "", "", "LF", "John"},
        {"", "", "Smith", "", "FL", "Smith"},
        {"John", "", "Smith", "", "fml", ""},
        {"John", "", "Smith", "Acme", "CX", "(Acme)"},
    };
    for (const Case& test : cases) {
        CContact c;
        c.m_UserName = "user";
        c.m_FirstName = test.first;
        c.m_MiddleName = test.middle;
        c.m_LastName = test.last;
        c.m_Company = test.company;
        EXPECT_EQ(c.FormatFullName(test.format), test.expected) << test.format << " " << test.first;
        // The free function must give the same text as the method.
        EXPECT_EQ(FormatContactName(c, test.format), test.expected);
    }
    CContact c;
    c.m_UserName = "user";
    EXPECT_EQ(c.GetFullName(), "user");
    c.m_MiddleName = "Q";
    c.m_Company = "Acme";
    // This form adds the company without brackets, where the format "FMLC" would put it in them.
    // The user name appears when the names and the company are empty.
    EXPECT_EQ(c.GetFullName(), "Q Acme");
}

TEST(Contact, CallTarget) {
    struct Case {
        int32_t type;
        int32_t status;
        bool forwarding;
        bool hasCapabilities;
        bool peerCall;
        const char* target;
        bool peerToPeer;
    };
    // Without capabilities the status decides: 3 and 8 call the user name directly, 7 does so when
    // forwarding is active, and 100 and 101 use the telephone number, 101 even with forwarding.
    // With capabilities the peer call flag overrules the status: 3 without it gives the number,
    // 101 with it gives "bob". Type 2 is called by number although it is online.
    const Case cases[] = {
        {1, 3, false, false, false, "bob", true},
        {1, 8, false, false, false, "bob", true},
        {1, 7, true, false, false, "bob", true},
        {1, 7, false, false, false, "+31201234567", false},
        {1, 2, true, false, false, "bob", true},
        {1, 101, true, false, false, "+31201234567", false},
        {1, 100, false, false, false, "+31201234567", false},
        {1, 3, false, true, false, "+31201234567", false},
        {1, 101, false, true, true, "bob", true},
        {2, 3, true, false, false, "+31201234567", false},
    };
    for (const Case& test : cases) {
        CContact c;
        c.m_UserName = "bob";
        c.m_ContactType = static_cast<Sig::EContactType>(test.type);
        c.m_Status = test.status;
        c.m_ForwardingActive = test.forwarding;
        c.m_HasCapabilities = test.hasCapabilities;
        c.m_CapabilityPeerCall = test.peerCall;
        // Placed in slot 3, so the search for a number has to pass three empty slots.
        c.m_Numbers[3] = "+31201234567";
        // Starts as the opposite of the expected value, so the call must write it in both
        // outcomes.
        bool peer = !test.peerToPeer;
        EXPECT_EQ(c.GetCallTarget(peer), test.target) << test.type << "/" << test.status;
        EXPECT_EQ(peer, test.peerToPeer) << test.type << "/" << test.status;
    }
    CContact local;
    local.m_ContactType = Sig::ctLocal;
    // The first free number is empty and must be skipped, not returned as the target.
    local.m_FreeNumbers = {"", "0207777777"};
    bool peer = true;
    EXPECT_EQ(local.GetCallTarget(peer), "0207777777");
    EXPECT_FALSE(peer);
    CContact extra;
    // The ordinary numbers are all empty here, so the search goes on into the extra ones.
    extra.m_ExtraNumbers[1] = "0208888888";
    EXPECT_EQ(extra.GetCallTarget(peer), "0208888888");
}

TEST(Contact, Numbers) {
    CContact c;
    c.m_Country = static_cast<CVoipCommonTypes::ECountry>(kNetherlands);
    // Types, numbers and verified flags belong together by slot. Slot 1 is a verified mobile
    // number and slot 3 an unverified one, a difference many of the checks below rest on.
    c.m_NumberTypes = {Sig::pntHome, Sig::pntMobile, Sig::pntFax, Sig::pntMobile, Sig::pntOffice};
    c.m_Numbers = {"", "0031612345678", "0201111111", "+31687654321", ""};
    c.m_NumberVerified = {false, true, false, false, false};
    c.m_ExtraNumberTypes[0] = Sig::pntMobile;
    c.m_ExtraNumbers[0] = "0699999999";
    c.m_InNumber = "020 555 1234";

    EXPECT_EQ(c.GetFirstNumber(), "0031612345678");
    // Three ordinary numbers and one extra; the IN number is not counted.
    EXPECT_EQ(c.CountNumbers(), 4);
    // Compared as telephone numbers, not as text: the national 06-12345678 and the stored
    // 0031612345678 are the same number.
    EXPECT_EQ(c.FindNumberSlot("06-12345678"), 1);
    EXPECT_EQ(c.FindNumberSlot("0612345679"), -1);
    Sig::EPhoneNrType type = Sig::pntUnspecified;
    EXPECT_EQ(c.FindNumber("+31612345678", type), 1);
    EXPECT_EQ(type, Sig::pntMobile);
    // With neither a plus nor 00 in front, 31 is not read as a country code, so this differs from
    // the number in slot 1.
    EXPECT_EQ(c.FindNumber("31 612345678", type), -1);
    // Leading '+' and '0' taken off; a separator makes the numbers differ.
    EXPECT_TRUE(c.HasFlaggedNumber("+0031612345678"));
    EXPECT_TRUE(c.HasFlaggedNumber("31612345678"));
    EXPECT_FALSE(c.HasFlaggedNumber("31 612345678"));
    // This number is in slot 3, but that slot is not verified, and this check looks at verified
    // slots.
    EXPECT_FALSE(c.HasFlaggedNumber("31687654321"));
    // Slot -1 accepts a match in any slot, while a slot number limits the check to that one: slot
    // 1 holds this number and slot 3 another.
    EXPECT_TRUE(c.IsVerifiedNumber("0031612345678", -1));
    EXPECT_TRUE(c.IsVerifiedNumber("0031612345678", 1));
    EXPECT_FALSE(c.IsVerifiedNumber("0031612345678", 3));
    // The IN number counts as the contact's own, again whatever its notation. Of the ordinary
    // numbers the verified one counts and the unverified one in slot 3 does not.
    EXPECT_TRUE(c.IsOwnNumber("+31205551234"));
    EXPECT_TRUE(c.IsOwnNumber("0612345678"));
    EXPECT_FALSE(c.IsOwnNumber("0687654321"));

    std::string number;
    EXPECT_TRUE(c.GetFirstVerifiedMobileNumber(number));
    EXPECT_EQ(number, "0031612345678");
    std::vector<std::string> numbers;
    c.m_UserName = "me";
    c.GetCallerIdNumbers(numbers);
    // The user name comes first, then the verified number. The unverified mobile numbers are left
    // out here but appear in the list of mobile numbers below.
    EXPECT_EQ(numbers, (std::vector<std::string>{"me", "0031612345678"}));
    numbers.clear();
    c.GetMobileNumbers(numbers);
    // The ordinary slots come before the extra ones, and each number keeps the notation it was
    // stored in.
    EXPECT_EQ(numbers, (std::vector<std::string>{"0031612345678", "+31687654321", "0699999999"}));

    int32_t slot = -1;
    EXPECT_TRUE(c.GetFirstMobileNumber(&number, &slot));
    EXPECT_EQ(slot, 1);
    // Slot 0 is a home number but empty, so slot 1 is the first that can be dialled.
    EXPECT_TRUE(c.GetFirstDialableNumber(&number, &slot));
    EXPECT_EQ(number, "0031612345678");
    // Only the second set has a mobile number: found without a slot asked for.
    CContact second;
    // No type is set, so this relies on extra slot 2 being a mobile slot by default.
    second.m_ExtraNumbers[2] = "0611111111";
    // A slot number refers to the first set, so a caller who asks for one gets false instead of an
    // index that points to the wrong number. Passing a null slot lets the search go on to the
    // extra numbers.
    EXPECT_FALSE(second.GetFirstMobileNumber(&number, &slot));
    EXPECT_TRUE(second.GetFirstMobileNumber(&number, nullptr));
    EXPECT_EQ(number, "0611111111");
    // A local contact's free numbers; fax is never dialled.
    CContact local;
    local.m_ContactType = Sig::ctLocal;
    local.m_FreeNumbers = {"0201", "0202", "0203"};
    local.m_FreeNumberTypes = {Sig::pntFax, Sig::pntHome, Sig::pntMobile};
    EXPECT_TRUE(local.GetFirstDialableNumber(&number, &slot));
    // For a local contact the slot is a position in the free number list: 0 is a fax and is
    // skipped, so the home number at 1 is taken.
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(local.GetFirstMobileNumber(&number, &slot));
    EXPECT_EQ(slot, 2);
}

// Services for the tests: they make visible which string was asked for and keep the contacts sent
// for updating, without touching any real storage.
class CapturingServices final : public IContactServices {
public:
    // The id itself is the text, so a test can check which string was looked up.
    std::string LoadTranslatedString(uint32_t id) override { return "#" + std::to_string(id); }
    bool GetAppDataFolder(std::string& folder) override {
        folder = m_folder;
        // An empty folder name means failure, which is the state of a new object.
        return !m_folder.empty();
    }
    bool UpdateContact(CContact& contact) override {
        // Keeps a copy, so the test can inspect what was sent after the call has ended.
        m_updates.push_back(contact);
        return true;
    }
    std::string m_folder;
    std::vector<CContact> m_updates;
};

TEST(Contact, AddNormalizedNumberSendsAChangedCopy) {
    CapturingServices services;
    // The global pointer now refers to a local object. The previous services must be put back
    // before the test ends, or the pointer would dangle.
    IContactServices* previous = SetContactServices(&services);
    CContact c;
    c.m_Country = static_cast<CVoipCommonTypes::ECountry>(kNetherlands);
    c.m_Numbers[0] = "+31201111111";
    // Slot 0 is taken, so the first free slot is 1. The number is brought to international form
    // before it is sent: 020 1234567 becomes +31201234567.
    EXPECT_EQ(c.AddNormalizedNumber("020 1234567"), 1);
    // The contact itself does not change; the new number exists only in the copy handed to
    // UpdateContact.
    EXPECT_TRUE(c.m_Numbers[1].empty());
    ASSERT_EQ(services.m_updates.size(), 1u);
    EXPECT_EQ(services.m_updates[0].m_Numbers[1], "+31201234567");
    EXPECT_EQ(services.m_updates[0].m_NumberTypes[1], Sig::pntHome);
    // Text that is no telephone number gives -1, and the number of updates stays at one.
    EXPECT_EQ(c.AddNormalizedNumber("not a number"), -1);
    EXPECT_EQ(services.m_updates.size(), 1u);

    EXPECT_EQ(GetPhoneNrTypeName(2), "#204");
    // A type outside the known ones gets a string of its own, 207, and not an error.
    EXPECT_EQ(GetPhoneNrTypeName(9), "#207");
    SetContactServices(previous);
    EXPECT_EQ(GetPhoneNrTypeName(2), "Office");
}

TEST(Contact, SplitContactNames) {
    struct Case {
        const char* text;
        int32_t type;
        const char *first, *middle, *last, *company;
    };
    // Text without a line break changes nothing. Otherwise the lines become first, middle and last
    // name, and an empty line empties its field. Type 1 leaves the company alone and joins extra
    // lines to the last name, as in "C D". Type 2 gives the fourth line to the company and joins
    // the rest to it, as in "D E".
    const Case cases[] = {
        {"no lines", 1, "f", "m", "l", "c"},
        {"A\r\nB\r\nC", 1, "A", "B", "C", "c"},
        {"A\r\nB\r\nC\r\nD", 1, "A", "B", "C D", "c"},
        {"A\r\nB\r\nC\r\nD", 2, "A", "B", "C", "D"},
        {"A\r\n\r\nC\r\nD\r\nE", 2, "A", "", "C", "D E"},
    };
    for (const Case& test : cases) {
        CContact c;
        // Each field starts with a letter of its own, so a field left alone can be told from one
        // that was emptied.
        c.m_FirstName = "f";
        c.m_MiddleName = "m";
        c.m_LastName = "l";
        c.m_Company = "c";
        SplitContactNames(test.text, c, test.type);
        EXPECT_EQ(c.m_FirstName, test.first) << test.text;
        EXPECT_EQ(c.m_MiddleName, test.middle) << test.text;
        EXPECT_EQ(c.m_LastName, test.last) << test.text;
        EXPECT_EQ(c.m_Company, test.company) << test.text;
    }
}

TEST(Contact, DisplayPicturePathStaysInItsFolder) {
    const testsupport::ScopedTalmoHome home;
    const std::string path = GetContactDisplayPicturePath("bob*example");
    const std::string folder = (home.Path() / ".local/share/talmo/Display Pictures").string();
    // The asterisk of the user name becomes an at sign in the file name.
    EXPECT_EQ(path, folder + "/bob@example.png");
    // Asking for the path also creates the folder, so a picture can be written there at once.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Each slash becomes %2F and a dot at the very start becomes %2E, while later dots stay. The
    // result is a single file name that cannot lead out of the folder.
    EXPECT_EQ(GetContactDisplayPicturePath("../../etc/x"), folder + "/%2E.%2F..%2Fetc%2Fx.png");
    EXPECT_EQ(GetContactDisplayPicturePath(".."), folder + "/%2E..png");

    // Its folder is empty, so GetAppDataFolder fails, and the path must then be empty and not
    // relative to the current folder.
    CapturingServices none;
    IContactServices* previous = SetContactServices(&none);
    EXPECT_EQ(GetContactDisplayPicturePath("bob"), "");
    SetContactServices(previous);
}

}  // namespace

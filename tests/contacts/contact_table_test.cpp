// The contact and group tables: keys without regard to case, type 0
// lookups, counts, searches by name and number, renames, local contacts,
// the status clock, and readers and writers on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "contacts/ContactServices.h"
#include "contacts/ContactTable.h"
#include "tests/support/Home.h"

using Sig = CVoipSignalingTypes;

namespace {

// Country handed to the number search. With it the national form 0201234567 and the international
// form +31201234567 count as one number, which the cases of ContactByNumber depend on.
constexpr int32_t kDialledFrom = 528;

// Builds a record on the heap, ready to be handed over to the table. It sets the name, type,
// status and first number slot; the other fields keep the defaults of the record, so a test must
// set what it wants to see differ.
std::unique_ptr<CContact> Make(const std::string& name, int32_t type, int32_t status = Sig::usOnline,
                               const std::string& number = {}) {
    auto c = std::make_unique<CContact>();
    c->m_UserName = name;
    c->m_ContactType = static_cast<Sig::EContactType>(type);
    c->m_Status = status;
    c->m_Numbers[0] = number;
    return c;
}

TEST(ContactTable, TypeZeroAndCase) {
    CContactTable table;
    table.ContactTable_StoreContact(Make("Dave", 2));
    table.ContactTable_StoreContact(Make("erin", 3));

    CContact found;
    // Type 0 asks for no particular type. The copy in found carries the stored spelling "Dave",
    // not the spelling of the question.
    EXPECT_TRUE(table.ContactTable_FindContact("dAVE", 0, found));
    EXPECT_EQ(found.m_UserName, "Dave");
    int32_t type = 0;
    // type works both ways: it goes in as 0 and comes back as 2, the type of the record that was
    // found.
    EXPECT_TRUE(table.ContactTable_ContactExists("DAVE", type));
    EXPECT_EQ(type, 2);
    // A local contact is found only when asked for.
    type = 0;
    // A failed lookup leaves type at 0. Asking with 3 a few lines further on finds the same
    // record.
    EXPECT_FALSE(table.ContactTable_ContactExists("erin", type));
    EXPECT_EQ(type, 0);
    type = 3;
    EXPECT_TRUE(table.ContactTable_ContactExists("ERIN", type));
    // A service user of the same name comes first.
    table.ContactTable_StoreContact(Make("dave", 1));
    // This name differs from the "Dave" of type 2 only in case, so the returned type is what tells
    // which record the lookup chose.
    EXPECT_TRUE(table.ContactTable_FindContactByName("Dave", 0, found));
    EXPECT_EQ(found.m_ContactType, Sig::ctUser);

    std::string text;
    type = 0;
    CContactTable empty;
    // The table is empty, yet ECHO123 gets an answer: type 1 and its own name as display name.
    // Other unknown names fail, as "nobody" does at the end of this test.
    EXPECT_TRUE(empty.ContactTable_GetDisplayName("ECHO123", type, text));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(text, "ECHO123");
    auto shown = Make("frank", 2);
    shown->m_DisplayName = "Frank F";
    table.ContactTable_StoreContact(std::move(shown));
    type = 0;
    // A display name in the record goes before the user name. The "dave" record has none, so the
    // next lookup falls back to the user name.
    EXPECT_TRUE(table.ContactTable_GetDisplayName("frank", type, text));
    EXPECT_EQ(text, "Frank F");
    type = 0;
    EXPECT_TRUE(table.ContactTable_GetDisplayName("dave", type, text));
    EXPECT_EQ(text, "dave");
    type = 0;
    EXPECT_FALSE(table.ContactTable_GetDisplayName("nobody", type, text));
}

TEST(ContactTable, CountsAndKeyOrder) {
    CContactTable table;
    table.ContactTable_StoreContact(Make("zed", 1, Sig::usApprovalRequested));
    table.ContactTable_StoreContact(Make("amy", 2));
    // Two records are stored but one is counted: amy has type 2, and this count takes type 1
    // alone.
    EXPECT_EQ(table.ContactTable_CountContacts(), 1);
    table.ContactTable_StoreContact(Make("bob", 1, Sig::usAway));
    table.ContactTable_StoreContact(Make("cy", 1, Sig::usOffline));
    table.ContactTable_StoreContact(Make("di", 1, Sig::usAppearOffline));
    table.ContactTable_StoreContact(Make("ed", 1, Sig::usWaitingForApproval));
    table.ContactTable_StoreContact(Make("fay", 1, Sig::usNoStatus));
    // The five new records of type 1 join zed, which makes six. Their status plays no part in this
    // count, so offline and unapproved contacts are in it as well.
    EXPECT_EQ(table.ContactTable_CountContacts(), 6);
    // Here the status does matter: of the same six service users, two count as active.
    EXPECT_EQ(table.ContactTable_CountActiveP2PContacts(), 2);

    std::vector<std::string> names;
    CContact c;
    // Each call copies one record into c, and c goes into the next call still holding the record
    // before it. The body must therefore leave c alone. False ends the walk and also covers an
    // empty table.
    for (bool more = table.ContactTable_GetFirstContact(c); more; more = table.ContactTable_GetNextContact(c))
        names.push_back(c.m_UserName);
    // The walk goes by name, not by order of storing: zed went in first and comes out last. Types
    // are mixed, as amy of type 2 is in the list too.
    EXPECT_EQ(names, (std::vector<std::string>{"amy", "bob", "cy", "di", "ed", "fay", "zed"}));
    table.ContactTable_RemoveAllContacts();
    EXPECT_FALSE(table.ContactTable_GetFirstContact(c));
    EXPECT_EQ(table.ContactTable_CountContacts(), 0);
}

TEST(ContactTable, UniqueContactByName) {
    CContactTable table;
    auto first = Make("bob", 1);
    // The user name stays "bob", so a hit on "ROBERT" can come from the display name alone,
    // compared without regard to case.
    first->m_DisplayName = "Robert";
    table.ContactTable_StoreContact(std::move(first));
    table.ContactTable_StoreContact(Make("carol", 1));
    CContact found;
    // Starts as true so that a single match must write false into it.
    bool ambiguous = true;
    EXPECT_TRUE(table.ContactTable_FindUniqueContact("ROBERT", found, ambiguous));
    EXPECT_FALSE(ambiguous);
    EXPECT_EQ(found.m_UserName, "bob");
    table.ContactTable_StoreContact(Make("robert", 2));
    // Now the display name of bob and the user name of the new record both match. The call still
    // returns true and hands out bob, so a caller that needs one certain contact must look at
    // ambiguous as well as at the result.
    EXPECT_TRUE(table.ContactTable_FindUniqueContact("robert", found, ambiguous));
    EXPECT_TRUE(ambiguous);
    EXPECT_EQ(found.m_UserName, "bob");
    EXPECT_FALSE(table.ContactTable_FindUniqueContact("nobody", found, ambiguous));
}

TEST(ContactTable, ContactByNumber) {
    // One record to store: number goes into the first number slot and inNumber into m_InNumber.
    // Every entry is stored with type 1.
    struct Entry {
        const char* name;
        const char* display;
        const char* number;
        const char* inNumber;
    };
    // The question and what the search must leave behind. name, type and ambiguous are checked
    // after a failed search too.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* number;
        // Chooses which name comes back for a match: "bob" when true, the display name "Bob B"
        // when false.
        bool preferUserName;
        bool result;
        const char* name;
        int32_t type;
        bool ambiguous;
    };
    // Two ordinary matches give true with an empty name, type 0 and ambiguous set, so true alone
    // does not mean that a contact was named. An IN number overrules this: bob matches first, then
    // carol matches through 020-1234567, and her name comes back as unambiguous although dave has
    // the number as well. In that case type is 0, not the 1 of the record.
    const Case cases[] = {
        {"one match", {{"bob", "Bob B", "0201234567", ""}}, "+31201234567", false, true, "Bob B", 1, false},
        {"user name preferred", {{"bob", "Bob B", "0201234567", ""}}, "+31201234567", true, true, "bob", 1, false},
        {"two ordinary matches",
         {{"bob", "", "0201234567", ""}, {"carol", "", "+31 20 1234567", ""}},
         "0201234567",
         false,
         true,
         "",
         0,
         true},
        {"IN number ends the walk",
         {{"bob", "", "0201234567", ""}, {"carol", "", "", "020-1234567"}, {"dave", "", "0201234567", ""}},
         "0201234567",
         false,
         true,
         "carol",
         0,
         false},
        {"no match", {{"bob", "", "0201234567", ""}}, "0201234568", false, false, "", 0, false},
        {"not a number", {{"bob", "", "0201234567", ""}}, "abc", false, false, "", 0, false},
    };
    for (const Case& test : cases) {
        // A fresh table for each case keeps matches from an earlier case out of the ambiguity
        // check.
        CContactTable table;
        for (const Entry& e : test.entries) {
            auto c = Make(e.name, 1, Sig::usOnline, e.number);
            c->m_DisplayName = e.display;
            c->m_InNumber = e.inNumber;
            table.ContactTable_StoreContact(std::move(c));
        }
        std::string name;
        // Starts at -1, a value no case expects, so the 0 of the failing cases shows that the
        // search writes type even when it finds nothing.
        int32_t type = -1;
        bool ambiguous = false;
        EXPECT_EQ(table.ContactTable_FindContactByNumber(test.number, kDialledFrom, name, type, ambiguous,
                                                         test.preferUserName),
                  test.result)
            << test.what;
        EXPECT_EQ(name, test.name) << test.what;
        EXPECT_EQ(type, test.type) << test.what;
        EXPECT_EQ(ambiguous, test.ambiguous) << test.what;
    }
    // Extra and free numbers count too.
    CContactTable table;
    table.ContactTable_AddLocalContact("home book", {"0301234567"}, {4});
    std::string name;
    int32_t type = 0;
    bool ambiguous = false;
    // The search by number reaches a local contact without being asked for type 3, unlike the
    // search by name with type 0.
    EXPECT_TRUE(table.ContactTable_FindContactByNumber("+31301234567", kDialledFrom, name, type, ambiguous, false));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(name, "home book");
}

TEST(ContactTable, Rename) {
    // stored and storedType describe the one record in the table; oldName and askedType are what
    // the caller asks to rename, and need not match it.
    struct Case {
        const char* what;
        const char* stored;
        int32_t storedType;
        const char* oldName;
        int32_t askedType;
        const char* newName;
        int32_t newType;
        const char* expectedKey;  // the name the record is stored under afterwards
        int32_t expectedType;
        // 8 is the group of the stored record and 1 the default of a new one, so this tells an
        // updated record from a newly stored one.
        uint64_t expectedGroup;
        // True when a lookup by the stored name and type must fail afterwards. It is false for the
        // change from dave to DAVE, because the key ignores case and still matches.
        bool oldGone;
    };
    // In the third case the old name "robert" is not stored but the new name "bob" is: the data
    // goes into bob, which keeps its group 8. The last two cases differ in the new name alone.
    // "Nobody" is "nobody" in another case, so nothing is stored, while "newbie" is a new name and
    // its data is stored with the default group 1.
    const Case cases[] = {
        {"telephone contact renamed", "dave", 2, "dave", 0, "david", 2, "david", 2, 8, true},
        {"case only: in place", "dave", 2, "dave", 0, "DAVE", 2, "dave", 2, 8, false},
        {"service user keeps its name", "bob", 1, "robert", 0, "bob", 1, "bob", 1, 8, false},
        {"missing same name stores nothing", "x", 2, "nobody", 0, "Nobody", 2, "nobody", 0, 0, false},
        {"missing old name stores the new data", "x", 2, "nobody", 0, "newbie", 2, "newbie", 2, 1, false},
    };
    for (const Case& test : cases) {
        CContactTable table;
        auto stored = Make(test.stored, test.storedType);
        // The new data below leaves its group at the default 1, so an 8 afterwards must come from
        // the stored record.
        stored->m_GroupNumber = 8;
        stored->m_PictureByteSum = 5;
        table.ContactTable_StoreContact(std::move(stored));

        CContact data;
        data.m_UserName = test.newName;
        data.m_ContactType = static_cast<Sig::EContactType>(test.newType);
        data.m_City = "Utrecht";
        std::string oldName = test.oldName;
        int32_t type = test.askedType;
        table.ContactTable_RenameContact(oldName, type, data);

        CContact found;
        int32_t lookupType = test.expectedType;
        // Expected type 0 stands for a case that stores nothing; it skips this lookup and the
        // field checks. Such a case is judged by the untouched stored record at the end of the
        // loop.
        const bool present =
            test.expectedType != 0 && table.ContactTable_FindContact(test.expectedKey, lookupType, found);
        EXPECT_EQ(present, test.expectedType != 0) << test.what;
        if (present) {
            // City and name come from the new data, the name with its exact case, while the group
            // of an existing record survives the rename.
            EXPECT_EQ(found.m_City, "Utrecht") << test.what;
            EXPECT_EQ(found.m_UserName, test.newName) << test.what;
            EXPECT_EQ(found.m_GroupNumber, test.expectedGroup) << test.what;
        }
        int32_t oldType = test.storedType;
        EXPECT_EQ(table.ContactTable_ContactExists(test.stored, oldType), !test.oldGone) << test.what;
    }
}

TEST(ContactTable, StoringTheStoredRecordAgainKeepsIt) {
    // Declared before the table, so it is destroyed after it. The display picture path used below
    // lies under this home.
    const testsupport::ScopedTalmoHome home;
    CContactTable table;
    table.ContactTable_StoreContact(Make("bob", 1));
    // This is the pointer the table itself holds, not a copy, and the table goes on owning it.
    CContact* own = table.ContactTable_LookupContact("bob", 1);
    ASSERT_NE(own, nullptr);
    // No picture file exists yet, and that gives a sum of 0.
    EXPECT_EQ(own->m_PictureByteSum, 0u);
    {
        // The inner block closes the stream, so the bytes are on file before the next store reads
        // them.
        std::ofstream picture(GetContactDisplayPicturePath("bob"), std::ios::binary);
        picture << "\x01\x02\xFF";
    }
    // The record is already owned by the table, so the table must recognise its own pointer.
    // Freeing the old record before keeping the new one would leave a dangling pointer both in the
    // table and in own.
    table.ContactTable_StoreContact(std::unique_ptr<CContact>(own));
    EXPECT_EQ(table.ContactTable_LookupContact("bob", 0), own);
    // 1 + 2 + 255 = 258 = 0x102. The byte 0xFF counts as 255; taken as a signed char it would be
    // -1 and the sum would be 2.
    EXPECT_EQ(own->m_PictureByteSum, 0x102u);
    // A replacement frees the old record and takes the new one.
    table.ContactTable_StoreContact(Make("bob", 1, Sig::usBusy));
    CContact found;
    EXPECT_TRUE(table.ContactTable_FindContact("bob", 1, found));
    EXPECT_EQ(found.m_Status, Sig::usBusy);
    EXPECT_EQ(found.m_PictureByteSum, 0x102u);
    std::filesystem::remove(GetContactDisplayPicturePath("bob"));
    // The stored sum follows the file when it is worked out again, and a missing file counts as 0.
    table.ContactTable_RefreshPictureByteSum("bob");
    EXPECT_EQ(table.ContactTable_LookupContact("bob", 1)->m_PictureByteSum, 0u);
}

TEST(ContactTable, StatusAndLocalContacts) {
    int64_t now = 1000;
    // The table reads its time through this function. now is captured by reference, so changing it
    // moves the clock, and it is declared first so that it outlives the table.
    CContactTable table([&] { return now; });
    table.ContactTable_StoreContact(Make("bob", 1, Sig::usOffline));
    int32_t type = 0;
    EXPECT_TRUE(table.ContactTable_SetContactStatus("bob", type, Sig::usOnline));
    EXPECT_EQ(type, 1);
    // Setting the status has not started the waiting time. TouchStatusTime does that, with 1000 as
    // the starting point.
    EXPECT_TRUE(table.ContactTable_IsStatusSettled("bob", type));  // never changed
    EXPECT_TRUE(table.ContactTable_TouchStatusTime("bob", type));
    now += 300;
    // 1300 - 1000 = 300 is still too short and 301 is enough: more than 300 must have passed.
    EXPECT_FALSE(table.ContactTable_IsStatusSettled("bob", type));
    now += 1;
    EXPECT_TRUE(table.ContactTable_IsStatusSettled("bob", type));
    // The assignment inside the call puts type back to 0; it held 1 from the lookups of bob.
    EXPECT_FALSE(table.ContactTable_IsStatusSettled("nobody", type = 0));

    table.ContactTable_AddLocalContact("Book", {"1", "2", "3", "4"}, {2, 3, 4, 9});
    CContact local;
    ASSERT_TRUE(table.ContactTable_FindContact("book", 3, local));
    // The number types are stored one lower than they are given: 2, 3 and 4 become 1, 2 and 3. The
    // 9 has no place in that range and becomes 0.
    EXPECT_EQ(local.m_FreeNumberTypes, (std::vector<uint32_t>{1, 2, 3, 0}));
    // Adding under a name that exists, whatever its case, replaces the numbers. The four old ones
    // are gone and "5" is the whole list.
    table.ContactTable_AddLocalContact("book", {"5"}, {4});
    ASSERT_TRUE(table.ContactTable_FindContact("book", 3, local));
    EXPECT_EQ(local.m_FreeNumbers, (std::vector<std::string>{"5"}));
    table.ContactTable_RemoveLocalContact("BOOK");
    EXPECT_FALSE(table.ContactTable_FindContact("book", 3, local));
    type = 0;
    EXPECT_TRUE(table.ContactTable_RemoveContact("BOB", type));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(table.ContactTable_CountContacts(), 0);
}

TEST(ContactGroupTable, Operations) {
    CContactGroupTable groups;
    auto work = std::make_unique<CContactGroup>();
    // The upper 32 bits hold 1 and the lower 32 bits hold 3. Lookups go by the lower half, so 3
    // finds this group.
    work->m_Number = (1ULL << 32) | 3;
    work->m_Name = "Work";
    groups.ContactGroupTable_StoreGroup(std::move(work));
    std::string name;
    EXPECT_TRUE(groups.ContactGroupTable_GetGroupName(3, name));
    EXPECT_EQ(name, "Work");

    CContactGroup renamed;
    renamed.m_Number = 3;
    renamed.m_Name = "Office";
    // An update needs an existing group: number 4 is unknown, so the call returns false.
    EXPECT_FALSE(groups.ContactGroupTable_UpdateGroup(4, renamed));
    EXPECT_TRUE(groups.ContactGroupTable_UpdateGroup(3, renamed));
    CContactGroup found;
    EXPECT_TRUE(groups.ContactGroupTable_FindGroup(3, found));
    EXPECT_EQ(found, renamed);

    auto replacement = std::make_unique<CContactGroup>();
    replacement->m_Number = 3;
    replacement->m_Name = "Job";
    // Storing under a number already in use replaces that group, so the count stays at 1.
    groups.ContactGroupTable_StoreGroup(std::move(replacement));
    EXPECT_EQ(groups.ContactGroupTable_CountGroups(), 1);
    EXPECT_TRUE(groups.ContactGroupTable_RemoveGroup(3));
    EXPECT_FALSE(groups.ContactGroupTable_FindGroup(3, found));
    groups.ContactGroupTable_StoreGroup(std::make_unique<CContactGroup>());
    groups.ContactGroupTable_RemoveAllGroups();
    EXPECT_EQ(groups.ContactGroupTable_CountGroups(), 0);
}

// Presence changes written while windows read copies: every copy is whole.
TEST(ContactTable, ReadersAndWritersOnSeveralThreads) {
    CContactTable table;
    for (int i = 0; i < 20; ++i) {
        auto c = Make("user" + std::to_string(i), 1);
        // Matches the default online status that Make gives. The rule the readers check, city "on"
        // with online and "away" otherwise, must hold before the first writer runs.
        c->m_City = "on";
        table.ContactTable_StoreContact(std::move(c));
    }
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs. The other
        // captures are references, valid because the threads are joined before this test ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const std::string name = "user" + std::to_string((round + t) % 20);
                // As 20 is even, one writer gives a name the same status every time: writer 0 sets
                // user4 to away in rounds 4 and 24, writer 1 sets it to online in rounds 3 and 23.
                // The changes come from the two writers together.
                const int32_t status = round % 2 ? Sig::usOnline : Sig::usAway;
                auto c = Make(name, 1, status);
                // City and status are set together before the record is handed over, so a reader
                // must see both from the same store.
                c->m_City = status == Sig::usOnline ? "on" : "away";
                table.ContactTable_StoreContact(std::move(c));
                int32_t type = 0;
                table.ContactTable_TouchStatusTime(name, type);
            }
        });
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                CContact c;
                for (bool more = table.ContactTable_GetFirstContact(c); more;
                     more = table.ContactTable_GetNextContact(c)) {
                    // c is the reader's own copy. A status from one store beside a city from
                    // another breaks the rule and sets the flag.
                    if (c.m_City != (c.m_Status == Sig::usOnline ? "on" : "away")) torn = true;
                }
                // The number depends on how far the writers are, so it is not checked; the call is
                // here to run the count beside the stores.
                table.ContactTable_CountActiveP2PContacts();
            }
        });
    }
    // Joining comes first: the flag and the count are final only after it, and the table must
    // outlive its threads.
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(table.ContactTable_CountContacts(), 20);
}

// Names tell contacts apart by their first 40 characters only: of two names
// that agree in those, the second is refused, and a lookup of either never
// hands out the other.
TEST(ContactTable, LongNamesSharingTheirFirstFortyCharacters) {
    // Exactly 40 characters, so "-one" and "-two" begin just past the part that the key holds.
    const std::string head(40, 'a');
    CContactTable table;
    table.ContactTable_StoreContact(Make(head + "-one", 1, Sig::usOnline, "111"));
    table.ContactTable_StoreContact(Make(head + "-two", 1, Sig::usOnline, "222"));
    EXPECT_EQ(table.ContactTable_CountContacts(), 1);
    CContact found;
    // The whole name is compared after the key has matched, again without regard to case. The
    // number 111 shows that the second store did not overwrite the first record.
    ASSERT_TRUE(table.ContactTable_FindContact(head + "-ONE", 1, found));
    EXPECT_EQ(found.m_UserName, head + "-one");
    EXPECT_EQ(found.m_Numbers[0], "111");
    EXPECT_FALSE(table.ContactTable_FindContact(head + "-two", 0, found));
    int32_t type = 1;
    // Removal is as strict as lookup: the shared key alone must not delete "-one", which the next
    // lookup confirms.
    EXPECT_FALSE(table.ContactTable_RemoveContact(head + "-two", type));
    ASSERT_TRUE(table.ContactTable_FindContact(head + "-one", 1, found));
    EXPECT_TRUE(table.ContactTable_RemoveContact(head + "-one", type));
    EXPECT_EQ(table.ContactTable_CountContacts(), 0);
}

}  // namespace

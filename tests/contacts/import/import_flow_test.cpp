// The import flows against the local test service: delivered lists become
// searches by address, found users checked rows; retries wait on the
// dialog's clock; remembered addresses are skipped until they expire; the
// chosen contacts are added (one person's numbers merged), invitations
// mailed in order with each value encoded on its own.
#include <gtest/gtest.h>

#include "tests/contacts/import/ImportServiceHost.h"

namespace {

using namespace contacts::import;
using importtest::CServiceHost;
using Types = CVoipSignalingTypes;

struct Flow {
    CServiceHost host;
    CImportFlow flow{host};
    explicit Flow(EImportMode mode) {
        host.SetFlow(flow);
        flow.Start(mode);
    }
    void Receive(const std::vector<std::string>& entries) {
        flow.SetReceivedContacts(entries);
        host.Pump();
    }
    void AddKnown(const std::string& name) {
        auto contact = std::make_unique<CContact>();
        contact->m_UserName = name;
        contact->m_ContactType = Types::ctUser;
        host.Contacts().ContactTable_StoreContact(std::move(contact));
    }
    const TImportRow* Row(const std::string& text) const {
        for (const auto& row : flow.Rows())
            if (row.text == text) return &row;
        return nullptr;
    }
};

TEST(ImportSearch, FoundAddressesGiveRows) {
    Flow f(ImportMsnManual);
    f.AddKnown("dave");
    f.Receive({"Alice <alice@talmo.test>", "Nobody <nobody@talmo.test>", "Dave <dave@talmo.test>", "no address"});
    EXPECT_EQ(f.host.Searched(),
              (std::vector<std::string>{"alice@talmo.test", "nobody@talmo.test", "dave@talmo.test"}));
    ASSERT_NE(f.Row("Alice <alice@talmo.test>"), nullptr);
    EXPECT_TRUE(f.Row("Alice <alice@talmo.test>")->checked);
    EXPECT_EQ(f.Row("Alice <alice@talmo.test>")->image, kImageFoundUser);
    ASSERT_NE(f.Row("Dave <dave@talmo.test>"), nullptr);
    EXPECT_FALSE(f.Row("Dave <dave@talmo.test>")->checked);
    EXPECT_EQ(f.Row("Dave <dave@talmo.test>")->image, kImageKnownUser);
    EXPECT_EQ(f.Row("Nobody <nobody@talmo.test>"), nullptr);
    EXPECT_EQ(f.flow.SelectedUsers(), std::vector<std::string>{"alice@talmo.test"});
    EXPECT_EQ(f.host.shown, 1);
    // The same list again queues each entry once.
    f.flow.SetReceivedContacts({"A <a@talmo.test>", "A <a@talmo.test>"});
    EXPECT_EQ(f.flow.SearchQueue().size(), 1u);
    f.host.Pump();
}

TEST(ImportSearch, BusyServiceIsAskedThreeTimesASecondApart) {
    // The vCard mode's plain addresses are retried the same way.
    for (const auto& [mode, entries] : std::vector<std::pair<EImportMode, std::vector<std::string>>>{
             {ImportMsnManual, {"R <result5@talmo.test>", "Alice <alice@talmo.test>"}},
             {VCardHidden, {"result5@talmo.test", "alice@talmo.test"}}}) {
        Flow f(mode);
        f.Receive(entries);
        EXPECT_EQ(f.host.Searched().size(), 1u);
        f.host.Advance(999);
        EXPECT_EQ(f.host.Searched().size(), 1u);
        f.host.Advance(1);
        f.host.Advance(1000);
        const auto searches = f.host.Of("search");
        ASSERT_EQ(searches.size(), 4u) << mode;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(searches[i].text, "result5@talmo.test");
            EXPECT_EQ(searches[i].at, i * 1000);
        }
        EXPECT_EQ(searches[3].text, "alice@talmo.test");
        EXPECT_NE(f.Row(entries[1]), nullptr);
    }
}

TEST(ImportSearch, PausedAfterTheReplyInHandAndResumedWhereItWas) {
    Flow f(ImportMsnManual);
    f.flow.SetReceivedContacts({"Alice <alice@talmo.test>", "Carol <carol@talmo.test>", "Dave <dave@talmo.test>"});
    EXPECT_TRUE(f.flow.IsSearching());
    f.flow.SetPaused(true);
    f.host.Pump();
    EXPECT_EQ(f.host.Searched(), std::vector<std::string>{"alice@talmo.test"});
    EXPECT_FALSE(f.flow.IsSearching());
    EXPECT_EQ(f.host.shown, 1);
    EXPECT_EQ(f.flow.Rows().size(), 1u);
    f.flow.SetPaused(false);
    f.host.Pump();
    EXPECT_EQ(f.host.Searched(), (std::vector<std::string>{"alice@talmo.test", "carol@talmo.test", "dave@talmo.test"}));
    EXPECT_EQ(f.flow.Rows().size(), 3u);
    EXPECT_EQ(f.host.shown, 2);
}

TEST(ImportSearch, RememberedAddressesUntilTheyExpire) {
    const std::string key = "SOFTWARE\\Talmo\\Talmo\\Contacts\\MsnContacts";
    struct Case {
        std::string insertDate;
        int32_t days;
        bool aliceSearched;
        bool keyRenewed;
    };
    const Case cases[] = {
        {"20261218", 1, false, false},
        {"20261216", 3, true, true},
        {"20050101", 5000, false, false},  // too old a date to trust: the list is kept
        {"", 0, false, true},              // no date yet: today's is written
    };
    for (const auto& c : cases) {
        Flow f(ImportMsnManual);
        if (!c.insertDate.empty()) {
            f.host.registry[key]["InsertDate"] = c.insertDate;
            f.host.daysSince[std::stoi(c.insertDate)] = c.days;
        }
        f.host.registry[key]["NonVoipList_0"] = "Alice <alice@talmo.test>";
        f.host.registry[key]["NonVoipList_2"] = "Carol <carol@talmo.test>";
        f.Receive({"Alice <alice@talmo.test>", "Carol <carol@talmo.test>"});
        const auto searched = f.host.Searched();
        EXPECT_EQ(std::count(searched.begin(), searched.end(), "alice@talmo.test"), c.aliceSearched ? 1 : 0)
            << c.insertDate;
        // A gap in the numbering ends the list.
        EXPECT_EQ(std::count(searched.begin(), searched.end(), "carol@talmo.test"), 1) << c.insertDate;
        EXPECT_EQ(f.host.registry[key]["InsertDate"] == "20261219", c.keyRenewed) << c.insertDate;
    }
}

TEST(ImportSearch, NotLoggedOnTellsTheUserAndCloses) {
    Flow f(ImportMsnManual);
    f.host.loggedOn = false;
    f.host.profile["MsnMessengerCounter_bob"] = 2;
    f.Receive({"Alice <alice@talmo.test>"});
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"text 558"});
    EXPECT_EQ(f.host.closed, 1);
    EXPECT_EQ(f.host.profile["MsnMessengerCounter_bob"], 1u);
}

TEST(ImportSearch, MsnOfferedOnceAndUnknownModesAreNotReady) {
    Flow f(ImportMsnSemiAutomatic);
    f.Receive({"Alice <alice@talmo.test>"});
    EXPECT_EQ(f.host.profile["DoNotImportMsnContactsAgain_bob"], 1u);
    f.flow.Start(ImportMsnSemiAutomatic);
    f.flow.SetReceivedContacts({"Alice <alice@talmo.test>"});
    EXPECT_EQ(f.host.closed, 1);
    f.flow.Start(static_cast<EImportMode>(7));
    EXPECT_FALSE(f.flow.IsReady());
}

// An Outlook record: names, an e-mail address and numbers with their markers.
std::string Record(const std::string& first, const std::vector<std::pair<std::string, std::string>>& numbers,
                   const std::string& email = "") {
    std::string text = "<#FIRSTNAME#><" + first + ">";
    if (!email.empty()) text += "<#EMAILADDRESS#><" + email + ">";
    for (const auto& [number, marker] : numbers) text += "<" + number + "><#VOIPOUT" + marker + "#>";
    return text;
}

TEST(ImportAdding, OnePersonsNumbersBecomeOneContact) {
    Flow f(ImportOutlook);
    f.Receive({Record("Ann", {{"+31201111111", "HOME1"}, {"+31202222222", "OFFICE1"}, {"+31203333333", "MOBILE1"}}),
               Record("Anna", {{"+31204444444", "HOME1"}}, "anna@talmo.test")});
    EXPECT_EQ(f.flow.GetFoundContactCount(), 4u);
    EXPECT_NE(f.Row("Ann2<+31203333333>"), nullptr);
    f.flow.OnNext();
    f.host.Pump();
    const auto adds = f.host.Of("add");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].text, "Ann");
    EXPECT_EQ(adds[0].contact.m_Numbers[0], "+31201111111");
    EXPECT_EQ(adds[0].contact.m_Numbers[1], "+31202222222");
    EXPECT_EQ(adds[0].contact.m_Numbers[2], "+31203333333");
    EXPECT_EQ(adds[0].contact.m_NumberTypes[2], Types::pntMobile);
    EXPECT_TRUE(adds[0].contact.m_Numbers[3].empty());
    // "Anna" is another person, not a numbered variant of "Ann".
    EXPECT_EQ(adds[1].text, "Anna");
    EXPECT_EQ(adds[1].contact.m_Numbers[0], "+31204444444");
    EXPECT_EQ(f.Row("Ann1<+31202222222>"), nullptr);
    EXPECT_EQ(f.host.busy, 1);
    EXPECT_EQ(f.host.closed, 1);
}

TEST(ImportAdding, AnUnansweredAddGivesWayAfterFiveSeconds) {
    Flow f(ImportOutlook);
    f.Receive({Record("Ann", {{"+31201111111", "HOME1"}}), Record("Bea", {{"+31202222222", "HOME1"}})});
    f.host.Service().RunCommand("silent 5");
    f.host.ExpectSilence(true);
    f.flow.OnNext();
    f.host.Pump();
    ASSERT_EQ(f.host.Of("add").size(), 1u);
    f.host.Service().RunCommand("silent off");
    f.host.ExpectSilence(false);
    f.host.Advance(4999);
    EXPECT_EQ(f.host.Of("add").size(), 1u);
    f.host.Advance(1);
    const auto adds = f.host.Of("add");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].text, "Ann");
    EXPECT_EQ(adds[1].text, "Bea");
    EXPECT_FALSE(f.host.IsRequestPending(adds[0].id));
    EXPECT_EQ(f.host.closed, 1);
}

TEST(ImportAdding, ServerRefusalEndsTheRound) {
    // Users "code N" are answered with result N: 2 goes on, 6 ends the round.
    Flow f(ImportOutlook);
    f.Receive({Record("code 2", {{"+31201111111", "HOME1"}}), Record("code 6", {{"+31202222222", "HOME1"}}),
               Record("zed", {{"+31203333333", "HOME1"}})});
    f.flow.OnNext();
    f.host.Pump();
    EXPECT_EQ(f.host.Of("add").size(), 2u);
    EXPECT_EQ(f.host.closed, 1);
}

TEST(ImportInvitations, MailsInOrderWithEncodedValues) {
    Flow f(TellAFriend);
    for (const std::string address : {"one@talmo.test", "not an address", "two@talmo.test", "three@talmo.test"}) {
        f.flow.SetTellAFriendAddress(address);
        f.flow.Start(TellAFriend);
    }
    f.flow.SetMessageText("Hi;to=evil@talmo.test\r\nsee you");
    f.flow.OnNext();
    f.host.Pump();
    const auto mails = f.host.Of("mail");
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].text, "from=Bob;to=one%40talmo.test;body=Hi%3Bto%3Devil%40talmo.test%3CBR%3Esee%20you");
    EXPECT_NE(mails[1].text.find(";to=two%40talmo.test;"), std::string::npos);
    EXPECT_NE(mails[2].text.find(";to=three%40talmo.test;"), std::string::npos);
    EXPECT_TRUE(f.host.Logged("mail EEmailTellAFriendDefault from=Bob;to=three%40talmo.test"));
    EXPECT_EQ(f.host.closed, 1);
    EXPECT_EQ(f.host.busyEnded, 1);
}

TEST(ImportInvitations, ErrorsAndTimeOutKeepTheTypedText) {
    struct Case {
        std::string address;
        bool silent;
        std::string message;
    };
    const Case cases[] = {
        {"result16@talmo.test", false, "text 557"},
        {"result7@talmo.test", false, "text 558"},
        {"result33@talmo.test", false, "code 33"},
        {"silent@talmo.test", true, "text 557"},
    };
    for (const auto& c : cases) {
        Flow f(TellAFriend);
        f.flow.SetTellAFriendAddress(c.address);
        f.flow.Start(TellAFriend);
        f.flow.SetMessageText("line one\r\nline two");
        f.host.ExpectSilence(c.silent);
        f.flow.OnNext();
        f.host.Pump();
        if (c.silent) f.host.Advance(kMailTimeoutMs);
        EXPECT_EQ(f.host.messages, std::vector<std::string>{c.message}) << c.address;
        EXPECT_EQ(f.flow.GetMessageText(), "line one\r\nline two") << c.address;
        EXPECT_EQ(f.host.closed, 0) << c.address;
        EXPECT_EQ(f.host.busyEnded, 1) << c.address;
    }
}

TEST(ImportInvitations, UncheckedSendClosesWithoutMail) {
    Flow f(TellAFriend);
    f.flow.SetTellAFriendAddress("one@talmo.test");
    f.flow.Start(TellAFriend);
    f.flow.SetSendMail(false);
    f.flow.OnNext();
    EXPECT_TRUE(f.host.Of("mail").empty());
    EXPECT_EQ(f.host.closed, 1);
}

TEST(ImportTellAFriend, TheFoundUserIsShownNotAddedUnseen) {
    Flow f(TellAFriendHidden);
    f.flow.SetTellAFriendName("al");
    EXPECT_TRUE(f.host.Searched().empty());
    f.flow.SetTellAFriendName("alice");
    f.host.Pump();
    EXPECT_TRUE(f.host.Of("add").empty());
    EXPECT_EQ(f.host.shown, 1);
    ASSERT_EQ(f.flow.Rows().size(), 1u);
    EXPECT_EQ(f.flow.Rows()[0].text, "Alice (alice)");
    // Unchecked, nothing is added; checked again, "Next >" adds the user.
    f.flow.SetChecked(0, false);
    EXPECT_TRUE(f.flow.SelectedUsers().empty());
    f.flow.SetChecked(0, true);
    f.flow.OnNext();
    f.host.Pump();
    ASSERT_EQ(f.host.Of("add").size(), 1u);
    EXPECT_EQ(f.host.Of("add")[0].text, "alice");
    EXPECT_EQ(f.host.closed, 1);
}

TEST(ImportFoundContacts, NumberedKeysForTakenNames) {
    Flow f(ImportMsnManual);
    for (int i = 0; i < 11; ++i) {
        CContact contact;
        contact.m_UserName = "x";
        f.flow.AddFoundContact(contact, false);
        // With all nine variants taken the contact is not stored.
        EXPECT_EQ(contact.m_UserName, i == 0 || i > 9 ? "x" : "x" + std::to_string(i));
    }
    EXPECT_EQ(f.flow.GetFoundContactCount(), 10u);
}

TEST(ImportSkypeList, OnlySkypeOutEntriesBecomeRows) {
    Flow f(ImportSkypeTool);
    f.flow.SetSkypeContacts({"Ann Doe <+31201111111><#SKYPEOUT#>", "Bob <bob><#ONLINE#>"});
    ASSERT_EQ(f.flow.Rows().size(), 1u);
    EXPECT_EQ(f.flow.Rows()[0].text, "Ann Doe <+31201111111>");
    EXPECT_EQ(f.flow.Rows()[0].image, kImageSkypeNumber);
    EXPECT_TRUE(f.flow.Rows()[0].checked);
    f.flow.OnNext();
    f.host.Pump();
    const auto adds = f.host.Of("add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].contact.m_UserName, "Ann Doe");
    EXPECT_EQ(adds[0].contact.m_Numbers[0], "+31201111111");
    EXPECT_EQ(f.host.closed, 1);
}

}  // namespace

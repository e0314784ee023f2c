// The test service's answers to the contact windows: user searches in
// batches, with too many results, none, a refusal and silence; add requests
// that ask for a result code; call rates by destination; a user added who
// is asked for his approval and whose approval tells the other his presence.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "tests/tools/testservice/ServiceClient.h"
#include "tools/testservice/TestService.h"

namespace servicetest {
namespace {

class ContactAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        testservice::TServiceConfig config;
        std::string error;
        ASSERT_TRUE(
            testservice::LoadServiceConfig(TALMO_SOURCE_DIR "/tools/testservice/testservice.ini", config, error))
            << error;
        m_service = std::make_unique<testservice::CTestService>(std::move(config), [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        ASSERT_TRUE(m_service->Start({}, error)) << error;
        m_client = std::make_unique<ServiceClient>(m_service->Ports().m_connection);
        ASSERT_TRUE(m_client->Connect());
        Msg answer;
        ASSERT_EQ(m_client->Logon("bob", "bob-test", answer), 1);
    }
    void TearDown() override {
        m_client.reset();
        if (m_service) m_service->Stop();
    }
    // The users of a reply (a batch of one carries its user alone).
    static size_t Users(const Msg& reply) {
        return reply.UserInfoV2ListPresent ? reply.UserInfoV2List.size() : reply.UserInfoV2Present ? 1 : 0;
    }
    // The replies of a search, up to and with the one without users.
    std::vector<Msg> Search(const std::string& text, uint32_t query) {
        Msg request;
        request.SearchInfoV2Present = true;
        request.SearchInfoV2.SearchText = text;
        request.SearchInfoV2.MaximumAge = 0xFFFF;
        request.QueryIdV1Present = true;
        request.QueryIdV1 = query;
        m_client->Send(request, 8);
        std::vector<Msg> replies;
        Msg reply;
        while (m_client->ReceiveType(reply, 108)) {
            EXPECT_EQ(reply.QueryIdV1, query);
            replies.push_back(reply);
            if (!reply.UserInfoV2ListPresent && !reply.UserInfoV2Present) break;
        }
        return replies;
    }
    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_logLock);
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempHome m_home;
    std::unique_ptr<testservice::CTestService> m_service;
    std::unique_ptr<ServiceClient> m_client;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

TEST_F(ContactAnswers, UserSearches) {
    // "a" is in alice, carol, dave and mallory: two batches, then the end.
    std::vector<Msg> replies = Search("A", 11);
    ASSERT_EQ(replies.size(), 3U);
    EXPECT_EQ(Users(replies[0]) + Users(replies[1]), 4U);
    EXPECT_EQ(Users(replies[2]), 0U);
    EXPECT_EQ(replies[2].ResultV1.ResultCode, 1);
    EXPECT_EQ(replies[2].ResultV1.ReasonCode, 0);
    EXPECT_TRUE(Logged("search \\\"a\\\" ages 0-65535"));

    replies = Search("many", 12);
    ASSERT_GE(replies.size(), 2U);
    EXPECT_EQ(replies.back().ResultV1.ReasonCode, 1);  // there were more

    replies = Search("nobody", 13);
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(Users(replies[0]), 0U);

    replies = Search("error", 14);
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].ResultV1.ResultCode, 4);
}

TEST_F(ContactAnswers, AddRequestsAndRates) {
    for (const int code : {1, 2, 3, 4, 7, 8, 42}) {
        Msg request;
        request.UsernameV1Present = true;
        request.UsernameV1.Username = "code " + std::to_string(code) + " Anna";
        request.QueryIdV1Present = true;
        request.QueryIdV1 = static_cast<uint32_t>(100 + code);
        m_client->Send(request, 5);
        Msg answer;
        ASSERT_TRUE(m_client->ReceiveType(answer, 105));
        EXPECT_EQ(answer.ResultV1.ResultCode, code);
        EXPECT_EQ(answer.QueryIdV1, static_cast<uint32_t>(100 + code));
    }
    struct Case {
        const char* number;
        uint64_t fee, rate;
    };
    for (const Case& c : {Case{"0031000", 0, 0}, Case{"+15551234", 0, 20000}, Case{"+4930111", 100000, 150000}}) {
        Msg request;
        request.DestinationV1Present = true;
        request.DestinationV1 = {2, c.number};
        request.QueryIdV1Present = true;
        request.QueryIdV1 = 77;
        m_client->Send(request, 34);
        Msg answer;
        ASSERT_TRUE(m_client->ReceiveType(answer, 134)) << c.number;
        EXPECT_EQ(answer.ChargeInfoV2.ConnectionFee, c.fee) << c.number;
        EXPECT_EQ(answer.ChargeInfoV2.MinuteRate, c.rate) << c.number;
    }
}

TEST_F(ContactAnswers, ApprovalOfAnAddedUser) {
    // dave adds bob (logged on): dave's answer holds bob's record, offline;
    // bob is asked at once, with dave's text.
    ServiceClient dave(m_service->Ports().m_connection);
    ASSERT_TRUE(dave.Connect());
    Msg answer;
    ASSERT_EQ(dave.Logon("dave", "dave-test", answer), 1);
    Msg request;
    request.UsernameV1Present = true;
    request.UsernameV1.Username = "bob";
    request.ApprovalTextV1Present = true;
    request.ApprovalTextV1 = "It is Dave";
    request.QueryIdV1Present = true;
    request.QueryIdV1 = 31;
    dave.Send(request, 5);
    ASSERT_TRUE(dave.ReceiveType(answer, 105));
    EXPECT_EQ(answer.QueryIdV1, 31U);
    ASSERT_TRUE(answer.UserInfoV2Present);
    EXPECT_EQ(answer.UserInfoV2.Username, "bob");
    EXPECT_EQ(answer.UserInfoV2.ContactType, CVoipSignalingTypes::ctUser);
    EXPECT_EQ(answer.UserInfoV2.Status, CVoipSignalingTypes::usOffline);
    Msg question;  // after bob's own contacts of his logon
    do ASSERT_TRUE(m_client->ReceiveType(question, 107));
    while (question.UserInfoV2.Username != "dave");
    EXPECT_EQ(question.UserInfoV2.Status, CVoipSignalingTypes::usApprovalRequested);
    EXPECT_EQ(question.ApprovalTextV1, "It is Dave");

    // bob's approval: dave learns that bob is online.
    Msg approval;
    approval.UsernameV1Present = true;
    approval.UsernameV1.Username = "dave";
    m_client->Send(approval, 7);
    Msg status;
    ASSERT_TRUE(dave.ReceiveType(status, 110));
    EXPECT_EQ(status.UsernameV1.Username, "bob");
    EXPECT_NE(status.UserstatusV2.Status, CVoipSignalingTypes::usOffline);
    EXPECT_TRUE(Logged("dave approved"));

    // A second approval of dave is only a record: dave is not told again
    // (the service answers in order: his heartbeat's answer comes after).
    dave.seen.clear();
    m_client->Send(approval, 7);
    ASSERT_TRUE(m_client->ReceiveType(answer, 111));
    Msg heartbeat;
    dave.Send(heartbeat, 2);
    ASSERT_TRUE(dave.ReceiveType(answer, 102));
    EXPECT_EQ(std::count(dave.seen.begin(), dave.seen.end(), 110), 0);
}

namespace {

// The record of `name` in a logon's contact list, or null.
const CVoipSignalingTypes::IEUserInfoV2* Listed(const Msg& contacts, const std::string& name) {
    if (contacts.UserInfoV2Present && contacts.UserInfoV2.Username == name) return &contacts.UserInfoV2;
    for (const auto& info : contacts.UserInfoV2List)
        if (info.Username == name) return &info;
    return nullptr;
}

}  // namespace

// A telephone contact is kept as sent: the add's answer carries it back
// whole, the next logon lists it with its numbers, a change replaces it and
// a delete removes it. Records of the service's own say no birthday.
TEST_F(ContactAnswers, TelephoneContactsAreKeptWhole) {
    auto sendContact = [&](int32_t type, const std::string& number) {
        Msg request;
        request.UsernameV1Present = true;
        request.UsernameV1.Username = "Mum";
        request.UserInfoV2Present = true;
        request.UserInfoV2.ContactType = CVoipSignalingTypes::ctPhoneNumber;
        request.UserInfoV2.Username = "Mum";
        request.UserInfoV2.DisplayName = "Mum";
        request.UserInfoV2.Birthday = {1900, 1, 1};
        request.UserInfoV2.Numbers[0] = number;
        request.UserInfoV2.NumberTypes[0] = CVoipSignalingTypes::pntMobile;
        request.ContactGroupNrV1Present = true;
        request.ContactGroupNrV1 = 1;
        request.QueryIdV1Present = true;
        request.QueryIdV1 = 5;
        m_client->Send(request, type);
    };
    auto logonList = [&](Msg& contacts) {
        m_client = std::make_unique<ServiceClient>(m_service->Ports().m_connection);
        ASSERT_TRUE(m_client->Connect());
        Msg answer;
        ASSERT_EQ(m_client->Logon("bob", "bob-test", answer), 1);
        ASSERT_TRUE(m_client->ReceiveType(contacts, 107));
    };
    sendContact(5, "+31612345678");
    Msg answer;
    ASSERT_TRUE(m_client->ReceiveType(answer, 105));
    EXPECT_EQ(answer.ResultV1.ResultCode, 1);
    EXPECT_EQ(answer.QueryIdV1, 5u);
    ASSERT_TRUE(answer.UserInfoV2Present);
    EXPECT_EQ(answer.UserInfoV2.ContactType, CVoipSignalingTypes::ctPhoneNumber);
    EXPECT_EQ(answer.UserInfoV2.Numbers[0], "+31612345678");
    EXPECT_EQ(answer.UserInfoV2.NumberTypes[0], CVoipSignalingTypes::pntMobile);
    EXPECT_TRUE(Logged("kept contact Mum (type 2) numbers 3:+31612345678"));

    Msg contacts;
    logonList(contacts);
    const CVoipSignalingTypes::IEUserInfoV2* mum = Listed(contacts, "Mum");
    ASSERT_NE(mum, nullptr);
    EXPECT_EQ(mum->ContactType, CVoipSignalingTypes::ctPhoneNumber);
    EXPECT_EQ(mum->Numbers[0], "+31612345678");
    EXPECT_EQ(mum->Birthday, (CVoipSignalingTypes::TDateValue{1900, 1, 1}));
    const CVoipSignalingTypes::IEUserInfoV2* alice = Listed(contacts, "alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->Birthday, (CVoipSignalingTypes::TDateValue{1900, 1, 1}));

    sendContact(10, "+31687654321");
    ASSERT_TRUE(m_client->ReceiveType(answer, 112));
    EXPECT_EQ(answer.UserInfoV2.Numbers[0], "+31687654321");
    logonList(contacts);
    ASSERT_NE(Listed(contacts, "Mum"), nullptr);
    EXPECT_EQ(Listed(contacts, "Mum")->Numbers[0], "+31687654321");

    sendContact(6, "+31687654321");
    ASSERT_TRUE(m_client->ReceiveType(answer, 106));
    logonList(contacts);
    EXPECT_EQ(Listed(contacts, "Mum"), nullptr);
    EXPECT_NE(Listed(contacts, "alice"), nullptr);
}

// The account's own call forwarding and area code: from the configuration
// at the first logon, then as the last profile update set them.
TEST_F(ContactAnswers, TheOwnRecordKeepsForwardingAndAreaCode) {
    m_client = std::make_unique<ServiceClient>(m_service->Ports().m_connection);
    ASSERT_TRUE(m_client->Connect());
    Msg logon;
    ASSERT_EQ(m_client->Logon("alice", "alice-test", logon), 1);
    ASSERT_TRUE(logon.ForwardInfoV1Present);
    EXPECT_EQ(logon.ForwardInfoV1.Mode, 2);
    EXPECT_EQ(logon.ForwardInfoV1.Entries[0].Number, "+31201112222");
    ASSERT_TRUE(logon.AreacodeV1Present);
    EXPECT_EQ(logon.AreacodeV1.Value, "20");

    Msg update;
    update.UserInfoV2Present = true;
    update.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    update.ForwardInfoV1Present = true;
    update.ForwardInfoV1.Mode = 1;
    update.ForwardInfoV1.Entries[0] = {true, "+31209998888"};
    update.AreacodeV1Present = true;
    update.AreacodeV1.Value = "30";
    m_client->Send(update, 9);
    Msg answer;
    ASSERT_TRUE(m_client->ReceiveType(answer, 109));
    EXPECT_EQ(answer.ForwardInfoV1.Mode, 1);
    EXPECT_EQ(answer.AreacodeV1.Value, "30");
    EXPECT_TRUE(Logged("own record: forward mode 1 to +31209998888 (on), area code 30"));

    m_client = std::make_unique<ServiceClient>(m_service->Ports().m_connection);
    ASSERT_TRUE(m_client->Connect());
    ASSERT_EQ(m_client->Logon("alice", "alice-test", logon), 1);
    EXPECT_EQ(logon.ForwardInfoV1.Entries[0].Number, "+31209998888");
    EXPECT_EQ(logon.AreacodeV1.Value, "30");
}

}  // namespace
}  // namespace servicetest

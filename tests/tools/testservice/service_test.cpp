// The test service driven over loopback by scripted clients.
#include <gtest/gtest.h>

#include <mutex>

#include "p2p/Stun.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "tools/testservice/TestService.h"

namespace servicetest {
namespace {

using testservice::CTestService;

// A telephone call's setup as the client sends it.
Msg CallSetup(const std::string& number, uint32_t callId) {
    Msg setup;
    setup.DestinationV1Present = true;
    setup.DestinationV1 = {2, number};
    setup.SourceV3Present = true;
    setup.MediaInfoV2Present = true;
    setup.MediaInfoV2.Value1 = 1;
    setup.DateTimeV1Present = true;
    setup.CallIdV1Present = true;
    setup.CallIdV1 = {false, callId};
    return setup;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testservice::TServiceConfig config;
        std::string error;
        ASSERT_TRUE(testservice::LoadServiceConfig(TALMO_SOURCE_DIR "/tools/testservice/testservice.ini", config,
                                                   error))
            << error;
        m_service = std::make_unique<CTestService>(std::move(config), [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        ASSERT_TRUE(m_service->Start("127.0.0.1", error)) << error;
    }
    void TearDown() override { m_service->Stop(); }

    uint16_t Port() const { return m_service->Ports().m_connection; }
    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> guard(m_logLock);
        return m_log;
    }
    // A client that has done the key exchange and logged on as `user`.
    std::unique_ptr<ServiceClient> LoggedOn(const std::string& user, const std::string& password) {
        auto client = std::make_unique<ServiceClient>(Port());
        EXPECT_TRUE(client->Connect());
        Msg answer;
        EXPECT_EQ(client->Logon(user, password, answer), 1);
        Msg status;
        // The contact data ends with the contacts' status messages; the last
        // contact data message is the 107 for users whose contacts list is empty.
        EXPECT_TRUE(client->ReceiveType(status, 107));
        return client;
    }

    TempHome m_home;
    std::unique_ptr<CTestService> m_service;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

TEST_F(ServiceTest, KeyExchangeGivesEachClientItsOwnSession) {
    ServiceClient first(Port()), second(Port());
    ASSERT_TRUE(first.Connect());
    ASSERT_TRUE(second.Connect());
    EXPECT_NE(first.Session(), 0u);
    EXPECT_NE(first.Session(), second.Session());
}

TEST_F(ServiceTest, LogonAnswersByPassword) {
    struct Case {
        const char* user;
        const char* password;
        int result;
    };
    const Case cases[] = {
        {"alice", "alice-test", 1},
        {"alice", "wrong-pass", 2},
        {"alice", "", 2},
        {"nobody", "alice-test", 2},
        {"bob", "alice-test", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        ServiceClient client(Port());
        ASSERT_TRUE(client.Connect());
        Msg answer;
        ASSERT_EQ(client.Logon(c.user, c.password, answer), c.result);
        EXPECT_EQ(answer.HeaderV2.SessionId, client.Session());
        if (c.result != 1) continue;
        EXPECT_TRUE(answer.ZelInfoV1Present);
        ASSERT_TRUE(answer.UserInfoV2Present);
        EXPECT_EQ(answer.UserInfoV2.Username, "alice");
        EXPECT_EQ(answer.UserInfoV2.Numbers[0], "+31201234567");
        ASSERT_TRUE(answer.HeartbeatIntervalV1Present);
        EXPECT_EQ(answer.HeartbeatIntervalV1.Interval, 20u);
        ASSERT_TRUE(answer.CryptoKeyV1Present);
        EXPECT_EQ(answer.CryptoKeyV1.Length, 16u);

        // Then the groups, the contact records and each contact's status.
        Msg groups, records;
        ASSERT_TRUE(client.ReceiveType(groups, 126));
        ASSERT_TRUE(client.ReceiveType(records, 107));
        ASSERT_TRUE(records.UserInfoV2ListPresent);
        std::vector<std::string> names;
        for (const auto& info : records.UserInfoV2List) names.push_back(info.Username);
        EXPECT_EQ(names, (std::vector<std::string>{"bob", "carol", "dave"}));
        for (const char* name : {"bob", "carol", "dave"}) {
            Msg status;
            ASSERT_TRUE(client.ReceiveType(status, 110));
            EXPECT_EQ(status.UsernameV1.Username, name);
            EXPECT_EQ(status.UserstatusV2.Status, CVoipSignalingTypes::usOffline);
        }
    }
    // Every message went into the log; no password did.
    const std::vector<std::string> lines = LogLines();
    int logons = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("alice-test"), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong-pass"), std::string::npos) << line;
        if (line.find("\"dir\":\"in\",\"type\":1,") != std::string::npos) ++logons;
    }
    EXPECT_EQ(logons, 5);
}

TEST_F(ServiceTest, RequestsAfterLogonGetTheirAnswers) {
    auto client = LoggedOn("bob", "bob-test");
    struct Case {
        int32_t request;
        int32_t answer;
        std::function<void(Msg&)> fill;
        std::function<void(const Msg&)> check;
    };
    const Case cases[] = {
        {2, 102, [](Msg&) {}, [](const Msg& m) { EXPECT_TRUE(m.HeartbeatIntervalV1Present); }},
        {16, 116,
         [](Msg& m) {
             m.UserstatusV2Present = true;
             m.UserstatusV2.Status = CVoipSignalingTypes::usAway;
         },
         [](const Msg& m) {
             EXPECT_EQ(m.ResultV1.ResultCode, 1);
             EXPECT_EQ(m.UserstatusV2.Status, CVoipSignalingTypes::usAway);
         }},
        {4, 104, [](Msg&) {}, [](const Msg& m) { EXPECT_EQ(m.ResultV1.ResultCode, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Msg request;
        c.fill(request);
        client->Send(request, c.request);
        Msg answer;
        ASSERT_TRUE(client->ReceiveType(answer, c.answer));
        EXPECT_EQ(answer.HeaderV2.SessionId, client->Session());
        c.check(answer);
    }
}

TEST_F(ServiceTest, CallToAnEchoNumberReflectsRtp) {
    auto client = LoggedOn("alice", "alice-test");
    Msg setup = CallSetup("0031000", 0x41);
    client->Send(setup, 301);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 302));
    ASSERT_EQ(answer.ResultV1.ResultCode, 1);
    EXPECT_EQ(answer.CallIdV1.CallId, 0x41u);
    ASSERT_TRUE(answer.MediaInfoV2Present);
    EXPECT_EQ(answer.MediaInfoV2.Value1, 1);
    const uint16_t mediaPort = static_cast<uint16_t>(answer.MediaInfoV2.Address1.Port);
    EXPECT_EQ(mediaPort, m_service->Ports().m_rtp);
    Msg ringing, connected;
    ASSERT_TRUE(client->ReceiveType(ringing, 303));
    ASSERT_TRUE(client->ReceiveType(connected, 304));

    UdpPeer media;
    int identical = 0;
    for (uint16_t seq = 0; seq < 50; ++seq) {
        std::vector<uint8_t> packet(12 + 160);
        packet[0] = 0x80;
        packet[1] = 8;
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        for (size_t i = 12; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7 + seq);
        media.SendTo(mediaPort, packet);
        std::vector<uint8_t> back;
        ASSERT_TRUE(media.Receive(back, kWait));
        if (back == packet) ++identical;
    }
    EXPECT_EQ(identical, 50);

    Msg end;
    end.EndCauseV1Present = true;
    end.CallIdV1Present = true;
    end.CallIdV1 = {false, 0x41};
    client->Send(end, 305);
    Msg ended;
    ASSERT_TRUE(client->ReceiveType(ended, 306));
    EXPECT_EQ(ended.CallIdV1.CallId, 0x41u);
}

TEST_F(ServiceTest, CallToAnUnknownNumberIsRefused) {
    auto client = LoggedOn("alice", "alice-test");
    Msg setup = CallSetup("0099999", 0x42);
    client->Send(setup, 301);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 302));
    EXPECT_EQ(answer.ResultV1.ResultCode, 30);
    EXPECT_FALSE(answer.MediaInfoV2Present);
}

TEST_F(ServiceTest, StunAnswersWithTheMappedAddress) {
    UdpPeer peer;
    const Stun::TTransactionId id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto request = Stun::EncodeBindingRequest(id);
    peer.SendTo(m_service->Ports().m_stun, std::vector<uint8_t>(request.begin(), request.end()));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(peer.Receive(answer, kWait));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(Stun::DecodeBindingSuccess(answer.data(), answer.size(), id, address, port));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, peer.Port());
}

TEST_F(ServiceTest, BadInputIsDroppedAndOthersGoOn) {
    ServiceClient good(Port());
    ASSERT_TRUE(good.Connect());

    // Garbage, a truncated frame, an enciphered frame before any key
    // exchange, a request before the key exchange, an envelope on the
    // datagram route.
    ServiceClient rogue(Port());
    const std::vector<std::vector<uint8_t>> junk = {
        {0xFF, 0x00}, {0x00}, {0x00, 0x00, 0x25}, {0x01, 0x12, 0x34, 0x56}, {0x02, 0x00, 0x01}, {}};
    for (const auto& bytes : junk) rogue.Socket().SendTo(Port(), bytes);
    Msg early;
    rogue.Send(early, 2);

    // A keyed client with the wrong session number gets nothing.
    ASSERT_TRUE(rogue.Connect());
    Msg logon;
    logon.PasswordV1Present = true;
    logon.PasswordV1 = "alice-test";
    logon.UsernameV1Present = true;
    logon.UsernameV1.Username = "alice";
    logon.UserstatusV2Present = true;
    logon.ProcessVersionV1Present = true;
    logon.LogonMediaInfoV1Present = true;
    rogue.Send(logon, 1, rogue.Session() + 1);
    Msg none;
    EXPECT_FALSE(rogue.Receive(none, std::chrono::milliseconds(300)));

    // The well-behaved client is served all along.
    Msg answer;
    EXPECT_EQ(good.Logon("alice", "alice-test", answer), 1);
    int drops = 0;
    for (const std::string& line : LogLines())
        if (line.find("\"dir\":\"drop\"") != std::string::npos) ++drops;
    EXPECT_GE(drops, 5);
}

}  // namespace
}  // namespace servicetest

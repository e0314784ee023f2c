// The test service driven over loopback by scripted clients.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "calls/Click2Call.h"
#include "calls/Click2CallHost.h"
#include "p2p/Stun.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "tools/testservice/TestService.h"
#include "zup/Zl1.h"

namespace servicetest {
namespace {

using testservice::CTestService;

// A telephone call's setup as the client sends it.
Msg CallSetup(const std::string& number, uint32_t callId) {
    Msg setup;
    setup.DestinationV1Present = true;
    // The first value goes with the kind of address: 2 here with a telephone number, while the
    // peer sessions further down give 1 with a user name.
    setup.DestinationV1 = {2, number};
    setup.SourceV3Present = true;
    setup.MediaInfoV2Present = true;
    setup.MediaInfoV2.Value1 = 1;
    setup.DateTimeV1Present = true;
    setup.CallIdV1Present = true;
    // The caller picks the call id and the answers carry it back, which is how the tests tie an
    // answer to its setup.
    setup.CallIdV1 = {false, callId};
    return setup;
}

// Gives each test a running service of its own with four handles on it: the command pipe, the
// collected log, the ports and a clock the test moves by hand. TearDown has to stop the service
// before the members go: m_log and m_logLock are declared after m_service and so destroyed before
// it, while the service's log callback writes to them.
class ServiceTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. That is why TearDown
    // allows for a null m_service and for descriptors still at -1.
    void SetUp() override {
        ASSERT_TRUE(Certificates::Get().Ready()) << "openssl could not make the test certificates";
        ASSERT_EQ(pipe(m_commands), 0);
        testservice::TServiceConfig config;
        std::string error;
        ASSERT_TRUE(
            testservice::LoadServiceConfig(TALMO_SOURCE_DIR "/tools/testservice/testservice.ini", config, error))
            << error;
        // The config is moved into the service and must not be used after this. The callback takes
        // the lock because the service can log while the test's thread reads the lines.
        m_service = std::make_unique<CTestService>(std::move(config), [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log.push_back(line);
        });
        testservice::TServiceOptions options;
        options.m_certificateFile = Certificates::Get().Cert();
        options.m_keyFile = Certificates::Get().Key();
        // The service reads commands from end 0; the test keeps end 1 for Command().
        options.m_commandInput = m_commands[0];
        // The service's time stands still until a test adds to m_nowMs, so a slow machine cannot
        // make a deadline of the service pass. WaitForLog and the receive waits run on real time
        // instead.
        options.m_clock = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_nowMs)); };
        ASSERT_TRUE(m_service->Start(options, error)) << error;
    }
    // Stop comes first so that the read end of the pipe is not closed under a service that still
    // uses it.
    void TearDown() override {
        if (m_service) m_service->Stop();
        for (int fd : m_commands)
            if (fd >= 0) close(fd);
    }
    // Text and newline go out in one write; the + 1 counts the newline. The call returns before
    // the service has acted on the command, so a test must wait for a log line or an answer before
    // it relies on the effect. The ASSERT leaves this method only, not the calling test.
    void Command(const std::string& line) { ASSERT_GT(write(m_commands[1], (line + "\n").data(), line.size() + 1), 0); }

    // The same number serves datagrams and TLS over TCP: ServiceClient sends datagrams to it, and
    // TlsTransport and ConnectTcp connect to it.
    uint16_t Port() const { return m_service->Ports().m_connection; }
    // Returns a copy taken under the lock, so callers can walk it while the service goes on
    // logging. Lines that come later are not in it.
    std::vector<std::string> LogLines() {
        std::lock_guard<std::mutex> guard(m_logLock);
        return m_log;
    }
    // A client that has done the key exchange and logged on as `user`.
    std::unique_ptr<ServiceClient> LoggedOn(const std::string& user, const std::string& password,
                                            std::unique_ptr<Transport> transport = nullptr) {
        // A transport handed in is used and owned by the client; without one the client speaks
        // datagrams to the connection port. The checks in this method are EXPECTs because ASSERT
        // needs a void function, so a client comes back even when its logon failed.
        auto client =
            transport ? std::make_unique<ServiceClient>(std::move(transport)) : std::make_unique<ServiceClient>(Port());
        EXPECT_TRUE(client->Connect());
        Msg answer;
        EXPECT_EQ(client->Logon(user, password, answer), 1);
        // The contact data: groups, records, then one status per contact.
        Msg records;
        EXPECT_TRUE(client->ReceiveType(records, 107));
        // Works out how many statuses will follow. Several contacts come as a list, so alice's
        // three give 3. A single record is either the one contact, which gives 1, or the user's
        // own record when there is no contact, which gives 0.
        const size_t contacts = records.UserInfoV2ListPresent         ? records.UserInfoV2List.size()
                                : records.UserInfoV2.Username == user ? 0
                                                                      : 1;
        // These statuses must be read away here. Otherwise a test that next waits for type 110,
        // such as bob waiting for alice to come online, would get the offline status from his own
        // logon.
        for (size_t i = 0; i < contacts; ++i) {
            Msg status;
            EXPECT_TRUE(client->ReceiveType(status, 110));
        }
        return client;
    }

    // Whether a log line holding `text` has come, within a bound against a
    // hang (the service looks at its deadlines at least once a second).
    bool WaitForLog(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end) {
            // Each pass searches the whole log from the test's start, so a line written before the
            // call counts too. The text has to be one that nothing earlier in the same test could
            // have logged.
            for (const std::string& line : LogLines())
                if (line.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polls the log's state
        }
        return false;
    }

    TempHome m_home;
    // Atomic because a test adds to it while the service reads it through m_clock.
    std::atomic<int64_t> m_nowMs{1000000};  // the service's clock
    // A pipe: [0] is the service's end, [1] the test's. The value -1 marks an end that was never
    // opened.
    int m_commands[2] = {-1, -1};
    std::unique_ptr<CTestService> m_service;
    // Guards m_log; both the log callback and LogLines take it.
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

TEST_F(ServiceTest, KeyExchangeGivesEachClientItsOwnSession) {
    // Both clients are open at once, so the two sessions exist side by side and a number given out
    // twice would show in the last check.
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
    // A wrong password, an empty one, an unknown user and another user's valid password all expect
    // the same 2, so the answer does not tell which part was wrong.
    const Case cases[] = {
        {"alice", "alice-test", 1},  {"alice", "wrong-pass", 2}, {"alice", "", 2},
        {"nobody", "alice-test", 2}, {"bob", "alice-test", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // A new client for each case means a new key exchange and session, so a refused logon
        // leaves nothing behind for the next case.
        ServiceClient client(Port());
        ASSERT_TRUE(client.Connect());
        Msg answer;
        ASSERT_EQ(client.Logon(c.user, c.password, answer), c.result);
        // Checked before the continue: a refusal too carries the session number from the key
        // exchange.
        EXPECT_EQ(answer.HeaderV2.SessionId, client.Session());
        // Alice's good logon is the one case with result 1, which is why the checks below can name
        // her data outright.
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
        // Compares order as well as content; the statuses below are then expected in this same
        // order.
        EXPECT_EQ(names, (std::vector<std::string>{"bob", "carol", "dave"}));
        for (const char* name : {"bob", "carol", "dave"}) {
            Msg status;
            ASSERT_TRUE(client.ReceiveType(status, 110));
            EXPECT_EQ(status.UsernameV1.Username, name);
            // The service was started for this test and nobody but alice has logged on, so her
            // three contacts are offline.
            EXPECT_EQ(status.UserstatusV2.Status, CVoipSignalingTypes::usOffline);
        }
    }
    // Every message went into the log; no password did.
    const std::vector<std::string> lines = LogLines();
    int logons = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("alice-test"), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong-pass"), std::string::npos) << line;
        // Counting the incoming logons shows that the searches above ran over a log that does hold
        // them. Five cases make five lines, the four refused ones included.
        if (line.find("\"dir\":\"in\",\"type\":1,") != std::string::npos) ++logons;
    }
    EXPECT_EQ(logons, 5);
}

TEST_F(ServiceTest, RequestsAfterLogonGetTheirAnswers) {
    auto client = LoggedOn("bob", "bob-test");
    // One exchange: fill builds the request, check looks at the answer of the given type.
    struct Case {
        int32_t request;
        int32_t answer;
        std::function<void(Msg&)> fill;
        std::function<void(const Msg&)> check;
    };
    // All rows run in order on one session. Type 4 logs bob off, so it has to stay last, or the
    // rows after it would have no session to be answered on.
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
        {9, 109,
         [](Msg& m) {
             // The record names another user on purpose. The service has to take the user from the
             // session: the answer must say bob, and of the two names sent only the display name
             // is taken over.
             m.UserInfoV2Present = true;
             m.UserInfoV2.Username = "mallory";  // never another user's record
             m.UserInfoV2.DisplayName = "Bobby";
             m.ForwardInfoV1Present = true;
         },
         [](const Msg& m) {
             EXPECT_EQ(m.ResultV1.ResultCode, 1);
             EXPECT_EQ(m.UserInfoV2.Username, "bob");
             EXPECT_EQ(m.UserInfoV2.DisplayName, "Bobby");
             // The answer arrives here as const, so the check runs on a copy.
             Msg taken = m;  // as the program checks it
             EXPECT_TRUE(taken.CheckMandatoryIEs(false, Msg::procCallRouter));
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
    // The message holds the port in a wider type. The value must be the service's RTP port, and
    // that is where the packets below go.
    const uint16_t mediaPort = static_cast<uint16_t>(answer.MediaInfoV2.Address1.Port);
    EXPECT_EQ(mediaPort, m_service->Ports().m_rtp);
    Msg ringing, connected;
    // The order on the wire is the answer (302), then ringing (303), then connected (304).
    ASSERT_TRUE(client->ReceiveType(ringing, 303));
    ASSERT_TRUE(client->ReceiveType(connected, 304));

    UdpPeer media;
    int identical = 0;
    // Each packet is sent only after the one before has come back, so there is never more than one
    // under way and no buffer can overflow and lose one.
    for (uint16_t seq = 0; seq < 50; ++seq) {
        // A 12-byte RTP header and 160 bytes of G.711, which is 20 ms at 8000 samples a second.
        std::vector<uint8_t> packet(12 + 160);
        // RTP version 2 with no padding, extension or contributing sources. The next byte is
        // payload type 8, A-law; the timestamp and the SSRC stay zero.
        packet[0] = 0x80;
        packet[1] = 8;
        // The sequence number is big-endian, high byte first.
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        // The payload changes with the sequence number, so a late or repeated packet cannot pass
        // for the one expected. Byte 12 is 84 in packet 0 and 87 in packet 3.
        for (size_t i = 12; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7 + seq);
        media.SendTo(mediaPort, packet);
        std::vector<uint8_t> back;
        ASSERT_TRUE(media.Receive(back, kWait));
        // The comparison covers the header too: the echo has to give the packet back unchanged.
        if (back == packet) ++identical;
    }
    EXPECT_EQ(identical, 50);

    Msg end;
    end.EndCauseV1Present = true;
    end.CallIdV1Present = true;
    end.CallIdV1 = {false, 0x41};
    // The service itself confirms the end of this call with 306. In a session between two users
    // the 305 is passed on to the other user instead.
    client->Send(end, 305);
    Msg ended;
    ASSERT_TRUE(client->ReceiveType(ended, 306));
    EXPECT_EQ(ended.CallIdV1.CallId, 0x41u);
}

// The calls of one client share its socket: the echo tells, every two
// seconds, the tone it heard on each stream (400 and 1000 Hz square waves).
TEST_F(ServiceTest, RtpEchoTellsTheToneOfEachStream) {
    UdpPeer media;
    // The period is in samples at 8000 a second: 8000 / 20 = 400 Hz and 8000 / 8 = 1000 Hz.
    const struct {
        uint32_t ssrc;
        size_t period;
        int tone;
    } streams[] = {{0x41, 20, 400}, {0x42, 8, 1000}};
    // 100 packets of 160 samples are 16000 samples, two seconds of sound for each stream. The test
    // does not move the service's clock. Both streams leave one socket in turn, so the SSRC is
    // what tells them apart.
    for (uint16_t seq = 0; seq < 100; ++seq)
        for (const auto& stream : streams) {
            // The sample count seq * 160 + i runs on across packets, so the wave has no jump at a
            // packet's edge. For period 20 the quarter is 5: samples 0 to 4 of the first packet
            // are positive, samples 5 to 14 negative, and so on.
            std::vector<uint8_t> packet(12 + 160);
            packet[0] = 0x80;
            packet[1] = 0;  // µ-law: 0x80 the loudest positive sample, 0x00 the loudest negative
            packet[2] = static_cast<uint8_t>(seq >> 8);
            packet[3] = static_cast<uint8_t>(seq);
            // The SSRC fills bytes 8 to 11. Only the lowest is set, so the numbers in the table
            // must stay below 256.
            packet[11] = static_cast<uint8_t>(stream.ssrc);
            // A quarter period late: no frame starts on a crossing.
            for (size_t i = 0; i < 160; ++i)
                packet[12 + i] = (seq * 160 + i + stream.period / 4) % stream.period < stream.period / 2 ? 0x80 : 0x00;
            media.SendTo(m_service->Ports().m_rtp, packet);
            // The echo is read and dropped to keep sender and service in step.
            std::vector<uint8_t> back;
            ASSERT_TRUE(media.Receive(back, kWait));
        }
    for (const auto& stream : streams) {
        // The log gives the SSRC in decimal: 0x41 is looked for as "stream 65 heard tone ".
        const std::string heard = "stream " + std::to_string(stream.ssrc) + " heard tone ";
        ASSERT_TRUE(WaitForLog(heard)) << heard;
        for (const std::string& line : LogLines())
            if (const size_t at = line.find(heard); at != std::string::npos) {
                // Looks at every report for the stream, not just the first. stoi reads the digits
                // after the text and stops at whatever follows them.
                EXPECT_EQ(std::stoi(line.substr(at + heard.size())), stream.tone) << line;
            }
    }
}

TEST_F(ServiceTest, CallToAnUnknownNumberIsRefused) {
    auto client = LoggedOn("alice", "alice-test");
    Msg setup = CallSetup("0099999", 0x42);
    client->Send(setup, 301);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 302));
    EXPECT_EQ(answer.ResultV1.ResultCode, 30);
    // A refused call must not offer a media address, as there is nothing to send sound to.
    EXPECT_FALSE(answer.MediaInfoV2Present);
}

TEST_F(ServiceTest, StunAnswersWithTheMappedAddress) {
    UdpPeer peer;
    // A STUN answer repeats the transaction id of its request, so the same id is needed again to
    // decode it.
    const Stun::TTransactionId id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto request = Stun::EncodeBindingRequest(id);
    peer.SendTo(m_service->Ports().m_stun, std::vector<uint8_t>(request.begin(), request.end()));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(peer.Receive(answer, kWait));
    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(Stun::DecodeBindingSuccess(answer.data(), answer.size(), id, address, port));
    // The decoded address is in network byte order, hence the htonl.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(port, peer.Port());
}

// A service asked for a STUN port of its own answers there alone: not on
// the standard port the services beside it share.
TEST_F(ServiceTest, AnOwnStunPortIsApartFromTheSharedOne) {
    testservice::TServiceConfig config;
    std::string error;
    ASSERT_TRUE(testservice::LoadServiceConfig(TALMO_SOURCE_DIR "/tools/testservice/testservice.ini", config, error));
    // A second service runs beside the fixture's, with no log callback. It needs its own copy of
    // the config, since the fixture's was moved into m_service.
    CTestService own(std::move(config), nullptr);
    testservice::TServiceOptions options;
    // The only option set; the others keep their defaults.
    options.m_ownStunPort = true;
    ASSERT_TRUE(own.Start(options, error)) << error;
    // 3478 is the standard STUN port.
    EXPECT_NE(own.Ports().m_stun, 3478);
    EXPECT_NE(own.Ports().m_stun, m_service->Ports().m_stun);
    UdpPeer peer;
    const Stun::TTransactionId id = {9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto request = Stun::EncodeBindingRequest(id);
    peer.SendTo(own.Ports().m_stun, std::vector<uint8_t>(request.begin(), request.end()));
    std::vector<uint8_t> answer;
    ASSERT_TRUE(peer.Receive(answer, kWait));
    uint32_t address = 0;
    uint16_t port = 0;
    EXPECT_TRUE(Stun::DecodeBindingSuccess(answer.data(), answer.size(), id, address, port));
    own.Stop();
}

// A client's NAT keep-alive on the connection port is answered (the client
// takes an unanswered one for a silent server); a silent service answers none.
TEST_F(ServiceTest, KeepAlivesAreAnsweredUnlessTheServiceIsSilent) {
    ServiceClient client(Port());
    Command("silent all");
    // The command travels by pipe and the keep-alive by socket, so nothing orders the two. Without
    // this wait the keep-alive could be read while the service still answers.
    ASSERT_TRUE(WaitForLog("\"silent all\""));
    client.Socket().SendTo(Port(), {0xF2});
    // The keep-alive is read before the next command: both wait when it comes.
    Command("silent off");
    ASSERT_TRUE(WaitForLog("\"silent off\""));
    // The first datagram back is the key exchange's answer: no keep-alive's.
    ASSERT_TRUE(client.Connect());
    // The same byte again, now to a service that speaks: 0xF2 must bring back the single byte
    // 0xF3.
    client.Socket().SendTo(Port(), {0xF2});
    std::vector<uint8_t> answer;
    ASSERT_TRUE(client.Socket().Receive(answer, kWait));
    EXPECT_EQ(answer, std::vector<uint8_t>{0xF3});
    // Covers both keep-alives: neither the ignored nor the answered one may be logged as a bad
    // frame.
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("not a server frame"), std::string::npos) << line;
}

TEST_F(ServiceTest, BadInputIsDroppedAndOthersGoOn) {
    // Connected before the bad input and logged on after it, so its session has to live through
    // all of it.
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
    // Apart from the session number this logon is complete and its password is right, so the
    // number is the one thing it can be dropped for.
    logon.PasswordV1Present = true;
    logon.PasswordV1 = "alice-test";
    logon.UsernameV1Present = true;
    logon.UsernameV1.Username = "alice";
    logon.UserstatusV2Present = true;
    logon.ProcessVersionV1Present = true;
    logon.LogonMediaInfoV1Present = true;
    rogue.Send(logon, 1, rogue.Session() + 1);
    Msg none;
    // Silence can only be shown by waiting, so the wait is kept to 300 ms instead of the usual
    // bound.
    EXPECT_FALSE(rogue.Receive(none, std::chrono::milliseconds(300)));

    // The well-behaved client is served all along.
    Msg answer;
    EXPECT_EQ(good.Logon("alice", "alice-test", answer), 1);
    int drops = 0;
    for (const std::string& line : LogLines())
        if (line.find("\"dir\":\"drop\"") != std::string::npos) ++drops;
    // Eight bad messages went out: six raw datagrams, the early request and the wrong session. The
    // check sets a lower bound and does not fix an exact count.
    EXPECT_GE(drops, 5);
}

TEST_F(ServiceTest, KeptMessagesComeAtEachLogonUntilAcknowledged) {
    // Declared outside the block so that the first logon's messages can be compared with the
    // second's.
    std::vector<Msg> queued;
    Msg balance;
    {
        // The block ends with this client destroyed, so the logon after it comes from a new client
        // with a new session.
        auto otto = LoggedOn("otto", "otto-test");
        for (int i = 0; i < 2; ++i) {
            Msg message;
            ASSERT_TRUE(otto->ReceiveType(message, 602));
            queued.push_back(message);
        }
        // The kinds are checked by position: the messages must come in the order 1, 6.
        ASSERT_EQ(queued[0].QueuedMessageV2.Kind, 1);
        EXPECT_EQ(queued[0].QueuedMessageV2.Sender, "Talmo Service");
        EXPECT_EQ(queued[1].QueuedMessageV2.Kind, 6);
        EXPECT_EQ(queued[1].QueuedMessageV2.Text, "+31612345678");
        Msg acknowledgement;
        acknowledgement.QueuedMessageV2Present = true;
        // The message id alone says which message is acknowledged; the second one is left
        // unacknowledged on purpose.
        acknowledgement.QueuedMessageV2.MessageId = queued[0].QueuedMessageV2.MessageId;
        acknowledgement.ResultV1Present = true;
        acknowledgement.ResultV1.ResultCode = 1;
        otto->Send(acknowledgement, 603);
        // The next logon comes from another socket. Without this wait it could be served before
        // the acknowledgement and bring the first message again.
        ASSERT_TRUE(WaitForLog("acknowledged"));
        // His balance carries his free days and bonus.
        Command("push otto 115");
        ASSERT_TRUE(otto->ReceiveType(balance, 115));
        ASSERT_TRUE(balance.FreeDaysExpirationInfoV1Present);
        EXPECT_EQ(balance.FreeDaysExpirationInfoV1.Value, 3);
        EXPECT_TRUE(balance.BonusV2Present && balance.BonusV2.Flag1);
    }
    auto again = LoggedOn("otto", "otto-test");
    Msg message;
    // The first 602 of the new session must be the one not acknowledged, under the same id as
    // before: ids stay with the messages across logons.
    ASSERT_TRUE(again->ReceiveType(message, 602));
    EXPECT_EQ(message.QueuedMessageV2.Kind, 6) << "the acknowledged text is not sent again";
    EXPECT_EQ(message.QueuedMessageV2.MessageId, queued[1].QueuedMessageV2.MessageId);
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

TEST_F(ServiceTest, TlsOnTheSamePortNumberCarriesTheSameExchanges) {
    auto tls = std::make_unique<TlsTransport>(Port(), Certificates::Get().Ca());
    ASSERT_TRUE(tls->IsUp());
    // The client takes the transport over in the next step. This plain pointer stays valid as long
    // as the client lives and lets the test send records below the message layer.
    TlsTransport* road = tls.get();
    // Key exchange, logon and contact data run through the same code as for datagrams; the road is
    // all that differs.
    auto client = LoggedOn("alice", "alice-test", std::move(tls));
    Msg heartbeat;
    client->Send(heartbeat, 2);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 102));
    EXPECT_EQ(answer.HeaderV2.SessionId, client->Session());
    // A ping of the framing gets its pong.
    road->SendRecord(1, {});
    std::vector<uint8_t> pong;
    EXPECT_TRUE(road->ReceiveRecord(2, pong, kWait));
}

TEST_F(ServiceTest, OpensslClientVerifiesTheTlsPort) {
    // Needs the openssl program. The option -verify_return_error turns a certificate that does not
    // verify into a failed command, and the empty input ends the session after the handshake.
    const std::string command = "openssl s_client -connect 127.0.0.1:" + std::to_string(Port()) + " -CAfile " +
                                Certificates::Get().Ca() + " -verify_return_error </dev/null";
    EXPECT_TRUE(Shell(command));
}

// A group that still holds a contact or a group is kept (38); emptied, it goes.
TEST_F(ServiceTest, AGroupIsDeletedOnlyWhenEmpty) {
    auto client = LoggedOn("dave", "dave-test");
    // Sends one request and returns its answer. The three types used here are answered 99 higher:
    // 24 by 123, 26 by 125, 31 by 130. Since it returns a value it can only EXPECT; when no answer
    // comes, the caller's own checks run on what is left in the message.
    const auto ask = [&](int32_t type, const std::function<void(Msg&)>& fill) {
        Msg request;
        fill(request);
        client->Send(request, type);
        Msg answer;
        EXPECT_TRUE(client->ReceiveType(answer, type + 99));
        return answer;
    };
    // The returned filler captures by value because the parameters are gone when it runs. Number 0
    // asks for a new group, whose number the answer brings; parent 0 puts it inside no other
    // group.
    const auto group = [](uint16_t number, uint16_t parent) {
        return [=](Msg& m) {
            m.ContactGroupV1Present = true;
            m.ContactGroupV1 = {parent, number, "Friends"};
        };
    };
    // The group membership is a set of bits: bit n stands for group n.
    const auto put = [](uint64_t bits) {
        return [=](Msg& m) {
            m.UsernameV1Present = true;
            m.UsernameV1.Username = "alice";
            m.ContactGroupNrV1Present = true;
            m.ContactGroupNrV1 = bits;
            m.ContactTypeV1Present = true;
            m.QueryIdV1Present = true;
            m.QueryIdV1 = 78;
        };
    };
    const uint16_t friends = ask(24, group(0, 0)).ContactGroupV1.Group;
    // Made inside the first group, so the first one holds a group and, after the next request, the
    // second holds a contact.
    const uint16_t close = ask(24, group(0, friends)).ContactGroupV1.Group;
    ask(31, put(uint64_t{1} << close));
    EXPECT_EQ(ask(26, group(close, friends)).ResultV1.ResultCode, 38) << "alice is in it";
    EXPECT_EQ(ask(26, group(friends, 0)).ResultV1.ResultCode, 38) << "a group is in it";
    // Only bit 0 is set now, which takes alice out of the inner group. The inner group must then
    // go before the outer one, because the outer one is not empty while it is there.
    ask(31, put(1));
    EXPECT_EQ(ask(26, group(close, friends)).ResultV1.ResultCode, 1);
    EXPECT_EQ(ask(26, group(friends, 0)).ResultV1.ResultCode, 1);
}

TEST_F(ServiceTest, ContactAndGroupRequestsGetTheirAnswers) {
    auto client = LoggedOn("dave", "dave-test");
    struct Case {
        int32_t request;
        int32_t answer;
        std::function<void(Msg&)> fill;
    };
    // Fills both the user name and the user record, so one filler serves the four requests that
    // are about a person.
    auto user = [](const char* name) {
        return [name](Msg& m) {
            m.UsernameV1Present = true;
            m.UsernameV1.Username = name;
            m.UserInfoV2Present = true;
            m.UserInfoV2.Username = name;
        };
    };
    auto group = [](Msg& m) {
        m.ContactGroupV1Present = true;
        m.ContactGroupV1.Name = "Family";
        m.QueryIdV1Present = true;
        m.QueryIdV1 = 77;
    };
    // The order counts: 10 adds bob and 6 then deletes him, while alice from the first row stays.
    // The list read at the end depends on it. The answers follow no fixed distance from the
    // requests, so the table spells them out.
    const Case cases[] = {
        {5, 105, user("alice")},
        {10, 112, user("bob")},
        {6, 106, user("bob")},
        {7, 111, user("carol")},
        {24, 123, group},
        {25, 124, group},
        {26, 125, group},
        {31, 130,
         [](Msg& m) {
             m.UsernameV1Present = true;
             m.UsernameV1.Username = "alice";
             m.ContactGroupNrV1Present = true;
             m.ContactGroupNrV1 = 3;
             m.ContactTypeV1Present = true;
             m.QueryIdV1Present = true;
             m.QueryIdV1 = 78;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Msg request;
        c.fill(request);
        client->Send(request, c.request);
        Msg answer;
        ASSERT_TRUE(client->ReceiveType(answer, c.answer));
        EXPECT_EQ(answer.HeaderV2.SenderName, "dave");
        if (c.answer != 111) {
            EXPECT_EQ(answer.ResultV1.ResultCode, 1);
        }
        // The answer must bring the query id back when the request had one.
        if (request.QueryIdV1Present) {
            EXPECT_EQ(answer.QueryIdV1, request.QueryIdV1);
        }
        if (c.answer == 111) {
            EXPECT_EQ(answer.UserInfoV2.DisplayName, "Carol");
        }
        // A new group's number is chosen by the service and must not be 0, since bit 0 of the
        // membership belongs to no group of the user's.
        if (c.answer == 123) {
            EXPECT_NE(answer.ContactGroupV1.Group, 0);
        }
    }
    // The contact list now holds alice (requested) but not bob (added, then deleted).
    Msg again;
    // Logs on again over the same client without a new key exchange, to have the contact data sent
    // afresh.
    ASSERT_EQ(client->Logon("dave", "dave-test", again), 1);
    Msg records;
    ASSERT_TRUE(client->ReceiveType(records, 107));
    // One record travels as the single element.
    EXPECT_FALSE(records.UserInfoV2ListPresent);
    // A name other than dave's shows that this is a contact and not his own record, which is what
    // a user without contacts gets.
    EXPECT_EQ(records.UserInfoV2.Username, "alice");
}

TEST_F(ServiceTest, SmsIsAnsweredThenReportedDelivered) {
    auto client = LoggedOn("alice", "alice-test");
    Msg sms;
    sms.DestinationV1Present = true;
    sms.DestinationV1 = {2, "+31612345678"};
    sms.ChatTextV1Present = true;
    sms.ChatTextV1 = "hello";
    client->Send(sms, 27);
    Msg answer, report;
    ASSERT_TRUE(client->ReceiveType(answer, 28));
    EXPECT_EQ(answer.ResultV1.ResultCode, 1);
    ASSERT_TRUE(answer.GuidV1Present);
    // The report uses the same message type as the kept messages; its kind, 3, sets it apart.
    ASSERT_TRUE(client->ReceiveType(report, 602));
    EXPECT_EQ(report.QueuedMessageV2.Kind, 3);
    // The report's text is the GUID from the answer, which is how a client finds the SMS it
    // belongs to.
    EXPECT_EQ(report.QueuedMessageV2.Text, answer.GuidV1);
    const std::string xml(report.BinaryDataV1.Data.begin(), report.BinaryDataV1.Data.end());
    EXPECT_EQ(xml, "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>");
}

TEST_F(ServiceTest, TwoUsersChatThroughTheService) {
    // Bob has to be logged on first, or alice's logon would find nobody to tell.
    auto bob = LoggedOn("bob", "bob-test");
    // bob lists alice: her logon reaches him as a status message.
    auto alice = LoggedOn("alice", "alice-test");
    Msg presence;
    ASSERT_TRUE(bob->ReceiveType(presence, 110));
    EXPECT_EQ(presence.UsernameV1.Username, "alice");
    EXPECT_EQ(presence.UserstatusV2.Status, CVoipSignalingTypes::usOnline);

    // alice asks bob for a session; bob accepts; alice writes.
    Msg request;
    // The flag marks a message of a session between users; the setup for a telephone number leaves
    // it unset.
    request.HeaderV2.PeerFlag = true;
    request.UsernameV1Present = true;
    request.UsernameV1.Username = "bob";
    request.DestinationV1Present = true;
    request.DestinationV1 = {1, "bob"};
    request.SourceV3Present = true;
    request.MediaInfoV2Present = true;
    request.CryptoKeyV1Present = true;
    request.CryptoKeyV1.Length = 4;
    request.CallIdV1Present = true;
    request.CallIdV1 = {false, 0x43};
    request.SessionTypeV1Present = true;
    request.SessionTypeV1 = 3;  // a chat session
    alice->Send(request, 301);
    Msg incoming;
    ASSERT_TRUE(bob->ReceiveType(incoming, 301));
    EXPECT_EQ(incoming.SessionTypeV1, 3u);
    EXPECT_TRUE(incoming.HeaderV2.PeerFlag);
    // The service readdresses what it passes on: the header now carries bob's name and session.
    // The user name alice had set to bob now names alice, so bob knows who is asking.
    EXPECT_EQ(incoming.HeaderV2.SenderName, "bob");
    EXPECT_EQ(incoming.HeaderV2.SessionId, bob->Session());
    EXPECT_EQ(incoming.UsernameV1.Username, "alice");

    Msg accept;
    accept.HeaderV2.PeerFlag = true;
    accept.ResultV1Present = true;
    accept.ResultV1.ResultCode = 1;
    accept.CallIdV1Present = true;
    // Bob's answer has the call id's flag true where alice's setup had it false, with the same
    // number.
    accept.CallIdV1 = {true, 0x43};
    accept.MediaInfoV2Present = true;
    bob->Send(accept, 302);
    Msg accepted;
    ASSERT_TRUE(alice->ReceiveType(accepted, 302));
    EXPECT_EQ(accepted.ResultV1.ResultCode, 1);
    // Bob left the user name out; the service filled in the sender.
    EXPECT_EQ(accepted.UsernameV1.Username, "bob");

    // The texts name no receiver and no call, so the service has to know from the accepted session
    // whom they are for.
    for (const char* text : {"hello bob", "are you there?"}) {
        Msg chat;
        chat.HeaderV2.PeerFlag = true;
        chat.ChatTextV1Present = true;
        chat.ChatTextV1 = text;
        alice->Send(chat, 310);
        Msg got;
        ASSERT_TRUE(bob->ReceiveType(got, 310));
        EXPECT_EQ(got.ChatTextV1, text);
        EXPECT_EQ(got.UsernameV1.Username, "alice");
    }

    // alice ends the session: the end goes to bob as it was sent.
    Msg end;
    end.HeaderV2.PeerFlag = true;
    end.EndCauseV1Present = true;
    end.EndCauseV1.Cause = 1;
    end.CallIdV1Present = true;
    // The number is not the 0x43 of the setup. It has to reach bob as it is, so the service may
    // neither correct nor refuse it.
    end.CallIdV1 = {false, 10};
    alice->Send(end, 305);
    Msg ended;
    ASSERT_TRUE(bob->ReceiveType(ended, 305));
    EXPECT_EQ(ended.EndCauseV1.Cause, 1);
    EXPECT_EQ(ended.CallIdV1, (CVoipSignalingTypes::IECallIdV1{false, 10}));
    EXPECT_EQ(ended.UsernameV1.Username, "alice");

    // alice logs off: bob hears she is offline.
    Msg logoff;
    alice->Send(logoff, 4);
    ASSERT_TRUE(bob->ReceiveType(presence, 110));
    EXPECT_EQ(presence.UserstatusV2.Status, CVoipSignalingTypes::usOffline);
}

TEST_F(ServiceTest, FileTransferPiecesAndDisplayPicturesReachTheContact) {
    auto bob = LoggedOn("bob", "bob-test");
    auto alice = LoggedOn("alice", "alice-test");
    Msg presence;
    ASSERT_TRUE(bob->ReceiveType(presence, 110));
    // The starting point for the checks below: before alice has sent a picture's sum, her presence
    // carries none.
    EXPECT_FALSE(presence.DisplayPictureChecksumV1Present);

    // A file transfer's largest message, a piece of 8192 bytes, crosses whole.
    Msg piece;
    piece.HeaderV2.PeerFlag = true;
    piece.UsernameV1Present = true;
    piece.UsernameV1.Username = "bob";
    piece.CallIdV1Present = true;
    piece.CallIdV1 = {false, 10};
    piece.FileIdV2Present = true;
    piece.FileIdV2.FileId = 7;
    piece.BinaryDataV1Present = true;
    // The values are i * 31 cut to a byte: 0, 31, 62, and at 9 it is 279 - 256 = 23. A piece that
    // was cut short or shifted would not compare equal.
    for (int i = 0; i < 8192; ++i) piece.BinaryDataV1.Data.push_back(static_cast<uint8_t>(i * 31));
    alice->Send(piece, 322);
    Msg got;
    ASSERT_TRUE(bob->ReceiveType(got, 322));
    EXPECT_EQ(got.FileIdV2.FileId, 7u);
    EXPECT_EQ(got.BinaryDataV1, piece.BinaryDataV1);
    EXPECT_EQ(got.UsernameV1.Username, "alice");

    // alice's new picture: bob hears its byte sum at once (35), and in her
    // presence from then on.
    Msg picture;
    picture.DisplayPictureChecksumV1Present = true;
    picture.DisplayPictureChecksumV1 = 2000;
    alice->Send(picture, 35);
    Msg told;
    ASSERT_TRUE(bob->ReceiveType(told, 35));
    EXPECT_EQ(told.UsernameV1.Username, "alice");
    EXPECT_EQ(told.DisplayPictureChecksumV1, 2000u);
    // Setting a status makes the service send bob a new presence, which is where the sum is looked
    // for next.
    Msg status;
    status.UserstatusV2Present = true;
    status.UserstatusV2.Status = CVoipSignalingTypes::usOnline;
    alice->Send(status, 16);
    ASSERT_TRUE(bob->ReceiveType(presence, 110));
    EXPECT_TRUE(presence.DisplayPictureChecksumV1Present);
    EXPECT_EQ(presence.DisplayPictureChecksumV1, 2000u);

    // Signing on later, bob finds it in alice's presence among his contacts'.
    auto later = std::make_unique<ServiceClient>(Port());
    ASSERT_TRUE(later->Connect());
    Msg answer;
    ASSERT_EQ(later->Logon("bob", "bob-test", answer), 1);
    ASSERT_TRUE(later->ReceiveType(answer, 107));
    bool found = false;
    // Stops at alice, so presence still holds her status after the loop. Eight is only a bound: if
    // the statuses run out sooner, the ASSERT ends the test.
    for (int i = 0; i < 8 && !found; ++i) {
        ASSERT_TRUE(later->ReceiveType(presence, 110));
        found = presence.UsernameV1.Username == "alice";
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(presence.DisplayPictureChecksumV1Present);
    EXPECT_EQ(presence.DisplayPictureChecksumV1, 2000u);
}

TEST_F(ServiceTest, EchoUserTakesAPeerSessionAndReflectsItsMedia) {
    auto client = LoggedOn("carol", "carol-test");
    Msg request;
    request.HeaderV2.PeerFlag = true;
    request.UsernameV1Present = true;
    // Sent in capitals and answered as echo123: the name is matched without regard to case.
    request.UsernameV1.Username = "ECHO123";
    request.DestinationV1Present = true;
    request.DestinationV1 = {1, "ECHO123"};
    request.SourceV3Present = true;
    request.MediaInfoV2Present = true;
    request.CryptoKeyV1Present = true;
    // Puts the client's public key into the request; the service needs it to make a session key
    // this client can open.
    ASSERT_TRUE(client->PublicKey(request.CryptoKeyV1));
    request.CallIdV1Present = true;
    request.CallIdV1 = {false, 0x45};
    client->Send(request, 301);

    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 302));
    EXPECT_TRUE(answer.HeaderV2.PeerFlag);
    ASSERT_EQ(answer.ResultV1.ResultCode, 1);
    EXPECT_EQ(answer.SourceV3.Name, "echo123");
    EXPECT_EQ(answer.CallIdV1.CallId, 0x45u);
    // The session key is made for this client's key pair.
    CSignalingEncryption sessionCipher;
    ASSERT_TRUE(sessionCipher.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    EXPECT_TRUE(sessionCipher.ImportPeerKey(answer.CryptoKeyV1));
    Msg ringing, connected;
    ASSERT_TRUE(client->ReceiveType(ringing, 303));
    ASSERT_TRUE(client->ReceiveType(connected, 304));

    // Direct-route frames come back addressed to the caller's slot.
    const uint16_t mediaPort = static_cast<uint16_t>(answer.MediaInfoV2.Address1.Port);
    // Two values of the second byte, to show that the echo reflects the frame whatever that byte
    // says here.
    for (const uint8_t second : {uint8_t{0x80}, uint8_t{0xF4}}) {
        std::vector<uint8_t> frame(40, 0x5A);
        frame[0] = 0x40 | 7;  // the echo's slot, as the caller addresses it
        frame[1] = second;
        // Sent from the client's signaling socket and read back on it; no separate media socket is
        // opened.
        client->Socket().SendTo(mediaPort, frame);
        std::vector<uint8_t> back;
        ASSERT_TRUE(client->Socket().Receive(back, kWait));
        ASSERT_EQ(back.size(), frame.size());
        // The frame goes out starting with 0x47 and comes back with 0x45: the slot in the first
        // byte changes, every byte after it has to stay.
        EXPECT_EQ(back[0], 0x40 | 0x05);
        EXPECT_TRUE(std::equal(back.begin() + 1, back.end(), frame.begin() + 1));
    }

    Msg end;
    end.HeaderV2.PeerFlag = true;
    end.EndCauseV1Present = true;
    end.CallIdV1Present = true;
    end.CallIdV1 = {false, 0x45};
    client->Send(end, 305);
    Msg ended;
    // The other side is the service's own echo, so the service confirms the end itself, as it does
    // for a telephone call.
    ASSERT_TRUE(client->ReceiveType(ended, 306));
}

TEST_F(ServiceTest, ScenarioCommandsPushMessages) {
    auto client = LoggedOn("alice", "alice-test");
    // The form is push, the user, the message type and then an optional text, which arrives as the
    // message's text.
    Command("push alice 127 Maintenance tonight");
    Msg popup;
    ASSERT_TRUE(client->ReceiveType(popup, 127));
    EXPECT_EQ(popup.GenericTextV1, "Maintenance tonight");
    // Pushing to someone who is not logged on must do no harm: the next command for alice still
    // has to work.
    Command("push nobody 113");
    Command("push alice 115");
    Msg balance;
    ASSERT_TRUE(client->ReceiveType(balance, 115));
    EXPECT_EQ(FormatBalanceAmount(balance.BalanceV4, true), "12.50");
    Command("push alice 113");
    Msg elsewhere;
    ASSERT_TRUE(client->ReceiveType(elsewhere, 113));
    EXPECT_EQ(elsewhere.HeaderV2.SessionId, client->Session());
}

TEST_F(ServiceTest, RefusingEndsTheSessionsAndKeyExchangesUntilTakenAgain) {
    auto client = LoggedOn("alice", "alice-test");
    // The open session ends with a 201. The client waits for that message, which also shows that
    // the command has been carried out before the next client tries.
    Command("refuse all");
    Msg error;
    ASSERT_TRUE(client->ReceiveType(error, 201));
    EXPECT_TRUE(error.CheckMandatoryIEs(false, Msg::procCallRouter));
    ServiceClient refused(Port());
    EXPECT_FALSE(refused.Connect());
    Command("refuse off");
    // Waits because the new logon travels by socket and could overtake the command in the pipe.
    ASSERT_TRUE(WaitForLog("refuse off"));
    // The checks inside LoggedOn are the test here; the client it returns is dropped at once.
    LoggedOn("alice", "alice-test");
}

// A click-to-call of the program whose messages travel on a logged-on
// client's session.
class ServiceClick2CallHost final : public calls::IClick2CallHost {
public:
    // Keeps a reference, so the client must outlive the host, and the host must outlive the call
    // that points to it. The tests declare client, host and call in that order, and they are
    // destroyed in reverse.
    explicit ServiceClick2CallHost(ServiceClient& client) : m_client(client) {}
    bool IsLoggedOn() override { return true; }
    // Hands out the same id each time, so one host serves one call. RunUntil checks every message
    // for this 5.
    bool AllocateCallId(CP2PReference*, int32_t& callId) override {
        callId = 5;
        return true;
    }
    bool SendToServer(Msg& message) override {
        // Notes each type sent, so a test can check exactly what the call sent and in which order.
        m_types.push_back(message.HeaderV2.MessageType);
        m_client.Send(message, message.HeaderV2.MessageType);
        return true;
    }
    // This and the next two report that they have nothing to give; the tests show that a call
    // starts all the same.
    bool GetPublicKeyText(std::string&, size_t) override { return false; }
    bool GetProductVersion(int32_t&, int32_t&, int32_t&) override { return false; }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    bool IsPresentationRestricted() override { return false; }
    bool IsAutoPhonebookEnabled() override { return false; }
    void CountUsage(int32_t) override {}

    ServiceClient& m_client;
    std::vector<int32_t> m_types;
};

// Hands the service's messages to the click-to-call until it reaches
// `state` or no message comes; the states it passed, in order.
std::vector<int32_t> RunUntil(ServiceClient& client, CClick2Call& c, CClick2Call::EClick2CallState state) {
    std::vector<int32_t> states;
    Msg m;
    // The state is tested before the receive, so no message beyond the wanted state is taken and a
    // following 306 is left for the test. One entry is added per message, so a message that leaves
    // the state unchanged shows up as a repeat.
    while (c.GetState() != state && client.Receive(m)) {
        EXPECT_EQ(m.CallIdV1.CallId, 5u);
        c.OnSignalingMessage(m);
        states.push_back(c.GetState());
    }
    return states;
}

TEST_F(ServiceTest, ClickToCallGoesThroughAllItsStates) {
    auto client = LoggedOn("alice", "alice-test");
    ServiceClick2CallHost host(*client);
    CClick2Call c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+31201234567", "0031000", 31, false, nullptr, false));
    // Start has sent its request but no message has been handed in yet, so the state comes from
    // Start alone.
    EXPECT_EQ(c.GetState(), CClick2Call::Connecting);
    const std::vector<int32_t> passed = RunUntil(*client, c, CClick2Call::Connected);
    EXPECT_EQ(passed,
              (std::vector<int32_t>{CClick2Call::ASideDialing, CClick2Call::ASideRinging, CClick2Call::ASideConnected,
                                    CClick2Call::BSideDialing, CClick2Call::BSideRinging, CClick2Call::Connected}));
    std::string charges;
    EXPECT_TRUE(c.GetChargeInfoText(charges));
    EXPECT_EQ(charges, "A-side: This call is FREE!, B-side: 0.15 / Minute");
    // Sends the 305. The 306 is then taken by hand so that its call id can be checked before the
    // call sees it.
    c.LocalEnd("", 1);
    Msg ended;
    ASSERT_TRUE(client->ReceiveType(ended, 306));
    EXPECT_EQ(ended.CallIdV1.CallId, 5u);
    c.OnSignalingMessage(ended);
    EXPECT_EQ(c.GetState(), CClick2Call::Ended);
    EXPECT_EQ(c.GetEndCause(), 1);
    EXPECT_EQ(c.GetEndLocation(), 4);
    // One setup and one end: nothing else may be sent on the way through the states.
    EXPECT_EQ(host.m_types, (std::vector<int32_t>{301, 305}));
}

TEST_F(ServiceTest, ClickToCallToAnUnknownNumberIsRefused) {
    auto client = LoggedOn("alice", "alice-test");
    ServiceClick2CallHost host(*client);
    CClick2Call c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    ASSERT_TRUE(c.Start("+31201234567", "0099999", 31, false, nullptr, false));
    // The very first message ends the call, so none of the dialing states may appear.
    EXPECT_EQ(RunUntil(*client, c, CClick2Call::Ended), std::vector<int32_t>{CClick2Call::Ended});
    EXPECT_EQ(c.GetEndCause(), 9);
    EXPECT_EQ(c.GetEndLocation(), 2);
    EXPECT_EQ(c.GetStatusText(), "Call ended (The number you dialed is invalid)");
    // The service ended the call, so the program must not send an end of its own.
    EXPECT_EQ(host.m_types, std::vector<int32_t>{301});
}

// The configured destinations end a call-back at once with their cause.
TEST_F(ServiceTest, ClickToCallsToConfiguredNumbersEndWithTheirCause) {
    const std::pair<const char*, int32_t> cases[] = {{"0032005", 5}, {"0032019", 19}, {"0032020", 20}};
    for (const auto& [number, cause] : cases) {
        SCOPED_TRACE(number);
        // Each number gets a new logon and a new host, since a host has only one call id to give.
        auto client = LoggedOn("alice", "alice-test");
        ServiceClick2CallHost host(*client);
        CClick2Call c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
        ASSERT_TRUE(c.Start("+31201234567", number, 31, false, nullptr, false));
        EXPECT_EQ(RunUntil(*client, c, CClick2Call::Ended), std::vector<int32_t>{CClick2Call::Ended});
        EXPECT_EQ(c.GetEndCause(), cause);
    }
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

TEST_F(ServiceTest, ConnectionServerSessionsThatCannotRunFail) {
    auto client = LoggedOn("carol", "carol-test");
    // Bytes that are no connection-server message end the session: 1002
    // with the request's id.
    Msg request;
    request.QueryIdV1Present = true;
    request.QueryIdV1 = 42;
    request.BinaryDataV1Present = true;
    // Eight bytes that form no connection-server message.
    const uint8_t garbage[] = {0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 9};
    request.BinaryDataV1.Set(garbage, sizeof garbage);
    client->Send(request, 1000);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 1002));
    EXPECT_TRUE(answer.QueryIdV1Present);
    EXPECT_EQ(answer.QueryIdV1, 42u);
    EXPECT_FALSE(answer.BinaryDataV1Present);
    // Without an id there is nothing to answer.
    Msg anonymous;
    client->Send(anonymous, 1000);
    Msg heartbeat;
    // The heartbeat is sent after the request without an id. Once its answer is here the earlier
    // request has been dealt with, so there is no need to wait out a silence.
    client->Send(heartbeat, 2);
    ASSERT_TRUE(client->ReceiveType(answer, 102));
    // Counts both kinds of session answer over the client's whole life. The 1002 from the first
    // request is the one allowed; a second would mean the request without an id was answered.
    EXPECT_EQ(std::count(client->seen.begin(), client->seen.end(), 1001) +
                  std::count(client->seen.begin(), client->seen.end(), 1002),
              1);
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

// A Zup client that reads nothing: it says HELLO, opens an RTP channel and
// sends its echo data from a thread of its own, as fast as the service takes
// it, never reading the echo.
class NonReadingZupClient {
public:
    // Returns at the first failed step with m_up still false, so a test must check IsUp() before
    // it starts sending. The destructor copes with a connection left half made.
    NonReadingZupClient(uint16_t port, const std::string& caFile) {
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_ctx, caFile.c_str(), nullptr);
        // The handshake fails unless the service's certificate is signed by the test authority.
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;  // it takes little before it must read
        // Must come before connect, because the receive window is settled when the connection is
        // made.
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_connect(m_ssl) != 1) return;
        using namespace Zup::Zl1;
        TMessage hello = Make(typeHello, kLinkChannel);
        hello.m_product = "reads nothing";
        TMessage open = Make(typeOpen, 1);
        open.m_kind = kindRtp;
        open.m_address = htonl(INADDR_LOOPBACK);
        open.m_port = 4000;
        std::vector<uint8_t> bytes;
        // Both records go out in one write, and only if both could be encoded.
        m_up = AppendRecord(hello, bytes) && AppendRecord(open, bytes) && Write(bytes);
    }
    ~NonReadingZupClient() {
        // The order matters. The writer may be stuck in SSL_write, and joining it before the
        // shutdown would wait forever. The SSL object can only be freed once the writer, which
        // uses it, has ended.
        shutdown(m_fd, SHUT_RDWR);  // ends a write that waits
        if (m_writer.joinable()) m_writer.join();
        if (m_ssl != nullptr) SSL_free(m_ssl);
        if (m_fd >= 0) close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    bool IsUp() const { return m_up; }
    // Sends RTP data of `total` bytes in all until the service ends the
    // connection.
    void StartSending(size_t total) {
        // From here on the SSL object belongs to this thread. The test's thread only asks the
        // socket for its unread count.
        m_writer = std::thread([this, total] {
            std::vector<uint8_t> body;
            const std::vector<uint8_t> payload(8000, 'r');
            Zup::Zl1::EncodeRtp(0, 0, payload.data(), payload.size(), body);
            std::vector<uint8_t> record;
            Zup::Zl1::AppendRecord(Zup::Zl1::MakeData(1, body.data(), body.size()), record);
            // The record is built once and sent again and again, until the total is reached or a
            // write fails because the connection has ended.
            for (size_t sent = 0; sent < total && Write(record); sent += record.size()) {
            }
            // Set in both cases, so Done() says that the writer has stopped but not why.
            m_done = true;
        });
    }
    bool Done() const { return m_done; }
    // Bytes the service sent that wait here unread.
    int Unread() const {
        // Stays 0 if the ioctl fails. The count is of enciphered bytes still in the socket, so
        // asking does not touch the TLS state.
        int unread = 0;
        ioctl(m_fd, FIONREAD, &unread);
        return unread;
    }

private:
    bool Write(const std::vector<uint8_t>& bytes) {
        // The socket blocks, so a write waits while the service takes nothing. An error gives a
        // result that differs from the size and so returns false.
        return SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }

    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    bool m_up = false;
    std::atomic<bool> m_done{false};
    std::thread m_writer;
};

// A Zup client that reads nothing holds up nobody: another client's STUN
// requests are answered within a second each while it sends, and the
// service ends its connection.
TEST_F(ServiceTest, AZupClientThatDoesNotReadDelaysNobody) {
    NonReadingZupClient stuck(m_service->Ports().m_zup, Certificates::Get().Ca());
    ASSERT_TRUE(stuck.IsUp());
    // 64 MiB in records of about 8000 bytes: over 8000 writes, far more than the socket buffers
    // hold.
    stuck.StartSending(64u << 20);
    // The echo has filled what the client takes (from here on the service
    // can write to it no more), or the service has already ended it.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // 2048 is half of the buffer asked for. The ASSERT after the loop repeats the condition
    // because the loop can also end at its deadline.
    while (stuck.Unread() < 2048 && !stuck.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls a socket's state, not time
    ASSERT_TRUE(stuck.Unread() >= 2048 || stuck.Done());

    // Ten requests at least, and more while the client is still sending.
    UdpPeer peer;
    // The round is part of the transaction id, so an answer from an earlier round would not carry
    // the id of this one.
    for (uint8_t round = 0; round < 40 && (round < 10 || !stuck.Done()); ++round) {
        const Stun::TTransactionId id = {round, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const auto request = Stun::EncodeBindingRequest(id);
        const auto sent = std::chrono::steady_clock::now();
        peer.SendTo(m_service->Ports().m_stun, std::vector<uint8_t>(request.begin(), request.end()));
        std::vector<uint8_t> answer;
        // Waits longer than the one second allowed, so a late answer fails as late and not as
        // lost. The cast prints the round as a number, not a character.
        ASSERT_TRUE(peer.Receive(answer, kWait)) << int(round);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1)) << int(round);
    }
    // The service ended the connection of the client that does not read.
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!stuck.Done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waits for the writer's state
    EXPECT_TRUE(stuck.Done());
    bool dropped = false;
    // Done() alone could also mean that everything was sent; the log line shows that the service
    // ended the connection, and for this reason.
    for (const std::string& line : LogLines()) dropped |= line.find("does not read") != std::string::npos;
    EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

// Whether the service closed the connection (what it sent is read and dropped).
bool ClosedByService(int fd) {
    for (;;) {
        pollfd one{fd, POLLIN, 0};
        // Each pass waits the full time anew, so the bound is on silence and not on the whole
        // call. A timeout counts as still open.
        if (poll(&one, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())) <= 0) return false;
        char chunk[4096];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        // 0 is an orderly close; a negative result, such as a reset, counts as closed too.
        if (got <= 0) return true;
    }
}

int ConnectTcp(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    // Returns the descriptor even when connect failed, and the caller has to close it. EXPECT is
    // used because the function returns a value.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    return fd;
}

// Silent TLS and Zup handshakes end after 5 s of the service's clock; a
// datagram client that did its key exchange and went quiet is forgotten
// after 30 s.
TEST_F(ServiceTest, SilentHandshakesEndAndQuietDatagramClientsAreForgotten) {
    // Both connections stay silent: no TLS hello on the first, nothing at all on the Zup port.
    const int tls = ConnectTcp(Port());
    const int zup = ConnectTcp(m_service->Ports().m_zup);
    ServiceClient quiet(Port());
    ASSERT_TRUE(quiet.Connect());

    // 4 s of the service's time is under the limit of 5 s.
    m_nowMs += 4000;
    ServiceClient served(Port());
    ASSERT_TRUE(served.Connect());  // a pass of the loop after the time moved: nothing ended yet
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("in time"), std::string::npos) << line;
    // 4000 + 1001 = 5001 ms, just past the limit.
    m_nowMs += 1001;
    EXPECT_TRUE(ClosedByService(tls));
    EXPECT_TRUE(ClosedByService(zup));
    EXPECT_TRUE(WaitForLog("TLS handshake not done in time"));
    EXPECT_TRUE(WaitForLog("no Zup HELLO in time"));
    close(tls);
    close(zup);

    // The quiet client has now been silent for 35001 ms, well over its 30 s.
    m_nowMs += 30000;
    EXPECT_TRUE(WaitForLog("quiet datagram client forgotten"));
}

TEST_F(ServiceTest, RegistrationsAnswerWithTheResultTheirAddressNames) {
    struct Case {
        std::string address;
        bool hasResult;
        int32_t code;
        std::string text;
    };
    // The part of the address before the @ asks for the outcome: result77-Blocked gives code 77
    // with the text Blocked, result18 gives 18 with no text, and an address without such a number
    // gets an answer that carries no result.
    for (const Case& c :
         {Case{"result18@example.test", true, 18, ""}, Case{"result2@example.test", true, 2, ""},
          Case{"result77-Blocked@example.test", true, 77, "Blocked"}, Case{"noresult@example.test", false, 0, ""}}) {
        SCOPED_TRACE(c.address);
        // No logon here: a registration is sent straight after the key exchange.
        ServiceClient client(Port());
        ASSERT_TRUE(client.Connect());
        Msg request;
        request.UsernameV1Present = true;
        request.UsernameV1.Username = "newcomer";
        request.PasswordV1Present = true;
        request.PasswordV1 = "newcomer-pw";
        request.UserInfoV2Present = true;
        request.UserInfoV2.Username = "newcomer";
        request.UserInfoV2.EmailAddress = c.address;
        request.ProductInfoV1Present = true;
        request.ZelInfoV1Present = true;
        request.LogonMediaInfoV1Present = true;
        request.ProcessVersionV1Present = true;
        request.ProcessVersionV1 = {CVoipSignalingTypes::procClient, 4, 1, 462};
        client.Send(request, 3);
        Msg answer;
        ASSERT_TRUE(client.ReceiveType(answer, 103));
        EXPECT_EQ(answer.ResultV1Present, c.hasResult);
        if (c.hasResult) {
            EXPECT_EQ(answer.ResultV1.ResultCode, c.code);
            EXPECT_EQ(answer.ResultV1.ResultText, c.text);
        }
    }
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("newcomer-pw"), std::string::npos) << line;
}

TEST_F(ServiceTest, PasswordChangesAndTheAutoLogonGuidAreAnswered) {
    auto client = LoggedOn("bob", "bob-test");
    struct Case {
        std::string oldPassword, newPassword;
        int32_t code, reason;
    };
    // The rows build on one another. A wrong old password gives 9 with reason 1; a right one with
    // the new password abc gives 9 with reason 0 and changes nothing, since bob-test still works
    // in the third row. The fourth row fails because the third has changed the password.
    for (const Case& c : {Case{"wrong-old", "newer-pass", 9, 1}, Case{"bob-test", "abc", 9, 0},
                          Case{"bob-test", "newer-pass", 1, 0}, Case{"bob-test", "again-pass", 9, 1}}) {
        Msg request;
        request.OldPasswordV1Present = true;
        request.OldPasswordV1 = c.oldPassword;
        request.PasswordV1Present = true;
        request.PasswordV1 = c.newPassword;
        client->Send(request, 11);
        Msg answer;
        ASSERT_TRUE(client->ReceiveType(answer, 114));
        EXPECT_EQ(answer.ResultV1.ResultCode, c.code) << c.oldPassword << "/" << c.newPassword;
        EXPECT_EQ(answer.ResultV1.ReasonCode, c.reason) << c.oldPassword << "/" << c.newPassword;
        // The answer holds what the program requires of it, or the program drops its session.
        EXPECT_TRUE(answer.CheckMandatoryIEs(false, Msg::procCallRouter)) << c.oldPassword << "/" << c.newPassword;
    }
    Msg guid;
    guid.GuidV1Present = true;
    guid.GuidV1 = "3e7f0b2b-fa13-4fdb-9794-bdd07a5c84fb";
    guid.QueryIdV1Present = true;
    guid.QueryIdV1 = 42;
    client->Send(guid, 33);
    Msg answer;
    ASSERT_TRUE(client->ReceiveType(answer, 132));
    EXPECT_EQ(answer.ResultV1.ResultCode, 1);
    EXPECT_EQ(answer.QueryIdV1, 42);
    // The new password and the GUID both let someone log on, so neither may appear in the log.
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("newer-pass"), std::string::npos) << line;
        EXPECT_EQ(line.find("3e7f0b2b"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace servicetest

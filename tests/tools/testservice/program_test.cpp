// The talmo-testservice program as the end-to-end runs start it: a child
// process that prints its ports as the first JSON line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "p2p/CallRouter.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"
#include "zup/Zup.h"

namespace servicetest {
namespace {

using Program = testsupport::SpawnedProgram;

std::string ReadAll(const fs::path& path) { return testsupport::ReadFileText(path); }

// The output's first whole line; the program prints it once its sockets are
// bound.
std::string FirstLine(const fs::path& output) { return testsupport::FirstLineOf(output, kWait); }

TEST(TestServiceProgram, PrintsItsPortsAndServesTheDefaultAccounts) {
    ASSERT_TRUE(Certificates::Get().Ready());
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    Program program;
    ASSERT_TRUE(program.Start(
        {TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key", Certificates::Get().Key()}, output));
    const std::string line = FirstLine(output);
    std::smatch ports;
    // regex_match takes the whole line, so a port that is added, missing or moved fails here. The
    // groups count from 1 in the order of the names: 1 is udp, 2 tls, 5 zup, 8 web.
    ASSERT_TRUE(
        std::regex_match(line, ports,
                         std::regex(R"(\{"event":"ports","udp":(\d+),"tls":(\d+),"stun":(\d+),"rtp":(\d+),"zup":(\d+),)"
                                    R"("bandwidth":(\d+),"wan":(\d+),"web":(\d+)\})")))
        << line;
    // UDP and TCP have separate port spaces, so both can use the same number.
    EXPECT_EQ(ports[1], ports[2]);
    EXPECT_NE(ports[5], ports[1]);  // the Zup proxy has a port of its own
    EXPECT_NE(ports[8], ports[1]);  // and so have the web pages
    const uint16_t udp = static_cast<uint16_t>(std::stoi(ports[1]));

    ServiceClient client(udp);
    ASSERT_TRUE(client.Connect());
    Msg answer;
    EXPECT_EQ(client.Logon("alice", "alice-test", answer), 1);
    // A line on standard input makes the program push a message: the user, the message type, then
    // the text up to the end of the line.
    ASSERT_TRUE(program.Write("push alice 127 hello from stdin\n"));
    Msg popup;
    ASSERT_TRUE(client.ReceiveType(popup, 127));
    EXPECT_EQ(popup.GenericTextV1, "hello from stdin");
    // Stopped before the output is read: the process has ended by then, so no line is still being
    // written.
    EXPECT_EQ(program.Stop(), 0);

    // One JSON object a line; the password is in none of them.
    std::istringstream lines(ReadAll(output));
    std::string logged;
    int count = 0;
    while (std::getline(lines, logged)) {
        ++count;
        EXPECT_EQ(logged.front(), '{');
        EXPECT_EQ(logged.back(), '}');
        EXPECT_EQ(logged.find("alice-test"), std::string::npos);
    }
    EXPECT_GE(count, 8);  // ports, 203 in and out, 1, 101, 126, 107, 110s, 127
}

// The program with no descriptor left for a connection stops accepting for
// a while instead of trying again at once (at 100 % of a CPU), says so,
// goes on serving datagrams, and takes the connection once descriptors
// are free again.
TEST(TestServiceProgram, NoDescriptorForAConnectionPausesAcceptingAndItGoesOn) {
    ASSERT_TRUE(Certificates::Get().Ready());
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    Program program;
    ASSERT_TRUE(program.Start(
        {TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key", Certificates::Get().Key()}, output));
    std::smatch ports;
    const std::string line = FirstLine(output);
    ASSERT_TRUE(std::regex_search(line, ports, std::regex(R"("udp":(\d+),"tls":(\d+))"))) << line;
    const uint16_t udp = static_cast<uint16_t>(std::stoi(ports[1]));
    const uint16_t tls = static_cast<uint16_t>(std::stoi(ports[2]));

    // The idle program's descriptors, and a limit that leaves none free
    // once as many connections as it has free numbers below it are in.
    int highest = -1, open = 0;
    // Counts the open descriptors and finds the highest number. The two differ when there are
    // gaps, and a new descriptor takes the lowest free number.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(program.Pid()) + "/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
        ++open;
    }
    ASSERT_GE(highest, 0);
    rlimit before{};
    ASSERT_EQ(prlimit(program.Pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit tight = before;
    // The limit is one above the highest number allowed, so what is open stays and only the gaps
    // can be filled. Just the soft limit is lowered; with the hard limit as it was, the old value
    // can be put back later.
    tight.rlim_cur = rlim_t(highest) + 1;
    ASSERT_EQ(prlimit(program.Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<int> clients;
    const auto connectOne = [&] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(tls);
        // Kept before the connect is tried, so the descriptor is closed at the end in any case and
        // clients.back() is the newest connection.
        clients.push_back(fd);
        // This can succeed without the program accepting: the kernel completes the connection and
        // holds it in the listening socket's queue.
        return fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    };
    // Makes one connection more than there are free numbers. With 0 to 9 and 12 open, `open` is 11
    // and `highest` 12: the numbers 10 and 11 are free under the limit of 13, and i runs from 11
    // to 13, which makes three connections.
    for (int i = open; i <= highest + 1; ++i) ASSERT_TRUE(connectOne());
    const auto said = [&] {
        return ReadAll(output).find("no descriptor for a connection: accepting pauses") != std::string::npos;
    };
    // The message comes from another process, so there is nothing to wait on but its output file.
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!said() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polls the output's state
    EXPECT_TRUE(said()) << ReadAll(output);
    // Datagrams need no descriptor for each client, so this must work while connections are held
    // back.
    ServiceClient client(udp);
    EXPECT_TRUE(client.Connect()) << "no datagram served during the pause";

    // Descriptors free again: the last connection is taken. Its bytes are no
    // TLS handshake, so the program closes it.
    ASSERT_EQ(prlimit(program.Pid(), RLIMIT_NOFILE, &before, nullptr), 0);
    const int last = clients.back();
    // The bytes wait in the kernel until the connection is accepted. MSG_NOSIGNAL turns a
    // connection that is already closed into an error here, not a SIGPIPE that would end the test
    // program.
    ASSERT_GT(send(last, "hello\n", 6, MSG_NOSIGNAL), 0);
    bool ended = false;
    // The wait starts anew for each piece that is read. If poll times out or fails, the loop ends
    // with `ended` still false.
    for (pollfd one{last, POLLIN, 0}; !ended && poll(&one, 1, int(std::chrono::milliseconds(kWait).count())) == 1;) {
        char chunk[512];
        // 0 is an orderly close and -1 a reset; both mean that the program took the connection and
        // ended it. Data only leads to another round.
        ended = recv(last, chunk, sizeof chunk, 0) <= 0;  // an alert may come before the end
    }
    EXPECT_TRUE(ended) << "the connection was not taken";
    for (int fd : clients) close(fd);
    EXPECT_EQ(program.Stop(), 0);
}

TEST(TestServiceProgram, RefusesAMalformedConfiguration) {
    TempHome home;
    // The stream is a temporary and is closed at the end of this statement, so the file is
    // complete before the program starts.
    std::ofstream(home.Path() / "bad.ini") << "[account x]\nthis is not a key\n";
    Program program;
    ASSERT_TRUE(
        program.Start({TALMO_TESTSERVICE, "--config", (home.Path() / "bad.ini").string()}, home.Path() / "out"));
    // Wait, not Stop: the program has to end by itself, with status 1.
    EXPECT_EQ(program.Wait(), 1);
}

// ------------------------------------------------------------ the Zup proxy

platform::RecursiveMutex* Framework() { return Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(); }

// The transport's settings, held in memory for one test. SetUp uses it to name the proxy before
// the transport is initialized.
class Storage final : public Zup::IZupStorage {
public:
    void Store(const std::string& name, const std::string& value) override { m_values[name] = value; }
    // A name that was never stored gives false and leaves `value` as it was.
    bool Load(const std::string& name, std::string& value) override {
        const auto found = m_values.find(name);
        if (found == m_values.end()) return false;
        value = found->second;
        return true;
    }

private:
    std::map<std::string, std::string> m_values;
};

// The transport's reports, and the connection-server session's messages
// unpacked from their envelopes.
class Kernel final : public Zup::IZup, public Zup::ConnectionServerSession::IConnectionServerSession {
public:
    // Envelopes are decoded into the router's shared envelope object, under
    // the framework mutex that the transport holds around this call.
    CCallRouter* router = nullptr;
    // The reports are kept as short texts, which WaitEvent looks for and a failed SetUp prints.
    void OnZupUp(int) override { Add("up"); }
    void OnZupDown() override { Add("down"); }
    void OnZupFailed(const std::string& reason) override { Add("failed: " + reason); }
    void OnZupProxyWantsToStop() override {}
    void OnZupNewPreferredWan(int) override {}
    void OnZupLog(const std::string&) override {}

    void OnConnectionServerMessage(uint32_t, const uint8_t* data, uint32_t length) override {
        // `router` must be set before the session can deliver anything; SetUp does so before it
        // starts the transport.
        CQuennixAndConnectionServerMessage& envelope = router->m_msgQuennixAndConnectionServerMessage;
        if (!envelope.Decode(data, length) || !envelope.m_cVoipSignalingMessage.IsPresent()) {
            // Recorded as an event, not as a frame, so TakeFrame never hands out bytes that are
            // not signalling.
            Add("not an envelope");
            return;
        }
        const auto& inner = envelope.m_cVoipSignalingMessage.m_cMessage;
        // Taken only here, after the early return: Add locks the same mutex, which is not
        // recursive, so holding it over that call would hang.
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied, because the next message is decoded into the same envelope object.
        m_frames.emplace_back(inner.GetData(), inner.GetData() + inner.GetLength());
        m_changed.notify_all();
    }
    void OnConnectionServerSessionStopped(uint32_t, uint32_t, uint32_t) override { Add("cs stopped"); }
    void OnConnectionServerSessionFailed(uint32_t, uint32_t, uint32_t) override { Add("cs failed"); }
    void OnConnectionServerStopRequest(uint32_t) override {}
    void OnConnectionServerTrace(const std::string&) override {}

    // Looks through all events so far and removes none. An event from before the call counts, and
    // a second wait for the same text returns at once.
    bool WaitEvent(const std::string& what) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, kWait,
                                  [&] { return std::find(m_events.begin(), m_events.end(), what) != m_events.end(); });
    }
    // Gives the frames out in the order they came, each one once. On a timeout it returns false
    // and `frame` is unchanged.
    bool TakeFrame(std::vector<uint8_t>& frame, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_changed.wait_for(guard, wait, [&] { return !m_frames.empty(); })) return false;
        frame = std::move(m_frames.front());
        m_frames.pop_front();
        return true;
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(what);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::deque<std::vector<uint8_t>> m_frames;
};

// CCallRouter::Init takes these callbacks. This test has no use for them: its signalling arrives
// through Kernel.
void NoLink(void*, const TRouterLinkReport&) {}
void NoData(void*, int32_t, int32_t, const uint8_t*, uint32_t, bool, uint16_t, int32_t) {}
void NoAddress(void*, const TPublicAddressResult&, int32_t, const void*) {}
void NoNat(void*, int32_t) {}
void NoInterval(void*, int32_t, uint32_t) {}

// A scripted client's frames through the router on method 2.
class ZupTransport : public Transport {
public:
    // Both are kept as references and must outlive the transport. In the test they belong to the
    // fixture, while the client that owns the transport is local to the test's body.
    ZupTransport(CCallRouter& router, Kernel& kernel) : m_router(router), m_kernel(kernel) {}
    void SendFrame(const std::vector<uint8_t>& frame) override {
        TP2PRoute route;
        // The test calls from a thread of its own, so it takes the framework mutex itself, as
        // every send in this test does.
        platform::RecursiveLock guard(*Framework());
        EXPECT_TRUE(m_router.SendMessage(frame.data(), static_cast<uint32_t>(frame.size()), false, route,
                                         CCallRouter::kServerRouteId));
    }
    bool ReceiveFrame(std::vector<uint8_t>& frame, std::chrono::milliseconds wait) override {
        // Waits without the framework mutex. The transport holds that mutex while it delivers a
        // frame, so waiting with it held would keep out the very frame that is waited for.
        return m_kernel.TakeFrame(frame, wait);
    }

private:
    CCallRouter& m_router;
    Kernel& m_kernel;
};

class EchoReceiver final : public Zup::Rtp::IRtp {
public:
    void OnRtpData(void*, uint32_t, uint16_t sequence, uint32_t timestamp, const uint8_t* payload,
                   uint32_t length) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // The payload is copied along with its numbers, since the test compares them long after
        // this call has returned.
        packets.push_back({sequence, timestamp, std::vector<uint8_t>(payload, payload + length)});
        m_changed.notify_all();
    }
    void OnRtpClosed(void*, uint32_t, uint32_t, uint32_t) override {}
    bool WaitCount(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, kWait, [&] { return packets.size() >= count; });
    }
    struct Packet {
        uint16_t sequence;
        uint32_t timestamp;
        std::vector<uint8_t> payload;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Packet> packets;
};

class ZupProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Certificates::Get().Ready()) << "openssl could not make the test certificates";
        // OpenSSL takes its default trusted authorities from this variable. It is set before the
        // transport connects, so that the proxy's test certificate can be verified, and TearDown
        // removes it for the tests that follow.
        setenv("SSL_CERT_FILE", Certificates::Get().Ca().c_str(), 1);
        output = m_home.Path() / "service.out";
        ASSERT_TRUE(m_program.Start(
            {TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key", Certificates::Get().Key()}, output));
        const std::string line = FirstLine(output);
        std::smatch ports;
        ASSERT_TRUE(std::regex_search(line, ports, std::regex(R"("zup":(\d+))"))) << line;

        // Made first, as the transport and the router are both given a bare pointer to it.
        m_timers = std::make_unique<Tav::CTimerService>(Framework());
        Zup::CZup::TOptions zupOptions;
        zupOptions.m_timers = m_timers.get();
        m_zup = std::make_unique<Zup::CZup>(zupOptions);
        // Sends the transport to the port that the program printed; in this expression group 1 is
        // the Zup port. It has to be stored before Init gets the storage.
        m_storage.Store("EnforcedProxies", "127.0.0.1:" + ports[1].str());
        ASSERT_TRUE(m_zup->Init(Framework(), 4, 1, 462, "Talmo", &m_kernel, &m_storage));
        CCallRouter::TOptions routerOptions;
        routerOptions.m_timers = m_timers.get();
        routerOptions.m_zup = m_zup.get();
        m_router = std::make_unique<CCallRouter>(routerOptions);
        // Kernel decodes into the router's envelope, so this comes before Start, after which
        // messages can arrive.
        m_kernel.router = m_router.get();
        ASSERT_TRUE(m_router->Init("talmo.test", &NoLink, &NoData, &NoAddress, &NoNat, &NoInterval, nullptr, 0, 1));
        m_router->SetConnectionMethod(CCallRouter::methodZup);

        m_zup->Start();
        // The session below is started only when the link is up. If it does not come up, the
        // events are printed, with the reason of any failure among them.
        ASSERT_TRUE(m_kernel.WaitEvent("up")) << testing::PrintToString(m_kernel.Events());
        std::string failure;
        ASSERT_TRUE(m_zup->GetConnectionServerSession().Start(nullptr, &m_kernel, failure)) << failure;
    }
    // GoogleTest calls this even when SetUp failed half way, hence the checks for null. The router
    // goes before the transport it sends through, both go before the timers they use, and the
    // program ends last so that the link is closed from this side.
    void TearDown() override {
        if (m_router) m_router->Shutdown();
        if (m_zup) m_zup->Exit();
        if (m_timers) m_timers->Stop();
        m_program.Stop();
        unsetenv("SSL_CERT_FILE");
    }

    // The order matters, as members are destroyed from the last to the first: the router and the
    // transport go before the kernel, the storage and the timers whose addresses they were given,
    // and the directory with the output goes last.
    TempHome m_home;
    fs::path output;
    Program m_program;
    std::unique_ptr<Tav::CTimerService> m_timers;
    Storage m_storage;
    Kernel m_kernel;
    std::unique_ptr<Zup::CZup> m_zup;
    std::unique_ptr<CCallRouter> m_router;
};

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

// The user notification travels in an envelope; the client hands the
// carried message on and confirms the notification by sending the envelope
// back. In a process of its own: envelopes share an encode buffer.
TEST(TestServiceProgram, UserNotificationInAnEnvelopeIsConfirmed) {
    TempHome home;
    const fs::path output = home.Path() / "service.out";
    Program program;
    ASSERT_TRUE(program.Start({TALMO_TESTSERVICE}, output));
    std::smatch ports;
    const std::string line = FirstLine(output);
    ASSERT_TRUE(std::regex_search(line, ports, std::regex(R"("udp":(\d+))"))) << line;
    ServiceClient client(static_cast<uint16_t>(std::stoi(ports[1])));
    ASSERT_TRUE(client.Connect());
    Msg answer;
    ASSERT_EQ(client.Logon("bob", "bob-test", answer), 1);

    // With "notify" in the place of a message type, the text goes out as a user notification in an
    // envelope.
    ASSERT_TRUE(program.Write("push bob notify Your voucher was added\n"));
    std::vector<uint8_t> frame;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Other messages that follow a logon may still be queued on the socket. Frames whose first
    // byte does not mark an envelope are skipped.
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(client.Socket().Receive(frame, kWait));
        if (!frame.empty() && EnvelopeRoute::IsEnvelopeFrame(frame[0])) break;
    }
    // The loop can also end by its deadline with some other frame in hand, so the last one is
    // checked again.
    ASSERT_TRUE(!frame.empty() && EnvelopeRoute::IsEnvelopeFrame(frame[0]));

    // HandleEnvelopeFrame reports through this: the carried message is kept for the client to
    // open, and the confirmation is sent to the server's UDP port from the client's own socket.
    struct Handler : EnvelopeRoute::IEnvelopeFrameHandler {
        UdpPeer* socket;
        uint16_t server;
        std::vector<uint8_t> carried;
        void OnSignalingMessage(const uint8_t* message, size_t length) override {
            carried.assign(message, message + length);
        }
        void SendFrame(const uint8_t* bytes, size_t length) override {
            socket->SendTo(server, std::vector<uint8_t>(bytes, bytes + length));
        }
    } handler;
    handler.socket = &client.Socket();
    handler.server = static_cast<uint16_t>(std::stoi(ports[1]));
    CQuennixAndConnectionServerMessage envelope;
    ASSERT_TRUE(EnvelopeRoute::HandleEnvelopeFrame(frame.data(), frame.size(), envelope, handler));
    Msg popup;
    // What the envelope carried is an ordinary signalling message, so the client that logged on
    // opens it. It has type 127, like a plain push.
    ASSERT_TRUE(client.Open(handler.carried, popup));
    EXPECT_EQ(popup.HeaderV2.MessageType, 127);
    EXPECT_EQ(popup.GenericTextV1, "Your voucher was added");

    // The confirmation shows in the log.
    bool confirmed = false;
    const auto logged = std::chrono::steady_clock::now() + kWait;
    while (!confirmed && std::chrono::steady_clock::now() < logged) {
        confirmed = ReadAll(output).find("notification confirmed") != std::string::npos;
        if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: polled
    }
    EXPECT_TRUE(confirmed);
}

}  // namespace
// The test service as Zup proxy, reached through the client's own
// transport: the router's method 2 carries the signalling in envelopes on the
// connection-server session, and an RTP session carries the echo.
TEST_F(ZupProxyTest, LogonAndAnEchoCallRunThroughTheProxy) {
    // The same scripted client as in the datagram tests; only the transport below it differs.
    ServiceClient client(std::make_unique<ZupTransport>(*m_router, m_kernel));
    ASSERT_TRUE(client.Connect()) << ReadAll(output);
    Msg answer;
    ASSERT_EQ(client.Logon("alice", "alice-test", answer), 1);

    Msg setup;
    setup.DestinationV1Present = true;
    setup.DestinationV1 = {2, "0031000"};
    setup.SourceV3Present = true;
    setup.MediaInfoV2Present = true;
    setup.MediaInfoV2.Value1 = 1;
    setup.DateTimeV1Present = true;
    setup.CallIdV1Present = true;
    setup.CallIdV1 = {false, 0x41};
    client.Send(setup, 301);
    Msg accepted;
    ASSERT_TRUE(client.ReceiveType(accepted, 302));
    ASSERT_EQ(accepted.ResultV1.ResultCode, 1);
    ASSERT_TRUE(accepted.MediaInfoV2Present);
    const auto& media = accepted.MediaInfoV2.Address1;
    const std::string address = std::to_string(media.Address[0]) + "." + std::to_string(media.Address[1]) + "." +
                                std::to_string(media.Address[2]) + "." + std::to_string(media.Address[3]);

    // The call's media as the calls send it over Zup: an RTP session to the
    // media address, numbered by the transport, reflected by the proxy.
    EchoReceiver echo;
    // SessionStart sets this. The test ends the session with Cancel and does not delete it.
    Zup::Rtp::Session::CRtpSession* session = nullptr;
    std::string error;
    ASSERT_TRUE(
        m_zup->GetRtp().SessionStart(0, address, static_cast<uint16_t>(media.Port), 8, 160, 160, &echo, session, error))
        << error;
    for (uint8_t i = 0; i < 50; ++i) {
        // Each packet is filled with a value of its own, from 0 to 49 * 5 = 245, which still fits
        // in a byte. A swapped or repeated echo would show.
        const std::vector<uint8_t> payload(160, static_cast<uint8_t>(i * 5));
        // Locked for one packet at a time, so that the transport's threads can have the mutex
        // between the sends.
        platform::RecursiveLock guard(*Framework());
        ASSERT_TRUE(session->Send(payload.data(), static_cast<uint32_t>(payload.size())));
    }
    ASSERT_TRUE(echo.WaitCount(50));
    for (uint8_t i = 0; i < 50; ++i) {
        // The echoes must come in the order sent, with the numbers the transport gave them: the
        // sequence starts at 0 and the timestamp grows by 160 a packet, so packet 3 has 480.
        EXPECT_EQ(echo.packets[i].sequence, i);
        EXPECT_EQ(echo.packets[i].timestamp, 160u * i);
        EXPECT_EQ(echo.packets[i].payload, std::vector<uint8_t>(160, static_cast<uint8_t>(i * 5)));
    }
    {
        // The session holds the address of `echo`, a local of this test, so it is cancelled before
        // that goes out of scope.
        platform::RecursiveLock guard(*Framework());
        session->Cancel();
    }

    Msg end;
    end.EndCauseV1Present = true;
    end.CallIdV1Present = true;
    // The same call id as in the setup, so that the hang-up ends that call.
    end.CallIdV1 = {false, 0x41};
    client.Send(end, 305);
    Msg ended;
    ASSERT_TRUE(client.ReceiveType(ended, 306));

    // A raw send (-2) reaches the session as it is: the service reads it as
    // a frame without an envelope and drops it; the link stays up.
    TP2PRoute route;
    const uint8_t raw[] = {0xF2};
    {
        platform::RecursiveLock guard(*Framework());
        EXPECT_TRUE(m_router->SendMessage(raw, sizeof raw, false, route, CCallRouter::kServerRawId));
    }
    // SendMessage filled in the route: the single byte was classed as a heartbeat.
    EXPECT_EQ(route.m_type, RT_HEARTBEAT);
    EXPECT_TRUE(m_zup->IsUp());
    const std::string log = ReadAll(output);
    EXPECT_NE(log.find("HELLO from Talmo"), std::string::npos);
    // The text runs over two neighbouring fields, so it finds a 301 that was logged with its
    // session right after the type.
    EXPECT_NE(log.find("\"type\":301,\"session\""), std::string::npos) << log;
}

}  // namespace servicetest

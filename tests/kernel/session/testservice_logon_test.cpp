// The kernel logs on to the local test service through the real call router
// on loopback, over UDP, over TLS and through the service's Zup proxy:
// connect, key exchange, logon, logoff; a wrong password; refused and silent
// servers and proxies and the next method. The internet test (answered by
// dnsmasq), the refused or silent web configuration and the Zup transport
// are the kernel's own.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimerService.h"
#include "kernel_test_support.h"
#include "p2p/CallRouter.h"
#include "platform/time/Clock.h"
#include "tests/kernel/session/service_program.h"
#include "tests/zup/MemoryZupStorage.h"
#include "zup/Zup.h"

namespace kernel_test {
namespace {

namespace fs = std::filesystem;
using servicetest::Certificates;
using servicetest::kRealWait;
using servicetest::ServiceProgram;

using zuptest::MemoryZupStorage;

// A TCP port on loopback (`port`, or a free one) that takes connections
// into its backlog and never says a word: a proxy or a web site that stays
// silent from the first byte.
class SilentTcpPort {
public:
    explicit SilentTcpPort(uint16_t port = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 8) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentTcpPort() {
        if (m_fd >= 0) close(m_fd);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class ServiceLogon : public ::testing::Test {
protected:
    void SetUp() override {
        // The kernel's timers run on this clock: they expire when the test says.
        scopedTicks = std::make_unique<platform::ScopedTickSource>(ticks);
        ASSERT_TRUE(Certificates::Get().Ready());
        const char* old = std::getenv("SSL_CERT_FILE");
        if (old != nullptr) m_oldCertFile = old;
        setenv("SSL_CERT_FILE", Certificates::Get().Ca().c_str(), 1);
        ASSERT_TRUE(program.Start(fs::path(std::getenv("TALMO_HOME")) / "service.out", {"--own-stun-port"}));
        timers = std::make_unique<Tav::CTimerService>(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                      clock);
        Zup::CZup::TOptions zupOptions;
        zupOptions.m_timers = timers.get();
        zupOptions.m_clock = &clock;
        zup = std::make_unique<Zup::CZup>(zupOptions);
        CCallRouter::TOptions options;
        options.m_timers = timers.get();
        options.m_zup = zup.get();
        options.m_stunPort = program.m_stun;
        options.m_tlsPort = 0;
        router = std::make_unique<CCallRouter>(options);
        // The internet test, the web configuration and this Zup transport
        // are the kernel's real ones on local peers.
        peers = std::make_unique<ConnectionPeers>(zup.get());
        ASSERT_TRUE(peers->Ready());
        kernel = std::make_unique<CKernel>(router.get(), peers->Helpers());
        kernel->SetServices(&services);
        kernel->SetRandomSource([] { return 1u; });
        // The transport finds the service's proxy among its enforced proxies.
        ASSERT_TRUE(kernel->StartZupTransport(&zupStorage));
        ASSERT_NE(program.m_zup, 0);
        UseProxy(program.m_zup);
        int32_t reason = 0, code = 0;
        ASSERT_TRUE(kernel->Init(nullptr, window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                                 WM_CLICK2CALL_NOTIFY, reason, code));
    }
    void TearDown() override {
        // The transport's threads end first: they report to the kernel.
        if (zup) zup->Exit();
        if (kernel) {
            kernel->ShutdownStep3(0, "test over");
            kernel->ShutdownStep4();
            kernel->ShutdownStep5();
            kernel->ShutdownStep6();
            kernel->ShutdownStep7();
        }
        kernel.reset();
        peers.reset();
        router.reset();
        zup.reset();
        if (timers) timers->Stop();
        if (m_oldCertFile.empty())
            unsetenv("SSL_CERT_FILE");
        else
            setenv("SSL_CERT_FILE", m_oldCertFile.c_str(), 1);
        scopedTicks.reset();
    }

    void UseProxy(uint16_t port) { zupStorage.Store(Zup::CZup::kEnforcedProxies, "127.0.0.1:" + std::to_string(port)); }
    void UseServer(const char* method, uint16_t port) {
        services.m_switches = {{method, ""}, {"server", "127.0.0.1"}, {"port", std::to_string(port)}};
    }
    // From NULL to the internet test (dnsmasq answers it); the refused web
    // configuration then lets the attempt go on to its server.
    void StartAttempt(bool logon) {
        if (logon)
            kernel->Connect();
        else
            kernel->OnTimer(tmReConnect);
    }
    // The internet test answered and the method chosen.
    bool WaitPastInternetTest() {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (kernel->GetConnectionState() == csCHECKING_INTERNET) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Connecting to the server at `port` on loopback, its address chosen.
    bool WaitForServer(uint16_t port) {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (std::chrono::steady_clock::now() < deadline) {
            uint8_t address[16] = {};
            kernel->GetServerAddress(address);
            sockaddr_in server{};
            std::memcpy(&server, address, sizeof server);
            if (kernel->GetConnectionState() == csCONNECTING && ntohs(server.sin_port) == port) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool WaitForState(EConnectionState state) {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (kernel->GetConnectionState() == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kernel->GetConnectionState() == state;
    }
    // Logged on, answering the internet test and the web configuration of
    // each attempt; a link that fails under load is tried again by the
    // kernel's own reconnection, but not more than twice.
    bool WaitForLogon() {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        int retries = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (kernel->GetConnectionState() == csLOGGED_ON) return true;
            AnswerRetry(retries);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kernel->GetConnectionState() == csLOGGED_ON;
    }
    void AnswerRetry(int& retries) {
        if (kernel->GetConnectionState() != csNULL || !kernel->IsTimerRunning(tmReConnect) || ++retries > 2) return;
        StartAttempt(false);
    }
    bool EventPosted(int32_t event) {
        for (const auto& e : kernel->TakePostedEvents())
            if (e.m_iEvent == event) return true;
        return false;
    }
    bool WaitForServiceLine(const std::string& fragment) {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (program.Log().find(fragment) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // `count` notifications of `code` reached the main window (polled: the
    // window's messages are handled on this thread).
    bool WaitForNotifications(int32_t code, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        platform::win::MSG msg;
        do {
            while (platform::win::PeekMessage(&msg, nullptr, 0, 0, 1)) platform::win::DispatchMessage(&msg);
            if (window.Notifications(code).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // The logon answer the main window got with msgLOGON_FAIL (polled: the
    // window's messages are handled on this thread).
    const Received* LogonFailure() {
        platform::win::MSG msg;
        while (platform::win::PeekMessage(&msg, nullptr, 0, 0, 1)) platform::win::DispatchMessage(&msg);
        const auto failures = window.Notifications(msgLOGON_FAIL);
        return failures.empty() ? nullptr : failures[0];
    }

    platform::FakeTickSource ticks{1000};
    std::unique_ptr<platform::ScopedTickSource> scopedTicks;
    TempHome home;
    ServiceProgram program;
    FakeServices services;
    RecordingWindow window;
    Tav::Ng::CFakeTimerClock clock;
    std::unique_ptr<Tav::CTimerService> timers;
    MemoryZupStorage zupStorage;
    std::unique_ptr<Zup::CZup> zup;
    std::unique_ptr<CCallRouter> router;
    std::unique_ptr<ConnectionPeers> peers;
    std::unique_ptr<CKernel> kernel;
    std::string m_oldCertFile;
};

struct MethodCase {
    const char* name;
    const char* switchName;
    int32_t method;
    EConnectionState connecting;  // waiting for the connect answer
    bool heartbeat;               // the kernel keeps the heartbeat itself
};
const MethodCase kMethods[] = {{"UDP", "udp", 0, csCONNECTING, true},
                               {"TLS", "tcp", 1, csCONNECTING, true},
                               {"Zup", "zup", 2, csCONNECTING_ZUP_STEP3, false}};

TEST_F(ServiceLogon, LogsOnAndOffOverEachMethod) {
    for (const auto& m : kMethods) {
        SCOPED_TRACE(m.name);
        UseServer(m.switchName, program.m_udp);
        StartAttempt(true);
        ASSERT_TRUE(WaitForLogon()) << GetConnectionStateName(kernel->GetConnectionState()) << "\n" << program.Log();
        EXPECT_EQ(kernel->GetConnectionMethod(), m.method);
        EXPECT_NE(kernel->GetSessionNumber(), 0u);
        EXPECT_EQ(kernel->IsConnectedViaZup(), m.method == 2);
        if (m.heartbeat) {
            EXPECT_TRUE(kernel->IsTimerRunning(tmHeartbeat));
            EXPECT_EQ(kernel->GetHeartbeatInterval(), 20000u);  // the service's answer: 20 s
            // The heartbeat on its timer is answered by the service.
            kernel->OnTimer(tmHeartbeat);
            ASSERT_TRUE(WaitForServiceLine("\"type\":102")) << program.Log();
            const auto deadline = std::chrono::steady_clock::now() + kRealWait;
            while (!kernel->IsHeartbeatAnswered() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(kernel->IsHeartbeatAnswered());
            EXPECT_FALSE(kernel->IsTimerRunning(tmHeartbeatResponseTimeout));
        } else {
            // The proxy heard the program's HELLO and carries the session.
            EXPECT_NE(program.Log().find("HELLO from Talmo"), std::string::npos) << program.Log();
        }

        kernel->Disconnect(0, "user logged off");
        EXPECT_EQ(kernel->GetConnectionState(), csNULL);
        EXPECT_TRUE(WaitForServiceLine("\"type\":4,")) << program.Log();
        EXPECT_FALSE(kernel->IsTimerRunning(tmReConnect));
        // The service saw no password in any line.
        EXPECT_EQ(program.Log().find("alice-test"), std::string::npos);
    }
}

TEST_F(ServiceLogon, AWrongPasswordGivesTheLogonResult) {
    for (const auto& m : kMethods) {
        SCOPED_TRACE(m.name);
        window.m_received.clear();
        services.m_password = "not-the-password";
        UseServer(m.switchName, program.m_udp);
        StartAttempt(true);
        const Received* failure = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        int retries = 0;
        while ((failure = LogonFailure()) == nullptr && std::chrono::steady_clock::now() < deadline) {
            AnswerRetry(retries);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(failure, nullptr);
        ASSERT_NE(failure->signaling, nullptr);
        EXPECT_EQ(failure->signaling->HeaderV2.MessageType, 101);
        EXPECT_NE(failure->signaling->ResultV1.ResultCode, 1);
        EXPECT_EQ(failure->signaling->ResultV1.ResultText, "Wrong user name or password");
        EXPECT_EQ(kernel->GetConnectionState(), csNULL);
        // Refused by the server: no reconnection.
        EXPECT_FALSE(kernel->IsTimerRunning(tmReConnect));
    }
}

// A service that leaves the connect or the logon message unanswered: the
// router's own watch over the silent server (on the fake clock) or the
// kernel's wait ends the attempt, and the next one is armed.
TEST_F(ServiceLogon, ASilentServerEndsEachWaitingStateInItsTimeout) {
    struct Case {
        const char* silent;
        bool connecting;   // waiting for the connect answer, else for the logon's
        bool routerWatch;  // the router's silence report ends it, else the kernel's wait
    };
    const Case cases[] = {{"all", true, true}, {"all", true, false}, {"1", false, true}, {"1", false, false}};
    int dropped = 0;
    for (const auto& m : kMethods) {
        for (const auto& c : cases) {
            // The TLS link and the Zup transport have their own pings.
            if (m.method != 0 && c.routerWatch) continue;
            const EConnectionState waiting = c.connecting ? m.connecting : csLOGGING_ON;
            SCOPED_TRACE(std::string(m.name) + " silent " + c.silent + (c.routerWatch ? " router" : " kernel"));
            ASSERT_TRUE(program.Command("silent off"));
            ASSERT_TRUE(program.Command(std::string("silent ") + c.silent));
            ++dropped;
            UseServer(m.switchName, program.m_udp);
            kernel->ResetConnectAttempts();
            StartAttempt(true);
            // The message the service left unanswered.
            const auto deadline = std::chrono::steady_clock::now() + kRealWait;
            size_t count = 0;
            do {
                const std::string log = program.Log();
                count = 0;
                for (size_t at = log.find("\"silent\"}"); at != std::string::npos; at = log.find("\"silent\"}", at + 1))
                    ++count;
                if (count >= static_cast<size_t>(dropped)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (std::chrono::steady_clock::now() < deadline);
            ASSERT_GE(count, static_cast<size_t>(dropped)) << program.Log();
            ASSERT_TRUE(WaitForState(waiting)) << GetConnectionStateName(kernel->GetConnectionState());
            EXPECT_TRUE(kernel->IsTimerRunning(tmConnectionWait));
            window.m_received.clear();
            if (c.routerWatch) {
                clock.Advance(CCallRouter::kServerSilenceMs);
                ASSERT_TRUE(clock.WaitUntilIdle());
                ASSERT_TRUE(WaitForState(csNULL));
            } else {
                kernel->OnTimer(tmConnectionWait);
                EXPECT_EQ(kernel->GetConnectionState(), csNULL);
            }
            EXPECT_TRUE(kernel->IsTimerRunning(tmReConnect));
            EXPECT_FALSE(kernel->IsTimerRunning(tmConnectionWait));
            kernel->StopTimer(tmReConnect);
        }
    }
    ASSERT_TRUE(program.Command("silent off"));
}

// Logged on over UDP, the router's NAT keep-alive goes to the server between
// heartbeats and is watched for an answer like every other send: the
// service answers it, so a client with nothing else to say keeps its
// session past the router's silence period and keeps its interval.
TEST_F(ServiceLogon, TheNatKeepAliveIsAnsweredAndTheSessionStays) {
    UseServer("udp", program.m_udp);
    StartAttempt(true);
    ASSERT_TRUE(WaitForLogon()) << program.Log();
    ASSERT_TRUE(router->IsNatKeepAliveRunning());
    // The logon's last messages (alice's three contacts online) are in, so
    // nothing but the keep-alive's answer can come from the service.
    ASSERT_TRUE(WaitForNotifications(msgCONTACT_STATUS_CHANGE, 3)) << program.Log();
    const uint32_t session = kernel->GetSessionNumber();
    const uint32_t interval = router->GetNatKeepAliveInterval();
    ASSERT_TRUE(clock.WaitUntilIdle());  // the keep-alive's time is taken before the clock moves
    clock.Advance(interval);
    ASSERT_TRUE(clock.WaitUntilIdle());
    const auto deadline = std::chrono::steady_clock::now() + kRealWait;
    while (!router->IsNatKeepAliveAnswered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(router->IsNatKeepAliveAnswered()) << program.Log();
    kernel->TakePostedEvents();
    clock.Advance(CCallRouter::kServerSilenceMs);
    ASSERT_TRUE(clock.WaitUntilIdle());
    EXPECT_FALSE(EventPosted(evSERVER_TIMEOUT));
    EXPECT_EQ(kernel->GetConnectionState(), csLOGGED_ON);
    EXPECT_EQ(kernel->GetSessionNumber(), session);
    // The next keep-alive goes at the same interval.
    clock.Advance(interval - CCallRouter::kServerSilenceMs);
    ASSERT_TRUE(clock.WaitUntilIdle());
    EXPECT_FALSE(router->IsNatKeepAliveLowered());
    EXPECT_EQ(program.Log().find("not a server frame"), std::string::npos) << program.Log();
}

// The client's messages that the server takes without an answer (a call's
// progress and end acknowledged, a hold, a tone key, its own picture's sum)
// and a user search the service leaves unanswered start no wait: the
// server's silence after them keeps the session.
TEST_F(ServiceLogon, MessagesTheServerDoesNotAnswerKeepTheSession) {
    UseServer("udp", program.m_udp);
    StartAttempt(true);
    ASSERT_TRUE(WaitForLogon()) << program.Log();
    ASSERT_TRUE(WaitForNotifications(msgCONTACT_STATUS_CHANGE, 3)) << program.Log();
    const uint32_t session = kernel->GetSessionNumber();
    const auto callMessage = [](uint16_t type) {
        CVoipSignalingMessageV2 m;
        m.HeaderV2.MessageType = type;
        m.CallIdV1Present = true;
        m.CallIdV1 = {true, 7};
        return m;
    };
    for (const uint16_t type : {303, 304, 306, 307, 308, 318, 35, 8}) {
        SCOPED_TRACE(type);
        CVoipSignalingMessageV2 m = callMessage(type);
        if (type == 318) {
            m.DtmfInfoV1Present = true;
            m.DtmfInfoV1 = {1, "5"};
        } else if (type == 35) {
            m.CallIdV1Present = false;
            m.DisplayPictureChecksumV1Present = true;
            m.DisplayPictureChecksumV1 = 1234;
        } else if (type == 8) {
            m.CallIdV1Present = false;
            m.SearchInfoV2Present = true;
            m.SearchInfoV2.SearchText = "silent";
        }
        ASSERT_TRUE(clock.WaitUntilIdle());
        kernel->TakePostedEvents();
        ASSERT_TRUE(kernel->SendSignalingMessage(m, 1, -1));
        ASSERT_TRUE(WaitForServiceLine("\"type\":" + std::to_string(type) + ",")) << program.Log();
        clock.Advance(CCallRouter::kServerSilenceMs);
        ASSERT_TRUE(clock.WaitUntilIdle());
        EXPECT_FALSE(EventPosted(evSERVER_TIMEOUT));
        ASSERT_EQ(kernel->GetConnectionState(), csLOGGED_ON);
        EXPECT_EQ(kernel->GetSessionNumber(), session);
    }
}

// UDP to a server that stays silent ends in its time-out, TLS to a port
// that refuses ends at once; each failed attempt takes the next method, and
// the third, over Zup, logs on.
TEST_F(ServiceLogon, RefusedAndSilentServersRotateTheMethod) {
    servicetest::UdpPeer silent;  // takes datagrams, answers none; no TCP listener on its port
    services.m_switches = {{"server", "127.0.0.1"}, {"port", std::to_string(silent.Port())}};
    std::vector<int32_t> methods;

    StartAttempt(true);
    ASSERT_TRUE(WaitForServer(silent.Port()));
    methods.push_back(kernel->GetConnectionMethod());
    kernel->OnTimer(tmConnectionWait);  // the wait's time-out, driven
    EXPECT_EQ(kernel->GetConnectionState(), csNULL);
    ASSERT_TRUE(kernel->IsTimerRunning(tmReConnect));

    StartAttempt(false);
    ASSERT_TRUE(WaitPastInternetTest());
    methods.push_back(kernel->GetConnectionMethod());
    ASSERT_TRUE(WaitForState(csNULL));  // the TLS connection is refused
    ASSERT_TRUE(kernel->IsTimerRunning(tmReConnect));

    // The third goes through the service's Zup proxy and logs on.
    StartAttempt(false);
    ASSERT_TRUE(WaitPastInternetTest());
    methods.push_back(kernel->GetConnectionMethod());
    EXPECT_EQ(methods, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_TRUE(WaitForLogon()) << GetConnectionStateName(kernel->GetConnectionState()) << "\n" << program.Log();
    EXPECT_EQ(kernel->GetConnectionMethod(), 2);
    kernel->Disconnect(0, "user logged off");
    EXPECT_EQ(kernel->GetConnectionState(), csNULL);

    // The next round over the real service logs on with UDP again.
    UseServer("udp", program.m_udp);
    services.m_switches.erase("udp");
    kernel->ResetConnectAttempts();
    StartAttempt(false);
    ASSERT_TRUE(WaitForLogon());
    EXPECT_EQ(kernel->GetConnectionMethod(), 0);
}

// Over Zup each waiting step ends in its time-out: the proxy that never
// answers (the kernel's wait, or the transport's own silence on the fake
// clock), the web configuration that never comes; a log-off during the first
// step cancels the attempt, and nothing of it reaches the kernel afterwards;
// one during the third closes the session.
TEST_F(ServiceLogon, EachZupStepEndsInItsTimeoutOrItsCancel) {
    enum class End { KernelWait, TransportSilence, LogOff };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"kernel's wait", End::KernelWait}, {"transport's silence", End::TransportSilence}, {"log-off", End::LogOff}};
    SilentTcpPort silent;
    ASSERT_NE(silent.Port(), 0);
    UseProxy(silent.Port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseServer("zup", program.m_udp);
        kernel->ResetConnectAttempts();
        StartAttempt(true);
        ASSERT_TRUE(WaitForState(csCONNECTING_ZUP_STEP1));
        EXPECT_TRUE(kernel->IsTimerRunning(tmConnectionWait));
        kernel->TakePostedEvents();
        switch (c.end) {
            case End::KernelWait:
                kernel->OnTimer(tmConnectionWait);
                EXPECT_EQ(kernel->GetConnectionState(), csNULL);
                EXPECT_TRUE(kernel->IsTimerRunning(tmReConnect));
                break;
            case End::TransportSilence:
                // The transport gives the silent proxy up after its periods.
                for (uint32_t i = 0; i <= Zup::CZup::kSilentPeriods + 1; ++i) {
                    clock.Advance(Zup::CZup::kPingMs);
                    ASSERT_TRUE(clock.WaitUntilIdle());
                }
                ASSERT_TRUE(WaitForState(csNULL));
                EXPECT_TRUE(EventPosted(evZUP_DOWN));
                EXPECT_TRUE(kernel->IsTimerRunning(tmReConnect));
                break;
            case End::LogOff:
                kernel->Disconnect(0, "user logged off");
                EXPECT_EQ(kernel->GetConnectionState(), csNULL);
                EXPECT_FALSE(kernel->IsTimerRunning(tmReConnect));
                break;
        }
        EXPECT_FALSE(kernel->IsTimerRunning(tmConnectionWait));
        kernel->StopTimer(tmReConnect);
        // Whatever the silent proxy's attempt would still have reported is
        // silenced: the transport's periods pass without a report.
        kernel->TakePostedEvents();
        for (uint32_t i = 0; i <= Zup::CZup::kSilentPeriods + 1; ++i) {
            clock.Advance(Zup::CZup::kPingMs);
            ASSERT_TRUE(clock.WaitUntilIdle());
        }
        EXPECT_FALSE(EventPosted(evZUP_DOWN));
        EXPECT_EQ(kernel->GetConnectionState(), csNULL);
    }

    // With the service's proxy up, a web configuration that never comes (its
    // site takes the connection and stays silent) ends the second step in
    // the kernel's wait.
    UseProxy(program.m_zup);
    kernel->ResetConnectAttempts();
    {
        SilentTcpPort silentSite(peers->WebPort());
        ASSERT_EQ(silentSite.Port(), peers->WebPort());
        StartAttempt(true);
        ASSERT_TRUE(WaitForState(csCONNECTING_ZUP_STEP2)) << program.Log();
        EXPECT_TRUE(kernel->IsConnectedViaZup());
        kernel->OnTimer(tmConnectionWait);
        EXPECT_EQ(kernel->GetConnectionState(), csNULL);
        EXPECT_TRUE(kernel->IsTimerRunning(tmReConnect));
        kernel->StopTimer(tmReConnect);
    }

    // A log-off while the connect waits in the third step closes the
    // session at the proxy; the transport stays up for the next attempt.
    ASSERT_TRUE(program.Command("silent all"));
    kernel->ResetConnectAttempts();
    StartAttempt(true);
    const auto deadline = std::chrono::steady_clock::now() + kRealWait;
    while (kernel->GetConnectionState() != csCONNECTING_ZUP_STEP3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kernel->GetConnectionState(), csCONNECTING_ZUP_STEP3);
    ASSERT_TRUE(WaitForServiceLine("\"silent\"}")) << program.Log();
    EXPECT_EQ(program.Log().find("\"dir\":\"closed\""), std::string::npos);
    kernel->Disconnect(0, "user logged off");
    EXPECT_EQ(kernel->GetConnectionState(), csNULL);
    EXPECT_TRUE(WaitForServiceLine("\"dir\":\"closed\"")) << program.Log();
    EXPECT_TRUE(kernel->IsConnectedViaZup());
    ASSERT_TRUE(program.Command("silent off"));
}

}  // namespace
}  // namespace kernel_test

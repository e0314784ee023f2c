// Kernel timers: the reconnect and re-check back-off as tables on seeded
// random numbers, and what each timer does when it expires. The kernel runs
// on the real call router on loopback, its start-up failures too.
#include <filesystem>
#include <fstream>
#include <random>

#include "framework/connections/Udp.h"
#include "framework/connections/dns/SystemDns.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/kernel/session/loopback_router.h"
#include "tests/support/Process.h"
#include "tests/support/Threads.h"

namespace kernel_test {
namespace {

class Timers : public LoopbackKernelFixture {
protected:
    void SetUp() override {
        LoopbackKernelFixture::SetUp();
        kernel.SetRandomSource([this] { return static_cast<uint32_t>(m_random()); });
    }
    std::mt19937 m_random{20261217};
};

struct BackoffCase {
    int32_t attempts;
    uint32_t low;
    uint32_t high;  // inclusive
    bool notifies;
};

TEST_F(Timers, ReconnectBackoffByAttemptCounter) {
    const BackoffCase cases[] = {
        {-1, 500, 500, false},      {0, 500, 500, false},        {1, 500, 500, false},        {2, 2500, 9999, false},
        {3, 500, 500, false},       {4, 500, 500, false},        {5, 10000, 29999, true},     {8, 30000, 59999, true},
        {11, 120000, 299000, true}, {14, 600000, 1799000, true}, {20, 600000, 1799000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts);
        for (int draw = 0; draw < 50; ++draw) {
            kernel.ResetConnectAttempts();
            for (int32_t i = -1; i < c.attempts; ++i) kernel.CountConnectAttempt();
            window.m_received.clear();
            kernel.StartTimer(tmReConnect);
            const uint32_t delay = kernel.GetLastTimerDelay(tmReConnect);
            EXPECT_GE(delay, c.low);
            EXPECT_LE(delay, c.high);
            EXPECT_TRUE(kernel.IsTimerRunning(tmReConnect));
            const auto relogin = window.Notifications(msgShowReloginDlg);
            ASSERT_EQ(relogin.size(), c.notifies ? 1u : 0u);
            if (c.notifies) {
                EXPECT_EQ(relogin[0]->lParam, static_cast<LPARAM>(delay));
            }
        }
    }
}

TEST_F(Timers, ReCheckInternetBackoffByCount) {
    for (uint32_t n = 1; n <= 45; ++n) {
        SCOPED_TRACE(n);
        window.m_received.clear();
        kernel.StartTimer(tmReCheckInternet);
        const uint32_t delay = kernel.GetLastTimerDelay(tmReCheckInternet);
        EXPECT_EQ(kernel.GetReCheckInternetCounter(), n);
        const size_t notified = window.Notifications(msgShowReloginDlg).size();
        if (n > 40) {
            EXPECT_GE(delay, 120000u);
            EXPECT_LE(delay, 299000u);
            EXPECT_EQ(notified, 1u);
        } else if (n > 20) {
            EXPECT_GE(delay, 30000u);
            EXPECT_LE(delay, 59999u);
            EXPECT_EQ(notified, 1u);
        } else {
            EXPECT_GE(delay, 2500u);
            EXPECT_LE(delay, 9999u);
            EXPECT_EQ(notified, 0u);
        }
    }
}

TEST_F(Timers, FixedPeriodsAndExpiry) {
    struct Case {
        int32_t timer;
        uint32_t delay;
        int32_t event;  // -1: none
    };
    const Case cases[] = {
        {tmHeartbeatResponseTimeout, 60000, evSERVER_TIMEOUT},
        {tmTest, 5000, evSERVER_TIMEOUT},
        {tmZupProxyWantsToStop, 60000, evZUP_PROXY_WANTS_TO_STOP},
        {tmReConnect, 500, evCONNECT},
        {tmHeartbeat, 10000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(GetKernelTimerName(c.timer));
        kernel.StartTimer(c.timer);
        EXPECT_EQ(kernel.GetLastTimerDelay(c.timer), c.delay);
        EXPECT_TRUE(kernel.IsTimerRunning(c.timer));
        kernel.OnTimer(c.timer);
        const auto events = Events();
        if (c.event >= 0) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], c.event);
        }
        kernel.StopTimer(c.timer);
        EXPECT_FALSE(kernel.IsTimerRunning(c.timer));
    }
    // LogoffTimeout has no period: starting it does nothing.
    kernel.StartTimer(tmLogoffTimeout);
    EXPECT_FALSE(kernel.IsTimerRunning(tmLogoffTimeout));
}

TEST_F(Timers, HeartbeatSendsOnlyWhenTheLastOneWasAnswered) {
    LogOn();
    kernel.OnTimer(tmHeartbeat);
    const auto& sent = router.SentSoFar();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.HeaderV2.MessageType, 2);
    EXPECT_TRUE(kernel.IsTimerRunning(tmHeartbeatResponseTimeout));
    EXPECT_FALSE(kernel.IsHeartbeatAnswered());
    kernel.OnTimer(tmHeartbeat);
    EXPECT_EQ(router.SentSoFar().size(), 1u);
    // The answer, even while the dispatcher drops it, stops the response time-out.
    kernel.SetConnectionState(csNULL);
    kernel.RouteIncomingMessage(-1, ServerMessage(102));
    EXPECT_TRUE(kernel.IsHeartbeatAnswered());
    EXPECT_FALSE(kernel.IsTimerRunning(tmHeartbeatResponseTimeout));
}

TEST_F(Timers, HeartbeatAnswerSetsTheInterval) {
    LogOn();
    struct Case {
        int unit;
        uint32_t value;
        uint32_t expected;
    };
    const Case cases[] = {{9, 5, 15000}, {3, 30, 30000}, {2, 0, 30000}, {4, 2, 120000}, {2, 7000, 7000}};
    for (const auto& c : cases) {
        Msg m = ServerMessage(102);
        m.HeartbeatIntervalV1Present = true;
        m.HeartbeatIntervalV1.Unit = static_cast<ETimeUnit>(c.unit);
        m.HeartbeatIntervalV1.Interval = c.value;
        kernel.DispatchServerMessage(m);
        EXPECT_EQ(kernel.GetHeartbeatInterval(), c.expected) << c.unit << " " << c.value;
    }
}

TEST(KernelLifetime, StopTimerBeforeInitAndRouterFailure) {
    // The router's socket cannot open: its port is taken (and its listener
    // gives up without waiting to try again).
    p2ptest::PlainUdp taken;
    LoopbackRouter router;
    router.Router().SetP2PPort(taken.Port());
    Tav::Ng::Connections::Udp::CUdpListener::SetRetryWaitMs(0);
    CKernel kernel{router.Route()};
    kernel.StopTimer(tmReConnect);
    EXPECT_FALSE(kernel.IsInitialised());
    int32_t reason = 0, code = 0;
    EXPECT_FALSE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
    Tav::Ng::Connections::Udp::CUdpListener::SetRetryWaitMs(5000);
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(kernel.IsInitialised());
    EXPECT_EQ(&CKernel::GetInstance(), &CKernel::GetInstance());
}

// Waits until `done` holds (the kernel's worker threads), with a deadline.
template <typename Predicate>
bool WaitUntil(Predicate done) {
    return testsupport::PollUntil(done, std::chrono::seconds(20));
}

Tav::Ng::Dns::_Private::IDnsApi* NoSystemResolver() { return nullptr; }

// Init starts the resolver of the connection server's names after the
// router, and shut-down step two stops it. A resolver that cannot start
// fails Init and takes the router Init started down again, so that the next
// Init finds everything as the first did.
TEST(KernelLifetime, ResolverStartsWithInitAndStopsInStepTwo) {
    TempHome home;
    LoopbackRouter router;
    ConnectionPeers peers(nullptr, {"--address=/udp.connectionserver." + GetProductDomain() + "/127.0.0.1"});
    ASSERT_TRUE(peers.Ready());
    CKernel kernel{router.Route(), peers.Helpers()};
    int32_t reason = 0, code = 0;
    {
        // No system resolver to load.
        const auto previous = Tav::Ng::Dns::_Private::SetDnsApiLoader(&NoSystemResolver);
        EXPECT_FALSE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
        Tav::Ng::Dns::_Private::SetDnsApiLoader(previous);
        EXPECT_EQ(reason, 2);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(kernel.IsInitialised());
        EXPECT_FALSE(router.Router().IsInitialised());
        EXPECT_TRUE(testsupport::WaitForThreadsNamed("DnsResolver", 0));
        kernel.ShutdownStep2();  // not initialised: nothing to stop
    }
    ASSERT_TRUE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
    EXPECT_EQ(reason, -1);
    ASSERT_TRUE(router.KernelStarted());
    // The resolver answers this kernel: the server's name over UDP, from
    // dnsmasq. (Its worker runs while it has work, so whether a thread
    // exists between the requests says nothing.)
    kernel.SetConnectionState(csCONNECTING);
    kernel.TakePostedEvents();
    kernel.PostConnectionEvent(evCONFIG_FAILED);
    std::vector<int32_t> events;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& e : kernel.TakePostedEvents()) events.push_back(e.m_iEvent);
        return std::find(events.begin(), events.end(), evADDRESS_OK) != events.end();
    }));
    uint8_t address[16] = {};
    kernel.GetServerAddress(address);
    sockaddr_in server{};
    std::memcpy(&server, address, sizeof server);
    EXPECT_EQ(ntohl(server.sin_addr.s_addr), INADDR_LOOPBACK);
    kernel.ShutdownStep2();
    EXPECT_TRUE(testsupport::WaitForThreadsNamed("DnsResolver", 0));
    kernel.ShutdownStep4();
    kernel.ShutdownStep5();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
}

// A signalling cipher that cannot start fails Init with reason 3 and takes
// down what Init had started: the kernel is not left initialised, the router
// and the resolver are stopped, and an Init once the key store is usable
// again starts them as the first one would.
TEST(KernelLifetime, ACipherThatCannotStartLeavesNothingRunning) {
    TempHome home;
    LoopbackRouter router;
    ConnectionPeers peers(nullptr, {"--address=/udp.connectionserver." + GetProductDomain() + "/127.0.0.1"});
    ASSERT_TRUE(peers.Ready());
    CKernel kernel{router.Route(), peers.Helpers()};
    // The key container's folder (the router's peer made it) is taken by a
    // file for a while.
    const std::string container = platform::registry::StoreFolder() + "/keys/N4B Mmlaeae";
    const std::string aside = container + ".aside";
    std::error_code error;
    std::filesystem::rename(container, aside, error);
    ASSERT_TRUE((std::ofstream(container) << "not a folder").good());
    int32_t reason = 0, code = 0;
    EXPECT_FALSE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
    EXPECT_EQ(reason, 3);
    EXPECT_FALSE(kernel.IsInitialised());
    EXPECT_FALSE(router.Router().IsInitialised());
    EXPECT_TRUE(testsupport::WaitForThreadsNamed("DnsResolver", 0));

    std::filesystem::remove(container);
    if (!error) std::filesystem::rename(aside, container);
    ASSERT_TRUE(kernel.Init(nullptr, nullptr, WM_KERNEL_NOTIFY, 0, 0, 0, reason, code));
    EXPECT_EQ(reason, -1);
    EXPECT_TRUE(kernel.IsInitialised());
    ASSERT_TRUE(router.KernelStarted());
    kernel.ShutdownStep2();
    kernel.ShutdownStep4();
    kernel.ShutdownStep5();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
}

TEST_F(Timers, LogonOffersTheCodecsInThePreferredOrder) {
    FakeServices services;
    kernel.SetServices(&services);
    struct Case {
        int32_t preference;
        std::array<int32_t, 5> codecs;
    };
    const Case cases[] = {{0, {4, 9, 10, 3, 1}}, {1, {4, 10, 3, 9, 1}}, {2, {4, 9, 10, 3, 1}}};
    for (const Case& c : cases) {
        kernel.SetMediaPreference(c.preference);
        const size_t before = router.SentSoFar().size();
        kernel.SendLogon(false);
        const auto& sent = router.SentSoFar();
        ASSERT_EQ(sent.size(), before + 1);
        const Msg& logon = sent.back().message;
        ASSERT_TRUE(logon.LogonMediaInfoV1Present) << c.preference;
        EXPECT_EQ(logon.LogonMediaInfoV1.CodecCount, 4u);
        EXPECT_EQ(logon.LogonMediaInfoV1.Codecs, c.codecs) << c.preference;
        EXPECT_EQ(logon.LogonMediaInfoV1.Flags, (std::array<bool, 4>{true, true, true, false}));
    }
    kernel.SetServices(nullptr);
}

}  // namespace
}  // namespace kernel_test

namespace kernel_test {
namespace {

using Reports = LoopbackKernelFixture;

TEST_F(Reports, TransportHeartbeatIntervalReports) {
    LogOn();
    struct Case {
        int32_t kind;
        uint32_t value;
        uint32_t expected;
        std::vector<int32_t> sent;  // message types
    };
    const std::vector<Case> cases = {
        {6, 5000, 10000, {}},        // kind 6 only raises
        {6, 20000, 20000, {2}},      // raised: a heartbeat carries it
        {7, 20000, 20000, {20}},     // unchanged: only the interval report
        {7, 15000, 15000, {2, 20}},  // set, then reported
        {5, 90000, 15000, {}},       // other kinds are ignored
    };
    for (const auto& c : cases) {
        const size_t before = router.SentSoFar().size();
        kernel.OnHeartbeatIntervalReport(c.kind, c.value);
        EXPECT_EQ(kernel.GetHeartbeatInterval(), c.expected) << c.kind << " " << c.value;
        std::vector<int32_t> types;
        const auto& sent = router.SentSoFar();
        for (size_t i = before; i < sent.size(); ++i) {
            const auto& s = sent[i];
            types.push_back(s.message.HeaderV2.MessageType);
            // The heartbeat tells the server whole seconds, the report milliseconds.
            const bool heartbeat = s.message.HeaderV2.MessageType == 2;
            EXPECT_EQ(s.message.HeartbeatIntervalV1.Unit, heartbeat ? 3 : 2);
            EXPECT_EQ(s.message.HeartbeatIntervalV1.Interval, heartbeat ? c.expected / 1000 : c.expected);
        }
        EXPECT_EQ(types, c.sent) << c.kind << " " << c.value;
    }
}

TEST_F(Reports, AddressAndWebConfiguration) {
    uint8_t address[16] = {2, 0, 0x13, 0xC4, 127, 0, 0, 1};
    kernel.OnAddressResolved("cs.example", address, 0);
    kernel.OnAddressResolved("cs.example", address, 7);
    uint8_t stored[16] = {};
    kernel.GetServerAddress(stored);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 16), std::vector<uint8_t>(address, address + 16));
    kernel.OnAddressResolved("cs.example", nullptr, 1);
    kernel.OnWebConfigLoaded();
    kernel.OnWebConfigChanged();
    kernel.OnWebConfigFailed();
    EXPECT_EQ(Events(), (std::vector<int32_t>{evADDRESS_OK, evADDRESS_FAIL, evCONFIG_LOADED, evCONFIG_FAILED}));
    size_t changed = 0;
    for (const auto& r : window.m_received) changed += r.message == WM_WEBCONFIG_CHANGED ? 1 : 0;
    EXPECT_EQ(changed, 2u);
}

}  // namespace
}  // namespace kernel_test

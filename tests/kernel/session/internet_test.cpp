// The internet test against dnsmasq on loopback: an answer for the pool name
// is OK, NXDOMAIN and a silent server are not.
#include <atomic>

#include "framework/connections/dns/DnsQuery.h"
#include "kernel/session/InternetTest.h"
#include "kernel_test_support.h"
#include "tests/framework/connections/dns_test_support.cpp"

namespace kernel_test {
namespace {

// Runs the internet test on a real DNS query service whose system server is replaced by a local
// one, and checks which verdict comes back. The listener stores the request, the context and a
// count for each verdict, then signals, so a test waits on the signal before it reads them. One
// case goes through the kernel and polls its posted events instead, and one cancels the request
// and expects no verdict.
class Listener final : public IInternetTest {
public:
    void OnInternetOk(void* request, uint32_t context) override { Record(request, context, true); }
    void OnInternetNotOk(void* request, uint32_t context) override { Record(request, context, false); }
    void Record(void* request, uint32_t context, bool ok) {
        m_request = request;
        m_context = context;
        ok ? ++m_ok : ++m_notOk;
        // Set last: a waiter that wakes here reads the plain request and context fields, which
        // must already be written.
        m_done.Set();
    }
    dns_test::Signal m_done;
    std::atomic<int> m_ok{0}, m_notOk{0};
    void* m_request = nullptr;
    uint32_t m_context = 0;
};

class InternetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.Start(&Tav::Ng::Dns::GetFrameworkLockObject())); }
    void TearDown() override { service.Stop(); }
    // Runs one test against `server` and waits for its answer.
    void RunAgainst(const std::string& server, Listener& listener) {
        auto settings = dns_test::SafeSettings();
        settings.systemServers = std::vector<std::string>{server};
        // Stays in scope until the answer has arrived, so the replaced server holds for the whole
        // request.
        dns_test::ScopedSettings scoped(settings);
        void* request = nullptr;
        // 77 is an arbitrary context; the listener must get it back unchanged, along with the
        // request handle.
        ASSERT_TRUE(test.Start(&listener, 77, request));
        ASSERT_TRUE(listener.m_done.Wait(60000));
        EXPECT_EQ(listener.m_request, request);
        EXPECT_EQ(listener.m_context, 77u);
    }
    // Declared before `test`, which keeps its address: members are built in this order and
    // destroyed in reverse.
    Tav::Ng::DnsOld::CDnsQuery service;
    CInternetTest test{&service};
};

TEST_F(InternetTest, AnAnswerIsOk) {
    dns_test::Dnsmasq dnsmasq({"--address=/pool.ntp.org/192.0.2.7"});
    ASSERT_TRUE(dnsmasq.IsRunning());
    Listener listener;
    RunAgainst(dnsmasq.GetServer(), listener);
    EXPECT_EQ(listener.m_ok, 1);
    EXPECT_EQ(listener.m_notOk, 0);
}

TEST_F(InternetTest, NxdomainIsNotOk) {
    // With no address after the name, dnsmasq answers NXDOMAIN for it.
    dns_test::Dnsmasq dnsmasq({"--address=/pool.ntp.org/", "--address=/other.test/192.0.2.8"});
    ASSERT_TRUE(dnsmasq.IsRunning());
    ASSERT_TRUE(dns_test::Dig(dnsmasq.GetPort(), "pool.ntp.org", "A").empty());
    Listener listener;
    RunAgainst(dnsmasq.GetServer(), listener);
    EXPECT_EQ(listener.m_ok, 0);
    EXPECT_EQ(listener.m_notOk, 1);
}

TEST_F(InternetTest, SilenceIsNotOk) {
    dns_test::SilentUdpServer silent;
    Listener listener;
    RunAgainst(silent.GetServer(), listener);
    EXPECT_EQ(listener.m_ok, 0);
    EXPECT_EQ(listener.m_notOk, 1);
}

TEST_F(InternetTest, TheKernelTurnsTheAnswerIntoAnEvent) {
    dns_test::Dnsmasq dnsmasq({"--address=/pool.ntp.org/192.0.2.7"});
    auto settings = dns_test::SafeSettings();
    settings.systemServers = std::vector<std::string>{dnsmasq.GetServer()};
    dns_test::ScopedSettings scoped(settings);
    CKernel kernel;  // not started: the internet test needs no router
    ASSERT_TRUE(kernel.StartInternetTest(test));
    std::vector<CKernel::TPostedEvent> events;
    // At most 6000 waits of 10 ms, about 60 seconds; the loop ends at the first batch that holds
    // an event.
    for (int i = 0; i < 6000 && events.empty(); ++i) {
        events = kernel.TakePostedEvents();
        if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_iEvent, evINTERNET_OK);
}

TEST_F(InternetTest, CancelledTestIsNeverAnswered) {
    dns_test::SilentUdpServer silent;
    auto settings = dns_test::SafeSettings();
    settings.systemServers = std::vector<std::string>{silent.GetServer()};
    dns_test::ScopedSettings scoped(settings);
    Listener listener;
    void* request = nullptr;
    ASSERT_TRUE(test.Start(&listener, 1, request));
    test.Cancel(request);
    // Stopped here, not just in TearDown, because the listener is a local and is gone by then. The
    // counts are read only after the stop.
    service.Stop();
    EXPECT_EQ(listener.m_ok + listener.m_notOk, 0);
}

}  // namespace
}  // namespace kernel_test

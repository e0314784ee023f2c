// The DNS wrapper: its attempts one after the other (system servers and the
// public resolver over UDP, then over TCP, then the web page), one report,
// and cancelling. Time-outs run on fake timers; every server is on loopback.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dns_test_support.h"
#include "framework/connections/dns/Dns.h"
#include "framework/connections/dns/DnsWrapper.h"
#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"

namespace {

using namespace dns_test;
using Tav::Ng::Dns::CDnsSettings;
using Tav::Ng::Dns::EQueryType;
using Strings = std::vector<std::string>;
using Wrapper = Dns::_Private::CDnsWrapper;

// Collects what a wrapper reports, so that a test can start a look-up, drive it and then check its
// ending. The fixture below points the wrapper at loopback servers and replaces its timers; a test
// creates the wrapper, moves the fake clock past the UDP attempts where needed, and waits on
// `done`. Reports may arrive on another thread, so results are read only after that wait. A
// cancelled look-up is checked the other way round: `done` must stay unset.
class User final : public Dns::IDnsWrapper {
public:
    void OnResolved(Wrapper* wrapper, void* context, const Strings& answers) override {
        Record(wrapper, context, true, answers, "");
    }
    void OnFailed(Wrapper* wrapper, void* context, const std::string& text) override {
        Record(wrapper, context, false, {}, text);
    }

    std::mutex lock;
    Signal done;
    int reports = 0;
    Wrapper* wrapper = nullptr;
    void* context = nullptr;
    bool ok = false;
    Strings answers;
    std::string text;

private:
    void Record(Wrapper* w, void* c, bool resolved, const Strings& a, const std::string& t) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Counted rather than flagged, so that a second report shows up as 2.
            ++reports;
            wrapper = w;
            context = c;
            ok = resolved;
            answers = a;
            text = t;
        }
        // Set last, after every field is written: a test woken by it reads the results without
        // taking the lock.
        done.Set();
    }
};

// The process's web request session, running on the framework's lock as
// the kernel starts it.
struct RunningWebSession {
    RunningWebSession() {
        Tav::CWebRequestSession::GetInstance().Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                    nullptr);
    }
    ~RunningWebSession() { Tav::CWebRequestSession::GetInstance().Exit(20000); }
};

class DnsWrapper : public ::testing::Test {
protected:
    // Declared first, so it starts before the other members and exits after they are gone.
    RunningWebSession webSession;
    // System servers and public resolver: a silent UDP port (UDP) that is
    // closed for TCP; the page: a loopback HTTP server.
    void UseServers(const std::string& system, const std::string& publicResolver, const std::string& page) {
        CDnsSettings settings = SafeSettings();
        settings.systemServers = {system};
        settings.publicResolver = publicResolver;
        settings.webPage = page;
        // The old settings must go first. Assigning directly would build the new ScopedSettings
        // and then destroy the old one, whose destructor would put the safe settings back over the
        // new ones.
        scoped.reset();
        scoped = std::make_unique<ScopedSettings>(settings);
    }
    // Runs the two UDP attempts down to their time-outs, each once its
    // query has reached the silent server.
    void ExpireUdpAttempts(Wrapper* wrapper) {
        SilentUdpServer::Datagram query;
        EXPECT_EQ(State(wrapper), Wrapper::stSystemUdp);
        // The same silent socket stands for both servers, so each attempt delivers its query here.
        // Waiting for it shows that the attempt has really been sent before its time runs out.
        ASSERT_TRUE(silent.Receive(query));
        // Timers fire on this thread inside Advance, so the next state can be checked as soon as
        // it returns. Both attempts take 6000 ms of fake time and no real waiting.
        timers.Advance(3000);
        EXPECT_EQ(State(wrapper), Wrapper::stPublicUdp);
        ASSERT_TRUE(silent.Receive(query));
        timers.Advance(3000);
    }
    static Wrapper::EState State(Wrapper* wrapper) {
        // Attempts move on under the framework lock, also from other threads, so the state is read
        // under it too.
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return wrapper->GetState();
    }
    // Runs while the fixture's members still exist: whether a look-up reported or was cancelled,
    // it may leave no DNS request behind.
    void TearDown() override { EXPECT_EQ(Tav::Ng::Dns::GetRequestCount(), 0u); }

    FakeTimers timers;
    SilentUdpServer silent;
    User user;
    // Only its address matters: it must come back unchanged in the report.
    int context = 0;
    std::unique_ptr<ScopedSettings> scoped;
};

TEST_F(DnsWrapper, AddressFromTheWebPageAfterFourFailedAttempts) {
    HttpServer web(200, "ADDRESS=10.0.0.1\r\naddress=10.0.0.3\r\nNAME=x\r\nADDRESS=10.0.0.2\r\n");
    UseServers(silent.GetServer(), silent.GetServer(), web.GetPage());
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &user, &context, wrapper);
    ASSERT_NE(wrapper, nullptr);
    ExpireUdpAttempts(wrapper);
    // Both TCP attempts meet a closed port, then the page answers.
    ASSERT_TRUE(user.done.Wait());
    EXPECT_TRUE(user.ok) << user.text;
    EXPECT_EQ(user.answers, (Strings{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(user.wrapper, wrapper);
    EXPECT_EQ(user.context, &context);
    EXPECT_EQ(user.reports, 1);
    EXPECT_EQ(web.GetTargets(), (Strings{"/dnsserver.aspx?dnsrequest=host.test"}));
}

TEST_F(DnsWrapper, ReverseAsksThePageWithTheDottedAddress) {
    HttpServer web(200, "NAME=h.test\nADDRESS=10.0.0.1\n");
    UseServers(silent.GetServer(), silent.GetServer(), web.GetPage());
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("10.1.2.3", Tav::Ng::Dns::qtReverse, &user, nullptr, wrapper);
    ExpireUdpAttempts(wrapper);
    ASSERT_TRUE(user.done.Wait());
    EXPECT_TRUE(user.ok) << user.text;
    EXPECT_EQ(user.answers, (Strings{"h.test"}));
    EXPECT_EQ(web.GetTargets(), (Strings{"/dnsserver.aspx?dnsrequest=10.1.2.3"}));
}

TEST_F(DnsWrapper, TextStartsOverTcpAndNeverAsksThePage) {
    HttpServer web(200, "TEXT=never\n");
    UseServers(kClosedServer, kClosedServer, web.GetPage());
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("txt.test", Tav::Ng::Dns::qtText, &user, nullptr, wrapper);
    ASSERT_TRUE(user.done.Wait());
    EXPECT_FALSE(user.ok);
    EXPECT_EQ(user.text, "No response received");
    EXPECT_TRUE(web.GetTargets().empty());
    // The clock was never moved, so the failure came from the refused connections and not from a
    // time-out.
    EXPECT_EQ(timers.Now(), 0u);
}

TEST_F(DnsWrapper, MailExchangeFailsWithTheLastDnsText) {
    // Nothing listens at the page's address either, yet the report must carry the DNS text and not
    // one about HTTP.
    UseServers(silent.GetServer(), silent.GetServer(), "http://127.0.0.1:1/dnsserver.aspx");
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("mail.test", Tav::Ng::Dns::qtMailExchange, &user, nullptr, wrapper);
    ExpireUdpAttempts(wrapper);
    ASSERT_TRUE(user.done.Wait());
    EXPECT_FALSE(user.ok);
    EXPECT_EQ(user.text, "No response received");
}

// The 404 body holds a usable address, which the status must overrule; the 200 body has only a
// lower-case key and so counts as no answer.
TEST_F(DnsWrapper, WebPageEndings) {
    struct Case {
        int status;
        const char* body;
        const char* text;
    } cases[] = {
        {404, "ADDRESS=10.0.0.1\n", "Http result is not ok (result: 404)"},
        {200, "address=10.0.0.1\n", "The name-resolution page gave no answer"},
    };
    for (const Case& c : cases) {
        HttpServer web(c.status, c.body);
        UseServers(silent.GetServer(), silent.GetServer(), web.GetPage());
        // A new User each round, since `done` and `reports` would carry over from the round
        // before.
        User one;
        Wrapper* wrapper = nullptr;
        Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &one, nullptr, wrapper);
        ExpireUdpAttempts(wrapper);
        ASSERT_TRUE(one.done.Wait());
        EXPECT_FALSE(one.ok);
        EXPECT_EQ(one.text, c.text);
        EXPECT_EQ(one.reports, 1);
    }
}

TEST_F(DnsWrapper, FirstAttemptAnswers) {
    Dnsmasq server({"--address=/host.test/10.1.2.3"});
    ASSERT_TRUE(server.IsRunning()) << server.GetLog();
    // Only the system server can answer here, so a success proves that the first attempt was
    // enough.
    UseServers(server.GetServer(), kClosedServer, kClosedServer);
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &user, nullptr, wrapper);
    ASSERT_TRUE(user.done.Wait());
    EXPECT_TRUE(user.ok) << user.text;
    EXPECT_EQ(user.answers, (Strings{"10.1.2.3"}));
    EXPECT_EQ(timers.Now(), 0u);
}

TEST_F(DnsWrapper, NameIsEscapedForThePage) {
    HttpServer web(200, "ADDRESS=10.0.0.1\n");
    UseServers(silent.GetServer(), silent.GetServer(), web.GetPage());
    Wrapper* wrapper = nullptr;
    // Unescaped, the & would start a second dnsrequest parameter and the # would cut off the rest
    // as a fragment. They become %26 and %23, and the = becomes %3D.
    Dns::CreateDnsWrapper("x&dnsrequest=evil.test#", Tav::Ng::Dns::qtAddress, &user, nullptr, wrapper);
    EXPECT_EQ(wrapper->BuildWebUrl(), web.GetPage() + "?dnsrequest=x%26dnsrequest%3Devil.test%23");
    ExpireUdpAttempts(wrapper);
    ASSERT_TRUE(user.done.Wait());
    EXPECT_EQ(web.GetTargets(), (Strings{"/dnsserver.aspx?dnsrequest=x%26dnsrequest%3Devil.test%23"}));

    // Without a page of its own the wrapper asks over https.
    UseServers(silent.GetServer(), silent.GetServer(), "");
    User other;
    Dns::CreateDnsWrapper("a.test", Tav::Ng::Dns::qtAddress, &other, nullptr, wrapper);
    EXPECT_EQ(wrapper->BuildWebUrl(), "https://www.svc.test/dnsserver.aspx?dnsrequest=a.test");
    // Cancelled while the first attempt still waits on the silent server, so the https page is
    // never requested.
    Dns::CancelDnsWrapper(wrapper);
}

TEST_F(DnsWrapper, CancelWhileAskingDnsServersEndsWithoutReport) {
    UseServers(silent.GetServer(), silent.GetServer(), kClosedServer);
    // With 0 steps the cancel meets the system server's attempt, with 1 step the public
    // resolver's.
    for (int steps = 0; steps <= 1; ++steps) {
        User one;
        Wrapper* wrapper = nullptr;
        Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &one, nullptr, wrapper);
        SilentUdpServer::Datagram query;
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(silent.Receive(query));
            timers.Advance(3000);
        }
        Dns::CancelDnsWrapper(wrapper);
        EXPECT_EQ(Tav::Ng::Dns::GetRequestCount(), 0u);
        EXPECT_EQ(timers.GetCount(), 0u);
        // Longer than both 3000 ms time-outs together, so a timer left behind would fire now and
        // show up as a report.
        timers.Advance(10000);
        EXPECT_FALSE(one.done.Wait(100));
    }
}

TEST_F(DnsWrapper, CancelWhileThePageIsAskedEndsWithoutReport) {
    // A page that answers only when the test lets it.
    Signal asked, answer;
    // The signals are declared before the page, so they outlive the session thread that uses them.
    TcpServer page([&](int socket) {
        char buffer[1024];
        recv(socket, buffer, sizeof buffer, 0);
        asked.Set();
        answer.Wait();
        // The length is exact: 8 for "ADDRESS=", 8 for the address and 1 for the newline make 17.
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 17\r\n\r\nADDRESS=10.0.0.1\n";
        WriteAll(socket, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    });
    UseServers(silent.GetServer(), silent.GetServer(),
               "http://127.0.0.1:" + std::to_string(page.GetPort()) + "/dnsserver.aspx");
    Wrapper* wrapper = nullptr;
    Dns::CreateDnsWrapper("host.test", Tav::Ng::Dns::qtAddress, &user, nullptr, wrapper);
    ExpireUdpAttempts(wrapper);
    ASSERT_TRUE(asked.Wait());
    EXPECT_EQ(State(wrapper), Wrapper::stWeb);
    // The order matters: the page is let go only after the cancel, so a valid answer arrives for a
    // wrapper that must no longer report.
    Dns::CancelDnsWrapper(wrapper);
    answer.Set();
    EXPECT_FALSE(user.done.Wait(300));
}

}  // namespace

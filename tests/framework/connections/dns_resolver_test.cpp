// The resolver service: names inside the service's domain through the
// system resolver (dnsmasq), the service's own DNS server and the web page;
// ports carried by canonical names; the choice among the entries; the
// worker with its callbacks and generations.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dns_fake_api.h"
#include "dns_test_support.h"
#include "framework/connections/dns/DnsResolver.h"
#include "framework/connections/dns/SystemDns.h"
#include "framework/core/sync/Synchronization.h"
#include "tests/support/Threads.h"

// This file's names, apart from those of the files compiled in its batch.
namespace dns_resolver_test {

namespace {

using namespace dns_test;
using namespace Tav::Ng::Dns;
using namespace Tav::Ng::Dns::_Private;
using Strings = std::vector<std::string>;

// Gives "address:port" with the port turned back to host order, so one string comparison checks
// both parts of an endpoint.
std::string Text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Keeps the order of the entries; a test that compares with a fixed list has to sort the texts
// first.
Strings Texts(const std::vector<sockaddr_in>& entries) {
    Strings texts;
    for (const sockaddr_in& entry : entries) texts.push_back(Text(entry));
    return texts;
}

// Takes the port in host order and stores it in network order, the reverse of Text. The dotted
// text has to be a valid IPv4 literal, since the result of inet_pton is not looked at.
sockaddr_in Entry(const char* dotted, uint16_t port) {
    sockaddr_in entry{};
    entry.sin_family = AF_INET;
    inet_pton(AF_INET, dotted, &entry.sin_addr);
    entry.sin_port = htons(port);
    return entry;
}

// The plain socket resolver's stand-in: records what it is asked.
std::mutex g_plainLock;
// One "host:port" text per call, in call order. It is shared by the tests and guarded by
// g_plainLock; both fixtures clear it in SetUp so that no test sees the calls of an earlier one.
Strings g_plainAsked;
bool PlainResolver(const std::string& host, uint16_t port, sockaddr_in& address) {
    std::lock_guard<std::mutex> guard(g_plainLock);
    g_plainAsked.push_back(host + ":" + std::to_string(port));
    address = Entry("192.0.2.99", port);
    return true;
}

// -------------------------------------------------------- port texts, pick

TEST(ResolverPorts, CountsOffsetsAndPorts) {
    EXPECT_EQ(CDnsResolver::CountPorts("po0po2"), 2);
    // The numbers after "po" are offsets to add to a base port, picked by a zero-based index:
    // index 0 gives 0 and index 1 gives 2.
    EXPECT_EQ(CDnsResolver::GetPortOffset("po0po2", 0), 0);
    EXPECT_EQ(CDnsResolver::GetPortOffset("po0po2", 1), 2);
    // An index past the last entry gives 0, which looks the same as a real offset of 0. Only
    // CountPorts tells the two apart.
    EXPECT_EQ(CDnsResolver::GetPortOffset("po0po2", 2), 0);
    EXPECT_EQ(CDnsResolver::CountPorts("p5060p5062"), 2);
    // After a plain "p" the numbers are whole ports, not offsets, so 5060 comes back as it stands.
    EXPECT_EQ(CDnsResolver::GetPort("p5060p5062", 0), 5060);
    EXPECT_EQ(CDnsResolver::GetPort("p5060p5062", 1), 5062);
    // Text without a port marker counts as no ports, just like empty text; it is not an error.
    EXPECT_EQ(CDnsResolver::CountPorts("x1"), 0);
    EXPECT_EQ(CDnsResolver::CountPorts(""), 0);
    EXPECT_EQ(CDnsResolver::CountPorts("po7"), 1);
}

// Each case seeds the output first, which shows whether ExtractPortText wrote to it. The text
// between the host name and the domain is taken, with or without the final dot of the target.
TEST(ResolverPorts, PortTextOfACanonicalName) {
    struct Case {
        const char* target;
        const char* before;
        const char* expected;
    } cases[] = {
        {"conn.po0po2.svc.test.", "", "po0po2"},
        {"conn.p5060p5062.svc.test", "", "p5060p5062"},
        {"other.svc.test", "kept", "kept"},       // the name is missing
        {"conn.po1.elsewhere.", "kept", "kept"},  // the domain is missing
    };
    for (const Case& c : cases) {
        std::string portText = c.before;
        // When the target does not hold both "conn" and "svc.test", the output must keep its
        // earlier value: the third and fourth cases expect "kept" back.
        CDnsResolver::ExtractPortText(c.target, "conn", "svc.test", portText);
        EXPECT_EQ(portText, c.expected) << c.target;
    }
}

TEST(ResolverPick, AvoidsTheCallersAddress) {
    // One entry equal to the caller's (first three octets and port): the
    // next index wraps to the same one.
    sockaddr_in address = Entry("10.1.2.200", 5000);
    ASSERT_TRUE(CDnsResolver::PickAddress({Entry("10.1.2.3", 5000)}, address));
    EXPECT_EQ(Text(address), "10.1.2.3:5000");

    // With two entries the other one is always taken.
    for (int i = 0; i < 20; ++i) {
        sockaddr_in current = Entry("10.1.2.9", 5000);
        ASSERT_TRUE(CDnsResolver::PickAddress({Entry("10.1.2.3", 5000), Entry("10.7.7.7", 5000)}, current));
        EXPECT_EQ(Text(current), "10.7.7.7:5000");
    }
    sockaddr_in untouched = Entry("1.1.1.1", 1);
    // An empty list is a failure and leaves the caller's address as it was.
    EXPECT_FALSE(CDnsResolver::PickAddress({}, untouched));
    EXPECT_EQ(Text(untouched), "1.1.1.1:1");
}

// -------------------------------------------------------- against dnsmasq

const std::vector<std::string> kRecords = {
    "--address=/conn.svc.test/10.1.1.1",
    "--host-record=p2p.po0po2.svc.test,10.2.2.1",
    "--host-record=p2p.po0po2.svc.test,10.2.2.2",
    "--cname=p2p.svc.test,p2p.po0po2.svc.test",
    "--host-record=sip.p5060p5062.svc.test,10.3.3.3",
    "--cname=sip.svc.test,sip.p5060p5062.svc.test",
    "--host-record=bare.x.svc.test,10.4.4.4",
    "--cname=bare.svc.test,bare.x.svc.test",
};

// Runs the resolver against a real dnsmasq process that serves kRecords. The process is shared by
// the tests of the suite, while the settings, the list of plain queries and the resolver are set
// up anew for each test.
class ResolverWithDnsmasq : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new Dnsmasq(kRecords); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a dnsmasq that did not
        // start shows up with its log and not as a row of failed lookups.
        ASSERT_TRUE(server->IsRunning()) << server->GetLog();
        CDnsSettings settings = SafeSettings();
        // Starts from SafeSettings and replaces only the system's servers and the plain resolver;
        // the web page and the public resolver stay as SafeSettings has them.
        settings.systemServers = {server->GetServer()};
        settings.plainResolver = &PlainResolver;
        SetDnsSettings(settings);
        {
            std::lock_guard<std::mutex> guard(g_plainLock);
            g_plainAsked.clear();
        }
        // The domain is given in mixed case on purpose: the tests below expect "svc.test" in lower
        // case in the names that are asked. No callback is passed, as this fixture makes only
        // synchronous queries.
        ASSERT_TRUE(resolver.Start("SVC.test", nullptr, nullptr));
    }
    void TearDown() override {
        // The resolver stops before the settings are put back, so they do not change under a
        // running worker.
        resolver.Stop();
        SetDnsSettings(SafeSettings());
    }
    Strings PlainAsked() {
        std::lock_guard<std::mutex> guard(g_plainLock);
        return g_plainAsked;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static Dnsmasq* server;
    CDnsResolver resolver;
};
Dnsmasq* ResolverWithDnsmasq::server = nullptr;

TEST_F(ResolverWithDnsmasq, NameInsideTheDomain) {
    // Runs the same lookup over UDP and TCP. The upper-case name must still match the record, and
    // mode 0 pairs the address with the base port 5060.
    for (bool tcp : {false, true}) {
        sockaddr_in address{};
        ASSERT_TRUE(resolver.Query("CONN", 0, 5060, address, tcp, false));
        EXPECT_EQ(Text(address), "10.1.1.1:5060");
    }
    // An empty list proves that the answer came from dnsmasq and not from the fallback.
    EXPECT_TRUE(PlainAsked().empty());
}

// Each mode combines addresses and ports in its own way. With base port 7000, "po0po2" under
// modePortOffsets gives 7000 and 7002 for each of the two addresses; modeBasePort gives 7000
// alone; modePorts ignores 7000 and takes 5060 and 5062 from the name.
TEST_F(ResolverWithDnsmasq, ModesAndCanonicalNamePorts) {
    struct Case {
        const char* name;
        uint32_t mode;
        Strings entries;
    } cases[] = {
        {"p2p", CDnsResolver::modePortOffsets, {"10.2.2.1:7000", "10.2.2.1:7002", "10.2.2.2:7000", "10.2.2.2:7002"}},
        {"p2p", CDnsResolver::modeBasePort, {"10.2.2.1:7000", "10.2.2.2:7000"}},
        {"sip", CDnsResolver::modePorts, {"10.3.3.3:5060", "10.3.3.3:5062"}},
        {"conn", CDnsResolver::modePortOffsets, {"10.1.1.1:7000"}},  // no CNAME: the base port
        {"bare", CDnsResolver::modePortOffsets, {}},                 // a CNAME without ports: nothing
        {"conn", 9, {}},                                             // an unknown mode adds nothing
    };
    for (const Case& c : cases) {
        std::string name = c.name, qualified;
        // The same variable goes on to LookUpAddresses, which thus gets the name in the form
        // BuildQueryName leaves it.
        ASSERT_TRUE(resolver.BuildQueryName(name, qualified));
        std::vector<sockaddr_in> entries;
        // Success here does not mean that there are entries: the "bare" case and the unknown mode
        // return true with an empty list, so a caller has to check the list as well.
        ASSERT_TRUE(resolver.LookUpAddresses(qualified, name, c.mode, 7000, false, false, entries)) << c.name;
        Strings got = Texts(entries);
        // The order of the records in a reply is not fixed, so the texts are sorted to match the
        // expected lists, which are written in sorted order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.entries) << c.name << " mode " << c.mode;
    }

    // A CNAME without ports leaves no entry: the plain resolver answers.
    sockaddr_in address{};
    // Query treats the empty list as no answer. The plain resolver then gets the qualified name
    // and the unchanged base port.
    ASSERT_TRUE(resolver.Query("bare", CDnsResolver::modePortOffsets, 7000, address, false, false));
    EXPECT_EQ(Text(address), "192.0.2.99:7000");
    EXPECT_EQ(PlainAsked(), (Strings{"bare.svc.test:7000"}));
}

// Covers both ends of the fallback: first a plain resolver that answers, then one that refuses,
// which makes the whole query fail.
TEST_F(ResolverWithDnsmasq, UnknownNameEndsWithThePlainResolver) {
    sockaddr_in address = Entry("1.1.1.1", 1);
    ASSERT_TRUE(resolver.Query("nowhere", 0, 443, address, false, false));
    EXPECT_EQ(Text(address), "192.0.2.99:443");
    EXPECT_EQ(PlainAsked(), (Strings{"nowhere.svc.test:443"}));

    CDnsSettings settings = GetDnsSettings();
    settings.plainResolver = nullptr;
    settings.plainResolver = [](const std::string&, uint16_t, sockaddr_in&) { return false; };
    // On leaving the scope this sets SafeSettings and not the fixture's settings. That does no
    // harm here because the scope ends with the test and TearDown sets the same values.
    ScopedSettings scoped(settings);
    sockaddr_in kept = Entry("1.1.1.1", 1);
    EXPECT_FALSE(resolver.Query("nowhere", 0, 443, kept, false, false));
    // A failed query must not touch the caller's address.
    EXPECT_EQ(Text(kept), "1.1.1.1:1");
}

TEST_F(ResolverWithDnsmasq, RequiredCnameAsksTheServicesOwnServer) {
    // The system's server answers without a CNAME; the service's own server
    // (found as dns.svc.test through the system's server, on the DNS port)
    // answers with one.
    Dnsmasq own({"--host-record=conn.po5.svc.test,10.5.5.5", "--cname=conn.svc.test,conn.po5.svc.test"});
    ASSERT_TRUE(own.IsRunning()) << own.GetLog();
    Dnsmasq system({"--address=/conn.svc.test/10.1.1.1", "--address=/dns.svc.test/127.0.0.1"});
    ASSERT_TRUE(system.IsRunning()) << system.GetLog();
    CDnsSettings settings = GetDnsSettings();
    settings.systemServers = {system.GetServer()};
    // The service's own server listens on a port of its own here, so the DNS port used to reach it
    // must follow. The system's record for dns.svc.test supplies only the address 127.0.0.1.
    settings.dnsPort = own.GetPort();
    // Declared after both servers, so it is destroyed first and the settings stop naming them
    // before they end.
    ScopedSettings scoped(settings);

    sockaddr_in address{};
    ASSERT_TRUE(resolver.Query("conn", CDnsResolver::modePortOffsets, 6000, address, false, true));
    EXPECT_EQ(Text(address), "10.5.5.5:6005");
    // Without that demand the system's reply is good enough, and lacking a canonical name it gets
    // the base port 6000.
    ASSERT_TRUE(resolver.Query("conn", CDnsResolver::modePortOffsets, 6000, address, false, false));
    EXPECT_EQ(Text(address), "10.1.1.1:6000");
}

// ---------------------------------------------------------- on a fake API

class ResolverFake : public ::testing::Test {
protected:
    // Leaves Start to the tests, because they need different domains, callbacks and handlers, and
    // one of them checks the state before any Start.
    void SetUp() override {
        CDnsSettings settings = SafeSettings();
        settings.plainResolver = &PlainResolver;
        settings.dnsPort = 5353;
        SetDnsSettings(settings);
        std::lock_guard<std::mutex> guard(g_plainLock);
        g_plainAsked.clear();
    }
    void TearDown() override {
        resolver.Stop();
        SetDnsSettings(SafeSettings());
    }

    // Declared before the resolver, so it is destroyed after it and outlives the object that calls
    // it.
    FakeDnsApi api;
    CDnsResolver resolver;
};

TEST_F(ResolverFake, DottedNameIsAskedReverseWithTypeA) {
    ASSERT_TRUE(resolver.Start("3", nullptr, nullptr));
    api.SetHandler([](const FakeDnsApi::Call&, std::vector<CDnsRecord>& records) {
        records.push_back(FakeDnsApi::A("10.9.9.9"));
        return kDnsStatusSuccess;
    });
    sockaddr_in address{};
    ASSERT_TRUE(resolver.Query("10.1.2", 0, 80, address, false, false));
    const auto calls = api.GetCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "3.2.1.10.in-addr.arpa");
    // The reverse name is still asked with type A, not PTR, and the address in the reply is used
    // like that of any other name.
    EXPECT_EQ(calls[0].type, kTypeA);
    EXPECT_EQ(calls[0].options, kDnsQueryReturnMessage);
    EXPECT_FALSE(calls[0].withServers);
}

// Follows the path after a server failure: the system's resolver is asked for the name, then for
// the address of dns.svc.test, and that server is then asked directly for the name.
TEST_F(ResolverFake, OptionsAndTheServicesOwnServer) {
    ASSERT_TRUE(resolver.Start("svc.test", nullptr, nullptr));
    api.SetHandler([](const FakeDnsApi::Call& call, std::vector<CDnsRecord>& records) {
        if (call.name == "dns.svc.test") {
            records.push_back(FakeDnsApi::A("127.0.0.53"));
            return kDnsStatusSuccess;
        }
        // Only the call that names its own servers gets an address for conn.svc.test; the same
        // name asked through the system fails, which forces the second step.
        if (call.withServers) {
            records.push_back(FakeDnsApi::A("10.6.6.6"));
            return kDnsStatusSuccess;
        }
        return kDnsErrorServerFailure;
    });
    sockaddr_in address{};
    ASSERT_TRUE(resolver.Query("conn", 0, 80, address, true, false));
    EXPECT_EQ(Text(address), "10.6.6.6:80");
    const auto calls = api.GetCalls();
    ASSERT_EQ(calls.size(), 3u);
    // The TCP flag given to Query has to appear on all three calls, including the lookup of the
    // server itself.
    EXPECT_EQ(calls[0].options, kDnsQueryReturnMessage | kDnsQueryUseTcpOnly);
    EXPECT_EQ(calls[1].name, "dns.svc.test");
    EXPECT_EQ(calls[1].options, kDnsQueryReturnMessage | kDnsQueryUseTcpOnly);
    EXPECT_EQ(calls[2].name, "conn.svc.test");
    // The direct call carries the cache bypass in place of the return-message option of the two
    // calls before it.
    EXPECT_EQ(calls[2].options, kDnsQueryBypassCache | kDnsQueryUseTcpOnly);
    ASSERT_EQ(calls[2].servers.size(), 1u);
    // The address comes from the reply for dns.svc.test, the port 5353 from the dnsPort set in
    // SetUp.
    EXPECT_EQ(Text(calls[2].servers[0]), "127.0.0.53:5353");
}

// Unlike a server failure, a time-out skips the service's own server and moves on to the web page.
TEST_F(ResolverFake, TimeOutGoesStraightToTheWebPage) {
    // Both addresses are equal, so the result is the same whichever entry is picked. The NAME line
    // acts as the canonical name: "po3" on base port 4000 gives 4003.
    HttpServer web(200, "ADDRESS=10.0.0.1\nADDRESS=10.0.0.1\nNAME=conn.po3.svc.test\n");
    CDnsSettings settings = GetDnsSettings();
    settings.webPage = web.GetPage();
    ScopedSettings scoped(settings);
    ASSERT_TRUE(resolver.Start("svc.test", nullptr, nullptr));
    api.SetHandler([](const FakeDnsApi::Call&, std::vector<CDnsRecord>&) { return kDnsErrorTimeout; });
    sockaddr_in address{};
    ASSERT_TRUE(resolver.Query("conn", CDnsResolver::modePortOffsets, 4000, address, false, false));
    EXPECT_EQ(Text(address), "10.0.0.1:4003");
    EXPECT_EQ(api.GetCalls().size(), 1u);  // the service's own server was not asked
    EXPECT_EQ(web.GetTargets(), (Strings{"/dnsserver.aspx?dnsrequest=conn.svc.test"}));
}

// Calls QueryWebDns directly to see its error code and text, which Query does not hand out. An
// HTTP error wins over the body: the 404 case yields no record although its body holds an address.
TEST_F(ResolverFake, WebPageReplies) {
    ASSERT_TRUE(resolver.Start("svc.test", nullptr, nullptr));
    struct Case {
        int status;
        const char* body;
        size_t records;
        int errorCode;
        const char* errorText;
    } cases[] = {
        {404, "ADDRESS=10.0.0.1\n", 0, 404, "QueryInfoStatusCode returned a http error"},
        {200, "ERRORCODE=7\nERRORMESSAGE=no such name\n", 0, 7, "no such name"},
        {200, "ADDRESS=10.0.0.1\nNAME=x\naddress=10.0.0.2\nADDRESS=not an address\n", 2, 0, ""},
    };
    for (const Case& c : cases) {
        HttpServer web(c.status, c.body);
        std::vector<CDnsRecord> records;
        int code = 0;
        std::string text;
        // The return value is true exactly when the case expects records. The space in the name
        // must reach the server as %20.
        EXPECT_EQ(resolver.QueryWebDns(web.GetPage(), "a b.svc.test", records, code, text), c.records != 0) << c.body;
        EXPECT_EQ(records.size(), c.records) << c.body;
        EXPECT_EQ(code, c.errorCode) << c.body;
        EXPECT_EQ(text, c.errorText) << c.body;
        EXPECT_EQ(web.GetTargets(), (Strings{"/dnsserver.aspx?dnsrequest=a%20b.svc.test"}));
    }
}

// A resolver that was not started refuses the query before it reaches the API. When the API is
// missing, Start itself fails and leaves the resolver not started.
TEST_F(ResolverFake, NotStartedOrNoApi) {
    sockaddr_in address = Entry("1.1.1.1", 1);
    EXPECT_FALSE(resolver.Query("conn", 0, 80, address, false, false));
    EXPECT_TRUE(api.GetCalls().empty());
    api.SetMissing(true);
    EXPECT_FALSE(resolver.Start("svc.test", nullptr, nullptr));
    EXPECT_FALSE(resolver.IsStarted());
}

// ------------------------------------------------------------ the worker

struct Result {
    std::string name;
    // 0 when the name was resolved, 1 when it was not.
    int status;
    std::string address;
};

// Adds a callback that collects results, for tests of queued queries. The callback writes from the
// resolver's worker while the test thread waits, so the results are reached only under m_lock.
class ResolverWorker : public ResolverFake {
protected:
    // The context is the fixture passed to Start. The callback must arrive with the framework
    // mutex held by the calling thread, which is checked on each call.
    static void OnResult(void* context, std::string name, int status, sockaddr_in* address) {
        auto* self = static_cast<ResolverWorker*>(context);
        EXPECT_TRUE(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread());
        std::lock_guard<std::mutex> guard(self->m_lock);
        // Turns the address into text at once, so nothing depends on how long the pointer stays
        // valid after the callback.
        self->results.push_back({name, status, Text(*address)});
        self->m_cv.notify_all();
    }
    // Waits up to ten seconds for at least this many results and gives false on a time-out.
    // Results that came before the call count too, because the predicate is tested first.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cv.wait_for(guard, std::chrono::seconds(10), [&] { return results.size() >= count; });
    }
    std::vector<Result> Results() {
        std::lock_guard<std::mutex> guard(m_lock);
        return results;
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    // Destroyed before the resolver in the base class, so TearDown has to stop the resolver while
    // these members still exist.
    std::vector<Result> results;
};

TEST_F(ResolverWorker, QueuedQueriesReportThroughTheCallback) {
    api.SetHandler([](const FakeDnsApi::Call& call, std::vector<CDnsRecord>& records) {
        if (call.name != "conn.svc.test") return kDnsErrorNameError;
        records.push_back(FakeDnsApi::A("10.8.8.8"));
        return kDnsStatusSuccess;
    });
    CDnsSettings settings = GetDnsSettings();
    settings.plainResolver = [](const std::string&, uint16_t, sockaddr_in&) { return false; };
    ScopedSettings scoped(settings);
    ASSERT_TRUE(resolver.Start("svc.test", &OnResult, this));
    sockaddr_in caller = Entry("10.0.0.5", 5);
    // A queued query returns false at once; that means "no answer yet", and the outcome comes only
    // through the callback. The name is reported in lower case, as "conn".
    EXPECT_FALSE(resolver.Query("Conn", CDnsResolver::flagAsynchronous, 4000, caller, false, false));
    EXPECT_FALSE(resolver.Query("gone", CDnsResolver::flagAsynchronous, 4000, caller, false, false));
    // A name too long for the request record is answered "not found".
    EXPECT_FALSE(resolver.Query(std::string(130, 'a'), CDnsResolver::flagAsynchronous, 4000, caller, false, false));
    ASSERT_TRUE(WaitFor(3));
    const auto got = Results();
    EXPECT_EQ(got[0].name, "conn");
    EXPECT_EQ(got[0].status, 0);
    EXPECT_EQ(got[0].address, "10.8.8.8:4000");
    EXPECT_EQ(got[1].name, "gone");
    EXPECT_EQ(got[1].status, 1);
    EXPECT_EQ(got[1].address, "10.0.0.5:5");
    EXPECT_EQ(got[2].status, 1);
    // The 130 characters are cut to 127 in the report, so a caller cannot match such a result by
    // its full name.
    EXPECT_EQ(got[2].name.size(), 127u);
    // conn; gone and the service's own server; the long name was never asked.
    EXPECT_EQ(api.GetCalls().size(), 3u);
}

// A cancel concerns the callbacks and not the lookups: requests made before it are still resolved
// but not reported, while those made after it report as usual.
TEST_F(ResolverWorker, CancelQueriesSilencesThoseQueuedBefore) {
    api.SetHandler([](const FakeDnsApi::Call&, std::vector<CDnsRecord>& records) {
        records.push_back(FakeDnsApi::A("10.8.8.8"));
        return kDnsStatusSuccess;
    });
    ASSERT_TRUE(resolver.Start("svc.test", &OnResult, this));
    api.Hold();
    sockaddr_in caller{};
    resolver.Query("first", CDnsResolver::flagAsynchronous, 1, caller, false, false);
    // Makes sure that "first" is already inside the API when the cancel comes, so the test covers
    // a request in progress as well as "second", which is still queued.
    ASSERT_TRUE(api.WaitForCalls(1));
    resolver.Query("second", CDnsResolver::flagAsynchronous, 1, caller, false, false);
    resolver.CancelQueries();
    resolver.Query("third", CDnsResolver::flagAsynchronous, 1, caller, false, false);
    api.Release();
    ASSERT_TRUE(WaitFor(1));
    ASSERT_TRUE(api.WaitForCalls(3));  // every request is still resolved
    // Stop waits for the worker, so a wrong callback for "first" or "second" would be in the
    // results before they are read.
    resolver.Stop();
    const auto got = Results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "third");
}

// A Start that failed and a Stop must both leave the resolver able to start again; in between, a
// synchronous query is refused.
TEST_F(ResolverWorker, StartsAgainAfterStop) {
    api.SetHandler([](const FakeDnsApi::Call&, std::vector<CDnsRecord>& records) {
        records.push_back(FakeDnsApi::A("10.8.8.8"));
        return kDnsStatusSuccess;
    });
    {
        // Makes the start of a thread fail within this scope, so Start has to report failure. The
        // next Start, outside the scope, must succeed.
        platform::ScopedThreadStartFailure failure;
        EXPECT_FALSE(resolver.Start("svc.test", &OnResult, this));
    }
    ASSERT_TRUE(resolver.Start("svc.test", &OnResult, this));
    resolver.Stop();
    sockaddr_in address{};
    EXPECT_FALSE(resolver.Query("conn", 0, 1, address, false, false));
    ASSERT_TRUE(resolver.Start("svc.test", &OnResult, this));
    resolver.Query("conn", CDnsResolver::flagAsynchronous, 1, address, false, false);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(Results()[0].status, 0);
}

// The worker lives only while there is work: it ends once idle, and a
// request that comes while it ends is still answered, in order.
TEST_F(ResolverWorker, WorkerEndsWhenIdleAndRequestsStartItAgain) {
    using testsupport::WaitForThreadsNamed;
    api.SetHandler([](const FakeDnsApi::Call&, std::vector<CDnsRecord>& records) {
        records.push_back(FakeDnsApi::A("10.8.8.8"));
        return kDnsStatusSuccess;
    });
    // With one millisecond of idle time the worker is about to end whenever the next request
    // arrives, which is the moment this test is after.
    resolver.SetIdleMillisecondsForTests(1);
    ASSERT_TRUE(resolver.Start("svc.test", &OnResult, this));
    // With no request made, the worker that Start created has to go away by itself.
    ASSERT_TRUE(WaitForThreadsNamed("DnsResolver", 0));
    sockaddr_in caller{};
    constexpr size_t kRounds = 200;
    for (size_t i = 0; i < kRounds; ++i) {
        // Each request meets the worker ending after the one before.
        resolver.Query("n" + std::to_string(i), CDnsResolver::flagAsynchronous, 1, caller, false, false);
        // Waiting for each result before the next request lets the worker run out of work 200
        // times. A request lost while the worker ends would show here as a time-out.
        ASSERT_TRUE(WaitFor(i + 1)) << i;
    }
    const auto got = Results();
    for (size_t i = 0; i < kRounds; ++i) EXPECT_EQ(got[i].name, "n" + std::to_string(i));
    EXPECT_TRUE(WaitForThreadsNamed("DnsResolver", 0));
    // A stop while a request is being resolved waits for its callback.
    api.Hold();
    resolver.Query("last", CDnsResolver::flagAsynchronous, 1, caller, false, false);
    // The handler answers each name at the first call, so 200 rounds made 200 calls and call 201
    // is "last", now held inside the API.
    ASSERT_TRUE(api.WaitForCalls(kRounds + 1));
    // Stop blocks until the request in progress is done, so it runs on a thread of its own while
    // this one releases the API.
    std::thread stopper([this] { resolver.Stop(); });
    api.Release();
    stopper.join();
    // The result of "last" has to be there once Stop has returned: stopping waits for the callback
    // and does not drop it.
    EXPECT_EQ(Results().size(), kRounds + 1);
    EXPECT_EQ(testsupport::CountThreadsNamed("DnsResolver"), 0u);
}

}  // namespace

}  // namespace dns_resolver_test

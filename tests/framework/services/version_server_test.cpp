// The version-server client against a fake version server on loopback: the
// request it sends, the verdicts, every failure with its retry 10 s later
// on a fake clock, the state rules of Start and Stop, the choice among
// several addresses and the TLS seam.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/connections/VersionServerMessage.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/version/VersionServer.h"
#include "framework/services/version/VersionServerModule.h"
#include "platform/text/Case.h"
#include "platform/time/Clock.h"
#include "tests/framework/services/FakeVersionServer.h"

// This file's names, apart from those of the files compiled in its batch.
namespace version_server_test {

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::VersionServer::CServerSettings;
using Tav::Ng::VersionServer::IVersionQuery;
using Tav::Ng::VersionServer::IVersionServerLink;
using Tav::Ng::VersionServer::IVersionServerResolver;
using Tav::Ng::VersionServer::_Private::CVersionServer;
using Tav::Ng::VersionServer::_Private::CVersionServerMessage;
using version_test::CFakeVersionServer;
using Answer = CFakeVersionServer::EAnswer;

// Real time, only a safety net against a hang.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        {
            // The condition runs under the framework lock, and the lock is given up before the
            // sleep so that callbacks can get it and make progress. Many conditions below take
            // CFrameworkLock again, so this relies on the lock being recursive.
            CFrameworkLock lock;
            if (condition()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so that a condition met during the final sleep still
    // counts.
    CFrameworkLock lock;
    return condition();
}

// Lookups the test answers itself.
class CFakeResolver final : public IVersionServerResolver {
public:
    // Remembers only the latest lookup; Answer and Fail speak for that one. Ids start at 1, which
    // leaves 0, the value Release writes back, free to mean no lookup.
    void Query(const std::string& name, Tav::Ng::Dns::IDns* callback, uint32_t& request) override {
        names.push_back(name);
        m_callback = callback;
        request = m_current = ++m_next;
    }
    // A released lookup may still answer (the test makes it): the client
    // must not take it.
    void Release(uint32_t& request) override {
        // m_callback and m_current are left as they are, so Answer can still deliver the released
        // id.
        ++released;
        request = 0;
    }
    // As the DNS client does: on its thread, with the framework lock held.
    void Answer(const std::vector<std::string>& answers) {
        // The thread is joined, so the client has handled the result when Answer returns. The
        // caller must not hold the framework lock: the new thread would wait for it while the
        // caller waits in join.
        std::thread([&] {
            CFrameworkLock lock;
            m_callback->OnDnsResult(m_current, nullptr, answers);
        }).join();
    }
    // The code -1 passed here shows up in the text the queries get, as "(code=-1)".
    void Fail(const std::string& text) {
        std::thread([&] {
            CFrameworkLock lock;
            m_callback->OnDnsError(m_current, nullptr, text, -1);
        }).join();
    }

    // One entry for each lookup, so the size serves as the count of lookups started.
    std::vector<std::string> names;
    int released = 0;

private:
    Tav::Ng::Dns::IDns* m_callback = nullptr;
    uint32_t m_current = 0;
    uint32_t m_next = 0;
};

// A link that records what it is asked and connects nowhere.
class CRecordingLink final : public IVersionServerLink {
public:
    // The address and port are recorded before the refusal, so a refused attempt is listed too. No
    // callback is ever made: after a successful Connect the client stays in its talking state
    // until it is stopped.
    bool Connect(Tav::Ng::Connections::IAsyncTcp64ClientOutbound*, const std::string& address, uint16_t port,
                 const CServerSettings& settings, uint32_t& id, std::string& reason) override {
        addresses.push_back(address);
        ports.push_back(port);
        checkedName = settings.name;
        caFile = settings.caFile;
        if (refuse) {
            reason = "refused for the test";
            return false;
        }
        id = 41;
        return true;
    }
    bool Send(uint32_t, const void*, uint32_t) override { return false; }
    void CloseImmediate(uint32_t) override { ++closed; }

    std::vector<std::string> addresses;
    std::vector<uint16_t> ports;
    // Only the last attempt's name and CA file are kept, while addresses and ports grow with each
    // attempt.
    std::string checkedName;
    std::string caFile;
    bool refuse = false;
    int closed = 0;
};

// Both lists keep the user value given to AddQuery, so a test can tell which query was answered. A
// failure of query 7 reads "7: " followed by the reason.
class CQueries final : public IVersionQuery {
public:
    void OnQueryFailed(const void*, uint32_t userValue, const std::string& text) override {
        failures.push_back(std::to_string(userValue) + ": " + text);
    }
    void OnQueryResult(const void*, uint32_t userValue, int32_t response) override {
        results.push_back({userValue, response});
    }
    std::vector<std::string> failures;
    std::vector<std::pair<uint32_t, int32_t>> results;
};

// Has a mutex of its own, so posting and reading do not depend on the framework lock. A post is
// stored as type/code/field=text, for example "2/1239/1000=" and the host name.
class CStatusRecorder final : public Tav::Ng::Startup::IStatusPoster {
public:
    void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t fieldId, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        posts.push_back(std::to_string(statusType) + "/" + std::to_string(code) + "/" + std::to_string(fieldId) + "=" +
                        text);
    }
    std::vector<std::string> Posts() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return posts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> posts;
};

class VersionServerClient : public ::testing::Test {
protected:
    // The client gets bare pointers to the timers, the resolver and the link, so these are ready
    // before it is built. The pool is started before the timers that are given it.
    void SetUp() override {
        m_pool.Start();
        ASSERT_TRUE(m_timers.Init());
        ASSERT_TRUE(m_engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false));
        CVersionServer::CServices services;
        services.timers = &m_timers;
        services.resolver = &m_resolver;
        services.plainLink = &m_link;
        m_client = std::make_unique<CVersionServer>(services);
        CServerSettings settings;
        settings.name = "versions.example";
        settings.port = m_server.Port();
        CFrameworkLock lock;
        m_client->SetServer(settings);
        // The poster is shared by the whole process. The previous one is kept so that TearDown can
        // put it back.
        m_previousPoster = Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&m_status);
    }
    // The client goes first, while the engine, the link and the timers it points to still exist.
    // The status poster is put back before that, since m_status dies with the fixture.
    void TearDown() override {
        Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(m_previousPoster);
        m_client.reset();
        m_engine.Shutdown();
        m_engine.WaitForShutdown();
        m_timers.RequestStop();
        m_clock.Advance(1);
        m_pool.Shutdown();
    }

    void Start() {
        CFrameworkLock lock;
        m_client->Start();
    }
    // True when none of the three activities is going on. Whether a verdict has been received
    // plays no part.
    bool Idle() {
        CFrameworkLock lock;
        return !m_client->IsResolving() && !m_client->IsTalking() && !m_client->IsWaitingToRetry();
    }
    // The retry 10 s after a failure: nothing before, a new lookup then.
    void ExpectRetry(size_t lookupsBefore) {
        // Goes to one millisecond short of the interval and checks that no lookup was added, then
        // takes the last millisecond. Waiting for the clock to be idle before reading the count
        // matters, or a retry that fired too early could be missed.
        m_clock.Advance(CVersionServer::kRetryIntervalMs - 1);
        ASSERT_TRUE(m_clock.WaitUntilIdle());
        EXPECT_EQ(m_resolver.names.size(), lookupsBefore);
        m_clock.Advance(1);
        ASSERT_TRUE(m_clock.WaitUntilIdle());
        // The clock being idle does not prove that the client has acted yet, so its own state is
        // polled as well.
        ASSERT_TRUE(WaitUntil([&] {
            CFrameworkLock lock;
            return m_client->IsResolving();
        }));
        EXPECT_EQ(m_resolver.names.size(), lookupsBefore + 1);
        EXPECT_EQ(m_resolver.names.back(), "versions.example");
    }

    CFakeVersionServer m_server;
    Tav::Ng::CFakeTimerClock m_clock;
    Tav::Ng::CThreadPool m_pool;
    // Built from m_clock and m_pool, as m_link is from m_engine, so these members have to be
    // declared first.
    Tav::Ng::TimersV2::_Private::TimersImplementation m_timers{m_clock, &m_pool};
    Tav::Ng::Connections::CAsyncTcp64 m_engine;
    Tav::Ng::VersionServer::CTcpVersionServerLink m_link{m_engine};
    CFakeResolver m_resolver;
    CQueries m_queries;
    CStatusRecorder m_status;
    Tav::Ng::Startup::IStatusPoster* m_previousPoster = nullptr;
    std::unique_ptr<CVersionServer> m_client;
};

TEST_F(VersionServerClient, AsksWithTheApplicationsFactsAndTakesTheVerdict) {
    // An option of the whole process, cleared again at the end so that it does not show up in the
    // requests of other tests.
    CTav::GetOptions().m_versionRequestText = "edition=test";
    {
        CFrameworkLock lock;
        // Registered before Start, so the first verdict is delivered to it along with its user
        // value 7.
        m_client->AddQuery(&m_queries, 7);
    }
    Start();
    ASSERT_EQ(m_resolver.names, std::vector<std::string>{"versions.example"});
    m_resolver.Answer({"127.0.0.1"});
    ASSERT_TRUE(m_server.WaitForServed(1));
    ASSERT_TRUE(WaitUntil([&] {
        CFrameworkLock lock;
        return m_client->HasResponse();
    }));
    EXPECT_TRUE(Idle());  // one connection, closed after its answer
    {
        CFrameworkLock lock;
        // No answers were set, so the fake server gives its default verdict, 4. The same value
        // must come out of GetResponse, the query's callback and WaitForResponse.
        EXPECT_EQ(m_client->GetResponse(), 4);
        EXPECT_EQ(m_client->GetPendingQueryCount(), 0u);
    }
    EXPECT_EQ(m_queries.results, (std::vector<std::pair<uint32_t, int32_t>>{{7, 4}}));
    EXPECT_TRUE(m_queries.failures.empty());

    int32_t verdict = 0;
    // Called without the framework lock, unlike the client's other methods here.
    m_client->WaitForResponse(verdict);
    EXPECT_EQ(verdict, 4);
    const std::string host = CTav::GetSystem()->GetComputerName();
    // The first post reports the waiting, the second follows a verdict that lets the application
    // go on. With verdict 2, in a later test, only the first one comes.
    EXPECT_EQ(m_status.Posts(), (std::vector<std::string>{"2/1239/1000=" + host, "1/1239/1000=" + host}));

    // The request: one framed message describing the application.
    const std::vector<std::vector<uint8_t>> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    CFrameworkLock lock;
    CVersionServerMessage request;
    ASSERT_TRUE(request.Decode(requests[0].data(), static_cast<uint32_t>(requests[0].size())));
    EXPECT_EQ(request.m_messageType.m_messageType.GetRaw(), CVersionServerMessage::mtVersionRequest);
    // A request carries the version info and leaves the response part out; the answer is the other
    // way round as far as the client cares.
    EXPECT_FALSE(request.m_versionResponse.IsPresent());
    const CVersionServerMessage::CVersionInfo& info = request.m_versionInfo;
    ASSERT_TRUE(info.IsPresent());
    const CTav::CApplicationInfo& application = CTav::GetSystem()->GetApplicationInfo();
    uint32_t major = 0, minor = 0, build = 0;
    CTav::GetSystem()->GetVersion(major, minor, build);
    // Name, specifier and host name are sent in upper case, so the expected values are converted
    // the same way.
    EXPECT_EQ(info.m_applicationName.Get(), platform::text::UpperCase(application.m_name));
    EXPECT_EQ(info.m_specifier.Get(), platform::text::UpperCase(application.m_instanceText));
    EXPECT_EQ(info.m_hostname.Get(), platform::text::UpperCase(host));
    EXPECT_EQ(info.m_majorVersion.Get(), static_cast<int32_t>(major));
    EXPECT_EQ(info.m_minorVersion.Get(), static_cast<int32_t>(minor));
    EXPECT_EQ(info.m_buildVersion.Get(), static_cast<int32_t>(build));
    EXPECT_EQ(info.m_frameworkVersion.Get(), 233);
    EXPECT_EQ(info.m_appLanguage.Get(), "C++");
    EXPECT_EQ(info.m_osType.Get(), "x64");
    EXPECT_EQ(info.m_osSpecificInfo.Get(), "");
    EXPECT_EQ(info.m_appSpecificInfo.Get(), "edition=test");
    CTav::GetOptions().m_versionRequestText.clear();
}

TEST_F(VersionServerClient, EveryFailureIsToldAndRetriedTenSecondsLater) {
    struct Row {
        const char* name;
        std::function<void()> fail;
        const char* text;  // the start of what the queries are told
    };
    // A row with a text fails after the lookup has started, so its action answers or fails that
    // lookup. The row without a text changes the settings instead and has to act before Start.
    const Row rows[] = {
        {"lookup failed", [&] { m_resolver.Fail("no such name"); }, "DNS query failed (code=-1)(error=no such name)"},
        {"no address", [&] { m_resolver.Answer({}); }, "DNS query for versions.example gave no address"},
        {"closed before an answer",
         [&] {
             // The answer is chosen before the lookup is answered, because the client connects as
             // soon as it has an address.
             m_server.SetAnswers({{Answer::Close, 0}});
             m_resolver.Answer({"127.0.0.1"});
         },
         "Connection was closed before a response was received"},
        {"not a message",
         [&] {
             m_server.SetAnswers({{Answer::Garbage, 0}});
             m_resolver.Answer({"127.0.0.1"});
         },
         "Versionserver responded with an invalid message type"},
        {"no verdict in the answer",
         [&] {
             m_server.SetAnswers({{Answer::OnlyMessageType, 0}});
             m_resolver.Answer({"127.0.0.1"});
         },
         "Versionserver response misses versionresponse ie"},
        {"nobody listens",
         [&] {
             CFrameworkLock lock;
             CServerSettings settings = m_client->GetServer();
             settings.port = 1;  // nothing listens on port 1 of loopback here
             m_client->SetServer(settings);
         },
         nullptr},
    };
    uint32_t user = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_queries.failures.clear();
        {
            CFrameworkLock lock;
            // The user value grows by one with each row, so the third row's failure has to begin
            // with "3: ". A query left over from an earlier row would appear as a second failure.
            m_client->AddQuery(&m_queries, ++user);
        }
        if (row.text != nullptr) {
            Start();
            row.fail();
        } else {
            // Start comes after the port has been changed, and only then is the lookup answered
            // with the loopback address.
            row.fail();
            Start();
            m_resolver.Answer({"127.0.0.1"});
        }
        ASSERT_TRUE(WaitUntil([&] {
            CFrameworkLock lock;
            return m_client->IsWaitingToRetry();
        }));
        // Exactly one entry: a query is told of the failure once and is then no longer pending.
        ASSERT_EQ(m_queries.failures.size(), 1u);
        const std::string expected =
            std::to_string(user) + ": " + (row.text ? row.text : "Could not connect to versionserver [");
        // rfind with position 0 tests whether the text starts with the expected part. What follows
        // it, such as the reason in the brackets, is left open.
        EXPECT_EQ(m_queries.failures[0].rfind(expected, 0), 0u) << m_queries.failures[0];
        {
            CFrameworkLock lock;
            EXPECT_FALSE(m_client->HasResponse());
            EXPECT_FALSE(m_client->IsTalking());
        }
        // The lookup count is taken now, before the clock moves, and must grow by exactly one.
        ExpectRetry(m_resolver.names.size());
        // Leave the retry's lookup pending for the next row's Start (which
        // then does nothing) by failing it first.
        CFrameworkLock lock;
        m_client->Stop();
        // Puts back the fake server's port, which the last row replaced by 1. For the other rows
        // this changes nothing.
        CServerSettings settings = m_client->GetServer();
        settings.port = m_server.Port();
        m_client->SetServer(settings);
    }
    EXPECT_TRUE(Idle());
    EXPECT_EQ(m_server.Accepted(), 3u);  // the three that reached the server
}

TEST_F(VersionServerClient, AfterTheFirstVerdictFailuresAreOnlyToldAndLaterVerdictsUpdate) {
    // The connections use these up in order: the first gets verdict 2, the second a reply that is
    // no message, the third verdict 5.
    m_server.SetAnswers({{Answer::Verdict, 2}, {Answer::Garbage, 0}, {Answer::Verdict, 5}});
    Start();
    m_resolver.Answer({"127.0.0.1"});
    ASSERT_TRUE(WaitUntil([&] {
        CFrameworkLock lock;
        return m_client->HasResponse();
    }));
    int32_t verdict = 0;
    m_client->WaitForResponse(verdict);
    EXPECT_EQ(verdict, 2);
    // Refused: only the "waiting" report.
    EXPECT_EQ(m_status.Posts().size(), 1u);

    // A failure now: told, not retried.
    {
        CFrameworkLock lock;
        m_client->AddQuery(&m_queries, 1);
    }
    Start();
    m_resolver.Answer({"127.0.0.1"});
    ASSERT_TRUE(m_server.WaitForServed(2));
    // WaitUntil holds the framework lock while it reads the list, which has no lock of its own.
    ASSERT_TRUE(WaitUntil([&] { return m_queries.failures.size() == 1; }));
    // Idle includes not waiting to retry. Before the first verdict the same failure would have
    // started the 10 s wait.
    EXPECT_TRUE(Idle());

    // A later verdict replaces the stored one and reaches the queries.
    {
        CFrameworkLock lock;
        m_client->AddQuery(&m_queries, 2);
        m_client->AddQuery(&m_queries, 3);
    }
    Start();
    m_resolver.Answer({"127.0.0.1"});
    ASSERT_TRUE(WaitUntil([&] { return m_queries.results.size() == 2; }));
    // One verdict answers both pending queries, in the order they were added.
    EXPECT_EQ(m_queries.results, (std::vector<std::pair<uint32_t, int32_t>>{{2, 5}, {3, 5}}));
    CFrameworkLock lock;
    EXPECT_EQ(m_client->GetResponse(), 5);
}

TEST_F(VersionServerClient, StartAndStopFollowTheState) {
    {
        CFrameworkLock lock;
        m_client->Stop();  // never started: nothing to do
    }
    // Without a running lookup Stop has nothing to release.
    EXPECT_EQ(m_resolver.released, 0);
    EXPECT_TRUE(Idle());

    Start();
    Start();  // resolving: nothing more
    EXPECT_EQ(m_resolver.names.size(), 1u);
    {
        CFrameworkLock lock;
        m_client->Stop();
        EXPECT_FALSE(m_client->IsResolving());
    }
    // Stop during a lookup hands the request back to the resolver exactly once.
    EXPECT_EQ(m_resolver.released, 1);

    // Waiting to retry: Start resolves at once.
    Start();
    m_resolver.Fail("timed out");
    ASSERT_TRUE(WaitUntil([&] {
        CFrameworkLock lock;
        return m_client->IsWaitingToRetry();
    }));
    Start();
    {
        CFrameworkLock lock;
        EXPECT_FALSE(m_client->IsWaitingToRetry());
        EXPECT_TRUE(m_client->IsResolving());
    }
    // Three lookups: the first Start, the Start after Stop, and the Start that cut the retry wait
    // short. The second Start in a row added none.
    EXPECT_EQ(m_resolver.names.size(), 3u);
    // The cancelled retry does not fire.
    m_clock.Advance(CVersionServer::kRetryIntervalMs);
    ASSERT_TRUE(m_clock.WaitUntilIdle());
    EXPECT_EQ(m_resolver.names.size(), 3u);

    // A late answer of an abandoned lookup changes nothing.
    {
        CFrameworkLock lock;
        m_client->Stop();
    }
    // The resolver still delivers the id of the third lookup, which Stop has released. The client
    // must neither connect nor leave its idle state.
    m_resolver.Answer({"127.0.0.1"});
    EXPECT_TRUE(Idle());
    EXPECT_EQ(m_server.Accepted(), 0u);

    // Without a server name nothing is looked up; it is retried all the same.
    {
        CFrameworkLock lock;
        m_client->SetServer(CServerSettings());
        m_client->AddQuery(&m_queries, 9);
        m_client->Start();
        // Checked under the same lock as Start: the missing name is noticed within Start itself,
        // without any callback from another thread.
        EXPECT_TRUE(m_client->IsWaitingToRetry());
    }
    EXPECT_EQ(m_resolver.names.size(), 3u);
    EXPECT_EQ(m_queries.failures, std::vector<std::string>{"9: No versionserver name configured"});
}

// Uses a client of its own with recording links. The resolver, the timers and m_queries are the
// fixture's.
TEST_F(VersionServerClient, TheAddressIsChosenByTheTickCountAndTlsNeedsTheSecureLink) {
    CRecordingLink plain;
    CRecordingLink secure;
    CVersionServer::CServices services;
    services.timers = &m_timers;
    services.resolver = &m_resolver;
    services.plainLink = &plain;
    CVersionServer client(services);
    CServerSettings settings;
    settings.name = "versions.example";
    settings.port = 1084;
    {
        CFrameworkLock lock;
        client.SetServer(settings);
    }
    // Fixes the tick count, so the choice of address can be calculated: the index is the tick
    // count modulo the number of addresses.
    platform::FakeTickSource ticks(7);
    platform::ScopedTickSource scoped(ticks);
    // Stop comes first because the recording link never reports a close, so the previous attempt
    // would remain open. It also ends a retry wait. The lock is released before Answer, whose
    // thread needs it.
    const auto attempt = [&](const std::vector<std::string>& answers) {
        {
            CFrameworkLock lock;
            client.Stop();
            client.Start();
        }
        m_resolver.Answer(answers);
    };
    attempt({"10.0.0.1", "10.0.0.2", "10.0.0.3"});  // 7 mod 3 = 1
    ticks.Set(9);
    attempt({"10.0.0.1", "10.0.0.2", "10.0.0.3"});  // 9 mod 3 = 0
    // With one address the index is 9 mod 1 = 0.
    attempt({"10.0.0.9"});
    // These can be compared without waiting: the client calls Connect while it handles the
    // lookup's answer, and Answer returns only after that.
    EXPECT_EQ(plain.addresses, (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.9"}));
    EXPECT_EQ(plain.ports, (std::vector<uint16_t>{1084, 1084, 1084}));

    // TLS configured and no TLS link: nothing is contacted at all.
    settings.tls = true;
    settings.caFile = "/etc/talmo/versions-ca.pem";
    {
        CFrameworkLock lock;
        client.SetServer(settings);
        client.AddQuery(&m_queries, 1);
    }
    attempt({"10.0.0.4"});
    // Still the three attempts from before: the plain link is not used as a fallback.
    EXPECT_EQ(plain.addresses.size(), 3u);
    ASSERT_EQ(m_queries.failures.size(), 1u);
    EXPECT_EQ(m_queries.failures[0],
              "1: Could not start connection to 10.0.0.4 reason [TLS is configured and no TLS link is available]");
    // With the TLS layer's link the server is checked against its name.
    {
        CFrameworkLock lock;
        // The secure link can be supplied after the client was built, and the next attempt uses
        // it.
        client.SetSecureLink(&secure);
    }
    attempt({"10.0.0.4"});
    EXPECT_EQ(secure.addresses, std::vector<std::string>{"10.0.0.4"});
    EXPECT_EQ(secure.checkedName, "versions.example");
    EXPECT_EQ(secure.caFile, "/etc/talmo/versions-ca.pem");
    EXPECT_EQ(plain.addresses.size(), 3u);
    {
        CFrameworkLock lock;
        EXPECT_TRUE(client.IsTalking());
        client.Stop();  // closes what it opened
        EXPECT_FALSE(client.IsTalking());
    }
    // One connection was opened through the secure link and one was closed.
    EXPECT_EQ(secure.closed, 1);

    // A link that cannot start tells why.
    secure.refuse = true;
    {
        // The reason the link gives is passed on, in brackets, in the text of the failure.
        CFrameworkLock lock;
        client.AddQuery(&m_queries, 2);
    }
    attempt({"10.0.0.5"});
    ASSERT_EQ(m_queries.failures.size(), 2u);
    EXPECT_EQ(m_queries.failures[1], "2: Could not start connection to 10.0.0.5 reason [refused for the test]");
    CFrameworkLock lock;
    // Ends the retry wait that the refused attempt left behind, before the client and its links go
    // out of scope.
    client.Stop();
}

TEST_F(VersionServerClient, TheModuleReadsWhereTheServerIsFromTheConfiguration) {
    namespace cfg = Tav::Ng::Configuration;
    CFrameworkLock lock;
    cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
    // Values are stored below the absolute key, so the key is completed with the system scope
    // before it is used.
    std::string key = Tav::Ng::VersionServer::kConfigurationKey;
    store.MakeAbsoluteKey(key, cfg::CConfigurationStore::kScopeSystem);
    const auto set = [&](const char* name, const cfg::CConfigurationValue& value) {
        store.InsertLoaded(key, name, value);  // false when it replaced one
    };
    // Nothing configured: no name, port 1084, no TLS.
    CServerSettings settings = Tav::Ng::VersionServer::ReadServerSettings();
    EXPECT_EQ(settings.name, "");
    EXPECT_EQ(settings.port, 1084);
    EXPECT_FALSE(settings.tls);

    cfg::CConfigurationValue value;
    value.SetString("versions.example");
    set("name", value);
    value.SetInteger(8443);
    set("port", value);
    // The switch is stored as an integer; 1 turns TLS on.
    value.SetInteger(1);
    set("tls", value);
    value.SetString("/etc/ssl/versions.pem");
    set("cafile", value);
    settings = Tav::Ng::VersionServer::ReadServerSettings();
    EXPECT_EQ(settings.name, "versions.example");
    EXPECT_EQ(settings.port, 8443);
    EXPECT_TRUE(settings.tls);
    EXPECT_EQ(settings.caFile, "/etc/ssl/versions.pem");
    // A port that is none: the default.
    for (int32_t port : {0, -5, 65536}) {
        value.SetInteger(port);
        set("port", value);
        // Ports outside 1 to 65535 fall back to 1084, not to the 8443 read before. Cut to 16 bits,
        // 65536 would have become 0.
        EXPECT_EQ(Tav::Ng::VersionServer::ReadServerSettings().port, 1084) << port;
    }
    // The store belongs to the whole process, so the values are removed for the tests that follow.
    for (const char* name : {"name", "port", "tls", "cafile"}) store.RemoveValue(key, name);
}

TEST_F(VersionServerClient, QueriesCanBeCancelledBeforeTheirOwnerGoes) {
    CQueries other;
    CFrameworkLock lock;
    const void* first = m_client->AddQuery(&m_queries, 1);
    EXPECT_NE(first, nullptr);
    m_client->AddQuery(&other, 2);
    m_client->AddQuery(&m_queries, 3);
    // A query without a callback is refused with a null handle and does not count as pending.
    EXPECT_EQ(m_client->AddQuery(nullptr, 4), nullptr);
    m_client->CancelQueries(&m_queries);
    // Cancelling goes by callback object and takes all of its queries: of 1, 2 and 3, the first
    // and last go and the one of other stays.
    EXPECT_EQ(m_client->GetPendingQueryCount(), 1u);
}

}  // namespace

}  // namespace version_server_test

// Configured TLS servers and links run by the framework's TLS layer, against
// OpenSSL's s_server and s_client and against each other, with a test CA.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "configured_support.h"
#include "framework/connections/configured/ConfiguredTlsAdapter.h"
#include "tests/framework/connections/tls_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace configured_tls_test {

namespace {

using namespace configured;
using Tav::Ng::Connections::CConfiguredTlsAdapter;
using Tav::Ng::Connections::CConfiguredTlsClientSettings;
using Tav::Ng::Connections::CTlsProvider;
using Tav::Ng::Connections::IConfiguredTlsLayer;
using Tav::Ng::Connections::IConfiguredTlsUser;
using tlstest::Certificates;

// The path ends in a separator, so a test appends one short key, such as "s" or "l", to get the
// place where it sets an end's values.
constexpr const char* kServers = "Connections\\tcp\\Server\\";
constexpr const char* kLinks = "Connections\\tcp\\links\\";

// Servers and links share this set. A server listens on the address and port, and a link connects
// to them. On a link the certificate value is the name that s_server's certificate must match.
Values Tls(uint16_t port, const std::string& name, const std::string& certificate) {
    return {{"Name", name},
            {"PortNr", std::to_string(port)},
            {"Address", "127.0.0.1"},
            {"ConnectionType", "3"},
            {"Ssl_CertificateName", certificate}};
}

// The adapter, with the TLS records that the configured ends transmit
// counted on the way to the wire.
class CCountingTls final : public IConfiguredTlsLayer, private IConfiguredTlsUser {
public:
    bool ServerInit(const std::string& name, bool enforceTrusted) override {
        return m_tls.ServerInit(name, enforceTrusted);
    }
    void ServerCleanup() override { m_tls.ServerCleanup(); }
    bool CreateServerInstance(uint32_t context, IConfiguredTlsUser* user, uint32_t& reference, bool framing) override {
        // Bound before the instance is created, so that a callback arriving before the create
        // returns already finds its user. The layer gets `this` as its user, which is what routes
        // the callbacks through this class.
        Bind(context, user);
        return m_tls.CreateServerInstance(context, this, reference, framing);
    }
    bool CreateClientInstance(uint32_t context, IConfiguredTlsUser* user, const CConfiguredTlsClientSettings& settings,
                              uint32_t& reference, bool framing) override {
        Bind(context, user);
        return m_tls.CreateClientInstance(context, this, settings, reference, framing);
    }
    // The context's user and counter stay behind, so Records() still includes connections that
    // have ended.
    void DestroyInstance(bool server, uint32_t reference) override { m_tls.DestroyInstance(server, reference); }
    bool Send(bool server, uint32_t reference, Tav::Ng::Connections::CConnectionError* error, const uint8_t* data,
              uint32_t length, std::string& errorText) override {
        // Nothing is counted here, because this is still plaintext. The records made from it come
        // back through OnTlsTransmit.
        return m_tls.Send(server, reference, error, data, length, errorText);
    }
    void Receive(bool server, uint32_t reference, const uint8_t* data, uint32_t length) override {
        m_tls.Receive(server, reference, data, length);
    }
    // Taken under the lock, since transmits may be counting at the same time. The records come
    // grouped by ascending context, not in the order in which they were sent.
    std::vector<tlstest::Record> Records() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<tlstest::Record> all;
        for (const auto& [context, counter] : m_counters) {
            // Held in a local, so that begin and end belong to the same vector.
            const std::vector<tlstest::Record> records = counter.Records();
            all.insert(all.end(), records.begin(), records.end());
        }
        return all;
    }

private:
    // Each connection (the context) has its own configured user.
    void OnTlsData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) override {
        UserOf(context)->OnTlsData(reference, context, data, length);
    }
    bool OnTlsTransmit(uint32_t reference, uint32_t context, Tav::Ng::Connections::CConnectionError* error,
                       const uint8_t* data, uint32_t length) override {
        {
            // The block ends the lock before UserOf takes the same mutex. That mutex is not
            // recursive, so holding it across the call would deadlock.
            std::lock_guard<std::mutex> guard(m_lock);
            m_counters[context].Add(data, length);
        }
        return UserOf(context)->OnTlsTransmit(reference, context, error, data, length);
    }
    void OnTlsClose(uint32_t reference, uint32_t context) override { UserOf(context)->OnTlsClose(reference, context); }
    void OnTlsEstablished(uint32_t reference, uint32_t context) override {
        UserOf(context)->OnTlsEstablished(reference, context);
    }
    void Bind(uint32_t context, IConfiguredTlsUser* user) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The pointer is not owned, so the user must outlive its callbacks. A context bound again
        // gets the new user, while its record counter runs on.
        m_users[context] = user;
    }
    IConfiguredTlsUser* UserOf(uint32_t context) {
        std::lock_guard<std::mutex> guard(m_lock);
        // A context that was never bound makes at() throw. The lock is gone once the pointer is
        // returned, so the user's own code runs outside it.
        return m_users.at(context);
    }

    CConfiguredTlsAdapter m_tls;
    // Guards both maps. They are keyed by context alone, so ends that share one instance must not
    // use the same context.
    std::mutex m_lock;
    std::map<uint32_t, IConfiguredTlsUser*> m_users;
    std::map<uint32_t, tlstest::RecordCounter> m_counters;
};

class ConfiguredTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Certificates::Get().Ready());
        // The provider is a singleton, so these settings hold for every test of the suite. They go
        // in before Init.
        CTlsProvider::GetInstance().SetSettings(Certificates::Get().Settings());
        ASSERT_TRUE(CTlsProvider::GetInstance().Init()) << CTlsProvider::GetInstance().GetErrorText();
    }
    void SetUp() override {
        // The pool runs before the timers that were given its address.
        pool.Start();
        ASSERT_TRUE(timers.Init());
        ASSERT_TRUE(
            engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
    }
    void TearDown() override {
        // The ends go first, while the engine and timers they were built on still run. The pool
        // stops only after the engine has shut down and the timers were told to stop.
        for (auto& end : ends) end.reset();
        engine.Shutdown();
        engine.WaitForShutdown();
        timers.RequestStop();
        pool.Shutdown();
        peer.Stop();
    }
    CEnd& NewEnd(IConfiguredTlsLayer* layer) {
        // Each end lives on the heap, so the returned reference stays valid when the vector grows.
        ends.push_back(std::make_unique<CEnd>(timers, engine, layer));
        return *ends.back();
    }
    CUser& NewUser() { return users.emplace_back(); }
    // s_server with the certificate `name` (file and key) on a free port.
    void StartSServer(const std::string& name, const std::vector<std::string>& extra = {}) {
        const Certificates& c = Certificates::Get();
        port = tlstest::FreePort();
        // The port in the name keeps the outputs of servers on different ports apart. Port and
        // output are fixture members, because LinkTo and the test bodies read them afterwards.
        output = c.Path("configured-s_server-" + std::to_string(port) + ".out");
        std::vector<std::string> argv = {"openssl",
                                         "s_server",
                                         "-quiet",
                                         "-accept",
                                         "127.0.0.1:" + std::to_string(port),
                                         "-cert",
                                         c.Path(name + ".pem"),
                                         "-key",
                                         c.Path(name + ".key")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(peer.Start(argv, output));
        // Wait for the listener, so that the link's first attempt does not meet a closed port. A
        // retry would hang on the fake clock, which no test here advances.
        ASSERT_TRUE(tlstest::Listening(port));
    }
    // A configured link named "sec" to the port, expecting `certificate`.
    CUser& LinkTo(const std::string& certificate) {
        CEnd& link = NewEnd(&layer);
        link.Set(std::string(kLinks) + "l", Tls(port, "sec", certificate));
        EXPECT_TRUE(link.Connections().Start());
        // The user registers after Start. The tests rely on it hearing "connected" even so.
        CUser& user = NewUser();
        EXPECT_TRUE(link.Connections().RegisterUser("sec", &user));
        linkEnd = &link;
        return user;
    }
    // Frames text by hand for the OpenSSL tools, which know nothing of the configured framing: a
    // four-byte big-endian length that does not count itself, then the text. "answer" becomes 00
    // 00 00 06 and its six letters. The braces build the string from single chars, so the zero
    // bytes are kept.
    static std::string Framed(const std::string& text) {
        const auto n = static_cast<uint32_t>(text.size());
        std::string framed{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        return framed + text;
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    // Takes the clock and the pool, so both must be declared above it.
    Tav::Ng::Timers::CTimers timers{clock, &pool};
    CAsyncTcp64 engine;
    CReports reports;
    CConfiguredTlsAdapter layer;
    CCountingTls counting;
    // A deque, because emplace_back leaves the existing elements where they are. The connections
    // hold the users' addresses, and tests keep references to them.
    std::deque<CUser> users;
    std::vector<std::unique_ptr<CEnd>> ends;
    // Set by LinkTo to the latest link. It owns nothing and must not be used once `ends` has been
    // cleared.
    CEnd* linkEnd = nullptr;
    tlstest::Child peer;
    uint16_t port = 0;
    std::string output;
};

// The link checks s_server's certificate against the test CA and its name,
// and then carries framed messages.
TEST_F(ConfiguredTls, ALinkToSServerComesUpVerified) {
    StartSServer("server");
    CUser& user = LinkTo("localhost");
    const std::optional<Heard> up = user.Wait("connected");
    ASSERT_TRUE(up);
    // Users that must not speak in the clear (the management-server
    // connection) ask the connection whether it is secure.
    EXPECT_TRUE(linkEnd->Connections().IsSecure(up->id));
    const std::string text = "hello over a configured link";
    ASSERT_TRUE(linkEnd->Connections().Send(up->id, text.data(), static_cast<uint32_t>(text.size()), nullptr));
    // The output is searched rather than compared, because the frame's length bytes come before
    // the text. It is polled, as the child writes in its own time.
    EXPECT_TRUE(tlstest::Eventually([&] { return tlstest::ReadAll(output).find(text) != std::string::npos; }));
    ASSERT_TRUE(peer.Write(Framed("answer")));
    const std::optional<Heard> answer = user.Wait("message");
    ASSERT_TRUE(answer);
    // The link has stripped the length, so only the payload is left.
    EXPECT_EQ(answer->data, "answer");
}

// A server certificate with another name, or from a CA not trusted: the
// link never comes up and counts as a connect error.
TEST_F(ConfiguredTls, ALinkRefusesAServerItCannotVerify) {
    struct Case {
        const char* what;
        const char* certificate;  // s_server's
        const char* expected;     // the name the link expects
    };
    // Compared with the verified link above, the first case changes only the expected name and the
    // second only the server's certificate.
    for (const Case& c : {Case{"wrong name", "server", "wrong.example"}, Case{"other CA", "stranger", "localhost"}}) {
        SCOPED_TRACE(c.what);
        // Both rounds use the name "sec" and the same report number, so reports left from the
        // first would satisfy the wait of the second.
        reports.Clear();
        StartSServer(c.certificate);
        CUser& user = LinkTo(c.expected);
        // The first such report comes when the attempt starts and the second when it has failed.
        // Only after the second does a count of zero "connected" mean a refusal and not an attempt
        // still under way.
        EXPECT_TRUE(reports.WaitFor(
            [](const Report& r) { return r.name == "sec" && r.number == 1390 && r.text.find("State[Closed]") == 0; },
            2));
        EXPECT_EQ(user.Count("connected"), 0u);
        ends.clear();
        peer.Stop();
    }
}

// Between two configured TLS ends a 40,000-byte message crosses, sent in
// records of at most 16 KiB.
TEST_F(ConfiguredTls, ALargeMessageCrossesInRecordsOfAtMost16KiB) {
    port = configured::FreePort();
    CEnd& server = NewEnd(&counting);
    server.Set(std::string(kServers) + "s", Tls(port, "sec", "localhost"));
    // The server starts before the link, so that the first connection attempt finds a listener.
    ASSERT_TRUE(server.Connections().Start());
    CUser& serverUser = NewUser();
    ASSERT_TRUE(server.Connections().RegisterUser("sec", &serverUser));
    CEnd& link = NewEnd(&counting);
    link.Set(std::string(kLinks) + "l", Tls(port, "sec", "localhost"));
    ASSERT_TRUE(link.Connections().Start());
    CUser& linkUser = NewUser();
    ASSERT_TRUE(link.Connections().RegisterUser("sec", &linkUser));
    const std::optional<Heard> up = linkUser.Wait("connected");
    const std::optional<Heard> accepted = serverUser.Wait("connected");
    ASSERT_TRUE(up && accepted);

    std::string big(40000, '\0');
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. As 7 is odd, any 256 bytes
    // in a row hold every value once, zero included.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(link.Connections().Send(up->id, big.data(), static_cast<uint32_t>(big.size()), nullptr));
    // Sent before either message is awaited, so the two directions can overlap.
    ASSERT_TRUE(server.Connections().Send(accepted->id, big.data(), static_cast<uint32_t>(big.size()), nullptr));
    const std::optional<Heard> atServer = serverUser.Wait("message");
    const std::optional<Heard> atLink = linkUser.Wait("message");
    ASSERT_TRUE(atServer && atLink);
    EXPECT_EQ(atServer->data, big);
    EXPECT_EQ(atLink->data, big);
    size_t application = 0;
    for (const tlstest::Record& r : counting.Records()) {
        // Handshake and alert records say nothing about how the message was split. Under TLS 1.3
        // encrypted handshake records carry this type too, so the count may exceed that of the
        // message's own records.
        if (r.type != tlstest::kApplicationData) continue;
        ++application;
        EXPECT_LE(r.length, 16384u + 256u);  // plaintext of 16 KiB at most, plus the cipher's overhead
    }
    // 40,000 bytes need 16,384 + 16,384 + 7,232, so three records, and the message crosses twice.
    EXPECT_GE(application, 6u);  // at least three records each way
    ends.clear();
}

// s_client against a configured TLS server: verified with the test CA, and
// its framed message reaches the server's user.
TEST_F(ConfiguredTls, SClientReachesAConfiguredServer) {
    port = configured::FreePort();
    CEnd& server = NewEnd(&layer);
    server.Set(std::string(kServers) + "s", Tls(port, "sec", "localhost"));
    ASSERT_TRUE(server.Connections().Start());
    CUser& serverUser = NewUser();
    ASSERT_TRUE(server.Connections().RegisterUser("sec", &serverUser));
    // s_client connects once and does not retry, so the server must be listening before it starts.
    ASSERT_TRUE(tlstest::Listening(port));
    const Certificates& c = Certificates::Get();
    output = c.Path("configured-s_client-" + std::to_string(port) + ".out");
    // With -verify_return_error s_client gives up the handshake when verification fails instead of
    // carrying on. A message that reaches the server therefore also shows that the certificate and
    // the name were accepted.
    ASSERT_TRUE(peer.Start({"openssl", "s_client", "-quiet", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                            c.Path("ca.pem"), "-verify_return_error", "-verify_hostname", "localhost"},
                           output));
    ASSERT_TRUE(peer.Write(Framed("from s_client")));
    const std::optional<Heard> message = serverUser.Wait("message");
    ASSERT_TRUE(message) << tlstest::ReadAll(output);
    EXPECT_EQ(message->data, "from s_client");
    // The user keeps what it has heard, so the earlier "connected" can still be fetched here. Its
    // id addresses the reply.
    const std::optional<Heard> accepted = serverUser.Wait("connected");
    ASSERT_TRUE(accepted);
    const std::string reply = "to s_client";
    ASSERT_TRUE(server.Connections().Send(accepted->id, reply.data(), static_cast<uint32_t>(reply.size()), nullptr));
    EXPECT_TRUE(tlstest::Eventually([&] { return tlstest::ReadAll(output).find(reply) != std::string::npos; }));
}

}  // namespace

}  // namespace configured_tls_test

// The secured version-server link against OpenSSL's s_server with a test CA:
// framed messages both ways once the server's certificate and name check out;
// a connect error otherwise.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/services/version/TlsVersionServerLink.h"
#include "tests/framework/connections/tls_support.h"

namespace {

using Tav::Ng::Connections::CAsyncTcp64;
using Tav::Ng::Connections::CAsyncTLS;
using Tav::Ng::Connections::CConnectionError;
using Tav::Ng::Connections::CTlsProvider;
using Tav::Ng::VersionServer::CServerSettings;
using Tav::Ng::VersionServer::CTlsVersionServerLink;
using tlstest::Certificates;

// The callbacks append each event as a string under m_lock, and Wait and Count read the list under
// the same lock, so a test need not care which thread a callback runs on.
class CClient final : public Tav::Ng::Connections::IAsyncTcp64ClientOutbound {
public:
    void OnClosed(void*, uint32_t, const char*, uint32_t, const CConnectionError*) override { Add("closed"); }
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void*, uint32_t, const uint8_t* data, uint32_t length) override {
        Add("message " + std::string(reinterpret_cast<const char*>(data), length));
    }
    void OnConnected(void*, uint32_t) override { Add("connected"); }
    void OnConnectError(void*, uint32_t, const char*, uint32_t, const CConnectionError*) override {
        Add("connect error");
    }
    // Looks through everything recorded so far, so an event that came before the call counts too.
    // Nothing is consumed: a second Wait for the same text is met by the same entry. Returns false
    // after 20 s without it.
    bool Wait(const std::string& event) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
            for (const std::string& e : m_events)
                if (e == event) return true;
            return false;
        });
    }
    // Does not wait. A count of zero says something only after a Wait for the event that ends the
    // attempt.
    size_t Count(const std::string& event) {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
    }

private:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class TlsVersionServerLink : public ::testing::Test {
protected:
    // The TLS provider is one instance for the whole process, so it is set up once for the suite.
    // The settings must be in place before Init.
    static void SetUpTestSuite() {
        ASSERT_TRUE(Certificates::Get().Ready());
        CTlsProvider::GetInstance().SetSettings(Certificates::Get().Settings());
        ASSERT_TRUE(CTlsProvider::GetInstance().Init()) << CTlsProvider::GetInstance().GetErrorText();
    }
    void SetUp() override {
        ASSERT_TRUE(engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false));
    }
    // The engine has to be down before the fixture's members go: client is destroyed before
    // engine, and a callback arriving in between would reach a dead object.
    void TearDown() override {
        engine.Shutdown();
        engine.WaitForShutdown();
        peer.Stop();
    }
    void StartSServer(const std::string& name) {
        const Certificates& c = Certificates::Get();
        port = tlstest::FreePort();
        output = c.Path("version-s_server-" + std::to_string(port) + ".out");
        ASSERT_TRUE(peer.Start({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port),
                                "-cert", c.Path(name + ".pem"), "-key", c.Path(name + ".key")},
                               output));
        // Without this wait a connect could be refused because nobody listens yet, and the failure
        // test would take that for a failed certificate check.
        ASSERT_TRUE(tlstest::Listening(port));
    }
    // The address is passed apart from the settings. The name in the settings is what the
    // certificate is checked against; it is not looked up here.
    bool Connect(const std::string& serverName) {
        CServerSettings settings;
        settings.name = serverName;
        settings.port = port;
        settings.tls = true;
        std::string reason;
        return link.Connect(&client, "127.0.0.1", port, settings, id, reason);
    }

    // tls is built on engine and link on tls, so this order of declaration matters.
    CAsyncTcp64 engine;
    CAsyncTLS tls{engine};
    CTlsVersionServerLink link{tls};
    CClient client;
    tlstest::Child peer;
    uint16_t port = 0;
    uint32_t id = 0;
    std::string output;
};

TEST_F(TlsVersionServerLink, CarriesFramedMessagesOnceTheServerIsVerified) {
    StartSServer("server");
    ASSERT_TRUE(Connect("localhost"));
    ASSERT_TRUE(client.Wait("connected"));
    const std::string query = "version query";
    ASSERT_TRUE(link.Send(id, query.data(), static_cast<uint32_t>(query.size())));
    // The peer prints the frame's length bytes as well, so the query is searched for within the
    // output.
    EXPECT_TRUE(tlstest::Eventually([&] { return tlstest::ReadAll(output).find(query) != std::string::npos; }));
    // Two messages in one write, cut apart again.
    ASSERT_TRUE(peer.Write(std::string("\0\0\0\2ok\0\0\0\3yes", 13)));
    // Each frame is a four-byte length, highest byte first, that counts the payload alone: 4 + 2 +
    // 4 + 3 = 13 bytes. The size is given explicitly because the text contains zeros.
    EXPECT_TRUE(client.Wait("message ok"));
    EXPECT_TRUE(client.Wait("message yes"));
    link.CloseImmediate(id);
}

// The configured CA file is the trust of the link, in place of the
// provider's: a server from another CA is verified with that CA's file.
TEST_F(TlsVersionServerLink, TheConfiguredCaFileIsTheTrust) {
    StartSServer("stranger");
    CServerSettings settings;
    settings.name = "localhost";
    settings.tls = true;
    settings.caFile = Certificates::Get().Path("other-ca.pem");
    std::string reason;
    ASSERT_TRUE(link.Connect(&client, "127.0.0.1", port, settings, id, reason)) << reason;
    EXPECT_TRUE(client.Wait("connected"));
    link.CloseImmediate(id);
}

TEST_F(TlsVersionServerLink, AServerThatFailsTheCheckIsAConnectError) {
    struct Case {
        const char* what;
        const char* certificate;
        const char* name;
    };
    // Each row breaks one condition only: the first has a certificate of the trusted CA but
    // another name, the second the right name but a certificate of another CA.
    for (const Case& c : {Case{"wrong name", "server", "wrong.example"}, Case{"other CA", "stranger", "localhost"}}) {
        SCOPED_TRACE(c.what);
        // A new recorder for each row, or the first row's "connect error" would satisfy the second
        // row's Wait.
        CClient fresh;
        StartSServer(c.certificate);
        CServerSettings settings;
        settings.name = c.name;
        settings.tls = true;
        std::string reason;
        // Connect still succeeds here. The check takes place during the handshake, and its failure
        // arrives through OnConnectError.
        ASSERT_TRUE(link.Connect(&fresh, "127.0.0.1", port, settings, id, reason)) << reason;
        EXPECT_TRUE(fresh.Wait("connect error"));
        EXPECT_EQ(fresh.Count("connected"), 0u);
        EXPECT_FALSE(tls.GetLastFailureReason().empty());
        peer.Stop();
    }
}

}  // namespace

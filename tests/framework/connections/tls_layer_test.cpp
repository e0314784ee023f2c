// The TLS layer of the configured connections: its framing and record
// reader alone, then both sides over the framework's TCP engine against
// OpenSSL's s_server and s_client with a test CA.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "framework/connections/tls/SslLayer.h"
#include "tests/framework/connections/tcp64_support.h"
#include "tests/framework/connections/tls_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace tls_layer_test {

namespace {

using Tav::Ng::Connections::CAsyncTcp64;
using Tav::Ng::Connections::CConnectionError;
using Tav::Ng::Connections::CTlsProvider;
using Tav::Ng::Connections::TTlsRecordReader;
using namespace Tav::Ng::Connections::_Private::Ssl;
using tlstest::Certificates;
using tlstest::Child;
using tlstest::Eventually;
using tlstest::ReadAll;

std::string Framed(const std::string& body) { return testpeers::Header(static_cast<uint32_t>(body.size())) + body; }

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
}

// ---------------------------------------------------------------- framing

// Takes what the parser hands on: the chunks sent and the messages received.
class Sink final : public ITavSyncParser {
public:
    void RxData(const uint8_t* data, uint32_t length) override {
        messages.emplace_back(reinterpret_cast<const char*>(data), length);
    }
    bool TxData(CConnectionError*, const uint8_t* data, uint32_t length, std::string&) override {
        chunks.emplace_back(reinterpret_cast<const char*>(data), length);
        return failAt == 0 || chunks.size() < failAt;
    }
    std::vector<std::string> chunks;
    std::vector<std::string> messages;
    size_t failAt = 0;  // the call (1, 2, ...) that fails; 0: none
};

TEST(TlsFraming, MessagesGoOutInChunksThatFitOneRecord) {
    const struct {
        uint32_t size;
        std::vector<uint32_t> chunks;
    } cases[] = {
        {0, {4}}, {8187, {8191}}, {8188, {8192}}, {16380, {16384}}, {16381, {16384, 1}}, {40000, {16384, 16384, 7236}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Sink sink;
        TavSyncParser parser;
        parser.SetSink(&sink);
        const std::string body = Pattern(c.size);
        std::string text;
        ASSERT_TRUE(parser.Send(nullptr, reinterpret_cast<const uint8_t*>(body.data()), c.size, text));
        std::vector<uint32_t> sizes;
        std::string joined;
        for (const std::string& chunk : sink.chunks) {
            sizes.push_back(static_cast<uint32_t>(chunk.size()));
            joined += chunk;
        }
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_EQ(joined, Framed(body));
    }
}

TEST(TlsFraming, AFailedChunkEndsTheSend) {
    Sink sink;
    sink.failAt = 2;
    TavSyncParser parser;
    parser.SetSink(&sink);
    const std::string body = Pattern(40000);
    std::string text;
    EXPECT_FALSE(parser.Send(nullptr, reinterpret_cast<const uint8_t*>(body.data()), 40000, text));
    EXPECT_EQ(sink.chunks.size(), 2u);
}

TEST(TlsFraming, MessagesAreRebuiltWhateverTheBlocks) {
    const std::vector<std::string> messages = {"", "abc", Pattern(9000), "", Pattern(20000), "z"};
    std::string stream;
    for (const std::string& m : messages) stream += Framed(m);
    for (size_t block : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}, stream.size()}) {
        SCOPED_TRACE(block);
        Sink sink;
        TavSyncParser parser;
        parser.SetSink(&sink);
        for (size_t at = 0; at < stream.size(); at += block) {
            const size_t n = std::min(block, stream.size() - at);
            ASSERT_TRUE(parser.Parse(reinterpret_cast<const uint8_t*>(stream.data() + at), static_cast<uint32_t>(n)));
        }
        EXPECT_EQ(sink.messages, messages);
    }
}

TEST(TlsFraming, AnEmptyMessageIsDeliveredWithTheBlockThatEndsIt) {
    Sink sink;
    TavSyncParser parser;
    parser.SetSink(&sink);
    const std::string block = Framed("x") + Framed("");
    ASSERT_TRUE(parser.Parse(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"x", ""}));
}

TEST(TlsFraming, LengthsAboveFiftyMebibytesAreRefused) {
    Sink sink;
    TavSyncParser parser;
    parser.SetSink(&sink);
    const std::string largest = testpeers::Header(52428800);
    EXPECT_TRUE(parser.Parse(reinterpret_cast<const uint8_t*>(largest.data()), 4));
    parser.Reset();
    const std::string tooLong = testpeers::Header(52428801) + Framed("after");
    EXPECT_FALSE(parser.Parse(reinterpret_cast<const uint8_t*>(tooLong.data()), 4));
    // The parser starts again from a clean state.
    ASSERT_TRUE(
        parser.Parse(reinterpret_cast<const uint8_t*>(tooLong.data()) + 4, static_cast<uint32_t>(tooLong.size() - 4)));
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"after"}));
    EXPECT_FALSE(parser.Parse(nullptr, 0));
}

// ---------------------------------------------------------- record reader

std::string RecordBytes(uint32_t bodyLength, char fill = 'r') {
    return testpeers::Bytes({23, 3, 3, static_cast<int>(bodyLength >> 8), static_cast<int>(bodyLength & 0xFF)}) +
           std::string(bodyLength, fill);
}

TEST(TlsRecordReader, CutsTheStreamIntoRecords) {
    const struct {
        const char* name;
        std::string stream;
        size_t block;
        std::vector<uint32_t> records;  // lengths of the records, header included
        bool tooLong;
    } cases[] = {
        {"largest body", RecordBytes(16416), 16421, {16421}, false},
        {"body too long", RecordBytes(16417), 16422, {}, true},
        {"empty body", RecordBytes(0) + RecordBytes(2), 100, {5, 7}, false},
        {"split over deliveries", RecordBytes(300), 7, {305}, false},
        {"two in one delivery", RecordBytes(10) + RecordBytes(20), 1000, {15, 25}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTlsRecordReader reader;
        std::vector<uint32_t> records;
        bool tooLong = false;
        for (size_t at = 0; at < c.stream.size() && !tooLong; at += c.block) {
            const uint8_t* data = reinterpret_cast<const uint8_t*>(c.stream.data() + at);
            const uint8_t* end = data + std::min(c.block, c.stream.size() - at);
            while (data != end && !tooLong) {
                switch (reader.Add(data, end)) {
                    case TTlsRecordReader::EResult::eNeedMore:
                        break;
                    case TTlsRecordReader::EResult::eTooLong:
                        tooLong = true;
                        break;
                    case TTlsRecordReader::EResult::eRecord:
                        records.push_back(reader.RecordLength());
                        reader.Reset();
                        break;
                }
            }
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(tooLong, c.tooLong);
    }
}

// ------------------------------------------------------ layer over the engine

struct LinkOptions {
    bool useClientCertificate = false;
    std::string certificateName = "localhost";
    uint32_t maxProtocol = 2;
    bool verify = true;
    bool framing = true;
};

// Plays the configured connections: puts a layer instance between the TCP
// engine and itself, for links (client side) and accepted connections
// (server side), and records what the layer tells it.
class LayerUser final : public ISsl,
                        public Tav::Ng::Connections::IAsyncTcp64ClientOutbound,
                        public Tav::Ng::Connections::IAsyncTcp64Server {
public:
    explicit LayerUser(CAsyncTcp64& engine) : m_engine(engine) {}
    ~LayerUser() {
        std::vector<uint32_t> references;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& [id, reference] : m_references) references.push_back(reference);
        }
        for (uint32_t reference : references) Destroy(reference);
    }

    void SetLinkOptions(const LinkOptions& options) { m_options = options; }

    // Engine side.
    void OnAccepted(void*, uint32_t, uint32_t id) override {
        m_server = true;
        m_engine.AttachClient(id, this, this, nullptr);
        uint32_t reference = 0;
        if (!SslServerLayer::GetInstance().CreateInstance(id, this, reference, true)) {
            m_engine.CloseConnectionImmediate(id, nullptr);
            return;
        }
        Remember(id, reference);
    }
    void OnConnected(void*, uint32_t id) override {
        uint32_t reference = 0;
        if (!SslClientLayer::GetInstance().CreateInstance(id, this, m_options.useClientCertificate,
                                                          m_options.certificateName, m_options.maxProtocol,
                                                          m_options.verify, reference, m_options.framing)) {
            Add("create failed: " + SslClientLayer::GetInstance().GetErrorText());
            m_engine.CloseConnectionImmediate(id, nullptr);
            return;
        }
        Remember(id, reference);
    }
    void OnConnectError(void*, uint32_t, const char*, uint32_t, const CConnectionError*) override {
        Add("connect error");
    }
    void OnClosed(void*, uint32_t id, const char*, uint32_t, const CConnectionError*) override {
        const uint32_t reference = Reference(id);
        if (reference != 0) Destroy(reference);
        Add("tcp closed");
    }
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) override {
        const uint32_t reference = Reference(id);
        if (m_server)
            SslServerLayer::GetInstance().Receive(reference, data, length);
        else
            SslClientLayer::GetInstance().Receive(reference, data, length);
    }

    // Layer side.
    void OnData(uint32_t, uint32_t, const uint8_t* data, uint32_t length) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_data.emplace_back(reinterpret_cast<const char*>(data), length);
        m_changed.notify_all();
    }
    bool OnTransmit(uint32_t, uint32_t context, CConnectionError* error, const uint8_t* data,
                    uint32_t length) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_sent.Add(data, length);
        }
        return m_engine.Send(context, data, length, nullptr, error);
    }
    void OnClose(uint32_t reference, uint32_t context) override {
        const std::string reason = m_server ? SslServerLayer::GetInstance().GetErrorText(reference)
                                            : SslClientLayer::GetInstance().GetErrorText(reference);
        Add("close: " + reason);
        m_engine.CloseConnection(context, nullptr);
    }
    void OnEstablished(uint32_t, uint32_t) override { Add("established"); }

    // The test's side.
    bool WaitFor(const std::string& prefix, std::string* found = nullptr, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& e : m_events)
                if (e.rfind(prefix, 0) == 0) {
                    if (found != nullptr) *found = e;
                    return true;
                }
            return false;
        });
    }
    // The first event that ends the handshake: "established" or a failure.
    std::string Outcome() {
        std::string found;
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(20), [&] {
            for (const std::string& e : m_events)
                if (e == "established" || e.rfind("close", 0) == 0 || e.rfind("create failed", 0) == 0 ||
                    e == "connect error") {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool WaitData(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_data.size() >= count; });
    }
    std::vector<std::string> Data() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_data;
    }
    std::vector<tlstest::Record> SentRecords() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sent.Records();
    }
    uint32_t AnyReference() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_references.empty() ? 0 : m_references.begin()->second;
    }
    uint32_t AnyId() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_references.empty() ? 0 : m_references.begin()->first;
    }
    bool Send(const std::string& bytes, std::string* errorText = nullptr) {
        std::string text;
        CConnectionError error;
        const uint32_t reference = AnyReference();
        const bool sent =
            m_server
                ? SslServerLayer::GetInstance().Send(reference, &error, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                     static_cast<uint32_t>(bytes.size()), text)
                : SslClientLayer::GetInstance().Send(reference, &error, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                     static_cast<uint32_t>(bytes.size()), text);
        if (errorText != nullptr) *errorText = text;
        return sent;
    }

private:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    void Remember(uint32_t id, uint32_t reference) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_references[id] = reference;
    }
    uint32_t Reference(uint32_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_references.find(id);
        return it == m_references.end() ? 0 : it->second;
    }
    void Destroy(uint32_t reference) {
        if (m_server)
            SslServerLayer::GetInstance().DestroyInstance(reference);
        else
            SslClientLayer::GetInstance().DestroyInstance(reference);
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_references.begin(); it != m_references.end(); ++it)
            if (it->second == reference) {
                m_references.erase(it);
                break;
            }
    }

    CAsyncTcp64& m_engine;
    LinkOptions m_options;
    std::atomic<bool> m_server{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<std::string> m_data;
    std::map<uint32_t, uint32_t> m_references;
    tlstest::RecordCounter m_sent;
};

class TlsLayerPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Certificates::Get().Ready());
        CTlsProvider::GetInstance().SetSettings(Certificates::Get().Settings());
        ASSERT_TRUE(CTlsProvider::GetInstance().Init()) << CTlsProvider::GetInstance().GetErrorText();
    }
    void SetUp() override {
        ASSERT_TRUE(engine.Init(tcp64::FrameworkLock(), 0, 2, false, false, nullptr));
        NewUser();
    }
    void TearDown() override {
        // No callback comes after the shut-down: the users can go.
        engine.Shutdown();
        engine.WaitForShutdown();
        users.clear();
    }
    // A fresh user for the next case; the earlier ones stay until the end
    // (the engine may still call them).
    void NewUser() {
        users.push_back(std::make_unique<LayerUser>(engine));
        user = users.back().get();
    }

    // s_server on a free port with the certificate `name` (file and key),
    // its output in a file.
    void StartSServer(const std::string& name, const std::vector<std::string>& extra = {}) {
        const Certificates& c = Certificates::Get();
        port = tlstest::FreePort();
        output = c.Path("s_server-" + std::to_string(port) + ".out");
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
        ASSERT_TRUE(tlstest::Listening(port));
    }
    // A link from the layer's client side to the port.
    void Link(const LinkOptions& options) {
        user->SetLinkOptions(options);
        uint32_t id = 0;
        CConnectionError error;
        ASSERT_TRUE(
            engine.Connect(user, nullptr, "127.0.0.1", port, id, CAsyncTcp64::ctRawSocket, false, nullptr, &error))
            << error.GetText();
    }
    // A TLS server of the layer on the engine.
    void ListenTls() {
        uint32_t id = 0;
        const uint32_t loopback = tcp64::Loopback();
        CConnectionError error;
        ASSERT_TRUE(engine.Listen(user, nullptr, 0, id, CAsyncTcp64::ctRawSocket, false, &loopback, &port, &error))
            << error.GetText();
    }

    CAsyncTcp64 engine;
    std::vector<std::unique_ptr<LayerUser>> users;
    LayerUser* user = nullptr;
    Child peer;
    uint16_t port = 0;
    std::string output;
};

TEST_F(TlsLayerPeers, LinkVerifiesTheServerAndFailsWithTheReason) {
    const struct {
        const char* name;
        const char* serverCertificate;
        const char* expectedName;
        bool verify;
        const char* outcome;
    } cases[] = {
        {"verified by name", "server", "localhost", true, "established"},
        {"verified by address", "server", "127.0.0.1", true, "established"},
        {"wrong name", "server", "talmo.example", true, "close: certificate verify failed: hostname mismatch"},
        {"another CA", "stranger", "localhost", true,
         "close: certificate verify failed: unable to get local issuer certificate"},
        {"another CA, not verified", "stranger", "localhost", false, "established"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewUser();
        StartSServer(c.serverCertificate);
        LinkOptions options;
        options.certificateName = c.expectedName;
        options.verify = c.verify;
        Link(options);
        std::string outcome = user->Outcome();
        // OpenSSL's texts differ in case between versions.
        std::transform(outcome.begin(), outcome.end(), outcome.begin(), ::tolower);
        EXPECT_EQ(outcome, c.outcome);
        peer.Stop();
    }
}

TEST_F(TlsLayerPeers, FramedMessagesCrossInRecordsOfAtMostSixteenKibibytes) {
    StartSServer("server");
    Link({});
    ASSERT_EQ(user->Outcome(), "established");
    const std::string body = Pattern(40000);
    ASSERT_TRUE(user->Send(body));
    // (s_server's output also holds its complaint about the probe that
    // waited for it to listen.)
    EXPECT_TRUE(Eventually([&] { return ReadAll(output).find(Framed(body)) != std::string::npos; }));
    std::vector<uint32_t> application;
    for (const tlstest::Record& r : user->SentRecords())
        if (r.type == tlstest::kApplicationData) application.push_back(r.length);
    // One record for each 16,384-byte chunk: plaintext plus the cipher's
    // nonce and tag.
    ASSERT_EQ(application.size(), 3u);
    for (uint32_t length : application) EXPECT_LE(length, 16384u + 256u);

    // The other way: s_server sends what it reads, in records of its own.
    const std::string answer = Pattern(40000);
    ASSERT_TRUE(peer.Write(Framed("pong") + Framed(answer)));
    ASSERT_TRUE(user->WaitData(2));
    EXPECT_EQ(user->Data(), (std::vector<std::string>{"pong", answer}));
}

TEST_F(TlsLayerPeers, LinkPresentsItsClientCertificateWhenTheServerRequiresOne) {
    const std::vector<std::string> require = {"-Verify", "1", "-CAfile", Certificates::Get().Path("ca.pem")};
    const struct {
        const char* name;
        bool useClientCertificate;
        std::string certificateName;
        const char* outcome;
    } cases[] = {
        {"with its certificate", true, "talmo-client", "established"},
        {"without one", false, "talmo-client", "close"},
        {"certificate not in the store", true, "nobody",
         "create failed: no certificate for \"nobody\" in the certificate store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewUser();
        StartSServer("server", require);
        LinkOptions options;
        options.useClientCertificate = c.useClientCertificate;
        options.certificateName = c.certificateName;
        options.verify = false;  // the server's name is not the client's
        Link(options);
        std::string outcome = user->Outcome();
        if (std::string(c.outcome) == "established") {
            EXPECT_EQ(outcome, "established");
            // With TLS 1.2 the server has checked the certificate by now.
            ASSERT_TRUE(user->Send("hello"));
            EXPECT_TRUE(Eventually([&] { return ReadAll(output).find("hello") != std::string::npos; }));
        } else {
            EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        }
        peer.Stop();
    }
}

TEST_F(TlsLayerPeers, ARecordThatCannotBeReadEndsTheLinkWithItsReason) {
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"forged record", std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x'), "close: "},
        {"record too long", std::string("\x17\x03\x03\x4e\x20", 5), "close: a TLS record announced 20000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewUser();
        tlstest::CountingServer server;
        port = server.Port();
        LinkOptions options;
        options.framing = false;
        Link(options);
        ASSERT_EQ(user->Outcome(), "established");
        server.SendEncrypted("before");
        ASSERT_TRUE(user->WaitData(1));
        server.SendRaw(c.bytes);
        std::string found;
        ASSERT_TRUE(user->WaitFor("close", &found));
        EXPECT_EQ(found.rfind(c.reason, 0), 0u) << found;
        EXPECT_GT(found.size(), 7u);  // a reason is given
        EXPECT_EQ(user->Data(), (std::vector<std::string>{"before"}));
    }
}

TEST_F(TlsLayerPeers, ServerAnswersSClient) {
    ASSERT_TRUE(SslServerLayer::GetInstance().Init("localhost", true)) << SslServerLayer::GetInstance().GetErrorText();
    ListenTls();
    output = Certificates::Get().Path("s_client-" + std::to_string(port) + ".out");
    ASSERT_TRUE(
        peer.Start({"openssl", "s_client", "-quiet", "-connect", "127.0.0.1:" + std::to_string(port), "-CAfile",
                    Certificates::Get().Path("ca.pem"), "-verify_return_error", "-verify_hostname", "localhost"},
                   output));
    ASSERT_TRUE(user->WaitFor("established")) << ReadAll(output);
    const std::string big = Pattern(40000);
    ASSERT_TRUE(peer.Write(Framed("ping") + Framed(big)));
    ASSERT_TRUE(user->WaitData(2));
    EXPECT_EQ(user->Data(), (std::vector<std::string>{"ping", big}));
    ASSERT_TRUE(user->Send("pong"));
    EXPECT_TRUE(Eventually([&] { return ReadAll(output).find(Framed("pong")) != std::string::npos; }))
        << ReadAll(output);
    SslServerLayer::GetInstance().Cleanup();
}

TEST_F(TlsLayerPeers, ServerCanRequireClientCertificates) {
    const Certificates& c = Certificates::Get();
    const struct {
        const char* name;
        std::vector<std::string> certificate;
        const char* outcome;
    } cases[] = {
        {"client with a certificate", {"-cert", c.Path("client.pem"), "-key", c.Path("client.key")}, "established"},
        {"client without one", {}, "close: peer did not return a certificate"},
        {"client certificate of another CA",
         {"-cert", c.Path("stranger.pem"), "-key", c.Path("stranger.key")},
         "close: certificate verify failed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        NewUser();
        ASSERT_TRUE(SslServerLayer::GetInstance().Init("localhost", false, true));
        ListenTls();
        std::vector<std::string> argv = {
            "openssl", "s_client",      "-quiet", "-connect", "127.0.0.1:" + std::to_string(port),
            "-CAfile", c.Path("ca.pem")};
        argv.insert(argv.end(), k.certificate.begin(), k.certificate.end());
        output = c.Path("s_client-" + std::to_string(port) + ".out");
        ASSERT_TRUE(peer.Start(argv, output));
        std::string outcome = user->Outcome();
        std::transform(outcome.begin(), outcome.end(), outcome.begin(), ::tolower);
        EXPECT_EQ(outcome.rfind(k.outcome, 0), 0u) << outcome;
        peer.Stop();
    }
    SslServerLayer::GetInstance().Cleanup();
}

TEST_F(TlsLayerPeers, ServerStartsOnlyWithACertificateItCanUse) {
    const Certificates& c = Certificates::Get();
    const struct {
        const char* name;
        std::string store;
        std::string certificate;
        bool enforceTrusted;
        const char* error;  // empty: Init succeeds
    } cases[] = {
        {"trusted", c.Path("store"), "localhost", true, ""},
        {"name not in the store", c.Path("store"), "nobody", false, "no certificate for \"nobody\""},
        {"from another CA, trusted enforced", c.Path("other-store"), "localhost", true,
         "certificate verify failed: unable to get local issuer certificate"},
        {"from another CA, not enforced", c.Path("other-store"), "localhost", false, ""},
        {"no store", "", "localhost", false, "no certificate store is set"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Tav::Ng::Connections::CTlsSettings settings = c.Settings();
        settings.m_certificateFolder = k.store;
        CTlsProvider::GetInstance().SetSettings(settings);
        const bool started = SslServerLayer::GetInstance().Init(k.certificate, k.enforceTrusted);
        EXPECT_EQ(started, *k.error == '\0');
        std::string error = SslServerLayer::GetInstance().GetErrorText();
        std::transform(error.begin(), error.end(), error.begin(), ::tolower);
        if (!started) {
            EXPECT_NE(error.find(k.error), std::string::npos) << error;
        }
        uint32_t reference = 0;
        EXPECT_EQ(SslServerLayer::GetInstance().CreateInstance(1, user, reference, true), started);
        if (started) SslServerLayer::GetInstance().DestroyInstance(reference);
    }
    CTlsProvider::GetInstance().SetSettings(c.Settings());
    SslServerLayer::GetInstance().Cleanup();
}

// ------------------------------------------------------ handshake time-out

// A timer service whose timers fire when the test says.
class ManualTimers final : public Tav::Ng::TimersV2::Timers {
public:
    void StartTimer(uint32_t interval, bool, Tav::Ng::TimersV2::ITimers* callback, uintptr_t userData,
                    Tav::Ng::TimersV2::TimerHandle& handle) override {
        handle = reinterpret_cast<void*>(++m_next);
        m_timers[handle] = {callback, userData, interval};
    }
    void StartOneShotTimer(uint32_t interval, Tav::Ng::TimersV2::ITimers* callback, uintptr_t userData,
                           Tav::Ng::TimersV2::TimerHandle& handle) override {
        StartTimer(interval, false, callback, userData, handle);
    }
    void RestartTimer(Tav::Ng::TimersV2::TimerHandle, uint32_t) override {}
    void Restart(Tav::Ng::TimersV2::TimerHandle) override {}
    void StopTimer(Tav::Ng::TimersV2::TimerHandle handle) override { m_timers.erase(handle); }
    // Fires every timer of `interval` ms (as the framework's timer thread
    // would: with the framework lock held).
    void Fire(uint32_t interval) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        auto timers = m_timers;
        for (const auto& [handle, timer] : timers)
            if (timer.interval == interval && m_timers.erase(handle) == 1)
                timer.callback->OnTimer(handle, timer.userData);
    }
    size_t Count() const { return m_timers.size(); }

private:
    struct Timer {
        Tav::Ng::TimersV2::ITimers* callback;
        uintptr_t userData;
        uint32_t interval;
    };
    uintptr_t m_next = 0;
    std::map<Tav::Ng::TimersV2::TimerHandle, Timer> m_timers;
};

// Records what the layer asks without any connection.
class QuietUser final : public ISsl {
public:
    void OnData(uint32_t, uint32_t, const uint8_t*, uint32_t) override {}
    bool OnTransmit(uint32_t, uint32_t, CConnectionError*, const uint8_t*, uint32_t) override { return true; }
    void OnClose(uint32_t reference, uint32_t) override {
        closes.push_back(SslServerLayer::GetInstance().GetErrorText(reference));
        if (destroyOnClose) SslServerLayer::GetInstance().DestroyInstance(reference);
    }
    void OnEstablished(uint32_t, uint32_t) override {}
    std::vector<std::string> closes;
    bool destroyOnClose = false;
};

TEST_F(TlsLayerPeers, ServerAsksToCloseAConnectionWhoseHandshakeTakesFiveMinutes) {
    ManualTimers timers;
    SslServerLayer::GetInstance().SetTimers(&timers);
    ASSERT_TRUE(SslServerLayer::GetInstance().Init("localhost", false));
    for (bool destroyOnClose : {false, true}) {
        SCOPED_TRACE(destroyOnClose);
        QuietUser quiet;
        quiet.destroyOnClose = destroyOnClose;
        uint32_t reference = 0;
        ASSERT_TRUE(SslServerLayer::GetInstance().CreateInstance(7, &quiet, reference, true));
        timers.Fire(299999);
        EXPECT_TRUE(quiet.closes.empty());
        timers.Fire(300000);
        EXPECT_EQ(quiet.closes, (std::vector<std::string>{"the TLS handshake did not complete within 300 seconds"}));
        EXPECT_EQ(SslServerLayer::GetInstance().GetInstanceCount(), destroyOnClose ? 0u : 1u);
        SslServerLayer::GetInstance().DestroyInstance(reference);
        EXPECT_EQ(SslServerLayer::GetInstance().GetInstanceCount(), 0u);
        // A destroyed instance's timer is gone; its reference resolves to nothing.
        EXPECT_EQ(timers.Count(), 0u);
        std::string text;
        EXPECT_FALSE(
            SslServerLayer::GetInstance().Send(reference, nullptr, reinterpret_cast<const uint8_t*>("x"), 1, text));
    }
    SslServerLayer::GetInstance().Cleanup();
    SslServerLayer::GetInstance().SetTimers(nullptr);
}

}  // namespace

}  // namespace tls_layer_test

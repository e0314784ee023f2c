// What the connection refuses or repairs: server messages in clear once the
// session key is agreed, messages that cannot be deciphered, a stored key
// pair too long for the key exchange, and secrets in the log. Over UDP the
// kernel runs on the real call router on loopback; over the
// connection-server session, on the same router with that session played
// by its route seam.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "protocol/crypto/KeyContainer.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "tests/kernel/session/loopback_router.h"

namespace kernel_test {
namespace {

using Tav::Ng::Storage::IStorageInterface;

template <class Router>
class SafetyOn : public KernelOn<Router> {
protected:
    using Base = KernelOn<Router>;
    using Base::kernel;
    using Base::router;
    using Base::ServerMessage;
    using Base::WithResult;

    void SetUp() override {
        Base::SetUp();
        kernel.SetServices(&services);
    }
    void TearDown() override {
        Base::TearDown();
        kernel.SetServices(nullptr);
    }

    // Connecting, the key exchange done with `service` as the server.
    void AgreeSessionKey() {
        ASSERT_TRUE(service.Init("service", PROV_RSA_FULL));
        kernel.SetConnectionState(csCONNECTING);
        const size_t before = router.SentSoFar().size();
        kernel.SendConnect();
        const auto& sent = router.SentSoFar();
        ASSERT_EQ(sent.size(), before + 1);
        const Msg& connect = sent.back().message;
        ASSERT_EQ(connect.HeaderV2.MessageType, 203);
        EXPECT_FALSE(sent.back().encrypted);
        Msg answer = WithResult(ServerMessage(203), 1);
        answer.CryptoKeyV1Present = true;
        ASSERT_TRUE(service.CreateSessionKey(connect.CryptoKeyV1, answer.CryptoKeyV1));
        const auto frame = Frame(answer, false);
        kernel.OnRouterData(0, -1, frame.data(), static_cast<uint32_t>(frame.size()), false, 0, 0);
        ASSERT_EQ(kernel.GetConnectionState(), csLOGGING_ON);
        ASSERT_NE(router.GetEncryption(), nullptr);
        router.DecipherWith(&service);
    }
    // A server message's bytes, flags byte first; `encrypted` marks it as
    // enciphered (the router hands on deciphered bytes with the mark kept).
    static std::vector<uint8_t> Frame(Msg m, bool encrypted) {
        EXPECT_TRUE(m.Encode(Msg::procConnectionServer, 0, encrypted));
        return std::vector<uint8_t>(m.Buffer.get(), m.Buffer.get() + m.EncodedLength);
    }
    // The same in the connection-server session's envelope, enciphered with
    // `cipher` when it is given.
    static std::vector<uint8_t> Envelope(const Msg& m, CSignalingEncryption* cipher) {
        std::vector<uint8_t> bytes = Frame(m, cipher != nullptr);
        if (cipher != nullptr) {
            EXPECT_TRUE(cipher->Encrypt(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), true, 0));
        }
        CQuennixAndConnectionServerMessage envelope;
        EXPECT_TRUE(EnvelopeRoute::WrapSignalingMessage(envelope, bytes.data(), static_cast<uint32_t>(bytes.size())));
        const uint8_t* data = CQuennixAndConnectionServerMessage::GetEncodeBuffer();
        return std::vector<uint8_t>(data, data + envelope.GetEncodedSize());
    }

    // A logon answer with what it must carry.
    static Msg LogonAnswer() {
        Msg m = WithResult(ServerMessage(101), 1);
        m.ZelInfoV1Present = true;
        m.UserInfoV2Present = true;
        m.UserInfoV2.Username = kUser;
        m.HeartbeatIntervalV1Present = true;
        m.HeartbeatIntervalV1 = {static_cast<ETimeUnit>(3), 20};
        return m;
    }

    FakeServices services;
    CSignalingEncryption service;
};

using ConnectionSafety = SafetyOn<LoopbackRouter>;
using SessionSafety = SafetyOn<LoopbackRouter>;

TEST_F(ConnectionSafety, ClearServerMessagesAreRefusedOnceTheKeyIsAgreed) {
    AgreeSessionKey();
    const auto clear = Frame(LogonAnswer(), false);
    kernel.OnRouterData(0, -1, clear.data(), static_cast<uint32_t>(clear.size()), false, 0, 0);
    EXPECT_EQ(kernel.GetConnectionState(), csLOGGING_ON);
    const auto sealed = Frame(LogonAnswer(), true);
    kernel.OnRouterData(0, -1, sealed.data(), static_cast<uint32_t>(sealed.size()), false, 0, 0);
    EXPECT_EQ(kernel.GetConnectionState(), csLOGGED_ON);
    // Every later message of the client is enciphered and numbered on.
    const auto& sent = router.SentSoFar();
    ASSERT_GE(sent.size(), 2u);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_TRUE(sent[i].encrypted);
        EXPECT_EQ(sent[i].message.HeaderV2.SequenceNumber, i);
    }
    EXPECT_EQ(sent[0].message.HeaderV2.SequenceNumber, 0u);
}

TEST_F(SessionSafety, ClearSessionMessagesAreRefusedOnceTheKeyIsAgreed) {
    router.UseSessionRoute();
    AgreeSessionKey();
    auto clear = Envelope(WithResult(ServerMessage(101), 1), nullptr);
    kernel.OnConnectionServerMessage(0, clear.data(), static_cast<uint32_t>(clear.size()));
    EXPECT_EQ(kernel.GetConnectionState(), csLOGGING_ON);
    auto sealed = Envelope(WithResult(ServerMessage(101), 1), &service);
    kernel.OnConnectionServerMessage(0, sealed.data(), static_cast<uint32_t>(sealed.size()));
    EXPECT_EQ(kernel.GetConnectionState(), csLOGGED_ON);
}

TEST_F(ConnectionSafety, AMessageThatCannotBeDecipheredIsDropped) {
    LogOn();
    // A cipher without a session key deciphers nothing.
    CSignalingEncryption keyless;
    router.SetEncryption(&keyless);
    auto marked = Envelope(ServerMessage(115), nullptr);
    Msg m = ServerMessage(115);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 0, true));
    CQuennixAndConnectionServerMessage envelope;
    ASSERT_TRUE(EnvelopeRoute::WrapSignalingMessage(envelope, m.Buffer.get(), m.EncodedLength));
    marked.assign(CQuennixAndConnectionServerMessage::GetEncodeBuffer(),
                  CQuennixAndConnectionServerMessage::GetEncodeBuffer() + envelope.GetEncodedSize());
    kernel.OnConnectionServerMessage(0, marked.data(), static_cast<uint32_t>(marked.size()));
    EXPECT_TRUE(window.Notifications(msgBALANCE).empty());
    // Before the route has a cipher, a marked message is read as it is.
    router.SetEncryption(nullptr);
    kernel.OnConnectionServerMessage(0, marked.data(), static_cast<uint32_t>(marked.size()));
    EXPECT_EQ(window.Notifications(msgBALANCE).size(), 1u);
    // Envelopes without a message, and bytes that are no envelope, change nothing.
    const uint8_t junk[] = {1, 2, 3};
    kernel.OnConnectionServerMessage(0, junk, sizeof junk);
    EXPECT_EQ(kernel.GetConnectionState(), csLOGGED_ON);
}

// A key pair stored by an installation with longer keys does not fit the
// key element; a pair that fits is made and the key exchange goes ahead.
TEST_F(ConnectionSafety, ALongStoredKeyPairDoesNotStopTheKeyExchange) {
    protocol_crypto::CKeyContainer container;
    ASSERT_TRUE(container.Open(kSignalingKeyContainer, true));
    std::filesystem::remove(std::filesystem::path(container.Folder()) / "exchange.pem");
    ASSERT_TRUE(container.GenerateKey(protocol_crypto::EKeySlot::Exchange, 1024));
    CSignalingEncryption probe;
    ASSERT_TRUE(probe.Init(kSignalingKeyContainer, PROV_RSA_FULL));
    CVoipSignalingTypes::IECryptoKeyV1 tooLong;
    ASSERT_FALSE(probe.GetPublicKeyBlob(tooLong));

    const size_t before = router.SentSoFar().size();
    kernel.SendConnect();
    const auto& sent = router.SentSoFar();
    ASSERT_EQ(sent.size(), before + 1);
    const Msg& connect = sent.back().message;
    EXPECT_EQ(connect.HeaderV2.MessageType, 203);
    ASSERT_TRUE(connect.CryptoKeyV1Present);
    EXPECT_GT(connect.CryptoKeyV1.Length, 0u);
    EXPECT_LE(connect.CryptoKeyV1.Length, 100u);
    EXPECT_TRUE(connect.TickCountV1Present);
}

TEST_F(SessionSafety, TheLogShowsNoPasswordOrKey) {
    TempHome logs;
    const std::string folder = std::getenv("TALMO_HOME");
    Tav::Ng::Storage::SetApplicationIdentity({"Talmo", 1, "1.0"});
    Tav::Ng::Storage::CStorage& storage = Tav::Ng::Storage::CStorage::GetInstance();
    storage.SetDirectory(IStorageInterface::eLog, folder);
    storage.SetLocalEnabled(IStorageInterface::eLog, true);
    Tav::Ng::LogTrace::CLog::GetInstance().SetEnabled(true, false);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Start();

    services.m_password = "Sw0rdfish-Secret";
    router.UseSessionRoute();
    AgreeSessionKey();
    Msg answer = WithResult(ServerMessage(101), 1);
    answer.PasswordV1Present = true;
    answer.PasswordV1 = "Sw0rdfish-Secret";
    answer.CryptoKeyV1Present = true;
    answer.CryptoKeyV1.Length = 16;
    for (uint32_t i = 0; i < 16; ++i) answer.CryptoKeyV1.Key[i] = static_cast<uint8_t>(0xA0 + i);
    auto sealed = Envelope(answer, &service);
    kernel.OnConnectionServerMessage(0, sealed.data(), static_cast<uint32_t>(sealed.size()));
    ASSERT_EQ(kernel.GetConnectionState(), csLOGGED_ON);
    kernel.Disconnect(0, "bye");

    Tav::Ng::Storage::CFileWriter::GetInstance().Stop();
    std::ifstream file(Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath());
    std::stringstream text;
    text << file.rdbuf();
    storage.SetLocalEnabled(IStorageInterface::eLog, false);
    const std::string log = text.str();
    EXPECT_NE(log.find("Message from connectionserver:"), std::string::npos);
    EXPECT_NE(log.find("new=LOGGED_ON"), std::string::npos);
    EXPECT_EQ(log.find("Sw0rdfish"), std::string::npos);
    EXPECT_EQ(log.find("a0a1a2a3"), std::string::npos);
    EXPECT_EQ(log.find("A0A1A2A3"), std::string::npos);
    EXPECT_EQ(log.find("A0 A1 A2"), std::string::npos);
    // The logon message carried the password; the kernel's copy is wiped.
    bool logonSent = false;
    for (const auto& s : router.SentSoFar())
        if (s.message.HeaderV2.MessageType == 1) {
            logonSent = true;
            EXPECT_EQ(s.message.PasswordV1, "Sw0rdfish-Secret");
        }
    EXPECT_TRUE(logonSent);
}

}  // namespace
}  // namespace kernel_test

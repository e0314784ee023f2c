// The UDP and DNS entry points, which find their objects through the
// framework's system references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/connections/Entries.h"
#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/ModuleHooks.h"

namespace {

using Tav::Ng::Connections::ParseDottedDecimal;
namespace Udp = Tav::Ng::Connections::Udp;

TEST(DottedDecimalTest, OnlyFourNumbersUpTo255) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t address;
    };
    const Case cases[] = {
        {"1.2.3.4", true, 0x01020304u}, {"0.0.0.0", true, 0},    {"255.255.255.255", true, 0xFFFFFFFFu},
        {"10.0.0", false, 0},           {"1.2.3.4.5", false, 0}, {"256.1.1.1", false, 0},
        {"1234.1.1.1", false, 0},       {"1..2.3", false, 0},    {"a.b.c.d", false, 0},
        {" 1.2.3.4", false, 0},         {"1.2.3.4 ", false, 0},  {"", false, 0},
        {"-1.2.3.4", false, 0},         {"1.2.3.4/8", false, 0}, {"localhost", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseDottedDecimal(c.text, address), c.valid) << c.text;
        EXPECT_EQ(address, c.valid ? c.address : 0xDEADBEEFu) << c.text;
    }
}

class CFakeListener final : public Udp::IListener {
public:
    bool SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length, Udp::CError&) override {
        sent.push_back({address, port, std::string(static_cast<const char*>(data), length)});
        return true;
    }
    void Shutdown() override { ++shutdowns; }
    struct Sent {
        uint32_t address;
        uint16_t port;
        std::string data;
    };
    std::vector<Sent> sent;
    int shutdowns = 0;
};

class CFakeRequest final : public Tav::Ng::Dns::IDnsRequest {
public:
    explicit CFakeRequest(bool& destroyed) : m_destroyed(destroyed) {}
    ~CFakeRequest() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override { References().Init(); }
    void TearDown() override { References().RemoveAll(); }
    static CTav::CSystemReferences& References() { return CTav::CSystemReferences::GetInstance(); }
};

TEST_F(EntryPointsTest, UdpSendToChecksTheListenerAndTheAddress) {
    CFakeListener listener;
    const uint32_t id = References().Add(&listener);
    Udp::CError error;
    EXPECT_TRUE(Udp::SendTo(id, "10.1.2.3", 5060, "ping", 4, error));
    ASSERT_EQ(listener.sent.size(), 1u);
    EXPECT_EQ(listener.sent[0].address, 0x0A010203u);
    EXPECT_EQ(listener.sent[0].port, 5060);
    EXPECT_EQ(listener.sent[0].data, "ping");

    EXPECT_FALSE(Udp::SendTo(id, "10.1.2", 5060, "ping", 4, error));
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.text, "Could not convert [10.1.2] to a valid ip-address");

    // An id that names no listener fails without a message, and so does an
    // id that names something else.
    Udp::CError untouched;
    EXPECT_FALSE(Udp::SendTo(id + 100, "10.1.2", 5060, "ping", 4, untouched));
    bool destroyed = false;
    uint32_t requestId = References().Add(new CFakeRequest(destroyed));
    EXPECT_FALSE(Udp::SendTo(requestId, "10.1.2.3", 5060, "ping", 4, untouched));
    EXPECT_EQ(untouched.code, 0);
    EXPECT_TRUE(untouched.text.empty());
    EXPECT_EQ(listener.sent.size(), 1u);
    Tav::Ng::Dns::Release(requestId);
}

TEST_F(EntryPointsTest, UdpCloseShutsTheListenerDownAndClearsTheId) {
    CFakeListener listener;
    uint32_t id = References().Add(&listener);
    const uint32_t kept = id;
    Udp::Close(id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(listener.shutdowns, 1);
    EXPECT_EQ(References().Find(kept), nullptr);
    // Closing again, or an unknown id, only clears the id.
    id = kept;
    Udp::Close(id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(listener.shutdowns, 1);

    // A DNS request's id is not a listener's.
    bool destroyed = false;
    uint32_t requestId = References().Add(new CFakeRequest(destroyed));
    uint32_t asListener = requestId;
    Udp::Close(asListener);
    EXPECT_EQ(asListener, 0u);
    EXPECT_FALSE(destroyed);
    EXPECT_NE(References().Find(requestId), nullptr);
    Tav::Ng::Dns::Release(requestId);
}

TEST_F(EntryPointsTest, DnsReleaseDeletesTheRequestAndClearsTheId) {
    bool destroyed = false;
    uint32_t id = References().Add(new CFakeRequest(destroyed));
    const uint32_t kept = id;
    Tav::Ng::Dns::Release(id);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(References().Find(kept), nullptr);

    // A listener's id is left alone.
    CFakeListener listener;
    uint32_t listenerId = References().Add(&listener);
    Tav::Ng::Dns::Release(listenerId);
    EXPECT_EQ(listenerId, 0u);
    EXPECT_EQ(listener.shutdowns, 0);
}

}  // namespace

namespace {

class CRecordingPoster final : public Tav::Ng::Startup::IStatusPoster {
public:
    void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t fieldId, const std::string& text) override {
        posts.push_back(std::to_string(statusType) + "/" + std::to_string(code) + "/" + std::to_string(fieldId) + ": " +
                        text);
    }
    std::vector<std::string> posts;
};

TEST(StatusMessagesTest, WithoutAnObserverTheyGoToTheFrameworksStatusPoster) {
    CRecordingPoster poster;
    Tav::Ng::Startup::CModuleHooks& hooks = Tav::Ng::Startup::CModuleHooks::GetInstance();
    hooks.SetStatusPoster(&poster);
    CStatusMessage message(1193, stError);
    message.AddTextField(1043, "UDP listener failed");
    EXPECT_EQ(CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, 0, 0, 0), 1);
    hooks.SetStatusPoster(nullptr);
    EXPECT_EQ(poster.posts, (std::vector<std::string>{"2/1193/1043: UDP listener failed"}));
}

}  // namespace

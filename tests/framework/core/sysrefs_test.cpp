// System references, and the UDP and DNS entry points that find their
// objects through them.
#include "framework/core/startup/ConnectionsModule.h"
#include "framework/core/startup/SystemReferences.h"
#include "logtrace_fixture.h"
#include "startup_fixture.h"

namespace {

using Tav::Ng::Connections::ParseDottedDecimal;
namespace Udp = Tav::Ng::Connections::Udp;

struct CObject final : CTav::CSystemReferences::IReferenced {};

class CRecordingPoster final : public Tav::Ng::Startup::IStatusPoster {
public:
    void PostStatusMessage(uint32_t statusType, uint32_t code, uint32_t fieldId, const std::string& text) override {
        posts.push_back(std::to_string(statusType) + "/" + std::to_string(code) + "/" + std::to_string(fieldId) + ": " +
                        text);
    }
    std::vector<std::string> posts;
};

class SystemReferencesTest : public logtrace_test::LogTraceTest {
protected:
    void SetUp() override {
        LogTraceTest::SetUp();
        m_savedOptions = CTav::GetOptions();
        Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&m_poster);
        m_references.Init();
    }
    void TearDown() override {
        Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(nullptr);
        CTav::GetOptions() = m_savedOptions;
        LogTraceTest::TearDown();
    }

    CTav::CSystemReferences m_references;
    CRecordingPoster m_poster;
    CObject m_a, m_b, m_c, m_d;
    CTav::COptions m_savedOptions;
};

TEST_F(SystemReferencesTest, IdsCountUpFromTwoAndAreNotReusedBeforeTheWrap) {
    EXPECT_EQ(m_references.Add(&m_a), 2u);
    EXPECT_EQ(m_references.Add(&m_b), 3u);
    EXPECT_EQ(m_references.Add(&m_c), 4u);
    EXPECT_TRUE(m_references.Release(3));
    EXPECT_EQ(m_references.Add(&m_d), 5u);
    EXPECT_EQ(m_references.Get(2), &m_a);
    EXPECT_EQ(m_references.Get(5), &m_d);
    // Id 1 is reserved, with no object.
    EXPECT_EQ(m_references.Get(1), nullptr);

    // Round the counter: 0 and 1 are passed over, held ids skipped, 3 is free again.
    m_references.SetNextIdForTests(0xFFFFFFFFu);
    EXPECT_EQ(m_references.Add(&m_a), 0xFFFFFFFFu);
    EXPECT_EQ(m_references.Add(&m_b), 3u);
    EXPECT_EQ(m_references.Add(&m_c), 6u);
    EXPECT_EQ(m_references.GetCount(), 7);  // 1, 2, 3, 4, 5, 6, 0xFFFFFFFF
}

TEST_F(SystemReferencesTest, ASecondReleaseIsReportedAndFails) {
    CTav::GetOptions().m_bStatusMessages = true;
    const uint32_t id = m_references.Add(&m_a);
    EXPECT_TRUE(m_references.Release(id));
    EXPECT_FALSE(m_references.Release(id));
    // The reserved id and 0 stay out of reach too.
    EXPECT_FALSE(m_references.Release(1));
    EXPECT_FALSE(m_references.Release(0));
    EXPECT_EQ(m_references.Get(1), nullptr);
    ASSERT_EQ(m_poster.posts.size(), 3u);
    EXPECT_EQ(m_poster.posts[0],
              "3/1750/1043: The application tried to destroy system reference 2 more than once (program logic error)");

    // With status messages off nothing is posted.
    CTav::GetOptions().m_bStatusMessages = false;
    EXPECT_FALSE(m_references.Release(id));
    EXPECT_EQ(m_poster.posts.size(), 3u);
}

TEST_F(SystemReferencesTest, AnUnknownIdIsLoggedInDecimalAndHexadecimal) {
    EXPECT_EQ(m_references.Get(77), nullptr);
    EXPECT_EQ(m_references.Find(78), nullptr);  // quietly
    Flush();
    const std::vector<std::string> lines = logtrace_test::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(logtrace_test::kLogPrefix) +
                            "The application tried to fetch non existing system reference 77(hex:4d) (program "
                            "logic error)");
}

TEST_F(SystemReferencesTest, RemoveAllDropsTheReferencesButNotTheObjects) {
    auto object = std::make_unique<CObject>();
    m_references.Add(object.get());
    m_references.Add(&m_b);
    m_references.RemoveAll();
    EXPECT_EQ(m_references.GetCount(), 0);
    EXPECT_EQ(m_references.Find(2), nullptr);
    // After a new Init the ids start again at 2.
    m_references.Init();
    EXPECT_EQ(m_references.Add(object.get()), 2u);
}

// The framework root's forwarders reach the framework's own table.
TEST_F(SystemReferencesTest, TheRootForwardsToTheFrameworksTable) {
    CTav::GetOptions().m_bStatusMessages = true;
    const uint32_t id = CTav::AddSystemReference(&m_a);
    EXPECT_GE(id, CTav::CSystemReferences::kFirstId);
    EXPECT_EQ(CTav::CSystemReferences::GetInstance().Find(id), &m_a);
    EXPECT_EQ(CTav::GetSystemReference(id), &m_a);
    EXPECT_TRUE(CTav::DestroySystemReference(id));
    // A destroyed id finds nothing, and destroying it again is reported.
    EXPECT_EQ(CTav::GetSystemReference(id), nullptr);
    EXPECT_FALSE(CTav::DestroySystemReference(id));
    ASSERT_EQ(m_poster.posts.size(), 1u);
    EXPECT_NE(m_poster.posts[0].find("destroy system reference " + std::to_string(id)), std::string::npos);
}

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

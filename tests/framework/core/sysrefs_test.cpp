// System references.
#include "framework/core/startup/SystemReferences.h"
#include "logtrace_fixture.h"
#include "startup_fixture.h"

namespace {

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

}  // namespace

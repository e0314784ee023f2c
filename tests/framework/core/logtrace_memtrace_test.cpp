#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "logtrace_fixture.h"

namespace logtrace_test {
namespace {

// The dump thread runs on the framework pool, which the framework's
// shut-down ends; the test program ends it the same way.
class CFrameworkPoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Tav::Ng::CThreadPool::GetInstance().Start(); }
    void TearDown() override { Tav::Ng::CThreadPool::GetInstance().Shutdown(); }
};
::testing::Environment* const g_poolEnvironment = ::testing::AddGlobalTestEnvironment(new CFrameworkPoolEnvironment);

namespace MemTrace = Tav::Ng::LogTrace::MemTrace;
using MemTrace::_Private::CConfig;
using MemTrace::_Private::CTraceArray;
using MemTrace::_Private::CTraceEntry;

class MemTraceTest : public LogTraceTest {
protected:
    void SetUp() override {
        LogTraceTest::SetUp();
        CConfig::GetInstance();
        // Empty whatever earlier tests left in the ring.
        SetLevel(2);
        MemTrace::Dump();
        ASSERT_TRUE(MemTrace::WaitForDumps(60000));
        fs::remove(DumpPath());
    }
    void TearDown() override {
        MemTrace::GetInstance().SetCapacityForTests(CTraceArray::kCapacity);
        SetLevel(-1);
        LogTraceTest::TearDown();
    }

    // -1 deletes the value.
    static void SetLevel(int level) {
        Tav::Ng::Storage::CConfigurationAccess::GetInstance().NotifyValueChanged(
            CConfig::kKey, CConfig::kLevel, level >= 0 ? CConfigValue::Integer(level) : CConfigValue(), level < 0);
    }
    static void Add(const char* format, ...) __attribute__((format(printf, 1, 2))) {
        va_list args;
        va_start(args, format);
        MemTrace::Add(format, args);
        va_end(args);
    }
    static void DumpAndWait() {
        MemTrace::Dump();
        ASSERT_TRUE(MemTrace::WaitForDumps(60000));
    }
    fs::path DumpPath() const { return m_dir / "Talmo[1]_dmp.trc"; }
};

TEST_F(MemTraceTest, Levels) {
    struct Case {
        int level;
        bool enabled, keeps, dumpsOnStatus;
    };
    const Case cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, false},
                          {3, true, true, false},   {4, true, true, true},   {5, true, true, true}};
    auto& memory = MemTrace::GetInstance();
    for (const Case& c : cases) {
        SetLevel(c.level);
        const CConfig& config = CConfig::GetInstance();
        EXPECT_EQ(config.GetLevel(), c.level);
        EXPECT_EQ(config.IsEnabled(), c.enabled);
        EXPECT_EQ(config.KeepsLines(), c.keeps);
        EXPECT_EQ(config.DumpsOnStatus(), c.dumpsOnStatus);
        const uint32_t before = memory.GetCurrentStored();
        Add("level %d", c.level);
        EXPECT_EQ(memory.GetCurrentStored() - before, c.keeps ? 1u : 0u) << c.level;
    }
    SetLevel(2);
    DumpAndWait();
    EXPECT_EQ(ReadLines(DumpPath()),
              (std::vector<std::string>{"2024-02-29 13:45:07 level 2\r", "2024-02-29 13:45:07 level 3\r",
                                        "2024-02-29 13:45:07 level 4\r", "2024-02-29 13:45:07 level 5\r"}));
}

TEST_F(MemTraceTest, LevelOneFormatsButADumpWritesNothing) {
    SetLevel(1);
    Add("formatted %s", "only");
    DumpAndWait();
    EXPECT_FALSE(fs::exists(DumpPath()));
}

TEST_F(MemTraceTest, FullRingOverwritesTheOldestAndDumpsOldestFirst) {
    for (uint32_t i = 0; i <= CTraceArray::kCapacity; ++i) {
        g_now = kFixedTime + (i == CTraceArray::kCapacity ? 60 : 0);
        Add("line %u", i);
    }
    DumpAndWait();
    const std::vector<std::string> lines = ReadLines(DumpPath());
    ASSERT_EQ(lines.size(), CTraceArray::kCapacity + 5);
    const std::vector<std::string> banner(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(banner, (std::vector<std::string>{std::string(41, '*') + "\r", "*" + std::string(39, ' ') + "*\r",
                                                "*         file is not contiguous        *\r",
                                                "*" + std::string(39, ' ') + "*\r", std::string(41, '*') + "\r"}));
    EXPECT_EQ(lines[5], "2024-02-29 13:45:07 line 1\r");
    EXPECT_EQ(lines[6], "2024-02-29 13:45:07 line 2\r");
    EXPECT_EQ(lines.back(), "2024-02-29 13:46:07 line 100000\r");
}

TEST_F(MemTraceTest, SixthDumpWhileFiveWaitIsDroppedAndLogged) {
    MemTrace::GetInstance().SetCapacityForTests(16);
    {
        // The dump thread needs the framework lock for the file path: while
        // this thread holds it, every dump waits in the queue.
        Tav::Ng::Synchronization::CFrameworkLock hold;
        for (int array = 1; array <= 6; ++array) {
            Add("array %d", array);
            MemTrace::Dump();
        }
        EXPECT_EQ(MemTrace::GetInstance().GetQueuedArrays(), 5u);
    }
    ASSERT_TRUE(MemTrace::WaitForDumps(60000));
    Flush();
    std::vector<std::string> expected;
    for (int array = 1; array <= 5; ++array)
        expected.push_back("2024-02-29 13:45:07 array " + std::to_string(array) + "\r");
    EXPECT_EQ(ReadLines(DumpPath()), expected);
    EXPECT_EQ(ReadLines(LogPath()),
              std::vector<std::string>{std::string(kLogPrefix) + "MemTraceArray thrown away because 5 arrays are "
                                                                 "already on the queue"});
}

TEST_F(MemTraceTest, FailedDumpIsLogged) {
    fs::create_directory(DumpPath());
    Add("cannot be written");
    DumpAndWait();
    Flush();
    EXPECT_EQ(ReadLines(LogPath()),
              std::vector<std::string>{std::string(kLogPrefix) + "Something went wrong while writing a trace dump"});
}

TEST_F(MemTraceTest, UnconvertibleFormatKeepsTheErrorText) {
    const wchar_t wide[] = {0x100, 0};
    Add("%ls", wide);
    DumpAndWait();
    EXPECT_EQ(ReadLines(DumpPath()),
              std::vector<std::string>{"2024-02-29 13:45:07 - ### UNICODE FORMAT ERROR. CHECK IF ALL %%s ARE OF TYPE "
                                       "TCHAR ### -%ls\r"});
}

TEST(MemTraceEntry, InlineAndHeapText) {
    struct Step {
        bool dynamicOnly;
        uint32_t length;
        uint32_t heapSize;  // after the step
    };
    const std::vector<std::vector<Step>> sequences = {
        {{false, 10, 0}, {false, 298, 0}, {false, 299, 300}, {false, 500, 501}, {false, 400, 501}, {false, 5, 0}},
        {{true, 10, 300}, {true, 299, 300}, {true, 500, 501}, {true, 100, 300}, {true, 0, 300}},
        {{false, 700, 701}, {true, 20, 300}, {false, 20, 0}},
    };
    for (const auto& sequence : sequences) {
        CTraceEntry entry;
        for (const Step& step : sequence) {
            const std::string text(step.length, 'q');
            entry.Set(text.c_str(), step.length, 77, step.dynamicOnly);
            EXPECT_EQ(entry.GetHeapSize(), step.heapSize) << step.dynamicOnly << " " << step.length;
            EXPECT_EQ(std::string(entry.Data()), text);
            EXPECT_EQ(entry.GetLength(), step.length);
            EXPECT_EQ(entry.GetTime(), 77);
        }
    }
}

TEST_F(LogTraceTest, MemoryTraceConfigurationComplaints) {
    // The process's own configuration exists before the values below; the
    // changes are handed to the object under test alone.
    CConfig::GetInstance();
    m_config.Set(CConfig::kKey, CConfig::kLevel, CConfigValue::Integer(6));
    m_config.Set(CConfig::kKey, CConfig::kDynamicOnly, CConfigValue::String("yes"));
    {
        CConfig config;
        EXPECT_EQ(config.GetLevel(), 0);
        EXPECT_FALSE(config.UseDynamicBufferOnly());
        config.LogPendingMessages();
        config.LogPendingMessages();  // once only
        auto change = [&config](const char* name, const CConfigValue& value, bool deleted) {
            config.OnValueChanged(CConfig::kKey, name, value, deleted);
        };
        change(CConfig::kLevel, CConfigValue::Integer(3), false);
        EXPECT_EQ(config.GetLevel(), 3);
        change(CConfig::kLevel, CConfigValue::String("4"), false);
        EXPECT_EQ(config.GetLevel(), 3);
        change(CConfig::kLevel, CConfigValue::Integer(-1), false);
        EXPECT_EQ(config.GetLevel(), 0);
        change(CConfig::kDynamicOnly, CConfigValue::Integer(7), false);
        EXPECT_TRUE(config.UseDynamicBufferOnly());
        change(CConfig::kDynamicOnly, CConfigValue(), true);
        EXPECT_FALSE(config.UseDynamicBufferOnly());
        change("Other", CConfigValue::Integer(1), false);
        change(CConfig::kLevel, CConfigValue::Integer(5), false);
        change(CConfig::kLevel, CConfigValue(), true);
        EXPECT_EQ(config.GetLevel(), 0);
    }
    // Construction read the values; a valid one is taken as it is.
    m_config.Set(CConfig::kKey, CConfig::kLevel, CConfigValue::Integer(4));
    m_config.Set(CConfig::kKey, CConfig::kDynamicOnly, CConfigValue::Integer(1));
    {
        CConfig config;
        EXPECT_EQ(config.GetLevel(), 4);
        EXPECT_TRUE(config.UseDynamicBufferOnly());
    }
    Flush();
    const std::string p = kLogPrefix;
    EXPECT_EQ(ReadLines(LogPath()),
              (std::vector<std::string>{
                  p + "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid",
                  p + "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD and "
                      "therefore ignored",
                  p + "Configuration key 'Storage\\Trace\\MemTraceLevel' is not of type DWORD and therefore ignored",
                  p + "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid",
                  p + "Invalid configuration change received (Other)",
              }));
}

}  // namespace
}  // namespace logtrace_test

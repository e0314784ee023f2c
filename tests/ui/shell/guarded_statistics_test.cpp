#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "ShellFixture.h"
#include "ui/shell/GuardedFields.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Statistics.h"

namespace {

using namespace ui::shell;

TEST(GuardedFieldsTest, OnlyRealChangesSetTheFlag) {
    platform::RecursiveMutex lock;
    CGuardedFields fields(&lock);
    std::string text = "Proxy";
    bool flag = false;
    int32_t number = -1;
    uint32_t unsignedNumber = 7;
    double real = 1.5;

    EXPECT_FALSE(fields.SetString(text, "Proxy"));
    EXPECT_FALSE(fields.SetBool(flag, false));
    EXPECT_FALSE(fields.SetValue(number, -1));
    EXPECT_FALSE(fields.SetValue(unsignedNumber, 7u));
    EXPECT_FALSE(fields.SetDouble(real, 1.5));
    EXPECT_FALSE(fields.IsModified());

    EXPECT_TRUE(fields.SetString(text, "proxy"));  // letter case counts
    EXPECT_TRUE(fields.IsModified());
    EXPECT_FALSE(fields.SetString(text, "proxy"));
    EXPECT_TRUE(fields.IsModified());  // an unchanged write keeps the flag
    fields.ClearModified();
    EXPECT_FALSE(fields.IsModified());
    EXPECT_TRUE(fields.SetValue(unsignedNumber, 8u));
    EXPECT_TRUE(fields.IsModified());
    EXPECT_EQ(fields.GetValue(unsignedNumber), 8u);
    EXPECT_EQ(fields.GetString(text), "proxy");

    real = std::nan("");
    fields.ClearModified();
    EXPECT_TRUE(fields.SetDouble(real, std::nan("")));
    EXPECT_TRUE(fields.IsModified());

    // The owner's lock may be held already (it is recursive).
    lock.Lock();
    EXPECT_TRUE(fields.SetBool(flag, true));
    EXPECT_TRUE(fields.GetBool(flag));
    lock.Unlock();
}

TEST(GuardedFieldsTest, AccessorsWaitForTheOwnersLock) {
    platform::RecursiveMutex lock;
    CGuardedFields fields(&lock);
    int32_t counter = 0;
    lock.Lock();
    std::thread writer([&] { fields.SetValue(counter, 5); });
    // The writer can't get in while this thread holds the lock.
    EXPECT_EQ(counter, 0);
    lock.Unlock();
    writer.join();
    EXPECT_EQ(fields.GetValue(counter), 5);
}

class StatisticsTest : public shell_test::TempHome {
protected:
    int64_t m_now = 1'700'000'000;
    CStatistics MakeStatistics() {
        return CStatistics([this] { return m_now; });
    }
    uint32_t Stored(const char* name) { return AppProfileReadDword(kStatsSection, name, 0xFFFFFFFF); }
    uint64_t StoredStart() { return AppProfileReadQword(kStatsSection, kStatStartTimeName, 0); }
};

TEST_F(StatisticsTest, FirstStartWritesTheStartWithTheFirstCount) {
    CStatistics stats = MakeStatistics();
    stats.Load();
    EXPECT_EQ(stats.GetStartTime(), m_now);
    EXPECT_EQ(StoredStart(), 0u);  // not written by loading

    m_now += 60;
    stats.Increment(kStatNone);  // no counter, but the start is stored
    EXPECT_EQ(StoredStart(), static_cast<uint64_t>(m_now));
    EXPECT_EQ(Stored("Starts"), 0xFFFFFFFFu);
    stats.Increment(kStatStarts);
    stats.Increment(kStatStarts);
    stats.Increment(99);
    EXPECT_EQ(Stored("Starts"), 2u);
    EXPECT_EQ(CStatistics::GetCounterName(10), std::string("Unknown"));
    EXPECT_EQ(CStatistics::GetCounterName(12), std::string("ConnClick2Call"));

    // A later start reads the counts and the stored start back.
    const int64_t start = m_now;
    m_now += 3600;
    CStatistics again = MakeStatistics();
    again.Load();
    EXPECT_EQ(again.GetStartTime(), start);
    EXPECT_EQ(again.GetCount(kStatStarts), 2);
}

TEST_F(StatisticsTest, ReportIsDueAfterSevenWholeDaysAndResetStartsAfresh) {
    CStatistics stats = MakeStatistics();
    stats.Load();
    stats.Increment(kStatLogonOk);
    const int64_t start = m_now;
    struct Step {
        int64_t seconds;
        int64_t days;
        bool due;
    };
    for (const Step& step : {Step{0, 0, false}, Step{6 * 86400, 6, false}, Step{7 * 86400 - 1, 6, false},
                             Step{7 * 86400, 7, true}, Step{30 * 86400, 30, true}}) {
        m_now = start + step.seconds;
        EXPECT_EQ(stats.GetElapsedDays(), step.days) << step.seconds;
        EXPECT_EQ(stats.IsReportDue(), step.due) << step.seconds;
    }
    stats.Reset();
    EXPECT_FALSE(stats.IsReportDue());
    EXPECT_EQ(StoredStart(), static_cast<uint64_t>(m_now));
    for (int32_t i = 0; i < kStatCounterCount; ++i) {
        if (i == kStatNone) continue;
        EXPECT_EQ(Stored(CStatistics::GetCounterName(i)), 0u) << i;
    }
    EXPECT_EQ(RegistryGetValueNames(CurrentUserRoot(), ApplicationRegistryPath() + "\\Stats").size(), 13u);
}

TEST_F(StatisticsTest, LoadRemovesObsoleteValues) {
    ASSERT_TRUE(AppProfileWriteDword(kStatsSection, "PingAvgWan0", 5));
    ASSERT_TRUE(AppProfileWriteDword(kStatsSection, "PingCountWan", 5));
    ASSERT_TRUE(AppProfileWriteDword(kStatsSection, "Crashes", 3));
    CStatistics stats = MakeStatistics();
    stats.Load();
    EXPECT_EQ(RegistryGetValueNames(CurrentUserRoot(), ApplicationRegistryPath() + "\\Stats"),
              std::vector<std::string>{"Crashes"});
    EXPECT_EQ(stats.GetCount(kStatCrashes), 3);
}

}  // namespace

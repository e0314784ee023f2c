#include "ui/shell/Statistics.h"

#include <ctime>

#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {

namespace {
const char* const kNames[kStatCounterCount] = {
    "Starts",   "ManStops", "Crashes", "AutoStops", "LogonOk",         "LogonFail",      "StartPSTN",
    "StartP2P", "ConnPSTN", "ConnP2P", nullptr,     "StartClick2Call", "ConnClick2Call",
};

bool IsCounter(int32_t counter) { return counter >= 0 && counter < kStatCounterCount && kNames[counter]; }

const char* const kObsolete[] = {
    "PingAvgWan0", "PingAvgWan1", "PingAvgWan2", "PingBestWan0", "PingBestWan1", "PingBestWan2", "PingMinWan0",
    "PingMinWan1", "PingMinWan2", "PingMaxWan0", "PingMaxWan1",  "PingMaxWan2",  "PingCountWan",
};
}  // namespace

CStatistics::CStatistics(std::function<int64_t()> now) : m_now(std::move(now)) {}

int64_t CStatistics::Now() const { return m_now ? m_now() : static_cast<int64_t>(std::time(nullptr)); }

const char* CStatistics::GetCounterName(int32_t counter) { return IsCounter(counter) ? kNames[counter] : "Unknown"; }

int32_t CStatistics::GetCount(int32_t counter) const { return IsCounter(counter) ? m_counters[counter] : 0; }

void CStatistics::Load() {
    const auto stored = static_cast<int64_t>(AppProfileReadQword(kStatsSection, kStatStartTimeName, 0));
    m_start = stored ? stored : Now();
    for (int32_t i = 0; i < kStatCounterCount; ++i) {
        if (IsCounter(i)) m_counters[i] = static_cast<int32_t>(AppProfileReadDword(kStatsSection, kNames[i], 0));
    }
    CRegistryKey stats;
    if (stats.OpenAppSubKey(kStatsSection, true)) {
        for (const char* name : kObsolete) stats.DeleteValue(name);
    }
}

void CStatistics::Increment(int32_t counter) {
    if (AppProfileReadQword(kStatsSection, kStatStartTimeName, 0) == 0) {
        m_start = Now();
        AppProfileWriteQword(kStatsSection, kStatStartTimeName, static_cast<uint64_t>(m_start));
    }
    if (!IsCounter(counter)) return;
    ++m_counters[counter];
    AppProfileWriteDword(kStatsSection, kNames[counter], static_cast<uint32_t>(m_counters[counter]));
}

void CStatistics::Reset() {
    m_start = Now();
    AppProfileWriteQword(kStatsSection, kStatStartTimeName, static_cast<uint64_t>(m_start));
    for (int32_t i = 0; i < kStatCounterCount; ++i) {
        if (!IsCounter(i)) continue;
        m_counters[i] = 0;
        AppProfileWriteDword(kStatsSection, kNames[i], 0);
    }
}

int64_t CStatistics::GetElapsedDays() const { return (Now() - m_start) / 86400; }

}  // namespace ui::shell

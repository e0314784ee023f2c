#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "logtrace_fixture.h"

namespace logtrace_test {
namespace {

// Lines from many threads at once: every line arrives once, whole, and in
// the order its thread wrote it. The total stays below the flow-control
// limit of a file, so no line may be dropped however slow the writer is.
TEST_F(LogTraceTest, ManyThreadsLoggingAtOnceLoseAndMixNoLine) {
    constexpr int kThreads = 8;
    constexpr int kLines = 240;
    Tav::Ng::LogTrace::MemTrace::_Private::CConfig::GetInstance();
    auto& access = Tav::Ng::Storage::CConfigurationAccess::GetInstance();
    access.NotifyValueChanged("Storage\\Trace", "MemTraceLevel", CConfigValue::Integer(2), false);

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &go] {
            while (!go.load()) std::this_thread::yield();
            // Some lines longer than the pooled buffer, some multi-line.
            const std::string body(t % 2 == 0 ? 100 : 1500, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                Tav::Ng::LogTrace::CTraceIndentScope indent(1);
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("thread %d line %d %s", t, i, body.c_str());
            }
        });
    std::thread dumper([&go] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 3; ++i) Tav::Ng::LogTrace::MemTrace::Dump();
    });
    go = true;
    for (std::thread& thread : threads) thread.join();
    dumper.join();
    ASSERT_TRUE(Tav::Ng::LogTrace::MemTrace::WaitForDumps(60000));
    access.NotifyValueChanged("Storage\\Trace", "MemTraceLevel", CConfigValue(), true);
    Flush();

    for (const fs::path& file : {LogPath(), TracePath()}) {
        SCOPED_TRACE(file.filename().string());
        std::map<int, int> next;
        size_t count = 0;
        for (const std::string& line : ReadLines(file)) {
            if (file == TracePath() && line.size() > 20 && line.substr(line.size() - 2) == "  ") continue;
            int t = -1, i = -1, used = 0;
            const size_t at = line.find("thread ");
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, "thread %d line %d %n", &t, &i, &used), 2) << line;
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            EXPECT_EQ(line.substr(at + used), std::string(t % 2 == 0 ? 100 : 1500, static_cast<char>('a' + t)));
            EXPECT_EQ(i, next[t]) << line;
            next[t] = i + 1;
            ++count;
        }
        EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
    }
    EXPECT_EQ(Storage().GetBuffersInUse(), 0u);
}

}  // namespace
}  // namespace logtrace_test

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "logtrace_fixture.h"

namespace logtrace_test {
namespace {

using Tav::Ng::LogTrace::CTrace;
using Tav::Ng::LogTrace::CTraceIndent;
using Tav::Ng::LogTrace::CTraceIndentScope;
using Tav::Ng::LogTrace::CTraceSuspendScope;
using CActivities = CTrace::CPrivate::CActivities;

constexpr const char* kActivityKey = CActivities::kActivityKey;
constexpr const char* kPartKey = CActivities::kApplicationPartKey;

CConfigEntry ActivityEntry(const std::string& name, int part, int activity, int enable) {
    return Entry(name, {{"applicationpart", CConfigValue::Integer(part)},
                        {"activity", CConfigValue::Integer(activity)},
                        {"enable", CConfigValue::Integer(enable)}});
}

CConfigEntry PartEntry(const std::string& name, int part, int enable) {
    return Entry(name, {{"applicationpart", CConfigValue::Integer(part)}, {"enable", CConfigValue::Integer(enable)}});
}

void EnableMemoryTrace(bool on) {
    Tav::Ng::LogTrace::MemTrace::_Private::CConfig::GetInstance();
    Tav::Ng::Storage::CConfigurationAccess::GetInstance().NotifyValueChanged(
        "Storage\\Trace", "MemTraceLevel", on ? CConfigValue::Integer(2) : CConfigValue(), !on);
}

uint32_t MemoryLines() { return Tav::Ng::LogTrace::MemTrace::GetInstance().GetCurrentStored(); }

// ---------------------------------------------------------------- the filter

TEST_F(LogTraceTest, ActivityFilterReadsAndFollowsTheConfiguration) {
    m_config.SetEntry(kPartKey, PartEntry("a", 2, 0));
    m_config.SetEntry(kPartKey, PartEntry("b", 9, 0));  // parts outside 1 to 4 are ignored
    m_config.SetEntry(kActivityKey, ActivityEntry("x", 2, 9, 1));
    m_config.SetEntry(kActivityKey, ActivityEntry("y", 5, 7, 1));
    m_config.SetEntry(kActivityKey, ActivityEntry("z", 5, 8, 0));
    m_config.SetEntry(kActivityKey, Entry("incomplete", {{"applicationpart", CConfigValue::Integer(6)},
                                                         {"enable", CConfigValue::Integer(1)}}));
    CActivities activities;
    struct Check {
        int part, activity;
        bool active;
    };
    auto verify = [&](const char* stage, std::initializer_list<Check> checks) {
        for (const Check& c : checks)
            EXPECT_EQ(activities.IsActive(c.part, c.activity), c.active)
                << stage << ": part " << c.part << " activity " << c.activity;
    };
    verify("before the start", {{2, 1, true}, {5, 7, false}, {3, 0, true}});
    activities.Start();
    verify("read", {{1, 0, true},
                    {2, 1, false},
                    {2, 9, true},
                    {3, 100, true},
                    {4, 4, true},
                    {5, 7, true},
                    {5, 8, false},
                    {6, 0, false},
                    {9, 0, false},
                    {0, 0, false}});

    m_config.DeleteEntry(kPartKey, "a");
    verify("part entry deleted", {{2, 1, true}});
    m_config.ChangeEntry(kActivityKey, ActivityEntry("y", 5, 7, 0));
    verify("activity switched off", {{5, 7, false}});
    m_config.ChangeEntry(kActivityKey, ActivityEntry("y", 5, 11, 1));
    verify("activity moved", {{5, 7, false}, {5, 11, true}});
    m_config.DeleteEntry(kActivityKey, "y");
    verify("activity deleted", {{5, 11, false}});
    m_config.ChangeEntry(kPartKey, PartEntry("c", 3, 0));
    verify("part 3 off", {{3, 1, false}});
    // The entry now names part 4: part 3 is no longer held back.
    m_config.ChangeEntry(kPartKey, PartEntry("c", 4, 0));
    verify("entry moved to part 4", {{3, 1, true}, {4, 1, false}});

    activities.Stop();
    m_config.ChangeEntry(kPartKey, PartEntry("c", 4, 1));
    verify("no longer followed", {{4, 1, false}});
}

TEST_F(LogTraceTest, TraceActivityWritesActiveLinesAndKeepsTheRestInMemory) {
    EnableMemoryTrace(true);
    Facade().StartActivities();
    const std::string p = kTracePrefixTime + ThreadTag();
    struct Step {
        int part, activity;
        bool inFile;
    };
    const Step withoutConfiguration[] = {{1, 7, true}, {4, 0, true}, {5, 7, false}, {0, 0, false}};
    std::vector<std::string> expected;
    for (const Step& s : withoutConfiguration) {
        const uint32_t before = MemoryLines();
        CTrace::TraceActivity(&Trace(), s.part, s.activity, "%s %d/%d", "CModule::Method", s.part, s.activity);
        // A line goes either to the file or to the memory trace, not both.
        EXPECT_EQ(MemoryLines() - before, s.inFile ? 0u : 1u) << s.part << "/" << s.activity;
        if (s.inFile)
            expected.push_back(p + "CModule::Method " + std::to_string(s.part) + "/" + std::to_string(s.activity));
    }

    m_config.ChangeEntry(kPartKey, PartEntry("p2", 2, 0));
    m_config.ChangeEntry(kActivityKey, ActivityEntry("a", 2, 3, 1));
    expected.push_back(p +
                       "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetChange - [CHANGE] "
                       "Key=storage\\trace\\activities\\applicationpart\\p2");
    expected.push_back(p +
                       "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetChange - [CHANGE] "
                       "Key=storage\\trace\\activities\\activity\\a");
    EXPECT_FALSE(Trace().IsActivityActive(2, 1));
    EXPECT_TRUE(Trace().IsActivityActive(2, 3));
    CTrace::TraceActivity(&Trace(), 2, 1, "part 2 is off");
    CTrace::TraceActivity(&Trace(), 2, 3, "but activity 3 is on");
    expected.push_back(p + "but activity 3 is on");

    m_config.DeleteEntry(kPartKey, "p2");
    m_config.DeleteEntry(kActivityKey, "a");
    expected.push_back(p +
                       "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetDelete - [DELETE] "
                       "Key=storage\\trace\\activities\\applicationpart\\p2");
    expected.push_back(p +
                       "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetDelete - [DELETE] "
                       "Key=storage\\trace\\activities\\activity\\a");
    CTrace::TraceActivity(&Trace(), 2, 1, "part 2 is on again");
    expected.push_back(p + "part 2 is on again");

    Trace().SetEnabled(false, false);
    EXPECT_FALSE(Trace().IsActivityActive(1, 0));
    CTrace::TraceActivity(nullptr, 1, 0, "trace off");
    Trace().SetEnabled(true, false);
    Flush();
    EnableMemoryTrace(false);
    EXPECT_EQ(ReadLines(TracePath()), expected);
}

TEST_F(LogTraceTest, ActivitiesStartedAgainAfterAStopFollowTheConfiguration) {
    Facade().StartActivities();
    Facade().Stop();
    Facade().StartActivities();
    m_config.ChangeEntry(kPartKey, PartEntry("p2", 2, 0));
    EXPECT_FALSE(Trace().IsActivityActive(2, 1));
    m_config.DeleteEntry(kPartKey, "p2");
    EXPECT_TRUE(Trace().IsActivityActive(2, 1));
}

TEST_F(LogTraceTest, StoppedTraceWritesNothingMore) {
    Facade().StartActivities();
    Facade().TraceFormat("before");
    Facade().Stop();
    Facade().TraceFormat("after");
    Facade().LogFormat("log goes on");
    m_config.ChangeEntry(kPartKey, PartEntry("p1", 1, 0));
    EXPECT_TRUE(Trace().GetActivities().IsActive(1, 0));  // no longer followed
    Flush();
    EXPECT_EQ(ReadLines(TracePath()), std::vector<std::string>{kTracePrefixTime + ThreadTag() + "before"});
    EXPECT_EQ(ReadLines(LogPath()), std::vector<std::string>{std::string(kLogPrefix) + "log goes on"});
    // Back to how the other tests expect it.
    m_config.DeleteEntry(kPartKey, "p1");
    Trace().GetActivities().Start();
}

// ------------------------------------------------------------- indentation

TEST_F(LogTraceTest, IndentationScopes) {
    struct Case {
        const char* what;
        void (*run)();
        std::vector<std::string> lines;  // after the prefix
    };
    const std::vector<Case> cases = {
        {"two nested scopes, then a separator",
         [] {
             CTraceIndentScope outer(1);
             Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("outer");
             {
                 CTraceIndentScope inner(1);
                 Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("inner");
             }
             Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("back");
         },
         {" outer", "  inner", " back", " "}},
        {"a scope without lines writes no separator",
         [] {
             { CTraceIndentScope quiet(3); }
             Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("after");
         },
         {"after"}},
        {"an inactive conditional scope neither indents nor pops",
         [] {
             CTraceIndentScope outer(2);
             {
                 CTraceIndentScope inactive(5, 7, true, 4);
                 CTraceIndentScope unwanted(1, 0, false, 4);
                 Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("x");
             }
             Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("y");
         },
         {"  x", "  y", " "}},
        {"an active conditional scope indents",
         [] {
             CTraceIndentScope active(1, 0, true, 3);
             Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("z");
         },
         {"   z", " "}},
    };
    const std::string p = kTracePrefixTime + ThreadTag();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        Flush();
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(p + line);
        EXPECT_EQ(ReadLines(TracePath()), expected);
        EXPECT_EQ(CTraceIndent::GetInstance().GetIndentLength(), 0u);
        fs::remove(TracePath());
    }
}

TEST_F(LogTraceTest, StartResetsTheIndentation) {
    CTraceIndent::GetInstance().Push(3);
    EXPECT_EQ(CTraceIndent::GetInstance().GetIndentText(), "   ");
    Facade().Start();
    EXPECT_EQ(CTraceIndent::GetInstance().GetIndentText(), "");
}

// ---------------------------------------------------------------- suspension

TEST_F(LogTraceTest, SuspendScopeKeepsLinesOutOfFileAndMemoryTrace) {
    EnableMemoryTrace(true);
    Facade().TraceFormat("before");
    const uint32_t before = MemoryLines();
    {
        CTraceSuspendScope suspend;
        EXPECT_FALSE(Trace().IsEnabled());
        {
            CTraceSuspendScope nested;
            Facade().TraceFormat("secret one");
        }
        Facade().TraceFormat("secret two");  // the outer scope still holds
        CTrace::TraceActivity(&Trace(), 5, 5, "secret three");
        Facade().LogFormat("logged, not traced");
        {
            CTraceSuspendScope::CTraceSuspendScopeIf notNow(false);
            Facade().TraceFormat("secret four");
        }
    }
    EXPECT_EQ(MemoryLines(), before);
    {
        CTraceSuspendScope::CTraceSuspendScopeIf no(false);
        Facade().TraceFormat("after");
    }
    EXPECT_EQ(MemoryLines(), before + 1);
    Flush();
    EnableMemoryTrace(false);
    const std::string p = kTracePrefixTime + ThreadTag();
    EXPECT_EQ(ReadLines(TracePath()), (std::vector<std::string>{p + "before", p + "after"}));
    EXPECT_EQ(ReadLines(LogPath()), std::vector<std::string>{std::string(kLogPrefix) + "logged, not traced"});
}

TEST_F(LogTraceTest, SuspendScopeLeavesTheTraceAndItsTargetsAsConfigured) {
    struct Case {
        const char* what;
        bool enabled;
        bool local;
    };
    const Case cases[] = {
        {"disabled trace stays disabled", false, true},
        {"trace on through its remote target only", true, false},
        {"trace on with its file", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trace().SetEnabled(c.enabled, false);
        Storage().SetLocalEnabled(IStorageInterface::eTrace, c.local);
        { CTraceSuspendScope suspend; }
        EXPECT_EQ(Trace().IsEnabled(), c.enabled);
        EXPECT_EQ(Storage().IsLocalEnabled(IStorageInterface::eTrace), c.local);
    }
}

// ------------------------------------------------------------------ threads

// Tracers indent and trace while the configuration switches their parts and
// activities on and off. The writer runs at idle priority and may not run at
// all meanwhile, so everything traced must stay below the file's flow-control
// limit: per round a tracer writes at most its activity line, its plain line
// and a separator; each change of the configuration traces two lines, and the
// changes are spread over the tracers' rounds.
TEST_F(LogTraceTest, IndentationAndActivitiesAreSafeAcrossThreads) {
    constexpr int kTracers = 4;
    constexpr int kRounds = 100;
    constexpr int kRoundsPerChange = 2;
    constexpr int kChanges = kTracers * kRounds / kRoundsPerChange;
    static_assert(3 * kTracers * kRounds + 2 * kChanges + 2 < Tav::Ng::Storage::CFileWriter::kFlowControlLimit - 1,
                  "everything traced must fit in the writer's queue");
    Facade().StartActivities();
    std::atomic<int> rounds{0};
    std::thread configurer([&] {
        for (int i = 0; i < kChanges; ++i) {
            while (rounds.load() < i * kRoundsPerChange) std::this_thread::yield();
            m_config.ChangeEntry(kPartKey, PartEntry("t", 3, i % 2));
            m_config.ChangeEntry(kActivityKey, ActivityEntry("t", 7, i % 5, 1));
        }
    });
    std::vector<std::thread> tracers;
    for (int t = 0; t < kTracers; ++t)
        tracers.emplace_back([t, &rounds] {
            for (int i = 0; i < kRounds; ++i) {
                CTraceIndentScope scope(static_cast<uint32_t>(t % 3 + 1));
                CTrace::TraceActivity(&CTrace::GetInstance(), 3 + t % 5, i % 5, "tracer %d line %d", t, i);
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("tracer %d plain %d", t, i);
                ++rounds;
            }
        });
    for (std::thread& tracer : tracers) tracer.join();
    configurer.join();
    m_config.DeleteEntry(kPartKey, "t");
    m_config.DeleteEntry(kActivityKey, "t");
    Flush();
    EXPECT_EQ(CTraceIndent::GetInstance().GetIndentLength(), 0u);
    int plain = 0;
    for (const std::string& line : ReadLines(TracePath())) {
        ASSERT_EQ(line.compare(0, 20, kTracePrefixTime), 0) << line;
        if (line.find(" plain ") != std::string::npos) ++plain;
    }
    EXPECT_EQ(plain, kTracers * kRounds);
}

}  // namespace
}  // namespace logtrace_test

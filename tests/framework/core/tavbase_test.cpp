#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/base/TavBase.h"
#include "framework/core/storage/Files.h"
#include "logtrace_fixture.h"

namespace logtrace_test {
namespace {

// The base layer's clock: counter 5.123456 s, wall clock at the fixed time,
// so stamps read 2024-02-29 13:45:07.123.
int64_t Counter() { return 5123456; }
int64_t Wall() { return g_now.load(); }
const CTavBase::CClockSource kClock{&Counter, 1000000, &Wall};

std::mutex g_callbackLock;
std::vector<std::string> g_callbackLines[2];
void LogCallback(const char* line) {
    std::lock_guard<std::mutex> guard(g_callbackLock);
    g_callbackLines[0].push_back(line);
}
void TraceCallback(const char* line) {
    std::lock_guard<std::mutex> guard(g_callbackLock);
    g_callbackLines[1].push_back(line);
}

class TavBaseTest : public LogTraceTest {
protected:
    void SetUp() override {
        LogTraceTest::SetUp();
        CTavBase::SetClockSourceForTests(&kClock);
        CTavBase::CalibrateClock();
        m_base = std::make_unique<CTavBase>("kernel");
        ResetSwitches();
    }
    // The switches as a first object leaves them, but quiet.
    void ResetSwitches() {
        CTavBase::SetLogToConsole(false);
        CTavBase::SetTraceToConsole(false);
        CTavBase::SetLogToFile(true);
        CTavBase::SetTraceToFile(true);
        CTavBase::SetLogDate(true);
        CTavBase::SetLogTime(true);
        CTavBase::SetLogMilliseconds(false);
        CTavBase::SetTraceDate(true);
        CTavBase::SetTraceTime(true);
        CTavBase::SetTraceMilliseconds(false);
        CTavBase::SetTraceThreadId(false);
        CTavBase::SetContinuationMode(0);
        CTavBase::SetOutputCallbacks(nullptr, nullptr);
        CTavBase::SetLogFile(BaseLog().c_str());
        CTavBase::SetTraceFile(BaseTrace().c_str());
    }
    void TearDown() override {
        m_base.reset();
        CTavBase::SetClockSourceForTests(nullptr);
        CTavBase::CalibrateClock();
        LogTraceTest::TearDown();
    }
    std::string BaseLog() const { return (m_dir / "base.log").string(); }
    std::string BaseTrace() const { return (m_dir / "base.trc").string(); }
    static void WaitWritten() { ASSERT_TRUE(CTavBase::WaitForQueuedLines(60000)); }

    std::unique_ptr<CTavBase> m_base;
};

// ------------------------------------------------------------ line format

TEST_F(TavBaseTest, BaseLayerLines) {
    struct Case {
        const char* what;
        void (*configure)(CTavBase&);
        bool trace;
        int severity;
        const char* text;
        std::string expected;  // T stands for the thread tag
    };
    const std::vector<Case> cases = {
        {"log defaults", [](CTavBase&) {}, false, 0, "hello",
         "2024-02-29 13:45:07 kernel           [INFO       ] hello"},
        {"trace defaults", [](CTavBase&) {}, true, 0, "hello", "2024-02-29 13:45:07 kernel           hello"},
        {"milliseconds", [](CTavBase&) { CTavBase::SetLogMilliseconds(true); }, false, 2, "x",
         "2024-02-29 13:45:07.123 kernel           [MAJOR      ] x"},
        {"no date", [](CTavBase&) { CTavBase::SetTraceDate(false); }, true, 0, "x", "13:45:07 kernel           x"},
        {"no time", [](CTavBase&) { CTavBase::SetLogTime(false); }, false, -1, "x",
         "2024-02-29 kernel           [UNSPECIFIED] x"},
        {"thread id on a trace line", [](CTavBase&) { CTavBase::SetTraceThreadId(true); }, true, 0, "x",
         "2024-02-29 13:45:07 T kernel           x"},
        {"never on a log line", [](CTavBase&) { CTavBase::SetTraceThreadId(true); }, false, 4, "x",
         "2024-02-29 13:45:07 kernel           [DEAD       ] x"},
        {"no name, unknown severity", [](CTavBase& o) { o.SetName(nullptr); }, false, 9, "x",
         "2024-02-29 13:45:07 [UNKNOWN    ] x"},
        {"severity hidden", [](CTavBase& o) { o.SetShowSeverity(false); }, false, 3, "x",
         "2024-02-29 13:45:07 kernel           x"},
        {"a name longer than its column", [](CTavBase& o) { o.SetName("CConnectionStateMachine"); }, false, 1, "x",
         "2024-02-29 13:45:07 CConnectionStateMachine [MINOR      ] x"},
        {"locations without labels",
         [](CTavBase& o) {
             o.SetLocation1(true);
             o.SetLocation2(true);
         },
         false, 1, "x", "2024-02-29 13:45:07 kernel           [MINOR      ] [11] [22] x"},
        {"locations with labels",
         [](CTavBase& o) {
             o.SetTraceLocation1(true);
             o.SetTraceLocation2(true);
             o.SetLocationLabel1("call");
             o.SetLocationLabel2("slot");
         },
         true, 0, "x", "2024-02-29 13:45:07 kernel           [call:11] [slot:22] x"},
        {"trace locations do not show in the log", [](CTavBase& o) { o.SetTraceLocation1(true); }, false, 0, "x",
         "2024-02-29 13:45:07 kernel           [INFO       ] x"},
        {"an empty line", [](CTavBase&) {}, false, 0, nullptr, ""},
    };
    const std::string tag = "[" + ThreadTag().substr(1, ThreadTag().size() - 3) + "]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTavBase object("kernel");
        c.configure(object);
        if (c.trace)
            CTavBase::WriteTraceLine(&object, 11, 22, c.text);
        else
            CTavBase::WriteLogLine(&object, 11, 22, c.severity, c.text);
        WaitWritten();
        std::string expected = c.expected;
        if (const size_t at = expected.find(" T "); at != std::string::npos) expected.replace(at + 1, 1, tag);
        EXPECT_EQ(ReadFile(c.trace ? BaseTrace() : BaseLog()), expected + "\n");
        fs::remove(BaseLog());
        fs::remove(BaseTrace());
        ResetSwitches();
    }
}

TEST_F(TavBaseTest, ContinuationModes) {
    struct Case {
        int mode;
        const char* expected;  // P stands for the prefix, B for blanks as wide
    };
    const Case cases[] = {
        {0, "Pone\ntwo\nthree\n"},
        {1, "Pone\nPtwo\nPthree\n"},
        {2, "Pone\nBtwo\nBthree\n"},
        {7, "Pone\nBtwo\nBthree\n"},
    };
    const std::string prefix = "2024-02-29 13:45:07 kernel           [INFO       ] ";
    for (const Case& c : cases) {
        CTavBase::SetContinuationMode(c.mode);
        CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "one\ntwo\nthree");
        WaitWritten();
        std::string expected;
        for (const char* p = c.expected; *p != '\0'; ++p)
            expected += *p == 'P' ? prefix : *p == 'B' ? std::string(prefix.size(), ' ') : std::string(1, *p);
        EXPECT_EQ(ReadFile(BaseLog()), expected) << c.mode;
        fs::remove(BaseLog());
    }
}

TEST_F(TavBaseTest, OutputCallbacksTakeTheLinesWithoutDateAndTime) {
    g_callbackLines[0].clear();
    g_callbackLines[1].clear();
    CTavBase::SetOutputCallbacks(&LogCallback, &TraceCallback);
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 1, "to the callback");
    CTavBase::WriteTraceLine(m_base.get(), 0, 0, "traced");
    CTavBase::WriteTraceLine(m_base.get(), 0, 0, nullptr);
    WaitWritten();
    CTavBase::SetOutputCallbacks(nullptr, nullptr);
    EXPECT_EQ(g_callbackLines[0], std::vector<std::string>{"kernel           [MINOR      ] to the callback\n"});
    EXPECT_EQ(g_callbackLines[1], std::vector<std::string>{"kernel           traced\n"});
    EXPECT_FALSE(fs::exists(BaseLog()));
    EXPECT_FALSE(fs::exists(BaseTrace()));
}

TEST_F(TavBaseTest, ConsoleAndFileSwitches) {
    CTavBase::SetLogToConsole(true);
    CTavBase::SetLogToFile(false);
    EXPECT_TRUE(CTavBase::GetLogToConsole());
    EXPECT_FALSE(CTavBase::GetLogToFile());
    testing::internal::CaptureStdout();
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "on the console");
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    WaitWritten();
    EXPECT_EQ(console, "2024-02-29 13:45:07 kernel           [INFO       ] on the console\n\n");
    EXPECT_FALSE(fs::exists(BaseLog()));
    CTavBase::SetLogFile(BaseLog().c_str());  // switches the file on again
    EXPECT_TRUE(CTavBase::GetLogToFile());
}

TEST_F(TavBaseTest, FloodedQueueIsEmptiedAndCounted) {
    // A log file that cannot be opened: the worker holds the first line and
    // retries, so the rest piles up in the queue.
    { std::ofstream(m_dir / "blocker") << "a file, not a folder\n"; }
    CTavBase::SetLogFile((m_dir / "blocker" / "base.log").string().c_str());
    CTavBase::SetLogDate(false);
    CTavBase::SetLogTime(false);
    m_base->SetShowSeverity(false);
    m_base->SetName(nullptr);
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "first");
    while (CTavBase::GetQueuedLineCount(false) != 0) std::this_thread::yield();
    for (int i = 0; i < 250000; ++i) CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "waiting");
    EXPECT_EQ(CTavBase::GetQueuedLineCount(false), 250000u);
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "dropped with the rest");
    EXPECT_EQ(CTavBase::GetQueuedLineCount(false), 1u);
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "after");
    CTavBase::SetLogFile(BaseLog().c_str());
    WaitWritten();
    EXPECT_EQ(ReadFile(BaseLog()), "first\n250000 lines thrown away\nafter\n");
}

// ---------------------------------------------------------------- files

TEST_F(TavBaseTest, FileNames) {
    struct Case {
        const char* what;
        const char* variable;  // tavlogpath / TAVTRACEPATH, null: unset
        const char* name;
        std::string log;
        std::string trace;
    };
    const std::string state = (m_dir / ".local/state/talmo").string();
    const std::string program = Tav::Ng::Storage::GetProgramName();
    const std::vector<Case> cases = {
        {"bare name, no variable", nullptr, "talmo", state + "/talmo", state + "/talmo"},
        {"bare name into the variable's folder", "/var/x", "talmo", "/var/x/talmo", "/var/x/talmo"},
        {"variable ending in a slash", "/var/x/", "talmo", "/var/x/talmo", "/var/x/talmo"},
        {"a name with a folder ignores the variable", "/var/x", "/opt/logs/talmo", "/opt/logs/talmo",
         "/opt/logs/talmo"},
        {"a relative folder too", "/var/x", "logs/talmo", "logs/talmo", "logs/talmo"},
        {"no name: the program's", nullptr, nullptr, state + "/" + program + ".log", state + "/" + program + ".trc"},
        {"no name with the variable", "/var/y", nullptr, "/var/y/" + program + ".log", "/var/y/" + program + ".trc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScopedEnv log("tavlogpath", c.variable), trace("TAVTRACEPATH", c.variable);
        CTavBase::SetLogFile(c.name);
        CTavBase::SetTraceFile(c.name);
        EXPECT_EQ(CTavBase::GetLogFile(), c.log);
        EXPECT_EQ(CTavBase::GetTraceFile(), c.trace);
    }
    {
        // Each kind reads its own variable.
        CScopedEnv log("tavlogpath", "/l"), trace("TAVTRACEPATH", "/t");
        CTavBase::SetLogFile("n");
        CTavBase::SetTraceFile("n");
        EXPECT_EQ(CTavBase::GetLogFile(), "/l/n");
        EXPECT_EQ(CTavBase::GetTraceFile(), "/t/n");
    }
    char buffer[8];
    EXPECT_TRUE(CTavBase::GetLogFile(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/l/n");
    EXPECT_FALSE(CTavBase::GetLogFile(buffer, 4));
    CTavBase::SetLogFile("/a/much/longer/name");
    EXPECT_FALSE(CTavBase::GetLogFile(buffer, sizeof buffer));
}

TEST_F(TavBaseTest, FilesArePrivateAndLinksAreNotFollowed) {
    const fs::path victim = m_dir / "victim";
    { std::ofstream(victim) << "untouched\n"; }
    fs::create_symlink(victim, BaseTrace());
    CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, "private");
    WaitWritten();
    struct stat info {};
    ASSERT_EQ(::stat(BaseLog().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The trace file is a link: its line is retried until the base layer
    // stops, and never reaches the link's target.
    CTavBase::WriteTraceLine(m_base.get(), 0, 0, "never");
    m_base.reset();
    EXPECT_EQ(ReadFile(victim), "untouched\n");
}

TEST_F(TavBaseTest, LinesQueuedWhenTheLastObjectGoesAreWritten) {
    CTavBase::SetLogDate(false);
    CTavBase::SetLogTime(false);
    for (int i = 0; i < 3000; ++i) CTavBase::WriteLogLine(m_base.get(), 0, 0, 0, std::to_string(i).c_str());
    m_base.reset();  // the last object: the workers end
    const std::vector<std::string> lines = ReadLines(BaseLog());
    ASSERT_EQ(lines.size(), 3000u);
    EXPECT_EQ(lines.front(), "kernel           [INFO       ] 0");
    EXPECT_EQ(lines.back(), "kernel           [INFO       ] 2999");
    // Without an object nothing is queued.
    CTavBase::WriteLogLine(nullptr, 0, 0, 0, "no object");
    EXPECT_EQ(CTavBase::GetQueuedLineCount(false), 0u);
    EXPECT_FALSE(CTavBase::WaitForQueuedLines(0));
}

// ------------------------------------------------------------- the tree

TEST_F(TavBaseTest, TraceSwitchPropagation) {
    struct Case {
        const char* what;
        bool toChildren;
        int childDepth;
        bool toParent;
        int parentDepth;
        std::map<std::string, bool> expected;
    };
    const std::vector<Case> cases = {
        {"the object alone",
         false,
         -1,
         false,
         -1,
         {{"root", false}, {"mid", true}, {"leaf", false}, {"leaf2", false}, {"sibling", false}}},
        {"one level down",
         true,
         1,
         false,
         0,
         {{"root", false}, {"mid", true}, {"leaf", true}, {"leaf2", false}, {"sibling", false}}},
        {"all the way down",
         true,
         -1,
         false,
         0,
         {{"root", false}, {"mid", true}, {"leaf", true}, {"leaf2", true}, {"sibling", false}}},
        {"all the way up",
         false,
         0,
         true,
         -1,
         {{"root", true}, {"mid", true}, {"leaf", false}, {"leaf2", false}, {"sibling", false}}},
        {"depth 0 reaches nobody",
         true,
         0,
         true,
         0,
         {{"root", false}, {"mid", true}, {"leaf", false}, {"leaf2", false}, {"sibling", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTavBase root("root");
        CTavBase mid("mid", &root);
        CTavBase sibling("sibling", &root);
        CTavBase leaf("leaf", &mid);
        CTavBase leaf2("leaf2", &leaf);
        mid.SetTraceEnabled(true, c.toChildren, c.childDepth, c.toParent, c.parentDepth);
        const std::map<std::string, bool> got = {{"root", root.IsTraceEnabled()},
                                                 {"mid", mid.IsTraceEnabled()},
                                                 {"leaf", leaf.IsTraceEnabled()},
                                                 {"leaf2", leaf2.IsTraceEnabled()},
                                                 {"sibling", sibling.IsTraceEnabled()}};
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(TavBaseTest, ParentsAndChildren) {
    auto parent = std::make_unique<CTavBase>("parent");
    parent->SetTraceEnabled(true, false, false);
    CTavBase child("child", 1, 2);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_FALSE(child.IsTraceEnabled());
    child.SetParent(parent.get());  // takes over the parent's switch
    EXPECT_TRUE(child.IsTraceEnabled());
    EXPECT_EQ(parent->GetChildCount(), 1u);

    CTavBase other("other");
    child.SetNameAndParent("renamed", &other);
    EXPECT_EQ(child.GetName(), "renamed");
    EXPECT_EQ(child.GetParent(), &other);
    EXPECT_FALSE(child.IsTraceEnabled());
    EXPECT_EQ(parent->GetChildCount(), 0u);
    EXPECT_EQ(other.GetChildCount(), 1u);

    child.SetParent(parent.get());
    parent.reset();  // its children lose their parent
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(other.GetChildCount(), 0u);
    child.SetName(nullptr);
    EXPECT_FALSE(child.HasName());
    EXPECT_EQ(child.GetName(), "");
}

// ------------------------------------------------- framework log and trace

TEST_F(TavBaseTest, LogAndTraceGoToTheFrameworkFiles) {
    const std::string p = kTracePrefixTime + ThreadTag();
    m_base->Log("log %d", 1);
    m_base->Log(1, 2, "log %d", 2);
    m_base->Log(1, 2, 3, "log %d", 3);
    m_base->Log(1, 2, 3, 4, "log %d", 4);
    m_base->Log();
    m_base->Trace("not traced");
    m_base->SetTraceEnabled(true, false, false);
    m_base->Trace("trace %s", "a");
    m_base->Trace(1, "trace %s", "b");
    m_base->Trace(1, 2, "trace %s", "c");
    {
        CTavBase::CTraceIndentScope indent;
        m_base->Trace("indented");
    }
    Flush();
    const std::string l = kLogPrefix;
    EXPECT_EQ(ReadLines(LogPath()), (std::vector<std::string>{l + "log 1", l + "log 2", l + "log 3", l + "log 4", l}));
    EXPECT_EQ(ReadLines(TracePath()),
              (std::vector<std::string>{p + "log 1", p + "log 2", p + "log 3", p + "log 4", p, p + "trace a",
                                        p + "trace b", p + "trace c", p + "  indented", p + " "}));
}

TEST_F(TavBaseTest, NothingIsWrittenAfterStopLogging) {
    m_base->SetTraceEnabled(true, false, false);
    CTavBase::StopLogging();
    m_base->Log("after the stop");
    m_base->Trace("after the stop");
    m_base->Log();
    Flush();
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_FALSE(fs::exists(TracePath()));
    // The next first object starts logging afresh.
}

TEST(TavBaseInstance, GetInstanceIsOneUnnamedObject) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/talmo-logtrace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    {
        CScopedEnv home("TALMO_HOME", pattern);
        // Run apart: the instance lives until the program ends.
        EXPECT_EXIT(
            {
                CTavBase::SetLogToConsole(false);
                CTavBase& instance = CTavBase::GetInstance();
                const bool ok = &instance == &CTavBase::GetInstance() && !instance.HasName() &&
                                instance.GetParent() == nullptr && !instance.IsTraceEnabled();
                // The child runs this test from its start, with a folder of its own.
                fs::remove_all(std::getenv("TALMO_HOME"));
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    fs::remove_all(pattern);
}

// --------------------------------------------------------------- threads

TEST_F(TavBaseTest, ManyThreadsWriteWholeLines) {
    constexpr int kThreads = 8, kLines = 2000;
    CTavBase::SetTraceThreadId(true);
    CTavBase::SetContinuationMode(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            CTavBase own("worker", m_base.get());
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                CTavBase::WriteTraceLine(&own, t, i, text.c_str());
                CTavBase::WriteLogLine(&own, t, i, 0, (text + "\nsecond").c_str());
            }
        });
    for (std::thread& thread : threads) thread.join();
    WaitWritten();
    for (const std::string& file : {BaseTrace(), BaseLog()}) {
        std::map<int, int> next;
        size_t count = 0;
        const std::vector<std::string> lines = ReadLines(file);
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            if (line.find("second") != std::string::npos) {
                EXPECT_EQ(line.find_first_not_of(' '), line.size() - 6) << line;
                continue;
            }
            int t = -1, i = -1;
            const size_t at = line.find("thread ");
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, "thread %d line %d", &t, &i), 2) << line;
            EXPECT_EQ(i, next[t]) << line;
            next[t] = i + 1;
            ++count;
        }
        EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines)) << file;
    }
}

}  // namespace
}  // namespace logtrace_test

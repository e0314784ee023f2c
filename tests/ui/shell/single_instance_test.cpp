// The single instance: decisions of a start while another instance holds
// the claim (hand-over, second start, multistart, pid, stop request), the
// lock files, and the second-start detector.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/win/DescriptorWatch.h"
#include "platform/win/RuntimeDirectory.h"
#include "platform/win/ThreadWindow.h"
#include "platform/win/WindowMessages.h"
#include "tests/support/Threads.h"
#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/SingleInstance.h"

namespace {

using namespace ui::shell;

// Stem of the names under test: the lock file is this plus " Running.lock", the detector's FIFO
// starts with it too. Some tests spell the lock name out, so a change here must be made there as
// well.
constexpr const char* kProduct = "TalmoTest";

// Counts "quennix protocol" broadcasts reaching this process.
class CProtocolWindow final : public platform::win::CThreadWindow {
public:
    CProtocolWindow() : CThreadWindow("test protocol") {}
    // Stops while the members below still exist; a message handled after this destructor would
    // touch a destroyed counter and event.
    ~CProtocolWindow() override { Stop(); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        // The number behind the name is known only at run time, so it is compared here and can't
        // be a case label.
        if (message == platform::win::RegisterWindowMessage(kProtocolMessageName)) {
            // Count first, then signal: a test woken by the event must already read the new count.
            ++protocol;
            received.Set();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::atomic<int> protocol{0};
    // Auto reset, so one successful wait uses up one signal and the next case has to see a
    // broadcast of its own.
    platform::Event received{platform::Event::Reset::Auto, false};
};

// What the starts told: their lines and their error reports.
class CRecordedStartReport final : public IStartReport {
public:
    void Say(const std::string& line) override { said.push_back(line); }
    void ReportError(const std::string& subject, const std::string& text) override {
        // Subject and text become one string, so that a single comparison covers both, as in
        // "Unable to create testmutex|Error:0".
        reports.push_back(subject + "|" + text);
    }
    std::vector<std::string> said;
    std::vector<std::string> reports;
};

class SingleInstanceTest : public shell_test::TempHome {
protected:
    // The waits are short so that a start that doesn't get the claim ends quickly. Tests that
    // depend on how long a wait lasts overwrite the field afterwards.
    CStartSettings Settings(std::vector<std::string> arguments) {
        CStartSettings settings;
        settings.productName = kProduct;
        settings.commandLine = CCommandLine(std::move(arguments));
        settings.guardWaitMs = 200;
        settings.probeAttempts = 2;
        settings.probePauseMs = 10;
        settings.runningInstanceWaitMs = 300;
        settings.afterTerminationWaitMs = 5000;
        return settings;
    }
    std::string Temp(const char* name) {
        // The default tells a value that was not stored from one stored as an empty string.
        return RegistryReadString(CurrentUserRoot(), ApplicationRegistryPath(), name, "<none>");
    }
    // The claim of a running instance, held by this test.
    void HoldRunning() {
        // A failed ASSERT leaves this helper only; the test that called it goes on without the
        // claim.
        ASSERT_TRUE(m_running.Open(std::string(kProduct) + " Running"));
        ASSERT_TRUE(m_running.Take(0));
    }
    // Two lock objects in one process conflict like two instances do, so the fixture can play the
    // running one. A test may release it early with Close().
    CInstanceLock m_running;
    // Shared by the starts of a test and not cleared between them; loops that count entries clear
    // it themselves.
    CRecordedStartReport m_report;
};

TEST_F(SingleInstanceTest, FirstStartRunsAndHoldsTheClaim) {
    CSingleInstance first{m_report};
    EXPECT_EQ(first.Start(Settings({"-callto:+123"})), EStartDecision::Run);
    EXPECT_TRUE(first.IsRunningInstance());
    // The claim was free at once. The counterpart is the test in which the running instance ends
    // during the wait.
    EXPECT_FALSE(first.HasWaited());
    EXPECT_EQ(Temp(kTempNumberValue), "<none>");  // nothing handed over without a running instance
    EXPECT_EQ(first.GetInstanceLockPath(), platform::win::RuntimeDirectoryPath() + "/TalmoTest Running.lock");
    struct stat st {};
    ASSERT_EQ(::stat(first.GetInstanceLockPath().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The first object is still in scope and keeps the claim. This start has nothing to hand over,
    // so it gives up as a second start.
    CSingleInstance second{m_report};
    EXPECT_EQ(second.Start(Settings({})), EStartDecision::SecondStart);
    EXPECT_FALSE(second.IsRunningInstance());
}

TEST_F(SingleInstanceTest, SecondStartHandsOverCallsAndSms) {
    HoldRunning();
    // The window's thread ends while it waits: each hand-over finds it parked.
    platform::win::SetMessageThreadIdleEnd(20);
    CProtocolWindow window;
    ASSERT_TRUE(window.Start());
    struct Case {
        std::vector<std::string> arguments;
        EStartDecision decision;
        const char* number;
        const char* smsNumber;
        const char* smsText;
    } cases[] = {
        {{"-callto:+123/"}, EStartDecision::HandedOver, "+123", "<none>", "<none>"},
        {{"/CALL=//555//"}, EStartDecision::HandedOver, "555", "<none>", "<none>"},
        {{"-callto:+12", "-call:+23"}, EStartDecision::HandedOver, "+12", "<none>", "<none>"},
        // Started for a link: the link alone, whatever rides along.
        {{"callto://+4930/", "-multistart"}, EStartDecision::HandedOver, "callto://+4930", "<none>", "<none>"},
        {{"-sms:+44/", "-smstext:\"hello there\""}, EStartDecision::HandedOver, "<none>", "+44", "hello there"},
        {{"-smsnumber:+45", "-smstext:hi"}, EStartDecision::HandedOver, "<none>", "+45", "hi"},
        // A number without a text hands nothing over.
        {{"-smsnumber:+46"}, EStartDecision::SecondStart, "<none>", "<none>", "<none>"},
        // A link may name a user of the service.
        {{"callto:someone"}, EStartDecision::HandedOver, "callto:someone", "<none>", "<none>"},
        // Only phone numbers and user names are handed over: nothing is
        // stored for anything else.
        {{"-callto:+4930\r\n2026-12-18 10:00:00 [000001] forged"},
         EStartDecision::Refused,
         "<none>",
         "<none>",
         "<none>"},
        {{"callto:some one"}, EStartDecision::Refused, "<none>", "<none>", "<none>"},
        {{"-callto:+1"}, EStartDecision::Refused, "<none>", "<none>", "<none>"},
        {{"-sms:\x1b[2J44", "-smstext:hi"}, EStartDecision::Refused, "<none>", "<none>", "<none>"},
        // A flag inside another switch's value is no switch.
        {{"-smstext:-callto:+9"}, EStartDecision::SecondStart, "<none>", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        // The window's thread must have ended before the case begins; otherwise the broadcast
        // could reach a thread that is still running, and the parked state would go untested.
        ASSERT_TRUE(testsupport::WaitForThreadsNamed("test protocol", 0));
        RegistryDeleteKeyTree(CurrentUserRoot(), ApplicationRegistryPath());
        // The counter runs on through the cases, so each one compares against its own starting
        // value.
        const int before = window.protocol.load();
        CSingleInstance start{m_report};
        m_report.said.clear();
        EXPECT_EQ(start.Start(Settings(c.arguments)), c.decision);
        if (c.decision == EStartDecision::Refused) {
            ASSERT_EQ(m_report.said.size(), 1u);
            const std::string& said = m_report.said.front();
            EXPECT_NE(said.find("is not a phone number; refused"), std::string::npos) << said;
            // The refused values contain line breaks and an escape byte, and the line told may not
            // pass them on. Where char is signed, a byte from 0x80 up is negative and fails here
            // too.
            for (char byte : said) EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << int(byte);
        }
        // The fixture holds the claim through the whole loop, so no decision in the table may come
        // with it.
        EXPECT_FALSE(start.IsRunningInstance());
        EXPECT_EQ(Temp(kTempNumberValue), c.number);
        EXPECT_EQ(Temp(kTempSmsNumberValue), c.smsNumber);
        EXPECT_EQ(Temp(kTempSmsMessageValue), c.smsText);
        if (c.decision == EStartDecision::HandedOver) {
            // The broadcast is handled on the window's thread, so the count is read only after its
            // signal. Ten seconds is an upper bound, not a delay.
            EXPECT_TRUE(window.received.Wait(10000));
            // Exactly one broadcast per start, also for the command line with two call switches.
            EXPECT_EQ(window.protocol.load(), before + 1);
        }
    }
    window.Stop();
    // The idle time isn't tied to the window above, so the 20 ms must not stay in force for later
    // tests.
    platform::win::SetMessageThreadIdleEnd(3000);
}

TEST_F(SingleInstanceTest, MultistartRunsBesideTheRunningInstance) {
    HoldRunning();
    CSingleInstance start{m_report};
    // Run doesn't imply the claim: this start may run although another instance keeps it, and so
    // it must not pass for the running instance.
    EXPECT_EQ(start.Start(Settings({"-multistart"})), EStartDecision::Run);
    EXPECT_FALSE(start.IsRunningInstance());
}

TEST_F(SingleInstanceTest, SecondStartRunsWhenTheRunningInstanceEndsInTime) {
    HoldRunning();
    CStartSettings settings = Settings({});
    // Far above the 300 ms after which the claim is released. The fixture's own 300 ms would make
    // release and time-out race.
    settings.runningInstanceWaitMs = 60000;
    std::thread ender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_running.Close();
    });
    CSingleInstance start{m_report};
    // EXPECT and not ASSERT between creating the thread and joining it: an early return would
    // destroy a joinable std::thread, which terminates the process.
    EXPECT_EQ(start.Start(settings), EStartDecision::Run);
    ender.join();
    EXPECT_TRUE(start.IsRunningInstance());
    // The claim was taken at the first look and came free later, which the start has to remember.
    EXPECT_TRUE(start.HasWaited());
}

TEST_F(SingleInstanceTest, StopRequestEndsTheWait) {
    HoldRunning();
    // Manual reset keeps the request set, however often the start looks at it.
    platform::Event cancel{platform::Event::Reset::Manual, false};
    CStartSettings settings = Settings({});
    // Ten minutes, so that an end after about 200 ms can come only from the event and not from the
    // time-out.
    settings.runningInstanceWaitMs = 600000;
    // The settings keep a pointer to the local event, which therefore has to outlive both the
    // start and the stopper thread.
    settings.cancel = &cancel;
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.Set();
    });
    CSingleInstance start{m_report};
    EXPECT_EQ(start.Start(settings), EStartDecision::Cancelled);
    stopper.join();
    EXPECT_FALSE(start.IsRunningInstance());
}

// A process of this program (a fork of the test) holds the claim and does
// not end; the start given its pid ends it and runs. Any other process is
// left alone.
TEST_F(SingleInstanceTest, PidEndsOnlyAnInstanceOfThisProgram) {
    // The child opens the lock file itself, before any start could have made the folder, so the
    // folder has to exist now.
    const std::string path = platform::win::EnsureRuntimeDirectory() + "/TalmoTest Running.lock";
    // Carries one byte from the child to the parent, meaning that the lock is held.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child keeps to plain system calls, since after a fork other threads' locks may be left
    // taken. It leaves by _exit, so the test framework's cleanup doesn't run twice.
    if (holder == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        // The lock lasts as long as the descriptor is open, and the child never closes it: the
        // claim comes free when the process ends.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "x", 1);
        // pause() returns after a handled signal, so it is repeated; the child has no way out of
        // its own.
        for (;;) ::pause();
    }
    char byte = 0;
    // Blocks until the child has the lock. Without this the starts below could find the claim
    // free.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    const pid_t other = ::fork();  // not this program once it runs sleep
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Between fork and exec the child is still an image of this program and would count as one.
    // The loop gives exec up to 200 times 50 ms, ten seconds, to replace it.
    for (int i = 0; i < 200 && IsProcessOfThisProgram(static_cast<uint32_t>(other)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(IsProcessOfThisProgram(static_cast<uint32_t>(other)));
    // The asking process itself doesn't count, so a start given its own pid has no instance to
    // end.
    EXPECT_FALSE(IsProcessOfThisProgram(static_cast<uint32_t>(::getpid())));
    EXPECT_TRUE(IsProcessOfThisProgram(static_cast<uint32_t>(holder)));

    CStartSettings refusedSettings = Settings({"-pid:" + std::to_string(other)});
    // The holder keeps the claim during this start, so the wait is bound to run out; 100 ms
    // replace the fixture's 5000.
    refusedSettings.afterTerminationWaitMs = 100;
    CSingleInstance refused{m_report};
    EXPECT_EQ(refused.Start(refusedSettings), EStartDecision::SecondStart);
    // Signal 0 is not delivered; the call merely asks whether the pid still exists.
    EXPECT_EQ(::kill(other, 0), 0) << "a process of another program was ended";

    CSingleInstance start{m_report};
    EXPECT_EQ(start.Start(Settings({"-pid:" + std::to_string(holder)})), EStartDecision::Run);
    EXPECT_TRUE(start.IsRunningInstance());
    int status = 0;
    // Collects the child, which also shows that it has ended and doesn't just have lost the lock.
    EXPECT_EQ(::waitpid(holder, &status, 0), holder);
    // Ended by a signal. Had the child failed to lock and left by _exit(1), this would be false.
    EXPECT_TRUE(WIFSIGNALED(status));
    ::kill(other, SIGKILL);
    ::waitpid(other, &status, 0);
}

TEST_F(SingleInstanceTest, RuntimeFolderThatIsALinkFailsTheStart) {
    // Only the path is asked for. EnsureRuntimeDirectory() would put a real folder where the link
    // has to go.
    const std::string folder = platform::win::RuntimeDirectoryPath();
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    std::filesystem::create_directories(m_home + "/elsewhere");
    std::filesystem::create_directory_symlink(m_home + "/elsewhere", folder);
    CSingleInstance start{m_report};
    EXPECT_EQ(start.Start(Settings({})), EStartDecision::Failed);
    EXPECT_EQ(start.GetErrorText(), "the runtime folder " + folder + " is a symbolic link");
    EXPECT_TRUE(m_report.reports.empty());  // no retries for a folder that can't be used
    // The start must not have created its lock file through the link.
    EXPECT_TRUE(std::filesystem::is_empty(m_home + "/elsewhere"));
}

// A lock file that no attempt can open fails the start and is reported
// once, after the last attempt, with the reason's number.
TEST_F(SingleInstanceTest, LockFileThatCannotBeOpenedIsReportedAndFailsTheStart) {
    // Here the folder is a good one, so that only the lock file's own path can make the start
    // fail.
    const std::string folder = platform::win::EnsureRuntimeDirectory();
    const std::string lock = folder + "/TalmoTest Running.lock";
    // make() puts the obstacle in the lock file's place, reason is a part of the error text, and
    // error is the number in the report: 0 for the pipe, where no errno is expected.
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* reason;
        int error;
    };
    const Case cases[] = {
        {"a symbolic link", [&] { return ::symlink((m_home + "/target").c_str(), lock.c_str()) == 0; },
         "is a symbolic link", ELOOP},
        {"a folder", [&] { return ::mkdir(lock.c_str(), 0700) == 0; }, "Is a directory", EISDIR},
        {"a pipe", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }, "is not a regular file", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison below is with the whole list, so reports of the case before must be gone.
        m_report.reports.clear();
        ASSERT_TRUE(c.make());
        CSingleInstance start{m_report};
        EXPECT_EQ(start.Start(Settings({})), EStartDecision::Failed);
        EXPECT_NE(start.GetErrorText().find(c.reason), std::string::npos) << start.GetErrorText();
        EXPECT_FALSE(start.IsRunningInstance());
        // The settings allow two probe attempts, so a report for each attempt would give two
        // entries and fail here.
        EXPECT_EQ(m_report.reports,
                  std::vector<std::string>{"Unable to create testmutex|Error:" + std::to_string(c.error)});
        // Clears the path for the next obstacle, which can't be created over an existing one. For
        // the link, this removes the link and not its target.
        std::filesystem::remove(lock);
    }
    // The link pointed to a file that doesn't exist; an open that follows it and creates would
    // have made that file.
    EXPECT_FALSE(std::filesystem::exists(m_home + "/target"));
}

// A slash becomes an underscore, so "../x" turns into the single name ".._x". ".." has no slash to
// replace and would still mean the parent folder, hence the underscore in front. An empty name
// becomes "_". TrimSlashes() works on the ends only and keeps the slash inside "a/b".
TEST(LockFileNameTest, NamesStayInTheFolder) {
    EXPECT_EQ(LockFileName("Talmo Running"), "Talmo Running");
    EXPECT_EQ(LockFileName("../x"), ".._x");
    EXPECT_EQ(LockFileName(".."), "_..");
    EXPECT_EQ(LockFileName(""), "_");
    EXPECT_EQ(TrimSlashes("//a/b//"), "a/b");
    EXPECT_EQ(TrimSlashes("///"), "");
}

// ---- the second-start detector ------------------------------------------------------

class CCountingDetector final : public SecondApplicationStartDetector::ISecondApplicationStartDetector {
public:
    // The context must come back exactly as the tests gave it to Create(), which is 42.
    void OnSecondApplicationStart(SecondApplicationStartDetector::CDetector* detector, uintptr_t context) override {
        EXPECT_NE(detector, nullptr);
        EXPECT_EQ(context, 42u);
        // Counted before the signal, so a test that wakes from the event finds the call included.
        // The counter is atomic because the call comes from a pool thread.
        ++calls;
        called.Set();
    }
    std::atomic<int> calls{0};
    platform::Event called{platform::Event::Reset::Auto, false};
};

// The detector runs on the framework's pool, which the framework starts and
// shuts down; here the test does, so that no worker outlives the pool.
class FrameworkPoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Tav::Ng::CThreadPool::GetInstance().Start(); }
    void TearDown() override { Tav::Ng::CThreadPool::GetInstance().Shutdown(); }
};
// Registered while statics are initialized, before the tests run. The test framework takes
// ownership of the environment, so nothing here deletes it; the variable exists for its
// initializer alone.
[[maybe_unused]] ::testing::Environment* const g_pool =
    ::testing::AddGlobalTestEnvironment(new FrameworkPoolEnvironment);

TEST_F(SingleInstanceTest, DetectorHearsSecondStarts) {
    EXPECT_FALSE(SecondApplicationStartDetector::SignalRunningInstance(kProduct));  // nobody listens
    // The detector calls back into this object, so it has to live until Destroy() has returned.
    CCountingDetector counter;
    SecondApplicationStartDetector::CDetector* handle = nullptr;
    ASSERT_TRUE(SecondApplicationStartDetector::Create(&counter, 42, handle, kProduct));
    ASSERT_NE(handle, nullptr);
    const std::string path = SecondApplicationStartDetector::GetEventPath(kProduct);
    EXPECT_EQ(path, platform::win::RuntimeDirectoryPath() + "/" + kProduct +
                        " has been started {122DA47B-821F-4385-82CC-97B87D12118D}");
    struct stat st {};
    // lstat, so that a link at this path would show as a link and not as the FIFO it points to.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second start while the detector runs: the signal, then the wait.
    HoldRunning();
    CSingleInstance second{m_report};
    EXPECT_EQ(second.Start(Settings({})), EStartDecision::SecondStart);
    EXPECT_TRUE(counter.called.Wait(10000));
    // Signalled directly this time, without a start. The event resets itself, so the next wait
    // needs a further call.
    EXPECT_TRUE(SecondApplicationStartDetector::SignalRunningInstance(kProduct));
    EXPECT_TRUE(counter.called.Wait(10000));
    EXPECT_GE(counter.calls.load(), 2);

    SecondApplicationStartDetector::Destroy(handle);
    EXPECT_EQ(handle, nullptr);
    // Read after Destroy(), so that calls made up to then don't count against the silence checked
    // below.
    const int calls = counter.calls.load();
    SecondApplicationStartDetector::SignalRunningInstance(kProduct);
    // This wait is meant to run out: 300 ms without a call after the signal to a destroyed
    // detector.
    EXPECT_FALSE(counter.called.Wait(300));
    EXPECT_EQ(counter.calls.load(), calls);
}

// The detector has no thread of its own: its FIFO is one more watch of the
// descriptor watch thread, and a pool job exists only for a signal. Destroyed
// with the framework lock held while that job waits for the lock (as the
// shell's stop does), it returns at once, and the job calls nobody.
TEST_F(SingleInstanceTest, DetectorWaitsWithoutAThreadAndEndsWhileACallWaits) {
    Tav::Ng::CThreadPool& pool = Tav::Ng::CThreadPool::GetInstance();
    // Workers that are not idle, which is how the test sees the detector's job without access to
    // it.
    auto busyWorkers = [&pool] { return pool.GetWorkerCount() - pool.GetIdleWorkerCount(); };
    // Other parts of the process may have watches too, so the test compares with this number and
    // not with zero.
    const size_t watches = platform::win::GetDescriptorWatchCount();
    // An earlier test's job may still be on its way back to the idle list.
    const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (busyWorkers() != 0 && std::chrono::steady_clock::now() < idle)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const size_t busy = busyWorkers();
    ASSERT_EQ(busy, 0u);
    CCountingDetector counter;
    SecondApplicationStartDetector::CDetector* handle = nullptr;
    ASSERT_TRUE(SecondApplicationStartDetector::Create(&counter, 42, handle, kProduct));
    EXPECT_EQ(platform::win::GetDescriptorWatchCount(), watches + 1);
    EXPECT_TRUE(platform::win::IsDescriptorWatchThreadRunning());
    // Listening must not occupy a worker; the detector is only a watch until a signal comes.
    EXPECT_EQ(busyWorkers(), busy);
    {
        // From here to the end of the block the job can't get the framework lock and so can't
        // reach the callback.
        Tav::Ng::Synchronization::CFrameworkLock lock;
        ASSERT_TRUE(SecondApplicationStartDetector::SignalRunningInstance(kProduct));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits until the job really occupies a worker. Destroying earlier might catch the signal
        // before the job exists, which is a different case.
        while (busyWorkers() == busy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(busyWorkers(), busy + 1);
        // If Destroy() waited for the job, this would be a deadlock: the job needs the lock that
        // this thread holds.
        SecondApplicationStartDetector::Destroy(handle);
        EXPECT_EQ(handle, nullptr);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With the lock released the job can go on and end. Only when its worker is idle again does a
    // count of zero prove that it called nobody.
    while (busyWorkers() != busy && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(busyWorkers(), busy);
    EXPECT_EQ(counter.calls.load(), 0);
    EXPECT_EQ(platform::win::GetDescriptorWatchCount(), watches);
}

TEST_F(SingleInstanceTest, DetectorRefusesAFileInPlaceOfItsFifo) {
    const std::string path = SecondApplicationStartDetector::GetEventPath(kProduct);
    // open() creates the file but not its folder.
    platform::win::EnsureRuntimeDirectory();
    // An ordinary file where the detector wants its FIFO. It must be neither replaced by Create()
    // nor taken for a listener by the signal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CCountingDetector counter;
    SecondApplicationStartDetector::CDetector* handle = nullptr;
    EXPECT_FALSE(SecondApplicationStartDetector::Create(&counter, 42, handle, kProduct));
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(SecondApplicationStartDetector::SignalRunningInstance(kProduct));
    // Still there and still empty: the signal wrote nothing into it.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace

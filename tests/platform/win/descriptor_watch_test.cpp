// The program's one thread for seldom-ready descriptors: several watches on
// it at once, the inter-process link among them, a signalfd served while
// every other thread blocks the signal, removal from a handler and while
// holding what a running handler waits for, and the thread's end with the
// last watch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/win/DescriptorWatch.h"
#include "platform/win/InterProcess.h"
#include "platform/win/RuntimeDirectory.h"
#include "tests/support/Home.h"
#include "tests/support/Threads.h"

namespace {

using namespace platform::win;

const bool kPrivateHome = [] {
    if (!testsupport::UseProcessHome("talmo-watch-test")) std::abort();
    return true;
}();

template <typename Predicate>
bool WaitUntil(Predicate done) {
    return testsupport::PollUntil(done, std::chrono::seconds(60));
}

// A pipe whose reading end is watched; each byte read counts once, on the
// thread recorded.
struct WatchedPipe {
    WatchedPipe() {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    }
    ~WatchedPipe() {
        RemoveDescriptorWatch(id);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    bool Watch() {
        id = AddDescriptorWatch(fds[0], [this] {
            char byte;
            while (::read(fds[0], &byte, 1) == 1) ++reads;
            thread = static_cast<long>(::syscall(SYS_gettid));
        });
        return id != 0;
    }
    void Poke() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }

    int fds[2] = {-1, -1};
    DescriptorWatchId id = 0;
    std::atomic<int> reads{0};
    std::atomic<long> thread{0};
};

TEST(DescriptorWatch, OneThreadServesEveryWatchAndTheLinkAndEndsWithTheLast) {
    ASSERT_TRUE(kPrivateHome);
    ASSERT_TRUE(WaitUntil([] { return !IsDescriptorWatchThreadRunning(); }));
    // A sanitizer's own thread comes with the process's second thread.
    std::thread([] {}).join();
    const size_t before = testsupport::CountThreads();
    {
        WatchedPipe a, b, c;
        for (WatchedPipe* pipe : {&a, &b, &c}) ASSERT_TRUE(pipe->Watch());
        ASSERT_TRUE(StartInterProcessMessages());  // its listening socket is one more watch
        EXPECT_EQ(GetDescriptorWatchCount(), 4u);
        EXPECT_LE(testsupport::CountThreads(), before + 1);  // (another test's thread may end meanwhile)
        for (WatchedPipe* pipe : {&a, &b, &c}) pipe->Poke();
        ASSERT_TRUE(WaitUntil([&] { return a.reads == 1 && b.reads == 1 && c.reads == 1; }));
        EXPECT_EQ(a.thread.load(), b.thread.load());
        EXPECT_EQ(b.thread.load(), c.thread.load());
        EXPECT_NE(a.thread.load(), static_cast<long>(::syscall(SYS_gettid)));
        StopInterProcessMessages();
        EXPECT_EQ(GetDescriptorWatchCount(), 3u);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return !IsDescriptorWatchThreadRunning() && testsupport::CountThreads() < before + 1; }));

    // A watch after the thread ended starts it again.
    WatchedPipe again;
    ASSERT_TRUE(again.Watch());
    again.Poke();
    ASSERT_TRUE(WaitUntil([&] { return again.reads == 1; }));
}

// A signal that this thread blocks, sent to the process: only the watch
// thread could take it, and it blocks it too, so it waits for the signalfd.
TEST(DescriptorWatch, SignalsWaitForTheirSignalfd) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, nullptr), 0);
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<int> signals{0};
    const DescriptorWatchId id = AddDescriptorWatch(fd, [&] {
        signalfd_siginfo info{};
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (info.ssi_signo == SIGUSR1) ++signals;
    });
    ASSERT_NE(id, 0u);
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    ASSERT_TRUE(WaitUntil([&] { return signals == 1; }));
    RemoveDescriptorWatch(id);
    ASSERT_TRUE(WaitUntil([] { return !IsDescriptorWatchThreadRunning(); }));
    ::close(fd);
}

// A handler that removes another ready watch: that one is not called. A
// removal while a handler waits for a lock the remover holds returns at once,
// and the handler runs no more once it is through.
TEST(DescriptorWatch, RemovalNeverWaitsForARunningHandler) {
    WatchedPipe victim;
    ASSERT_TRUE(victim.Watch());
    WatchedPipe remover;
    remover.id = AddDescriptorWatch(remover.fds[0], [&] {
        char byte;
        while (::read(remover.fds[0], &byte, 1) == 1) ++remover.reads;
        RemoveDescriptorWatch(victim.id);
    });
    ASSERT_NE(remover.id, 0u);
    // Both ready before the thread looks: whichever it serves first, the
    // victim is served at most once more, and never after the removal.
    victim.Poke();
    remover.Poke();
    ASSERT_TRUE(WaitUntil([&] { return remover.reads == 1; }));
    const int victimReads = victim.reads;
    victim.Poke();
    remover.Poke();
    ASSERT_TRUE(WaitUntil([&] { return remover.reads == 2; }));
    EXPECT_EQ(victim.reads.load(), victimReads);

    platform::Mutex lock;
    std::atomic<bool> entered{false};
    std::atomic<int> calls{0};
    WatchedPipe blocked;
    blocked.id = AddDescriptorWatch(blocked.fds[0], [&] {
        char byte;
        while (::read(blocked.fds[0], &byte, 1) == 1) {
        }
        entered = true;
        platform::MutexLock held(lock);
        ++calls;
    });
    {
        platform::MutexLock held(lock);
        blocked.Poke();
        ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
        RemoveDescriptorWatch(blocked.id);  // would hang if it waited for the handler
    }
    remover.Poke();  // the thread goes round again once the handler is through
    ASSERT_TRUE(WaitUntil([&] { return remover.reads == 3; }));
    blocked.Poke();
    remover.Poke();
    ASSERT_TRUE(WaitUntil([&] { return remover.reads == 4; }));
    EXPECT_EQ(calls.load(), 1);
}

// A descriptor closed while it is watched can never be ready again: its
// watch goes, and the others are still served.
TEST(DescriptorWatch, ClosedDescriptorLosesItsWatch) {
    WatchedPipe other;
    ASSERT_TRUE(other.Watch());
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const size_t before = GetDescriptorWatchCount();
    ASSERT_NE(AddDescriptorWatch(fds[0], [] {}), 0u);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(WaitUntil([&] { return GetDescriptorWatchCount() == before; }));
    other.Poke();
    ASSERT_TRUE(WaitUntil([&] { return other.reads == 1; }));
}

}  // namespace

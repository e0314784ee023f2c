#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "tests/support/Threads.h"

using Tav::Ng::CThreadPool;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;

namespace {

// A job that reports the thread it runs on and, when gated, runs until released.
struct Job {
    explicit Job(bool gated = false) {
        if (!gated) release.Set();
    }
    static void Run(void* context) {
        auto* job = static_cast<Job*>(context);
        job->threadId = platform::CurrentThreadId();
        job->started.Set();
        job->release.Wait();
        ++job->runs;
    }
    platform::Event started{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};
    std::atomic<uint32_t> threadId{0};
    std::atomic<int> runs{0};
};

// Waits for a condition that another thread brings about (not for a time-out).
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ThreadPool : public ::testing::Test {
protected:
    void SetUp() override { pool.Start(); }
    // Tests whose jobs live on their stack shut the pool down themselves.
    void TearDown() override { pool.Shutdown(); }

    void RunToIdle(Job& job, size_t idleAfter) {
        ASSERT_TRUE(pool.StartThread(&Job::Run, &job, "job"));
        ASSERT_TRUE(job.started.Wait());
        job.release.Set();
        ASSERT_TRUE(Eventually([&] { return pool.GetIdleWorkerCount() == idleAfter; }));
    }

    CThreadPool pool;
};

}  // namespace

TEST_F(ThreadPool, FirstJobGetsANewThreadAndTheSecondReusesIt) {
    Job first;
    RunToIdle(first, 1);
    EXPECT_NE(first.threadId.load(), platform::CurrentThreadId());
    EXPECT_EQ(pool.GetWorkerCount(), 1u);

    Job second;
    RunToIdle(second, 1);
    EXPECT_EQ(second.threadId.load(), first.threadId.load());
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    EXPECT_EQ(second.runs.load(), 1);
}

TEST_F(ThreadPool, TwoJobsWithOneIdleWorkerCreateOneThread) {
    Job warmUp;
    RunToIdle(warmUp, 1);

    Job a(true), b(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &a, "a"));
    ASSERT_TRUE(pool.StartThread(&Job::Run, &b, "b"));
    ASSERT_TRUE(a.started.Wait());
    ASSERT_TRUE(b.started.Wait());
    EXPECT_EQ(a.threadId.load(), warmUp.threadId.load());
    EXPECT_NE(b.threadId.load(), warmUp.threadId.load());
    EXPECT_EQ(pool.GetWorkerCount(), 2u);
    EXPECT_EQ(pool.GetIdleWorkerCount(), 0u);
    a.release.Set();
    b.release.Set();
    pool.Shutdown();  // before the jobs go out of scope
}

TEST_F(ThreadPool, IdleWorkersAreReusedInTheOrderTheyBecameIdle) {
    Job first(true), second(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &first, "first"));
    ASSERT_TRUE(pool.StartThread(&Job::Run, &second, "second"));
    ASSERT_TRUE(first.started.Wait());
    ASSERT_TRUE(second.started.Wait());

    // The worker created second becomes idle first (A), then the other (B).
    second.release.Set();
    ASSERT_TRUE(Eventually([&] { return pool.GetIdleWorkerCount() == 1; }));
    first.release.Set();
    ASSERT_TRUE(Eventually([&] { return pool.GetIdleWorkerCount() == 2; }));

    Job c(true), d(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &c, "c"));
    ASSERT_TRUE(pool.StartThread(&Job::Run, &d, "d"));
    ASSERT_TRUE(c.started.Wait());
    ASSERT_TRUE(d.started.Wait());
    EXPECT_EQ(c.threadId.load(), second.threadId.load());
    EXPECT_EQ(d.threadId.load(), first.threadId.load());
    EXPECT_EQ(pool.GetWorkerCount(), 2u);
    c.release.Set();
    d.release.Set();
    pool.Shutdown();
}

TEST_F(ThreadPool, JobNameIsFormatted) {
    Job job(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &job, "Dbs connection thread for %s", "orders"));
    ASSERT_TRUE(job.started.Wait());
    EXPECT_EQ(pool.GetJobNames(), std::vector<std::string>{"Dbs connection thread for orders"});
    EXPECT_EQ(pool.GetRunningJobNames(), std::vector<std::string>{"Dbs connection thread for orders"});
    job.release.Set();
    ASSERT_TRUE(Eventually([&] { return pool.GetIdleWorkerCount() == 1; }));

    // An idle worker keeps its last job's name until it gets the next job,
    // but runs none.
    EXPECT_EQ(pool.GetJobNames(), std::vector<std::string>{"Dbs connection thread for orders"});
    EXPECT_EQ(pool.GetRunningJobNames(), std::vector<std::string>{});
    int a = 1, b = 2;
    Job next;
    ASSERT_TRUE(pool.StartThread(&Job::Run, &next, "Cancel Query Connection[%p] Query[%p]", static_cast<void*>(&a),
                                 static_cast<void*>(&b)));
    ASSERT_TRUE(next.started.Wait());
    char expected[128];
    std::snprintf(expected, sizeof expected, "Cancel Query Connection[%p] Query[%p]", static_cast<void*>(&a),
                  static_cast<void*>(&b));
    EXPECT_EQ(pool.GetJobNames(), std::vector<std::string>{expected});
    pool.Shutdown();
}

TEST_F(ThreadPool, FailedThreadStartIsReportedAndTheJobDropped) {
    Job job;
    {
        platform::ScopedThreadStartFailure failure(1);
        EXPECT_FALSE(pool.StartThread(&Job::Run, &job, "Udp socket listener"));
    }
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_EQ(pool.GetIdleWorkerCount(), 0u);
    EXPECT_FALSE(job.started.IsSet());

    // The pool goes on working once threads can be created again.
    RunToIdle(job, 1);
    EXPECT_EQ(job.runs.load(), 1);
}

TEST_F(ThreadPool, ShutdownJoinsIdleAndBusyWorkersAndRefusesLaterJobs) {
    Job idle;
    RunToIdle(idle, 1);
    Job busy(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &busy, "busy"));
    ASSERT_TRUE(busy.started.Wait());

    platform::Thread releaser;
    ASSERT_TRUE(releaser.Start([&] { busy.release.Set(); }));
    pool.Shutdown();  // returns only after the busy job has returned
    EXPECT_EQ(busy.runs.load(), 1);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_EQ(pool.GetIdleWorkerCount(), 0u);
    releaser.Join();

    Job late;
    EXPECT_FALSE(pool.StartThread(&Job::Run, &late, "late"));
    EXPECT_EQ(pool.GetWorkerCount(), 0u);

    // Started again (the framework restarted in the same process), it runs jobs.
    pool.Start();
    Job again;
    ASSERT_TRUE(pool.StartThread(&Job::Run, &again, "again"));
    ASSERT_TRUE(again.started.Wait());
    pool.Shutdown();
    EXPECT_EQ(again.runs.load(), 1);
}

TEST_F(ThreadPool, IdleWorkersEndWhenToldAndTheNextJobStartsAThread) {
    const size_t before = testsupport::CountThreads();
    pool.SetIdleEnd(20);
    Job first;
    ASSERT_TRUE(pool.StartThread(&Job::Run, &first, "first"));
    ASSERT_TRUE(Eventually([&] { return pool.GetWorkerCount() == 0 && testsupport::CountThreads() == before; }));
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(pool.GetIdleWorkerCount(), 0u);

    Job second;
    RunToIdle(second, 1);
    EXPECT_EQ(second.runs.load(), 1);
    ASSERT_TRUE(Eventually([&] { return pool.GetWorkerCount() == 0; }));

    // Jobs handed over while idle workers time out, one after another and
    // two at a time: every job runs once, and no worker is lost or kept.
    pool.SetIdleEnd(1);
    for (int round = 0; round < 200; ++round) {
        Job a, b;
        ASSERT_TRUE(pool.StartThread(&Job::Run, &a, "a%d", round));
        if (round % 2 == 0) {
            ASSERT_TRUE(pool.StartThread(&Job::Run, &b, "b%d", round));
        }
        ASSERT_TRUE(Eventually([&] { return a.runs.load() == 1 && (round % 2 != 0 || b.runs.load() == 1); }));
        // The jobs live on this stack: wait until their workers let go.
        ASSERT_TRUE(Eventually([&] { return pool.GetWorkerCount() == pool.GetIdleWorkerCount(); }));
    }
    pool.Shutdown();
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_TRUE(Eventually([&] { return testsupport::CountThreads() == before; }));
}

TEST(ThreadPoolShutdown, NeverStartedPoolIsLeftAlone) {
    CThreadPool pool;
    Job job(true);
    ASSERT_TRUE(pool.StartThread(&Job::Run, &job, "job"));
    ASSERT_TRUE(job.started.Wait());
    pool.Shutdown();  // returns at once although a job runs
    EXPECT_EQ(pool.GetWorkerCount(), 1u);
    EXPECT_EQ(job.runs.load(), 0);

    // Jobs still start on a pool that was never started.
    Job other;
    ASSERT_TRUE(pool.StartThread(&Job::Run, &other, "other"));
    ASSERT_TRUE(other.started.Wait());

    job.release.Set();
    pool.Start();
    pool.Shutdown();
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(other.runs.load(), 1);
}

TEST(ThreadPoolShutdown, JobWaitingForTheFrameworkLockCanFinish) {
    CThreadPool pool;
    pool.Start();

    struct LockingJob {
        CThreadPool* pool = nullptr;
        std::atomic<bool> finished{false};
        static void Run(void* context) {
            auto* job = static_cast<LockingJob*>(context);
            // Shutdown takes its worker off the pool's list while it holds the
            // framework lock; from then on this job waits for that lock.
            while (job->pool->GetWorkerCount() != 0) std::this_thread::yield();
            CFrameworkLock guard;
            job->finished = true;
        }
    } job;
    job.pool = &pool;
    ASSERT_TRUE(pool.StartThread(&LockingJob::Run, &job, "locking job"));

    pool.Shutdown();  // would never return if it kept the lock while joining
    EXPECT_TRUE(job.finished.load());
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
    EXPECT_EQ(CSynchronization::GetFrameworkMutex()->Depth(), 0u);
}

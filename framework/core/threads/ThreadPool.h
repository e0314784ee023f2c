#pragma once
// The framework's pool of named, reusable worker threads. A job starts at
// once, on the worker that has been idle longest or on a new thread; the pool
// never queues jobs. A job that returns frees its worker for the next one;
// workers end at Shutdown, or, when the pool is told so, once they have been
// idle for a while (the next job then starts a new thread).
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng {

class CThreadPool {
public:
    using JobCallback = void (*)(void* context);

    // The framework's pool, built on the first call and kept until the
    // process ends.
    static CThreadPool& GetInstance();

    // The framework uses only GetInstance; separate pools serve tests.
    CThreadPool();
    // Deletes the shut-down event and the lists; worker threads and their
    // records are Shutdown's business, so shut a pool down before it goes.
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Marks the pool started; Shutdown stops only a started pool.
    void Start();

    // Runs `callback(context)` on an idle worker or on a new thread, under the
    // job name formatted from `nameFormat` with printf rules. Returns false
    // when the job does not run: a new thread could not be created, or the
    // pool has been shut down. May be called from any thread, with or without
    // the framework lock.
    bool StartThread(JobCallback callback, void* context, const char* nameFormat, ...)
        __attribute__((format(printf, 4, 5)));

    // Stops and joins every worker of a started pool. Idle workers end at
    // once; a busy one when its job returns. The framework lock is taken here
    // and released once around each join, so a job blocked on it can finish.
    // A caller that already holds the lock keeps it during the joins, and a
    // worker then cannot finish (it passes through the lock after its job):
    // call it without the lock.
    // A pool that was never started is left alone. After Shutdown the pool
    // runs no more jobs.
    void Shutdown();

    // Idle workers end once they have waited `milliseconds` for a job (0,
    // the default: they wait until Shutdown). A worker that ended is joined
    // by the next StartThread or by Shutdown.
    void SetIdleEnd(uint32_t milliseconds);

    // State for diagnostics: workers created since the last shut-down (less
    // those that ended idle), the idle ones, and each worker's most recent
    // job name in creation order.
    size_t GetWorkerCount() const;
    size_t GetIdleWorkerCount() const;
    std::vector<std::string> GetJobNames() const;
    // The job names of the workers that run a job now, in creation order.
    std::vector<std::string> GetRunningJobNames() const;

private:
    class CWorker {
    public:
        platform::Event m_wakeEvent{platform::Event::Reset::Auto};
        platform::Thread m_thread;
        JobCallback m_callback = nullptr;
        void* m_context = nullptr;
        CThreadPool* m_pool = nullptr;
        std::string m_jobName;
    };

    static void WorkerThreadProc(CWorker* worker);
    void WorkerLoop(CWorker* worker);
    // Called by a worker whose wait for a job ran out: true when it is still
    // idle and has left the lists (its thread then ends).
    bool EndIdleWorker(CWorker* worker);
    // Joins and deletes the workers that ended idle.
    void ReapEndedWorkers() REQUIRES(m_poolLock);

    mutable platform::CriticalSection m_poolLock;
    std::list<CWorker*> m_allWorkers GUARDED_BY(m_poolLock);
    std::list<CWorker*> m_idleWorkers GUARDED_BY(m_poolLock);
    std::list<CWorker*> m_endedWorkers GUARDED_BY(m_poolLock);
    std::atomic<uint32_t> m_idleEndMs{0};
    bool m_started GUARDED_BY(m_poolLock) = false;
    platform::Event* m_shutdownEvent;
};

}  // namespace Tav::Ng

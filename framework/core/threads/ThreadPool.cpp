#include "framework/core/threads/ThreadPool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "framework/core/sync/Synchronization.h"
#include "platform/text/Format.h"

namespace Tav::Ng {

namespace {

std::string FormatJobName(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    return platform::text::FormatV(format, args);
}

}  // namespace

CThreadPool& CThreadPool::GetInstance() {
    // Never destroyed: a process that ends without shutting the pool down
    // (a test, an early exit) still has idle workers waiting on its events.
    static CThreadPool* const instance = new CThreadPool;
    return *instance;
}

CThreadPool::CThreadPool() : m_shutdownEvent(new platform::Event(platform::Event::Reset::Manual)) {}

CThreadPool::~CThreadPool() { delete m_shutdownEvent; }

void CThreadPool::Start() {
    platform::RecursiveLock guard(m_poolLock);
    // A pool that was shut down opens again: the framework can be started
    // anew in the same process.
    if (!m_started) m_shutdownEvent->Reset();
    m_started = true;
}

bool CThreadPool::StartThread(JobCallback callback, void* context, const char* nameFormat, ...) {
    va_list args;
    va_start(args, nameFormat);
    std::string name = FormatJobName(nameFormat, args);
    va_end(args);

    platform::RecursiveLock guard(m_poolLock);
    // Shutdown signals its event under this lock, so a job either reaches a
    // worker that Shutdown will join or is refused here.
    if (m_shutdownEvent->IsSet()) return false;
    ReapEndedWorkers();

    if (m_idleWorkers.empty()) {
        auto* worker = new CWorker;
        // Signalled before the thread exists, so that it runs the job as soon
        // as it starts.
        worker->m_wakeEvent.Set();
        worker->m_pool = this;
        worker->m_callback = callback;
        worker->m_context = context;
        worker->m_jobName = std::move(name);
        if (!worker->m_thread.Start([worker] { WorkerThreadProc(worker); })) {
            // No thread: the job does not run, and the caller is told so.
            delete worker;
            return false;
        }
        m_allWorkers.push_back(worker);
        return true;
    }

    CWorker* worker = m_idleWorkers.front();
    m_idleWorkers.pop_front();
    worker->m_callback = callback;
    worker->m_context = context;
    worker->m_jobName = std::move(name);
    worker->m_wakeEvent.Set();
    return true;
}

void CThreadPool::WorkerThreadProc(CWorker* worker) { worker->m_pool->WorkerLoop(worker); }

void CThreadPool::WorkerLoop(CWorker* worker) {
    for (;;) {
        // The wake event comes first when both are signalled, so a job handed
        // over just before the shut-down still runs.
        const uint32_t idleEnd = m_idleEndMs.load();
        const int woken =
            platform::WaitAny(worker->m_wakeEvent, *m_shutdownEvent, idleEnd == 0 ? platform::kInfinite : idleEnd);
        if (woken < 0) {
            if (EndIdleWorker(worker)) return;
            continue;  // a job was handed over as the wait ran out
        }
        if (woken != 0) return;

        worker->m_callback(worker->m_context);

        // A worker does not become idle while another thread holds the
        // framework lock. The pool lock is never taken with it held.
        { Synchronization::CFrameworkLock pass; }

        platform::RecursiveLock guard(m_poolLock);
        m_idleWorkers.push_back(worker);
    }
}

bool CThreadPool::EndIdleWorker(CWorker* worker) {
    platform::RecursiveLock guard(m_poolLock);
    // After the shut-down event Shutdown joins the worker from its list.
    if (m_shutdownEvent->IsSet()) return true;
    // A worker that StartThread took is no longer on the idle list and has
    // its wake event signalled: it goes on to run that job.
    auto idle = std::find(m_idleWorkers.begin(), m_idleWorkers.end(), worker);
    if (idle == m_idleWorkers.end()) return false;
    m_idleWorkers.erase(idle);
    m_allWorkers.remove(worker);
    m_endedWorkers.push_back(worker);
    return true;
}

void CThreadPool::ReapEndedWorkers() {
    // An ended worker takes no lock after leaving the lists, so it is joined
    // here with the pool lock held.
    for (CWorker* worker : m_endedWorkers) {
        worker->m_thread.Join();
        delete worker;
    }
    m_endedWorkers.clear();
}

void CThreadPool::SetIdleEnd(uint32_t milliseconds) { m_idleEndMs = milliseconds; }

void CThreadPool::Shutdown() {
    platform::RecursiveMutex* frameworkMutex = Synchronization::CSynchronization::GetFrameworkMutex();
    frameworkMutex->Lock();
    bool started;
    {
        platform::RecursiveLock guard(m_poolLock);
        started = m_started;
        if (started) m_shutdownEvent->Set();
    }
    if (started) {
        for (;;) {
            CWorker* worker;
            {
                platform::RecursiveLock guard(m_poolLock);
                if (m_allWorkers.empty()) break;
                worker = m_allWorkers.front();
                m_allWorkers.pop_front();
            }
            if (!worker->m_thread.HasEnded()) {
                // Give up one level of the framework lock while waiting, so
                // that a job blocked on it can finish.
                frameworkMutex->Unlock();
                worker->m_thread.Join();
                frameworkMutex->Lock();
            }
            worker->m_thread.Join();
            delete worker;
        }
        platform::RecursiveLock guard(m_poolLock);
        m_idleWorkers.clear();
        ReapEndedWorkers();
        m_started = false;
    }
    frameworkMutex->Unlock();
}

size_t CThreadPool::GetWorkerCount() const {
    platform::RecursiveLock guard(m_poolLock);
    return m_allWorkers.size();
}

size_t CThreadPool::GetIdleWorkerCount() const {
    platform::RecursiveLock guard(m_poolLock);
    return m_idleWorkers.size();
}

std::vector<std::string> CThreadPool::GetJobNames() const {
    platform::RecursiveLock guard(m_poolLock);
    std::vector<std::string> names;
    names.reserve(m_allWorkers.size());
    for (const CWorker* worker : m_allWorkers) names.push_back(worker->m_jobName);
    return names;
}

std::vector<std::string> CThreadPool::GetRunningJobNames() const {
    platform::RecursiveLock guard(m_poolLock);
    std::vector<std::string> names;
    for (const CWorker* worker : m_allWorkers)
        if (std::find(m_idleWorkers.begin(), m_idleWorkers.end(), worker) == m_idleWorkers.end())
            names.push_back(worker->m_jobName);
    return names;
}

}  // namespace Tav::Ng

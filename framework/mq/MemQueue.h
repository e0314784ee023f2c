#pragma once
// A first-in first-out queue of items of one type with asynchronous readers.
//
// A reader registers once and is called back with the next item on the
// queue's own worker (a job of the framework thread pool), with the
// framework lock held; it is called at most once, so a consumer that wants
// the next item registers again or takes it with TryGet. Aborting the queue
// lets the worker hand out what is left; then every reader still waiting
// hears OnAborted and the worker ends.
//
// Items are handed over by value (move-only items such as unique_ptr move
// with their ownership); items left in the queue when it goes are destroyed
// with it.
//
// Locking: every operation runs under the framework lock (they take it, it
// is recursive). The worker keeps the queue's state alive while it runs, so
// a callback may delete the queue; the worker then ends without touching
// the queue again.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::MemQueue {

namespace _Private {
class TAsyncReaderBase;
}

// What a reader registered on a queue of T hears.
template <class T>
class IReader {
public:
    // The next item; `reader` is the registration that ends with this call.
    virtual void OnMessage(_Private::TAsyncReaderBase* reader, uintptr_t context, T item) = 0;
    // The queue was aborted and is empty.
    virtual void OnAborted(_Private::TAsyncReaderBase* reader, uintptr_t context) = 0;

protected:
    ~IReader() = default;
};

// TryGet's results.
enum ETryGetResult : int32_t {
    eTryGetItem = 0,
    eTryGetEmpty = 1,
    eTryGetAborted = 2,
};

namespace _Private {

class TAsyncReaderBase {
public:
    explicit TAsyncReaderBase(uintptr_t context) : m_context(context) {}
    virtual ~TAsyncReaderBase() = default;
    uintptr_t GetContext() const { return m_context; }

private:
    uintptr_t m_context;
};

template <class T>
class TAsyncReader final : public TAsyncReaderBase {
public:
    TAsyncReader(uintptr_t context, IReader<T>* target) : TAsyncReaderBase(context), m_target(target) {}
    IReader<T>* GetTarget() const { return m_target; }

private:
    IReader<T>* m_target;
};

class CMemQueueInstanceBase {
public:
    virtual ~CMemQueueInstanceBase() = default;
    virtual size_t Count() const = 0;
};

template <class T>
class CMemQueueInstance final : public CMemQueueInstanceBase {
public:
    // Starts the worker on `pool` (the framework's when null) as the job
    // "CMemQueueInstance::WorkerThread". Without a worker (the pool refused
    // the job) items are still put and taken with TryGet, but no reader is
    // ever called.
    explicit CMemQueueInstance(CThreadPool* pool = nullptr) : m_state(std::make_shared<CState>()) {
        CThreadPool& threads = pool != nullptr ? *pool : CThreadPool::GetInstance();
        auto* job = new std::shared_ptr<CState>(m_state);
        if (threads.StartThread(&WorkerThread, job, "CMemQueueInstance::WorkerThread")) {
            m_state->hasWorker = true;
        } else {
            delete job;
        }
    }
    // The worker ends at its next wake-up without calling anybody.
    ~CMemQueueInstance() override {
        Synchronization::CFrameworkLock lock;
        m_state->closed = true;
        m_state->wake.Set();
    }
    CMemQueueInstance(const CMemQueueInstance&) = delete;
    CMemQueueInstance& operator=(const CMemQueueInstance&) = delete;

    size_t Count() const override {
        Synchronization::CFrameworkLock lock;
        return m_state->items.size();
    }
    bool HasWorker() const {
        Synchronization::CFrameworkLock lock;
        return m_state->hasWorker;
    }

    // Registers `target` for the next item; the registration is the result.
    TAsyncReaderBase* RegisterReader(IReader<T>* target, uintptr_t context) {
        Synchronization::CFrameworkLock lock;
        auto reader = std::make_unique<TAsyncReader<T>>(context, target);
        TAsyncReaderBase* registration = reader.get();
        m_state->readers.push_back(std::move(reader));
        if (!m_state->items.empty() || m_state->aborted) m_state->wake.Set();
        return registration;
    }
    // The first item (eTryGetItem), nothing (eTryGetEmpty), or nothing and
    // aborted (eTryGetAborted, and the worker is woken).
    int32_t TryGet(T& item) {
        Synchronization::CFrameworkLock lock;
        if (!m_state->items.empty()) {
            item = std::move(m_state->items.front());
            m_state->items.pop_front();
            return eTryGetItem;
        }
        if (!m_state->aborted) return eTryGetEmpty;
        m_state->wake.Set();
        return eTryGetAborted;
    }
    void Put(T item) {
        Synchronization::CFrameworkLock lock;
        m_state->items.push_back(std::move(item));
        if (!m_state->readers.empty()) m_state->wake.Set();
    }
    void Abort() {
        Synchronization::CFrameworkLock lock;
        m_state->aborted = true;
        m_state->wake.Set();
    }
    bool IsAborted() const {
        Synchronization::CFrameworkLock lock;
        return m_state->aborted;
    }

private:
    struct CState {
        platform::Event wake{platform::Event::Reset::Auto, false};
        bool aborted GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
        bool closed GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
        bool hasWorker GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
        std::deque<std::unique_ptr<TAsyncReader<T>>> readers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
        std::deque<T> items GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    };

    static void WorkerThread(void* context) {
        std::unique_ptr<std::shared_ptr<CState>> job(static_cast<std::shared_ptr<CState>*>(context));
        const std::shared_ptr<CState> state = *job;
        for (;;) {
            if (!state->wake.Wait(platform::kInfinite)) return;
            Synchronization::CFrameworkLock lock;
            if (state->closed) return;
            while (!state->items.empty() && !state->readers.empty()) {
                std::unique_ptr<TAsyncReader<T>> reader = std::move(state->readers.front());
                state->readers.pop_front();
                T item = std::move(state->items.front());
                state->items.pop_front();
                reader->GetTarget()->OnMessage(reader.get(), reader->GetContext(), std::move(item));
                reader.reset();
                // The callback may have deleted the queue.
                if (state->closed) return;
            }
            if (state->items.empty() && state->aborted) {
                std::deque<std::unique_ptr<TAsyncReader<T>>> waiting = std::move(state->readers);
                state->readers.clear();
                for (auto& reader : waiting) reader->GetTarget()->OnAborted(reader.get(), reader->GetContext());
                return;
            }
        }
    }

    std::shared_ptr<CState> m_state;
};

}  // namespace _Private

}  // namespace Tav::Ng::MemQueue

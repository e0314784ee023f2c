#pragma once
// The queue between threads: any number of writers, one reader that waits
// with a time-out while the queue is empty, and an abort that wakes the
// reader for shutting down. Items are copied by value into a pool of fixed
// capacity; when the pool is exhausted further items go to an unbounded
// overflow list, so a put never fails for lack of room and items always come
// out in the order they went in.
//
// Items are small records or pointers, or owning pointers that are moved in
// and out (std::unique_ptr); copying or moving one must not throw.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/sync/Sync.h"

// The overflow list: a first-in first-out list of heap copies of items.
template <typename T>
class CEventList {
public:
    CEventList() = default;
    ~CEventList() { RemoveAll(); }
    CEventList(const CEventList&) = delete;
    CEventList& operator=(const CEventList&) = delete;

    // Appends `item` at the tail, copied or moved (std::bad_alloc when memory
    // runs out; the list and the item are then unchanged).
    template <typename U>
    void Append(U&& item) {
        auto* node = new Node{std::forward<U>(item), nullptr};
        if (m_tail != nullptr)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
    }
    // The head's item; the list must not be empty.
    const T& Head() const { return m_head->item; }
    T& Head() { return m_head->item; }
    void RemoveHead() {
        if (m_head == nullptr) return;
        Node* node = m_head;
        m_head = node->next;
        if (m_head == nullptr) m_tail = nullptr;
        delete node;
        --m_count;
    }
    bool IsEmpty() const { return m_head == nullptr; }
    uint32_t GetCount() const { return m_count; }
    void RemoveAll() {
        while (m_head != nullptr) RemoveHead();
    }

private:
    struct Node {
        T item;
        Node* next;
    };
    uint32_t m_count = 0;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};

namespace Tav {

template <typename T>
class CBlockingQueue {
public:
    // Results of Put, Get, Abort and Reset.
    enum : unsigned {
        kDone = 0,            // Get: an item was taken
        kEmpty = 1,           // Get: empty and no wait asked for, or the wait timed out
        kAborted = 2,         // Put refused the item, or Get found the queue empty after an abort
        kLockFailed = 3,      // the lock failed, or Get was woken but found no item
        kNotInitialised = 4,  // Init has not succeeded
    };

    CBlockingQueue() = default;
    ~CBlockingQueue() = default;  // items are discarded without any cleanup of what they point to
    CBlockingQueue(const CBlockingQueue&) = delete;
    CBlockingQueue& operator=(const CBlockingQueue&) = delete;

    // Opens the queue with room for `capacity` items in its pool (at least 1),
    // locking unless `noLocking` is set (then the owner serialises every call
    // itself). On a queue that is already initialised it only reopens an
    // aborted queue, keeping capacity and items. False when the capacity is 0
    // or memory runs out; the queue then stays uninitialised.
    bool Init(uint32_t capacity, bool noLocking = false) {
        if (m_initialised) {
            if (!Lock()) return false;
            m_aborted = false;
            Unlock();
            return true;
        }
        if (capacity == 0) return false;
        std::unique_ptr<T[]> pool(new (std::nothrow) T[capacity]());
        std::unique_ptr<T*[]> freeRing(new (std::nothrow) T*[capacity]);
        std::unique_ptr<T*[]> itemRing(new (std::nothrow) T*[capacity]);
        if (!pool || !freeRing || !itemRing) return false;
        m_capacity = capacity;
        m_locking = !noLocking;
        m_pool = std::move(pool);
        m_free.slots = std::move(freeRing);
        m_items.slots = std::move(itemRing);
        m_initialised = true;
        Clear();
        return true;
    }

    // Copies `item` into the queue.
    unsigned Put(const T& item) { return PutItem(item); }
    // Moves `item` into the queue; when the queue refuses it (any result but
    // kDone) the item is left with the caller.
    unsigned Put(T&& item) { return PutItem(std::move(item)); }

    // Takes the oldest item, waiting up to `timeoutMs` while the queue is
    // empty (0: never wait; platform::kInfinite: no limit).
    unsigned Get(T& item, uint32_t timeoutMs) {
        if (!m_initialised) return kNotInitialised;
        if (!Lock()) return kLockFailed;
        if (TakeLocked(item)) return Unlock() ? kDone : kLockFailed;
        if (m_aborted) {
            Unlock();
            return kAborted;
        }
        if (timeoutMs == 0) {
            Unlock();
            return kEmpty;
        }
        // The event is reset before the lock is left and a writer sets it for
        // the step from empty to one item while this flag is set, so no
        // wake-up is lost between the check above and the wait.
        m_readerWaiting = true;
        m_dataEvent.Reset();
        Unlock();
        const bool signalled = m_dataEvent.Wait(timeoutMs);
        if (!Lock()) return kLockFailed;
        m_readerWaiting = false;
        if (!signalled) {
            Unlock();
            return kEmpty;
        }
        if (TakeLocked(item)) return Unlock() ? kDone : kLockFailed;
        const bool aborted = m_aborted;
        Unlock();
        return aborted ? kAborted : kLockFailed;
    }

    // Wakes the reader and makes the queue refuse items. Items already queued
    // are still handed out; only an empty aborted queue answers kAborted.
    unsigned Abort() {
        if (!m_initialised) return kNotInitialised;
        if (!Lock()) return kLockFailed;
        m_aborted = true;
        m_dataEvent.Set();
        Unlock();
        return kDone;
    }

    // Empties the queue and reopens it.
    unsigned Reset() {
        if (!m_initialised) return kNotInitialised;
        Clear();
        return kDone;
    }

    // The number of queued items (pool and overflow list); 0 when not initialised.
    uint32_t GetCount() {
        if (!m_initialised) return 0;
        if (!Lock()) return 0;
        const uint32_t count = m_count;
        Unlock();
        return count;
    }

    // The number of queued items waiting in the overflow list.
    uint32_t GetOverflowCount() {
        if (!m_initialised) return 0;
        if (!Lock()) return 0;
        const uint32_t count = m_overflow.GetCount();
        Unlock();
        return count;
    }

    // True while the reader waits in Get for an item.
    bool IsReaderWaiting() {
        if (!m_initialised) return false;
        if (!Lock()) return false;
        const bool waiting = m_readerWaiting;
        Unlock();
        return waiting;
    }

    // Discards every item and clears the aborted flag; nothing when not
    // initialised.
    void Clear() {
        if (!m_initialised) return;
        if (!Lock()) return;
        m_aborted = false;
        m_free.MakeEmpty();
        m_items.MakeEmpty();
        for (uint32_t i = 0; i < m_capacity; ++i) {
            m_pool[i] = T();  // an owning item goes now
            m_free.Put(m_capacity, &m_pool[i]);
        }
        m_overflow.RemoveAll();
        m_count = 0;
        Unlock();
    }

    // Enter and leave the queue's critical section; with locking off both
    // succeed without doing anything (clang checks the callers as if they
    // always locked).
    bool Lock() TRY_ACQUIRE(true, m_section) NO_THREAD_SAFETY_ANALYSIS {
        if (m_locking) m_section.Lock();
        return true;
    }
    bool Unlock() RELEASE(m_section) NO_THREAD_SAFETY_ANALYSIS {
        if (m_locking) m_section.Unlock();
        return true;
    }

private:
    // A ring of pool pointers: equal positions mean empty when the last
    // operation was a take, full otherwise.
    struct Ring {
        std::unique_ptr<T*[]> slots;
        uint32_t read = 0;
        uint32_t write = 0;
        bool lastWasTake = true;

        bool Put(uint32_t capacity, T* item) {
            if (read == write && !lastWasTake) return false;
            slots[write] = item;
            write = write + 1 == capacity ? 0 : write + 1;
            lastWasTake = false;
            return true;
        }
        bool Take(uint32_t capacity, T*& item) {
            if (read == write && lastWasTake) return false;
            item = slots[read];
            read = read + 1 == capacity ? 0 : read + 1;
            lastWasTake = true;
            return true;
        }
        void MakeEmpty() {
            read = 0;
            write = 0;
            lastWasTake = true;
        }
    };

    struct UnlockOnThrow {
        CBlockingQueue* queue;
        ~UnlockOnThrow() NO_THREAD_SAFETY_ANALYSIS {
            if (queue != nullptr) queue->Unlock();
        }
    };

    template <typename U>
    unsigned PutItem(U&& item) {
        if (!m_initialised) return kNotInitialised;
        if (!Lock()) return kLockFailed;
        if (m_aborted) {
            Unlock();
            return kAborted;
        }
        T* slot = nullptr;
        if (m_free.Take(m_capacity, slot)) {
            *slot = std::forward<U>(item);
            m_items.Put(m_capacity, slot);
        } else {
            UnlockOnThrow unlockOnThrow{this};
            m_overflow.Append(std::forward<U>(item));
            unlockOnThrow.queue = nullptr;
        }
        if (++m_count == 1 && m_readerWaiting) m_dataEvent.Set();
        return Unlock() ? kDone : kLockFailed;
    }

    // Takes the oldest item with the lock held; the oldest overflow item then
    // moves into the pool slot just freed, behind the items already there.
    bool TakeLocked(T& item) REQUIRES(m_section) {
        T* slot = nullptr;
        if (!m_items.Take(m_capacity, slot)) return false;
        item = std::move(*slot);
        m_free.Put(m_capacity, slot);
        if (!m_overflow.IsEmpty()) {
            T* freeSlot = nullptr;
            m_free.Take(m_capacity, freeSlot);
            *freeSlot = std::move(m_overflow.Head());
            m_overflow.RemoveHead();
            m_items.Put(m_capacity, freeSlot);
        }
        --m_count;
        return true;
    }

    platform::CriticalSection m_section;
    platform::Event m_dataEvent{platform::Event::Reset::Auto};
    bool m_aborted GUARDED_BY(m_section) = false;
    bool m_locking = false;
    bool m_readerWaiting GUARDED_BY(m_section) = false;
    CEventList<T> m_overflow GUARDED_BY(m_section);
    uint32_t m_count GUARDED_BY(m_section) = 0;
    bool m_initialised = false;
    std::unique_ptr<T[]> m_pool;
    uint32_t m_capacity = 0;
    Ring m_free;
    Ring m_items;
};

}  // namespace Tav

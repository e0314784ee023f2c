#include "platform/win/Window.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "platform/time/Clock.h"
#include "platform/win/MessageRouting.h"
#include "platform/win/WindowDisplay.h"

namespace platform::win {

static_assert(sizeof(uintptr_t) == 8, "handles carry the process in their upper 32 bits");

namespace {

struct ThreadQueue;

}  // namespace

namespace detail {

// What a sender waits for. `done` and `result` are guarded by the waiting
// thread's queue lock, whose condition variable wakes it.
struct Reply {
    std::shared_ptr<ThreadQueue> waiter;
    bool done = false;
    LRESULT result = 0;
};

}  // namespace detail

namespace {

using detail::Delivery;
using detail::Reply;

void CompleteReply(const std::shared_ptr<Reply>& reply, LRESULT result);

// A message sent from another thread (or, through it, another process).
// A record dropped without an answer answers 0 to its waiting sender; it is
// always destroyed outside the queue locks.
struct SentRecord {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    MessagePayload payload;
    std::shared_ptr<Reply> reply;  // null for SendNotifyMessage

    ~SentRecord() {
        if (reply) CompleteReply(reply, 0);
    }
};

struct Posted {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    MessagePayload payload;
    CWindow* window = nullptr;  // set when queued; live while the message is queued
    bool toFocus = false;       // a key: to the focus window when it is taken
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    uint32_t due = 0;
};

struct ThreadQueue {
    explicit ThreadQueue(DWORD id) : threadId(id) {}
    const DWORD threadId;

    std::mutex mutex;
    std::condition_variable cv;
    // Everything below is guarded by `mutex`.
    bool alive = true;
    std::deque<std::unique_ptr<SentRecord>> sent;
    std::atomic<size_t> sentCount{0};  // sent.size(), read without the lock
    std::deque<Posted> posted;
    std::deque<Posted> input;
    bool quit = false;
    int quitCode = 0;
    std::vector<HWND> paint;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 1;
    // The thread's live windows: nothing is queued for a window that is not
    // (any more) among them, so the queue never holds a dead window's message.
    std::unordered_map<HWND, CWindow*> windows;

    // Posted messages the owner has taken over from `posted` in one go, all
    // older than those still in `posted`, so that it takes them one by one
    // without contending with the posting threads. Guarded by `readyMutex`;
    // whoever holds both takes `mutex` first.
    std::mutex readyMutex;
    std::deque<Posted> ready;

    void SyncSentCount() { sentCount.store(sent.size(), std::memory_order_release); }

    // Only the owner waits on `cv`; whoever changes what it waits for wakes
    // it when it is waiting (read under `mutex`).
    bool waiting = false;

    // A CMessageThread's queue (null: an ordinary thread's). Its state, under
    // `mutex`: parked (no thread serves it; the next work starts one), the
    // serving threads started and not yet ended, finished (its loop ended).
    CMessageThread::Server* server = nullptr;
    bool parked = false;
    int servers = 0;
    bool finished = false;
    void Wait(std::unique_lock<std::mutex>& lock, int64_t ms = -1) {
        waiting = true;
        if (ms < 0)
            cv.wait(lock);
        else
            cv.wait_for(lock, std::chrono::milliseconds(ms));
        waiting = false;
    }
};

// The calling thread's queue, once it has one (or the CMessageThread queue
// it serves).
thread_local ThreadQueue* t_queue_ptr = nullptr;

// What new work asks of its queue, decided under the queue's lock: wake its
// waiting owner, or start a serving thread for a parked queue (exactly one:
// the first work that finds it parked).
struct Wake {
    bool notify = false;
    bool launch = false;
};

Wake NoteWork(ThreadQueue& queue) {
    Wake wake{queue.waiting, false};
    if (queue.parked) {
        queue.parked = false;
        ++queue.servers;
        wake.launch = true;
    }
    return wake;
}

void LaunchServer(ThreadQueue& queue);

// After the queue's lock is released.
void ApplyWake(ThreadQueue& queue, Wake wake) {
    if (wake.notify) queue.cv.notify_one();
    if (wake.launch) LaunchServer(queue);
}

void CompleteReply(const std::shared_ptr<Reply>& reply, LRESULT result) {
    ThreadQueue& waiter = *reply->waiter;
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(waiter.mutex);
        if (reply->done) return;
        reply->done = true;
        reply->result = result;
        wake = waiter.waiting;
    }
    if (wake) waiter.cv.notify_one();
}

// Handle layout: process id << 32 | generation << 16 | slot.
constexpr uint32_t kSlots = 0x10000;

struct Slot {
    uint16_t generation = 0;
    bool live = false;
    CWindow* window = nullptr;
    std::shared_ptr<ThreadQueue> owner;
};

struct Registry {
    std::mutex mutex;
    // Guarded by `mutex`.
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;  // reused oldest first
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> threads;
    IWindowBackEnd* backEnd = nullptr;
    uint16_t firstGeneration = 1;
};

// Never destroyed: threads that end after the static destructors still
// leave it.
Registry& GetRegistry() {
    static Registry* registry = [] {
        auto* r = new Registry;
        std::random_device random;
        r->firstGeneration = static_cast<uint16_t>(random() | 1u);
        return r;
    }();
    return *registry;
}

std::atomic<uint32_t> g_processId{0};

uint32_t OwnProcessId() {
    uint32_t pid = g_processId.load(std::memory_order_relaxed);
    if (pid == 0) {
        static const int once = ::pthread_atfork(nullptr, nullptr, [] { g_processId.store(0); });
        (void)once;
        pid = static_cast<uint32_t>(::getpid());
        g_processId.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

HWND MakeHandle(uint32_t slot, uint16_t generation) {
    return HwndFromValue(static_cast<uint64_t>(OwnProcessId()) << 32 | static_cast<uint64_t>(generation) << 16 | slot);
}

// Decodes a handle of this process; false for anything else.
bool DecodeLocal(HWND hwnd, uint32_t& slot, uint16_t& generation) {
    const uint64_t value = HwndValue(hwnd);
    if ((value >> 32) != OwnProcessId()) return false;
    slot = static_cast<uint32_t>(value & 0xFFFF);
    generation = static_cast<uint16_t>(value >> 16);
    return true;
}

struct Target {
    CWindow* window = nullptr;
    std::shared_ptr<ThreadQueue> owner;
};

bool Lookup(HWND hwnd, Target& target) {
    uint32_t slot = 0;
    uint16_t generation = 0;
    if (!DecodeLocal(hwnd, slot, generation)) return false;
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    if (slot >= registry.slots.size()) return false;
    const Slot& s = registry.slots[slot];
    if (!s.live || s.generation != generation) return false;
    target.window = s.window;
    target.owner = s.owner;
    return true;
}

// The window of the message GetMessage or PeekMessage handed out last on
// this thread, so that DispatchMessage need not look it up again. Cleared
// when the window is destroyed (which only its own thread does).
thread_local HWND t_fetchedHwnd = nullptr;
thread_local CWindow* t_fetchedWindow = nullptr;

// The window when it is live and belongs to the calling thread.
CWindow* OwnWindow(HWND hwnd) {
    if (hwnd != nullptr && hwnd == t_fetchedHwnd) {
        t_fetchedHwnd = nullptr;  // good for the one dispatch that follows
        return t_fetchedWindow;
    }
    if (t_queue_ptr == nullptr || hwnd == nullptr) return nullptr;
    const std::lock_guard<std::mutex> lock(t_queue_ptr->mutex);
    const auto it = t_queue_ptr->windows.find(hwnd);
    return it == t_queue_ptr->windows.end() ? nullptr : it->second;
}

// Removes everything of `hwnd` from its queue; what was taken out is
// destroyed by the caller, outside the lock.
struct Dropped {
    std::vector<std::unique_ptr<SentRecord>> sent;
    std::vector<Posted> posted;
};

void PurgeWindow(ThreadQueue& queue, HWND hwnd, Dropped& dropped) {
    if (t_fetchedHwnd == hwnd) t_fetchedHwnd = nullptr;
    const std::lock_guard<std::mutex> lock(queue.mutex);
    const std::lock_guard<std::mutex> readyLock(queue.readyMutex);
    queue.windows.erase(hwnd);
    auto purge = [&](std::deque<Posted>& messages) {
        for (auto it = messages.begin(); it != messages.end();) {
            if (it->hwnd == hwnd) {
                dropped.posted.push_back(std::move(*it));
                it = messages.erase(it);
            } else {
                ++it;
            }
        }
    };
    purge(queue.ready);
    purge(queue.posted);
    purge(queue.input);
    for (auto it = queue.sent.begin(); it != queue.sent.end();) {
        if ((*it)->hwnd == hwnd) {
            dropped.sent.push_back(std::move(*it));
            it = queue.sent.erase(it);
        } else {
            ++it;
        }
    }
    queue.SyncSentCount();
    std::erase_if(queue.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase(queue.paint, hwnd);
}

// Takes the window out of the table (its handle is dead from here on) and
// drops its queued messages and timers. False when it was not live.
bool Unregister(HWND hwnd) {
    uint32_t slot = 0;
    uint16_t generation = 0;
    if (!DecodeLocal(hwnd, slot, generation)) return false;
    Registry& registry = GetRegistry();
    std::shared_ptr<ThreadQueue> owner;
    IWindowBackEnd* backEnd = nullptr;
    {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        if (slot >= registry.slots.size()) return false;
        Slot& s = registry.slots[slot];
        if (!s.live || s.generation != generation) return false;
        owner = std::move(s.owner);
        s = Slot{static_cast<uint16_t>(generation + 1), false, nullptr, nullptr};
        registry.freeSlots.push_back(slot);
        backEnd = registry.backEnd;
    }
    Dropped dropped;
    PurgeWindow(*owner, hwnd, dropped);
    if (backEnd != nullptr) backEnd->OnWindowDestroyed(hwnd);
    detail::ForgetDisplayState(hwnd);
    return true;
}

// Ends a thread's queue when the thread ends: its windows die, waiting
// senders get 0, payloads are freed.
void EndQueue(const std::shared_ptr<ThreadQueue>& queue) {
    Registry& registry = GetRegistry();
    {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.threads.erase(queue->threadId);
        for (uint32_t i = 0; i < registry.slots.size(); ++i) {
            Slot& s = registry.slots[i];
            if (s.live && s.owner == queue) {
                s = Slot{static_cast<uint16_t>(s.generation + 1), false, nullptr, nullptr};
                registry.freeSlots.push_back(i);
            }
        }
    }
    std::deque<std::unique_ptr<SentRecord>> sent;
    std::deque<Posted> posted;
    std::deque<Posted> ready;
    std::deque<Posted> input;
    {
        const std::lock_guard<std::mutex> lock(queue->mutex);
        const std::lock_guard<std::mutex> readyLock(queue->readyMutex);
        queue->alive = false;
        sent.swap(queue->sent);
        queue->SyncSentCount();
        posted.swap(queue->posted);
        ready.swap(queue->ready);
        input.swap(queue->input);
        queue->timers.clear();
        queue->paint.clear();
        queue->windows.clear();
    }
}

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        t_queue_ptr = nullptr;
        if (queue) EndQueue(queue);
    }
};

thread_local QueueHolder t_queue;

const std::shared_ptr<ThreadQueue>& CurrentQueue() {
    if (!t_queue.queue) {
        auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        Registry& registry = GetRegistry();
        {
            const std::lock_guard<std::mutex> lock(registry.mutex);
            registry.threads[queue->threadId] = queue;
        }
        t_queue.queue = std::move(queue);
        t_queue_ptr = t_queue.queue.get();
    }
    return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.threads.find(threadId);
    return it == registry.threads.end() ? nullptr : it->second.lock();
}

// The payloads of the messages being handled on this thread, innermost last.
thread_local std::vector<MessagePayload*> t_payloads;

LRESULT CallWindowProc(CWindow* window, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload* payload) {
    if (payload == nullptr || !*payload) return window->WindowProc(message, wParam, lParam);
    t_payloads.push_back(payload);
    struct Pop {
        ~Pop() { t_payloads.pop_back(); }
    } pop;
    return window->WindowProc(message, wParam, lParam);
}

// Queues `message` when the queue takes it; otherwise leaves it with the caller.
bool TryPostTo(ThreadQueue& queue, Posted& message) {
    Wake wake;
    {
        const std::lock_guard<std::mutex> lock(queue.mutex);
        if (!queue.alive) return false;
        const auto window = queue.windows.find(message.hwnd);
        if (window == queue.windows.end()) return false;
        message.window = window->second;
        queue.posted.push_back(std::move(message));
        wake = NoteWork(queue);
    }
    ApplyWake(queue, wake);
    return true;
}

bool PostTo(const std::shared_ptr<ThreadQueue>& queue, Posted message, bool input = false) {
    Wake wake;
    {
        const std::lock_guard<std::mutex> lock(queue->mutex);
        // A dead queue or window: the payload goes with `message`, after the lock.
        if (!queue->alive) return false;
        if (message.hwnd != nullptr) {
            const auto window = queue->windows.find(message.hwnd);
            if (window == queue->windows.end()) return false;
            message.window = window->second;
        }
        (input ? queue->input : queue->posted).push_back(std::move(message));
        wake = NoteWork(*queue);
    }
    ApplyWake(*queue, wake);
    return true;
}

bool QueueSent(const std::shared_ptr<ThreadQueue>& queue, std::unique_ptr<SentRecord>& record) {
    Wake wake;
    {
        const std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->alive || !queue->windows.contains(record->hwnd)) return false;
        queue->sent.push_back(std::move(record));
        queue->SyncSentCount();
        wake = NoteWork(*queue);
    }
    ApplyWake(*queue, wake);
    return true;
}

// Runs one message sent from another thread on this thread.
void HandleSent(std::unique_ptr<SentRecord> record) {
    CWindow* window = OwnWindow(record->hwnd);
    if (window == nullptr) return;  // dropped: answers 0
    const LRESULT result = CallWindowProc(window, record->message, record->wParam, record->lParam, &record->payload);
    if (record->reply) CompleteReply(std::exchange(record->reply, nullptr), result);
}

// Waits for `reply` on this thread, handling sent messages meanwhile.
LRESULT WaitForReply(const std::shared_ptr<Reply>& reply) {
    ThreadQueue& queue = *t_queue.queue;
    std::unique_lock<std::mutex> lock(queue.mutex);
    while (!reply->done) {
        if (!queue.sent.empty()) {
            std::unique_ptr<SentRecord> record = std::move(queue.sent.front());
            queue.sent.pop_front();
            queue.SyncSentCount();
            lock.unlock();
            HandleSent(std::move(record));
            lock.lock();
            continue;
        }
        queue.Wait(lock);
    }
    return reply->result;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

bool TimerDue(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

void ToMsg(Posted& from, MSG* msg, bool remove) {
    msg->hwnd = from.hwnd;
    msg->message = from.message;
    msg->wParam = from.wParam;
    msg->lParam = from.lParam;
    msg->time = from.time;
    if (remove)
        msg->payload = std::move(from.payload);
    else
        msg->payload.Reset();
}

// Moves the message at `it` out of `list` into `msg`.
// A key goes to the window that has the focus now, if it is one of this
// queue's windows in the top-level window the key was aimed at.
void RouteToFocus(ThreadQueue& queue, Posted& posted) {
    const HWND focus = detail::FocusWithin(posted.hwnd);
    if (focus == nullptr || focus == posted.hwnd) return;
    const auto window = queue.windows.find(focus);
    if (window == queue.windows.end()) return;
    posted.hwnd = focus;
    posted.window = window->second;
}

void TakePosted(std::deque<Posted>& list, std::deque<Posted>::iterator it, MSG* msg) {
    ToMsg(*it, msg, true);
    if (it->window != nullptr) {
        t_fetchedHwnd = it->hwnd;
        t_fetchedWindow = it->window;
    }
    if (it == list.begin())
        list.pop_front();
    else
        list.erase(it);
}

enum class Fetched { Nothing, Message, Quit, Parked };

std::atomic<uint32_t> g_idleEndMs{3000};

// When a serving thread found nothing to do; kNotIdle while it has work.
constexpr std::chrono::steady_clock::time_point kNotIdle = std::chrono::steady_clock::time_point::min();

// The wait of a serving thread with nothing to do: how long it may still
// wait, or nullopt when the idle period is over and it parks the queue.
std::optional<int64_t> IdleWait(ThreadQueue& queue, std::chrono::steady_clock::time_point& idleSince) {
    const auto now = std::chrono::steady_clock::now();
    if (idleSince == kNotIdle) idleSince = now;
    const auto idle = std::chrono::milliseconds(g_idleEndMs.load(std::memory_order_relaxed));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(idleSince + idle - now).count();
    if (left > 0) return left;
    queue.parked = true;
    return std::nullopt;
}

// The message retrieval of GetMessage, PeekMessage and WaitMessage; with
// `mayPark`, of a CMessageThread's own loop, which parks the queue when it
// stays idle (no timer armed either) for the idle period.
Fetched Fetch(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, bool wait, bool mayPark = false) {
    std::chrono::steady_clock::time_point idleSince = kNotIdle;
    if (msg != nullptr) msg->payload.Reset();  // the last message's, freed outside the lock
    ThreadQueue& queue = *CurrentQueue();      // lives as long as this thread
    const bool plainTake = msg != nullptr && remove && filter == nullptr && filterMin == 0 && filterMax == 0;
    if (plainTake && queue.sentCount.load(std::memory_order_acquire) == 0) {
        // The common case: the oldest message taken over earlier, without
        // the lock that the posting threads take.
        const std::lock_guard<std::mutex> readyLock(queue.readyMutex);
        if (!queue.ready.empty()) {
            TakePosted(queue.ready, queue.ready.begin(), msg);
            return Fetched::Message;
        }
    }
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        if (!queue.sent.empty()) {
            std::unique_ptr<SentRecord> record = std::move(queue.sent.front());
            queue.sent.pop_front();
            queue.SyncSentCount();
            lock.unlock();
            HandleSent(std::move(record));
            lock.lock();
            idleSince = kNotIdle;
            continue;
        }
        {
            const std::lock_guard<std::mutex> readyLock(queue.readyMutex);
            if (queue.ready.empty()) queue.ready.swap(queue.posted);  // take over what is there
            if (msg == nullptr) {
                // WaitMessage: anything there ends the wait.
                if (!queue.ready.empty() || !queue.input.empty() || queue.quit || !queue.paint.empty())
                    return Fetched::Message;
            }
            for (std::deque<Posted>* list : {&queue.ready, &queue.posted, &queue.input}) {
                for (auto it = list->begin(); msg != nullptr && it != list->end(); ++it) {
                    if ((filter != nullptr && it->hwnd != filter) || !InRange(it->message, filterMin, filterMax))
                        continue;
                    if (remove) {
                        if (list == &queue.input && it->toFocus) RouteToFocus(queue, *it);
                        TakePosted(*list, it, msg);
                        if (list == &queue.input) detail::OnInputRetrieved(msg->message, msg->wParam);
                    } else {
                        ToMsg(*it, msg, false);
                    }
                    return Fetched::Message;
                }
            }
        }
        if (queue.quit && msg != nullptr && InRange(WM_QUIT, filterMin, filterMax)) {
            if (remove) queue.quit = false;
            msg->hwnd = nullptr;
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(queue.quitCode);
            msg->lParam = 0;
            msg->time = GetTickCount();
            msg->payload.Reset();
            return Fetched::Quit;
        }
        if (msg != nullptr && InRange(WM_PAINT, filterMin, filterMax)) {
            for (auto it = queue.paint.begin(); it != queue.paint.end(); ++it) {
                if (filter != nullptr && *it != filter) continue;
                *msg = MSG{*it, WM_PAINT, 0, 0, GetTickCount(), {}};
                if (remove) queue.paint.erase(it);
                return Fetched::Message;
            }
        }
        const uint32_t now = GetTickCount();
        int64_t waitMs = -1;
        for (Timer& timer : queue.timers) {
            if (filter != nullptr && timer.hwnd != filter) continue;
            if (msg != nullptr && !InRange(WM_TIMER, filterMin, filterMax)) continue;
            if (TimerDue(now, timer.due)) {
                if (msg == nullptr) return Fetched::Message;
                *msg = MSG{timer.hwnd, WM_TIMER, timer.id, 0, now, {}};
                // Made when taken, and due again one interval later: missed
                // intervals fold into this one message.
                if (remove) timer.due = now + timer.elapse;
                return Fetched::Message;
            }
            const int64_t left = static_cast<uint32_t>(timer.due - now);
            if (waitMs < 0 || left < waitMs) waitMs = left;
        }
        if (!wait) return Fetched::Nothing;
        if (mayPark && queue.timers.empty()) {
            const std::optional<int64_t> left = IdleWait(queue, idleSince);
            if (!left) return Fetched::Parked;
            waitMs = *left;
        }
        queue.Wait(lock, waitMs);
    }
}

// Every live window of this process.
std::vector<HWND> AllWindows() {
    std::vector<HWND> windows;
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (uint32_t i = 0; i < registry.slots.size(); ++i)
        if (registry.slots[i].live) windows.push_back(MakeHandle(i, registry.slots[i].generation));
    return windows;
}

// The queue of the window this thread posted to last. Only a hint: the
// queue itself knows whether the window still lives there.
thread_local HWND t_lastTarget = nullptr;
thread_local std::shared_ptr<ThreadQueue> t_lastTargetQueue;

bool PostLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload payload) {
    Posted posted{hwnd, message, wParam, lParam, GetTickCount(), std::move(payload)};
    if (hwnd == nullptr) return PostTo(CurrentQueue(), std::move(posted));
    if (hwnd == t_lastTarget) {
        if (TryPostTo(*t_lastTargetQueue, posted)) return true;
    }
    Target target;
    if (!Lookup(hwnd, target)) return false;
    t_lastTarget = hwnd;
    t_lastTargetQueue = target.owner;
    return PostTo(target.owner, std::move(posted));
}

bool NotifyLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload payload) {
    Target target;
    if (!Lookup(hwnd, target)) return false;
    if (target.owner == CurrentQueue()) {
        CallWindowProc(target.window, message, wParam, lParam, &payload);
        return true;
    }
    auto record = std::make_unique<SentRecord>();
    record->hwnd = hwnd;
    record->message = message;
    record->wParam = wParam;
    record->lParam = lParam;
    record->payload = std::move(payload);
    return QueueSent(target.owner, record);
}

bool SendLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload payload, LRESULT* result) {
    *result = 0;
    Target target;
    if (!Lookup(hwnd, target)) return false;
    const std::shared_ptr<ThreadQueue>& self = CurrentQueue();
    if (target.owner == self) {
        *result = CallWindowProc(target.window, message, wParam, lParam, &payload);
        return true;
    }
    auto reply = std::make_shared<Reply>();
    reply->waiter = self;
    auto record = std::make_unique<SentRecord>();
    record->hwnd = hwnd;
    record->message = message;
    record->wParam = wParam;
    record->lParam = lParam;
    record->payload = std::move(payload);
    record->reply = reply;
    if (!QueueSent(target.owner, record)) return false;
    *result = WaitForReply(reply);
    return true;
}

// Messages that a window of another process can be given.
bool Deliver(Delivery kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload payload,
             LRESULT* result) {
    *result = 0;
    if (hwnd == HWND_BROADCAST) {
        // One payload cannot go to many windows; WM_COPYDATA is sent to one.
        if (payload || message == WM_COPYDATA) return false;
        detail::DeliverLocal(kind, hwnd, message, wParam, lParam, result);
        detail::BroadcastRemote(kind, message, wParam, lParam);
        return true;
    }
    if (hwnd != nullptr && detail::ProcessOfHandle(hwnd) != OwnProcessId()) {
        if (payload) return false;  // a heap object does not cross processes
        return detail::DeliverRemote(kind, hwnd, message, wParam, lParam, result);
    }
    switch (kind) {
        case Delivery::Post:
            if (message == WM_COPYDATA) return false;  // its record lives only as long as a send
            return PostLocal(hwnd, message, wParam, lParam, std::move(payload));
        case Delivery::Notify:
            if (message == WM_COPYDATA) return false;
            return NotifyLocal(hwnd, message, wParam, lParam, std::move(payload));
        case Delivery::Send:
            return SendLocal(hwnd, message, wParam, lParam, std::move(payload), result);
    }
    return false;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload payload) {
    const std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (!queue || message == WM_COPYDATA) return 0;
    return PostTo(queue, Posted{nullptr, message, wParam, lParam, GetTickCount(), std::move(payload)}) ? 1 : 0;
}

std::shared_ptr<ThreadQueue> TimerQueue(HWND hwnd) {
    if (hwnd == nullptr) return CurrentQueue();
    Target target;
    if (!Lookup(hwnd, target)) return nullptr;
    return target.owner;
}

}  // namespace

namespace detail {

uint32_t CurrentProcessId() { return OwnProcessId(); }

uint32_t ProcessOfHandle(HWND hwnd) {
    const uint64_t value = HwndValue(hwnd);
    return static_cast<uint32_t>(value >> 32);
}

bool DeliverLocal(Delivery kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (hwnd == HWND_BROADCAST) {
        bool any = false;
        for (const HWND window : AllWindows()) {
            LRESULT ignored = 0;
            any |= Deliver(kind, window, message, wParam, lParam, {}, &ignored);
        }
        return any;
    }
    if (ProcessOfHandle(hwnd) != OwnProcessId()) return false;
    return Deliver(kind, hwnd, message, wParam, lParam, {}, result);
}

void* ClaimPayload(LPARAM lParam, const void* type) {
    for (auto it = t_payloads.rbegin(); it != t_payloads.rend(); ++it)
        if ((*it)->AsLParam() == lParam) return (*it)->Release(type);
    return nullptr;
}

ReplyWaiter::ReplyWaiter() : m_reply(std::make_shared<Reply>()) { m_reply->waiter = CurrentQueue(); }
ReplyWaiter::~ReplyWaiter() = default;
void ReplyWaiter::Complete(LRESULT result) { CompleteReply(m_reply, result); }
LRESULT ReplyWaiter::Wait() { return WaitForReply(m_reply); }

}  // namespace detail

CWindow::~CWindow() {
    if (m_hWnd != nullptr) Unregister(m_hWnd);
}

bool CWindow::Create() {
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) return false;
    const std::shared_ptr<ThreadQueue>& owner = CurrentQueue();
    Registry& registry = GetRegistry();
    HWND hwnd = nullptr;
    IWindowBackEnd* backEnd = nullptr;
    {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        uint32_t slot = 0;
        if (!registry.freeSlots.empty()) {
            slot = registry.freeSlots.front();
            registry.freeSlots.pop_front();
        } else if (registry.slots.size() < kSlots) {
            slot = static_cast<uint32_t>(registry.slots.size());
            registry.slots.push_back(Slot{registry.firstGeneration, false, nullptr, nullptr});
        } else {
            return false;
        }
        Slot& s = registry.slots[slot];
        s.live = true;
        s.window = this;
        s.owner = owner;
        hwnd = MakeHandle(slot, s.generation);
        backEnd = registry.backEnd;
    }
    {
        const std::lock_guard<std::mutex> lock(owner->mutex);
        owner->windows.emplace(hwnd, this);
    }
    m_hWnd = hwnd;
    detail::MakeDisplayState(hwnd);
    if (backEnd != nullptr) backEnd->OnWindowCreated(hwnd);
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        Unregister(hwnd);
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

bool CWindow::DestroyWindow() { return m_hWnd != nullptr && win::DestroyWindow(m_hWnd) != 0; }

UINT_PTR CWindow::SetTimer(UINT_PTR id, UINT elapse) { return win::SetTimer(m_hWnd, id, elapse); }
BOOL CWindow::KillTimer(UINT_PTR id) { return win::KillTimer(m_hWnd, id); }

LRESULT CWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) DestroyWindow(hwnd);
    return detail::DefDisplayProc(hwnd, message, wParam, lParam);
}

CWindow* GetWindowObject(HWND hwnd) {
    if (t_queue_ptr == nullptr || hwnd == nullptr) return nullptr;
    const std::lock_guard<std::mutex> lock(t_queue_ptr->mutex);
    const auto it = t_queue_ptr->windows.find(hwnd);
    return it == t_queue_ptr->windows.end() ? nullptr : it->second;
}

BOOL IsWindow(HWND hwnd) {
    Target target;
    return Lookup(hwnd, target) ? 1 : 0;
}

BOOL DestroyWindow(HWND hwnd) {
    Target target;
    if (!Lookup(hwnd, target) || target.owner != CurrentQueue()) return 0;
    CWindow* window = target.window;
    detail::DestroyChildWindows(hwnd);
    window->WindowProc(WM_DESTROY, 0, 0);
    if (!IsWindow(hwnd)) return 1;  // destroyed again from its WM_DESTROY
    window->WindowProc(WM_NCDESTROY, 0, 0);
    if (!Unregister(hwnd)) return 1;
    if (window->m_hWnd == hwnd) window->m_hWnd = nullptr;
    window->PostNcDestroy();  // may delete the object
    return 1;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    Target target;
    if (!Lookup(hwnd, target)) {
        if (processId != nullptr) *processId = 0;
        return 0;
    }
    if (processId != nullptr) *processId = OwnProcessId();
    return target.owner->threadId;
}

DWORD GetCurrentThreadId() {
    if (t_queue_ptr != nullptr && t_queue_ptr->server != nullptr) return t_queue_ptr->threadId;
    return static_cast<DWORD>(::gettid());
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT ignored = 0;
    return Deliver(Delivery::Post, hwnd, message, wParam, lParam, {}, &ignored) ? 1 : 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload) {
    LRESULT ignored = 0;
    const LPARAM lParam = payload.AsLParam();
    return Deliver(Delivery::Post, hwnd, message, wParam, lParam, std::move(payload), &ignored) ? 1 : 0;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessage(threadId, message, wParam, lParam, MessagePayload());
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, MessagePayload payload) {
    const LPARAM lParam = payload.AsLParam();
    return PostThreadMessage(threadId, message, wParam, lParam, std::move(payload));
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    Deliver(Delivery::Send, hwnd, message, wParam, lParam, {}, &result);
    return result;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload) {
    LRESULT result = 0;
    const LPARAM lParam = payload.AsLParam();
    Deliver(Delivery::Send, hwnd, message, wParam, lParam, std::move(payload), &result);
    return result;
}

BOOL SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, LRESULT* result,
                        bool* timedOut) {
    LRESULT ignored = 0;
    if (result == nullptr) result = &ignored;
    if (timedOut != nullptr) *timedOut = false;
    if (hwnd != nullptr && hwnd != HWND_BROADCAST && detail::ProcessOfHandle(hwnd) != OwnProcessId()) {
        const int limit = static_cast<int>(std::min<UINT>(timeoutMs, 0x7FFFFFFF));
        return detail::DeliverRemote(Delivery::Send, hwnd, message, wParam, lParam, result, limit, timedOut) ? 1 : 0;
    }
    return Deliver(Delivery::Send, hwnd, message, wParam, lParam, {}, result) ? 1 : 0;
}

BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT ignored = 0;
    return Deliver(Delivery::Notify, hwnd, message, wParam, lParam, {}, &ignored) ? 1 : 0;
}

BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, MessagePayload payload) {
    LRESULT ignored = 0;
    const LPARAM lParam = payload.AsLParam();
    return Deliver(Delivery::Notify, hwnd, message, wParam, lParam, std::move(payload), &ignored) ? 1 : 0;
}

namespace {
thread_local KeyboardHookProc t_keyboardHook = nullptr;

void CallKeyboardHook(const MSG& msg) {
    if (t_keyboardHook == nullptr) return;
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
        msg.message == WM_SYSKEYUP)
        t_keyboardHook(msg.message, msg.wParam, msg.lParam);
}
}  // namespace

KeyboardHookProc SetThreadKeyboardHook(KeyboardHookProc hook) { return std::exchange(t_keyboardHook, hook); }

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) return -1;
    if (hwnd != nullptr) {
        Target target;
        if (!Lookup(hwnd, target) || target.owner != CurrentQueue()) return -1;
    }
    // WM_QUIT ends the loop whether PostQuitMessage made it or it was posted.
    const Fetched fetched = Fetch(msg, hwnd, filterMin, filterMax, true, true);
    if (fetched == Fetched::Message) CallKeyboardHook(*msg);
    return fetched == Fetched::Quit || msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return 0;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    const Fetched fetched = Fetch(msg, hwnd, filterMin, filterMax, remove, false);
    if (remove && fetched == Fetched::Message) CallKeyboardHook(*msg);
    return fetched != Fetched::Nothing ? 1 : 0;
}

BOOL WaitMessage() {
    Fetch(nullptr, nullptr, 0, 0, false, true);
    return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    CWindow* window = OwnWindow(msg->hwnd);
    if (window == nullptr) return 0;
    return CallWindowProc(window, msg->message, msg->wParam, msg->lParam, &msg->payload);
}

void PostQuitMessage(int exitCode) {
    const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
    const std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quit = true;
    queue->quitCode = exitCode;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void*) {
    const std::shared_ptr<ThreadQueue> queue = TimerQueue(hwnd);
    if (!queue) return 0;
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const uint32_t due = GetTickCount() + elapse;
    UINT_PTR result = 0;
    Wake wake;
    {
        const std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->alive || (hwnd != nullptr && !queue->windows.contains(hwnd))) return 0;
        auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (hwnd == nullptr && it == queue->timers.end()) {
            // A thread timer gets an id of its own.
            do {
                id = queue->nextThreadTimerId++;
                if (id == 0) id = queue->nextThreadTimerId++;
            } while (std::any_of(queue->timers.begin(), queue->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; }));
        }
        if (it != queue->timers.end()) {
            it->elapse = elapse;
            it->due = due;
        } else {
            queue->timers.push_back(Timer{hwnd, id, elapse, due});
        }
        result = hwnd == nullptr ? id : (id != 0 ? id : 1);
        wake = NoteWork(*queue);
    }
    ApplyWake(*queue, wake);  // a waiting GetMessage recomputes its wait
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    const std::shared_ptr<ThreadQueue> queue = TimerQueue(hwnd);
    if (!queue) return 0;
    const std::lock_guard<std::mutex> lock(queue->mutex);
    return std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0 ? 1 : 0;
}

struct ModalLoop::State {
    std::mutex mutex;
    bool running = false;
    bool ended = false;
    int result = 0;
    DWORD thread = 0;
};

ModalLoop::ModalLoop() : m_state(std::make_shared<State>()) {}
ModalLoop::~ModalLoop() = default;

int ModalLoop::Run(IModalLoopHook* hook, IModalLoopFilter* filter) {
    const std::shared_ptr<State> state = m_state;
    CurrentQueue();
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->running = true;
        state->thread = GetCurrentThreadId();
    }
    if (hook != nullptr) hook->OnEnterModalLoop();
    int result = -1;
    MSG msg;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            if (state->ended) {
                result = state->result;
                break;
            }
        }
        if (GetMessage(&msg, nullptr, 0, 0) == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        if (filter == nullptr || !filter->PreTranslate(&msg)) DispatchMessage(&msg);
    }
    {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
        state->ended = false;
    }
    if (hook != nullptr) hook->OnLeaveModalLoop();
    return result;
}

void ModalLoop::End(int result) {
    DWORD thread = 0;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->ended = true;
        m_state->result = result;
        if (m_state->running) thread = m_state->thread;
    }
    // Wakes the loop's GetMessage; an empty thread message goes nowhere.
    if (thread != 0 && thread != GetCurrentThreadId()) PostThreadMessage(thread, WM_NULL, 0, 0);
}

bool ModalLoop::IsRunning() const {
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running;
}

namespace detail {
IWindowBackEnd* CurrentBackEnd() {
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.backEnd;
}
}  // namespace detail

IWindowBackEnd* SetWindowBackEnd(IWindowBackEnd* backEnd) {
    Registry& registry = GetRegistry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    return std::exchange(registry.backEnd, backEnd);
}

BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Target target;
    if (!Lookup(hwnd, target)) return 0;
    return PostTo(target.owner, Posted{hwnd, message, wParam, lParam, GetTickCount(), {}}, true) ? 1 : 0;
}

BOOL PostKeyboardMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Target target;
    if (!Lookup(hwnd, target)) return 0;
    Posted key{hwnd, message, wParam, lParam, GetTickCount(), {}};
    key.toFocus = true;
    return PostTo(target.owner, std::move(key), true) ? 1 : 0;
}

BOOL ValidateWindow(HWND hwnd) {
    Target target;
    if (!Lookup(hwnd, target)) return 0;
    const std::lock_guard<std::mutex> lock(target.owner->mutex);
    std::erase(target.owner->paint, hwnd);
    return 1;
}

BOOL InvalidateWindow(HWND hwnd) {
    Target target;
    if (!Lookup(hwnd, target)) return 0;
    if (!detail::HeadlessPicturesRead()) return 1;  // nothing would show the paint
    Wake wake;
    {
        const std::lock_guard<std::mutex> lock(target.owner->mutex);
        if (!target.owner->alive || !target.owner->windows.contains(hwnd)) return 0;
        if (std::find(target.owner->paint.begin(), target.owner->paint.end(), hwnd) == target.owner->paint.end())
            target.owner->paint.push_back(hwnd);
        wake = NoteWork(*target.owner);
    }
    ApplyWake(*target.owner, wake);
    return 1;
}

// ---- queues served on demand ------------------------------------------------

struct CMessageThread::Server : std::enable_shared_from_this<CMessageThread::Server> {
    std::string name;
    Service service;
    std::shared_ptr<ThreadQueue> queue;
    platform::Event ready{platform::Event::Reset::Manual, false};
    // With the queue's lock: `servers` or `finished` changed.
    std::condition_variable changed;
    // The serving threads started (detached; those that ended are dropped
    // at the next start).
    platform::Mutex threadsMutex;
    std::vector<platform::Thread> threads GUARDED_BY(threadsMutex);

    bool StartThread(bool first);
    void Serve(bool first);
    void Loop(bool first);
};

namespace {

// Ids of CMessageThread queues: the high bit set, far above the thread ids
// of the system (below 2^22 on Linux), and never given twice.
constexpr DWORD kQueueIdBit = 0x80000000u;
std::atomic<DWORD> g_nextQueueId{kQueueIdBit | 1u};

// The calling thread serves `queue` from here on.
void Adopt(const std::shared_ptr<ThreadQueue>& queue) {
    t_queue.queue = queue;
    t_queue_ptr = queue.get();
    t_fetchedHwnd = nullptr;
}

// ... and no longer: the queue stays as it is for its next server.
void Leave() {
    t_fetchedHwnd = nullptr;
    t_lastTarget = nullptr;
    t_lastTargetQueue.reset();
    t_queue_ptr = nullptr;
    t_queue.queue.reset();
}

// A serving thread ends: the last thing it does with the queue.
void ServerEnded(CMessageThread::Server& server, bool finished) {
    ThreadQueue& queue = *server.queue;
    {
        const std::lock_guard<std::mutex> lock(queue.mutex);
        --queue.servers;
        if (finished) queue.finished = true;
    }
    server.changed.notify_all();
}

// Starts the serving thread that new work asked for; when none can start,
// the queue stays parked and the next work tries again.
void LaunchServer(ThreadQueue& queue) {
    // Stop may end as soon as `servers` is back to 0: the server must
    // outlive what follows.
    const std::shared_ptr<CMessageThread::Server> keep = queue.server->shared_from_this();
    CMessageThread::Server& server = *keep;
    if (server.StartThread(false)) return;
    std::fprintf(stderr, "talmo: no thread could start to serve %s; its messages wait for the next one\n",
                 server.name.c_str());
    {
        const std::lock_guard<std::mutex> lock(queue.mutex);
        --queue.servers;
        if (queue.alive) queue.parked = true;
    }
    server.changed.notify_all();
}

}  // namespace

// The thread is listed before it serves (Serve waits for the lock), so that
// Stop, once the last server ended, joins every one of them.
bool CMessageThread::Server::StartThread(bool first) {
    platform::Thread thread;
    const platform::MutexLock lock(threadsMutex);
    if (!thread.Start([self = shared_from_this(), first] { self->Serve(first); })) return false;
    thread.Detach();
    std::erase_if(threads, [](const platform::Thread& t) { return t.HasEnded(); });
    threads.push_back(std::move(thread));
    return true;
}

void CMessageThread::Server::Serve(bool first) {
    { const platform::MutexLock listed(threadsMutex); }
    platform::SetCurrentThreadName(name);
    Adopt(queue);
    Loop(first);
}

void CMessageThread::Server::Loop(bool first) {
    bool goOn = true;
    if (first) {
        goOn = !service.setup || service.setup();
        ready.Set();
    }
    MSG msg;
    while (goOn) {
        const Fetched fetched = Fetch(&msg, nullptr, 0, 0, true, true, true);
        if (fetched == Fetched::Parked) {
            Leave();
            ServerEnded(*this, false);
            return;
        }
        if (fetched == Fetched::Quit || msg.message == WM_QUIT) break;
        if (service.dispatch)
            goOn = service.dispatch(msg);
        else
            DispatchMessage(&msg);
    }
    msg.payload.Reset();
    if (service.teardown) service.teardown();
    EndQueue(queue);
    Leave();
    ServerEnded(*this, true);
}

CMessageThread::CMessageThread(std::string name) : m_name(std::move(name)) {}

CMessageThread::~CMessageThread() { Stop(); }

bool CMessageThread::Start(Service service) {
    if (m_server) return false;
    auto server = std::make_shared<Server>();
    server->name = m_name;
    server->service = std::move(service);
    server->queue = std::make_shared<ThreadQueue>(g_nextQueueId.fetch_add(1) | kQueueIdBit);
    server->queue->server = server.get();
    server->queue->servers = 1;
    {
        Registry& registry = GetRegistry();
        const std::lock_guard<std::mutex> lock(registry.mutex);
        registry.threads[server->queue->threadId] = server->queue;
    }
    if (!server->StartThread(true)) {
        EndQueue(server->queue);
        return false;
    }
    server->ready.Wait();
    m_server = std::move(server);
    return true;
}

void CMessageThread::Stop() {
    if (!m_server) return;
    const std::shared_ptr<Server> server = std::move(m_server);
    ThreadQueue& queue = *server->queue;
    PostThreadMessage(queue.threadId, WM_QUIT, 0, 0);
    std::unique_lock<std::mutex> lock(queue.mutex);
    while (!queue.finished || queue.servers > 0) {
        if (queue.parked) {
            // A start failed: this is the next try; when it fails too, the
            // queue ends here, without its teardown.
            queue.parked = false;
            ++queue.servers;
            lock.unlock();
            const bool started = server->StartThread(false);
            if (!started) {
                std::fprintf(stderr, "talmo: no thread could start to end %s; its queue is dropped\n",
                             server->name.c_str());
                EndQueue(server->queue);
            }
            lock.lock();
            if (!started) {
                --queue.servers;
                queue.finished = true;
            }
            continue;
        }
        server->changed.wait(lock);
    }
    lock.unlock();
    std::vector<platform::Thread> threads;
    {
        const platform::MutexLock threadsLock(server->threadsMutex);
        threads.swap(server->threads);
    }
    for (platform::Thread& thread : threads) thread.Join();
}

DWORD CMessageThread::QueueId() const { return m_server ? m_server->queue->threadId : 0; }

void SetMessageThreadIdleEnd(uint32_t milliseconds) { g_idleEndMs.store(milliseconds, std::memory_order_relaxed); }

uint32_t GetMessageThreadIdleEnd() { return g_idleEndMs.load(std::memory_order_relaxed); }

bool IsMessageQueueId(DWORD id) { return (id & kQueueIdBit) != 0; }

}  // namespace platform::win

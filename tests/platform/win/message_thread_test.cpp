// Window queues whose serving thread ends while they have nothing to do and
// starts again with the next message, timer or paint request.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"
#include "platform/win/ThreadWindow.h"
#include "platform/win/Window.h"
#include "tests/support/Threads.h"

namespace {

using namespace platform::win;

constexpr UINT kMessage = WM_USER + 1;
constexpr UINT kHold = WM_USER + 2;
constexpr UINT kPayload = WM_USER + 3;

// What a handler saw: the message, its number, and the thread that ran it.
struct Seen {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t tid = 0;
    DWORD threadId = 0;
    std::string threadName;
};

// Counts the live objects of its kind, to see that payloads are freed.
struct Tracked {
    static inline std::atomic<int> live{0};
    Tracked() { ++live; }
    ~Tracked() { --live; }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
};

// Records every message of its own and whether two threads ever ran it at
// once; kHold waits for `release`.
class CRecordingWindow final : public CThreadWindow {
public:
    explicit CRecordingWindow(const std::string& name) : CThreadWindow(name) {}
    ~CRecordingWindow() override { Stop(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message < WM_USER && message != WM_TIMER && message != WM_DESTROY)
            return CWindow::WindowProc(message, wParam, lParam);
        if (m_inside.fetch_add(1) != 0) m_overlapped = true;
        if (message == kHold) {
            m_held.Set();
            release.Wait();
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back({message, wParam, lParam, platform::CurrentThreadId(), GetCurrentThreadId(),
                              platform::GetCurrentThreadName()});
        }
        m_inside.fetch_sub(1);
        return static_cast<LRESULT>(wParam + 1000);
    }

    std::vector<Seen> All() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    std::vector<Seen> Of(UINT message) const {
        std::vector<Seen> of;
        for (const Seen& s : All())
            if (s.message == message) of.push_back(s);
        return of;
    }
    size_t Count(UINT message) const { return Of(message).size(); }
    bool Overlapped() const { return m_overlapped; }
    void WaitHeld() { m_held.Wait(); }

    platform::Event release{platform::Event::Reset::Manual, false};

private:
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
    platform::Event m_held{platform::Event::Reset::Manual, false};
};

class MessageThread : public ::testing::Test {
protected:
    void SetUp() override {
        m_idleEnd = GetMessageThreadIdleEnd();
        SetMessageThreadIdleEnd(20);
    }
    void TearDown() override { SetMessageThreadIdleEnd(m_idleEnd); }

    static bool Parked(const std::string& name) { return testsupport::WaitForThreadsNamed(name, 0); }

    uint32_t m_idleEnd = 0;
};

// Posted, sent and notified messages reach a parked window in order, on a
// thread of the given name that stands for the queue's id; the thread is
// gone while the window is parked.
TEST_F(MessageThread, ParkedWindowAnswersInOrder) {
    const std::string name = "park answers";
    CRecordingWindow window(name);
    ASSERT_TRUE(window.Start());
    const HWND hwnd = window.m_hWnd;
    const DWORD queueId = GetWindowThreadProcessId(hwnd, nullptr);
    EXPECT_TRUE(IsMessageQueueId(queueId));
    std::set<uint32_t> servers;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Parked(name)) << "round " << round;
        for (const Seen& s : window.All()) {
            servers.insert(s.tid);
            EXPECT_FALSE(testsupport::ThreadExists(s.tid)) << "a parked window keeps no thread";
        }
        const WPARAM base = static_cast<WPARAM>(round * 100);
        for (WPARAM i = 0; i < 5; ++i) EXPECT_EQ(PostMessage(hwnd, kMessage, base + i, 0), 1);
        for (WPARAM i = 5; i < 10; ++i) EXPECT_EQ(SendNotifyMessage(hwnd, kMessage, base + i, 1), 1);
        EXPECT_EQ(SendMessage(hwnd, kMessage, base + 10, 2), static_cast<LRESULT>(base + 1010));
        ASSERT_TRUE(
            testsupport::PollUntil([&] { return window.Count(kMessage) == static_cast<size_t>(11 * (round + 1)); }));
    }
    // Sent messages go before posted ones: the order holds within each kind.
    std::vector<WPARAM> posted, notified;
    for (const Seen& s : window.Of(kMessage)) {
        EXPECT_EQ(s.threadName, name);
        EXPECT_EQ(s.threadId, queueId) << "GetCurrentThreadId on a serving thread is the queue's id";
        if (s.lParam == 0) posted.push_back(s.wParam);
        if (s.lParam == 1) notified.push_back(s.wParam);
    }
    for (size_t i = 1; i < notified.size(); ++i) EXPECT_LT(notified[i - 1], notified[i]);
    for (size_t i = 1; i < posted.size(); ++i) EXPECT_LT(posted[i - 1], posted[i]);
    EXPECT_FALSE(window.Overlapped());
    for (const Seen& s : window.All()) servers.insert(s.tid);
    EXPECT_GE(servers.size(), 3u) << "each round had a thread of its own";
}

// Senders of every kind race the server as it parks: nothing is lost, each
// sender's messages come in its order, and one thread at a time serves.
TEST_F(MessageThread, MessagesArrivingAsItParks) {
    SetMessageThreadIdleEnd(1);
    const std::string name = "park race";
    CRecordingWindow window(name);
    ASSERT_TRUE(window.Start());
    const HWND hwnd = window.m_hWnd;
    constexpr int kSenders = 3, kRounds = 150, kBurst = 4;
    std::barrier<> roundStart(kSenders + 1);
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            WPARAM next = 0;
            for (int round = 0; round < kRounds; ++round) {
                roundStart.arrive_and_wait();
                for (int spin = 0; spin < (round * 7 + sender * 13) % 40; ++spin) std::this_thread::yield();
                for (int i = 0; i < kBurst; ++i, ++next) {
                    LRESULT result = 0;
                    if (sender == 0) result = PostMessage(hwnd, kMessage, next, sender) != 0 ? 1000 : 0;
                    if (sender == 1) result = SendNotifyMessage(hwnd, kMessage, next, sender) != 0 ? 1000 : 0;
                    if (sender == 2) result = SendMessage(hwnd, kMessage, next, sender) - static_cast<LRESULT>(next);
                    EXPECT_EQ(result, 1000) << "sender " << sender;
                }
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        // Every tenth round starts from a parked queue for sure.
        if (round % 10 == 0) {
            EXPECT_TRUE(Parked(name));
        }
        roundStart.arrive_and_wait();
    }
    for (std::thread& t : senders) t.join();
    const size_t total = static_cast<size_t>(kSenders) * kRounds * kBurst;
    ASSERT_TRUE(testsupport::PollUntil([&] { return window.Count(kMessage) == total; }))
        << window.Count(kMessage) << " of " << total;
    std::vector<WPARAM> next(kSenders, 0);
    std::set<uint32_t> servers;
    for (const Seen& s : window.Of(kMessage)) {
        const auto sender = static_cast<size_t>(s.lParam);
        EXPECT_EQ(s.wParam, next[sender]) << "sender " << sender;
        next[sender] = s.wParam + 1;
        servers.insert(s.tid);
    }
    EXPECT_FALSE(window.Overlapped()) << "two threads served the queue at once";
    EXPECT_GE(servers.size(), static_cast<size_t>(kRounds / 10));
}

// An armed timer keeps the queue served (and fires); killed, the queue parks.
TEST_F(MessageThread, TimerKeepsItServed) {
    const std::string name = "park timer";
    CRecordingWindow window(name);
    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(Parked(name));
    // Armed from another thread: that too starts a server.
    ASSERT_NE(SetTimer(window.m_hWnd, 7, 60), 0u);
    ASSERT_TRUE(testsupport::PollUntil([&] { return window.Count(WM_TIMER) >= 4; }));
    const std::vector<Seen> ticks = window.Of(WM_TIMER);
    for (const Seen& tick : ticks) {
        EXPECT_EQ(tick.wParam, 7u);
        EXPECT_EQ(tick.tid, ticks.front().tid) << "the queue parked while its timer was armed";
    }
    EXPECT_EQ(KillTimer(window.m_hWnd, 7), 1);
    ASSERT_TRUE(Parked(name));
}

// Stop ends a parked window on a serving thread of its own name, and one
// with messages queued after handling them; payloads nobody took are freed,
// also those posted once the window is gone.
TEST_F(MessageThread, StopParkedAndBusy) {
    {
        const std::string name = "park stop";
        CRecordingWindow window(name);
        ASSERT_TRUE(window.Start());
        const HWND hwnd = window.m_hWnd;
        ASSERT_TRUE(Parked(name));
        window.Stop();
        EXPECT_EQ(IsWindow(hwnd), 0);
        ASSERT_EQ(window.Count(WM_DESTROY), 1u);
        EXPECT_EQ(window.Of(WM_DESTROY)[0].threadName, name);
        EXPECT_TRUE(Parked(name));
    }
    {
        const std::string name = "park busy stop";
        CRecordingWindow window(name);
        ASSERT_TRUE(window.Start());
        const HWND hwnd = window.m_hWnd;
        ASSERT_EQ(PostMessage(hwnd, kHold, 0, 0), 1);
        window.WaitHeld();
        for (WPARAM i = 0; i < 5; ++i)
            ASSERT_EQ(PostMessage(hwnd, kPayload, i, MakePayload(std::make_unique<Tracked>())), 1);
        EXPECT_EQ(Tracked::live.load(), 5);
        std::thread stopper([&] { window.Stop(); });
        window.release.Set();
        stopper.join();
        EXPECT_EQ(IsWindow(hwnd), 0);
        std::vector<UINT> order;
        for (const Seen& s : window.All()) order.push_back(s.message);
        EXPECT_EQ(order, (std::vector<UINT>{kHold, kPayload, kPayload, kPayload, kPayload, kPayload, WM_DESTROY}));
        EXPECT_EQ(PostMessage(hwnd, kPayload, 9, MakePayload(std::make_unique<Tracked>())), 0);
        EXPECT_EQ(Tracked::live.load(), 0);
    }
}

// When no thread can start, the messages wait in the parked queue for the
// next start; Stop of a queue no thread can serve drops it.
TEST_F(MessageThread, ThreadThatCannotStart) {
    const std::string name = "park no start";
    CRecordingWindow window(name);
    ASSERT_TRUE(window.Start());
    const HWND hwnd = window.m_hWnd;
    ASSERT_TRUE(Parked(name));
    {
        const platform::ScopedThreadStartFailure failure(1);
        EXPECT_EQ(PostMessage(hwnd, kMessage, 1, 0), 1);
    }
    EXPECT_EQ(window.Count(kMessage), 0u);
    EXPECT_EQ(PostMessage(hwnd, kMessage, 2, 0), 1);
    ASSERT_TRUE(testsupport::PollUntil([&] { return window.Count(kMessage) == 2; }));
    EXPECT_EQ(window.Of(kMessage)[0].wParam, 1u);
    EXPECT_EQ(window.Of(kMessage)[1].wParam, 2u);
    ASSERT_TRUE(Parked(name));
    {
        // The post, Stop's WM_QUIT and Stop's own try.
        const platform::ScopedThreadStartFailure failure(3);
        ASSERT_EQ(PostMessage(hwnd, kPayload, 3, MakePayload(std::make_unique<Tracked>())), 1);
        window.Stop();
        EXPECT_EQ(window.Count(kPayload), 0u);
    }
    EXPECT_EQ(IsWindow(hwnd), 0);
    EXPECT_EQ(Tracked::live.load(), 0);
}

// Queue ids lie in a range of their own, far above every thread id the
// system gives, so a queue and a thread can never be taken for each other;
// PostThreadMessage with the id reaches the parked queue.
TEST_F(MessageThread, QueueIdsAndThreadMessages) {
    const DWORD own = GetCurrentThreadId();
    EXPECT_EQ(own, platform::CurrentThreadId()) << "an ordinary thread keeps its own id";
    EXPECT_FALSE(IsMessageQueueId(own));
    EXPECT_FALSE(IsMessageQueueId(4194304u)) << "the system's largest thread id";
    const std::string name = "park ids";
    std::mutex mutex;
    std::vector<WPARAM> received;
    CMessageThread first(name), second(name);
    CMessageThread::Service service;
    service.dispatch = [&](MSG& msg) {
        if (msg.hwnd == nullptr && msg.message == kMessage) {
            const std::lock_guard<std::mutex> lock(mutex);
            received.push_back(msg.wParam);
        }
        return true;
    };
    ASSERT_TRUE(first.Start(service));
    ASSERT_TRUE(second.Start(service));
    EXPECT_TRUE(IsMessageQueueId(first.QueueId()));
    EXPECT_TRUE(IsMessageQueueId(second.QueueId()));
    EXPECT_NE(first.QueueId(), second.QueueId());
    EXPECT_GT(first.QueueId(), 4194304u);
    ASSERT_TRUE(Parked(name));
    EXPECT_EQ(PostThreadMessage(first.QueueId(), kMessage, 1, 0), 1);
    EXPECT_EQ(PostThreadMessage(second.QueueId(), kMessage, 2, 0), 1);
    ASSERT_TRUE(testsupport::PollUntil([&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return received.size() == 2;
    }));
    const DWORD firstId = first.QueueId();
    first.Stop();
    EXPECT_EQ(PostThreadMessage(firstId, kMessage, 3, 0), 0);
    second.Stop();
}

}  // namespace

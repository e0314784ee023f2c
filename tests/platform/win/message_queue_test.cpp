// Windows, thread queues and the delivery of posted, sent and notified
// messages within one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "platform/sync/Sync.h"
#include "platform/win/Window.h"
#include "tests/support/Home.h"

namespace {

using namespace wintest;

// Every test of this program runs with its per-user state (the runtime
// folder) in a temporary folder of its own.
class CPrivateHome : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(m_home.emplace("talmo-winmsg").Made()); }
    void TearDown() override { m_home.reset(); }

private:
    std::optional<testsupport::ScopedTalmoHome> m_home;
};
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new CPrivateHome);

constexpr UINT kA = WM_USER + 1;
constexpr UINT kB = WM_USER + 2;
constexpr UINT kC = WM_USER + 3;
constexpr UINT kD = WM_USER + 4;

enum class Kind { Post, Send, Notify };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Post:
            return "PostMessage";
        case Kind::Send:
            return "SendMessage";
        case Kind::Notify:
            return "SendNotifyMessage";
    }
    return "";
}

LRESULT Deliver(Kind kind, HWND hwnd, UINT message, WPARAM wParam) {
    switch (kind) {
        case Kind::Post:
            return PostMessage(hwnd, message, wParam, 0);
        case Kind::Send:
            return SendMessage(hwnd, message, wParam, 0);
        case Kind::Notify:
            return SendNotifyMessage(hwnd, message, wParam, 0);
    }
    return 0;
}

// Where and when a message is handled: always on the window's thread;
// handled before the call returns only for a send, and for a notification
// on the window's own thread; the call returns the handler's answer (send)
// or TRUE.
TEST(MessageDelivery, ThreadAndTimeOfHandling) {
    struct Case {
        Kind kind;
        bool fromOtherThread;
        bool handledOnReturn;
        LRESULT returned;
    };
    const Case cases[] = {
        {Kind::Post, false, false, 1}, {Kind::Send, false, true, 1007}, {Kind::Notify, false, true, 1},
        {Kind::Post, true, false, 1},  {Kind::Send, true, true, 1007},  {Kind::Notify, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + (c.fromOtherThread ? " from another thread" : " from its thread"));
        CLog log;
        CLoopThread owner;
        CTestWindow window(&log);
        owner.Call([&] { ASSERT_TRUE(window.Create()); });
        LRESULT returned = 0;
        size_t handledOnReturn = 0;
        platform::Event release(platform::Event::Reset::Manual);
        if (c.fromOtherThread) {
            // The owner is held busy, except for a send, which needs it.
            if (c.kind != Kind::Send) owner.HoldUntil(release);
            returned = Deliver(c.kind, window.m_hWnd, kA, 7);
            handledOnReturn = log.Records().size();
            release.Set();
        } else {
            owner.Call([&] {
                returned = Deliver(c.kind, window.m_hWnd, kA, 7);
                handledOnReturn = log.Records().size();
            });
        }
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(handledOnReturn, c.handledOnReturn ? 1u : 0u);
        ASSERT_TRUE(log.WaitForCount(1));
        const std::vector<Record> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].thread, owner.Id());
        EXPECT_EQ(records[0].wParam, 7u);
        owner.Call([&] { window.DestroyWindow(); });
    }
}

// The order in which a thread's queue hands out what reached it.
TEST(MessageDelivery, OrderOfHandling) {
    struct Step {
        Kind kind;
        UINT message;
    };
    struct Case {
        const char* what;
        bool fromOtherThread;
        std::vector<Step> steps;
        std::vector<UINT> order;
    };
    const Case cases[] = {
        {"posted messages keep their order",
         true,
         {{Kind::Post, kA}, {Kind::Post, kB}, {Kind::Post, kC}},
         {kA, kB, kC}},
        {"notifications from another thread come before posted messages",
         true,
         {{Kind::Post, kA}, {Kind::Notify, kB}, {Kind::Post, kC}, {Kind::Notify, kD}},
         {kB, kD, kA, kC}},
        {"on its own thread notifications and sends run at once, posts later",
         false,
         {{Kind::Post, kA}, {Kind::Notify, kB}, {Kind::Send, kC}, {Kind::Post, kD}},
         {kB, kC, kA, kD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLog log;
        CLoopThread owner;
        CTestWindow window(&log);
        owner.Call([&] { ASSERT_TRUE(window.Create()); });
        auto run = [&] {
            for (const Step& step : c.steps) Deliver(step.kind, window.m_hWnd, step.message, 0);
        };
        platform::Event release(platform::Event::Reset::Manual);
        if (c.fromOtherThread) {
            owner.HoldUntil(release);
            run();
            release.Set();
        } else {
            owner.Call(run);
        }
        ASSERT_TRUE(log.WaitForCount(c.order.size()));
        owner.Call([] {});  // nothing else is on its way
        EXPECT_EQ(log.Messages(), c.order);
        owner.Call([&] { window.DestroyWindow(); });
    }
}

// A thread waiting for its own send handles what is sent to it, so two
// threads sending to each other at the same moment both finish.
TEST(MessageDelivery, TwoThreadsSendingToEachOtherFinish) {
    CLoopThread first;
    CLoopThread second;
    CTestWindow one;
    CTestWindow two;
    first.Call([&] { ASSERT_TRUE(one.Create()); });
    second.Call([&] { ASSERT_TRUE(two.Create()); });
    constexpr int kRounds = 2000;
    // Both start together; once done, each goes back to its message loop.
    std::latch together(2);
    std::promise<LRESULT> fromFirst;
    std::promise<LRESULT> fromSecond;
    first.Async([&] {
        LRESULT sum = 0;
        together.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            sum += SendMessage(two.m_hWnd, kA, 1, 0);
        }
        fromFirst.set_value(sum);
    });
    second.Async([&] {
        LRESULT sum = 0;
        together.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            sum += SendMessage(one.m_hWnd, kB, 2, 0);
        }
        fromSecond.set_value(sum);
    });
    auto first_result = fromFirst.get_future();
    auto second_result = fromSecond.get_future();
    ASSERT_EQ(first_result.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    ASSERT_EQ(second_result.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "deadlock";
    EXPECT_EQ(first_result.get(), kRounds * 1001);
    EXPECT_EQ(second_result.get(), kRounds * 1002);
    first.Call([&] { one.DestroyWindow(); });
    second.Call([&] { two.DestroyWindow(); });
}

// A handler that sends back to the window of the thread waiting for it.
TEST(MessageDelivery, HandlerSendingBackToItsCallerFinishes) {
    CLog log;
    CLoopThread callerThread;
    CLoopThread calleeThread;
    CTestWindow caller(&log);
    CTestWindow callee(&log);
    callerThread.Call([&] { ASSERT_TRUE(caller.Create()); });
    calleeThread.Call([&] { ASSERT_TRUE(callee.Create()); });
    callee.handler = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != kA) return 0;
        // Twice, and nested: the caller's answer sends to us again.
        return SendMessage(caller.m_hWnd, kB, wParam, 0) + 1;
    };
    caller.handler = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == kB) return SendMessage(callee.m_hWnd, kC, wParam, 0) * 10;
        return 0;
    };
    LRESULT result = 0;
    callerThread.Call([&] { result = SendMessage(callee.m_hWnd, kA, 4, 0); });
    // kC is answered 0 by the callee, kB 0 * 10 by the caller, kA 0 + 1.
    EXPECT_EQ(result, 1);
    const std::vector<Record> records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, kA);
    EXPECT_EQ(records[0].thread, calleeThread.Id());
    EXPECT_EQ(records[1].message, kB);
    EXPECT_EQ(records[1].thread, callerThread.Id());
    EXPECT_EQ(records[2].message, kC);
    EXPECT_EQ(records[2].thread, calleeThread.Id());
    callerThread.Call([&] { caller.DestroyWindow(); });
    calleeThread.Call([&] { callee.DestroyWindow(); });
}

// A handle that never existed, or whose window is gone, is refused by every
// call, and never reaches a window that took over its slot.
TEST(MessageDelivery, DeadAndUnknownHandlesAreRefused) {
    CLog log;
    CTestWindow gone(&log);
    ASSERT_TRUE(gone.Create());
    const HWND stale = gone.m_hWnd;
    ASSERT_TRUE(gone.DestroyWindow());
    EXPECT_EQ(gone.m_hWnd, nullptr);
    // Windows made until the old slot is used again.
    std::vector<std::unique_ptr<CTestWindow>> windows;
    HWND reused = nullptr;
    for (int i = 0; i < 0x10000 && reused == nullptr; ++i) {
        windows.push_back(std::make_unique<CTestWindow>(&log));
        ASSERT_TRUE(windows.back()->Create());
        if ((HwndValue(windows.back()->m_hWnd) & 0xFFFF) == (HwndValue(stale) & 0xFFFF))
            reused = windows.back()->m_hWnd;
    }
    ASSERT_NE(reused, nullptr);
    EXPECT_NE(reused, stale);

    const uint64_t pid = static_cast<uint64_t>(::getpid());
    const struct {
        const char* what;
        HWND hwnd;
    } cases[] = {
        {"null", nullptr},
        {"destroyed, slot reused", stale},
        {"never created", HwndFromValue(pid << 32 | 0x7777FFF0)},
        {"small number", HwndFromValue(0x1234)},
        {"no such process", HwndFromValue(uint64_t{0x7FFFFFF0} << 32 | 0x10001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsWindow(c.hwnd), 0);
        if (c.hwnd != nullptr) {
            EXPECT_EQ(PostMessage(c.hwnd, kA, 0, 0), 0);  // null posts to the thread
        }
        EXPECT_EQ(SendMessage(c.hwnd, kA, 0, 0), 0);
        EXPECT_EQ(SendNotifyMessage(c.hwnd, kA, 0, 0), 0);
        EXPECT_EQ(DestroyWindow(c.hwnd), 0);
        if (c.hwnd != nullptr) {
            EXPECT_EQ(SetTimer(c.hwnd, 1, 100), 0u);
            EXPECT_EQ(KillTimer(c.hwnd, 1), 0);
        }
        EXPECT_EQ(PostInputMessage(c.hwnd, kA, 0, 0), 0);
        EXPECT_EQ(InvalidateWindow(c.hwnd), 0);
        DWORD process = 1;
        EXPECT_EQ(GetWindowThreadProcessId(c.hwnd, &process), 0u);
    }
    Pump();
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(PostThreadMessage(0, kA, 0, 0), 0);
    for (auto& window : windows) window->DestroyWindow();
}

TEST(MessageDelivery, WindowsOfEndedThreadsAreGone) {
    CTestWindow window;
    {
        CLoopThread owner;
        owner.Call([&] { ASSERT_TRUE(window.Create()); });
        EXPECT_EQ(GetWindowThreadProcessId(window.m_hWnd, nullptr), owner.Id());
    }
    EXPECT_EQ(IsWindow(window.m_hWnd), 0);
    EXPECT_EQ(SendMessage(window.m_hWnd, kA, 0, 0), 0);
    EXPECT_EQ(PostMessage(window.m_hWnd, kA, 0, 0), 0);
}

// A window that sends to itself from a handler of a message sent by another
// thread, and one destroyed while another thread waits for its answer.
TEST(MessageDelivery, SenderWaitingForADestroyedWindowGetsZero) {
    CLoopThread owner;
    CTestWindow window;
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    platform::Event release(platform::Event::Reset::Manual);
    platform::Event held(platform::Event::Reset::Manual);
    owner.Async([&] {
        held.Set();
        release.Wait();
        window.DestroyWindow();  // the send below is queued by now
    });
    ASSERT_TRUE(held.Wait(60000));
    std::promise<LRESULT> answer;
    const HWND hwnd = window.m_hWnd;
    std::thread sender([&] { answer.set_value(SendMessage(hwnd, kA, 1, 0)); });
    // The sender queues its message and waits; the owner then destroys the
    // window. Whether the send arrived before or after, the answer is 0.
    release.Set();
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), 0);
    sender.join();
    owner.Call([] {});  // done with the window object
}

TEST(MessageDelivery, QuitEndsGetMessageAfterThePostedMessages) {
    CLog log;
    CTestWindow window(&log);
    ASSERT_TRUE(window.Create());
    PostMessage(window.m_hWnd, kA, 0, 0);
    PostQuitMessage(5);
    PostMessage(window.m_hWnd, kB, 0, 0);
    MSG msg;
    std::vector<UINT> seen;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        seen.push_back(msg.message);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(seen, (std::vector<UINT>{kA, kB}));
    EXPECT_EQ(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE), 0);  // quit is taken once
    window.DestroyWindow();
}

TEST(MessageDelivery, FiltersAndPeekWithoutRemoving) {
    CLog log;
    CTestWindow one(&log);
    CTestWindow two(&log);
    ASSERT_TRUE(one.Create());
    ASSERT_TRUE(two.Create());
    PostMessage(one.m_hWnd, kA, 1, 0);
    PostMessage(two.m_hWnd, kB, 2, 0);
    PostMessage(one.m_hWnd, WM_APP + 5, 3, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, two.m_hWnd, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, kB);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_EQ(GetMessage(&msg, two.m_hWnd, 0, 0), 1);
    EXPECT_EQ(msg.message, kB);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kA);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A filter window of another thread, or none at all, is an error.
    CLoopThread other;
    CTestWindow foreign;
    other.Call([&] { ASSERT_TRUE(foreign.Create()); });
    const HWND foreignHwnd = foreign.m_hWnd;
    EXPECT_EQ(GetMessage(&msg, foreignHwnd, 0, 0), -1);
    other.Call([&] { foreign.DestroyWindow(); });
    EXPECT_EQ(GetMessage(&msg, foreignHwnd, 0, 0), -1);
    one.DestroyWindow();
    two.DestroyWindow();
}

TEST(MessageDelivery, ThreadMessagesAndCopyDataMustBeSent) {
    CLoopThread owner;
    CLog log;
    CTestWindow window(&log);
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    // WM_COPYDATA points into the sender's memory: it can only be sent.
    char text[] = "PING";
    COPYDATASTRUCT copy{3, sizeof text, text};
    const LPARAM lParam = reinterpret_cast<LPARAM>(&copy);
    EXPECT_EQ(PostMessage(window.m_hWnd, WM_COPYDATA, 0, lParam), 0);
    EXPECT_EQ(SendNotifyMessage(window.m_hWnd, WM_COPYDATA, 0, lParam), 0);
    EXPECT_EQ(PostThreadMessage(owner.Id(), WM_COPYDATA, 0, lParam), 0);
    std::string received;
    window.handler = [&](UINT message, WPARAM, LPARAM l) -> LRESULT {
        if (message != WM_COPYDATA) return 0;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        received.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
        return static_cast<LRESULT>(data->dwData);
    };
    EXPECT_EQ(SendMessage(window.m_hWnd, WM_COPYDATA, 0, lParam), 3);
    EXPECT_EQ(received, "PING");
    owner.Call([&] { window.DestroyWindow(); });
}

TEST(MessageDelivery, DestroyingDropsQueuedMessagesAndSendsDestroyMessages) {
    struct CDestroyWatch : CWindow {
        std::vector<UINT> seen;
        bool postNcDestroy = false;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            seen.push_back(message);
            if (message == WM_DESTROY) PostMessage(m_hWnd, kB, 0, 0);  // dropped too
            return CWindow::WindowProc(message, wParam, lParam);
        }
        void PostNcDestroy() override { postNcDestroy = true; }
    } window;
    ASSERT_TRUE(window.Create());
    const HWND hwnd = window.m_hWnd;
    PostMessage(hwnd, kA, 0, 0);
    InvalidateWindow(hwnd);
    PostInputMessage(hwnd, kC, 0, 0);
    // WM_CLOSE's default destroys the window.
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(window.seen, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_TRUE(window.postNcDestroy);
    EXPECT_EQ(window.m_hWnd, nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(window.DestroyWindow());
    // Only the owner thread destroys a window.
    CWindow other;
    ASSERT_TRUE(other.Create());
    std::thread([&] { EXPECT_EQ(DestroyWindow(other.m_hWnd), 0); }).join();
    EXPECT_TRUE(IsWindow(other.m_hWnd));
    EXPECT_TRUE(other.DestroyWindow());
}

TEST(MessageDelivery, CreateRefusedByItsCreateHandler) {
    struct CRefusing : CWindow {
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            return message == WM_CREATE ? -1 : CWindow::WindowProc(message, wParam, lParam);
        }
    } window;
    EXPECT_FALSE(window.Create());
    EXPECT_EQ(window.m_hWnd, nullptr);
    CWindow twice;
    ASSERT_TRUE(twice.Create());
    EXPECT_FALSE(twice.Create());
    twice.DestroyWindow();
}

// Input and paint requests from a display back end fit in between the
// posted messages and the timers.
TEST(MessageDelivery, BackEndInputAndPaint) {
    struct CBackEnd : IWindowBackEnd {
        std::vector<HWND> created, destroyed;
        void OnWindowCreated(HWND hwnd) override { created.push_back(hwnd); }
        void OnWindowDestroyed(HWND hwnd) override { destroyed.push_back(hwnd); }
    } backEnd;
    SetWindowBackEnd(&backEnd);
    CLog log;
    CTestWindow window(&log);
    ASSERT_TRUE(window.Create());
    InvalidateWindow(window.m_hWnd);
    InvalidateWindow(window.m_hWnd);  // one WM_PAINT for both
    PostInputMessage(window.m_hWnd, kC, 0, 0);
    PostMessage(window.m_hWnd, kA, 0, 0);
    PostQuitMessage(0);
    MSG msg;
    std::vector<UINT> seen;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) seen.push_back(msg.message);
    EXPECT_EQ(seen, (std::vector<UINT>{kA, kC, WM_QUIT, WM_PAINT}));
    const HWND hwnd = window.m_hWnd;
    window.DestroyWindow();
    SetWindowBackEnd(nullptr);
    EXPECT_EQ(backEnd.created, std::vector<HWND>{hwnd});
    EXPECT_EQ(backEnd.destroyed, std::vector<HWND>{hwnd});
}

TEST(MessageDelivery, BroadcastReachesEveryWindowOfTheProcess) {
    CLog log;
    CLoopThread owner;
    CTestWindow here(&log);
    CTestWindow there(&log);
    ASSERT_TRUE(here.Create());
    owner.Call([&] { ASSERT_TRUE(there.Create()); });
    EXPECT_EQ(SendNotifyMessage(HWND_BROADCAST, kA, 1, 0), 1);
    EXPECT_EQ(PostMessage(HWND_BROADCAST, kB, 2, 0), 1);
    Pump();
    ASSERT_TRUE(log.WaitForCount(4));
    owner.Call([] {});
    int atHere = 0;
    int atThere = 0;
    for (const Record& r : log.Records()) (r.hwnd == here.m_hWnd ? atHere : atThere)++;
    EXPECT_EQ(atHere, 2);
    EXPECT_EQ(atThere, 2);
    // A payload or WM_COPYDATA cannot go to many windows.
    EXPECT_EQ(PostMessage(HWND_BROADCAST, kA, 0, MakePayload(std::make_unique<int>(1))), 0);
    COPYDATASTRUCT copy{};
    EXPECT_EQ(SendMessage(HWND_BROADCAST, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 0);
    here.DestroyWindow();
    owner.Call([&] { there.DestroyWindow(); });
}

// ---- Payloads ----

struct CCounted {
    static std::atomic<int> alive;
    explicit CCounted(int v) : value(v) { ++alive; }
    ~CCounted() { --alive; }
    int value;
};
std::atomic<int> CCounted::alive{0};

class Payloads : public ::testing::Test {
protected:
    void SetUp() override { CCounted::alive = 0; }
    static MessagePayload Make(int value) { return MakePayload(std::make_unique<CCounted>(value)); }
};

TEST_F(Payloads, PostedToAWindowDestroyedBeforeItIsReadIsFreed) {
    CLoopThread owner;
    CTestWindow window;
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    const HWND hwnd = window.m_hWnd;
    platform::Event release(platform::Event::Reset::Manual);
    owner.HoldUntil(release);
    owner.Async([&] { window.DestroyWindow(); });
    ASSERT_TRUE(PostMessage(hwnd, kA, 0, Make(1)));
    ASSERT_TRUE(SendNotifyMessage(hwnd, kB, 0, Make(2)));
    EXPECT_EQ(CCounted::alive, 2);
    // The notification is handled first (and freed after its handler); the
    // posted one is behind the destruction.
    release.Set();
    owner.Call([] {});
    EXPECT_EQ(CCounted::alive, 0);
    // To the dead handle: refused, and freed at once.
    EXPECT_EQ(PostMessage(hwnd, kA, 0, Make(3)), 0);
    EXPECT_EQ(SendNotifyMessage(hwnd, kA, 0, Make(4)), 0);
    EXPECT_EQ(SendMessage(hwnd, kA, 0, Make(5)), 0);
    EXPECT_EQ(CCounted::alive, 0);
}

TEST_F(Payloads, QueuedWhenTheOwnerThreadEndsIsFreed) {
    CTestWindow window;
    platform::Event created(platform::Event::Reset::Manual);
    platform::Event release(platform::Event::Reset::Manual);
    DWORD thread = 0;
    // A thread that makes a window and ends without reading its queue.
    std::thread owner([&] {
        thread = GetCurrentThreadId();
        EXPECT_TRUE(window.Create());
        created.Set();
        release.Wait();
    });
    ASSERT_TRUE(created.Wait(60000));
    ASSERT_TRUE(PostMessage(window.m_hWnd, kA, 0, Make(1)));
    ASSERT_TRUE(PostThreadMessage(thread, kB, 0, Make(2)));
    ASSERT_TRUE(SendNotifyMessage(window.m_hWnd, kC, 0, Make(3)));
    EXPECT_EQ(CCounted::alive, 3);
    release.Set();
    owner.join();
    EXPECT_EQ(CCounted::alive, 0);
    EXPECT_EQ(PostThreadMessage(thread, kB, 0, Make(4)), 0);
    EXPECT_EQ(CCounted::alive, 0);
}

// Posters race the window's destruction: every payload is freed once,
// whether it was handled, dropped with the window or refused.
TEST_F(Payloads, PostersRacingTheDestructionLeaveNothing) {
    CLoopThread owner;
    CTestWindow window;
    std::atomic<int> handled{0};
    window.handler = [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message != kA && message != kB) return 0;
        if (++handled == 500) window.DestroyWindow();
        if (handled % 2 == 0) TakeMessagePayload<CCounted>(lParam);  // taken and dropped here
        return 0;
    };
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    const HWND hwnd = window.m_hWnd;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                if (t % 2 == 0)
                    PostMessage(hwnd, kA, 0, Make(i));
                else
                    SendNotifyMessage(hwnd, kB, 0, Make(i));
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    owner.Call([] {});
    EXPECT_EQ(handled.load(), 500);  // nothing reaches it once destroyed
    EXPECT_EQ(CCounted::alive, 0);
}

TEST_F(Payloads, TakenByTheHandlerOrFreedAfterIt) {
    CTestWindow window;
    std::unique_ptr<CCounted> kept;
    window.handler = [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == kA) {
            kept = TakeMessagePayload<CCounted>(lParam);
            EXPECT_EQ(TakeMessagePayload<CCounted>(lParam), nullptr);  // taken once
        }
        if (message == kB) {
            EXPECT_EQ(TakeMessagePayload<std::string>(lParam), nullptr);  // not a string
        }
        if (message == kC) {
            EXPECT_EQ(reinterpret_cast<CCounted*>(lParam)->value, 3);
        }
        return 0;
    };
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(PostMessage(window.m_hWnd, kA, 0, Make(1)));
    ASSERT_TRUE(PostMessage(window.m_hWnd, kB, 0, Make(2)));
    EXPECT_EQ(Pump(), 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->value, 1);
    EXPECT_EQ(CCounted::alive, 1);
    kept.reset();
    // Same thread: sent and notified payloads are handled at once.
    SendMessage(window.m_hWnd, kC, 0, Make(3));
    SendNotifyMessage(window.m_hWnd, kC, 0, Make(3));
    EXPECT_EQ(CCounted::alive, 0);
    // Taken from the queue but never dispatched: freed with the MSG.
    ASSERT_TRUE(PostMessage(window.m_hWnd, kB, 0, Make(4)));
    {
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(CCounted::alive, 1);
    }
    EXPECT_EQ(CCounted::alive, 0);
    // Destroyed with it still queued.
    ASSERT_TRUE(PostMessage(window.m_hWnd, kA, 0, Make(5)));
    window.DestroyWindow();
    EXPECT_EQ(CCounted::alive, 0);
}

TEST_F(Payloads, SentAcrossThreadsAndTaken) {
    CLoopThread owner;
    CTestWindow window;
    int value = 0;
    window.handler = [&](UINT, WPARAM, LPARAM lParam) -> LRESULT {
        if (auto p = TakeMessagePayload<CCounted>(lParam)) value = p->value;
        return 9;
    };
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    EXPECT_EQ(SendMessage(window.m_hWnd, kA, 0, Make(7)), 9);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(CCounted::alive, 0);
    owner.Call([&] { window.DestroyWindow(); });
}

// ---- Modal loops ----

TEST(ModalLoops, NestedLoopEndedByItsHandler) {
    CLog log;
    CTestWindow window(&log);
    ModalLoop dialog;
    int result = 0;
    std::vector<UINT> afterwards;
    window.handler = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == kA) {
            // A dialog's loop inside a handler; the outer loop's messages
            // are handled in it.
            PostMessage(window.m_hWnd, kB, 0, 0);
            PostMessage(window.m_hWnd, kC, 0, 0);
            result = dialog.Run();
            afterwards = log.Messages();
        }
        if (message == kC) {
            EXPECT_TRUE(dialog.IsRunning());
            dialog.End(static_cast<int>(wParam) + 40);
        }
        return 0;
    };
    ASSERT_TRUE(window.Create());
    PostMessage(window.m_hWnd, kA, 0, 0);
    PostMessage(window.m_hWnd, kD, 0, 0);
    Pump();
    EXPECT_EQ(result, 40);
    EXPECT_FALSE(dialog.IsRunning());
    // kD, queued before the dialog started, was handled inside its loop.
    EXPECT_EQ(afterwards, (std::vector<UINT>{kA, kD, kB, kC}));
    window.DestroyWindow();
}

TEST(ModalLoops, EndedFromAnotherThreadWithTheLockReleasedMeanwhile) {
    platform::RecursiveMutex frameworkLock;
    struct CReleaseLock : IModalLoopHook {
        explicit CReleaseLock(platform::RecursiveMutex& m) : mutex(m) {}
        // Released on entry and taken again on leaving: calls that clang
        // cannot pair.
        void OnEnterModalLoop() override NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
        void OnLeaveModalLoop() override NO_THREAD_SAFETY_ANALYSIS { mutex.Lock(); }
        platform::RecursiveMutex& mutex;
    } release(frameworkLock);
    CLoopThread gui;
    ModalLoop dialog;
    std::promise<int> result;
    gui.Async([&] {
        frameworkLock.Lock();
        const int r = dialog.Run(&release);
        EXPECT_TRUE(frameworkLock.IsHeldByCurrentThread());
        frameworkLock.Unlock();
        result.set_value(r);
    });
    // Another thread gets the lock while the dialog runs, and ends it.
    std::thread worker([&] {
        frameworkLock.Lock();
        dialog.End(2);
        frameworkLock.Unlock();
    });
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), 2);
    worker.join();
}

TEST(ModalLoops, QuitEndsTheLoopAndStaysForTheOuterOne) {
    ModalLoop dialog;
    PostQuitMessage(3);
    EXPECT_EQ(dialog.Run(), -1);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace

// Window timers on a fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "WindowTestSupport.h"
#include "platform/time/Clock.h"
#include "platform/win/Window.h"

namespace {

using namespace wintest;

// Fixture with one window whose timers run on a fake clock, so a timer falls due only when a test
// calls Advance. The member order matters: m_scoped takes m_clock and m_window takes the address
// of m_log, so the clock and the log are built first and destroyed last.
class WindowTimers : public ::testing::Test {
protected:
    WindowTimers() : m_scoped(m_clock) {}
    void SetUp() override { ASSERT_TRUE(m_window.Create()); }
    void TearDown() override {
        m_window.DestroyWindow();
        // A thread timer has no window, so destroying m_window does not end it. The id is still 0
        // in tests that set none.
        KillTimer(nullptr, m_threadTimer);
        Pump();
    }

    // The timer ids handed out by the queue now, dispatching them.
    std::vector<WPARAM> Fired() {
        std::vector<WPARAM> ids;
        MSG msg;
        // The fake clock stands still in this loop, so a repeating timer that was just handed out
        // is not due again and the loop ends. DispatchMessage runs the window's handler, which may
        // kill timers while the queue is being drained.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
            DispatchMessage(&msg);
        }
        return ids;
    }
    void Advance(uint32_t ms) { m_clock.Advance(ms); }

    platform::FakeTickSource m_clock{1000};
    platform::ScopedTickSource m_scoped;
    CLog m_log;
    CTestWindow m_window{&m_log};
    UINT_PTR m_threadTimer = 0;
};

TEST_F(WindowTimers, DueAfterTheirIntervalById) {
    EXPECT_EQ(m_window.SetTimer(5, 100), 5u);
    EXPECT_EQ(m_window.SetTimer(9, 250), 9u);
    Advance(99);
    EXPECT_TRUE(Fired().empty());
    Advance(1);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{5});
    EXPECT_TRUE(Fired().empty());
    Advance(150);  // 250: both due
    // Timer 5 was handed out at 100 and has been due again since 200; timer 9 is due at 250 for
    // the first time.
    EXPECT_EQ(Fired(), (std::vector<WPARAM>{5, 9}));
    const std::vector<Record> records = m_log.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const Record& r : records) {
        EXPECT_EQ(r.message, WM_TIMER);
        EXPECT_EQ(r.hwnd, m_window.m_hWnd);
    }
}

// Missed intervals fold into one WM_TIMER; the next is one interval after
// it was handed out.
TEST_F(WindowTimers, CoalescedNeverTwoPendingForOneId) {
    m_window.SetTimer(1, 100);
    // Ten intervals pass but one message comes out. It is taken at 1000, so the next is due at
    // 1100.
    Advance(1000);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
    Advance(99);
    EXPECT_TRUE(Fired().empty());
    Advance(1);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
    // Looked at without taking it, it stays one message.
    Advance(500);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
}

TEST_F(WindowTimers, SettingAgainRearmsInsteadOfDoubling) {
    m_window.SetTimer(3, 100);
    Advance(60);
    // Set at 60, so due at 160 and no longer at 100. The check at 120 would catch the old due
    // time.
    m_window.SetTimer(3, 100);  // due 100 from now
    Advance(60);
    EXPECT_TRUE(Fired().empty());
    Advance(40);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{3});
    // Replaces the repeat that was due at 260; the next message comes at 160 + 500 = 660.
    m_window.SetTimer(3, 500);  // a new interval
    Advance(100);
    EXPECT_TRUE(Fired().empty());
    Advance(400);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{3});
}

TEST_F(WindowTimers, KilledInsideItsHandler) {
    int handled = 0;
    m_window.handler = [&](UINT message, WPARAM id, LPARAM) -> LRESULT {
        if (message == WM_TIMER) {
            ++handled;
            // The first kill finds the timer even though its message is being handled. Timer 8,
            // due at the same moment, must still arrive after 7 is gone.
            EXPECT_EQ(m_window.KillTimer(id), 1);
            EXPECT_EQ(m_window.KillTimer(id), 0);  // gone already
        }
        return 0;
    };
    m_window.SetTimer(7, 50);
    m_window.SetTimer(8, 50);
    Advance(50);
    EXPECT_EQ(Fired(), (std::vector<WPARAM>{7, 8}));
    Advance(10000);
    EXPECT_TRUE(Fired().empty());
    EXPECT_EQ(handled, 2);
}

TEST_F(WindowTimers, DestroyedWindowWithTimersPending) {
    CTestWindow doomed(&m_log);
    ASSERT_TRUE(doomed.Create());
    // Kept so the calls below can use the handle after its window is destroyed.
    const HWND hwnd = doomed.m_hWnd;
    doomed.SetTimer(1, 100);
    doomed.SetTimer(2, 100);
    m_window.SetTimer(1, 100);
    Advance(300);  // all due, none taken yet
    doomed.DestroyWindow();
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
    const std::vector<Record> records = m_log.Records();
    ASSERT_EQ(records.size(), 1u);
    // Both windows used id 1, so only the handle in the record tells whose timer fired.
    EXPECT_EQ(records[0].hwnd, m_window.m_hWnd);
    EXPECT_EQ(KillTimer(hwnd, 1), 0);
    EXPECT_EQ(SetTimer(hwnd, 1, 100), 0u);
    // A window that takes over the slot starts without them.
    CTestWindow next(&m_log);
    ASSERT_TRUE(next.Create());
    Advance(1000);
    Fired();
    // The timer of m_window is still running and adds records of its own, so the check goes by
    // handle and does not expect an empty log.
    for (const Record& r : m_log.Records()) EXPECT_NE(r.hwnd, next.m_hWnd);
    next.DestroyWindow();
}

TEST_F(WindowTimers, IntervalsAreClampedAndTicksWrap) {
    // 16 ticks before the 32-bit counter wraps. Timer 2 is due at 0xFFFFFFF0 + 100, which wraps to
    // 0x54; a plain "now >= due" would take it as due at once.
    m_clock.Set(0xFFFFFFF0u);
    // An interval of 0 is raised to 10: nothing comes after 9, and the message is there after 10.
    m_window.SetTimer(1, 0);  // the shortest interval
    m_window.SetTimer(2, 100);
    Advance(9);
    EXPECT_TRUE(Fired().empty());
    Advance(1);
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
    Advance(89);  // past the wrap of the 32-bit tick
    EXPECT_EQ(Fired(), std::vector<WPARAM>{1});
    Advance(1);
    // Timer 1 was last handed out at 99 and is next due at 109, so at 100 only timer 2 comes.
    EXPECT_EQ(Fired(), std::vector<WPARAM>{2});
}

TEST_F(WindowTimers, ThreadTimersGetIdsOfTheirOwn) {
    // Kept in the member so that TearDown kills it even when an ASSERT leaves the test early.
    m_threadTimer = SetTimer(nullptr, 0, 100);
    const UINT_PTR second = SetTimer(nullptr, 0, 100);
    ASSERT_NE(m_threadTimer, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(m_threadTimer, second);
    EXPECT_EQ(KillTimer(nullptr, second), 1);
    Advance(100);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, m_threadTimer);
    // The killed timer was due at the same time, so a message left over from it would show up
    // here.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A timer set from another thread runs on the window's thread, and wakes
// its GetMessage (on the real clock here).
TEST(WindowTimersRealClock, SetFromAnotherThreadWakesTheOwner) {
    CLog log;
    CLoopThread owner;
    CTestWindow window(&log);
    // A window belongs to the thread that creates it, so it is both created and destroyed through
    // owner.Call.
    owner.Call([&] { ASSERT_TRUE(window.Create()); });
    window.handler = [&](UINT message, WPARAM id, LPARAM) -> LRESULT {
        // Ends the timer on its first message; otherwise it would repeat every 20 ms until the
        // window is destroyed.
        if (message == WM_TIMER) KillTimer(window.m_hWnd, id);
        return 0;
    };
    EXPECT_EQ(SetTimer(window.m_hWnd, 4, 20), 4u);
    ASSERT_TRUE(log.WaitForCount(1));
    const std::vector<Record> records = log.Records();
    EXPECT_EQ(records[0].thread, owner.Id());
    EXPECT_EQ(records[0].wParam, 4u);
    owner.Call([&] { window.DestroyWindow(); });
}

}  // namespace

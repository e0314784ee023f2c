// Posted window messages per second from one thread to a window of another,
// beside a plain queue of a std::mutex and a std::condition_variable on the
// same machine. Each iteration posts a batch and waits until the receiving
// thread has handled all of it.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/win/Window.h"

namespace {

using namespace platform::win;

constexpr int kBatch = 1000;
constexpr UINT kWork = WM_USER + 1;
constexpr UINT kBatchEnd = WM_USER + 2;

// Counts what it gets; the batch end wakes the poster.
class CCounter : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kWork) {
            m_sum += wParam;
            return 0;
        }
        if (message == kBatchEnd) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_batches;
            }
            m_cv.notify_one();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void WaitForBatches(int64_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_batches >= count; });
    }
    uint64_t m_sum = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int64_t m_batches = 0;
};

void BM_PostMessageBetweenThreads(benchmark::State& state) {
    CCounter window;
    std::promise<void> created;
    std::thread receiver([&] {
        window.Create();
        created.set_value();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
        window.DestroyWindow();
    });
    created.get_future().wait();
    const HWND hwnd = window.m_hWnd;
    int64_t batches = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) PostMessage(hwnd, kWork, 1, 0);
        PostMessage(hwnd, kBatchEnd, 0, 0);
        window.WaitForBatches(++batches);
    }
    PostThreadMessage(GetWindowThreadProcessId(hwnd, nullptr), WM_QUIT, 0, 0);
    // WM_QUIT as a posted thread message ends GetMessage the same way.
    receiver.join();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostMessageBetweenThreads)->UseRealTime();

// The plain queue: what a hand-written hand-over between two threads costs.
struct Item {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CPlainQueue {
public:
    void Put(const Item& item) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(item);
        }
        m_cv.notify_one();
    }
    Item Take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_items.empty(); });
        const Item item = m_items.front();
        m_items.pop_front();
        return item;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_items;
};

void BM_PlainQueueBetweenThreads(benchmark::State& state) {
    CPlainQueue queue;
    std::mutex mutex;
    std::condition_variable cv;
    int64_t done = 0;
    uint64_t sum = 0;
    std::thread receiver([&] {
        for (;;) {
            const Item item = queue.Take();
            if (item.message == kWork) {
                sum += item.wParam;
            } else if (item.message == kBatchEnd) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++done;
                }
                cv.notify_one();
            } else {
                return;
            }
        }
    });
    int64_t batches = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) queue.Put({kWork, 1, 0});
        queue.Put({kBatchEnd, 0, 0});
        ++batches;
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return done >= batches; });
    }
    queue.Put({WM_QUIT, 0, 0});
    receiver.join();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainQueueBetweenThreads)->UseRealTime();

}  // namespace

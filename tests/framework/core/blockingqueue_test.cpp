#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

using Queue = Tav::CBlockingQueue<int>;

namespace {
constexpr uint32_t kInfinite = platform::kInfinite;
}

TEST(CEventList, KeepsFirstInFirstOut) {
    CEventList<std::string> list;
    EXPECT_TRUE(list.IsEmpty());
    list.Append("a");
    list.Append("b");
    list.Append("c");
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.Head(), "a");
    list.RemoveHead();
    EXPECT_EQ(list.Head(), "b");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    list.RemoveHead();  // on an empty list: nothing
    list.Append("d");
    EXPECT_EQ(list.Head(), "d");
}

TEST(BlockingQueue, UninitialisedQueueAnswersFour) {
    Queue queue;
    int item = 7;
    EXPECT_EQ(queue.Put(1), 4u);
    EXPECT_EQ(queue.Get(item, 0), 4u);
    EXPECT_EQ(queue.Get(item, kInfinite), 4u);  // does not wait
    EXPECT_EQ(item, 7);
    EXPECT_EQ(queue.Abort(), 4u);
    EXPECT_EQ(queue.Reset(), 4u);
    EXPECT_EQ(queue.GetCount(), 0u);
    queue.Clear();  // nothing
    EXPECT_EQ(queue.Put(1), 4u);
}

TEST(BlockingQueue, InitRefusesZeroCapacity) {
    Queue queue;
    EXPECT_FALSE(queue.Init(0));
    EXPECT_EQ(queue.Put(1), 4u);
    EXPECT_TRUE(queue.Init(1));
    EXPECT_EQ(queue.Put(1), 0u);
}

TEST(BlockingQueue, EmptyQueueWithoutWaitAnswersOneOrTwoWhenAborted) {
    Queue queue;
    ASSERT_TRUE(queue.Init(4));
    int item = 0;
    EXPECT_EQ(queue.Get(item, 0), 1u);
    EXPECT_EQ(queue.Abort(), 0u);
    EXPECT_EQ(queue.Get(item, 0), 2u);
    EXPECT_EQ(queue.Get(item, kInfinite), 2u);  // aborted and empty: no wait
}

TEST(BlockingQueue, OverflowKeepsOrderAndMovesIntoThePool) {
    Queue queue;
    ASSERT_TRUE(queue.Init(5));
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(queue.Put(i), 0u);
    EXPECT_EQ(queue.GetCount(), 8u);
    EXPECT_EQ(queue.GetOverflowCount(), 3u);

    int item = 0;
    EXPECT_EQ(queue.Get(item, 0), 0u);
    EXPECT_EQ(item, 1);
    // The sixth item has moved from the overflow list into the pool.
    EXPECT_EQ(queue.GetOverflowCount(), 2u);
    EXPECT_EQ(queue.GetCount(), 7u);

    for (int expected = 2; expected <= 8; ++expected) {
        ASSERT_EQ(queue.Get(item, 0), 0u);
        EXPECT_EQ(item, expected);
    }
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.GetOverflowCount(), 0u);
    EXPECT_EQ(queue.Get(item, 0), 1u);
}

TEST(BlockingQueue, OwningItemsMoveThroughPoolAndOverflowAndGoWithTheQueue) {
    // Counts the items alive, so that every one is seen to go exactly once.
    struct Item {
        explicit Item(int v, int& alive) : value(v), count(alive) { ++count; }
        ~Item() { --count; }
        int value;
        int& count;
    };
    int alive = 0;
    {
        Tav::CBlockingQueue<std::unique_ptr<Item>> queue;
        ASSERT_TRUE(queue.Init(2));
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(queue.Put(std::make_unique<Item>(i, alive)), 0u);
        EXPECT_EQ(queue.GetOverflowCount(), 2u);
        EXPECT_EQ(alive, 4);
        std::unique_ptr<Item> item;
        for (int expected = 1; expected <= 2; ++expected) {
            ASSERT_EQ(queue.Get(item, 0), 0u);
            EXPECT_EQ(item->value, expected);
        }
        item.reset();
        EXPECT_EQ(alive, 2);
        // A refused item stays with the caller.
        ASSERT_EQ(queue.Abort(), 0u);
        auto refused = std::make_unique<Item>(5, alive);
        EXPECT_EQ(queue.Put(std::move(refused)), 2u);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->value, 5);
        refused.reset();
        // Clearing discards the queued items at once.
        queue.Clear();
        EXPECT_EQ(alive, 0);
        ASSERT_TRUE(queue.Init(2));
        EXPECT_EQ(queue.Put(std::make_unique<Item>(6, alive)), 0u);
        EXPECT_EQ(queue.Put(std::make_unique<Item>(7, alive)), 0u);
        EXPECT_EQ(queue.Put(std::make_unique<Item>(8, alive)), 0u);
    }
    // The queue's own end frees what it still held.
    EXPECT_EQ(alive, 0);
}

TEST(BlockingQueue, RingsWrapAroundOverManyRounds) {
    Tav::CBlockingQueue<std::pair<uint32_t, uint32_t>> queue;
    ASSERT_TRUE(queue.Init(3));
    uint32_t next = 0, expected = 0;
    std::pair<uint32_t, uint32_t> item;
    // Alternating bursts below and above the capacity.
    for (int round = 0; round < 50; ++round) {
        const int burst = 1 + round % 6;
        for (int i = 0; i < burst; ++i, ++next) ASSERT_EQ(queue.Put({next, ~next}), 0u);
        for (int i = 0; i < burst - 1 + round % 2; ++i, ++expected) {
            ASSERT_EQ(queue.Get(item, 0), 0u);
            ASSERT_EQ(item.first, expected);
            ASSERT_EQ(item.second, ~expected);
        }
    }
    while (queue.Get(item, 0) == 0u) EXPECT_EQ(item.first, expected++);
    EXPECT_EQ(expected, next);
}

TEST(BlockingQueue, AbortRefusesPutsButHandsOutQueuedItems) {
    Queue queue;
    ASSERT_TRUE(queue.Init(2));
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(queue.Put(i), 0u);
    EXPECT_EQ(queue.Abort(), 0u);
    EXPECT_EQ(queue.Put(99), 2u);
    EXPECT_EQ(queue.GetCount(), 3u);

    int item = 0;
    for (int expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(queue.Get(item, kInfinite), 0u);
        EXPECT_EQ(item, expected);
    }
    EXPECT_EQ(queue.Get(item, 0), 2u);
}

TEST(BlockingQueue, InitReopensAnAbortedQueueWithItsItems) {
    Queue queue;
    ASSERT_TRUE(queue.Init(2));
    ASSERT_EQ(queue.Put(1), 0u);
    ASSERT_EQ(queue.Put(2), 0u);
    ASSERT_EQ(queue.Put(3), 0u);
    ASSERT_EQ(queue.Abort(), 0u);

    EXPECT_TRUE(queue.Init(10));  // capacity stays 2, items stay
    EXPECT_EQ(queue.GetCount(), 3u);
    EXPECT_EQ(queue.GetOverflowCount(), 1u);
    EXPECT_EQ(queue.Put(4), 0u);
    int item = 0;
    for (int expected = 1; expected <= 4; ++expected) {
        ASSERT_EQ(queue.Get(item, 0), 0u);
        EXPECT_EQ(item, expected);
    }
    EXPECT_EQ(queue.Get(item, 0), 1u);
}

TEST(BlockingQueue, ResetAndClearReopenEmpty) {
    for (bool useReset : {true, false}) {
        Queue queue;
        ASSERT_TRUE(queue.Init(2));
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(queue.Put(i), 0u);
        ASSERT_EQ(queue.Abort(), 0u);
        if (useReset)
            EXPECT_EQ(queue.Reset(), 0u);
        else
            queue.Clear();
        EXPECT_EQ(queue.GetCount(), 0u);
        EXPECT_EQ(queue.GetOverflowCount(), 0u);
        int item = 0;
        EXPECT_EQ(queue.Get(item, 0), 1u);  // open and empty, not aborted
        EXPECT_EQ(queue.Put(6), 0u);
        EXPECT_EQ(queue.Put(7), 0u);
        EXPECT_EQ(queue.Put(8), 0u);
        for (int expected = 6; expected <= 8; ++expected) {
            ASSERT_EQ(queue.Get(item, 0), 0u);
            EXPECT_EQ(item, expected);
        }
    }
}

TEST(BlockingQueue, WithoutLockingServesOneThread) {
    Queue queue;
    ASSERT_TRUE(queue.Init(1, true));
    bool locked = false, unlocked = false;
    if (queue.Lock()) {
        locked = true;
        unlocked = queue.Unlock();
    }
    EXPECT_TRUE(locked);
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(queue.Put(1), 0u);
    EXPECT_EQ(queue.Put(2), 0u);
    int item = 0;
    EXPECT_EQ(queue.Get(item, 0), 0u);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(queue.Get(item, kInfinite), 0u);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(queue.Get(item, 0), 1u);
}

namespace {

// A reader thread blocked in Get without a time-out.
class BlockedReader {
public:
    explicit BlockedReader(Queue& queue) : m_queue(queue) {
        EXPECT_TRUE(m_thread.Start([this] {
            m_result = m_queue.Get(m_item, kInfinite);
            m_done.Set();
        }));
    }
    ~BlockedReader() { m_thread.Join(); }
    // Waits until the reader waits inside Get.
    void WaitUntilBlocked() {
        while (!m_queue.IsReaderWaiting() && !m_done.IsSet()) std::this_thread::yield();
        EXPECT_FALSE(m_done.IsSet());
    }
    unsigned Result() {
        m_done.Wait();
        return m_result;
    }
    int Item() const { return m_item; }
    bool Done() const { return m_done.IsSet(); }

private:
    Queue& m_queue;
    platform::Thread m_thread;
    platform::Event m_done{platform::Event::Reset::Manual};
    std::atomic<unsigned> m_result{99};
    int m_item = 0;
};

}  // namespace

TEST(BlockingQueue, BlockedReaderIsWokenByAPut) {
    Queue queue;
    ASSERT_TRUE(queue.Init(4));
    BlockedReader reader(queue);
    reader.WaitUntilBlocked();
    EXPECT_EQ(queue.Put(42), 0u);
    EXPECT_EQ(reader.Result(), 0u);
    EXPECT_EQ(reader.Item(), 42);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(BlockingQueue, BlockedReaderIsWokenByAbort) {
    Queue queue;
    ASSERT_TRUE(queue.Init(4));
    BlockedReader reader(queue);
    reader.WaitUntilBlocked();
    EXPECT_EQ(queue.Abort(), 0u);
    EXPECT_EQ(reader.Result(), 2u);
}

TEST(BlockingQueue, ManyWritersOneReaderLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 5000;
    Tav::CBlockingQueue<std::pair<uint32_t, uint32_t>> queue;
    ASSERT_TRUE(queue.Init(5));
    std::vector<platform::Thread> writers(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_TRUE(writers[w].Start([&queue, w] {
            for (uint32_t i = 0; i < kPerWriter; ++i) EXPECT_EQ(queue.Put({static_cast<uint32_t>(w), i}), 0u);
        }));
    }
    std::vector<uint32_t> next(kWriters, 0);
    std::pair<uint32_t, uint32_t> item;
    for (int n = 0; n < kWriters * kPerWriter; ++n) {
        ASSERT_EQ(queue.Get(item, kInfinite), 0u);
        ASSERT_LT(item.first, static_cast<uint32_t>(kWriters));
        EXPECT_EQ(item.second, next[item.first]++);  // each writer's items in order
    }
    for (auto& w : writers) w.Join();
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(queue.Abort(), 0u);
    EXPECT_EQ(queue.Get(item, kInfinite), 2u);
}

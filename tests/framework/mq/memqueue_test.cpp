// The in-memory queue with asynchronous readers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/mq/MemQueue.h"
#include "tests/framework/mq/mq_test_support.h"

namespace {

using Tav::Ng::CThreadPool;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;
namespace memq = Tav::Ng::MemQueue;
using Queue = memq::_Private::CMemQueueInstance<std::unique_ptr<std::string>>;
using Reader = memq::_Private::TAsyncReaderBase;
using mq_test::WaitUntil;

// Records what each registration hears, with the lock state of the call.
class Recorder final : public memq::IReader<std::unique_ptr<std::string>> {
public:
    // A copy of one callback's arguments. The reader pointer serves only for comparison with what
    // RegisterReader returned, and nothing here follows it.
    struct Call {
        Reader* reader;
        uintptr_t context;
        std::string item;  // "<aborted>" for OnAborted
        bool lockHeld;
    };
    // Runs on the queue's worker. The text is copied out of the item because the item dies with
    // this call. Add comes before the hook and has released m_mutex by then, so the call is
    // already counted when the hook runs, even if the hook deletes the queue.
    void OnMessage(Reader* reader, uintptr_t context, std::unique_ptr<std::string> item) override {
        Add({reader, context, *item, CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread()});
        if (onMessage) onMessage();
    }
    void OnAborted(Reader* reader, uintptr_t context) override {
        Add({reader, context, "<aborted>", CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread()});
    }
    // Returns a copy, so a test can index the result while the worker may still append to the
    // original.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls.size();
    }
    // Optional hook, read without m_mutex, so a test sets it before it registers the recorder.
    std::function<void()> onMessage;

private:
    void Add(const Call& call) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class MemQueueTest : public ::testing::Test {
protected:
    void SetUp() override { pool.Start(); }
    // The queue goes first because its worker occupies a pool thread until the queue is aborted or
    // deleted. A test that already deleted the queue leaves a null pointer, for which reset does
    // nothing.
    void TearDown() override {
        queue.reset();
        pool.Shutdown();
    }
    void Put(const std::string& text) { queue->Put(std::make_unique<std::string>(text)); }

    // Declared before the queue, which takes the pool's address when the fixture is constructed,
    // that is, before SetUp starts the pool.
    CThreadPool pool;
    std::unique_ptr<Queue> queue = std::make_unique<Queue>(&pool);
    Recorder recorder;
};

// Checked without waiting, so the worker has to be registered with the pool by the time SetUp
// returns.
TEST_F(MemQueueTest, TheWorkerRunsOnThePoolUnderItsName) {
    EXPECT_TRUE(queue->HasWorker());
    const std::vector<std::string> jobs = pool.GetJobNames();
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), "CMemQueueInstance::WorkerThread"), jobs.end());
}

TEST_F(MemQueueTest, AnItemPutWithoutAReaderWaitsForTheFirstReader) {
    Put("first");
    // Still 1 because the worker leaves an item in the queue while no reader is registered.
    EXPECT_EQ(queue->Count(), 1u);
    Reader* reader = queue->RegisterReader(&recorder, 42);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
    const Recorder::Call call = recorder.Calls()[0];
    EXPECT_EQ(call.reader, reader);
    EXPECT_EQ(call.context, 42u);
    EXPECT_EQ(call.item, "first");
    EXPECT_TRUE(call.lockHeld);
    EXPECT_EQ(queue->Count(), 0u);
}

TEST_F(MemQueueTest, TwoReadersTakeOneItemEachInOrderAndTheThirdWaits) {
    Reader* first = queue->RegisterReader(&recorder, 1);
    Reader* second = queue->RegisterReader(&recorder, 2);
    {
        // All three arrive before the worker can hand any out.
        CFrameworkLock lock;
        // Three items meet two readers: "a" goes to context 1, "b" to context 2, and "c" stays,
        // which gives the count of 1 below.
        Put("a");
        Put("b");
        Put("c");
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 2; }));
    const std::vector<Recorder::Call> calls = recorder.Calls();
    EXPECT_EQ(calls[0].reader, first);
    EXPECT_EQ(calls[0].item, "a");
    EXPECT_EQ(calls[1].reader, second);
    EXPECT_EQ(calls[1].item, "b");
    EXPECT_EQ(queue->Count(), 1u);
    // A reader is called once: the third item needs a new registration.
    queue->RegisterReader(&recorder, 3);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 3; }));
    EXPECT_EQ(recorder.Calls()[2].item, "c");
}

TEST_F(MemQueueTest, TryGetTakesItemsDirectlyAndTellsEmptyFromAborted) {
    std::unique_ptr<std::string> item;
    EXPECT_EQ(queue->TryGet(item), memq::eTryGetEmpty);
    Put("x");
    Put("y");
    queue->Abort();
    // What was queued before the abort is still handed out.
    ASSERT_EQ(queue->TryGet(item), memq::eTryGetItem);
    EXPECT_EQ(*item, "x");
    ASSERT_EQ(queue->TryGet(item), memq::eTryGetItem);
    EXPECT_EQ(*item, "y");
    EXPECT_EQ(queue->TryGet(item), memq::eTryGetAborted);
    // Asked a second time because aborted is a lasting state, not a result that is reported once.
    EXPECT_EQ(queue->TryGet(item), memq::eTryGetAborted);
}

TEST_F(MemQueueTest, AbortHandsOutWhatIsLeftThenTellsEveryWaitingReaderOnce) {
    {
        // The worker cannot run between these steps, so it meets one item, the abort and three
        // readers together. Context 1 gets "last", and contexts 2 and 3 hear the abort.
        // Registering after Abort is accepted.
        CFrameworkLock lock;
        Put("last");
        queue->Abort();
        queue->RegisterReader(&recorder, 1);
        queue->RegisterReader(&recorder, 2);
        queue->RegisterReader(&recorder, 3);
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 3; }));
    const std::vector<Recorder::Call> calls = recorder.Calls();
    EXPECT_EQ(calls[0].item, "last");
    EXPECT_EQ(calls[1].item, "<aborted>");
    EXPECT_EQ(calls[1].context, 2u);
    EXPECT_EQ(calls[2].item, "<aborted>");
    EXPECT_EQ(calls[2].context, 3u);
    EXPECT_TRUE(calls[2].lockHeld);
    // The worker has ended: a pool without busy workers shuts down at once.
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleWorkerCount() == pool.GetWorkerCount(); }));
}

TEST_F(MemQueueTest, AbortWithARegisteredReaderAndNoItemsEndsTheWorker) {
    queue->RegisterReader(&recorder, 9);
    queue->Abort();
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
    EXPECT_EQ(recorder.Calls()[0].item, "<aborted>");
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleWorkerCount() == pool.GetWorkerCount(); }));
    // Counted again once the worker has ended, when no second call can follow.
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(MemQueueTest, AReaderMayDeleteTheQueueFromItsCallback) {
    // The queue is deleted on its own worker's thread, in the middle of handing out an item.
    recorder.onMessage = [&] { queue.reset(); };
    Put("one");
    Put("two");
    Recorder other;
    {
        // Both registrations happen under one lock, so the second reader is already waiting when
        // the first callback deletes the queue.
        CFrameworkLock lock;
        queue->RegisterReader(&recorder, 1);
        queue->RegisterReader(&other, 2);
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == 1; }));
    // The worker ended with the queue: the second reader heard nothing, the
    // second item went with the queue.
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleWorkerCount() == pool.GetWorkerCount(); }));
    EXPECT_EQ(other.Count(), 0u);
}

TEST_F(MemQueueTest, DeletingAnOpenQueueEndsItsWorker) {
    queue->RegisterReader(&recorder, 1);
    queue.reset();
    ASSERT_TRUE(WaitUntil([&] { return pool.GetIdleWorkerCount() == pool.GetWorkerCount(); }));
    // Deletion is silent, unlike Abort: the waiting reader gets no "<aborted>" call.
    EXPECT_EQ(recorder.Count(), 0u);
}

}  // namespace

/*
 * Lets tests run the sending code without a real broker and without waiting for real timers. The
 * fixture installs the fake link in the process-wide library object and hands out timers and a
 * pool through the services, and a test moves time with Advance. A send passes through the fake
 * link in two stages: it is first collected in its transaction and shows up in the sent list only
 * after the commit. The link's state is shared between the test and the sending threads under one
 * mutex, whose condition variable serves both to hold sends and to report that they have started.
 */
#pragma once
// Shared pieces of the Message Queuing tests: a broker link that records
// what is sent and fails or blocks on request, and a fixture with the
// outputs' services on fake time (timers, thread pool).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/mq/MQAlarms.h"
#include "framework/mq/MQLibrary.h"
#include "framework/mq/MQLoadbalanceGroup.h"

namespace mq_test {

namespace mq = Tav::Ng::Connections::MQ;

// Waits, with a bound in real time only against a hang, for the condition.
inline bool WaitUntil(const std::function<bool()>& condition, int seconds = 30) {
    // Uses the steady clock because the tests' fake clock moves only when a test advances it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, for a condition that became true during the final sleep.
    return condition();
}

// A message without a body and one with an empty body both give an empty string.
inline std::string BodyOf(const mq::CMQMessage& message) {
    const mq::CMQMessage::CProperty* body = message.Find(mq::PROPID_M_BODY);
    return body == nullptr ? std::string() : std::string(body->bytes.begin(), body->bytes.end());
}

inline mq::CMQMessage MakeMessage(const std::string& body) {
    mq::CMQMessage message;
    message.SetText(mq::PROPID_M_BODY, body);
    return message;
}

// Stands in for the broker. Refusals, failures and holds are set from the test's thread while pool
// threads send, so each access to the shared state takes m_mutex.
class CFakeBackend final : public mq::IMQBackend {
public:
    struct CSent {
        std::string formatName;
        std::string body;
    };

    // A refused open leaves the caller's handle untouched. Handles count up from 1 and are not
    // reused, so opening the same format name twice gives two independent handles.
    mq::HRESULT_MQ OpenQueue(const std::string& formatName, uint32_t, uint32_t, mq::QUEUEHANDLE& handle) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_refuseOpen.count(formatName) != 0) return mq::MQ_ERROR_SERVICE_NOT_AVAILABLE;
        handle = m_nextHandle++;
        m_open[handle] = formatName;
        ++m_opens;
        return mq::MQ_OK;
    }
    // Records the format name, not the handle, for Closed(). Closing a handle a second time
    // returns MQ_ERROR_INVALID_HANDLE and records nothing.
    mq::HRESULT_MQ CloseQueue(mq::QUEUEHANDLE handle) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_open.find(handle);
        if (found == m_open.end()) return mq::MQ_ERROR_INVALID_HANDLE;
        m_closed.push_back(found->second);
        m_open.erase(found);
        return mq::MQ_OK;
    }
    mq::HRESULT_MQ BeginTransaction(std::unique_ptr<mq::IMQTransaction>& transaction) override {
        transaction = std::make_unique<CTransaction>(*this);
        return mq::MQ_OK;
    }
    // Counts the send as started, waits while sends are held, then fails or joins the transaction.
    // A send that fails later has still been counted as started.
    mq::HRESULT_MQ SendMessage(mq::QUEUEHANDLE handle, const mq::CMQMessage& message,
                               mq::IMQTransaction* transaction) override {
        std::unique_lock<std::mutex> guard(m_mutex);
        const auto found = m_open.find(handle);
        if (found == m_open.end()) return mq::MQ_ERROR_INVALID_HANDLE;
        // Copied because the wait below releases m_mutex, and a CloseQueue in that time would
        // erase the map entry the iterator points to.
        const std::string formatName = found->second;
        ++m_sendsStarted;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return !m_holdSends; });
        // Looked at after the hold, so a FailSends call made while a send is held still applies to
        // that send.
        if (m_failSends > 0) {
            --m_failSends;
            return mq::MQ_ERROR_SERVICE_NOT_AVAILABLE;
        }
        // The transaction must be one from BeginTransaction and not null; the cast checks neither.
        static_cast<CTransaction*>(transaction)->pending.push_back({formatName, BodyOf(message)});
        return mq::MQ_OK;
    }
    mq::HRESULT_MQ MgmtGetInfo(const std::string&, const std::string& objectName,
                               mq::CMQManagementProperty& property) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The counts are keyed by format name, so the first six characters of the object name are
        // dropped for the lookup. The name must have at least that many.
        const auto found = m_counts.find(objectName.substr(6));
        // An unknown name and a negative count both give MQ_ERROR, so SetMessageCount with -1
        // makes the query fail for one queue.
        if (found == m_counts.end() || found->second < 0) return mq::MQ_ERROR;
        property.value = static_cast<uint32_t>(found->second);
        return mq::MQ_OK;
    }

    // --- for the tests
    void SetMessageCount(const std::string& formatName, int64_t count) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_counts[formatName] = count;
    }
    // Replaces what is left of an earlier count. With 2, the next two sends fail and the third
    // succeeds.
    void FailSends(int count) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_failSends = count;
    }
    void RefuseOpen(const std::string& formatName, bool refuse) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (refuse) {
            m_refuseOpen.insert(formatName);
        } else {
            m_refuseOpen.erase(formatName);
        }
    }
    void HoldSends(bool hold) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_holdSends = hold;
        m_changed.notify_all();
    }
    // The count runs over the backend's whole life, so a later wait has to ask for the earlier
    // sends as well. Returns false after 30 real seconds.
    bool WaitForSendsStarted(int count) {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_sendsStarted >= count; });
    }
    std::vector<CSent> Sent() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sent;
    }
    size_t SentCount() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sent.size();
    }
    std::vector<std::string> Closed() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_closed;
    }
    size_t OpenCount() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_open.size();
    }

private:
    // Holds sends until Commit moves them to the backend's list in the order they were sent; Abort
    // drops them. It keeps a reference to the backend and so must not outlive it.
    class CTransaction final : public mq::IMQTransaction {
    public:
        explicit CTransaction(CFakeBackend& backend) : m_backend(backend) {}
        mq::HRESULT_MQ Commit() override {
            std::lock_guard<std::mutex> guard(m_backend.m_mutex);
            for (CSent& sent : pending) m_backend.m_sent.push_back(std::move(sent));
            pending.clear();
            return mq::MQ_OK;
        }
        void Abort() override { pending.clear(); }
        std::vector<CSent> pending;

    private:
        CFakeBackend& m_backend;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    mq::QUEUEHANDLE m_nextHandle = 1;
    std::map<mq::QUEUEHANDLE, std::string> m_open;
    std::vector<std::string> m_closed;
    std::vector<CSent> m_sent;
    std::map<std::string, int64_t> m_counts;
    std::set<std::string> m_refuseOpen;
    int m_failSends = 0;
    int m_opens = 0;
    int m_sendsStarted = 0;
    bool m_holdSends = false;
};

// The outputs' services on fake time, the fake broker link in place and the
// alarms forgotten. Whatever the test builds on the services must be gone
// before TearDown (the pool's shut-down waits for the queues' workers).
class MQFixture : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body but still run TearDown.
    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        Settle();
        services.timers = &timers;
        services.pool = &pool;
        mq::CMQLibrary::GetInstance().SetBackend(&backend);
        mq::CMQAlarms::GetInstance().Reset();
    }
    // Held sends are released first, since a worker blocked in SendMessage would keep the pool's
    // shut-down waiting. The link is taken out of the library only after the pool has stopped,
    // when no worker can still use it.
    void TearDown() override {
        backend.HoldSends(false);
        timers.RequestStop();
        pool.Shutdown();
        mq::CMQLibrary::GetInstance().SetBackend(nullptr);
        mq::CMQAlarms::GetInstance().Reset();
    }
    // Waits until the timer thread has dealt with everything due now.
    void Settle() { ASSERT_TRUE(clock.WaitUntilIdle()); }
    // Returns only when the timer thread is idle again, so a test can check the effects of due
    // timers right away.
    void Advance(uint64_t ms) {
        clock.Advance(ms);
        Settle();
    }

    // The clock and the pool come before the timers, which are built on both and are therefore
    // destroyed before them.
    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{clock, &pool};
    mq::CMQServices services;
    CFakeBackend backend;
};

}  // namespace mq_test

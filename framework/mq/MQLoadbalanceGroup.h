#pragma once
// A load-balance group of a Message Queuing output: the in-memory queue of
// the output's messages and one or more destinations. A store thread takes
// the queued messages one by one and sends each, in a transaction of its
// own, to the least used destination; a failed send puts the message back at
// the end of the queue and retries after 3 seconds, without limit, and so
// does a group without destinations.
//
// Locking: everything here runs under the framework lock, but for the sends
// of the store thread (the operations take the lock themselves; it is
// recursive).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimersV2.h"
#include "framework/mq/MQDestination.h"
#include "framework/mq/MQMessage.h"
#include "framework/mq/MemQueue.h"

namespace Tav::Ng::Connections::MQ {

// The services the outputs run on: the framework's unless set (tests).
struct CMQServices {
    TimersV2::Timers* timers = nullptr;
    CThreadPool* pool = nullptr;
    // The pause before a retry.
    uint32_t retryMs = 3000;

    TimersV2::Timers& Timers() const;
    CThreadPool& Pool() const;
};

namespace _Private {

class CMQLoadbalanceGroup;

class IMQLoadbalanceGroup {
public:
    // The group has finished its queue after Stop; the owner deletes it.
    virtual void OnGroupStopped(CMQLoadbalanceGroup* group) = 0;

protected:
    ~IMQLoadbalanceGroup() = default;
};

class CMQLoadbalanceGroup final : public MemQueue::IReader<MQMessagePtr>, public TimersV2::ITimers {
public:
    // Selections between two refreshes of the use counters.
    static constexpr uint32_t kRefreshAfter = 1000;

    CMQLoadbalanceGroup(const CMQServices& services, const std::string& outputName, const std::string& groupName);
    ~CMQLoadbalanceGroup();
    CMQLoadbalanceGroup(const CMQLoadbalanceGroup&) = delete;
    CMQLoadbalanceGroup& operator=(const CMQLoadbalanceGroup&) = delete;

    void SetGroupName(const std::string& name);
    const std::string& GetGroupName() const;
    // A group without a group name takes one destination only.
    void AddDestination(const std::string& queue, const std::string& address);
    bool RemoveDestination(const std::string& queue, const std::string& address);
    // "queue@address" of the one destination of a group without a group
    // name; else empty.
    std::string GetDestinationKey() const;
    size_t GetDestinationCount() const;

    // Queues a message for sending; false (and the message dropped) once the
    // group is stopping.
    bool Put(MQMessagePtr message);
    // Finishes the queue, then tells `owner`.
    void Stop(IMQLoadbalanceGroup* owner);
    // Discards every queued message.
    void Flush();
    // After Stop, for a shut-down that cannot wait any longer: discards the
    // queued messages and every message whose send fails from now on, so the
    // group stops once its store thread (if any) has ended. The number of
    // messages discarded.
    size_t GiveUp();

    size_t GetQueuedCount() const;
    uint64_t GetSentCount() const;
    bool IsRetryArmed() const;
    // Neither a store thread nor a queue delivery under way: the group waits
    // as a reader or for its retry, or has reported that it stopped.
    bool IsIdle() const;
    // The destinations' use counters (tests, diagnostics).
    std::vector<uint32_t> GetUseCounters() const;

    // MemQueue::IReader
    void OnMessage(MemQueue::_Private::TAsyncReaderBase* reader, uintptr_t context, MQMessagePtr message) override;
    void OnAborted(MemQueue::_Private::TAsyncReaderBase* reader, uintptr_t context) override;
    // TimersV2::ITimers
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;

private:
    struct CStoreJob {
        CMQLoadbalanceGroup* group;
        MQMessagePtr message;
    };

    void Dispatch(MQMessagePtr message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void PutBackAndRetry(MQMessagePtr message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StartRetryTimer() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RegisterAsReader() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ResetCounters() REQUIRES(TAV_FRAMEWORK_MUTEX);
    CMQDestination* PickDestination() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Tells the owner; the group may be gone afterwards.
    void ReportStopped() REQUIRES(TAV_FRAMEWORK_MUTEX);
    static void StoreThread(void* context);
    void Store(MQMessagePtr message);

    const CMQServices m_services;
    uint64_t m_sent GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::vector<std::unique_ptr<CMQDestination>> m_destinations GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<uint32_t> m_useCounters GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_selections GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::unique_ptr<MemQueue::_Private::CMemQueueInstance<MQMessagePtr>> m_queue;
    MemQueue::_Private::TAsyncReaderBase* m_reader GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    TimersV2::TimerHandle m_retryTimer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    IMQLoadbalanceGroup* m_owner GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    const std::string m_outputName;
    std::string m_groupName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_stopping GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_givingUp GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_reported GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    size_t m_discarded GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    // The destination the store thread sends to; a removed one is only
    // marked and deleted by the store thread after its send.
    CMQDestination* m_inUse GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

}  // namespace _Private

}  // namespace Tav::Ng::Connections::MQ

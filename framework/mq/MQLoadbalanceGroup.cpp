/*
 * Moves messages from an in-memory queue to the destinations, one at a time. Control passes
 * between four states: registered as the queue's reader, a store thread sending, a retry timer
 * armed, or stopped and reported. OnMessage or OnTimer takes a message and Dispatch hands it to a
 * store thread, which keeps sending until the queue is empty or aborted, or a send fails. Each
 * path must end by entering one of these states, or nothing would wake the group again. The
 * framework lock guards the shared state and is released around the send itself.
 */
#include "framework/mq/MQLoadbalanceGroup.h"

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/mq/MQAlarms.h"

namespace Tav::Ng::Connections::MQ {

TimersV2::Timers& CMQServices::Timers() const {
    return timers != nullptr ? *timers : TimersV2::_Private::TimersImplementation::GetInstance();
}

CThreadPool& CMQServices::Pool() const { return pool != nullptr ? *pool : CThreadPool::GetInstance(); }

namespace _Private {

using Synchronization::CFrameworkLock;

CMQLoadbalanceGroup::CMQLoadbalanceGroup(const CMQServices& services, const std::string& outputName,
                                         const std::string& groupName)
    : m_services(services),
      m_queue(std::make_unique<MemQueue::_Private::CMemQueueInstance<MQMessagePtr>>(&services.Pool())),
      m_outputName(outputName) {
    // Held to the end of the constructor, so a delivery on another thread waits in OnMessage until
    // the group is complete.
    CFrameworkLock lock;
    m_groupName = groupName;
    CMQAlarms::GetInstance().MissingConfiguration(false, m_outputName);
    RegisterAsReader();
}

// Does not wait for a store thread, which works on the group's members; destroy the group only
// when none is running, as after OnGroupStopped.
CMQLoadbalanceGroup::~CMQLoadbalanceGroup() {
    CFrameworkLock lock;
    if (m_retryTimer != nullptr) m_services.Timers().StopTimer(m_retryTimer);
    m_retryTimer = nullptr;
    m_queue.reset();
    m_destinations.clear();
}

void CMQLoadbalanceGroup::SetGroupName(const std::string& name) {
    CFrameworkLock lock;
    m_groupName = name;
}

const std::string& CMQLoadbalanceGroup::GetGroupName() const {
    CFrameworkLock lock;
    return m_groupName;
}

// m_useCounters runs parallel to m_destinations, so every change to that list must end here;
// PickDestination indexes both with the same number. Starting all at zero also keeps a new
// destination from drawing every message until it catches up.
void CMQLoadbalanceGroup::ResetCounters() {
    m_useCounters.assign(m_destinations.size(), 0);
    m_selections = 0;
}

void CMQLoadbalanceGroup::AddDestination(const std::string& queue, const std::string& address) {
    CFrameworkLock lock;
    if (m_groupName.empty() && !m_destinations.empty()) return;
    m_destinations.push_back(std::make_unique<CMQDestination>(m_outputName, queue, address));
    ResetCounters();
}

bool CMQLoadbalanceGroup::RemoveDestination(const std::string& queue, const std::string& address) {
    CFrameworkLock lock;
    // Removes the first exact match only; a destination added twice has to be removed twice.
    for (auto it = m_destinations.begin(); it != m_destinations.end(); ++it) {
        CMQDestination* destination = it->get();
        if (destination->GetQueue() != queue || destination->GetAddress() != address) continue;
        if (destination == m_inUse) {
            destination->MarkDeleted();
            // Giving up ownership leaves a null pointer in the list, so the erase below does not
            // destroy the object that Send is still using.
            it->release();  // the store thread deletes it after its send
        }
        m_destinations.erase(it);
        ResetCounters();
        return true;
    }
    return false;
}

std::string CMQLoadbalanceGroup::GetDestinationKey() const {
    CFrameworkLock lock;
    if (!m_groupName.empty() || m_destinations.empty()) return {};
    return m_destinations.front()->GetQueue() + "@" + m_destinations.front()->GetAddress();
}

size_t CMQLoadbalanceGroup::GetDestinationCount() const {
    CFrameworkLock lock;
    return m_destinations.size();
}

bool CMQLoadbalanceGroup::Put(MQMessagePtr message) {
    CFrameworkLock lock;
    if (m_stopping || !message) return false;
    m_queue->Put(std::move(message));
    return true;
}

void CMQLoadbalanceGroup::Stop(IMQLoadbalanceGroup* owner) {
    CFrameworkLock lock;
    // Owner and flag are set before the abort, because the abort leads to ReportStopped, which
    // reads m_owner.
    m_owner = owner;
    m_stopping = true;
    m_queue->Abort();
}

// Leaves a message that is already being sent alone, and does not add to m_discarded.
void CMQLoadbalanceGroup::Flush() {
    CFrameworkLock lock;
    MQMessagePtr message;
    while (m_queue->TryGet(message) == MemQueue::eTryGetItem) message.reset();
}

// The result is a running total. A message whose send fails later is added by PutBackAndRetry, so
// it shows only in the result of a further call.
size_t CMQLoadbalanceGroup::GiveUp() {
    CFrameworkLock lock;
    m_givingUp = true;
    MQMessagePtr message;
    while (m_queue->TryGet(message) == MemQueue::eTryGetItem) {
        message.reset();
        ++m_discarded;
    }
    return m_discarded;
}

size_t CMQLoadbalanceGroup::GetQueuedCount() const {
    CFrameworkLock lock;
    return m_queue->Count();
}

uint64_t CMQLoadbalanceGroup::GetSentCount() const {
    CFrameworkLock lock;
    return m_sent;
}

bool CMQLoadbalanceGroup::IsRetryArmed() const {
    CFrameworkLock lock;
    return m_retryTimer != nullptr;
}

bool CMQLoadbalanceGroup::IsIdle() const {
    CFrameworkLock lock;
    return m_reader != nullptr || m_retryTimer != nullptr || m_reported;
}

std::vector<uint32_t> CMQLoadbalanceGroup::GetUseCounters() const {
    CFrameworkLock lock;
    return m_useCounters;
}

void CMQLoadbalanceGroup::RegisterAsReader() {
    m_reader = m_queue->RegisterReader(this, reinterpret_cast<uintptr_t>(this));
}

void CMQLoadbalanceGroup::StartRetryTimer() {
    m_services.Timers().StartOneShotTimer(m_services.retryMs, this, 0, m_retryTimer);
}

// The failed message goes behind those already waiting: with A taken from A, B, C, the queue
// becomes B, C, A, so sending order is not kept across failures. The timer is started even when
// the message is discarded, since it is OnTimer that then finds the queue aborted and reports the
// stop.
void CMQLoadbalanceGroup::PutBackAndRetry(MQMessagePtr message) {
    if (m_givingUp) {
        // The retry then finds the queue finished.
        message.reset();
        ++m_discarded;
        LogTrace::CLogTraceFacade::GetInstance().LogFormat("MQ: a message of %s was not sent before the shut-down",
                                                           m_outputName.c_str());
    } else {
        m_queue->Put(std::move(message));
    }
    StartRetryTimer();
}

void CMQLoadbalanceGroup::ReportStopped() {
    // Set before the owner is called, as the owner may delete the group during the call; callers
    // must not touch members afterwards either.
    m_reported = true;
    IMQLoadbalanceGroup* owner = m_owner;
    if (owner != nullptr) owner->OnGroupStopped(this);
}

void CMQLoadbalanceGroup::OnMessage(MemQueue::_Private::TAsyncReaderBase*, uintptr_t, MQMessagePtr message) {
    CFrameworkLock lock;
    // A registration serves one delivery; RegisterAsReader is called again once the queue has been
    // found empty.
    m_reader = nullptr;
    Dispatch(std::move(message));
}

void CMQLoadbalanceGroup::OnAborted(MemQueue::_Private::TAsyncReaderBase*, uintptr_t) {
    CFrameworkLock lock;
    m_reader = nullptr;
    ReportStopped();
}

void CMQLoadbalanceGroup::Dispatch(MQMessagePtr message) {
    if (m_destinations.empty()) {
        CMQAlarms::GetInstance().MissingConfiguration(true, m_outputName);
        PutBackAndRetry(std::move(message));
        return;
    }
    CMQAlarms::GetInstance().MissingConfiguration(false, m_outputName);
    auto job = std::make_unique<CStoreJob>(CStoreJob{this, std::move(message)});
    // On success the thread owns the job, so it is released here and not touched again. On failure
    // the job still holds the message, which is moved out for the retry. A thread that starts at
    // once waits in Store for the framework lock held here.
    if (m_services.Pool().StartThread(&StoreThread, job.get(), "Store thread MQ")) {
        job.release();
        return;
    }
    // No thread for the store: the message waits for the retry.
    PutBackAndRetry(std::move(job->message));
}

void CMQLoadbalanceGroup::OnTimer(TimersV2::TimerHandle, uintptr_t) {
    CFrameworkLock lock;
    m_retryTimer = nullptr;
    if (m_destinations.empty()) {
        // With a queue left to finish after Stop the alarm stays raised.
        if (!m_givingUp && (m_queue->Count() != 0 || !m_stopping)) {
            CMQAlarms::GetInstance().MissingConfiguration(true, m_outputName);
            StartRetryTimer();
            return;
        }
    }
    MQMessagePtr message;
    switch (m_queue->TryGet(message)) {
        case MemQueue::eTryGetItem:
            Dispatch(std::move(message));
            break;
        case MemQueue::eTryGetEmpty:
            RegisterAsReader();
            break;
        case MemQueue::eTryGetAborted:
            ReportStopped();
            break;
        default:
            StartRetryTimer();
            break;
    }
}

void CMQLoadbalanceGroup::StoreThread(void* context) {
    // Takes over the job released by Dispatch. The group may be deleted during Store, so only the
    // job is touched after it.
    std::unique_ptr<CStoreJob> job(static_cast<CStoreJob*>(context));
    job->group->Store(std::move(job->message));
}

void CMQLoadbalanceGroup::Store(MQMessagePtr message) {
    for (;;) {
        CMQDestination* destination = nullptr;
        {
            CFrameworkLock lock;
            // Checked again although Dispatch did so, because the lock was free in between and the
            // last destination may have been removed.
            if (m_destinations.empty()) {
                CMQAlarms::GetInstance().MissingConfiguration(true, m_outputName);
                PutBackAndRetry(std::move(message));
                return;
            }
            destination = PickDestination();
            // Marked under the same lock as the choice, so RemoveDestination cannot free the
            // destination while it is sending.
            m_inUse = destination;
            CMQAlarms::GetInstance().SendFailed(false, m_outputName, destination->GetQueue(),
                                                destination->GetAddress());
        }
        std::string errorText;
        // Runs without the framework lock, since it waits for the broker; meanwhile messages can
        // be queued and destinations added or removed.
        const bool sent = destination->Send(*message, errorText);

        CFrameworkLock lock;
        m_inUse = nullptr;
        if (!sent) {
            // The alarm reads the destination's names, so it comes before the delete.
            CMQAlarms::GetInstance().SendFailed(true, m_outputName, destination->GetQueue(), destination->GetAddress());
            if (destination->IsDeleted()) delete destination;
            PutBackAndRetry(std::move(message));
            return;
        }
        ++m_sent;
        message.reset();
        if (destination->IsDeleted()) delete destination;
        switch (m_queue->TryGet(message)) {
            case MemQueue::eTryGetItem:
                // Leaving the scope releases the lock, which lets other threads in before the next
                // message picks its destination.
                continue;
            case MemQueue::eTryGetEmpty:
                RegisterAsReader();
                return;
            case MemQueue::eTryGetAborted:
                ReportStopped();  // the group may be gone now
                return;
            default:
                StartRetryTimer();
                return;
        }
    }
}

// Needs at least one destination. The lowest counter wins, and the first one on a tie: {3, 1, 1}
// picks index 1 and becomes {3, 2, 1}, so index 2 is next.
CMQDestination* CMQLoadbalanceGroup::PickDestination() {
    if (m_destinations.size() == 1) return m_destinations.front().get();
    // Selections 1 to 1000 go by the counters alone; the 1001st first replaces them with the
    // remote queues' message counts. A count of -1 turns into 4294967295, which ranks a closed or
    // unreadable queue behind the readable ones.
    if (++m_selections > kRefreshAfter) {
        m_selections = 0;
        for (size_t i = 0; i < m_destinations.size(); ++i)
            m_useCounters[i] = static_cast<uint32_t>(m_destinations[i]->GetMessageCount());
    }
    size_t best = 0;
    for (size_t i = 1; i < m_destinations.size(); ++i)
        if (m_useCounters[i] < m_useCounters[best]) best = i;
    ++m_useCounters[best];
    return m_destinations[best].get();
}

}  // namespace _Private

}  // namespace Tav::Ng::Connections::MQ

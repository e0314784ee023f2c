/*
 * Takes status reports from callers, merges them with a cache of earlier ones and sends them to
 * the agent over a TCP link that a timer reopens after a loss. Callers only queue a job; the
 * update thread takes it, decides under m_lock whether to store, send and log it, and sweeps
 * repeated unattended reports when it is idle. When the link comes up, a logon goes out and then
 * the cache, so reports stored while it was down are delivered late. Clear packets from the agent
 * become jobs in the same queue. Send notifications come back by id and retire cache entries or
 * lower their counts. Init must come before reports are posted.
 */
#include "framework/services/status/StatusMessageInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <thread>
#include <vector>

#include "framework/connections/tcp/Tcp.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/logtrace/MemTrace.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/utilities/Utilities.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"

namespace Tav::Ng::Fcr {

namespace {

using platform::text::Format;

// At most `width` - 1 characters, as a fixed text field holds them.
std::string Cut(const std::string& text, size_t width) {
    // A width of 40 keeps at most 39 characters, as PutText does. Callers that want 40 characters
    // pass 41.
    return text.size() < width ? text : text.substr(0, width - 1);
}

std::string ReadComputerName() {
    char name[256] = {};
    // The buffer is zeroed and its last byte is withheld from gethostname, so the name ends in a
    // NUL even if it was truncated.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
    return Cut(name, CFcrPacket::kNameWidth + 1);
}

// Version 4 and version 5 elements are filled alike; the time reaches the wire in version 5 only.
void FillStatus(CFcrPacket::TStatus& status, const CStatusMessage& message, const std::string& origin, int32_t process,
                int32_t instance, const std::string& relatedName, int32_t relatedProcess, int32_t relatedInstance,
                int32_t repeatCount, int64_t time) {
    status.message.CopyFrom(message);
    status.origin = origin;
    status.process = process;
    status.instance = instance;
    status.relatedName = relatedName;
    status.relatedProcess = relatedProcess;
    status.relatedInstance = relatedInstance;
    status.repeatCount = repeatCount;
    status.time = time;
}

}  // namespace

// ------------------------------------------------------- connection layer

CFcrMessageInterfaceBase::CFcrMessageInterfaceBase(const CStatusEnvironment& environment)
    : m_ownLock(environment.lock != nullptr ? nullptr : std::make_unique<platform::RecursiveMutex>()),
      m_lock(environment.lock != nullptr ? *environment.lock : *m_ownLock),
      m_engine(environment.engine != nullptr ? *environment.engine : Connections::CTcp::GetInstance()),
      m_timers(environment.timers != nullptr ? *environment.timers : Timers::CTimers::GetInstance()),
      m_clock(environment.clock != nullptr ? *environment.clock : FrameworkTimerClock()) {}

// A derived destructor has already run by now, so this is the base Stop. It may follow an earlier
// Stop, since it tests m_started and m_connection before acting on them.
CFcrMessageInterfaceBase::~CFcrMessageInterfaceBase() { Stop(); }

void CFcrMessageInterfaceBase::Start(const std::string& host, uint16_t port) {
    platform::RecursiveLock guard(m_lock);
    m_host = host;
    m_port = port;
    m_started = true;
    // The timer is set before the first attempt and keeps running, so a failed Connect is simply
    // tried again at a later tick. It is keyed by this, which Stop uses to kill it.
    m_timers.SetTimer(this, this, kReconnectIntervalMs, true);
    Connect();
}

// The caller holds m_lock. A nonzero m_connection means an attempt is under way or the link is up;
// m_connected turns true only in OnConnected. Zero after a failure is what lets OnTimer try again.
void CFcrMessageInterfaceBase::Connect() {
    uint32_t id = 0;
    Connections::CConnectionError error;
    if (m_engine.Connect(this, nullptr, m_host, m_port, id, Connections::CAsyncTcp64::ctSyncSocket, false, nullptr,
                         &error)) {
        m_connection = id;
    } else {
        m_connection = 0;
    }
}

void CFcrMessageInterfaceBase::Stop() {
    platform::RecursiveLock guard(m_lock);
    if (m_started) m_timers.KillTimer(this);
    // OnConnected checks this flag, so a connection that completes after the stop is closed
    // instead of adopted.
    m_started = false;
    if (m_connection != 0) m_engine.CloseConnectionImmediate(m_connection, nullptr);
    m_connection = 0;
    m_connected = false;
}

// False means that the data was not accepted, either because there is no link or because the
// engine refused it. With a non-null sendId the caller can match the later
// OnSendBufferNotification to this packet.
bool CFcrMessageInterfaceBase::Send(const uint8_t* data, uint32_t length, const uint32_t* sendId) {
    platform::RecursiveLock guard(m_lock);
    if (!m_connected) return false;
    Connections::CConnectionError error;
    if (m_engine.Send(m_connection, data, length, sendId, &error)) return true;
    // A refused send gives up the whole connection. The members are not reset here; that happens
    // in OnClosed, OnConnectError or Stop.
    m_engine.CloseConnection(m_connection, nullptr);
    return false;
}

bool CFcrMessageInterfaceBase::IsConnected() {
    platform::RecursiveLock guard(m_lock);
    return m_connected;
}

void CFcrMessageInterfaceBase::Log(const char* format, ...) {
    // Many callers already hold m_lock, which works because the mutex is recursive.
    platform::RecursiveLock guard(m_lock);
    va_list args;
    va_start(args, format);
    LogTrace::CLogTraceFacade::GetInstance().LogFormatV(format, args);
    va_end(args);
}

void CFcrMessageInterfaceBase::OnTimer(void*) {
    platform::RecursiveLock guard(m_lock);
    // A pending attempt has a nonzero id, so a tick during it does not start a second one.
    if (m_started && m_connection == 0) Connect();
}

void CFcrMessageInterfaceBase::OnConnected(void*, uint32_t id) {
    {
        platform::RecursiveLock guard(m_lock);
        if (!m_started) {
            // A connection that was under way when the interface stopped.
            m_engine.CloseConnectionImmediate(id, nullptr);
            return;
        }
        m_connection = id;
        m_connected = true;
    }
    // Called after the guard's scope has ended: OnLinkUp takes the lock itself and then runs the
    // user's callback outside it.
    OnLinkUp();
}

void CFcrMessageInterfaceBase::OnConnectError(void*, uint32_t, const char*, uint32_t,
                                              const Connections::CConnectionError*) {
    platform::RecursiveLock guard(m_lock);
    // Zero lets the next timer tick start a new attempt. OnLinkDown is not called, because this
    // attempt never reported a link.
    m_connection = 0;
    m_connected = false;
}

void CFcrMessageInterfaceBase::OnClosed(void*, uint32_t, const char*, uint32_t, const Connections::CConnectionError*) {
    {
        platform::RecursiveLock guard(m_lock);
        m_connection = 0;
        m_connected = false;
    }
    // As in OnConnected, the guard has ended before the derived class is told, so the connection
    // callback does not run under it.
    OnLinkDown();
}

void CFcrMessageInterfaceBase::OnMessage(void*, uint32_t, const uint8_t* data, uint32_t length) {
    HandleDataPacket(data, length);
}

void CFcrMessageInterfaceBase::OnSendBufferNotification(void*, uint32_t, uint32_t bytes, uint32_t reference) {
    // The two numbers change places here: the engine gives bytes first, while AsyncSocketCallback
    // wants the send id first.
    AsyncSocketCallback(reference, bytes);
}

// ------------------------------------------------------- the interface

CStatusMessageInterface::CStatusMessageInterface(const CStatusEnvironment& environment)
    : CFcrMessageInterfaceBase(environment),
      m_computerName(ReadComputerName()),
      m_wallBaseSeconds(platform::WallClockSeconds()),
      m_clockBaseMs(m_clock.NowMs()),
      m_wakeup(m_clock.CreateWakeup()) {}

// Stop has to run here and not just in the base destructor, because the update thread uses the
// queue, the wakeup and the cache, which are destroyed before the base is.
CStatusMessageInterface::~CStatusMessageInterface() { Stop(); }

int64_t CStatusMessageInterface::NowSeconds() {
    // The wall clock is read once, in the constructor, and m_clock supplies the time since then.
    // With a base of 1000 s and 2500 ms elapsed the result is 1002, the fraction being dropped.
    return m_wallBaseSeconds + static_cast<int64_t>((m_clock.NowMs() - m_clockBaseMs) / 1000);
}

// Returns true without looking at the new settings if the interface is already running. The
// settings and the queue must be ready before Start, since a connection can bring callbacks that
// use both. False leaves the interface off, and PostStatusMessage then returns 0.
bool CStatusMessageInterface::Init(const CSettings& settings) {
    if (m_initialised.load()) return true;
    CSettings chosen = settings;
    // Process 0 means that the caller gave none, so the number is looked up from the application
    // name. If that gives 0 as well, nothing has been started yet and there is nothing to undo.
    if (chosen.process == 0) {
        const std::string name = CTav::GetSystem()->GetApplicationInfo().m_name;
        chosen.process = ProcessNumberFromName(name);
        if (chosen.process == 0) {
            Log("::CStatusMessageInterface::Init{%s} - No process number for %s: status reports stay off",
                chosen.host.c_str(), name.c_str());
            return false;
        }
    }
    m_settings = chosen;
    // Must be reset before the thread starts; left true by an earlier Stop, it would end the loop
    // at once.
    m_stopping = false;
    if (!m_queue.Init(kQueueCapacity)) return false;
    Start(m_settings.host, m_settings.port);
    // Replaces the thread object of an earlier run, as Init may come again after Stop.
    m_thread = platform::Thread();
    if (!m_thread.Start([this] { UpdateThread(); })) {
        Log("::::CStatusMessageInterface::Init{%s} - Error %d creating Update thread!!!", m_settings.host.c_str(),
            errno);
        // The base version is named because this class's own Stop returns at once while
        // m_initialised is false, which would leave the timer and the connection running.
        CFcrMessageInterfaceBase::Stop();
        return false;
    }
    // Set last, so PostStatusMessage accepts no report before the queue and the thread exist.
    m_initialised = true;
    return true;
}

void CStatusMessageInterface::Stop() {
    // The exchange lets one call through, so a second Stop, such as the destructor's, does
    // nothing.
    if (!m_initialised.exchange(false)) return;
    // The flag is set before the thread is woken, so that once awake it finds the flag and leaves
    // its loop instead of waiting again.
    m_stopping = true;
    m_queue.Abort();
    m_wakeup->Set();
    if (!m_thread.Join(kStopTimeoutMs))
        Log("CStatusMessageInterface::Stop{%s} - The update thread did not end within %u ms", m_settings.host.c_str(),
            kStopTimeoutMs);
    CFcrMessageInterfaceBase::Stop();
    {
        platform::RecursiveLock guard(m_lock);
        m_sent.RemoveAll();
    }
    // Jobs the queue still hands out are destroyed unsent. The cache is not emptied, so its
    // entries go out again if the interface is started later and connects.
    std::unique_ptr<TStatusJob> job;
    while (m_queue.Get(job, 0) == Tav::CBlockingQueue<std::unique_ptr<TStatusJob>>::kDone) job.reset();
}

// True means that the caller now holds m_lock and must unlock it; false means that it does not
// hold it. The lock is tried before the flag is read, so true is possible after a stop has begun.
// The annotation is there because Clang's analysis cannot follow a lock taken on one path only.
bool CStatusMessageInterface::LockUnlessStopping() NO_THREAD_SAFETY_ANALYSIS {
    // Tries a millisecond apart, so that a stop is seen even while another
    // thread keeps the lock for long (the stop may wait for this thread
    // with the lock held).
    for (;;) {
        if (m_lock.TryLock()) return true;
        if (m_stopping.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Empties the queue first and waits only when it finds nothing. The lock is taken anew for each
// job, which gives network callbacks and callers a chance in between. The sweep needs a full
// kSweepIntervalMs without a wakeup, so a steady flow of reports puts it off.
void CStatusMessageInterface::UpdateThread() {
    platform::SetCurrentThreadName("StatusUpdate");
    if (!platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest))
        Log("::CStatusMessageInterface::Init{%s} - error setting thread priority", m_settings.host.c_str());
    using Queue = Tav::CBlockingQueue<std::unique_ptr<TStatusJob>>;
    while (!m_stopping.load()) {
        std::unique_ptr<TStatusJob> job;
        const unsigned got = m_queue.Get(job, 0);
        if (got == Queue::kDone && job) {
            if (!LockUnlessStopping()) break;
            SendStatusMessage(*job);
            m_lock.Unlock();
            continue;
        }
        if (got == Queue::kAborted) break;
        // A report or the stop ends the wait; 3 s without either, the sweep.
        if (m_wakeup->Wait(kSweepIntervalMs)) continue;
        // The wait may have run out just as a stop began, so the flag is read again before the
        // sweep.
        if (m_stopping.load() || !LockUnlessStopping()) break;
        SweepUnattended();
        m_lock.Unlock();
    }
}

// The wakeup is set after the job is in the queue, so the thread finds it when it looks. A job
// that Put refuses is dropped here without notice.
void CStatusMessageInterface::Queue(std::unique_ptr<TStatusJob> job) {
    if (m_queue.Put(std::move(job)) == Tav::CBlockingQueue<std::unique_ptr<TStatusJob>>::kDone) m_wakeup->Set();
}

// Returns 1 when the report was handed to Queue or when status messages are switched off, and 0
// when the interface is not running; 1 does not say that anything was sent. The message is copied
// into the job, so the caller's object is not needed afterwards. A null relatedName, a
// relatedProcess of 0 and a relatedInstance of -1 each mean that the value is taken from the
// message.
int CStatusMessageInterface::PostStatusMessage(const CStatusMessage& message, const char* relatedName,
                                               int32_t relatedProcess, int32_t relatedInstance, int32_t noMerge,
                                               int32_t log) {
    if (!CTav::GetOptions().m_bStatusMessages) return 1;
    if (LogTrace::MemTrace::_Private::CConfig::GetInstance().DumpsOnStatus()) LogTrace::MemTrace::Dump();
    if (!m_initialised.load()) return 0;
    auto job = std::make_unique<TStatusJob>();
    if (message.GetStatusType() == stOk) {
        // An Ok report keeps only what names its subject.
        job->message = CStatusMessage(message.GetStatusNumber(), stOk);
        for (const auto& field : message.GetFields())
            if (field.m_flag) job->message.InsertField(field);
    } else {
        job->message.CopyFrom(message);
    }
    job->instance = m_settings.instance;
    // Cut to the 39 characters that PutText sends, so the name that comes back in a clear packet
    // builds the same cache key.
    job->relatedName =
        Cut(relatedName != nullptr ? std::string(relatedName) : message.GetRelatedName(), CFcrPacket::kNameWidth);
    job->relatedProcess = relatedProcess != 0 ? relatedProcess : message.GetRelatedProcess();
    job->relatedInstance = relatedInstance != -1 ? relatedInstance : message.GetRelatedInstance();
    job->noMerge = noMerge != 0;
    job->log = log != 0;
    // Taken now and not when sending, so time spent in the queue does not shift the time of the
    // report.
    job->time = NowSeconds();
    job->applicationName = m_settings.applicationName;
    Queue(std::move(job));
    return 1;
}

// The status type is left out on purpose of the lookup: an Ok must find the error it ends. Process
// 12, instance 0, number 1005, origin HOST and nothing related give "12|0|1005|0|-1|HOST||"
// followed by the key text.
std::string CStatusMessageInterface::CacheKey(const std::string& origin, int32_t process, int32_t instance,
                                              const std::string& relatedName, int32_t relatedProcess,
                                              int32_t relatedInstance, const CStatusMessage& message) {
    return Format("%d|%d|%d|%d|%d|%s|%s|%s", process, instance, message.GetStatusNumber(), relatedProcess,
                  relatedInstance, origin.c_str(), relatedName.c_str(), message.GetKeyText().c_str());
}

std::string CStatusMessageInterface::LogLine(const char* verb, int32_t process, int32_t instance,
                                             const CStatusMessage& message) {
    // Gives, for example, "SendStatusMessage{host} - Process 12{...}, Instance 0, " and then the
    // dump of the message.
    return Format("%s%s%s%s%s%s%s%s%s", verb, "{", m_host.c_str(), "} - ",
                  Format("Process %d{%s}", process, FormatUnknown(process).c_str()).c_str(), ", ",
                  Format("Instance %d", instance).c_str(), ", ", message.Dump(",", false).c_str());
}

// The caller holds m_lock. The switch compares the job with the cached entry of the same key and
// may turn off three things separately: storing a new entry, sending and logging. With no entry
// under the key, all three keep their starting values unless the type rules below change them.
void CStatusMessageInterface::SendStatusMessage(TStatusJob& job) {
    bool store = true;
    bool send = true;
    bool log = job.log;
    // Posted reports arrive without origin and process and get this computer's values. Jobs made
    // from a clear packet or a cached entry bring their own, which must stay so that the key
    // matches.
    if (job.origin.empty()) job.origin = m_computerName;
    if (job.process == 0) job.process = m_settings.process;
    const std::string key = CacheKey(job.origin, job.process, job.instance, job.relatedName, job.relatedProcess,
                                     job.relatedInstance, job.message);
    const int32_t type = job.message.GetStatusType();
    const int64_t now = NowSeconds();
    const auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        TCacheEntry& entry = found->second;
        CStatusMessage& cached = entry.message;
        switch (type) {
            case stOk:
                // A clear from the agent turns the cached entry into an Ok in place. It is still
                // sent, because send stays true.
                if (job.received) {
                    if (cached.KeyMatches(job.message)) {
                        cached.CopyFrom(job.message);
                        entry.lastSend = now;
                        store = false;
                    }
                } else if (job.noMerge) {
                } else if (job.message.IsEqual(cached)) {
                    // The same Ok is already cached, so only the time is refreshed and nothing
                    // goes out.
                    entry.lastSend = now;
                    store = send = log = false;
                } else if (cached.KeyMatches(job.message)) {
                    cached.CopyFrom(job.message);
                    entry.lastSend = now;
                    store = false;
                }
                break;
            case stError:
                if (job.noMerge) {
                } else if (job.message.IsEqual(cached)) {
                    entry.lastSend = now;
                    store = send = log = false;
                } else if (cached.GetStatusType() == stError && cached.KeyMatches(job.message)) {
                    cached.CopyFrom(job.message);
                    entry.lastSend = now;
                    store = false;
                }
                break;
            case stUnattended:
                if (cached.GetStatusType() == stUnattended && cached.KeyMatches(job.message)) {
                    // A count given with the job wins; otherwise the report adds one. With a
                    // cached count of 4, the next report makes it 5. Inside the aggregation window
                    // that 5 stays in the cache; after it, the report goes out carrying 5 and
                    // sentRepeatCount becomes 5 as well.
                    entry.repeatCount = job.repeatCount != 0 ? job.repeatCount : entry.repeatCount + 1;
                    if (now - entry.lastSend < kAggregationSeconds) {
                        send = false;
                        cached.CopyFrom(job.message);
                    } else {
                        entry.lastSend = now;
                        job.repeatCount = entry.repeatCount;
                        entry.sentRepeatCount = entry.repeatCount;
                    }
                    store = false;
                }
                break;
            default:
                store = false;
                break;
        }
    }
    // These types never enter the cache here, so one that comes while the link is down is not
    // delivered later.
    if (type == stInfo || type == stWatchDog || type == stMaintenance) store = false;
    // This has to follow the switch, whose default case would otherwise turn store off again.
    // ClearAllOfOrigin erases entries from the map, so found must not be used after it.
    if (type == stClearAll) {
        ClearAllOfOrigin(job.origin, job.process, job.instance);
        store = true;
    }
    if (store) {
        TCacheEntry entry;
        entry.process = job.process;
        entry.instance = job.instance;
        entry.origin = job.origin;
        entry.relatedName = job.relatedName;
        entry.relatedProcess = job.relatedProcess;
        entry.relatedInstance = job.relatedInstance;
        entry.time = job.time;
        entry.message.CopyFrom(job.message);
        entry.lastSend = now;
        // Replaces an entry under the same key as a whole, so its repeat counts start again from
        // the defaults of TCacheEntry.
        m_cache[key] = std::move(entry);
    }
    if (log && job.process == m_settings.process && type != stInfo)
        Log("%s", LogLine("SendStatusMessage", job.process, job.instance, job.message).c_str());
    // Without a link the work ends here, and a stored entry waits for SendCache at the next link.
    if (!send || !IsConnected()) return;

    CFcrPacket packet;
    packet.m_type = CFcrPacket::ptStatusMessage;
    FillStatus(packet.m_statusV4, job.message, job.origin, job.process, job.instance, job.relatedName,
               job.relatedProcess, job.relatedInstance, job.repeatCount, job.time);
    FillStatus(packet.m_statusV5, job.message, job.origin, job.process, job.instance, job.relatedName,
               job.relatedProcess, job.relatedInstance, job.repeatCount, job.time);
    packet.m_hasStatusV4 = packet.m_hasStatusV5 = true;
    packet.m_applicationName = !job.applicationName.empty() ? job.applicationName : m_settings.applicationName;
    packet.m_hasApplicationName = !packet.m_applicationName.empty();
    std::vector<uint8_t> buffer(kPacketBufferSize);
    uint32_t length = 0;
    if (!packet.Encode(buffer.data(), kPacketBufferSize, length)) return;
    // Two cases need to hear that the data went out: an unattended report, to lower its count, and
    // an Ok that is not kept, to drop its entry. Other types stay cached whatever happens to the
    // packet.
    const bool tracked = type == stUnattended || (type == stOk && !m_settings.keepOk);
    if (!tracked) {
        Send(buffer.data(), length, nullptr);
        return;
    }
    const uint32_t id = ++m_sendId;
    // The record is added before Send, so that a notification arriving during the call finds its
    // id. If Send fails it is taken out again.
    m_sent.Add(id, TSentRecord{key, now, job.repeatCount});
    if (!Send(buffer.data(), length, &id)) m_sent.Remove(id);
    // Records never acknowledged go after a while.
    std::vector<unsigned long> old;
    unsigned long sentId = 0;
    TSentRecord* record = nullptr;
    for (bool more = m_sent.GetFirstRef(sentId, record); more; more = m_sent.GetNextRef(sentId, record))
        if (now - record->time > kSentRecordSeconds) old.push_back(sentId);
    // The ids are gathered first and removed afterwards, so the table does not change while it is
    // being walked.
    for (const unsigned long stale : old) m_sent.Remove(stale);
}

// The caller holds m_lock. Each cached error of this origin, process and instance is replaced by a
// queued Ok, which the update thread sends like any other report. The entry is erased here, so
// that Ok normally finds no entry and is stored as new. Cached reports of other types stay.
void CStatusMessageInterface::ClearAllOfOrigin(const std::string& origin, int32_t process, int32_t instance) {
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TCacheEntry& entry = it->second;
        if (entry.message.GetStatusType() != stError || entry.process != process || entry.instance != instance ||
            Cut(entry.origin, CFcrPacket::kNameWidth + 1) != Cut(origin, CFcrPacket::kNameWidth + 1)) {
            ++it;
            continue;
        }
        auto job = std::make_unique<TStatusJob>();
        job->message.CopyFrom(entry.message);
        job->message.SetStatusType(stOk);
        job->origin = entry.origin;
        job->process = entry.process;
        job->instance = entry.instance;
        job->relatedName = entry.relatedName;
        job->relatedProcess = entry.relatedProcess;
        job->relatedInstance = entry.relatedInstance;
        // With noMerge the Ok is not suppressed as a repetition of one that has been cached in the
        // meantime.
        job->received = job->noMerge = job->log = true;
        job->time = entry.time;
        Queue(std::move(job));
        it = m_cache.erase(it);
    }
}

// The buffer must hold kPacketBufferSize bytes. Version 5 is always written and version 4 on
// request; a resend goes without it, since Decode takes version 4 only in packet types 2 and 3.
bool CStatusMessageInterface::EncodeEntry(const TCacheEntry& entry, uint32_t type, bool version4, uint8_t* buffer,
                                          uint32_t& length) {
    CFcrPacket packet;
    packet.m_type = type;
    if (version4) {
        FillStatus(packet.m_statusV4, entry.message, entry.origin, entry.process, entry.instance, entry.relatedName,
                   entry.relatedProcess, entry.relatedInstance, entry.repeatCount, entry.time);
        packet.m_hasStatusV4 = true;
    }
    FillStatus(packet.m_statusV5, entry.message, entry.origin, entry.process, entry.instance, entry.relatedName,
               entry.relatedProcess, entry.relatedInstance, entry.repeatCount, entry.time);
    packet.m_hasStatusV5 = true;
    return packet.Encode(buffer, kPacketBufferSize, length);
}

// The caller holds m_lock. Looks at unattended entries that have been quiet for longer than the
// aggregation window: those with nothing more to report are erased, and the others are sent once
// more with their count.
void CStatusMessageInterface::SweepUnattended() {
    const int64_t now = NowSeconds();
    std::vector<uint8_t> buffer(kPacketBufferSize);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TCacheEntry& entry = it->second;
        if (entry.message.GetStatusType() != stUnattended || now - entry.lastSend <= kAggregationSeconds) {
            ++it;
            continue;
        }
        // If 5 repetitions were counted and 5 sent, or AsyncSocketCallback has since lowered the
        // count to 0, there is nothing left to send.
        if (entry.sentRepeatCount >= entry.repeatCount) {
            it = m_cache.erase(it);
            continue;
        }
        if (!IsConnected()) {
            ++it;
            continue;
        }
        // Kept for the log line, because the entry's own count is reset below. EncodeEntry must
        // also run before that reset, as it writes the count into the packet.
        const int32_t repeatCount = entry.repeatCount;
        uint32_t length = 0;
        const bool encoded = EncodeEntry(entry, CFcrPacket::ptStatusMessage, true, buffer.data(), length);
        entry.repeatCount = 0;
        entry.sentRepeatCount = 0;
        entry.lastSend = now;
        if (encoded && Send(buffer.data(), length, nullptr)) {
            Log("CStatusMessageInterface::SendStatusMessage{%s} in 30 sec. - Repeating : {%d} - Transmitted : %s",
                m_host.c_str(), repeatCount, entry.message.DumpNumeric(",", false).c_str());
            // Sent without an id, so no notification will retire this entry; it goes as soon as
            // Send accepts the data.
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

void CStatusMessageInterface::Logon() {
    CFcrPacket packet;
    packet.m_type = CFcrPacket::ptLogon;
    packet.m_logon.computerName = m_computerName;
    packet.m_logon.process = m_settings.process;
    // The casts keep the low byte: the -1 that CFcrMessageConnection::Start sets goes out as 255.
    packet.m_logon.option1 = static_cast<uint8_t>(m_settings.option1);
    packet.m_logon.option2 = static_cast<uint8_t>(m_settings.option2);
    packet.m_logon.instance = m_settings.instance;
    packet.m_hasLogon = true;
    packet.m_applicationName = m_settings.applicationName;
    packet.m_hasApplicationName = !m_settings.applicationName.empty();
    std::vector<uint8_t> buffer(kPacketBufferSize);
    uint32_t length = 0;
    if (!packet.Encode(buffer.data(), kPacketBufferSize, length)) {
        Log("CStatusMessageInterface::Logon{%s} - Error encoding message", m_host.c_str());
        return;
    }
    Send(buffer.data(), length, nullptr);
}

// The caller holds m_lock. Entries that cannot be encoded or sent stay in the cache for the next
// link, so one failure does not end the loop. Errors stay even after being sent, because the agent
// may ask for them again with ptResendCache.
void CStatusMessageInterface::SendCache() {
    Log("CStatusMessageInterface::SendCache{%s} - Start", m_host.c_str());
    std::vector<uint8_t> buffer(kPacketBufferSize);
    int transmitted = 0;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TCacheEntry& entry = it->second;
        uint32_t length = 0;
        if (!EncodeEntry(entry, CFcrPacket::ptStatusMessage, true, buffer.data(), length)) {
            Log("CStatusMessageInterface::SendCache{%s} - Error encoding message", m_host.c_str());
            ++it;
            continue;
        }
        if (!Send(buffer.data(), length, nullptr)) {
            ++it;
            continue;
        }
        ++transmitted;
        Log("CStatusMessageInterface::SendStatusMessage{%s} - Repeating : {%d} - Transmitted : %s", m_host.c_str(),
            entry.repeatCount, entry.message.DumpNumeric(",", false).c_str());
        const int32_t type = entry.message.GetStatusType();
        // An Ok or Info has done its work once it is sent, unless keepOk asks for Ok entries to
        // stay for later comparison.
        if (type == stInfo || (type == stOk && !m_settings.keepOk)) {
            it = m_cache.erase(it);
            continue;
        }
        if (type == stUnattended) entry.repeatCount = 1;
        ++it;
    }
    Log("CStatusMessageInterface::SendCache{%s} - Stop - %d Messages transmitted", m_host.c_str(), transmitted);
}

void CStatusMessageInterface::OnLinkUp() {
    {
        // One guard covers both calls, so no report from the update thread can get between the
        // logon and the cached reports. The callback comes after it, with 0 for link up;
        // OnLinkDown passes 1.
        platform::RecursiveLock guard(m_lock);
        Logon();
        SendCache();
    }
    if (m_settings.connectionCallback)
        m_settings.connectionCallback(m_settings.connectionUserData, m_settings.connectionUserValue, 0);
}

void CStatusMessageInterface::OnLinkDown() {
    if (m_settings.connectionCallback)
        m_settings.connectionCallback(m_settings.connectionUserData, m_settings.connectionUserValue, 1);
}

// Makes an Ok out of the report that the agent wants cleared, keeping its origin, process and
// related values so that SendStatusMessage builds the key of the cached entry.
std::unique_ptr<CStatusMessageInterface::TStatusJob> CStatusMessageInterface::JobFromElement(
    const CFcrPacket::TStatus& status, int64_t time) {
    auto job = std::make_unique<TStatusJob>();
    job->message.CopyFrom(status.message);
    job->message.SetStatusType(stOk);
    job->origin = status.origin;
    job->process = status.process;
    job->instance = status.instance;
    job->relatedName = status.relatedName;
    job->relatedProcess = status.relatedProcess;
    job->relatedInstance = status.relatedInstance;
    job->received = job->noMerge = job->log = true;
    job->time = time;
    return job;
}

void CStatusMessageInterface::HandleDataPacket(const uint8_t* data, uint32_t length) {
    // Held until the method returns, so the user's callbacks below run under it. They may call
    // back into this object, as the lock is recursive, but must not wait for another thread that
    // needs it.
    platform::RecursiveLock guard(m_lock);
    CFcrPacket packet;
    if (!packet.Decode(data, length)) {
        Log("::HandleDataPacket{%s} - Error decoding packet of length %d", m_host.c_str(), static_cast<int>(length));
        return;
    }
    switch (packet.m_type) {
        case CFcrPacket::ptClear: {
            // Version 5 is preferred because it carries the time of the report; for version 4 the
            // present time is used instead.
            const CFcrPacket::TStatus* status = packet.m_hasStatusV5   ? &packet.m_statusV5
                                                : packet.m_hasStatusV4 ? &packet.m_statusV4
                                                                       : nullptr;
            if (status == nullptr) {
                Log("::HandleDataPacket{%s} - No V3/V4/V5 packet", m_host.c_str());
                return;
            }
            auto job = JobFromElement(*status, packet.m_hasStatusV5 ? status->time : NowSeconds());
            if (status->process == m_settings.process) {
                Log("%s", LogLine("ClearStatusMessage", status->process, status->instance, job->message).c_str());
            } else {
                Log("ClearStatusMessage{%s} - Process %d, Instance %d, %s", m_host.c_str(), status->process,
                    status->instance, job->message.DumpNumeric(",", false).c_str());
            }
            // Copied before the job is moved into the queue: after that the pointer is empty and
            // the update thread may already be working on the job.
            CStatusMessage cleared;
            cleared.CopyFrom(job->message);
            Queue(std::move(job));
            if (m_settings.clearCallback) m_settings.clearCallback(m_settings.clearUserData, 0, cleared);
            return;
        }
        case CFcrPacket::ptGeneralAction: {
            const uint8_t action = packet.m_action.action;
            // The callback gets the whole packet, so it can also read the optional elements; their
            // presence flags are not tested here.
            if (packet.m_hasAction && (action == 1 || action == 2 || action == 3 || action == 6)) {
                if (m_settings.packetCallback) m_settings.packetCallback(m_settings.clearUserData, packet);
            } else {
                Log("::HandleDataPacket{%s} - No GeneralV1 message information element or action not supported",
                    m_host.c_str());
            }
            return;
        }
        case CFcrPacket::ptGeneralMessageType: {
            const uint8_t type = packet.m_messageType.byte;
            if (packet.m_hasMessageType && (type == 1 || type == 2)) {
                if (m_settings.packetCallback) m_settings.packetCallback(m_settings.clearUserData, packet);
            } else {
                Log("::HandleDataPacket{%s} - No GeneralV1 message information element or message type not "
                    "supported",
                    m_host.c_str());
            }
            return;
        }
        case CFcrPacket::ptResendCache: {
            std::vector<uint8_t> buffer(kPacketBufferSize);
            // Sends without ids and changes nothing in the cache, so the agent can ask for this as
            // often as it likes.
            for (const auto& [key, entry] : m_cache) {
                const int32_t type = entry.message.GetStatusType();
                if (type != stError && type != stUnattended) continue;
                uint32_t encoded = 0;
                if (EncodeEntry(entry, CFcrPacket::ptStatusMessageAgain, false, buffer.data(), encoded))
                    Send(buffer.data(), encoded, nullptr);
            }
            return;
        }
        default:
            Log("::HandleDataPacket{%s} - Unexpected packet type %d", m_host.c_str(), static_cast<int>(packet.m_type));
            return;
    }
}

// Runs when the engine reports on a packet that was sent with an id. The record leads to the cache
// entry by key and not by pointer, because the entry may have been replaced or erased since the
// send.
void CStatusMessageInterface::AsyncSocketCallback(uint32_t sendId, uint32_t bytes) {
    platform::RecursiveLock guard(m_lock);
    TSentRecord sent;
    if (!m_sent.Lookup(sendId, sent)) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %d, but not found in Id CDatabase",
            m_host.c_str(), static_cast<int>(sendId));
        return;
    }
    m_sent.Remove(sendId);
    // Nothing was transmitted, so the cache entry stays as it is and can go out at the next link.
    if (bytes == 0) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %d for a packet that is not "
            "transmitted(Connection down)",
            m_host.c_str(), static_cast<int>(sendId));
        return;
    }
    const auto entry = m_cache.find(sent.cacheKey);
    if (entry == m_cache.end()) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %d, but not found in cache CDatabase",
            m_host.c_str(), static_cast<int>(sendId));
        return;
    }
    // The type is read from the entry as it is now: if an error has replaced the Ok that was sent,
    // it must stay in the cache.
    const int32_t type = entry->second.message.GetStatusType();
    if (type == stOk || type == stInfo || type == stClearAll) {
        m_cache.erase(entry);
    } else if (type == stUnattended) {
        // Repetitions counted since the send remain: 5 in the entry and 3 sent leave 2. The lower
        // bound matters when the count was reset in between: 1 and 3 give 0, not -2.
        entry->second.repeatCount = std::max(0, entry->second.repeatCount - sent.repeatCount);
    } else {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %d, but cache CDatabase no longer "
            "Ok/Info/Repeating : %d",
            m_host.c_str(), static_cast<int>(sendId), type);
    }
}

size_t CStatusMessageInterface::GetCacheSize() {
    platform::RecursiveLock guard(m_lock);
    return m_cache.size();
}

bool CStatusMessageInterface::GetCachedRepeatCount(const CStatusMessage& message, int32_t& repeatCount) {
    platform::RecursiveLock guard(m_lock);
    // Finds only reports of this computer, process and instance that were stored with no related
    // name, process or instance. On false, repeatCount is left untouched.
    const auto found =
        m_cache.find(CacheKey(m_computerName, m_settings.process, m_settings.instance, "", 0, -1, message));
    if (found == m_cache.end()) return false;
    repeatCount = found->second.repeatCount;
    return true;
}

// ------------------------------------------------------- the framework's

CFcrMessageConnection& CFcrMessageConnection::GetInstance() {
    // Built on the first call, by a lambda so that the environment is ready before the constructor
    // runs. Handing in the framework's mutex makes this interface share one lock with other code
    // that uses it.
    static CFcrMessageConnection instance([] {
        CStatusEnvironment environment;
        environment.lock = Synchronization::CSynchronization::GetFrameworkMutex();
        return environment;
    }());
    return instance;
}

CFcrMessageConnection::CFcrMessageConnection(const CStatusEnvironment& environment)
    : CStatusMessageInterface(environment) {}

// Takes effect at the next Start; a running link keeps the host and port it was started with.
void CFcrMessageConnection::SetAgentAddress(const std::string& host, uint16_t port) {
    m_agentHost = host;
    m_agentPort = port;
}

// Returns true when status messages are switched off, so a caller does not take that for a
// failure.
bool CFcrMessageConnection::Start(const std::string& applicationName) {
    if (!CTav::GetOptions().m_bStatusMessages) return true;
    CSettings settings;
    // Ok entries stay cached after sending, so the same Ok reported again is recognised as equal
    // and not sent twice.
    settings.keepOk = true;
    settings.process = ProcessNumberFromName(applicationName);
    // An unknown name gets the default number here, before Init would do its own lookup for
    // process 0.
    if (settings.process == 0) settings.process = kDefaultProcessNumber;
    settings.instance = CTav::GetSystem()->GetInstanceNumber();
    settings.host = m_agentHost;
    settings.port = m_agentPort;
    settings.applicationName = applicationName;
    settings.option1 = -1;
    settings.option2 = -1;
    return Init(settings);
}

void CFcrMessageConnection::Shutdown() {
    // Does no harm if Start failed or was never called, since Stop returns at once while the
    // interface is not initialised.
    if (CTav::GetOptions().m_bStatusMessages) Stop();
}

}  // namespace Tav::Ng::Fcr

#include "framework/configuration/registry/PhysicalStoreReg.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

namespace Tav::Ng::Configuration {

namespace reg = platform::registry;
using Synchronization::CFrameworkLock;

namespace {

constexpr size_t kEncryptedPrefixLength = 13;

}  // namespace

CPhysicalStoreReg::CPhysicalStoreReg() : m_access(CRegistryAccess::GetInstance()) {}

CPhysicalStoreReg::~CPhysicalStoreReg() {
    Stop();
    WaitForThread(m_workerEnded);
    WaitForThread(m_loadEnded);
    // The worker signals its end with the queue lock held: let it leave.
    platform::RecursiveLock guard(m_queueLock);
}

// Gives up the framework lock for the wait only when the caller holds it.
NO_THREAD_SAFETY_ANALYSIS void CPhysicalStoreReg::WaitForThread(platform::Event& ended) {
    platform::RecursiveMutex* framework = Synchronization::CSynchronization::GetFrameworkMutex();
    const bool held = framework->IsHeldByCurrentThread();
    if (held) framework->Unlock();
    ended.Wait(platform::kInfinite);
    if (held) framework->Lock();
}

std::string CPhysicalStoreReg::RegistryPath(const std::string& key) {
    size_t start = 0;
    while (start < key.size() && key[start] == '\\') ++start;
    return std::string(kBaseKey) + key.substr(start);
}

// ----------------------------------------------------------------------- load

int CPhysicalStoreReg::LoadConfiguration(CConfigurationStore* store, StoreRequestPtr request) {
    if (m_loading.exchange(true)) return 0;
    {
        CFrameworkLock lock;
        m_owner = store;
        m_loadRequest = std::move(request);
    }
    m_loadStore = store;
    m_loadEnded.Reset();
    if (!CThreadPool::GetInstance().StartThread(&LoadThread, this, "CPhysicalStoreReg::LoadConfiguration")) {
        CFrameworkLock lock;
        m_owner = nullptr;
        m_loadRequest = nullptr;
        m_loading = false;
        m_loadEnded.Set();
        return 1;
    }
    return kStorePending;
}

void CPhysicalStoreReg::LoadThread(void* self) { static_cast<CPhysicalStoreReg*>(self)->Load(); }

void CPhysicalStoreReg::Load() {
    m_loadError = reg::Error::Ok;
    const bool loaded = LoadKey(std::string());
    std::string text = loaded ? "Successfully loaded from the registry" : "Error loading from the registry";
    if (!loaded && m_loadError != reg::Error::Ok) {
        // What the hive's file said, and which file it was.
        text +=
            std::string(": ") + reg::ErrorName(m_loadError) + " (" + reg::HiveFilePath(reg::Hive::CurrentUser) + ")";
    }
    {
        CFrameworkLock lock;
        StoreRequestPtr request = std::move(m_loadRequest);
        if (m_owner) {
            m_owner->OnResult(std::move(request), loaded, text, true);
        }
    }
    m_loadEnded.Set();
}

bool CPhysicalStoreReg::LoadKey(const std::string& relativePath) {
    reg::Key key;
    reg::Error error = reg::Error::Ok;
    if (!m_access.OpenKey(key, reg::Hive::CurrentUser, std::string(kBaseKey) + relativePath, false, &error)) {
        // A key that is not there is empty; a hive that cannot be read
        // (damaged, refused, not a file) is no empty tree.
        if (error == reg::Error::NotFound) return true;
        m_loadError = error;
        return false;
    }

    // Every key is loaded as far as it goes; a failure anywhere below is
    // the whole load's failure.
    bool loaded = true;
    std::string name;
    uint32_t i = 0;
    for (; m_access.EnumSubKey(key, i, name, &error); ++i) {
        if (!LoadKey(relativePath.empty() ? name : relativePath + "\\" + name)) loaded = false;
    }
    if (error != reg::Error::NotFound) {
        m_loadError = error;
        return false;
    }

    const std::string treeKey = "\\" + relativePath;
    for (i = 0; m_access.EnumValueName(key, i, name, &error); ++i) {
        uint32_t type = 0;
        if (!m_access.GetValueType(key, i, type)) return false;
        CConfigurationValue value;
        switch (static_cast<reg::ValueType>(type)) {
            case reg::ValueType::String:
            case reg::ValueType::ExpandString:
            case reg::ValueType::MultiString: {
                std::string text;
                if (!m_access.ReadString(key, i, text)) return false;
                if (text.starts_with(kEncryptedPrefix)) {
                    value.SetString(text.substr(kEncryptedPrefixLength));
                    value.SetEncrypted(true);
                } else {
                    value.SetString(text);
                }
                break;
            }
            case reg::ValueType::Dword:
            case reg::ValueType::DwordBigEndian: {
                uint32_t number = 0;
                if (!m_access.ReadDword(key, i, number)) return false;
                value.SetInteger(static_cast<int32_t>(number));
                break;
            }
            default:
                continue;
        }
        CFrameworkLock lock;
        m_loadStore->InsertLoaded(treeKey, name, value);
    }
    if (error != reg::Error::NotFound) {
        m_loadError = error;
        return false;
    }
    return loaded;
}

// ----------------------------------------------------------------------- jobs

int CPhysicalStoreReg::Queue(CJob job) {
    {
        platform::RecursiveLock guard(m_queueLock);
        m_jobs.push_back(std::move(job));
        // Without a thread now, the next job tries again.
        if (!StartWorkerJobLocked()) LogFormat("CPhysicalStoreReg::Queue - the worker could not be started");
    }
    m_workEvent.Set();
    return kStorePending;
}

int CPhysicalStoreReg::WriteValue(const std::string& key, const std::string& valueName,
                                  const CConfigurationValue& value, CConfigurationStore* store, StoreRequestPtr request,
                                  bool last) {
    CJob job;
    job.task.key = LowerCase(key);
    job.task.valueName = LowerCase(valueName);
    job.task.value = value;
    job.request = std::move(request);
    job.task.store = store;
    job.last = last;
    return Queue(std::move(job));
}

int CPhysicalStoreReg::DeleteValue(const std::string& key, const std::string& valueName, CConfigurationStore* store,
                                   StoreRequestPtr request, bool last) {
    CJob job;
    job.task.isDelete = true;
    job.task.key = LowerCase(key);
    job.task.valueName = LowerCase(valueName);
    job.request = std::move(request);
    job.task.store = store;
    job.last = last;
    return Queue(std::move(job));
}

bool CPhysicalStoreReg::StartWorker() {
    if (m_workerRunning.exchange(true)) return true;
    m_stopEvent.Reset();
    platform::RecursiveLock guard(m_queueLock);
    m_stopped = false;
    m_workerWanted = true;
    m_removeOldTree = true;
    if (StartWorkerJobLocked()) return true;
    m_workerWanted = false;
    m_workerRunning = false;
    return false;
}

bool CPhysicalStoreReg::StartWorkerJobLocked() {
    if (m_workerActive || !m_workerWanted) return true;
    m_workerEnded.Reset();
    m_workerActive = true;
    if (CThreadPool::GetInstance().StartThread(&WorkerThread, this, "CPhysicalStoreReg::CPhysicalStoreReg"))
        return true;
    m_workerActive = false;
    m_workerEnded.Set();
    return false;
}

void CPhysicalStoreReg::EndWorkerLocked() {
    m_workerActive = false;
    if (!m_workerWanted) m_workerRunning = false;
    m_workerEnded.Set();
}

void CPhysicalStoreReg::WorkerThread(void* self) { static_cast<CPhysicalStoreReg*>(self)->Worker(); }

void CPhysicalStoreReg::Worker() {
    bool removeOldTree = false;
    {
        platform::RecursiveLock guard(m_queueLock);
        std::swap(removeOldTree, m_removeOldTree);
    }
    if (removeOldTree) {
        // An older version kept its tree under this key.
        reg::Key old;
        if (m_access.OpenKey(old, reg::Hive::LocalMachine, "software\\ng", false)) m_access.DeleteKeyTree(old, "");
        m_access.CloseKey(old);
    }
    while (AwaitWork()) {
        if (ProcessJobs() == EResult::failed) EnterRetryMode();
    }
}

bool CPhysicalStoreReg::AwaitWork() {
    for (;;) {
        platform::Event* events[2] = {&m_stopEvent, &m_workEvent};
        const int woke = platform::WaitAny(events, 2, m_idleMilliseconds.load());
        platform::RecursiveLock guard(m_queueLock);
        const bool stopping = woke == 0;
        // While retrying the retry timer has the queue.
        const bool nothingToTake = m_jobs.empty() || m_mode == EMode::retrying;
        if (stopping || (woke < 0 && nothingToTake)) {
            EndWorkerLocked();
            return false;
        }
        if (!nothingToTake) return true;
    }
}

void CPhysicalStoreReg::EnterRetryMode() {
    {
        platform::RecursiveLock guard(m_queueLock);
        m_mode = EMode::retrying;
    }
    StartRetryTimer();
}

void CPhysicalStoreReg::StartRetryTimer() {
    ITimerService* timers = Timers();
    bool armed = false;
    {
        platform::RecursiveLock guard(m_queueLock);
        if (m_stopped) return;
        m_timerArmed = true;
    }
    if (timers) armed = timers->StartOneShot(this, 0, kRetryIntervalMs);
    if (!armed) {
        // Without a timer the next job queued tries again.
        LogFormat("CPhysicalStoreReg::StartRetryTimer - no retry timer, the next write retries");
        platform::RecursiveLock guard(m_queueLock);
        m_timerArmed = false;
        m_mode = EMode::normal;
    }
}

CPhysicalStoreReg::EResult CPhysicalStoreReg::ProcessJobs() {
    EResult result;
    while ((result = ProcessOne()) == EResult::done) {
    }
    return result;
}

CPhysicalStoreReg::EResult CPhysicalStoreReg::ProcessOne() {
    CJobTask task;
    {
        platform::RecursiveLock guard(m_queueLock);
        if (m_jobs.empty()) {
            // Checked together with the queue, so that a job queued now
            // wakes a worker that takes it.
            m_mode = EMode::normal;
            return EResult::empty;
        }
        task = m_jobs.front().task;
    }
    const EOutcome outcome = Perform(task);
    if (outcome == EOutcome::retry) return EResult::failed;
    CJob job;
    {
        platform::RecursiveLock guard(m_queueLock);
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    CFrameworkLock lock;
    if (outcome == EOutcome::success) {
        job.task.store->OnResult(std::move(job.request), true, std::string(), job.last);
    } else {
        job.task.store->OnResult(std::move(job.request), false, m_access.GetLastErrorText(), job.last);
    }
    return EResult::done;
}

CPhysicalStoreReg::EOutcome CPhysicalStoreReg::Perform(const CJobTask& job) {
    const auto failure = [](reg::Error error) {
        // A name the registry refuses stays refused.
        return error == reg::Error::InvalidArgument ? EOutcome::refused : EOutcome::retry;
    };
    const std::string path = RegistryPath(job.key);
    reg::Key key;
    reg::Error error = reg::Error::Ok;

    if (!job.isDelete) {
        if (!m_access.OpenKey(key, reg::Hive::CurrentUser, path, true, &error)) return failure(error);
        bool written = true;
        if (job.value.GetType() == CConfigurationValue::vtInteger) {
            written = m_access.WriteDword(key, job.valueName, static_cast<uint32_t>(job.value.GetInteger()), &error);
        } else if (job.value.GetType() == CConfigurationValue::vtString) {
            const std::string text =
                job.value.IsEncrypted() ? kEncryptedPrefix + job.value.GetText() : job.value.GetText();
            written = m_access.WriteString(key, job.valueName, text, &error);
        }
        m_access.CloseKey(key);
        return written ? EOutcome::success : failure(error);
    }

    // A value (or key) that is not there is as deleted as it gets.
    bool gone = true;
    if (m_access.OpenKey(key, reg::Hive::CurrentUser, path, false, &error)) {
        gone = m_access.DeleteValue(key, job.valueName, &error) || error == reg::Error::NotFound;
        m_access.CloseKey(key);
    } else {
        gone = error == reg::Error::NotFound;
    }
    if (!gone) return failure(error);
    {
        CFrameworkLock lock;
        job.store->RemoveValue(job.key, job.valueName);
    }
    Prune(path);
    return EOutcome::success;
}

void CPhysicalStoreReg::Prune(std::string path) {
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    for (;;) {
        reg::Key key;
        if (!m_access.OpenKey(key, reg::Hive::CurrentUser, path, false)) return;
        const bool empty = m_access.CountValues(key) == 0 && m_access.CountSubKeys(key) == 0;
        m_access.CloseKey(key);
        if (!empty) return;
        const size_t slash = path.rfind('\\');
        if (slash == std::string::npos) return;
        const std::string parent = path.substr(0, slash);
        reg::Key parentKey;
        if (!m_access.OpenKey(parentKey, reg::Hive::CurrentUser, parent, false)) return;
        m_access.DeleteKeyTree(parentKey, path.substr(slash + 1));
        m_access.CloseKey(parentKey);
        path = parent;
    }
}

// ---------------------------------------------------------------- retries

void CPhysicalStoreReg::OnTimer(uintptr_t) {
    CFrameworkLock lock;
    uint32_t count;
    {
        platform::RecursiveLock guard(m_queueLock);
        if (m_stopped || !m_timerArmed) return;
        m_timerArmed = false;
        count = ++m_retryCount;
    }
    if (count % kAlarmEveryFailures == 0) {
        char text[512];
        std::snprintf(text, sizeof text, "Too many {%u} retry attempts writing to the registry. Error{%s} ", count,
                      m_access.GetLastErrorText().c_str());
        PostStatus(kAlarmStatusNumber, 2, text);
    }
    EResult result = ProcessOne();
    if (result == EResult::done) {
        {
            platform::RecursiveLock guard(m_queueLock);
            m_retryCount = 0;
        }
        PostStatus(kAlarmStatusNumber, 1, std::string());
        result = ProcessJobs();
    }
    if (result == EResult::failed) StartRetryTimer();
    // Otherwise the queue ran empty and ProcessOne went back to normal mode.
}

void CPhysicalStoreReg::Stop() {
    bool armed;
    {
        platform::RecursiveLock guard(m_queueLock);
        m_stopped = true;
        m_workerWanted = false;
        // A worker that has ended idle is not started again.
        if (!m_workerActive) m_workerRunning = false;
        armed = m_timerArmed;
        m_timerArmed = false;
    }
    if (armed) Timers()->Stop(this, 0);
    {
        CFrameworkLock lock;
        m_owner = nullptr;
    }
    m_stopEvent.Set();
}

bool CPhysicalStoreReg::IsRetrying() const {
    platform::RecursiveLock guard(m_queueLock);
    return m_mode == EMode::retrying;
}

uint32_t CPhysicalStoreReg::GetRetryCount() const {
    platform::RecursiveLock guard(m_queueLock);
    return m_retryCount;
}

bool CPhysicalStoreReg::IsWorkerActive() const {
    platform::RecursiveLock guard(m_queueLock);
    return m_workerActive;
}

size_t CPhysicalStoreReg::GetQueuedJobCount() const {
    platform::RecursiveLock guard(m_queueLock);
    return m_jobs.size();
}

}  // namespace Tav::Ng::Configuration

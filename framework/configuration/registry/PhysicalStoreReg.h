#pragma once
// The registry store of the configuration tree (store kind 2): one registry
// key of the current user per tree key, one registry value per tree value.
//
// Layout: the tree key \a\b is HKEY_CURRENT_USER\<kBaseKey>a\b; the root
// "\" is the base key itself. Integers are REG_DWORD, strings REG_SZ, and an
// encrypted string is REG_SZ "@@ENCRYPTED@@" followed by its (already
// encrypted) text. On load REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ (its first
// string) become strings, REG_DWORD and REG_DWORD_BIG_ENDIAN (the four bytes
// as stored) integers; other types are skipped.
//
// The tree is loaded on a pool thread. Writes and deletes are jobs on a
// worker of their own, done one at a time in the order asked for; the worker
// gives its pool thread back once it has had no job for a while, and the
// next job starts it again. A job that
// fails is tried again every second (on the framework timers) until it works,
// holding back the jobs behind it; every fifth failure in a row raises
// status alarm 1098, the next success clears it. A job that can never work
// does not hold the queue: a value or key that is not there counts as
// deleted, and a name the registry refuses completes the request with
// failure.
//
// Completions reach the configuration store with the framework lock held.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/registry/RegistryAccess.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Configuration {

class CPhysicalStoreReg final : public CPhysicalStore, public ITimerClient {
public:
    static constexpr const char* kBaseKey = "Software\\Korvex\\ZurozereveRezurodAV\\NGConfiguration\\";
    static constexpr const char* kEncryptedPrefix = "@@ENCRYPTED@@";
    static constexpr uint32_t kRetryIntervalMs = 1000;
    static constexpr uint32_t kAlarmStatusNumber = 1098;
    static constexpr uint32_t kAlarmEveryFailures = 5;
    // How long the worker waits for a job before it gives its thread back.
    static constexpr uint32_t kIdleMilliseconds = 3000;

    CPhysicalStoreReg();
    // Stops the store and waits for its threads to end.
    ~CPhysicalStoreReg() override;
    CPhysicalStoreReg(const CPhysicalStoreReg&) = delete;
    CPhysicalStoreReg& operator=(const CPhysicalStoreReg&) = delete;

    // 0 when a load has been started before; otherwise loads on a pool
    // thread and answers kStorePending (1 when no thread could be started).
    int LoadConfiguration(CConfigurationStore* store, StoreRequestPtr request) override;
    // Queue a job; kStorePending.
    int WriteValue(const std::string& key, const std::string& valueName, const CConfigurationValue& value,
                   CConfigurationStore* store, StoreRequestPtr request, bool last) override;
    int DeleteValue(const std::string& key, const std::string& valueName, CConfigurationStore* store,
                    StoreRequestPtr request, bool last) override;
    // Nothing to do: 0.
    int Commit(CConfigurationStore*, StoreRequestPtr) override { return 0; }
    int Rollback(CConfigurationStore*, StoreRequestPtr) override { return 0; }

    // Starts the job worker on a pool thread; false when it cannot run.
    bool StartWorker();
    // Stops the retry timer, forgets the load's owner and ends the worker.
    void Stop();

    // The retry timer.
    void OnTimer(uintptr_t id) override;

    // The registry path of a tree key below HKEY_CURRENT_USER.
    static std::string RegistryPath(const std::string& key);

    // For diagnostics.
    bool IsRetrying() const;
    uint32_t GetRetryCount() const;
    size_t GetQueuedJobCount() const;
    // For tests: whether the worker holds a pool thread now, and how long it
    // waits for a job before it gives it back.
    bool IsWorkerActive() const;
    void SetIdleMillisecondsForTests(uint32_t milliseconds) { m_idleMilliseconds = milliseconds; }

private:
    enum class EMode { normal, retrying };
    enum class EResult { empty, done, failed };
    enum class EOutcome { success, retry, refused };

    // What a job does to the registry.
    struct CJobTask {
        bool isDelete = false;
        std::string key;
        std::string valueName;
        CConfigurationValue value;
        CConfigurationStore* store = nullptr;
    };
    struct CJob {
        CJobTask task;
        StoreRequestPtr request;
        bool last = false;
    };

    static void LoadThread(void* self);
    static void WorkerThread(void* self);
    void Load();
    bool LoadKey(const std::string& relativePath);
    void Worker();
    // The worker's wait for a job: false when it is to end (stopped, or idle
    // with no job it may take, in which case it is marked ended).
    bool AwaitWork();
    // Starts the worker on a pool thread unless it runs or is not wanted;
    // false when no thread could be had.
    bool StartWorkerJobLocked() REQUIRES(m_queueLock);
    // Marks the worker ended; it must not touch the store afterwards.
    void EndWorkerLocked() REQUIRES(m_queueLock);

    int Queue(CJob job);
    EResult ProcessOne();
    EResult ProcessJobs();
    EOutcome Perform(const CJobTask& job);
    void Prune(std::string path);
    void EnterRetryMode();
    void StartRetryTimer();
    // Waits for a thread of this store to end, giving up one level of the
    // framework lock meanwhile (so that the thread can finish its work).
    static void WaitForThread(platform::Event& ended);

    CRegistryAccess& m_access;

    mutable platform::CriticalSection m_queueLock;
    std::deque<CJob> m_jobs GUARDED_BY(m_queueLock);
    EMode m_mode GUARDED_BY(m_queueLock) = EMode::normal;
    uint32_t m_retryCount GUARDED_BY(m_queueLock) = 0;
    bool m_timerArmed GUARDED_BY(m_queueLock) = false;
    bool m_stopped GUARDED_BY(m_queueLock) = false;
    // StartWorker has been called and Stop not since.
    bool m_workerWanted GUARDED_BY(m_queueLock) = false;
    // A pool thread runs the worker; it ends only with this cleared under the
    // lock, and a job queued under the lock starts it when clear.
    bool m_workerActive GUARDED_BY(m_queueLock) = false;
    // The older version's tree is yet to be removed (once per StartWorker).
    bool m_removeOldTree GUARDED_BY(m_queueLock) = false;
    std::atomic<uint32_t> m_idleMilliseconds{kIdleMilliseconds};

    platform::Event m_workEvent{platform::Event::Reset::Auto};
    platform::Event m_stopEvent{platform::Event::Reset::Auto};

    CConfigurationStore* m_owner GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    StoreRequestPtr m_loadRequest GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Set before the load thread starts.
    CConfigurationStore* m_loadStore = nullptr;
    std::atomic<bool> m_loading{false};
    // The registry's error that ended the load (Ok when none); load thread only.
    platform::registry::Error m_loadError = platform::registry::Error::Ok;

    std::atomic<bool> m_workerRunning{false};
    platform::Event m_workerEnded{platform::Event::Reset::Manual, true};
    platform::Event m_loadEnded{platform::Event::Reset::Manual, true};
};

}  // namespace Tav::Ng::Configuration

/*
 * Selects the physical store of the configuration, loads from it and waits a limited time for the
 * outcome. Init must run before Start, because it installs the store and sets the kind that
 * decides whether Start loads at all. OnResult records the outcome under the framework lock and
 * sets the event that WaitForLoad waits on. Start reports only a timeout or a management channel
 * that did not start; a load that failed in time shows in IsLoaded and GetErrorText.
 */
#include "framework/configuration/Configuration.h"

#include <algorithm>

#include "framework/core/sync/Synchronization.h"
#include "platform/time/Clock.h"

namespace Tav::Ng::Configuration {

using Synchronization::CFrameworkLock;

namespace {

// The wait polls the tick source in slices this long, so that a replaced
// tick source (tests) decides when the time is up.
constexpr uint32_t kWaitSliceMs = 50;

}  // namespace

CConfiguration& CConfiguration::GetInstance() {
    static CConfiguration instance(CConfigurationStore::GetInstance(), CPushService::GetInstance());
    return instance;
}

CConfiguration::CConfiguration(CConfigurationStore& store, CPushService& pushService)
    : m_pushService(pushService), m_store(store) {}

CConfiguration::~CConfiguration() {
    Stop();
    CFrameworkLock lock;
    // The store may still point at a member of this object, which would dangle after destruction.
    // A store supplied by the hooks is left in place.
    if (m_store.GetPhysicalStore() == &m_registry || m_store.GetPhysicalStore() == &m_none)
        m_store.SetPhysicalStore(nullptr);
}

bool CConfiguration::Init() {
    const CFrameworkHooks& hooks = FrameworkHooks();
    m_kind = FrameworkStoreKind();
    switch (m_kind) {
        case cskMemoryInstance:
            m_store.SetPhysicalStore(&m_none);
            m_store.SetInstanceBase(GetComputerName(), GetApplicationName(), GetInstanceText());
            break;
        case cskRegistry:
            m_registry.StartWorker();
            m_store.SetPhysicalStore(&m_registry);
            m_store.SetMachineBase(GetComputerName());
            break;
        case cskDatabase:
        case cskDatabase2:
            if (hooks.databaseStore) {
                hooks.databaseStore->SetConnectionParameters(GetParameter("datasource", ""),
                                                             GetParameter("username", ""), GetParameter("password", ""),
                                                             GetParameter("scheme", ""));
                m_store.SetPhysicalStore(hooks.databaseStore);
            } else {
                // Without a database hook the kind stays a database kind, so Start still issues a
                // load.
                m_store.SetPhysicalStore(&m_none);
            }
            m_store.SetRootBase();
            break;
        case cskMemory:
        default:
            // Unknown kinds are recorded as memory, which makes Start skip the load.
            m_kind = cskMemory;
            m_store.SetPhysicalStore(&m_none);
            m_store.SetRootBase();
            break;
    }
    return true;
}

// Gives up the framework lock for the wait only when the caller holds it.
NO_THREAD_SAFETY_ANALYSIS bool CConfiguration::WaitForLoad() {
    platform::RecursiveMutex* framework = Synchronization::CSynchronization::GetFrameworkMutex();
    const bool held = framework->IsHeldByCurrentThread();
    // OnResult takes this lock before it sets the event, so a caller that kept it would hold up
    // the very result it waits for.
    if (held) framework->Unlock();
    const uint32_t start = platform::GetTickCount();
    bool loaded = false;
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10
        // gives 16.
        const uint32_t elapsed = platform::GetTickCount() - start;
        if (elapsed >= kLoadTimeoutMs) break;
        if (m_loadEvent.Wait(std::min(kWaitSliceMs, kLoadTimeoutMs - elapsed))) {
            loaded = true;
            break;
        }
    }
    if (held) framework->Lock();
    return loaded;
}

bool CConfiguration::Start() {
    bool inTime = true;
    if (m_kind == cskRegistry || m_kind == cskDatabase || m_kind == cskDatabase2) {
        int result;
        {
            // The lock covers the request only and is released before the wait.
            CFrameworkLock lock;
            result = m_store.Load(this, 0);
        }
        // A load that the physical store did not keep completes never.
        if (result == kStorePending && !WaitForLoad()) {
            CFrameworkLock lock;
            // A result that arrives after the timeout still overwrites both fields through
            // OnResult.
            m_loadSucceeded = false;
            m_errorText = "Timed out loading the configuration";
            LogFormat("CConfiguration::Start - %s", m_errorText.c_str());
            inTime = false;
        }
    }
    IManagementChannel* management = FrameworkHooks().management;
    // The channel is started even after a timeout; having none counts as started.
    const bool connectionStarted = management ? management->Start() : true;
    return inTime && connectionStarted;
}

void CConfiguration::Stop() {
    // Wakes a thread in WaitForLoad instead of letting it sit out the timeout.
    m_loadEvent.Set();
    m_pushService.StopManagementLink();
    if (IManagementChannel* management = FrameworkHooks().management) management->Stop();
    if (m_kind == cskRegistry) m_registry.Stop();
}

std::string CConfiguration::GetErrorText() const {
    CFrameworkLock lock;
    return m_errorText;
}

bool CConfiguration::IsLoaded() const {
    CFrameworkLock lock;
    return m_loadSucceeded;
}

void CConfiguration::OnResult(uintptr_t, bool success, const std::string& errorText, bool) {
    CFrameworkLock lock;
    m_loadSucceeded = success;
    m_errorText = success ? std::string() : errorText;
    // Set last, after both fields hold the outcome that a woken thread may read.
    m_loadEvent.Set();
}

}  // namespace Tav::Ng::Configuration

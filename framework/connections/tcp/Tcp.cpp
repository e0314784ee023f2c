#include "framework/connections/tcp/Tcp.h"

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Connections {

CTcp& CTcp::GetInstance() {
    static CTcp instance;
    return instance;
}

CTcp::~CTcp() { Exit(); }

bool CTcp::Init() {
    return CAsyncTcp64::Init(Synchronization::CSynchronization::GetFrameworkMutex(), kDefaultWatchdogMs, 0, false,
                             false, nullptr);
}

// The framework lock is given up and taken again by hand.
void CTcp::Exit() NO_THREAD_SAFETY_ANALYSIS {
    Shutdown();
    // The shut-down needs the framework lock to close the connections.
    platform::RecursiveMutex* mutex = Synchronization::CSynchronization::GetFrameworkMutex();
    const bool held = mutex->IsHeldByCurrentThread();
    if (held) mutex->Unlock();
    WaitForShutdown();
    if (held) mutex->Lock();
}

}  // namespace Tav::Ng::Connections

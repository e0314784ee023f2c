#pragma once
// CTcp: the framework's one TCP engine, for the framework components that
// talk TCP without an engine of their own. The connections module's start
// initialises it on the framework lock (watchdog 10000 ms, the default
// worker count, no send notifications, no write-progress monitor) and its
// stop shuts it down.
#include "framework/connections/tcp/AsyncTcp64.h"

namespace Tav::Ng::Connections {

class CTcp final : public CAsyncTcp64 {
public:
    static CTcp& GetInstance();

    CTcp() = default;
    ~CTcp() override;

    // False when the engine is already initialised.
    bool Init();
    // Shuts the engine down and waits until that has ended (its own
    // time-out bounds the wait); one level of the framework lock is given
    // up meanwhile when the caller holds it.
    void Exit();
};

}  // namespace Tav::Ng::Connections

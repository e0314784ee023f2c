#pragma once
// The system's sleep, as a program sees it: what it is told (a window of
// its own gets WM_POWERBROADCAST when the computer goes to sleep and when
// it wakes up) and what it may ask for (a delay, so that it can finish
// something before the computer sleeps, and a block that keeps it awake).
#include <memory>
#include <string>

#include "platform/win/WindowDisplay.h"

namespace platform::power {

// wParam: the event; the result answers a query.
inline constexpr win::UINT WM_POWERBROADCAST = 0x0218;
inline constexpr win::WPARAM PBT_APMQUERYSUSPEND = 0;
inline constexpr win::WPARAM PBT_APMSUSPEND = 4;
inline constexpr win::WPARAM PBT_APMRESUMECRITICAL = 6;
inline constexpr win::WPARAM PBT_APMRESUMESUSPEND = 7;
inline constexpr win::WPARAM PBT_APMRESUMEAUTOMATIC = 18;
inline constexpr win::LRESULT BROADCAST_QUERY_DENY = 0x424D5144;

class IPowerManager {
public:
    virtual ~IPowerManager() = default;
    // Where WM_POWERBROADCAST goes (posted); null: nowhere.
    virtual void SetTarget(win::HWND target) = 0;
    // Sleep waits (for a few seconds at most) until the delay is released.
    virtual bool TakeSleepDelay() = 0;
    virtual void ReleaseSleepDelay() = 0;
    virtual bool HasSleepDelay() const = 0;
    // No sleep at all while the block is held; `why` is shown by the system.
    virtual bool TakeSleepBlock(const std::string& why) = 0;
    virtual void ReleaseSleepBlock() = 0;
    virtual bool HasSleepBlock() const = 0;
};

// The power manager of the system bus (systemd-logind): its PrepareForSleep
// signal becomes PBT_APMSUSPEND and PBT_APMRESUMESUSPEND; delays and blocks
// are its sleep inhibitors. Null when there is no system bus or no logind
// on it (DBUS_SYSTEM_BUS_ADDRESS names another bus).
std::unique_ptr<IPowerManager> OpenLogindPowerManager(const std::string& who);

}  // namespace platform::power

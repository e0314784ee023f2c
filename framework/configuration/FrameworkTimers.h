#pragma once
// The configuration's one-shot timers on a framework timer service (the
// framework's own by default): each (client, id) is one timer of that
// service, and its OnTimer runs on the service's timer thread with the
// framework lock held.
//
// Every operation takes the framework lock, as the timer thread does for a
// firing: when Stop returns, the timer does not fire any more and a firing
// in progress has ended.
#include <cstdint>
#include <map>
#include <utility>

#include "framework/configuration/Framework.h"
#include "framework/core/timers/TimersV2.h"

namespace Tav::Ng::Configuration {

class CFrameworkTimers final : public ITimerService, private TimersV2::ITimers {
public:
    // On the framework timer service; built on first use, destroyed at exit.
    static CFrameworkTimers& GetInstance();

    explicit CFrameworkTimers(TimersV2::Timers& service);
    // Stops every timer still armed.
    ~CFrameworkTimers() override;
    CFrameworkTimers(const CFrameworkTimers&) = delete;
    CFrameworkTimers& operator=(const CFrameworkTimers&) = delete;

    bool StartOneShot(ITimerClient* client, uintptr_t id, uint32_t ms) override;
    void Stop(ITimerClient* client, uintptr_t id) override;

    // How many timers are armed, and how many have fired so far.
    size_t GetArmedCount() const;
    uint64_t GetFiredCount() const;

private:
    struct CArmed {
        uint64_t serial = 0;
        TimersV2::TimerHandle handle = nullptr;
    };
    using Key = std::pair<ITimerClient*, uintptr_t>;

    void OnTimer(TimersV2::TimerHandle handle, uintptr_t serial) override;

    TimersV2::Timers& m_service;
    // Guarded by the framework lock.
    std::map<Key, CArmed> m_armed;
    std::map<uint64_t, Key> m_bySerial;
    uint64_t m_nextSerial = 1;
    uint64_t m_fired = 0;
};

}  // namespace Tav::Ng::Configuration

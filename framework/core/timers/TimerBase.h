#pragma once
// Owner side of the base layer's timer service for objects with named
// timers. A timer is the address of a 32-bit field inside the owner that holds
// the timer's period in milliseconds; the owner writes the period there before
// StartTimer, and the field must keep its address while the service knows the
// timer. Every operation forwards to Tav::CTimerService::GetInstance with this
// object as owner; expiry calls OnTimer with the field's address on the
// service's thread, under the service's lock.
//
// The destructor removes nothing: owners stop their timers before they go
// (Tav::CTimerService::KillOwnerTimers stops them all).
#include <cstdint>

#include "framework/core/timers/TimerService.h"

class CTimerBase : public Tav::ITimerItf {
public:
    // The name of the timer for log lines; the service never asks for it.
    virtual const char* GetTimerName(void* timer) = 0;

    // Schedules the timer at now + the period in the field (again every period
    // when repeating); a timer the service knows already, paused or not, is
    // rescheduled from now with the period now in the field.
    void StartTimer(uint32_t* timer, bool repeat) {
        Tav::CTimerService::GetInstance().SetTimer(this, timer, *timer, repeat);
    }
    // Forgets the timer (nothing happens when it is absent).
    void StopTimer(uint32_t* timer) { Tav::CTimerService::GetInstance().KillTimer(timer); }
    // Unschedules the timer but keeps it known, remembering the time left.
    void PauseTimer(uint32_t* timer) { Tav::CTimerService::GetInstance().PauseTimer(timer); }
    // Schedules a paused timer at now + the time it had left.
    void ResumeTimer(uint32_t* timer) { Tav::CTimerService::GetInstance().ResumeTimer(timer); }
    // Reschedules a known timer at now + its stored period (the field is not
    // read again).
    void RestartTimer(uint32_t* timer) { Tav::CTimerService::GetInstance().RestartTimer(timer); }
    // True while the service knows the timer (running or paused).
    bool IsTimerActive(uint32_t* timer) { return Tav::CTimerService::GetInstance().IsTimerSet(timer); }

protected:
    ~CTimerBase() = default;
};

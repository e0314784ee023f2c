#pragma once
// The timers of the DNS client: a client names each timer by an id of its
// own choosing (its own address) and is called with that id when it is due,
// on the timer thread, with the framework lock held. This is the shape of the
// framework's older timer service; the DNS client reaches it through this
// hook so that tests can run it on fake time.
#include <cstdint>

namespace Tav::Ng::Dns::_Private {

class ITimerClient {
public:
    virtual void OnTimer(void* timerId) = 0;

protected:
    ~ITimerClient() = default;
};

class ITimerService {
public:
    virtual ~ITimerService() = default;
    // (Re)arms the one timer of this id, due `milliseconds` from now; once,
    // or again every `milliseconds` when `repeat` is set.
    virtual void SetTimer(ITimerClient* client, void* timerId, uint32_t milliseconds, bool repeat) = 0;
    // Removes the timer; no call follows. No effect when none is set.
    virtual void KillTimer(void* timerId) = 0;
};

// The service in use: the process-wide default one (a timer queue with a
// thread of its own on the process-wide tick source) unless a test put
// another in place.
ITimerService& GetTimerService();
// Puts `service` in place (null: the default) and returns the previous one.
// Call it while no DNS request is running.
ITimerService* SetTimerService(ITimerService* service);

}  // namespace Tav::Ng::Dns::_Private

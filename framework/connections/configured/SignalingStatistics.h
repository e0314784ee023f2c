#pragma once
// Message rates of the configured connections for a statistics listener: on
// each tick of its timer every active connection is sampled (its received
// and sent message counts), and the listener hears the counts, the rates per
// second since the previous sample and their averages over the last N
// samples. It also hears when a connection opens and closes.
//
// Runs under the framework lock (the configured connections call it with it
// held; its timer runs on the older timer thread, which holds it).
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"

namespace Tav::Ng::Connections {

// The side of a connection: 0 accepted by a server, 1 a link.
class IConfiguredStatisticsListener {
public:
    virtual void OnStatisticsOpened(void* context, uint32_t connectionId, const std::string& name,
                                    const std::string& address, uint32_t port, bool flowControl, uint32_t side) = 0;
    virtual void OnStatisticsClosed(void* context, uint32_t connectionId, const std::string& name,
                                    const std::string& address, uint32_t port, bool flowControl, uint32_t side) = 0;
    // Counter 1: messages received; counter 2: messages sent.
    virtual void OnStatisticsSample(void* context, uint32_t connectionId, const std::string& name,
                                    const std::string& address, uint32_t port, bool flowControl, uint32_t side,
                                    uint64_t counter1, uint32_t rate1, uint32_t average1, uint64_t counter2,
                                    uint32_t rate2, uint32_t average2) = 0;

protected:
    ~IConfiguredStatisticsListener() = default;
};

// The rates of one connection.
struct CCounterData {
    struct TSlidingAvg {
        uint32_t rate1 = 0;
        uint32_t rate2 = 0;
    };

    uint64_t previous1 = 0;
    uint32_t rate1 = 0;
    uint32_t average1 = 0;
    uint64_t previous2 = 0;
    uint32_t rate2 = 0;
    uint32_t average2 = 0;
    uint64_t previousTick = 0;
    TSlidingAvg newest;
    std::deque<TSlidingAvg> window;

    // Rates per second since the previous sample (0 when no time passed);
    // with a window of 2 or more samples each average is the window's sum
    // divided by N, even while it holds fewer; below 2 it is the rate.
    void AddSample(uint64_t counter1, uint64_t counter2, uint32_t windowSize, uint64_t now);
};

}  // namespace Tav::Ng::Connections

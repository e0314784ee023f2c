/*
 * Turns two running message counters into rates per second and averages, keeping the last counters
 * and tick for the next sample.
 */
#include "framework/connections/configured/SignalingStatistics.h"

namespace Tav::Ng::Connections {

void CCounterData::AddSample(uint64_t counter1, uint64_t counter2, uint32_t windowSize, uint64_t now) {
    const uint64_t elapsed = now - previousTick;
    if (elapsed == 0) {
        rate1 = 0;
        rate2 = 0;
    } else {
        // 50 new messages in 2000 ms give 50 * 1000 / 2000 = 25 per second; fractions are cut off.
        rate1 = static_cast<uint32_t>((counter1 - previous1) * 1000 / elapsed);
        rate2 = static_cast<uint32_t>((counter2 - previous2) * 1000 / elapsed);
    }
    newest = {rate1, rate2};
    if (windowSize < 2) {
        average1 = rate1;
        average2 = rate2;
    } else {
        // Zero rates of a sample without elapsed time enter the window too.
        window.push_back(newest);
        if (window.size() > windowSize) window.pop_front();
        uint64_t sum1 = 0;
        uint64_t sum2 = 0;
        for (const TSlidingAvg& sample : window) {
            sum1 += sample.rate1;
            sum2 += sample.rate2;
        }
        average1 = static_cast<uint32_t>(sum1 / windowSize);
        average2 = static_cast<uint32_t>(sum2 / windowSize);
    }
    previous1 = counter1;
    previous2 = counter2;
    previousTick = now;
}

}  // namespace Tav::Ng::Connections

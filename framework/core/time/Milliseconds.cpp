#include "framework/core/time/Milliseconds.h"

#include <mutex>

#include "platform/time/Clock.h"

namespace Tav::Ng {

namespace {

struct ClockState {
    // The timer services call the clock under the framework lock; this lock
    // keeps the state sound for any other caller as well.
    std::mutex lock;
    bool started = false;
    uint32_t reference = 0;
    uint64_t total = 0;
};

ClockState& State() {
    static ClockState state;
    return state;
}

}  // namespace

uint64_t GetMilliseconds64() {
    ClockState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const uint32_t now = platform::GetTickCount();
    if (!state.started) {
        state.started = true;
        state.reference = now;
        state.total = 0;
        return 0;
    }
    const uint32_t elapsed = now - state.reference;  // modulo 2^32
    if (elapsed < 0x80000000u) state.total += elapsed;
    state.reference = now;
    return state.total;
}

void ResetMilliseconds64ForTests() {
    ClockState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.started = false;
    state.reference = 0;
    state.total = 0;
}

}  // namespace Tav::Ng

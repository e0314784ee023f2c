#pragma once
// A multimedia timer whose time the test (or benchmark) sets.
#include <cstdint>

#include "audio/codecs/AudioClock.h"

namespace jittertest {

class FakeTimer : public VoiceEngine::IMultimediaTimer {
public:
    bool GetDevCaps(uint32_t& minPeriod, uint32_t& maxPeriod) override {
        minPeriod = 1;
        maxPeriod = 1000000;
        return true;
    }
    uint32_t BeginPeriod(uint32_t) override { return 0; }
    void EndPeriod(uint32_t) override {}
    uint32_t TimeGetTime() override { return uint32_t(now); }
    uint64_t now = 1000;
};

}  // namespace jittertest

#pragma once
// The target a jitter buffer plays into: the device players and the
// conference participant buffers implement it.
#include <cstdint>

namespace VoiceEngine {

class CJitterBufferPlayout {
public:
    virtual ~CJitterBufferPlayout() = default;
    // Bytes written and not yet played.
    virtual int32_t GetBufferedBytes() = 0;
    // Appends 16-bit PCM bytes.
    virtual void WriteFrame(const int16_t* samples, int32_t bytes) = 0;
};

}  // namespace VoiceEngine

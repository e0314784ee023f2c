#pragma once
// Turns a read position in the speaker history into exactly one frame
// resampled at the drift ratio, reporting how many history samples it used.
// A carry-over buffer of up to 1.5 frames absorbs the resampler's uneven
// output.
#include <cstdint>
#include <vector>

#include "audio/codecs/Resamplers.h"

namespace VoiceEngine {

class CSpeakerBufferResampler {
public:
    bool Init(int sampleRate, int frameLength);
    void Uninit();
    // source: the history at the read position, at least
    // ceil(2 N ratio) + 1 samples. frame: N samples; consumed: the source
    // samples used (the caller advances its read position by them).
    bool Resample(double ratio, const int16_t* source, const int16_t*& frame, int& consumed);
    int GetFill() const { return m_fill; }
    int GetCapacity() const { return m_capacity; }

private:
    bool m_initialised = false;
    int m_n = 0;
    CSpeakerResample m_resampler;
    double m_rate = 0;
    std::vector<int16_t> m_buffer;
    int m_capacity = 0;
    int m_fill = 0;
};

}  // namespace VoiceEngine

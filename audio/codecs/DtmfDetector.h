#pragma once
// Detects the sixteen DTMF digits in received audio: the eight DTMF
// frequencies are measured with the Goertzel algorithm over a sliding
// window; a digit seen in at least two consecutive analyses is reported once,
// at the first analysis after it ended.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VoiceEngine {

class CDtmfDetector {
public:
    CDtmfDetector();
    ~CDtmfDetector() { Release(); }
    CDtmfDetector(const CDtmfDetector&) = delete;
    CDtmfDetector& operator=(const CDtmfDetector&) = delete;

    // 8000 or 16000 Hz. At any other rate the detector is initialised but
    // detects nothing (the engine also runs at 22050 Hz).
    bool Init(uint32_t frameSamples, uint32_t sampleRate);
    // One frame of frameSamples samples; true when a digit is reported in
    // `digit`. A frame longer than the window is analysed in pieces.
    bool Process(const int16_t* frame, char& digit);
    void Release();

    size_t GetWindowLength() const { return m_window; }

private:
    bool CDetectDtmf(const float* samples, size_t count, char& digit);

    bool m_initialised = false;
    char m_digits[16];
    float m_frequencies[8];
    float m_power[8] = {};
    size_t m_window = 0;
    size_t m_frameLength = 0;
    std::vector<float> m_history;  // the window; the signal is real
    std::vector<float> m_frame;
    int m_state = 0;
    int m_row = 0;
    int m_column = 0;
    int m_repeat = 0;
};

}  // namespace VoiceEngine

#pragma once
// Waveform-similarity overlap-add on packets: joins, lengthens and shortens
// frames by whole pitch-like segments found by cross-correlation.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/codecs/SignalProcessing.h"

namespace VoiceEngine {

// r(k) = sum over j of a(j) * b(j + k), computed with one real FFT per
// operand; the segments are at most `segmentLength` and 2 * `segmentLength`.
class CFftCrossCorrelation {
public:
    bool Init(int segmentLength);
    void Free();
    // a: `length` samples, b: 2 * `length` samples; r gets `count` values.
    bool Correlate(const float* a, const float* b, int length, float* r, int count);

private:
    CRealFft m_fft;
    int m_size = 0;
    int m_segmentLength = 0;
    std::vector<float> m_in, m_specA, m_specB, m_product, m_out;
};

// Cross-fade of n samples: a fades out, b fades in, integer arithmetic.
void CrossFade(const int16_t* a, const int16_t* b, int16_t* out, int n);

class CPacketWsola {
public:
    bool Init(int sampleRate, int packetSamples, int k);
    void Free();
    bool IsReady() const { return m_P > 0; }
    int GetPacketSize() const { return m_P; }

    // Joins new signal (from `split` to `length`) onto the old signal before
    // it; `length` gets the joined length. Fixed: the new signal moves back by
    // length - lower samples exactly.
    bool Merge(int16_t* buffer, int& length, int split, int lower, int upper, bool fixed);
    // Lengthens or shortens `frame` into `output` to a length between lower
    // and upper; `previous` (m samples, may be null) precedes the frame.
    bool Stretch(const int16_t* frame, int n, const int16_t* previous, int m, int16_t* output, int& outputLength,
                 int lower, int upper);

    const std::string& GetErrorText() const { return m_errorText; }

    // The shift of the best match of the `L` samples at p; `valid` samples of
    // buffer exist (reads beyond are zeros).
    int FindBestMatch(const int16_t* buffer, int valid, int p, int m, bool backwards);

private:
    bool RemoveSegment(const int16_t* frame, int length, int16_t* out, int& outLength);
    bool InsertSegment(int16_t* history, int historyValid, int pos, int length, int16_t* out, int& outLength);
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int m_P = 0, m_K = 0, m_X = 0, m_L = 0, m_D = 0;
    std::vector<int16_t> m_work;
    std::vector<int16_t> m_history;
    int m_historyPos = 0;
    std::vector<float> m_segA, m_segB;
    std::vector<float> m_correlation;
    CFftCrossCorrelation m_xcorr;
    std::string m_errorText;
};

}  // namespace VoiceEngine

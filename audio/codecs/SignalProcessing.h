#pragma once
// Signal-processing helpers shared by the audio chain: a real-signal FFT of
// a power-of-two size (over FFTW) and cascades of biquad IIR filters. Both
// own their buffers, sized at Init, so that the per-frame calls allocate
// nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace VoiceEngine {

// Scaling flags of the transforms.
constexpr int kFftDivForwardByN = 1;
constexpr int kFftDivInverseByN = 2;
constexpr int kFftDivBySqrtN = 4;
constexpr int kFftNoDivision = 8;

class CRealFft {
public:
    CRealFft();
    ~CRealFft();
    CRealFft(const CRealFft&) = delete;
    CRealFft& operator=(const CRealFft&) = delete;

    // size = 2^order (order 1 to 20); frameLength samples are taken from the
    // caller (at most size).
    bool Init(int order, int frameLength, int forwardFlag, int inverseFlag);
    // The frame, zero-padded to the size, into `spectrum`: size complex values
    // (re, im pairs), bins above size / 2 the conjugates of their mirrors.
    bool Forward(const float* frame, float* spectrum);
    bool ForwardFrom16Bit(const int16_t* frame, float* spectrum);
    // The complex inverse of size complex values; `out` gets the real parts of
    // the first frameLength values.
    bool Inverse(const float* spectrum, float* out);
    // The same, bins 0 to size / 2 only, real and imaginary parts in two
    // arrays of size / 2 + 1: the forward transform writes no mirror, the
    // inverse takes the upper bins as the conjugates of the lower ones (the
    // imaginary parts of bins 0 and size / 2 do not count). The real
    // transforms cost about half the complex ones, and the split layout lets
    // loops over the bins run in vector registers.
    bool ForwardSplit(const float* frame, float* re, float* im);
    bool InverseSplit(const float* re, const float* im, float* out);
    void Release();

    int GetSize() const { return m_size; }
    int GetFrameLength() const { return m_frameLength; }

private:
    bool Transform(float* spectrum);

    struct Plans;
    std::unique_ptr<Plans> m_plans;
    int m_frameLength = 0;
    int m_order = 0;
    int m_size = 0;
    float m_forwardScale = 1.0f;
    float m_inverseScale = 1.0f;
};

// A cascade of biquad sections, each given as b0, b1, b2, a0, a1, a2. The
// delay line is kept in double precision.
class CIirFilter {
public:
    bool Init(const float* taps, int sections);
    void Release();
    bool IsReady() const { return !m_sections.empty(); }
    void Process(float* samples, size_t count);
    void Process(float* samples, size_t count, float gain);
    // 16-bit samples, rounded and limited to the 16-bit range.
    void Process(int16_t* samples, size_t count);
    void Process(int16_t* samples, size_t count, float gain);
    // Clears the delay line.
    void Reset();

private:
    double Step(double x);

    struct Section {
        double b0, b1, b2, a1, a2;  // normalised by a0
        double s1, s2;              // transposed direct form II state
    };
    std::vector<Section> m_sections;
};

}  // namespace VoiceEngine

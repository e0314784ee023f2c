#pragma once
// The iLBC speech codec (RFC 3951): 8000 Hz narrow band, in its 20 ms mode
// (160 samples, 38-byte frames) and its 30 ms mode (240 samples, 50-byte
// frames). Samples are floats on the 16-bit scale.
//
// The decoder's enhancer smooths the excitation towards its neighbouring
// pitch periods (at most a set share of its energy changes); it delays the
// output by 40 samples (20 ms mode) or 80 samples (30 ms mode).
//
// Frames are outside input: a frame of the wrong length, with an out-of-range
// field or with its last bit set (the "empty frame" mark) is not decoded; the
// decoder conceals it from the frames before, as it does for a lost frame.
#include <cstddef>
#include <cstdint>

namespace VoiceEngine {

class CIlbcDecoder {
public:
    static constexpr int kMaxBlockSamples = 240;

    // frameMs is 20 or 30; anything else fails.
    bool Init(int frameMs, bool enhancer);
    bool IsInitialised() const { return m_blockSamples != 0; }
    int BlockSamples() const { return m_blockSamples; }
    int FrameBytes() const { return m_frameBytes; }

    // Decodes one frame into BlockSamples() floats. False (and a concealed
    // block in `out`) when the frame cannot be decoded; false with `out`
    // untouched when the decoder is not initialised.
    bool Decode(const uint8_t* frame, size_t bytes, float* out);
    // Conceals one lost frame: the last pitch period and noise, fading out
    // from the third lost 20 ms (second 30 ms) frame to silence after about
    // 160 ms.
    void Conceal(float* out);

private:
    void Synthesise(const float* residual, const float* synthDenom, float* out);
    void ConcealResidual(float* residual);
    void Enhance(const float* residual, float* enhanced);
    void BlendConcealedTail();

    int m_blockSamples = 0;
    int m_frameBytes = 0;
    int m_subBlocks = 0;
    int m_lpcSets = 0;
    int m_stateShort = 0;
    bool m_enhancer = false;

    float m_lsfOld[10] = {};
    float m_synthMem[10] = {};
    float m_oldSynthDenom[6 * 11] = {};  // the previous frame's filters, for the enhancer's delay
    // Enhancer: the last 640 excitation samples and the pitch period of each
    // of their 80-sample blocks.
    float m_enhBuffer[640] = {};
    float m_enhPeriod[8] = {};
    bool m_enhAfterLoss = false;  // the samples still held back were concealed
    float m_hpMem[4] = {};
    // Concealment state.
    int m_lastLag = 20;
    int m_prevLag = 120;
    float m_prevPeriodicity = 0;
    int m_lostCount = 0;
    bool m_prevLost = false;
    uint32_t m_seed = 777;
    float m_prevLpc[11] = {};
    float m_prevResidual[kMaxBlockSamples] = {};
};

class CIlbcEncoder {
public:
    static constexpr int kMaxBlockSamples = 240;
    static constexpr int kMaxFrameBytes = 50;

    bool Init(int frameMs);
    bool IsInitialised() const { return m_blockSamples != 0; }
    int BlockSamples() const { return m_blockSamples; }
    int FrameBytes() const { return m_frameBytes; }

    // Encodes BlockSamples() samples into FrameBytes() bytes.
    void Encode(const float* samples, uint8_t* frame);

private:
    int m_blockSamples = 0;
    int m_frameBytes = 0;
    int m_subBlocks = 0;
    int m_lpcSets = 0;
    int m_stateShort = 0;

    float m_hpMem[4] = {};
    float m_lpcBuffer[60 + kMaxBlockSamples] = {};
    float m_lsfOld[10] = {};
    float m_lsfQuantOld[10] = {};
    float m_analysisMem[10] = {};
};

}  // namespace VoiceEngine

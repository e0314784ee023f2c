#pragma once
// iLBC encoder (RFC 3951): 160 or 240 samples into one frame of 38 or 50 bytes.
#include <cstdint>

#include "audio/codecs/ilbc/IlbcFrame.h"
#include "audio/codecs/ilbc/IlbcTables.h"

namespace VoiceEngine::Ilbc {

class CEncoder {
public:
    explicit CEncoder(EMode mode);
    EMode Mode() const { return m_mode; }
    int BlockSamples() const { return ModeInfo(m_mode).blockSamples; }
    int FrameBytes() const { return ModeInfo(m_mode).frameBytes; }

    // Encodes BlockSamples() samples into FrameBytes() bytes.
    void Encode(const float* samples, uint8_t* payload);

private:
    void AnalyseSpectrum(SFrameIndices& x, float (*quantised)[kLpcOrder + 1], float (*weighting)[kLpcOrder + 1]);
    // The start state at `position` of the block: all-pass filtered with
    // `a`, scaled, quantised in the domain of the sub-blocks' `weighting`.
    void EncodeState(const float* residual, const float* a, const float (*weighting)[kLpcOrder + 1], int position,
                     SFrameIndices& x, float* state) const;

    EMode m_mode;
    int m_lookBack;
    float m_history[80 + kMaxBlock] = {};  // look-back plus this block, high-pass filtered
    float m_oldLsf[kLpcOrder];
    float m_oldQuantisedLsf[kLpcOrder];
    float m_analysisMemory[kLpcOrder] = {};
    float m_inputIn[2] = {};
    float m_inputOut[2] = {};
};

}  // namespace VoiceEngine::Ilbc

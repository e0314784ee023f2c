#include "audio/dsp/ResamplingControl.h"

#include <algorithm>
#include <cmath>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

const char* RatioStateName(int state) {
    switch (state) {
        case Start_NoHistory:
            return "Start_NoHistory";
        case Start_Normal:
            return "Start_Normal";
        case Start_Resampling:
            return "Start_Resampling";
        case Probing_Normal:
            return "Probing_Normal";
        case Probing_Resampling:
            return "Probing_Resampling";
        case Running_Normal:
            return "Running_Normal";
        case Running_Resampling:
            return "Running_Resampling";
        default:
            return "unknown state";
    }
}

void CRatioHistory::Push(double x) {
    if (m_count < kCapacity) {
        m_values[size_t(m_count++)] = x;
        return;
    }
    std::move(m_values.begin() + 1, m_values.end(), m_values.begin());
    m_values[kCapacity - 1] = x;
}

bool CRatioHistory::NeedsResampling() const {
    if (m_count < kCapacity) return true;
    double mean = 0;
    for (double v : m_values) mean += v;
    mean /= kCapacity;
    double var = 0;
    for (double v : m_values) var += (v - mean) * (v - mean);
    const double sd = std::sqrt(var / (kCapacity - 1));
    return !(sd < 0.00004 && mean > 0.99999 && mean < 1.000001);
}

double CResamplingControl::ClampRatio(double ratio) { return std::clamp(ratio, 0.975, 1.025); }

void CResamplingControl::Start(int frameLength, double storedRatio, uint32_t storedFrameCount) {
    m_tolerance = frameLength;
    m_frameLength = frameLength;
    m_frameCount = 0;
    if (m_active) Stop();
    if (storedRatio != 0.0 && (storedRatio < 0.975 || storedRatio > 1.025)) storedRatio = 1.0;
    if (storedRatio == 0.0) {
        m_ratio = 1.0;
        m_state = Start_NoHistory;
    } else if (storedRatio == 1.0) {
        m_ratio = 1.0;
        m_frameCount = storedFrameCount;
        m_missCount = -3;
        m_state = storedFrameCount <= 3000 ? Start_Normal : storedFrameCount <= 6000 ? Probing_Normal : Running_Normal;
    } else {
        m_ratio = storedRatio;
        m_frameCount = storedFrameCount;
        m_probeStart = int(storedFrameCount);
        m_missCount = -3;
        m_state = storedFrameCount <= 3000   ? Start_Resampling
                  : storedFrameCount <= 6000 ? Probing_Resampling
                                             : Running_Resampling;
    }
    m_active = true;
}

void CResamplingControl::Stop() {
    if (!m_active) return;
    StoreHistory(m_ratio, int(m_frameCount));
    m_active = false;
}

double CResamplingControl::GetRatio() {
    if (m_ratio < 0.975 || m_ratio > 1.025) m_ratio = 1.0;
    return m_ratio;
}

void CResamplingControl::Restart() {
    m_frameCount = 0;
    m_ratio = 1.0;
    m_state = Start_NoHistory;
}

bool CResamplingControl::Measure() {
    double speaker = 0, microphone = 0;
    if (!GetSpeakerClockRate(speaker) || !GetMicrophoneClockRate(microphone) || microphone == 0) return false;
    m_ratio = ClampRatio(speaker / microphone);
    return true;
}

int CResamplingControl::Step(int position, double ratioEstimate, int64_t captureTime) {
    if (position == 0) return 0;
    ++m_frameCount;
    int result = position;
    if (m_state == Start_Resampling || m_state == Probing_Resampling || m_state == Running_Resampling) {
        m_ratio = ratioEstimate;
        m_history.Push(ratioEstimate);
    }
    if (m_frameCount % kCheckEvery == 0) Evaluate(position, captureTime, result);
    return result;
}

void CResamplingControl::Evaluate(int position, int64_t captureTime, int& result) {
    const int p = GetSpeakerPlayoutPosition(captureTime);
    const int diff = p - position;
    const int t = m_state == Running_Resampling ? 2 * m_tolerance : m_tolerance;
    const bool out = diff < -t || diff > t;
    const uint32_t count = m_frameCount;
    const char* suffix = "";
    auto move = [&](bool resetDrift) {
        OnReferenceMoved(diff, resetDrift);
        result = p;
        suffix = " (moved)";
    };
    auto resampling = [&] {
        m_history.Clear();
        OnResamplingReset();
        result = p;
        suffix = " (resampling)";
    };

    switch (m_state) {
        case Start_NoHistory:
            if (!out) {
                if (count > 1500) m_state = Start_Normal;
            } else if (count <= 1500) {
                move(false);
            } else if (Measure()) {
                resampling();
                m_state = Start_Resampling;
            } else {
                move(false);
                m_state = Start_Normal;
            }
            break;
        case Start_Normal:
            if (!out) {
                if (count > 3000) m_state = Probing_Normal;
            } else if (count <= 3000) {
                move(false);
            } else if (Measure()) {
                m_probeStart = int(count);
                resampling();
                m_state = Probing_Resampling;
            } else {
                move(false);
                m_state = Probing_Normal;
            }
            break;
        case Start_Resampling:
            if (!out) {
                m_probeStart = int(count);
                if (count > 3000) m_state = m_history.NeedsResampling() ? Probing_Resampling : Probing_Normal;
            } else if (count <= 3000) {
                move(false);
            } else if (Measure()) {
                m_probeStart = int(count);
                resampling();
                m_state = Probing_Resampling;
            } else {
                move(false);
                m_probeStart = int(count);
                m_state = Probing_Resampling;
            }
            break;
        case Probing_Normal:
            if (!out) {
                if (count > 6000) {
                    m_missCount = -3;
                    m_state = Running_Normal;
                }
            } else if (count <= 6000) {
                move(true);
                m_history.Clear();
                m_frameCount = 3000;
                m_probeStart = 3000;
                m_state = Probing_Resampling;
            } else if (Measure()) {
                m_frameCount = 3000;
                m_probeStart = 3000;
                resampling();
                m_state = Probing_Resampling;
            } else {
                move(false);
                m_missCount = -3;
                m_state = Running_Normal;
            }
            break;
        case Probing_Resampling:
            if (out) {
                const int frames = std::max(1, int(count) - m_probeStart);
                const double v =
                    std::clamp(double(diff >> 1) / (double(frames) * m_frameLength * 2), -0.00025, 0.00025);
                m_ratio = ClampRatio(m_ratio + v);
                m_frameCount = 3000;
                m_probeStart = 3000;
                if (diff > 2 * m_tolerance || diff < -2 * m_tolerance) {
                    OnResamplingReset();
                    suffix = " (Freq-reset)";
                } else {
                    OnReferenceMoved(diff, true);
                    suffix = " (Freq-move)";
                }
                result = p;
            } else if (count > 6000) {
                m_missCount = -3;
                const bool needs = m_history.NeedsResampling();
                if (!needs) m_ratio = 1.0;
                m_state = needs ? Running_Resampling : Running_Normal;
            }
            break;
        case Running_Normal:
            if (!out) {
                if (m_missCount > -3) --m_missCount;
            } else if (m_missCount + 1 <= 3) {
                ++m_missCount;
                move(false);
            } else {
                result = p;
                Restart();
                m_missCount = 0;
                suffix = " (restarted)";
            }
            break;
        case Running_Resampling:
            if (!out) {
                const bool needs = m_history.NeedsResampling();
                if (!needs) m_ratio = 1.0;
                if (m_missCount > -3) --m_missCount;
                m_state = needs ? Running_Resampling : Running_Normal;
            } else if (m_missCount + 1 <= 3) {
                ++m_missCount;
                move(false);
            } else {
                result = p;
                Restart();
                suffix = " (restart)";
            }
            break;
    }
    AudioTrace("Diff = %d State:%s%s", diff, RatioStateName(m_state), suffix);
}

}  // namespace VoiceEngine

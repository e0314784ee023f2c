#pragma once
// Keeps the echo canceller's speaker reference aligned with the microphone:
// frame by frame it decides whether the reference only needs moving to the
// speaker's playout position or must be resampled continuously, and whether
// the ratio is measured from the device clocks, refined by the drift
// estimator or taken from the history of the same device pair.
#include <cstdint>
#include <string>
#include <vector>

namespace VoiceEngine {

enum ERatioState : int {
    Start_NoHistory = 0,
    Start_Normal = 1,
    Start_Resampling = 2,
    Probing_Normal = 3,
    Probing_Resampling = 4,
    Running_Normal = 5,
    Running_Resampling = 6,
};

const char* RatioStateName(int state);

// The last 200 ratio estimates.
class CRatioHistory {
public:
    static constexpr int kCapacity = 200;
    CRatioHistory() : m_values(kCapacity, 0.0) {}
    void Push(double x);
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    // False only for a full history that stays steadily at 1.0.
    bool NeedsResampling() const;

private:
    std::vector<double> m_values;
    int m_count = 0;
};

class CResamplingControl {
public:
    CResamplingControl() = default;
    virtual ~CResamplingControl() = default;
    CResamplingControl(const CResamplingControl&) = delete;
    CResamplingControl& operator=(const CResamplingControl&) = delete;

    void Start(int frameLength, double storedRatio, uint32_t storedFrameCount);
    // Stores the ratio and frame count; owners call it before they go away.
    void Stop();
    double GetRatio();
    // position: the reference position now in use (0: nothing to do);
    // ratioEstimate: the drift estimator's ratio. Returns the position to use.
    int Step(int position, double ratioEstimate, int64_t captureTime);
    void Restart();
    static double ClampRatio(double ratio);

    ERatioState GetState() const { return m_state; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    int GetMissCount() const { return m_missCount; }
    bool IsActive() const { return m_active; }
    const CRatioHistory& History() const { return m_history; }

protected:
    virtual int GetSpeakerPlayoutPosition(int64_t captureTime) = 0;
    virtual bool GetMicrophoneClockRate(double& rate) = 0;
    virtual bool GetSpeakerClockRate(double& rate) = 0;
    virtual void OnReferenceMoved(int shift, bool resetDrift) = 0;
    virtual void OnResamplingReset() = 0;
    virtual void StoreHistory(double ratio, int frameCount) = 0;

private:
    bool Measure();
    void Evaluate(int position, int64_t captureTime, int& result);

    static constexpr int kCheckEvery = 250;
    bool m_active = false;
    int m_tolerance = 0;
    int m_frameLength = 0;
    double m_ratio = 0.0;
    uint32_t m_frameCount = 0;
    int m_probeStart = 0;
    int m_missCount = 0;
    ERatioState m_state = Start_NoHistory;
    CRatioHistory m_history;
};

}  // namespace VoiceEngine

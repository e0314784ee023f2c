#pragma once
// The per-call block that turns each captured microphone frame into the
// frame that is sent: it aligns the played speaker signal with the
// microphone, cancels the echo (or, with cancellation off, watches the
// microphone for speech), steers the microphone level, limits the signal,
// feeds the conference and hands the frame to the transport.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/codecs/WaveFile.h"
#include "audio/dsp/DeviceHistory.h"
#include "audio/dsp/EchoCanceler.h"
#include "audio/dsp/FrequencyDomainVad.h"
#include "audio/dsp/MixerAgc.h"
#include "audio/dsp/ResamplingControl.h"
#include "audio/dsp/SpeakerBufferResampler.h"

namespace VoiceEngine {

// What the block needs of its transport. Positions are byte positions in the
// transport's speaker history; the frames returned stay valid until the next
// call and hold at least 3 N samples (the history's silence frame when the
// position lies outside it).
class IAudioComputationHost {
public:
    virtual ~IAudioComputationHost() = default;
    virtual int GetSpeakerPlayoutPosition(int64_t captureTime) = 0;
    virtual bool GetMicrophoneClockRate(double& rate) = 0;
    virtual bool GetSpeakerClockRate(double& rate) = 0;
    // The played mix (what the speaker really played) at a position.
    virtual const int16_t* GetSpeakerFrameMix(int position, bool& notWritten, bool& underrunEnded) = 0;
    // The speaker frame (the far end's speech) at a position.
    virtual const int16_t* GetSpeakerFrame(int position, bool& notWritten) = 0;
    // Conference: adds the participants' frames of a position to `mix`;
    // gives each participant its own mix and mixes them into `frame`.
    virtual void MixInto(int position, int16_t* mix) = 0;
    virtual void Distribute(int16_t* frame, const int16_t* speakerFrame) = 0;
    virtual void SendMicrophoneFrame(const int16_t* frame, int bytes) = 0;
    virtual void InsertLocalFrame(const int16_t* frame, int bytes, uint16_t sequence) = 0;
    virtual bool HasMicrophoneBoost() = 0;
    virtual void SetMicrophoneVolume(int volume) = 0;
    virtual void SetMicrophoneBoost(bool on) = 0;
    virtual CDeviceHistoryTable& GetDeviceHistoryTable() = 0;
};

// Soft output limiter: unchanged below the knee, compressed linearly up to
// the ceiling for full scale.
class CSoftLimiter {
public:
    void Init(int knee, int ceiling);
    float Limit(float x) const;
    void Process(float* x, int n) const;

private:
    float m_knee = 1.0f, m_ceiling = 1.0f, m_slope = 1.0f;
};

class CAudioComputation : public CResamplingControl {
public:
    explicit CAudioComputation(IAudioComputationHost& host) : m_host(host) {}
    ~CAudioComputation() override;

    bool Init(int sampleRate, int frameBytes, const std::string& microphoneName, const std::string& historyKey,
              bool gainControlEnabled);
    void Uninit();
    void ProcessMicrophoneFrame(int16_t* frame, int frameBytes, int64_t captureTime, bool bypassEchoCanceller);
    void ChangeDevice(const std::string& newHistoryKey);

    void GetLevels(float& level1, float& level2, float& level3, float& level4);
    void StartLocalLoop();
    void StopLocalLoop() { m_localLoop = false; }

    void SetEchoCancellation(bool on) { m_echoCancellation = on; }
    bool IsEchoCancellationOn() const { return m_echoCancellation; }
    void SetAdaptationFrozen(bool frozen) { m_echo.SetAdaptationFrozen(frozen); }
    bool IsAdaptationFrozen() const { return m_echo.IsAdaptationFrozen(); }
    void SetPostFilter(bool on) { m_echo.SetPostFilter(on); }
    bool IsPostFilterOn() const { return m_echo.IsPostFilterOn(); }
    double GetEffectiveSampleRate() { return m_sampleRate * GetRatio(); }
    int GetEchoPathResponse(float* destination, int maxCount) const {
        return m_echo.GetImpulseResponse(destination, maxCount);
    }

    bool StartSpeakerRecording(const std::string& fileName);
    void StopSpeakerRecording() { m_speakerRecording.Close(); }
    bool StartCallRecording(const std::string& fileName);
    void StopCallRecording();
    void SetMicSpeakerRecording(bool on, const std::string& fileName) { SetDebugRecording(m_debug[0], on, fileName); }
    void SetEcDtdRecording(bool on, const std::string& fileName) { SetDebugRecording(m_debug[1], on, fileName); }
    void SetEcStatesRecording(bool on, const std::string& fileName) { SetDebugRecording(m_debug[2], on, fileName); }
    void SetEcPerformRecording(bool on, const std::string& fileName) { SetDebugRecording(m_debug[3], on, fileName); }

    float GetTargetPeak() const { return m_targetPeak; }
    int GetReferencePosition() const { return m_referencePosition; }

protected:
    int GetSpeakerPlayoutPosition(int64_t captureTime) override;
    bool GetMicrophoneClockRate(double& rate) override { return m_host.GetMicrophoneClockRate(rate); }
    bool GetSpeakerClockRate(double& rate) override { return m_host.GetSpeakerClockRate(rate); }
    void OnReferenceMoved(int shift, bool resetDrift) override;
    void OnResamplingReset() override;
    void StoreHistory(double ratio, int frameCount) override;

private:
    struct DebugRecording {
        bool on = false;
        std::string fileName;
        CWaveFileWriter writer;
    };
    void SetDebugRecording(DebugRecording& r, bool on, const std::string& fileName);
    void WriteDebug(DebugRecording& r, const int16_t* left, int16_t traceValue);
    void ApplyGainControl(float levelA, float levelB);
    void UpdateLevelPeaks(float a, float b, float c, float d);
    void FloatToFrame(const float* x, int16_t* frame) const;
    void ReleaseAll();

    IAudioComputationHost& m_host;
    int m_n = 0, m_b = 0;
    bool m_localLoop = false;
    uint16_t m_loopSequence = 0;
    CEchoCanceler m_echo;
    std::vector<float> m_mic, m_speaker, m_error;
    std::vector<int16_t> m_confMix, m_mix, m_silence, m_trace;
    CSpectralVad m_micVad;
    CSoftLimiter m_limiter;
    CSpeakerBufferResampler m_resampler, m_mixResampler;
    CMixerAgc m_agc;
    int m_volume = 0;
    bool m_boost = false;
    float m_peaks[4] = {-100.0f, -100.0f, -100.0f, -100.0f};
    bool m_echoCancellation = false;
    bool m_firstFrame = false;
    bool m_gainControl = false;
    bool m_gainArmed = false;
    int m_referencePosition = 0;
    std::string m_historyKey;
    float m_targetPeak = -4.0f;
    CWaveFileWriter m_speakerRecording;
    CWaveFileWriter m_callRecording;
    std::vector<float> m_callA, m_callB;
    DebugRecording m_debug[4];  // mic/speaker, double talk, states, performance
    int m_sampleRate = 0;
};

}  // namespace VoiceEngine

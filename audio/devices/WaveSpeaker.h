#pragma once
// The speaker on a wave-out device. CWaveOut owns the device: 16-bit mono
// in 20 ms buffers, normally at 48 000 Hz with an upsampler from the
// engine's rate; it detects underruns, follows the device position across
// the wrap of its 32-bit byte counter, and samples that position every
// 20 ms on a calibration thread for the play-position predictor.
// CSpeaker_waveout is the jitter buffer's playout target on it: a speaker
// buffer paces the writes and remembers what was played for the echo
// control.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/Resamplers.h"
#include "audio/devices/AlsaWave.h"
#include "audio/jitter/JitterBuffer.h"
#include "audio/jitter/JitterBufferPlayout.h"
#include "audio/jitter/SpeakerBuffers.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

class CWaveOut : private CWavePosPrediction::IDevice {
public:
    using ILock = CJitterBuffer::ILock;
    static constexpr uint32_t kMaxBuffers = 150;

    // Without a calibration thread (runThread false) every write takes a
    // position for the predictor; the clock runs on `timer`.
    explicit CWaveOut(IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThread = true);
    ~CWaveOut() override;
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    bool Open(ILock* ownerLock, int32_t device, int engineRate, uint32_t bufferMs, uint32_t totalMs);
    void Close();
    void Write(const uint8_t* data, uint32_t length, uint32_t& consumed, bool& underrun);
    bool WriteToDevice(const uint8_t* data, uint32_t length);
    bool GetDevicePlayPos_Samples(uint64_t& position, uint64_t* time = nullptr);
    bool GetPlayPosition(uint32_t& engineBytes, uint64_t time);
    uint32_t GetBytesInBuffer();
    bool GetMeasuredRate(double& ratio) const { return m_prediction.GetRateRatio(ratio); }
    uint32_t GetLatency() const { return m_latencyMs; }
    void SetMute(bool muted) { m_muted = muted; }
    bool IsMuted() const { return m_muted; }
    bool IsOpen() const { return m_open; }
    uint32_t GetBufferCount() const { return m_bufferCount; }
    uint32_t GetFactor() const { return m_factor; }
    double GetDeviceRate() const { return m_deviceRate; }

private:
    static void OnWaveOut(void* instance, EWaveMessage message, uint32_t index);
    bool GetPosition(uint32_t& bytes) override;
    bool StartCalibration();
    void StopCalibration();
    void CalibrationThread();
    void MoveDoneToFree();
    void ResetCounters();

    ILock* m_ownerLock = nullptr;
    std::atomic<bool> m_open{false};
    uint32_t m_deviceBufferBytes = 0, m_engineBufferBytes = 0;
    uint32_t m_latencyMs = 60;
    double m_deviceRate = 0;
    uint32_t m_restartCount = 4;
    std::atomic<bool> m_muted{false};
    CHighResolutionClock m_clock;
    uint32_t m_factor = 1;
    int m_engineRate = 0;
    CSpeakerResample m_resample;
    platform::Event m_closeEvent{platform::Event::Reset::Auto};
    uint32_t m_bufferCount = 0;
    std::vector<uint8_t> m_memory;
    uint32_t m_buffersWritten = 0;
    uint32_t m_lastPosition = 0;
    uint64_t m_lastQueryTime = 0;
    uint64_t m_wrapOffset = 0;
    uint64_t m_bytesWritten = 0;
    Tav::CBlockingQueue<uint32_t> m_freeQueue;
    std::mutex m_doneMutex;
    std::vector<uint32_t> m_done;  // handed back by the device, not yet free
    CWavePosPrediction m_prediction;
    const bool m_runThread;
    platform::Event m_calibrationStop{platform::Event::Reset::Manual};
    platform::Thread m_calibration;
    bool m_calibrationRunning = false;
    CAlsaWaveOut m_waveOut;
};

class CSpeaker_waveout : public CJitterBufferPlayout {
public:
    using ILock = CJitterBuffer::ILock;

    explicit CSpeaker_waveout(IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThread = true);
    ~CSpeaker_waveout() override;

    bool Init(ILock* ownerLock, IConferencePlayoutMix* conferencer, int frameSize1, int frameBytes, int engineRate,
              int totalMs, int count, int32_t device, const std::string& deviceName);
    bool ChangeDevice(int32_t device);
    void Stop();
    bool IsInitialized() const { return m_initialised; }
    void SetSpeakerMute(bool muted) { m_waveOut.SetMute(muted); }
    bool IsSpeakerMuted() const { return m_waveOut.IsMuted(); }

    int32_t GetBufferedBytes() override;
    void WriteFrame(const int16_t* samples, int32_t bytes) override;

    uint32_t GetLastSpeakerPlayOutPosition(uint64_t time);
    const int16_t* GetLastSpeakerFrame(uint32_t position, bool& notWritten, bool& underrun) {
        return m_speaker.GetLastSpeakerFrame(position, notWritten, underrun);
    }
    const int16_t* GetLastSpeakerFrameMix(uint32_t position) { return m_speaker.GetLastSpeakerFrameMix(position); }
    uint32_t GetLatency() const { return m_waveOut.GetLatency(); }
    bool GetMeasuredRate(double& ratio) const { return m_waveOut.GetMeasuredRate(ratio); }
    CWaveOut& GetWaveOut() { return m_waveOut; }

private:
    static void OnWrite(void* user, const int16_t* samples, int32_t bytes, int32_t& accepted, bool& underrun);

    bool m_initialised = false;
    ILock* m_ownerLock = nullptr;
    IConferencePlayoutMix* m_conferencer = nullptr;
    CWaveOut m_waveOut;
    CSpeakerBufBase m_speaker;
    int m_engineRate = 0;
    int m_bufferMs = 20;
    int m_totalMs = 0;
    int m_frameBytes = 0;
};

}  // namespace VoiceEngine

#pragma once
// The microphone on a wave-in device: 16-bit mono in 20 ms buffers,
// normally recorded at 48 000 Hz and brought down to the engine's rate,
// cleaned (DC removal, mute, inserted sounds) and handed to the pipeline on
// the capture thread with the owner's lock held. The device's own buffer
// times are poor, so the pipeline receives a regular timeline: the step
// between buffers is smoothed by two low-pass filters, outliers are ignored
// and the timeline is re-anchored when it drifts too far. The learned step
// is kept per device and rate in the device settings.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/DeviceSettings.h"
#include "audio/codecs/SoundInserter.h"
#include "audio/devices/AlsaWave.h"
#include "audio/devices/WaveInMixer.h"
#include "audio/devices/WmAudioRecord.h"
#include "audio/jitter/JitterBuffer.h"
#include "audio/jitter/SpeakerBuffers.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

// One second-order low-pass section in single precision (transposed direct
// form), whose two-value delay line can be read and set.
class CStepFilter {
public:
    void Init(const float taps[6]);
    void SetDelay(float d0, float d1) {
        m_d0 = d0;
        m_d1 = d1;
    }
    void GetDelay(float& d0, float& d1) const {
        d0 = m_d0;
        d1 = m_d1;
    }
    float Filter(float x);

private:
    float m_b0 = 0, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    float m_d0 = 0, m_d1 = 0;
};

class CMicrophone {
public:
    using ILock = CJitterBuffer::ILock;

    // Without a capture thread (runThread false) the owner calls
    // RunCapturePass; the clock then runs on `timer`.
    explicit CMicrophone(IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThread = true);
    ~CMicrophone();
    CMicrophone(const CMicrophone&) = delete;
    CMicrophone& operator=(const CMicrophone&) = delete;

    // `settings` keeps the learned timing per device and rate (may be null).
    bool Init(void* pipeline, MicrophoneFrameCallback callback, SoundEventCallback soundEvents, ILock* ownerLock,
              uint32_t frameBytes, int engineRate, uint32_t bufferCount, int32_t device, bool mixerControl,
              CDeviceSettings* settings);
    bool StartSampling();
    bool IsSampling() const { return m_sampling; }
    void Stop();
    bool IsInitialized() const { return m_initialised; }
    void SetMute(bool muted) { m_muted = muted; }
    bool IsMuted() const { return m_muted; }
    bool InsertSound(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format, bool loop, uintptr_t sound) {
        return m_inserter.Add(data, bytes, format, loop, sound);
    }
    bool StopSound() { return m_inserter.Stop(); }
    void Wake();
    bool GetMeasuredRate(double& ratio);
    CWaveInMixer& GetMixer() { return m_mixer; }
    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetSettingsKey() const { return m_settingsKey; }
    float GetStep() const { return m_timing.step; }

    // One pass of the capture loop without its pause: records one buffer
    // (without a capture thread) and processes what is queued; true when a
    // buffer was handed on.
    bool RunCapturePass();

private:
    // The delivered timeline: 0 = not started.
    struct Timeline {
        uint64_t base = 0;
        uint64_t previous = 0;
        int32_t driftSum = 0;
    };
    static void OnWaveIn(void* instance, EWaveMessage message, uint32_t index);
    enum class PassResult { Delivered, Empty, Dropped, End };
    PassResult Pass(bool& stopping);
    void ReleaseBuffers();
    void CaptureThread();

    CWaveInMixer m_mixer;
    std::atomic<bool> m_initialised{false};
    platform::Event m_closeEvent{platform::Event::Reset::Auto};
    void* m_pipeline = nullptr;
    MicrophoneFrameCallback m_callback = nullptr;
    bool m_mixerControl = false;
    std::atomic<bool> m_sampling{false};
    ILock* m_ownerLock = nullptr;
    CDcBlocker m_dcBlocker;
    std::atomic<bool> m_muted{false};
    CHighResolutionClock m_clock;
    CSoundInserter m_inserter;
    CIntegerResampler m_downsampler;
    std::vector<int16_t> m_downsampled;
    uint32_t m_factor = 1;
    std::vector<uint8_t> m_memory;
    uint32_t m_bufferBytes = 0;
    uint32_t m_bufferCount = 0;
    std::vector<uint64_t> m_timestamps;
    const bool m_runThread;
    platform::Thread m_thread;
    bool m_threadRunning = false;
    platform::Event m_stopEvent{platform::Event::Reset::Auto};
    Tav::CBlockingQueue<int32_t> m_queue;
    uint32_t m_frameBytes = 0;
    CStepFilter m_filter1, m_filter2;
    CMicTiming m_timing;
    CPlayRateEstimator m_rateEstimator;
    uint64_t m_byteCount = 0;
    std::string m_settingsKey;
    CDeviceSettings* m_settings = nullptr;
    std::string m_deviceName;
    int m_engineRate = 0;
    CAlsaWaveIn m_waveIn;
    Timeline m_timeline;
    bool m_stopping = false;
    uint64_t m_nextDue = 0;  // without a capture thread: when the device has the next buffer (ms)
};

}  // namespace VoiceEngine

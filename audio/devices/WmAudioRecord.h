#pragma once
// Microphone capture on an endpoint: 20 ms packets with their capture time,
// converted to 16-bit mono at the engine's rate, muted or replaced by queued
// sounds, handed to the owner from the capture thread with the owner's lock
// held. A format change of the endpoint reopens it by itself.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/Resamplers.h"
#include "audio/codecs/SoundInserter.h"
#include "audio/devices/NamedEvent.h"
#include "audio/devices/WmAudioDevice.h"
#include "audio/jitter/JitterBuffer.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

// (context, samples, byte count, capture time low and high 32 bits in
// 100-ns units, modified by mute or a sound)
using MicrophoneFrameCallback = void (*)(void* context, int16_t* samples, uint32_t bytes, uint32_t timeLow,
                                         uint32_t timeHigh, bool modified);

class CWmAudio_Record : public CWmAudioDevice {
public:
    // Whether microphones create the named event "Microphone" (off until the
    // program turns it on: it lives in the user's runtime folder).
    static void EnableMicrophoneEvent(bool on);

    using ILock = CJitterBuffer::ILock;

    // Without a capture thread (runThread false) the owner calls
    // RunCapturePass itself.
    explicit CWmAudio_Record(IAudioEndpointSystem& system = GetDefaultAudioSystem(), bool runThread = true);
    ~CWmAudio_Record() override;

    bool Init(ILock* lock, const AudioSessionGuid& session, uint32_t frameBytes, int sampleRate,
              const std::string& microphoneName, bool mixerControl, void* context, MicrophoneFrameCallback callback,
              SoundEventCallback soundEvents);
    bool Start();
    void Stop();
    bool IsRunning() const { return m_running; }
    bool IsInitialized() const { return m_initialised; }
    void SetMute(bool muted) { m_muted = muted; }
    bool IsMuted() const { return m_muted; }
    void SetMicLevel(uint16_t level);
    bool GetMicLevel(uint16_t& level);
    void SetSessionMicMute(bool muted);
    bool IsSessionMicMuted();
    bool GetMeasuredRate(double& rate, double& nominal) { return GetMeasuredCaptureRate(rate, nominal); }
    bool InsertSound(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format, bool loop, uintptr_t sound) {
        return m_inserter.Add(data, bytes, format, loop, sound);
    }
    bool StopSound() { return m_inserter.Stop(); }

    // One pass of the capture loop without its pause: reads, converts and
    // delivers one packet when one is ready; true when one was delivered.
    bool RunCapturePass();

    void OnSessionVolumeChanged(float, int) override {}
    void OnSessionDisconnected(int32_t reason) override;

private:
    bool StartMicThread();
    void StopMicThread();
    void CaptureThread();
    void ReopenThread();

    const bool m_runThread;
    std::atomic<bool> m_initialised{false};
    std::atomic<ILock*> m_lock{nullptr};
    std::atomic<bool> m_muted{false};
    const WAVEFORMATEX* m_mixFormat = nullptr;
    CMicResample m_resample;
    CSoundInserter m_inserter;
    std::string m_friendlyName;
    AudioSessionGuid m_session;
    CDcBlocker m_dcBlocker;
    // "Microphone": set when the capture stops, for the user's processes
    // that wait on it.
    CNamedEvent m_microphoneEvent;
    // What Init was given, for a reopen.
    uint32_t m_frameBytes = 0;
    int m_sampleRate = 0;
    std::string m_microphoneName;
    bool m_mixerControl = false;
    void* m_context = nullptr;
    MicrophoneFrameCallback m_callback = nullptr;
    SoundEventCallback m_soundEvents = nullptr;

    std::unique_ptr<platform::Thread> m_thread;
    std::atomic<bool> m_running{false};
    platform::Event m_stopEvent{platform::Event::Reset::Manual};
    Tav::CBlockingQueue<int32_t> m_reopenQueue;
    std::atomic<bool> m_closing{false};
    platform::Thread m_reopenThread;
};

}  // namespace VoiceEngine

#pragma once
// Playout on an endpoint: the jitter buffer's target. A speaker buffer paces
// the writes and remembers what was played (for the echo control), the audio
// is converted to the endpoint's mix format and queued in front of the
// endpoint; the endpoint's clock tells which sample is heard when, and at
// what rate the device really plays. A format change reopens the device.
#include <atomic>
#include <cstdint>
#include <string>

#include "audio/codecs/Resamplers.h"
#include "audio/devices/WmAudioDevice.h"
#include "audio/jitter/JitterBuffer.h"
#include "audio/jitter/JitterBufferPlayout.h"
#include "audio/jitter/SpeakerBuffers.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

class CWmAudio_Play : public CWmAudioDevice, public CJitterBufferPlayout {
public:
    using ILock = CJitterBuffer::ILock;

    explicit CWmAudio_Play(IAudioEndpointSystem& system = GetDefaultAudioSystem());
    ~CWmAudio_Play() override;

    bool Init(ILock* lock, IConferencePlayoutMix* conferencer, const AudioSessionGuid& session, int frameSize1,
              int frameSize2, int sampleRate, int bufferMs, int count, const std::string& speakerName);
    bool ChangeDevice(const std::string& name);
    void Stop();
    void SetSpeakerMute(bool muted) { SetRenderMute(muted); }
    bool IsSpeakerMuted() const { return IsRenderMuted(); }

    int32_t GetBufferedBytes() override;
    void WriteFrame(const int16_t* samples, int32_t bytes) override;

    bool FlushRender() { return CWmAudioDevice::FlushRender(); }
    // The engine byte heard at `time` (100-ns units, 0: now).
    uint32_t GetLastSpeakerPlayOutPosition(uint64_t time);
    const int16_t* GetLastSpeakerFrame(uint32_t position, bool& notWritten, bool& underrun) {
        return m_speaker.GetLastSpeakerFrame(position, notWritten, underrun);
    }
    const int16_t* GetLastSpeakerFrameMix(uint32_t position) { return m_speaker.GetLastSpeakerFrameMix(position); }
    bool GetMeasuredRate(double& rate, double& nominal) { return GetMeasuredRenderRate(rate, nominal); }
    // The least latency a speaker reports, whatever its stream says.
    static constexpr uint32_t kMinLatencyMs = 60;
    uint32_t GetLatency() const { return std::max<uint32_t>(m_latencyMs, kMinLatencyMs); }
    double GetDeviceRate() const { return m_deviceRate; }
    bool IsStarted() const { return m_started; }

    void OnSessionVolumeChanged(float, int) override {}
    void OnSessionDisconnected(int32_t reason) override;

private:
    struct ReopenItem {
        int32_t code = 0;
        char name[256] = {};
    };
    static void OnWrite(void* user, const int16_t* samples, int32_t bytes, int32_t& accepted, bool& underrun);
    // The speaker's buffer and the player's own queue after a write, for the stage meter.
    void NoteSpeakerFigures();
    bool PrepareAfterOpen(const char* context);
    void ReopenThread();

    bool m_started = false;
    ILock* m_lock = nullptr;
    CSpeakerBufBase m_speaker;
    CSpeakerResample m_resample;
    std::string m_friendlyName;
    uint32_t m_latencyMs = 65;
    const WAVEFORMATEX* m_mixFormat = nullptr;
    AudioSessionGuid m_session;
    uint32_t m_writeCount = 0;
    int m_sampleRate = 0;
    int m_bufferMs = 0;
    double m_deviceRate = 0;
    double m_deviceBytesPerEngineByte = 0;
    double m_deviceFramesPerEngineByte = 0;
    Tav::CBlockingQueue<ReopenItem> m_reopenQueue;
    std::atomic<bool> m_closing{false};
    platform::Thread m_reopenThread;
};

}  // namespace VoiceEngine

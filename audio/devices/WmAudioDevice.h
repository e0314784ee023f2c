#pragma once
// The common base of the endpoint devices: binds an endpoint to a wave device
// name, activates the application's audio session on it, exposes the
// session's volume and mute and receives its notifications. It carries the
// render stream (with the byte queue in front of the endpoint) and the
// capture stream that playout and capture prepare on it. Also the volume
// watcher, with which the volume sliders follow the calls' audio session.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/WaveFile.h"
#include "audio/devices/AudioEndpoints.h"
#include "audio/jitter/JitterBuffer.h"
#include "audio/jitter/SpeakerBuffers.h"

namespace VoiceEngine {

class CWmAudioDevice;

// Forwards a session's notices to its device; the device's own volume
// changes (made with its session GUID as context) are not reported back.
class CAudioSessionEvents : public IAudioSessionEvents {
public:
    CAudioSessionEvents(CWmAudioDevice& owner, const AudioSessionGuid& session) : m_owner(owner), m_session(session) {}
    void OnSimpleVolumeChanged(float level, bool muted, const AudioSessionGuid* context) override;
    void OnSessionDisconnected(int32_t reason) override;

private:
    CWmAudioDevice& m_owner;
    AudioSessionGuid m_session;
};

class CWmAudioDevice {
public:
    explicit CWmAudioDevice(IAudioEndpointSystem& system) : m_system(system) {}
    virtual ~CWmAudioDevice() { Close(); }
    CWmAudioDevice(const CWmAudioDevice&) = delete;
    CWmAudioDevice& operator=(const CWmAudioDevice&) = delete;

    bool OpenEndpoint(const AudioSessionGuid* session, const std::string& waveName, EAudioDataFlow flow,
                      std::string& error);
    bool OpenEndpointByIndex(const AudioSessionGuid* session, uint32_t index, EAudioDataFlow flow, std::string& error);
    // The selected endpoint's friendly name ("<Device not available>" when it
    // cannot be read); false when it does not fit `capacity` bytes.
    bool GetEndpointName(std::string& name, size_t capacity = 255);
    void Close();
    bool IsOpened() const { return m_opened; }

    bool SetSessionVolume(float level);
    bool GetSessionVolume(float& level);
    bool SetSessionMute(bool muted);
    bool IsSessionMuted(bool& muted);

    // ---- render half ----
    bool PrepareRender(uint32_t bufferMs, const WAVEFORMATEX*& mixFormat, uint32_t& latencyMs, std::string& error);
    bool StartRender();
    void StopRender();
    void SetRenderMute(bool muted) { m_render.muted = muted; }
    bool IsRenderMuted() const { return m_render.muted; }
    void WriteRender(const uint8_t* bytes, uint32_t length, uint32_t& accepted, bool& restarted);
    bool FlushRender();
    uint32_t GetPendingRenderBytes();
    // What the player holds itself, not yet given to the endpoint.
    uint32_t GetQueuedRenderBytes() const { return uint32_t(m_renderQueue.Count()); }
    void EstimateRenderPosition(uint64_t& position, uint64_t time);
    bool GetMeasuredRenderRate(double& rate, double& nominal);

    // ---- capture half ----
    bool PrepareCapture(uint32_t packetMs, uint32_t bufferMs, const WAVEFORMATEX*& mixFormat, std::string& error);
    bool StartCapture();
    void StopCapture();
    bool ReadCapturePacket(const uint8_t*& buffer, uint32_t& bytes, uint64_t& timestamp);
    // Waits until the endpoint has the frames that complete the next packet,
    // at most timeoutMs (the whole time without an endpoint).
    void WaitForCapture(uint32_t timeoutMs);
    // When the last frame of the packet read last was taken (100-ns units,
    // the endpoint's clock): what the endpoint delivered after it in the
    // same read counted back from the end of that read.
    uint64_t GetCapturePacketEndTime() const { return m_capture.packetEndTime; }
    bool GetMeasuredCaptureRate(double& rate, double& nominal);

    virtual void OnSessionVolumeChanged(float level, int muted) = 0;
    virtual void OnSessionDisconnected(int32_t reason) = 0;

protected:
    IAudioEndpointSystem& System() { return m_system; }
    // Logs a disconnection of the device's session; false for a reason
    // that is not one of the known six.
    static bool TraceDisconnect(int32_t reason, const std::string& friendlyName);
    // Takes the owner's lock for a reopen, trying every 5 ms; gives up (false)
    // once `closing` is set: the owner may hold the lock while it destroys
    // the device. True at once without a lock.
    static bool WaitForOwnerLock(CJitterBuffer::ILock* lock, const std::atomic<bool>& closing);

private:
    bool Bind(const AudioSessionGuid* session, EAudioDataFlow flow, std::string& error);
    bool ActivateSession(std::string& error);
    // The steps both streams share: mix format, device period, shared-mode
    // set-up with at least the given periodicity. Null, or the failure text.
    const char* InitializeStream(WAVEFORMATEX& mixFormat, uint32_t& bytesPerFrame, uint32_t bufferMs,
                                 uint64_t& periodicity);
    bool ReadRenderClock(uint64_t& position, uint64_t& time);
    void ClearRenderState();
    void ClearCaptureState();
    void NotePacketEnd();
    void MoveQueueToEndpoint();

    IAudioEndpointSystem& m_system;
    bool m_opened = false;
    EAudioDataFlow m_flow = eRender;
    std::vector<AudioEndpoint> m_endpoints;
    bool m_haveSelected = false;
    AudioEndpoint m_selected;
    std::unique_ptr<CAudioSessionEvents> m_events;
    std::unique_ptr<IAudioEndpointStream> m_client;
    bool m_sessionVolume = false;  // a stream was prepared
    AudioSessionGuid m_session;

    struct RenderState {
        bool prepared = false;
        WAVEFORMATEX mixFormat;
        uint32_t bufferFrames = 0;
        uint32_t bytesPerFrame = 0;
        uint64_t framesWritten = 0;
        bool muted = false;
        uint64_t clockFrequency = 0;
        bool haveReference = false;
        uint64_t referenceTime = 0, referencePosition = 0;
        bool haveLast = false;
        uint64_t lastPosition = 0, lastTime = 0;
    } m_render;
    CByteFifo m_renderQueue;

    struct CaptureState {
        bool prepared = false;
        WAVEFORMATEX mixFormat;
        uint32_t bufferFrames = 0;
        uint32_t bytesPerFrame = 0;
        uint32_t framesPerPacket = 0;
        uint32_t packetMs = 20;
        bool haveReference = false;
        uint64_t referenceTime = 0, referenceFrames = 0;
        uint64_t framesDelivered = 0;
        uint64_t timestamp = 0;
        bool timestamped = false;
        bool haveFirstPosition = false;
        uint64_t firstPosition = 0;
        uint32_t framesBuffered = 0;
        // When the newest frame in staging was taken, and the last frame of
        // the packet read last (100-ns units, the endpoint's clock).
        uint64_t newestTime = 0, packetEndTime = 0;
        std::vector<uint8_t> staging;
    } m_capture;
};

// A render session kept open only for its volume: the watcher's device.
class CAudioImplementer : public CWmAudioDevice {
public:
    using Callback = void (*)(void* user, float level, bool muted);
    CAudioImplementer(IAudioEndpointSystem& system, void* user, Callback callback, const AudioSessionGuid* session,
                      const std::string& speakerName);
    ~CAudioImplementer() override;
    bool IsReady() const { return m_ready; }
    void OnSessionVolumeChanged(float level, int muted) override;
    void OnSessionDisconnected(int32_t) override {}

private:
    bool m_ready = false;
    void* m_user = nullptr;
    Callback m_callback = nullptr;
};

class CAudioDeviceWatcher {
public:
    explicit CAudioDeviceWatcher(IAudioEndpointSystem& system = GetDefaultAudioSystem()) : m_system(system) {}
    ~CAudioDeviceWatcher() { Close(); }
    bool Open(const AudioSessionGuid* session, const std::string& speakerName, void* user,
              CAudioImplementer::Callback callback);
    void Close() { m_implementer.reset(); }
    bool SetVolume(float level) { return m_implementer && m_implementer->SetSessionVolume(level); }
    bool GetVolume(float& level) { return m_implementer && m_implementer->GetSessionVolume(level); }
    bool SetMute(bool muted) { return m_implementer && m_implementer->SetSessionMute(muted); }
    bool IsMuted(bool& muted) { return m_implementer && m_implementer->IsSessionMuted(muted); }

private:
    IAudioEndpointSystem& m_system;
    std::unique_ptr<CAudioImplementer> m_implementer;
};

}  // namespace VoiceEngine

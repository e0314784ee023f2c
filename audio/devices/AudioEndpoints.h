#pragma once
// The audio endpoint service the device classes stand on: active endpoints
// per direction with their friendly names, an audio client per endpoint in
// shared mode (mix format, buffer, padding, packets, clock), the volume and
// mute of the application's audio session, and the session's notifications.
// Back ends: PulseAudio (the program) and wave files on an injectable clock
// (tests and the headless driver).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/WaveFile.h"

namespace VoiceEngine {

struct AudioSessionGuid {
    uint8_t bytes[16] = {};
    bool operator==(const AudioSessionGuid& other) const;
    bool operator!=(const AudioSessionGuid& other) const { return !(*this == other); }
};

// {9630CDE5-668E-4188-A0EB-C440B66B3E0A}: the one session of all call audio.
extern const AudioSessionGuid kCallAudioSessionGuid;

enum EAudioDataFlow : int32_t { eRender = 0, eCapture = 1 };

// Flags of a captured packet.
constexpr uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 0x2;
constexpr uint32_t AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR = 0x4;

// Reasons of a session's disconnection.
enum EAudioSessionDisconnectReason : int32_t {
    DisconnectReasonDeviceRemoval = 0,
    DisconnectReasonServerShutdown = 1,
    DisconnectReasonFormatChanged = 2,
    DisconnectReasonSessionLogoff = 3,
    DisconnectReasonSessionDisconnected = 4,
    DisconnectReasonExclusiveModeOverride = 5,
};

// What a session tells the owner of a stream, on the service's threads.
class IAudioSessionEvents {
public:
    virtual ~IAudioSessionEvents() = default;
    // `context` is the session GUID the change was made with, or null.
    virtual void OnSimpleVolumeChanged(float level, bool muted, const AudioSessionGuid* context) = 0;
    virtual void OnSessionDisconnected(int32_t reason) = 0;
};

struct AudioEndpoint {
    std::string id;            // the back end's own name of the endpoint
    std::string friendlyName;  // what the user sees
};

// One endpoint's audio client for the application's session. Every call
// returns false on failure.
class IAudioEndpointStream {
public:
    virtual ~IAudioEndpointStream() = default;
    virtual bool GetMixFormat(WAVEFORMATEX& format) = 0;
    // Default and minimum periods in 100-ns units.
    virtual bool GetDevicePeriod(uint64_t& defaultPeriod, uint64_t& minimumPeriod) = 0;
    virtual bool Initialize(uint64_t bufferDuration, uint64_t periodicity, const WAVEFORMATEX& format) = 0;
    virtual bool GetBufferSize(uint32_t& frames) = 0;
    virtual bool GetStreamLatency(uint64_t& latency) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Reset() = 0;

    // Render: frames queued and not yet played; writes whole frames
    // (released as silence when `silent`).
    virtual bool GetCurrentPadding(uint32_t& frames) = 0;
    virtual bool Render(const uint8_t* bytes, uint32_t frames, bool silent) = 0;

    // Capture: the frames of the next packet (0: none yet); takes the packet,
    // appending its bytes, with its flags, its device position in frames and
    // the time it was captured (100-ns units on the service's clock).
    virtual bool GetNextPacketSize(uint32_t& frames) = 0;
    // Waits until the capture side has at least `frames` frames to take or
    // timeoutMs passed. A stream that cannot be waited on (a render stream,
    // one gone) answers at once: its owner waits out the time itself.
    enum class ECaptureWait { Ready, TimedOut, Unavailable };
    virtual ECaptureWait WaitForCapture(uint32_t frames, uint32_t timeoutMs) = 0;
    virtual bool Capture(std::vector<uint8_t>& bytes, uint32_t& frames, uint32_t& flags, uint64_t& devicePosition,
                         uint64_t& time) = 0;

    // The clock: bytes per second, and the position in bytes with the time
    // it was read.
    virtual bool GetClockFrequency(uint64_t& frequency) = 0;
    virtual bool GetClockPosition(uint64_t& position, uint64_t& time) = 0;

    // The session's volume (0..1) and mute; `context` travels with the
    // change notice.
    virtual bool SetVolume(float level, const AudioSessionGuid* context) = 0;
    virtual bool GetVolume(float& level) = 0;
    virtual bool SetMute(bool muted, const AudioSessionGuid* context) = 0;
    virtual bool GetMute(bool& muted) = 0;
};

class IAudioEndpointSystem {
public:
    virtual ~IAudioEndpointSystem() = default;
    // The active endpoints of a direction, in the service's order.
    virtual bool EnumerateEndpoints(EAudioDataFlow flow, std::vector<AudioEndpoint>& endpoints) = 0;
    // An audio client on the endpoint for the session; null on failure.
    // `events` must outlive the stream.
    virtual std::unique_ptr<IAudioEndpointStream> Activate(EAudioDataFlow flow, const std::string& id,
                                                           const AudioSessionGuid& session, IAudioSessionEvents* events,
                                                           std::string& error) = 0;
    // The service's clock in 100-ns units.
    virtual uint64_t Now100ns() = 0;
};

// The wave device lists: input devices are the capture endpoints, output
// devices the render endpoints, numbered from 0 in the service's order, each
// named by its friendly name cut to 31 bytes (never inside a character).
uint32_t GetWaveDeviceCount(IAudioEndpointSystem& system, EAudioDataFlow flow);
bool GetWaveDeviceName(IAudioEndpointSystem& system, EAudioDataFlow flow, uint32_t number, std::string& name);
std::string WaveNameOf(const std::string& friendlyName);

// The service the engine uses unless it is given another: set once by the
// program (or a test); PulseAudio when nothing was set.
void SetDefaultAudioSystem(IAudioEndpointSystem* system);
IAudioEndpointSystem& GetDefaultAudioSystem();

// Told when the service adds or removes an endpoint, on the service's own
// thread (the handler must not block); empty: nobody is told.
void SetDeviceChangeHandler(std::function<void()> handler);
// The service's back end reports an endpoint that came or went.
void NotifyDeviceChange();

}  // namespace VoiceEngine

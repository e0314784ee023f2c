#pragma once
// Audio endpoints on a PulseAudio server: sinks are the render endpoints,
// sources the capture endpoints, each stream a shared-mode audio client on
// one of them. The server is the one libpulse finds (PULSE_SERVER and the
// usual places) unless one is named.
#include <memory>
#include <string>

#include "audio/devices/AudioEndpoints.h"

namespace VoiceEngine {

class CPulseAudioSystem : public IAudioEndpointSystem {
public:
    explicit CPulseAudioSystem(const std::string& server = std::string());
    ~CPulseAudioSystem() override;
    CPulseAudioSystem(const CPulseAudioSystem&) = delete;
    CPulseAudioSystem& operator=(const CPulseAudioSystem&) = delete;

    // Connects when not connected yet; false when no server answers.
    bool Connect();

    bool EnumerateEndpoints(EAudioDataFlow flow, std::vector<AudioEndpoint>& endpoints) override;
    std::unique_ptr<IAudioEndpointStream> Activate(EAudioDataFlow flow, const std::string& id,
                                                   const AudioSessionGuid& session, IAudioSessionEvents* events,
                                                   std::string& error) override;
    uint64_t Now100ns() override;

    class CImpl;

private:
    std::unique_ptr<CImpl> m_impl;
};

}  // namespace VoiceEngine

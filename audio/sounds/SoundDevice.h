#pragma once
// Opening a playout or capture device of the audio system for the sound
// player and the sound recorder: the device's stream in its mix format,
// started, and the texts of what can go wrong.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/devices/AudioEndpoints.h"

// The codes keep the numbers of the multimedia error codes they stand for.
enum class ESoundDeviceResult : int32_t {
    Ok = 0,
    Error = 1,
    BadDeviceId = 2,
    InvalidParameter = 11,
    BadFormat = 32,
};

std::string GetSoundDeviceErrorText(ESoundDeviceResult result);

// Device `deviceId` of the direction, in the audio system's order; 16-bit
// samples only. The stream runs in `mix`, the device's own format. The
// endpoint's id, when asked for, opens the same device again later
// (OpenSoundStreamOf) whatever the order of the devices is by then.
ESoundDeviceResult OpenSoundStream(VoiceEngine::EAudioDataFlow flow, int32_t deviceId, uint32_t bitsPerSample,
                                   std::unique_ptr<VoiceEngine::IAudioEndpointStream>& stream,
                                   VoiceEngine::WAVEFORMATEX& mix, std::string* endpointId = nullptr);
ESoundDeviceResult OpenSoundStreamOf(VoiceEngine::EAudioDataFlow flow, const std::string& endpointId,
                                     std::unique_ptr<VoiceEngine::IAudioEndpointStream>& stream,
                                     VoiceEngine::WAVEFORMATEX& mix);

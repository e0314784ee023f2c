#include "audio/sounds/SoundDevice.h"

#include <vector>

namespace {
// The stream's own session: the sounds are not call audio.
const VoiceEngine::AudioSessionGuid kSoundSession{};
constexpr uint64_t kBuffer100ns = 2000000;  // 200 ms ahead of what is heard
constexpr uint64_t kPeriod100ns = 200000;
}  // namespace

std::string GetSoundDeviceErrorText(ESoundDeviceResult result) {
    switch (result) {
        case ESoundDeviceResult::Ok:
            return "The command completed successfully.";
        case ESoundDeviceResult::BadDeviceId:
            return "The specified device identifier is out of range.";
        case ESoundDeviceResult::InvalidParameter:
            return "An invalid parameter was passed to a system function.";
        case ESoundDeviceResult::BadFormat:
            return "The specified format is not supported or cannot be translated.";
        case ESoundDeviceResult::Error:
        default:
            return "An unspecified error occurred in the audio system.";
    }
}

ESoundDeviceResult OpenSoundStream(VoiceEngine::EAudioDataFlow flow, int32_t deviceId, uint32_t bitsPerSample,
                                   std::unique_ptr<VoiceEngine::IAudioEndpointStream>& stream,
                                   VoiceEngine::WAVEFORMATEX& mix, std::string* endpointId) {
    if (bitsPerSample != 16) return ESoundDeviceResult::BadFormat;
    VoiceEngine::IAudioEndpointSystem& system = VoiceEngine::GetDefaultAudioSystem();
    std::vector<VoiceEngine::AudioEndpoint> endpoints;
    if (!system.EnumerateEndpoints(flow, endpoints) || deviceId < 0 ||
        static_cast<size_t>(deviceId) >= endpoints.size())
        return ESoundDeviceResult::BadDeviceId;
    const std::string& id = endpoints[static_cast<size_t>(deviceId)].id;
    if (endpointId != nullptr) *endpointId = id;
    return OpenSoundStreamOf(flow, id, stream, mix);
}

ESoundDeviceResult OpenSoundStreamOf(VoiceEngine::EAudioDataFlow flow, const std::string& endpointId,
                                     std::unique_ptr<VoiceEngine::IAudioEndpointStream>& stream,
                                     VoiceEngine::WAVEFORMATEX& mix) {
    std::string error;
    stream = VoiceEngine::GetDefaultAudioSystem().Activate(flow, endpointId, kSoundSession, nullptr, error);
    if (!stream) return ESoundDeviceResult::BadDeviceId;
    if (!stream->GetMixFormat(mix) || mix.wBitsPerSample != 16 ||
        !stream->Initialize(kBuffer100ns, kPeriod100ns, mix) || !stream->Start()) {
        stream.reset();
        return ESoundDeviceResult::Error;
    }
    return ESoundDeviceResult::Ok;
}

#pragma once
// What the voice engine and its owners (calls, conferences, the audio test)
// exchange: the callbacks, the event codes and the statistics records.
#include <cstdint>

#include "audio/codecs/SoundInserter.h"

namespace VoiceEngine {

// One encoded frame to send: `buffer` starts with the header room given at
// Init, followed by the payload; `length` counts both. Valid during the call.
using VoiceFrameCallback = void (*)(void* context, uint8_t* buffer, uint32_t length);
// The same for one conference participant.
using ConferenceFrameCallback = void (*)(void* context, int32_t handle, uint8_t* buffer, uint32_t length);
// An engine event, delivered on the engine's event thread with the
// application lock held.
using VoiceEventCallback = void (*)(void* context, int32_t event, int32_t value);

// Event codes; the sound-playing ones are those of the sound insertion.
enum EVoiceEngineEvent : int32_t {
    veDtmfDetected = 3,  // value: the digit's character
};
static_assert(vePlayFinished == 0 && vePlayComplete == 1 && vePlayStarted == 2 && vePlayCanceled == 5);

struct CVoiceCallStatistics {
    uint32_t packetsReceived;
    uint64_t bytesReceived;
    uint32_t framesLost;
    double lossPercentage;
    uint32_t receivedKbps;
    uint32_t jitterPositiveMs;
    uint32_t jitterMs;
    uint32_t latePackets;
    double compressionPercentage;
    double expansionPercentage;
    uint32_t silenceInsertions;
    uint32_t playoutDelayMs;
    double measuredClockHz;
    int32_t qualityLevel;
};

struct CConferenceParticipantStatistics {
    uint32_t playoutDelayMs;
    uint32_t jitterMs;
    uint32_t jitterPositiveMs;
    uint32_t latePackets;
    uint32_t expansions;
    uint32_t compressions;
    uint32_t stretchDecisions;
    uint32_t packetsReceived;
    uint64_t bytesReceived;
    uint32_t framesLost;
    uint32_t receivedKbps;
    uint32_t silenceInsertions;
    int32_t qualityLevel;
};

// The payload size a codec's 20 ms frame must have; 0 for codecs whose
// payloads are not checked.
inline uint32_t ExpectedPayloadBytes(int32_t codecId) {
    switch (codecId) {
        case 1:
        case 4:
            return 160;
        case 2:
            return 80;
        case 3:
            return 40;
        case 5:
        case 6:
        case 18:
            return 38;
        case 7:
            return 70;
        case 9:
            return 320;
        case 10:
            return 80;
        case 11:
            return 640;
        default:
            return 0;
    }
}

// The devices an engine plays and records on: the endpoints, or the wave-in
// and wave-out devices (with their mixers).
enum class EAudioDeviceFamily { Endpoints, Wave };

}  // namespace VoiceEngine

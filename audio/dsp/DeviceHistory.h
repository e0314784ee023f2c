#pragma once
// What the transport remembers per speaker/microphone pair across calls: the
// resampling ratio with the frames that support it, and the microphone
// volume and boost that gain control reached. Keyed by the device-pair text.
#include <cstdint>
#include <string>

#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsKey.h"

namespace VoiceEngine {

struct SDeviceHistoryRecord {
    double ratio = 0.0;
    uint32_t frameCount = 0;
    int32_t microphoneVolume = 0;
    uint8_t boost = 0;
};

// Keys are told apart by their first 128 characters (device names and rate).
using CDeviceHistoryKey = CMemDbsString<128, 0>;

class CDeviceHistoryTable : public CMemDbs<CDeviceHistoryKey, SDeviceHistoryRecord> {
public:
    CDeviceHistoryTable() : CMemDbs<CDeviceHistoryKey, SDeviceHistoryRecord>(kUnique) {}
};

}  // namespace VoiceEngine

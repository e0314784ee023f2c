#pragma once
// In-band DTMF: the samples of one key, 100 ms of its two tones followed by
// 100 ms of silence.
#include <cstdint>
#include <vector>

namespace VoiceEngine {

// key: 0-9, *, #, A-D (lower case accepted). Fills `samples` with 2 x
// sampleRate / 10 samples and returns true; any other key (or a rate that
// gives no samples) clears `samples` and returns false.
bool GenerateDtmfTone(char key, int sampleRate, std::vector<int16_t>& samples);

}  // namespace VoiceEngine

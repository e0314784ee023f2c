#pragma once
// The program's "WAVE" resources: ring, call-progress and alert tones, the
// welcome message and the audio-test sound, made here as RIFF WAVE images
// of 16-bit PCM.
#include <cstdint>
#include <vector>

// A new RIFF WAVE image of resource `id`; empty when the program has none.
// Made anew on each call: once its sound has been loaded, nothing of the
// image stays in memory.
std::vector<uint8_t> MakeWaveResource(uint16_t id);

// The RIFF WAVE image of resource `id`, or null when the program has none:
// every image, built once on the first call and kept.
const std::vector<uint8_t>* FindWaveResource(uint16_t id);

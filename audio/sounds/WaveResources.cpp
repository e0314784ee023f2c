#include "audio/sounds/WaveResources.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "platform/bytes/Bytes.h"

namespace {

// One tone: two sine frequencies (the second may be 0) switched on and off
// in a cadence (off 0: steady), faded in and out over 5 ms per burst.
struct ToneRecipe {
    uint16_t id;
    uint16_t channels;
    uint32_t rate;
    uint32_t frames;
    double first;
    double second;
    uint32_t onMs;
    uint32_t offMs;
};

constexpr ToneRecipe kTones[] = {
    {180, 1, 8000, 44000, 425, 475, 1000, 3000},    // ring
    {181, 1, 11025, 3308, 880, 0, 300, 0},          // notice
    {182, 1, 22050, 62622, 523, 659, 400, 300},     // incoming chat
    {183, 1, 22050, 34619, 698, 880, 250, 250},     // contact online
    {184, 1, 11025, 1103, 1400, 0, 100, 0},         // key click
    {185, 1, 44100, 142002, 440, 480, 1000, 2000},  // ring back
    {718, 1, 11025, 45203, 480, 620, 500, 500},     // busy
    {832, 1, 11025, 14002, 950, 1400, 330, 0},      // failure
    {834, 1, 11025, 1213, 1209, 697, 110, 0},       // dial key
    {835, 1, 11025, 1213, 1336, 770, 110, 0},       // dial key
    {836, 1, 44100, 15435, 660, 0, 350, 0},         // message
    {873, 1, 44100, 284886, 392, 523, 600, 200},    // welcome message
    {874, 1, 8000, 5760, 400, 0, 720, 0},           // hold
    {875, 1, 8000, 4000, 350, 440, 500, 0},         // dial tone
    {945, 2, 44100, 24281, 1000, 0, 551, 0},        // audio test
    {1035, 1, 8000, 66720, 440, 0, 200, 800},       // waiting
};

int16_t Sample(const ToneRecipe& tone, uint32_t frame) {
    const double t = double(frame) / tone.rate;
    const uint32_t period = tone.onMs + tone.offMs;
    const double inPeriod = tone.offMs == 0 ? t * 1000.0 : std::fmod(t * 1000.0, double(period));
    if (tone.offMs != 0 && inPeriod >= tone.onMs) return 0;
    const double burstEnd = tone.offMs == 0 ? 1000.0 * tone.frames / tone.rate : double(tone.onMs);
    const double fade = std::clamp(std::min(inPeriod, burstEnd - inPeriod) / 5.0, 0.0, 1.0);
    double value = std::sin(2 * std::numbers::pi * tone.first * t);
    if (tone.second > 0) value = (value + std::sin(2 * std::numbers::pi * tone.second * t)) / 2;
    return static_cast<int16_t>(std::lround(value * fade * 12000.0));
}

std::vector<uint8_t> Image(const ToneRecipe& tone) {
    const uint32_t blockAlign = tone.channels * 2u;
    const uint32_t dataBytes = tone.frames * blockAlign;
    std::vector<uint8_t> image(44 + dataBytes);
    uint8_t* p = image.data();
    using namespace platform::bytes;
    std::copy_n("RIFF", 4, p);
    PutLe32(p + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    PutLe32(p + 16, 16);
    PutLe16(p + 20, 1);
    PutLe16(p + 22, tone.channels);
    PutLe32(p + 24, tone.rate);
    PutLe32(p + 28, tone.rate * blockAlign);
    PutLe16(p + 32, static_cast<uint16_t>(blockAlign));
    PutLe16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    PutLe32(p + 40, dataBytes);
    for (uint32_t frame = 0; frame < tone.frames; ++frame) {
        const auto value = static_cast<uint16_t>(Sample(tone, frame));
        for (uint32_t channel = 0; channel < tone.channels; ++channel)
            PutLe16(p + 44 + frame * blockAlign + channel * 2, value);
    }
    return image;
}

}  // namespace

std::vector<uint8_t> MakeWaveResource(uint16_t id) {
    for (const ToneRecipe& tone : kTones)
        if (tone.id == id) return Image(tone);
    return {};
}

const std::vector<uint8_t>* FindWaveResource(uint16_t id) {
    static const std::map<uint16_t, std::vector<uint8_t>> images = [] {
        std::map<uint16_t, std::vector<uint8_t>> made;
        for (const ToneRecipe& tone : kTones) made.emplace(tone.id, Image(tone));
        return made;
    }();
    const auto found = images.find(id);
    return found == images.end() ? nullptr : &found->second;
}

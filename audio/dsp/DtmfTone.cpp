#include "audio/dsp/DtmfTone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace VoiceEngine {

namespace {

struct DtmfKey {
    char key;
    int low;
    int high;
};

constexpr DtmfKey kKeys[] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477},
    {'A', 697, 1633}, {'B', 770, 1633}, {'C', 852, 1633}, {'D', 941, 1633},
};

constexpr float kLowAmplitude = 0.32f;
constexpr float kHighAmplitude = 0.4f;

}  // namespace

bool GenerateDtmfTone(char key, int sampleRate, std::vector<int16_t>& samples) {
    samples.clear();
    const char upper = char(std::toupper(static_cast<unsigned char>(key)));
    const DtmfKey* found = nullptr;
    for (const DtmfKey& k : kKeys)
        if (k.key == upper) found = &k;
    if (found == nullptr || sampleRate <= 0) return false;

    const int d = sampleRate * 100 / 1000;
    if (d <= 0) return false;
    samples.assign(size_t(2 * d), 0);
    const double twoPi = 2.0 * std::numbers::pi;
    for (int n = 0; n < d; ++n) {
        const double low = kLowAmplitude * std::sin(twoPi * found->low * n / sampleRate);
        const double high = kHighAmplitude * std::sin(twoPi * found->high * n / sampleRate);
        const double v = std::nearbyint((low + high) * 32768.0);
        samples[size_t(n)] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return true;
}

}  // namespace VoiceEngine

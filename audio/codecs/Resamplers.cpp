#include "audio/codecs/Resamplers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {
namespace {

// The sub-format GUIDs of the extensible format differ only in their first
// two bytes (1 PCM, 3 IEEE float).
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int16_t Saturate(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

int16_t Upper16(const uint8_t* p, int bytes) { return int16_t(uint16_t(p[bytes - 2] | (p[bytes - 1] << 8))); }

float ReadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return std::isfinite(f) ? f : 0.0f;
}

template <typename T>
bool Grow(std::vector<T>& buffer, size_t size, const char* message) {
    if (buffer.size() >= size) return true;
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        AudioTrace("%s", message);
        return false;
    }
}

bool IsCaptureRate(int rate) {
    switch (rate) {
        case 8000:
        case 11025:
        case 16000:
        case 22050:
        case 32000:
        case 44100:
        case 48000:
        case 88200:
        case 96000:
        case 176400:
        case 192000:
            return true;
        default:
            return false;
    }
}

// The quadratic Lagrange value at t from q(i), q(i - 1), q(i - 2), i = ceil(t).
inline float LagrangeAt(double t, long i, float y0, float y1, float y2) {
    const float a = float(t - double(i)), b = float(t - double(i - 1)), c = float(t - double(i - 2));
    return b * a * y2 / 2 - c * a * y1 + c * b * y0 / 2;
}

}  // namespace

bool SampleLayout::FromFormat(const WAVEFORMATEX& f, SampleLayout& layout) {
    int bits = f.wBitsPerSample;
    bool isFloat = false;
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        isFloat = true;
    } else if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (f.cbSize < 22 || f.extra.size() < 22) return false;
        const uint16_t sub = uint16_t(f.extra[6] | (f.extra[7] << 8));
        if (std::memcmp(&f.extra[8], kSubFormatTail, sizeof kSubFormatTail) != 0 ||
            (sub != WAVE_FORMAT_PCM && sub != WAVE_FORMAT_IEEE_FLOAT))
            return false;
        isFloat = sub == WAVE_FORMAT_IEEE_FLOAT;
    } else if (f.wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        AudioTrace("Could not start lowlevel microphone device due to the fact %d bits are not supported", bits);
        return false;
    }
    if (isFloat && bits != 32) return false;
    if (f.nChannels == 0 || f.nBlockAlign < f.nChannels * bits / 8) return false;
    layout.channels = f.nChannels;
    layout.bits = isFloat ? -32 : bits;
    layout.blockAlign = f.nBlockAlign;
    layout.rate = int(f.nSamplesPerSec);
    return true;
}

// ---------------------------------------------------------------------------

bool CMicResample::Init(const WAVEFORMATEX& format, int targetRate) {
    Release();
    if (targetRate != 8000 && targetRate != 16000) return false;
    SampleLayout layout;
    if (!SampleLayout::FromFormat(format, layout)) return false;
    if (!IsCaptureRate(layout.rate)) {
        AudioTrace(
            "Could not start lowlevel microphone device due to the fact that a sample frequency of %d Hz is "
            "not supported",
            layout.rate);
        return false;
    }
    const int source = layout.rate;
    if (source != targetRate) {
        int filterSource = source, filterRate = targetRate;
        if (source == 8000 || (source == 16000 && targetRate == 8000)) {
            filterSource = 16000;
            filterRate = 8000;
        } else if (source == 11025) {
            filterSource = 22050;
        }
        if (!m_filter.Init(filterSource, filterRate)) return false;
    }
    m_layout = layout;
    m_targetRate = targetRate;
    m_lagrange.assign(2, 0);
    m_ready = true;
    return true;
}

void CMicResample::Release() {
    m_filter.Release();
    m_ready = false;
    m_lagrange.assign(2, 0);
}

bool CMicResample::ToMono(const uint8_t* bytes, size_t frames) {
    if (!Grow(m_conversion, frames, "CMicResample::CreateUpsampleBuffer - Insufficient memory")) return false;
    const int width = m_layout.bits < 0 ? 4 : m_layout.bits / 8;
    const size_t stride = size_t(m_layout.blockAlign);
    int16_t* out = m_conversion.data();
    if (m_layout.channels == 1) {
        for (size_t i = 0; i < frames; ++i) {
            const uint8_t* p = bytes + i * stride;
            switch (m_layout.bits) {
                case -32:
                    out[i] = Saturate(std::trunc(double(ReadFloat(p)) * 32768.0));
                    break;
                case 8:
                    out[i] = int16_t((int(p[0]) - 128) * 256);
                    break;
                default:
                    out[i] = Upper16(p, width);
                    break;
            }
        }
        return true;
    }
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* l = bytes + i * stride;
        const uint8_t* r = l + width;
        switch (m_layout.bits) {
            case -32:
                out[i] =
                    Saturate(std::trunc(double(ReadFloat(l)) * 16384.0) + std::trunc(double(ReadFloat(r)) * 16384.0));
                break;
            case 8:
                out[i] = int16_t((int(l[0]) + int(r[0]) - 256) * 128);
                break;
            default:
                out[i] = int16_t((Upper16(l, width) >> 1) + (Upper16(r, width) >> 1));
                break;
        }
    }
    return true;
}

size_t CMicResample::Lagrange(const int16_t* samples, size_t n, int16_t* out, size_t outRoom, double step) {
    if (n == 0 || step <= 0.0) return 0;
    if (!Grow(m_lagrange, n + 2, "CMicResample::CreateLaGrangeBuffer - Insufficient memory")) return 0;
    int16_t* q = m_lagrange.data() + 2;  // q[-2], q[-1] hold the previous call's last samples
    std::memcpy(q, samples, n * sizeof(int16_t));
    const size_t count = std::min(outRoom, size_t(std::ceil(double(n) / step - 1e-9)));
    for (size_t k = 0; k < count; ++k) {
        const double t = double(k) * step;
        // The sample at or after t; never past the block's last sample.
        const long i = std::min(long(std::ceil(t)), long(n) - 1);
        out[k] = Saturate(std::trunc(LagrangeAt(t, i, q[i], q[i - 1], q[i - 2])));
    }
    m_lagrange[0] = q[n - 2 + (n < 2 ? 1 : 0)];
    if (n >= 2) {
        m_lagrange[0] = q[n - 2];
        m_lagrange[1] = q[n - 1];
    } else {
        m_lagrange[0] = m_lagrange[1];
        m_lagrange[1] = q[0];
    }
    return count;
}

bool CMicResample::Convert(const uint8_t* bytes, size_t byteCount, const int16_t*& out, size_t& outCount) {
    out = nullptr;
    outCount = 0;
    if (!m_ready || bytes == nullptr) return false;
    const size_t frames = byteCount / size_t(m_layout.blockAlign);
    if (frames == 0) return false;
    const int source = m_layout.rate, target = m_targetRate;
    const size_t estimate = frames * size_t(target) / size_t(source) + 2;
    if (!Grow(m_result, estimate, "CMicResample::CreateResultBuffer - Insufficient memory")) return false;
    if (!ToMono(bytes, frames)) return false;
    int16_t* mono = m_conversion.data();
    int16_t* result = m_result.data();

    if (source == target) {
        std::memcpy(result, mono, frames * sizeof(int16_t));
        outCount = frames;
    } else if (source == 8000 || source == 11025) {
        // Up by two first (11025 goes through 22050).
        if (!Grow(m_upsample, frames * 2, "CMicResample::CreateUpsampleBuffer - Insufficient memory")) return false;
        int16_t* up = m_upsample.data();
        for (size_t i = 0; i < frames; ++i) {
            up[2 * i] = mono[i];
            up[2 * i + 1] = 0;
        }
        m_filter.Process(up, frames * 2, 2.0f);
        if (source == 8000) {
            std::memcpy(result, up, frames * 2 * sizeof(int16_t));
            outCount = frames * 2;
        } else {
            outCount = Lagrange(up, frames * 2, result, m_result.size(), 22050.0 / target);
        }
    } else {
        m_filter.Process(mono, frames);
        if (source % target == 0) {
            const size_t f = size_t(source / target);
            for (size_t i = 0; i < frames; i += f) result[outCount++] = mono[i];
        } else {
            outCount = Lagrange(mono, frames, result, m_result.size(), double(source) / target);
        }
    }
    out = result;
    return true;
}

// ---------------------------------------------------------------------------

bool CSpeakerResample::Init(const WAVEFORMATEX& deviceFormat, int sourceRate) {
    Release();
    if (sourceRate != 8000 && sourceRate != 16000) return false;
    const int device = int(deviceFormat.nSamplesPerSec);
    switch (device) {
        case 8000:
        case 16000:
        case 22050:
        case 32000:
        case 44100:
        case 48000:
        case 96000:
        case 176400:
        case 192000:
            break;
        default:
            AudioTrace("The samplefrequency of %d configured for this speaker device is not supported", device);
            break;
    }
    SampleLayout layout;
    if (!SampleLayout::FromFormat(deviceFormat, layout)) return false;
    int intermediate = 0;
    if (device == 8000)
        intermediate = sourceRate == 8000 ? 16000 : 32000;
    else if (device == 16000 || device == 22050)
        intermediate = 32000;
    else if (device == 32000 || device == 44100)
        intermediate = 48000;
    else if (device == 48000 || device == 88200)
        intermediate = 96000;
    else if (device == 96000 || device == 176400 || device == 192000)
        intermediate = 192000;
    if (intermediate == 0 || !m_filter.Init(intermediate, sourceRate)) {
        if (intermediate != 0) AudioTrace("CSpeakerResample - Lowpass filter init failed, not enough memory");
        return false;
    }
    m_layout = layout;
    m_sourceRate = sourceRate;
    m_intermediateRate = intermediate;
    m_factor = intermediate / sourceRate;
    m_position = 0.0;
    m_source.assign(2, 0);
    m_fill = 2;
    m_ready = true;
    return true;
}

void CSpeakerResample::Release() {
    m_filter.Release();
    m_ready = false;
    m_position = 0.0;
    m_fill = 2;
}

bool CSpeakerResample::Process(double outputRate, const int16_t* samples, size_t n, const uint8_t*& out,
                               size_t& outBytes) {
    out = nullptr;
    outBytes = 0;
    if (!m_ready || samples == nullptr || n == 0) return false;
    // A rate far from the intermediate one is no drift correction: refused
    // rather than read far outside the buffer or write without bound.
    if (!(outputRate >= m_intermediateRate / 64.0 && outputRate <= m_intermediateRate * 2.0)) return false;
    const size_t f = size_t(m_factor);
    if (!Grow(m_upsample, n * f, "CSpeakerResample::CreateUpsampleBuffer - out of memory")) return false;
    int16_t* up = m_upsample.data();
    std::fill(up, up + n * f, int16_t(0));
    for (size_t i = 0; i < n; ++i) up[i * f] = samples[i];
    m_filter.Process(up, n * f, float(m_factor));

    if (!Grow(m_source, m_fill + n * f, "CSpeakerResample::CreateSourceSamplesBuffer - out of memory")) return false;
    std::memcpy(m_source.data() + m_fill, up, n * f * sizeof(int16_t));
    m_fill += n * f;

    const double step = m_intermediateRate / outputRate;
    const size_t width = m_layout.bits < 0 ? 4 : size_t(m_layout.bits / 8);
    const size_t frameBytes = size_t(m_layout.blockAlign);
    const size_t maxFrames = size_t(double(m_fill) / step) + 2;
    if (!Grow(m_output, maxFrames * frameBytes, "CSpeakerResample::CreateOutputBuffer - out of memory")) return false;

    const int16_t* q = m_source.data() + 2;  // q[-2], q[-1]: history
    uint8_t* o = m_output.data();
    size_t frames = 0;
    double t = m_position;
    while (size_t(std::ceil(t)) < m_fill - 2 && frames < maxFrames) {
        const long i = long(std::ceil(t));
        const float v = LagrangeAt(t, i, q[i], q[i - 1], q[i - 2]);
        uint8_t* frame = o + frames * frameBytes;
        std::memset(frame, 0, frameBytes);
        if (m_layout.bits < 0) {
            const float fv = v / 32768.0f;
            std::memcpy(frame, &fv, 4);
        } else if (width == 1) {
            frame[0] = uint8_t((Saturate(std::trunc(v)) >> 8) + 128);
        } else {
            const uint16_t s = uint16_t(Saturate(std::trunc(v)));
            frame[width - 2] = uint8_t(s & 0xFF);
            frame[width - 1] = uint8_t(s >> 8);
        }
        for (int c = 1; c < m_layout.channels; ++c) std::memcpy(frame + size_t(c) * width, frame, width);
        ++frames;
        t += step;
    }
    const size_t consumed = std::min(size_t(std::ceil(t)), m_fill - 2);
    std::memmove(m_source.data(), m_source.data() + consumed, (m_fill - consumed) * sizeof(int16_t));
    m_fill -= consumed;
    m_position = t - double(consumed);
    out = o;
    outBytes = frames * frameBytes;
    return true;
}

}  // namespace VoiceEngine

#include "audio/codecs/IlbcCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace VoiceEngine {
namespace {

#include "audio/codecs/IlbcTables.inc"

constexpr int kOrder = 10;
constexpr int kLpcLen = kOrder + 1;
constexpr int kSubLen = 40;
constexpr int kStateLen = 80;
constexpr int kMaxStateShort = 58;
constexpr int kMaxSubBlocks = 6;
constexpr int kMaxCodedBlocks = 4;  // 40-sample blocks coded from the codebook
constexpr int kStages = 3;
constexpr int kCbMemLen = 147;
constexpr int kStateMemLen = 85;  // codebook memory of the block completing the start state
constexpr int kMaxBlock = 240;
constexpr int kLookBack = 60;
constexpr float kChirpSynth = 0.9025f;
constexpr float kChirpWeight = 0.4222f;
constexpr float kMaxFirstGain = 1.3f;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Frame fields and their bit layout. Every field is split into up to three
// parts (most significant first), sent in three passes over all fields.

struct FrameFields {
    int lsf[6] = {};
    int start = 0;
    int stateFirst = 0;
    int maxAmp = 0;
    int state[kMaxStateShort] = {};
    int extraIndex[kStages] = {};
    int extraGain[kStages] = {};
    int cbIndex[kMaxCodedBlocks * kStages] = {};
    int cbGain[kMaxCodedBlocks * kStages] = {};
};

using Bits = int[3];

struct BitLayout {
    int lsfCount;
    Bits lsf[6];
    Bits start;
    Bits stateFirst;
    Bits maxAmp;
    Bits state;
    Bits extraIndex[kStages];
    Bits extraGain[kStages];
    int codedBlocks;
    Bits cbIndex[kMaxCodedBlocks][kStages];
    Bits cbGain[kMaxCodedBlocks][kStages];
};

constexpr BitLayout kLayout20 = {
    3,
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
    {2, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{6, 0, 1}, {0, 0, 7}, {0, 0, 7}},
    {{2, 0, 3}, {1, 1, 2}, {0, 0, 3}},
    2,
    {{{7, 0, 1}, {0, 0, 7}, {0, 0, 7}}, {{0, 0, 8}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 1, 2}, {0, 0, 3}}, {{1, 1, 3}, {0, 2, 2}, {0, 0, 3}}},
};

constexpr BitLayout kLayout30 = {
    6,
    {{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
    {3, 0, 0},
    {1, 0, 0},
    {6, 0, 0},
    {0, 1, 2},
    {{4, 2, 1}, {0, 0, 7}, {0, 0, 7}},
    {{1, 1, 3}, {1, 1, 2}, {0, 0, 3}},
    4,
    {{{6, 1, 1}, {0, 0, 7}, {0, 0, 7}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}},
     {{0, 7, 1}, {0, 0, 8}, {0, 0, 8}}},
    {{{1, 2, 2}, {1, 2, 1}, {0, 0, 3}},
     {{0, 2, 3}, {0, 2, 2}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}},
     {{0, 1, 4}, {0, 1, 3}, {0, 0, 3}}},
};

// Calls fn(field, bits, pass) for every field in the order of the frame.
template <class Fn>
void VisitFields(const BitLayout& l, int stateShort, FrameFields& f, Fn&& fn) {
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k < l.lsfCount; ++k) fn(f.lsf[k], l.lsf[k], pass);
        fn(f.start, l.start, pass);
        fn(f.stateFirst, l.stateFirst, pass);
        fn(f.maxAmp, l.maxAmp, pass);
        for (int k = 0; k < stateShort; ++k) fn(f.state[k], l.state, pass);
        for (int k = 0; k < kStages; ++k) fn(f.extraIndex[k], l.extraIndex[k], pass);
        for (int k = 0; k < kStages; ++k) fn(f.extraGain[k], l.extraGain[k], pass);
        for (int b = 0; b < l.codedBlocks; ++b)
            for (int k = 0; k < kStages; ++k) fn(f.cbIndex[b * kStages + k], l.cbIndex[b][k], pass);
        for (int b = 0; b < l.codedBlocks; ++b)
            for (int k = 0; k < kStages; ++k) fn(f.cbGain[b * kStages + k], l.cbGain[b][k], pass);
    }
}

class BitReader {
public:
    BitReader(const uint8_t* data, size_t bytes) : m_data(data), m_bits(bytes * 8) {}
    int Read(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            int bit = 0;
            if (m_pos < m_bits) bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
            ++m_pos;
            v = (v << 1) | bit;
        }
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
};

class BitWriter {
public:
    BitWriter(uint8_t* data, size_t bytes) : m_data(data), m_bits(bytes * 8) { std::memset(data, 0, bytes); }
    void Write(int value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_pos < m_bits && ((value >> i) & 1)) m_data[m_pos >> 3] |= uint8_t(0x80 >> (m_pos & 7));
            ++m_pos;
        }
    }

private:
    uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
};

void Unpack(const BitLayout& l, int stateShort, const uint8_t* data, size_t bytes, FrameFields& f, int& lastBit) {
    BitReader r(data, bytes);
    f = FrameFields{};
    VisitFields(l, stateShort, f, [&](int& v, const Bits& bits, int pass) {
        const int n = bits[pass];
        if (n == 0) return;
        int below = 0;
        for (int p = pass + 1; p < 3; ++p) below += bits[p];
        v |= r.Read(n) << below;
    });
    lastBit = r.Read(1);
}

void Pack(const BitLayout& l, int stateShort, FrameFields f, uint8_t* data, size_t bytes) {
    BitWriter w(data, bytes);
    VisitFields(l, stateShort, f, [&](int& v, const Bits& bits, int pass) {
        const int n = bits[pass];
        if (n == 0) return;
        int below = 0;
        for (int p = pass + 1; p < 3; ++p) below += bits[p];
        w.Write((v >> below) & ((1 << n) - 1), n);
    });
    w.Write(0, 1);  // a set last bit would mark the frame as empty
}

// The first coded 40-sample block searches only part of the codebook in its
// second and third stages; its indices are sent compressed to 7 bits.
void ExpandIndices(int* index) {
    for (int k = 1; k < kStages; ++k) {
        if (index[k] >= 44 && index[k] < 108)
            index[k] += 64;
        else if (index[k] >= 108 && index[k] < 128)
            index[k] += 128;
    }
}

void CompressIndices(int* index) {
    for (int k = 1; k < kStages; ++k) {
        if (index[k] >= 108 && index[k] < 172)
            index[k] -= 64;
        else if (index[k] >= 236)
            index[k] -= 128;
    }
}

// ---------------------------------------------------------------------------
// Filters and LPC helpers.

// y = x / A(z), in place; mem holds the last kOrder outputs, oldest first.
void SynthesisFilter(float* x, const float* a, int len, float* mem) {
    float hist[kOrder + kMaxBlock];
    std::memcpy(hist, mem, sizeof(float) * kOrder);
    for (int n = 0; n < len; ++n) {
        float acc = x[n];
        for (int k = 1; k <= kOrder; ++k) acc -= a[k] * hist[kOrder + n - k];
        hist[kOrder + n] = acc;
        x[n] = acc;
    }
    std::memcpy(mem, hist + len, sizeof(float) * kOrder);
}

// y = x * A(z); mem holds the last kOrder inputs, oldest first.
void AnalysisFilter(const float* x, const float* a, int len, float* y, float* mem) {
    float hist[kOrder + kMaxBlock];
    std::memcpy(hist, mem, sizeof(float) * kOrder);
    std::memcpy(hist + kOrder, x, sizeof(float) * len);
    for (int n = 0; n < len; ++n) {
        float acc = hist[kOrder + n];
        for (int k = 1; k <= kOrder; ++k) acc += a[k] * hist[kOrder + n - k];
        y[n] = acc;
    }
    std::memcpy(mem, hist + len, sizeof(float) * kOrder);
}

// Second-order section: mem = x[n-1], x[n-2], y[n-1], y[n-2].
void HighPass(const float* in, int len, float* out, float* mem, const float* zero, const float* pole) {
    for (int n = 0; n < len; ++n) {
        const float x = in[n];
        float y = zero[0] * x + zero[1] * mem[0] + zero[2] * mem[1];
        mem[1] = mem[0];
        mem[0] = x;
        y -= pole[1] * mem[2] + pole[2] * mem[3];
        mem[3] = mem[2];
        mem[2] = y;
        out[n] = y;
    }
}

void BandwidthExpand(float* out, const float* in, float chirp) {
    float f = 1.0f;
    for (int k = 0; k < kLpcLen; ++k) {
        out[k] = in[k] * f;
        f *= chirp;
    }
}

// LSFs (radians) to the coefficients of A(z).
void LsfToLpc(const float* lsf, float* a) {
    float f[kOrder];
    for (int k = 0; k < kOrder; ++k) f[k] = lsf[k] * float(0.5 / kPi);
    if (f[0] <= 0.0f || f[kOrder - 1] >= 0.5f) {
        if (f[0] <= 0.0f) f[0] = 0.022f;
        if (f[kOrder - 1] >= 0.5f) f[kOrder - 1] = 0.499f;
        const float step = (f[kOrder - 1] - f[0]) / float(kOrder - 1);
        for (int k = 1; k < kOrder; ++k) f[k] = f[k - 1] + step;
    }
    // P(z) = (1 + 1/z) * prod(1 - 2 cos(w_even)/z + 1/z^2), Q(z) likewise with
    // (1 - 1/z) and the odd frequencies; A(z) = (P(z) + Q(z)) / 2.
    double p[kOrder + 2] = {1.0};
    double q[kOrder + 2] = {1.0};
    int deg = 0;
    for (int i = 0; i < kOrder / 2; ++i) {
        const double cp = -2.0 * std::cos(2.0 * kPi * f[2 * i]);
        const double cq = -2.0 * std::cos(2.0 * kPi * f[2 * i + 1]);
        for (int k = deg + 2; k >= 0; --k) {
            double np = p[k], nq = q[k];
            if (k >= 1) np += cp * p[k - 1], nq += cq * q[k - 1];
            if (k >= 2) np += p[k - 2], nq += q[k - 2];
            p[k] = np;
            q[k] = nq;
        }
        deg += 2;
    }
    a[0] = 1.0f;
    for (int k = 1; k <= kOrder; ++k) a[k] = float(0.5 * ((p[k] + p[k - 1]) + (q[k] - q[k - 1])));
}

// Coefficients of A(z) to LSFs (radians); false when the roots are not all found.
bool LpcToLsf(const float* a, float* lsf) {
    // Symmetric and antisymmetric sums with their trivial roots divided out.
    double p[kOrder + 1], q[kOrder + 1];
    double pp = 0, qp = 0;
    for (int k = 0; k <= kOrder; ++k) {
        const double ak = a[k];
        const double ar = (k == 0) ? 0.0 : a[kOrder + 1 - k];
        const double sum = ak + ar;   // coefficient k of A(z) + z^-11 A(1/z)
        const double diff = ak - ar;  // coefficient k of A(z) - z^-11 A(1/z)
        p[k] = sum - pp;              // divide by (1 + 1/z)
        q[k] = diff + qp;             // divide by (1 - 1/z)
        pp = p[k];
        qp = q[k];
    }
    // c[5] + 2 sum c[5 - m] cos(m w), the cosines by their recurrence from cos(w).
    auto evalCos = [](const double* c, double c1) {
        double prev = 1.0, cur = c1;
        double v = c[kOrder / 2];
        for (int m = 1; m <= kOrder / 2; ++m) {
            v += 2.0 * c[kOrder / 2 - m] * cur;
            const double next = 2.0 * c1 * cur - prev;
            prev = cur;
            cur = next;
        }
        return v;
    };
    auto eval = [&](const double* c, double w) { return evalCos(c, std::cos(w)); };
    constexpr int kGrid = 1024;
    static const std::array<double, kGrid + 1> gridCos = [] {
        std::array<double, kGrid + 1> t{};
        for (int g = 0; g <= kGrid; ++g) t[size_t(g)] = std::cos(kPi * g / kGrid);
        return t;
    }();
    int found = 0;
    const double* poly = p;
    double w0 = 0.0;
    double v0 = eval(poly, w0);
    for (int g = 1; g <= kGrid && found < kOrder; ++g) {
        const double w1 = kPi * g / kGrid;
        const double v1 = evalCos(poly, gridCos[size_t(g)]);
        if ((v0 <= 0.0 && v1 > 0.0) || (v0 >= 0.0 && v1 < 0.0)) {
            double lo = w0, hi = w1, vlo = v0;
            for (int it = 0; it < 20; ++it) {
                const double mid = 0.5 * (lo + hi);
                const double vm = eval(poly, mid);
                if ((vlo <= 0.0) == (vm <= 0.0)) {
                    lo = mid;
                    vlo = vm;
                } else {
                    hi = mid;
                }
            }
            const double root = 0.5 * (lo + hi);
            lsf[found++] = float(root);
            poly = (poly == p) ? q : p;
            w0 = root;
            v0 = eval(poly, w0);
            continue;
        }
        w0 = w1;
        v0 = v1;
    }
    return found == kOrder;
}

// Keeps the LSFs ordered and apart, inside (0, pi).
void StabiliseLsf(float* lsf, int sets) {
    constexpr float kMinGap = 0.039f, kHalfGap = 0.0195f, kMax = 3.14f, kMin = 0.01f;
    for (int it = 0; it < 2; ++it) {
        for (int m = 0; m < sets; ++m) {
            for (int k = 0; k < kOrder - 1; ++k) {
                const int pos = m * kOrder + k;
                if (lsf[pos + 1] - lsf[pos] < kMinGap) {
                    if (lsf[pos + 1] < lsf[pos]) {
                        const float t = lsf[pos + 1];
                        lsf[pos + 1] = lsf[pos] + kHalfGap;
                        lsf[pos] = t - kHalfGap;
                    } else {
                        lsf[pos] -= kHalfGap;
                        lsf[pos + 1] += kHalfGap;
                    }
                }
                if (lsf[pos] < kMin) lsf[pos] = kMin;
                if (lsf[pos] > kMax) lsf[pos] = kMax;
            }
        }
    }
    // Two passes mend what a good encoder sends; a frame made up otherwise
    // can still leave the LSFs out of order, which would make the synthesis
    // filter unstable. Ordered LSFs kept apart always give a stable one.
    constexpr float kLeastGap = 0.01f;
    for (int m = 0; m < sets; ++m) {
        float* l = lsf + m * kOrder;
        bool ordered = true;
        for (int k = 1; k < kOrder; ++k) ordered = ordered && l[k] > l[k - 1];
        if (ordered) continue;
        std::sort(l, l + kOrder);
        for (int k = 1; k < kOrder; ++k) l[k] = std::max(l[k], l[k - 1] + kLeastGap);
    }
}

void DequantiseLsf(const int* index, int sets, float* lsf) {
    for (int s = 0; s < sets; ++s) {
        int cbPos = 0, out = 0;
        for (int split = 0; split < 3; ++split) {
            const int dim = kLsfSplitDim[split];
            const float* entry = kLsfCodebook + cbPos + index[s * 3 + split] * dim;
            for (int j = 0; j < dim; ++j) lsf[s * kOrder + out + j] = entry[j];
            out += dim;
            cbPos += kLsfSplitSize[split] * dim;
        }
    }
}

void QuantiseLsf(const float* lsf, int sets, int* index, float* lsfq) {
    for (int s = 0; s < sets; ++s) {
        int cbPos = 0, pos = 0;
        for (int split = 0; split < 3; ++split) {
            const int dim = kLsfSplitDim[split];
            float best = 1e30f;
            int bestIndex = 0;
            for (int i = 0; i < kLsfSplitSize[split]; ++i) {
                float d = 0.0f;
                for (int j = 0; j < dim; ++j) {
                    const float e = lsf[s * kOrder + pos + j] - kLsfCodebook[cbPos + i * dim + j];
                    d += e * e;
                }
                if (d < best) {
                    best = d;
                    bestIndex = i;
                }
            }
            index[s * 3 + split] = bestIndex;
            for (int j = 0; j < dim; ++j) lsfq[s * kOrder + pos + j] = kLsfCodebook[cbPos + bestIndex * dim + j];
            pos += dim;
            cbPos += kLsfSplitSize[split] * dim;
        }
    }
}

// One A(z) per sub-block from the previous frame's LSFs and this frame's.
void InterpolateLpc(const float* lsfOld, const float* lsf, int sets, int subBlocks, float* out, float chirp) {
    float mix[kOrder], lpc[kLpcLen];
    auto one = [&](const float* first, const float* second, float weight, float* dst) {
        for (int k = 0; k < kOrder; ++k) mix[k] = weight * first[k] + (1.0f - weight) * second[k];
        LsfToLpc(mix, lpc);
        if (chirp < 1.0f)
            BandwidthExpand(dst, lpc, chirp);
        else
            std::memcpy(dst, lpc, sizeof lpc);
    };
    if (sets == 2) {
        one(lsfOld, lsf, kLsfWeight30[0], out);
        for (int i = 1; i < subBlocks; ++i) one(lsf, lsf + kOrder, kLsfWeight30[i], out + i * kLpcLen);
    } else {
        for (int i = 0; i < subBlocks; ++i) one(lsfOld, lsf, kLsfWeight20[i], out + i * kLpcLen);
    }
}

// Zero-state pole-zero filter: out = in * num(z) / den(z).
void PoleZeroFilter(const float* in, const float* num, const float* den, int len, float* out) {
    for (int n = 0; n < len; ++n) {
        float acc = 0.0f;
        for (int k = 0; k <= kOrder && k <= n; ++k) acc += num[k] * in[n - k];
        for (int k = 1; k <= kOrder && k <= n; ++k) acc -= den[k] * out[n - k];
        out[n] = acc;
    }
}

// The all-pass filter A~(z)/A(z) of the start state, with the coefficients reversed.
void AllPassNumerator(const float* a, float* num) {
    for (int k = 0; k < kOrder; ++k) num[k] = a[kOrder - k];
    num[kOrder] = a[0];
}

void DecodeState(int maxAmp, const int* index, const float* a, float* out, int len) {
    const float scale = std::pow(10.0f, kStateMaxAmp[maxAmp]) / 4.5f;
    float in[2 * kMaxStateShort] = {};
    float filtered[2 * kMaxStateShort];
    float num[kLpcLen];
    for (int k = 0; k < len; ++k) in[k] = scale * kStateSq3[index[len - 1 - k]];
    AllPassNumerator(a, num);
    PoleZeroFilter(in, num, a, 2 * len, filtered);
    for (int k = 0; k < len; ++k) out[k] = filtered[len - 1 - k] + filtered[2 * len - 1 - k];
}

// ---------------------------------------------------------------------------
// Adaptive codebook.

int PlainVectors(int memLen, int len) { return memLen - len + 1; }
int BaseVectors(int memLen, int len) {
    return PlainVectors(memLen, len) + (len == kSubLen ? len / 2 : 0);
}
int CodebookSize(int memLen, int len) { return 2 * BaseVectors(memLen, len); }

void FilterMemory(const float* mem, int memLen, float* out) {
    for (int m = 0; m < memLen; ++m) {
        float acc = 0.0f;
        for (int j = 0; j < 8; ++j) {
            const int i = m - 3 + j;
            if (i >= 0 && i < memLen) acc += mem[i] * kCbFilter[7 - j];
        }
        out[m] = acc;
    }
}

// Vector `index` of the codebook made of mem (the past excitation, newest
// last) and its filtered version; index < CodebookSize(memLen, len).
void CodebookVector(float* out, const float* mem, const float* filtered, int index, int memLen, int len) {
    const int plain = PlainVectors(memLen, len);
    const int base = BaseVectors(memLen, len);
    const float* src = mem;
    if (index >= base) {
        index -= base;
        src = filtered;
    }
    if (index < plain) {
        std::memcpy(out, src + memLen - (index + len), sizeof(float) * len);
        return;
    }
    // Augmented vectors: the last k/2 samples repeated, with a short cross-fade.
    const int k = 2 * (index - plain) + len;
    const int high = k / 2, low = high - 5;
    std::memcpy(out, src + memLen - k / 2, sizeof(float) * low);
    float alpha = 0.0f;
    for (int j = low; j < high; ++j) {
        out[j] = (1.0f - alpha) * src[memLen - k / 2 + j] + alpha * src[memLen - k + j];
        alpha += 0.2f;
    }
    std::memcpy(out + high, src + memLen - k + high, sizeof(float) * (len - high));
}

const float* GainTable(int stage, int& size) {
    if (stage == 0) {
        size = 32;
        return kGainSq5;
    }
    if (stage == 1) {
        size = 16;
        return kGainSq4;
    }
    size = 8;
    return kGainSq3;
}

float GainScale(float previous) { return std::max(std::fabs(previous), 0.1f); }

// Sum of the three stages' vectors; false for an index outside the codebook.
bool CodebookDecode(float* out, const int* index, const int* gainIndex, const float* mem, int memLen, int len) {
    const int size = CodebookSize(memLen, len);
    for (int s = 0; s < kStages; ++s)
        if (index[s] < 0 || index[s] >= size) return false;
    float filtered[kCbMemLen];
    FilterMemory(mem, memLen, filtered);
    float gain[kStages];
    float previous = 1.0f;
    for (int s = 0; s < kStages; ++s) {
        int tableSize = 0;
        const float* table = GainTable(s, tableSize);
        gain[s] = GainScale(previous) * table[gainIndex[s]];
        previous = gain[s];
    }
    float vec[kSubLen];
    std::fill(out, out + len, 0.0f);
    for (int s = 0; s < kStages; ++s) {
        CodebookVector(vec, mem, filtered, index[s], memLen, len);
        for (int j = 0; j < len; ++j) out[j] += gain[s] * vec[j];
    }
    return true;
}

// The sizes of a frame that the reconstruction of its excitation needs.
struct FrameShape {
    int blockSamples;
    int subBlocks;
    int stateShort;
};

// Decodes the excitation of a frame from its fields: the start state, the
// block completing it, then the sub-blocks after it and (in reversed time)
// those before it. The encoder follows the same steps as it searches, so its
// codebook memory equals the decoder's; false for an index outside a codebook.
bool ReconstructResidual(const FrameShape& shape, const FrameFields& f, const float* synthDenom, float* residual) {
    const int start = f.start;
    const int diff = kStateLen - shape.stateShort;
    const int startPos = (start - 1) * kSubLen + (f.stateFirst ? 0 : diff);
    std::fill(residual, residual + shape.blockSamples, 0.0f);
    DecodeState(f.maxAmp, f.state, synthDenom + (start - 1) * kLpcLen, residual + startPos, shape.stateShort);

    float mem[kCbMemLen];
    float reversed[kMaxBlock];
    if (f.stateFirst) {
        std::fill(mem, mem + kCbMemLen, 0.0f);
        std::memcpy(mem + kCbMemLen - shape.stateShort, residual + startPos, sizeof(float) * shape.stateShort);
        if (!CodebookDecode(residual + startPos + shape.stateShort, f.extraIndex, f.extraGain,
                            mem + kCbMemLen - kStateMemLen, kStateMemLen, diff))
            return false;
    } else {
        std::fill(mem, mem + kCbMemLen, 0.0f);
        for (int k = 0; k < shape.stateShort; ++k) mem[kCbMemLen - 1 - k] = residual[startPos + k];
        if (!CodebookDecode(reversed, f.extraIndex, f.extraGain, mem + kCbMemLen - kStateMemLen, kStateMemLen, diff))
            return false;
        for (int k = 0; k < diff; ++k) residual[startPos - 1 - k] = reversed[k];
    }

    int coded = 0;
    const int forward = shape.subBlocks - start - 1;
    if (forward > 0) {
        std::fill(mem, mem + kCbMemLen - kStateLen, 0.0f);
        std::memcpy(mem + kCbMemLen - kStateLen, residual + (start - 1) * kSubLen, sizeof(float) * kStateLen);
        for (int b = 0; b < forward; ++b, ++coded) {
            float* out = residual + (start + 1 + b) * kSubLen;
            if (!CodebookDecode(out, f.cbIndex + coded * kStages, f.cbGain + coded * kStages, mem, kCbMemLen, kSubLen))
                return false;
            std::memmove(mem, mem + kSubLen, sizeof(float) * (kCbMemLen - kSubLen));
            std::memcpy(mem + kCbMemLen - kSubLen, out, sizeof(float) * kSubLen);
        }
    }
    const int backward = start - 1;
    if (backward > 0) {
        const int got = std::min(kSubLen * (shape.subBlocks + 1 - start), kCbMemLen);
        std::fill(mem, mem + kCbMemLen, 0.0f);
        for (int k = 0; k < got; ++k) mem[kCbMemLen - 1 - k] = residual[(start - 1) * kSubLen + k];
        for (int b = 0; b < backward; ++b, ++coded) {
            float* out = reversed + b * kSubLen;
            if (!CodebookDecode(out, f.cbIndex + coded * kStages, f.cbGain + coded * kStages, mem, kCbMemLen, kSubLen))
                return false;
            std::memmove(mem, mem + kSubLen, sizeof(float) * (kCbMemLen - kSubLen));
            std::memcpy(mem + kCbMemLen - kSubLen, out, sizeof(float) * kSubLen);
        }
        for (int i = 0; i < kSubLen * backward; ++i) residual[kSubLen * backward - 1 - i] = reversed[i];
    }
    return true;
}

// Normalised cross-correlation measure of a lag (0 when negative).
float LagMeasure(const float* target, const float* regressor, int len) {
    float cross = 0.0f, energy = 0.0f;
    for (int i = 0; i < len; ++i) {
        cross += target[i] * regressor[i];
        energy += regressor[i] * regressor[i];
    }
    if (cross > 0.0f && energy > 0.0f) return cross * cross / energy;
    return 0.0f;
}

// The sizes of a mode: 20 ms frames have 4 sub-blocks, one LPC analysis and
// a 57-sample short state; 30 ms frames 6, two and 58.
bool ModeShape(int frameMs, int& blockSamples, int& frameBytes, int& subBlocks, int& lpcSets, int& stateShort) {
    if (frameMs != 20 && frameMs != 30) return false;
    const bool mode20 = frameMs == 20;
    blockSamples = mode20 ? 160 : 240;
    frameBytes = mode20 ? 38 : 50;
    subBlocks = mode20 ? 4 : 6;
    lpcSets = mode20 ? 1 : 2;
    stateShort = mode20 ? 57 : 58;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoder.

bool CIlbcDecoder::Init(int frameMs, bool enhancer) {
    *this = CIlbcDecoder{};
    m_enhancer = enhancer;
    if (!ModeShape(frameMs, m_blockSamples, m_frameBytes, m_subBlocks, m_lpcSets, m_stateShort)) return false;
    std::memcpy(m_lsfOld, kLsfMean, sizeof m_lsfOld);
    m_prevLpc[0] = 1.0f;
    for (int i = 0; i < m_subBlocks; ++i) m_oldSynthDenom[i * kLpcLen] = 1.0f;
    std::fill(m_enhPeriod, m_enhPeriod + 8, 40.0f);
    return true;
}

bool CIlbcDecoder::Decode(const uint8_t* frame, size_t bytes, float* out) {
    if (!IsInitialised()) return false;
    if (frame == nullptr || bytes != size_t(m_frameBytes)) {
        Conceal(out);
        return false;
    }
    const BitLayout& layout = m_lpcSets == 2 ? kLayout30 : kLayout20;
    FrameFields f;
    int lastBit = 0;
    Unpack(layout, m_stateShort, frame, bytes, f, lastBit);
    if (lastBit != 0 || f.start < 1 || f.start > m_subBlocks - 1) {
        Conceal(out);
        return false;
    }
    ExpandIndices(f.cbIndex);

    float lsf[2 * kOrder];
    DequantiseLsf(f.lsf, m_lpcSets, lsf);
    StabiliseLsf(lsf, m_lpcSets);
    float synthDenom[kMaxSubBlocks * kLpcLen];
    InterpolateLpc(m_lsfOld, lsf, m_lpcSets, m_subBlocks, synthDenom, 1.0f);

    float residual[kMaxBlock];
    const FrameShape shape{m_blockSamples, m_subBlocks, m_stateShort};
    if (!ReconstructResidual(shape, f, synthDenom, residual)) {
        Conceal(out);
        return false;
    }
    std::memcpy(m_lsfOld, lsf + (m_lpcSets - 1) * kOrder, sizeof m_lsfOld);

    // What concealment of a following loss starts from.
    m_lostCount = 0;
    m_prevLost = false;
    std::memcpy(m_prevLpc, synthDenom + (m_subBlocks - 1) * kLpcLen, sizeof m_prevLpc);
    std::memcpy(m_prevResidual, residual, sizeof(float) * m_blockSamples);

    Synthesise(residual, synthDenom, out);
    return true;
}

void CIlbcDecoder::Conceal(float* out) {
    if (!IsInitialised()) return;
    float residual[kMaxBlock];
    ConcealResidual(residual);
    float synthDenom[kMaxSubBlocks * kLpcLen];
    for (int i = 0; i < m_subBlocks; ++i) std::memcpy(synthDenom + i * kLpcLen, m_prevLpc, sizeof m_prevLpc);
    Synthesise(residual, synthDenom, out);
    m_enhAfterLoss = true;
}

void CIlbcDecoder::Synthesise(const float* residual, const float* synthDenom, float* out) {
    // The pitch lag of the block's end, for concealing a following loss.
    constexpr int kTail = 80;
    const int maxLag = std::min(119, m_blockSamples - kTail);
    int lag = 20;
    float best = LagMeasure(residual + m_blockSamples - kTail, residual + m_blockSamples - kTail - lag, kTail);
    for (int l = 21; l <= maxLag; ++l) {
        const float m = LagMeasure(residual + m_blockSamples - kTail, residual + m_blockSamples - kTail - l, kTail);
        if (m > best) {
            best = m;
            lag = l;
        }
    }
    m_lastLag = lag;

    float speech[kMaxBlock];
    if (m_enhancer) {
        // The enhanced excitation lags by one (20 ms) or two (30 ms) sub-blocks:
        // those come first and take the previous frame's filters.
        Enhance(residual, speech);
        const int delayed = m_blockSamples == 160 ? 1 : 2;
        for (int i = 0; i < m_subBlocks; ++i) {
            const float* a = i < delayed ? m_oldSynthDenom + (m_subBlocks - delayed + i) * kLpcLen
                                         : synthDenom + (i - delayed) * kLpcLen;
            SynthesisFilter(speech + i * kSubLen, a, kSubLen, m_synthMem);
        }
    } else {
        std::memcpy(speech, residual, sizeof(float) * m_blockSamples);
        for (int i = 0; i < m_subBlocks; ++i)
            SynthesisFilter(speech + i * kSubLen, synthDenom + i * kLpcLen, kSubLen, m_synthMem);
    }
    std::memcpy(m_oldSynthDenom, synthDenom, sizeof(float) * size_t(m_subBlocks * kLpcLen));
    HighPass(speech, m_blockSamples, out, m_hpMem, kHpOutZero, kHpOutPole);
    // Silence (a faded-out loss) leaves the filters ringing down into
    // denormal numbers, which are slow on most processors: cut them to zero.
    for (float& v : m_synthMem)
        if (std::fabs(v) < 1e-20f) v = 0.0f;
    for (float& v : m_hpMem)
        if (std::fabs(v) < 1e-20f) v = 0.0f;
}

// ---------------------------------------------------------------------------
// Enhancer. Each 80-sample block of the excitation is compared with the
// blocks one, two and three pitch periods before and after it (found to a
// quarter sample); their weighted mean pulls the block towards a smoother
// periodic excitation, by as much as keeps the change within a set share
// of the block's energy.

namespace {

constexpr int kEnhBlock = 80;
constexpr int kEnhBuffer = 640;
constexpr int kEnhBlocks = kEnhBuffer / kEnhBlock;
constexpr int kEnhNeighbours = 3;  // periods taken on each side
constexpr int kEnhSlop = 2;        // search around the expected position, in samples
constexpr float kEnhMaxChange = 0.05f;

// The block at position pos (in quarter samples: pos4 / 4) of buf, through
// the interpolator; samples outside the buffer are zero.
void FractionalBlock(const float* buf, int pos4, float* out) {
    const int whole = (pos4 + 3) >> 2;       // the sample at or after the position
    const int phase = whole * 4 - pos4;      // quarter samples before it, 0..3
    const float* h = kEnhInterpolator[phase];
    for (int i = 0; i < kEnhBlock; ++i) {
        float acc = 0.0f;
        for (int k = 0; k < 7; ++k) {
            const int at = whole + i + k - 3;
            if (at >= 0 && at < kEnhBuffer) acc += h[k] * buf[at];
        }
        out[i] = acc;
    }
}

// The block that best matches `centre` near `expected` (a sample position),
// to a quarter sample; false when it would reach outside the buffer. The
// correlation with an interpolated block is the interpolated correlation, so
// the whole-sample correlations serve every quarter position.
bool FindSegment(const float* buf, const float* centre, float expected, float* segment, float& found) {
    const int nearest = int(std::lround(expected));
    if (nearest - kEnhSlop - 3 < 0 || nearest + kEnhSlop + kEnhBlock + 3 > kEnhBuffer) return false;
    constexpr int kSpan = 2 * kEnhSlop + 7;  // whole positions the interpolator reaches
    const int first = nearest - kEnhSlop - 3;
    float corr[kSpan];
    for (int m = 0; m < kSpan; ++m) {
        float acc = 0.0f;
        for (int i = 0; i < kEnhBlock; ++i) acc += centre[i] * buf[first + m + i];
        corr[m] = acc;
    }
    float best = -1e30f;
    int bestPos4 = nearest * 4;
    for (int pos4 = (nearest - kEnhSlop) * 4; pos4 <= (nearest + kEnhSlop) * 4; ++pos4) {
        const int whole = (pos4 + 3) >> 2;
        const float* h = kEnhInterpolator[whole * 4 - pos4];
        float c = 0.0f;
        for (int k = 0; k < 7; ++k) c += h[k] * corr[whole + k - 3 - first];
        if (c > best) {
            best = c;
            bestPos4 = pos4;
        }
    }
    FractionalBlock(buf, bestPos4, segment);
    found = float(bestPos4) / 4.0f;
    return true;
}

// Index of the block whose centre (shifted by `shift` periods back) is
// nearest to `pos`.
int NearestBlock(const float* period, float pos, int shift) {
    int best = 0;
    float bestDist = 1e30f;
    for (int j = 0; j < kEnhBlocks; ++j) {
        const float centre = float(kEnhBlock / 2 + j * kEnhBlock) - float(shift) * period[j];
        const float d = std::fabs(centre - pos);
        if (d < bestDist) {
            bestDist = d;
            best = j;
        }
    }
    return best;
}

void EnhanceBlock(const float* buf, const float* period, int start, float* out) {
    const float* centre = buf + start;
    float segments[2 * kEnhNeighbours][kEnhBlock];
    bool present[2 * kEnhNeighbours] = {};
    // Before: step back by the period where we are.
    float pos = float(start);
    for (int q = 0; q < kEnhNeighbours; ++q) {
        const float p = period[NearestBlock(period, pos + kEnhBlock / 2, 0)];
        float found = 0.0f;
        if (!FindSegment(buf, centre, pos - p, segments[q], found)) break;
        present[q] = true;
        pos = found;
    }
    // After: step on by the period of the block one period ahead.
    pos = float(start);
    for (int q = 0; q < kEnhNeighbours; ++q) {
        const float p = period[NearestBlock(period, pos + kEnhBlock / 2, 1)];
        float found = 0.0f;
        if (!FindSegment(buf, centre, pos + p, segments[kEnhNeighbours + q], found)) break;
        present[kEnhNeighbours + q] = true;
        pos = found;
    }
    // Raised-cosine weights by distance: one period 0.85, two 0.5, three 0.15.
    float surround[kEnhBlock] = {};
    for (int q = 0; q < 2 * kEnhNeighbours; ++q) {
        if (!present[q]) continue;
        const int distance = q % kEnhNeighbours + 1;
        const float w = 0.5f * (1.0f - std::cos(2.0f * float(kPi) * float(kEnhNeighbours + 1 - distance) /
                                                float(2 * kEnhNeighbours + 2)));
        for (int i = 0; i < kEnhBlock; ++i) surround[i] += w * segments[q][i];
    }
    float w00 = 0.0f, w11 = 0.0f, w10 = 0.0f;
    for (int i = 0; i < kEnhBlock; ++i) {
        w00 += centre[i] * centre[i];
        w11 += surround[i] * surround[i];
        w10 += surround[i] * centre[i];
    }
    if (std::fabs(w11) < 1.0f) w11 = 1.0f;
    // First the neighbours' mean at the block's own energy...
    const float scale = std::sqrt(w00 / w11);
    float err = 0.0f;
    for (int i = 0; i < kEnhBlock; ++i) {
        out[i] = scale * surround[i];
        err += (centre[i] - out[i]) * (centre[i] - out[i]);
    }
    if (err <= kEnhMaxChange * w00) return;
    // ...else the mix of block and mean that changes it by just the share allowed.
    w00 = std::max(w00, 1.0f);
    const float denom = (w11 * w00 - w10 * w10) / (w00 * w00);
    float a = 0.0f, b = 1.0f;
    if (denom > 0.0001f) {
        a = std::sqrt((kEnhMaxChange - kEnhMaxChange * kEnhMaxChange / 4.0f) / denom);
        b = 1.0f - kEnhMaxChange / 2.0f - a * w10 / w00;
    }
    for (int i = 0; i < kEnhBlock; ++i) out[i] = a * surround[i] + b * centre[i];
}

}  // namespace

// A good frame after a loss: the concealed samples still held back blend
// into a pitch period predicted backwards from the new frame, so that the
// excitation runs on smoothly into it.
void CIlbcDecoder::BlendConcealedTail() {
    const int len = m_blockSamples;
    const int tail = len == 160 ? 40 : 80;  // the samples held back
    const int tailStart = kEnhBuffer - len - tail;
    const float* x = m_enhBuffer + tailStart;  // the tail, then the new frame
    const float* in = m_enhBuffer + kEnhBuffer - len;
    const int firstNew = kEnhBlocks - len / kEnhBlock;

    const int expected = int(m_enhPeriod[firstNew]);
    int lag = expected - 1;
    float best = LagMeasure(in, in + lag, tail);
    for (int l = expected; l <= expected + 1; ++l) {
        const float m = LagMeasure(in, in + l, tail);
        if (m > best) {
            best = m;
            lag = l;
        }
    }
    m_enhPeriod[firstNew - 1] = float(lag);

    // One period later is the same point of the pitch cycle.
    float predicted[80];
    for (int i = 0; i < tail; ++i) predicted[i] = x[i + lag];

    // No louder than twice the concealed samples, eased in over the last ten.
    float predEnergy = 0.0f, tailEnergy = 0.0f;
    for (int i = 0; i < tail; ++i) {
        predEnergy += predicted[i] * predicted[i];
        tailEnergy += x[i] * x[i];
    }
    const float predRms = std::sqrt(predEnergy / float(tail)), tailRms = std::sqrt(tailEnergy / float(tail));
    if (predRms > 2.0f * tailRms && predRms > 0.0f) {
        const float scale = 2.0f * tailRms / predRms;
        for (int i = 0; i < tail - 10; ++i) predicted[i] *= scale;
        for (int i = tail - 10; i < tail; ++i)
            predicted[i] *= float(i - tail + 10) * (1.0f - scale) / 10.0f + scale;
    }
    // Cross-fade: the prediction takes over towards the new frame.
    float* t = m_enhBuffer + tailStart;
    for (int i = 0; i < tail; ++i) {
        const float keep = float(tail - i) / float(tail + 1);
        t[i] = keep * t[i] + (1.0f - keep) * predicted[i];
    }
}

void CIlbcDecoder::Enhance(const float* residual, float* enhanced) {
    const int len = m_blockSamples;
    const int newBlocks = len / kEnhBlock;
    std::memmove(m_enhBuffer, m_enhBuffer + len, sizeof(float) * size_t(kEnhBuffer - len));
    std::memcpy(m_enhBuffer + kEnhBuffer - len, residual, sizeof(float) * size_t(len));
    // A 20 ms frame fills two blocks: the periods move on by two.
    std::memmove(m_enhPeriod, m_enhPeriod + newBlocks, sizeof(float) * size_t(kEnhBlocks - newBlocks));

    // Pitch of the new blocks, on the signal low-passed and taken at 4000 Hz.
    float down[kEnhBuffer / 2];
    for (int i = 0; i < kEnhBuffer / 2; ++i) {
        float acc = 0.0f;
        for (int k = 0; k < 7; ++k) {
            const int at = 2 * i + 3 - k;
            if (at >= 0 && at < kEnhBuffer) acc += kEnhDownsampleFilter[k] * m_enhBuffer[at];
        }
        down[i] = acc;
    }
    for (int b = kEnhBlocks - newBlocks; b < kEnhBlocks; ++b) {
        const float* block = down + b * kEnhBlock / 2;
        int lag = 10;
        float best = LagMeasure(block, block - lag, kEnhBlock / 2);
        for (int l = 11; l < 60; ++l) {
            const float m = LagMeasure(block, block - l, kEnhBlock / 2);
            if (m > best) {
                best = m;
                lag = l;
            }
        }
        m_enhPeriod[b] = float(2 * lag);
    }

    if (m_enhAfterLoss) {
        BlendConcealedTail();
        m_enhAfterLoss = false;
    }

    // The blocks that end 40 (20 ms) or 80 (30 ms) samples before the newest.
    const int first = len == 160 ? kEnhBuffer - 200 : kEnhBuffer - 320;
    for (int b = 0; b < newBlocks; ++b) EnhanceBlock(m_enhBuffer, m_enhPeriod, first + b * kEnhBlock, enhanced + b * kEnhBlock);
}

void CIlbcDecoder::ConcealResidual(float* residual) {
    const int len = m_blockSamples;
    ++m_lostCount;
    int lag;
    float periodicity;
    if (!m_prevLost) {
        // Best pitch period near the last lag, over the end of the last block.
        auto measure = [&](int l, float& cc, float& per) {
            int range = 60;
            if (len - range - l < 0) range = len - l;
            float c = 0, e2 = 0, e3 = 0;
            const float* b = m_prevResidual;
            for (int i = 0; i < range; ++i) {
                c += b[len - range + i] * b[len - range + i - l];
                e2 += b[len - range + i - l] * b[len - range + i - l];
                e3 += b[len - range + i] * b[len - range + i];
            }
            if (e2 > 0.0f && e3 > 0.0f) {
                cc = c * c / e2;
                per = std::fabs(c) / (std::sqrt(e2) * std::sqrt(e3));
            } else {
                cc = 0.0f;
                per = 0.0f;
            }
        };
        lag = m_lastLag - 3;
        float best = 0.0f;
        measure(lag, best, periodicity);
        for (int l = m_lastLag - 2; l <= m_lastLag + 3; ++l) {
            float cc = 0.0f, per = 0.0f;
            measure(l, cc, per);
            if (cc > best) {
                best = cc;
                lag = l;
                periodicity = per;
            }
        }
    } else {
        lag = m_prevLag;
        periodicity = m_prevPeriodicity;
    }

    // The longer the loss, the quieter the concealment, down to silence.
    const int lostSamples = m_lostCount * len;
    float gain = 1.0f;
    if (lostSamples > 4 * 320)
        gain = 0.0f;
    else if (lostSamples > 3 * 320)
        gain = 0.5f;
    else if (lostSamples > 2 * 320)
        gain = 0.7f;
    else if (lostSamples > 320)
        gain = 0.9f;

    const float root = std::sqrt(periodicity);
    float pitchShare = 0.0f;
    if (root > 0.7f)
        pitchShare = 1.0f;
    else if (root > 0.4f)
        pitchShare = (root - 0.4f) / (0.7f - 0.4f);

    const int useLag = lag < 80 ? 2 * lag : lag;
    float noise[kMaxBlock];
    float energy = 0.0f;
    for (int i = 0; i < len; ++i) {
        m_seed = (m_seed * 69069u + 1u) & 0x7fffffffu;
        const int randLag = 50 + int(m_seed % 70u);
        int pick = i - randLag;
        noise[i] = pick < 0 ? m_prevResidual[len + pick] : noise[pick];
        pick = i - useLag;
        residual[i] = pick < 0 ? m_prevResidual[len + pick] : residual[pick];
        float mixed = gain * (pitchShare * residual[i] + (1.0f - pitchShare) * noise[i]);
        if (i >= 160)
            mixed *= 0.9f;
        else if (i >= 80)
            mixed *= 0.95f;
        residual[i] = mixed;
        energy += mixed * mixed;
    }
    if (std::sqrt(energy / float(len)) < 30.0f) {
        for (int i = 0; i < len; ++i) residual[i] = noise[i] * gain;
    }

    m_prevLag = lag;
    m_prevPeriodicity = periodicity;
    m_prevLost = true;
    std::memcpy(m_prevResidual, residual, sizeof(float) * len);
}

// ---------------------------------------------------------------------------
// Encoder.

namespace {

float SymmetricWindow(int n) {
    // Hann window of 240 samples.
    return float(0.5 * (1.0 - std::cos(2.0 * kPi * (n + 1) / 241.0)));
}

float AsymmetricWindow(int n) {
    // Rises over 221 samples, falls over the last 19.
    if (n <= 220) {
        const double s = std::sin(kPi * (n + 1) / 442.0);
        return float(s * s);
    }
    return float(std::cos(kPi * (n - 220) / 40.0));
}

void LevinsonDurbin(const float* r, float* a) {
    a[0] = 1.0f;
    for (int k = 1; k <= kOrder; ++k) a[k] = 0.0f;
    if (r[0] <= 0.0f) return;
    double tmp[kLpcLen] = {1.0};
    double err = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += tmp[j] * r[i - j];
        const double k = -acc / err;
        double next[kLpcLen];
        for (int j = 0; j <= kOrder; ++j) next[j] = tmp[j];
        for (int j = 1; j < i; ++j) next[j] = tmp[j] + k * tmp[i - j];
        next[i] = k;
        for (int j = 0; j <= kOrder; ++j) tmp[j] = next[j];
        err *= (1.0 - k * k);
        if (err <= 0.0) break;
    }
    for (int k = 0; k <= kOrder; ++k) a[k] = float(tmp[k]);
}

int QuantiseScalar(float x, const float* table, int size) {
    if (x <= table[0]) return 0;
    int i = 0;
    while (x > table[i] && i < size - 1) ++i;
    return (x > (table[i] + table[i - 1]) / 2) ? i : i - 1;
}

// Start state quantisation: the state is taken through the all-pass filter,
// scaled to its maximum, and quantised sample by sample with noise shaping.
void EncodeState(const float* residual, const float* synth, const float* weight, int len, bool stateFirst,
                 int& maxAmp, int* index) {
    float in[2 * kMaxStateShort] = {};
    float filtered[2 * kMaxStateShort];
    float num[kLpcLen];
    std::memcpy(in, residual, sizeof(float) * len);
    AllPassNumerator(synth, num);
    PoleZeroFilter(in, num, synth, 2 * len, filtered);
    for (int k = 0; k < len; ++k) filtered[k] += filtered[k + len];
    float peak = 0.0f;
    for (int k = 0; k < len; ++k) peak = std::max(peak, std::fabs(filtered[k]));
    peak = std::max(peak, 10.0f);
    maxAmp = QuantiseScalar(std::log10(peak), kStateMaxAmp, 64);
    const float scale = 4.5f / std::pow(10.0f, kStateMaxAmp[maxAmp]);

    // Weighted-domain quantisation: x are the scaled samples through 1/W(z),
    // y the quantised ones through 1/W(z); each sample is chosen to match.
    float x[kOrder + kMaxStateShort] = {};
    float y[kOrder + kMaxStateShort] = {};
    const int switchAt = stateFirst ? kSubLen : len - kSubLen;
    for (int n = 0; n < len; ++n) {
        const float* w = weight + (n >= switchAt ? kLpcLen : 0);
        float xs = filtered[n] * scale;
        for (int k = 1; k <= kOrder; ++k) xs -= w[k] * x[kOrder + n - k];
        x[kOrder + n] = xs;
        float pred = 0.0f;
        for (int k = 1; k <= kOrder; ++k) pred -= w[k] * y[kOrder + n - k];
        index[n] = QuantiseScalar(xs - pred, kStateSq3, 8);
        y[kOrder + n] = kStateSq3[index[n]] + pred;
    }
}

// Three-stage search of the adaptive codebook for `target` in the domain
// weighted by 1/W(z). row selects the search ranges.
void CodebookSearch(const float* target, const float* mem, int memLen, int len, const float* weight, int row,
                    int* index, int* gainIndex) {
    float buf[kCbMemLen + kSubLen];
    std::memcpy(buf, mem, sizeof(float) * memLen);
    std::memcpy(buf + memLen, target, sizeof(float) * len);
    float state[kOrder] = {};
    SynthesisFilter(buf, weight, memLen + len, state);
    const float* wmem = buf;
    float wtarget[kSubLen];
    std::memcpy(wtarget, buf + memLen, sizeof(float) * len);
    float filtered[kCbMemLen];
    FilterMemory(wmem, memLen, filtered);

    // Every allowed vector and its energy, once for the three stages.
    const int plain = PlainVectors(memLen, len);
    const int base = BaseVectors(memLen, len);
    constexpr int kMaxVectors = 2 * (kCbMemLen - kSubLen + 1 + kSubLen / 2);
    static_assert(kMaxVectors == 256, "the codebook of a 40-sample block has 256 vectors");
    float vectors[kMaxVectors][kSubLen];
    float energy[kMaxVectors];
    bool allowed[kMaxVectors];
    for (int i = 0; i < 2 * base; ++i) {
        CodebookVector(vectors[i], wmem, filtered, i, memLen, len);
        float e = 0.0f;
        for (int j = 0; j < len; ++j) e += vectors[i][j] * vectors[i][j];
        energy[i] = e;
    }
    float previous = 1.0f;
    for (int s = 0; s < kStages; ++s) {
        const int range = kSearchRange[row][s];
        for (int i = 0; i < 2 * base; ++i) {
            const int local = i < base ? i : i - base;
            allowed[i] = (local >= plain || local < range) && energy[i] > 1e-6f;
        }
        int best = -1;
        float bestMeasure = 0.0f, bestGain = 0.0f;
        for (int i = 0; i < 2 * base; ++i) {
            if (!allowed[i]) continue;
            float cross = 0.0f;
            for (int j = 0; j < len; ++j) cross += wtarget[j] * vectors[i][j];
            const float gain = cross / energy[i];
            if (s == 0 && (cross <= 0.0f || gain >= kMaxFirstGain)) continue;
            const float measure = cross * gain;
            if (best < 0 || measure > bestMeasure) {
                best = i;
                bestMeasure = measure;
                bestGain = gain;
            }
        }
        if (best < 0) best = 0;
        int tableSize = 0;
        const float* table = GainTable(s, tableSize);
        const float scale = GainScale(previous);
        int gi = 0;
        float bestErr = 1e30f;
        for (int g = 0; g < tableSize; ++g) {
            const float e = (bestGain - scale * table[g]) * (bestGain - scale * table[g]);
            if (e < bestErr) {
                bestErr = e;
                gi = g;
            }
        }
        const float q = scale * table[gi];
        index[s] = best;
        gainIndex[s] = gi;
        previous = q;
        for (int j = 0; j < len; ++j) wtarget[j] -= q * vectors[best][j];
    }
}

// Which pair of sub-blocks holds the most (windowed) residual energy: the
// start state goes there. Returns the second sub-block's number, from 1.
int ChooseStart(const float* residual, int subBlocks, bool mode20) {
    static constexpr float kPairWindow[5] = {0.8f, 0.9f, 1.0f, 0.9f, 0.8f};
    static constexpr float kEdge[5] = {1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6};
    float front[kMaxSubBlocks] = {}, back[kMaxSubBlocks] = {};
    for (int n = 0; n < subBlocks; ++n) {
        const float* p = residual + n * kSubLen;
        for (int l = 0; l < kSubLen; ++l) {
            const float e = p[l] * p[l];
            front[n] += (l < 5 ? kEdge[l] : 1.0f) * e;
            back[n] += (l >= kSubLen - 5 ? kEdge[kSubLen - 1 - l] : 1.0f) * e;
        }
    }
    int w = mode20 ? 1 : 0;
    float best = (front[0] + back[1]) * kPairWindow[w];
    int start = 1;
    for (int n = 2; n < subBlocks; ++n) {
        ++w;
        const float e = (front[n - 1] + back[n]) * kPairWindow[w];
        if (e > best) {
            best = e;
            start = n;
        }
    }
    return start;
}

}  // namespace

bool CIlbcEncoder::Init(int frameMs) {
    *this = CIlbcEncoder{};
    if (!ModeShape(frameMs, m_blockSamples, m_frameBytes, m_subBlocks, m_lpcSets, m_stateShort)) return false;
    std::memcpy(m_lsfOld, kLsfMean, sizeof m_lsfOld);
    std::memcpy(m_lsfQuantOld, kLsfMean, sizeof m_lsfQuantOld);
    return true;
}

void CIlbcEncoder::Encode(const float* samples, uint8_t* frame) {
    if (!IsInitialised()) return;
    const int len = m_blockSamples;
    float data[kMaxBlock];
    HighPass(samples, len, data, m_hpMem, kHpInZero, kHpInPole);
    for (float& v : m_hpMem)
        if (std::fabs(v) < 1e-20f) v = 0.0f;  // no denormals after silence

    // LPC analysis: 30 ms frames get a centred and an end window, 20 ms frames
    // only the end window, over the block and the samples before it.
    constexpr int kBuf = kLookBack + kMaxBlock;
    std::memcpy(m_lpcBuffer + kBuf - len, data, sizeof(float) * len);
    float lsf[2 * kOrder];
    for (int k = 0; k < m_lpcSets; ++k) {
        const bool last = k == m_lpcSets - 1;
        const float* src = last ? m_lpcBuffer + kLookBack : m_lpcBuffer;
        static const std::array<std::array<float, kMaxBlock>, 2> windows = [] {
            std::array<std::array<float, kMaxBlock>, 2> w{};
            for (int n = 0; n < kMaxBlock; ++n) {
                w[0][size_t(n)] = SymmetricWindow(n);
                w[1][size_t(n)] = AsymmetricWindow(n);
            }
            return w;
        }();
        const std::array<float, kMaxBlock>& window = windows[last ? 1 : 0];
        float windowed[kMaxBlock];
        for (int n = 0; n < kMaxBlock; ++n) windowed[n] = src[n] * window[size_t(n)];
        float r[kLpcLen];
        for (int lag = 0; lag <= kOrder; ++lag) {
            double acc = 0.0;
            for (int n = lag; n < kMaxBlock; ++n) acc += double(windowed[n]) * windowed[n - lag];
            r[lag] = float(acc) * kLpcLagWindow[lag];
        }
        float a[kLpcLen], expanded[kLpcLen];
        LevinsonDurbin(r, a);
        BandwidthExpand(expanded, a, kChirpSynth);
        if (!LpcToLsf(expanded, lsf + k * kOrder))
            std::memcpy(lsf + k * kOrder, k == 0 ? m_lsfOld : lsf, sizeof(float) * kOrder);
    }
    std::memmove(m_lpcBuffer, m_lpcBuffer + len, sizeof(float) * (kBuf - len));

    FrameFields f;
    float lsfq[2 * kOrder];
    QuantiseLsf(lsf, m_lpcSets, f.lsf, lsfq);
    StabiliseLsf(lsfq, m_lpcSets);
    float synth[kMaxSubBlocks * kLpcLen], weight[kMaxSubBlocks * kLpcLen];
    InterpolateLpc(m_lsfQuantOld, lsfq, m_lpcSets, m_subBlocks, synth, 1.0f);
    InterpolateLpc(m_lsfOld, lsf, m_lpcSets, m_subBlocks, weight, kChirpWeight);
    std::memcpy(m_lsfOld, lsf + (m_lpcSets - 1) * kOrder, sizeof m_lsfOld);
    std::memcpy(m_lsfQuantOld, lsfq + (m_lpcSets - 1) * kOrder, sizeof m_lsfQuantOld);

    float residual[kMaxBlock];
    for (int i = 0; i < m_subBlocks; ++i)
        AnalysisFilter(data + i * kSubLen, synth + i * kLpcLen, kSubLen, residual + i * kSubLen, m_analysisMem);

    // Start state: the short state at the more energetic end of the two sub-blocks.
    const int start = ChooseStart(residual, m_subBlocks, m_lpcSets == 1);
    const int diff = kStateLen - m_stateShort;
    float first = 0.0f, lastEn = 0.0f;
    for (int i = 0; i < m_stateShort; ++i) {
        first += residual[(start - 1) * kSubLen + i] * residual[(start - 1) * kSubLen + i];
        lastEn += residual[(start - 1) * kSubLen + diff + i] * residual[(start - 1) * kSubLen + diff + i];
    }
    f.start = start;
    f.stateFirst = first > lastEn ? 1 : 0;
    const int startPos = (start - 1) * kSubLen + (f.stateFirst ? 0 : diff);
    EncodeState(residual + startPos, synth + (start - 1) * kLpcLen, weight + (start - 1) * kLpcLen, m_stateShort,
                f.stateFirst != 0, f.maxAmp, f.state);

    // The codebook blocks, searched against the memory the decoder will have.
    float decoded[kMaxBlock] = {};
    DecodeState(f.maxAmp, f.state, synth + (start - 1) * kLpcLen, decoded + startPos, m_stateShort);
    float mem[kCbMemLen];
    float target[kSubLen];
    float reversed[kMaxBlock];
    std::fill(mem, mem + kCbMemLen, 0.0f);
    if (f.stateFirst) {
        std::memcpy(mem + kCbMemLen - m_stateShort, decoded + startPos, sizeof(float) * m_stateShort);
        std::memcpy(target, residual + startPos + m_stateShort, sizeof(float) * diff);
        CodebookSearch(target, mem + kCbMemLen - kStateMemLen, kStateMemLen, diff, weight + (start - 1) * kLpcLen, 0,
                       f.extraIndex, f.extraGain);
        CodebookDecode(decoded + startPos + m_stateShort, f.extraIndex, f.extraGain, mem + kCbMemLen - kStateMemLen,
                       kStateMemLen, diff);
    } else {
        for (int k = 0; k < m_stateShort; ++k) mem[kCbMemLen - 1 - k] = decoded[startPos + k];
        for (int k = 0; k < diff; ++k) target[k] = residual[startPos - 1 - k];
        CodebookSearch(target, mem + kCbMemLen - kStateMemLen, kStateMemLen, diff, weight + (start - 1) * kLpcLen, 0,
                       f.extraIndex, f.extraGain);
        CodebookDecode(reversed, f.extraIndex, f.extraGain, mem + kCbMemLen - kStateMemLen, kStateMemLen, diff);
        for (int k = 0; k < diff; ++k) decoded[startPos - 1 - k] = reversed[k];
    }

    int coded = 0;
    const int forward = m_subBlocks - start - 1;
    if (forward > 0) {
        std::fill(mem, mem + kCbMemLen - kStateLen, 0.0f);
        std::memcpy(mem + kCbMemLen - kStateLen, decoded + (start - 1) * kSubLen, sizeof(float) * kStateLen);
        for (int b = 0; b < forward; ++b, ++coded) {
            const int pos = (start + 1 + b) * kSubLen;
            CodebookSearch(residual + pos, mem, kCbMemLen, kSubLen, weight + (start + 1 + b) * kLpcLen,
                           std::min(coded + 1, 4), f.cbIndex + coded * kStages, f.cbGain + coded * kStages);
            CodebookDecode(decoded + pos, f.cbIndex + coded * kStages, f.cbGain + coded * kStages, mem, kCbMemLen,
                           kSubLen);
            std::memmove(mem, mem + kSubLen, sizeof(float) * (kCbMemLen - kSubLen));
            std::memcpy(mem + kCbMemLen - kSubLen, decoded + pos, sizeof(float) * kSubLen);
        }
    }
    const int backward = start - 1;
    if (backward > 0) {
        float reversedTarget[kMaxBlock];
        for (int i = 0; i < kSubLen * backward; ++i) reversedTarget[i] = residual[kSubLen * backward - 1 - i];
        const int got = std::min(kSubLen * (m_subBlocks + 1 - start), kCbMemLen);
        std::fill(mem, mem + kCbMemLen, 0.0f);
        for (int k = 0; k < got; ++k) mem[kCbMemLen - 1 - k] = decoded[(start - 1) * kSubLen + k];
        for (int b = 0; b < backward; ++b, ++coded) {
            CodebookSearch(reversedTarget + b * kSubLen, mem, kCbMemLen, kSubLen,
                           weight + (start - 2 - b) * kLpcLen, std::min(coded + 1, 4), f.cbIndex + coded * kStages,
                           f.cbGain + coded * kStages);
            float* out = reversed + b * kSubLen;
            CodebookDecode(out, f.cbIndex + coded * kStages, f.cbGain + coded * kStages, mem, kCbMemLen, kSubLen);
            std::memmove(mem, mem + kSubLen, sizeof(float) * (kCbMemLen - kSubLen));
            std::memcpy(mem + kCbMemLen - kSubLen, out, sizeof(float) * kSubLen);
        }
    }
    CompressIndices(f.cbIndex);
    Pack(m_lpcSets == 2 ? kLayout30 : kLayout20, m_stateShort, f, frame, size_t(m_frameBytes));
}

}  // namespace VoiceEngine

/*
 * Changes the length of speech by cutting out or repeating stretches at points where the waveform
 * resembles itself, and hides each joint under a cross-fade. FindBestMatch finds such a point
 * through an FFT correlation; RemoveSegment and InsertSegment use it for one step, and Stretch
 * repeats them until the length reaches its bounds. Merge uses the same search to pull newer
 * samples back over older ones in one buffer. The search limits m_L, m_D and the fade length m_X
 * are members that Stretch and Merge alter as they work, so one object serves one call at a time.
 */
#include "audio/jitter/PacketWsola.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VoiceEngine {

namespace {
constexpr int kSegmentBuffer = 2048;
constexpr int kMaxCuts = 20;
constexpr int kMaxSteps = 50;
}  // namespace

bool CFftCrossCorrelation::Init(int segmentLength) {
    Free();
    if (segmentLength <= 0 || segmentLength > kSegmentBuffer) return false;
    // Rounds up to a power of two: a segment of 480 needs 960 and gets 1024.
    int order = 1;
    while ((1 << order) < 2 * segmentLength) ++order;
    if (!m_fft.Init(order, 1 << order, kFftNoDivision, kFftNoDivision)) return false;
    m_size = 1 << order;
    m_segmentLength = segmentLength;
    m_in.assign(size_t(m_size), 0.0f);
    m_specA.assign(size_t(2 * m_size), 0.0f);
    m_specB.assign(size_t(2 * m_size), 0.0f);
    m_product.assign(size_t(2 * m_size), 0.0f);
    m_out.assign(size_t(m_size), 0.0f);
    return true;
}

void CFftCrossCorrelation::Free() {
    m_fft.Release();
    m_size = 0;
    m_segmentLength = 0;
}

bool CFftCrossCorrelation::Correlate(const float* a, const float* b, int length, float* r, int count) {
    // a is zero beyond `length` and b beyond 2 * length: with a transform of at
    // least 3 * length no circular term reaches the first `length` lags.
    if (m_size == 0 || length <= 0 || 3 * length > m_size + length || count > length) return false;
    // The condition above amounts to 2 * length <= m_size. The highest index a lag reaches in b is
    // 2 * length - 2, so nothing wraps around. The caller must supply 2 * length samples of b.
    std::fill(m_in.begin(), m_in.end(), 0.0f);
    std::copy(a, a + length, m_in.begin());
    if (!m_fft.Forward(m_in.data(), m_specA.data())) return false;
    std::fill(m_in.begin(), m_in.end(), 0.0f);
    std::copy(b, b + 2 * length, m_in.begin());
    if (!m_fft.Forward(m_in.data(), m_specB.data())) return false;
    // The product transforms back to r[k], the sum of a[j] * b[j + k], so a peak at k means that b
    // matches a from its sample k on. Only the place of the peak is used, so a constant scale does
    // no harm.
    for (int i = 0; i < m_size; ++i) {
        const float ar = m_specA[2 * i], ai = m_specA[2 * i + 1];
        const float br = m_specB[2 * i], bi = m_specB[2 * i + 1];
        m_product[2 * i] = ar * br + ai * bi;  // conj(A) * B
        m_product[2 * i + 1] = ar * bi - ai * br;
    }
    if (!m_fft.Inverse(m_product.data(), m_out.data())) return false;
    std::copy(m_out.begin(), m_out.begin() + count, r);
    return true;
}

void CrossFade(const int16_t* a, const int16_t* b, int16_t* out, int n) {
    for (int k = 0; k < n; ++k) {
        // The fade starts at exactly a and stops one step short of b, whose next sample then
        // follows: over four samples, 100 and 200 give 100, 125, 150, 175. The output may be a
        // itself, since each sample is read before it is written.
        int v = (int(a[k]) * (n - k) + int(b[k]) * k) / n;
        if (v > 32670) v = 32760;
        if (v < -32670) v = -32760;
        out[k] = int16_t(v);
    }
}

bool CPacketWsola::Init(int sampleRate, int packetSamples, int k) {
    Free();
    // FindBestMatch fills up to 2 * m_L, at most 3/2 of a packet, in buffers of kSegmentBuffer
    // samples, which limits a packet to 1365. More than four samples keep m_D at one or above.
    if (sampleRate <= 0 || packetSamples <= 4 || k <= 0 || packetSamples * 3 / 2 > kSegmentBuffer) return false;
    m_P = packetSamples;
    m_K = k;
    m_X = m_L = 3 * m_P / 4;
    m_D = m_P / 5;
    m_work.assign(size_t((m_K + 1) * m_P), 0);
    m_history.assign(size_t((m_K + 2) * m_P), 0);
    m_historyPos = 0;
    m_segA.assign(kSegmentBuffer, 0.0f);
    m_segB.assign(kSegmentBuffer, 0.0f);
    m_correlation.assign(kSegmentBuffer, 0.0f);
    if (!m_xcorr.Init(3 * m_P / 2)) {
        Free();
        return false;
    }
    return true;
}

void CPacketWsola::Free() {
    m_xcorr.Free();
    m_work.clear();
    m_history.clear();
    m_segA.clear();
    m_segB.clear();
    m_correlation.clear();
    m_P = m_K = m_X = m_L = m_D = 0;
    m_historyPos = 0;
}

bool CPacketWsola::Fail(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_errorText = text;
    return false;
}

// Returns the shift from p to the most similar place, at least m_D away so that a trivial match
// with the signal beside p is excluded. With m_L 240 and m_D 64, a backward search from 1000 tries
// starts 696 to 935, shifts -304 to -65. The correlation is not normalised, so louder places score
// higher.
int CPacketWsola::FindBestMatch(const int16_t* buffer, int valid, int p, int m, bool backwards) {
    int count, c0;
    if (backwards) {
        count = std::min(p - m_D, m_L);
        c0 = std::max(p - m_D - count, 0);
    } else {
        count = std::min(m_L, m - m_D);
        c0 = p + m_D;
    }
    // Without a search the answer is -m_D: backward callers can use it as a plain unaligned shift,
    // while RemoveSegment takes a value that is not positive as no match.
    if (count <= 0 || m_segA.empty()) return -m_D;
    const int length = std::max(count, m_L);
    auto at = [&](int i) { return (i >= 0 && i < valid) ? float(buffer[i]) : 0.0f; };
    for (int j = 0; j < length; ++j) m_segA[size_t(j)] = j < count ? at(p + j) : 0.0f;
    // Twice the count, so that even the last lag compares a full count of samples.
    for (int j = 0; j < 2 * length; ++j) m_segB[size_t(j)] = j < 2 * count ? at(c0 + j) : 0.0f;
    if (!m_xcorr.Correlate(m_segA.data(), m_segB.data(), length, m_correlation.data(), count)) return -m_D;
    int best = 0;
    for (int k = 1; k < count; ++k)
        if (m_correlation[size_t(k)] > m_correlation[size_t(best)]) best = k;
    return (c0 - p) + best;
}

// Samples before split are the older ones, those from it on the newer. On failure buffer and
// length stay untouched, as the checks come before the first write.
bool CPacketWsola::Merge(int16_t* buffer, int& length, int split, int lower, int upper, bool fixed) {
    const int T = length;
    if (!IsReady()) return Fail("Not initialised");
    if (T <= 0) return Fail("Length of inputbuffer is zero");
    if (split > T) return Fail("Splitposition (%d) beyond end of packet (%d)", split, T);
    if (split < m_P / 5) return Fail("Splitposition (%d) smaller than PacketSize/5 (%d)", split, m_P / 5);

    int cut = split;
    int newLength = T;
    int lastShift;
    // Here lower is the exact new length. With length 1000, split 600 and lower 900 the shift is
    // -100: 500 to 599 fade into 600 to 699, and the rest moves up to 600.
    if (fixed) {
        lastShift = lower - T;
        cut = split + lastShift;
        newLength = T + lastShift;
    } else {
        const int savedL = m_L, savedD = m_D;
        m_L = m_P / 2;
        m_D = m_P / 5;
        int cuts = 0;
        // Each round continues from the last match, so the cut steps back through similar places
        // until the length falls below upper. One round runs even if the length is already short
        // enough; lower plays no part.
        do {
            lastShift = FindBestMatch(buffer, T, cut, T - split, true);
            cut += lastShift;
            newLength += lastShift;
            ++cuts;
        } while (newLength >= upper && cut > m_L && cuts < kMaxCuts && cut - m_D > 0);
        // Restored before the checks below, so a failure does not leave the shorter search limits
        // behind.
        m_L = savedL;
        m_D = savedD;
    }
    const int fade = -lastShift;
    // The fade needs that much old signal before the cut and new signal after the split.
    if (fade < 0 || cut < 0 || fade > T - split || cut + fade > split)
        return Fail("Merge shift %d does not fit (split %d, length %d)", lastShift, split, T);
    if (fade > 0) CrossFade(buffer + cut, buffer + split, buffer + cut, fade);
    // Source and destination can overlap, hence memmove.
    std::memmove(buffer + cut + fade, buffer + split + fade, size_t(T - split - fade) * sizeof(int16_t));
    length = newLength;
    m_errorText = "Ok";
    return true;
}

bool CPacketWsola::RemoveSegment(const int16_t* frame, int length, int16_t* out, int& outLength) {
    const int a = FindBestMatch(frame, length, 0, length, false);
    if (a <= 0 || a >= length) {
        outLength = 0;
        return false;
    }
    // Near the end of the frame fewer than m_X samples are left after the cut, and the fade
    // shrinks to them.
    const int x = std::min(m_X, length - a);
    CrossFade(frame, frame + a, out, x);
    std::memmove(out + x, frame + a + x, size_t(length - a - x) * sizeof(int16_t));
    outLength = length - a;
    return true;
}

bool CPacketWsola::InsertSegment(int16_t* history, int historyValid, int pos, int length, int16_t* out,
                                 int& outLength) {
    // The match lies before the frame, in older audio. The output opens with the frame's own
    // start, so it still joins what was played, fades into the older audio and runs through to the
    // frame's end, longer by the shift.
    const int a = FindBestMatch(history, historyValid, pos, length, true);
    if (a >= 0 || pos + a < 0) return false;
    const int grow = -a;
    const int x = std::min(m_X, length);
    if (length + grow > int(m_work.size())) return false;
    CrossFade(history + pos, history + pos + a, out, x);
    std::memcpy(out + x, history + pos + a + x, size_t(length + grow - x) * sizeof(int16_t));
    outLength = length + grow;
    return true;
}

bool CPacketWsola::Stretch(const int16_t* frame, int n, const int16_t* previous, int m, int16_t* output,
                           int& outputLength, int lower, int upper) {
    if (!IsReady()) {
        outputLength = 0;
        return Fail("Not initialised");
    }
    if (n <= 0) {
        outputLength = 0;
        return Fail("Length of inputbuffer is zero");
    }
    if (n > 2 * m_P * m_K) {
        outputLength = 0;
        return Fail("Input buffer too large, actual %d, maximal %d", n, 2 * m_P * m_K);
    }
    if (m > m_P) {
        outputLength = 0;
        return Fail("Input buffer previous packet too large, actual %d, maximal %d", m, m_P);
    }
    // Equal bounds mean no change, whatever their value; the frame is copied at its own length.
    if (lower == upper) {
        std::memcpy(output, frame, size_t(n) * sizeof(int16_t));
        outputLength = n;
        m_errorText = "Ok";
        return true;
    }
    if (upper < n) {
        // Compression: remove segments until the length is at most upper.
        if (n > int(m_work.size())) {
            outputLength = 0;
            return Fail("Input buffer too large, actual %d, maximal %d", n, int(m_work.size()));
        }
        std::memcpy(output, frame, size_t(n) * sizeof(int16_t));
        int length = n;
        m_X = m_L = m_P / 2;
        for (int step = 0; step < kMaxSteps; ++step) {
            // A large excess raises the smallest cut, so fewer joints are needed: with packets of
            // 320, going from 1280 to 640 gives 640 / 6 = 106 instead of 64.
            m_D = std::max(m_P / 5, std::abs(upper - length) / 6);
            int next = 0;
            if (!RemoveSegment(output, length, m_work.data(), next)) break;
            // The first cut is kept even if it falls below lower; later ones that would are
            // dropped.
            if (step > 0 && next < lower) break;
            std::memcpy(output, m_work.data(), size_t(next) * sizeof(int16_t));
            length = next;
            if (length <= upper) break;
        }
        m_D = m_P / 5;
        outputLength = length;
        m_errorText = "Ok";
        return true;
    }
    // Expansion: insert segments found in the history before the frame.
    int pos = m_historyPos;
    // Without a previous packet the one from an earlier call serves again. If there has been none,
    // pos is 0, no segment can be inserted and the frame comes out unchanged, still with success.
    if (previous != nullptr && m > 0) {
        std::memcpy(m_history.data(), previous, size_t(m) * sizeof(int16_t));
        pos = m;
    }
    if (pos + std::max(n, upper) > int(m_history.size())) {
        outputLength = 0;
        return Fail("Input buffer too large, actual %d, maximal %d", pos + std::max(n, upper), int(m_history.size()));
    }
    m_historyPos = pos;
    std::memcpy(m_history.data() + pos, frame, size_t(n) * sizeof(int16_t));
    int length = n;
    m_X = m_L = 3 * m_P / 4;
    for (int step = 0; step < kMaxSteps; ++step) {
        m_D = std::max(m_P / 5, std::abs(lower - length) / 6);
        int next = 0;
        if (!InsertSegment(m_history.data(), pos + length, pos, length, m_work.data(), next)) break;
        // The first insertion may pass upper, so the caller's output needs room beyond it.
        if (step > 0 && next > upper) break;
        if (pos + next > int(m_history.size())) break;
        // The grown frame replaces the old one at pos while the older audio before it stays, so
        // the next step searches the same past.
        std::memcpy(m_history.data() + pos, m_work.data(), size_t(next) * sizeof(int16_t));
        length = next;
        if (length >= lower) break;
    }
    m_D = m_P / 5;
    std::memcpy(output, m_history.data() + pos, size_t(length) * sizeof(int16_t));
    outputLength = length;
    m_errorText = "Ok";
    return true;
}

}  // namespace VoiceEngine

#include "audio/jitter/SpeakerBuffers.h"

#include <algorithm>
#include <cstring>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

namespace {
int32_t BytesFor(int rate, int ms) { return int32_t(int64_t(ms) * (rate / 500)); }
}  // namespace

// ---- CSpeakerIndex ----

void CSpeakerIndex::Init(int32_t frameBytes, int32_t ringBytes, int32_t memoryBytes, int32_t wrapAfter,
                         int32_t indexLimit) {
    m_F = frameBytes;
    m_R = ringBytes;
    m_M = memoryBytes;
    m_wrapAfter = wrapAfter;
    m_indexLimit = std::max(indexLimit, 1);
    Reset();
}

void CSpeakerIndex::Reset() {
    m_index.RemoveAll();
    m_writePos = 0;
    m_mirrorFill = 0;
    m_total = 0;
}

void CSpeakerIndex::Trim() {
    uint64_t key = 0;
    int32_t value = 0;
    while (m_index.GetCount() > m_indexLimit && m_index.GetFirst(key, value)) m_index.Remove(key);
}

int32_t CSpeakerIndex::Record(uint8_t* const* memories, const uint8_t* const* sources, int count, int32_t bytes) {
    bytes = std::clamp(bytes, 0, m_M - m_writePos);
    if (bytes <= 0) return 0;
    m_index.Add(m_total, m_writePos);
    for (int i = 0; i < count; ++i) {
        std::memcpy(memories[i] + m_writePos, sources[i], size_t(bytes));
        // What lies beyond the ring is mirrored to its start, so that a frame
        // found by position is always one contiguous block.
        const int32_t from = std::max(m_writePos, m_R);
        const int32_t beyond = m_writePos + bytes - from;
        if (beyond > 0) std::memcpy(memories[i] + (from - m_R), memories[i] + from, size_t(beyond));
    }
    const int32_t beyond = m_writePos + bytes - std::max(m_writePos, m_R);
    if (beyond > 0) m_mirrorFill += beyond;
    m_writePos += bytes;
    m_total += uint64_t(bytes);
    if (m_writePos >= m_R + m_wrapAfter) {
        m_writePos = m_mirrorFill;
        m_mirrorFill = 0;
    }
    return bytes;
}

uint64_t CSpeakerIndex::PositionOf(uint64_t total, uint32_t playPosition, int32_t frameBytes) {
    const uint64_t span = 0x100000000ull;
    uint64_t position = (total & ~(span - 1)) | (playPosition & ~1u);
    if (position > total + span / 2 && position >= span)
        position -= span;
    else if (position + span / 2 < total)
        position += span;
    if (position > uint64_t(frameBytes)) position -= uint64_t(frameBytes);
    return position;
}

CSpeakerIndex::Lookup CSpeakerIndex::FindFrame(uint32_t playPosition, uint64_t& position, int64_t& offset,
                                               uint64_t& key) {
    position = PositionOf(playPosition);
    key = position;
    int32_t blockPos = 0;
    if (!m_index.GetPrevOrEqual(key, blockPos)) return Lookup::NotIndexed;
    offset = int64_t(blockPos) + int64_t(position - key);
    if (offset + m_F > m_M) return Lookup::Outside;
    if (offset > m_R) offset -= m_R;
    return offset < 0 ? Lookup::NotIndexed : Lookup::Found;
}

// ---- CSpeakerBufBase ----

bool CSpeakerBufBase::Init(IConferencePlayoutMix* conferencer, void* user, WriteCallback callback, int rate, int ringMs,
                           int frameMs, int slackMs) {
    Release();
    m_conferencer = conferencer;
    m_user = user;
    m_callback = callback;
    m_rate = rate;
    const int32_t F = BytesFor(rate, frameMs);
    const int32_t R = BytesFor(rate, ringMs);
    const int32_t M = BytesFor(rate, ringMs + slackMs + frameMs);
    if (F <= 0 || R <= 0 || frameMs <= 0) {
        AudioTrace("CSpeakerBufBase::Init - Could not claim memory for speakerbuffer");
        return false;
    }
    m_index.Init(F, R, M, F, ringMs / frameMs + 3);
    m_plain.assign(size_t(M), 0);
    m_mixed.assign(size_t(M), 0);
    m_zero.assign(size_t(F), 0);
    m_underrun = false;
    m_ready = true;
    return true;
}

void CSpeakerBufBase::WriteFrame(const int16_t* samples, int32_t bytes) {
    if (!m_ready || m_user == nullptr || m_callback == nullptr || samples == nullptr || bytes <= 0) return;
    bytes &= ~1;
    m_mixFrame.assign(samples, samples + bytes / 2);
    if (m_conferencer != nullptr) m_conferencer->MixIntoPlayout(m_mixFrame.data(), bytes, m_index.GetTotal());
    int32_t accepted = 0;
    bool underrun = false;
    m_callback(m_user, m_mixFrame.data(), bytes, accepted, underrun);
    if (underrun) m_underrun = true;
    if (accepted <= 0) {
        AudioTrace("CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device not running");
        return;
    }
    if (accepted < bytes)
        AudioTrace("CSpeakerBufBase::WriteFrame - Data lost due to speakerbuffer full or device not running");
    else if (accepted > bytes)
        AudioTrace("CSpeakerBufBase::WriteFrame - Speaker was underrun for %d octets", accepted - bytes);
    m_index.Trim();
    // Only bytes that exist are kept, whatever the device claims to have taken.
    const int32_t count = std::min(accepted, bytes);
    uint8_t* memories[2] = {m_plain.data(), m_mixed.data()};
    const uint8_t* sources[2] = {reinterpret_cast<const uint8_t*>(samples),
                                 reinterpret_cast<const uint8_t*>(m_mixFrame.data())};
    m_index.Record(memories, sources, 2, count);
}

const int16_t* CSpeakerBufBase::Find(const std::vector<uint8_t>& memory, uint32_t playPosition, bool mixed) {
    uint64_t position = 0, key = 0;
    int64_t offset = 0;
    const CSpeakerIndex::Lookup found = m_index.FindFrame(playPosition, position, offset, key);
    if (found == CSpeakerIndex::Lookup::Outside) {
        if (mixed)
            AudioTrace(
                "CSpeaker_buffer::GetLastSpeakerFrameMix - requested a playposition outside of the buffer "
                "[%u,iPos=%d,dS=%llu dI=%llu]",
                playPosition, int(offset), static_cast<unsigned long long>(position),
                static_cast<unsigned long long>(key));
        else
            AudioTrace("CSpeakerBufBase::GetLastSpeakerFrame - requested a playposition outside of the buffer [%u]",
                       playPosition);
    }
    if (found != CSpeakerIndex::Lookup::Found) return reinterpret_cast<const int16_t*>(m_zero.data());
    return reinterpret_cast<const int16_t*>(memory.data() + offset);
}

const int16_t* CSpeakerBufBase::GetLastSpeakerFrame(uint32_t playPosition, bool& notYetWritten, bool& underrun) {
    const uint64_t position = m_index.PositionOf(playPosition);
    notYetWritten = m_index.GetTotal() == 0 || position >= m_index.GetTotal();
    underrun = m_underrun;
    m_underrun = false;
    if (!m_ready) return nullptr;
    return Find(m_plain, playPosition, false);
}

const int16_t* CSpeakerBufBase::GetLastSpeakerFrameMix(uint32_t playPosition) {
    if (!m_ready) return nullptr;
    return Find(m_mixed, playPosition, true);
}

void CSpeakerBufBase::Reset() {
    m_index.Reset();
    m_underrun = false;
}

void CSpeakerBufBase::Release() {
    m_ready = false;
    m_plain.clear();
    m_mixed.clear();
    m_zero.clear();
    m_index.Reset();
}

// ---- CSpeaker_buffer ----

bool CSpeaker_buffer::Init(void* user, WriteCallback callback, int rate, int ringMs, int frameMs, int slackMs,
                           int extraMs) {
    Release();
    m_user = user;
    m_callback = callback;
    m_rate = rate;
    const int32_t F = BytesFor(rate, frameMs);
    const int32_t R = BytesFor(rate, ringMs);
    const int32_t slack = BytesFor(rate, slackMs);
    const int32_t M = BytesFor(rate, ringMs + extraMs + slackMs);
    if (F <= 0 || R <= 0 || frameMs <= 0 || M < R + std::max(F, slack)) {
        AudioTrace("CSpeaker_buffer::Init - Could not claim memory for speakerbuffer");
        return false;
    }
    m_index.Init(F, R, M, std::max(F, slack), ringMs / frameMs + 3);
    m_memory.assign(size_t(M), 0);
    m_zero.assign(size_t(F), 0);
    m_queued = 0;
    m_readPos = 0;
    m_totalRead = 0;
    m_underrunBytes = 0;
    m_ready = true;
    return true;
}

void CSpeaker_buffer::Store(const uint8_t* bytes, int32_t count) {
    uint8_t* memories[1] = {m_memory.data()};
    const uint8_t* sources[1] = {bytes};
    // Frames longer than the slack are stored a slack at a time.
    const int32_t step = std::max<int32_t>(m_index.FrameBytes(), 2);
    for (int32_t done = 0; done < count;) {
        const int32_t part = std::min(step, count - done);
        const int32_t stored = m_index.Record(memories, sources, 1, part);
        if (stored <= 0) break;
        sources[0] += stored;
        done += stored;
        m_queued += stored;
    }
}

void CSpeaker_buffer::WriteFrame(const int16_t* samples, int32_t bytes) {
    m_index.Trim();
    if (!m_ready || samples == nullptr || bytes <= 0) return;
    if (int64_t(m_queued) + bytes > m_index.RingBytes()) {
        AudioTrace("CSpeaker_buffer::WriteFrame - Data lost due to speakerbuffer full");
        return;
    }
    Store(reinterpret_cast<const uint8_t*>(samples), bytes);
    if (m_callback != nullptr) m_callback(m_user, bytes);
}

bool CSpeaker_buffer::ReadFrame(const uint8_t*& pointer, int32_t bytes, uint8_t* copy) {
    pointer = nullptr;
    if (!m_ready || bytes <= 0 || bytes > m_index.RingBytes()) return false;
    if (m_queued < bytes) {
        const int32_t missing = bytes - m_queued;
        if (m_silence.size() < size_t(missing)) m_silence.assign(size_t(missing), 0);
        Store(m_silence.data(), missing);
        m_underrunBytes += uint64_t(missing);
        AudioTrace("Speaker_buffer::ReadFrame - Underrun %d octets", missing);
    }
    m_queued -= bytes;
    const int32_t R = m_index.RingBytes();
    if (m_readPos >= R) m_readPos -= R;
    const uint8_t* source;
    if (m_readPos + bytes <= R) {
        source = m_memory.data() + m_readPos;
        m_readPos += bytes;
    } else {
        if (m_scratch.size() < size_t(bytes)) m_scratch.resize(size_t(bytes));
        const int32_t first = R - m_readPos;
        std::memcpy(m_scratch.data(), m_memory.data() + m_readPos, size_t(first));
        std::memcpy(m_scratch.data() + first, m_memory.data(), size_t(bytes - first));
        source = m_scratch.data();
        m_readPos = bytes - first;
    }
    if (copy != nullptr) {
        std::memcpy(copy, source, size_t(bytes));
        pointer = copy;
    } else {
        pointer = source;
    }
    m_totalRead += uint64_t(bytes);
    return true;
}

const int16_t* CSpeaker_buffer::GetLastSpeakerFrame(uint32_t playPosition) {
    if (!m_ready) return nullptr;
    uint64_t position = 0, key = 0;
    int64_t offset = 0;
    const CSpeakerIndex::Lookup found = m_index.FindFrame(playPosition, position, offset, key);
    if (found == CSpeakerIndex::Lookup::Outside)
        AudioTrace("CSpeaker_buffer::GetLastSpeakerFrame - requested a playposition outside of the buffer [%u]",
                   playPosition);
    if (found != CSpeakerIndex::Lookup::Found) return reinterpret_cast<const int16_t*>(m_zero.data());
    return reinterpret_cast<const int16_t*>(m_memory.data() + offset);
}

void CSpeaker_buffer::Release() {
    m_ready = false;
    m_memory.clear();
    m_zero.clear();
    m_scratch.clear();
    m_index.Reset();
    m_queued = 0;
}

// ---- CSpeaker_conference ----

bool CSpeaker_conference::Init(int extra, int frameBytes, int rate, int ringMs) {
    m_ready = false;
    if (rate < 500 || frameBytes <= 0) return false;
    m_frameBytes = frameBytes;
    m_threeFrames = 3 * frameBytes;
    const int frameMs = int(int64_t(frameBytes) * 500 / rate);
    if (!m_buffer.Init(nullptr, nullptr, rate, ringMs, frameMs, 20, extra)) return false;
    m_written = false;
    m_totalRead = 0;
    m_offset = 0;
    m_ready = true;
    return true;
}

int32_t CSpeaker_conference::GetBufferedBytes() {
    if (!m_ready) return 0;
    return int32_t(m_buffer.GetTotalWritten() - m_buffer.GetTotalRead());
}

void CSpeaker_conference::WriteFrame(const int16_t* samples, int32_t bytes) {
    if (!m_ready) return;
    m_buffer.WriteFrame(samples, bytes);
    m_written = true;
}

bool CSpeaker_conference::ReadForMix(const uint8_t*& pointer, int32_t bytes, uint32_t devicePosition) {
    if (!m_ready || !m_written) return false;
    m_offset = uint32_t(devicePosition + uint32_t(m_threeFrames) - uint32_t(m_totalRead));
    if (!m_buffer.ReadFrame(pointer, bytes, nullptr)) return false;
    m_totalRead += uint64_t(bytes);
    return true;
}

const int16_t* CSpeaker_conference::GetFrameAt(uint32_t devicePosition) {
    if (!m_ready) return nullptr;
    if (m_totalRead >= uint64_t(m_threeFrames) || (m_totalRead >> 32) != 0 || m_offset >= devicePosition)
        return m_buffer.GetLastSpeakerFrame(devicePosition - m_offset);
    return m_buffer.GetLastSpeakerFrame(0);
}

void CSpeaker_conference::Release() {
    m_buffer.Release();
    m_ready = false;
}

// ---- CPlayRateEstimator ----

void CPlayRateEstimator::Setup(int rate) {
    m_nominal = float(rate) / 25.0f;
    // Second-order low-pass sections. The numerator is scaled so that the
    // gain at 0 Hz is exactly 1 (the rounded taps alone give 0.957 per
    // section), and each section starts in the steady state of the nominal
    // value.
    const float b[3] = {0.000039f, 0.000078f, 0.000039f};
    const float a[3] = {1.0f, -1.982228f, 0.982391f};
    const float gain = (a[0] + a[1] + a[2]) / (b[0] + b[1] + b[2]);
    const float taps[6] = {b[0] * gain, b[1] * gain, b[2] * gain, a[0], a[1], a[2]};
    for (CIirFilter& f : m_lowPass) {
        f.Init(taps, 1);
        float x = m_nominal;
        for (int i = 0; i < 6000; ++i) {
            x = m_nominal;
            f.Process(&x, 1);
        }
    }
    Restart();
}

void CPlayRateEstimator::Restart() {
    m_write = 0;
    m_fill = 0;
    m_repeats = 0;
    m_previous = 0;
    m_estimate = 0;
    m_count = 0;
}

void CPlayRateEstimator::Add(uint64_t time100ns, uint64_t position) {
    if (position == 0 || m_repeats >= 7) {
        Restart();
        return;
    }
    if (m_fill > 0 && position == m_previous) ++m_repeats;
    m_previous = position;
    if (m_fill == kRing) {
        // The pair 100 readings earlier leaves the window.
        const uint64_t t0 = m_times[m_write];
        const uint64_t p0 = m_positions[m_write];
        m_times[m_write] = time100ns;
        m_positions[m_write] = position;
        m_write = (m_write + 1) % kRing;
        if (time100ns > t0) {
            float u = float(double(int64_t(position - p0)) * 200000.0 / double(time100ns - t0));
            if (m_lowPass[0].IsReady() && m_lowPass[1].IsReady()) {
                m_lowPass[0].Process(&u, 1);
                m_lowPass[1].Process(&u, 1);
            }
            m_estimate = u;
            ++m_count;
        }
        return;
    }
    m_times[m_write] = time100ns;
    m_positions[m_write] = position;
    m_write = (m_write + 1) % kRing;
    ++m_fill;
}

// ---- CWavePosPrediction ----

CWavePosPrediction::CWavePosPrediction(IMultimediaTimer& timer) : m_clock(timer) { Reset(48000); }

void CWavePosPrediction::Reset(int rate) {
    m_rate = rate;
    m_havePrevious = false;
    m_previousTime = 0;
    m_lastPosition = 0;
    m_wraps = 0;
    m_lastDiffering = 0;
    m_haveReference = false;
    m_referenceTime = m_referencePosition = 0;
    m_bytesPer100ns = double(rate) / 5000000.0;
    m_estimator.Setup(rate);
}

void CWavePosPrediction::TakeAPosition(IDevice* device) {
    if (device == nullptr) return;
    const uint64_t now = m_clock.GetTime100ns();
    uint32_t position = 0;
    if (!device->GetPosition(position)) return;
    if (position < m_lastPosition && position < 0x80000000u && m_lastPosition > 0x80000000u) {
        AudioTrace("CWavePosPrediction::TakeAPosition - Play pos has wrapped Sample=%u LastPos=%u", position,
                   m_lastPosition);
        ++m_wraps;
    }
    m_lastPosition = position;
    const uint64_t full = (m_wraps << 32) | position;
    m_estimator.Add(now, full);
    if (full != m_lastDiffering && m_havePrevious) {
        m_referencePosition = full > m_lastDiffering ? (full - m_lastDiffering) / 2 + m_lastDiffering : full;
        m_referenceTime = (now - m_previousTime) / 2 + m_previousTime;
        m_haveReference = true;
        m_lastDiffering = full;
    } else if (full != m_lastDiffering) {
        m_lastDiffering = full;
    }
    m_previousTime = now;
    m_havePrevious = true;
}

uint32_t CWavePosPrediction::Predict(uint64_t limitBytes, uint64_t time100ns) {
    if (!m_haveReference) return 0;
    if (time100ns == 0) time100ns = m_clock.GetTime100ns();
    const double delta = (double(int64_t(time100ns - m_referenceTime))) * m_bytesPer100ns;
    const double position = double(m_referencePosition) + delta;
    if (position < 0) return 0;
    const uint64_t bytes = std::min(uint64_t(position), limitBytes);
    return uint32_t(bytes / 2);
}

bool CWavePosPrediction::GetRateRatio(double& ratio) const {
    if (m_estimator.GetCount() < 500) return false;
    ratio = double(m_estimator.GetEstimate()) / (double(m_rate) / 25.0);
    return true;
}

// ---- CByteFifo ----

void CByteFifo::Append(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    if (m_bytes.size() - m_count < n) {
        // Grow and lay the queued bytes out in order from the start.
        std::vector<uint8_t> grown(m_bytes.size() + std::max<size_t>(n, 4096));
        for (size_t i = 0; i < m_count; ++i) grown[i] = m_bytes[(m_read + i) % m_bytes.size()];
        m_bytes.swap(grown);
        m_read = 0;
        m_write = m_count;
    }
    for (size_t done = 0; done < n;) {
        const size_t run = std::min(n - done, m_bytes.size() - m_write);
        std::memcpy(m_bytes.data() + m_write, bytes + done, run);
        done += run;
        m_write = (m_write + run) % m_bytes.size();
    }
    m_count += n;
}

size_t CByteFifo::Read(const uint8_t*& out, size_t max) {
    out = nullptr;
    if (m_count == 0) return 0;
    const size_t run = std::min({max, m_count, m_bytes.size() - m_read});
    out = m_bytes.data() + m_read;
    m_read = (m_read + run) % m_bytes.size();
    m_count -= run;
    return run;
}

void CByteFifo::Clear() { m_count = m_read = m_write = 0; }

}  // namespace VoiceEngine

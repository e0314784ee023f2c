#include "audio/jitter/JitterBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

namespace {
constexpr int kQueueCapacity = 200;
constexpr int kQueueLimit = 50;
constexpr uint32_t kMaxArrivalUs = 1000000;
constexpr uint32_t kIgnoreWaitMs = 1000000;
constexpr int kNeighbours = 8;
}  // namespace

CJitterBuffer::CJitterBuffer(IMultimediaTimer& timer, bool runThread)
    : m_timer(timer), m_runThread(runThread), m_clock(timer), m_arrival(timer), m_queue(timer), m_quality(timer) {}

CJitterBuffer::~CJitterBuffer() { Stop(); }

bool CJitterBuffer::Init(ILock* lock, CJitterBufferPlayout* playout, int reservedOption, int sampleRate,
                         int bitsPerSample, int maxFrameBytes, int delayBase, int overheadBase) {
    if (maxFrameBytes < 0) maxFrameBytes = 0;
    maxFrameBytes = std::min(maxFrameBytes, kJitterPacketSamples * 2);
    m_lock = lock;
    m_playout = playout;
    m_sampleRate = sampleRate;
    m_rate.Set(sampleRate, bitsPerSample);
    m_maxFrameSamples = maxFrameBytes >> 1;
    m_F = maxFrameBytes;
    m_statFrameBytes = m_F;
    m_statEstimateMs = 20;
    m_N = maxFrameBytes / 2;
    const int b20 = m_rate.BytesFromMs(20);
    const int b30 = m_rate.BytesFromMs(30);
    m_frameMode = (maxFrameBytes == b20) ? 0 : 1;
    m_lastModeCount = -1;
    const int bytes[2] = {b20, b30};
    for (int mode = 0; mode < 2; ++mode) {
        const int b = bytes[mode];
        m_thresholds[mode][0] = int(kKeepBelow * b);
        m_thresholds[mode][1] = int(kKeepAbove * b);
        m_thresholds[mode][2] = int(0.7 * b);
        m_thresholds[mode][3] = 2 * b;
        m_thresholds[mode][4] = int(0.3 * b);
        m_thresholds[mode][5] = 3 * b;
    }
    m_minDelayMs = delayBase + 10;
    m_overhead = overheadBase + 34;
    m_firstPacket = true;
    m_firstArrival = true;
    m_frameSizeLearnt = false;
    m_silenceInserted = false;
    ResetStatistics();
    m_delayReady = m_delay.Init();
    if (!m_delayReady) {
        AudioTrace("CJitterBuffer::Init - Could not init delay estimate");
        return false;
    }
    m_history.Clear();
    // Room for the longest stretch (three 30 ms frames) and for two frames of 960 samples.
    m_stretchOut.assign(size_t(std::max(3 * b30, 2 * kJitterPacketSamples) + 64), 0);
    m_silence.assign(size_t(std::max(m_rate.BytesFromMs(20), 2)), 0);
    if (!m_concealment.Init(playout, reservedOption, int(0.3 * (b20 / 2)), int(0.3 * (b30 / 2)), sampleRate)) {
        AudioTrace("CJitterBuffer::Init - Could not init concealment");
        m_delay.Free();
        m_delayReady = false;
    }
    m_consecutiveMissing = 0;
    m_holdOff = 0;
    return Start();
}

bool CJitterBuffer::Start() {
    if (m_thread && m_thread->IsStarted() && !m_thread->HasEnded()) return true;
    if (!m_queue.Init(kQueueCapacity, false)) return false;
    m_stopEvent.Reset();
    m_wait = platform::kInfinite;
    m_credit = 0;
    m_prev1 = 0;
    m_prev2 = 10;
    if (!m_runThread) return true;
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start([this] { PlayoutThread(); })) {
        AudioTrace("CJitterBuffer::Start - Could not start thread [%s]", std::strerror(errno ? errno : EAGAIN));
        return false;
    }
    m_thread = std::move(thread);
    return true;
}

void CJitterBuffer::Stop() {
    if (m_thread) {
        m_stopping = true;
        m_queue.Abort();
        m_stopEvent.Set();
        m_thread->Join();
        m_thread.reset();
        m_stopping = false;
    }
    // Frames of the stopped stream are not played by the next start.
    m_queue.Clear();
    m_delay.Free();
    m_delayReady = false;
    m_concealment.Release();
    m_quality.Reset();
}

void CJitterBuffer::Reset() {
    m_firstPacket = true;
    m_firstArrival = true;
    m_silenceInserted = false;
    m_frameSizeLearnt = false;
    if (m_delayReady) m_delay.Reset();
    m_statEstimateMs = m_delay.GetMs();
    m_history.Clear();
    m_concealment.Clear();
    ResetStatistics();
}

void CJitterBuffer::ResetStatistics() {
    m_late = 0;
    m_expansions = 0;
    m_compressions = 0;
    m_stretchDecisions = 0;
    m_silenceInsertions = 0;
    m_handled = 0;
    m_lost = 0;
    m_bytesReceived = 0;
    m_startMs = 0;
    m_started = false;
}

bool CJitterBuffer::WriteFrame(const int16_t* samples, int byteCount, uint16_t sequenceNumber, int payloadBytes) {
    // Frames come from the network: a count that a record cannot hold, or no
    // samples behind a count, is refused before anything is copied.
    if (byteCount < 0 || byteCount > kJitterPacketSamples * 2 || (byteCount > 0 && samples == nullptr)) return false;
    CJitterPacket packet;
    packet.sampleCount = byteCount / 2;
    std::memcpy(packet.samples, samples, size_t(packet.sampleCount) * sizeof(int16_t));
    std::fill(packet.samples + packet.sampleCount, packet.samples + kJitterPacketSamples, int16_t(0));
    packet.payloadBytes = std::clamp(payloadBytes, 0, 0xFFFF);
    packet.sequenceNumber = sequenceNumber;
    packet.reserved = 0;
    m_quality.PacketArrived();
    {
        std::lock_guard<std::mutex> guard(m_arrivalMutex);
        if (m_firstArrival.exchange(false)) {
            packet.arrivalInterval = 0;
            m_arrival.Restart();
        } else {
            packet.arrivalInterval = uint32_t(std::min<uint64_t>(m_arrival.LapUs64(), kMaxArrivalUs));
        }
    }
    if (m_queue.GetCount() > kQueueLimit) return false;
    return m_queue.Put(packet) == CPacketQueue::kOk;
}

void CJitterBuffer::GetStatistics(uint32_t& jitterMs, uint32_t& jitterPositiveMs, uint32_t& latePackets,
                                  uint32_t& expansions, uint32_t& compressions, uint32_t& stretchDecisions,
                                  uint32_t& packetsHandled, uint64_t& bytesReceived, uint32_t& framesLost,
                                  uint32_t& bitRate, uint32_t& silenceInsertions, int32_t& qualityLevel) {
    const int F = m_statFrameBytes;
    jitterMs = 0;
    if (F != 0) {
        const int64_t frameMs = m_rate.MsFromBytes(F);
        const int64_t estimateMs = m_statEstimateMs;
        jitterMs = estimateMs > frameMs ? uint32_t(estimateMs - frameMs) : 0;
        if (jitterMs > 0) jitterPositiveMs = jitterMs;
    } else {
        jitterPositiveMs = 0;
    }
    latePackets = m_late;
    expansions = m_expansions;
    compressions = m_compressions;
    stretchDecisions = m_stretchDecisions;
    packetsHandled = m_handled;
    bytesReceived = m_bytesReceived;
    framesLost = m_lost;
    uint64_t seconds = m_started ? (m_clock.GetTime() - m_startMs) / 1000 : 0;
    uint64_t divisor = seconds * 128;
    if (divisor == 0) divisor = 1;
    bitRate = uint32_t(bytesReceived / divisor);
    silenceInsertions = m_silenceInsertions;
    qualityLevel = m_quality.Get();
}

// ---- playout thread ----

void CJitterBuffer::PlayoutThread() {
    if (!platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest))
        AudioTrace("CJitterBuffer::StartThread - Could not set thread priority to priority_highest [%s]",
                   std::strerror(errno ? errno : EPERM));
    CJitterPacket record;
    for (;;) {
        const uint32_t wait = BeginWait();
        const int result = m_queue.Get(record, wait);
        if (result != CPacketQueue::kOk && result != CPacketQueue::kTimeout) break;
        // The lock of the pipeline, tried every few ms until it is free or
        // the thread is told to stop; a stopped thread handles nothing more.
        bool stopped = m_stopping.load();
        while (!stopped && m_lock != nullptr && !m_lock->TryLock())
            stopped = m_stopEvent.Wait(kLockRetryMs) || m_stopping.load();
        if (stopped || m_stopping.load()) {
            if (!stopped && m_lock != nullptr) m_lock->Unlock();
            break;
        }
        HandleResult(result, record);
        if (m_lock != nullptr) m_lock->Unlock();
    }
}

uint32_t CJitterBuffer::BeginWait() {
    if (m_credit != 0) {
        if (m_wait != platform::kInfinite && m_wait > m_credit) m_wait += m_credit;
        m_credit = 0;
    }
    m_waitStart = m_timer.TimeGetTime();
    return m_wait;
}

void CJitterBuffer::HandleResult(int result, const CJitterPacket& input) {
    if (result == CPacketQueue::kTimeout) {
        if (m_wait == platform::kInfinite) return;
        m_wait = HandlePacket(m_expected, false);
        ++m_expected;
        return;
    }
    if (result != CPacketQueue::kOk) return;

    CJitterPacket packet = input;
    const uint16_t seq = packet.sequenceNumber;
    if (seq == uint16_t(m_prev1 + 1) && m_prev1 == uint16_t(m_prev2 + 1) && m_delayReady)
        m_delay.Add(packet.arrivalInterval);
    m_prev2 = m_prev1;
    m_prev1 = seq;

    ++m_handled;
    m_bytesReceived += uint64_t(std::max(packet.payloadBytes, 0)) + uint64_t(std::max(m_overhead, 0));
    if (!m_started.exchange(true)) m_startMs = m_clock.GetTime();

    packet.sampleCount = std::clamp(packet.sampleCount, 0, std::min(m_maxFrameSamples, kJitterPacketSamples));
    if (packet.sampleCount == 0) return;
    if (!m_frameSizeLearnt) {
        m_N = packet.sampleCount;
        m_F = 2 * m_N;
        m_statFrameBytes = m_F;
        m_frameSizeLearnt = true;
    } else if (packet.sampleCount != m_N) {
        AudioTrace("CJitterBuffer::HandlePacket - Received a packet with size %d words expected %d words",
                   packet.sampleCount, m_N);
        return;
    }
    if (m_N != m_lastModeCount) {
        const int ms = m_rate.MsFromBytes(m_F);
        if (m_rate.BytesFromMs(ms) == m_F && ms == 20) m_frameMode = 0;
        if (m_rate.BytesFromMs(ms) == m_F && ms == 30) m_frameMode = 1;
        m_lastModeCount = m_N;
    }

    const int64_t frameUs = m_rate.UsFromBytes(m_F);
    if (m_wait == platform::kInfinite) {
        m_expected = seq;
        m_history.Insert(packet);
        m_wait = HandlePacket(m_expected, true);
        ++m_expected;
        return;
    }
    if (seq == m_expected) {
        if (int64_t(packet.arrivalInterval) < frameUs)
            m_credit = uint32_t((frameUs - int64_t(packet.arrivalInterval)) / 1000);
        m_history.Insert(packet);
        m_wait = HandlePacket(seq, true);
        m_expected = uint16_t(seq + 1);
        return;
    }
    for (int i = 1; i <= kNeighbours; ++i) {
        if (seq == uint16_t(m_expected - i)) {
            // Late or repeated: never played; the time already waited counts.
            ++m_late;
            m_quality.Lost(1);
            const uint32_t waited = m_timer.TimeGetTime() - m_waitStart;
            m_wait = m_wait > waited ? m_wait - waited : 0;
            return;
        }
    }
    for (int i = 1; i <= kNeighbours; ++i) {
        if (seq == uint16_t(m_expected + i)) {
            const int gap = i;
            m_quality.Lost(gap);
            for (int g = 0; g < gap && frameUs > 0 && int64_t(packet.arrivalInterval) > frameUs; ++g)
                packet.arrivalInterval -= uint32_t(frameUs);
            m_history.Insert(packet);
            for (uint16_t e = m_expected; e != seq; ++e) {
                HandlePacket(e, false);
                ++m_lost;
            }
            m_wait = HandlePacket(seq, true);
            m_expected = uint16_t(seq + 1);
            return;
        }
    }
    m_wait = platform::kInfinite;
}

void CJitterBuffer::GetTargetRange(int32_t& low, int32_t& high) {
    low = m_rate.BytesFromMs(m_minDelayMs);
    const uint32_t estimateMs = m_delay.GetMs();
    m_statEstimateMs = estimateMs;
    high = std::max(low + m_F, m_rate.BytesFromMs(estimateMs));
    m_quality.SetDelay(estimateMs);
}

int32_t CJitterBuffer::ClampTarget(int32_t t) const {
    if (t > Thr(0) && t < Thr(1)) return m_F;
    if (t > Thr(3)) return Thr(3);
    if (t < Thr(2)) return Thr(2);
    return t;
}

void CJitterBuffer::DecideStretch(int t, int& lower, int& upper) {
    if (t > m_N) {
        lower = t;
        upper = Thr(5) / 2;
        ++m_expansions;
        ++m_stretchDecisions;
        ++m_holdOff;
    } else if (t < m_N) {
        if (m_holdOff < 7) {
            lower = upper = m_N;
            ++m_holdOff;
        } else {
            lower = Thr(4) / 2;
            upper = t;
            ++m_compressions;
            ++m_stretchDecisions;
            m_holdOff = 0;
        }
    } else {
        lower = upper = m_N;
        ++m_holdOff;
        ++m_stretchDecisions;
    }
}

uint32_t CJitterBuffer::NextWait() {
    const int32_t bufferedMs = m_playout ? m_rate.MsFromBytes(m_playout->GetBufferedBytes()) : 0;
    return bufferedMs > m_minDelayMs ? uint32_t(bufferedMs - m_minDelayMs) : 1;
}

// Merged onto a held-back tail (in append mode, or whenever a tail is held so
// that it is never skipped), else played directly.
void CJitterBuffer::PlayResult(const int16_t* samples, int n) {
    if (m_concealment.IsAppendMode() || m_concealment.GetHeldBack() > 0) {
        m_concealment.AppendAndPlayout(samples, n, false);
        m_concealment.SetAppendMode(false);
    } else {
        m_concealment.Playout(samples, n);
    }
}

void CJitterBuffer::BothMissing(int32_t B, int32_t high) {
    ++m_consecutiveMissing;
    const CJitterPacket* last = m_consecutiveMissing < 4 ? m_history.GetLastFound() : nullptr;
    if (last != nullptr && last->sampleCount == m_N) {
        int32_t t = m_F;
        if (B < high) t += (high - B) / 2;
        if (t >= m_F) m_concealment.AppendAndPartlyPlayout(last->samples, m_N, int(0.7 * m_N), false);
        return;
    }
    m_silenceInserted = true;
    const int32_t limit = m_rate.BytesFromMs(m_minDelayMs + 100);
    while (B < limit && m_F > 0) {
        m_concealment.InsertSilenceFrame(m_N);
        B += m_F;
    }
}

uint32_t CJitterBuffer::HandlePacket(uint16_t s, bool isNew) {
    // Without its buffers the concealment cannot join or stretch: frames then
    // play as they are and lost ones are not replaced.
    const bool canConceal = m_concealment.IsReady() && m_delayReady;
    if (isNew && m_firstPacket) {
        m_firstPacket = false;
        const int prime = m_rate.BytesFromMs(m_minDelayMs + kPrimingExtraMs);
        if (canConceal) m_concealment.PrimeWithSilence(prime, prime - m_rate.BytesFromMs(kPrimingHeldMs));
        return platform::kInfinite;
    }
    const int32_t B = m_playout ? m_playout->GetBufferedBytes() : 0;
    int32_t low = 0, high = 0;
    GetTargetRange(low, high);
    const CJitterPacket* m1 = m_history.FindMinus1(s);
    const CJitterPacket* m2 = m_history.FindMinus2(s);
    if (m1 && m1->sampleCount != m_N) m1 = nullptr;
    if (m2 && m2->sampleCount != m_N) m2 = nullptr;

    if (!canConceal) {
        if (isNew && m1) m_concealment.Playout(m1->samples, m1->sampleCount);
        return NextWait();
    }
    int outLength = 0;
    int16_t* out = m_stretchOut.data();

    if (isNew) {
        if (m_rate.MsFromBytes(B) > 1000) {
            AudioTrace("Play buffer would exceed 1 second, ignored packet");
            return kIgnoreWaitMs;
        }
        if (m1) {
            m_concealment.SetMode(m_rate.MsFromBytes(2 * m1->sampleCount));
            if (m_consecutiveMissing > 4) {
                const int n20 = m_rate.BytesFromMs(20) / 2;
                m_concealment.AppendAndPartlyPlayout(m_silence.data(), n20, n20 / 2, true);
            }
            m_consecutiveMissing = 0;
            if (m2) {
                int32_t t = m_F;
                if (B < low) t += (low - B) / 2;
                if (B > high) t -= (B - high) / 2;
                const int tSamples = ClampTarget(t) / 2;
                int lower = 0, upper = 0;
                DecideStretch(tSamples, lower, upper);
                if (lower == upper ||
                    !m_concealment.Stretch(m1->samples, m_N, m2->samples, m_N, out, outLength, lower, upper)) {
                    if (lower != upper)
                        AudioTrace("CJitterBuffer::HandlePacket - Stretch operation failed on minus1 buffer");
                    std::memcpy(out, m1->samples, size_t(m_N) * sizeof(int16_t));
                    outLength = m_N;
                }
            } else {
                m_concealment.Expand1dot3(m1->samples, m_N, out, outLength);
            }
            PlayResult(out, outLength);
        } else if (m2) {
            m_concealment.AppendAndPartlyPlayout(m2->samples, m_N, int(0.7 * m_N), false);
        } else {
            BothMissing(B, high);
        }
        if (m_silenceInserted) {
            if (m_handled > 100) ++m_silenceInsertions;
            m_silenceInserted = false;
        }
        return NextWait();
    }

    if (m1 && m2) {
        int32_t t = m_F;
        if (B < high) t += high;
        m_concealment.SetAppendMode(true);
        if (t > m_F) {
            const int tSamples = ClampTarget(t) / 2;
            int lower = 0, upper = 0;
            DecideStretch(tSamples, lower, upper);
            if (lower == upper ||
                !m_concealment.Stretch(m1->samples, m_N, m2->samples, m_N, out, outLength, lower, upper)) {
                if (lower != upper)
                    AudioTrace(
                        "CJitterBuffer::HandlePacket -> CJitterBuffer::HandlePacket - Stretch operation failed on "
                        "minus1 buffer");
                std::memcpy(out, m1->samples, size_t(m_N) * sizeof(int16_t));
                outLength = m_N;
            }
            if (outLength > 2 * m_N)
                m_concealment.AppendAndPartlyPlayout(out, outLength, outLength - m_rate.BytesFromMs(5), false);
            else
                m_concealment.AppendAndPartlyPlayout(out, outLength, m_N, false);
        } else {
            m_concealment.AppendAndPartlyPlayout(m1->samples, m_N, m_N / 2, false);
        }
    } else if (m1) {
        int32_t t = m_F;
        if (B < high) t += (high - B) / 2;
        const int times = t >= 2 * m_F ? 2 : t >= m_F ? 1 : 0;
        for (int i = 0; i < times; ++i) m_concealment.AppendAndPartlyPlayout(m1->samples, m_N, m_N / 2, false);
    } else if (m2) {
        int32_t t = m_F;
        if (B < high) t += (high - B) / 2;
        if (t >= m_F)
            for (int i = 0; i < 2; ++i) m_concealment.AppendAndPartlyPlayout(m2->samples, m_N, int(0.7 * m_N), false);
        m_consecutiveMissing = 0;
    } else {
        BothMissing(B, high);
    }
    return NextWait();
}

}  // namespace VoiceEngine

/*
 * Carries packet records from a writer to the playout side and condenses microsecond values,
 * losses and delay into a delay estimate and a quality level. The queue keeps records in a fixed
 * pool and lets a deque take the excess, so a Put is not refused for want of room; the reader
 * waits on an event with a time limit. The estimate follows a running quantile until a sudden jump
 * takes it over for a while. The queue has an optional lock and the quality level a mutex, while
 * the history, the quantile and the estimate rely on their caller for exclusion.
 */
#include "audio/jitter/JitterParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

// ---- CPacketQueue ----

CPacketQueue::CPacketQueue(IMultimediaTimer& timer) : m_timer(timer) {
    uint32_t minPeriod = 0, maxPeriod = 0;
    // A timer that offers 1 ms is still used at 5 ms, and one that offers 10 ms at 10. Get adds
    // this period to each finite wait.
    if (m_timer.GetDevCaps(minPeriod, maxPeriod)) m_minPeriod = std::max<uint32_t>(minPeriod, 5);
    m_periodBegun = m_timer.BeginPeriod(m_minPeriod) == 0;
}

CPacketQueue::~CPacketQueue() {
    if (m_periodBegun) m_timer.EndPeriod(m_minPeriod);
}

bool CPacketQueue::Init(int capacity, bool noLock) {
    Lock();
    // A repeated Init only lifts an abort: the first capacity, the lock mode and the queued
    // records stay.
    if (m_capacity > 0) {
        m_aborted = false;
        Unlock();
        return true;
    }
    Unlock();
    if (capacity <= 0) return false;
    // This may change only while the lock is not held, because a Lock and its Unlock must read the
    // same value.
    m_noLock = noLock;
    m_pool.assign(size_t(capacity), CJitterPacket{});
    m_free.resize(size_t(capacity));
    m_used.assign(size_t(capacity), 0);
    for (int i = 0; i < capacity; ++i) m_free[size_t(i)] = i;
    m_freeHead = 0;
    m_freeCount = capacity;
    m_usedHead = m_usedCount = 0;
    m_capacity = capacity;
    m_aborted = false;
    return true;
}

int CPacketQueue::Put(const CJitterPacket& record) {
    Lock();
    if (m_capacity == 0) {
        Unlock();
        return kNotInitialised;
    }
    if (m_aborted) {
        Unlock();
        return kAborted;
    }
    // The deque fills only while the pool is full, and TakeLocked moves its front into the slot it
    // frees, so arrival order holds. With three slots, A to C fill the pool and D overflows;
    // taking A puts D into A's slot, queued behind C.
    if (m_freeCount == 0) {
        m_overflow.push_back(record);
        m_largestOverflow = std::max(m_largestOverflow, int(m_overflow.size()));
    } else {
        const int slot = m_free[size_t(m_freeHead)];
        m_freeHead = (m_freeHead + 1) % m_capacity;
        --m_freeCount;
        m_pool[size_t(slot)] = record;
        m_used[size_t((m_usedHead + m_usedCount) % m_capacity)] = slot;
        ++m_usedCount;
    }
    // GetCount enters the lock a second time here, so m_lock has to be re-entrant. A reader waits
    // only on an empty queue, hence the signal at a count of one.
    if (GetCount() == 1 && m_readerWaiting) m_event.Set();
    Unlock();
    return kOk;
}

bool CPacketQueue::TakeLocked(CJitterPacket& record) {
    if (m_usedCount == 0) return false;
    const int slot = m_used[size_t(m_usedHead)];
    m_usedHead = (m_usedHead + 1) % m_capacity;
    --m_usedCount;
    record = m_pool[size_t(slot)];
    if (!m_overflow.empty()) {
        m_pool[size_t(slot)] = m_overflow.front();
        m_overflow.pop_front();
        m_used[size_t((m_usedHead + m_usedCount) % m_capacity)] = slot;
        ++m_usedCount;
    } else {
        m_free[size_t((m_freeHead + m_freeCount) % m_capacity)] = slot;
        ++m_freeCount;
    }
    return true;
}

int CPacketQueue::Get(CJitterPacket& record, uint32_t waitMs) {
    Lock();
    if (m_capacity == 0) {
        Unlock();
        return kNotInitialised;
    }
    // Taking comes before the abort check, so what was queued can still be drained after Abort.
    if (TakeLocked(record)) {
        Unlock();
        return kOk;
    }
    if (m_aborted) {
        Unlock();
        return kAborted;
    }
    if (waitMs == 0) {
        Unlock();
        return kTimeout;
    }
    // Flag and Reset precede the Unlock: a Put that slips in before the Wait sees the flag, and
    // its signal stays set until the Wait consumes it. The Reset drops a signal left by an earlier
    // round.
    m_readerWaiting = true;
    m_event.Reset();
    Unlock();
    // The timer of the platform wakes at the wait plus its period at the latest.
    const uint32_t wait = waitMs == platform::kInfinite ? platform::kInfinite : waitMs + m_minPeriod;
    const bool signalled = m_event.Wait(wait);
    Lock();
    m_readerWaiting = false;
    int result = kTimeout;
    // After a time-out the queue is not looked at again; a record that came at the last moment
    // waits for the next Get.
    if (signalled) {
        if (TakeLocked(record))
            result = kOk;
        else
            result = m_aborted ? kAborted : kEmpty;
    }
    Unlock();
    return result;
}

int CPacketQueue::GetCount() const {
    Lock();
    const int count = m_usedCount + int(m_overflow.size());
    Unlock();
    return count;
}

void CPacketQueue::Abort() {
    Lock();
    m_aborted = true;
    m_event.Set();
    Unlock();
}

// Leaves m_aborted and m_largestOverflow as they are; after an abort only Init lets Put work
// again.
void CPacketQueue::Clear() {
    Lock();
    for (int i = 0; i < m_capacity; ++i) m_free[size_t(i)] = i;
    m_freeHead = 0;
    m_freeCount = m_capacity;
    m_usedHead = m_usedCount = 0;
    m_overflow.clear();
    m_event.Reset();
    Unlock();
}

// ---- CJitterPacketHistory ----

void CJitterPacketHistory::Insert(const CJitterPacket& record) {
    m_records[m_write] = record;
    m_write = (m_write + 1) % 5;
    if (m_count < 5) ++m_count;
}

const CJitterPacket* CJitterPacketHistory::Find(uint16_t sequence) {
    for (int i = 0; i < m_count; ++i) {
        if (m_records[i].sequenceNumber == sequence) {
            // This is a slot number, so GetLastFound returns whatever Insert has since written
            // there. A search that fails leaves it unchanged.
            m_lastFound = i;
            return &m_records[i];
        }
    }
    return nullptr;
}

const CJitterPacket* CJitterPacketHistory::GetLastFound() const {
    if (m_lastFound < 0 || m_lastFound > 4 || m_lastFound >= m_count) return nullptr;
    return &m_records[m_lastFound];
}

void CJitterPacketHistory::Clear() {
    m_count = 0;
    m_write = 0;
    m_lastFound = -1;
}

// ---- CRunningQuantile ----

bool CRunningQuantile::Init(int window, float quantile) {
    // Value divides by n - 1, so a window of one cannot work.
    if (window <= 1) return false;
    m_window.assign(size_t(window), 20000.0f);
    m_sorted.assign(size_t(window + 2), 0.0f);
    m_quantile = quantile;
    m_next = 0;
    return true;
}

void CRunningQuantile::Free() {
    m_window.clear();
    m_sorted.clear();
}

void CRunningQuantile::Reset(float value) {
    std::fill(m_window.begin(), m_window.end(), value);
    m_next = 0;
}

void CRunningQuantile::Add(float value) {
    if (m_window.empty()) return;
    m_window[size_t(m_next)] = value;
    m_next = (m_next + 1) % int(m_window.size());
}

float CRunningQuantile::Value() const {
    if (m_window.empty()) return 20000.0f;
    const int n = int(m_window.size());
    std::copy(m_window.begin(), m_window.end(), m_sorted.begin() + 1);
    std::sort(m_sorted.begin() + 1, m_sorted.begin() + 1 + n);
    double mean = 0;
    for (float v : m_window) mean += v;
    mean /= n;
    double var = 0;
    for (float v : m_window) var += (v - mean) * (v - mean);
    const float sigma = float(std::sqrt(var / (n - 1)));
    // The two extra places extend the sorted values by two standard deviations at either end, not
    // below zero, so that ranks near the ends can be interpolated.
    m_sorted[0] = std::max(0.0f, m_sorted[1] - 2 * sigma);
    m_sorted[size_t(n + 1)] = m_sorted[size_t(n)] + 2 * sigma;
    // m_quantile is the share above the result. With 35 values and 0.05, c is 0.95 * 36 = 34.2: a
    // fifth of the way from the second largest value to the largest.
    const float c = (1.0f - m_quantile) * float(n + 1);
    const int i = std::min(int(c), n);
    return m_sorted[size_t(i)] + (m_sorted[size_t(i + 1)] - m_sorted[size_t(i)]) * (c - float(i));
}

// ---- CJitterDelayEstimate ----

bool CJitterDelayEstimate::Init() {
    if (!m_quantile.Init(35, 0.05f)) return false;
    m_estimate = uint32_t(m_quantile.Value());
    m_mode = 0;
    return true;
}

void CJitterDelayEstimate::Reset() {
    m_mode = 0;
    m_quantile.Reset(20000.0f);
    m_estimate = uint32_t(m_quantile.Value());
}

void CJitterDelayEstimate::Free() {
    m_quantile.Free();
    m_estimate = 20000;
}

void CJitterDelayEstimate::Add(uint32_t x) {
    switch (m_mode) {
        case 0:
            // From an estimate of 20000, an x of 85000 exceeds 80000 and becomes the estimate at
            // once, without entering the window. The 64-bit sum cannot wrap.
            if (uint64_t(x) > uint64_t(m_estimate) + 60000) {
                m_mode = 1;
                m_saved = m_estimate;
                m_estimate = x;
                AudioTrace("Rapid adaption mode activated (Delay = %u ms)", (x + 500) / 1000);
            } else {
                m_quantile.Add(float(x));
                m_estimate = uint32_t(m_quantile.Value());
            }
            break;
        case 1:
            // The estimate stays frozen here. With 20000 saved, 12000 restores it, 3000 leads to
            // mode 2, and 7000 or 30000 changes nothing.
            if (x < 5000) {
                m_mode = 2;
            } else if (x <= m_saved && x > 10000) {
                m_mode = 0;
                m_estimate = m_saved;
                AudioTrace("Back to normal (Delay = %u ms)", (m_saved + 500) / 1000);
            }
            break;
        default:
            // The x that ends this mode holds only until the next ordinary Add recomputes the
            // estimate from the window.
            if (x > 20000) {
                m_mode = 0;
                m_estimate = x;
                AudioTrace("Back to normal (Delay = %u ms)", (x + 500) / 1000);
            }
            break;
    }
}

// ---- CJitterQualityLevel ----

void CJitterQualityLevel::Reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_level = -1;
    m_last = -1;
    m_lost = 0;
    m_delayMs = 0;
    m_window.Restart();
    m_sinceLast.Restart();
}

void CJitterQualityLevel::PacketArrived() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sinceLast.Restart();
    // The first packet after a silence starts at level 0 with a new window, dropping losses
    // counted before it.
    if (m_level < 0) {
        m_level = 0;
        m_window.Restart();
        m_lost = 0;
    }
}

void CJitterQualityLevel::Lost(int frames) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lost += frames;
}

void CJitterQualityLevel::SetDelay(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_delayMs = ms;
}

int CJitterQualityLevel::Get() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_level >= 0 && m_sinceLast.ElapsedMs() > 2500) m_level = -1;
    if (m_level >= 0) {
        const uint64_t windowMs = m_window.ElapsedMs();
        if (windowMs > 2000) {
            // Losses are scaled to two seconds: 3 in 3000 ms give r = 2 and level 2. Reading
            // restarts the window, so the level changes only when Get is called.
            const float r = float(m_lost) * 2000.0f / float(windowMs);
            m_level = r < 1 ? 4 : r < 2 ? 3 : r < 3 ? 2 : r < 7 ? 1 : 0;
            m_window.Restart();
            m_lost = 0;
        }
    }
    const int delayClass = m_delayMs < 100 ? 4 : m_delayMs < 200 ? 3 : m_delayMs < 350 ? 2 : m_delayMs < 500 ? 1 : 0;
    // The worse of the two counts: level 4 with a delay of 150 ms gives 3.
    m_last = m_level < 0 ? -1 : std::min(m_level, delayClass);
    return m_last;
}

}  // namespace VoiceEngine

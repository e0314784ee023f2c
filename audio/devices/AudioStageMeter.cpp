/*
 * Gathers delays per stage in one process-wide meter and reduces them to a lowest, median and
 * highest value in milliseconds. Figures come in through Note, directly or from NoteJitterOut,
 * which measures against the time last stored by NoteArrival. One mutex guards all state, and
 * noting has an effect only while the meter is enabled.
 */
#include "audio/devices/AudioStageMeter.h"

#include <algorithm>

namespace VoiceEngine {

CAudioStageMeter& CAudioStageMeter::Instance() {
    static CAudioStageMeter meter;
    return meter;
}

void CAudioStageMeter::Enable(bool on) {
    platform::MutexLock lock(m_mutex);
    m_enabled = on;
}

bool CAudioStageMeter::Enabled() const {
    platform::MutexLock lock(m_mutex);
    return m_enabled;
}

void CAudioStageMeter::Clear() {
    platform::MutexLock lock(m_mutex);
    for (std::vector<uint32_t>& delays : m_delays) delays.clear();
    // Zero stands for no arrival yet, so NoteJitterOut adds nothing until the next packet comes.
    m_arrival = 0;
}

void CAudioStageMeter::Note(EAudioStage stage, uint64_t delay100ns) {
    const size_t index = size_t(stage);
    platform::MutexLock lock(m_mutex);
    // A full stage drops later figures, so Read describes the first 65536 since Clear.
    if (!m_enabled || index >= m_delays.size() || m_delays[index].size() >= kMostPerStage) return;
    // Larger delays stick at the 32-bit limit, about 429 seconds, instead of wrapping to small
    // ones.
    m_delays[index].push_back(uint32_t(std::min<uint64_t>(delay100ns, UINT32_MAX)));
}

void CAudioStageMeter::NoteArrival(uint64_t now) {
    platform::MutexLock lock(m_mutex);
    if (m_enabled) m_arrival = now;
}

void CAudioStageMeter::NoteJitterOut(uint64_t now) {
    uint64_t arrival = 0;
    {
        // Released before Note, which takes the same mutex itself.
        platform::MutexLock lock(m_mutex);
        arrival = m_arrival;
    }
    if (arrival != 0) Note(EAudioStage::JitterOut, now > arrival ? now - arrival : 0);
}

bool CAudioStageMeter::Read(EAudioStage stage, Figures& figures) const {
    const size_t index = size_t(stage);
    std::vector<uint32_t> delays;
    {
        platform::MutexLock lock(m_mutex);
        if (index >= m_delays.size()) return false;
        // Sorting a copy keeps the lock short for the audio threads.
        delays = m_delays[index];
    }
    if (delays.empty()) return false;
    std::sort(delays.begin(), delays.end());
    const size_t n = delays.size();
    // An even count takes the mean of the middle two: 10000, 20000, 30000 and 60000 give 25000, or
    // 2.5 ms. Adding as double avoids 32-bit overflow.
    const double median = n % 2 != 0 ? delays[n / 2] : (double(delays[n / 2 - 1]) + delays[n / 2]) / 2;
    figures.count = n;
    figures.lowMs = delays.front() / 10000.0;
    figures.medianMs = median / 10000.0;
    figures.highMs = delays.back() / 10000.0;
    return true;
}

const char* CAudioStageMeter::Name(EAudioStage stage) {
    switch (stage) {
        case EAudioStage::MicrophoneServer:
            return "microphone stream in the server";
        case EAudioStage::CaptureHandover:
            return "capture hand-over";
        case EAudioStage::Encode:
            return "encoder";
        case EAudioStage::JitterOut:
            return "jitter buffer out after the newest arrival";
        case EAudioStage::SpeakerBuffer:
            return "speaker buffer";
        case EAudioStage::SpeakerQueue:
            return "speaker queue in the player";
        case EAudioStage::SpeakerServer:
            return "speaker stream in the server";
        case EAudioStage::Count:
            break;
    }
    return "?";
}

}  // namespace VoiceEngine

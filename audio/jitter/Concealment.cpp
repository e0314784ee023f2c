#include <algorithm>
#include <cstring>

#include "audio/codecs/AudioTrace.h"
#include "audio/jitter/JitterBuffer.h"

namespace VoiceEngine {

namespace {
constexpr int kWsolaK = 8;
constexpr int kMaxRecordSamples = 8192;
}  // namespace

bool CJitterBuffer::CConcealment::Init(CJitterBufferPlayout* playout, int reservedOption, int overlap20, int overlap30,
                                       int sampleRate) {
    m_playout = playout;
    m_reservedOption = reservedOption;
    m_sampleRate = sampleRate;
    m_overlap[0] = std::max(overlap20, 0);
    m_overlap[1] = std::max(overlap30, 0);
    m_appendMode = false;
    m_fill = 0;
    m_mode = 0;
    m_p20 = sampleRate / 50;
    m_p30 = m_p20 * 3 / 2;
    {
        std::lock_guard<std::mutex> guard(m_recordingMutex);
        MakePcmWaveFormat(true, uint32_t(std::max(sampleRate, 0)), 16, m_format);
        m_marker.assign(kMaxRecordSamples, 0);
        if (m_recording) {
            m_writer.Close();
            m_recording = m_writer.Create(m_format, m_recordingName);
        }
    }
    if (!m_wsola[0].Init(sampleRate, m_p20, kWsolaK)) {
        AudioTrace("CJitterBuffer::CConcealment::Init - Could not init packet wsola 20ms");
        return false;
    }
    if (!m_wsola[1].Init(sampleRate, m_p30, kWsolaK)) {
        m_wsola[0].Free();
        AudioTrace("CJitterBuffer::CConcealment::Init - Could not init packet wsola 30ms");
        return false;
    }
    return true;
}

void CJitterBuffer::CConcealment::Release() {
    m_wsola[0].Free();
    m_wsola[1].Free();
    SetRecording(false, std::string());
    m_fill = 0;
}

void CJitterBuffer::CConcealment::Clear() {
    m_appendMode = false;
    m_fill = 0;
}

void CJitterBuffer::CConcealment::SetMode(int ms) {
    if (ms == 20)
        m_mode = 0;
    else if (ms == 30)
        m_mode = 1;
    else
        AudioTrace("Illegal mode set, packetsize supplied of %d ms", ms);
}

bool CJitterBuffer::CConcealment::Stretch(const int16_t* frame, int n, const int16_t* previous, int m, int16_t* output,
                                          int& outputLength, int lower, int upper) {
    return Wsola().Stretch(frame, n, previous, m, output, outputLength, lower, upper);
}

// Plays the held-back tail when the merge buffer cannot take n more samples.
bool CJitterBuffer::CConcealment::MakeRoom(int n) {
    if (n < 0 || n > kMergeSamples) return false;
    if (m_fill + n > kMergeSamples) {
        Playout(m_merge.data(), m_fill);
        m_fill = 0;
    }
    return true;
}

void CJitterBuffer::CConcealment::AppendAndPlayout(const int16_t* samples, int n, bool fixed) {
    if (!MakeRoom(n)) return;
    std::memcpy(m_merge.data() + m_fill, samples, size_t(n) * sizeof(int16_t));
    int T = m_fill + n;
    if (m_fill > 0 && Wsola().IsReady()) {
        if (!Wsola().Merge(m_merge.data(), T, m_fill, T - Overlap(), T, fixed)) {
            AudioTrace("CJitterBuffer::CConcealment::AppendAndPlayout - Merge failed [%s]",
                       Wsola().GetErrorText().c_str());
            T = m_fill + n;
        }
    }
    Playout(m_merge.data(), T);
    m_fill = 0;
}

void CJitterBuffer::CConcealment::AppendAndPartlyPlayout(const int16_t* samples, int n, int play, bool fixed) {
    if (n < 0 || !MakeRoom(n)) return;
    if (play > n) {
        AudioTrace("CJitterBuffer::CConcealment::AppendAndPartlyPlayout - iPlayoutSize[%d] > iAppendSize[%d]", play, n);
        play = n;
    }
    play = std::max(play, 0);
    if (m_fill == 0) {
        Playout(samples, play);
        std::memcpy(m_merge.data(), samples + play, size_t(n - play) * sizeof(int16_t));
        m_fill = n - play;
        return;
    }
    const int P = PacketSize();
    if (m_fill > 3 * P) {
        Playout(m_merge.data(), 2 * P);
        std::memmove(m_merge.data(), m_merge.data() + 2 * P, size_t(m_fill - 2 * P) * sizeof(int16_t));
        m_fill -= 2 * P;
    }
    std::memcpy(m_merge.data() + m_fill, samples, size_t(n) * sizeof(int16_t));
    int T = m_fill + n;
    if (Wsola().IsReady() && !Wsola().Merge(m_merge.data(), T, m_fill, T - Overlap(), T, fixed)) {
        AudioTrace("CJitterBuffer::CConcealment::AppendAndPartlyPlayout - Merge failed [%s], performed simple copy",
                   Wsola().GetErrorText().c_str());
        T = m_fill + n;
    }
    if (T > play) {
        int offset = 0;
        Playout(m_merge.data(), play);
        offset += play;
        // A hold-back that keeps growing is played down; nothing to play plays it all.
        while (T - offset > 4000) {
            const int more = play > 0 ? std::min(play, T - offset) : T - offset - 4000;
            Playout(m_merge.data() + offset, more);
            offset += more;
        }
        std::memmove(m_merge.data(), m_merge.data() + offset, size_t(T - offset) * sizeof(int16_t));
        m_fill = T - offset;
    } else {
        AudioTrace("Playout size was smaller than merged packet, could not play");
        m_fill = T;
    }
}

bool CJitterBuffer::CConcealment::Expand1dot3(const int16_t* frame, int n, int16_t* output, int& outputLength) {
    if (n <= 0) {
        outputLength = 0;
        return false;
    }
    std::memcpy(output, frame, size_t(n) * sizeof(int16_t));
    std::memcpy(output + n, frame, size_t(n) * sizeof(int16_t));
    int T = 2 * n;
    const int lower = int(float(n) * 1.3f);
    const int upper = int(float(n) * 1.6f);
    if (!Wsola().Merge(output, T, n, lower, upper, false)) {
        AudioTrace("CJitterBuffer::CConcealment::Expand1dot3 - Packet merge failed [%s]",
                   Wsola().GetErrorText().c_str());
        T = 2 * n;
    }
    outputLength = T;
    return true;
}

void CJitterBuffer::CConcealment::InsertSilenceFrame(int n) {
    while (n > 0) {
        const int part = std::min(n, int(m_zeros.size()));
        AppendAndPlayout(m_zeros.data(), part, true);
        n -= part;
    }
}

void CJitterBuffer::CConcealment::PrimeWithSilence(int totalBytes, int playedBytes) {
    m_appendMode = true;
    totalBytes = std::clamp(totalBytes, 0, 8192);
    if (playedBytes > totalBytes) playedBytes = std::max(totalBytes - 160, 0);
    AppendAndPartlyPlayout(m_zeros.data(), totalBytes / 2, std::max(playedBytes, 0) / 2, true);
}

void CJitterBuffer::CConcealment::Playout(const int16_t* samples, int n) {
    if (n <= 0) return;
    {
        std::lock_guard<std::mutex> guard(m_recordingMutex);
        if (m_recording) {
            std::fill(m_marker.begin(), m_marker.end(), int16_t(m_appendMode ? 32000 : 0));
            for (int done = 0; done < n;) {
                const int part = std::min(n - done, kMaxRecordSamples);
                m_writer.Write(samples + done, m_marker.data(), uint32_t(part) * 2);
                done += part;
            }
        }
    }
    if (m_playout != nullptr) m_playout->WriteFrame(samples, n * 2);
}

bool CJitterBuffer::CConcealment::SetRecording(bool on, const std::string& fileName) {
    std::lock_guard<std::mutex> guard(m_recordingMutex);
    if (on == m_recording) return true;
    if (on) {
        m_recordingName = fileName;
        if (m_format.nChannels == 0) MakePcmWaveFormat(true, 8000, 16, m_format);
        if (m_marker.empty()) m_marker.assign(kMaxRecordSamples, 0);
        m_recording = m_writer.Create(m_format, fileName);
        return m_recording;
    }
    m_recording = false;
    return m_writer.Close();
}

}  // namespace VoiceEngine

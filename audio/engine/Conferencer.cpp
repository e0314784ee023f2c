#include "audio/engine/Conferencer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

// ---- CFrameAdder ----

bool CFrameAdder::Init(int n) {
    if (n <= 0) return false;
    try {
        m_samples.assign(size_t(n), 0);
    } catch (const std::bad_alloc&) {
        m_length = 0;
        return false;
    }
    m_length = n;
    return true;
}

bool CFrameAdder::SetLength(int n) {
    if (n <= 0) return false;
    if (size_t(n) > m_samples.size()) {
        try {
            m_samples.resize(size_t(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    m_length = n;
    return true;
}

void CFrameAdder::Load(const int16_t* samples, int n) {
    n = std::min(n, m_length);
    if (n > 0) std::memcpy(m_samples.data(), samples, size_t(n) * sizeof(int16_t));
}

void CFrameAdder::Add(const int16_t* samples, int n) {
    n = std::min(n, m_length);
    for (int i = 0; i < n; ++i) {
        const int32_t sum = int32_t(m_samples[size_t(i)]) + samples[i];
        m_samples[size_t(i)] = int16_t(std::clamp(sum, -32768, 32767));
    }
}

void CFrameAdder::Free() {
    std::vector<int16_t>().swap(m_samples);
    m_length = 0;
}

// ---- CConferenceInputStream ----

bool CConferenceInputStream::InitCodec(int32_t codec) {
    const uint32_t rate = CCodecManager::GetSampleRate(codec);
    if (rate == 0) return false;
    m_frameBytes = rate * 40 / 1000;
    m_resampling = int(rate) != m_conferenceRate;
    m_resampler.Release();
    if (m_resampling) {
        m_resampleBuffer.assign(size_t(m_conferenceRate) * 20 / 1000 + 1, 0);
        if (!m_resampler.Init(int(rate), m_conferenceRate)) {
            AudioTrace("CConferenceInputStream::Init - Can not init resampler, probably not enough memory");
            return false;
        }
    }
    m_decoder.Release();
    if (!m_decoder.Init(codec, m_frameBytes, 0)) {
        AudioTrace("CConferenceInputStream::Init - Can not init codec, probably not enough memory");
        return false;
    }
    m_codec = codec;
    return true;
}

bool CConferenceInputStream::Init(CJitterBuffer::ILock* lock, int32_t codec, int conferenceRate, int playoutReserve,
                                  int headerReserve) {
    Release();
    m_conferenceRate = conferenceRate;
    m_headerReserve = headerReserve;
    const uint32_t codecRate = CCodecManager::GetSampleRate(codec);
    // Room for 20 ms at the larger of the two rates.
    m_decodeBuffer.assign(size_t(std::max<uint32_t>(codecRate, uint32_t(conferenceRate))) * 20 / 1000, 0);
    if (!InitCodec(codec)) {
        Release();
        return false;
    }
    const int frameBytes = conferenceRate * 40 / 1000;
    if (!m_jitterBuffer.Init(lock, &m_speaker, 0, conferenceRate, 16, frameBytes, 20, headerReserve)) {
        AudioTrace("CConferenceInputStream::Init - Can not init jitterbuffer, probably not enough memory");
        Release();
        return false;
    }
    if (!m_speaker.Init(18 * 320, frameBytes, conferenceRate, playoutReserve)) {
        AudioTrace("CConferenceInputStream::Init - Can not init speaker");
        Release();
        return false;
    }
    m_ready = true;
    return true;
}

void CConferenceInputStream::WriteFrame(const uint8_t* payload, uint32_t bytes, uint16_t sequence) {
    if (!m_ready || payload == nullptr) return;
    const uint32_t expected = ExpectedPayloadBytes(m_codec);
    if (expected != 0 && bytes != expected) {
        AudioTrace("CConferenceInputStream::WriteFrame - Invalid datasize [%d] received ignored, %u bytes expected",
                   int(bytes), expected);
        return;
    }
    uint32_t decoded = 0;
    m_decoder.Decode(payload, bytes, m_decodeBuffer.data(), uint32_t(m_decodeBuffer.size() * 2), decoded);
    const int16_t* samples = m_decodeBuffer.data();
    uint32_t pcmBytes = decoded;
    if (m_resampling) {
        size_t out = 0;
        if (!m_resampler.Process(m_decodeBuffer.data(), decoded / 2, m_resampleBuffer.data(), m_resampleBuffer.size(),
                                 out))
            return;
        samples = m_resampleBuffer.data();
        pcmBytes = uint32_t(out * 2);
    }
    if (pcmBytes == 0) return;
    m_jitterBuffer.WriteFrame(samples, int(pcmBytes), sequence, m_headerReserve + int(m_frameBytes));
}

bool CConferenceInputStream::ChangeCodec(int32_t codec) {
    if (!m_ready) return false;
    return InitCodec(codec);
}

void CConferenceInputStream::Release() {
    m_ready = false;
    m_jitterBuffer.Stop();
    m_speaker.Release();
    m_decoder.Release();
    m_resampler.Release();
    std::vector<int16_t>().swap(m_decodeBuffer);
    std::vector<int16_t>().swap(m_resampleBuffer);
}

void CConferenceInputStream::GetStatistics(CConferenceParticipantStatistics& r) {
    r = CConferenceParticipantStatistics{};
    r.playoutDelayMs = uint32_t(std::max(0, m_jitterBuffer.GetRate().MsFromBytes(m_speaker.GetBufferedBytes())));
    m_jitterBuffer.GetStatistics(r.jitterMs, r.jitterPositiveMs, r.latePackets, r.expansions, r.compressions,
                                 r.stretchDecisions, r.packetsReceived, r.bytesReceived, r.framesLost, r.receivedKbps,
                                 r.silenceInsertions, r.qualityLevel);
}

// ---- CConferenceOutputStream ----

bool CConferenceOutputStream::InitCodec(int32_t codec) {
    const uint32_t rate = CCodecManager::GetSampleRate(codec);
    if (rate == 0) return false;
    m_frameBuffer.assign(size_t(m_headerReserve) + size_t(rate) * 20 / 1000 * 2, 0);
    m_resampling = int(rate) != m_conferenceRate;
    m_resampler.Release();
    if (m_resampling) {
        m_resampleBuffer.assign(size_t(rate) * 20 / 1000 + 1, 0);
        if (!m_resampler.Init(m_conferenceRate, int(rate))) {
            AudioTrace("CConferenceOutputStream::Init - Could not init resampler, probably not enough memory");
            return false;
        }
    }
    m_encoder.Release();
    if (!m_encoder.Init(codec, rate * 40 / 1000, 0)) {
        AudioTrace("CConferenceOutputStream::Init - Could not init codec, probably not enough memory");
        return false;
    }
    return true;
}

bool CConferenceOutputStream::Init(void* pipeline, void* owner, ConferenceSendCallback callback, int32_t codec,
                                   int32_t handle, int conferenceRate, int headerReserve) {
    Release();
    m_pipeline = pipeline;
    m_owner = owner;
    m_callback = callback;
    m_handle = handle;
    m_conferenceRate = conferenceRate;
    m_conferenceFrame = conferenceRate * 20 / 1000;
    m_headerReserve = headerReserve;
    if (!InitCodec(codec)) {
        Release();
        return false;
    }
    m_ready = true;
    return true;
}

void CConferenceOutputStream::EncodeAndSend(int16_t* samples) {
    if (!m_ready) return;
    const int16_t* pcm = samples;
    size_t count = size_t(m_conferenceFrame);
    if (m_resampling) {
        size_t out = 0;
        if (!m_resampler.Process(samples, count, m_resampleBuffer.data(), m_resampleBuffer.size(), out)) return;
        pcm = m_resampleBuffer.data();
        count = out;
    }
    uint32_t length = uint32_t(m_frameBuffer.size()) - uint32_t(m_headerReserve);
    if (!m_encoder.Encode(pcm, uint32_t(count * 2), m_frameBuffer.data() + m_headerReserve, length)) return;
    if (m_callback != nullptr)
        m_callback(m_pipeline, m_owner, m_handle, m_frameBuffer.data(), length + uint32_t(m_headerReserve));
}

bool CConferenceOutputStream::ChangeCodec(int32_t codec) {
    if (!m_ready) return false;
    m_ready = InitCodec(codec);
    return m_ready;
}

void CConferenceOutputStream::Release() {
    m_ready = false;
    m_encoder.Release();
    m_resampler.Release();
    std::vector<uint8_t>().swap(m_frameBuffer);
    std::vector<int16_t>().swap(m_resampleBuffer);
}

// ---- CConferencer ----

bool CConferencer::Init(CJitterBuffer::ILock* lock, void* pipeline, ConferenceSendCallback callback, int playoutReserve,
                        int rate, int frameLength, int headerReserve) {
    m_lock = lock;
    m_pipeline = pipeline;
    m_callback = callback;
    m_playoutReserve = playoutReserve;
    m_rate = rate;
    m_frameLength = frameLength;
    m_headerReserve = headerReserve;
    platform::MutexLock table(m_tableLock);
    m_handleCounter = 0;
    m_firstHandle = -1;
    m_ready = m_mixAdder.Init(frameLength);
    return m_ready;
}

bool CConferencer::Add(int32_t codec, void* owner, int32_t& handle, CSpeaker_conference*& playout, bool& first) {
    int32_t newHandle = 0;
    bool makeFirst = false;
    {
        platform::MutexLock table(m_tableLock);
        newHandle = ++m_handleCounter;
        makeFirst = m_firstHandle == -1;
        if (makeFirst) {
            // Claimed now so that a second Add meanwhile does not claim it too.
            m_firstHandle = newHandle;
            auto record = std::make_unique<CConferenceParticipant>();
            record->first = true;
            record->owner = owner;
            record->codec = codec;
            m_participants[newHandle] = std::move(record);
        }
    }
    handle = newHandle;
    if (makeFirst) {
        playout = nullptr;
        first = true;
        return true;
    }
    // The streams are built outside the table lock: their set-up is slow and
    // the mixes must go on meanwhile.
    auto record = std::make_unique<CConferenceParticipant>();
    record->owner = owner;
    record->codec = codec;
    if (!record->adder.Init(m_frameLength)) {
        AudioTrace("CConferencer::Add - Can not init frame adder");
        return false;
    }
    record->currentFrame.assign(size_t(m_frameLength), 0);
    record->input.reset(new (std::nothrow) CConferenceInputStream(m_timer, m_runThreads));
    if (!record->input) {
        AudioTrace("CConferencer::Add - Can not create conference input stream, probably not enough memory");
        return false;
    }
    if (!record->input->Init(m_lock, codec, m_rate, m_playoutReserve, m_headerReserve)) return false;
    record->output.reset(new (std::nothrow) CConferenceOutputStream());
    if (!record->output) {
        AudioTrace("CConferencer::Add - Can not create conference output stream, probably not enough memory");
        return false;
    }
    if (!record->output->Init(m_pipeline, owner, m_callback, codec, newHandle, m_rate, m_headerReserve)) return false;
    playout = &record->input->GetPlayout();
    first = false;
    platform::MutexLock table(m_tableLock);
    m_participants[newHandle] = std::move(record);
    return true;
}

bool CConferencer::GetParticipant(int32_t handle, void*& owner, int32_t& codec, bool& first) {
    platform::MutexLock table(m_tableLock);
    auto it = m_participants.find(handle);
    if (it == m_participants.end()) return false;
    owner = it->second->owner;
    codec = it->second->codec;
    first = it->second->first;
    return true;
}

void CConferencer::Activate(int32_t handle) {
    platform::MutexLock table(m_tableLock);
    auto it = m_participants.find(handle);
    if (it != m_participants.end()) it->second->active = true;
}

void CConferencer::Remove(int32_t handle, void** owner) {
    std::unique_ptr<CConferenceParticipant> record;
    {
        platform::MutexLock table(m_tableLock);
        auto it = m_participants.find(handle);
        if (it == m_participants.end()) return;
        record = std::move(it->second);
        m_participants.erase(it);
        if (record->first) m_firstHandle = -1;
    }
    if (owner != nullptr) *owner = record->output ? record->output->GetOwner() : record->owner;
    // The streams (and the playout thread of the jitter buffer) end here,
    // outside the table lock.
    record.reset();
}

bool CConferencer::FindActive(int32_t& handle) {
    platform::MutexLock table(m_tableLock);
    for (const auto& [h, p] : m_participants)
        if (!p->first && p->active) {
            handle = h;
            return true;
        }
    return false;
}

void CConferencer::MakeFirst(int32_t handle) {
    std::unique_ptr<CConferenceInputStream> input;
    std::unique_ptr<CConferenceOutputStream> output;
    {
        platform::MutexLock table(m_tableLock);
        auto it = m_participants.find(handle);
        if (it == m_participants.end()) return;
        CConferenceParticipant& p = *it->second;
        input = std::move(p.input);
        output = std::move(p.output);
        p.adder.Free();
        p.hasCurrentFrame = false;
        p.first = true;
        m_firstHandle = handle;
    }
}

bool CConferencer::ChangeCodec(int32_t handle, int32_t codec) {
    platform::MutexLock table(m_tableLock);
    auto it = m_participants.find(handle);
    if (it == m_participants.end() || it->second->first) return false;
    CConferenceParticipant& p = *it->second;
    const bool ok = p.input->ChangeCodec(codec) && p.output->ChangeCodec(codec);
    if (ok) p.codec = codec;
    return ok;
}

void CConferencer::WriteFrame(int32_t handle, const uint8_t* payload, uint32_t bytes, uint16_t sequence) {
    platform::MutexLock table(m_tableLock);
    auto it = m_participants.find(handle);
    if (it == m_participants.end() || it->second->first) return;
    it->second->input->WriteFrame(payload, bytes, sequence);
}

bool CConferencer::GetStatistics(int32_t handle, CConferenceParticipantStatistics& record, bool& first) {
    platform::MutexLock table(m_tableLock);
    auto it = m_participants.find(handle);
    if (it == m_participants.end()) return false;
    first = it->second->first;
    if (first) return false;
    it->second->input->GetStatistics(record);
    return true;
}

void CConferencer::MixSpeaker(uint32_t playPosition, int16_t* buffer) {
    platform::MutexLock table(m_tableLock);
    if (!m_ready || m_participants.size() <= (m_firstHandle == -1 ? 0u : 1u)) return;
    m_mixAdder.Load(buffer, m_frameLength);
    for (auto& [h, p] : m_participants) {
        if (p->first) continue;
        const int16_t* frame = p->input->GetFrameAt(playPosition);
        p->hasCurrentFrame = frame != nullptr;
        if (frame == nullptr) continue;
        std::memcpy(p->currentFrame.data(), frame, size_t(m_frameLength) * sizeof(int16_t));
        m_mixAdder.Add(frame, m_frameLength);
    }
    std::memcpy(buffer, m_mixAdder.Buffer(), size_t(m_frameLength) * sizeof(int16_t));
}

void CConferencer::MixParticipants(int16_t* microphone, const int16_t* firstCall) {
    platform::MutexLock table(m_tableLock);
    if (!m_ready) return;
    m_mixAdder.Load(microphone, m_frameLength);
    for (auto& [h, p] : m_participants) {
        if (p->first) continue;
        p->adder.Load(microphone, m_frameLength);
        if (firstCall != nullptr) p->adder.Add(firstCall, m_frameLength);
        for (auto& [otherHandle, other] : m_participants)
            if (otherHandle != h && !other->first && other->hasCurrentFrame)
                p->adder.Add(other->currentFrame.data(), m_frameLength);
        if (p->active) p->output->EncodeAndSend(p->adder.Buffer());
        if (p->hasCurrentFrame) m_mixAdder.Add(p->currentFrame.data(), m_frameLength);
    }
    std::memcpy(microphone, m_mixAdder.Buffer(), size_t(m_frameLength) * sizeof(int16_t));
}

void CConferencer::MixIntoPlayout(int16_t* samples, int32_t bytes, uint64_t totalWritten) {
    platform::MutexLock table(m_tableLock);
    const int n = bytes / 2;
    if (!m_ready || n <= 0 || m_participants.size() <= (m_firstHandle == -1 ? 0u : 1u)) return;
    if (!m_playoutAdder.SetLength(n)) return;
    m_playoutAdder.Load(samples, n);
    for (auto& [h, p] : m_participants) {
        if (p->first) continue;
        const uint8_t* frame = nullptr;
        if (p->input->GetPlayout().ReadForMix(frame, bytes, uint32_t(totalWritten)) && frame != nullptr)
            m_playoutAdder.Add(reinterpret_cast<const int16_t*>(frame), n);
    }
    std::memcpy(samples, m_playoutAdder.Buffer(), size_t(n) * sizeof(int16_t));
}

void CConferencer::Release() {
    ParticipantTable participants;
    {
        platform::MutexLock table(m_tableLock);
        participants.swap(m_participants);
        m_firstHandle = -1;
        m_mixAdder.Free();
        m_ready = false;
    }
    participants.clear();
}

}  // namespace VoiceEngine

#include "audio/codecs/SoundInserter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

CSoundInserter::CSoundInserter() { m_queue.Init(kQueueParts); }

CSoundInserter::~CSoundInserter() {
    SoundPart* part = nullptr;
    while (m_queue.Get(part, 0) == m_queue.kDone) delete part;
}

void CSoundInserter::Notify(int32_t event, uintptr_t sound) {
    if (m_callback) m_callback(m_user, event, sound);
}

void CSoundInserter::Init(int engineRate, uintptr_t user, SoundEventCallback callback) {
    m_engineRate = engineRate;
    m_user = user;
    m_callback = callback;
    m_current.reset();
    m_offset = 0;
    m_ready = true;
}

bool CSoundInserter::Add(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format, bool loop, uintptr_t sound) {
    m_stopRequested = false;
    if (!m_ready || data == nullptr || bytes == 0) return false;
    // 40 ms parts, cut at whole sample frames.
    const size_t align = std::max<size_t>(format.nBlockAlign, 1);
    const size_t partBytes = size_t(format.nAvgBytesPerSec) / 25 / align * align;
    if (partBytes == 0) return false;
    if (loop) m_adding = true;
    const size_t parts = (bytes + partBytes - 1) / partBytes;
    bool queued = false;
    for (size_t i = 0; i < parts; ++i) {
        std::unique_ptr<SoundPart> part(new (std::nothrow) SoundPart);
        if (!part) continue;
        const size_t at = i * partBytes, n = std::min(partBytes, bytes - at);
        try {
            part->data.assign(data + at, data + at + n);
            if (i == 0) part->format = std::make_unique<WAVEFORMATEX>(format);
        } catch (const std::bad_alloc&) {
            continue;  // this part is lost
        }
        part->loop = loop;
        part->sound = sound;
        part->index = uint32_t(i);
        part->last = i + 1 == parts;
        if (!m_ready || m_queue.Put(part.get()) != m_queue.kDone) continue;
        part.release();  // the queue holds it now
        queued = true;
    }
    m_adding = false;
    return queued;
}

// Frees the current part; a last part tells the owner the sound is complete.
void CSoundInserter::EndPart(bool sendComplete) {
    const bool last = m_current->last;
    const uintptr_t sound = m_current->sound;
    m_current.reset();
    if (last && sendComplete) {
        Notify(vePlayComplete, sound);
        m_converter.Release();
    }
}

bool CSoundInserter::SoundInsertion(uint8_t* frame, size_t bytes) {
    if (m_adding || !m_ready) return false;
    if (!m_current) {
        SoundPart* next = nullptr;
        if (m_queue.Get(next, 0) != m_queue.kDone) {
            m_playing = false;
            return false;
        }
        m_current.reset(next);
    }
    SoundPart& part = *m_current;
    if (m_stopRequested) {
        EndPart(true);
        m_offset = 0;
        return false;
    }
    if (part.index == 0 && m_offset == 0) {
        Notify(vePlayStarted, part.sound);
        m_playing = true;
    }
    if (part.index == 0 && !part.converted && part.format) {
        if (!m_converter.Init(*part.format, m_engineRate)) {
            AudioTrace("SoundInsertion - Unsupported format");
            part.data.clear();
        }
    }
    if (!part.data.empty() && !part.converted && m_converter.IsReady()) {
        const int16_t* samples = nullptr;
        size_t count = 0;
        if (m_converter.Convert(part.data.data(), part.data.size(), samples, count)) {
            part.data.assign(reinterpret_cast<const uint8_t*>(samples),
                             reinterpret_cast<const uint8_t*>(samples + count));
        } else {
            part.data.clear();
        }
        part.converted = true;
    }

    bool inserted = false;
    bool consumed = true;
    if (!part.data.empty() && m_converter.IsReady() && m_playing) {
        const size_t n = std::min(bytes, part.data.size() - m_offset);
        std::memcpy(frame, part.data.data() + m_offset, n);
        m_offset += n;
        inserted = true;
        consumed = m_offset >= part.data.size();
    }
    if (!consumed) return inserted;
    if (!part.loop && part.last) Notify(vePlayFinished, part.sound);
    if (!part.loop || m_stopRequested) {
        EndPart(true);
    } else {
        // A looped part goes round again, already converted.
        SoundPart* again = m_current.release();
        if (m_queue.Put(again) != m_queue.kDone) delete again;
    }
    m_offset = 0;
    return inserted;
}

bool CSoundInserter::Stop() {
    m_stopRequested = true;
    bool discarded = false;
    SoundPart* part = nullptr;
    while (m_queue.Get(part, 0) == m_queue.kDone) {
        std::unique_ptr<SoundPart> owned(part);
        discarded = true;
        if (owned->last) Notify(vePlayCanceled, owned->sound);
    }
    return discarded;
}

void CSoundInserter::Clear() {
    if (!m_ready) return;
    m_ready = false;
    SoundPart* part = nullptr;
    while (m_queue.Get(part, 0) == m_queue.kDone) {
        std::unique_ptr<SoundPart> owned(part);
        if (m_playing) Notify(vePlayComplete, owned->sound);
    }
    if (m_current) {
        if (m_playing) Notify(vePlayComplete, m_current->sound);
        m_current.reset();
    }
    m_converter.Release();
    m_offset = 0;
    m_playing = false;
    m_stopRequested = false;
    m_adding = false;
}

}  // namespace VoiceEngine

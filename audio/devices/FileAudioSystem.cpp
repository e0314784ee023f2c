/*
 * Simulates microphones and speakers over sample data, with every position worked out from the
 * timer when a caller asks. A stream holds its own frame counters and reaches sample data, files
 * and session volumes through the system, by endpoint id and under the system's lock. Rendered
 * bytes go to the file as soon as they are written, while the played count follows the clock
 * behind them. The system lists its streams without owning them, and each stream's destructor
 * calls Detach, so a stream has to be destroyed before its system.
 */
#include "audio/devices/FileAudioSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/codecs/Resamplers.h"

namespace VoiceEngine {

// Goes through Initialize, Start, Stop and optionally Reset. The counters have no lock, so one
// thread at a time must drive a stream; only the gone flag may be set from elsewhere.
class CFileAudioStream : public IAudioEndpointStream {
public:
    CFileAudioStream(CFileAudioSystem& system, EAudioDataFlow flow, std::string id, const AudioSessionGuid& session,
                     IAudioSessionEvents* events, const WAVEFORMATEX& format)
        : m_system(system), m_flow(flow), m_id(std::move(id)), m_session(session), m_events(events), m_format(format) {}
    ~CFileAudioStream() override { m_system.Detach(this); }

    bool GetMixFormat(WAVEFORMATEX& format) override {
        if (m_gone) return false;
        format = m_format;
        return true;
    }
    bool GetDevicePeriod(uint64_t& defaultPeriod, uint64_t& minimumPeriod) override {
        defaultPeriod = 100000;
        minimumPeriod = 30000;
        return !m_gone;
    }
    bool Initialize(uint64_t bufferDuration, uint64_t, const WAVEFORMATEX& format) override {
        // Only the sample rate and block size are compared with the mix format. After one success
        // a further Initialize fails.
        if (m_gone || m_initialized || format.nSamplesPerSec != m_format.nSamplesPerSec ||
            format.nBlockAlign != m_format.nBlockAlign)
            return false;
        // Converts 100-ns units to frames: 1000000 (100 ms) at 48000 Hz gives 4800. A duration too
        // short for one frame leaves the stream uninitialized.
        m_bufferFrames = uint32_t(bufferDuration * m_format.nSamplesPerSec / 10000000);
        m_initialized = m_bufferFrames > 0;
        return m_initialized;
    }
    bool GetBufferSize(uint32_t& frames) override {
        frames = m_bufferFrames;
        return m_initialized && !m_gone;
    }
    bool GetStreamLatency(uint64_t& latency) override {
        latency = 100000;
        return m_initialized && !m_gone;
    }
    bool Start() override {
        if (!m_initialized || m_gone || m_started) return false;
        m_started = true;
        // Restarts the render clock here, so that time spent stopped does not count as played.
        m_lastMs = m_system.NowMs();
        if (m_flow == eCapture) m_captureStartMs = m_lastMs;
        return true;
    }
    bool Stop() override {
        if (!m_initialized) return false;
        // Must come before the flag is cleared, because Advance plays frames only while started.
        Advance();
        m_started = false;
        return true;
    }
    bool Reset() override {
        if (!m_initialized || m_started) return false;
        // Written and played return to zero together, which leaves no padding. The captured count
        // is also the read position, so the signal begins again from its start.
        m_written = m_played = 0;
        m_captured = 0;
        return true;
    }

    bool GetCurrentPadding(uint32_t& frames) override {
        if (!m_initialized || m_gone || m_flow != eRender) return false;
        Advance();
        frames = uint32_t(m_written - m_played);
        return true;
    }
    bool Render(const uint8_t* bytes, uint32_t frames, bool silent) override {
        if (!m_initialized || m_gone || m_flow != eRender) return false;
        Advance();
        // A write is taken whole or refused before anything changes: with 4800 buffer frames and
        // 4000 queued, 800 fit and 801 do not. It also works before Start, so the buffer can be
        // filled in advance.
        if (m_written - m_played + frames > m_bufferFrames) return false;
        const size_t count = size_t(frames) * m_format.nBlockAlign;
        if (silent) {
            // Silence is written out as zero bytes, so the file keeps the full length of the
            // stream.
            m_silence.assign(count, 0);
            m_system.WriteRendered(m_id, m_silence.data(), count);
        } else {
            m_system.WriteRendered(m_id, bytes, count);
        }
        m_written += frames;
        return true;
    }

    // A file has its next packet when the clock reaches it: the wait is the time.
    ECaptureWait WaitForCapture(uint32_t, uint32_t timeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return ECaptureWait::Ready;
    }
    bool GetNextPacketSize(uint32_t& frames) override {
        if (!m_initialized || m_gone || m_flow != eCapture) return false;
        frames = 0;
        if (!m_started) return true;
        // Counts the frames the clock has produced since Start. After 25 ms at 48000 Hz that is
        // 1200, enough for two packets of 480; the third needs 1440. A late caller gets the
        // backlog one packet per call.
        const uint64_t available = (m_system.NowMs() - m_captureStartMs) * m_format.nSamplesPerSec / 1000;
        const uint32_t packet = m_format.nSamplesPerSec / 100;
        if (available >= m_captured + packet) frames = packet;
        return true;
    }
    bool Capture(std::vector<uint8_t>& bytes, uint32_t& frames, uint32_t& flags, uint64_t& devicePosition,
                 uint64_t& time) override {
        uint32_t packet = 0;
        // Asks again rather than rely on the caller, so a packet is never taken before its last
        // frame is due.
        if (!GetNextPacketSize(packet) || packet == 0) return false;
        if (!m_system.CopyCaptured(m_id, m_captured * m_format.nBlockAlign, size_t(packet) * m_format.nBlockAlign,
                                   bytes))
            return false;
        frames = packet;
        flags = 0;
        devicePosition = m_captured;
        // The time of the packet's first frame, worked out from its position and so unaffected by
        // a late read. With a start at 1000 ms and 480 frames already taken at 48000 Hz, it is
        // 10100000.
        time = m_captureStartMs * 10000 + m_captured * 10000000 / m_format.nSamplesPerSec;
        // Moves on only after the copy succeeded, so a failed call skips no samples.
        m_captured += packet;
        return true;
    }

    bool GetClockFrequency(uint64_t& frequency) override {
        frequency = m_format.nAvgBytesPerSec;
        return m_initialized && !m_gone;
    }
    bool GetClockPosition(uint64_t& position, uint64_t& time) override {
        if (!m_initialized || m_gone) return false;
        Advance();
        // In bytes, to match the bytes per second of GetClockFrequency.
        position = (m_flow == eRender ? m_played : m_captured) * m_format.nBlockAlign;
        time = m_system.Now100ns();
        return true;
    }

    bool SetVolume(float level, const AudioSessionGuid* context) override {
        // A null pointer leaves that value as it is, so level and mute change independently.
        return m_system.SetVolume(*this, &level, nullptr, context);
    }
    bool GetVolume(float& level) override {
        bool muted = false;
        return m_system.GetVolume(*this, level, muted);
    }
    bool SetMute(bool muted, const AudioSessionGuid* context) override {
        return m_system.SetVolume(*this, nullptr, &muted, context);
    }
    bool GetMute(bool& muted) override {
        float level = 0;
        return m_system.GetVolume(*this, level, muted);
    }

    // The system's lock is held for these.
    const std::string& Id() const { return m_id; }
    // Streams on the same endpoint and session get the same key and so share one volume. The
    // length is passed explicitly because GUID bytes may be zero.
    std::string VolumeKey() const {
        return m_id + "/" + std::string(reinterpret_cast<const char*>(m_session.bytes), sizeof m_session.bytes);
    }
    IAudioSessionEvents* Events() const { return m_events; }
    void MarkGone() { m_gone = true; }

private:
    // The render clock plays what was written at the format's rate; a
    // stream that ran dry stands still until it is written again.
    void Advance() {
        const uint64_t now = m_system.NowMs();
        if (m_started && m_flow == eRender) {
            const uint64_t rate = m_format.nSamplesPerSec;
            // Rounds the two absolute times, not their difference, so no fraction is lost. At
            // 44100 Hz a 1 ms step is 44.1 frames; rounding each step would give 440 after 10 ms,
            // while this gives 441.
            const uint64_t delta = now * rate / 1000 - m_lastMs * rate / 1000;
            // Time that passes with nothing queued is dropped, so a later write is not played
            // faster to catch up.
            m_played = std::min(m_written, m_played + delta);
        }
        m_lastMs = now;
    }

    CFileAudioSystem& m_system;
    const EAudioDataFlow m_flow;
    const std::string m_id;
    const AudioSessionGuid m_session;
    IAudioSessionEvents* const m_events;
    const WAVEFORMATEX m_format;
    bool m_initialized = false;
    bool m_started = false;
    // Atomic because the system sets it from whichever thread removes or changes the endpoint. It
    // is never cleared.
    std::atomic<bool> m_gone{false};
    uint32_t m_bufferFrames = 0;
    uint64_t m_lastMs = 0;
    uint64_t m_captureStartMs = 0;
    // In frames. Played never exceeds written, and written never exceeds played by more than the
    // buffer size.
    uint64_t m_written = 0, m_played = 0, m_captured = 0;
    std::vector<uint8_t> m_silence;
};

CFileAudioSystem::~CFileAudioSystem() {
    platform::RecursiveLock lock(m_mutex);
    for (auto& [id, endpoint] : m_endpoints)
        if (endpoint.writer) endpoint.writer->Close();
    for (CFileAudioStream* stream : m_streams) stream->MarkGone();
}

bool CFileAudioSystem::AddCaptureFile(const std::string& id, const std::string& friendlyName,
                                      const std::string& wavePath) {
    WAVEFORMATEX format;
    std::vector<uint8_t> samples;
    if (!ReadWaveFile(wavePath, format, samples)) return false;
    return AddCaptureSamples(id, friendlyName, format, std::move(samples));
}

bool CFileAudioSystem::AddCaptureSamples(const std::string& id, const std::string& friendlyName,
                                         const WAVEFORMATEX& format, std::vector<uint8_t> samples) {
    SampleLayout layout;
    // The layout is filled only to test whether the format can be converted.
    if (!SampleLayout::FromFormat(format, layout) || format.nBlockAlign == 0) return false;
    Endpoint endpoint;
    endpoint.flow = eCapture;
    endpoint.friendlyName = friendlyName;
    endpoint.format = format;
    endpoint.samples = std::move(samples);
    platform::RecursiveLock lock(m_mutex);
    // Ids are not checked for duplicates, so callers must keep them unique: RemoveEndpoint erases
    // the first match, while ChangeFormat alters every match.
    m_endpoints.emplace_back(id, std::move(endpoint));
    return true;
}

bool CFileAudioSystem::AddRenderFile(const std::string& id, const std::string& friendlyName,
                                     const std::string& wavePath, const WAVEFORMATEX& format) {
    SampleLayout layout;
    if (!SampleLayout::FromFormat(format, layout) || format.nBlockAlign == 0) return false;
    Endpoint endpoint;
    endpoint.flow = eRender;
    endpoint.friendlyName = friendlyName;
    endpoint.format = format;
    endpoint.writer = std::make_unique<CWaveFileWriter>();
    // Done before the endpoint is listed, so a file that cannot be created leaves no entry behind.
    if (!endpoint.writer->Create(format, wavePath)) return false;
    platform::RecursiveLock lock(m_mutex);
    m_endpoints.emplace_back(id, std::move(endpoint));
    return true;
}

void CFileAudioSystem::RemoveEndpoint(const std::string& id) {
    {
        platform::RecursiveLock lock(m_mutex);
        auto it = std::find_if(m_endpoints.begin(), m_endpoints.end(), [&](const auto& e) { return e.first == id; });
        if (it == m_endpoints.end()) return;
        if (it->second.writer) it->second.writer->Close();
        // Erased before the streams are told, so a handler that enumerates no longer finds the
        // endpoint.
        m_endpoints.erase(it);
        // The lock is held through the notices, which keeps a stream being destroyed on another
        // thread waiting in Detach. A handler must not open or destroy a stream itself, as that
        // would change the list during this loop.
        for (CFileAudioStream* stream : m_streams)
            if (stream->Id() == id) {
                // Marked first, so that calls the handler makes on the stream already see it gone.
                stream->MarkGone();
                if (stream->Events() != nullptr) stream->Events()->OnSessionDisconnected(DisconnectReasonDeviceRemoval);
            }
    }
}

void CFileAudioSystem::ChangeFormat(const std::string& id, const WAVEFORMATEX& format) {
    platform::RecursiveLock lock(m_mutex);
    for (auto& [endpointId, endpoint] : m_endpoints)
        if (endpointId == id) endpoint.format = format;
    for (CFileAudioStream* stream : m_streams)
        if (stream->Id() == id) {
            // The stream keeps the format it was opened with, so it has to end; its owner
            // activates a new one.
            stream->MarkGone();
            if (stream->Events() != nullptr) stream->Events()->OnSessionDisconnected(DisconnectReasonFormatChanged);
        }
}

bool CFileAudioSystem::CloseRenderFile(const std::string& id) {
    platform::RecursiveLock lock(m_mutex);
    // The closed writer stays in the entry. Streams can go on rendering, and WriteRendered
    // discards their bytes.
    for (auto& [endpointId, endpoint] : m_endpoints)
        if (endpointId == id && endpoint.writer) return endpoint.writer->Close();
    return false;
}

bool CFileAudioSystem::EnumerateEndpoints(EAudioDataFlow flow, std::vector<AudioEndpoint>& endpoints) {
    endpoints.clear();
    platform::RecursiveLock lock(m_mutex);
    for (const auto& [id, endpoint] : m_endpoints)
        if (endpoint.flow == flow) endpoints.push_back({id, endpoint.friendlyName});
    return true;
}

std::unique_ptr<IAudioEndpointStream> CFileAudioSystem::Activate(EAudioDataFlow flow, const std::string& id,
                                                                 const AudioSessionGuid& session,
                                                                 IAudioSessionEvents* events, std::string& error) {
    platform::RecursiveLock lock(m_mutex);
    for (const auto& [endpointId, endpoint] : m_endpoints)
        if (endpointId == id && endpoint.flow == flow) {
            auto stream = std::make_unique<CFileAudioStream>(*this, flow, id, session, events, endpoint.format);
            // Listed as a plain pointer while the caller owns the stream; its destructor takes it
            // off the list through Detach.
            m_streams.push_back(stream.get());
            return stream;
        }
    error = "No such endpoint";
    return nullptr;
}

void CFileAudioSystem::Detach(CFileAudioStream* stream) {
    platform::RecursiveLock lock(m_mutex);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
}

// Reports nothing back, so Render counts the frames as written even when no open file took them.
void CFileAudioSystem::WriteRendered(const std::string& id, const uint8_t* bytes, size_t count) {
    platform::RecursiveLock lock(m_mutex);
    for (auto& [endpointId, endpoint] : m_endpoints)
        if (endpointId == id && endpoint.writer && endpoint.writer->IsOpen())
            endpoint.writer->WriteBytes(bytes, uint32_t(count));
}

bool CFileAudioSystem::CopyCaptured(const std::string& id, uint64_t offset, size_t count, std::vector<uint8_t>& out) {
    platform::RecursiveLock lock(m_mutex);
    for (const auto& [endpointId, endpoint] : m_endpoints)
        if (endpointId == id) {
            const size_t start = out.size();
            // The zero fill supplies the silence after the signal's end. With 1000 bytes of
            // samples, offset 800 and count 960, 200 bytes are copied and 760 stay zero.
            out.resize(start + count, 0);
            if (offset < endpoint.samples.size()) {
                const size_t n = std::min<uint64_t>(count, endpoint.samples.size() - offset);
                std::memcpy(out.data() + start, endpoint.samples.data() + offset, n);
            }
            return true;
        }
    return false;
}

bool CFileAudioSystem::SetVolume(CFileAudioStream& stream, const float* level, const bool* muted,
                                 const AudioSessionGuid* context) {
    platform::RecursiveLock lock(m_mutex);
    // A session's first use creates its entry at full volume and unmuted. The reference stays
    // valid if a handler below adds another session, since map entries do not move.
    SessionVolume& volume = m_volumes[stream.VolumeKey()];
    if (level != nullptr) volume.level = std::clamp(*level, 0.0f, 1.0f);
    if (muted != nullptr) volume.muted = *muted;
    const std::string key = stream.VolumeKey();
    // The stream that made the change is told as well; its owner can recognise its own change by
    // the context.
    for (CFileAudioStream* other : m_streams)
        if (other->VolumeKey() == key && other->Events() != nullptr)
            other->Events()->OnSimpleVolumeChanged(volume.level, volume.muted, context);
    return true;
}

bool CFileAudioSystem::GetVolume(CFileAudioStream& stream, float& level, bool& muted) {
    platform::RecursiveLock lock(m_mutex);
    // Entries are not erased with streams or endpoints, so a stream opened later on the same id
    // and session finds the volume last set.
    const SessionVolume& volume = m_volumes[stream.VolumeKey()];
    level = volume.level;
    muted = volume.muted;
    return true;
}

}  // namespace VoiceEngine

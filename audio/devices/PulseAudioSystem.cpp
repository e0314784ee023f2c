#include "audio/devices/PulseAudioSystem.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/devices/AudioStageMeter.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

namespace {

// What a playback stream asks the server to hold: the shortest speaker
// latency the call player works with.
constexpr uint32_t kRenderLatencyMs = 60;
// The device period a stream reports, and its shortest (100-ns units).
constexpr uint64_t kDevicePeriod = 100000;
constexpr uint64_t kMinimumDevicePeriod = 30000;

uint64_t MonotonicNow100ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 10000000 + uint64_t(ts.tv_nsec) / 100;
}

// Holds the main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace

class CPulseStream;

class CPulseAudioSystem::CImpl {
public:
    explicit CImpl(std::string server) : m_server(std::move(server)) { m_notices.Init(16); }
    ~CImpl() {
        Disconnect();
        platform::Thread thread;
        {
            platform::MutexLock lock(m_noticeThreadMutex);
            m_closing = true;
            m_notices.Abort();
            thread = std::move(m_noticeThread);
        }
        thread.Join();
    }

    // A session notice for a stream's owner. The loop's thread hands it to
    // the notice thread, so that the owner's handler may call back into the
    // stream (which takes the loop's lock).
    struct Notice {
        CPulseStream* stream = nullptr;
        IAudioSessionEvents* events = nullptr;
        bool disconnected = false;
        int32_t reason = 0;
        float level = 0;
        bool muted = false;
        bool hasContext = false;
        AudioSessionGuid context;
    };
    // The notice thread runs while there are notices: the first one starts
    // it, and it ends when it finds the queue empty (both under
    // m_noticeThreadMutex, so that no notice waits without a thread).
    void Deliver(const Notice& notice) {
        platform::MutexLock lock(m_noticeThreadMutex);
        if (m_notices.Put(notice) != Tav::CBlockingQueue<Notice>::kDone || m_noticeThreadRunning || m_closing) return;
        // The thread that ended last is through with the lock: it returns.
        m_noticeThread.Join();
        m_noticeThreadRunning = m_noticeThread.Start([this] { NoticeThread(); });
    }

    bool Connect();
    void Disconnect();
    pa_threaded_mainloop* Loop() { return m_loop; }
    pa_context* Context() { return m_context; }
    // Runs an operation to its end; the loop's lock is held.
    bool Wait(pa_operation* operation) {
        if (operation == nullptr) return false;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_loop);
        pa_operation_unref(operation);
        return true;
    }
    void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    void Attach(CPulseStream* stream) {
        platform::RecursiveLock notices(m_noticeMutex);
        m_live.push_back(stream);
        platform::MutexLock lock(m_mutex);
        m_streams.push_back(stream);
    }
    void Detach(CPulseStream* stream) {
        platform::RecursiveLock notices(m_noticeMutex);
        m_live.erase(std::remove(m_live.begin(), m_live.end(), stream), m_live.end());
        platform::MutexLock lock(m_mutex);
        m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
    }

    struct DeviceInfo {
        std::string name, description;
        uint32_t index = PA_INVALID_INDEX;
        pa_sample_spec spec{};
    };
    bool List(EAudioDataFlow flow, std::vector<DeviceInfo>& devices);

private:
    static void OnContextState(pa_context* context, void* user);
    static void OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* user);

    std::string m_server;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    void NoticeThread();
    bool TakeNotice(Notice& notice);

    platform::Mutex m_mutex;  // taken inside the loop's lock, never around it
    std::vector<CPulseStream*> m_streams GUARDED_BY(m_mutex);
    // Held while a notice is delivered, so that its stream stays; recursive,
    // so that a handler may close its own stream.
    platform::RecursiveMutex m_noticeMutex;
    std::vector<CPulseStream*> m_live GUARDED_BY(m_noticeMutex);
    Tav::CBlockingQueue<Notice> m_notices;
    // Never held while a notice is delivered.
    platform::Mutex m_noticeThreadMutex;
    platform::Thread m_noticeThread GUARDED_BY(m_noticeThreadMutex);
    bool m_noticeThreadRunning GUARDED_BY(m_noticeThreadMutex) = false;
    bool m_closing GUARDED_BY(m_noticeThreadMutex) = false;
};

class CPulseStream : public IAudioEndpointStream {
public:
    CPulseStream(CPulseAudioSystem::CImpl& system, EAudioDataFlow flow,
                 const CPulseAudioSystem::CImpl::DeviceInfo& device, const AudioSessionGuid& session,
                 IAudioSessionEvents* events)
        : m_system(system), m_flow(flow), m_device(device), m_session(session), m_events(events) {
        const int channels = std::min<int>(std::max<int>(device.spec.channels, 1), 2);
        MakePcmWaveFormat(channels == 2, device.spec.rate, 16, m_format);
        m_system.Attach(this);
    }
    ~CPulseStream() override {
        m_system.Detach(this);
        LoopLock lock(m_system.Loop());
        // Volume queries still on their way would call back into this object.
        for (pa_operation* operation : m_infoOperations) {
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
    }

    bool GetMixFormat(WAVEFORMATEX& format) override {
        format = m_format;
        return !m_gone;
    }
    bool GetDevicePeriod(uint64_t& defaultPeriod, uint64_t& minimumPeriod) override {
        defaultPeriod = kDevicePeriod;
        minimumPeriod = kMinimumDevicePeriod;
        return !m_gone;
    }
    bool Initialize(uint64_t bufferDuration, uint64_t periodicity, const WAVEFORMATEX& format) override;
    bool GetBufferSize(uint32_t& frames) override {
        frames = m_bufferFrames;
        return m_stream != nullptr;
    }
    bool GetStreamLatency(uint64_t& latency) override {
        LoopLock lock(m_system.Loop());
        pa_usec_t usec = 0;
        int negative = 0;
        if (m_stream == nullptr || pa_stream_get_latency(m_stream, &usec, &negative) != 0) return false;
        latency = negative ? 0 : uint64_t(usec) * 10;
        return true;
    }
    bool Start() override { return Cork(false); }
    bool Stop() override { return Cork(true); }
    bool Reset() override {
        LoopLock lock(m_system.Loop());
        if (m_stream == nullptr) return false;
        m_written = 0;
        return m_flow == eRender ? m_system.Wait(pa_stream_flush(m_stream, OnSuccess, &m_system)) : true;
    }

    bool GetCurrentPadding(uint32_t& frames) override {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        const size_t writable = pa_stream_writable_size(m_stream);
        if (writable == size_t(-1)) return false;
        const uint32_t free = uint32_t(writable / m_format.nBlockAlign);
        frames = m_bufferFrames - std::min(free, m_bufferFrames);
        return true;
    }
    bool Render(const uint8_t* bytes, uint32_t frames, bool silent) override {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        const size_t count = size_t(frames) * m_format.nBlockAlign;
        if (silent) {
            m_scratch.assign(count, 0);
            bytes = m_scratch.data();
        }
        if (pa_stream_write(m_stream, bytes, count, nullptr, 0, PA_SEEK_RELATIVE) != 0) return false;
        m_written += count;
        if (CAudioStageMeter::Instance().Enabled()) NoteSpeakerServer();
        return true;
    }

    bool GetNextPacketSize(uint32_t& frames) override {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        frames = 0;
        const size_t readable = pa_stream_readable_size(m_stream);
        if (readable == size_t(-1)) return false;
        frames = uint32_t(readable / m_format.nBlockAlign);
        return true;
    }
    // The server's hand-over of a record stream wakes the wait once it holds
    // the frames asked for: the capture reads a packet as soon as it is
    // complete, not on its next pass, and is not woken for every smaller
    // piece the server hands over.
    ECaptureWait WaitForCapture(uint32_t frames, uint32_t timeoutMs) override {
        {
            LoopLock lock(m_system.Loop());
            if (!Alive() || m_flow != eCapture) return ECaptureWait::Unavailable;
            const size_t readable = pa_stream_readable_size(m_stream);
            if (readable == size_t(-1)) return ECaptureWait::Unavailable;
            m_wanted = std::max<size_t>(size_t(frames) * m_format.nBlockAlign, 1);
            m_readable.Reset();
            if (readable >= m_wanted) return ECaptureWait::Ready;
        }
        return m_readable.Wait(timeoutMs) ? ECaptureWait::Ready : ECaptureWait::TimedOut;
    }
    // A packet is all the server has delivered: it hands a record stream
    // over in the pieces its source posts (a few ms each behind a monitor),
    // and one piece a pass would let the capture fall behind the source.
    bool Capture(std::vector<uint8_t>& bytes, uint32_t& frames, uint32_t& flags, uint64_t& devicePosition,
                 uint64_t& time) override {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        const size_t start = bytes.size();
        bool heard = false;
        for (;;) {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(m_stream, &data, &length) != 0 || length == 0) break;
            const size_t at = bytes.size();
            bytes.resize(at + length, 0);
            if (data != nullptr) std::memcpy(bytes.data() + at, data, length);  // a hole reads as silence
            heard = heard || data != nullptr;
            pa_stream_drop(m_stream);
        }
        // Whole frames only; the server delivers them whole.
        bytes.resize(bytes.size() - (bytes.size() - start) % m_format.nBlockAlign);
        if (bytes.size() == start) return false;
        frames = uint32_t((bytes.size() - start) / m_format.nBlockAlign);
        flags = heard ? 0 : AUDCLNT_BUFFERFLAGS_SILENT;
        devicePosition = m_captured;
        m_captured += frames;
        // The packet's first sample was captured its length before now.
        const uint64_t now = MonotonicNow100ns();
        const uint64_t span = uint64_t(frames) * 10000000 / m_format.nSamplesPerSec;
        time = now > span ? now - span : 0;
        if (CAudioStageMeter::Instance().Enabled()) NoteMicrophoneServer();
        return true;
    }

    bool GetClockFrequency(uint64_t& frequency) override {
        frequency = m_format.nAvgBytesPerSec;
        return m_stream != nullptr;
    }
    bool GetClockPosition(uint64_t& position, uint64_t& time) override {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        pa_usec_t usec = 0;
        if (pa_stream_get_time(m_stream, &usec) != 0) return false;
        position = uint64_t(usec) * m_format.nSamplesPerSec / 1000000 * m_format.nBlockAlign;
        if (m_flow == eRender) position = std::min<uint64_t>(position, m_written);
        time = MonotonicNow100ns();
        return true;
    }

    bool SetVolume(float level, const AudioSessionGuid* context) override;
    bool GetVolume(float& level) override;
    bool SetMute(bool muted, const AudioSessionGuid* context) override;
    bool GetMute(bool& muted) override;

    // On the loop's thread, with its lock held.
    void OnDeviceRemoved(uint32_t index, bool sink) {
        if (m_gone || index != m_device.index || sink != (m_flow == eRender)) return;
        m_gone = true;
        CPulseAudioSystem::CImpl::Notice notice;
        notice.stream = this;
        notice.events = m_events;
        notice.disconnected = true;
        notice.reason = DisconnectReasonDeviceRemoval;
        m_system.Deliver(notice);
    }
    void OnOwnStreamChanged(uint32_t index, bool sinkInput) {
        if (m_stream == nullptr || sinkInput != (m_flow == eRender) || index != pa_stream_get_index(m_stream)) return;
        pa_operation* operation =
            sinkInput ? pa_context_get_sink_input_info(m_system.Context(), index, OnSinkInputInfo, this)
                      : pa_context_get_source_output_info(m_system.Context(), index, OnSourceOutputInfo, this);
        if (operation == nullptr) return;
        // Answered queries are let go; the rest stay until answered or cancelled.
        std::erase_if(m_infoOperations, [](pa_operation* pending) {
            if (pa_operation_get_state(pending) == PA_OPERATION_RUNNING) return false;
            pa_operation_unref(pending);
            return true;
        });
        m_infoOperations.push_back(operation);
    }

private:
    // The loop's lock is held. A record stream's latency, read once all it
    // had was taken, is the age of the newest sample taken: how long the
    // server (its source, its hand-over, the wait for this read) held it.
    void NoteMicrophoneServer() {
        pa_usec_t usec = 0;
        int negative = 0;
        // Negative: the stream was read up to its source's newest sample.
        if (pa_stream_get_latency(m_stream, &usec, &negative) == 0)
            CAudioStageMeter::Instance().Note(EAudioStage::MicrophoneServer, negative ? 0 : uint64_t(usec) * 10);
    }
    // A playback stream's latency is what the server holds of it, its
    // device's own latency included: how long the sound just written takes
    // to be heard once the player's queue has gone to the stream.
    void NoteSpeakerServer() {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &usec, &negative) == 0 && negative == 0)
            CAudioStageMeter::Instance().Note(EAudioStage::SpeakerServer, uint64_t(usec) * 10);
    }
    bool Alive() const { return m_stream != nullptr && !m_gone && pa_stream_get_state(m_stream) == PA_STREAM_READY; }
    bool Cork(bool cork) {
        LoopLock lock(m_system.Loop());
        if (!Alive()) return false;
        return m_system.Wait(pa_stream_cork(m_stream, cork ? 1 : 0, OnSuccess, &m_system));
    }
    bool ReadVolume(float& level, bool& muted);
    void Notice(const pa_cvolume& volume, int mute) {
        const float level = float(pa_sw_volume_to_linear(pa_cvolume_avg(&volume)));
        const bool muted = mute != 0;
        if (m_haveLast && std::fabs(level - m_lastLevel) < 1e-4f && muted == m_lastMuted) return;
        m_haveLast = true;
        m_lastLevel = level;
        m_lastMuted = muted;
        CPulseAudioSystem::CImpl::Notice notice;
        notice.stream = this;
        notice.events = m_events;
        notice.level = level;
        notice.muted = muted;
        notice.hasContext = m_pendingContext && std::fabs(level - m_pendingLevel) < 1e-3f;
        notice.context = m_contextGuid;
        m_pendingContext = false;
        m_system.Deliver(notice);
    }
    static void OnSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* user) {
        if (eol == 0 && info != nullptr) static_cast<CPulseStream*>(user)->Notice(info->volume, info->mute);
    }
    static void OnSourceOutputInfo(pa_context*, const pa_source_output_info* info, int eol, void* user) {
        if (eol == 0 && info != nullptr) static_cast<CPulseStream*>(user)->Notice(info->volume, info->mute);
    }
    static void OnSuccess(pa_stream*, int, void* user) { static_cast<CPulseAudioSystem::CImpl*>(user)->Signal(); }
    static void OnContextSuccess(pa_context*, int, void* user) {
        static_cast<CPulseAudioSystem::CImpl*>(user)->Signal();
    }
    static void OnState(pa_stream*, void* user) { static_cast<CPulseAudioSystem::CImpl*>(user)->Signal(); }
    // On the loop's thread, with its lock held: `readable` is all the stream holds.
    static void OnReadable(pa_stream*, size_t readable, void* user) {
        auto* self = static_cast<CPulseStream*>(user);
        if (readable >= self->m_wanted) self->m_readable.Set();
    }

    CPulseAudioSystem::CImpl& m_system;
    const EAudioDataFlow m_flow;
    const CPulseAudioSystem::CImpl::DeviceInfo m_device;
    const AudioSessionGuid m_session;
    IAudioSessionEvents* const m_events;
    WAVEFORMATEX m_format;
    pa_stream* m_stream = nullptr;
    uint32_t m_bufferFrames = 0;
    uint64_t m_written = 0;
    uint64_t m_captured = 0;
    std::vector<uint8_t> m_scratch;
    std::vector<pa_operation*> m_infoOperations;  // on the loop's lock
    // Set on the loop's thread once a record stream holds m_wanted bytes
    // (on the loop's lock) for a waiting capture.
    platform::Event m_readable;
    size_t m_wanted = 1;
    // Set on the loop's thread; the format and period are read without its lock.
    std::atomic<bool> m_gone{false};
    bool m_haveLast = false;
    float m_lastLevel = 1.0f;
    bool m_lastMuted = false;
    bool m_pendingContext = false;
    float m_pendingLevel = 0;
    AudioSessionGuid m_contextGuid;
};

bool CPulseStream::Initialize(uint64_t bufferDuration, uint64_t periodicity, const WAVEFORMATEX& format) {
    if (format.nSamplesPerSec != m_format.nSamplesPerSec || format.nChannels != m_format.nChannels) return false;
    LoopLock lock(m_system.Loop());
    if (m_stream != nullptr || m_gone) return false;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = m_format.nSamplesPerSec;
    spec.channels = uint8_t(m_format.nChannels);
    m_stream = pa_stream_new(m_system.Context(), "Talmo call audio", &spec, nullptr);
    if (m_stream == nullptr) return false;
    pa_stream_set_state_callback(m_stream, OnState, &m_system);
    if (m_flow == eCapture) pa_stream_set_read_callback(m_stream, OnReadable, this);
    m_bufferFrames = uint32_t(bufferDuration * m_format.nSamplesPerSec / 10000000);
    // A shared-mode capture stream hands its sound over every device period,
    // whatever periodicity its owner asked for: a longer piece would hold
    // each sound back for that much longer before the owner could read it.
    const uint64_t period = m_flow == eCapture ? std::min(periodicity, kDevicePeriod) : periodicity;
    const uint32_t periodBytes = uint32_t(period * m_format.nAvgBytesPerSec / 10000000);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.prebuf = 0;
    attr.fragsize = periodBytes;
    // A shared-mode buffer is room to write ahead, not latency: the player
    // keeps only its target queued. The server is asked for the latency of
    // that target alone, else a sink runs as far ahead as the whole buffer
    // (seconds on a null sink) and every sound is heard that much later.
    const uint32_t renderFrames =
        std::min(m_bufferFrames, uint32_t(uint64_t(kRenderLatencyMs) * m_format.nSamplesPerSec / 1000));
    attr.tlength = (m_flow == eRender ? renderFrames : m_bufferFrames) * m_format.nBlockAlign;
    // Both directions ask the server to run the device at the stream's
    // latency: else a source keeps whatever latency it has (seconds on an
    // idle one) and hands its sound over that late, in blocks that long.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    const int result = m_flow == eRender
                           ? pa_stream_connect_playback(m_stream, m_device.name.c_str(), &attr, flags, nullptr, nullptr)
                           : pa_stream_connect_record(m_stream, m_device.name.c_str(), &attr, flags);
    if (result != 0) return false;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(m_system.Loop());
    }
    // The server may grant a smaller buffer than asked for.
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(m_stream); granted != nullptr && m_flow == eRender)
        m_bufferFrames = std::min(m_bufferFrames, granted->tlength / m_format.nBlockAlign);
    return true;
}

bool CPulseStream::SetVolume(float level, const AudioSessionGuid* context) {
    LoopLock lock(m_system.Loop());
    if (!Alive()) return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, uint8_t(m_format.nChannels), pa_sw_volume_from_linear(std::clamp(level, 0.0f, 1.0f)));
    m_pendingContext = context != nullptr;
    if (context != nullptr) m_contextGuid = *context;
    m_pendingLevel = float(pa_sw_volume_to_linear(pa_cvolume_avg(&volume)));
    const uint32_t index = pa_stream_get_index(m_stream);
    if (m_flow == eRender)
        return m_system.Wait(
            pa_context_set_sink_input_volume(m_system.Context(), index, &volume, OnContextSuccess, &m_system));
    // The microphone's change is not awaited: the gain control steps it on
    // the capture thread, which must not wait for the server's answer (a
    // busy server answers late, and the microphone's frames would wait with
    // it). The server takes a connection's requests in order, so a reading
    // made after this change sees it.
    pa_operation* operation = pa_context_set_source_output_volume(m_system.Context(), index, &volume, nullptr, nullptr);
    if (operation == nullptr) return false;
    pa_operation_unref(operation);
    return true;
}

bool CPulseStream::SetMute(bool muted, const AudioSessionGuid*) {
    LoopLock lock(m_system.Loop());
    if (!Alive()) return false;
    const uint32_t index = pa_stream_get_index(m_stream);
    pa_operation* operation =
        m_flow == eRender
            ? pa_context_set_sink_input_mute(m_system.Context(), index, muted ? 1 : 0, OnContextSuccess, &m_system)
            : pa_context_set_source_output_mute(m_system.Context(), index, muted ? 1 : 0, OnContextSuccess, &m_system);
    return m_system.Wait(operation);
}

namespace {

struct VolumeReading {
    CPulseAudioSystem::CImpl* system;
    bool done = false;
    float level = 1.0f;
    bool muted = false;
};

// A sink input's or source output's volume and mute.
template <class Info>
void OnVolumeInfo(pa_context*, const Info* info, int eol, void* user) {
    auto* r = static_cast<VolumeReading*>(user);
    if (eol == 0 && info != nullptr) {
        r->level = float(pa_sw_volume_to_linear(pa_cvolume_avg(&info->volume)));
        r->muted = info->mute != 0;
        r->done = true;
    }
    r->system->Signal();
}

}  // namespace

bool CPulseStream::ReadVolume(float& level, bool& muted) {
    LoopLock lock(m_system.Loop());
    if (!Alive()) return false;
    VolumeReading reading{&m_system};
    const uint32_t index = pa_stream_get_index(m_stream);
    pa_operation* operation =
        m_flow == eRender
            ? pa_context_get_sink_input_info(m_system.Context(), index, OnVolumeInfo<pa_sink_input_info>, &reading)
            : pa_context_get_source_output_info(m_system.Context(), index, OnVolumeInfo<pa_source_output_info>,
                                                &reading);
    if (!m_system.Wait(operation) || !reading.done) return false;
    level = reading.level;
    muted = reading.muted;
    return true;
}

bool CPulseStream::GetVolume(float& level) {
    bool muted = false;
    return ReadVolume(level, muted);
}

bool CPulseStream::GetMute(bool& muted) {
    float level = 0;
    return ReadVolume(level, muted);
}

// ---- the connection ----

bool CPulseAudioSystem::CImpl::TakeNotice(Notice& notice) {
    platform::MutexLock lock(m_noticeThreadMutex);
    if (m_notices.Get(notice, 0) == Tav::CBlockingQueue<Notice>::kDone) return true;
    m_noticeThreadRunning = false;
    return false;
}

void CPulseAudioSystem::CImpl::NoticeThread() {
    platform::SetCurrentThreadName("Audio notices");
    Notice notice;
    while (TakeNotice(notice)) {
        platform::RecursiveLock lock(m_noticeMutex);
        if (notice.events == nullptr || std::find(m_live.begin(), m_live.end(), notice.stream) == m_live.end())
            continue;
        if (notice.disconnected)
            notice.events->OnSessionDisconnected(notice.reason);
        else
            notice.events->OnSimpleVolumeChanged(notice.level, notice.muted,
                                                 notice.hasContext ? &notice.context : nullptr);
    }
}

void CPulseAudioSystem::CImpl::OnContextState(pa_context*, void* user) { static_cast<CImpl*>(user)->Signal(); }

void CPulseAudioSystem::CImpl::OnSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                              void* user) {
    auto* self = static_cast<CImpl*>(user);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if ((kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE) &&
        (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE))
        NotifyDeviceChange();
    platform::MutexLock lock(self->m_mutex);
    for (CPulseStream* stream : self->m_streams) {
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
            (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE))
            stream->OnDeviceRemoved(index, facility == PA_SUBSCRIPTION_EVENT_SINK);
        if (kind == PA_SUBSCRIPTION_EVENT_CHANGE &&
            (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT || facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT))
            stream->OnOwnStreamChanged(index, facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT);
    }
}

bool CPulseAudioSystem::CImpl::Connect() {
    if (m_ready) {
        LoopLock lock(m_loop);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) return true;
    }
    Disconnect();
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr) return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Talmo");
    if (m_context == nullptr) {
        Disconnect();
        return false;
    }
    pa_context_set_state_callback(m_context, OnContextState, this);
    if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) <
            0 ||
        pa_threaded_mainloop_start(m_loop) < 0) {
        Disconnect();
        return false;
    }
    {
        LoopLock lock(m_loop);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(m_loop);
        }
        m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        if (m_ready) {
            pa_context_set_subscribe_callback(m_context, OnSubscription, this);
            const auto mask =
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                       PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT);
            pa_operation* operation = pa_context_subscribe(
                m_context, mask, [](pa_context*, int, void* user) { static_cast<CImpl*>(user)->Signal(); }, this);
            Wait(operation);
        }
    }
    if (!m_ready) Disconnect();
    return m_ready;
}

void CPulseAudioSystem::CImpl::Disconnect() {
    m_ready = false;
    if (m_loop != nullptr) pa_threaded_mainloop_stop(m_loop);
    if (m_context != nullptr) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_loop != nullptr) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

namespace {

struct ListRequest {
    CPulseAudioSystem::CImpl* system;
    std::vector<CPulseAudioSystem::CImpl::DeviceInfo>* devices;
};

// One sink or source of a list.
template <class Info>
void OnDeviceInfo(pa_context*, const Info* info, int eol, void* user) {
    auto* r = static_cast<ListRequest*>(user);
    if (eol == 0 && info != nullptr) {
        CPulseAudioSystem::CImpl::DeviceInfo d;
        d.name = info->name ? info->name : "";
        d.description = info->description ? info->description : d.name;
        d.index = info->index;
        d.spec = info->sample_spec;
        r->devices->push_back(d);
    }
    r->system->Signal();
}

}  // namespace

bool CPulseAudioSystem::CImpl::List(EAudioDataFlow flow, std::vector<DeviceInfo>& devices) {
    devices.clear();
    if (!Connect()) return false;
    LoopLock lock(m_loop);
    ListRequest request{this, &devices};
    pa_operation* operation = flow == eRender
                                  ? pa_context_get_sink_info_list(m_context, OnDeviceInfo<pa_sink_info>, &request)
                                  : pa_context_get_source_info_list(m_context, OnDeviceInfo<pa_source_info>, &request);
    return Wait(operation);
}

// ---- the system ----

CPulseAudioSystem::CPulseAudioSystem(const std::string& server) : m_impl(std::make_unique<CImpl>(server)) {}

CPulseAudioSystem::~CPulseAudioSystem() = default;

bool CPulseAudioSystem::Connect() { return m_impl->Connect(); }

bool CPulseAudioSystem::EnumerateEndpoints(EAudioDataFlow flow, std::vector<AudioEndpoint>& endpoints) {
    endpoints.clear();
    std::vector<CImpl::DeviceInfo> devices;
    if (!m_impl->List(flow, devices)) return false;
    for (const CImpl::DeviceInfo& d : devices) endpoints.push_back({d.name, d.description});
    return true;
}

std::unique_ptr<IAudioEndpointStream> CPulseAudioSystem::Activate(EAudioDataFlow flow, const std::string& id,
                                                                  const AudioSessionGuid& session,
                                                                  IAudioSessionEvents* events, std::string& error) {
    std::vector<CImpl::DeviceInfo> devices;
    if (!m_impl->List(flow, devices)) {
        error = "No audio server";
        return nullptr;
    }
    for (const CImpl::DeviceInfo& d : devices)
        if (d.name == id) return std::make_unique<CPulseStream>(*m_impl, flow, d, session, events);
    error = "No such endpoint";
    return nullptr;
}

uint64_t CPulseAudioSystem::Now100ns() { return MonotonicNow100ns(); }

IAudioEndpointSystem* CreatePulseAudioSystem() { return new CPulseAudioSystem(); }

}  // namespace VoiceEngine

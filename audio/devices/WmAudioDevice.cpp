#include "audio/devices/WmAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/codecs/AudioTrace.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"

namespace VoiceEngine {

namespace {

// The failure code reported when the endpoint service refuses a call.
constexpr int32_t kServiceFailure = int32_t(0x80004005u);

std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    const size_t end = s.find_last_not_of(blanks);
    if (end == std::string::npos) return std::string();
    const size_t start = s.find_first_not_of(blanks);
    return s.substr(start, end - start + 1);
}

// The wave list's own spelling of `name`: the input devices are searched
// first, then the output devices; empty when neither has it.
std::string WaveListName(IAudioEndpointSystem& system, const std::string& name) {
    for (EAudioDataFlow flow : {eCapture, eRender}) {
        const uint32_t count = GetWaveDeviceCount(system, flow);
        for (uint32_t i = 0; i < count; ++i) {
            std::string candidate;
            if (GetWaveDeviceName(system, flow, i, candidate) && candidate == name) return candidate;
        }
    }
    return std::string();
}

}  // namespace

// ---- CAudioSessionEvents ----

void CAudioSessionEvents::OnSimpleVolumeChanged(float level, bool muted, const AudioSessionGuid* context) {
    if (context != nullptr && *context == m_session) return;
    m_owner.OnSessionVolumeChanged(level, muted ? 1 : 0);
}

void CAudioSessionEvents::OnSessionDisconnected(int32_t reason) { m_owner.OnSessionDisconnected(reason); }

// ---- binding ----

bool CWmAudioDevice::Bind(const AudioSessionGuid* session, EAudioDataFlow flow, std::string& error) {
    if (session == nullptr) {
        error = "You may not specify NULL as a service Guid value";
        return false;
    }
    m_session = *session;
    m_flow = flow;
    m_endpoints.clear();
    if (!m_system.EnumerateEndpoints(flow, m_endpoints)) {
        error = "No (active) devices present";
        return false;
    }
    return true;
}

bool CWmAudioDevice::OpenEndpoint(const AudioSessionGuid* session, const std::string& waveName, EAudioDataFlow flow,
                                  std::string& error) {
    if (m_opened) Close();
    if (!Bind(session, flow, error)) return false;
    const std::string wideName = WaveListName(m_system, waveName);
    if (m_endpoints.empty()) {
        error = "No devices present";
        m_endpoints.clear();
        return false;
    }
    const std::string wantedTrimmed = Trimmed(wideName);
    for (const AudioEndpoint& endpoint : m_endpoints) {
        m_selected = endpoint;
        m_haveSelected = true;
        std::string friendly;
        GetEndpointName(friendly);
        if (platform::text::EqualsNoCase(friendly, wideName)) break;
        if (Trimmed(WaveNameOf(friendly)) == wantedTrimmed && !wantedTrimmed.empty()) break;
        m_haveSelected = false;
    }
    if (!m_haveSelected) {
        error = "No matching device present";
        m_endpoints.clear();
        return false;
    }
    if (!ActivateSession(error)) {
        m_haveSelected = false;
        m_endpoints.clear();
        return false;
    }
    m_opened = true;
    return true;
}

bool CWmAudioDevice::OpenEndpointByIndex(const AudioSessionGuid* session, uint32_t index, EAudioDataFlow flow,
                                         std::string& error) {
    if (m_opened) Close();
    if (!Bind(session, flow, error)) return false;
    if (index >= m_endpoints.size()) {
        error = platform::text::Format("Specified wmDeviceNr %d appears not present", int(index));
        m_endpoints.clear();
        return false;
    }
    m_selected = m_endpoints[index];
    m_haveSelected = true;
    if (!ActivateSession(error)) {
        m_haveSelected = false;
        m_endpoints.clear();
        return false;
    }
    m_opened = true;
    return true;
}

bool CWmAudioDevice::ActivateSession(std::string& error) {
    auto events = std::make_unique<CAudioSessionEvents>(*this, m_session);
    std::string reason;
    auto client = m_system.Activate(m_flow, m_selected.id, m_session, events.get(), reason);
    if (!client) {
        error = platform::text::Format("Could not retrieve client interface [%d]", kServiceFailure);
        return false;
    }
    m_events = std::move(events);
    m_client = std::move(client);
    return true;
}

bool CWmAudioDevice::GetEndpointName(std::string& name, size_t capacity) {
    std::string friendly = m_haveSelected ? m_selected.friendlyName : std::string("<Device not available>");
    if (friendly.size() > 254) friendly.resize(254);
    if (friendly.size() + 1 > capacity) return false;
    name = friendly;
    return true;
}

void CWmAudioDevice::Close() {
    m_opened = false;
    StopRender();
    m_sessionVolume = false;
    m_client.reset();  // the stream ends its notices before its events object goes
    m_endpoints.clear();
    m_haveSelected = false;
    m_events.reset();
    ClearRenderState();
    ClearCaptureState();
}

bool CWmAudioDevice::TraceDisconnect(int32_t reason, const std::string& friendlyName) {
    static const char* const kTexts[] = {
        "Device [%s] has been removed",
        "Device [%s] is disconnected, Shutdown requested",
        "Device [%s] is disconnected, Format changed",
        "Device [%s] is disconnected, User logged off",
        "Device [%s] is disconnected, Process shutdown",
        "Device [%s] is disconnected, Exclusive mode override",
    };
    if (reason < 0 || reason > 5) return false;
    AudioTrace(kTexts[reason], friendlyName.c_str());
    return true;
}

bool CWmAudioDevice::WaitForOwnerLock(CJitterBuffer::ILock* lock, const std::atomic<bool>& closing) {
    if (lock == nullptr) return true;
    while (!closing) {
        if (lock->TryLock()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// ---- session volume ----

bool CWmAudioDevice::SetSessionVolume(float level) {
    return m_sessionVolume && m_client && m_client->SetVolume(level, &m_session);
}

bool CWmAudioDevice::GetSessionVolume(float& level) {
    return m_sessionVolume && m_client && m_client->GetVolume(level);
}

bool CWmAudioDevice::SetSessionMute(bool muted) {
    return m_sessionVolume && m_client && m_client->SetMute(muted, nullptr);
}

bool CWmAudioDevice::IsSessionMuted(bool& muted) {
    if (!m_sessionVolume || !m_client) return false;
    bool value = false;
    if (m_client->GetMute(value)) muted = value;
    return true;
}

// ---- streams ----

const char* CWmAudioDevice::InitializeStream(WAVEFORMATEX& mixFormat, uint32_t& bytesPerFrame, uint32_t bufferMs,
                                             uint64_t& periodicity) {
    if (!m_client || !m_client->GetMixFormat(mixFormat)) return "Failed retrieving mix format [%d]";
    bytesPerFrame = uint32_t(mixFormat.nChannels) * mixFormat.wBitsPerSample / 8;
    uint64_t defaultPeriod = 0, minimumPeriod = 0;
    if (!m_client->GetDevicePeriod(defaultPeriod, minimumPeriod)) return "Failed retrieving device period [%d]";
    periodicity = std::max(periodicity, minimumPeriod);
    if (!m_client->Initialize(uint64_t(bufferMs) * 10000, periodicity, mixFormat))
        return "Failed Initializing device [%d]";
    m_sessionVolume = true;
    return nullptr;
}

// ---- render ----

void CWmAudioDevice::ClearRenderState() {
    m_render = RenderState();
    m_renderQueue.Clear();
}

bool CWmAudioDevice::PrepareRender(uint32_t bufferMs, const WAVEFORMATEX*& mixFormat, uint32_t& latencyMs,
                                   std::string& error) {
    ClearRenderState();
    auto fail = [&](const char* text) {
        error = platform::text::Format(text, kServiceFailure);
        ClearRenderState();
        return false;
    };
    uint64_t periodicity = 100000;
    if (const char* text = InitializeStream(m_render.mixFormat, m_render.bytesPerFrame, bufferMs, periodicity))
        return fail(text);
    uint64_t latency = 0;
    latencyMs = uint32_t((m_client->GetStreamLatency(latency) ? latency : periodicity) / 10000);
    if (!m_client->GetClockFrequency(m_render.clockFrequency)) return fail("Failed retrieving stream frequency [%d]");
    if (!m_client->GetBufferSize(m_render.bufferFrames)) return fail("Failed retrieving buffersize [%d]");
    m_render.prepared = true;
    mixFormat = &m_render.mixFormat;
    return true;
}

bool CWmAudioDevice::StartRender() { return m_render.prepared && m_client && m_client->Start(); }

void CWmAudioDevice::StopRender() {
    if (!m_render.prepared || !m_client) return;
    m_client->Stop();
    m_client->Reset();
    m_render.framesWritten = 0;
    m_render.muted = false;
}

void CWmAudioDevice::MoveQueueToEndpoint() {
    uint32_t padding = 0;
    if (!m_client->GetCurrentPadding(padding)) return;
    const uint32_t bpf = std::max<uint32_t>(m_render.bytesPerFrame, 1);
    uint32_t n = std::min<uint32_t>(m_render.bufferFrames - std::min(padding, m_render.bufferFrames),
                                    uint32_t(m_renderQueue.Count() / bpf));
    std::vector<uint8_t> block;
    block.reserve(size_t(n) * bpf);
    size_t wanted = size_t(n) * bpf;
    while (wanted > 0) {
        const uint8_t* piece = nullptr;
        const size_t got = m_renderQueue.Read(piece, wanted);
        if (got == 0) break;
        block.insert(block.end(), piece, piece + got);
        wanted -= got;
    }
    n = uint32_t(block.size() / bpf);
    if (n == 0) return;
    if (m_client->Render(block.data(), n, m_render.muted)) m_render.framesWritten += n;
}

void CWmAudioDevice::WriteRender(const uint8_t* bytes, uint32_t length, uint32_t& accepted, bool& restarted) {
    accepted = 0;
    restarted = false;
    if (!m_render.prepared || !m_opened || !m_client) return;
    m_renderQueue.Append(bytes, length);
    accepted = length;
    uint32_t padding = 0;
    if (!m_client->GetCurrentPadding(padding)) return;
    if (padding == 0 && m_render.framesWritten != 0) {
        m_render.haveReference = false;
        m_render.haveLast = false;
        restarted = true;
    }
    MoveQueueToEndpoint();
}

bool CWmAudioDevice::FlushRender() {
    if (!m_render.prepared || !m_opened || !m_client || m_renderQueue.Count() == 0) return false;
    uint32_t padding = 0;
    if (!m_client->GetCurrentPadding(padding)) return false;
    MoveQueueToEndpoint();
    return true;
}

uint32_t CWmAudioDevice::GetPendingRenderBytes() {
    uint32_t padding = 0;
    if (!m_render.prepared || !m_opened || !m_client || !m_client->GetCurrentPadding(padding)) return 0;
    return padding * m_render.bytesPerFrame + uint32_t(m_renderQueue.Count());
}

bool CWmAudioDevice::ReadRenderClock(uint64_t& position, uint64_t& time) {
    uint64_t bytes = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
        if (m_client->GetClockPosition(bytes, time)) {
            position = bytes / std::max<uint32_t>(m_render.mixFormat.nBlockAlign, 1);
            return true;
        }
    return false;
}

void CWmAudioDevice::EstimateRenderPosition(uint64_t& position, uint64_t time) {
    position = 0;
    uint64_t pos = 0, qpc = 0;
    if (!m_render.prepared || !m_client || !ReadRenderClock(pos, qpc) || pos == 0) return;
    const int64_t rate = m_render.mixFormat.nSamplesPerSec;
    const int64_t extrapolation = (int64_t(time) - int64_t(qpc)) * rate / 10000000;
    if (!m_render.haveReference) {
        if (pos != m_render.framesWritten && pos > uint64_t(2 * rate)) {
            m_render.haveReference = true;
            m_render.referencePosition = pos;
            m_render.referenceTime = qpc;
        }
        const int64_t estimate = int64_t(pos) + extrapolation;
        position = estimate < 0 ? 0 : uint64_t(estimate);
        return;
    }
    if (pos == m_render.framesWritten) {
        m_render.haveReference = false;
        m_render.haveLast = false;
        position = pos;
        return;
    }
    m_render.haveLast = true;
    m_render.lastPosition = pos;
    m_render.lastTime = qpc;
    const int64_t estimate = int64_t(pos) + extrapolation;
    position = estimate < 0 ? pos : uint64_t(estimate);
}

bool CWmAudioDevice::GetMeasuredRenderRate(double& rate, double& nominal) {
    if (!m_render.prepared || !m_render.haveLast) return false;
    nominal = m_render.mixFormat.nSamplesPerSec;
    rate = 0;
    if (m_render.haveReference && m_render.lastTime > m_render.referenceTime + 100000000)
        rate = double(m_render.lastPosition - m_render.referencePosition) * 10000000.0 /
               double(m_render.lastTime - m_render.referenceTime);
    return true;
}

// ---- capture ----

void CWmAudioDevice::ClearCaptureState() { m_capture = CaptureState(); }

bool CWmAudioDevice::PrepareCapture(uint32_t packetMs, uint32_t bufferMs, const WAVEFORMATEX*& mixFormat,
                                    std::string& error) {
    ClearCaptureState();
    auto fail = [&](const char* text) {
        error = platform::text::Format(text, kServiceFailure);
        ClearCaptureState();
        return false;
    };
    uint64_t periodicity = uint64_t(packetMs) * 10000;
    if (const char* text = InitializeStream(m_capture.mixFormat, m_capture.bytesPerFrame, bufferMs, periodicity))
        return fail(text);
    m_capture.packetMs = packetMs;
    m_capture.framesPerPacket = m_capture.mixFormat.nSamplesPerSec * packetMs / 1000;
    if (!m_client->GetBufferSize(m_capture.bufferFrames)) return fail("Failed retrieving buffersize [%d]");
    try {
        // Room for the endpoint's buffer plus one packet more in whole frames.
        m_capture.staging.resize((size_t(m_capture.bufferFrames) + m_capture.framesPerPacket) *
                                 std::max<uint32_t>(m_capture.bytesPerFrame, 1));
    } catch (const std::bad_alloc&) {
        error = "Could not allocate memory for microphone buffer";
        ClearCaptureState();
        return false;
    }
    m_capture.prepared = true;
    mixFormat = &m_capture.mixFormat;
    return true;
}

bool CWmAudioDevice::StartCapture() { return m_capture.prepared && m_client && m_client->Start(); }

void CWmAudioDevice::StopCapture() {
    if (!m_capture.prepared || !m_client) return;
    m_client->Stop();
    m_client->Reset();
}

void CWmAudioDevice::WaitForCapture(uint32_t timeoutMs) {
    const CaptureState& c = m_capture;
    const uint32_t missing = c.framesPerPacket - std::min(c.framesBuffered, c.framesPerPacket);
    if (!c.prepared || !m_client ||
        m_client->WaitForCapture(missing, timeoutMs) == IAudioEndpointStream::ECaptureWait::Unavailable)
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
}

bool CWmAudioDevice::ReadCapturePacket(const uint8_t*& buffer, uint32_t& bytes, uint64_t& timestamp) {
    if (!m_capture.prepared) return false;
    CaptureState& c = m_capture;
    const uint32_t P = c.framesPerPacket, B = c.bytesPerFrame;
    buffer = c.staging.data();
    bytes = P * B;
    if (c.framesBuffered >= P) {
        std::memmove(c.staging.data(), c.staging.data() + size_t(P) * B, size_t(c.framesBuffered - P) * B);
        c.framesBuffered -= P;
        if (c.framesBuffered >= P) {
            c.framesDelivered += P;
            c.timestamp += uint64_t(c.packetMs) * 10000;
            timestamp = c.timestamp;
            NotePacketEnd();
            return true;
        }
    }
    uint32_t next = 0;
    if (!m_client->GetNextPacketSize(next)) {
        ClearCaptureState();
        return false;
    }
    if (next == 0) return false;
    std::vector<uint8_t> data;
    uint32_t frames = 0, flags = 0;
    uint64_t devicePosition = 0, qpc = 0;
    if (!m_client->Capture(data, frames, flags, devicePosition, qpc)) return false;
    if (!c.haveFirstPosition) {
        c.haveFirstPosition = true;
        c.firstPosition = devicePosition;
    }
    const uint64_t relative = devicePosition - c.firstPosition;
    const size_t room = c.staging.size() / std::max<uint32_t>(B, 1) - c.framesBuffered;
    const uint32_t take = uint32_t(std::min<size_t>(frames, room));
    std::memcpy(c.staging.data() + size_t(c.framesBuffered) * B, data.data(), size_t(take) * B);
    c.framesBuffered += take;
    const double rate = c.mixFormat.nSamplesPerSec;
    c.newestTime = qpc + uint64_t(double(take) * 10000000.0 / rate);
    if (c.framesBuffered < P) return false;
    if (flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR) {
        c.timestamp += uint64_t(c.packetMs) * 10000;
    } else {
        c.timestamp =
            uint64_t(double(qpc) + (double(int64_t(relative) - int64_t(c.framesDelivered))) * 10000000.0 / rate);
        if (!c.haveReference && relative > uint64_t(2 * rate)) {
            c.haveReference = true;
            c.referenceFrames = c.framesDelivered;
            c.referenceTime = c.timestamp;
        }
    }
    c.timestamped = true;
    c.framesDelivered += P;
    timestamp = c.timestamp;
    NotePacketEnd();
    return true;
}

void CWmAudioDevice::NotePacketEnd() {
    CaptureState& c = m_capture;
    const uint64_t after = uint64_t(double(c.framesBuffered - c.framesPerPacket) * 10000000.0 /
                                    std::max<uint32_t>(c.mixFormat.nSamplesPerSec, 1));
    c.packetEndTime = c.newestTime > after ? c.newestTime - after : 0;
}

bool CWmAudioDevice::GetMeasuredCaptureRate(double& rate, double& nominal) {
    if (!m_capture.prepared || !m_capture.timestamped) return false;
    nominal = m_capture.mixFormat.nSamplesPerSec;
    rate = 0;
    if (m_capture.haveReference && m_capture.timestamp > m_capture.referenceTime + 100000000)
        rate = double(m_capture.framesDelivered - m_capture.referenceFrames) * 10000000.0 /
               double(m_capture.timestamp - m_capture.referenceTime);
    return true;
}

// ---- the volume watcher ----

CAudioImplementer::CAudioImplementer(IAudioEndpointSystem& system, void* user, Callback callback,
                                     const AudioSessionGuid* session, const std::string& speakerName)
    : CWmAudioDevice(system), m_user(user), m_callback(callback) {
    std::string error;
    const WAVEFORMATEX* format = nullptr;
    uint32_t latency = 0;
    if (OpenEndpoint(session, speakerName, eRender, error) && PrepareRender(1000, format, latency, error))
        m_ready = true;
    else
        Close();
}

CAudioImplementer::~CAudioImplementer() {
    m_ready = false;
    Close();
    m_user = nullptr;
    m_callback = nullptr;
}

void CAudioImplementer::OnSessionVolumeChanged(float level, int muted) {
    if (m_user != nullptr && m_callback != nullptr) m_callback(m_user, level, muted == 1);
}

bool CAudioDeviceWatcher::Open(const AudioSessionGuid* session, const std::string& speakerName, void* user,
                               CAudioImplementer::Callback callback) {
    m_implementer.reset();
    auto implementer = std::make_unique<CAudioImplementer>(m_system, user, callback, session, speakerName);
    if (!implementer->IsReady()) return false;
    m_implementer = std::move(implementer);
    return true;
}

}  // namespace VoiceEngine

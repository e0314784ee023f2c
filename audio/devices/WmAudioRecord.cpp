#include "audio/devices/WmAudioRecord.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/AudioStageMeter.h"

namespace VoiceEngine {

namespace {
std::atomic<bool> g_microphoneEvent{false};
}  // namespace

void CWmAudio_Record::EnableMicrophoneEvent(bool on) { g_microphoneEvent = on; }

CWmAudio_Record::CWmAudio_Record(IAudioEndpointSystem& system, bool runThread)
    : CWmAudioDevice(system), m_runThread(runThread) {
    if (m_reopenQueue.Init(4)) m_reopenThread.Start([this] { ReopenThread(); });
}

CWmAudio_Record::~CWmAudio_Record() {
    m_closing = true;
    m_reopenQueue.Abort();
    m_reopenThread.Join();
    Stop();
    Close();
}

bool CWmAudio_Record::Init(ILock* lock, const AudioSessionGuid& session, uint32_t frameBytes, int sampleRate,
                           const std::string& microphoneName, bool mixerControl, void* context,
                           MicrophoneFrameCallback callback, SoundEventCallback soundEvents) {
    m_lock = lock;
    m_session = session;
    m_frameBytes = frameBytes;
    m_sampleRate = sampleRate;
    m_microphoneName = microphoneName;
    m_mixerControl = mixerControl;
    m_context = context;
    m_callback = callback;
    m_soundEvents = soundEvents;
    m_muted = false;
    m_inserter.Init(sampleRate, reinterpret_cast<uintptr_t>(context), soundEvents);
    std::string error;
    if (!OpenEndpoint(&session, microphoneName, eCapture, error)) {
        AudioTrace("Could not init audio device [%s]", error.c_str());
        m_inserter.Clear();
        return false;
    }
    GetEndpointName(m_friendlyName);
    if (g_microphoneEvent) m_microphoneEvent.Create("Microphone");
    if (!PrepareCapture(20, 3000, m_mixFormat, error)) {
        AudioTrace("Could not prepare audio capture device [%s-%s]", m_friendlyName.c_str(), error.c_str());
        m_microphoneEvent.Close();
        Close();
        m_inserter.Clear();
        return false;
    }
    if (m_mixFormat->nSamplesPerSec == 11025) {
        AudioTrace("Samplerate of 11025 khz can not be supported [%s]", m_friendlyName.c_str());
        m_microphoneEvent.Close();
        Close();
        m_inserter.Clear();
        return false;
    }
    if (!m_resample.Init(*m_mixFormat, sampleRate)) {
        AudioTrace("Could not prepare resampler unsupported format is configure for capture device [%s]",
                   m_friendlyName.c_str());
        m_microphoneEvent.Close();
        Close();
        m_inserter.Clear();
        return false;
    }
    m_dcBlocker.Init();
    m_initialised = true;
    return true;
}

bool CWmAudio_Record::Start() {
    if (m_mixerControl) SetSessionMute(false);
    if (!StartMicThread()) {
        m_microphoneEvent.Close();
        Close();
        m_inserter.Clear();
        return false;
    }
    return true;
}

void CWmAudio_Record::Stop() {
    if (!m_initialised) return;
    m_initialised = false;
    StopMicThread();
    m_microphoneEvent.Close();
    Close();
    m_inserter.Clear();
    m_resample.Release();
}

void CWmAudio_Record::SetMicLevel(uint16_t level) {
    if (m_mixerControl && m_initialised) SetSessionVolume(float(level) / 65535.0f);
}

bool CWmAudio_Record::GetMicLevel(uint16_t& level) {
    float volume = 0;
    if (!m_mixerControl || !m_initialised || !GetSessionVolume(volume)) return false;
    level = uint16_t(std::lround(volume * 65535.0f));
    return true;
}

void CWmAudio_Record::SetSessionMicMute(bool muted) {
    if (m_mixerControl && m_initialised) SetSessionMute(muted);
}

bool CWmAudio_Record::IsSessionMicMuted() {
    bool muted = false;
    return m_mixerControl && m_initialised && IsSessionMuted(muted) && muted;
}

bool CWmAudio_Record::StartMicThread() {
    StopMicThread();
    if (!StartCapture()) {
        AudioTrace("CWmAudio_Record::StartMicThread - Could not start capture device");
        return false;
    }
    m_stopEvent.Reset();
    if (m_runThread) {
        auto thread = std::make_unique<platform::Thread>();
        if (!thread->Start([this] { CaptureThread(); })) {
            AudioTrace("CWmAudio_Record::StartMicThread - Could not start thread");
            StopCapture();
            return false;
        }
        m_thread = std::move(thread);
    }
    m_running = true;
    return true;
}

void CWmAudio_Record::StopMicThread() {
    if (!m_running && !m_thread) return;
    m_stopEvent.Set();
    StopCapture();
    m_microphoneEvent.Set();
    m_running = false;
    if (m_thread) {
        m_thread->Join();
        m_thread.reset();
    }
    m_microphoneEvent.Close();
}

void CWmAudio_Record::CaptureThread() {
    platform::SetCurrentThreadName("VoiceCapture");
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest);
    // A pass that handed a packet over tries again at once (the endpoint may
    // have delivered more than one); else the thread waits for the endpoint's
    // next frames, at most 5 ms.
    bool handed = false;
    while (!m_stopEvent.IsSet()) {
        if (!handed) WaitForCapture(5);
        handed = RunCapturePass();
    }
}

bool CWmAudio_Record::RunCapturePass() {
    const uint8_t* packet = nullptr;
    uint32_t bytes = 0;
    uint64_t timestamp = 0;
    if (!ReadCapturePacket(packet, bytes, timestamp)) return false;
    if (CAudioStageMeter::Instance().Enabled()) {
        const uint64_t last = GetCapturePacketEndTime();
        const uint64_t now = System().Now100ns();
        CAudioStageMeter::Instance().Note(EAudioStage::CaptureHandover, now > last ? now - last : 0);
    }
    const int16_t* converted = nullptr;
    size_t count = 0;
    if (!m_resample.Convert(packet, bytes, converted, count) || count == 0) return false;
    int16_t* samples = const_cast<int16_t*>(converted);  // the converter's own buffer
    m_dcBlocker.Apply(samples, count);
    bool modified = false;
    if (m_muted) {
        std::fill(samples, samples + count, int16_t(0));
        modified = true;
    }
    if (m_inserter.SoundInsertion(reinterpret_cast<uint8_t*>(samples), count * 2)) modified = true;
    ILock* lock = m_lock;
    while (lock != nullptr && !lock->TryLock()) {
        if (m_stopEvent.IsSet()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (m_context != nullptr && m_callback != nullptr)
        m_callback(m_context, samples, uint32_t(count * 2), uint32_t(timestamp), uint32_t(timestamp >> 32), modified);
    if (lock != nullptr) lock->Unlock();
    return true;
}

void CWmAudio_Record::OnSessionDisconnected(int32_t reason) {
    if (!TraceDisconnect(reason, m_friendlyName)) return;
    if (reason == DisconnectReasonFormatChanged) m_reopenQueue.Put(0);
}

void CWmAudio_Record::ReopenThread() {
    int32_t item = 0;
    while (m_reopenQueue.Get(item, platform::kInfinite) == Tav::CBlockingQueue<int32_t>::kDone) {
        if (item != 0) continue;
        const bool wasRunning = m_running;
        ILock* lock = m_lock;
        if (!WaitForOwnerLock(lock, m_closing)) return;
        Stop();
        Init(m_lock, m_session, m_frameBytes, m_sampleRate, m_microphoneName, m_mixerControl, m_context, m_callback,
             m_soundEvents);
        if (wasRunning) Start();
        if (lock != nullptr) lock->Unlock();
    }
}

}  // namespace VoiceEngine

#include "audio/devices/WmAudioPlay.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/AudioStageMeter.h"

namespace VoiceEngine {

CWmAudio_Play::CWmAudio_Play(IAudioEndpointSystem& system) : CWmAudioDevice(system) {
    if (m_reopenQueue.Init(4)) m_reopenThread.Start([this] { ReopenThread(); });
}

CWmAudio_Play::~CWmAudio_Play() {
    m_closing = true;
    m_reopenQueue.Abort();
    m_reopenThread.Join();
    Close();
}

bool CWmAudio_Play::PrepareAfterOpen(const char* context) {
    (void)context;
    m_deviceRate = m_mixFormat->nSamplesPerSec;
    m_deviceBytesPerEngineByte = double(m_mixFormat->nAvgBytesPerSec) / (double(m_sampleRate) * 2.0);
    m_deviceFramesPerEngineByte = m_deviceRate / (double(m_sampleRate) * 2.0);
    return true;
}

bool CWmAudio_Play::Init(ILock* lock, IConferencePlayoutMix* conferencer, const AudioSessionGuid& session, int, int,
                         int sampleRate, int bufferMs, int, const std::string& speakerName) {
    m_lock = lock;
    m_session = session;
    std::string error;
    if (!OpenEndpoint(&session, speakerName, eRender, error)) {
        AudioTrace("CWmAudio_Play::Init - Could not initialize device [%s-%s]", speakerName.c_str(), error.c_str());
        return false;
    }
    GetEndpointName(m_friendlyName);
    if (!PrepareRender(uint32_t(bufferMs), m_mixFormat, m_latencyMs, error)) {
        Close();
        AudioTrace("CWmAudio_Play::Play_prepare for [%s] failed, reason [%s]", m_friendlyName.c_str(), error.c_str());
        return false;
    }
    if (!m_resample.Init(*m_mixFormat, sampleRate)) {
        Close();
        return false;
    }
    if (!m_speaker.Init(conferencer, this, &CWmAudio_Play::OnWrite, sampleRate, bufferMs, 20, 80)) {
        m_resample.Release();
        Close();
        return false;
    }
    m_started = true;
    m_writeCount = 0;
    m_sampleRate = sampleRate;
    m_bufferMs = bufferMs;
    return PrepareAfterOpen("Init");
}

bool CWmAudio_Play::ChangeDevice(const std::string& name) {
    m_started = false;
    StopRender();
    Close();
    m_resample.Release();
    m_speaker.Reset();
    std::string error;
    if (!OpenEndpoint(&m_session, name, eRender, error)) {
        AudioTrace("CWmAudio_Play::Init (Change device) - Could not initialize device [%s]", error.c_str());
        Close();
        return false;
    }
    GetEndpointName(m_friendlyName);
    if (!PrepareRender(uint32_t(m_bufferMs), m_mixFormat, m_latencyMs, error)) {
        Close();
        AudioTrace("CWmAudio_Play::Play_prepare (Change device) for [%s] failed, reason [%s]", m_friendlyName.c_str(),
                   error.c_str());
        return false;
    }
    if (!m_resample.Init(*m_mixFormat, m_sampleRate)) {
        Close();
        return false;
    }
    PrepareAfterOpen("ChangeDevice");
    if (!StartRender()) {
        Close();
        AudioTrace("CWmAudio_Play::Play_start (Change device) for [%s] failed", m_friendlyName.c_str());
        return false;
    }
    m_started = true;
    return true;
}

void CWmAudio_Play::Stop() {
    StopRender();
    Close();
    m_speaker.Release();
    m_resample.Release();
    m_writeCount = 0;
    m_deviceRate = 0;
    m_started = false;
}

int32_t CWmAudio_Play::GetBufferedBytes() {
    if (m_deviceBytesPerEngineByte <= 0) return 0;
    return int32_t(std::ceil(double(GetPendingRenderBytes()) / m_deviceBytesPerEngineByte));
}

void CWmAudio_Play::WriteFrame(const int16_t* samples, int32_t bytes) { m_speaker.WriteFrame(samples, bytes); }

void CWmAudio_Play::OnWrite(void* user, const int16_t* samples, int32_t bytes, int32_t& accepted, bool& underrun) {
    auto* self = static_cast<CWmAudio_Play*>(user);
    accepted = 0;
    underrun = false;
    if (!self->m_started) return;
    const uint8_t* out = nullptr;
    size_t outBytes = 0;
    if (!self->m_resample.Process(self->m_deviceRate, samples, size_t(bytes / 2), out, outBytes)) return;
    uint32_t taken = 0;
    self->WriteRender(out, uint32_t(outBytes), taken, underrun);
    if (CAudioStageMeter::Instance().Enabled()) self->NoteSpeakerFigures();
    if (++self->m_writeCount == 2) self->StartRender();
    if (taken == outBytes) {
        accepted = bytes;
    } else {
        const double missing = (double(taken) - double(outBytes)) / self->m_deviceBytesPerEngineByte;
        accepted = (bytes + int32_t(std::floor(missing)) + 1) & ~1;
        AudioTrace("Playout difference org=%u playedout=%u", unsigned(bytes), unsigned(accepted));
    }
}

void CWmAudio_Play::NoteSpeakerFigures() {
    const uint64_t rate = m_mixFormat->nAvgBytesPerSec;
    if (rate == 0) return;
    CAudioStageMeter& meter = CAudioStageMeter::Instance();
    meter.NoteJitterOut(System().Now100ns());
    meter.Note(EAudioStage::SpeakerBuffer, uint64_t(GetPendingRenderBytes()) * 10000000 / rate);
    meter.Note(EAudioStage::SpeakerQueue, uint64_t(GetQueuedRenderBytes()) * 10000000 / rate);
}

uint32_t CWmAudio_Play::GetLastSpeakerPlayOutPosition(uint64_t time) {
    if (time == 0) time = System().Now100ns();
    uint64_t position = 0;
    EstimateRenderPosition(position, time);
    if (m_deviceFramesPerEngineByte <= 0) return 0;
    uint32_t bytes = uint32_t(double(position) / m_deviceFramesPerEngineByte);
    return (bytes + 1) & ~1u;
}

void CWmAudio_Play::OnSessionDisconnected(int32_t reason) {
    if (!TraceDisconnect(reason, m_friendlyName)) return;
    if (reason == DisconnectReasonFormatChanged) {
        ReopenItem item;
        std::strncpy(item.name, WaveNameOf(m_friendlyName).c_str(), 31);
        m_reopenQueue.Put(item);
    }
}

void CWmAudio_Play::ReopenThread() {
    ReopenItem item;
    while (m_reopenQueue.Get(item, platform::kInfinite) == Tav::CBlockingQueue<ReopenItem>::kDone) {
        if (item.code != 0) continue;
        ILock* lock = m_lock;
        if (!WaitForOwnerLock(lock, m_closing)) return;
        ChangeDevice(item.name);
        if (lock != nullptr) lock->Unlock();
    }
}

}  // namespace VoiceEngine

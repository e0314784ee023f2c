#include "audio/engine/VoiceEngine.h"

#include <new>

#include "audio/engine/VoipTransport.h"

namespace VoiceEngine {

CVoiceEngine::CVoiceEngine() : m_transport(new (std::nothrow) CVoipTransport()) {}

CVoiceEngine::CVoiceEngine(IAudioEndpointSystem& system, IMultimediaTimer& timer, bool runThreads,
                           EAudioDeviceFamily family)
    : m_transport(new (std::nothrow) CVoipTransport(system, timer, runThreads, family)) {}

CVoiceEngine::CVoiceEngine(EAudioDeviceFamily family, IMultimediaTimer& timer, bool runThreads)
    : m_transport(new (std::nothrow) CVoipTransport(GetDefaultAudioSystem(), timer, runThreads, family)) {}

CVoiceEngine::~CVoiceEngine() = default;

bool CVoiceEngine::Init(platform::RecursiveMutex* lock, const AudioSessionGuid* session, const char* configuration,
                        uint32_t headerRoom, int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                        VoiceEventCallback eventCallback, VoiceFrameCallback frameCallback, bool mixerControl) {
    if (!m_transport) return false;
    if (configuration != nullptr) m_transport->SupplyConfiguration(configuration);
    m_mixerControl = mixerControl;
    m_mixerDevice = speaker;
    const bool ok = m_transport->Init(lock, session, headerRoom, overheadBase, microphone, speaker, context,
                                      frameCallback, nullptr, eventCallback, mixerControl);
    if (ok && m_mixerControl) AcquireWaveOutMixer(m_mixerDevice);
    return ok;
}

bool CVoiceEngine::InitConference(platform::RecursiveMutex* lock, const char* configuration, uint32_t headerRoom,
                                  int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                                  VoiceEventCallback eventCallback, ConferenceFrameCallback frameCallback,
                                  bool mixerControl) {
    if (!m_transport) return false;
    m_mixerControl = mixerControl;
    m_mixerDevice = speaker;
    const bool ok = m_transport->InitConference(lock, configuration, headerRoom, overheadBase, microphone, speaker,
                                                context, frameCallback, eventCallback, mixerControl);
    if (ok && m_mixerControl) AcquireWaveOutMixer(m_mixerDevice);
    return ok;
}

bool CVoiceEngine::Start(int32_t codec, void* sendContext) {
    if (!m_transport) return false;
    // The start opens a new speaker, which begins unmuted: the mute is read
    // before it and set again after it.
    const bool muted = m_transport->IsSpeakerMuted();
    const bool ok = m_transport->Start(codec, sendContext);
    if (!ok && m_mixerControl) ReleaseWaveOutMixer(m_mixerDevice);
    if (muted) m_transport->SetSpeakerMute(true);
    return ok;
}

void CVoiceEngine::Stop() {
    if (!m_transport) return;
    m_transport->Stop();
    if (m_mixerControl) ReleaseWaveOutMixer(m_mixerDevice);
}

bool CVoiceEngine::IsInitialized() const { return m_transport ? m_transport->IsInitialized() : true; }
bool CVoiceEngine::IsRunning() const { return m_transport && m_transport->IsRunning(); }

bool CVoiceEngine::ChangeDevice(int32_t microphone, int32_t speaker) {
    if (!m_transport) return false;
    if (m_mixerControl) ReleaseWaveOutMixer(m_mixerDevice);
    const bool ok = m_transport->ChangeDevice(microphone, speaker);
    if (m_mixerControl) {
        if (ok) m_mixerDevice = speaker;
        AcquireWaveOutMixer(m_mixerDevice);
    }
    return ok;
}

bool CVoiceEngine::ChangeCodec(int32_t codec) { return m_transport && m_transport->ChangeCodec(codec); }

void CVoiceEngine::WriteFrame(const uint8_t* payload, uint32_t size, uint16_t sequence) {
    if (m_transport) m_transport->WriteFrame(payload, size, sequence);
}

bool CVoiceEngine::AddConferenceParticipant(void* context, int32_t codec, int32_t& handle) {
    return m_transport && m_transport->AddConferenceParticipant(context, codec, handle);
}

void CVoiceEngine::StartConferenceParticipant(int32_t handle) {
    if (m_transport) m_transport->StartConferenceParticipant(handle);
}

void CVoiceEngine::RemoveConferenceParticipant(int32_t handle, void** context) {
    if (m_transport) m_transport->RemoveConferenceParticipant(handle, context);
}

void CVoiceEngine::WriteConferenceFrame(int32_t handle, const uint8_t* payload, uint32_t size, uint16_t sequence) {
    if (m_transport) m_transport->WriteConferenceFrame(handle, payload, size, sequence);
}

bool CVoiceEngine::ChangeConferenceParticipantCodec(int32_t handle, int32_t codec) {
    return m_transport && m_transport->ChangeConferenceParticipantCodec(handle, codec);
}

void CVoiceEngine::GetConferenceParticipantStatistics(int32_t handle, CConferenceParticipantStatistics& record) {
    if (m_transport)
        m_transport->GetConferenceParticipantStatistics(handle, record);
    else
        record = CConferenceParticipantStatistics{};
}

void CVoiceEngine::GetCallStatistics(CVoiceCallStatistics& record) {
    if (m_transport) m_transport->GetCallStatistics(record);
}

void CVoiceEngine::ResetStatistics() {
    if (m_transport) m_transport->ResetStatistics();
}

void CVoiceEngine::GetLevels(float& level1, float& level2, float& level3, float& level4) {
    if (m_transport) {
        m_transport->GetLevels(level1, level2, level3, level4);
        return;
    }
    level1 = level2 = level3 = level4 = 0.0f;
}

void CVoiceEngine::Hold() {
    if (m_transport) m_transport->Hold();
}
void CVoiceEngine::Resume() {
    if (m_transport) m_transport->Resume();
}
void CVoiceEngine::SetMicMute(bool muted) {
    if (m_transport) m_transport->SetMicMute(muted);
}
bool CVoiceEngine::IsMicMuted() { return m_transport && m_transport->IsMicMuted(); }
void CVoiceEngine::SetSpeakerMute(bool muted) {
    if (m_transport) m_transport->SetSpeakerMute(muted);
}
bool CVoiceEngine::IsSpeakerMuted() { return m_transport && m_transport->IsSpeakerMuted(); }

bool CVoiceEngine::InsertSound(const uint8_t* pcm, uint32_t bytes, uint32_t sampleRate, bool loop, int32_t id) {
    return m_transport && m_transport->InsertSound(pcm, bytes, sampleRate, loop, id);
}
bool CVoiceEngine::InsertSoundWithFormat(const uint8_t* pcm, uint32_t bytes, const WAVEFORMATEX* format, bool loop,
                                         int32_t id) {
    return m_transport && m_transport->InsertSoundWithFormat(pcm, bytes, format, loop, id);
}
void CVoiceEngine::StopSound() {
    if (m_transport) m_transport->StopSound();
}
bool CVoiceEngine::InsertDtmfTone(char digit, int32_t id) {
    return m_transport && m_transport->InsertDtmfTone(digit, id);
}

void CVoiceEngine::EnableReceiveProcessing(bool on) {
    if (m_transport) m_transport->EnableReceiveProcessing(on);
}
bool CVoiceEngine::IsReceiveProcessingEnabled() { return m_transport && m_transport->IsReceiveProcessingEnabled(); }
void CVoiceEngine::EnableEchoProcessing(bool on) {
    if (m_transport) m_transport->EnableEchoProcessing(on);
}
bool CVoiceEngine::IsEchoProcessingEnabled() { return m_transport && m_transport->IsEchoProcessingEnabled(); }
void CVoiceEngine::SetEchoOption1(bool on) {
    if (m_transport) m_transport->SetEchoOption1(on);
}
bool CVoiceEngine::GetEchoOption1() { return m_transport && m_transport->GetEchoOption1(); }
void CVoiceEngine::SetEchoOption2(bool on) {
    if (m_transport) m_transport->SetEchoOption2(on);
}
bool CVoiceEngine::GetEchoOption2() { return m_transport && m_transport->GetEchoOption2(); }
void CVoiceEngine::GetEchoFilter(float* buffer, int maximum, int& count) {
    if (m_transport) m_transport->GetEchoFilter(buffer, maximum, count);
}

bool CVoiceEngine::StartPlayoutRecording(const std::string& fileName) {
    return m_transport && m_transport->StartPlayoutRecording(fileName);
}
void CVoiceEngine::StopPlayoutRecording() {
    if (m_transport) m_transport->StopPlayoutRecording();
}
bool CVoiceEngine::StartCallRecording(const std::string& fileName) {
    return m_transport && m_transport->StartCallRecording(fileName);
}
void CVoiceEngine::StopCallRecording() {
    if (m_transport) m_transport->StopCallRecording();
}
void CVoiceEngine::SetPlayoutDebugRecording(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetPlayoutDebugRecording(on, fileName);
}
void CVoiceEngine::SetEchoDebugRecording1(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetEchoDebugRecording(1, on, fileName);
}
void CVoiceEngine::SetEchoDebugRecording2(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetEchoDebugRecording(2, on, fileName);
}
void CVoiceEngine::SetEchoDebugRecording3(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetEchoDebugRecording(3, on, fileName);
}
void CVoiceEngine::SetEchoDebugRecording4(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetEchoDebugRecording(4, on, fileName);
}
void CVoiceEngine::SetVadDebugRecording1(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetVadDebugRecording(1, on, fileName);
}
void CVoiceEngine::SetVadDebugRecording2(bool on, const std::string& fileName) {
    if (m_transport) m_transport->SetVadDebugRecording(2, on, fileName);
}

std::string CVoiceEngine::GetConfiguration() { return m_transport ? m_transport->GetConfiguration() : std::string(); }
void CVoiceEngine::SupplyConfiguration(const char* text) {
    if (m_transport) m_transport->SupplyConfiguration(text);
}

void CVoiceEngine::GetVersion(int& high, int& low) {
    high = CDeviceSettings::kVersionHigh;
    low = CDeviceSettings::kVersionLow;
}

}  // namespace VoiceEngine

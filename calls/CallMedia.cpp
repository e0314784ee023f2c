// The media side of a call: its voice engine and the engine's stored device
// configuration, audio start and stop, the codec offer and choice, frames to
// and from the router or a Zup RTP session, DTMF, device changes, and the
// local tones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <fstream>

#include "calls/Call.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "p2p/RtpHeader.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "protocol/crypto/SignalingEncryption.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::LogTrace::CTraceSuspendScope;

namespace {

std::atomic<bool> g_echoDebugRecording{false};

constexpr const char* kConfigurationFile = "/VoiceEngine.xml";
constexpr const char* kConfigurationError = "SupplyConfiguration error";

bool IsAcceptedCodec(int32_t codec, int32_t mhz) {
    switch (codec) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 10:
        case 18:
            return true;
        case 7:
            return mhz > 700;
        default:
            return false;
    }
}

}  // namespace

int32_t CCall::GetCodecPayloadSize(int32_t codec) {
    switch (codec) {
        case 1:
        case 4:
            return 160;
        case 2:
        case 10:
            return 80;
        case 3:
            return 40;
        case 5:
        case 6:
        case 18:
            return 38;
        case 7:
            return 70;
        case 9:
            return 320;
        case 11:
            return 640;
        case 12:
            return 900;
        case 16:
        case 37:
            return 20;
        case 19:
            return 57;
        case 25:
            return 33;
        case 26:
            return 28;
        case 27:
            return 22;
        case 28:
        case 36:
            return 21;
        case 29:
            return 19;
        case 30:
            return 17;
        case 31:
            return 15;
        case 32:
        case 40:
            return 14;
        case 34:
            return 32;
        case 35:
            return 27;
        case 38:
            return 18;
        case 39:
            return 16;
        case 41:
            return 13;
        default:
            return 0;
    }
}

int32_t CCall::ChooseCodecFrom(const TCallMediaRecord& peer, int32_t processorMhz) {
    const uint32_t count = std::min<uint32_t>(peer.CodecCount, static_cast<uint32_t>(peer.Codecs.size()));
    for (uint32_t i = 0; i < count; ++i)
        if (IsAcceptedCodec(peer.Codecs[i], processorMhz)) return peer.Codecs[i];
    return count > 0 ? peer.Codecs[count - 1] : 0;
}

int32_t CCall::ChooseCodec(const TCallMediaRecord& peer) {
    const int32_t mhz = Services().m_pEnvironment != nullptr ? Services().m_pEnvironment->GetProcessorSpeedMhz() : -1;
    return ChooseCodecFrom(peer, mhz);
}

void CCall::BuildLocalMediaInfo(TCallMediaRecord& record) {
    std::array<int32_t, 5> codecs{};
    uint32_t count = 0;
    auto add = [&](std::initializer_list<int32_t> list) {
        for (int32_t codec : list) codecs[count++] = codec;
    };
    if (IsPstnType()) {
        const int32_t preference = Services().m_pKernel != nullptr ? Services().m_pKernel->GetMediaPreference() : 0;
        if (preference == 1)
            add({16, 18, 2, 1});
        else
            add({1, 2, 16, 18});
    } else if (m_iOtherPartyType == 3) {
        add({1, 2});
    } else {
        const int32_t mhz =
            Services().m_pEnvironment != nullptr ? Services().m_pEnvironment->GetProcessorSpeedMhz() : -1;
        if (mhz > 700)
            add({7, 6, 10, 2, 1});
        else
            add({6, 10, 2, 1});
    }
    record.CodecCount = count;
    record.Codecs = codecs;
    record.Flags[1] = true;
    record.Flags[2] = true;
    record.Flags[3] = true;
    record.Flags[4] = false;
}

// ---------------------------------------------------------------- the engine

std::string CCall::ReadVoiceEngineConfiguration() {
    ICallEnvironment* env = Services().m_pEnvironment;
    std::string folder;
    if (env == nullptr || !env->GetAppDataFolder(folder)) return std::string();
    const std::string path = folder + kConfigurationFile;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno;
        if (error != ENOENT) {
            std::string reason = std::strerror(error);
            if (reason.size() > 1024) reason.resize(1024);
            env->SendErrorReport(kConfigurationError,
                                 platform::text::Format("Unable to open file\r\n%s", reason.c_str()));
        }
        return std::string();
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size >= static_cast<std::streamoff>(kConfigurationLimit)) {
        env->SendErrorReport(kConfigurationError,
                             platform::text::Format("file is too large = %d", static_cast<int>(size)));
        return std::string();
    }
    file.seekg(0, std::ios::beg);
    std::string text;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line;
        text += "\r\n";
    }
    if (file.bad()) {
        env->SendErrorReport(kConfigurationError, "Exception caugth");
        return std::string();
    }
    return text;
}

void CCall::SaveVoiceEngineConfiguration() {
    ICallEnvironment* env = Services().m_pEnvironment;
    if (!m_pVoiceEngine || env == nullptr) return;
    const std::string text = m_pVoiceEngine->GetConfiguration();
    std::string folder;
    if (text.empty() || !env->GetAppDataFolder(folder)) return;
    const std::string path = folder + kConfigurationFile;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

bool CCall::InitVoiceEngine() {
    ICallEnvironment* env = Services().m_pEnvironment;
    if (env == nullptr) return false;
    m_iSpeaker = env->ResolveDeviceId(m_csSpeaker, 2);
    m_csSpeaker = env->GetDeviceName(m_iSpeaker, 2);
    m_iMicrophone = env->ResolveDeviceId(m_csMicrophone, 1);
    m_csMicrophone = env->GetDeviceName(m_iMicrophone, 1);
    m_pVoiceEngine = env->CreateVoiceEngine();
    if (!m_pVoiceEngine) return false;
    m_csEngineConfiguration = ReadVoiceEngineConfiguration();
    IVoiceEngine::TInit init;
    init.m_pApplicationLock = TAV_FRAMEWORK_MUTEX;
    init.m_csSessionGuid = kAudioSessionGuid;
    init.m_csConfiguration = m_csEngineConfiguration;
    init.m_uiHeaderRoom = kHeaderRoom;
    init.m_uiJitterBase = 0;
    init.m_iMicrophone = m_iMicrophone;
    init.m_iSpeaker = m_iSpeaker;
    init.m_pContext = this;
    init.m_pfnEvent = &CCall::OnVoiceEngineEvent;
    init.m_pfnFrame = &CCall::OnEncodedFrame;
    init.m_bMixerControl = m_bMixerControl;
    if (!m_pVoiceEngine->Init(init)) {
        m_pVoiceEngine.reset();
        return false;
    }
    m_pVoiceEngine->SetSpeakerMute(true);
    ApplyEchoDebugRecording();
    return true;
}

bool CCall::StartAudio() {
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized()) {
        if (!InitVoiceEngine()) return false;
    }
    if (m_pVoiceEngine->IsRunning()) return false;
    return m_pVoiceEngine->Start(m_iCodec, this);
}

void CCall::StopAudio() {
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized()) return;
    SaveVoiceEngineConfiguration();
    m_pVoiceEngine->Stop();
}

void CCall::SetEchoDebugRecording(bool on) { g_echoDebugRecording.store(on); }

void CCall::ApplyEchoDebugRecording() {
    if (!m_pVoiceEngine) return;
    const bool on = g_echoDebugRecording.load();
    m_pVoiceEngine->SetEchoDebugRecording(4, on, "VE_MicSpeaker.wav");
    m_pVoiceEngine->SetEchoDebugRecording(3, on, "VE_ECperform.wav");
    m_pVoiceEngine->SetEchoDebugRecording(1, on, "VE_ECstates.wav");
    m_pVoiceEngine->SetEchoDebugRecording(2, on, "VE_ECdtd.wav");
}

// ------------------------------------------------------------------ frames

void CCall::SendLocalFrame(uint8_t* frame, uint32_t length) {
    if (frame == nullptr || length < kHeaderRoom) return;
    ICallRouter* router = Services().m_pRouter;
    if (router != nullptr && router->GetConnectionMethod() == CCallRouter::methodZup &&
        (m_iCallType == PSTNIn || m_iCallType == PSTNOut)) {
        uint8_t* payload = frame + kHeaderRoom;
        const uint32_t size = length - kHeaderRoom;
        if (m_bP2PEncrypted && m_iMediaMode == 3 && m_pCipher)
            m_pCipher->Encrypt(payload, size, false, m_uiRtpTimestamp);
        if (m_hRtpSession != 0 && Services().m_pRtp != nullptr) Services().m_pRtp->Send(m_hRtpSession, payload, size);
    } else if (router != nullptr) {
        router->SendMediaFrame(GetCallId(), m_usRtpSequence, m_uiRtpTimestamp, frame, length);
    }
    ++m_usRtpSequence;
    m_uiRtpTimestamp += 160;
}

void CCall::PlayRemoteFrame(const uint8_t* payload, uint32_t length, uint16_t sequence) {
    if (!m_pVoiceEngine) return;
    if (m_iParticipant == -1 || m_pConference == nullptr)
        m_pVoiceEngine->WriteFrame(payload, length, sequence);
    else
        m_pConference->OnRemoteData(m_iParticipant, payload, length, sequence);
    RestartTimer(tmDataTimeout);
}

void CCall::OnEncodedFrame(void* context, uint8_t* frame, uint32_t length) {
    CTraceSuspendScope suspend;
    static_cast<CCall*>(context)->PostEventWithData(evtLocalData, frame, length);
}

void CCall::OnVoiceEngineEvent(void* context, int32_t event, int32_t value) {
    CCall* call = static_cast<CCall*>(context);
    Lock lock;
    switch (event) {
        case 1:
            call->m_iLastSoundId = value;
            call->Dispatch(evtPlayComplete, nullptr, nullptr, 0, 0, nullptr);
            break;
        case 3:
            call->m_cLastDtmf = static_cast<char>(value);
            call->Dispatch(evtDtmf, nullptr, nullptr, 0, 0, nullptr);
            break;
        case 5:
            call->m_iLastSoundId = value;
            call->Dispatch(evtPlayCanceled, nullptr, nullptr, 0, 0, nullptr);
            break;
        default:
            break;
    }
}

void CCall::OnRtpData(uintptr_t /*session*/, int32_t /*ignored*/, uint16_t sequence, uint32_t timestamp,
                      uint8_t* payload, uint32_t length) {
    CTraceSuspendScope suspend;
    Lock lock;
    if (m_bP2PEncrypted && m_iMediaMode == 3 && m_pCipher &&
        !m_pCipher->DecryptRtpPayload(payload, length, sequence, timestamp))
        return;
    Dispatch(evtRemoteData, nullptr, payload, length, sequence, nullptr);
}

void CCall::OnRtpClosed() {
    Lock lock;
    m_hRtpSession = 0;
    Dispatch(evtRemoteEnd, nullptr, nullptr, 0, 0, nullptr);
}

// -------------------------------------------------------------------- DTMF

bool CCall::SendDtmf(char digit) {
    Lock lock;
    if (Services().m_pKernel != nullptr && Services().m_pKernel->UseDtmfSignaling()) {
        SendDtmfMessage(std::string(1, digit));
        return false;
    }
    IVoiceEngine* engine = m_pConference != nullptr ? m_pConference->GetEngine() : m_pVoiceEngine.get();
    if (engine == nullptr) return false;
    return engine->InsertDtmfTone(digit, 0);
}

// ----------------------------------------------------------------- devices

void CCall::ChangeAudioDevices(const std::string& microphone, const std::string& speaker) {
    Lock lock;
    ICallEnvironment* env = Services().m_pEnvironment;
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized() || env == nullptr) return;
    const int32_t mic = env->ResolveDeviceId(microphone, 1);
    const int32_t spk = env->ResolveDeviceId(speaker, 2);
    if (mic == -1 || spk == -1) {
        m_iLocalEndCode = 21;
        *Timer(tmCleanupCall) = 8000;
        Dispatch(evtLocalEnd, nullptr, nullptr, 0, 0, nullptr);
        return;
    }
    const std::string micName = env->GetDeviceName(mic, 1);
    const std::string spkName = env->GetDeviceName(spk, 2);
    if (platform::text::EqualsNoCase(micName, m_csMicrophone) && platform::text::EqualsNoCase(spkName, m_csSpeaker))
        return;
    if (!m_pVoiceEngine->ChangeDevice(mic, spk)) return;
    m_csMicrophone = micName;
    m_csSpeaker = spkName;
    m_iMicrophone = mic;
    m_iSpeaker = spk;
    if (m_pConference != nullptr && m_pConference->GetEngine() != nullptr)
        m_pConference->GetEngine()->ChangeDevice(mic, spk);
}

// --------------------------------------------------------------- diagnosis

bool CCall::GetLevels(float& a, float& b, float& c, float& d) {
    Lock lock;
    if (m_pConference != nullptr) return m_pConference->GetLevels(a, b, c, d);
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized()) return false;
    m_pVoiceEngine->GetLevels(a, b, c, d);
    return true;
}

bool CCall::GetCallStatistics(CKernelCallStatistics& statistics) {
    Lock lock;
    if (m_pConference != nullptr) return m_pConference->GetCallStatistics(this, statistics);
    if (!m_pVoiceEngine) return false;
    m_pVoiceEngine->GetCallStatistics(statistics);
    return true;
}

bool CCall::GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) {
    Lock lock;
    if (m_pConference != nullptr) return m_pConference->GetEchoFilter(buffer, maximum, count);
    if (!m_pVoiceEngine) return false;
    m_pVoiceEngine->GetEchoFilter(buffer, maximum, count);
    return true;
}

// ------------------------------------------------------------------- tones

void CCall::PlayLocalSound(int32_t slot, int32_t wave) {
    ICallEnvironment* env = Services().m_pEnvironment;
    if (env == nullptr || slot < 0 || slot >= kSoundSlots) return;
    const TCallWave* sound = env->GetWave(wave);
    if (sound == nullptr) return;
    auto& player = m_apSoundPlayers[static_cast<size_t>(slot)];
    if (!player) player = env->CreateSoundPlayer();
    if (!player) return;
    if (!player->Open(env->ResolveDeviceId(m_csSpeaker, 2), sound->m_usBitsPerSample, sound->m_uiSampleRate,
                      sound->m_bStereo))
        return;
    player->Play(sound->m_abBytes.data(), static_cast<uint32_t>(sound->m_abBytes.size()), 1);
}

void CCall::StopLocalSound(int32_t slot) {
    if (slot < 0 || slot >= kSoundSlots) return;
    if (auto& player = m_apSoundPlayers[static_cast<size_t>(slot)]) player->Stop();
}

void CCall::InsertTone(int32_t wave, bool loop) {
    ICallEnvironment* env = Services().m_pEnvironment;
    if (!m_pVoiceEngine || env == nullptr) return;
    const TCallWave* sound = env->GetWave(wave);
    if (sound == nullptr) return;
    m_pVoiceEngine->InsertSound(sound->m_abBytes.data(), static_cast<uint32_t>(sound->m_abBytes.size()),
                                sound->m_uiSampleRate, loop, 0);
}

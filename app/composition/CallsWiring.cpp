#include "app/composition/CallsWiring.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TalmoVersion.h"
#include "account/MacAddress.h"
#include "audio/engine/VoiceEngine.h"
#include "audio/sounds/AudioDeviceList.h"
#include "audio/sounds/SoundPlayer.h"
#include "audio/sounds/WaveBuffer.h"
#include "calls/Call.h"
#include "calls/CallPorts.h"
#include "calls/CallServices.h"
#include "calls/Click2CallHost.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/core/storage/Files.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "platform/net/Interfaces.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "settings/SystemInfo.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"
#include "zup/Rtp.h"

namespace Talmo::App {

using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

// The calls' voice engine on the program's CVoiceEngine.
class CProgramVoiceEngine final : public IVoiceEngine {
public:
    bool Init(const TInit& init) override {
        return m_engine.Init(Lock(init), Session(init), init.m_csConfiguration.c_str(), init.m_uiHeaderRoom,
                             static_cast<int32_t>(init.m_uiJitterBase), init.m_iMicrophone, init.m_iSpeaker,
                             init.m_pContext, init.m_pfnEvent, init.m_pfnFrame, init.m_bMixerControl);
    }
    bool IsInitialized() override { return m_engine.IsInitialized(); }
    bool IsRunning() override { return m_engine.IsRunning(); }
    bool Start(int32_t codec, void* sendContext) override { return m_engine.Start(codec, sendContext); }
    void Stop() override { m_engine.Stop(); }
    bool ChangeDevice(int32_t microphone, int32_t speaker) override {
        return m_engine.ChangeDevice(microphone, speaker);
    }
    bool ChangeCodec(int32_t codec) override { return m_engine.ChangeCodec(codec); }
    void WriteFrame(const uint8_t* payload, uint32_t length, uint16_t sequence) override {
        m_engine.WriteFrame(payload, length, sequence);
    }
    void GetCallStatistics(CKernelCallStatistics& statistics) override {
        VoiceEngine::CVoiceCallStatistics record{};
        m_engine.GetCallStatistics(record);
        statistics = CKernelCallStatistics{};
        statistics.m_uiPacketsReceived = record.packetsReceived;
        statistics.m_ullBytesReceived = record.bytesReceived;
        statistics.m_uiFramesLost = record.framesLost;
        statistics.m_dLossPercentage = record.lossPercentage;
        statistics.m_uiBitRate = record.receivedKbps;
        statistics.m_uiJitter2 = record.jitterPositiveMs;
        statistics.m_uiJitter = record.jitterMs;
        statistics.m_uiLatePackets = record.latePackets;
        statistics.m_dCompression = record.compressionPercentage;
        statistics.m_dExpansion = record.expansionPercentage;
        statistics.m_uiSilenceInsertions = record.silenceInsertions;
        statistics.m_uiPlayoutDelay = record.playoutDelayMs;
        statistics.m_dDeviceClock = record.measuredClockHz;
        statistics.m_iQuality = record.qualityLevel;
    }
    void GetLevels(float& a, float& b, float& c, float& d) override { m_engine.GetLevels(a, b, c, d); }
    void Hold() override { m_engine.Hold(); }
    void Resume() override { m_engine.Resume(); }
    void SetMicMute(bool mute) override { m_engine.SetMicMute(mute); }
    void SetSpeakerMute(bool mute) override { m_engine.SetSpeakerMute(mute); }
    bool InsertSound(const uint8_t* pcm, uint32_t length, uint32_t sampleRate, bool loop, int32_t id) override {
        return m_engine.InsertSound(pcm, length, sampleRate, loop, id);
    }
    void StopSound() override { m_engine.StopSound(); }
    bool InsertDtmfTone(char digit, int32_t id) override { return m_engine.InsertDtmfTone(digit, id); }
    void EnableReceiveProcessing(bool on) override { m_engine.EnableReceiveProcessing(on); }
    void GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) override {
        int filled = 0;
        m_engine.GetEchoFilter(buffer, static_cast<int>(maximum), filled);
        count = filled > 0 ? static_cast<uint32_t>(filled) : 0;
    }
    void SetEchoDebugRecording(int32_t which, bool on, const std::string& file) override {
        switch (which) {
            case 1:
                m_engine.SetEchoDebugRecording1(on, file);
                break;
            case 2:
                m_engine.SetEchoDebugRecording2(on, file);
                break;
            case 3:
                m_engine.SetEchoDebugRecording3(on, file);
                break;
            case 4:
                m_engine.SetEchoDebugRecording4(on, file);
                break;
            default:
                break;
        }
    }
    std::string GetConfiguration() override { return m_engine.GetConfiguration(); }

    bool InitConference(const TInit& init, ConferenceFrameCallback frame) override {
        return m_engine.InitConference(Lock(init), init.m_csConfiguration.c_str(), init.m_uiHeaderRoom,
                                       static_cast<int32_t>(init.m_uiJitterBase), init.m_iMicrophone, init.m_iSpeaker,
                                       init.m_pContext, init.m_pfnEvent, frame, init.m_bMixerControl);
    }
    bool AddConferenceParticipant(void* context, int32_t codec, int32_t& participant) override {
        return m_engine.AddConferenceParticipant(context, codec, participant);
    }
    void StartConferenceParticipant(int32_t participant) override { m_engine.StartConferenceParticipant(participant); }
    void RemoveConferenceParticipant(int32_t participant) override {
        void* context = nullptr;
        m_engine.RemoveConferenceParticipant(participant, &context);
    }
    void WriteConferenceFrame(int32_t participant, const uint8_t* payload, uint32_t length,
                              uint16_t sequence) override {
        m_engine.WriteConferenceFrame(participant, payload, length, sequence);
    }

private:
    // The calls hand over the framework's lock, which the engine's threads take.
    static platform::RecursiveMutex* Lock(const TInit& init) {
        return static_cast<platform::RecursiveMutex*>(init.m_pApplicationLock);
    }
    // Every call's audio is the one call-audio session.
    static const VoiceEngine::AudioSessionGuid* Session(const TInit& init) {
        return init.m_csSessionGuid == CCall::kAudioSessionGuid ? &VoiceEngine::kCallAudioSessionGuid : nullptr;
    }

    VoiceEngine::CVoiceEngine m_engine;
};

// A call's local tones on the sounds library's player.
class CCallSoundPlayer final : public ICallSoundPlayer {
public:
    bool Open(int32_t device, uint16_t bitsPerSample, uint32_t sampleRate, bool stereo) override {
        return m_player.Open(device, std::string(), stereo, sampleRate, bitsPerSample);
    }
    // The player keeps its own copy of the sound: a call may still play its
    // end tone while the program ends and the kernel's sounds are freed.
    bool Play(const uint8_t* bytes, uint32_t length, uint32_t count) override {
        m_player.Stop();
        m_bytes.assign(bytes, bytes + length);
        return m_player.Play(m_bytes.data(), length, count);
    }
    void Stop() override { m_player.Stop(); }

private:
    // Declared before the player: the player's thread has stopped before the
    // bytes go.
    std::vector<uint8_t> m_bytes;
    CSoundPlayer m_player;
};

// The kernel's sounds are the program's own wave resources.
class CResourceSounds final : public IKernelSoundSource {
public:
    bool LoadWave(int32_t resource, CWaveBuffer& wave) override {
        return resource > 0 && resource <= 0xFFFF && wave.LoadFromResource(static_cast<uint16_t>(resource));
    }
};

}  // namespace

// The RTP sessions of the calls on the Zup transport's RTP service. Each
// session has a receiver of its own that hands the transport's reports to
// its call; the transport calls it with the framework lock held, and so do
// the calls when they start, feed or cancel a session.
class CCallsWiring::CZupRtp final : public ICallRtp {
public:
    ~CZupRtp() {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        for (auto& [handle, session] : m_sessions)
            if (session->m_session != nullptr) session->m_session->Cancel();
        m_sessions.clear();
    }

    uintptr_t SessionStart(const sockaddr_in& address, int32_t payloadType, uint32_t clock, uint32_t payloadSize,
                           CCall* receiver, std::string& error) override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        char text[INET_ADDRSTRLEN] = {};
        if (receiver == nullptr || inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
            error = "no usable media address";
            return 0;
        }
        auto session = std::make_unique<CSession>(*this, receiver);
        if (!Zup::Rtp::CRtp::GetInstance().SessionStart(0, text, ntohs(address.sin_port), payloadType, clock,
                                                        payloadSize, session.get(), session->m_session, error) ||
            session->m_session == nullptr)
            return 0;
        const auto handle = reinterpret_cast<uintptr_t>(session.get());
        m_sessions[handle] = std::move(session);
        return handle;
    }
    bool Send(uintptr_t handle, const uint8_t* payload, uint32_t length) override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        const auto found = m_sessions.find(handle);
        return found != m_sessions.end() && found->second->m_session != nullptr &&
               found->second->m_session->Send(payload, length);
    }
    void Cancel(uintptr_t handle) override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        const auto found = m_sessions.find(handle);
        if (found == m_sessions.end()) return;
        // No report follows the transport's cancel.
        if (found->second->m_session != nullptr) found->second->m_session->Cancel();
        m_sessions.erase(found);
    }

private:
    class CSession final : public Zup::Rtp::IRtp {
    public:
        CSession(CZupRtp& owner, CCall* call) : m_owner(owner), m_call(call) {}
        void OnRtpData(void*, uint32_t value, uint16_t sequence, uint32_t timestamp, const uint8_t* payload,
                       uint32_t length) override {
            // The call deciphers in place: a copy of the transport's bytes.
            m_payload.assign(payload, payload + length);
            m_call->OnRtpData(reinterpret_cast<uintptr_t>(this), static_cast<int32_t>(value), sequence, timestamp,
                              m_payload.data(), length);
        }
        void OnRtpClosed(void*, uint32_t, uint32_t, uint32_t) override {
            // The transport's handle is gone with this report; the call
            // forgets the session and ends.
            m_session = nullptr;
            CCall* call = m_call;
            m_owner.Forget(reinterpret_cast<uintptr_t>(this));  // deletes this
            call->OnRtpClosed();
        }

        Zup::Rtp::Session::CRtpSession* m_session = nullptr;

    private:
        CZupRtp& m_owner;
        CCall* m_call;
        std::vector<uint8_t> m_payload;
    };

    void Forget(uintptr_t handle) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        m_sessions.erase(handle);
    }

    std::map<uintptr_t, std::unique_ptr<CSession>> m_sessions;
};

// The application's side of the calls: devices by name, the program's sounds
// and its sound players (the sounds library), the settings folder, reports
// to the log.
class CCallsWiring::CEnvironment final : public ICallEnvironment {
public:
    int32_t GetProcessorSpeedMhz() override { return settings::CSystemInfo::GetCpuMhz(); }
    // Options' "AutoPhonebook": a telephone number called may become a contact.
    bool IsAutoPhonebookEnabled() override { return ui::shell::IsAutoPhonebookEnabled(); }
    void IncrementStatistic(const char*) override {}
    bool GetAppDataFolder(std::string& folder) override {
        folder = Tav::Ng::Storage::GetUserStateDirectory();
        if (folder.empty()) return false;
        Tav::Ng::Storage::CreateDirectory(folder);
        return true;
    }
    void SendErrorReport(const std::string& title, const std::string&) override {
        CLogTraceFacade::GetInstance().LogFormat("Calls - error report \"%s\"", title.c_str());
    }
    int32_t ResolveDeviceId(const std::string& name, int32_t kind) override {
        return CAudioDevice::ResolveDeviceId(kind, name);
    }
    std::string GetDeviceName(int32_t id, int32_t kind) override { return CAudioDevice::GetDeviceName(kind, id); }
    // The kernel's copy of the sound in the calls' form, made once per sound;
    // the calls ask with the framework lock held.
    const TCallWave* GetWave(int32_t id) override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        if (const auto made = m_waves.find(id); made != m_waves.end()) return &made->second;
        const CWaveBuffer* sound = CKernel::GetInstance().GetSound(id);
        if (sound == nullptr) return nullptr;
        TCallWave& wave = m_waves[id];
        wave.m_abBytes.assign(sound->GetData(), sound->GetData() + sound->GetSize());
        wave.m_usBitsPerSample = sound->GetBitsPerSample();
        wave.m_uiSampleRate = sound->GetSamplesPerSec();
        wave.m_bStereo = sound->IsStereo();
        return &wave;
    }
    std::unique_ptr<ICallSoundPlayer> CreateSoundPlayer() override { return std::make_unique<CCallSoundPlayer>(); }
    std::unique_ptr<IVoiceEngine> CreateVoiceEngine() override { return std::make_unique<CProgramVoiceEngine>(); }

private:
    std::map<int32_t, TCallWave> m_waves;
};

namespace {

bool ReadMacAddress(std::array<uint8_t, 6>& address) {
    return account::CMacAddress::GetInstance().Get(address.data(), address.size());
}

CKernelCallPort::TSettings KernelPortSettings() {
    CKernelCallPort::TSettings settings;
    settings.m_productVersion = [](uint32_t& major, uint32_t& minor, uint32_t& build) {
        major = TALMO_VERSION_MAJOR;
        minor = TALMO_VERSION_MINOR;
        build = TALMO_VERSION_PATCH;
        return true;
    };
    // A numeric switch of the command line ("-name=value").
    settings.m_switch = [](const std::string& name, uint32_t& value) {
        std::string text;
        if (!ui::shell::GetCommandLineSwitchValue(name, text) || text.empty()) return false;
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
        if (*end != '\0' || parsed > 0xFFFFFFFFul) return false;
        value = static_cast<uint32_t>(parsed);
        return true;
    };
    settings.m_macAddress = ReadMacAddress;
    settings.m_macAddressText = [] { return account::CMacAddress::GetInstance().GetString('-'); };
    // The address a peer sends a call's media to when the service told no
    // public one: the computer's own; loopback, where a peer on this
    // computer still reaches it, when it has no other.
    settings.m_localIpAddress = [] {
        uint32_t address = 0;
        return platform::net::ReadLocalIpAddress(address) ? address : htonl(INADDR_LOOPBACK);
    };
    return settings;
}

// The click-to-calls' facts. Their texts and those of the call records stay
// the calls' own: the shell's string table is not filled yet.
calls::CClick2CallProgramHost::TShellFacts Click2CallFacts() {
    calls::CClick2CallProgramHost::TShellFacts facts;
    facts.m_productVersion = [](int32_t& major, int32_t& minor, int32_t& build) {
        major = TALMO_VERSION_MAJOR;
        minor = TALMO_VERSION_MINOR;
        build = TALMO_VERSION_PATCH;
        return true;
    };
    facts.m_macAddress = ReadMacAddress;
    facts.m_autoPhonebook = [] { return ui::shell::IsAutoPhonebookEnabled(); };
    return facts;
}

}  // namespace

// The calls' ports and services, in start-up order; they go in reverse.
struct CCallsWiring::CInstalled {
    // The kernel's sounds, each loaded when a call or the main window first
    // asks for it.
    CResourceSounds sounds;
    Tav::Ng::Startup::CSeamGuard<IKernelSoundSource*> soundSource{
        [](IKernelSoundSource* source) { return CKernel::GetInstance().SetSoundSource(source); }, &sounds};
    CKernelCallPort kernel{CKernel::GetInstance(), CCallRouter::GetInstance(), KernelPortSettings()};
    CRouterCallPort router{CCallRouter::GetInstance()};
    CEnvironment environment;
    CZupRtp rtp;
    Tav::Ng::Startup::CSeamGuard<CCallServices> services{&CCallServices::Set, Services()};
    Tav::Ng::Startup::CSeamGuard<CKernel::TPublicAddressSink> publicAddresses{&CKernel::SetPublicAddressSink,
                                                                              &CRouterCallPort::OnPublicAddressResult};
    Tav::Ng::Startup::CSeamGuard<calls::CClick2CallProgramHost::TShellFacts> click2CallFacts{
        [](calls::CClick2CallProgramHost::TShellFacts facts) {
            return calls::GetClick2CallProgramHost().SetShellFacts(std::move(facts));
        },
        Click2CallFacts()};

    CCallServices Services() {
        CCallServices services;
        services.m_pKernel = &kernel;
        services.m_pRouter = &router;
        services.m_pEnvironment = &environment;
        services.m_pRtp = &rtp;
        return services;
    }
};

CCallsWiring::CCallsWiring() : m_installed(std::make_unique<CInstalled>()) {}

CCallsWiring::~CCallsWiring() = default;

}  // namespace Talmo::App

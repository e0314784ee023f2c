#include "app/composition/CallsWiring.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "TalmoVersion.h"
#include "audio/devices/AudioEndpoints.h"
#include "audio/engine/VoiceEngine.h"
#include "calls/Call.h"
#include "calls/CallPorts.h"
#include "calls/CallServices.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/Files.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelRouterAdapter.h"
#include "p2p/CallRouter.h"
#include "platform/sync/Sync.h"
#include "ui/shell/CommandLine.h"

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
    void GetCallStatistics(CVoiceCallStatistics& statistics) override {
        VoiceEngine::CVoiceCallStatistics record{};
        m_engine.GetCallStatistics(record);
        statistics = CVoiceCallStatistics{};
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
            case 1: m_engine.SetEchoDebugRecording1(on, file); break;
            case 2: m_engine.SetEchoDebugRecording2(on, file); break;
            case 3: m_engine.SetEchoDebugRecording3(on, file); break;
            case 4: m_engine.SetEchoDebugRecording4(on, file); break;
            default: break;
        }
    }
    std::string GetConfiguration() override { return m_engine.GetConfiguration(); }

    bool InitConference(const TInit& init, ConferenceFrameCallback frame) override {
        return m_engine.InitConference(Lock(init), init.m_csConfiguration.c_str(), init.m_uiHeaderRoom,
                                       static_cast<int32_t>(init.m_uiJitterBase), init.m_iMicrophone,
                                       init.m_iSpeaker, init.m_pContext, init.m_pfnEvent, frame,
                                       init.m_bMixerControl);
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

VoiceEngine::EAudioDataFlow FlowOf(int32_t kind) {
    return kind == 1 ? VoiceEngine::eCapture : VoiceEngine::eRender;
}

}  // namespace

// The application's side of the calls: devices of the default audio system,
// the settings folder, reports to the log.
class CCallsWiring::CEnvironment final : public ICallEnvironment {
public:
    int32_t GetProcessorSpeedMhz() override {
        std::ifstream info("/proc/cpuinfo");
        std::string line;
        while (std::getline(info, line)) {
            if (line.rfind("cpu MHz", 0) != 0) continue;
            const size_t colon = line.find(':');
            if (colon == std::string::npos) break;
            try {
                return static_cast<int32_t>(std::stod(line.substr(colon + 1)));
            } catch (...) {
                break;
            }
        }
        return -1;
    }
    bool IsAutoPhonebookEnabled() override { return false; }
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
        VoiceEngine::IAudioEndpointSystem& system = VoiceEngine::GetDefaultAudioSystem();
        const VoiceEngine::EAudioDataFlow flow = FlowOf(kind);
        const uint32_t count = VoiceEngine::GetWaveDeviceCount(system, flow);
        if (count == 0) return -1;
        std::string found;
        for (uint32_t number = 0; number < count; ++number)
            if (VoiceEngine::GetWaveDeviceName(system, flow, number, found) && found == name)
                return static_cast<int32_t>(number);
        return 0;
    }
    std::string GetDeviceName(int32_t id, int32_t kind) override {
        std::string name;
        if (id < 0 ||
            !VoiceEngine::GetWaveDeviceName(VoiceEngine::GetDefaultAudioSystem(), FlowOf(kind),
                                            static_cast<uint32_t>(id), name))
            name.clear();
        return name;
    }
    // The program carries no wave resources yet: the calls play no local tones.
    const TCallWave* GetWave(int32_t) override { return nullptr; }
    std::unique_ptr<ICallSoundPlayer> CreateSoundPlayer() override { return nullptr; }
    std::unique_ptr<IVoiceEngine> CreateVoiceEngine() override { return std::make_unique<CProgramVoiceEngine>(); }
};

CCallsWiring::CCallsWiring() = default;

CCallsWiring::~CCallsWiring() { Uninstall(); }

void CCallsWiring::Install() {
    if (m_installed) return;
    CCallRouter& router = CCallRouter::GetInstance();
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
    m_kernel = std::make_unique<CKernelCallPort>(CKernel::GetInstance(), router, std::move(settings));
    m_router = std::make_unique<CRouterCallPort>(router);
    m_environment = std::make_unique<CEnvironment>();
    CCallServices services;
    services.m_pKernel = m_kernel.get();
    services.m_pRouter = m_router.get();
    services.m_pEnvironment = m_environment.get();
    CCallServices::Set(services);
    CKernelRouterAdapter::SetPublicAddressSink(&CRouterCallPort::OnPublicAddressResult);
    m_installed = true;
}

void CCallsWiring::Uninstall() {
    if (!m_installed) return;
    CKernelRouterAdapter::SetPublicAddressSink(nullptr);
    CCallServices::Set(CCallServices());
    m_environment.reset();
    m_router.reset();
    m_kernel.reset();
    m_installed = false;
}

}  // namespace Talmo::App

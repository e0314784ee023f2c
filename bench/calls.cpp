// A connected call's frame paths: an encoded frame from the engine to the
// router, and a received frame from the router to the engine, each under
// the framework lock. A call carries 50 of each a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "calls/Call.h"
#include "calls/CallGroup.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/TimerService.h"

namespace {

class Kernel final : public ICallKernel {
public:
    bool IsLoggedOn() override { return true; }
    bool SendSignalingMessage(CVoipSignalingMessageV2&, int32_t, int32_t) override { return true; }
    uint32_t GetSessionNumber() override { return 0; }
    std::string GetUserName() override { return "bench"; }
    bool GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1&) override { return false; }
    uint32_t GetMediaKey(uint8_t*, uint32_t) override { return 0; }
    int32_t GetMediaPreference() override { return 0; }
    int32_t GetFirstConnectedCallId() override { return -1; }
    CCall* GetCall(int32_t) override { return nullptr; }
    void OnSessionEnded(int32_t) override {}
    void EndCall(int32_t, const std::string&, int32_t, uint32_t) override {}
    CCallGroupList& GetCallGroups() override { return m_groups; }
    bool UseDtmfSignaling() override { return false; }
    std::string GetWebsiteUrl() override { return std::string(); }
    std::string GetProductVersion() override { return std::string(); }
    bool GetProductVersion(uint32_t&, uint32_t&, uint32_t&) override { return false; }
    std::string GetMacAddressText() override { return std::string(); }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    bool GetPublicKeyText(std::string&, size_t) override { return false; }
    uint32_t GetLocalIpAddress() override { return 0; }
    bool IsPresentationRestricted() override { return false; }
    bool GetSwitch(const std::string&, uint32_t&) override { return false; }
    CCallGroupList m_groups;
};

class Router final : public ICallRouter {
public:
    int32_t GetConnectionMethod() override { return 0; }
    bool AllocateOutboundCallId(CCall*, int32_t&, TCallMediaRecord&) override { return false; }
    bool AllocateInboundCallId(CCall*, int32_t, int32_t&, TCallMediaRecord&) override { return false; }
    int32_t StartOutboundP2P(CCall*, int32_t&, TCallMediaRecord&) override { return 9; }
    int32_t StartInboundP2P(CCall*, const TCallMediaRecord&, const CVoipSignalingTypes::IEClientIdentifierV1&, int32_t,
                            int32_t&, TCallMediaRecord&, int32_t, const int32_t*) override {
        return 9;
    }
    bool SetP2PCallKey(int32_t, const TCallMediaRecord&, CSignalingEncryption*, int32_t, const int32_t*) override {
        return false;
    }
    bool SetP2PCallCipher(int32_t, CSignalingEncryption*) override { return false; }
    bool SetCallMedia(int32_t, const TCallMediaRecord&, const sockaddr_in*, int32_t, CSignalingEncryption*,
                      CMediaCipherContext*) override {
        return false;
    }
    bool UpdateCallMedia(int32_t, const TCallMediaRecord&, int32_t, CSignalingEncryption*,
                         CMediaCipherContext*) override {
        return false;
    }
    bool GetCallMediaAddress(int32_t, sockaddr_in&) override { return false; }
    bool SetCallCodec(int32_t, int32_t) override { return false; }
    bool ConvertToServerRoute(int32_t, TCallMediaRecord&) override { return false; }
    void SetHoldState(int32_t) override {}
    void StopSlotTimers(int32_t) override {}
    void ReleaseSlotRoute(int32_t) override {}
    bool SendMediaFrame(int32_t, uint16_t sequence, uint32_t, uint8_t* frame, uint32_t) override {
        benchmark::DoNotOptimize(frame[0] += static_cast<uint8_t>(sequence));
        return true;
    }
    TNatInfo GetNatInfo() override { return TNatInfo(); }
    bool GetP2PPort(uint16_t&) override { return false; }
};

class Engine final : public IVoiceEngine {
public:
    bool Init(const TInit&) override { return true; }
    bool IsInitialized() override { return true; }
    bool IsRunning() override { return m_running; }
    bool Start(int32_t, void*) override { return m_running = true; }
    void Stop() override { m_running = false; }
    bool ChangeDevice(int32_t, int32_t) override { return true; }
    bool ChangeCodec(int32_t) override { return true; }
    void WriteFrame(const uint8_t* payload, uint32_t, uint16_t) override { benchmark::DoNotOptimize(payload[0]); }
    void GetCallStatistics(CKernelCallStatistics&) override {}
    void GetLevels(float&, float&, float&, float&) override {}
    void Hold() override {}
    void Resume() override {}
    void SetMicMute(bool) override {}
    void SetSpeakerMute(bool) override {}
    bool InsertSound(const uint8_t*, uint32_t, uint32_t, bool, int32_t) override { return true; }
    void StopSound() override {}
    bool InsertDtmfTone(char, int32_t) override { return true; }
    void EnableReceiveProcessing(bool) override {}
    void GetEchoFilter(float*, uint32_t, uint32_t& count) override { count = 0; }
    void SetEchoDebugRecording(int32_t, bool, const std::string&) override {}
    std::string GetConfiguration() override { return std::string(); }
    bool InitConference(const TInit&, ConferenceFrameCallback) override { return false; }
    bool AddConferenceParticipant(void*, int32_t, int32_t&) override { return false; }
    void StartConferenceParticipant(int32_t) override {}
    void RemoveConferenceParticipant(int32_t) override {}
    void WriteConferenceFrame(int32_t, const uint8_t*, uint32_t, uint16_t) override {}

private:
    bool m_running = false;
};

class Environment final : public ICallEnvironment {
public:
    int32_t GetProcessorSpeedMhz() override { return 2000; }
    bool IsAutoPhonebookEnabled() override { return false; }
    void IncrementStatistic(const char*) override {}
    bool GetAppDataFolder(std::string&) override { return false; }
    void SendErrorReport(const std::string&, const std::string&) override {}
    int32_t ResolveDeviceId(const std::string&, int32_t) override { return 0; }
    std::string GetDeviceName(int32_t, int32_t) override { return "device"; }
    const TCallWave* GetWave(int32_t) override { return nullptr; }
    std::unique_ptr<ICallSoundPlayer> CreateSoundPlayer() override { return nullptr; }
    std::unique_ptr<IVoiceEngine> CreateVoiceEngine() override { return std::make_unique<Engine>(); }
};

}  // namespace

// Reaches the call's state for the benchmark.
class CCallTestPeer {
public:
    static void Connect(CCall& call) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        call.m_iCallType = PSTNOut;
        call.SetCallId(3);
        call.InitVoiceEngine();
        call.StartAudio();
        call.m_iState = Connected;
        // As on entry into Connected: every received frame restarts it.
        *call.Timer(tmDataTimeout) = 15000;
        call.StartTimer(tmDataTimeout);
    }
    static void Release(CCall& call) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        call.m_iState = Null;
    }
};

namespace {

struct Fixture {
    Fixture() : timers(clock) {
        timers.Start(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex());
        CCallServices services;
        services.m_pKernel = &kernel;
        services.m_pRouter = &router;
        services.m_pEnvironment = &environment;
        services.m_pTimers = &timers;
        CCallServices::Set(services);
        call = std::make_unique<CCall>(nullptr, 0, 0, "", "", false, -1, -1);
        CCallTestPeer::Connect(*call);
    }
    ~Fixture() {
        CCallTestPeer::Release(*call);
        call.reset();
        timers.Stop();
        CCallServices::Set(CCallServices());
    }
    Tav::Ng::CFakeTimerClock clock;
    Tav::CTimerService timers;
    Kernel kernel;
    Router router;
    Environment environment;
    std::unique_ptr<CCall> call;
};

void BM_SendFrame(benchmark::State& state) {
    Fixture f;
    std::vector<uint8_t> frame(CCall::kHeaderRoom + 160, 1);
    for (auto _ : state) CCall::OnEncodedFrame(f.call.get(), frame.data(), static_cast<uint32_t>(frame.size()));
}
BENCHMARK(BM_SendFrame);

void BM_ReceiveFrame(benchmark::State& state) {
    Fixture f;
    std::vector<uint8_t> payload(160, 1);
    uint16_t sequence = 0;
    for (auto _ : state) f.call->OnRouterMediaFrame(payload.data(), static_cast<uint32_t>(payload.size()), ++sequence);
}
BENCHMARK(BM_ReceiveFrame);

}  // namespace

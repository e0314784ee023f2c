#pragma once
// What a call uses of the services around it: the session kernel, the call
// router, the voice engine, the Zup RTP sessions, sound players and the
// application's settings. Each is a small interface holding exactly the
// operations the calls need; the composition root connects the program's
// objects to them (CallPorts.h for the kernel and the router), tests give
// fakes.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/session/KernelCallRegistry.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CCall;
class CCallGroupList;
class CSignalingEncryption;
class CMediaCipherContext;
class CP2PReference;
namespace Tav {
class CTimerService;
}

using TCallMediaRecord = CVoipSignalingTypes::IEMediaInfoV2;

// The engine's callbacks: one encoded frame (header room first), an event.
using VoiceFrameCallback = void (*)(void* context, uint8_t* buffer, uint32_t length);
using VoiceEventCallback = void (*)(void* context, int32_t event, int32_t value);
using ConferenceFrameCallback = void (*)(void* context, int32_t participant, uint8_t* buffer, uint32_t length);

// The operations a call or a conference runs on its voice engine.
class IVoiceEngine {
public:
    struct TInit {
        void* m_pApplicationLock = nullptr;
        std::string m_csSessionGuid;
        std::string m_csConfiguration;
        uint32_t m_uiHeaderRoom = 0;
        uint32_t m_uiJitterBase = 0;
        int32_t m_iMicrophone = -1;
        int32_t m_iSpeaker = -1;
        void* m_pContext = nullptr;
        VoiceEventCallback m_pfnEvent = nullptr;
        VoiceFrameCallback m_pfnFrame = nullptr;
        bool m_bMixerControl = true;
    };

    virtual ~IVoiceEngine() = default;
    virtual bool Init(const TInit& init) = 0;
    virtual bool IsInitialized() = 0;
    virtual bool IsRunning() = 0;
    virtual bool Start(int32_t codec, void* sendContext) = 0;
    virtual void Stop() = 0;
    virtual bool ChangeDevice(int32_t microphone, int32_t speaker) = 0;
    virtual bool ChangeCodec(int32_t codec) = 0;
    virtual void WriteFrame(const uint8_t* payload, uint32_t length, uint16_t sequence) = 0;
    virtual void GetCallStatistics(CKernelCallStatistics& statistics) = 0;
    virtual void GetLevels(float& a, float& b, float& c, float& d) = 0;
    virtual void Hold() = 0;
    virtual void Resume() = 0;
    virtual void SetMicMute(bool mute) = 0;
    virtual void SetSpeakerMute(bool mute) = 0;
    virtual bool InsertSound(const uint8_t* pcm, uint32_t length, uint32_t sampleRate, bool loop, int32_t id) = 0;
    virtual void StopSound() = 0;
    virtual bool InsertDtmfTone(char digit, int32_t id) = 0;
    virtual void EnableReceiveProcessing(bool on) = 0;
    virtual void GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) = 0;
    // Debug recordings 1 to 4 of the echo control.
    virtual void SetEchoDebugRecording(int32_t which, bool on, const std::string& file) = 0;
    virtual std::string GetConfiguration() = 0;

    // The conference engine: one frame callback per participant.
    virtual bool InitConference(const TInit& init, ConferenceFrameCallback frame) = 0;
    virtual bool AddConferenceParticipant(void* context, int32_t codec, int32_t& participant) = 0;
    virtual void StartConferenceParticipant(int32_t participant) = 0;
    virtual void RemoveConferenceParticipant(int32_t participant) = 0;
    virtual void WriteConferenceFrame(int32_t participant, const uint8_t* payload, uint32_t length,
                                      uint16_t sequence) = 0;
};

// A conference as a call sees it (the conference controller implements it).
class ICallConference {
public:
    virtual void AddCall(CCall* call) = 0;
    virtual void RemoveCall(CCall* call) = 0;
    virtual void RemoveEndedCall(CCall* call) = 0;
    virtual void OnRemoteData(int32_t participant, const uint8_t* data, uint32_t length, uint16_t sequence) = 0;
    virtual bool GetLevels(float& a, float& b, float& c, float& d) = 0;
    virtual bool GetCallStatistics(CCall* call, CKernelCallStatistics& statistics) = 0;
    virtual bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) = 0;
    virtual IVoiceEngine* GetEngine() = 0;

protected:
    ~ICallConference() = default;
};

// A group of legs of one forwarded call (the call groups implement it).
class ICallGroup {
public:
    virtual bool IsAnyRinging() = 0;
    virtual void EndOtherLegs(int32_t callId) = 0;
    // The call ids of the legs.
    virtual std::vector<int32_t> GetCallIds() = 0;

protected:
    ~ICallGroup() = default;
};

// What a call needs of the session kernel.
class ICallKernel {
public:
    virtual bool IsLoggedOn() = 0;
    // The kernel's one sender: server-routed messages (call id -1) are
    // numbered by the kernel; peer messages come with their header filled.
    virtual bool SendSignalingMessage(CVoipSignalingMessageV2& message, int32_t route, int32_t callId) = 0;
    virtual uint32_t GetSessionNumber() = 0;
    // The stored account's user name.
    virtual std::string GetUserName() = 0;
    // The server's session-key blob of this logon (false when none).
    virtual bool GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1& key) = 0;
    virtual uint32_t GetMediaKey(uint8_t* key, uint32_t size) = 0;
    virtual int32_t GetMediaPreference() = 0;
    // The id of the first connected call (ids 0 to 63), -1 when none.
    virtual int32_t GetFirstConnectedCallId() = 0;
    // The call in slot `callId`, or null.
    virtual CCall* GetCall(int32_t callId) = 0;
    virtual void OnSessionEnded(int32_t callId) = 0;
    // Ends the call in slot `callId` (the kernel's ending by id).
    virtual void EndCall(int32_t callId, const std::string& text, int32_t code, uint32_t cleanupDelayMs) = 0;
    // The kernel's call groups.
    virtual CCallGroupList& GetCallGroups() = 0;
    // The web configuration's USEDTMFSIGNALING.
    virtual bool UseDtmfSignaling() = 0;
    // The web site address (end text of cause 5).
    virtual std::string GetWebsiteUrl() = 0;
    // "major.minor.build" of the product, empty when unknown.
    virtual std::string GetProductVersion() = 0;
    virtual bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
    // The MAC address as "00-11-22-..." (empty when unknown).
    virtual std::string GetMacAddressText() = 0;
    // The MAC address's 6 bytes (false when unknown).
    virtual bool GetMacAddress(std::array<uint8_t, 6>& address) = 0;
    // The kernel's public signalling key as text, at most `limit`
    // characters (false when there is none).
    virtual bool GetPublicKeyText(std::string& text, size_t limit) = 0;
    // The local IPv4 address, network order (0 when unknown).
    virtual uint32_t GetLocalIpAddress() = 0;
    virtual bool IsPresentationRestricted() = 0;
    // The value of a command-line switch (false when absent).
    virtual bool GetSwitch(const std::string& name, uint32_t& value) = 0;

protected:
    ~ICallKernel() = default;
};

// What a call needs of the call router.
class ICallRouter {
public:
    struct TNatInfo {
        std::string m_address;
        uint32_t m_value = 0;
    };
    virtual int32_t GetConnectionMethod() = 0;
    virtual bool AllocateOutboundCallId(CCall* owner, int32_t& callId, TCallMediaRecord& record) = 0;
    virtual bool AllocateInboundCallId(CCall* owner, int32_t serverCallId, int32_t& callId,
                                       TCallMediaRecord& record) = 0;
    virtual int32_t StartOutboundP2P(CCall* owner, int32_t& callId, TCallMediaRecord& record) = 0;
    virtual int32_t StartInboundP2P(CCall* owner, const TCallMediaRecord& peer,
                                    const CVoipSignalingTypes::IEClientIdentifierV1& client, int32_t serverCallId,
                                    int32_t& callId, TCallMediaRecord& local, int32_t otherPartyType,
                                    const int32_t* proxyValue) = 0;
    virtual bool SetP2PCallKey(int32_t callId, const TCallMediaRecord& peer, CSignalingEncryption* cipher,
                               int32_t partyType, const int32_t* proxyValue) = 0;
    virtual bool SetP2PCallCipher(int32_t callId, CSignalingEncryption* cipher) = 0;
    virtual bool SetCallMedia(int32_t callId, const TCallMediaRecord& record, const sockaddr_in* destination,
                              int32_t mode, CSignalingEncryption* cipher, CMediaCipherContext* context) = 0;
    virtual bool UpdateCallMedia(int32_t callId, const TCallMediaRecord& record, int32_t mode,
                                 CSignalingEncryption* cipher, CMediaCipherContext* context) = 0;
    virtual bool GetCallMediaAddress(int32_t callId, sockaddr_in& address) = 0;
    virtual bool SetCallCodec(int32_t callId, int32_t codec) = 0;
    virtual bool ConvertToServerRoute(int32_t callId, TCallMediaRecord& record) = 0;
    virtual void SetHoldState(int32_t callId) = 0;
    virtual void StopSlotTimers(int32_t callId) = 0;
    virtual void ReleaseSlotRoute(int32_t callId) = 0;
    virtual bool SendMediaFrame(int32_t callId, uint16_t sequence, uint32_t timestamp, uint8_t* frame,
                                uint32_t size) = 0;
    virtual TNatInfo GetNatInfo() = 0;
    virtual bool GetP2PPort(uint16_t& port) = 0;

protected:
    ~ICallRouter() = default;
};

// The Zup RTP sessions that carry the media of telephone-number calls when
// the signalling runs through the Zup connection server.
class ICallRtp {
public:
    // Starts a session to `address`; its data and its end come back to
    // CCall::OnRtpData and CCall::OnRtpClosed. 0 and `error` on failure.
    virtual uintptr_t SessionStart(const sockaddr_in& address, int32_t payloadType, uint32_t clock,
                                   uint32_t payloadSize, CCall* receiver, std::string& error) = 0;
    virtual bool Send(uintptr_t session, const uint8_t* payload, uint32_t length) = 0;
    virtual void Cancel(uintptr_t session) = 0;

protected:
    ~ICallRtp() = default;
};

// A wave resource (16-bit PCM) as the kernel loads it.
struct TCallWave {
    std::vector<uint8_t> m_abBytes;
    uint16_t m_usBitsPerSample = 16;
    uint32_t m_uiSampleRate = 8000;
    bool m_bStereo = false;
};

// One local sound player.
class ICallSoundPlayer {
public:
    virtual ~ICallSoundPlayer() = default;
    virtual bool Open(int32_t device, uint16_t bitsPerSample, uint32_t sampleRate, bool stereo) = 0;
    virtual bool Play(const uint8_t* bytes, uint32_t length, uint32_t count) = 0;
    virtual void Stop() = 0;
};

// The application's settings, devices, sounds and reports.
class ICallEnvironment {
public:
    // "~MHz" of the first processor, -1 when unreadable.
    virtual int32_t GetProcessorSpeedMhz() = 0;
    virtual bool IsAutoPhonebookEnabled() = 0;
    virtual void IncrementStatistic(const char* counter) = 0;
    // The program's folder under the user's application data (false when none).
    virtual bool GetAppDataFolder(std::string& folder) = 0;
    virtual void SendErrorReport(const std::string& title, const std::string& text) = 0;
    // Device kind 1 microphone, 2 speaker; an unknown name gives the default.
    virtual int32_t ResolveDeviceId(const std::string& name, int32_t kind) = 0;
    virtual std::string GetDeviceName(int32_t id, int32_t kind) = 0;
    // The wave resource `id` (null when missing).
    virtual const TCallWave* GetWave(int32_t id) = 0;
    virtual std::unique_ptr<ICallSoundPlayer> CreateSoundPlayer() = 0;
    virtual std::unique_ptr<IVoiceEngine> CreateVoiceEngine() = 0;

protected:
    ~ICallEnvironment() = default;
};

// The services every call of the process uses; set once by the composition
// root (and by tests) before the first call is made.
struct CCallServices {
    ICallKernel* m_pKernel = nullptr;
    ICallRouter* m_pRouter = nullptr;
    ICallRtp* m_pRtp = nullptr;
    ICallEnvironment* m_pEnvironment = nullptr;
    // Null: the process-wide timer service.
    Tav::CTimerService* m_pTimers = nullptr;

    // Returns the services before.
    static CCallServices Set(const CCallServices& services);
    static CCallServices Get();
};

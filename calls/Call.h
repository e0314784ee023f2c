#pragma once
// CCall: one voice call to or from a telephone number or another user of the
// service. The call holds one call-id slot of the call router while it runs,
// sends its signalling through the session kernel, owns its voice engine,
// its cipher and its local sound players, and tells its owner window what
// happened with WM_CALL_NOTIFY. Everything it does runs in one of its two
// state machines: OnPstnEvent for telephone-number calls, OnP2PEvent for
// calls between users, each a function per state over named endings.
//
// The call has no lock of its own: every public operation takes the
// framework lock for its whole run, so the machines see one event at a time
// and an action may post further events to the same call.
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "calls/CallServices.h"
#include "calls/CallTypes.h"
#include "framework/core/sync/Synchronization.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PReference.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CSignalingEncryption;
namespace calls {
struct CCallHistoryRecord;
}

#define CALL_LOCKED REQUIRES(TAV_FRAMEWORK_MUTEX)

class CCall : public CP2PReference {
public:
    using HWND = platform::win::HWND;
    using Msg = CVoipSignalingMessageV2;

    static constexpr uint32_t kHeaderRoom = 18;
    static constexpr int32_t kSoundSlots = 10;
    static constexpr int32_t kSlotProgress = 0;
    static constexpr int32_t kSlotEnd = 1;
    static constexpr int32_t kSlotHold = 3;
    // Wave resources of the local tones.
    enum EWave : int32_t {
        waveRingback = 180,
        waveBusy = 182,
        waveEnd = 183,
        waveProgress = 718,
        waveResume = 834,
        waveHold = 835,
        waveBeep = 874,
    };
    static constexpr const char* kAudioSessionGuid = "{9630CDE5-668E-4188-A0EB-C440B66B3E0A}";
    static constexpr const char* kCipherContainer = "N4B Mmlaeae";
    static constexpr uint32_t kConfigurationLimit = 30720;

    // A history copy: no owner, state Null, no call id.
    CCall();
    // A live call.
    CCall(HWND owner, uint32_t ownerMessage, int32_t flag, const std::string& speaker, const std::string& microphone,
          bool mixerControl, int32_t number1, int32_t number2);
    ~CCall() override;

    // ---- Starting -----------------------------------------------------------
    bool StartOutboundPstn(const std::string& number, int32_t startValue, bool flag, const std::string& callerId,
                           int32_t& callId, ICallConference* conference, int32_t wan, bool destinationIsContact);
    bool StartOutboundP2P(const std::string& user, int32_t startValue, bool useProxy, int32_t& callId,
                          const std::string& callerId, ICallConference* conference, int32_t otherPartyType,
                          bool destinationIsContact);
    bool StartOutboundP2P(std::string user, int32_t startValue, bool useProxy, int32_t& callId, std::string callerId,
                          ICallConference* conference, int32_t otherPartyType, bool destinationIsContact,
                          int32_t language);
    bool StartInboundPstn(const Msg& setup, int32_t& callId, int32_t refusal);
    bool StartInboundP2P(const Msg& setup, int32_t& callId, int32_t refusal, bool hidden, bool sarRequired);

    // ---- Feeding the machine ----------------------------------------------------
    void PostEvent(int32_t event);
    void PostEventWithMessage(int32_t event, const Msg& message);
    void PostEventWithData(int32_t event, uint8_t* data, uint32_t length);
    void PostEventWithData(int32_t event, uint8_t* data, uint32_t length, uint16_t sequence);
    void PostEventWithAddress(int32_t event, TCallMediaRecord& record);

    // ---- Commands -----------------------------------------------------------------
    void Answer();
    void LocalEnd(const std::string& text, int32_t endCode, uint32_t cleanupDelayMs);
    void Hold(bool hold, bool automatic);
    bool SendDtmf(char digit);
    void ChangeAudioDevices(const std::string& microphone, const std::string& speaker);
    void StartAutoAddContactTimer(uint32_t periodMs);
    void NotifyAddToUI();
    void SetName(const std::string& name);
    void SetEndLocation(int32_t location);
    void SetNewVoiceMail(bool on);
    void SetHidden(bool hidden);
    void SetConferenceToJoin(ICallConference* conference);
    void SetConference(ICallConference* conference, int32_t participant);
    void SetCallGroup(ICallGroup* group);
    // Process-wide: applied to every engine made afterwards as well.
    static void SetEchoDebugRecording(bool on);
    void ApplyEchoDebugRecording() CALL_LOCKED;

    // ---- Queries ----------------------------------------------------------------
    int32_t GetCallId();
    int32_t GetCallType();
    int32_t GetDirection();
    bool IsOutbound();
    bool IsActive();
    bool IsConnected();
    bool IsTalking();
    bool IsLocalHeld();
    bool IsRinging(int32_t& direction);
    bool IsInRingingState();
    bool IsBeingSetUp(int32_t& direction);
    bool IsInConference();
    bool IsAppendedToHistory();
    void GetNumberAndName(std::string& number, std::string& name);
    std::string GetNumber();
    std::string GetName();
    std::string GetDisplayName();
    // The destination text the server reported for the call (empty when none).
    std::string GetDestinationText();
    // "hh:mm:ss" of the call's duration so far (or of the whole call once it
    // ended); false and the text untouched while there is none.
    bool GetDurationText(std::string& text);
    // The call's start time as text (see calls::FormatStartTimeText).
    std::string GetInfoText(bool timeOnly);
    int32_t GetEndCause();
    int32_t GetEndLocation();
    std::string GetEndText();
    int64_t GetStartTime();
    int32_t GetState();
    int32_t GetCodec();
    int32_t GetOtherPartyType();
    int32_t GetMediaEncryptionMode();
    bool GetPeerVersion(uint32_t& major, uint32_t& minor, uint32_t& build);
    std::string GetStateText();
    std::string GetEndReasonText();
    bool GetChargeInfoText(std::string& text);
    bool GetAlternativeChargeInfoText(std::string& text);
    bool GetLevels(float& a, float& b, float& c, float& d);
    bool GetCallStatistics(CKernelCallStatistics& statistics);
    bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count);
    bool IsTimerRunning(int32_t timer);
    uint32_t GetTimerPeriod(int32_t timer);
    uint16_t GetRtpSequence();
    uint32_t GetRtpTimestamp();
    // Copies the fields a history line keeps.
    void CopyHistoryFields(CCall& to);
    // The same fields as the history entry the history file stores: number,
    // name, type, outcome, start, connect and end times, ticks, duration and
    // recording.
    void GetHistoryRecord(calls::CCallHistoryRecord& record);

    // ---- Input from the kernel, the router, the engine and the RTP session ------------
    void OnSignalingMessage(const Msg& message) override;
    void OnRouterMediaFrame(const uint8_t* data, uint32_t length, uint16_t sequence);
    void OnTestMessage() override;
    void OnPublicAddressResult(int32_t result, TCallMediaRecord& record);
    void OnRtpData(uintptr_t session, int32_t ignored, uint16_t sequence, uint32_t timestamp, uint8_t* payload,
                   uint32_t length);
    void OnRtpClosed();
    static void OnEncodedFrame(void* context, uint8_t* frame, uint32_t length);
    static void OnVoiceEngineEvent(void* context, int32_t event, int32_t value);

    // What the kernel routes to the slot.
    void OnRemoteData(const uint8_t* data, uint32_t length, uint16_t extra) override;
    bool HasPeerData() const override;
    void SetPeerData() override;
    void OnDeliveryFailure(int32_t detail) override;

    // Timers.
    void OnTimer(void* timer) override;
    const char* GetTimerName(void* timer) override;

    // Per-frame values the tests read.
    static int32_t GetCodecPayloadSize(int32_t codec);
    // The first acceptable codec of a peer's offer.
    static int32_t ChooseCodecFrom(const TCallMediaRecord& peer, int32_t processorMhz);

    // The kernel's senders of call messages (built here, sent by the kernel).
    bool SendCallSetupMessage(TCallMediaRecord& record) CALL_LOCKED;
    bool SendCallSetupAnswer(const TCallMediaRecord* record, const int32_t* endCause) CALL_LOCKED;
    bool SendCallRinging() CALL_LOCKED;
    bool SendCallConnect() CALL_LOCKED;
    bool SendCallEnd(bool responseRequired, int32_t cause, const std::string* text) CALL_LOCKED;
    bool SendCallEndAck() CALL_LOCKED;
    bool SendCallHold() CALL_LOCKED;
    bool SendCallResume() CALL_LOCKED;
    bool SendDtmfMessage(const std::string& digits) CALL_LOCKED;
    bool SendForwardedCallSetup(const TCallMediaRecord& record) CALL_LOCKED;
    bool SendCallReport() CALL_LOCKED;

private:
    // Tests place a call in any state with this.
    friend class CCallTestPeer;
    // The conference controller moves the call's audio in and out.
    friend class CConferenceController;

    struct TChargeInfo {
        uint64_t m_ullFee = 0;
        uint64_t m_ullRate = 0;
        uint32_t m_uiSecondsPerUnit = 0;
        int32_t m_iValue = 0;
    };

    void Construct();
    const CCallServices& Services() const { return m_Services; }

    // What one event brings to a machine: the event, and the signalling
    // message, the frame or the media record that came with it.
    struct TCallEvent {
        int32_t m_iEvent = 0;
        const Msg* m_pMessage = nullptr;
        uint8_t* m_pData = nullptr;
        uint32_t m_uiLength = 0;
        uint16_t m_usSequence = 0;
        TCallMediaRecord* m_pRecord = nullptr;
    };

    // Machines: each passes the event to the function of the call's state.
    void Dispatch(int32_t event, const Msg* message, uint8_t* data, uint32_t length, uint16_t sequence,
                  TCallMediaRecord* record) CALL_LOCKED;
    void OnPstnEvent(const TCallEvent& e) CALL_LOCKED;
    void OnP2PEvent(const TCallEvent& e) CALL_LOCKED;
    void SetState(int32_t state) CALL_LOCKED;
    void ExitState(int32_t state) CALL_LOCKED;
    void EnterState(int32_t state) CALL_LOCKED;
    void EnterFinal() CALL_LOCKED;
    void ComputeDuration() CALL_LOCKED;

    // The telephone-number machine, a function per state.
    void HandlePstnInLocalStarting(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInRemoteStarting(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInLocalAccepted(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInRemoteAccepted(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInLocalRinging(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInRemoteRinging(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInConnected(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInLocalHeld(const TCallEvent& e) CALL_LOCKED;
    void HandlePstnInFinal(const TCallEvent& e) CALL_LOCKED;
    // What a telephone-number call being set up does alike.
    void HandlePstnSetUpAlike(const TCallEvent& e) CALL_LOCKED;
    // What a telephone-number call that talks or is held does alike.
    void HandlePstnTalkingAlike(const TCallEvent& e) CALL_LOCKED;
    void PstnStartOutbound() CALL_LOCKED;
    void PstnStartInbound(const Msg* setup) CALL_LOCKED;
    void PstnAccept(const Msg* message) CALL_LOCKED;
    void PstnSessionInfo(const Msg& message) CALL_LOCKED;
    void PstnRemoteConnect() CALL_LOCKED;
    void PstnLocalConnect() CALL_LOCKED;
    void PstnRingingEndedByPeer(const Msg* message) CALL_LOCKED;
    void PstnLocalHeldData(uint8_t* data, uint32_t length) CALL_LOCKED;
    void PstnStartInboundMedia() CALL_LOCKED;

    // The peer-to-peer machine, a function per state.
    void HandleP2PInLocalStarting(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInRemoteStarting(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInLocalAccepted(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInRemoteAccepted(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInLocalRinging(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInRemoteRinging(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInConnected(const TCallEvent& e) CALL_LOCKED;
    // LocalHeld and LocalAndRemoteHeld.
    void HandleP2PInLocalHeld(const TCallEvent& e) CALL_LOCKED;
    void HandleP2PInRemoteHeld(const TCallEvent& e) CALL_LOCKED;
    // What a peer call that talks or is held does alike.
    void HandleP2PTalkingAlike(const TCallEvent& e) CALL_LOCKED;
    // What an incoming peer call before its answer does alike.
    void HandleP2PInboundAlike(const TCallEvent& e) CALL_LOCKED;
    void P2PStartOutbound() CALL_LOCKED;
    void P2PStartInbound(const Msg* setup) CALL_LOCKED;
    void P2PSendSetup(TCallMediaRecord& record) CALL_LOCKED;
    void P2PAnswerSetup(TCallMediaRecord& record) CALL_LOCKED;
    void P2PAccept(const Msg* message) CALL_LOCKED;
    void P2PForwarded(const Msg* message) CALL_LOCKED;
    bool StartForwardLeg(ICallGroup& group, const std::string& user, bool useProxy) CALL_LOCKED;
    void P2PPresentInbound() CALL_LOCKED;
    void P2PLocalConnect() CALL_LOCKED;
    void P2PRemoteConnect(const Msg* message) CALL_LOCKED;
    void P2PLocalHold(int32_t heldState) CALL_LOCKED;
    void P2PLocalResume() CALL_LOCKED;

    // Named endings, shared by both machines. Dropping the RTP session is a
    // no-op for a call that holds none (every peer call, every call still
    // being set up).
    // End locally with a cause: record it, tell the other side (which
    // answers when `responseRequired`).
    void TellLocalEnd(int32_t cause, bool responseRequired = true) CALL_LOCKED;
    // ... then drop the RTP session and wait in LocalEnding for the answer.
    void EndLocally(int32_t cause, bool responseRequired = true) CALL_LOCKED;
    // The user hangs up a call that talks or is held.
    void EndTalkingLocally() CALL_LOCKED;
    // The peer's end: acknowledge when asked, record the peer's cause (or
    // `defaultCause`).
    void RecordPeerEnd(const Msg* message, int32_t defaultCause, int32_t location) CALL_LOCKED;
    // End by the peer: record its end, drop the RTP session, go to Final.
    void EndByPeer(const Msg* message, int32_t defaultCause, int32_t location) CALL_LOCKED;
    // ... for a call that talks or is held: the audio stops first, and the
    // end tone plays for a held call or the kernel's first connected call.
    void EndTalkingByPeer(const Msg* message, int32_t location, bool held) CALL_LOCKED;
    // The peer's end of a peer call that rings: its normal clearing (1), or
    // no cause at all, is recorded as `unanswered`.
    void RecordRingingPeerEnd(const Msg* message, int32_t unanswered) CALL_LOCKED;
    // End at once with a cause, straight to Final.
    void EndToFinal(int32_t cause, int32_t location, const std::string& text = std::string()) CALL_LOCKED;
    // The service is lost: cause 4, the RTP session dropped, Final.
    void EndServerLost(int32_t location) CALL_LOCKED;
    // Reconnect later: this attempt ends with cause 32 and the call starts
    // again through the service's peer-to-peer proxy with its saved offer.
    void ReconnectThroughProxy() CALL_LOCKED;
    // Audio failed to start: end locally with cause 21, tell the window.
    void EndAudioFailed() CALL_LOCKED;

    // Shared steps.
    void Acknowledge(const Msg* message) CALL_LOCKED;
    void DropRtp() CALL_LOCKED;
    void MediaModeFromMessage(const Msg& message) CALL_LOCKED;
    bool RouteMedia(const Msg& message) CALL_LOCKED;
    bool StartRtp() CALL_LOCKED;
    bool StartAudioOrEnd(bool flag) CALL_LOCKED;
    void NewMediaFrom311(const Msg& message, bool takeCodec) CALL_LOCKED;
    void StopInsertedTone() CALL_LOCKED;
    void JoinPendingConference() CALL_LOCKED;
    void EndOtherLegs() CALL_LOCKED;
    void DurationTick() CALL_LOCKED;
    // The ticker and the frames of a call that talks, alike in both
    // machines; false for any other event.
    bool HandleTalkingFrames(const TCallEvent& e) CALL_LOCKED;
    // LocalEnding and Final, alike in both machines.
    void OnEndingEvent(int32_t event, const Msg* message) CALL_LOCKED;
    // The frames of a telephone-number call that dials; false for any
    // other event.
    bool HandleDiallingFrames(const TCallEvent& e) CALL_LOCKED;

    // Signalling.
    void SetEndCause(int32_t cause, int32_t location, const std::string& text) CALL_LOCKED;
    bool InitCipherWithServerKey() CALL_LOCKED;
    bool NewCipher() CALL_LOCKED;
    void TakeAnswerValues(const Msg& message) CALL_LOCKED;
    void TakePeerVersion(const Msg& message) CALL_LOCKED;
    void RefuseInboundP2P(int32_t cause, const std::string& text) CALL_LOCKED;
    void ArmOneMinuteWarning() CALL_LOCKED;
    std::string ComposeCharge(uint64_t fee, uint64_t rate, bool alternative) CALL_LOCKED;
    bool PrepareMessage(Msg& message, int32_t type) CALL_LOCKED;
    bool Send(Msg& message, int32_t route) CALL_LOCKED;
    void FillPeerMedia(TCallMediaRecord& record) CALL_LOCKED;
    void AddEndStatistics(Msg& message) CALL_LOCKED;

    // Media.
    bool InitVoiceEngine() CALL_LOCKED;
    std::string ReadVoiceEngineConfiguration() CALL_LOCKED;
    void SaveVoiceEngineConfiguration() CALL_LOCKED;
    bool StartAudio() CALL_LOCKED;
    void StopAudio() CALL_LOCKED;
    int32_t ChooseCodec(const TCallMediaRecord& peer) CALL_LOCKED;
    void BuildLocalMediaInfo(TCallMediaRecord& record) CALL_LOCKED;
    void SendLocalFrame(uint8_t* frame, uint32_t length) CALL_LOCKED;
    void PlayRemoteFrame(const uint8_t* payload, uint32_t length, uint16_t sequence) CALL_LOCKED;
    void PlayLocalSound(int32_t slot, int32_t wave) CALL_LOCKED;
    void StopLocalSound(int32_t slot) CALL_LOCKED;
    void InsertTone(int32_t wave, bool loop) CALL_LOCKED;
    void ProgressTone() CALL_LOCKED { PlayLocalSound(kSlotProgress, waveProgress); }
    void EndTone() CALL_LOCKED { PlayLocalSound(kSlotEnd, waveEnd); }

    // History and notifications.
    void AppendToHistory() CALL_LOCKED;
    bool NotifyWindow(int32_t code) CALL_LOCKED;
    bool NotifyWindowWithText(int32_t code, const std::string& text) CALL_LOCKED;
    bool NotifyWindowWithCopy(int32_t code, std::unique_ptr<CCall> copy) CALL_LOCKED;
    void NotifyAddToUILocked() CALL_LOCKED;

    // Timers.
    uint32_t* Timer(int32_t timer) CALL_LOCKED { return &m_auiTimers[static_cast<size_t>(timer)]; }
    void StartTimer(int32_t timer, bool repeat = false) CALL_LOCKED;
    void StopTimer(int32_t timer) CALL_LOCKED;
    void RestartTimer(int32_t timer) CALL_LOCKED;
    void KillAllTimers();
    Tav::CTimerService& TimerService() const;

    bool IsPstnType() const CALL_LOCKED;
    bool IsP2PType() const CALL_LOCKED;

    CCallServices m_Services;

    int32_t m_iRefusal GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bHidden GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    ICallConference* m_pConferenceToJoin GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    ICallConference* m_pConference GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    int32_t m_iParticipant GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    CMediaCipherContext m_MediaContext;
    int32_t m_iMediaMode GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    HWND m_hOwner = nullptr;
    uint32_t m_uiOwnerMessage = 0;
    ICallGroup* m_pCallGroup GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    bool m_bUseP2PProxy GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    uint16_t m_usRtpSequence GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiRtpTimestamp GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bMixerControl = true;
    std::unique_ptr<IVoiceEngine> m_pVoiceEngine GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_csEngineConfiguration GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bNoHistory GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bAppendedToHistory GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bHeldAutomatically GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bDataTimeoutDisabled GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bAddedToUI GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::array<std::unique_ptr<ICallSoundPlayer>, kSoundSlots> m_apSoundPlayers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::array<uint32_t, kCallTimerCount> m_auiTimers{};
    bool m_bPeerIdKnown GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    CVoipSignalingTypes::IEClientIdentifierV1 m_PeerId GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bServerCallIdPresent GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    int32_t m_iServerCallId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    bool m_bPeerVersionKnown GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::array<uint32_t, 3> m_auiPeerVersion GUARDED_BY(TAV_FRAMEWORK_MUTEX){};
    int32_t m_iLocalEndCode GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iCallType GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_csCallerId GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_csNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_csName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bNameHidden GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_csDestinationText GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iStartValue GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iLanguage GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iWan GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    bool m_bDestinationIsContact GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bOverruleForwarding GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bPeerDataReceived = false;
    int32_t m_iOtherPartyType GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iCodec GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_csMicrophone GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_csSpeaker GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iMicrophone GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    int32_t m_iSpeaker GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    bool m_bP2PEncrypted GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::unique_ptr<CSignalingEncryption> m_pCipher GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CVoipSignalingTypes::IECryptoKeyV1 m_KeyBlob GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bConnectedOnce GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    int64_t m_tStart GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int64_t m_tConnect GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int64_t m_tEnd GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiStartTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiRingingTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiRingingEndTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiConnectTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiEndTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiDuration GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiHoldStartTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bHoldToneSent GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    CKernelCallStatistics m_Statistics GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bChargeInfo GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    TChargeInfo m_Charge GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bAlternativeCharge GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    CVoipSignalingTypes::IEAlternativeChargeInfoV2 m_AlternativeCharge GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bFairUseExceeded GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    TCallMediaRecord m_SavedOffer GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint16_t m_usPeerMediaValue GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iFlag = 0;
    int32_t m_iNumber1 = -1;
    int32_t m_iNumber2 = -1;
    std::string m_csRecordingFile GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bNewVoiceMail GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    int32_t m_iState GUARDED_BY(TAV_FRAMEWORK_MUTEX) = Null;
    int32_t m_iEndCause GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_csEndText GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iSipEndCode GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    int32_t m_iEndLocation GUARDED_BY(TAV_FRAMEWORK_MUTEX) = elUnknown;
    bool m_bOneMinuteArmed GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    uintptr_t m_hRtpSession GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiPeerSequence GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    char m_cLastDtmf GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iLastSoundId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
};

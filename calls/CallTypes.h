#pragma once
// Numbers shared by the call object, its two state machines and the windows
// that hear from it: call types, states, events, end locations, timers and
// the codes of WM_CALL_NOTIFY.
#include <cstdint>

// The service's numbering of call types.
enum ECallType : int32_t {
    PSTNIn = 1,
    PSTNOut = 2,
    P2PIn = 3,
    P2POut = 4,
    SipP2POut = 7,
    SipP2PIn = 12,
    PSTNOutPlugin = 31,
};

enum ECallState : int32_t {
    Null = 0,
    Final = 1,
    LocalStarting = 2,
    RemoteStarting = 3,
    LocalEnding = 4,
    LocalHeld = 5,
    LocalAccepted = 6,
    RemoteAccepted = 7,
    LocalRinging = 8,
    RemoteRinging = 9,
    Connected = 10,
    RemoteHeld = 11,
    LocalAndRemoteHeld = 12,
};
inline constexpr int32_t kCallStateCount = 13;

enum ECallEvent : int32_t {
    evtLocalStart = 0,
    evtRemoteStart = 1,
    evtRinging = 2,
    evtLocalEnd = 3,
    evtRemoteEnd = 4,
    evtCleanup = 5,
    evtAccept = 6,
    evtEndOk = 7,
    evtLocalData = 8,
    evtRemoteData = 9,
    evtDataTimeout = 10,
    evtServerTimeout = 11,
    evtLocalConnect = 12,
    evtRemoteConnect = 13,
    evtDuration = 14,
    evtResponseTimeout = 15,
    evtStartSilenceTicker = 16,
    evtPublicAddressOk = 17,
    evtPublicAddressFail = 18,
    evtPublicAddressTimeout = 19,
    evtTestMessage = 20,
    evtLocalHold = 21,
    evtRemoteHold = 22,
    evtLocalResume = 23,
    evtRemoteResume = 24,
    evtNoAnswer = 25,
    evtForwarded = 26,
    evtAdditionalSessionInfo = 27,
    evtP2PConnectionTimeout = 28,
    evtDialingTimeout = 29,
    evtPlayComplete = 31,
    evtPlayCanceled = 32,
    evtDtmf = 33,
    evtVoiceEngineStopped = 36,
};

enum ECallEndLocation : int32_t {
    elUnknown = 0,
    elServer = 2,
    elLocal = 4,
    elPeer = 5,
};

enum ECallTimer : int32_t {
    tmCleanupCall = 0,
    tmAutoAddContact,
    tmResponseExpected,
    tmDataTimeout,
    tmDuration,
    tmTicker,
    tmNoAnswer,
    tmP2PConnectionTimeout,
    tmDialingTimeout,
    tmVoiceMail,
    tmVoiceMailLimit,
    tmBeepTimer,
    tmHangingCall,
    tmTestTimer,
    kCallTimerCount
};

enum ECallNotification : int32_t {
    msgAddCallToUI = 0,
    msgRemoveCallFromUI = 1,
    msgAppendToHistory = 2,
    msgAppendToHistoryV2 = 3,
    msgConnecting = 4,
    msgCallFailed = 5,
    msgCleanup = 6,
    msgConnected = 7,
    msgUpdateCall = 8,
    msgCallEnded = 9,
    msgPresentInboundCall = 10,
    msgStopRing = 11,
    msgStartRingback = 12,
    msgStopRingback = 13,
    msgDisplayText = 14,
    msgLocalHeld = 15,
    msgOptAddContact = 16,
    msgDestinationNotFree = 17,
    msgBalanceTooLow = 18,
    msgFreeTimeLimitReached = 19,
    msgTestTimeLimitReached = 20,
    msgOtherPartyNotFound = 21,
    msgMaxFreeTrialCallsReached = 22,
    msgRemoteHeld = 23,
    msgUpdateBanner = 24,
    msgSendNotifySms = 25,
    msgNoCreditsToStartCall = 26,
    msgNoCreditsToCompleteCall = 27,
    msgOneMinuteLeft = 28,
};

// "Null" ... "LocalAndRemoteHeld", "unknown" for other values.
const char* GetCallStateName(int32_t state);
// "evtLocalStart" ..., "unknown" for values without an event.
const char* GetCallEventName(int32_t event);
// "CleanupCall" ... "TestTimer", "Unknown" for other values.
const char* GetCallTimerName(int32_t timer);

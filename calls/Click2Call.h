#pragma once
// CClick2Call: the client's record of one call-back between two telephone
// numbers that the service sets up on its own network. It sends the setup,
// follows the server's progress messages through its nine states, keeps the
// times and the outcome, tells its owner window of every step with
// WM_CLICK2CALL_NOTIFY (KernelTypes.h), and gives the texts and the history
// record that describe it.
//
// The object has no lock of its own: every public operation takes the
// framework-wide lock for its whole run; notifications go out under it.
// It lives in a call-id slot of the call router (kind 3), through which the
// kernel routes the server's messages to it.
#include <cstdint>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/KernelTypes.h"
#include "p2p/P2PReference.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace calls {
class CHistoryTextFile;
class IClick2CallHost;
}  // namespace calls

class CClick2Call final : public CP2PReference {
public:
    using HWND = platform::win::HWND;

    enum EClick2CallState : int32_t {
        Null = 0,
        Ended = 1,
        Connecting = 2,
        ASideDialing = 3,
        ASideRinging = 4,
        ASideConnected = 5,
        BSideDialing = 6,
        BSideRinging = 7,
        Connected = 8,
    };
    enum EClick2CallEvent : int32_t {
        evtStart = 0,
        evtAccepted = 2,
        evtASideRinging = 3,
        evtASideAnswered = 4,
        evtBSideDialing = 5,
        evtBSideRinging = 6,
        evtBSideAnswered = 7,
        evtLocalEnd = 8,
        evtLogoff = 9,
        evtServerEnd = 10,
        evtCleanup = 11,
        evtDuration = 12,
        evtResponseTimeout = 14,
    };
    enum EClick2CallNotification : int32_t {
        c2cAddToUI = 0,
        c2cAppendToHistory = 2,
        c2cConnecting = 3,
        c2cASideConnected = 4,
        c2cConnected = 5,
        c2cFailed = 6,
        c2cCleanup = 7,
        c2cUpdate = 8,
        c2cEnded = 9,
        c2cAutoAddContact = 10,
        c2cDestinationNotFree = 11,
        c2cBalanceTooLow = 12,
        c2cFreeTimeLimitReached = 13,
        c2cTestTimeLimitReached = 14,
        c2cOtherPartyNotFound = 15,
        c2cMaxFreeTrialCallsReached = 16,
        c2cNoCreditsToStartCall = 17,
        c2cNoCreditsToCompleteCall = 18,
    };

    // A copy for the history: no owner, nothing is ever sent.
    CClick2Call();
    // A click-to-call that tells `owner` with `ownerMessage`; `host` reaches
    // the kernel, the router and the shell (the program's when null).
    CClick2Call(HWND owner, uint32_t ownerMessage, calls::IClick2CallHost* host = nullptr);
    // Stops the object's timers first, so none fires on a gone object.
    ~CClick2Call() override;

    // Stores the arguments and, when logged on, sends the setup; true when
    // the object holds a call id. Not logged on: end cause 22, location 4.
    bool Start(const std::string& aNumber, const std::string& bNumber, int32_t country, bool hideCallerId,
               int32_t* callId, bool destinationIsContact);
    // A message of the server for this slot (302 and 305, 312 to 317).
    void OnSignalingMessage(const CVoipSignalingMessageV2& message) override;
    // The user ends it with `cause`; the text is not used.
    void LocalEnd(const std::string& text, int32_t cause);
    // The session ends: a logoff event.
    void EndOnLogoff();
    void StartAutoAddContactTimer(uint32_t periodMs);
    bool IsActive();
    void GetNumberAndName(std::string& aNumber, std::string& bNumber);
    int32_t GetEndCause();
    int32_t GetEndLocation();
    int64_t GetStartTime();
    EClick2CallState GetState();

    // Timers of the framework timer service.
    void OnTimer(void* timer) override;
    const char* GetTimerName(void* timer) override;

    // ---- Texts and the history record ----------------------------------------
    std::string GetStatusText();
    std::string GetEndText();
    bool GetChargeInfoText(std::string& text);
    bool GetDurationText(std::string& text);
    void GetInfoText(std::string& text, bool timeOnly);
    bool WriteHistoryRecord(calls::CHistoryTextFile& file);
    bool ReadHistoryRecord(calls::CHistoryTextFile& file);
    // Numbers, outcome, times, ticks and duration of `other`.
    void CopyFrom(CClick2Call& other);

    // ---- What the kernel routes to the slot --------------------------------
    void OnRemoteData(const uint8_t*, uint32_t, uint16_t) override {}
    void OnTestMessage() override {}
    bool HasPeerData() const override { return false; }
    void SetPeerData() override {}
    void OnDeliveryFailure(int32_t) override {}

    static const char* GetStateName(int32_t state);
    static const char* GetEventName(int32_t event);

private:
    friend class CClick2CallTestPeer;

    void OnEvent(EClick2CallEvent event, const CVoipSignalingMessageV2* message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetState(EClick2CallState state) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetEndCause(int32_t cause, int32_t location, const std::string& text) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void DoLocalEnd(int32_t cause) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void DoServerEnd(const CVoipSignalingMessageV2* message, int32_t location) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool SendSetup() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool SendEnd(int32_t cause) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Notify(EClick2CallNotification code) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void NotifyWithText(EClick2CallNotification code, const std::string& text) REQUIRES(TAV_FRAMEWORK_MUTEX);
    uint32_t CurrentSeconds() REQUIRES(TAV_FRAMEWORK_MUTEX);
    std::string EndTextLocked() REQUIRES(TAV_FRAMEWORK_MUTEX);
    calls::IClick2CallHost& Host();

    // Timer records: the period in ms, read by StartTimer.
    uint32_t m_uiTimerResponseExpected = 30000;
    uint32_t m_uiTimerCleanup = 5000;
    uint32_t m_uiTimerDuration = 500;
    uint32_t m_uiTimerAutoAddContact = 5000;

    calls::IClick2CallHost* m_pHost = nullptr;
    HWND m_hOwnerWnd = nullptr;
    uint32_t m_uiOwnerMsg = 0;
    int32_t m_eCountry GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bHideCallerId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_csANumber GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_csBNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bDestinationIsContact GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bHistoryNotified GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    EClick2CallState m_eState GUARDED_BY(TAV_FRAMEWORK_MUTEX) = Null;
    int32_t m_iLocalEndCause GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_iEndCause GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_csEndCauseText GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iEndLocation GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiDuration GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int64_t m_tStartTime GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int64_t m_tConnectTime GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int64_t m_tEndTime GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiConnectTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiEndTick GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bChargeInfoPresent GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bFairUseExceeded GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    CVoipSignalingTypes::IEClickToCallChargeInfoV1 m_ChargeInfo GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

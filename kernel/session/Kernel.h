#pragma once
// CKernel: the client's one session object between the user interface and
// the transport. It keeps the session numbers, the user's contacts and
// groups, the pending requests and the kernel timers, routes every message
// that arrives, dispatches the server's messages and tells the windows what
// happened with WM_KERNEL_NOTIFY.
//
// The kernel has no lock of its own: every public operation takes the
// framework-wide recursive lock (CFrameworkLock) for its run, and the
// operations documented as lock-free expect their caller to hold it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "contacts/ContactTable.h"
#include "contacts/MostUsedStore.h"
#include "framework/connections/web/WebRequestCallbacks.h"
#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsTimerQueue.h"
#include "kernel/session/ConnectionServices.h"
#include "kernel/session/InternetTest.h"
#include "kernel/session/KernelCallRegistry.h"
#include "kernel/session/KernelServices.h"
#include "kernel/session/KernelSounds.h"
#include "kernel/session/KernelTypes.h"
#include "kernel/session/WebConfigListener.h"
#include "p2p/P2PReference.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

class CCallRouter;
class CP2PSession;
class CSignalingEncryption;
class CQuennixAndConnectionServerMessage;

namespace Kernel {
// The listener of a user-server query: exactly one of the two is called.
class IVerificationServer {
public:
    virtual void OnResponse(const CVoipSignalingMessageV2& reply) = 0;
    virtual void OnFailure() = 0;

protected:
    ~IVerificationServer() = default;
};
}  // namespace Kernel

class CKernel : public IInternetTest, public IWebConfig {
public:
    using HWND = platform::win::HWND;

    // A kernel request waiting for its replies.
    struct TPendingRequest {
        uint16_t m_usId = 0;
        HWND m_hReplyWnd = nullptr;
        uint32_t m_uiReplyMsg = 0;
        uint32_t m_uiTimeout = 30000;
        int32_t m_iRepliesExpected = -1;  // -1: any number
    };
    struct TPendingQuery {
        uint16_t m_usId = 0;
        Kernel::IVerificationServer* m_pListener = nullptr;
    };
    struct TPendingOperations {
        bool m_bPasswordChange = false;
        bool m_bEmailChange = false;
        bool m_bMailRequest = false;
        HWND m_hReplyWnd = nullptr;
        uint32_t m_uiReplyMsg = 0;
    };
    // A connection event handed to the state machine.
    struct TPostedEvent {
        int32_t m_iEvent = 0;
        int32_t m_iCode = 0;
        std::string m_csText;
        std::shared_ptr<CVoipSignalingMessageV2> m_pMessage;
    };
    // The registration data of a new account.
    struct TRegistration {
        HWND m_hReplyWnd = nullptr;
        uint32_t m_uiReplyMsg = 0;
        std::array<std::string, 7> m_acsTexts;
        uint32_t m_uiYearMonth = 0;
        uint16_t m_usDay = 0;
        int32_t m_iValue1 = 0;
        int32_t m_iValue2 = 0;
    };

    static constexpr uint16_t kFirstRequestId = 1;
    static constexpr uint16_t kLastRequestId = 59999;

    static CKernel& GetInstance();

    // A kernel on `router` (the program's is set by the composition root
    // with SetRouter before Init) whose connection runs on `helpers`.
    explicit CKernel(CCallRouter* router = nullptr, const TKernelConnectionHelpers& helpers = {});
    virtual ~CKernel();
    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // Each Set returns what was set before.
    CCallRouter* SetRouter(CCallRouter* router) { return std::exchange(m_pRouter, router); }
    // Where the router's public-address results go (the calls take them);
    // without a sink they are dropped. Returns the sink before.
    using TPublicAddressSink = void (*)(int32_t callId, int32_t result, uint32_t address, uint16_t port);
    static TPublicAddressSink SetPublicAddressSink(TPublicAddressSink sink);
    // The services the connection uses (the composition root sets the
    // program's before Init).
    CKernelServices SetServices(const CKernelServices& services);
    // One object for every concern (null: none).
    void SetServices(IKernelServices* all);
    // The random numbers of the reconnect back-off.
    void SetRandomSource(std::function<uint32_t()> random);
    // The stored account's user name (checked against every server message).
    void SetAccountUserName(const std::string& name);
    // The application's sink that Init hands the web request session.
    Tav::IWebRequestLogTrace* SetWebRequestTrace(Tav::IWebRequestLogTrace* trace);

    // ---- Lifetime --------------------------------------------------------
    bool Init(void* mainDialog, HWND window, uint32_t kernelMessage, uint32_t callMessage, uint32_t p2pSessionMessage,
              uint32_t click2CallMessage, int32_t& reason, int32_t& code);
    // Starts the router with this kernel as the receiver of its reports (Init
    // does it first); false when its socket does not open.
    bool StartRouter();
    // The Zup transport with its texts kept in `storage`, after Init (which
    // starts the timer service); false when it did not start.
    // ExitZupTransport ends its threads, without the framework lock, after
    // ShutdownStep1.
    bool StartZupTransport(Zup::IZupStorage* storage);
    void ExitZupTransport();
    // Puts `connection` in place of the kernel's own helpers, before Init
    // (the state-machine tests record through it). Returns the ones before.
    std::unique_ptr<CKernelConnectionServices> ReplaceConnectionServices(
        std::unique_ptr<CKernelConnectionServices> connection);
    bool IsInitialised();
    void ShutdownStep1();
    void ShutdownStep2();
    void ShutdownStep3(int32_t reasonCode, const std::string& reasonText);
    void ShutdownStep4();
    void ShutdownStep5();
    void ShutdownStep6();
    void ShutdownStep7();

    void Connect();
    void Disconnect(int32_t reasonCode, const std::string& reasonText);
    void Reconnect(int32_t reasonCode, const std::string& reasonText);
    bool IsLoggedOn();
    bool IsDisconnected();
    bool IsConnecting();
    EConnectionState GetConnectionState();
    // Why the last link to the server failed ("TLS handshake with the
    // server ... failed (certificate refused: certificate has expired)"); ""
    // when none has failed since the last logon.
    std::string GetLastLinkFailure();
    // Enters `state` with its entry actions, logs the change and tells every
    // registered state window. `message`: the answer passed with
    // msgLOGGED_ON; `reason`: the text code passed with msgLOGGED_OFF.
    void SetConnectionState(EConnectionState state, const CVoipSignalingMessageV2* message = nullptr,
                            int32_t reason = 0);

    // ---- Connection state machine ------------------------------------------------
    // Each takes the framework lock and handles the event at once (nested
    // inside a running handler when one raises it).
    void PostConnectionEvent(int32_t event, int32_t code = 0, const std::string& text = std::string());
    void PostConnectionEventWithMessage(int32_t event, const CVoipSignalingMessageV2& message);
    void PostConnectionEventEx(int32_t event, int32_t code, const std::string& text);
    // The events handled since the last call, oldest first (at most the last
    // kPostedEventHistory).
    std::vector<TPostedEvent> TakePostedEvents();
    static constexpr size_t kPostedEventHistory = 256;
    // The dispatcher: one event in the current state.
    void OnConnectionEvent(int32_t event, const CVoipSignalingMessageV2* message, int32_t reasonCode,
                           const std::string& reasonText);
    int32_t GetConnectionMethod();
    // How the session reaches the service, as the connection page shows it:
    // all empty or 0 while not logged on.
    struct TConnectionInfo {
        int32_t method = 0;  // 0 UDP, 1 TCP, 2 Zup
        std::string publicAddress;
        bool viaProxy = false;
        std::string proxyAddress;
        uint32_t natType = 0;
    };
    TConnectionInfo GetConnectionInfo();
    bool IsConnectedViaZup();
    bool IsP2PAvailable();
    bool IsServerAddressKnown();
    bool IsQuickHeartbeat();
    bool UsesEmergencyProxyAddress();
    void SetEmergencyProxyAddress(const std::string& address);
    std::string GetEmergencyProxyAddress();
    int32_t GetServerIndex();
    // The server host and port chosen by the last server selection.
    std::string GetServerName();
    int32_t GetServerPort();
    // The failure record of the last session that ended by a time-out.
    void GetFailureRecord(uint32_t& tick, uint32_t& interval, int64_t& onlineSeconds);

    // ---- Logon messages and heartbeat --------------------------------------------------
    void SendConnect();
    void SendLogon(bool silent);
    void SendRegister();
    // Without a reason: {0, "Unknown reason for logoff"}.
    void SendLogoff(const CVoipSignalingTypes::IEReasonV1* reason);
    // -1: a heartbeat without interval.
    void SendHeartbeat(int64_t intervalMs);
    void SetupHeartbeatAtLogon(const CVoipSignalingMessageV2& answer);
    void SendHeartbeatIntervalReport(uint32_t intervalMs);
    // Overrides the heartbeat interval (the transport's reports and tests).
    void SetHeartbeatInterval(uint32_t intervalMs);
    // The codec order offered at logon and by new telephone calls: 1 prefers
    // the compressed codecs.
    void SetMediaPreference(int32_t preference);
    // The user's connection speed (Options' "Speed": 1 a dial-up line) orders
    // the codecs as the media preference.
    void SetConnectionSpeed(int32_t speed) { SetMediaPreference(speed); }
    int32_t GetMediaPreference();
    void GetLogonMediaInfo(CVoipSignalingTypes::IELogonMediaInfoV1& info);

    // ---- The Zup transport's reports ------------------------------------------------------
    void OnZupUp(int32_t measuredProxyDelayMs);
    void OnZupDown();
    void OnZupFailed(const std::string& reason);
    void OnZupProxyWantsToStop();
    void OnZupNewPreferredWan(int32_t wan);
    void OnZupLog(const std::string& text);
    void OnConnectionServerMessage(uintptr_t session, const uint8_t* data, uint32_t length);
    void OnConnectionServerSessionStopped(uint32_t value1, uint32_t value2, uint32_t value3);
    void OnConnectionServerSessionFailed(uint32_t value1, uint32_t value2, uint32_t value3);
    void OnConnectionServerStopRequest(uint32_t value);
    void OnConnectionServerTrace(const std::string& text);
    // The connection-check timer's expiry: CONNECTION_IS_FINE.
    void OnConnectionCheckTimer();

    // ---- Timers ------------------------------------------------------------
    void StartTimer(int32_t timer);
    void StopTimer(int32_t timer);
    bool IsTimerRunning(int32_t timer);
    // The delay chosen at the last start of `timer` (0 when none).
    uint32_t GetLastTimerDelay(int32_t timer);
    // Runs the expiry of `timer` (the timer queue's worker calls it).
    void OnTimer(int32_t timer);
    void CountConnectAttempt();
    void ResetConnectAttempts();
    int32_t GetConnectAttempts();
    int32_t GetReconnectBackoffClass(bool& due);
    uint32_t GetReCheckInternetCounter();
    int32_t GetPendingWorkCount();
    uint32_t GetHeartbeatInterval();
    bool IsHeartbeatAnswered();

    // ---- Notifications ------------------------------------------------------
    bool NotifyMainWindow(int32_t code);
    bool NotifyMainWindowEx(int32_t code, platform::win::LPARAM value);
    bool NotifyMainWindowWithMessage(int32_t code, const CVoipSignalingMessageV2* message);
    bool NotifyMainWindowWithText(int32_t code, const std::string& text);
    bool NotifyMainWindowWithTextAndValue(int32_t code, const std::string& text, int32_t value);
    bool NotifyMainWindowWithValue(int32_t code, int32_t value);
    bool NotifyMainWindowWithContact(int32_t code, std::unique_ptr<CContact> contact);
    bool NotifyMainWindowWithGroup(int32_t code, std::unique_ptr<CContactGroup> group);
    bool NotifyMainWindowWithStatus(std::unique_ptr<CContactStatusRecord> record);
    bool NotifyMainWindowWithProfile(std::unique_ptr<CContactProfileRecord> record);
    void RegisterStateWindow(bool add, HWND window, uint32_t message);

    // ---- Requests -----------------------------------------------------------
    bool SendRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, CVoipSignalingMessageV2& message,
                     uint32_t timeoutMs, int32_t repliesExpected);
    bool IsRequestPending(uint16_t requestId);
    bool RemoveRequest(uint16_t requestId);
    bool GetRequest(uint16_t requestId, TPendingRequest& record);
    void ReplyToRequest(TPendingRequest& record, uint16_t requestId, const CVoipSignalingMessageV2& reply);
    bool RegisterQuery(Kernel::IVerificationServer* listener, uint16_t& queryId);
    bool IsQueryPending(uint16_t queryId);
    bool RemoveQuery(uint16_t queryId);

    // ---- Sending (server route) ----------------------------------------------
    bool SendSignalingMessage(CVoipSignalingMessageV2& message, int32_t route, int32_t callId);

    // ---- Internet test ----------------------------------------------------------
    // Runs a test on `test` whose answer becomes INTERNET_OK or INTERNET_NOT_OK.
    bool StartInternetTest(CInternetTest& test);
    void OnInternetOk(void* request, uint32_t context) override;
    void OnInternetNotOk(void* request, uint32_t context) override;

    // ---- Receiving ------------------------------------------------------------
    void OnRouterData(int32_t kind, int32_t callId, const uint8_t* data, uint32_t length, bool peer, uint16_t extra,
                      int32_t format);
    void RouteIncomingMessage(int32_t callId, const CVoipSignalingMessageV2& message);
    void DispatchServerMessage(const CVoipSignalingMessageV2& message);
    void OnRouterLinkReport(int32_t kind, int32_t result, int32_t detail, int32_t callId, const std::string& text = "");
    void OnNatResult(int32_t result);
    // The transport's heartbeat-interval reports: kind 6 raises, kind 7 sets.
    void OnHeartbeatIntervalReport(int32_t kind, uint32_t value);
    // The resolver's answer for the connection server: status 0 found, 1 failed.
    void OnAddressResolved(const std::string& name, const uint8_t* address, int32_t status);
    // The web configuration's reports.
    void OnWebConfigLoaded() override;
    void OnWebConfigChanged() override;
    void OnWebConfigFailed() override;
    void GetServerAddress(uint8_t* address);

    // ---- User operations ------------------------------------------------------
    bool SendContactInfo(const std::string& name, int32_t type);
    bool ApproveContact(CContact& contact);
    bool ModifyContact(const std::string& name, const CContact& contact);
    bool MoveContactToGroup(const CContact& contact);
    bool ModifyContactGroup(const CContactGroup& group);
    bool DeleteContactGroup(uint16_t number);
    bool UpdateContact(CContact& contact);
    bool SetOwnStatus(int32_t status);
    bool ChangePassword(HWND replyWindow, uint32_t replyMessage, std::string& oldPassword, std::string& newPassword);
    bool ChangeEmailAddress(HWND replyWindow, uint32_t replyMessage, const std::string& address);
    bool SendMailRequest(HWND replyWindow, uint32_t replyMessage, const CVoipSignalingTypes::IEMailRequestV1& request);
    void EndMailRequest();
    bool SearchUsers(HWND replyWindow, uint32_t replyMessage, uint16_t& queryId,
                     const CVoipSignalingTypes::IESearchInfoV2& search);
    bool SearchUsersV3(HWND replyWindow, uint32_t replyMessage, uint16_t& queryId,
                       const CVoipSignalingTypes::IESearchInfoV3& search);
    bool SendContactRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, const CContact& contact);
    bool SendAddGroupRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, const CContactGroup& group);
    bool RequestChargeInfo(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, uint32_t sessionType,
                           uint16_t sourceValue, const std::string& sourceText, const std::string& destinationText,
                           bool destinationIsContact, uint32_t timeoutMs);
    void Register(const TRegistration& registration);
    TPendingOperations GetPendingOperations();

    // ---- Call registry ----------------------------------------------------------
    // The program's calls, click-to-calls and call groups (the composition
    // root sets them; without them no call is found).
    IKernelCalls* SetCalls(IKernelCalls* calls);
    // 1 call, 2 P2P session, 3 click-to-call, 0 none (ids 0 to 63).
    int32_t GetSlotKind(int32_t callId);
    int32_t GetCallIdsInUse();
    // The calls in the call-id slots.
    int32_t GetActiveCallCount();
    // Releases the call id and tells the connection.
    void OnSessionEnded(int32_t callId);
    // Lookups by id; without the lock: the caller holds it while it uses the view.
    IKernelCall* GetCall(int32_t callId);
    IKernelCallGroup* GetCallGroup(int32_t groupId);
    IKernelClick2Call* GetClick2Call(int32_t callId);
    CP2PSession* GetP2PSession(int32_t callId);

    // By call id or call-group id: the call first, then the group, then the
    // click-to-call. An id that names nothing gives the empty result.
    std::string GetCallStatusText(int32_t id);
    bool GetCallDurationText(int32_t id, std::string& text);
    bool GetCallInfoText(int32_t id, std::string& text, bool flag);
    int64_t GetCallStartTime(int32_t id);
    bool GetCallChargeInfoText(int32_t id, std::string& text);
    bool GetCallAlternativeChargeInfoText(int32_t id, std::string& text);
    bool IsCallActive(int32_t id);
    void StartAutoAddContactTimer(int32_t id, uint32_t periodMs);
    bool GetRemoteUserName(int32_t id, std::string& name);
    void EndCall(int32_t id, const std::string& text, int32_t code, uint32_t cleanupDelayMs);
    // `emptiedGroupId`: the group that lost its last leg and was removed, else -1.
    void DeleteCall(int32_t id, int32_t& emptiedGroupId);
    void EndAllSessions(int32_t code, bool endClick2Calls);

    // Counts and searches over the slots 0 to 63.
    int32_t GetActiveCallIds(std::vector<int32_t>* ids);
    int32_t GetActivePstnCallCount();
    int32_t GetTalkingCallCount();
    int32_t GetLocalRingingCallCount();
    int32_t GetLocalHeldCallCount();
    // 0 when none is held (callers ask after counting one).
    int32_t GetFirstLocalHeldCallId();
    // -1 when none is connected.
    int32_t GetFirstConnectedCallId();
    // Case-sensitive; -1 when none.
    int32_t FindCallIdByName(const std::string& name);

    // Forwarders to a call (and its group where that answers too).
    bool GetCallGroupId(int32_t id, int32_t& groupId);
    void AnswerCall(int32_t id);
    void HoldCall(int32_t id, bool hold, bool automatic);
    void SendDtmf(int32_t id, char digit);
    void ChangeAudioDevices(const std::string& microphone, const std::string& speaker);
    void SetCallName(int32_t id, const std::string& name);
    std::string GetCallDisplayName(int32_t id);
    bool GetCallNumberAndName(int32_t id, std::string& number, std::string& name, std::string* destination);
    bool IsCallLocalHeld(int32_t id);
    bool IsCallRinging(int32_t id, int32_t& direction);
    bool IsCallBeingSetUp(int32_t id, int32_t& direction);
    bool IsCallTalking(int32_t id);
    bool GetCallLevels(int32_t id, float& a, float& b, float& c, float& d);
    int32_t GetCallType(int32_t id);
    int32_t GetCallDirection(int32_t id);
    bool GetCallEndCause(int32_t id, int32_t& cause);
    // Copies the call's history fields into `target`, a call the caller owns
    // (a default-constructed history copy); false when `id` names no call or
    // `target` is not a call.
    bool CopyCallHistoryFields(int32_t id, CP2PReference& target);
    // False when `id` names no call or the call has no voice engine (the
    // record is then untouched).
    bool GetCallStatistics(int32_t id, CKernelCallStatistics& statistics);
    void GetCallEchoFilter(int32_t id, float* buffer, uint32_t maximum, uint32_t& count);
    bool IsCallInConference(int32_t id);
    bool AddCallToConference(int32_t id);
    void RemoveCallFromConference(int32_t id);
    // Forwarders to a click-to-call.
    void GetClick2CallNumberAndName(int32_t id, std::string& number, std::string& name);
    bool GetClick2CallEndCause(int32_t id, int32_t& cause);
    // Copies the click-to-call into `target`, one the caller owns (a history
    // copy); false when `id` names none or `target` is not a click-to-call.
    bool CopyClick2Call(int32_t id, CP2PReference& target);
    // Forwarders to a P2P session.
    void AcceptP2PSession(int32_t id, int32_t value);
    void RefuseP2PSession(int32_t id, int32_t reason, int32_t value);
    // Sends `message` as type 310 over a ready session; false otherwise.
    bool SendP2PSessionMessage(int32_t id, CVoipSignalingMessageV2& message);
    void PostP2PSessionEvent(int32_t id, int32_t reason);
    int32_t GetP2PSessionPurpose(int32_t id);
    // The peer's second name text when it is not empty, else its user name;
    // false when `id` names no session.
    bool GetP2PSessionPeerName(int32_t id, std::string& name);
    // The two values of the session's setup; left as they are when `id`
    // names no session.
    void GetP2PSessionValues(int32_t id, int32_t& first, int32_t& second);

    // ---- Sounds -------------------------------------------------------------
    // Loads the kernel's sounds from `source`; one it does not have stays empty.
    void LoadSounds(IKernelSoundSource& source);
    // Installs the source the kernel loads each sound from when it is first
    // asked for (a sound no call plays takes no memory); returns the one it
    // replaces. A new source drops the sounds of the one before; null keeps
    // what is loaded and loads no more. The source outlives its use.
    IKernelSoundSource* SetSoundSource(IKernelSoundSource* source);
    // The sound of wave resource `resource`, or null when it is not one of
    // the kernel's or was not loaded. Used while the caller holds the lock.
    const CWaveBuffer* GetSound(int32_t resource);

    // ---- Tables and session values -------------------------------------------
    // The user's contacts and groups; windows read copies through them.
    CContactTable& GetContactTable() { return m_ContactTable; }
    CContactGroupTable& GetGroupTable() { return m_GroupTable; }
    // The user's most-used destinations (the main window loads and empties it).
    CMostUsedStore& GetMostUsedStore() { return m_MostUsedStore; }
    bool FindContact(const std::string& name, int32_t type, CContact& contact);
    void StoreContact(const CContact& contact);
    bool FindGroup(uint16_t number, CContactGroup& group);
    void StoreGroup(const CContactGroup& group);
    int32_t GetContactCount();
    int32_t GetGroupCount();
    uint32_t GetSessionNumber();
    void SetSessionNumber(uint32_t number);
    uint32_t GetMediaKey(uint8_t* key, uint32_t size);
    // For the calls: the server's session-key blob of this logon (false when
    // none) and the stored account's user name.
    bool GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1& key);
    std::string GetAccountUserName();
    std::string GetEmailAddress();
    std::string GetDisplayName();
    bool IsSwitchToZup();
    bool IsLogonSilent();
    // The public signalling key as text, at most `limit` characters (false when none).
    bool GetPublicKeyText(std::string& text, size_t limit);

private:
    // Handlers of the transition table, by state; false: not handled.
    bool HandleInNull(int32_t event);
    bool HandleInCheckingInternet(int32_t event);
    bool HandleInConnecting(int32_t event, const CVoipSignalingMessageV2* message);
    bool HandleInZupStep(int32_t event);
    bool HandleInLoggingOn(int32_t event, const CVoipSignalingMessageV2* message);
    bool HandleInRegistering(int32_t event, const CVoipSignalingMessageV2* message);
    bool HandleInLoggedOn(int32_t event, int32_t reasonCode, const std::string& reasonText);
    bool HandleInLoggingOff(int32_t event);
    void EnterStateActions(EConnectionState state, EConnectionState old, const CVoipSignalingMessageV2* message,
                           int32_t reason);
    void ChooseConnectionMethod();
    void StartServerConnection();
    void StartZup();
    void SelectServer();
    void ResolveConnectionServer();
    bool StartConnectionServerSession();
    void StartConnectionCheckTimer();
    void StopConnectionCheckTimer();
    void ReportServerTimeout();
    void StopHeartbeat();
    void CancelSession();
    void RestartZup();
    void LogonOrRegister();
    void RecordFailure();
    void FinishLogoff();
    void SendLogoffWhenIdle();
    bool FillKeyBlob(CVoipSignalingTypes::IECryptoKeyV1& key);
    void FillClientFacts(CVoipSignalingMessageV2& message, const char* reportSubject);
    std::string AccountUserName();
    // The services of each concern, or the stand-in that stores nothing.
    IKernelAccountStore& AccountStore();
    IKernelUserSettings& UserSettings();
    IKernelProgramSwitches& Switches();
    IKernelErrorReports& ErrorReports();
    IKernelMachineFacts& MachineFacts();
    CKernelConnectionServices& ConnectionServices() { return *m_pConnection; }

    using TRequestTable = CMemDbs<CMemDbsUInt, TPendingRequest>;
    using TQueryTable = CMemDbs<CMemDbsUInt, TPendingQuery>;

    static void TimerQueueExpiry(uintptr_t self);
    void OnTimerQueueExpiry();
    uint32_t NextRandom();
    uint32_t ChooseDelay(int32_t timer, bool& notify);
    bool AllocateRequestId(uint16_t& requestId);
    bool RegisterRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, uint32_t timeoutMs,
                         int32_t repliesExpected);
    bool SendToServer(CVoipSignalingMessageV2& message);
    // Registers a request with the default time-out under a fresh id and sends `message` with it.
    bool SendNewRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, int32_t repliesExpected,
                        CVoipSignalingMessageV2& message);
    // The registered window whose handle has the low 32 bits `value`, with `message`.
    HWND FindRegisteredWindow(uint32_t value, uint32_t message);
    void RouteEnvelopeFrame(const uint8_t* data, uint32_t length);
    void HandleDecodeError(const uint8_t* data, size_t length, uint32_t errorCode);
    void AcceptInboundSession(const CVoipSignalingMessageV2& setup, bool setVersion);
    bool DispatchLoggedOn(const CVoipSignalingMessageV2& m);
    void TakeUserInfo(const CVoipSignalingMessageV2& m);
    void SetHeartbeatFromAnswer(const CVoipSignalingMessageV2::IEInterval& interval);
    void ReplyToPendingOperation(const CVoipSignalingMessageV2& m);
    void PopupResultText(int32_t type, const CVoipSignalingMessageV2& m);
    CContact ContactFromMessage(const CVoipSignalingMessageV2& m, const CVoipSignalingTypes::IEUserInfoV2* info);
    void ApplyPicture(CContact& contact, const CVoipSignalingMessageV2& m);
    bool SendNotification(int32_t code, platform::win::MessagePayload payload);
    bool NotifyWindowExists();

    CCallRouter* m_pRouter = nullptr;
    IKernelCalls* m_pCalls = nullptr;
    uint16_t m_usNextRequestId = 1;
    TRequestTable m_PendingRequests{TRequestTable::kUnique};
    uint16_t m_usNextQueryId = 1;
    TQueryTable m_PendingQueries{TQueryTable::kUnique};
    CContactTable m_ContactTable;
    CContactGroupTable m_GroupTable;
    CMostUsedStore m_MostUsedStore;
    std::unique_ptr<CSignalingEncryption> m_pSignalingEncryption;
    bool m_bInitialised = false;
    Tav::IWebRequestLogTrace* m_pWebRequestTrace = nullptr;
    HWND m_hNotifyWnd = nullptr;
    uint32_t m_uiKernelMsg = 0;
    uint32_t m_uiP2PSessionMsg = 0;
    void* m_pMainDlg = nullptr;
    int32_t m_iMediaPreference = 0;
    std::array<CWaveBuffer, kKernelSoundResources.size()> m_Sounds;
    // Which of m_Sounds the source was asked for already.
    std::array<bool, kKernelSoundResources.size()> m_SoundAsked{};
    IKernelSoundSource* m_pSoundSource = nullptr;
    std::array<uint8_t, 100> m_abServerSessionKey{};
    uint32_t m_uiServerSessionKeyLength = 0;
    std::array<uint8_t, 100> m_abMediaKey{};
    uint32_t m_uiMediaKeyLength = 0;
    bool m_bServerVersionAtLeast101 = false;
    std::string m_csUserName;
    std::string m_csEmailAddress;
    std::string m_csDisplayName;
    std::array<std::string, 6> m_csRegistration;
    uint32_t m_uiRegistrationYearMonth = 0;
    uint16_t m_usRegistrationDay = 0;
    int32_t m_iRegistrationValue1 = 0;
    int32_t m_iRegistrationValue2 = 0;
    uint32_t m_uiSessionNumber = 0;
    uint32_t m_uiSequenceNumber = 0;
    EConnectionState m_eConnectionState = csNULL;
    std::string m_lastLinkFailure;
    bool m_bHeartbeatAnswered = true;
    uint32_t m_uiHeartbeatInterval = 10000;
    CMemDbsTimerQueue m_TimerQueue;
    std::array<uint32_t, 128> m_auiTimerDelays{};
    int32_t m_iConnectAttempts = -1;
    uint32_t m_uiReCheckInternetCounter = 0;
    std::vector<HWND> m_auiStateWindows;
    std::vector<uint32_t> m_auiStateMessages;
    TPendingOperations m_PendingOperations;
    bool m_bRegister = false;
    bool m_bLogonSilent = false;
    bool m_bSwitchToZup = false;
    std::array<uint8_t, 16> m_ServerAddress{};
    void* m_hInternetTest = nullptr;
    std::unique_ptr<CQuennixAndConnectionServerMessage> m_pEnvelope;
    std::vector<TPostedEvent> m_PostedEvents;
    CKernelServices m_services;
    std::unique_ptr<CKernelConnectionServices> m_pConnection;
    bool m_bQuickHeartbeat = false;
    bool m_bServerAddressKnown = false;
    bool m_bP2PAvailable = false;
    std::atomic<bool> m_bConnectedViaZup{false};
    bool m_bUseEmergencyProxyAddress = false;
    bool m_bServerKeyAgreed = false;
    int32_t m_iServerIndex = -1;
    std::array<std::string, 2> m_csServerNames;
    int32_t m_iServerPort = 0;
    CVoipSignalingTypes::IEReasonV1 m_LogoffReason;
    bool m_bLogoffSent = false;
    int64_t m_tLogonTime = 0;  // seconds since the epoch
    std::string m_csEmergencyProxyAddress;
    std::string m_csCurrentUserName;
    bool m_bConnectionCheckArmed = false;
    uint32_t m_dwLastServerTimeoutTick = 0;
    uint32_t m_uiHeartbeatIntervalAtFailure = 0;
    int64_t m_tsOnlineTimeAtFailure = 0;
    std::function<uint32_t()> m_Random;
    std::mt19937 m_DefaultRandom{std::random_device{}()};
};

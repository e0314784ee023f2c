#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"

#include <strings.h>

#include <cstring>

#include "framework/connections/web/WebRequestSession.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/session/WebConfig.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"

using platform::win::HWND;
using platform::win::MakePayload;
using platform::win::MessagePayload;
using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace {

constexpr char kKeyContainer[] = "N4B Mmlaeae";
constexpr uint32_t kProvRsaFull = 1;
// How long the shut-down waits for the web requests still running.
constexpr uint32_t kWebRequestWaitMs = 5000;
}  // namespace

CKernel& CKernel::GetInstance() {
    static CKernel kernel;
    return kernel;
}

CKernelServices CKernel::SetServices(const CKernelServices& services) {
    Lock lock;
    return std::exchange(m_services, services);
}

void CKernel::SetServices(IKernelServices* all) {
    CKernelServices services;
    if (all != nullptr) services = {all, all, all, all, all};
    SetServices(services);
}

CKernel::CKernel(CCallRouter* router, const TKernelConnectionHelpers& helpers)
    : m_pRouter(router),
      m_pSignalingEncryption(std::make_unique<CSignalingEncryption>()),
      m_pConnection(std::make_unique<CKernelConnectionServices>(*this, helpers)) {}

CKernel::~CKernel() {
    ConnectionServices().WebConfig().Forget(this);
    // The transport and the resolver end while the rest of the kernel they
    // report to is still whole.
    m_pConnection.reset();
    if (m_TimerQueue.IsStarted()) m_TimerQueue.Stop();
}

void CKernel::SetRandomSource(std::function<uint32_t()> random) {
    Lock lock;
    m_Random = std::move(random);
}

void CKernel::SetAccountUserName(const std::string& name) {
    Lock lock;
    m_csUserName = name;
}

Tav::IWebRequestLogTrace* CKernel::SetWebRequestTrace(Tav::IWebRequestLogTrace* trace) {
    Lock lock;
    return std::exchange(m_pWebRequestTrace, trace);
}

// ---- Lifetime ------------------------------------------------------------------

bool CKernel::Init(void* mainDialog, HWND window, uint32_t kernelMessage, uint32_t /*callMessage*/,
                   uint32_t p2pSessionMessage, uint32_t /*click2CallMessage*/, int32_t& reason, int32_t& code) {
    reason = -1;
    code = -1;
    m_hNotifyWnd = window;
    m_uiKernelMsg = kernelMessage;
    m_uiP2PSessionMsg = p2pSessionMessage;
    m_pMainDlg = mainDialog;
    m_iServerIndex = -1;
    Tav::CWebRequestSession::GetInstance().Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(),
                                                m_pWebRequestTrace);
    if (!StartRouter()) {
        reason = 1;
        return false;
    }
    int32_t error = 0;
    if (!ConnectionServices().StartResolver(error)) {
        // What Init started goes again, so that a later Init finds it as it was.
        if (m_pRouter != nullptr) m_pRouter->Shutdown();
        reason = 2;
        code = error;
        return false;
    }
    m_TimerQueue.Start(&CKernel::TimerQueueExpiry, reinterpret_cast<uintptr_t>(this));
    m_bInitialised = true;
    m_uiHeartbeatInterval = 10000;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_pSignalingEncryption->Init(kKeyContainer, kProvRsaFull)) {
            ConnectionServices().WebConfig().SetCallback(this);
            reason = -1;
            code = -1;
            // The timers of the call router and the calls.
            Tav::CTimerService& timers = Tav::CTimerService::GetInstance();
            if (!timers.IsStarted()) timers.Start(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex());
            return true;
        }
        reason = 3;
        code = static_cast<int32_t>(m_pSignalingEncryption->GetLastError());
    }
    // Without the cipher nothing can log on: what Init started goes again,
    // as after a resolver that did not start, so that the kernel is not left
    // initialised with threads that serve a notification window whose owner
    // gave up.
    m_bInitialised = false;
    m_TimerQueue.Stop();
    ConnectionServices().StopResolver();
    if (m_pRouter != nullptr) m_pRouter->Shutdown();
    return false;
}

bool CKernel::StartZupTransport(Zup::IZupStorage* storage) { return ConnectionServices().StartZup(storage); }

void CKernel::ExitZupTransport() { ConnectionServices().ExitZup(); }

std::unique_ptr<CKernelConnectionServices> CKernel::ReplaceConnectionServices(
    std::unique_ptr<CKernelConnectionServices> connection) {
    Lock lock;
    return std::exchange(m_pConnection, std::move(connection));
}

bool CKernel::IsInitialised() {
    Lock lock;
    return m_bInitialised;
}

void CKernel::ShutdownStep1() {
    { Lock barrier; }
    if (IsInitialised()) {
        ConnectionServices().ZupCancel();
        // The timer service's worker may need the lock to finish its pass.
        Tav::CTimerService::GetInstance().Stop();
    }
    ConnectionServices().WebConfig().Shutdown();
}

void CKernel::ShutdownStep2() {
    { Lock barrier; }
    if (!IsInitialised()) return;
    // The resolver's worker may need the lock to finish.
    ConnectionServices().StopResolver();
    Lock lock;
    m_hNotifyWnd = nullptr;
    m_uiKernelMsg = 0;
}

void CKernel::ShutdownStep3(int32_t reasonCode, const std::string& reasonText) {
    Lock lock;
    if (m_bInitialised && m_eConnectionState == csLOGGED_ON) PostConnectionEvent(evLOGOFF, reasonCode, reasonText);
}

void CKernel::ShutdownStep4() {
    Lock lock;
    if (m_bInitialised) m_TimerQueue.KillAllTimers();
}

void CKernel::ShutdownStep5() {
    { Lock barrier; }
    if (m_bInitialised && m_pRouter != nullptr) m_pRouter->Shutdown();
}

void CKernel::ShutdownStep6() {
    { Lock barrier; }
    if (m_bInitialised) m_TimerQueue.Stop();
}

void CKernel::ShutdownStep7() {
    { Lock barrier; }
    // Outside the lock: the requests' last calls take it.
    if (IsInitialised()) Tav::CWebRequestSession::GetInstance().Exit(kWebRequestWaitMs);
    Lock lock;
    // The key container Init opened goes too (its session keys wiped), so
    // that a later Init finds the kernel as it was.
    if (m_bInitialised) m_pSignalingEncryption->Release();
    m_bInitialised = false;
}

void CKernel::Connect() {
    Lock lock;
    PostConnectionEvent(evLOGON);
}

void CKernel::Disconnect(int32_t reasonCode, const std::string& reasonText) {
    Lock lock;
    // Calls and P2P sessions end with the session; click-to-calls see the
    // logoff themselves.
    EndAllSessions(22, false);
    PostConnectionEvent(evLOGOFF, reasonCode, reasonText);
}

void CKernel::Reconnect(int32_t reasonCode, const std::string& reasonText) {
    Lock lock;
    PostConnectionEvent(evLOGOFF, reasonCode, reasonText);
    PostConnectionEvent(evCONNECT);
}

bool CKernel::IsLoggedOn() {
    Lock lock;
    return m_eConnectionState == csLOGGED_ON;
}

bool CKernel::IsDisconnected() {
    Lock lock;
    return m_eConnectionState == csNULL;
}

bool CKernel::IsConnecting() {
    Lock lock;
    return m_eConnectionState >= csCHECKING_INTERNET && m_eConnectionState <= csLOGGING_ON;
}

EConnectionState CKernel::GetConnectionState() {
    Lock lock;
    return m_eConnectionState;
}

std::string CKernel::GetLastLinkFailure() {
    Lock lock;
    return m_lastLinkFailure;
}

void CKernel::PostConnectionEvent(int32_t event, int32_t code, const std::string& text) {
    Lock lock;
    OnConnectionEvent(event, nullptr, code, text);
}

void CKernel::PostConnectionEventWithMessage(int32_t event, const Msg& message) {
    Lock lock;
    OnConnectionEvent(event, &message, 0, std::string());
}

void CKernel::PostConnectionEventEx(int32_t event, int32_t code, const std::string& text) {
    Lock lock;
    OnConnectionEvent(event, nullptr, code, text);
}

std::vector<CKernel::TPostedEvent> CKernel::TakePostedEvents() {
    Lock lock;
    std::vector<TPostedEvent> events;
    events.swap(m_PostedEvents);
    return events;
}

// ---- Timers ----------------------------------------------------------------------

uint32_t CKernel::NextRandom() {
    const uint32_t r = m_Random ? m_Random() : static_cast<uint32_t>(m_DefaultRandom());
    return r & 0x7FFFFFFFu;
}

int32_t CKernel::GetReconnectBackoffClass(bool& due) {
    Lock lock;
    const int32_t c = m_iConnectAttempts;
    due = c >= 0 && c / 3 != (c + 1) / 3;
    return c < 0 ? 0 : (c + 1) / 3;
}

uint32_t CKernel::ChooseDelay(int32_t timer, bool& notify) {
    notify = false;
    switch (timer) {
        case tmHeartbeat:
            return m_uiHeartbeatInterval;
        case tmConnectionCheck:
            return kConnectionCheckMs;
        case tmConnectionWait:
            return kConnectionWaitMs;
        case tmHeartbeatResponseTimeout:
        case tmZupProxyWantsToStop:
        case tmPendingOperationTimeout:
            return 60000;
        case tmTest:
            return 5000;
        case tmReConnect: {
            bool due = false;
            const int32_t k = GetReconnectBackoffClass(due);
            if (!due) return 500;
            const uint32_t r = NextRandom();
            notify = k >= 2;
            if (k <= 1) return 2500 + r % 7500;
            if (k == 2) return 10000 + r % 20000;
            if (k == 3) return 30000 + r % 30000;
            if (k == 4) return (120 + r % 180) * 1000;
            return (600 + r % 1200) * 1000;
        }
        case tmReCheckInternet: {
            const uint32_t n = ++m_uiReCheckInternetCounter;
            const uint32_t r = NextRandom();
            if (n > 40) {
                notify = true;
                return (120 + r % 180) * 1000;
            }
            if (n > 20) {
                notify = true;
                return 30000 + r % 30000;
            }
            return 2500 + r % 7500;
        }
        default:
            return 0;
    }
}

void CKernel::StartTimer(int32_t timer) {
    Lock lock;
    bool notify = false;
    const uint32_t delay = ChooseDelay(timer, notify);
    if (delay == 0) return;
    if (timer >= 0 && static_cast<size_t>(timer) < m_auiTimerDelays.size()) m_auiTimerDelays[timer] = delay;
    m_TimerQueue.SetTimer(static_cast<uint32_t>(timer), 0, 0, 0, delay, timer == tmHeartbeat);
    if (notify) NotifyMainWindowEx(msgShowReloginDlg, static_cast<platform::win::LPARAM>(delay));
}

void CKernel::StopTimer(int32_t timer) {
    Lock lock;
    if (!m_bInitialised) return;
    m_TimerQueue.KillTimer(static_cast<uint32_t>(timer), 0, 0, 0);
}

bool CKernel::IsTimerRunning(int32_t timer) {
    Lock lock;
    return m_TimerQueue.IsTimerActive(static_cast<uint32_t>(timer), 0, 0, 0);
}

uint32_t CKernel::GetLastTimerDelay(int32_t timer) {
    Lock lock;
    if (timer < 0 || static_cast<size_t>(timer) >= m_auiTimerDelays.size()) return 0;
    return m_auiTimerDelays[timer];
}

void CKernel::TimerQueueExpiry(uintptr_t self) { reinterpret_cast<CKernel*>(self)->OnTimerQueueExpiry(); }

void CKernel::OnTimerQueueExpiry() {
    Lock lock;
    uint32_t id1 = 0, id2 = 0, id3 = 0, id4 = 0;
    if (m_TimerQueue.GetExpiredTimer(id1, id2, id3, id4)) OnTimer(static_cast<int32_t>(id1));
}

void CKernel::OnTimer(int32_t timer) {
    Lock lock;
    switch (timer) {
        case tmHeartbeat:
            if (m_bHeartbeatAnswered) {
                m_bHeartbeatAnswered = false;
                SendHeartbeat(-1);
                StartTimer(tmHeartbeatResponseTimeout);
            }
            break;
        case tmConnectionCheck:
            OnConnectionCheckTimer();
            break;
        case tmConnectionWait:
            PostConnectionEvent(evSERVER_TIMEOUT);
            break;
        case tmReConnect:
        case tmReCheckInternet:
            PostConnectionEvent(evCONNECT);
            break;
        case tmHeartbeatResponseTimeout:
        case tmTest:
            PostConnectionEvent(evSERVER_TIMEOUT);
            break;
        case tmZupProxyWantsToStop:
            PostConnectionEvent(evZUP_PROXY_WANTS_TO_STOP);
            break;
        case tmPendingOperationTimeout:
            m_PendingOperations.m_bPasswordChange = false;
            m_PendingOperations.m_bEmailChange = false;
            m_PendingOperations.m_bMailRequest = false;
            break;
        default:
            break;
    }
}

void CKernel::CountConnectAttempt() {
    Lock lock;
    ++m_iConnectAttempts;
}

void CKernel::ResetConnectAttempts() {
    Lock lock;
    m_iConnectAttempts = -1;
}

int32_t CKernel::GetConnectAttempts() {
    Lock lock;
    return m_iConnectAttempts;
}

uint32_t CKernel::GetReCheckInternetCounter() {
    Lock lock;
    return m_uiReCheckInternetCounter;
}

int32_t CKernel::GetPendingWorkCount() {
    Lock lock;
    return m_iConnectAttempts + static_cast<int32_t>(m_uiReCheckInternetCounter);
}

uint32_t CKernel::GetHeartbeatInterval() {
    Lock lock;
    return m_uiHeartbeatInterval;
}

bool CKernel::IsHeartbeatAnswered() {
    Lock lock;
    return m_bHeartbeatAnswered;
}

// ---- Notifications ------------------------------------------------------------------

bool CKernel::NotifyWindowExists() { return m_hNotifyWnd != nullptr && platform::win::IsWindow(m_hNotifyWnd); }

bool CKernel::SendNotification(int32_t code, MessagePayload payload) {
    return platform::win::SendNotifyMessage(m_hNotifyWnd, m_uiKernelMsg, static_cast<platform::win::WPARAM>(code),
                                            std::move(payload)) != 0;
}

bool CKernel::NotifyMainWindow(int32_t code) { return NotifyMainWindowEx(code, 0); }

bool CKernel::NotifyMainWindowEx(int32_t code, platform::win::LPARAM value) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return platform::win::SendNotifyMessage(m_hNotifyWnd, m_uiKernelMsg, static_cast<platform::win::WPARAM>(code),
                                            value) != 0;
}

bool CKernel::NotifyMainWindowWithMessage(int32_t code, const Msg* message) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    if (message == nullptr) return NotifyMainWindowEx(code, 0);
    return SendNotification(code, MakePayload(std::make_unique<Msg>(*message)));
}

bool CKernel::NotifyMainWindowWithText(int32_t code, const std::string& text) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(code, MakePayload(std::make_unique<std::string>(text)));
}

bool CKernel::NotifyMainWindowWithTextAndValue(int32_t code, const std::string& text, int32_t value) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    auto record = std::make_unique<CKernelTextValue>();
    record->m_csText = text;
    record->m_iValue = value;
    return SendNotification(code, MakePayload(std::move(record)));
}

bool CKernel::NotifyMainWindowWithValue(int32_t code, int32_t value) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(code, MakePayload(std::make_unique<int32_t>(value)));
}

bool CKernel::NotifyMainWindowWithContact(int32_t code, std::unique_ptr<CContact> contact) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(code, MakePayload(std::move(contact)));
}

bool CKernel::NotifyMainWindowWithGroup(int32_t code, std::unique_ptr<CContactGroup> group) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(code, MakePayload(std::move(group)));
}

bool CKernel::NotifyMainWindowWithStatus(std::unique_ptr<CContactStatusRecord> record) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(msgCONTACT_STATUS_CHANGE, MakePayload(std::move(record)));
}

bool CKernel::NotifyMainWindowWithProfile(std::unique_ptr<CContactProfileRecord> record) {
    Lock lock;
    if (!NotifyWindowExists()) return false;
    return SendNotification(msgCONTACT_PROFILE_CHANGE, MakePayload(std::move(record)));
}

void CKernel::RegisterStateWindow(bool add, HWND window, uint32_t message) {
    Lock lock;
    if (add) {
        m_auiStateWindows.push_back(window);
        m_auiStateMessages.push_back(message);
        return;
    }
    for (size_t i = 0; i < m_auiStateWindows.size(); ++i) {
        if (m_auiStateWindows[i] == window) {
            m_auiStateWindows.erase(m_auiStateWindows.begin() + static_cast<std::ptrdiff_t>(i));
            m_auiStateMessages.erase(m_auiStateMessages.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

HWND CKernel::FindRegisteredWindow(uint32_t value, uint32_t message) {
    const auto matches = [value](HWND window) {
        return window != nullptr && static_cast<uint32_t>(platform::win::HwndValue(window)) == value;
    };
    if (matches(m_hNotifyWnd) && message == m_uiKernelMsg) return m_hNotifyWnd;
    for (size_t i = 0; i < m_auiStateWindows.size(); ++i)
        if (matches(m_auiStateWindows[i]) && m_auiStateMessages[i] == message) return m_auiStateWindows[i];
    uint32_t key = 0;
    TPendingRequest record;
    for (bool more = m_PendingRequests.GetFirst(key, record); more; more = m_PendingRequests.GetNext(key, record))
        if (matches(record.m_hReplyWnd) && record.m_uiReplyMsg == message) return record.m_hReplyWnd;
    return nullptr;
}

// ---- Requests -------------------------------------------------------------------------

bool CKernel::AllocateRequestId(uint16_t& requestId) {
    // At most one pass over the whole range: a full table fails instead of looping.
    if (m_usNextRequestId < kFirstRequestId || m_usNextRequestId > kLastRequestId) m_usNextRequestId = kFirstRequestId;
    for (uint32_t tried = 0; tried < kLastRequestId; ++tried) {
        TPendingRequest existing;
        if (!m_PendingRequests.Lookup(m_usNextRequestId, existing)) {
            requestId = m_usNextRequestId;
            return true;
        }
        m_usNextRequestId = m_usNextRequestId >= kLastRequestId ? kFirstRequestId : m_usNextRequestId + 1;
    }
    return false;
}

bool CKernel::RegisterRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, uint32_t timeoutMs,
                              int32_t repliesExpected) {
    uint16_t id = 0;
    if (!AllocateRequestId(id)) return false;
    TPendingRequest record;
    record.m_usId = id;
    record.m_hReplyWnd = replyWindow;
    record.m_uiReplyMsg = replyMessage;
    record.m_uiTimeout = timeoutMs;
    record.m_iRepliesExpected = repliesExpected;
    if (!m_PendingRequests.Add(id, record)) return false;
    requestId = id;
    m_usNextRequestId = id >= kLastRequestId ? kFirstRequestId : static_cast<uint16_t>(id + 1);
    return true;
}

bool CKernel::SendRequest(HWND replyWindow, uint32_t replyMessage, uint16_t& requestId, Msg& message,
                          uint32_t timeoutMs, int32_t repliesExpected) {
    Lock lock;
    if (m_eConnectionState != csLOGGED_ON) return false;
    if (!RegisterRequest(replyWindow, replyMessage, requestId, timeoutMs, repliesExpected)) return false;
    message.QueryIdV1Present = true;
    message.QueryIdV1 = requestId;
    SendToServer(message);
    return true;
}

bool CKernel::IsRequestPending(uint16_t requestId) {
    Lock lock;
    TPendingRequest record;
    return m_PendingRequests.Lookup(requestId, record);
}

bool CKernel::RemoveRequest(uint16_t requestId) {
    Lock lock;
    return m_PendingRequests.Remove(requestId);
}

bool CKernel::GetRequest(uint16_t requestId, TPendingRequest& record) {
    Lock lock;
    return m_PendingRequests.Lookup(requestId, record);
}

void CKernel::ReplyToRequest(TPendingRequest& record, uint16_t requestId, const Msg& reply) {
    Lock lock;
    if (record.m_hReplyWnd == nullptr || !platform::win::IsWindow(record.m_hReplyWnd)) return;
    platform::win::SendNotifyMessage(record.m_hReplyWnd, record.m_uiReplyMsg,
                                     static_cast<platform::win::WPARAM>(requestId) << 16,
                                     MakePayload(std::make_unique<Msg>(reply)));
    if (record.m_iRepliesExpected != -1) --record.m_iRepliesExpected;
}

bool CKernel::RegisterQuery(Kernel::IVerificationServer* listener, uint16_t& queryId) {
    Lock lock;
    if (m_usNextQueryId < kFirstRequestId || m_usNextQueryId > kLastRequestId) m_usNextQueryId = kFirstRequestId;
    for (uint32_t tried = 0; tried < kLastRequestId; ++tried) {
        const uint16_t id = m_usNextQueryId;
        m_usNextQueryId = id >= kLastRequestId ? kFirstRequestId : static_cast<uint16_t>(id + 1);
        TPendingQuery record{id, listener};
        if (m_PendingQueries.Add(id, record)) {
            queryId = id;
            return true;
        }
    }
    return false;
}

bool CKernel::IsQueryPending(uint16_t queryId) {
    Lock lock;
    TPendingQuery record;
    return m_PendingQueries.Lookup(queryId, record);
}

bool CKernel::RemoveQuery(uint16_t queryId) {
    Lock lock;
    return m_PendingQueries.Remove(queryId);
}

// ---- Sending -------------------------------------------------------------------------------

namespace {

// Whether the server answers a message of this type from the client. The
// client's own answers, a call's progress, hold and tones, the call report,
// its own picture's byte sum, an error answer and a queued message's receipt
// are taken without one: the route must not wait for it. A user search is
// answered when the service has looked, or not at all: its dialog waits for
// each reply itself and tells the user of a time-out, the session stays.
bool ServerAnswers(int32_t type) {
    switch (type) {
        case 8:
        case 20:
        case 35:
        case 201:
        case 302:
        case 303:
        case 304:
        case 306:
        case 307:
        case 308:
        case 309:
        case 318:
        case 603:
            return false;
        default:
            return true;
    }
}

}  // namespace

bool CKernel::SendSignalingMessage(Msg& message, int32_t route, int32_t callId) {
    Lock lock;
    if (m_pRouter == nullptr) return false;
    message.HeaderV2Present = true;
    message.HeaderV2.SessionId = m_uiSessionNumber;
    const std::string user = AccountUserName();
    std::string value;
    if (m_services.switches != nullptr && m_services.switches->GetSwitchValue("ServiceProcessor", value)) {
        message.ServiceProcessorV1Present = true;
        message.ServiceProcessorV1.Value = value;
    }
    if (m_services.switches != nullptr && m_services.switches->GetSwitchValue("ResellerModule", value)) {
        message.ResellerModuleV1Present = true;
        message.ResellerModuleV1.Value = value;
    }
    // Messages of this kernel's own senders go on the server route; peer
    // messages are numbered by their calls.
    if (!message.HeaderV2.PeerFlag) message.HeaderV2.SequenceNumber = m_uiSequenceNumber++;
    const int32_t type = message.HeaderV2.MessageType;
    const bool encrypted = type != 203;
    const Msg::EProcess process = message.HeaderV2.PeerFlag ? static_cast<Msg::EProcess>(12) : Msg::procClient;
    if (!message.Encode(process, user, 0, encrypted)) return false;
    TP2PRoute usedRoute;
    usedRoute.m_type = route;
    const bool answered = ServerAnswers(type);
    if (!m_pRouter->SendMessage(message.Buffer.get(), message.EncodedLength, encrypted, usedRoute, callId, answered)) {
        PostConnectionEvent(evSERVER_ERROR);
        return false;
    }
    if (m_bServerVersionAtLeast101 && type != 2 && usedRoute.m_type == 2)
        m_TimerQueue.RestartTimer(tmHeartbeat, 0, 0, 0);
    return true;
}

bool CKernel::SendToServer(Msg& message) { return SendSignalingMessage(message, 1, -1); }

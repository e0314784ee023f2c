#include "ui/mainwindow/notices/KernelNotifications.h"

#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "ui/mainwindow/notices/LogonResult.h"
#include "ui/shell/Helpers.h"

namespace ui::mainwindow {

namespace win = platform::win;

namespace {

constexpr uint32_t kTextLoggingOn = 256;
constexpr uint32_t kTextOtherComputer = 369;
constexpr uint32_t kTextConnecting = 426;
constexpr uint32_t kTextLoggingOff = 604;
constexpr uint32_t kTextClickToLogon = 814;
constexpr uint32_t kTextCheckingInternet = 33119;

struct TKernelNotifyText {
    uint32_t id;
    const char* text;
};
constexpr TKernelNotifyText kKernelNotifyTexts[] = {
    {kTextNotLoggedOn, "The client is not logged on"},
    {kTextLoggedOn, "The client is logged on"},
    {kTextLoggingOn, "Logging on..."},
    {kTextOtherComputer, "You have logged in to %s on another computer. Click here to log in again."},
    {kTextConnecting, "Connecting..."},
    {kTextLoggingOff, "Logging off..."},
    {kTextClickToLogon, "Click this screen to logon"},
    {kTextCheckingInternet, "Checking internet connection..."},
    // The reasons the kernel gives with a logoff.
    {static_cast<uint32_t>(kReasonNoInternet), "No internet connection was found."},
    {static_cast<uint32_t>(kReasonCheckFirewall),
     "The service could not be reached. Please check your firewall settings."},
    {static_cast<uint32_t>(kReasonNoServerAddress), "The address of the service could not be found."},
};

}  // namespace

void RegisterKernelNotifyTexts() {
    for (const TKernelNotifyText& t : kKernelNotifyTexts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

CKernelNotifications::CKernelNotifications(IKernelNotifyView& view, std::string productName,
                                           IKernelNoticeConcerns& concerns)
    : m_view(view), m_productName(std::move(productName)), m_concerns(concerns) {
    RegisterKernelNotifyTexts();
}

bool CKernelNotifications::IsConnectionCode(int32_t code) {
    return (code >= msgCONNECTING && code <= msgLOGGING_OFF) || code == msgLOGON_FAIL;
}

CKernelNotifications::EConcern CKernelNotifications::ConcernOf(int32_t code) {
    switch (code) {
        case msgLOGGED_ON:
        case msgLOGON_FAIL:
        case msgShowReloginDlg:
        case msgCloseReloginDlg:
            return EConcern::kLogon;
        case msgCONTACT_RECEIVED:
        case msgCONTACTGROUP_RECEIVED:
        case msgCONTACT_STATUS_CHANGE:
        case msgSTATUS_CHANGE:
        case msgCONTACT_PROFILE_CHANGE:
        case msgCONTACTGROUP_CHANGE:
        case msgCONTACT_NAME_CHANGE:
        case msgCONTACT_GROUP_CHANGE:
        case msgCONTACT_DELETED:
        case msgCONTACTGROUP_DELETED:
        case msgPROFILE_CHANGE:
        case msgCONTACT_DISPLAYPICTURE_CHANGE:
            return EConcern::kContacts;
        case msgBALANCE:
        case msgINBOUND_CALL:
        case msgPopupMessage:
        case msgQueuedMessage:
        case msgSmsResponse:
        case msgBonusQueryResponse:
        case msgSubscriptionMutation:
            return EConcern::kAccount;
        default:
            return EConcern::kOwn;
    }
}

void CKernelNotifications::OnKernelNotify(int32_t code, win::LPARAM lParam) {
    // A code above the known ones carries nothing of ours: its lParam is left alone.
    if (code < 0 || code >= kKernelNotificationCount) return;
    // Owned from here on every path; released when this returns.
    CKernelNotice notice = CKernelNotice::Take(code, lParam);
    if (!m_view.IsKernelInitialized() || !m_view.IsWindowAlive()) return;
    Dispatch(code, notice);
}

void CKernelNotifications::Dispatch(int32_t code, CKernelNotice& notice) {
    if (IsConnectionCode(code) && m_view.IsWizardRunning()) m_lastConnectionCode = code;
    // The other handlers run message boxes and modal dialogs: they take the
    // framework lock themselves around what they read, never across a modal
    // loop, so that the kernel's threads go on while the user decides.
    switch (ConcernOf(code)) {
        case EConcern::kLogon:
            m_concerns.OnLogonCode(code, notice);
            return;
        case EConcern::kContacts:
            m_concerns.OnContactsCode(code, notice);
            return;
        case EConcern::kAccount:
            m_concerns.OnAccountCode(code, notice);
            return;
        case EConcern::kOwn:
            break;
    }
    const Tav::Ng::Synchronization::CFrameworkLock lock;
    switch (code) {
        case msgCONNECTING:
        case msgCHECKING_INTERNET:
            OnProgress(code);
            break;
        case msgLOGGING_ON:
            OnLoggingOn();
            break;
        case msgLOGGING_OFF:
            OnLoggingOff();
            break;
        case msgLOGGED_OFF:
            OnLoggedOff(notice.value);
            break;
        case msgDUPLICATE_LOGIN:
            OnDuplicateLogin();
            break;
        case msgLOGGED_ON_P2P:
            OnLoggedOnP2P();
            break;
        case msgUSStats:
            OnUsStats(notice.message.get());
            break;
        default:
            // msgConnectionServerAddress: nothing to show; its text goes with the notice.
            break;
    }
}

std::string CKernelNotifications::SignedOutTitle() const {
    return m_productName + " - " + ui::shell::LoadTranslatedString(kTextNotLoggedOn);
}

std::string CKernelNotifications::SignedOutOfflineText() {
    return ui::shell::LoadTranslatedString(kTextNotLoggedOn) + "\r\n" +
           ui::shell::LoadTranslatedString(kTextClickToLogon);
}

void CKernelNotifications::ShowProgressText(uint32_t id) {
    const std::string text = ui::shell::LoadTranslatedString(id);
    m_view.SetStatusText(&text);
    m_view.SetOfflineText(text);
}

void CKernelNotifications::OnProgress(int32_t code) {
    m_view.StartTimer(kTimerLogonBlink, 500);
    ShowProgressText(code == msgCONNECTING ? kTextConnecting : kTextCheckingInternet);
}

void CKernelNotifications::OnLoggingOn() {
    m_view.ShowReconnectNotice(nullptr);
    m_view.StartTimer(kTimerLogonBlink, 500);
    ShowProgressText(kTextLoggingOn);
}

void CKernelNotifications::OnLoggingOff() {
    m_view.LeaveOnlineView();
    m_view.StopTimer(kTimerOnlineContacts);
    m_view.StopTimer(kTimerWanTest);
    m_view.StartTimer(kTimerLogoffBlink, 500);
    ShowProgressText(kTextLoggingOff);
}

// The reason is a string id the kernel chose; 0 (or an id without a text) the generic one.
void CKernelNotifications::OnLoggedOff(win::LPARAM reason) {
    m_view.LeaveOnlineView();
    m_view.SetClickToLogon(true);
    m_view.StopTimer(kTimerOnlineContacts);
    m_view.DropSignedInState();
    m_view.StopTimer(kTimerAutoAway);
    const auto id = static_cast<uint32_t>(reason);
    ShowSignedOut(reason > 0 && !ui::shell::LoadTranslatedString(id).empty() ? id : kTextNotLoggedOn);
    m_view.StopTimer(kTimerLogonBlink);
    m_view.StopTimer(kTimerLogoffBlink);
}

void CKernelNotifications::ShowSignedOut(uint32_t reasonId) {
    m_view.ShowOwnStatus(2);
    m_view.SetTitle(SignedOutTitle());
    const std::string status = ui::shell::LoadTranslatedString(reasonId);
    m_view.SetStatusText(&status);
    m_view.SetOfflineText(SignedOutOfflineText());
}

void CKernelNotifications::OnDuplicateLogin() {
    ShowSignedOut(kTextNotLoggedOn);
    m_view.SetNoCredit();
    const std::string notice = ui::shell::FormatTranslatedString(kTextOtherComputer, m_productName.c_str());
    m_view.ShowReconnectNotice(&notice);
}

void CKernelNotifications::OnLoggedOnP2P() { ShowProgressText(kTextLoggedOn); }

void CKernelNotifications::ShowLoggedOn() { ShowProgressText(kTextLoggedOn); }

void CKernelNotifications::OnUsStats(const CVoipSignalingMessageV2* message) {
    if (message != nullptr && message->ResultV1Present && message->ResultV1.ResultCode == 1)
        m_view.SetStatusText(nullptr);
}

}  // namespace ui::mainwindow

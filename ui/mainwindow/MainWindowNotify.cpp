#include "ui/mainwindow/MainWindowNotify.h"

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/SettingsStore.h"
#include "settings/Translator.h"
#include "ui/chat/sms/SmsPage.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/notices/CreditTexts.h"
#include "ui/mainwindow/notices/MainWindowTitle.h"
#include "ui/mainwindow/notices/ReconnectNotice.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/dialog/SkinBrowser.h"
#include "ui/skin/dialog/WebBannerFetcher.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

CMainWindowNotify::CMainWindowNotify(CQuennixDlg& window)
    : m_window(window),
      m_account(*this),
      m_notifications(*this, TALMO_PRODUCT_NAME, static_cast<IKernelNoticeConcerns&>(*this)) {}

void CMainWindowNotify::OnKernelNotify(int32_t code, CKernelNotice& notice) {
    if (code < 0 || code >= kKernelNotificationCount) return;
    if (!IsKernelInitialized() || !IsWindowAlive()) return;
    m_notifications.Dispatch(code, notice);
    if (code == msgSTATUS_CHANGE) OnOwnStatusChange(static_cast<int>(notice.value));
    if (code == msgPROFILE_CHANGE && notice.message) {
        // The own record changed with it (the sign-in keeps it): numbers and title follow.
        m_window.DirectCallPage().ReloadOwnNumbers();
        if (CSignIn* signIn = m_window.GetSignIn())
            SetTitle(MainWindowTitle(TALMO_PRODUCT_NAME, signIn->GetOwnContact(),
                                     ::settings::CSettingsQuennix::GetInstance().GetCallerId()));
    }
    if (code != msgLOGGED_ON) return;
    m_notifications.ShowLoggedOn();
    if (CSignIn* signIn = m_window.GetSignIn())
        SetTitle(MainWindowTitle(TALMO_PRODUCT_NAME, signIn->GetOwnContact(),
                                 ::settings::CSettingsQuennix::GetInstance().GetCallerId()));
    // The logon's answer may hold the first balance.
    if (notice.message && notice.message->BalanceV4Present) m_account.UpdateAccountInfo(notice.message.get());
}

void CMainWindowNotify::OnAccountCode(int32_t code, CKernelNotice& notice) {
    if (code == msgBALANCE && notice.message) m_account.UpdateAccountInfo(notice.message.get());
}

// ---- The kernel's codes ----------------------------------------------------------------------

bool CMainWindowNotify::IsKernelInitialized() { return CKernel::GetInstance().IsInitialised(); }

bool CMainWindowNotify::IsWizardRunning() {
    const CSignIn* signIn = m_window.GetSignIn();
    return signIn != nullptr && signIn->IsWizardRunning();
}

bool CMainWindowNotify::IsWindowAlive() { return m_window.m_hWnd != nullptr && win::IsWindow(m_window.m_hWnd); }

void CMainWindowNotify::SetStatusText(const std::string* text) {
    if (text != nullptr) m_statusText = *text;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - status text: %s", m_statusText.c_str());
    if (ui::controls::CCustomStatusBarCtrl* bar = m_window.GetStatusBar())
        win::SendMessage(bar->m_hWnd, win::SB_SETTEXT, 2, reinterpret_cast<win::LPARAM>(m_statusText.c_str()));
    m_window.UpdateStatusBar();
}

void CMainWindowNotify::SetOfflineText(const std::string& text) { m_window.SetOfflineText(text); }

void CMainWindowNotify::SetTitle(const std::string& title) {
    ui::shell::SetWindowTextIfChanged(m_window.m_hWnd, title);
}

void CMainWindowNotify::ShowOwnStatus(int status) {
    if (m_window.GetStatus() != status) m_window.SetStatus(status);
}

void CMainWindowNotify::StartTimer(uint32_t id, uint32_t milliseconds) { m_window.SetTimer(id, milliseconds); }

void CMainWindowNotify::StopTimer(uint32_t id) { m_window.KillTimer(id); }

void CMainWindowNotify::LeaveOnlineView() {
    m_window.ShowOfflineView();
    m_window.ShowPage(0);
}

void CMainWindowNotify::DropSignedInState() {
    m_account.UpdateAccountInfo(nullptr);
    m_creditsText.clear();
    if (win::CWindow* amount = m_window.GetSkinControl("credit.amount"))
        ui::shell::SetWindowTextIfChanged(amount->m_hWnd, "\u2014");
    m_window.ContactsPage().Clear();
    BroadcastLoggedOff();
    RequestBanner(TBannerQuery{});
}

// Windows that depend on the signed-in user close on this.
void CMainWindowNotify::BroadcastLoggedOff() {
    if (m_loggedOffMessage == 0) return;
    win::PostMessage(win::HWND_BROADCAST, m_loggedOffMessage, 0, 0);
    win::SendNotifyMessage(win::HWND_BROADCAST, m_loggedOffMessage, 0, 0);
}

// The user's own status as the service now has it (the sign-in keeps it in his record).
void CMainWindowNotify::OnOwnStatusChange(int status) {
    if (status == kStatusOffline) BroadcastLoggedOff();
    ShowOwnStatus(status);
}

void CMainWindowNotify::SetNoCredit() {
    m_account.SetNoCredit();
    SetSingleMessageLimit(true);
}

void CMainWindowNotify::ShowReconnectNotice(const std::string* text) {
    m_reconnectShown = text != nullptr;
    if (text != nullptr) CLogTraceFacade::GetInstance().LogFormat("MainWindow - reconnect notice: %s", text->c_str());
    if (CReconnectNotice* notice = m_window.GetReconnectNotice()) notice->Show(text);
}

// ---- The account ---------------------------------------------------------------------------

void CMainWindowNotify::SetCreditsText(const std::string& text, const std::string& money) {
    m_creditsText = text;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - %s", text.c_str());
    if (win::CWindow* amount = m_window.GetSkinControl("credit.amount"))
        ui::shell::SetWindowTextIfChanged(amount->m_hWnd, money);
    if (CCreditTexts* texts = m_window.GetCreditTexts()) texts->SetCredits(text);
}

void CMainWindowNotify::ShowCreditsLabel() {
    // Only where the skin puts it: a skin that leaves it out keeps it hidden.
    ui::skin::CSkinDialog::TSkinElement* record = nullptr;
    if (m_window.FindSkinElement("credit.amount", &record) && record->found)
        if (win::CWindow* amount = record->Window())
            win::ShowWindow(amount->m_hWnd, m_window.IsOnline() ? win::SW_SHOW : win::SW_HIDE);
    if (CCreditTexts* texts = m_window.GetCreditTexts()) texts->ShowCredits();
}

void CMainWindowNotify::SetSingleMessageLimit(bool single) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - SMS texts %s", single ? "of one message" : "unlimited");
    m_window.SmsPage().SetSingleMessageLimit(single);
}

void CMainWindowNotify::ShowAccountNotice(const std::string& text, int code) {
    ShowStartPageNotice(text, code);
    // Shown once per low period: the flag is cleared when the credit is high again.
    if (code == CAccountState::kNoticeLowBalance) WriteLowBalanceFlag(1);
}

void CMainWindowNotify::ShowStartPageNotice(const std::string& text, int code) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - account notice %d: %s", code, text.c_str());
    m_window.StartPage().ShowAccountNotice(text, code);
    if (CMainWindowCalls* calls = m_window.GetCalls())
        calls->ShowPageAfterCalls(kPageStart);
    else
        m_window.ShowPage(kPageStart);
}

void CMainWindowNotify::RequestBannerFor(const std::string& numberPrefix) {
    TBannerQuery query;
    query.userName = GetUserName();
    query.language = GetLanguageCode();
    if (m_account.IsBalanceKnown()) {
        const CVoipSignalingMessageV2::IEBalanceV4& balance = m_account.GetBalance();
        query.currency = balance.Currency;
        query.balance = balance.Amount;
        query.condition = static_cast<char>(balance.Value1);
    }
    query.number = numberPrefix;
    RequestBanner(query);
}

void CMainWindowNotify::RequestBanner(const TBannerQuery& query) {
    // Banners come over https only: the client address in its https form.
    const std::string address = BuildBannerAddress(ui::skin::BannerAddress(GetClientUrl()), query);
    if (address.empty()) return;
    // None once the exit sequence runs.
    if (CMainWindowShell* shell = m_window.GetShell(); shell != nullptr && shell->Shutdown().IsRunning()) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - banner %s", address.c_str());
    if (auto* banner = dynamic_cast<ui::skin::CSkinBrowser*>(m_window.GetSkinControl("banner"));
        banner != nullptr && banner->m_hWnd != nullptr) {
        win::ShowWindow(banner->m_hWnd, win::SW_HIDE);
        banner->Navigate(address);
    }
}

void CMainWindowNotify::RefreshStartPage(const CVoipSignalingMessageV2::TDateTimeValue* /*serverTime*/) {
    win::InvalidateWindow(m_window.m_hWnd);
}

int32_t CMainWindowNotify::GetLowBalanceCents() {
    return CWebConfig::GetInstance().GetSettings().m_iLowBalanceMessageCents;
}

std::string CMainWindowNotify::GetUserName() { return CKernel::GetInstance().GetAccountUserName(); }

int32_t CMainWindowNotify::GetLanguageCode() { return theTranslator().GetLanguageCode(); }

// <program key>\<user>\AutoLogon; a user name that would name another key names none.
std::string CMainWindowNotify::LowBalanceKey() {
    const std::string user = GetUserName();
    if (user.empty() || user.find_first_of("\\/") != std::string::npos || user == "." || user == "..") return {};
    return ui::shell::ApplicationRegistryPath() + "\\" + user + "\\AutoLogon";
}

bool CMainWindowNotify::ReadLowBalanceFlag(uint32_t& value) {
    const std::string key = LowBalanceKey();
    if (key.empty()) return false;
    value = ui::shell::RegistryReadDword(ui::shell::CurrentUserRoot(), key, "LowBalance", 0);
    return true;
}

bool CMainWindowNotify::WriteLowBalanceFlag(uint32_t value) {
    const std::string key = LowBalanceKey();
    return !key.empty() && ui::shell::RegistryWriteDword(ui::shell::CurrentUserRoot(), key, "LowBalance", value);
}

}  // namespace ui::mainwindow

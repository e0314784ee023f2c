#include "ui/mainwindow/MainWindowPages.h"

#include "account/StoredAccount.h"
#include "contacts/ContactTable.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelTypes.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/mainwindow/ClearHistoryCommand.h"
#include "ui/mainwindow/MainWindowCallList.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowChats.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/mainwindow/calls/CallStarter.h"
#include "ui/mainwindow/notices/CreditTexts.h"
#include "ui/mainwindow/notices/HeaderFreeDays.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/mainwindow/pages/LogonPages.h"
#include "ui/mainwindow/signin/SignIn.h"
#include "ui/settings/WebPages.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/UserDataRemover.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/ShellOpen.h"

namespace ui::mainwindow {

namespace win = platform::win;
namespace gdi = platform::gdi;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

// What the call list shows, for the log: the count and the entries' times in list order.
void LogCallList(CChildDlgHistory& page) {
    std::string times;
    for (int i = 0; i < page.List().GetItemCount(); ++i)
        times += (i == 0 ? "" : ",") + std::to_string(page.List().GetItem(i)->sortTime);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the call list lists %d entries: %s",
                                             page.List().GetItemCount(), times.c_str());
}

// The main window as the frame of the overlapped pages: no menu bar here;
// the banner browser hides while an overlapped page covers the window.
class CMainWindowFrame final : public IOverlappedFrame {
public:
    explicit CMainWindowFrame(CQuennixDlg& window) : m_window(window) {}
    platform::win::HWND FrameWindow() override { return m_window.m_hWnd; }
    void SetResizable(bool resizable) override {
        const platform::win::DWORD style = platform::win::GetWindowStyle(m_window.m_hWnd);
        const platform::win::DWORD sizing = platform::win::WS_THICKFRAME | platform::win::WS_MAXIMIZEBOX;
        platform::win::SetWindowStyle(m_window.m_hWnd, resizable ? style | sizing : style & ~sizing);
    }
    void ShowMenuBar(bool) override {}
    void ShowStatusBar(bool show) override {
        if (auto* bar = m_window.GetStatusBar())
            platform::win::ShowWindow(bar->m_hWnd, show ? platform::win::SW_SHOW : platform::win::SW_HIDE);
    }
    void HideBanner() override {
        if (platform::win::CWindow* banner = m_window.GetSkinControl("banner"); banner != nullptr && banner->m_hWnd)
            platform::win::ShowWindow(banner->m_hWnd, platform::win::SW_HIDE);
    }
    void SetClientSize(int width, int height) override {
        platform::win::RECT window{}, client{};
        platform::win::GetWindowRect(m_window.m_hWnd, &window);
        platform::win::GetClientRect(m_window.m_hWnd, &client);
        const int extraWidth = (window.right - window.left) - (client.right - client.left);
        const int extraHeight = (window.bottom - window.top) - (client.bottom - client.top);
        platform::win::MoveWindow(m_window.m_hWnd, window.left, window.top, width + extraWidth, height + extraHeight,
                                  1);
    }
    void HidePages() override { m_window.ShowPage(0); }
    void DefaultClientSize(int& width, int& height) override {
        width = 340;
        height = 600;
    }

private:
    CQuennixDlg& m_window;
};

}  // namespace

void TakeFreeDaysAndBonus(const CVoipSignalingMessageV2& message, TAccountRecord& account) {
    account.freeDaysPresent = message.FreeDaysExpirationInfoV1Present;
    account.freeDays = message.FreeDaysExpirationInfoV1Present ? message.FreeDaysExpirationInfoV1.Value : 0;
    account.bonus = message.BonusV2Present;
    account.bonus1 = message.BonusV2Present && message.BonusV2.Flag1;
    account.bonus2 = message.BonusV2Present && message.BonusV2.Flag2;
    account.bonus3 = message.BonusV2Present && message.BonusV2.Flag3;
}

// ---- The history store's services ----------------------------------------------------------

bool CProgramHistoryServices::IsLoggedOn() { return CKernel::GetInstance().IsLoggedOn(); }

std::string CProgramHistoryServices::GetUserName() { return ::account::CStoredAccount::GetInstance().GetUsername(); }

bool CProgramHistoryServices::GetAppDataFolder(std::string& folder) { return ui::shell::GetAppDataFolder(folder); }

std::string CProgramHistoryServices::GetRecordingsFolder() {
    std::string folder;
    if (!ui::shell::GetAppDataFolder(folder)) return {};
    return folder + "/Recordings";
}

// ---- The call list page's host ------------------------------------------------------------------

void CProgramCallListPageHost::StartCall(int kind, const std::string& destination, bool click2Call,
                                         const std::string& aSide) {
    CMainWindowCalls* calls = m_window.GetCalls();
    if (calls == nullptr) return;
    CCallRequest request;
    request.CallType = kind;
    request.Destination = destination;
    request.Click2Call = click2Call;
    request.CallbackNumber = click2Call && !aSide.empty() ? &aSide : nullptr;
    calls->Starter().StartCall(request);
}

bool CProgramCallListPageHost::CallContact(const std::string& name) {
    CContactTable* contacts = m_host.GetContactTable();
    CContact contact;
    CMainWindowCalls* calls = m_window.GetCalls();
    if (contacts == nullptr || calls == nullptr || name.empty() ||
        !contacts->ContactTable_FindContact(name, 0, contact))
        return false;
    CCallRequest request;
    request.Destination = name;
    request.IsContact = true;
    calls->Starter().StartCall(request);
    return true;
}

void CProgramCallListPageHost::ClearHistoryCommand() {
    win::SendMessage(m_window.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(kCmdClearHistory), 0);
}

bool CProgramCallListPageHost::Confirm(const std::string& question) {
    return ui::shell::AppMessageBox(m_window.m_hWnd, question, nullptr, win::MB_YESNO | win::MB_ICONQUESTION) ==
           win::IDYES;
}

bool CProgramCallListPageHost::MayTakeFocus() { return m_window.PagesMayTakeFocus(); }

bool CProgramCallListPageHost::FindContactByNumber(const std::string& number, std::string& name) {
    CContactTable* contacts = m_host.GetContactTable();
    int32_t type = 0;
    bool ambiguous = false;
    return contacts != nullptr && contacts->ContactTable_FindContactByNumber(number, 0, name, type, ambiguous, false) &&
           !ambiguous;
}

void CProgramCallListPageHost::ShowNextUnseenMessage() {
    if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().ShowNextUnseenMessage();
}

void CProgramCallListPageHost::MessageViewed(int32_t id) {
    if (CMainWindowCallList* list = m_window.GetCallList()) list->Entries().OnMessageViewed(id);
}

void CProgramCallListPageHost::OpenRecording(const std::string& path) { ui::controls::OpenWithDesktopHandler(path); }

std::string CProgramCallListPageHost::RecordingsFolder() { return CProgramHistoryServices().GetRecordingsFolder(); }

// ---- The pages -------------------------------------------------------------------------------

class CMainWindowPages::CLogonPort final : public ILogonPagesHost {
public:
    CLogonPort(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}
    void Connect() override { m_host.Connect(); }
    void Disconnect(int32_t reason, const std::string& text) override {
        CKernel::GetInstance().Disconnect(reason, text);
    }
    void WatchConnection(win::HWND window, win::UINT message, bool on) override {
        CKernel::GetInstance().RegisterStateWindow(on, window, message);
    }
    void ExitApplication(int32_t code, const std::string& reason) override {
        if (CMainWindowShell* shell = m_window.GetShell()) shell->ExitApplication(code, reason, false);
    }
    bool DeleteUserData(const std::string& user) override {
        return ui::shell::CUserDataRemover::GetInstance().DeleteUserData(user);
    }
    void ShowAbout() override { m_window.ShowAbout(); }
    void ShowTerms() override { ui::settings::CWebPages::Open(12); }
    bool ShiftHeld() override { return (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0; }

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

CMainWindowPages::CMainWindowPages(CQuennixDlg& window, IMainWindowHost& host)
    : m_window(window),
      m_host(host),
      m_frame(std::make_unique<CMainWindowFrame>(window)),
      m_logonPort(std::make_unique<CLogonPort>(window, host)),
      m_logonScope(std::make_unique<CLogonPagesHostScope>(*m_logonPort)) {
    m_previousFrame = SetOverlappedFrame(m_frame.get());
}

CMainWindowPages::~CMainWindowPages() {
    m_logonScope.reset();
    SetOverlappedFrame(m_previousFrame);
}

bool CMainWindowPages::PreTranslateMessage(const win::MSG& msg) {
    COverlappedDlg* shown = COverlappedDlg::GetVisible();
    if (shown == nullptr || msg.message != win::WM_KEYDOWN) return false;
    if (shown == &CChildDlgLogon::GetInstance() && msg.wParam == win::VK_RETURN) {
        CChildDlgLogon::GetInstance().Logon();
        return true;
    }
    if (msg.wParam != win::VK_ESCAPE) return false;
    if (shown == &CChildDlgLogon::GetInstance()) CChildDlgLogon::GetInstance().OnCancel();
    if (shown == &CChildDlgStarting::GetInstance()) CChildDlgStarting::GetInstance().OnCancel();
    return true;
}

bool CProgramStartPageHost::IsLoggedOn() { return !m_host.GetLoggedOnUserName().empty() && m_window.GetStatus() != 2; }

std::string CProgramStartPageHost::LoggedOnUserName() { return m_host.GetLoggedOnUserName(); }

bool CProgramStartPageHost::BonusEnabled() { return CWebConfig::GetInstance().GetSettings().m_bBonusEnabled; }

void CProgramStartPageHost::SetFreeDaysText(const std::string& text) {
    win::CWindow* header = m_window.GetSkinControl("credit.freedays");
    ShowHeaderFreeDays(header != nullptr ? header->m_hWnd : nullptr,
                       HeaderFreeDaysText(text, m_window.StartPage().Account().freeDaysPresent,
                                          CWebConfig::GetInstance().GetSettings().m_bShowFreeDays));
    if (CCreditTexts* texts = m_window.GetCreditTexts()) texts->SetFreeDays(text);
}

void CProgramStartPageHost::EditProfile() { RunCommand(kCmdEditProfile); }

void CProgramStartPageHost::RunCommand(int command) {
    win::SendMessage(m_window.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(command), 0);
}

void CMainWindowPages::OnKernelStatus(int32_t code, const CVoipSignalingMessageV2* message) {
    CChildDlgStart& start = m_window.StartPage();
    CChildDlgHistory& history = m_window.CallListPage();
    switch (code) {
        case msgLOGGED_ON:
            history.ClearHistory(false);
            history.ReloadHistory();
            LogCallList(history);
            start.OnConnectionState(CChildDlgStart::kLoggedOn);
            start.UpdateAccountInfo(true, nullptr);
            OnContactsChanged();
            break;
        case msgLOGGED_OFF:
        case msgLOGON_FAIL:
            history.ClearHistory(false);
            LogCallList(history);
            start.OnConnectionState(0);
            break;
        case msgBALANCE:
            if (message != nullptr && message->BalanceV4Present) {
                TAccountRecord& account = start.Account();
                account.balancePresent = true;
                account.balance = message->BalanceV4.Amount;
                account.currency = message->BalanceV4.Currency;
                TakeFreeDaysAndBonus(*message, account);
                start.UpdateAccountInfo(true, nullptr);
                CLogTraceFacade::GetInstance().LogFormat("MainWindow - the start page shows: %s",
                                                         start.ItemText(CChildDlgStart::kCredit).c_str());
            }
            break;
        default:
            break;
    }
}

void CMainWindowPages::OnContactsChanged() {
    CContactTable* contacts = m_host.GetContactTable();
    if (contacts == nullptr) return;
    // Requests still waiting for the user's approval are no contacts yet;
    // online are the users of the service among them.
    const int total = contacts->ContactTable_CountContacts();
    const int online = contacts->ContactTable_CountActiveP2PContacts();
    if (total == m_contacts && online == m_online) return;
    m_contacts = total;
    m_online = online;
    m_window.StartPage().SetContactCount(total, online);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the start page shows: %s",
                                             m_window.StartPage().ItemText(CChildDlgStart::kContactCount).c_str());
}

}  // namespace ui::mainwindow

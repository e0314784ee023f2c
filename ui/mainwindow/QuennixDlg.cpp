#include "ui/mainwindow/QuennixDlg.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "TalmoVersion.h"
#include "contacts/ContactTable.h"
#include "countries/PhoneNumbers.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelTypes.h"
#include "p2p/P2PSession.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/account/ProfileServices.h"
#include "ui/account/TestVersionDlg.h"
#include "ui/chat/ChatWindows.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/chat/sms/SmsPage.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/countries/CountryCombo.h"
#include "ui/mainwindow/AddContactReply.h"
#include "ui/mainwindow/ClearHistoryCommand.h"
#include "ui/mainwindow/ContactBackup.h"
#include "ui/mainwindow/ContactDialogCommands.h"
#include "ui/mainwindow/KernelNotifyWindow.h"
#include "ui/mainwindow/LanguageSelection.h"
#include "ui/mainwindow/MainWindowApprovals.h"
#include "ui/mainwindow/MainWindowCallList.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowChats.h"
#include "ui/mainwindow/MainWindowCommands.h"
#include "ui/mainwindow/MainWindowContactReports.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowHandlers.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowHotKeys.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/MainWindowOptions.h"
#include "ui/mainwindow/MainWindowPages.h"
#include "ui/mainwindow/MainWindowPresence.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/ProgramActiveCallsOwner.h"
#include "ui/mainwindow/ProgramDirectCallAccount.h"
#include "ui/mainwindow/ProgramLogonView.h"
#include "ui/mainwindow/Subscriptions.h"
#include "ui/mainwindow/VoipApiControl.h"
#include "ui/mainwindow/WindowTimers.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/calls/CallRate.h"
#include "ui/mainwindow/calls/NumberEntry.h"
#include "ui/mainwindow/contacts/ContactPageUpdates.h"
#include "ui/mainwindow/contacts/MainWindowChatHistory.h"
#include "ui/mainwindow/contacts/SessionAdmission.h"
#include "ui/mainwindow/external/OwnCommandLine.h"
#include "ui/mainwindow/frame/ShellHost.h"
#include "ui/mainwindow/frame/SizeButtonAutoHide.h"
#include "ui/mainwindow/frame/SizeToggle.h"
#include "ui/mainwindow/notices/CreditTexts.h"
#include "ui/mainwindow/notices/HeaderFreeDays.h"
#include "ui/mainwindow/notices/KernelNotifications.h"
#include "ui/mainwindow/notices/LinkNotices.h"
#include "ui/mainwindow/notices/LiveUpdateStart.h"
#include "ui/mainwindow/notices/MainWindowToolTips.h"
#include "ui/mainwindow/notices/ReconnectNotice.h"
#include "ui/mainwindow/notices/VersionCheckCycle.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgNumpad.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/mainwindow/pages/MainMessageViewer.h"
#include "ui/mainwindow/signin/AccountPageCommand.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/FileVersion.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinImage.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::skin::CSkinXml;

namespace {

struct TPageView {
    const char* view;
    const char* tab;
    const char* caption;
};
constexpr std::array<TPageView, kPageCount> kPages = {{
    {"Start", "show.start", "Start"},
    {"contacts", "show.contacts", "Contacts"},
    {"numpad", "show.dialpad", "Dialpad"},
    {"DirectCall", "show.directcall", "Phone2Phone"},
    {"Sms", "show.sms", "Sms"},
    {"CallList", "show.calllist", "History"},
    {"ActiveCalls", "show.activecalls", "Active"},
}};

const char* StatusText(int status) {
    switch (status) {
        case kStatusOnline:
            return "Online";
        case kStatusAway:
            return "Away";
        case kStatusNotAvailable:
            return "Not available";
        case kStatusBusy:
            return "Busy";
        case kStatusAppearOffline:
            return "Appear offline";
        default:
            return "Offline";
    }
}

std::string ControlText(win::HWND control) { return ui::shell::GetControlText(control); }

void SetControlText(win::HWND control, const std::string& text) { ui::shell::SetWindowTextIfChanged(control, text); }

// A control of the window; the buttons are tab stops, the texts are not.
win::HWND Template(const char* className, win::HWND parent, int id, const std::string& text = {},
                   win::DWORD style = 0) {
    const win::DWORD tabStop = std::string_view(className) == "Button" ? win::WS_TABSTOP : 0;
    return win::CreateControl(className, win::WS_CHILD | win::WS_VISIBLE | tabStop | style, 0, win::RECT{0, 0, 40, 20},
                              parent, id, text);
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------------

namespace {

// A window made without the program's run (no composition) has no kernel
// of its own to stop.
class CNoKernelToStop final : public IKernelStopper {
public:
    void StopKernel() override {}
};

IShellHost& ProgramShellHost() {
    static CNoKernelToStop kernel;
    static CProgramShellHost host(kernel);
    return host;
}

}  // namespace

// What of the window the contacts page's commands and the contact dialogs reach.
class CQuennixDlg::CContactsWindowPort final : public ui::contacts::IContactsWindow {
public:
    explicit CContactsWindowPort(CQuennixDlg& window) : m_window(window) {}

    CContactTable* Contacts() override { return m_window.m_host.GetContactTable(); }
    CContactGroupTable* Groups() override { return m_window.m_host.GetGroupTable(); }
    void StartCall(int kind, const std::string& destination) override {
        CLogTraceFacade::GetInstance().LogFormat("Contacts - call %s (kind %d) asked for", destination.c_str(), kind);
        CCallRequest request;
        request.CallType = kind;
        request.Destination = destination;
        if (m_window.m_calls) m_window.m_calls->Starter().StartCall(request);
    }
    void ShowChat(const std::string& userName) override {
        CLogTraceFacade::GetInstance().LogFormat("Contacts - chat with %s asked for", userName.c_str());
        if (m_window.m_chatWindows) m_window.m_chatWindows->ShowChatDialog(userName, false);
    }
    void ShowMessageHistory(const std::string& userName) override {
        if (m_window.m_chatHistoryViewer) m_window.m_chatHistoryViewer->ShowHistory(userName);
    }
    bool ChatHistoryExists(const std::string& userName, bool& known) override {
        known = false;
        return m_window.m_chatHistoryViewer && m_window.m_chatHistoryViewer->HistoryExists(userName, known);
    }
    void ShowSms(const std::string& numbers, const std::string& names) override {
        m_window.ShowSmsPageFor(numbers, names, 2);
    }
    bool SendCard(const std::string& number, const std::array<std::string, 12>& card) override {
        return ui::chat::CSmsOutbox::GetInstance().SendCard(number, card);
    }
    void SetDialText(const std::string& text) override { m_window.SetDialText(text); }
    bool OpenLink(const std::string& link) override { return ui::contacts::OpenContactLink(link); }
    void ExchangePicture(const std::string& userName) override {
        if (m_window.m_pictures) m_window.m_pictures->ExchangeDisplayPicture(userName);
    }
    int32_t HomeCountry() override { return m_window.m_accountCountry; }
    bool ForcesChat() override { return ui::shell::HasCommandLineSwitch("forcechat"); }

private:
    CQuennixDlg& m_window;
};

CQuennixDlg::CQuennixDlg(IMainWindowHost& host) : CQuennixDlg(host, ProgramShellHost()) {}

CQuennixDlg::CQuennixDlg(IMainWindowHost& host, IShellHost& shellHost) : CSkinDialog(true), m_host(host) {
    SetViewId("MainView");
    m_directCallAccount = std::make_unique<CProgramDirectCallAccount>(*this, host);
    m_groupReport = std::make_unique<CVoipApiGroupReport>(*this);
    m_callRateFacts = std::make_unique<CProgramCallRateFacts>(*this, host);
    m_messageViewer = std::make_unique<CMainMessageViewer>();
    m_contactsWindow = std::make_unique<CContactsWindowPort>(*this);
    m_callListPageHost = std::make_unique<CProgramCallListPageHost>(*this, host);
    m_activeCallsOwner = std::make_unique<CProgramActiveCallsOwner>(*this, shellHost);
    for (size_t i = 0; i < kPages.size(); ++i) {
        if (kPageStart + static_cast<int>(i) == kPageContacts)
            m_pages[i] =
                std::make_unique<ui::contacts::CChildDlgContacts>(*m_groupReport, *m_callRateFacts, *m_contactsWindow);
        else if (kPageStart + static_cast<int>(i) == kPageActiveCalls)
            m_pages[i] = std::make_unique<CChildDlgActiveCalls>(*this, shellHost.Calls(), *m_activeCallsOwner);
        else if (kPageStart + static_cast<int>(i) == kPageSms)
            m_pages[i] = ui::chat::MakeProgramSmsPage();
        else if (kPageStart + static_cast<int>(i) == kPageDialpad)
            m_pages[i] = std::make_unique<CChildDlgNumpad>(*this);
        else if (kPageStart + static_cast<int>(i) == kPageDirectCall)
            m_pages[i] = std::make_unique<CChildDlgDirectCall>(*m_directCallAccount, *m_directCallAccount);
        else if (kPageStart + static_cast<int>(i) == kPageStart)
            m_pages[i] = std::make_unique<CProgramStartPage>(*this, host);
        else if (kPageStart + static_cast<int>(i) == kPageCallList)
            m_pages[i] = std::make_unique<CChildDlgHistory>(
                *this, host.GetHistoryStore(), host.GetHistoryItemServices(), *m_messageViewer, *m_callListPageHost);
        else
            m_pages[i] = std::make_unique<CMainPage>(*this, kPages[i].view);
    }
    m_shell = std::make_unique<CMainWindowShell>(*this, shellHost, ActiveCallsPage());
    m_numberEntry = std::make_unique<CNumberEntry>();
}

// The members go in reverse order of their declaration (QuennixDlg.h).
CQuennixDlg::~CQuennixDlg() = default;

int CQuennixDlg::GetSortMethod() { return m_settings.SortMethod; }

void CQuennixDlg::SetSortMethod(int method) {
    m_settings.SortMethod = method;
    ContactsPage().RefreshContactList(method);
}

TCommandState CQuennixDlg::GetViewState(int id) {
    if (!m_listViews) return TCommandState{};
    return TCommandState{true, m_listViews->IsCommandEnabled(id), m_listViews->IsCommandChecked(id)};
}

void CQuennixDlg::EndWindow() {
    if (m_hWnd != nullptr) DestroyWindow();
}

void CQuennixDlg::EndChatDialogs() {
    if (m_chats) m_chats->DestroyAllChatDialogs();
}

void CQuennixDlg::EndPictures() {
    if (IDisplayPictureHost* pictures = m_host.GetDisplayPictureHost()) pictures->SetChatWindows(nullptr);
}

bool CQuennixDlg::Create(bool shiftHeld) {
    if (!Make()) return false;
    Start(shiftHeld);
    return true;
}

// A test build tells its version and special note once after the start.
void CQuennixDlg::ShowTestVersionNotice() {
    const std::string special = ui::shell::CFileVersionST::GetInstance().GetString("SpecialBuild");
    if (m_testVersion || !ui::account::CTestVersionDlg::IsNoticeBuild(special)) return;
    m_testVersion = std::make_unique<ui::account::CTestVersionDlg>(m_hWnd);
    if (!m_testVersion->Create()) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the test-version notice of \"%s\" is made", special.c_str());
}

bool CQuennixDlg::Make() {
    LoadSettings();
    if (!win::CreateWindowEx(this, 0, win::WS_POPUP, win::RECT{0, 0, 340, 600}, nullptr,
                             std::string(TALMO_PRODUCT_NAME) + " " + TALMO_VERSION_STRING))
        return false;
    ClaimOwnKeys();
    m_messageViewer->Create(m_hWnd);
    CreateControls();
    if (ISignInHost* signIn = m_host.GetSignInHost()) {
        signIn->SetOwnerWindow(m_hWnd);
        m_signIn = std::make_unique<CSignIn>(*signIn, static_cast<ISignInTitle&>(*this), m_hWnd);
        m_signIn->Claim(m_router);
    }
    m_shell->OnCreate();
    m_shell->Claim(m_router);
    m_notify = std::make_unique<CMainWindowNotify>(*this);
    m_toolTips = std::make_unique<CMainWindowToolTips>();
    m_toolTips->Create(m_hWnd);
    ShowTestVersionNotice();
    m_addContactReplyHost = std::make_unique<CProgramAddContactReplyHost>(*this);
    m_addContactReply = std::make_unique<CAddContactReply>(*m_addContactReplyHost);
    m_logonView = std::make_unique<CProgramLogonView>(*this);
    m_router.ClaimTimer(kTimerOnlineContacts, "logon view", [this](uint32_t id) { m_logonView->View().OnTimer(id); });
    m_callRate = std::make_unique<CCallRate>(*m_callRateFacts);
    m_devices = std::make_unique<CMainWindowDevices>(*this, m_host);
    m_devices->Claim(m_router);
    m_subscriptions = MakeSubscriptions(*this);
    m_subscriptions->Claim(m_router);
    m_windowTimers = std::make_unique<CMainWindowTimers>(*this, m_host);
    m_windowTimers->Claim(m_router);
    // The size button's auto-hide is made again with each skin.
    m_router.ClaimTimer(kTimerSizeButtonAutoHide, "size button", [this](uint32_t) {
        if (m_sizeAutoHide) m_sizeAutoHide->Apply(*this);
    });
    m_router.ClaimCommands(kPageStart, kPageActiveCalls, "pages", [this](int id) { ShowPage(id); });
    const bool editSkin = IsSkinEditRun();
    m_skinChoice = ChooseSkinSource(editSkin);
    // The skin document is parsed before the window takes its look from it.
    CSkinXml::GetInstance().LoadActiveSkin({editSkin, m_skinChoice.sourceKind, m_skinChoice.source});
    if (!LoadSkin()) {
        CLogTraceFacade::GetInstance().Log("MainWindow - Unable to load skin: the user interface cannot be shown");
        ShowNoSkinMessage();
        DestroyWindow();
        return false;
    }
    RegisterKernelNotifyTexts();
    SetOfflineText(CKernelNotifications::SignedOutOfflineText());
    // The number entry's hint is the forwarding field's text.
    if (ui::shell::LoadResourceString(kTextNumberHint).empty())
        ui::shell::SetResourceString(kTextNumberHint, "Type phone number or username...");
    const std::string hint = ui::shell::LoadTranslatedString(kTextNumberHint);
    if (win::CEdit* edit = m_numberEntry->GetNumberEdit()) ui::shell::SetEditCueBanner(edit->GetSafeHwnd(), hint);
    SetStatus(kStatusOffline);
    ShowPage(kPageDialpad);
    ShowOfflineView();
    RestoreWindowPosition();
    CreateChatWindows();
    if (CChatHistoryFile* history = m_host.GetChatHistory()) {
        m_chatHistoryViewer = std::make_unique<CMainWindowChatHistory>(*history, m_host);
        m_chatHistoryViewer->Create();
    }
    if (IDisplayPictureHost* pictures = m_host.GetDisplayPictureHost()) {
        pictures->SetChatWindows(m_chats.get());
        pictures->SetOwnerWindow(m_hWnd);

        m_pictures = std::make_unique<CDisplayPictures>(*pictures);
        m_pictures->Claim(m_router);
    }
    if (IContactListViewsHost* views = m_host.GetContactListViewsHost()) {
        views->SetWindow(m_hWnd, &ContactsPage());
        m_listViews = std::make_unique<CContactListViews>(*views);
        m_listViews->Claim(m_router);
    }
    if (IImportOffersHost* offers = m_host.GetImportOffersHost()) {
        offers->SetWindow(m_hWnd);
        m_importOffers = std::make_unique<CImportOffers>(*offers);
        m_importOffers->Claim(m_router);
        if (IImportCommandsHost* commands = m_host.GetImportCommandsHost()) {
            m_importCommands = std::make_unique<CImportCommands>(*commands, *offers, *m_importOffers);
            m_importCommands->Claim(m_router);
        }
    }
    if (m_chats) {
        m_chatWindowsHost = std::make_unique<CProgramMainWindowChatsHost>(*this, m_host);
        m_chatWindows = std::make_unique<CMainWindowChats>(m_chats.get(), *m_chatWindowsHost);
        m_chatWindows->Claim(m_router);
    }
    m_contactDialogs = ui::contacts::MakeContactDialogs(
        m_hWnd, ContactsPage(), *m_contactsWindow, &CKernel::GetInstance().GetMostUsedStore(), WM_ADD_CONTACT_REPLY);
    m_contactDialogCommands = MakeContactDialogCommands(*this, *m_contactDialogs);
    m_contactDialogCommands->Claim(m_router);
    ConnectSmsPage();
    if (ICallHost* calls = m_host.GetCallHost())
        m_calls = std::make_unique<CMainWindowCalls>(*this, m_host, *calls, ActiveCallsPage());
    if (m_calls) m_calls->ConnectDirectCallPage(DirectCallPage());
    if (m_calls) m_calls->Claim(m_router);
    m_hotKeys = std::make_unique<CMainWindowHotKeys>(*this);
    m_hotKeys->Claim(m_router);
    ClaimHeaderButtons();
    m_pageWiring = std::make_unique<CMainWindowPages>(*this, m_host);
    m_callList = std::make_unique<CMainWindowCallList>(*this);
    m_callList->Claim(m_router);
    if (IMainWindowCommandsHost* commands = m_host.GetCommandsHost())
        m_commands = MakeMainWindowCommands(*this, *commands, static_cast<IContactListView&>(*this));
    if (m_commands) m_commands->Claim(m_router);
    WatchMenus();
    m_presence = std::make_unique<CMainWindowPresence>(*this, m_host.GetContactTable());
    m_presence->Claim(m_router);
    if (m_commands) m_versionCheck = std::make_unique<CMainWindowVersionCheck>(m_hWnd);
    if (m_versionCheck) m_versionCheck->Cycle().Claim(m_router);
    if (m_versionCheck && !ui::shell::HasCommandLineSwitch("noversioncheck")) m_versionCheck->Cycle().ArmFirstCheck();
    if (m_host.StartsVoipApi() && !ui::shell::HasCommandLineSwitch("novoipapi")) {
        m_voipApi = MakeProgramVoipApi(*this, m_host);
        m_voipApi->Start(ui::shell::HasCommandLineSwitch("skypeapi"));
        // The attached programs hear of the buttons and the calls before their owners act.
        for (const win::UINT message : {win::WM_COMMAND, static_cast<win::UINT>(WM_CALL_NOTIFY)})
            m_router.WatchMessage(message, "voip api", [this, message](win::WPARAM wParam, win::LPARAM lParam) {
                m_voipApi->OnWindowMessage(message, wParam, lParam);
            });
    }
    if (IContactListHost* list = m_host.GetContactListHost()) {
        m_contactBackupWindow = std::make_unique<CProgramContactBackupWindow>(m_hWnd, m_host);
        m_contactBackup = std::make_unique<CContactBackup>(*list, *m_contactBackupWindow);
        m_contactBackup->Claim(m_router);
    }
    m_accountPage = std::make_unique<CAccountPageCommand>();
    m_accountPage->Claim(m_router);
    m_clearHistoryHost = std::make_unique<CProgramClearHistoryHost>(m_hWnd, CallListPage());
    m_clearHistory = std::make_unique<CClearHistoryCommand>(*m_clearHistoryHost);
    m_clearHistory->Claim(m_router);
    m_linkNotices = std::make_unique<CLinkNotices>(m_hWnd);
    m_router.ClaimMessage(CLinkNotices::Message(), "links", [this](win::WPARAM, win::LPARAM lParam) {
        m_linkNotices->OnMessage(lParam);
        return win::LRESULT{0};
    });
    m_sizeToggle = std::make_unique<CSizeToggle>(CSizeToggle::FromSkin(CSkinXml::GetInstance()));
    m_sizeToggle->Claim(m_router, *this);
    m_approvals = std::make_unique<CMainWindowApprovals>(*this, m_host);
    m_approvals->Claim(m_router);
    m_contactReports = std::make_unique<CMainWindowContactReports>(*this, m_host);
    m_contactReports->Reports().Claim(m_router);
    m_contactPageTables = std::make_unique<CContactPageTables>(*this);
    m_contactPageUpdates = std::make_unique<CContactPageUpdates>(ContactsPage(), *m_contactPageTables);
    m_handlers = std::make_unique<CMainWindowHandlers>(*this);
    m_router.WatchMessage(win::WM_ACTIVATE, "handlers",
                          [this](win::WPARAM wParam, win::LPARAM) { m_handlers->Handlers().OnActivate(wParam); });
    m_reconnectNotice = std::make_unique<CReconnectNotice>(static_cast<IReconnectNoticeOwner&>(*this));
    m_reconnectNotice->Create(m_hWnd);
    m_reconnectNotice->Claim(m_router);
    m_language = MakeLanguageSelection(*this);
    m_language->Claim(m_router);
    m_language->LoadSaved();
    SubscribeKernelNotices();
    ui::countries::SetSignedOnCountryQuery([this] { return m_accountCountry; });
    // A key with two owners is a wiring fault: the window does not start with it.
    if (!m_router.GetClashes().empty()) {
        for (const std::string& clash : m_router.GetClashes())
            CLogTraceFacade::GetInstance().LogFormat("MainWindow - not started: %s claimed twice", clash.c_str());
        DestroyWindow();
        return false;
    }
    return true;
}

void CQuennixDlg::Start(bool shiftHeld) {
    // The window is built: the start-up picture goes.
    m_host.HideSplash();
    if (!ui::shell::HasCommandLineSwitch("DoLiveUpdate")) LogOn(shiftHeld);
    if (ui::shell::HasCommandLineSwitch("DoLiveUpdate")) win::PostMessage(m_hWnd, kMsgDoLiveUpdate, 0, 0);
    SetTimer(kTimerAutoAway, 1000);
    SetTimer(kTimerKeepAwake, 30000);
    m_windowTimers->Start();
    RegisterHotKeys(m_hWnd, m_settings);
    if (!ui::shell::HasCommandLineSwitch("minimized")) win::ShowWindow(m_hWnd, win::SW_SHOW);
}

void CQuennixDlg::CreateControls() {
    struct TControl {
        int32_t type;
        const char* id;
        int control;
        const char* className;
        const char* text;
        win::DWORD style = 0;
    };
    // In the order Tab walks them: the number entry, Call and Hang up, the
    // page tabs and the page shown, then the speaker controls below.
    m_numberEntry->Create(m_hWnd, kIdNumberEntry);
    const TControl controls[] = {
        {ui::skin::kSkinStatic, "user.name", kIdUserName, "Static", ""},
        {ui::skin::kSkinStatic, "user.status", kIdPresence, "Static", "Offline"},
        {ui::skin::kSkinStatic, "credit.label", kIdCreditLabel, "Static", "Credit", win::SS_RIGHT},
        {ui::skin::kSkinStatic, "credit.amount", kIdCredit, "Static", "\u2014", win::SS_RIGHT},
        {ui::skin::kSkinButton, "offhook", kIdOffHook, "Button", "Call"},
        {ui::skin::kSkinButton, "onhook", kIdOnHook, "Button", "Hang up"},
        {ui::skin::kSkinStatic, "banner.text", kIdBanner, "Static", ""},
        {ui::skin::kSkinStatic, "credit.freedays", kIdFreeDays, "Static", "", win::SS_RIGHT},
    };
    const TControl footer[] = {
        {ui::skin::kSkinButton, "button.size", kIdSizeToggle, "Button", ""},
        {ui::skin::kSkinButton, CSpeakerphone::kSkinId, CSpeakerphone::kButtonId, "Button", ""},
        {ui::skin::kSkinSlider, "Volume", CMainWindowVolume::kVolumeId, "Static", ""},
    };
    const auto make = [this](const TControl& c) {
        Template(c.className, m_hWnd, c.control, c.text, c.style);
        if (TSkinElement* e = AttachSkinControl(c.type, c.id, c.control)) e->onlineOnly = true;
    };
    for (const TControl& c : controls) make(c);
    m_creditTexts = std::make_unique<CCreditTexts>(*this);
    // The number entry: placed by the skin's "infocombo".
    if (TSkinElement* e = AddSkinElement(ui::skin::kSkinText, "infocombo", m_numberEntry.get())) e->onlineOnly = true;
    // The lists that drop from its buttons take their own keys (Enter picks, Escape closes).
    if (const win::HWND countries = m_numberEntry->GetCountryListWindow()) AddPassThroughWindow(countries);
    if (ui::history::CHistoryBtn* history = m_numberEntry->GetHistoryButton(); history && history->GetList())
        AddPassThroughWindow(history->GetList()->GetSafeHwnd());
    for (size_t i = 0; i < kPages.size(); ++i) {
        Template("Button", m_hWnd, kPageStart + static_cast<int>(i), kPages[i].caption);
        if (TSkinElement* e = AttachSkinControl(ui::skin::kSkinButton, kPages[i].tab, kPageStart + static_cast<int>(i)))
            e->onlineOnly = true;
        ui::skin::CSkinDialog& page = *m_pages[i];
        win::CreateWindowEx(&page, win::WS_EX_CONTROLPARENT, win::WS_CHILD, win::RECT{0, 0, 10, 10}, m_hWnd);
        page.SetViewId(kPages[i].view);
        if (TSkinElement* e = AddChildView(kPages[i].view, &page)) e->onlineOnly = true;
    }
    for (const TControl& c : footer) make(c);
    // The header's buttons (the offline view has no header: the window's
    // frame keeps its own).
    const TControl header[] = {
        {ui::skin::kSkinButton, "profile", kIdProfileButton, "Button", ""},
        {ui::skin::kSkinButton, "addcontact", kIdAddContactButton, "Button", ""},
        {ui::skin::kSkinButton, "chat", kIdChatButton, "Button", ""},
        {ui::skin::kSkinButton, "settings", kIdSettingsButton, "Button", ""},
        {ui::skin::kSkinButton, "minimize", kIdMinimizeButton, "Button", ""},
        {ui::skin::kSkinButton, "close", kIdCloseButton, "Button", ""},
    };
    for (const TControl& c : header) make(c);
    ContactsPage().CreateList();
    for (const int id : ui::contacts::CContactListCtrl::EditorIds())
        AddPassThroughWindow(win::GetDlgItem(ContactsPage().List().m_hWnd, id));
    SmsPage().CreateControls();
    for (const int id :
         {ui::chat::CChildDlgSms::kCallerIdId, ui::chat::CChildDlgSms::kRecipientsId, ui::chat::CChildDlgSms::kTextId})
        AddPassThroughWindow(win::GetDlgItem(SmsPage().m_hWnd, id));
    static_cast<CChildDlgNumpad&>(*m_pages[kPageDialpad - kPageStart]).CreateKeys();
    DirectCallPage().CreateControls();
    StartPage().CreateControls();
    CallListPage().CreateList();
}

void CQuennixDlg::LoadSettings() { m_settings.Load(m_host.GetSettingsHost()); }

::settings::IMainWindowSettingsHost& CQuennixDlg::SettingsHost() { return m_host.GetSettingsHost(); }

void CQuennixDlg::SaveSettings(int /*what*/) {
    m_settings.Save(m_host.GetSettingsHost());
    if (m_devices) m_devices->BindVolume();
}

bool CQuennixDlg::LoadSkin() {
    PrepareSkinLoad(m_skinChoice);
    bool loaded = false;
    if (m_skinChoice.sourceKind == 1) loaded = LoadSkinFromFile(m_skinChoice.source, 0);
    if (m_skinChoice.sourceKind == 2) loaded = LoadSkinFromFolder(m_skinChoice.source, 0);
    if (!loaded) loaded = LoadSkinFromResource(ui::skin::kBuiltinSkinResourceId, 0);
    if (!loaded) return false;
    if (GetImageList() != nullptr)
        GetImageList()->LoadFromSkin(CSkinXml::GetInstance(), m_hWnd, "skin/view", "mainview");
    CreateSkinControls();
    if (TSkinElement* entry = nullptr; FindSkinElement("infocombo", &entry))
        m_numberEntry->SetSkinFont(entry->fontName, entry->fontSize);
    for (size_t i = 0; i < kPages.size(); ++i) {
        ui::skin::CSkinDialog& page = *m_pages[i];
        if (page.GetImageList() != nullptr)
            page.GetImageList()->LoadFromSkin(CSkinXml::GetInstance(), page.m_hWnd, "skin/view/view", kPages[i].view);
    }
    if (m_creditTexts) m_creditTexts->LoadFromSkin();
    ContactsPage().LoadListSkin();
    StartPage().LoadSkin(CSkinXml::GetInstance());
    ui::controls::InstallTaskbarWndLook(CSkinXml::GetInstance());
    CallListPage().LoadSkinImages();
    if (m_shell) m_shell->OnSkinLoaded();
    if (m_devices) m_devices->OnSkinLoaded();
    m_sizeAutoHide = std::make_unique<CSizeButtonAutoHide>(CSizeButtonAutoHide::FromSkin(CSkinXml::GetInstance()));
    m_sizeAutoHide->OnSkinLoaded(*this);
    SetTimer(kTimerSizeButtonAutoHide, kSizeButtonAutoHidePeriodMs);
    UpdateHeader();
    win::InvalidateWindow(m_hWnd);
    return true;
}

void CQuennixDlg::ShowNoSkinMessage() {
    if (ui::shell::LoadResourceString(kTextNoSkin).empty())
        ui::shell::SetResourceString(kTextNoSkin,
                                     "Sorry, the userinterface could not be initialized.\r\n"
                                     "The application will now be terminated.");
    const std::string text = ui::shell::LoadTranslatedString(kTextNoSkin);
    std::string line = text;
    std::erase(line, '\r');
    std::fprintf(stderr, "%s\n", line.c_str());
    ui::shell::AppMessageBox(m_hWnd, text, TALMO_PRODUCT_NAME, win::MB_OK | win::MB_ICONERROR);
}

void CQuennixDlg::SaveWindowPosition() {
    win::RECT r{};
    if (m_hWnd != nullptr && win::GetWindowRect(m_hWnd, &r)) WriteStoredPosition(platform::gdi::CRect(r));
}

void CQuennixDlg::RestoreWindowPosition() {
    win::RECT current{};
    win::GetWindowRect(m_hWnd, &current);
    const int width = current.right - current.left, height = current.bottom - current.top;
    // A skin with a shaped background keeps its size; any other is at least
    // as large as its view.
    const ui::skin::TCoordinates view = GetViewCoordinates();
    const TPositionPlan plan =
        PlanWindowPosition(ReadStoredPosition(), GetBkMode() == ui::skin::kBkMask, view.width, view.height);
    win::RECT work{0, 0, 1024, 768};
    win::GetWorkArea(&work);
    platform::gdi::CRect r;
    switch (plan.kind) {
        case TPositionPlan::EKind::Rectangle:
            r = plan.rect;
            break;
        case TPositionPlan::EKind::Move:
            r = platform::gdi::CRect(plan.rect.left, plan.rect.top, plan.rect.left + width, plan.rect.top + height);
            break;
        case TPositionPlan::EKind::Centre: {
            const int x = work.left + (work.right - work.left - width) / 2;
            const int y = work.top + (work.bottom - work.top - height) / 2;
            r = platform::gdi::CRect(x, y, x + width, y + height);
            break;
        }
    }
    // Within the desktop: a window stored on a monitor that is gone comes back.
    const int w = std::min(r.Width(), work.right - work.left), h = std::min(r.Height(), work.bottom - work.top);
    const int x = std::clamp(static_cast<int>(r.left), static_cast<int>(work.left), static_cast<int>(work.right) - w);
    const int y = std::clamp(static_cast<int>(r.top), static_cast<int>(work.top), static_cast<int>(work.bottom) - h);
    win::MoveWindow(m_hWnd, x, y, w, h, 1);
}

// ---- Logon ---------------------------------------------------------------------------

void CQuennixDlg::RunGettingStarted() { m_host.RunGettingStartedWizard(); }

void CQuennixDlg::LogOn(bool shiftHeld) {
    std::string user;
    if (ui::shell::GetCommandLineSwitchValue("Username", user) && !user.empty()) {
        // The password is never taken from the command line (other users
        // see it in the process list): the name is stored without one.
        m_host.StoreUsername(user);
    }
    if (m_host.GetStoredUsername().empty()) {
        m_host.RunGettingStartedWizard();
        return;
    }
    if (!m_host.HasStoredPassword() || shiftHeld) {
        // Shown once the window is on the screen.
        win::PostMessage(m_hWnd, kMsgShowLogonDialog, 0, 0);
        return;
    }
    if (ui::shell::HasCommandLineSwitch("donotlogon")) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - logging on as %s", m_host.GetStoredUsername().c_str());
    m_host.Connect();
}

// ---- Chat ----------------------------------------------------------------------------

// The chat windows' host over the kernel; the peers' names of sessions that
// ended before their notifications were read come from the notices. A chat
// window's Call calls through the window's calls, as any other call.
class CChatSessionHost final : public ui::chat::CKernelChatHost {
public:
    CChatSessionHost(CQuennixDlg& window, IMainWindowHost& host, CChatHistoryFile& history)
        : CKernelChatHost(CKernel::GetInstance(), history, window.m_hWnd, WM_P2PSESSION_NOTIFY),
          m_window(window),
          m_host(host) {}

    std::string GetOwnUserName() override { return m_host.GetLoggedOnUserName(); }
    std::string GetOwnDisplayName() override {
        const CMainWindowChats* chats = m_window.GetMainWindowChats();
        return chats != nullptr ? chats->GetOwnDisplayName() : GetOwnUserName();
    }
    // The chat windows play no sound of their own here.
    void PlayChatSound() override {}
    void ExchangeDisplayPicture(const std::string& user) override {
        if (CDisplayPictures* pictures = m_window.GetDisplayPictures()) pictures->ExchangeDisplayPicture(user);
    }

    void StartCall(const std::string& destination) override {
        CMainWindowCalls* calls = m_window.GetCalls();
        if (calls == nullptr || destination.empty()) return;
        CCallRequest request;
        request.Destination = destination;
        calls->Starter().StartCall(request);
    }

    bool GetRemoteUserName(int32_t callId, std::string& name) override {
        return CKernelChatHost::GetRemoteUserName(callId, name) || Known(callId, &TNames::user, name);
    }
    bool GetRemoteDisplayName(int32_t callId, std::string& name) override {
        return CKernelChatHost::GetRemoteDisplayName(callId, name) || Known(callId, &TNames::display, name);
    }
    void Remember(int32_t callId, const std::string& user, const std::string& display) {
        if (!user.empty()) m_names[callId] = TNames{user, display.empty() ? user : display};
    }
    void Forget(int32_t callId) { m_names.erase(callId); }

private:
    struct TNames {
        std::string user;
        std::string display;
    };
    bool Known(int32_t callId, std::string TNames::*which, std::string& name) const {
        const auto found = m_names.find(callId);
        if (found == m_names.end()) return false;
        name = found->second.*which;
        return true;
    }
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
    std::map<int32_t, TNames> m_names;
};

// The chat sessions started here and the ones the notification window hands
// on report to this window.
void CQuennixDlg::CreateChatWindows() {
    CChatHistoryFile* history = m_host.GetChatHistory();
    if (history == nullptr) return;
    m_chatHost = std::make_unique<CChatSessionHost>(*this, m_host, *history);
    m_chats = std::make_unique<ui::chat::CChatWindowList>(*m_chatHost);
}

// From the chat sessions started here (the record) and from the
// notification window (a notice).
void CQuennixDlg::OnSessionNotify(int32_t code, win::LPARAM lParam) {
    std::unique_ptr<CP2PSessionNotification> record;
    if (auto notice = win::TakeMessagePayload<CChatSessionNotice>(lParam)) {
        record = std::move(notice->record);
        if (record && m_chatHost) m_chatHost->Remember(record->m_callId, notice->peerUser, notice->peerName);
    } else {
        record = win::TakeMessagePayload<CP2PSessionNotification>(lParam);
    }
    if (!record) return;
    const bool taken =
        m_chats && m_chats->OnSessionNotify(code, record->m_callId, record->m_purpose, record->m_message.get());
    if (code == CP2PSession::notifyEnded && m_chatHost) m_chatHost->Forget(record->m_callId);
    if (taken) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - session notification %d (call id %d, purpose %d) left", code,
                                             record->m_callId, record->m_purpose);
}

void CQuennixDlg::OnKernelStatus(int32_t code) {
    OnSessionStatus(code);
    if (m_pageWiring && code != msgBALANCE) m_pageWiring->OnKernelStatus(code, nullptr);
}

// The kernel's notifications, one typed notice each, to their subscribers
// in this order.
void CQuennixDlg::SubscribeKernelNotices() {
    m_router.SubscribeKernelNotices("approvals", [this](int32_t code, CKernelNotice& notice) {
        if (!m_approvals) return;
        if (code == msgCONTACT_RECEIVED && notice.contactKey)
            m_approvals->OnContactReceived(notice.contactKey->m_csText, notice.contactKey->m_iValue);
        if (code == msgLOGGED_OFF || code == msgLOGON_FAIL ||
            (code == msgSTATUS_CHANGE && notice.value == kStatusOffline))
            m_approvals->OnLoggedOff();
    });
    m_router.SubscribeKernelNotices("chats", [this](int32_t code, CKernelNotice& notice) {
        if (code != msgCONTACT_STATUS_CHANGE || !notice.status || !m_chats) return;
        const CContactStatusRecord& record = *notice.status;
        ui::chat::CChatDlg::TContactStatus status;
        const int32_t now = record.m_iNewStatus;
        status.online = now >= CVoipSignalingTypes::usOnline && now <= CVoipSignalingTypes::usOnline8 &&
                        now != CVoipSignalingTypes::usAppearOffline;
        status.hasCapabilities = record.m_bHasExtra;
        status.canChat = record.m_bHasExtra && record.m_abExtra[2] != 0;
        m_chats->OnContactStatusChange(record.m_csName, status);
    });
    m_router.SubscribeKernelNotices("contact reports", [this](int32_t code, CKernelNotice& notice) {
        if (m_contactReports) m_contactReports->Reports().OnKernelNotify(code, notice);
    });
    m_router.SubscribeKernelNotices("contacts page", [this](int32_t code, CKernelNotice& notice) {
        if (m_contactPageUpdates) m_contactPageUpdates->OnKernelNotify(code, notice);
    });
    m_router.SubscribeKernelNotices("window", [this](int32_t code, CKernelNotice&) { OnKernelStatus(code); });
    m_router.SubscribeKernelNotices("sign-in", [this](int32_t code, CKernelNotice& notice) {
        if (m_signIn) m_signIn->OnKernelNotify(code, notice.message.get(), notice.value);
    });
    // The own record the sign-in just took names the account's country.
    m_router.SubscribeKernelNotices("account country", [this](int32_t code, CKernelNotice&) {
        if ((code == msgLOGGED_ON || code == msgPROFILE_CHANGE) && m_signIn)
            SetAccountCountry(static_cast<int32_t>(m_signIn->GetOwnContact().m_Country));
        if (code == msgLOGGED_OFF || code == msgLOGON_FAIL) SetAccountCountry(0);
    });
    // The SMS page's caller ids come from the own record the sign-in just took.
    m_router.SubscribeKernelNotices("sms page", [this](int32_t code, CKernelNotice&) {
        if ((code == msgLOGGED_ON || code == msgPROFILE_CHANGE) && SmsPage().m_hWnd != nullptr)
            SmsPage().FillCallerIds();
    });
    // A changed picture, every contact as it is listed and as his presence
    // changes: one whose picture the cache lacks (or holds another) is
    // fetched then.
    m_router.SubscribeKernelNotices("display pictures", [this](int32_t code, CKernelNotice& notice) {
        if (!m_pictures) return;
        if (code == msgCONTACT_DISPLAYPICTURE_CHANGE && notice.text) m_pictures->ExchangeDisplayPicture(*notice.text);
        if (code == msgCONTACT_STATUS_CHANGE && notice.status)
            m_pictures->ExchangeDisplayPicture(notice.status->m_csName);
        if (code == msgCONTACT_RECEIVED && notice.contactKey)
            m_pictures->ExchangeDisplayPicture(notice.contactKey->m_csText);
    });
    m_router.SubscribeKernelNotices("pages", [this](int32_t code, CKernelNotice& notice) {
        if (m_pageWiring && code == msgBALANCE) m_pageWiring->OnKernelStatus(msgBALANCE, notice.message.get());
    });
    m_router.SubscribeKernelNotices("imports", [this](int32_t code, CKernelNotice&) {
        if (code == msgLOGGED_ON && m_importCommands) m_importCommands->ResumeTellAFriend();
    });
    m_router.SubscribeKernelNotices("call list", [this](int32_t code, CKernelNotice& notice) {
        if (m_callList) m_callList->OnKernelNotify(code, notice);
    });
    m_router.SubscribeKernelNotices("account state", [this](int32_t code, CKernelNotice& notice) {
        if (m_notify) m_notify->OnKernelNotify(code, notice);
    });
    // After the window's own reaction to the logon (the online view).
    m_router.SubscribeKernelNotices("logon view", [this](int32_t code, CKernelNotice&) {
        if (m_logonView && code == msgLOGGED_ON) m_logonView->View().OnLoggedOn();
    });
    m_router.SubscribeKernelNotices("subscriptions", [this](int32_t code, CKernelNotice& notice) {
        if (m_subscriptions && (code == msgSubscriptionMutation || code == msgLOGGED_OFF))
            m_subscriptions->UpdateSubscriptions(code == msgLOGGED_OFF ? nullptr : notice.message.get());
    });
}

void CQuennixDlg::SetAccountCountry(int32_t country) {
    if (country != m_accountCountry)
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - the account's country: %d", country);
    m_accountCountry = country;
    if (m_calls) m_calls->Starter().SetAccount(country, false);
}

void CQuennixDlg::OnKernelNotice(win::WPARAM code, win::LPARAM lParam) {
    // What the code carried is released when this returns.
    CKernelNotice notice = CKernelNotice::Take(static_cast<int32_t>(code), lParam);
    m_router.RouteKernelNotice(static_cast<int32_t>(code), notice);
}

void CQuennixDlg::OnSessionStatus(int32_t code) {
    switch (code) {
        case msgCONNECTING:
        case msgLOGGING_ON:
            SetTimer(kTimerLogonBlink, 500);
            break;
        case msgLOGGED_ON:
            KillTimer(kTimerLogonBlink);
            m_userName = m_host.GetLoggedOnUserName();
            SetStatus(kStatusOnline);
            OnShowOnlineView();
            CLogTraceFacade::GetInstance().LogFormat("MainWindow - signed in as %s: the online view is shown",
                                                     m_userName.c_str());
            ShowPage(m_currentPage);
            SetTimer(kTimerCommandLine, 500);
            // The kernel's codes for the contact list follow, one per record.
            ContactsPage().Clear();
            if (m_contactDialogs) m_contactDialogs->OnLoggedOn(m_userName);
            m_numberEntry->OnLoggedOn(m_userName);
            SmsPage().OnConnectionState(7);
            break;
        case msgLOGGING_OFF:
            SetTimer(kTimerLogoffBlink, 500);
            break;
        case msgLOGGED_OFF:
        case msgLOGON_FAIL:
            KillTimer(kTimerLogonBlink);
            KillTimer(kTimerLogoffBlink);
            SetStatus(kStatusOffline);
            ShowOfflineView();
            CLogTraceFacade::GetInstance().Log("MainWindow - signed off: the offline view is shown");
            ContactsPage().Clear();
            if (m_contactDialogs) m_contactDialogs->OnLoggedOff();
            m_numberEntry->OnLoggedOff();
            SmsPage().OnConnectionState(0);
            break;
        default:
            break;
    }
}

CWindowHandlers* CQuennixDlg::GetWindowHandlers() { return m_handlers ? &m_handlers->Handlers() : nullptr; }

CChildDlgActiveCalls& CQuennixDlg::ActiveCallsPage() {
    return static_cast<CChildDlgActiveCalls&>(*m_pages[kPageActiveCalls - kPageStart]);
}

CChildDlgStart& CQuennixDlg::StartPage() { return static_cast<CChildDlgStart&>(*m_pages[0]); }

CChildDlgHistory& CQuennixDlg::CallListPage() {
    return static_cast<CChildDlgHistory&>(*m_pages[kPageCallList - kPageStart]);
}

CChildDlgDirectCall& CQuennixDlg::DirectCallPage() {
    return static_cast<CChildDlgDirectCall&>(*m_pages[kPageDirectCall - kPageStart]);
}

ui::contacts::CChildDlgContacts& CQuennixDlg::ContactsPage() {
    return static_cast<ui::contacts::CChildDlgContacts&>(*m_pages[kPageContacts - kPageStart]);
}

ui::chat::CChildDlgSms& CQuennixDlg::SmsPage() {
    return static_cast<ui::chat::CChildDlgSms&>(*m_pages[kPageSms - kPageStart]);
}

// The SMS page's ways into the rest of the window.
void CQuennixDlg::ConnectSmsPage() {
    class CSmsWindow final : public ui::chat::ISmsPageWindow {
    public:
        explicit CSmsWindow(CQuennixDlg& window) : m_window(window) {}
        CContact GetOwnRecord() override { return m_window.m_signIn ? m_window.m_signIn->GetOwnContact() : CContact(); }
        void ShowHistoryPage() override { m_window.ShowPage(kPageCallList); }
        void RecordSmsUse(const std::string& number) override {
            if (m_window.m_contactDialogs) m_window.m_contactDialogs->RecordUse(number, 0, true);
        }
        bool RunVerificationWizard(const std::string& number) override {
            return ui::account::ProfileServices().RunVerificationWizard(
                m_window.m_hWnd, m_window.m_host.GetLoggedOnUserName(), GetZelProductNumber(), number);
        }
        void OfferAddContact(const std::string& number) override {
            if (!m_window.m_contactDialogs) return;
            m_window.m_contactDialogs->AddContact().SetHint(ui::contacts::CAddContactV4Dlg::EHint::Message);
            if (m_window.m_contactDialogCommands) m_window.m_contactDialogCommands->ShowAddContactDialog(number, {}, 1);
        }
        void AddMobileContact() override {
            if (!m_window.m_contactDialogs) return;
            m_window.m_contactDialogs->AddContact().SetHint(ui::contacts::CAddContactV4Dlg::EHint::Numbers);
            if (m_window.m_contactDialogCommands) m_window.m_contactDialogCommands->ShowAddContactDialog({}, {}, 1);
        }
        void TakeAddContactReplies(win::HWND target, win::UINT message) override {
            if (m_window.m_contactDialogs) m_window.m_contactDialogs->AddContact().SetReplyTarget(target, message);
        }
        void PassOnAddContactReply(win::WPARAM wParam, std::unique_ptr<CVoipSignalingMessageV2> reply) override {
            if (m_window.m_contactDialogs) m_window.m_contactDialogs->ShowAddReply(wParam, std::move(reply));
        }
        bool IsKnownNumber(const std::string& number) override {
            CContactTable* contacts = m_window.m_host.GetContactTable();
            std::string name;
            int32_t type = 0;
            bool ambiguous = false;
            return contacts != nullptr &&
                   contacts->ContactTable_FindContactByNumber(number, 0, name, type, ambiguous, false);
        }

    private:
        CQuennixDlg& m_window;
    };
    m_smsWindow = std::make_unique<CSmsWindow>(*this);
    ui::chat::ConnectSmsPage(SmsPage(), *m_smsWindow);
}

// The whole page brought in step with the kernel's tables (after an added
// contact); the kernel's codes touch one item each.
void CQuennixDlg::SyncContacts() {
    CContactTable* contacts = m_host.GetContactTable();
    CContactGroupTable* groups = m_host.GetGroupTable();
    if (contacts == nullptr || groups == nullptr) return;
    for (const std::string& name : ContactsPage().SyncWithTables(*contacts, *groups, m_settings.SortMethod))
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - the contacts page lists %s", name.c_str());
    if (m_pageWiring) m_pageWiring->OnContactsChanged();
}

// The contacts page's updates read the host's tables and the window's sort
// setting; the page's changes are logged and counted again.
class CQuennixDlg::CContactPageTables final : public IContactPageTables {
public:
    explicit CContactPageTables(CQuennixDlg& window) : m_window(window) {}
    CContactTable* Contacts() override { return m_window.m_host.GetContactTable(); }
    CContactGroupTable* Groups() override { return m_window.m_host.GetGroupTable(); }
    int32_t SortMethod() override { return m_window.m_settings.SortMethod; }
    void Listed(const std::string& name) override {
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - the contacts page lists %s", name.c_str());
    }
    void PresenceShown(const std::string& name, int32_t status) override {
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - the contacts page shows %s as %d", name.c_str(), status);
    }
    void PageChanged() override {
        if (m_window.m_pageWiring) m_window.m_pageWiring->OnContactsChanged();
    }

private:
    CQuennixDlg& m_window;
};

void CQuennixDlg::SetStatus(int status) {
    m_status = status;
    UpdateHeader();
    UpdateStatusBar();
    if (m_shell) m_shell->OnStatus(status);
}

namespace {

// The skin's picture of the own presence: its shape tells the status too
// (a dot online, half a dot away, a minus busy, a ring offline).
const char* PresencePicture(int status) {
    switch (status) {
        case kStatusOnline:
            return "main_online.png";
        case kStatusAway:
        case kStatusNotAvailable:
            return "main_away.png";
        case kStatusBusy:
            return "main_busy.png";
        default:
            return "main_offline.png";
    }
}

}  // namespace

void CQuennixDlg::UpdateHeader() {
    if (win::CWindow* name = GetSkinControl("user.name")) SetControlText(name->m_hWnd, m_userName);
    if (win::CWindow* presence = GetSkinControl("user.status")) SetControlText(presence->m_hWnd, StatusText(m_status));
    // A skin without the picture of a status keeps the one it shows.
    SetSkinImagePicture("status.presence", PresencePicture(m_status));
}

namespace {

// A status-bar part's width for its text, padding included.
int StatusPartWidth(const std::string& text) {
    platform::gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    platform::gdi::CFont* old = dc.SelectObject(win::look::SecondaryFont());
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width + win::look::kTextPadding + 8;
}

std::string StatusPartText(win::HWND bar, int part) {
    const auto length = static_cast<size_t>(win::SendMessage(bar, win::SB_GETTEXTLENGTH, part, 0) & 0xFFFF);
    std::string text(length + 1, '\0');
    win::SendMessage(bar, win::SB_GETTEXT, part, reinterpret_cast<win::LPARAM>(text.data()));
    text.resize(length);
    return text;
}

}  // namespace

void CQuennixDlg::UpdateStatusBar() {
    ui::controls::CCustomStatusBarCtrl* bar = GetStatusBar();
    if (bar == nullptr) return;
    win::RECT client{};
    win::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const std::string state = m_status == kStatusOffline ? "Offline" : std::string("Connected as ") + m_userName;
    // The quality indicator first; the status text keeps its whole width
    // unless the sign-in state would then have less than half of the rest.
    constexpr int kQualityPart = 64;
    const int rest = std::max(0, width - kQualityPart);
    const int wanted = std::max(96, StatusPartWidth(StatusPartText(bar->m_hWnd, 2)));
    const int status = std::min(wanted, std::max(rest - StatusPartWidth(state), rest / 2));
    const int rights[3] = {kQualityPart, width - status, -1};
    win::SendMessage(bar->m_hWnd, win::SB_SETPARTS, 3, reinterpret_cast<win::LPARAM>(rights));
    win::SendMessage(bar->m_hWnd, win::SB_SETTEXT, 1, reinterpret_cast<win::LPARAM>(state.c_str()));
}

// ---- Timers ------------------------------------------------------------------------------

void CQuennixDlg::OnTimer(uint32_t id) { m_router.RouteTimer(id); }

// The window's own private messages and timers.
void CQuennixDlg::ClaimOwnKeys() {
    const auto message = [this](win::UINT id, auto action) {
        m_router.ClaimMessage(id, "window",
                              [action](win::WPARAM wParam, win::LPARAM lParam) { return action(wParam, lParam); });
    };
    message(kMsgKernelStatus, [this](win::WPARAM code, win::LPARAM lParam) {
        OnKernelNotice(code, lParam);
        return win::LRESULT{0};
    });
    message(kMsgShowLogonDialog, [this](win::WPARAM, win::LPARAM) {
        m_host.RunLogonDialog();
        return win::LRESULT{0};
    });
    message(kMsgDoLiveUpdate, [this](win::WPARAM, win::LPARAM) {
        OpenLiveUpdateFromSwitch(m_hWnd);
        return win::LRESULT{0};
    });
    message(kMsgPeerClientTooOld, [this](win::WPARAM, win::LPARAM) {
        ShowPeerClientTooOld(m_hWnd);
        return win::LRESULT{0};
    });
    message(kMsgDisplayPictureReceived, [this](win::WPARAM wParam, win::LPARAM lParam) {
        std::string user;
        if (m_pictures)
            user = m_pictures->OnDisplayPictureReceived(wParam, lParam);
        else
            static_cast<void>(win::TakeMessagePayload<std::string>(lParam));  // the name is ours to free
        if (!user.empty()) {
            if (m_contactDialogs) m_contactDialogs->OnDisplayPictureReceived(user);  // the profile window
            ActiveCallsPage().UpdateCallsWith(user);
        }
        win::InvalidateWindow(ContactsPage().List().GetSafeHwnd());  // the contact's tile shows the new picture
        return win::LRESULT{0};
    });
    message(WM_P2PSESSION_NOTIFY, [this](win::WPARAM code, win::LPARAM lParam) {
        OnSessionNotify(static_cast<int32_t>(code), lParam);
        return win::LRESULT{0};
    });
    message(WM_CALL_RATE_REPLY, [this](win::WPARAM wParam, win::LPARAM lParam) {
        return m_callRate ? m_callRate->OnCallRateReply(wParam, lParam) : 0;
    });
    message(WM_ADD_CONTACT_REPLY, [this](win::WPARAM wParam, win::LPARAM lParam) {
        return m_addContactReply ? m_addContactReply->OnAddContactReply(wParam, lParam) : 0;
    });
    ClaimOwnTimers();
}

void CQuennixDlg::ClaimOwnTimers() {
    const auto timer = [this](uint32_t id, auto action) {
        m_router.ClaimTimer(id, "window", [action](uint32_t) { action(); });
    };
    // The blink shares the ringing's counter; online and offline in turn in the tray.
    for (const uint32_t blink : {kTimerLogonBlink, kTimerLogoffBlink})
        timer(blink, [this] {
            if (const CRingBlink::TTick tick = m_blink.Tick(true); m_shell)
                m_shell->Tray().SetStatus(tick.show == CRingBlink::EShow::OwnStatus ? kStatusOnline : kStatusOffline);
        });
    timer(kTimerAutoAway, [this] {
        if (m_status == kStatusOffline || m_status == kStatusAppearOffline || m_status == kStatusBusy) return;
        const int next = AutoAwayStatus(m_status, m_host.GetIdleMilliseconds(), m_settings.AwayMinutes,
                                        m_settings.NotAvailableMinutes);
        if (next == -1 || !m_host.SetOwnStatus(next)) return;
        SetStatus(next);
        if (m_voipApi) m_voipApi->OnOwnStatus(next);
    });
    // No synthesised keys: the display is kept awake while a call is listed.
    timer(kTimerKeepAwake, [this] {
        const bool call = m_host.HasActiveCall();
        if (call == m_keepingAwake) return;
        m_keepingAwake = call;
        m_host.KeepAwake(call);
    });
    // The own status and the ringing picture in turn in the tray.
    timer(kTimerRingBlink, [this] {
        const CRingBlink::TTick tick = m_blink.Tick(m_host.HasActiveCall());
        if (m_shell && tick.show == CRingBlink::EShow::Overlay) m_shell->Tray().SetOverlay(kTrayOverlayBlink);
        if (m_shell && tick.show == CRingBlink::EShow::OwnStatus) m_shell->Tray().SetStatus(m_status);
        if (!tick.stop) return;
        KillTimer(kTimerRingBlink);
        m_blink.Reset();
    });
    timer(kTimerCommandLine, [this] {
        KillTimer(kTimerCommandLine);
        HandOverOwnCommandLine(ui::shell::GetCommandLine());
    });
}

// ---- Pages and keys ------------------------------------------------------------------------

win::HWND CQuennixDlg::Control(int id) const { return win::GetDlgItem(m_hWnd, id); }

void CQuennixDlg::ShowPage(int id) {
    if (id == -1) return;
    if (id == 0) {
        for (auto& page : m_pages) win::ShowWindow(page->m_hWnd, win::SW_HIDE);
        return;
    }
    // A tab the skin hides until there are calls shows with its page.
    if (win::CWindow* tab = id == kPageActiveCalls ? GetSkinControl("show.activecalls") : nullptr;
        tab != nullptr && !win::IsWindowVisible(tab->m_hWnd))
        win::ShowWindow(tab->m_hWnd, win::SW_SHOW);
    id = ResolvePageId(id, FindSkinElement("show.start", nullptr));
    for (int t = kPageStart; t <= kPageActiveCalls; ++t) {
        ui::skin::CSkinDialog& page = *m_pages[static_cast<size_t>(t - kPageStart)];
        if (auto* tab = dynamic_cast<ui::controls::CSkinButton2*>(GetSkinControl(kPages[t - kPageStart].tab)))
            tab->SetLatched(t == id);
        if (t == id && t == kPageDialpad) ClearDialText();
        if (t == id) m_currentPage = t;
        if (IsOnline()) win::ShowWindow(page.m_hWnd, t == id ? win::SW_SHOW : win::SW_HIDE);
    }
}

void CQuennixDlg::ShowNextPage() {
    std::array<bool, 7> visible{};
    for (size_t i = 0; i < kPages.size(); ++i) {
        win::CWindow* tab = GetSkinControl(kPages[i].tab);
        visible[i] = tab != nullptr && win::IsWindowVisible(tab->m_hWnd);
    }
    ShowPage(NextVisiblePage(m_currentPage, visible, false));
}

void CQuennixDlg::ShowPreviousPage() {
    std::array<bool, 7> visible{};
    for (size_t i = 0; i < kPages.size(); ++i) {
        win::CWindow* tab = GetSkinControl(kPages[i].tab);
        visible[i] = tab != nullptr && win::IsWindowVisible(tab->m_hWnd);
    }
    ShowPage(NextVisiblePage(m_currentPage, visible, true));
}

std::string CQuennixDlg::GetDialText() const {
    const win::CEdit* edit = m_numberEntry->GetNumberEdit();
    return edit == nullptr || edit->GetSafeHwnd() == nullptr ? std::string() : ControlText(edit->GetSafeHwnd());
}

void CQuennixDlg::SetDialText(const std::string& text) {
    const win::CEdit* edit = m_numberEntry->GetNumberEdit();
    if (edit != nullptr && edit->GetSafeHwnd() != nullptr && text != GetDialText())
        SetControlText(edit->GetSafeHwnd(), text);
}

void CQuennixDlg::AppendDialChar(char c) { SetDialText(GetDialText() + c); }

void CQuennixDlg::DeleteLastDialChar() {
    std::string text = GetDialText();
    if (text.empty()) return;
    text.pop_back();
    SetDialText(text);
}

void CQuennixDlg::ClearDialText() {
    if (!GetDialText().empty()) SetDialText({});
}

bool CQuennixDlg::IsNumberEdit(win::HWND hwnd) const {
    win::HWND entry = Control(kIdNumberEntry);
    return hwnd != nullptr && (hwnd == entry || win::GetParent(hwnd) == entry);
}

bool CQuennixDlg::IsOwnWindow(win::HWND hwnd) const { return hwnd != nullptr && win::GetAncestorRoot(hwnd) == m_hWnd; }

bool CQuennixDlg::PreTranslateMessage(win::MSG* msg) {
    if (msg != nullptr && m_chats && m_chats->PreTranslateMessage(msg)) return true;
    if (msg != nullptr && ContactsPage().PreTranslateMessage(*msg)) return true;
    if (msg == nullptr) return false;
    // The program's other modeless windows (speed dials, contact requests,
    // the dashboard) are pumped by this loop too: they take their dialog keys
    // (Tab, Enter, Escape) here.
    if (!IsOwnWindow(msg->hwnd))
        return (m_contactDialogs && m_contactDialogs->AddContact().TranslateEnter(msg)) ||
               win::CDialog::IsModelessMessage(msg);
    if ((msg->message == win::WM_LBUTTONDOWN || msg->message == win::WM_RBUTTONDOWN) && m_shell &&
        IsOnStatusBarStatus(*msg))
        m_shell->ShowStatusMenu();  // the press goes on to the bar
    if (msg->message == win::WM_KEYDOWN && msg->wParam == static_cast<win::WPARAM>(win::VK_TAB) && MoveFocusByTab(*msg))
        return true;
    for (const win::HWND through : m_passThrough)
        if (msg->hwnd == through || win::GetParent(msg->hwnd) == through) return false;
    if (m_pageWiring && m_pageWiring->PreTranslateMessage(*msg)) return true;
    SmsPage().RelayToolTipEvent(*msg);
    if (DirectCallPage().PreTranslateMessage(*msg)) return true;
    if (msg->message == win::WM_KEYDOWN && m_handlers &&
        m_handlers->Handlers().OnKeyDown(static_cast<int>(msg->wParam)))
        return true;
    if (msg->message == win::WM_KEYDOWN || msg->message == win::WM_SYSKEYDOWN) return PreTranslatePageMessage(*msg);
    return false;
}

// A menu about to drop: the commands' items, then the account's (which
// have the last word on their own items).
void CQuennixDlg::WatchMenus() {
    m_router.WatchMessage(win::WM_INITMENUPOPUP, "commands", [this](win::WPARAM wParam, win::LPARAM) {
        if (m_commands) m_commands->OnInitMenuPopup(reinterpret_cast<win::HMENU>(wParam));
    });
    m_router.WatchMessage(win::WM_INITMENUPOPUP, "sign-in", [this](win::WPARAM wParam, win::LPARAM) {
        if (m_signIn) m_signIn->OnInitMenuPopup(reinterpret_cast<win::HMENU>(wParam));
    });
}

// The header's profile, add-contact and minimize buttons (its settings
// and close buttons are the shell's, its chat button the chats').
void CQuennixDlg::ClaimHeaderButtons() {
    m_router.ClaimCommand(kIdProfileButton, "header", [this](int) { OnCommand(kCmdEditOwnProfile); });
    m_router.ClaimCommand(kIdAddContactButton, "header", [this](int) {
        if (m_contactDialogCommands) m_contactDialogCommands->ShowAddContactDialog({}, {}, 1);
    });
    m_router.ClaimCommand(kIdMinimizeButton, "header", [this](int) { win::ShowWindow(m_hWnd, win::SW_MINIMIZE); });
}

// A press on the status bar's second part, the own status's text.
bool CQuennixDlg::IsOnStatusBarStatus(const win::MSG& msg) const {
    ui::controls::CCustomStatusBarCtrl* bar = GetStatusBar();
    if (bar == nullptr || msg.hwnd != bar->m_hWnd) return false;
    int rights[3] = {0, 0, 0};
    win::SendMessage(bar->m_hWnd, win::SB_GETPARTS, 3, reinterpret_cast<win::LPARAM>(rights));
    const int x = win::GetXLParam(msg.lParam);
    return x > rights[0] && x < rights[1];
}

// Tab and Shift+Tab walk the window's controls and those of the page
// shown, unless the control with the focus keeps Tab for itself.
bool CQuennixDlg::MoveFocusByTab(const win::MSG& msg) {
    const win::LRESULT code =
        win::SendMessage(msg.hwnd, win::WM_GETDLGCODE, msg.wParam, reinterpret_cast<win::LPARAM>(&msg));
    // Ctrl+Tab goes from page to page.
    if ((code & win::DLGC_WANTTAB) || (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0) return false;
    const bool back = (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0;
    if (const win::HWND next = win::GetNextDlgTabItem(m_hWnd, win::GetFocus(), back ? 1 : 0)) win::SetFocus(next);
    return true;
}

bool CQuennixDlg::PreTranslatePageMessage(const win::MSG& msg) {
    TKeyPress press;
    press.key = static_cast<int>(msg.wParam);
    press.shift = (win::GetKeyState(win::VK_SHIFT) & 0x8000) != 0;
    press.control = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    press.inNumberEdit = IsNumberEdit(msg.hwnd);
    // Enter on the number entry's flag calls nobody.
    if (press.key == win::VK_RETURN && m_numberEntry->GetButton() != nullptr &&
        msg.hwnd == m_numberEntry->GetButton()->GetSafeHwnd())
        return true;
    const TKeyAction action = MapKeyDown(press);
    if (action.padKey != 0) m_lastPadKey = action.padKey;
    switch (action.kind) {
        case TKeyAction::EKind::NextPage:
            ShowNextPage();
            break;
        case TKeyAction::EKind::PreviousPage:
            ShowPreviousPage();
            break;
        case TKeyAction::EKind::Dial:
            OnCommand(kIdOffHook);
            break;
        case TKeyAction::EKind::HangUp:
            if (win::HWND onHook = Control(kIdOnHook); onHook != nullptr && win::IsWindowEnabled(onHook))
                OnCommand(kIdOnHook);
            break;
        default:
            break;
    }
    if (action.consumed && (action.backspace || action.append != 0)) {
        std::string text = GetDialText();
        ApplyToDialText(action, text);
        SetDialText(text);
    }
    return action.consumed;
}

bool CQuennixDlg::OnApiKey(int code, win::HWND target) {
    const TKeyAction action = MapApiKey(code, IsNumberEdit(target), GetDialText());
    if (action.padKey != 0) m_lastPadKey = action.padKey;
    if (action.kind == TKeyAction::EKind::Dial || action.kind == TKeyAction::EKind::HangUp) {
        OnCommand(action.kind == TKeyAction::EKind::Dial ? kIdOffHook : kIdOnHook);
        return true;
    }
    if (!action.consumed) return false;
    std::string text = GetDialText();
    ApplyToDialText(action, text);
    SetDialText(text);
    return true;
}

int CQuennixDlg::RunOptions(int initialPage) { return RunMainWindowOptions(*this, m_host, initialPage); }

void CQuennixDlg::ShowAbout() { RunMainWindowAbout(); }

void CQuennixDlg::ShowDashboard() {
    if (!m_dashboard) m_dashboard = std::make_unique<CMainWindowDashboard>(m_hWnd);
    m_dashboard->Show();
}

// The typed number changed: Call follows it at once (a press that comes
// right after the typing, before the buttons' next timed update, is not
// lost on a button still disabled) and the call rate is asked for.
void CQuennixDlg::OnDialTextChanged() {
    if (m_calls) m_calls->UpdateCallButtons();
    if (m_callRate && IsOnline()) m_callRate->RequestCallRate(GetDialText());
}

void CQuennixDlg::OnCommand(int id) { m_router.RouteCommand(id); }

void CQuennixDlg::PressDialPadKey(char key) {
    if (m_calls) m_calls->PressDialPadKey(key);
}

win::LRESULT CQuennixDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (win::LRESULT routed = 0; m_router.RouteMessage(message, wParam, lParam, routed)) return routed;
    switch (message) {
        case win::WM_TIMER:
            OnTimer(static_cast<uint32_t>(wParam));
            break;
        case win::WM_NOTIFY:
            if (m_toolTips && m_toolTips->OnNotify(lParam)) return 0;
            break;
        case win::WM_COMMAND:
            if ((wParam >> 16) == win::BN_CLICKED) OnCommand(static_cast<int>(wParam & 0xFFFF));
            if ((wParam >> 16) == win::EN_CHANGE && (wParam & 0xFFFF) == kIdNumberEntry) OnDialTextChanged();
            break;
        case win::WM_LBUTTONDOWN:
            // The offline view: a click signs in.
            if (!IsOnline() && m_signIn)
                m_signIn->OnSignIn();
            else if (!IsOnline() && !m_host.GetStoredUsername().empty())
                LogOn(false);
            break;
        case win::WM_SIZE:
            UpdateStatusBar();
            break;
        case win::WM_PAINT: {
            const win::LRESULT result = CSkinDialog::WindowProc(message, wParam, lParam);
            // The transparent texts show what was just painted behind them.
            for (const char* id : {"user.name", "user.status", "credit.label", "credit.amount", "banner.text"})
                if (win::CWindow* text = GetSkinControl(id)) win::InvalidateWindow(text->m_hWnd);
            if (win::CWindow* text = GetSkinControl("credit.freedays")) win::InvalidateWindow(text->m_hWnd);
            return result;
        }
        case win::WM_DESTROY:
            // The fades of popups closed just before: nothing is left to fade.
            ui::controls::CFaderWnd::EndAll();
            ui::countries::SetSignedOnCountryQuery(nullptr);
            break;
        case win::WM_CLOSE:
            if (m_chats) m_chats->DestroyAllChatDialogs();
            SaveWindowPosition();
            win::PostQuitMessage(0);
            return 0;
        default:
            m_router.NoteUnowned(message);
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

bool CQuennixDlg::PagesMayTakeFocus() const { return m_chatWindows == nullptr || m_chatWindows->CanTakeFocus(); }

}  // namespace ui::mainwindow

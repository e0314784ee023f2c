#pragma once
// The program's main window: a skinned dialog with a header (user,
// presence, credit), the number entry with its country button, Call and
// Hang up, the row of page tabs over the page area, a banner and a
// three-part status bar. It follows the logon through the kernel's
// notification codes, sets the automatic away status, keeps the display
// awake during calls and turns keys into dial-pad presses and page changes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/mainwindow/MainWindowCommands.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/contacts/ContactListViews.h"
#include "ui/mainwindow/contacts/DisplayPictures.h"
#include "ui/mainwindow/contacts/ImportCommands.h"
#include "ui/mainwindow/contacts/ImportOffers.h"
#include "ui/mainwindow/frame/AutoAway.h"
#include "ui/mainwindow/frame/KeyMap.h"
#include "ui/mainwindow/frame/ProgramSettingsHost.h"
#include "ui/mainwindow/frame/SkinChoice.h"
#include "ui/mainwindow/notices/ReconnectNotice.h"
#include "ui/mainwindow/pages/MainPage.h"
#include "ui/mainwindow/signin/SignIn.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::chat {
class CChatWindowList;
class CChildDlgSms;
class ISmsPageWindow;
}  // namespace ui::chat
namespace ui::account {
class CTestVersionDlg;
}  // namespace ui::account
namespace ui::contacts {
class CContactDialogs;
}  // namespace ui::contacts

namespace ui::mainwindow {

class CQuennixDlg;
class CProgramCallRateFacts;
class CChatSessionHost;
class CMainWindowDashboard;
class CMainWindowCalls;
class CChildDlgDirectCall;
class CChildDlgActiveCalls;
class IMainWindowHost;
class IShellHost;
class CMainWindowShell;
class CChildDlgStart;
class CChildDlgHistory;
class CMainMessageViewer;
class CMainWindowPages;
class CProgramCallListPageHost;
class CProgramActiveCallsOwner;
class CMainWindowCommands;
class CMainWindowPresence;
class CMainWindowVersionCheck;
class CVoipApiControl;
class CVoipApiGroupReport;
class CContactBackup;
class CProgramContactBackupWindow;
class CAccountPageCommand;
class CLanguageSelection;
class CMainWindowNotify;
class CMainWindowHotKeys;
class CMainWindowChats;
class CProgramMainWindowChatsHost;
class CMainWindowToolTips;
class CAddContactReply;
class CProgramAddContactReplyHost;
class CCallRate;
class CMainWindowDevices;
class CSubscriptions;
class CContactDialogCommands;
class CProgramLogonView;
class CProgramDirectCallAccount;
class CMainWindowCallList;
class CClearHistoryCommand;
class CProgramClearHistoryHost;
class CLinkNotices;
class CSizeToggle;
class CSizeButtonAutoHide;
class CMainWindowApprovals;
class CMainWindowChatHistory;
class CMainWindowTimers;
class CMainWindowContactReports;
class CMainWindowHandlers;
class CWindowHandlers;
class CReconnectNotice;
class CContactPageUpdates;
class CNumberEntry;
class CCreditTexts;

class CQuennixDlg : public ui::skin::CSkinDialog,
                    public IMainPageWindow,
                    private IContactListView,
                    private ISignInTitle,
                    private IReconnectNoticeOwner {
public:
    explicit CQuennixDlg(IMainWindowHost& host);
    // With the host of the tray, menus, commands and shut-down.
    CQuennixDlg(IMainWindowHost& host, IShellHost& shellHost);
    ~CQuennixDlg() override;

    // Makes the window and its pages, loads the skin, restores the position
    // and logs on as the stored account allows. `shiftHeld`: the Shift key
    // at start (no automatic logon). False when no skin could be loaded.
    bool Create(bool shiftHeld);
    // Create in two steps, for a program that connects the window to the
    // session between them, so that the window hears every notice of the
    // logon that Start begins (the getting-started wizard's among them):
    // Make builds the window (false: no skin could be loaded), Start makes
    // the logon decision, starts the timers and shows the window.
    bool Make();
    void Start(bool shiftHeld);
    // Loads (or reloads) the skin of the window and its pages.
    bool LoadSkin();
    // Text 391 on stderr and in a message box: without a skin nothing can be shown.
    void ShowNoSkinMessage();
    static constexpr uint32_t kTextNoSkin = 391;
    // The number entry's hint, shared with the forwarding field.
    static constexpr uint32_t kTextNumberHint = 791;
    void SaveWindowPosition();
    void RestoreWindowPosition();

    // Sees every message of the GUI thread before dispatch; true: handled.
    bool PreTranslateMessage(platform::win::MSG* msg);
    // The key map for a key-down addressed to the window or a page.
    bool MoveFocusByTab(const platform::win::MSG& msg);
    void ClaimHeaderButtons();
    void WatchMenus();
    void ClaimOwnKeys();
    void ClaimOwnTimers();
    bool IsOnStatusBarStatus(const platform::win::MSG& msg) const;
    bool PreTranslatePageMessage(const platform::win::MSG& msg);
    // Keys for these windows (and their children) are theirs, never the key map's.
    void AddPassThroughWindow(platform::win::HWND window) { m_passThrough.push_back(window); }
    // A key or character simulated by the external control interface.
    bool OnApiKey(int code, platform::win::HWND target);

    void ShowPage(int id);
    void ShowNextPage();
    void ShowPreviousPage();
    int GetCurrentPage() const { return m_currentPage; }
    std::string GetDialText() const;
    void SetDialText(const std::string& text);
    void AppendDialChar(char c) override;
    void DeleteLastDialChar();
    void ClearDialText();
    char GetLastPadKey() const { return m_lastPadKey; }
    // The number entry with its country flag and the dialled numbers.
    CNumberEntry& GetNumberEntry() { return *m_numberEntry; }
    // The credit and free-days texts (null before the window is made).
    CCreditTexts* GetCreditTexts() const { return m_creditTexts.get(); }

    // The own online status (2 offline ... 7 appear offline), as shown.
    int GetStatus() const { return m_status; }
    void SetStatus(int status);
    // The notification code of the session kernel (from the notification window).
    void OnKernelStatus(int32_t code);
    // The timer handler (also driven directly by tests on a fake clock).
    void OnTimer(uint32_t id);
    bool IsKeepingAwake() const { return m_keepingAwake; }
    const TSkinChoice& GetSkinChoice() const { return m_skinChoice; }
    ::settings::CMainWindowSettings& Settings() { return m_settings; }
    // What the settings ask of the program.
    ::settings::IMainWindowSettingsHost& SettingsHost();
    ui::contacts::CChildDlgContacts& ContactsPage();
    // The whole contacts page brought in step with the kernel's tables.
    void SyncContacts();
    ui::chat::CChildDlgSms& SmsPage();
    CChildDlgDirectCall& DirectCallPage();
    CChildDlgStart& StartPage();
    CChildDlgHistory& CallListPage();
    CMainMessageViewer& MessageViewer() { return *m_messageViewer; }
    CChildDlgActiveCalls& ActiveCallsPage();

    // Who handles each of the window's messages, commands, timers and the kernel's notifications.
    CMainWindowRouter& Router() { return m_router; }
    // The calls (null without a call host).
    CMainWindowCalls* GetCalls() { return m_calls.get(); }
    // A dial-pad key: DTMF to the connected call and the key's tone.
    void PressDialPadKey(char key) override;

    // The chat windows (null without a chat history of the host).
    ui::chat::CChatWindowList* GetChatWindows() { return m_chats.get(); }
    // The sign-in commands and the logon's results (null without a sign-in host).
    CSignIn* GetSignIn() { return m_signIn.get(); }
    // The display pictures (null without a picture host).
    CDisplayPictures* GetDisplayPictures() { return m_pictures.get(); }
    // The contact list's View groups (null without their host).
    CContactListViews* GetContactListViews() { return m_listViews.get(); }
    // The contact-import offers (null without their host).
    CImportOffers* GetImportOffers() { return m_importOffers.get(); }

    // The options sheet on a page (-1: the one shown last); IDOK when the
    // new settings were stored and applied.
    int RunOptions(int initialPage);
    // The about box (modal) and the dashboard (made on first use, kept).
    void ShowAbout();
    void ShowDashboard();
    bool HasDashboard() const { return m_dashboard != nullptr; }
    // "Getting Started..." (signed out): the program's getting-started wizard.
    void RunGettingStarted();
    // One SMS per number of the list (joined with the list separator), each
    // started at once and kept by the outbox; true when every one started.
    bool SendSms(const std::string& numbers, const std::string& names, const std::string& senderId,
                 const std::string& text);
    // The SMS page with the recipients filled in (`tag` kept by the page).
    void ShowSmsPageFor(const std::string& numbers, const std::string& names, int tag);
    // The small menu commands (null without their host).
    CMainWindowCommands* GetCommands() { return m_commands.get(); }
    CMainWindowChatHistory* GetChatHistoryViewer() { return m_chatHistoryViewer.get(); }
    // The names of the hot-key actions, by hot key id (0 to 4).

    // The per-user settings.
    void LoadSettings();
    void SaveSettings(int what);

    void SetSkinChoice(const TSkinChoice& choice) { m_skinChoice = choice; }
    // The tray, menus, commands and shut-down of the window.
    CMainWindowShell* GetShell() { return m_shell.get(); }
    // Help key, deactivation, active-calls tab, voicemail notice, profile window (null before the window is made).
    CWindowHandlers* GetWindowHandlers();
    // The notice after another computer took the account (null before the window is made).
    CReconnectNotice* GetReconnectNotice() { return m_reconnectNotice.get(); }
    // The interface of the user's other programs (null when it does not run).
    CVoipApiControl* GetVoipApi() { return m_voipApi.get(); }
    // The language commands (null before the window is made).
    CLanguageSelection* GetLanguageSelection() { return m_language.get(); }
    // The kernel's notifications and the account state.
    CMainWindowNotify* GetNotify() { return m_notify.get(); }
    // Opening chats from the window (null without chat windows).
    CMainWindowChats* GetMainWindowChats() { return m_chatWindows.get(); }
    // Whether a page being shown may take the keyboard: not from a chat
    // window or a contact dialog that has it.
    bool PagesMayTakeFocus() const;
    // The tips of the window's own controls.
    CMainWindowToolTips* GetToolTips() { return m_toolTips.get(); }
    // The volume sliders and the speakerphone.
    CMainWindowDevices* GetDevices() { return m_devices.get(); }
    // The user's subscriptions (timer 54).
    CSubscriptions* GetSubscriptions() { return m_subscriptions.get(); }
    // The search and add-contact dialogs as the window opens them (null without contact dialogs).
    CContactDialogCommands* GetContactDialogCommands() { return m_contactDialogCommands.get(); }
    // The call list's live entries and the service's messages (null until made).
    CMainWindowCallList* GetCallList() { return m_callList.get(); }
    // The contact dialogs (null before the window is made).
    ui::contacts::CContactDialogs* GetContactDialogs() override { return m_contactDialogs.get(); }
    // The window's own timers and the external control's deferred work (null until made).
    CMainWindowTimers* GetWindowTimers() { return m_windowTimers.get(); }
    // Hides the profile window (it keeps the contact it shows).
    void CloseProfileDialog();
    // The status bar's parts laid out for their texts (the status text
    // whole where the width allows) and the sign-in state shown.
    void UpdateStatusBar();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void CreateControls();
    void ShowTestVersionNotice();
    void LogOn(bool shiftHeld);
    void CreateChatWindows();
    void OnSessionNotify(int32_t code, platform::win::LPARAM lParam);
    void OnSessionStatus(int32_t code);
    void SubscribeKernelNotices();
    void SetAccountCountry(int32_t country);
    // IContactListView: the contacts page's order and View groups.
    int GetSortMethod() override;
    void SetSortMethod(int method) override;
    TCommandState GetViewState(int id) override;
    // ISignInTitle: the header follows the own record.
    void OwnRecordChanged() override { UpdateHeader(); }
    // IReconnectNoticeOwner: a click on the notice signs in again.
    void SignInAgain() override { LogOn(false); }
    // Steps of the window's end (see the members).
    void EndWindow();
    void EndChatDialogs();
    void EndPictures();
    void OnKernelNotice(platform::win::WPARAM code, platform::win::LPARAM lParam);
    void UpdateHeader();
    class CContactPageTables;
    // The SMS page's ways into the rest of the window.
    void ConnectSmsPage();
    // What the contacts page and the contact dialogs reach of the window.
    class CContactsWindowPort;
    void OnCommand(int id);
    void OnDialTextChanged();
    bool IsNumberEdit(platform::win::HWND hwnd) const;
    bool IsOwnWindow(platform::win::HWND hwnd) const;
    platform::win::HWND Control(int id) const;

    // Work done when the member goes: the members go in reverse order of
    // their declaration, and these put the steps of the window's end among
    // them.
    class CAtEnd {
    public:
        CAtEnd() = default;
        explicit CAtEnd(std::function<void()> step) : m_step(std::move(step)) {}
        CAtEnd(CAtEnd&&) = delete;
        ~CAtEnd() {
            if (m_step) m_step();
        }

    private:
        std::function<void()> m_step;
    };

    // The parts go in reverse order of this list: the window's timers, ...,
    // the contact dialogs first, then the window itself, then the rest.
    IMainWindowHost& m_host;
    CMainWindowRouter m_router;
    ::settings::CMainWindowSettings m_settings;
    TSkinChoice m_skinChoice;
    // What the direct-call page reads of the account (it outlives the pages).
    std::unique_ptr<CProgramDirectCallAccount> m_directCallAccount;
    std::unique_ptr<CVoipApiGroupReport> m_groupReport;      // the contacts page's
    std::unique_ptr<CProgramCallRateFacts> m_callRateFacts;  // the contacts page's and the call rate's
    std::unique_ptr<CMainMessageViewer> m_messageViewer;     // the call list's
    std::unique_ptr<CContactsWindowPort> m_contactsWindow;   // the contacts page's and its dialogs'
    std::unique_ptr<CProgramCallListPageHost> m_callListPageHost;
    std::unique_ptr<CProgramActiveCallsOwner> m_activeCallsOwner;
    std::array<std::unique_ptr<ui::skin::CSkinDialog>, 7> m_pages;
    int m_currentPage = 0;
    int m_status = 2;
    // The signed-on account's country (0 while signed off): national numbers
    // are read as its, and its international access prefix writes an
    // international number.
    int32_t m_accountCountry = 0;
    bool m_keepingAwake = false;
    char m_lastPadKey = 0;
    CRingBlink m_blink;
    std::string m_userName;
    std::unique_ptr<CChatSessionHost> m_chatHost;
    std::unique_ptr<ui::chat::CChatWindowList> m_chats;
    std::unique_ptr<CSignIn> m_signIn;
    std::unique_ptr<CDisplayPictures> m_pictures;
    std::unique_ptr<CContactListViews> m_listViews;
    std::unique_ptr<CImportOffers> m_importOffers;
    std::unique_ptr<CImportCommands> m_importCommands;
    std::unique_ptr<CMainWindowShell> m_shell;
    std::vector<platform::win::HWND> m_passThrough;
    std::unique_ptr<CMainWindowCommands> m_commands;
    std::unique_ptr<CMainWindowPresence> m_presence;
    std::unique_ptr<CMainWindowVersionCheck> m_versionCheck;
    std::unique_ptr<CLanguageSelection> m_language;
    std::unique_ptr<CProgramClearHistoryHost> m_clearHistoryHost;
    std::unique_ptr<CClearHistoryCommand> m_clearHistory;
    std::unique_ptr<CLinkNotices> m_linkNotices;
    std::unique_ptr<CSizeToggle> m_sizeToggle;
    std::unique_ptr<CSizeButtonAutoHide> m_sizeAutoHide;
    std::unique_ptr<CMainWindowApprovals> m_approvals;
    std::unique_ptr<CMainWindowChatHistory> m_chatHistoryViewer;
    std::unique_ptr<CMainWindowContactReports> m_contactReports;
    std::unique_ptr<CMainWindowHandlers> m_handlers;
    std::unique_ptr<CReconnectNotice> m_reconnectNotice;
    std::unique_ptr<CContactPageTables> m_contactPageTables;
    std::unique_ptr<CContactPageUpdates> m_contactPageUpdates;
    std::unique_ptr<CNumberEntry> m_numberEntry;
    std::unique_ptr<CCreditTexts> m_creditTexts;
    // The window goes after the parts below and before those above.
    CAtEnd m_windowEnd{[this] { EndWindow(); }};
    std::unique_ptr<ui::contacts::CContactDialogs> m_contactDialogs;
    std::unique_ptr<ui::chat::ISmsPageWindow> m_smsWindow;
    // The chat windows close before the contact dialogs go.
    CAtEnd m_chatDialogsEnd{[this] { EndChatDialogs(); }};
    std::unique_ptr<CMainWindowDevices> m_devices;
    std::unique_ptr<CSubscriptions> m_subscriptions;
    std::unique_ptr<CContactDialogCommands> m_contactDialogCommands;
    std::unique_ptr<CCallRate> m_callRate;
    std::unique_ptr<CProgramAddContactReplyHost> m_addContactReplyHost;
    std::unique_ptr<CAddContactReply> m_addContactReply;
    std::unique_ptr<CProgramLogonView> m_logonView;
    std::unique_ptr<CMainWindowToolTips> m_toolTips;
    // A test build's notice of its version (none on a release).
    std::unique_ptr<ui::account::CTestVersionDlg> m_testVersion;
    std::unique_ptr<CProgramMainWindowChatsHost> m_chatWindowsHost;
    std::unique_ptr<CMainWindowChats> m_chatWindows;
    std::unique_ptr<CMainWindowCalls> m_calls;
    std::unique_ptr<CMainWindowNotify> m_notify;
    std::unique_ptr<CMainWindowHotKeys> m_hotKeys;
    std::unique_ptr<CMainWindowPages> m_pageWiring;
    std::unique_ptr<CMainWindowDashboard> m_dashboard;
    std::unique_ptr<CAccountPageCommand> m_accountPage;
    std::unique_ptr<CProgramContactBackupWindow> m_contactBackupWindow;
    std::unique_ptr<CContactBackup> m_contactBackup;
    std::unique_ptr<CVoipApiControl> m_voipApi;
    std::unique_ptr<CMainWindowCallList> m_callList;
    // The display pictures no longer reach the chat windows.
    CAtEnd m_picturesEnd{[this] { EndPictures(); }};
    std::unique_ptr<CMainWindowTimers> m_windowTimers;
    // Nothing is routed to the parts as they go.
    CAtEnd m_routerEnd{[this] { m_router.Clear(); }};
};

}  // namespace ui::mainwindow

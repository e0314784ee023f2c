#include "ui/mainwindow/MainWindowCommands.h"

#include <utility>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/dialogs/FileDialog.h"
#include "platform/win/dialogs/MessageBox.h"
#include "settings/MainWindowSettings.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/mainwindow/LanguageSelection.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/ProgramResources.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/VoipApiControl.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/contacts/ContactListViews.h"
#include "ui/mainwindow/frame/MainMenus.h"
#include "ui/settings/translate/TranslateDlg.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr uint32_t kTextCommandNotLoggedOn = 211;
constexpr uint32_t kTextCommandPasswordMandatory = 441;

void EnsureCommandTexts() {
    const struct {
        uint32_t id;
        const char* text;
    } texts[] = {{kTextCommandNotLoggedOn, "The client is not logged on"},
                 {kTextCommandPasswordMandatory, "The password is mandatory and should be at least 4 characters long"}};
    for (const auto& t : texts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

// The own status of the status commands that set one.
int StatusOfCommand(int id) {
    switch (id) {
        case kCmdStatusAway:
            return kStatusAway;
        case kCmdStatusNotAvailable:
            return kStatusNotAvailable;
        case kCmdStatusBusy:
            return kStatusBusy;
        case kCmdStatusAppearOffline:
            return kStatusAppearOffline;
        default:
            return 0;
    }
}

int WebPageOfCommand(int id) {
    switch (id) {
        case kCmdHelp:
            return kWebPageHelp;
        case kCmdFaq:
            return kWebPageFaq;
        case kCmdFeedback:
            return kWebPageFeedback;
        case kCmdWhatIsNew:
            return kWebPageWhatIsNew;
        case kCmdForgotPassword:
            return kWebPagePassword;
        default:
            return 0;
    }
}

// The translation editor's program: the main window's language files, the
// file dialogs and message boxes, and a translation put into force in the
// main window and chosen as its language.
class CProgramTranslateHost final : public ui::settings::ITranslateHost {
public:
    explicit CProgramTranslateHost(CQuennixDlg& window) : m_window(window) {}
    std::vector<std::string> EditorTexts() override {
        RegisterProgramResources(m_window);
        return ui::settings::ProgramEditorTexts();
    }
    const CLanguageCatalogue* Catalogue() override {
        CLanguageSelection* selection = m_window.GetLanguageSelection();
        return selection != nullptr ? &selection->Catalogue() : nullptr;
    }
    bool AskPath(win::HWND owner, bool open, const std::string& filter, const std::string& extension,
                 std::string& path) override {
        win::CFileDialog dialog(open, extension, std::string(),
                                win::OFN_HIDEREADONLY | (open ? 0u : win::OFN_OVERWRITEPROMPT), filter, owner);
        if (dialog.DoModal() != win::IDOK) return false;
        path = dialog.GetPathName();
        return true;
    }
    int Ask(win::HWND owner, const std::string& text, const std::string& caption, win::UINT type) override {
        return ui::shell::AppMessageBox(owner, text, caption.c_str(), type);
    }
    void Activated(const std::string& path) override {
        // As a language chosen from the menu, the skin's captions too.
        if (CLanguageSelection* selection = m_window.GetLanguageSelection()) {
            selection->EditorActivated(path);
            return;
        }
        ui::controls::TranslateWindow(theTranslator(), m_window.m_hWnd, true);
        win::InvalidateWindow(m_window.m_hWnd);
        if (path.empty()) return;
        m_window.Settings().SelectedLanguageFile = path;
        m_window.SaveSettings(0);
    }

private:
    CQuennixDlg& m_window;
};

// The editor with its program, made on the first "Edit Language File...".
struct TTranslationEditor {
    explicit TTranslationEditor(CQuennixDlg& window) : host(window), editor(host) {}
    CProgramTranslateHost host;
    ui::settings::CTranslateDlg editor;
};

// The program's main window: its status, its sign-in, its timers, dialogs and settings.
class CCommandWindow : public IMainWindowCommandsWindow {
public:
    explicit CCommandWindow(CQuennixDlg& window) : m_window(window) {}
    platform::win::HWND OwnerWindow() override { return m_window.m_hWnd; }
    int GetStatus() override { return m_window.GetStatus(); }
    void SetStatus(int status) override { m_window.SetStatus(status); }
    void ReportStatus(int status) override {
        if (CVoipApiControl* api = m_window.GetVoipApi()) api->OnOwnStatus(status);
    }
    void SignIn() override { SignInCommand(&CSignIn::OnSignIn); }
    void SignOut() override { SignInCommand(&CSignIn::OnSignOut); }
    void SignOutAndForget() override { SignInCommand(&CSignIn::OnSignOutAndForgetPassword); }
    void RunIdleTimer(bool run) override {
        if (run)
            m_window.SetTimer(kTimerAutoAway, 1000);
        else
            m_window.KillTimer(kTimerAutoAway);
    }
    int RunOptions(int page) override { return m_window.RunOptions(page); }
    void ShowAbout() override { m_window.ShowAbout(); }
    void ShowDashboard() override { m_window.ShowDashboard(); }
    bool HasDashboard() override { return m_window.HasDashboard(); }
    void ShowWindow() override {
        if (CMainWindowShell* shell = m_window.GetShell()) shell->ShowMainWindow();
    }
    void RunGettingStarted() override { m_window.RunGettingStarted(); }
    void ToggleTranslationEditor() override {
        if (!m_editor) m_editor = std::make_unique<TTranslationEditor>(m_window);
        m_editor->editor.Toggle();
    }
    bool TranslationEditorShown() override { return m_editor && m_editor->editor.IsShown(); }
    void RetranslateTranslationEditor() override {
        if (m_editor) m_editor->editor.Retranslate();
    }
    TAudioDevices GetDevices() override {
        const ::settings::CMainWindowSettings& s = m_window.Settings();
        return TAudioDevices{s.Input, s.Output, s.Ring};
    }
    void SetDevices(const TAudioDevices& devices) override {
        ::settings::CMainWindowSettings& s = m_window.Settings();
        s.Input = devices.microphone;
        s.Output = devices.speaker;
        s.Ring = devices.ring;
    }
    void LoadSettings() override { m_window.LoadSettings(); }
    void SaveSettings() override { m_window.SaveSettings(0); }

private:
    void SignInCommand(void (CSignIn::*command)()) {
        if (CSignIn* signIn = m_window.GetSignIn()) (signIn->*command)();
    }

    CQuennixDlg& m_window;
    // Made on the first "Edit Language File...".
    std::unique_ptr<TTranslationEditor> m_editor;
};

class CWindowCommands final : private CCommandWindow, public CMainWindowCommands {
public:
    CWindowCommands(CQuennixDlg& window, IMainWindowCommandsHost& host, IContactListView& view)
        : CCommandWindow(window), CMainWindowCommands(host, view, static_cast<IMainWindowCommandsWindow&>(*this)) {}
};

}  // namespace

std::unique_ptr<CMainWindowCommands> MakeMainWindowCommands(CQuennixDlg& window, IMainWindowCommandsHost& host,
                                                            IContactListView& view) {
    return std::make_unique<CWindowCommands>(window, host, view);
}

CMainWindowCommands::CMainWindowCommands(IMainWindowCommandsHost& host, IContactListView& view,
                                         IMainWindowCommandsWindow& window)
    : m_host(host), m_view(view), m_window(window) {
    EnsureCommandTexts();
}

void CMainWindowCommands::Claim(CMainWindowRouter& router) {
    router.ClaimCommands(kCmdStatusOnline, kCmdStatusSignIn, "commands", [this](int id) { OnStatusCommand(id); });
    for (const int id : std::initializer_list<int>{kCmdHelp, kCmdFaq, kCmdFeedback, kCmdWhatIsNew, kCmdForgotPassword})
        router.ClaimCommand(id, "commands", [this](int page) { m_host.OpenWebPage(WebPageOfCommand(page)); });
    const auto command = [&router](int id, auto action) {
        router.ClaimCommand(id, "commands", [action](int) { action(); });
    };
    for (const int id : std::initializer_list<int>{kCmdOptions, kCmdOptionsMenu, kIdSettingsButton})
        command(id, [this] { m_window.RunOptions(-1); });
    command(kCmdAbout, [this] { m_window.ShowAbout(); });
    command(kCmdDashboard, [this] { m_window.ShowDashboard(); });
    command(kCmdChangePassword, [this] { OnChangePassword(); });
    command(kCmdAudioWizard, [this] { OnAudioWizard(); });
    command(kCmdBandwidthTest, [this] { m_host.RunBandwidthTest(m_window.OwnerWindow()); });
    command(kCmdGettingStarted, [this] { m_window.RunGettingStarted(); });
    command(kCmdEditLanguageFile, [this] {
        CLogTraceFacade::GetInstance().Log("MainWindow - Edit Language File...");
        m_window.ToggleTranslationEditor();
    });
    command(kCmdSortByStatus, [this] { OnSort(kSortByStatus); });
    command(kCmdSortAlphabetical, [this] { OnSort(kSortAlphabetical); });
}

void CMainWindowCommands::OnStatusCommand(int id) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - status command %d", id);
    switch (id) {
        case kCmdStatusOnline:
            if (m_host.IsLoggedOn()) {
                if (m_host.SetOwnStatus(kStatusOnline)) m_window.SetStatus(kStatusOnline);
                m_window.RunIdleTimer(true);
            } else {
                m_window.SignIn();
            }
            m_window.ReportStatus(kStatusOnline);
            return;
        case kCmdStatusCancelSignIn:
        case kCmdStatusSignOut:
            m_window.SignOut();
            m_window.RunIdleTimer(false);
            m_window.ReportStatus(kStatusOffline);
            return;
        case kCmdStatusSignOutForget:
            m_window.SignOutAndForget();
            m_window.RunIdleTimer(false);
            m_window.ReportStatus(kStatusOffline);
            return;
        case kCmdStatusSignIn:
            if (m_host.IsLoggedOn()) return;
            m_window.SignIn();
            m_window.RunIdleTimer(false);
            m_window.ReportStatus(kStatusOnline);
            return;
        default: {
            const int status = StatusOfCommand(id);
            if (m_host.SetOwnStatus(status)) m_window.SetStatus(status);
            m_window.RunIdleTimer(false);
            m_window.ReportStatus(status);
            return;
        }
    }
}

TCommandState CMainWindowCommands::GetCommandState(int id) {
    const auto loggedOn = [this] { return m_host.IsLoggedOn(); };
    switch (id) {
        case kCmdStatusOnline:
            return {true, true, loggedOn() && m_window.GetStatus() == kStatusOnline};
        case kCmdStatusCancelSignIn:
            return {true, m_host.IsConnecting(), false};
        case kCmdStatusSignOut:
        case kCmdStatusSignOutForget:
        case kCmdChangePassword:
        case kCmdBandwidthTest:
        case kCmdEditOwnProfile:
        case kCmdChangeOwnPicture:
        case kCmdAddAContact:
        case kCmdSendContacts:
        case kCmdSearchContact:
        case kCmdImportMessenger:
        case kCmdImportSkype:
        case kCmdImportOutlook:
        case kCmdBackupContacts:
        case kCmdRestoreContacts:
        case kCmdClearHistoryItem:
            return {true, loggedOn(), false};
        case kCmdStatusAway:
        case kCmdStatusNotAvailable:
        case kCmdStatusBusy:
        case kCmdStatusAppearOffline: {
            const bool on = loggedOn();
            return {true, on, on && m_window.GetStatus() == StatusOfCommand(id)};
        }
        case kCmdStatusSignIn:
            return {true, m_host.IsOffline(), false};
        case kCmdGettingStarted:
            return {true, !loggedOn(), false};
        case kCmdDashboard:
            return {true, true, m_window.HasDashboard()};
        case kCmdEditLanguageFile:
            return {true, true, m_window.TranslationEditorShown()};
        case kCmdSortByStatus:
        case kCmdSortAlphabetical: {
            const bool on = loggedOn();
            const int method = id == kCmdSortByStatus ? kSortByStatus : kSortAlphabetical;
            return {true, on, on && m_view.GetSortMethod() == method};
        }
        case kCmdMostUsedContactList:
        case kCmdOutlookContacts:
            return m_view.GetViewState(id);
        default:
            return {};
    }
}

void CMainWindowCommands::OnInitMenuPopup(win::HMENU menu) {
    const int count = win::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const auto id = static_cast<int>(win::GetMenuItemID(menu, i));
        if (id <= 0) continue;
        const TCommandState state = GetCommandState(id);
        if (!state.known) continue;
        const auto item = static_cast<win::UINT>(id);
        win::EnableMenuItem(menu, item, win::MF_BYCOMMAND | (state.enabled ? win::MF_ENABLED : win::MF_GRAYED));
        win::CheckMenuItem(menu, item, win::MF_BYCOMMAND | (state.checked ? win::MF_CHECKED : win::MF_UNCHECKED));
    }
}

void CMainWindowCommands::OnChangePassword() {
    if (!m_host.IsLoggedOn()) {
        m_host.ShowMessage(m_window.OwnerWindow(), ui::shell::LoadTranslatedString(kTextCommandNotLoggedOn),
                           win::MB_OK);
        return;
    }
    for (;;) {
        std::string password;
        if (m_host.RunChangePassword(m_window.OwnerWindow(), password) != win::IDOK) return;
        if (!m_host.HasStoredPassword()) {
            m_host.ShowMessage(m_window.OwnerWindow(), ui::shell::LoadTranslatedString(kTextCommandPasswordMandatory),
                               win::MB_OK | win::MB_ICONINFORMATION);
            continue;
        }
        m_host.StorePassword(password);
        return;
    }
}

void CMainWindowCommands::OnSort(int method) {
    if (m_view.GetSortMethod() == method) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the contacts are sorted %s",
                                             method == kSortByStatus ? "by online status" : "alphabetically");
    m_view.SetSortMethod(method);
    m_window.SaveSettings();
}

void CMainWindowCommands::OnAudioWizard() {
    TAudioDevices devices = m_window.GetDevices();
    if (devices.microphone.empty() || devices.speaker.empty() || devices.ring.empty()) {
        m_window.LoadSettings();
        devices = m_window.GetDevices();
    }
    m_window.ShowWindow();
    CLogTraceFacade::GetInstance().Log("MainWindow - the audio wizard opens");
    if (!m_host.RunAudioWizard(m_window.OwnerWindow(), devices)) return;
    m_window.SetDevices(devices);
    m_window.SaveSettings();
    m_host.ChangeAudioDevices(devices.microphone, devices.speaker);
}

}  // namespace ui::mainwindow

#include "ui/mainwindow/MainWindowShell.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "TalmoVersion.h"
#include "account/update/VersionChecker.h"
#include "calls/CallTypes.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/KernelTypes.h"
#include "platform/text/Format.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/controls/ControlMessages.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/mainwindow/LanguageSelection.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowHandOver.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/VoipApiControl.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/calls/AudioDeviceChanges.h"
#include "ui/mainwindow/calls/CallSounds.h"
#include "ui/mainwindow/contacts/ImportOffers.h"
#include "ui/mainwindow/frame/ShellHost.h"
#include "ui/mainwindow/notices/LiveUpdateStart.h"
#include "ui/mainwindow/notices/NewVersionBalloon.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr const char* kUserExitReason = "The user exited the client";
constexpr win::UINT kWmNull = 0;

bool EditSkinSwitch() {
    return ui::shell::HasCommandLineSwitch("editskin") || ui::shell::HasCommandLineSwitch("skinedit");
}

// The reason of an exit that another part of the program asked for.
const char* ReasonOfExitCode(int code) {
    switch (code) {
        case kExitLiveUpdate:
            return "Application was LiveUpdated";
        case kExitRestart:
            return "Client restart request by user";
        case kExitLogonAborted:
            return "Logon aborted";
        case kExitElevation:
            return "FireWall Elevation requested";
        case kExitSetup:
            return "User is running setup";
        case kExitUser:
            return kUserExitReason;
        default:
            return "The session for this windows user was ended";
    }
}

// The questions before a handed-over call or SMS goes out.
constexpr uint32_t kTextCallCaption = 313;
constexpr uint32_t kTextCallQuestion = 314;
constexpr uint32_t kTextSmsCaption = 64313;
constexpr uint32_t kTextSmsQuestion = 64314;

void RegisterHandOverTexts() {
    const std::pair<uint32_t, const char*> texts[] = {
        {kTextCallCaption, "Call number from website with %s"},
        {kTextCallQuestion, "Do you want to call %s with %s?\r\n%s"},
        {kTextSmsCaption, "Send SMS with %s"},
        {kTextSmsQuestion, "Do you want to send this SMS to %s with %s?\r\n\r\n%s"},
    };
    for (const auto& [id, text] : texts)
        if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
}

}  // namespace

CMainWindowShell::CMainWindowShell(CQuennixDlg& window, IShellHost& host, CChildDlgActiveCalls& page)
    : m_window(window),
      m_host(host),
      m_page(page),
      m_shutdown(*this),
      m_tray(TALMO_PRODUCT_NAME),
      m_taskbarCreated(win::RegisterWindowMessage("TaskbarCreated")),
      m_deviceChange(win::RegisterWindowMessage("winmm_devicechange")) {
    RegisterMainMenus();
    RegisterHandOverTexts();
    m_slots.fill(-1);
}

CMainWindowShell::~CMainWindowShell() = default;

bool CMainWindowShell::MenuMayShow(win::HMENU menu) { return m_host.ShowsMenu(menu); }

void CMainWindowShell::OnCreate() {
    m_guiThread = win::GetCurrentThreadId();
    m_page.OnInitDialog();
    m_tray.SetStatus(m_window.GetStatus());
    AddTrayIcon();
    m_handOver = std::make_unique<CMainWindowHandOver>(m_window.m_hWnd);
    m_balloon = std::make_unique<CNewVersionBalloon>(m_window.m_hWnd, static_cast<INewVersionBalloonOwner&>(*this));
    // The device lists of the start: the sound service tells of changes
    // from then on.
    std::vector<std::string> inputs, outputs;
    m_host.EnumerateAudioDevices(inputs, outputs);
    m_host.RefreshWaveOutDevices();
}

// The players of a device that went away let it go, so that no sound
// carries on where the system moved it.
void CMainWindowShell::StopSoundsOfGoneDevices(const TDeviceRepair& repair) {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    CCallSounds* sounds = m_window.GetCalls() != nullptr ? &m_window.GetCalls()->Sounds() : nullptr;
    if (repair.playbackGone) {
        log.Log("MainWindow - the playback device is gone: its sounds stop");
        if (sounds != nullptr) sounds->ClosePlaybackPlayers();
    }
    if (repair.ringGone) {
        log.Log("MainWindow - the ring device is gone: the ring stops");
        if (sounds != nullptr) sounds->CloseRingPlayer();
    }
}

// Devices came or went: names the system now reports differently are
// repaired and saved, and the running calls move to the current devices.
void CMainWindowShell::OnAudioDevicesChanged() {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    CVoipApiControl* api = m_window.GetVoipApi();
    if (api != nullptr) api->SuspendTransmit();
    std::vector<std::string> inputs, outputs;
    m_host.EnumerateAudioDevices(inputs, outputs);
    ::settings::CMainWindowSettings& s = m_window.Settings();
    const TDeviceRepair repair = RepairDeviceNames(s, inputs, outputs);
    log.LogFormat("MainWindow - audio devices changed (%zu inputs, %zu outputs)", inputs.size(), outputs.size());
    StopSoundsOfGoneDevices(repair);
    if (repair.changed) {
        m_window.SaveSettings(0);
        log.LogFormat("MainWindow - device names repaired and saved: Input \"%s\", Output \"%s\"", s.Input.c_str(),
                      s.Output.c_str());
    }
    m_host.RefreshWaveOutDevices();
    if (!m_host.IsKernelInitialised()) return;
    // The pair of the current mode: the speakerphone's while it is on.
    CMainWindowDevices* devices = m_window.GetDevices();
    const std::string& microphone = devices != nullptr ? devices->Speakerphone().Microphone() : s.Input;
    const std::string& speaker = devices != nullptr ? devices->Speakerphone().Speaker() : s.Output;
    for (int i = 0; i < m_page.GetCallCount(); ++i) {
        if (!m_page.IsCallActiveAt(i)) continue;
        // Told while muted: that announcement is dropped.
        if (api != nullptr) api->AnnounceAudioDevices();
        m_host.ChangeAudioDevices(microphone, speaker);
        break;  // the kernel gives the pair to every call
    }
}

ui::shell::IHandOverTarget* CMainWindowShell::HandOverTarget() { return m_handOver.get(); }

// A number handed over goes into the number entry; a call to it starts
// only once the user agreed.
void CMainWindowShell::OnHandOver(int kind, const THandOverRequest& request) {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    if (kind == THandOverRequest::DialText) {
        m_window.SetDialText(request.number);
        log.LogFormat("MainWindow - handed over: %s", request.number.c_str());
        return;
    }
    if (kind == THandOverRequest::SmsConfirmation) {
        ConfirmHandedOverSms(request);
        return;
    }
    if (kind != THandOverRequest::CallConfirmation || m_handOver == nullptr || m_handOver->IsConfirmationOpen()) return;
    m_handOver->SetConfirming(true);
    ShowMainWindow();
    const std::string question =
        ui::shell::FormatTranslatedString(kTextCallQuestion, request.number.c_str(), TALMO_PRODUCT_NAME, "");
    const std::string caption = ui::shell::FormatTranslatedString(kTextCallCaption, TALMO_PRODUCT_NAME);
    const bool agreed = m_host.Ask(m_window.m_hWnd, question, caption.c_str(), nullptr);
    m_handOver->SetConfirming(false);
    log.LogFormat("MainWindow - the call to %s was %s", request.number.c_str(), agreed ? "agreed" : "declined");
    if (!agreed) return;
    m_window.SetDialText(request.number);
    // The press of Call, with its call starter: the button's state first
    // follows the number now entered (it was left disabled while the entry
    // was empty, and a disabled Call takes no press).
    if (CMainWindowCalls* calls = m_window.GetCalls()) calls->UpdateCallButtons();
    win::PostMessage(m_window.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(kIdOffHook), 0);
}

// Another program's SMS goes out only once the user agreed to it; it is
// then sent as from the SMS page and entered in the call list.
void CMainWindowShell::ConfirmHandedOverSms(const THandOverRequest& request) {
    CLogTraceFacade& log = CLogTraceFacade::GetInstance();
    log.LogFormat("MainWindow - handed over: an SMS of %zu characters to %s", request.text.size(),
                  request.number.c_str());
    ShowMainWindow();
    const std::string question = ui::shell::FormatTranslatedString(kTextSmsQuestion, request.number.c_str(),
                                                                   TALMO_PRODUCT_NAME, request.text.c_str());
    const std::string caption = ui::shell::FormatTranslatedString(kTextSmsCaption, TALMO_PRODUCT_NAME);
    const bool agreed = m_host.Ask(m_window.m_hWnd, question, caption.c_str(), nullptr);
    const bool sent = agreed && m_window.SendSms(request.number, std::string(), std::string(), request.text);
    log.LogFormat("MainWindow - the SMS to %s was %s", request.number.c_str(),
                  !agreed ? "declined" : (sent ? "sent" : "not sent"));
}

void CMainWindowShell::OnSkinLoaded() { m_page.LoadSkinImages(); }

void CMainWindowShell::OnStatus(int status) {
    if (!m_tray.SetStatus(status)) SetTimer(kTimerTrayIcon, kTrayRetryMs);
}

void CMainWindowShell::AddTrayIcon() {
    if (m_tray.Add(m_window.m_hWnd, false)) {
        KillTimer(kTimerTrayAdd);
        CLogTraceFacade::GetInstance().Log("MainWindow - tray icon added");
        return;
    }
    SetTimer(kTimerTrayAdd, kTrayRetryMs);
}

// ---- Messages ----------------------------------------------------------------------

void CMainWindowShell::Claim(CMainWindowRouter& router) {
    ClaimMessages(router);
    // The tray menu's "end call" items, one per listed call.
    router.ClaimCommands(kCmdEndCallFirst, kCmdEndCallFirst + kCallMenuSlots - 1, "shell", [this](int id) {
        const int32_t callId = m_slots[static_cast<size_t>(id - kCmdEndCallFirst)];
        if (callId != -1) m_host.Calls().EndCall(callId, "End call from traypopup", 1, 8000);
    });
    const auto command = [&router](int id, auto action) {
        router.ClaimCommand(id, "shell", [action](int) { action(); });
    };
    command(kCmdEndAllCalls, [this] { EndListedCalls("All calls ended by traypopup"); });
    command(kCmdExit, [this] { ExitApplication(kExitUser, kUserExitReason, true); });
    command(kCmdShow, [this] { ShowMainWindow(); });
    command(kCmdCheckForUpdate, [this] {
        CLogTraceFacade::GetInstance().Log("MainWindow - Check for Update...");
        m_host.RunLiveUpdate(m_window.m_hWnd, false, vcirManualCalled);
    });
    command(kCmdRestart, [this] { OnRestart(); });
    command(kCmdSelectSkin, [this] { ui::skin::RunSkinSelection(*this); });
    command(kCmdReactivateSkin, [this] {
        m_window.LoadSkin();
        ShowMainWindow();
    });
    command(kIdCloseButton, [this] { OnClose(); });
    ClaimTimers(router);
}

void CMainWindowShell::ClaimMessages(CMainWindowRouter& router) {
    // Each answers 0 unless it says otherwise.
    const auto message = [&router](win::UINT id, auto action) {
        router.ClaimMessage(id, "shell", [action](win::WPARAM wParam, win::LPARAM lParam) {
            if constexpr (std::is_same_v<decltype(action(wParam, lParam)), void>) {
                action(wParam, lParam);
                return win::LRESULT{0};
            } else {
                return action(wParam, lParam);
            }
        });
    };
    message(kMsgTrayNotify, [this](win::WPARAM, win::LPARAM lParam) { OnTrayNotify(lParam); });
    if (m_deviceChange != 0) message(m_deviceChange, [this](win::WPARAM, win::LPARAM) { OnAudioDevicesChanged(); });
    if (m_taskbarCreated != 0)
        message(m_taskbarCreated, [this](win::WPARAM, win::LPARAM) {
            AddTrayIcon();
            return win::LRESULT{1};
        });
    message(kMsgHandOver, [this](win::WPARAM wParam, win::LPARAM lParam) {
        if (auto request = win::TakeMessagePayload<THandOverRequest>(lParam))
            OnHandOver(static_cast<int>(wParam), *request);
    });
    message(kMsgExit, [this](win::WPARAM wParam, win::LPARAM) {
        ExitApplication(static_cast<int>(wParam), ReasonOfExitCode(static_cast<int>(wParam)), false);
    });
    message(kMsgShowWindowRequest, [this](win::WPARAM, win::LPARAM) { ShowMainWindow(); });
    message(kMsgShowNewVersionBalloon, [this](win::WPARAM, win::LPARAM) {
        if (m_balloon) m_balloon->Show();
    });
    message(kMsgBalloonClick, [this](win::WPARAM wParam, win::LPARAM) {
        if (m_balloon) m_balloon->OnClick(wParam);
    });
    message(win::WM_DISPLAYCHANGE, [this](win::WPARAM, win::LPARAM) {
        if (m_balloon) m_balloon->OnDisplayChange();
        return win::LRESULT{1};
    });
    message(kMsgCallNameChanged, [this](win::WPARAM wParam, win::LPARAM lParam) {
        const int32_t callId = static_cast<int32_t>(wParam);
        if (auto name = win::TakeMessagePayload<std::string>(lParam)) m_host.Calls().SetCallName(callId, *name);
        m_page.UpdateCall(callId);
    });
    message(win::WM_CONTEXTMENU, [this](win::WPARAM, win::LPARAM lParam) {
        ShowContextMenu(platform::gdi::POINT{win::GetXLParam(lParam), win::GetYLParam(lParam)});
    });
    message(win::WM_CLOSE, [this](win::WPARAM, win::LPARAM) { OnClose(); });
}

void CMainWindowShell::ClaimTimers(CMainWindowRouter& router) {
    m_shutdown.Claim(router);
    if (m_balloon) m_balloon->Claim(router);
    router.ClaimTimer(kTimerTrayClick, "shell", [this](uint32_t) {
        KillTimer(kTimerTrayClick);
        if (win::IsWindowVisible(m_window.m_hWnd)) ShowMainWindow();
        ShowTrayMenu();
    });
    router.ClaimTimer(kTimerTrayAdd, "shell", [this](uint32_t) { AddTrayIcon(); });
    router.ClaimTimer(kTimerTrayIcon, "shell", [this](uint32_t) {
        KillTimer(kTimerTrayIcon);
        OnStatus(m_window.GetStatus());
    });
}

// The window's close box hides it into the tray; without a tray icon to
// bring it back the program ends.
void CMainWindowShell::OnClose() {
    if (m_tray.IsShown()) {
        win::ShowWindow(m_window.m_hWnd, win::SW_HIDE);
        return;
    }
    ExitApplication(kExitUser, kUserExitReason, false);
}

// ---- Tray ----------------------------------------------------------------------------

void CMainWindowShell::OnTrayNotify(win::LPARAM mouse) {
    switch (static_cast<win::UINT>(mouse)) {
        case win::WM_LBUTTONDOWN:
            win::GetCursorPos(&m_trayClick);
            SetTimer(kTimerTrayClick, win::GetDoubleClickTime() + 100);
            break;
        case win::WM_LBUTTONDBLCLK:
            KillTimer(kTimerTrayClick);
            ShowMainWindow();
            break;
        case win::WM_RBUTTONUP:
            win::GetCursorPos(&m_trayClick);
            ShowTrayMenu();
            break;
        default:
            break;
    }
}

void CMainWindowShell::ShowMainWindow() {
    win::HWND hwnd = m_window.m_hWnd;
    if (hwnd == nullptr) return;
    if (m_guiThread != 0 && win::GetCurrentThreadId() != m_guiThread) {
        win::SendNotifyMessage(hwnd, kMsgShowWindowRequest, 0, 0);
        return;
    }
    CLogTraceFacade::GetInstance().Log("MainWindow - brought forward");
    // A running screen saver is left to the desktop: no other program's
    // window is closed to get forward.
    win::ShowWindow(hwnd, win::SW_SHOW);
    win::UpdateWindow(hwnd);
    win::InvalidateRect(hwnd, nullptr, 0);
    if (m_window.GetCurrentPage() == kPageActiveCalls) win::SetFocus(m_page.List().m_hWnd);
}

std::vector<TCallMenuEntry> CMainWindowShell::ActiveCallEntries() const {
    std::vector<TCallMenuEntry> entries;
    for (int i = 0; i < m_page.GetCallCount(); ++i)
        if (m_page.IsCallActiveAt(i)) entries.push_back({m_page.GetCallId(i), m_page.GetCallDisplayName(i)});
    return entries;
}

void CMainWindowShell::TrackMenu(win::HMENU menu, platform::gdi::POINT point, win::UINT flags) {
    // Made anew for each showing: translated once, into the language in force.
    ui::controls::TranslateMenu(theTranslator(), menu, nullptr, false);
    if (m_host.ShowsMenu(menu)) win::TrackPopupMenu(menu, flags, point.x, point.y, 0, m_window.m_hWnd);
    win::DestroyMenu(menu);
}

void CMainWindowShell::ShowTrayMenu() {
    win::HMENU menu = LoadMainSubMenu(kSubMenuTray);
    if (menu == nullptr) return;
    PrepareTrayMenu(menu, TALMO_PRODUCT_NAME);
    AddCallMenuItems(menu, ActiveCallEntries(), m_slots);
    MarkTrayDefault(menu);
    const win::HWND hwnd = m_window.m_hWnd;
    CLogTraceFacade::GetInstance().Log("MainWindow - tray menu shown");
    TrackMenu(menu, m_trayClick, win::TPM_LEFTBUTTON);
    // The menu closes when the user clicks elsewhere.
    win::PostMessage(hwnd, kWmNull, 0, 0);
}

void CMainWindowShell::ShowStatusMenu() {
    win::HMENU menu = LoadMainSubMenu(kSubMenuStatus);
    if (menu == nullptr) return;
    platform::gdi::POINT at{};
    win::GetCursorPos(&at);
    CLogTraceFacade::GetInstance().Log("MainWindow - status menu shown");
    TrackMenu(menu, at, win::TPM_LEFTBUTTON);
}

void CMainWindowShell::ShowContextMenu(platform::gdi::POINT point) {
    win::HMENU menu = LoadMainSubMenu(kSubMenuMain);
    if (menu == nullptr) return;
    CImportOffers* offers = m_window.GetImportOffers();
    PrepareWindowMenu(menu, EditSkinSwitch(), offers != nullptr ? offers->GetMenuCommands() : std::vector<int>{});
    if (CLanguageSelection* language = m_window.GetLanguageSelection()) language->AddMenu(menu);
    AddCallMenuItems(menu, ActiveCallEntries(), m_slots);
    CLogTraceFacade::GetInstance().Log("MainWindow - window menu shown");
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: at the window's top left corner.
        point = {0, 0};
        win::ClientToScreen(m_window.m_hWnd, &point);
    }
    TrackMenu(menu, point, win::TPM_LEFTALIGN | win::TPM_LEFTBUTTON);
}

// ---- Commands ------------------------------------------------------------------------

void CMainWindowShell::EndListedCalls(const std::string& reason) {
    std::vector<int32_t> ids;
    for (int i = 0; i < m_page.GetCallCount(); ++i) ids.push_back(m_page.GetCallId(i));
    for (int32_t id : ids) m_host.Calls().EndCall(id, reason, 1, 8000);
}

// The new instance waits for this one to end (its second start); a start
// that failed leaves everything running and says why.
void CMainWindowShell::OnRestart() {
    int error = 0;
    if (m_host.RestartApplication(error)) {
        ExitApplication(kExitRestart, "Client restart request by user", false);
        return;
    }
    const char* name = strerrorname_np(error);
    m_host.ShowMessage(m_window.m_hWnd,
                       platform::text::Format("Unable to restart the client due to error %s (%u)",
                                              name != nullptr ? name : "unknown", static_cast<unsigned>(error)));
}

// ---- The end -------------------------------------------------------------------------

bool CMainWindowShell::ExitApplication(int exitCode, const std::string& reason, bool ask) {
    return m_shutdown.ExitApplication(exitCode, reason, ask);
}

int CMainWindowShell::CountConnectedCalls() { return m_host.CountConnectedCalls(); }

int CMainWindowShell::CountListedCalls() { return m_page.GetCallCount(); }

bool CMainWindowShell::Ask(const std::string& question) {
    return m_host.Ask(m_window.m_hWnd, question, "Exit application", "Exit");
}

void CMainWindowShell::ReleaseSkin() { ui::skin::CSkinXml::GetInstance().Unload(); }

void CMainWindowShell::CountStop(bool asked) { m_host.CountStop(asked); }

void CMainWindowShell::StartWatchdog(uint32_t milliseconds) { m_host.StartWatchdog(milliseconds); }

void CMainWindowShell::SaveWindowPosition() { m_window.SaveWindowPosition(); }

void CMainWindowShell::DisableUserInterface() {
    win::SetMenu(m_window.m_hWnd, nullptr);
    m_window.ShowOfflineView();
    m_window.ShowPage(0);
}

void CMainWindowShell::Disconnect(int exitCode, const std::string& reason) { m_host.Disconnect(exitCode, reason); }

bool CMainWindowShell::IsDisconnected() { return m_host.IsDisconnected(); }

void CMainWindowShell::CleanupSettings() { m_host.CleanupSettings(); }

void CMainWindowShell::ShutdownKernel(int step, int exitCode, const std::string& reason) {
    m_host.ShutdownKernel(step, exitCode, reason);
}

void CMainWindowShell::ShutdownSockets() { m_host.ShutdownSockets(); }

void CMainWindowShell::EndUserInterface() {
    m_tray.Remove();
    if (m_window.m_hWnd != nullptr) win::ShowWindow(m_window.m_hWnd, win::SW_HIDE);
    win::PostQuitMessage(0);
}

void CMainWindowShell::SetTimer(uint32_t id, uint32_t milliseconds) {
    if (m_window.m_hWnd != nullptr) m_window.SetTimer(id, milliseconds);
}

void CMainWindowShell::KillTimer(uint32_t id) {
    if (m_window.m_hWnd != nullptr) m_window.KillTimer(id);
}

void CMainWindowShell::Log(const std::string& line) { CLogTraceFacade::GetInstance().Log(line); }

// ---- Skin selection -----------------------------------------------------------------

win::HWND CMainWindowShell::GetOwnerWindow() { return m_window.m_hWnd; }

ui::skin::TSkinSelection CMainWindowShell::GetSkinSelection() {
    const TSkinChoice& choice = m_window.GetSkinChoice();
    return ui::skin::TSkinSelection{choice.source, choice.sourceKind, choice.internalSkin};
}

void CMainWindowShell::SetSkinSelection(const ui::skin::TSkinSelection& selection) {
    m_window.SetSkinChoice(TSkinChoice{selection.path, selection.source, selection.internalSkin});
}

void CMainWindowShell::ReloadSkin() {
    const TSkinChoice choice = m_window.GetSkinChoice();
    // A skin that can't be read falls back to the built-in one.
    if (!ui::skin::CSkinXml::GetInstance().LoadActiveSkin({true, choice.sourceKind, choice.source}))
        ui::skin::CSkinXml::GetInstance().LoadActiveSkin({false, 0, std::string()});
    m_window.LoadSkin();
}

// ---- The new-version balloon's clicks ----------------------------------------------------

bool CMainWindowShell::CallsInProgress() { return m_page.GetCallCount() > 0; }

void CMainWindowShell::TellUser(const std::string& text) { m_host.ShowMessage(m_window.m_hWnd, text); }

void CMainWindowShell::StartLiveUpdate() { OpenLiveUpdate(m_window.m_hWnd, true, 3); }

}  // namespace ui::mainwindow

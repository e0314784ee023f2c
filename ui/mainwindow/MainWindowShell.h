#pragma once
// The main window's tray icon, pop-up menus, commands and its end: the
// part of CQuennixDlg that follows the calls on the active-calls page,
// keeps the icon in the notification area, answers the tray's clicks,
// shows the window's and the tray's menus, runs the Exit, Options, skin
// and call-menu commands, and runs the shut-down sequence for every way
// the program ends. The window hands it each message, command and timer
// first.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/Window.h"
#include "ui/mainwindow/base/MainWindowMessages.h"
#include "ui/mainwindow/frame/MainMenus.h"
#include "ui/mainwindow/frame/ShutdownSequence.h"
#include "ui/mainwindow/frame/TrayIcon.h"
#include "ui/mainwindow/notices/NewVersionBalloon.h"
#include "ui/shell/HandOver.h"
#include "ui/skin/select/SelectSkinDlg.h"

namespace ui::mainwindow {

class CQuennixDlg;
class CChildDlgActiveCalls;
class IShellHost;
class CMainWindowHandOver;
class CMainWindowRouter;
struct THandOverRequest;
struct TDeviceRepair;

inline constexpr uint32_t kTimerTrayClick = 3;
inline constexpr uint32_t kTimerTrayAdd = 29;
inline constexpr uint32_t kTimerTrayIcon = 30;
inline constexpr uint32_t kTrayRetryMs = 5000;
inline constexpr int kIdProfileButton = 1001;
inline constexpr int kIdAddContactButton = 1002;
inline constexpr int kIdCloseButton = 1021;
inline constexpr int kIdMinimizeButton = 1022;
inline constexpr int kIdSettingsButton = 1042;

class CMainWindowShell final : private IShutdownActions,
                               private ui::skin::ISkinSelectOwner,
                               private INewVersionBalloonOwner {
public:
    CMainWindowShell(CQuennixDlg& window, IShellHost& host, CChildDlgActiveCalls& page);
    ~CMainWindowShell() override;

    // Once the window and its pages exist: the page's list and meters, the
    // tray icon.
    void OnCreate();
    void OnSkinLoaded();
    void OnStatus(int status);

    // Claims the tray's messages, commands and timers and the window's
    // close; the shut-down and the new-version balloon (made by OnCreate)
    // claim their own timers.
    void Claim(CMainWindowRouter& router);

    // Every way of ending the program comes here.
    bool ExitApplication(int exitCode, const std::string& reason, bool ask);
    // From any thread: off the window's thread it only asks the window.
    void ShowMainWindow();
    void ShowTrayMenu();
    // The own status's menu at the pointer (a click on the status bar's status).
    void ShowStatusMenu();
    // The window's context menu at a screen point.
    void ShowContextMenu(platform::gdi::POINT point);

    CShutdownSequence& Shutdown() { return m_shutdown; }
    CTrayIcon& Tray() { return m_tray; }
    CChildDlgActiveCalls& Page() { return m_page; }
    // What the skin selection dialog edits.
    ui::skin::ISkinSelectOwner& SkinSelectOwner() { return *this; }
    // What the hand-overs of other processes reach (once the window exists).
    ui::shell::IHandOverTarget* HandOverTarget();
    const TCallMenuSlots& CallMenuSlots() const { return m_slots; }
    // Whether a menu of the window may show (the host sees it first).
    bool MenuMayShow(platform::win::HMENU menu);

private:
    void OnTrayNotify(platform::win::LPARAM mouse);
    void OnHandOver(int kind, const THandOverRequest& request);
    void ConfirmHandedOverSms(const THandOverRequest& request);
    void OnAudioDevicesChanged();
    void StopSoundsOfGoneDevices(const TDeviceRepair& repair);
    void AddTrayIcon();
    void TrackMenu(platform::win::HMENU menu, platform::gdi::POINT point, platform::win::UINT flags);
    std::vector<TCallMenuEntry> ActiveCallEntries() const;
    void OnRestart();
    void OnClose();
    void ClaimMessages(CMainWindowRouter& router);
    void ClaimTimers(CMainWindowRouter& router);
    void EndListedCalls(const std::string& reason);

    // IShutdownActions
    int CountConnectedCalls() override;
    int CountListedCalls() override;
    bool Ask(const std::string& question) override;
    void ReleaseSkin() override;
    void CountStop(bool asked) override;
    void StartWatchdog(uint32_t milliseconds) override;
    void ReleaseWanTest() override {}
    void SaveWindowPosition() override;
    void DisableUserInterface() override;
    void StopPlugin() override {}
    bool UnloadPlugin(bool /*force*/) override { return true; }
    void Disconnect(int exitCode, const std::string& reason) override;
    bool IsDisconnected() override;
    void CleanupSettings() override;
    void ShutdownKernel(int step, int exitCode, const std::string& reason) override;
    void ShutdownSockets() override;
    void EndUserInterface() override;
    void SetTimer(uint32_t id, uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    void Log(const std::string& line) override;
    time_t Now() override { return std::time(nullptr); }

    // ISkinSelectOwner
    platform::win::HWND GetOwnerWindow() override;
    ui::skin::TSkinSelection GetSkinSelection() override;
    void SetSkinSelection(const ui::skin::TSkinSelection& selection) override;
    void ReloadSkin() override;

    // INewVersionBalloonOwner
    void BringMainWindowForward() override { ShowMainWindow(); }
    bool CallsInProgress() override;
    void TellUser(const std::string& text) override;
    void StartLiveUpdate() override;

    CQuennixDlg& m_window;
    IShellHost& m_host;
    CChildDlgActiveCalls& m_page;
    CShutdownSequence m_shutdown;
    CTrayIcon m_tray;
    TCallMenuSlots m_slots{};
    platform::gdi::POINT m_trayClick{};
    platform::win::DWORD m_guiThread = 0;
    const platform::win::UINT m_taskbarCreated;
    const platform::win::UINT m_deviceChange;
    std::unique_ptr<CMainWindowHandOver> m_handOver;
    std::unique_ptr<CNewVersionBalloon> m_balloon;
};

}  // namespace ui::mainwindow

#pragma once
// The balloon at the tray icon that tells of a newer version: shown when
// the version check found one (unless the switch "noballoon" is given or
// the icon has no place on the screen), once at a time, for a day at most.
// A left click on it brings the main window forward and opens the live
// update, or, while calls are in progress, asks for a manual update later;
// a right click closes it. When the screen changes it closes and comes
// back at the icon's new place five seconds later.
#include <cstdint>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "ui/mainwindow/base/MainWindowMessages.h"

namespace ui::mainwindow {

// The main window's timer that shows the balloon again after a change of
// the screen.
inline constexpr uint32_t kTimerBalloonAgain = 10;
inline constexpr uint32_t kBalloonAgainDelayMs = 5000;

// What a click on the balloon asks of the main window.
class INewVersionBalloonOwner {
public:
    virtual void BringMainWindowForward() = 0;
    virtual bool CallsInProgress() = 0;
    // A message box over the main window.
    virtual void TellUser(const std::string& text) = 0;
    virtual void StartLiveUpdate() = 0;

protected:
    ~INewVersionBalloonOwner() = default;
};

class CMainWindowRouter;

class CNewVersionBalloon {
public:
    static constexpr uint32_t kLifetimeMs = 86400000;
    static constexpr int32_t kTrayIconId = 100;

    CNewVersionBalloon(platform::win::HWND window, INewVersionBalloonOwner& owner);
    ~CNewVersionBalloon();
    CNewVersionBalloon(const CNewVersionBalloon&) = delete;
    CNewVersionBalloon& operator=(const CNewVersionBalloon&) = delete;

    // The balloon, unless one is up already. False when none was shown.
    bool Show();
    void OnClick(platform::win::WPARAM mouseMessage);
    // WM_DISPLAYCHANGE: a balloon up is closed, and the window's timer
    // asks for it again later. True when one was closed.
    bool OnDisplayChange();
    // Claims the timer of OnDisplayChange, which shows the balloon again.
    void Claim(CMainWindowRouter& router);
    // The balloon's window while it is up, else null.
    platform::win::HWND GetBalloon() const;

private:
    void OnShowAgain();

    platform::win::HWND m_window;
    INewVersionBalloonOwner& m_owner;
    platform::win::HWND m_balloon = nullptr;
};

}  // namespace ui::mainwindow

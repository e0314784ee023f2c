#pragma once
// The main window as the owner of the options sheet: the sheet gets its
// window, the stored account and the session, and after OK the window
// stores the new settings, registers the hot keys again and reconnects when
// the port setting changed. (The sheet's own types stay in the source file:
// their namespace would hide the settings library's in the window's code.)
#include "platform/win/WindowDisplay.h"
#include "settings/MainWindowSettings.h"

namespace ui::mainwindow {

class CQuennixDlg;
class IMainWindowHost;

// Runs the sheet on `initialPage` (-1: the page shown last); IDOK when the
// new settings were stored and applied.
int RunMainWindowOptions(CQuennixDlg& main, IMainWindowHost& host, int initialPage);

// Whether the new settings ask for another connection: the own-port switch
// changed, or the port while it is on.
bool PortSettingChanged(const ::settings::CMainWindowSettings& before, const ::settings::CMainWindowSettings& after);

// The settings' five system-wide hot keys registered for `window` (ids 0
// to 4), as the options sheet registers them.
void RegisterHotKeys(platform::win::HWND window, const ::settings::CMainWindowSettings& settings);

// The about box, run modal without a parent.
void RunMainWindowAbout();

// The main window's dashboard: made with the window, its window created on
// demand and shown; closed and destroyed with the window.
class CMainWindowDashboard {
public:
    explicit CMainWindowDashboard(platform::win::HWND parent);
    ~CMainWindowDashboard();
    void Show();

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};

}  // namespace ui::mainwindow

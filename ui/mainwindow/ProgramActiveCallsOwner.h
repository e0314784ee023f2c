#pragma once
// What the active-calls page asks of the main window, served by the
// program: the shell host's calls, messages and browser, the main window's
// shell (its context menu and the menus' observer) and devices.
#include <cstdint>
#include <string>

#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"

namespace ui::mainwindow {

class CQuennixDlg;
class IShellHost;

class CProgramActiveCallsOwner final : public IActiveCallsPageOwner {
public:
    CProgramActiveCallsOwner(CQuennixDlg& window, IShellHost& host) : m_window(window), m_host(host) {}
    void AnswerCall(int32_t callId) override;
    bool MayTakeFocus() override;
    void MainContextMenu(platform::gdi::POINT point) override;
    void VolumeChanged(int position) override;
    void ShowMessage(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
    bool MenuShown(platform::win::HMENU menu) override;

private:
    CQuennixDlg& m_window;
    IShellHost& m_host;
};

}  // namespace ui::mainwindow

#include "ui/mainwindow/ProgramActiveCallsOwner.h"

#include "framework/core/logtrace/LogTrace.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/frame/ShellHost.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

void CProgramActiveCallsOwner::AnswerCall(int32_t callId) { m_host.Calls().AnswerCall(callId); }

bool CProgramActiveCallsOwner::MayTakeFocus() { return m_window.PagesMayTakeFocus(); }

void CProgramActiveCallsOwner::MainContextMenu(platform::gdi::POINT point) {
    if (CMainWindowShell* shell = m_window.GetShell()) shell->ShowContextMenu(point);
}

void CProgramActiveCallsOwner::VolumeChanged(int position) {
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - speaker volume %d", position);
    if (CMainWindowDevices* devices = m_window.GetDevices()) devices->OnPageSliderMoved();
}

void CProgramActiveCallsOwner::ShowMessage(const std::string& text) { m_host.ShowMessage(m_window.m_hWnd, text); }

void CProgramActiveCallsOwner::OpenUrl(const std::string& url) { m_host.OpenUrl(url); }

bool CProgramActiveCallsOwner::MenuShown(win::HMENU menu) {
    CMainWindowShell* shell = m_window.GetShell();
    return shell == nullptr || shell->MenuMayShow(menu);
}

}  // namespace ui::mainwindow

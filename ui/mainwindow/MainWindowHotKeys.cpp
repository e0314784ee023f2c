#include "ui/mainwindow/MainWindowHotKeys.h"

#include <chrono>
#include <thread>

#include "framework/core/logtrace/LogTrace.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

// The time the program in front has to put its selection on the clipboard.
constexpr auto kCopyTime = std::chrono::milliseconds(500);

const char* ActionName(int id) {
    static const char* const kNames[] = {"clipboard dial", "dial", "hang up", "answer", "off-hook"};
    return id >= 0 && id < 5 ? kNames[id] : "unknown";
}

}  // namespace

void CMainWindowHotKeys::Claim(CMainWindowRouter& router) {
    router.ClaimMessage(win::WM_HOTKEY, "hot keys", [this](win::WPARAM wParam, win::LPARAM) {
        const int id = static_cast<int>(wParam);
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - hot key %s", ActionName(id));
        m_keys.OnHotKey(id);
        return win::LRESULT{0};
    });
}

void CMainWindowHotKeys::Beep(unsigned frequency, unsigned milliseconds) {
    if (!win::Beep(frequency, milliseconds))
        CLogTraceFacade::GetInstance().Log("MainWindow - the display has no bell for the hot key's tone");
}

bool CMainWindowHotKeys::CopyForegroundSelection(std::string& text) {
    // Ctrl+C, typed for the program in front.
    win::SendKeyInput(win::VK_CONTROL, true);
    win::SendKeyInput('C', true);
    win::SendKeyInput('C', false);
    win::SendKeyInput(win::VK_CONTROL, false);
    std::this_thread::sleep_for(kCopyTime);
    return win::GetClipboardText(&text);
}

std::string CMainWindowHotKeys::GetDialText() { return m_window.GetDialText(); }

void CMainWindowHotKeys::SetDialText(const std::string& text) { m_window.SetDialText(text); }

void CMainWindowHotKeys::ShowMainWindow() {
    if (CMainWindowShell* shell = m_window.GetShell()) shell->ShowMainWindow();
}

void CMainWindowHotKeys::FocusNumberEntry() {
    if (win::HWND entry = win::GetDlgItem(m_window.m_hWnd, kIdNumberEntry)) win::SetFocus(entry);
}

void CMainWindowHotKeys::CallNumber(const std::string& number) {
    CMainWindowCalls* calls = m_window.GetCalls();
    if (calls == nullptr) return;
    CCallRequest request;
    request.CallType = 2;
    request.Destination = number;
    calls->Starter().StartCall(request);
}

void CMainWindowHotKeys::HangUp(const std::string& reason) {
    if (CMainWindowCalls* calls = m_window.GetCalls()) calls->Starter().EndCalls(reason, 1);
}

void CMainWindowHotKeys::AnswerRingingCall() {
    if (CMainWindowShell* shell = m_window.GetShell()) shell->Page().AnswerRingingCall();
}

}  // namespace ui::mainwindow

#include "ui/mainwindow/MainWindowDevices.h"

#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "ui/controls/SkinButton2.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/VoipApiControl.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"

namespace ui::mainwindow {

namespace win = platform::win;

CMainWindowDevices::CMainWindowDevices(CQuennixDlg& window, IMainWindowHost& host)
    : m_window(window),
      m_host(host),
      m_speakerphone(window.Settings(), *this),
      m_deviceChange(win::RegisterWindowMessage("winmm_devicechange")) {
    if (host.FollowsSpeakerVolume()) m_volume = std::make_unique<CMainWindowVolume>();
}

void CMainWindowDevices::ChangeCallDevices(const std::string& microphone, const std::string& speaker) {
    if (IMainWindowCommandsHost* commands = m_host.GetCommandsHost()) commands->ChangeAudioDevices(microphone, speaker);
}

void CMainWindowDevices::ReportDevices(const std::string& input, const std::string& output, bool speakerphone) {
    if (CVoipApiControl* api = m_window.GetVoipApi()) api->ReportAudioDevices(input, output, speakerphone);
}

void CMainWindowDevices::BindSpeakerVolume(const std::string&) { BindVolume(); }

void CMainWindowDevices::ShowLatched(bool on) {
    if (auto* button = dynamic_cast<ui::controls::CSkinButton2*>(m_window.GetSkinControl(CSpeakerphone::kSkinId)))
        button->SetLatched(on);
}

void CMainWindowDevices::OnSkinLoaded() {
    if (!m_volume) return;
    win::CWindow* own = m_window.GetSkinControl("Volume");
    win::CWindow* page = PageSlider();
    m_volume->Attach(m_window.m_hWnd, own != nullptr ? own->m_hWnd : nullptr, page != nullptr ? page->m_hWnd : nullptr);
    BindVolume();
}

void CMainWindowDevices::BindVolume() {
    if (m_volume) m_volume->Bind(m_speakerphone.Speaker());
}

win::CWindow* CMainWindowDevices::PageSlider() {
    CMainWindowShell* shell = m_window.GetShell();
    return shell == nullptr ? nullptr : shell->Page().GetSkinControl("ActiveCalls.Volume");
}

void CMainWindowDevices::OnPageSliderMoved() {
    win::CWindow* page = PageSlider();
    if (m_volume && page != nullptr) m_volume->OnSliderMoved(page->m_hWnd);
}

void CMainWindowDevices::Claim(CMainWindowRouter& router) {
    router.ClaimCommand(CSpeakerphone::kButtonId, "devices", [this](int) { ToggleSpeakerphone(); });
    for (const win::UINT scroll : {win::WM_HSCROLL, win::WM_VSCROLL})
        router.WatchMessage(scroll, "devices", [this](win::WPARAM, win::LPARAM lParam) {
            if (m_volume) m_volume->OnSliderMoved(reinterpret_cast<win::HWND>(lParam));
        });
    // The list is read again by the shell first: bind once it has been.
    router.WatchMessage(m_deviceChange, "devices", [this](win::WPARAM, win::LPARAM) {
        if (m_volume) win::PostMessage(m_window.m_hWnd, CMainWindowVolume::kMsgRebind, 0, 0);
    });
    router.ClaimMessage(CMainWindowVolume::kMsgRebind, "devices", [this](win::WPARAM, win::LPARAM) {
        BindVolume();
        return win::LRESULT{0};
    });
}

void CMainWindowDevices::ToggleSpeakerphone() {
    m_speakerphone.Toggle();
    // The options sheet and the settings' saving choose their devices by the mode.
    if (auto* settings = dynamic_cast<CInertSettingsHost*>(&m_host.GetSettingsHost()))
        settings->SetHandsFree(m_speakerphone.IsOn());
}

}  // namespace ui::mainwindow

#include "ui/mainwindow/SizeButtonAutoHide.h"

#include "platform/win/WindowDisplay.h"
#include "ui/controls/SkinButton2.h"
#include "ui/mainwindow/MainWindowIds.h"
#include "ui/mainwindow/SizeToggle.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::mainwindow {

namespace win = platform::win;

namespace {

constexpr const char* kSizeButton = "button.size";

void Show(win::HWND control, bool show) {
    if (control == nullptr || (win::IsWindowVisible(control) != 0) == show) return;
    win::ShowWindow(control, show ? win::SW_SHOW : win::SW_HIDE);
}

}  // namespace

CSizeButtonAutoHide CSizeButtonAutoHide::FromSkin(const ui::skin::CSkinXml& skin) {
    bool autoHide = false;
    if (!skin.GetBool("skin/view/button", kSizeButton, "autohide", autoHide)) autoHide = false;
    int smallWidth = -1;
    if (!skin.GetInt("skin/view/button", kSizeButton, "smallx", smallWidth)) smallWidth = -1;
    return CSizeButtonAutoHide(autoHide, smallWidth);
}

void CSizeButtonAutoHide::OnSkinLoaded(ui::skin::CSkinDialog& window) const {
    if (!m_autoHide) return;
    auto* button = dynamic_cast<ui::controls::CSkinButton2*>(window.GetSkinControl(kSizeButton));
    if (button == nullptr) return;
    button->SetLatched(false);
    win::InvalidateWindow(button->m_hWnd);
}

void CSizeButtonAutoHide::Apply(ui::skin::CSkinDialog& window) const {
    if (!m_autoHide || !window.IsOnline()) return;
    win::RECT r{};
    win::GetWindowRect(window.m_hWnd, &r);
    const bool narrow = r.right - r.left < m_smallWidth;
    Show(win::GetDlgItem(window.m_hWnd, kIdSizeToggle), narrow);
    Show(win::GetDlgItem(window.m_hWnd, kPageActiveCalls), !narrow);
}

}  // namespace ui::mainwindow

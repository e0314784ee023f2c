#include "ui/mainwindow/pages/ChildDlgNumpad.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "ui/mainwindow/base/CallUiTexts.h"

namespace ui::mainwindow {

namespace win = platform::win;

namespace {

struct TKey {
    const char* skinId;
    int control;
};
// In the order of their registration and their tooltips.
constexpr std::array<TKey, 12> kKeys = {{
    {"numpad.1", 1004},
    {"numpad.2", 1005},
    {"numpad.3", 1006},
    {"numpad.4", 1007},
    {"numpad.5", 1008},
    {"numpad.6", 1009},
    {"numpad.7", 1010},
    {"numpad.8", 1011},
    {"numpad.9", 1012},
    {"numpad.0", 1003},
    {"numpad.asterisk", 1013},
    {"numpad.hash", 1014},
}};

constexpr const char* kDigitTips[] = {"The '0' digit", "The '1' digit", "The '2' digit", "The '3' digit",
                                      "The '4' digit", "The '5' digit", "The '6' digit", "The '7' digit",
                                      "The '8' digit", "The '9' digit"};

}  // namespace

char CChildDlgNumpad::KeyOf(int id) {
    if (id >= kKeyZero && id < kKeyStar) return static_cast<char>('0' + (id - kKeyZero));
    if (id == kKeyStar) return '*';
    if (id == kKeyHash) return '#';
    return 0;
}

std::string CChildDlgNumpad::TooltipOf(int id) {
    if (id == kKeyZero) return CallUiText(214, kDigitTips[0]);
    if (id > kKeyZero && id < kKeyStar)
        return CallUiText(static_cast<uint32_t>(257 + id - 1004), kDigitTips[id - kKeyZero]);
    if (id == kKeyStar) return CallUiText(266);
    if (id == kKeyHash) return CallUiText(267);
    return {};
}

void CChildDlgNumpad::CreateKeys() {
    const auto make = [this](const char* className, int id, const std::string& text, win::DWORD style) {
        return win::CreateControl(className, win::WS_CHILD | style, 0, win::RECT{0, 0, 40, 20}, m_hWnd, id, text);
    };
    // The hint shows where the skin places it.
    make("Static", kInfo, "Enter numbers in the international format: + or 00, the country code, the number.", 0);
    AttachSkinControl(ui::skin::kSkinStatic, "numpad.info", kInfo);
    for (const TKey& key : kKeys) {
        make("Button", key.control, std::string(1, KeyOf(key.control)), win::WS_VISIBLE | win::WS_TABSTOP);
        AttachSkinControl(ui::skin::kSkinButton, key.skinId, key.control);
    }
    m_toolTip = win::CreateControl("tooltips_class32", win::TTS_ALWAYSTIP, 0, win::RECT{0, 0, 0, 0}, m_hWnd, 0, "");
    if (m_toolTip == nullptr) return;
    win::SendMessage(m_toolTip, win::TTM_ACTIVATE, 1, 0);
    win::SendMessage(m_toolTip, win::TTM_SETMAXTIPWIDTH, 0, 10000);
    for (const TKey& key : kKeys) {
        win::TOOLINFO tool;
        tool.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<win::UINT_PTR>(win::GetDlgItem(m_hWnd, key.control));
        tool.lpszText = win::LPSTR_TEXTCALLBACK;
        win::SendMessage(m_toolTip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
    }
}

void CChildDlgNumpad::OnKey(int id) {
    const char key = KeyOf(id);
    if (key == 0) return;
    m_main.PressDialPadKey(key);
    m_main.AppendDialChar(key);
}

void CChildDlgNumpad::OnToolTipText(win::LPARAM lParam) {
    auto* info = reinterpret_cast<win::NMTTDISPINFO*>(lParam);
    if ((info->uFlags & win::TTF_IDISHWND) == 0) return;
    const auto control = reinterpret_cast<win::HWND>(info->hdr.idFrom);
    m_toolTipText = win::GetParent(control) == m_hWnd ? TooltipOf(win::GetDlgCtrlID(control)) : std::string();
    info->lpszText = m_toolTipText.data();
}

win::LRESULT CChildDlgNumpad::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_CLOSE:
            return 0;
        case win::WM_COMMAND: {
            const int id = static_cast<int>(wParam & 0xFFFF);
            // Enter and Escape change nothing here.
            if (id == win::IDOK || id == win::IDCANCEL) return 0;
            if ((wParam >> 16) == win::BN_CLICKED && KeyOf(id) != 0) {
                OnKey(id);
                return 0;
            }
            break;
        }
        case win::WM_NOTIFY:
            if (lParam != 0 && reinterpret_cast<const win::NMHDR*>(lParam)->code == win::TTN_GETDISPINFO) {
                OnToolTipText(lParam);
                return 0;
            }
            break;
        default:
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow

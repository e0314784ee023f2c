#pragma once
// The hot-key entry dialog `CSetHotkey`: the user presses the key
// combination for one of the program's global hot keys in a hot-key control
// (`CHotKeyCtrl`, control 1237) and confirms with OK.
//
// The control keeps a virtual key and modifier flags in its own form
// (HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2, HOTKEYF_ALT 4, HOTKEYF_EXT 8); the
// dialog's members use RegisterHotKey's (MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4, MOD_WIN 8). A key pressed in the control becomes the
// combination with the modifiers held; Backspace or Delete alone clears it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/WindowDisplay.h"

namespace ui::shell {

using platform::win::HWND;
using platform::win::LPARAM;
using platform::win::LRESULT;
using platform::win::UINT;
using platform::win::WPARAM;

inline constexpr UINT HKM_SETHOTKEY = platform::win::WM_USER + 1;
inline constexpr UINT HKM_GETHOTKEY = platform::win::WM_USER + 2;
inline constexpr uint8_t HOTKEYF_SHIFT = 0x01;
inline constexpr uint8_t HOTKEYF_CONTROL = 0x02;
inline constexpr uint8_t HOTKEYF_ALT = 0x04;
inline constexpr uint8_t HOTKEYF_EXT = 0x08;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int kHotKeyControlId = 1237;
inline constexpr uint32_t kSetHotkeyCaptionString = 208;

// Between the two modifier forms (either direction): bits 0 and 2 swap,
// bits 1 and 3 stay; values above 15 pass unchanged.
uint16_t SwapHotKeyModifiers(uint16_t modifiers);
// The combination's name as the control shows it ("Ctrl + Alt + D"); ""
// for no key.
std::string GetHotKeyName(uint8_t virtualKey, uint8_t hotKeyFlags);

class CHotKeyCtrl : public platform::win::CWindow {
public:
    bool CreateControl(HWND parent, const platform::win::RECT& rect);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    uint8_t GetVirtualKey() const { return m_virtualKey; }
    uint8_t GetFlags() const { return m_flags; }

private:
    void Paint();
    uint8_t m_virtualKey = 0;
    uint8_t m_flags = 0;
};

class CSetHotkey : public platform::win::CWindow {
public:
    CSetHotkey();
    ~CSetHotkey() override;

    // Makes the dialog (hidden) and initialises it; DoModal makes, shows and
    // runs it, and returns IDOK or IDCANCEL.
    bool CreateDialogWindow();
    int DoModal();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND GetHotKeyControl() const { return m_hotKeyCtrl.GetSafeHwnd(); }

    // In and out.
    uint16_t m_virtualKey = 0;
    uint16_t m_modifiers = 0;
    // After OK.
    std::string m_keyText;

private:
    class CButton;
    void OnInitDialog();
    void OnOK();
    void EndDialog(int result);
    CHotKeyCtrl m_hotKeyCtrl;
    std::unique_ptr<CButton> m_ok;
    std::unique_ptr<CButton> m_cancel;
    platform::win::ModalLoop* m_loop = nullptr;
    int m_result = IDCANCEL;
};

}  // namespace ui::shell

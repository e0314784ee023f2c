#include "ui/shell/HotKeyDialog.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/Format.h"
#include "ui/shell/Helpers.h"

namespace ui::shell {

namespace win = platform::win;
using platform::gdi::RECT;

namespace {

constexpr win::COLORREF kFieldColour = 0xFFFFFF;
constexpr win::COLORREF kTextColour = 0x000000;

bool IsModifierKey(int key) {
    return key == win::VK_SHIFT || key == win::VK_CONTROL || key == win::VK_MENU || key == win::VK_LSHIFT ||
           key == win::VK_RSHIFT || key == win::VK_LCONTROL || key == win::VK_RCONTROL || key == win::VK_LMENU ||
           key == win::VK_RMENU || key == win::VK_LWIN;
}

bool KeyDown(int key) { return (win::GetKeyState(key) & 0x8000) != 0; }

std::string KeyName(uint8_t key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    if (key >= win::VK_F1 && key < win::VK_F1 + 24) return platform::text::Format("F%d", key - win::VK_F1 + 1);
    if (key >= win::VK_NUMPAD0 && key <= win::VK_NUMPAD0 + 9)
        return platform::text::Format("Num %d", key - win::VK_NUMPAD0);
    switch (key) {
        case win::VK_SPACE:
            return "Space";
        case win::VK_BACK:
            return "Backspace";
        case win::VK_TAB:
            return "Tab";
        case win::VK_RETURN:
            return "Enter";
        case win::VK_ESCAPE:
            return "Esc";
        case win::VK_PRIOR:
            return "Page Up";
        case win::VK_NEXT:
            return "Page Down";
        case win::VK_END:
            return "End";
        case win::VK_HOME:
            return "Home";
        case win::VK_LEFT:
            return "Left";
        case win::VK_UP:
            return "Up";
        case win::VK_RIGHT:
            return "Right";
        case win::VK_DOWN:
            return "Down";
        case win::VK_INSERT:
            return "Insert";
        case win::VK_DELETE:
            return "Delete";
        case win::VK_PAUSE:
            return "Pause";
        case win::VK_MULTIPLY:
            return "Num *";
        case win::VK_ADD:
            return "Num +";
        case win::VK_SUBTRACT:
            return "Num -";
        case win::VK_DECIMAL:
            return "Num Del";
        case win::VK_DIVIDE:
            return "Num /";
        case win::VK_OEM_PLUS:
            return "=";
        case win::VK_OEM_COMMA:
            return ",";
        case win::VK_OEM_MINUS:
            return "-";
        case win::VK_OEM_PERIOD:
            return ".";
        case win::VK_OEM_1:
            return ";";
        case win::VK_OEM_2:
            return "/";
        case win::VK_OEM_3:
            return "`";
        case win::VK_OEM_4:
            return "[";
        case win::VK_OEM_5:
            return "\\";
        case win::VK_OEM_6:
            return "]";
        case win::VK_OEM_7:
            return "'";
        default:
            return platform::text::Format("Key 0x%02X", key);
    }
}

}  // namespace

uint16_t SwapHotKeyModifiers(uint16_t modifiers) {
    if (modifiers > 15) return modifiers;
    return static_cast<uint16_t>((modifiers & 0x0A) | ((modifiers & 1) << 2) | ((modifiers & 4) >> 2));
}

std::string GetHotKeyName(uint8_t virtualKey, uint8_t flags) {
    if (virtualKey == 0) return {};
    std::string name;
    if (flags & HOTKEYF_EXT) name += "Win + ";
    if (flags & HOTKEYF_CONTROL) name += "Ctrl + ";
    if (flags & HOTKEYF_SHIFT) name += "Shift + ";
    if (flags & HOTKEYF_ALT) name += "Alt + ";
    return name + KeyName(virtualKey);
}

// --- the hot-key control -------------------------------------------------------

bool CHotKeyCtrl::CreateControl(HWND parent, const RECT& rect) {
    return win::CreateWindowEx(this, 0, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, rect, parent);
}

void CHotKeyCtrl::Paint() {
    win::PAINTSTRUCT paint;
    win::CDC* dc = win::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr) return;
    RECT client;
    win::GetClientRect(m_hWnd, &client);
    platform::gdi::CBrush field(kFieldColour);
    dc->FillRect(client, &field);
    dc->SetBkMode(platform::gdi::TRANSPARENT);
    dc->SetTextColor(kTextColour);
    RECT text = client;
    text.left += 3;
    const std::string name = GetHotKeyName(m_virtualKey, m_flags);
    dc->DrawText(
        name.empty() ? std::string("None") : name, &text,
        platform::gdi::DT_LEFT | platform::gdi::DT_VCENTER | platform::gdi::DT_SINGLELINE | platform::gdi::DT_NOPREFIX);
    win::EndPaint(m_hWnd, &paint);
}

LRESULT CHotKeyCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case HKM_SETHOTKEY:
            m_virtualKey = static_cast<uint8_t>(wParam & 0xFF);
            m_flags = static_cast<uint8_t>((wParam >> 8) & 0xFF);
            win::InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        case HKM_GETHOTKEY:
            return static_cast<LRESULT>(m_virtualKey | (m_flags << 8));
        case win::WM_GETDLGCODE:
            return win::DLGC_WANTCHARS | win::DLGC_WANTARROWS;
        case win::WM_LBUTTONDOWN:
            win::SetFocus(m_hWnd);
            return 0;
        case win::WM_KEYDOWN:
        case win::WM_SYSKEYDOWN: {
            const int key = static_cast<int>(wParam);
            if (IsModifierKey(key)) return 0;
            uint8_t flags = 0;
            if (KeyDown(win::VK_SHIFT)) flags |= HOTKEYF_SHIFT;
            if (KeyDown(win::VK_CONTROL)) flags |= HOTKEYF_CONTROL;
            if (KeyDown(win::VK_MENU)) flags |= HOTKEYF_ALT;
            if (KeyDown(win::VK_LWIN)) flags |= HOTKEYF_EXT;
            if ((key == win::VK_BACK || key == win::VK_DELETE) && flags == 0) {
                m_virtualKey = 0;
                m_flags = 0;
            } else {
                m_virtualKey = static_cast<uint8_t>(key);
                m_flags = flags;
            }
            win::InvalidateRect(m_hWnd, nullptr, 0);
            return 0;
        }
        case win::WM_CHAR:
        case win::WM_KEYUP:
        case win::WM_SYSKEYUP:
            return 0;
        case win::WM_PAINT:
            Paint();
            return 0;
        default:
            return CWindow::WindowProc(message, wParam, lParam);
    }
}

// --- the dialog ------------------------------------------------------------------

// A push button: a click sends WM_COMMAND with its id to the dialog.
class CSetHotkey::CButton : public win::CWindow {
public:
    CButton(int id, std::string text) : m_id(id), m_text(std::move(text)) {}
    ~CButton() override {
        if (m_hWnd != nullptr) DestroyWindow();
    }
    bool CreateButton(HWND parent, const RECT& rect) {
        return win::CreateWindowEx(this, 0, win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, rect, parent, m_text);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case win::WM_LBUTTONUP:
                win::SendMessage(win::GetParent(m_hWnd), win::WM_COMMAND, static_cast<WPARAM>(m_id),
                                 static_cast<LPARAM>(reinterpret_cast<uintptr_t>(m_hWnd)));
                return 0;
            case win::WM_KEYDOWN:
                if (wParam == static_cast<WPARAM>(win::VK_SPACE) || wParam == static_cast<WPARAM>(win::VK_RETURN))
                    return WindowProc(win::WM_LBUTTONUP, 0, 0);
                return 0;
            case win::WM_PAINT: {
                win::PAINTSTRUCT paint;
                win::CDC* dc = win::BeginPaint(m_hWnd, &paint);
                if (dc == nullptr) return 0;
                RECT client;
                win::GetClientRect(m_hWnd, &client);
                platform::gdi::CBrush face(win::kButtonFaceColour);
                dc->FillRect(client, &face);
                dc->SetBkMode(platform::gdi::TRANSPARENT);
                dc->DrawText(m_text, &client,
                             platform::gdi::DT_CENTER | platform::gdi::DT_VCENTER | platform::gdi::DT_SINGLELINE);
                win::EndPaint(m_hWnd, &paint);
                return 0;
            }
            default:
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }

private:
    int m_id;
    std::string m_text;
};

CSetHotkey::CSetHotkey() = default;

CSetHotkey::~CSetHotkey() {
    m_ok.reset();
    m_cancel.reset();
    if (m_hotKeyCtrl.GetSafeHwnd() != nullptr) m_hotKeyCtrl.DestroyWindow();
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CSetHotkey::CreateDialogWindow() {
    if (m_hWnd != nullptr) return true;
    // Dialog 223: a label, the hot-key control, OK and Cancel.
    if (!win::CreateWindowEx(this, 0, win::WS_POPUP, RECT{200, 200, 420, 290}, nullptr)) return false;
    m_hotKeyCtrl.CreateControl(m_hWnd, RECT{10, 28, 210, 50});
    m_ok = std::make_unique<CButton>(IDOK, "OK");
    m_ok->CreateButton(m_hWnd, RECT{50, 58, 125, 80});
    m_cancel = std::make_unique<CButton>(IDCANCEL, "Cancel");
    m_cancel->CreateButton(m_hWnd, RECT{135, 58, 210, 80});
    OnInitDialog();
    return true;
}

void CSetHotkey::OnInitDialog() {
    std::string caption = LoadTranslatedString(kSetHotkeyCaptionString);
    win::SetWindowText(m_hWnd, caption.empty() ? std::string("Set hotkey") : caption);
    const uint16_t flags = SwapHotKeyModifiers(m_modifiers);
    win::SendMessage(m_hotKeyCtrl.GetSafeHwnd(), HKM_SETHOTKEY,
                     static_cast<WPARAM>((m_virtualKey & 0xFF) | ((flags & 0xFF) << 8)), 0);
    win::SetFocus(m_hotKeyCtrl.GetSafeHwnd());
    win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSetHotkey::OnOK() {
    const LRESULT combination = win::SendMessage(m_hotKeyCtrl.GetSafeHwnd(), HKM_GETHOTKEY, 0, 0);
    m_virtualKey = static_cast<uint16_t>(combination & 0xFF);
    m_modifiers = SwapHotKeyModifiers(static_cast<uint16_t>((combination >> 8) & 0xFF));
    m_keyText = GetHotKeyName(static_cast<uint8_t>(m_virtualKey), static_cast<uint8_t>((combination >> 8) & 0xFF));
    EndDialog(IDOK);
}

void CSetHotkey::EndDialog(int result) {
    m_result = result;
    if (m_loop != nullptr) m_loop->End(result);
}

int CSetHotkey::DoModal() {
    if (!CreateDialogWindow()) return IDCANCEL;
    m_result = IDCANCEL;
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    win::ModalLoop loop;
    m_loop = &loop;
    loop.Run();
    m_loop = nullptr;
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    return m_result;
}

LRESULT CSetHotkey::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case win::WM_COMMAND:
            if ((wParam & 0xFFFF) == IDOK) {
                OnOK();
            } else if ((wParam & 0xFFFF) == IDCANCEL) {
                EndDialog(IDCANCEL);
            }
            return 0;
        case win::WM_APP:
            // Takes the data from the controls: the members change only on OK.
            return 0;
        case win::WM_CLOSE:
            EndDialog(IDCANCEL);
            return 0;
        case win::WM_PAINT: {
            win::PAINTSTRUCT paint;
            win::CDC* dc = win::BeginPaint(m_hWnd, &paint);
            if (dc == nullptr) return 0;
            RECT client;
            win::GetClientRect(m_hWnd, &client);
            platform::gdi::CBrush face(win::kButtonFaceColour);
            dc->FillRect(client, &face);
            dc->SetBkMode(platform::gdi::TRANSPARENT);
            dc->TextOut(10, 8, "Choose hotkey");
            win::EndPaint(m_hWnd, &paint);
            return 0;
        }
        default:
            return CWindow::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui::shell

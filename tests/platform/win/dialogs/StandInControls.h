#pragma once
// A small stand-in for the standard edit control, for the dialog tests
// until the standard one is there: one-line or multi-line, typed into with
// WM_CHAR, answering WM_GETDLGCODE as the standard edit does.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/Dialog.h"

namespace standin {

using namespace platform::win;
namespace gdi = platform::gdi;

inline constexpr UINT kBmGetCheck = BM_GETCHECK, kBmSetCheck = BM_SETCHECK, kBmSetStyle = BM_SETSTYLE,
                      kBmClick = BM_CLICK;
inline constexpr DWORD kEsMultiline = 0x0004, kEsWantReturn = 0x1000;

class CStandIn : public CWindow {
public:
    CStandIn(std::string className, DWORD style, int id) : m_class(std::move(className)), m_style(style), m_id(id) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const DWORD type = m_style & 0xF;
        const bool button = m_class == "Button";
        const bool push = button && type <= 1;
        switch (message) {
            case WM_GETDLGCODE:
                if (push) return DLGC_BUTTON | (type == 1 ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
                if (button) return DLGC_BUTTON | ((type == 4 || type == 9) ? DLGC_RADIOBUTTON : 0);
                if (m_class == "Edit")
                    return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
                           ((m_style & kEsMultiline) && (m_style & kEsWantReturn) && wParam == VK_RETURN
                                ? DLGC_WANTALLKEYS
                                : 0);
                return DLGC_STATIC;
            case kBmGetCheck:
                return m_check;
            case kBmSetCheck:
                m_check = static_cast<int>(wParam);
                return 0;
            case kBmSetStyle:
                m_style = (m_style & ~0xFu) | (static_cast<DWORD>(wParam) & 0xF);
                return 0;
            case kBmClick:
                if (button) ++m_clicks;
                if (button && (type == 2 || type == 3)) m_check = !m_check;
                SendMessage(GetParent(m_hWnd), WM_COMMAND, MakeWParam(m_id, 0), static_cast<LPARAM>(HwndValue(m_hWnd)));
                return 0;
            case WM_CHAR:
                if (m_class == "Edit" && wParam >= 0x20) {
                    std::string text = GetWindowText(m_hWnd);
                    text += static_cast<char>(wParam);
                    SetWindowText(m_hWnd, text);
                }
                return 0;
            case WM_KEYDOWN:
                if (m_class == "Edit" && wParam == VK_RETURN) ++m_returns;
                return 0;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                CDC* dc = BeginPaint(m_hWnd, &ps);
                RECT r;
                GetClientRect(m_hWnd, &r);
                const unsigned state = (GetFocus() == m_hWnd ? look::kFocused : 0u) | (type == 1 ? look::kDefault : 0u);
                if (push) {
                    const gdi::COLORREF text = look::ButtonFace(*dc, r, state);
                    look::Text(*dc, GetWindowText(m_hWnd), r, text, nullptr, gdi::DT_CENTER);
                } else if (m_class == "Edit") {
                    RECT inner = look::FieldFrame(*dc, r, state);
                    inner.left += look::kTextPadding - 2;
                    look::Text(*dc, GetWindowText(m_hWnd), inner, look::kText);
                } else {
                    dc->FillSolidRect(r, look::kWindowBackground);
                    look::Text(*dc, GetWindowText(m_hWnd), r, look::kText);
                }
                EndPaint(m_hWnd, &ps);
                return 0;
            }
            case WM_ERASEBKGND:
                return 1;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                InvalidateRect(m_hWnd, nullptr, 0);
                return 0;
            case WM_NCDESTROY:
                m_dead = true;
                return 0;
            default:
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }
    void PostNcDestroy() override { delete this; }

    std::string m_class;
    DWORD m_style;
    int m_id;
    int m_check = 0;
    int m_clicks = 0;
    int m_returns = 0;
    bool m_dead = false;
};

}  // namespace standin

namespace standin {

// Makes a stand-in edit for a template's item.
inline HWND MakeEdit(const DialogItem& item, const RECT& rect, HWND parent) {
    auto* control = new CStandIn("Edit", item.style, item.id);
    if (!CreateWindowEx(control, item.exStyle, item.style | WS_CHILD, rect, parent, item.text)) {
        delete control;
        return nullptr;
    }
    return control->m_hWnd;
}

}  // namespace standin

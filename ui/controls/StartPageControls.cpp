/*
 * Two controls that switch between editable and read-only without the window being disabled.
 * SetEditable records the state and redraws a window that exists, and WindowProc drops the input
 * refused in the read-only state before the base class can act on it. The check box also paints
 * itself from that flag and from the check state the button holds.
 */
#include "ui/controls/StartPageControls.h"

#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/SkinEdit.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

void CStartPageCheckbox::SetEditable(bool editable) {
    if (editable == m_editable) return;
    m_editable = editable;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

LRESULT CStartPageCheckbox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_editable && (message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)) return 0;
    return CButton::WindowProc(message, wParam, lParam);
}

void CStartPageCheckbox::Paint(CDC& dc, const RECT& client) {
    if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORBTN));
    unsigned state = m_editable ? look::kNormal : look::kDisabled;
    // Any state but unchecked draws the mark, so an indeterminate box looks checked.
    if (SendMessage(m_hWnd, BM_GETCHECK, 0, 0) != BST_UNCHECKED) state |= look::kChecked;
    look::CheckBoxMark(dc, client, state);
}

void CStartPageEdit::SetEditable(bool editable) {
    if (editable == m_editable) return;
    m_editable = editable;
    if (m_hWnd == nullptr) return;
    // Sent to the base class directly, past this class's own message filter.
    CEdit::WindowProc(EM_SETREADONLY, editable ? 0 : 1, 0);
    InvalidateRect(m_hWnd, nullptr, 0);
}

LRESULT CStartPageEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_editable && IsRefusedWhileReadOnly(message)) return 0;
    return CEdit::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

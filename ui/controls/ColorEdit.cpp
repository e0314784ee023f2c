/*
 * Keeps a text colour, a background colour and a brush of that background for an edit, and hands
 * them out through CtlColor and OwnColours. The setters do nothing for an unchanged colour.
 */
#include "ui/controls/ColorEdit.h"

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

CColorEdit::CColorEdit() : m_textColor(look::kText), m_backgroundColor(look::kField) {
    m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

void CColorEdit::SetTextColor(COLORREF colour) {
    if (colour == m_textColor) return;
    m_textColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CColorEdit::SetBackgroundColor(COLORREF colour) {
    if (colour == m_backgroundColor) return;
    m_backgroundColor = colour;
    // The brush must follow the colour, as CtlColor answers the brush and sets the colour side by
    // side.
    m_backgroundBrush.CreateSolidBrush(colour);
    if (m_hWnd == nullptr) return;
    InvalidateRect(m_hWnd, nullptr, 1);
    if (const HWND parent = GetParent(m_hWnd)) {
        RECT place;
        GetWindowRect(m_hWnd, &place);
        // The edit's size placed at its own origin, then mapped, gives its area in the parent.
        RECT inParent{0, 0, place.right - place.left, place.bottom - place.top};
        MapWindowPoints(m_hWnd, parent, &inParent);
        InvalidateRect(parent, &inParent, 0);
    }
}

platform::gdi::HBRUSH CColorEdit::CtlColor(CDC* dc) {
    if (m_hWnd == nullptr || !IsWindowEnabled(m_hWnd)) return nullptr;
    if (dc != nullptr) {
        dc->SetTextColor(m_textColor);
        dc->SetBkColor(m_backgroundColor);
    }
    return m_backgroundBrush.GetSafeHandle();
}

// Unlike CtlColor, this does not ask whether the edit is enabled.
bool CColorEdit::OwnColours(COLORREF* text, COLORREF* field) const {
    *text = m_textColor;
    *field = m_backgroundColor;
    return true;
}

}  // namespace ui::controls

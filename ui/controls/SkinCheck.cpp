#include "ui/controls/SkinCheck.h"

#include <cstring>

#include "platform/text/Case.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/SkinButton2.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

bool ReplaceFontFace(platform::gdi::CFont& font, const std::string& face) {
    if (face.empty()) {
        MakeDefaultFont(font);
        return true;
    }
    platform::gdi::LOGFONT logFont;
    font.GetLogFont(&logFont);
    if (platform::text::EqualsNoCase(face, logFont.lfFaceName)) return false;
    std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
    std::strncpy(logFont.lfFaceName, face.c_str(), platform::gdi::LF_FACESIZE - 1);
    logFont.lfCharSet = platform::gdi::DEFAULT_CHARSET;
    font.CreateFontIndirect(&logFont);
    return true;
}

void PaintMarkOnColour(CButton& button, CDC& dc, const RECT& client, COLORREF background, platform::gdi::CFont* font,
                       COLORREF textColour) {
    dc.FillSolidRect(client, background);
    HWND hwnd = button.GetSafeHwnd();
    const LRESULT buttonState = SendMessage(hwnd, BM_GETSTATE, 0, 0);
    unsigned state = look::kNormal;
    if (!IsWindowEnabled(hwnd)) {
        state = look::kDisabled;
    } else {
        if (buttonState & BST_HOT) state |= look::kHover;
        if (buttonState & BST_FOCUS) state |= look::kFocused;
        if (buttonState & BST_PUSHED) state |= look::kPressed;
    }
    if ((buttonState & 3) == BST_CHECKED) state |= look::kChecked;
    if ((buttonState & 3) == BST_INDETERMINATE) state |= look::kMixed;
    const RECT cell{client.left, client.top, client.left + look::kCheckHeight, client.bottom};
    const DWORD type = button.Type();
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        look::RadioMark(dc, cell, state);
    else
        look::CheckBoxMark(dc, cell, state);
    constexpr int kGap = 6;
    const RECT text{cell.right + kGap, client.top, client.right, client.bottom};
    look::Text(dc, GetWindowText(hwnd), text, (state & look::kDisabled) ? look::kDisabledText : textColour, font);
}

CSkinCheck::CSkinCheck() : m_bkColor(look::kWindowBackground), m_textColor(look::kText) { MakeDefaultFont(m_font); }

CSkinCheck::~CSkinCheck() = default;

void CSkinCheck::Repaint() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinCheck::SetText(const std::string& text) {
    if (text == GetWindowText(m_hWnd)) return;
    CButton::SetText(text);
    Repaint();
}

void CSkinCheck::SetFontName(const std::string& face) {
    if (ReplaceFontFace(m_font, face)) Repaint();
}

void CSkinCheck::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    Repaint();
}

void CSkinCheck::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    Repaint();
}

void CSkinCheck::Paint(CDC& dc, const RECT& client) {
    PaintMarkOnColour(*this, dc, client, m_bkColor, &m_font, m_textColor);
}

}  // namespace ui::controls

#include "ui/controls/SkinButton2.h"

#include <cstring>

#include "platform/text/Case.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;
using platform::gdi::CFont;
using platform::gdi::LOGFONT;

void MakeDefaultFont(CFont& font) {
    LOGFONT logFont;
    logFont.lfHeight = -look::kBodyFontPixels;
    std::strncpy(logFont.lfFaceName, look::kFontFace, platform::gdi::LF_FACESIZE - 1);
    font.CreateFontIndirect(&logFont);
}

RECT PlaceCaption(const RECT& client, platform::gdi::SIZE size, int location, int horizontalMargin,
                  int verticalMargin) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    int x = client.left + width / 2 - size.cx / 2;
    int y = client.top + height / 2 - size.cy / 2;
    switch (location) {
        case 2:
        case 5:
        case 7:
            x = client.left + horizontalMargin;
            break;
        case 4:
        case 6:
        case 9:
            x = client.right - horizontalMargin - size.cx;
            break;
        default:
            break;
    }
    switch (location) {
        case 2:
        case 3:
        case 4:
            y = client.top + verticalMargin;
            break;
        case 7:
        case 8:
        case 9:
            y = client.bottom - verticalMargin - size.cy;
            break;
        default:
            break;
    }
    return RECT{x, y, x + size.cx, y + size.cy};
}

CSkinButton2::CSkinButton2()
    : m_textColor(look::kText), m_pressedTextColor(look::kText), m_hoverTextColor(look::kText) {
    MakeDefaultFont(m_font);
    MakeDefaultFont(m_pressedFont);
}

CSkinButton2::~CSkinButton2() = default;

bool CSkinButton2::Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text) {
    if (!CButton::Create((style & ~BS_TYPEMASK) | BS_OWNERDRAW, rect, parent, id, text)) return false;
    // A quick second press arrives as a double click, which is a click too.
    SetClassLong(m_hWnd, GCL_STYLE, GetClassLong(m_hWnd, GCL_STYLE) | CS_DBLCLKS);
    return true;
}

void CSkinButton2::Repaint() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinButton2::SetImages(const CGdiImage* normal, const CGdiImage* pressed, const CGdiImage* disabled,
                             std::optional<COLORREF> transparent) {
    auto copy = [&](const CGdiImage* image) -> std::unique_ptr<CGdiImage> {
        if (image == nullptr || !image->IsLoaded()) return nullptr;
        auto made = std::make_unique<CGdiImage>(*image);
        if (transparent) made->MakeColorTransparent(*transparent);
        return made;
    };
    m_normalImage = copy(normal);
    m_pressedImage = copy(pressed);
    m_disabledImage = copy(disabled);
    if (m_normalImage) {
        if (m_hWnd != nullptr) {
            RECT rect;
            GetWindowRect(m_hWnd, &rect);
            MapWindowPoints(nullptr, GetParent(m_hWnd), &rect);
            MoveWindow(m_hWnd, rect.left, rect.top, m_normalImage->GetWidth(), m_normalImage->GetHeight(), 1);
        }
        if (!m_disabledImage) {
            m_disabledImage = copy(normal);
            m_disabledImage->SetGrayscale(true);
        }
    }
    Repaint();
}

void CSkinButton2::SetBitmap(HBITMAP bitmap) {
    CGdiImage image(bitmap);
    SetImages(&image, nullptr, nullptr, kSkinTransparent);
}

void CSkinButton2::SetTextLocation(int location) {
    if (location == m_textLocation) return;
    m_textLocation = location;
    Repaint();
}

void CSkinButton2::SetTextMargins(int horizontal, int vertical) {
    if (horizontal == m_horizontalMargin && vertical == m_verticalMargin) return;
    m_horizontalMargin = horizontal;
    m_verticalMargin = vertical;
    Repaint();
}

void CSkinButton2::SetTextColors(std::optional<COLORREF> normal, std::optional<COLORREF> pressed,
                                 std::optional<COLORREF> hover) {
    m_textColor = normal.value_or(look::kText);
    m_pressedTextColor = pressed.value_or(m_textColor);
    m_hoverTextColor = hover.value_or(m_textColor);
    Repaint();
}

void CSkinButton2::SetFontHeight(CFont& font, int height) {
    LOGFONT logFont;
    font.GetLogFont(&logFont);
    if (logFont.lfHeight == height) return;
    if (height == -1) {
        MakeDefaultFont(font);
        return;
    }
    logFont.lfHeight = height;
    logFont.lfWidth = 0;
    logFont.lfCharSet = platform::gdi::DEFAULT_CHARSET;
    font.CreateFontIndirect(&logFont);
}

void CSkinButton2::SetFontSizes(int normalHeight, std::optional<int> pressedHeight) {
    SetFontHeight(m_font, normalHeight);
    SetFontHeight(m_pressedFont, pressedHeight.value_or(normalHeight));
    Repaint();
}

void CSkinButton2::SetFontName(const std::string& face) {
    if (face.empty()) {
        MakeDefaultFont(m_font);
        MakeDefaultFont(m_pressedFont);
        Repaint();
        return;
    }
    LOGFONT logFont;
    m_font.GetLogFont(&logFont);
    if (platform::text::EqualsNoCase(face, logFont.lfFaceName)) return;
    std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
    std::strncpy(logFont.lfFaceName, face.c_str(), platform::gdi::LF_FACESIZE - 1);
    logFont.lfCharSet = platform::gdi::DEFAULT_CHARSET;
    m_font.CreateFontIndirect(&logFont);
    m_pressedFont.CreateFontIndirect(&logFont);
    Repaint();
}

void CSkinButton2::SetFixText(bool fix) {
    if (fix == m_fixText) return;
    m_fixText = fix;
    Repaint();
}

int CSkinButton2::GetContentWidth() const {
    if (m_textRect.right > m_textRect.left) return m_textRect.right - m_textRect.left;
    if (m_hWnd == nullptr) return 0;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_font));
    const std::string caption = m_text.empty() ? GetWindowText(m_hWnd) : m_text;
    const int width = dc.GetTextExtent(caption).cx + m_horizontalMargin + 2 * look::kGrid;
    dc.SelectObject(old);
    return width;
}

void CSkinButton2::SetCaption(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    Repaint();
}

void CSkinButton2::SetLatched(bool latched) {
    m_latched = latched;
    Repaint();
}

void CSkinButton2::Shift(bool shifted) {
    if (shifted == m_shifted) return;
    m_shifted = shifted;
    RECT rect;
    GetWindowRect(m_hWnd, &rect);
    MapWindowPoints(nullptr, GetParent(m_hWnd), &rect);
    const int step = shifted ? 1 : -1;
    MoveWindow(m_hWnd, rect.left + step, rect.top + step, rect.right - rect.left, rect.bottom - rect.top, 1);
}

void CSkinButton2::Paint(CDC& dc, const RECT& client) {
    if (!IsOwnerDrawn()) {
        CButton::Paint(dc, client);
        return;
    }
    const bool selected = (SendMessage(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORBTN));
    DrawImageButton(dc, client, selected);
}

void CSkinButton2::DrawImageButton(CDC& dc, const RECT& client, bool selected) {
    if (!m_normalImage) {
        // No picture: a standard push button with its text.
        const unsigned state =
            IsEnabled() ? (selected ? look::kPressed : look::kNormal) | (m_focusRing ? look::kFocused : look::kNormal)
                        : look::kDisabled;
        const COLORREF text = look::ButtonFace(dc, client, state);
        look::Text(dc, GetWindowText(m_hWnd), client, text, &m_font, platform::gdi::DT_CENTER);
        return;
    }
    const bool pressed = selected || m_latched;
    CGdiImage* image = m_normalImage.get();
    if (!IsEnabled()) {
        if (m_disabledImage) image = m_disabledImage.get();
    } else if (!pressed) {
        Shift(false);
    } else if (m_pressedImage) {
        image = m_pressedImage.get();
    } else {
        Shift(true);
    }
    image->Draw(&dc, 0, 0);
    if (m_textLocation != 0) DrawCaption(dc, client, pressed && IsEnabled());
    if (m_focusRing && IsEnabled()) look::FocusRing(dc, client);
}

void CSkinButton2::DrawCaption(CDC& dc, const RECT& client, bool pressed) {
    const std::string caption = m_text.empty() ? GetWindowText(m_hWnd) : m_text;
    CFont* font = pressed ? &m_pressedFont : &m_font;
    CFont* old = dc.SelectObject(font);
    const platform::gdi::CSize size = dc.GetTextExtent(caption);
    RECT place = PlaceCaption(client, size, m_textLocation, m_horizontalMargin, m_verticalMargin);
    COLORREF colour = m_textColor;
    if (pressed)
        colour = m_pressedTextColor;
    else if (m_hovering)
        colour = m_hoverTextColor;
    if (!IsEnabled()) colour = look::kDisabledText;
    if (m_shifted && !m_fixText) {
        place.left -= 1, place.right -= 1, place.top -= 1, place.bottom -= 1;
    }
    const int oldMode = dc.SetBkMode(platform::gdi::TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(colour);
    dc.DrawText(caption, &place, platform::gdi::DT_SINGLELINE | platform::gdi::DT_NOPREFIX | platform::gdi::DT_NOCLIP);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectObject(old);
    m_textRect = RECT{0, 0, size.cx + m_horizontalMargin, size.cy};
}

void CSkinButton2::OnMouseMove() {
    if (!IsOwnerDrawn()) return;
    POINT cursor;
    GetCursorPos(&cursor);
    HWND parent = GetParent(m_hWnd);
    HWND under = m_hWnd;
    if (parent != nullptr) {
        POINT inParent = cursor;
        ScreenToClient(parent, &inParent);
        under = ChildWindowFromPoint(parent, inParent);
    }
    if ((GetKeyState(VK_LBUTTON) & 0x8000) && !m_hovering) return;
    if (under != m_hWnd) {
        LeaveHover();
        return;
    }
    if (m_hovering) return;
    m_hovering = true;
    if (IsEnabled() && HoverColourDiffers()) Repaint();
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    TrackMouseEvent(&track);
}

void CSkinButton2::LeaveHover() {
    if (!m_hovering) return;
    m_hovering = false;
    if (IsEnabled() && HoverColourDiffers()) Repaint();
}

LRESULT CSkinButton2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDBLCLK:
            // Two quick clicks are two clicks.
            return WindowProc(WM_LBUTTONDOWN, wParam, lParam);
        case WM_LBUTTONDOWN: {
            const LRESULT result = CButton::WindowProc(message, wParam, lParam);
            if (m_focusRing) {
                m_focusRing = false;
                Repaint();
            }
            return result;
        }
        case WM_SETFOCUS:
            m_focusRing = true;
            Repaint();
            break;
        case WM_MBUTTONDOWN:
            Repaint();
            break;
        case WM_MOUSEMOVE: {
            const LRESULT result = CButton::WindowProc(message, wParam, lParam);
            OnMouseMove();
            return result;
        }
        case WM_KILLFOCUS:
            m_focusRing = false;
            Repaint();
            [[fallthrough]];
        case WM_MOUSELEAVE:
        case WM_ENABLE: {
            const LRESULT result = CButton::WindowProc(message, wParam, lParam);
            if (message != WM_ENABLE || wParam == 0) LeaveHover();
            return result;
        }
        case WM_SETCURSOR:
            if (m_handCursor && IsEnabled()) {
                SetCursor(LoadCursor(Cursor::Hand));
                return 1;
            }
            break;
        case WM_DESTROY:
            m_normalImage.reset();
            m_pressedImage.reset();
            m_disabledImage.reset();
            break;
        default:
            break;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

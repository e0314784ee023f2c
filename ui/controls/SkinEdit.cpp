#include "ui/controls/SkinEdit.h"

#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/WindowClass.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinXml.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

bool IsRefusedWhileReadOnly(UINT message) {
    return message == WM_KEYDOWN || message == WM_CHAR || message == WM_RBUTTONDOWN || message == WM_PASTE;
}

// ------------------------------------------------------------------ edit

CSkinEdit::CSkinEdit() : m_bkColor(look::kField), m_textColor(look::kText) { MakeDefaultFont(m_font); }

CSkinEdit::~CSkinEdit() = default;

bool CSkinEdit::Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text) {
    style = (style & ~WS_BORDER) | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    return CEdit::Create(style, rect, parent, id, text);
}

bool CSkinEdit::SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height) {
    return ui::skin::ApplySkinFont(m_hWnd, m_font, fontData, fontDataSize, faceName, height);
}

void CSkinEdit::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinEdit::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

bool CSkinEdit::OwnColours(COLORREF* text, COLORREF* field) const {
    *text = m_textColor;
    *field = m_bkColor;
    return true;
}

void CSkinEdit::SetEditable(bool editable) {
    if (editable == m_editable) return;
    m_editable = editable;
    // The field's own read-only state gives the read-only look.
    if (m_hWnd != nullptr) CEdit::WindowProc(EM_SETREADONLY, editable ? 0 : 1, 0);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

LRESULT CSkinEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_editable && IsRefusedWhileReadOnly(message)) return 0;
    if (message == WM_CREATE && !m_editable) {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        CEdit::WindowProc(EM_SETREADONLY, 1, 0);
        return result;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

// --------------------------------------------------------------- statics

CSkinStatic::CSkinStatic() : m_bkColor(look::kField), m_textColor(look::kText) { MakeDefaultFont(m_font); }

CSkinStatic::~CSkinStatic() = default;

bool CSkinStatic::SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height) {
    const bool applied = ui::skin::ApplySkinFont(m_hWnd, m_font, fontData, fontDataSize, faceName, height);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
    return applied;
}

void CSkinStatic::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinStatic::SetBkColor(COLORREF colour) {
    // Kept for the skin; the static stays transparent.
    m_bkColor = colour;
}

void CSkinStatic::Paint(CDC& dc, const RECT& client) {
    if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    platform::gdi::CFont* old = dc.SelectObject(&m_font);
    const int oldMode = dc.SetBkMode(platform::gdi::TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(IsEnabled() ? m_textColor : look::kDisabledText);
    const int lineHeight = dc.GetTextExtent("Ag").cy;
    const DWORD align = GetStyle() & (SS_CENTER | SS_RIGHT);
    int y = client.top;
    for (const std::string& line : WrapText(dc, GetWindowText(m_hWnd), client.right - client.left)) {
        RECT rect{client.left, y, client.right, y + lineHeight};
        dc.DrawText(line, &rect,
                    platform::gdi::DT_SINGLELINE | platform::gdi::DT_NOPREFIX |
                        (align == SS_CENTER  ? platform::gdi::DT_CENTER
                         : align == SS_RIGHT ? platform::gdi::DT_RIGHT
                                             : platform::gdi::DT_LEFT));
        y += lineHeight;
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    dc.SelectObject(old);
}

LRESULT CSkinStaticV2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SETTEXT) return CSkinStatic::WindowProc(message, wParam, lParam);
    const std::string text = TextFromMessage(lParam);
    if (text == GetWindowText(m_hWnd)) return 0;
    const std::string copy = text;
    const LRESULT result = CSkinStatic::WindowProc(message, wParam, reinterpret_cast<LPARAM>(copy.c_str()));
    if (HWND parent = GetParent(m_hWnd)) {
        RECT rect;
        GetWindowRect(m_hWnd, &rect);
        MapWindowPoints(nullptr, parent, &rect);
        InvalidateRect(parent, &rect, 1);
        UpdateWindow(parent);
    }
    return result;
}

// ------------------------------------------------------------------ text

CSkinText::CSkinText() : m_bkColor(look::kWindowBackground), m_textColor(look::kText) {
    EnsureControlClass(kClassName);
}

CSkinText::~CSkinText() = default;

void CSkinText::Reset() {
    m_bkColor = look::kWindowBackground;
    m_textColor = look::kText;
    m_hovering = false;
    m_pressed = false;
}

bool CSkinText::Create(const std::string& text, DWORD style, const RECT& rect, HWND parent) {
    Reset();
    return CreateClassWindow(this, kClassName, 0, style, rect, parent, text);
}

void CSkinText::LoadFromSkin(const std::string& path, const std::string& id) {
    m_bkColor = look::kWindowBackground;
    m_textColor = look::kText;
    m_bkImage.clear();
    const ui::skin::CSkinXml& skin = ui::skin::CSkinXml::GetInstance();
    skin.GetColor(path, id, "bkcolor", m_bkColor);
    skin.GetColor(path, id, "textcolor", m_textColor);
    std::string image;
    if (skin.GetAttributeById(path, id, "bkimage", image)) m_bkImage = image;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinText::PaintBackground(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, m_bkColor);
    if (m_bkImage.empty()) return;
    HBITMAP bitmap = nullptr;
    CGdiImage image;
    if (!ui::skin::CSkinXml::GetInstance().LoadImage(m_bkImage, &image, &bitmap) || bitmap == nullptr) return;
    ui::skin::DrawBitmapStretched(&dc, bitmap, 0, 0, client.right - client.left, client.bottom - client.top);
    platform::gdi::DeleteObject(bitmap);
}

void CSkinText::Paint() {
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    PaintBackground(*dc, client);
    platform::gdi::CFont font;
    MakeDefaultFont(font);
    platform::gdi::CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(m_textColor);
    dc->SetBkMode(platform::gdi::TRANSPARENT);
    // A grid step in from the edges, so that the text never touches them.
    RECT text{client.left + look::kGrid, client.top + look::kGrid / 2, client.right - look::kGrid, client.bottom};
    const std::string shown = GetWindowText(m_hWnd);
    dc->DrawText(shown, &text, 0);
    Measure(*dc, shown);
    dc->SelectObject(old);
    EndPaint(m_hWnd, &ps);
}

void CSkinText::Measure(CDC& dc, const std::string& text) {
    RECT measured{0, 0, 0, 0};
    dc.DrawText(text, &measured, platform::gdi::DT_CALCRECT);
    m_contentWidth = measured.right - measured.left + 2 * look::kGrid;
}

void CSkinText::OnMouseMove(POINT point) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (!platform::gdi::CRect(client).PtInRect(point)) {
        m_hovering = false;
        return;
    }
    m_hovering = true;
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    TrackMouseEvent(&track);
}

LRESULT CSkinText::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the background is painted with the text
        case WM_PAINT:
            Paint();
            return 0;
        case WM_SETTEXT: {
            const std::string text = TextFromMessage(lParam);
            SetWindowText(m_hWnd, text);
            // Measured at once, so that the text can be given its room
            // before it is drawn.
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            platform::gdi::CFont font;
            MakeDefaultFont(font);
            platform::gdi::CFont* old = dc.SelectObject(&font);
            Measure(dc, text);
            dc.SelectObject(old);
            InvalidateRect(m_hWnd, nullptr, 1);
            return 1;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            return 0;
        case WM_MOUSELEAVE:
            m_hovering = false;
            return 0;
        case WM_LBUTTONDOWN:
            m_pressed = true;
            SetCapture(m_hWnd);
            return 0;
        case WM_LBUTTONUP:
            m_pressed = false;
            if (GetCapture() == m_hWnd) ReleaseCapture();
            return 0;
        default:
            return CWindow::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui::controls

#include "ui/controls/SkinHyperlink.h"

#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/SkinCheck.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {
// Followed links: the brand colour, darker than the link's own.
constexpr COLORREF kVisitedLink = look::kBrand;
}  // namespace

CSkinHyperlink::CSkinHyperlink()
    : m_hoverColor(look::kPrimaryHover), m_linkColor(look::kPrimary), m_visitedColor(kVisitedLink) {
    platform::gdi::LOGFONT logFont;
    platform::gdi::CFont plain;
    MakeDefaultFont(plain);
    plain.GetLogFont(&logFont);
    logFont.lfUnderline = 1;
    m_font.CreateFontIndirect(&logFont);
}

CSkinHyperlink::~CSkinHyperlink() {
    if (m_toolTip != nullptr) platform::win::DestroyWindow(m_toolTip);
}

bool CSkinHyperlink::Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text) {
    if (!CStatic::Create(style | SS_NOTIFY, rect, parent, id, text)) return false;
    m_toolTip = CreateControl("tooltips_class32", TTS_ALWAYSTIP, 0, RECT{}, m_hWnd, 0);
    if (m_toolTip != nullptr) {
        TOOLINFO info;
        info.hwnd = m_hWnd;
        info.uId = kToolId;
        GetClientRect(m_hWnd, &info.rect);
        char empty[] = "";
        info.lpszText = empty;
        SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
        SendMessage(m_toolTip, TTM_ACTIVATE, 0, 0);
    }
    return true;
}

void CSkinHyperlink::SetLinkText(const std::string& text) {
    m_linkText = text;
    if (m_hWnd != nullptr) SetWindowText(m_hWnd, text);
}

void CSkinHyperlink::SetToolTipText(const std::string& text) {
    if (!m_toolTipEnabled || m_toolTip == nullptr) return;
    TOOLINFO info;
    info.hwnd = m_hWnd;
    info.uId = kToolId;
    std::string copy = text;
    info.lpszText = copy.data();
    SendMessage(m_toolTip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
    SendMessage(m_toolTip, TTM_ACTIVATE, 1, 0);
}

bool CSkinHyperlink::OpenURL(const std::string& url) { return CHtmlDraw::OpenLink(url); }

COLORREF CSkinHyperlink::CurrentColor() const {
    if (m_visited) return m_visitedColor;
    return m_hovering ? m_hoverColor : m_linkColor;
}

bool CSkinHyperlink::PreTranslateMessage(MSG* msg) {
    if (m_toolTip != nullptr) SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return false;
}

void CSkinHyperlink::Redraw() {
    InvalidateRect(m_hWnd, nullptr, 1);
    UpdateWindow(m_hWnd);
}

void CSkinHyperlink::OnMouseMove(POINT point) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const bool inside = platform::gdi::CRect(client).PtInRect(point);
    if (!m_hovering) {
        if (!inside) return;
        m_hovering = true;
        Redraw();
        SetCapture(m_hWnd);
    } else if (!inside) {
        m_hovering = false;
        if (GetCapture() == m_hWnd) ReleaseCapture();
        Redraw();
    }
}

void CSkinHyperlink::Clicked() {
    if (m_notifyParent) {
        if (HWND parent = GetParent(m_hWnd)) SendMessage(parent, kLinkClickedMessage, static_cast<WPARAM>(GetId()), 0);
    } else {
        OpenURL(m_url);
    }
    m_visited = true;
    InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinHyperlink::Paint(CDC& dc, const RECT& client) {
    if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    look::Text(dc, GetWindowText(m_hWnd), client, CurrentColor(), &m_font);
}

LRESULT CSkinHyperlink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE: {
            const LRESULT result = CStatic::WindowProc(message, wParam, lParam);
            OnMouseMove(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            return result;
        }
        case WM_CAPTURECHANGED:
            if (m_hovering && GetCapture() != m_hWnd) {
                m_hovering = false;
                Redraw();
            }
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursor(Cursor::Hand));
            return 1;
        case WM_LBUTTONDOWN: {
            const LRESULT result = CStatic::WindowProc(message, wParam, lParam);
            Clicked();
            return result;
        }
        default:
            return CStatic::WindowProc(message, wParam, lParam);
    }
}

CSkinRadio::CSkinRadio() : m_bkColor(look::kWindowBackground), m_textColor(look::kText) { MakeDefaultFont(m_font); }

CSkinRadio::~CSkinRadio() = default;

void CSkinRadio::Repaint() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinRadio::SetFontName(const std::string& face) {
    if (ReplaceFontFace(m_font, face)) Repaint();
}

void CSkinRadio::SetTextColor(COLORREF colour) {
    m_textColor = colour;
    Repaint();
}

void CSkinRadio::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    Repaint();
}

void CSkinRadio::Paint(CDC& dc, const RECT& client) {
    PaintMarkOnColour(*this, dc, client, m_bkColor, &m_font, m_textColor);
}

}  // namespace ui::controls

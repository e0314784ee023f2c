#include "ui/controls/MessageViewer.h"

#include <algorithm>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/PopupText.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CMessageViewer::CMessageViewer() : m_bkColor(kMessageBackground) { NewBody(); }

void CMessageViewer::NewBody() {
    m_body = std::make_unique<CHtmlDraw>();
    m_body->SetLinkColour(look::kPrimary);
}

CMessageViewer::~CMessageViewer() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMessageViewer::Create(HWND owner) {
    if (m_hWnd != nullptr) return true;
    if (!CreateWindowEx(this, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, gdi::RECT{0, 0, kWidth, kInitialHeight},
                        owner))
        return false;
    if (!m_scrollBar.Create(WS_CHILD | SBS_VERT, gdi::RECT{0, 0, kScrollBarWidth, kInitialHeight}, m_hWnd,
                            kScrollBarId)) {
        DestroyWindow();
        return false;
    }
    gdi::RECT over;
    if (owner != nullptr && GetWindowRect(owner, &over)) {
        const int x = (over.left + over.right - kWidth) / 2;
        const int y = (over.top + over.bottom - kInitialHeight) / 2;
        MoveWindow(m_hWnd, x, y, kWidth, kInitialHeight, 0);
    }
    return true;
}

void CMessageViewer::ShowMessage(const std::string& title, const std::string& text) { Show(title, text, {}, true); }

void CMessageViewer::ShowSms(const std::string& title, const std::string& text) { Show(title, text, {}, false); }

void CMessageViewer::ShowSmsW(const std::string& title, const std::u16string& text) { Show(title, {}, text, false); }

void CMessageViewer::Show(const std::string& title, const std::string& text, const std::u16string& wideText,
                          bool markup) {
    if (m_hWnd == nullptr && !Create(nullptr)) return;
    m_title = title;
    m_text = text;
    m_wideText = wideText;
    m_markup = markup;
    // A plain text leaves no links of an earlier message behind.
    if (!markup) NewBody();
    m_scrollPos = 0;
    Fit();
    ShowAtCursor();
}

std::string CMessageViewer::GetShownText() const {
    if (m_wideText.empty()) return m_text;
    return platform::text::Utf16ToUtf8(std::vector<uint16_t>(m_wideText.begin(), m_wideText.end()));
}

void CMessageViewer::ShowAtCursor() {
    gdi::POINT at;
    GetCursorPos(&at);
    gdi::RECT r;
    GetWindowRect(m_hWnd, &r);
    // Never below the work area: a tall text would be cut there.
    gdi::RECT work;
    if (GetWorkArea(&work) && at.y + (r.bottom - r.top) > work.bottom)
        at.y = std::max(work.top, work.bottom - (r.bottom - r.top));
    MoveWindow(m_hWnd, at.x, at.y, r.right - r.left, r.bottom - r.top, 0);
    if (IsWindowVisible(m_hWnd))
        InvalidateRect(m_hWnd, nullptr, 1);
    else
        ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CMessageViewer::SetBkColor(gdi::COLORREF colour) {
    if (colour == m_bkColor) return;
    m_bkColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

int CMessageViewer::TitleHeight(gdi::CDC& dc, int width) const {
    gdi::CFont* old = dc.SelectObject(look::BoldBodyFont());
    gdi::RECT r{0, 0, width, 0};
    const int height = m_title.empty() ? 0 : DrawTextWrapped(dc, m_title, &r, DT_WORDBREAK | gdi::DT_CALCRECT);
    dc.SelectObject(old);
    return height;
}

int CMessageViewer::BodyTop(gdi::CDC& dc, int width) const {
    // Below the title, however many lines it takes.
    return std::max(kBodyTop, kMargin + TitleHeight(dc, width) + 4);
}

int CMessageViewer::BodyWidth(bool scrolling) const {
    return kWidth - 2 * kMargin - (scrolling ? kScrollBarWidth + 4 : 0);
}

void CMessageViewer::DrawBody(gdi::CDC& dc, const gdi::RECT& rect) {
    if (!m_markup) {
        gdi::CFont* old = dc.SelectObject(look::BodyFont());
        gdi::RECT r = rect;
        DrawTextWrapped(dc, GetShownText(), &r, DT_WORDBREAK | gdi::DT_NOPREFIX);
        dc.SelectObject(old);
        return;
    }
    m_body->SetFont(look::BodyFont());
    gdi::CRect r(rect);
    m_body->Draw(&dc, GetShownText(), &r, 0);
}

int CMessageViewer::BodyHeight(int width) {
    if (GetShownText().empty()) return 0;
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::RECT r{0, 0, width, 0};
    if (!m_markup) {
        gdi::CFont* old = dc.SelectObject(look::BodyFont());
        const int height = DrawTextWrapped(dc, GetShownText(), &r, DT_WORDBREAK | gdi::DT_CALCRECT);
        dc.SelectObject(old);
        return height;
    }
    // Measured on a renderer of its own: the one that paints keeps the
    // places of its links for the mouse.
    CHtmlDraw measurer;
    measurer.SetFont(look::BodyFont());
    gdi::CRect measured(r);
    measurer.Draw(&dc, GetShownText(), &measured, CHtmlDraw::kMeasure);
    return measured.Height();
}

int CMessageViewer::NeededHeight() {
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const int width = BodyWidth(false);
    return BodyTop(dc, width) + BodyHeight(width) + kMargin;
}

int CMessageViewer::MaxHeight() {
    gdi::RECT work;
    if (!GetWorkArea(&work) || work.bottom - work.top < kInitialHeight) return 1 << 20;
    return work.bottom - work.top;
}

bool CMessageViewer::IsScrolling() const {
    return m_scrollBar.GetSafeHwnd() != nullptr && IsWindowVisible(m_scrollBar.GetSafeHwnd());
}

gdi::RECT CMessageViewer::BodyRect() const {
    gdi::RECT client{0, 0, kWidth, kInitialHeight};
    if (m_hWnd != nullptr) GetClientRect(m_hWnd, &client);
    const int right = client.right - kMargin - (IsScrolling() ? kScrollBarWidth + 4 : 0);
    return gdi::RECT{kMargin, m_bodyTop, right, client.bottom - kMargin};
}

void CMessageViewer::Fit() {
    if (m_hWnd == nullptr) return;
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    m_bodyTop = BodyTop(dc, BodyWidth(false));
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    // The popup grows for a longer text (it keeps its size for a shorter
    // one) up to the work area's height; beyond that the body scrolls.
    const int needed = NeededHeight();
    const int height = std::min(std::max(needed, static_cast<int>(client.bottom)), MaxHeight());
    if (height != client.bottom) {
        gdi::RECT r;
        GetWindowRect(m_hWnd, &r);
        MoveWindow(m_hWnd, r.left, r.top, kWidth, height, 1);
    }
    const bool scrolling = needed > height;
    m_bodyHeight = BodyHeight(BodyWidth(scrolling));
    const HWND bar = m_scrollBar.GetSafeHwnd();
    MoveWindow(bar, kWidth - kMargin - kScrollBarWidth, m_bodyTop, kScrollBarWidth,
               std::max(0, height - kMargin - m_bodyTop), 0);
    ShowWindow(bar, scrolling ? SW_SHOW : SW_HIDE);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = scrolling ? m_bodyHeight - 1 : 0;
    info.nPage = static_cast<UINT>(std::max(0, height - kMargin - m_bodyTop));
    m_scrollPos = scrolling ? std::clamp(m_scrollPos, 0, std::max(0, m_bodyHeight - static_cast<int>(info.nPage))) : 0;
    info.nPos = m_scrollPos;
    SendMessage(bar, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
}

void CMessageViewer::ScrollTo(int position) {
    const gdi::RECT body = BodyRect();
    const int last = std::max(0, m_bodyHeight - static_cast<int>(body.bottom - body.top));
    position = IsScrolling() ? std::clamp(position, 0, last) : 0;
    if (position == m_scrollPos) return;
    m_scrollPos = position;
    SendMessage(m_scrollBar.GetSafeHwnd(), SBM_SETPOS, static_cast<WPARAM>(position), 1);
    InvalidateRect(m_hWnd, nullptr, 1);
}

void CMessageViewer::OnVScroll(unsigned code, int thumb) {
    const gdi::RECT body = BodyRect();
    const TScrollSteps steps{kLineStep, static_cast<int>(body.bottom - body.top), m_bodyHeight};
    if (const std::optional<int> top = ScrolledTop(code, m_scrollPos, thumb, steps)) ScrollTo(*top);
}

void CMessageViewer::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    // The text is measured as it is drawn: title, margins and the narrower
    // body all count, so a long text is shown whole or scrolls.
    if (std::min(NeededHeight(), MaxHeight()) > client.bottom) {
        EndPaint(m_hWnd, &ps);
        Fit();
        InvalidateRect(m_hWnd, nullptr, 1);
        return;
    }
    dc->FillSolidRect(client, m_bkColor);
    gdi::CBrush frame(look::kMarkOutline);
    dc->FrameRect(client, &frame);
    m_closeBox = gdi::CRect(client.right - 25, 10, client.right - 10, 25);
    const double l = m_closeBox.left + 3.5, t = m_closeBox.top + 3.5;
    const look::PointF a[2] = {{l, t}, {l + 8, t + 8}};
    const look::PointF b[2] = {{l + 8, t}, {l, t + 8}};
    look::Polyline(*dc, a, 2, look::kSecondaryText);
    look::Polyline(*dc, b, 2, look::kSecondaryText);
    dc->SetBkMode(gdi::TRANSPARENT);
    dc->SetTextColor(look::kText);
    gdi::CFont* old = dc->SelectObject(look::BoldBodyFont());
    // The title stops short of the close box.
    gdi::RECT title{kMargin, kMargin, client.right - 30, client.bottom - kMargin};
    DrawTextWrapped(*dc, m_title, &title, DT_WORDBREAK | gdi::DT_NOPREFIX);
    dc->SelectObject(look::BodyFont());
    const gdi::RECT shown = BodyRect();
    dc->IntersectClipRect(shown.left, shown.top, shown.right, shown.bottom);
    gdi::RECT body{shown.left, shown.top - m_scrollPos, shown.right, shown.top - m_scrollPos + m_bodyHeight + 100};
    DrawBody(*dc, body);
    dc->SelectObject(old);
    EndPaint(m_hWnd, &ps);
}

LRESULT CMessageViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_drag.OnMouseMessage(message, lParam)) return 0;
    switch (message) {
        case WM_VSCROLL:
            OnVScroll(static_cast<unsigned>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF));
            return 0;
        case WM_MOUSEWHEEL:
            if (IsScrolling())
                ScrollTo(m_scrollPos - static_cast<int16_t>((wParam >> 16) & 0xFFFF) / 120 * 3 * kLineStep);
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            if (m_body->HitTestCursor(m_hWnd, nullptr)) {
                SetCursor(LoadCursor(Cursor::Hand));
                return 1;
            }
            break;
        case WM_LBUTTONDOWN: {
            const gdi::POINT p{GetXLParam(lParam), GetYLParam(lParam)};
            if (m_body->ClickLink(gdi::CPoint(p.x, p.y), true)) return 0;
            if (m_closeBox.PtInRect(p)) {
                ShowWindow(m_hWnd, SW_HIDE);
                DestroyWindow();
                return 0;
            }
            m_drag.Start(m_hWnd, CWindowDrag::Mode::Move, p);
            return 0;
        }
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

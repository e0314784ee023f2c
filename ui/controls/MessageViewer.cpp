#include "ui/controls/MessageViewer.h"

#include <algorithm>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/PopupText.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CMessageViewer::CMessageViewer() : m_bkColor(look::kField) {}

CMessageViewer::~CMessageViewer() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CMessageViewer::Create(HWND owner) {
    if (m_hWnd != nullptr) return true;
    if (!CreateWindowEx(this, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, gdi::RECT{0, 0, kWidth, kInitialHeight},
                        owner))
        return false;
    gdi::RECT over;
    if (owner != nullptr && GetWindowRect(owner, &over)) {
        const int x = (over.left + over.right - kWidth) / 2;
        const int y = (over.top + over.bottom - kInitialHeight) / 2;
        MoveWindow(m_hWnd, x, y, kWidth, kInitialHeight, 0);
    }
    return true;
}

void CMessageViewer::ShowMessage(const std::string& title, const std::string& text) {
    if (m_hWnd == nullptr && !Create(nullptr)) return;
    m_wideText.clear();
    m_title = title;
    m_text = text;
    ShowAtCursor();
}

void CMessageViewer::ShowMessageW(const std::string& title, const std::u16string& text) {
    if (m_hWnd == nullptr && !Create(nullptr)) return;
    m_wideText = text;
    m_text.clear();
    m_title = title;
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

int CMessageViewer::NeededHeight() {
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const int width = kWidth - 2 * kMargin;
    const int top = BodyTop(dc, width);
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    gdi::RECT r{0, 0, width, 0};
    const std::string text = GetShownText();
    const int body = text.empty() ? 0 : DrawTextWrapped(dc, text, &r, DT_WORDBREAK | gdi::DT_CALCRECT);
    dc.SelectObject(old);
    return top + body + kMargin;
}

void CMessageViewer::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    // The text is measured as it is drawn: title, margins and the narrower
    // body all count, so a long text is shown whole.
    const int needed = NeededHeight();
    if (needed > client.bottom) {
        EndPaint(m_hWnd, &ps);
        gdi::RECT r;
        GetWindowRect(m_hWnd, &r);
        MoveWindow(m_hWnd, r.left, r.top, kWidth, needed, 1);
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
    const int width = client.right - 2 * kMargin;
    gdi::CFont* old = dc->SelectObject(look::BoldBodyFont());
    // The title stops short of the close box.
    gdi::RECT title{kMargin, kMargin, client.right - 30, client.bottom - kMargin};
    DrawTextWrapped(*dc, m_title, &title, DT_WORDBREAK | gdi::DT_NOPREFIX);
    const int top = BodyTop(*dc, width);
    dc->SelectObject(look::BodyFont());
    gdi::RECT body{kMargin, top, client.right - kMargin, client.bottom - kMargin};
    DrawTextWrapped(*dc, GetShownText(), &body, DT_WORDBREAK | gdi::DT_NOPREFIX);
    dc->SelectObject(old);
    EndPaint(m_hWnd, &ps);
}

LRESULT CMessageViewer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_drag.OnMouseMessage(message, lParam)) return 0;
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            const gdi::POINT p{GetXLParam(lParam), GetYLParam(lParam)};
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

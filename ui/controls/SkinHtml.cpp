#include "ui/controls/SkinHtml.h"

#include "platform/win/controls/PlainLook.h"
#include "ui/skin/MemDC.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinXml.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

CSkinHtml::CSkinHtml()
    : CCustomCtrl(kClassName), m_bkColor(look::kPanel), m_textColor(look::kText), m_borderColor(look::kBorder) {}

bool CSkinHtml::Create(DWORD style, const RECT& rect, HWND parent, const std::string& html) {
    if (!CreateCustomWindow(0, style, rect, parent, html)) return false;
    m_bkColor = look::kPanel;
    m_textColor = look::kText;
    return true;
}

void CSkinHtml::LoadFromSkin(const std::string& viewPath, const std::string& id) {
    m_bkColor = look::kPanel;
    m_textColor = look::kText;
    m_bkImage.clear();
    m_enabled = false;
    const ui::skin::CSkinXml& skin = ui::skin::CSkinXml::GetInstance();
    skin.GetBool(viewPath, id, "enabled", m_enabled);
    skin.GetColor(viewPath, id, "bkcolor", m_bkColor);
    skin.GetColor(viewPath, id, "textcolor", m_textColor);
    skin.GetAttributeById(viewPath, id, "bkimage", m_bkImage);
    m_hasBorderColor = skin.GetColor(viewPath, id, "bordercolor", m_borderColor);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinHtml::Paint() {
    PAINTSTRUCT ps;
    CDC* target = BeginPaint(m_hWnd, &ps);
    if (target == nullptr) return;
    RECT clientRect;
    GetClientRect(m_hWnd, &clientRect);
    const CRect client(clientRect);
    {
        CMemDCOld dc(target, &clientRect);
        dc.FillSolidRect(client, m_borderColor);
        dc.FillSolidRect(RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, m_bkColor);
        if (!m_bkImage.empty()) {
            HBITMAP picture = nullptr;
            if (ui::skin::CSkinXml::GetInstance().LoadImage(m_bkImage, nullptr, &picture) && picture != nullptr) {
                ui::skin::DrawBitmapStretched(&dc, picture, 0, 0, client.Width(), client.Height());
                platform::gdi::DeleteObject(picture);
            }
        }
        // The close box: a flat cross in the top right corner.
        m_closeBox = CRect(client.right - kCloseBox, 0, client.right, kCloseBox);
        const look::PointF a[2] = {{m_closeBox.left + 5.0, 5.0}, {m_closeBox.right - 5.0, kCloseBox - 5.0}};
        const look::PointF b[2] = {{m_closeBox.right - 5.0, 5.0}, {m_closeBox.left + 5.0, kCloseBox - 5.0}};
        look::Polyline(dc, a, 2, look::kSecondaryTextOnPanel);
        look::Polyline(dc, b, 2, look::kSecondaryTextOnPanel);
        CRect text(client.left + 2, client.top + 2, client.right - 17, client.bottom - 2);
        m_renderer.SetFont(look::BodyFont());
        dc.SetTextColor(m_textColor);
        m_renderer.Draw(&dc, GetWindowText(m_hWnd), &text, 0);
    }
    EndPaint(m_hWnd, &ps);
}

void CSkinHtml::OnLButtonUp(CPoint point) {
    if (m_closeBox.PtInRect(point)) {
        ShowWindow(m_hWnd, SW_HIDE);
        if (m_owner != nullptr) m_owner->OnSkinHtmlClose(this);
        return;
    }
    std::string target;
    if (m_renderer.HitTestLink(point, &target) && m_owner != nullptr) m_owner->OnSkinHtmlLink(this, target);
}

bool CSkinHtml::OnSetCursor() {
    POINT cursor{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(m_hWnd, &cursor)) return false;
    std::string target;
    if (!m_closeBox.PtInRect(cursor) && !m_renderer.HitTestLink(CPoint(cursor.x, cursor.y), &target)) return false;
    SetCursor(LoadCursor(Cursor::Hand));
    return true;
}

LRESULT CSkinHtml::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(CPoint(GetXLParam(lParam), GetYLParam(lParam)));
            break;
        case WM_SETCURSOR:
            if (OnSetCursor()) return 1;
            break;
        case WM_SETTEXT:
            // The panel's text is its window's: the drawing reads it from there.
            SetWindowText(m_hWnd, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
            InvalidateRect(m_hWnd, nullptr, 1);
            return 1;
        default:
            break;
    }
    return CCustomCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

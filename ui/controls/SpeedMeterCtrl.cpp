#include "ui/controls/SpeedMeterCtrl.h"

#include <algorithm>
#include <cmath>

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {
constexpr COLORREF kFace = kButtonFaceColour;
constexpr COLORREF kOutline = platform::gdi::RGB(255, 0, 255);
}  // namespace

CSpeedMeterCtrl::CSpeedMeterCtrl() : CCustomCtrl(kClassName) {}

CSpeedMeterCtrl::~CSpeedMeterCtrl() { DeleteDial(); }

void CSpeedMeterCtrl::DeleteDial() {
    if (m_bitmap != nullptr) platform::gdi::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

bool CSpeedMeterCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    (void)id;
    return CreateCustomWindow(0, style, rect, parent);
}

bool CSpeedMeterCtrl::SetImage(uint32_t resourceId, const char* resourceType) {
    DeleteDial();
    return m_image.LoadFromResource(resourceId, resourceType);
}

bool CSpeedMeterCtrl::SetImage(HBITMAP picture) {
    DeleteDial();
    return m_image.LoadFromHBitmap(picture);
}

void CSpeedMeterCtrl::SetRange(double minimum, double maximum) {
    m_minValue = minimum;
    m_maxValue = maximum;
}

void CSpeedMeterCtrl::SetAnimation(int intervalMs, int durationMs) {
    m_animationInterval = intervalMs;
    m_animationDuration = durationMs == 0 ? 0 : std::max(durationMs, intervalMs);
}

void CSpeedMeterCtrl::SetCenter(double x, double y) {
    m_centerX = x;
    m_centerY = y;
}

void CSpeedMeterCtrl::SetNeedle(double length, double start) {
    m_needleLength = length;
    m_needleStart = start;
}

void CSpeedMeterCtrl::SetNeedleWidth(double factor) { m_needleWidth = factor; }

void CSpeedMeterCtrl::SetTextBox(double left, double top, double right, double bottom, bool outline) {
    m_textBoxLeft = left;
    m_textBoxTop = top;
    m_textBoxRight = right;
    m_textBoxBottom = bottom;
    m_outlineTextBox = outline;
    m_textRect = RECT{};
}

void CSpeedMeterCtrl::SetTextRect(const RECT& rect, bool outline) {
    m_textRect = rect;
    m_outlineTextBox = outline;
}

void CSpeedMeterCtrl::SetValue(double value) {
    value = std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    if (value == m_value) return;
    if (m_animationDuration == 0 || m_animationInterval <= 0 || m_hWnd == nullptr) {
        m_value = value;
    } else {
        m_targetValue = value;
        m_step = (value - m_value) / (m_animationDuration / m_animationInterval);
        m_value += m_step;
        m_animating = SetTimer(kAnimationTimer, static_cast<UINT>(m_animationInterval)) != 0;
        if (!m_animating) m_value = value;
    }
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSpeedMeterCtrl::SetText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    if (m_hWnd == nullptr) return;
    const bool empty = m_textRect.right <= m_textRect.left || m_textRect.bottom <= m_textRect.top;
    InvalidateRect(m_hWnd, empty ? nullptr : &m_textRect, 1);
}

void CSpeedMeterCtrl::SetFont(platform::gdi::CFont* font) {
    platform::gdi::LOGFONT logFont;
    if (font == nullptr || !font->GetLogFont(&logFont)) return;
    auto copy = std::make_unique<platform::gdi::CFont>();
    if (copy->CreateFontIndirect(&logFont)) m_font = std::move(copy);
}

void CSpeedMeterCtrl::OnAnimationTimer() {
    if (!IsWindowVisible(m_hWnd)) return;
    if (std::fabs(m_step) > std::fabs(m_targetValue - m_value)) {
        KillTimer(kAnimationTimer);
        m_animating = false;
        m_value = m_targetValue;
    } else {
        m_value += m_step;
    }
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CSpeedMeterCtrl::RenderDial(const RECT& client) {
    m_imageRect = client;
    if (!m_image.IsLoaded()) return;
    m_image.SetBkColor(kFace);
    const int x = client.left, y = client.top, cx = client.right - client.left, cy = client.bottom - client.top;
    CRect placed;
    const int placeOnly = CGdiImage::kKeepAspect | CGdiImage::kPlaceOnly | CGdiImage::kCentreX | CGdiImage::kCentreY;
    m_image.DrawEx(nullptr, nullptr, &x, &y, &cx, &cy, &placed, &placeOnly);
    m_imageRect = placed;
    m_image.DrawToBitmap(m_bitmap, x, y, cx, cy, CGdiImage::kKeepAspect | CGdiImage::kCentreX | CGdiImage::kCentreY);
    m_image.Release();
}

void CSpeedMeterCtrl::NeedleEnds(POINT* base, POINT* tip) const {
    const int iw = m_imageRect.right - m_imageRect.left, ih = m_imageRect.bottom - m_imageRect.top;
    const POINT pivot{m_imageRect.left + static_cast<int>(static_cast<int>(iw * m_centerX)),
                      m_imageRect.top + static_cast<int>(static_cast<int>(ih * m_centerY))};
    const int m = std::min(m_clientRect.right - m_clientRect.left, m_clientRect.bottom - m_clientRect.top);
    const double length = (m / 2) * m_needleLength, start = (m / 2) * m_needleStart;
    const double span = m_maxValue - m_minValue;
    const double degrees = (span != 0.0 ? (m_value - m_minValue) * 270.0 / span : 0.0) - 225.0;
    const double angle = degrees * 2.0 * M_PI / 360.0;
    *tip = POINT{pivot.x + static_cast<int>(std::cos(angle) * length),
                 pivot.y + static_cast<int>(std::sin(angle) * length)};
    *base =
        POINT{pivot.x + static_cast<int>(std::cos(angle) * start), pivot.y + static_cast<int>(std::sin(angle) * start)};
}

POINT CSpeedMeterCtrl::GetNeedleTip() const {
    POINT base, tip;
    NeedleEnds(&base, &tip);
    return tip;
}

POINT CSpeedMeterCtrl::GetPivot() const {
    const int iw = m_imageRect.right - m_imageRect.left, ih = m_imageRect.bottom - m_imageRect.top;
    return POINT{m_imageRect.left + static_cast<int>(iw * m_centerX),
                 m_imageRect.top + static_cast<int>(ih * m_centerY)};
}

void CSpeedMeterCtrl::DrawNeedle(CDC& dc) {
    POINT base, tip;
    NeedleEnds(&base, &tip);
    const int m = std::min(m_clientRect.right - m_clientRect.left, m_clientRect.bottom - m_clientRect.top);
    const int width = std::max(1, static_cast<int>((m / 30) * m_needleWidth));
    platform::gdi::CPen pen(platform::gdi::PS_SOLID, width, kNeedleColour);
    platform::gdi::CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(base.x, base.y);
    dc.LineTo(tip.x, tip.y);
    dc.SelectObject(old);
}

void CSpeedMeterCtrl::Draw(CDC& dc, const RECT& client) {
    m_clientRect = client;
    dc.FillSolidRect(client, kFace);
    if (m_bitmap == nullptr) RenderDial(client);
    if (m_bitmap != nullptr) {
        CDC source;
        source.CreateCompatibleDC(&dc);
        HBITMAP old = source.SelectObject(m_bitmap);
        dc.BitBlt(0, 0, client.right - client.left, client.bottom - client.top, &source, 0, 0, platform::gdi::SRCCOPY);
        source.SelectObject(old);
    }
    dc.SetBkMode(platform::gdi::TRANSPARENT);
    if (m_textRect.right <= m_textRect.left || m_textRect.bottom <= m_textRect.top) {
        const int iw = m_imageRect.right - m_imageRect.left, ih = m_imageRect.bottom - m_imageRect.top;
        m_textRect = RECT{static_cast<int>(iw * m_textBoxLeft), static_cast<int>(ih * m_textBoxTop),
                          static_cast<int>(iw * m_textBoxRight), static_cast<int>(ih * m_textBoxBottom)};
        m_textRect = RECT{m_textRect.left + m_imageRect.left, m_textRect.top + m_imageRect.top,
                          m_textRect.right + m_imageRect.left, m_textRect.bottom + m_imageRect.top};
    }
    if (m_outlineTextBox) dc.FillSolidRect(m_textRect, kOutline);
    platform::gdi::CFont* oldFont = dc.SelectObject(m_font ? m_font.get() : look::BodyFont());
    dc.SetTextColor(look::kText);
    RECT text = m_textRect;
    dc.DrawText(m_text, &text, platform::gdi::DT_SINGLELINE | platform::gdi::DT_CENTER | platform::gdi::DT_VCENTER);
    dc.SelectObject(oldFont);
    DrawNeedle(dc);
}

void CSpeedMeterCtrl::Paint() {
    PaintBuffered([this](CDC& dc, const RECT& client) { Draw(dc, client); });
}

LRESULT CSpeedMeterCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_TIMER:
            if (wParam == kAnimationTimer) OnAnimationTimer();
            break;
        case WM_DESTROY: {
            const LRESULT result = CCustomCtrl::WindowProc(message, wParam, lParam);
            DeleteDial();
            return result;
        }
        default:
            break;
    }
    return CCustomCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls

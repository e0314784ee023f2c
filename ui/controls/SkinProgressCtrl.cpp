#include "ui/controls/SkinProgressCtrl.h"

#include <cmath>

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

COLORREF BlendColor(COLORREF a, COLORREF b, int steps, int index) {
    if (steps <= 0) return b;
    auto channel = [&](unsigned ca, unsigned cb) {
        return static_cast<unsigned>(static_cast<int>(cb) +
                                     (index + 1) * (static_cast<int>(ca) - static_cast<int>(cb)) / steps);
    };
    return platform::gdi::RGB(channel(platform::gdi::GetRValue(a), platform::gdi::GetRValue(b)),
                              channel(platform::gdi::GetGValue(a), platform::gdi::GetGValue(b)),
                              channel(platform::gdi::GetBValue(a), platform::gdi::GetBValue(b)));
}

void DrawGradientBands(CDC& dc, const RECT& rect, const RECT* clip, const COLORREF* colours, int count, bool vertical,
                       bool reversed) {
    if (count < 1) return;
    if (clip != nullptr) dc.IntersectClipRect(clip->left, clip->top, clip->right, clip->bottom);
    if (count == 1) {
        dc.FillSolidRect(rect, colours[0]);
    } else {
        const int origin = vertical ? rect.top : rect.left;
        const double band = ((vertical ? rect.bottom - rect.top : rect.right - rect.left)) / double(count - 1);
        int start = origin;
        for (int i = 0; i < count - 1; ++i) {
            const int end = origin + static_cast<int>(band * (i + 1));
            const COLORREF from = reversed ? colours[count - 1 - i] : colours[i];
            const COLORREF to = reversed ? colours[count - 2 - i] : colours[i + 1];
            const RECT part =
                vertical ? RECT{rect.left, start, rect.right, end} : RECT{start, rect.top, end, rect.bottom};
            dc.GradientFill(part, from, to,
                            vertical ? platform::gdi::GRADIENT_FILL_RECT_V : platform::gdi::GRADIENT_FILL_RECT_H);
            start = end;
        }
    }
    if (clip != nullptr) dc.SelectClipRgn(nullptr);
}

CSkinProgressCtrl::CSkinProgressCtrl()
    : CCustomCtrl(kClassName),
      m_bkColor(look::kField),
      m_colors{platform::gdi::RGB(0, 255, 0), platform::gdi::RGB(255, 165, 0), platform::gdi::RGB(255, 0, 0)} {}

CSkinProgressCtrl::~CSkinProgressCtrl() = default;

bool CSkinProgressCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    (void)id;
    if (!CreateCustomWindow(0, style, rect, parent)) return false;
    ComputeScale();
    return true;
}

void CSkinProgressCtrl::Invalidate() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinProgressCtrl::ComputeScale() {
    if (m_hWnd != nullptr) GetClientRect(m_hWnd, &m_clientRect);
    const int length = IsVertical() ? m_clientRect.bottom - m_clientRect.top : m_clientRect.right - m_clientRect.left;
    // An empty range shows an empty bar instead of dividing by zero.
    const double span = m_maximum - m_minimum;
    m_scale = span != 0.0 ? length / span : 0.0;
}

void CSkinProgressCtrl::SetRange(double minimum, double maximum, double threshold) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_threshold = threshold;
    ComputeScale();
}

void CSkinProgressCtrl::SetPos(double value) {
    const double target = (value - m_minimum) * m_scale;
    if (m_shownLevel < target) {
        if (m_decaying) KillTimer(kDecayTimer);
        m_decaying = false;
        m_shownLevel = target;
        Invalidate();
        return;
    }
    m_decayStep = (m_shownLevel - target) / kDecaySteps;
    m_decayTicks = 0;
    m_decaying = true;
    SetTimer(kDecayTimer, kDecayPeriod);
}

void CSkinProgressCtrl::OnDecayTick() {
    m_shownLevel -= m_decayStep;
    Invalidate();
    if (++m_decayTicks >= kDecaySteps) {
        KillTimer(kDecayTimer);
        m_decaying = false;
    }
}

void CSkinProgressCtrl::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    Invalidate();
}

void CSkinProgressCtrl::SetOrientation(int orientation) {
    m_orientation = orientation;
    ComputeScale();
    Invalidate();
}

void CSkinProgressCtrl::SetColors() {
    m_colorCount = 1;
    m_colors[0] = look::kBorder;
}

void CSkinProgressCtrl::SetColors(COLORREF first) {
    m_colorCount = 1;
    m_colors[0] = first;
}

void CSkinProgressCtrl::SetColors(COLORREF first, COLORREF second) {
    SetColors(first);
    m_colors[1] = second;
    m_colorCount = 2;
}

void CSkinProgressCtrl::SetColors(COLORREF first, COLORREF second, COLORREF third) {
    SetColors(first, second);
    m_colors[2] = third;
    m_colorCount = 3;
}

RECT CSkinProgressCtrl::Segment(const RECT& client, int from, int to) const {
    switch (m_orientation) {
        case kRightToLeft:
            return RECT{client.right - to, client.top, client.right - from, client.bottom};
        case kTopToBottom:
            return RECT{client.left, client.top + from, client.right, client.top + to};
        case kBottomToTop:
            return RECT{client.left, client.bottom - to, client.right, client.bottom - from};
        default:
            return RECT{client.left + from, client.top, client.left + to, client.bottom};
    }
}

void CSkinProgressCtrl::Draw(CDC& dc, const RECT& client) {
    RECT now;
    GetClientRect(m_hWnd, &now);
    if (platform::gdi::CRect(now) != platform::gdi::CRect(m_clientRect)) ComputeScale();
    const int length = IsVertical() ? client.bottom - client.top : client.right - client.left;
    const int t = static_cast<int>((m_threshold - m_minimum) * m_scale);
    const int v = static_cast<int>(m_shownLevel);
    if (t > v) {
        dc.FillSolidRect(Segment(client, 0, v), m_colors[0]);
        dc.FillSolidRect(Segment(client, v, length), m_bkColor);
        return;
    }
    dc.FillSolidRect(Segment(client, 0, t), m_colors[0]);
    const RECT stretch = Segment(client, t, length);
    const RECT shown = Segment(client, t, v);
    DrawGradientBands(dc, stretch, &shown, m_colors.data(), m_colorCount, IsVertical(), IsReversed());
    dc.FillSolidRect(Segment(client, v, length), m_bkColor);
}

void CSkinProgressCtrl::Paint() {
    PaintBuffered([this](CDC& dc, const RECT& client) { Draw(dc, client); });
}

LRESULT CSkinProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_TIMER:
            if (wParam == kDecayTimer) {
                OnDecayTick();
                return 0;
            }
            break;
        default:
            break;
    }
    return CCustomCtrl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- slider

CSkinSliderCtrl::CSkinSliderCtrl() : m_bkColor(look::kField) {}

void CSkinSliderCtrl::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinSliderCtrl::SetOrientation(int orientation) {
    m_orientation = orientation;
    SetStyleBits(TBS_VERT, orientation == 3 || orientation == 4);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CSkinSliderCtrl::Paint(CDC& dc, const RECT& client) {
    // The trackbar draws over what its parent gives it; that colour becomes
    // the skin's.
    CTrackbar::Paint(dc, client);
    const COLORREF parent = Background(WM_CTLCOLORSTATIC);
    if (parent == m_bkColor) return;
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            if (dc.GetPixel(x, y) == parent) dc.SetPixel(x, y, m_bkColor);
}

}  // namespace ui::controls

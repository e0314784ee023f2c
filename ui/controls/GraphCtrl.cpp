#include "ui/controls/GraphCtrl.h"

#include <algorithm>
#include <cmath>

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {

constexpr COLORREF kPointColour = platform::gdi::RGB(180, 0, 0);

void Edge(CDC& dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    dc.FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    dc.FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    dc.FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    dc.FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

void DrawRaisedEdge(CDC& dc, RECT* rect) {
    Edge(dc, *rect, look::kField, look::kMarkOutline);
    const RECT inner{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
    Edge(dc, inner, look::kWindowBackground, look::kBorder);
    *rect = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
}

CGraphCtrl::CGraphCtrl() : CCustomCtrl(kClassName) {}

bool CGraphCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    (void)id;
    return CreateCustomWindow(0, style, rect, parent);
}

void CGraphCtrl::Repaint() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CGraphCtrl::SetXRange(double minimum, double maximum) {
    m_xMin = minimum;
    m_xMax = maximum;
    Repaint();
}

void CGraphCtrl::SetYRange(double minimum, double maximum) {
    m_yMin = minimum;
    m_yMax = maximum;
    Repaint();
}

void CGraphCtrl::SetXStep(double step) {
    if (step == m_xStep) return;
    m_xStep = step;
    Repaint();
}

void CGraphCtrl::SetYStep(double step) {
    if (step == m_yStep) return;
    m_yStep = step;
    Repaint();
}

void CGraphCtrl::SetConnect(bool connect) {
    if (connect == m_connect) return;
    m_connect = connect;
    Repaint();
}

void CGraphCtrl::SetPointRadius(int pixels) {
    m_pointRadius = pixels;
    Repaint();
}

void CGraphCtrl::AddPoint(double x, double y, bool redraw) {
    m_points.push_back(TPoint{x, y});
    if (redraw) Repaint();
}

void CGraphCtrl::ClearPoints() {
    m_points.clear();
    Repaint();
}

bool CGraphCtrl::IsPlottable() const {
    return Finite(m_xMin) && Finite(m_xMax) && Finite(m_yMin) && Finite(m_yMax) && m_xMax > m_xMin && m_yMax > m_yMin &&
           m_xStep > 0.0 && m_yStep > 0.0;
}

namespace {

// A plot position as a pixel: one far outside the control stays far outside
// (and a number that is none lands there too) instead of overflowing.
int Pixel(double v) {
    constexpr double kFar = 1 << 22;
    return std::isnan(v) ? static_cast<int>(kFar) : static_cast<int>(std::clamp(v, -kFar, kFar));
}

}  // namespace

int CGraphCtrl::X(double v) const { return Pixel((v - m_xMin) * m_xScale + m_plotRect.left); }

int CGraphCtrl::Y(double v) const { return Pixel((m_yMax - v) * m_yScale + m_plotRect.top); }

void CGraphCtrl::DrawAxes(CDC& dc) {
    if (IsPlottable()) {
        dc.MoveTo(X(m_xMin), Y(0));
        dc.LineTo(X(m_xMax), Y(0));
        dc.MoveTo(X(0), Y(m_yMin));
        dc.LineTo(X(0), Y(m_yMax));
        return;
    }
    // Without a usable scale the axes cross in the middle of the plot.
    const int cx = (m_plotRect.left + m_plotRect.right) / 2, cy = (m_plotRect.top + m_plotRect.bottom) / 2;
    dc.MoveTo(m_plotRect.left, cy);
    dc.LineTo(m_plotRect.right, cy);
    dc.MoveTo(cx, m_plotRect.bottom);
    dc.LineTo(cx, m_plotRect.top);
}

void CGraphCtrl::DrawTicks(CDC& dc) {
    auto yTick = [&](double v) {
        dc.MoveTo(X(0) - 1, Y(v));
        dc.LineTo(X(0) + 2, Y(v));
    };
    auto xTick = [&](double v) {
        dc.MoveTo(X(v), Y(0) - 1);
        dc.LineTo(X(v), Y(0) + 2);
    };
    int n = 0;
    for (double v = 0; v < m_yMax && n < kMaxTicks; v += m_yStep, ++n) yTick(v);
    n = 0;
    for (double v = 0; v > m_yMin && n < kMaxTicks; v -= m_yStep, ++n) yTick(v);
    n = 0;
    for (double v = 0; v < m_xMax && n < kMaxTicks; v += m_xStep, ++n) xTick(v);
    n = 0;
    for (double v = 0; v > m_xMin && n < kMaxTicks; v -= m_xStep, ++n) xTick(v);
}

void CGraphCtrl::DrawPoints(CDC& dc) {
    platform::gdi::CPen pen(platform::gdi::PS_SOLID, 1, kPointColour);
    platform::gdi::CBrush brush(kPointColour);
    platform::gdi::CPen* oldPen = dc.SelectObject(&pen);
    platform::gdi::CBrush* oldBrush = dc.SelectObject(&brush);
    const int r = m_pointRadius;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const int px = X(m_points[i].x), py = Y(m_points[i].y);
        // Only dots that can show (the control is the plot and its margin).
        const RECT dot{px - r, py - r, px + r, py + r};
        const RECT control{m_plotRect.left - 10, m_plotRect.top - 10, m_plotRect.right + 10, m_plotRect.bottom + 10};
        platform::gdi::CRect seen;
        if (r > 0 && seen.IntersectRect(dot, control)) dc.Ellipse(dot.left, dot.top, dot.right, dot.bottom);
        if (m_connect && i > 0) {
            dc.MoveTo(px, py);
            dc.LineTo(X(m_points[i - 1].x), Y(m_points[i - 1].y));
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CGraphCtrl::Draw(CDC& dc, RECT client) {
    DrawRaisedEdge(dc, &client);
    if (!IsWindowEnabled(m_hWnd)) {
        dc.FillSolidRect(client, look::kBorder);
        return;
    }
    dc.FillSolidRect(client, platform::gdi::RGB(255, 255, 255));
    m_plotRect = RECT{client.left + 10, client.top + 10, client.right - 10, client.bottom - 10};
    const bool plottable = IsPlottable();
    m_xScale = plottable ? (m_plotRect.right - m_plotRect.left) / (m_xMax - m_xMin) : 0.0;
    m_yScale = plottable ? (m_plotRect.bottom - m_plotRect.top) / (m_yMax - m_yMin) : 0.0;
    DrawAxes(dc);
    if (!plottable) return;
    DrawTicks(dc);
    DrawPoints(dc);
}

void CGraphCtrl::Paint() {
    PaintBuffered([this](CDC& dc, const RECT& client) { Draw(dc, client); });
}

LRESULT CGraphCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            return CCustomCtrl::WindowProc(message, wParam, lParam);
    }
}

}  // namespace ui::controls

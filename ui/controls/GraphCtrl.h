#pragma once
// A plot of points in fixed value ranges ("TAVGraphCtrl"): two axes
// through the origin with tick marks, the points as dots, optionally
// joined by lines. An empty range or a tick step of 0 or less leaves the
// plot with its axes only.
#include <vector>

#include "ui/controls/CustomCtrl.h"

namespace ui::controls {

class CGraphCtrl : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "TAVGraphCtrl";
    // Tick marks beyond this many on an axis are not drawn (a step far
    // smaller than the range).
    static constexpr int kMaxTicks = 4096;

    struct TPoint {
        double x = 0.0;
        double y = 0.0;
    };

    CGraphCtrl();

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    void SetXRange(double minimum, double maximum);
    void SetYRange(double minimum, double maximum);
    void SetXStep(double step);
    void SetYStep(double step);
    void SetConnect(bool connect);
    void SetPointRadius(int pixels);
    void AddPoint(double x, double y, bool redraw);
    void ClearPoints();

    const std::vector<TPoint>& GetPoints() const { return m_points; }
    // Whether the ranges and steps can be plotted (else the axes only).
    bool IsPlottable() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Repaint();
    void Paint();
    void Draw(platform::gdi::CDC& dc, platform::gdi::RECT client);
    void DrawAxes(platform::gdi::CDC& dc);
    void DrawTicks(platform::gdi::CDC& dc);
    void DrawPoints(platform::gdi::CDC& dc);
    int X(double v) const;
    int Y(double v) const;

    double m_xMin = -10.0;
    double m_xMax = 10.0;
    double m_yMin = -10.0;
    double m_yMax = 10.0;
    double m_xStep = 1.0;
    double m_yStep = 1.0;
    bool m_connect = false;
    int m_pointRadius = 3;
    platform::gdi::RECT m_plotRect{};
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    std::vector<TPoint> m_points;
};

// A raised two-pixel edge round `rect`, which is then the inside.
void DrawRaisedEdge(platform::gdi::CDC& dc, platform::gdi::RECT* rect);

}  // namespace ui::controls

#pragma once
// The level meter of the skins ("TavSkinProgressCtrl"): fills from one edge
// in one of four orientations, in the first colour up to a threshold and
// with a gradient above it; a rising level shows at once, a falling one
// sinks in ten steps of 10 ms. And the slider of the skins, whose trackbar
// stands on the skin's background colour.
#include <array>

#include "platform/win/controls/Trackbar.h"
#include "ui/controls/CustomCtrl.h"

namespace ui::controls {

class CSkinProgressCtrl : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "TavSkinProgressCtrl";
    static constexpr platform::win::UINT_PTR kDecayTimer = 2;
    static constexpr platform::win::UINT kDecayPeriod = 10;
    static constexpr int kDecaySteps = 10;
    enum Orientation { kLeftToRight = 1, kRightToLeft = 2, kTopToBottom = 3, kBottomToTop = 4 };

    CSkinProgressCtrl();
    ~CSkinProgressCtrl() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    void SetRange(double minimum, double maximum, double threshold);
    void SetPos(double value);
    void SetBkColor(platform::gdi::COLORREF colour);
    void SetOrientation(int orientation);
    void SetColors();
    void SetColors(platform::gdi::COLORREF first);
    void SetColors(platform::gdi::COLORREF first, platform::gdi::COLORREF second);
    void SetColors(platform::gdi::COLORREF first, platform::gdi::COLORREF second, platform::gdi::COLORREF third);

    // The level shown now, in pixels from the origin edge.
    double GetShownLevel() const { return m_shownLevel; }
    double GetScale() const { return m_scale; }
    bool IsDecaying() const { return m_decaying; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool IsVertical() const { return m_orientation == kTopToBottom || m_orientation == kBottomToTop; }
    bool IsReversed() const { return m_orientation == kRightToLeft || m_orientation == kBottomToTop; }
    void ComputeScale();
    void OnDecayTick();
    void Paint();
    void Draw(platform::gdi::CDC& dc, const platform::gdi::RECT& client);
    // The part of the bar from `from` to `to` pixels along its axis.
    platform::gdi::RECT Segment(const platform::gdi::RECT& client, int from, int to) const;
    void Invalidate();

    platform::gdi::RECT m_clientRect;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_threshold = 60.0;
    double m_shownLevel = 0.0;
    double m_scale = 0.0;
    double m_decayStep = 0.0;
    int m_decayTicks = 0;
    bool m_decaying = false;
    platform::gdi::COLORREF m_bkColor;
    int m_colorCount = 3;
    std::array<platform::gdi::COLORREF, 3> m_colors;
    int m_orientation = kLeftToRight;
};

// Fills `rect` with bands of gradients through `count` colours (one colour:
// a plain fill), laid along its width or (vertical) height; reversed runs
// from the last colour to the first. Only the part inside `clip` (when
// given) is painted.
void DrawGradientBands(platform::gdi::CDC& dc, const platform::gdi::RECT& rect, const platform::gdi::RECT* clip,
                       const platform::gdi::COLORREF* colours, int count, bool vertical, bool reversed);
// Step `index` of `steps` from colour b towards colour a.
platform::gdi::COLORREF BlendColor(platform::gdi::COLORREF a, platform::gdi::COLORREF b, int steps, int index);

class CSkinSliderCtrl : public platform::win::CTrackbar {
public:
    CSkinSliderCtrl();
    void SetBkColor(platform::gdi::COLORREF colour);
    // Horizontal ("LR", "RL") or vertical ("TB", "BT").
    void SetOrientation(int orientation);

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    platform::gdi::COLORREF m_bkColor;
    int m_orientation = 1;
};

}  // namespace ui::controls

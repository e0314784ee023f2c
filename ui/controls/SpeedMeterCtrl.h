#pragma once
// A round gauge ("TavSpeedMeter"): a dial picture with a needle that
// sweeps 270 degrees clockwise from the lower left over the range, and a
// line of text in a box of the dial. A new value is reached in animation
// steps of a timer.
#include <memory>
#include <string>

#include "ui/controls/CustomCtrl.h"
#include "ui/skin/GdiImage.h"

namespace ui::controls {

class CSpeedMeterCtrl : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "TavSpeedMeter";
    static constexpr platform::win::UINT_PTR kAnimationTimer = 1;
    static constexpr platform::gdi::COLORREF kNeedleColour = platform::gdi::RGB(176, 12, 19);

    CSpeedMeterCtrl();
    ~CSpeedMeterCtrl() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    // The dial from the program's resources (or a picture of the caller's).
    bool SetImage(uint32_t resourceId, const char* resourceType);
    bool SetImage(platform::gdi::HBITMAP picture);
    void SetRange(double minimum, double maximum);
    void SetAnimation(int intervalMs, int durationMs);
    void SetCenter(double x, double y);
    void SetNeedle(double length, double start);
    void SetNeedleWidth(double factor);
    void SetTextBox(double left, double top, double right, double bottom, bool outline);
    void SetTextRect(const platform::gdi::RECT& rect, bool outline);
    void SetValue(double value);
    void SetText(const std::string& text);
    void SetFont(platform::gdi::CFont* font);

    double GetValue() const { return m_value; }
    bool IsAnimating() const { return m_animating; }
    // Where the needle's tip and base are for the value shown now (client
    // coordinates; valid once painted).
    platform::gdi::POINT GetNeedleTip() const;
    platform::gdi::POINT GetPivot() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void OnAnimationTimer();
    void Paint();
    void Draw(platform::gdi::CDC& dc, const platform::gdi::RECT& client);
    void RenderDial(const platform::gdi::RECT& client);
    void DrawNeedle(platform::gdi::CDC& dc);
    void NeedleEnds(platform::gdi::POINT* base, platform::gdi::POINT* tip) const;
    void DeleteDial();

    std::unique_ptr<platform::gdi::CFont> m_font;
    platform::gdi::HBITMAP m_bitmap = nullptr;
    CGdiImage m_image;
    platform::gdi::RECT m_imageRect{};
    platform::gdi::RECT m_clientRect{};
    double m_textBoxLeft = 0.0;
    double m_textBoxTop = 0.0;
    double m_textBoxRight = 0.0;
    double m_textBoxBottom = 0.0;
    int m_animationInterval = 20;
    int m_animationDuration = 100;
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    double m_value = 0.0;
    double m_centerX = 0.5;
    double m_centerY = 0.5;
    double m_needleLength = 0.8;
    double m_needleStart = 0.0;
    double m_needleWidth = 1.0;
    double m_targetValue = 0.0;
    double m_step = 0.0;
    bool m_animating = false;
    bool m_outlineTextBox = false;
    platform::gdi::RECT m_textRect{};
    std::string m_text;
};

}  // namespace ui::controls

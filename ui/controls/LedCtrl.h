#pragma once
// A coloured lamp in one of four styles (ball, flat, bezel, bezel with
// ball) with an optional caption under it. Its colour is set for good or
// flashed for a while before it falls back; a flash asked for on another
// thread is posted to the control's own thread.
#include <string>

#include "platform/win/controls/Static.h"

namespace ui::controls {

class CLedCtrl : public platform::win::CStatic {
public:
    static constexpr platform::win::UINT_PTR kFlashTimer = 1;
    enum Shape { kBall = 0, kFlat = 1, kBezel = 2, kBezelBall = 3 };

    CLedCtrl();

    // Takes the place of the parent's control `id` (its window rectangle in
    // the parent's client area); the calling thread owns the lamp.
    bool Create(platform::win::DWORD style, platform::win::HWND parent, int id);
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);

    void SetColour(platform::gdi::COLORREF colour);
    void Flash(platform::gdi::COLORREF colour, platform::win::UINT duration);
    void FlashBright(platform::win::UINT duration);
    void SetShape(int shape);
    void SetShadow(bool shadow);
    void SetText(const std::string& text) override;
    platform::gdi::COLORREF GetColour() const { return m_colour; }
    bool IsFlashing() const { return m_flashing; }
    const platform::gdi::RECT& GetLedRect() const { return m_ledRect; }

    // Brightness and contrast in percent; contrast 100 adds the brightness
    // offset to every channel.
    static platform::gdi::COLORREF AdjustColour(platform::gdi::COLORREF colour, int brightness, int contrast);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void ShowFlash(platform::gdi::COLORREF colour, platform::win::UINT duration);
    void RepaintLed();
    void DrawLamp(platform::gdi::CDC& dc, const platform::gdi::RECT& lamp);
    void DrawBall(platform::gdi::CDC& dc, const platform::gdi::RECT& box);
    void DrawFlat(platform::gdi::CDC& dc, const platform::gdi::RECT& lamp);
    void DrawBezel(platform::gdi::CDC& dc, const platform::gdi::RECT& lamp, bool ball);

    platform::gdi::COLORREF m_colour = 0;
    platform::gdi::COLORREF m_baseColour = 0;
    platform::gdi::COLORREF m_brightColour = 0;
    int m_shape = kBall;
    bool m_shadow = true;
    bool m_flashing = false;
    platform::gdi::RECT m_ledRect{};
    platform::win::DWORD m_ownerThread;
};

}  // namespace ui::controls

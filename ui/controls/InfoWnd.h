#pragma once
// A small top-most popup with a hint (mini-HTML) next to a control, a
// window or a point: after a delay it slides open downwards in ten steps;
// it closes when the mouse leaves it and its owner, or on a click outside a
// link, and fades out while closing. In its auto-show mode it opens by
// itself when the mouse rests on its owner.
//
// And the fade-out: a see-through window laid over one that is being
// hidden, showing it as it was, whose opacity runs down to zero in steps of
// 5, deleting itself at the end.
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"

namespace ui::controls {

class CHtmlDraw;

class CInfoWnd : public platform::win::CWindow {
public:
    // Text wraps at this width.
    static constexpr int kTextWidth = 250;
    static constexpr int kBorder = 1;  // the frame, one pixel
    // Room between the frame and the text (inside the 250 pixels).
    static constexpr int kPadding = 6;
    static constexpr int kSlideSteps = 10;
    static constexpr platform::win::UINT kSlidePeriod = 25;
    static constexpr platform::win::UINT kLeaveCheckPeriod = 100;
    static constexpr int kMinimumHoverDelay = 100;
    static constexpr platform::win::UINT kFadeDuration = 500;
    enum Timer : platform::win::UINT_PTR {
        kLeaveCheck = 1,
        kDelayedShow = 2,
        kSlideStep = 3,
        kHoverPoll = 10,
        kHoverRest = 11,
        kHoverWatch = 12,
    };

    CInfoWnd();
    ~CInfoWnd() override;

    bool Create(platform::win::HWND owner);
    bool CreateAutoShow(platform::win::HWND owner, int delay, const std::string& text);
    void SetShowAlways(bool always) { m_showAlways = always; }
    void ShowAtDlgItem(int controlId, int delay, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void ShowAtWindow(platform::win::HWND window, int delay, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void ShowAt(platform::gdi::POINT point, int delay, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void ShowText(platform::gdi::POINT position, int delay, const std::string& text);
    void Show();
    void Hide();

    bool IsVisible() const;
    const std::string& GetText() const { return m_text; }
    int GetHoverDelay() const { return m_hoverDelay; }
    int GetFinalWidth() const { return m_finalWidth; }
    int GetFinalHeight() const { return m_finalHeight; }
    int GetSlideStep() const { return m_slideStep; }
    platform::win::HWND GetOwner() const { return m_owner; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool CreatePopup(platform::win::HWND owner);
    void ShowFormatted(platform::gdi::POINT position, int delay, const char* format, va_list args);
    void SetHeight(int height);
    static platform::gdi::POINT PlaceOnScreen(platform::gdi::POINT position, int width, int height);
    void OnTimer(platform::win::UINT_PTR id);
    void OnSlideStep();
    void OnHoverPoll();
    void OnHoverRest();
    void OnHoverWatch();
    void Paint();
    // Which of ours the pointer is over: the popup, the owner, or neither.
    enum class Under { Popup, Owner, Other };
    Under WindowUnderCursor(platform::gdi::POINT* cursor = nullptr) const;

    platform::gdi::COLORREF m_bkColor;
    platform::win::HWND m_owner = nullptr;
    std::unique_ptr<CHtmlDraw> m_renderer;
    std::string m_text;
    platform::gdi::POINT m_position;
    bool m_showAlways = false;
    int m_slideStep = 0;
    double m_stepHeight = 0.0;
    int m_finalHeight = 0;
    int m_finalWidth = 0;
    int m_hoverDelay = kMinimumHoverDelay;
};

class CFaderWnd : public platform::win::CWindow {
public:
    static constexpr platform::win::UINT_PTR kFadeTimer = 1;
    static constexpr int kAlphaStep = 5;

    // Starts fading `window` out over `duration` ms from `startAlpha` (at
    // least 5; less is taken as 5). Made with new; deletes itself when done.
    CFaderWnd(platform::win::HWND window, platform::win::UINT duration, uint8_t startAlpha);
    ~CFaderWnd() override;

    int GetAlpha() const { return m_alpha; }
    platform::win::UINT GetInterval() const { return m_interval; }
    // The faders fading now on this thread, oldest first (for tests).
    static std::vector<CFaderWnd*> Live();
    // Faders fading now (for tests).
    static int LiveCount();
    // Ends this thread's fades at once (their windows' owner goes away).
    static void EndAll();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void PostNcDestroy() override;

private:
    platform::gdi::HBITMAP m_look = nullptr;  // the faded window as it was
    int m_alpha = 255;
    platform::win::UINT m_interval = 0;
};

}  // namespace ui::controls

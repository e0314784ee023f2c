#pragma once
// A speech balloon: a rounded popup whose tail points at a place on the
// screen, with an optional icon, a bold title, an optional close button and
// a mini-HTML text. It fades in, closes on a click, a key, a mouse movement
// or a time-out (as its options say) and fades out. LaunchBalloon makes one
// that owns and deletes itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"

namespace ui::controls {

class CHtmlDraw;

class CBalloonHelp : public platform::win::CWindow {
public:
    // Options (combined by OR).
    static constexpr unsigned kCloseOnLButtonUp = 0x001;
    static constexpr unsigned kCloseOnRButtonUp = 0x002;
    static constexpr unsigned kCloseOnMouseMove = 0x004;
    static constexpr unsigned kCloseOnKeyPress = 0x008;
    static constexpr unsigned kDeleteThisOnClose = 0x010;
    static constexpr unsigned kShowCloseButton = 0x020;
    static constexpr unsigned kShowInnerShadow = 0x040;
    static constexpr unsigned kShowTopMost = 0x080;
    static constexpr unsigned kDisableFadeIn = 0x100;
    static constexpr unsigned kDisableFadeOut = 0x200;
    static constexpr unsigned kDisableFade = 0x300;
    static constexpr unsigned kCloseAndDeleteOnMouseMove = 0x014;

    enum Timer : platform::win::UINT_PTR {
        kFadeInTimer = 3333,
        kFadeOutTimer = 3334,
        kTimeoutTimer = 3335,
        kMouseCheckTimer = 3336,
    };
    static constexpr platform::win::UINT kFadePeriod = 25;
    static constexpr platform::win::UINT kMouseCheckPeriod = 100;
    static constexpr platform::win::UINT kMouseCheckOverClose = 500;
    // The rounded body's corners and the tail's size.
    static constexpr int kCornerDiameter = 24;
    static constexpr int kTailHeight = 20;
    static constexpr int kTailWidth = 20;
    static constexpr int kMargin = 8;
    static constexpr int kCloseSize = 16;

    CBalloonHelp();
    ~CBalloonHelp() override;

    // Makes a self-deleting balloon; its window, or null when it could not
    // be made. `iconName` names one of the program's icons ("info",
    // "warning", "error", "question"); empty for none.
    static platform::win::HWND LaunchBalloon(const std::string& title, const std::string& content,
                                             platform::gdi::POINT anchor, const std::string& iconName, unsigned options,
                                             platform::win::HWND parent, const std::string& url,
                                             platform::win::DWORD timeout, platform::win::UINT notifyMessage);

    // False without a parent, or when the window cannot be made. `icon`
    // (copied) may be null.
    bool Create(const std::string& title, const std::string& content, platform::gdi::POINT anchor, unsigned options,
                platform::win::HWND parent, const std::string& url, platform::win::DWORD timeout,
                platform::gdi::HBITMAP icon = nullptr);

    // Each of these places and shapes the balloon again when it exists.
    void SetTitleFont(std::unique_ptr<platform::gdi::CFont> font);
    void SetContentFont(std::unique_ptr<platform::gdi::CFont> font);
    // A copy of a 32-bit picture (its alpha is the mask); null for none.
    void SetIcon(platform::gdi::HBITMAP icon);
    // A picture whose pixels of `maskColour` are see-through.
    void SetIcon(platform::gdi::HBITMAP icon, platform::gdi::COLORREF maskColour);
    void SetAnchorPoint(platform::gdi::POINT anchor);
    void SetTitle(const std::string& title);
    void SetContent(const std::string& content);

    void SetURL(const std::string& url) { m_url = url; }
    void SetMouseMoveTolerance(int tolerance) { m_tolerance = tolerance; }
    void SetTimeout(platform::win::DWORD timeout);
    void SetBackgroundColor(platform::gdi::COLORREF colour);
    void SetForegroundColor(platform::gdi::COLORREF colour);
    void SetNotifyMessage(platform::win::UINT message) { m_notifyMessage = message; }

    // What the balloon is now (for its owner and tests).
    unsigned GetOptions() const { return m_options; }
    int GetAlpha() const { return m_alpha; }
    // The tail's tip in window coordinates, and the body's header height.
    platform::gdi::POINT GetTailTip() const { return m_tail[2]; }
    int GetHeaderHeight() const { return m_headerHeight; }
    // Where the content starts inside the window.
    platform::gdi::CRect GetContentRect() const { return m_contentRect; }
    platform::gdi::CRect GetCloseRect() const { return m_closeRect; }
    // Balloons that close on a key press now (for tests), and whether the
    // keyboard hook is installed.
    static size_t KeyPressListSize();
    static bool IsKeyboardHookInstalled();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    // Measures the header (icon, close button, title); draws it when `dc`
    // draws (measure false) into `client`.
    virtual platform::gdi::CSize DrawHeader(platform::gdi::CDC* dc, platform::gdi::CRect client, bool draw);
    // Measures the content below `top`; draws it when asked.
    virtual platform::gdi::CSize DrawContent(platform::gdi::CDC* dc, int top, bool draw);
    void PostNcDestroy() override;

private:
    platform::gdi::CSize CalcWindowSize();
    void PositionWindow();
    void Reshape();
    platform::gdi::CRect MonitorRect() const;
    void Paint();
    void PaintOutline(platform::gdi::CDC& dc);
    void OnTimer(platform::win::UINT_PTR id);
    void OnMouseMove(platform::gdi::POINT point);
    void OnLButtonDown(platform::gdi::POINT point);
    void OnLButtonUp(platform::gdi::POINT point);
    void HideBalloon();
    void SetAlpha(int alpha);
    void SetCloseState(unsigned state);
    platform::gdi::CFont* ContentFont();
    platform::gdi::CFont* TitleFont();
    static void OnKeyboardHook(platform::win::UINT message, platform::win::WPARAM key, platform::win::LPARAM lParam);
    void AddToKeyPressList();
    void RemoveFromKeyPressList();

    std::unique_ptr<CHtmlDraw> m_renderer;
    unsigned m_options = 0;
    platform::win::DWORD m_timeout = 0;
    std::string m_title;
    std::string m_content;
    std::string m_url;
    platform::gdi::POINT m_anchor;
    platform::gdi::HBITMAP m_icon = nullptr;
    std::unique_ptr<platform::gdi::CFont> m_titleFont;
    std::unique_ptr<platform::gdi::CFont> m_contentFont;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_fgColor;
    // The outline last set: the tail and the body, as scan-line rectangles.
    std::vector<platform::gdi::RECT> m_shape;
    platform::gdi::POINT m_tail[3];
    int m_bodyTop = 0;
    int m_bodyBottom = 0;
    platform::gdi::CRect m_clientRect;
    platform::gdi::CRect m_contentRect;
    platform::gdi::CRect m_closeRect;
    int m_headerHeight = 0;
    int m_alpha = 255;
    platform::gdi::POINT m_mouseStart;
    unsigned m_closeState = 0;
    int m_tolerance = 3;
    platform::win::UINT m_notifyMessage = 0;
    bool m_closing = false;
};

}  // namespace ui::controls

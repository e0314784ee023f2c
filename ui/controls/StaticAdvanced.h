/*
 * Declares a static control whose look is held in members and changed through setters that return
 * the control, so calls can be chained. The window itself holds the text and the style bits, while
 * colours, font, link and blink state live here. Paint and WindowProc are the points where the
 * window layer calls in.
 */
#pragma once
// A self-drawn static text with a look of its own: text colour, solid or
// gradient background, transparency, font attributes, raised or rotated
// text, blinking, and a link that opens a web or mail address (or tells
// the parent) when clicked.
#include <memory>
#include <string>

#include "platform/win/controls/Static.h"

namespace ui::controls {

class CStaticAdvanced : public platform::win::CStatic {
public:
    // The code field of the WM_NOTIFY header sent to the parent when a link set up with
    // notifyParent is clicked.
    static constexpr platform::win::UINT kLinkClickedCode = 0x8200;
    static constexpr platform::win::UINT_PTR kBlinkTimer = 1;
    // Milliseconds between two changes of phase, so a full blink takes one second.
    static constexpr platform::win::UINT kBlinkPeriod = 500;
    // Upper limit of bands; a control narrower than 300 pixels gets one band per pixel.
    static constexpr int kGradientBands = 300;
    // Extended styles the control keeps for itself.
    static constexpr platform::win::DWORD WS_EX_TRANSPARENT = 0x00000020;
    static constexpr platform::win::DWORD WS_EX_STATICEDGE = 0x00020000;

    enum LinkKind { kNoLink = 0, kWebLink = 1, kMailLink = 2 };
    enum BlinkKind { kNoBlink = 0, kBlinkText = 1, kBlinkBackground = 2 };

    CStaticAdvanced();
    ~CStaticAdvanced() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);

    // endColour counts only when gradient is true; with the defaults the background is the solid
    // colour.
    CStaticAdvanced& SetBackground(platform::gdi::COLORREF colour, platform::gdi::COLORREF endColour = 0,
                                   bool gradient = false);
    CStaticAdvanced& SetTextColor(platform::gdi::COLORREF colour);
    CStaticAdvanced& SetLabelText(const std::string& text, bool leadSpace = false);
    CStaticAdvanced& SetBold(bool bold);
    CStaticAdvanced& SetFaceName(const std::string& face, uint8_t charSet = platform::gdi::DEFAULT_CHARSET);
    CStaticAdvanced& SetUnderline(bool underline);
    CStaticAdvanced& SetItalic(bool italic);
    // Also resets the character set to the default.
    CStaticAdvanced& SetPointSize(int points);
    CStaticAdvanced& SetSunkenEdge(bool sunken);
    CStaticAdvanced& SetThinBorder(bool border);
    CStaticAdvanced& SetTransparentMode(bool transparent);
    CStaticAdvanced& BlinkText(bool on);
    CStaticAdvanced& BlinkBackground(bool on);
    CStaticAdvanced& SetWebLink(bool on, bool notifyParent = false);
    // Shown only while a link kind is set; a null cursor leaves the choice to the base class.
    CStaticAdvanced& SetHoverCursor(platform::win::HCURSOR cursor);
    CStaticAdvanced& SetRaisedText(bool on, int direction = 0);
    CStaticAdvanced& SetTextAngle(int degrees, bool rotate);
    CStaticAdvanced& SetRaisedTextColor(platform::gdi::COLORREF colour);
    CStaticAdvanced& SetLogFont(const platform::gdi::LOGFONT& logFont);
    CStaticAdvanced& SetMailLink(bool on, bool notifyParent = false);
    CStaticAdvanced& SetLinkTarget(const std::string& target);

    platform::win::DWORD GetExStyle() const { return m_exStyle; }
    bool IsTransparent() const { return m_transparent; }
    int GetLinkKind() const { return m_linkKind; }
    int GetBlinkKind() const { return m_blinkKind; }
    bool GetBlinkState() const { return m_blinkState; }
    const platform::gdi::LOGFONT& GetLogFont() const { return m_logFont; }
    // The band colours of the gradient fill (for tests): band i of n.
    static void GradientFill(platform::gdi::CDC& dc, const platform::gdi::RECT& rect, platform::gdi::COLORREF from,
                             platform::gdi::COLORREF to, int bandLimit);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void MakeFont();
    void Repaint();
    void OnClick();

    platform::gdi::COLORREF m_textColour;
    platform::gdi::COLORREF m_raisedColour;
    // True only after a solid SetBackground; until then Paint asks the window layer for the
    // background colour.
    bool m_hasBackground = false;
    platform::gdi::COLORREF m_background = 0;
    // The source of m_font. Change it only together with a call of MakeFont.
    platform::gdi::LOGFONT m_logFont;
    platform::gdi::CFont m_font;
    // The phase: false is the off phase, in which blinking text is hidden or black.
    bool m_blinkState = false;
    // True while a timer runs, so that KillTimer is called only for a timer that was started.
    bool m_blinkTimer = false;
    int m_linkKind = kNoLink;
    bool m_transparent = false;
    bool m_raised = false;
    int m_raisedDirection = 0;
    bool m_notifyParent = false;
    bool m_rotated = false;
    int m_blinkKind = kNoBlink;
    platform::win::HCURSOR m_cursor;
    bool m_gradient = false;
    platform::gdi::COLORREF m_gradientFrom = 0;
    platform::gdi::COLORREF m_gradientTo = 0;
    // Empty means that the window text is the web address.
    std::string m_linkTarget;
    platform::win::DWORD m_exStyle = 0;
};

}  // namespace ui::controls

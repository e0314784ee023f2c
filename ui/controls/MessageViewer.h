#pragma once
// A borderless, top-most popup that shows one message (a bold title over
// a word-wrapped text) with a small close box in its corner. It opens at
// the mouse, grows downwards until the whole text fits (never wider than
// 320 pixels) and can be dragged by any point. A text taller than the
// screen's work area gets a scroll bar beside it instead.
//
// The text is drawn as the service writes its messages, in the simple
// HTML of the notification popups (bold, italic, underline, font colours,
// line breaks and links); a link under the mouse shows the hand and opens
// on a click.
#include <memory>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/SmallControls.h"
#include "ui/controls/WindowDrag.h"

namespace ui::controls {

class CHtmlDraw;

// Where a window shows one stored message or SMS.
class IMessageView {
public:
    virtual void SetBkColor(platform::gdi::COLORREF colour) = 0;
    // A message of the service: its markup (bold, colours, links) is drawn.
    virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
    // An SMS: its text is shown as it was typed, tags and all.
    virtual void ShowSms(const std::string& title, const std::string& text) = 0;
    virtual void ShowSmsW(const std::string& title, const std::u16string& text) = 0;

protected:
    ~IMessageView() = default;
};

class CMessageViewer : public platform::win::CWindow, public IMessageView {
public:
    static constexpr int kWidth = 320;
    static constexpr int kInitialHeight = 170;
    static constexpr int kMargin = 10;
    static constexpr int kBodyTop = 30;
    static constexpr int kScrollBarWidth = 12;
    static constexpr int kLineStep = 16;
    static constexpr int kScrollBarId = 1;
    // The backgrounds of a message from the service (a tip's) and of an SMS.
    static constexpr platform::gdi::COLORREF kMessageBackground = platform::gdi::RGB(0xFC, 0xEF, 0xC7);
    static constexpr platform::gdi::COLORREF kSmsBackground = platform::gdi::RGB(0xDD, 0xE6, 0xEE);

    CMessageViewer();
    ~CMessageViewer() override;

    // Centred over the owner, hidden.
    bool Create(platform::win::HWND owner);
    void ShowMessage(const std::string& title, const std::string& text) override;
    void ShowSms(const std::string& title, const std::string& text) override;
    void ShowSmsW(const std::string& title, const std::u16string& text) override;
    void ShowAtCursor();
    void SetBkColor(platform::gdi::COLORREF colour) override;

    const std::string& GetTitle() const { return m_title; }
    // What the body shows (the wide text when there is one).
    std::string GetShownText() const;
    // The shown text is a service message's markup (not an SMS's text).
    bool ShowsMarkup() const { return m_markup; }
    // The body as laid out by the last paint (its runs of text).
    const CHtmlDraw& GetBodyRenderer() const { return *m_body; }
    platform::gdi::CRect GetCloseBox() const { return m_closeBox; }
    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }
    // The height the title, the margins and the wrapped text need.
    int NeededHeight();
    // The tallest the popup grows: the work area's height.
    static int MaxHeight();
    // The body is taller than the popup and scrolls.
    bool IsScrolling() const;
    int GetScrollPos() const { return m_scrollPos; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Paint();
    int TitleHeight(platform::gdi::CDC& dc, int width) const;
    int BodyTop(platform::gdi::CDC& dc, int width) const;
    int BodyWidth(bool scrolling) const;
    int BodyHeight(int width);
    // The popup's height for the text, the scroll bar's place and range.
    void Fit();
    void ScrollTo(int position);
    void OnVScroll(unsigned code, int thumb);
    platform::gdi::RECT BodyRect() const;
    // The body's runs drawn into `rect`; the renderer keeps where its
    // links landed.
    void DrawBody(platform::gdi::CDC& dc, const platform::gdi::RECT& rect);
    // A renderer of the body with no links yet, links in the look's colour.
    void NewBody();
    // Shows `text` (or `wideText` when not empty) in the popup.
    void Show(const std::string& title, const std::string& text, const std::u16string& wideText, bool markup);

    std::string m_title;
    std::string m_text;
    std::u16string m_wideText;
    bool m_markup = true;
    platform::gdi::CRect m_closeBox;
    std::unique_ptr<CHtmlDraw> m_body;
    platform::gdi::COLORREF m_bkColor;
    CWindowDrag m_drag;
    platform::win::CScrollBar m_scrollBar;
    int m_bodyHeight = 0;
    int m_bodyTop = kBodyTop;
    int m_scrollPos = 0;
};

}  // namespace ui::controls

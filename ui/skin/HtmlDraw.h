#pragma once
// Short texts with a few HTML-like tags (<B>, <I>, <U>, <FONT COLOR= SIZE=>,
// <A HREF=>, <BR>, bare http:// links) drawn into a rectangle with word
// wrapping; remembers where each link landed for hit tests and clicks.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace ui::controls {

class CHtmlDraw {
public:
    // One run of text with one formatting.
    struct TPart {
        bool visible = true;
        bool link = false;
        bool newLine = false;
        bool colorSet = false;
        bool sizeSet = false;
        bool italic = false;
        bool bold = false;
        bool underline = false;
        std::string text;
        std::string href;
        std::string colorText;
        std::string sizeText;
        platform::gdi::CRect rect;
        bool placed = false;  // rect holds where the part was laid out

        std::unique_ptr<TPart> CloneFormat() const;
        std::unique_ptr<TPart> Clone() const;
        bool HasFormatting() const { return bold || colorSet || sizeSet || italic || underline || link; }
    };

    // DrawText flag values understood by Draw.
    static constexpr unsigned kCentre = 0x001;
    static constexpr unsigned kVCentre = 0x004;
    static constexpr unsigned kBottom = 0x008;
    static constexpr unsigned kSingleLine = 0x020;
    static constexpr unsigned kMeasure = 0x400;

    CHtmlDraw() = default;
    virtual ~CHtmlDraw();
    CHtmlDraw(const CHtmlDraw&) = delete;
    CHtmlDraw& operator=(const CHtmlDraw&) = delete;

    void SetFont(platform::gdi::CFont* font);
    void SetLogFont(const platform::gdi::LOGFONT* logFont);
    // The colour of links (blue unless set); the next Draw lays the text out again.
    void SetLinkColour(platform::gdi::COLORREF colour);
    // Lays out and draws `text` into `rect`, or with kMeasure only measures
    // it: the rectangle is then narrowed and its bottom set to the height
    // needed.
    void Draw(platform::gdi::CDC* dc, const std::string& text, platform::gdi::CRect* rect, unsigned flags);
    void Clear();

    bool HitTestLink(platform::gdi::CPoint point, std::string* href) const;
    bool HitTestCursor(platform::win::HWND window, std::string* href) const;
    bool ClickLink(platform::gdi::CPoint point, bool open);
    bool ClickLinkAtCursor(platform::win::HWND window);
    bool GetLinkHref(int index, std::string& href) const;
    bool ClickLinkAt(int index);

    // Opens a web or mail link with the user's handler (xdg-open). Only
    // http, https and mailto links are opened; false for anything else or
    // when the handler cannot be started.
    static bool OpenLink(const std::string& url);
    static platform::gdi::COLORREF ParseColor(const std::string& text);

    const std::vector<std::unique_ptr<TPart>>& GetParts() const { return m_parts; }

private:
    void Parse(const std::string& text);

    bool m_fontSet = false;
    std::string m_linkColour = "0000FF";
    platform::gdi::LOGFONT m_logFont;
    std::string m_text;
    platform::gdi::CRect m_layoutRect;
    bool m_laidOut = false;
    std::vector<std::unique_ptr<TPart>> m_parts;
};

}  // namespace ui::controls

#pragma once
// Labels of the program's ordinary dialogs: an underlined link label that
// opens a page of the service in the user's language (or tells its parent
// that it was clicked), a label with a colour and a bold or resized font of
// its own, and the gradient title bar of the option pages.
#include <string>

#include "platform/win/controls/Static.h"

namespace ui::controls {

class CMyHyperLink : public platform::win::CStatic {
public:
    static constexpr platform::win::UINT kClickedMessage = platform::win::WM_USER + 101;
    static constexpr platform::win::UINT_PTR kToolId = 1001;

    CMyHyperLink();
    ~CMyHyperLink() override;
    // Made with SS_NOTIFY; the tool tip is made hidden with it.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);

    // The link text (also the window text).
    void SetText(const std::string& text) override;
    std::string GetText() const override;
    void SetUrl(const std::string& url) { m_url = url; }
    const std::string& GetUrl() const { return m_url; }
    void SetNotifyParent(bool notify) { m_notifyParent = notify; }
    void SetLinkColour(platform::gdi::COLORREF colour);
    void EnableToolTip(bool enable) { m_toolTipEnabled = enable; }
    void SetToolTipText(const std::string& text);
    void SetToolTipTextColour(platform::gdi::COLORREF colour) { m_toolTipTextColour = colour; }
    void SetToolTipBkColour(platform::gdi::COLORREF colour) { m_toolTipBkColour = colour; }
    platform::win::HWND GetToolTip() const { return m_toolTip; }

    // The address with the user's language added as "languagecode=" (after
    // "?", or "&" when the address has a query already), percent-encoded.
    static std::string BuildUrl(const std::string& url, const std::string& languageName);
    // Opens BuildUrl of the translator's language with the desktop's
    // handler (web and mail addresses only).
    static bool OpenUrl(const std::string& url);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    bool m_notifyParent = false;
    bool m_toolTipEnabled = false;
    platform::gdi::CFont m_font;
    platform::win::HWND m_toolTip = nullptr;
    std::string m_text;
    std::string m_url;
    platform::gdi::COLORREF m_linkColour;
    platform::gdi::COLORREF m_toolTipTextColour;
    platform::gdi::COLORREF m_toolTipBkColour;
};

class CMyStatic : public platform::win::CStatic {
public:
    CMyStatic();
    ~CMyStatic() override;
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);
    // Stores the colour and repaints when it changed; true when it did.
    bool SetTextColor(platform::gdi::COLORREF colour);
    void SetBold(bool bold);
    void SetFontHeight(int height);
    platform::gdi::COLORREF GetTextColor() const { return m_textColour; }

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    platform::gdi::COLORREF m_textColour;
    platform::gdi::LOGFONT m_logFont;
    platform::gdi::CFont m_font;
};

class CGradientTitle : public platform::win::CStatic {
public:
    CGradientTitle();
    ~CGradientTitle() override;
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);
    void SetDefaultFont(bool redraw);

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    platform::gdi::CFont m_font;
    platform::win::DWORD m_origStyle = 0;
};

}  // namespace ui::controls

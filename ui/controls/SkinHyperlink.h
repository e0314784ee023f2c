#pragma once
// The link of the skins: an underlined text that changes colour under the
// mouse and once followed, shows the hand cursor and, when clicked, opens
// its address with the user's handler (web and mail links only) or tells
// its parent. And the radio button of the skins, over the skin's colour.
#include <string>

#include "platform/win/controls/Button.h"
#include "platform/win/controls/Static.h"

namespace ui::controls {

class CSkinHyperlink : public platform::win::CStatic {
public:
    // Sent to the parent instead of opening the link (wParam: the link's id).
    static constexpr platform::win::UINT kLinkClickedMessage = platform::win::WM_USER + 101;
    static constexpr platform::win::UINT_PTR kToolId = 1001;

    CSkinHyperlink();
    ~CSkinHyperlink() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);

    void SetURL(const std::string& url) { m_url = url; }
    const std::string& GetURL() const { return m_url; }
    void SetLinkText(const std::string& text);
    const std::string& GetLinkText() const { return m_linkText; }
    void SetLinkColor(platform::gdi::COLORREF colour) { m_linkColor = colour; }
    void SetHoverColor(platform::gdi::COLORREF colour) { m_hoverColor = colour; }
    void SetVisitedColor(platform::gdi::COLORREF colour) { m_visitedColor = colour; }
    void SetNotifyParent(bool notify) { m_notifyParent = notify; }
    void EnableToolTip(bool enable) { m_toolTipEnabled = enable; }
    void SetToolTipText(const std::string& text);
    // Opens a web or mail address; false for anything else (logged) or
    // when the handler cannot be started.
    static bool OpenURL(const std::string& url);

    bool IsHovering() const { return m_hovering; }
    bool IsVisited() const { return m_visited; }
    platform::gdi::COLORREF CurrentColor() const;
    // Hands a message taken from the queue for the link to its tool tip.
    bool PreTranslateMessage(platform::win::MSG* msg);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void OnMouseMove(platform::gdi::POINT point);
    void Redraw();
    void Clicked();

    bool m_notifyParent = false;
    bool m_toolTipEnabled = false;
    bool m_hovering = false;
    bool m_visited = false;
    platform::gdi::CFont m_font;
    platform::win::HWND m_toolTip = nullptr;
    std::string m_linkText;
    std::string m_url;
    platform::gdi::COLORREF m_hoverColor;
    platform::gdi::COLORREF m_linkColor;
    platform::gdi::COLORREF m_visitedColor;
};

class CSkinRadio : public platform::win::CButton {
public:
    CSkinRadio();
    ~CSkinRadio() override;

    void SetFontName(const std::string& face);
    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBkColor(platform::gdi::COLORREF colour);

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void Repaint();

    platform::gdi::CFont m_font;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
};

}  // namespace ui::controls

#pragma once
// A static text made a text link: drawn in a link colour, underlined
// (always, or only while the mouse is on the text) over its parent's
// background, with a hand cursor on the text; a press on the text reaches
// the parent as the static's click notification (STN_CLICKED). It never
// takes the focus with the Tab key.
#include <memory>
#include <string>

#include "platform/win/controls/Static.h"
#include "ui/skin/TavWnd.h"

namespace ui::controls {

class CHyperlinkButton : public ui::skin::CTavWnd<platform::win::CStatic> {
public:
    CHyperlinkButton();
    ~CHyperlinkButton() override;

    // Made without WS_TABSTOP, with SS_NOTIFY.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);

    void SetLinkColor(platform::gdi::COLORREF colour) { m_linkColour = colour; }
    void SetUnderlineOnHover(bool onHover) { m_underlineOnHover = onHover; }
    // Two further flags: stored, repainted; they change nothing drawn.
    void SetVisited(bool visited);
    void SetAutoSize(bool autoSize);

    bool IsHovering() const { return m_hovering; }
    platform::gdi::CRect GetTextRect() const { return m_textRect; }
    platform::gdi::COLORREF GetLinkColor() const { return m_linkColour; }

    void OnDraw(platform::gdi::CDC* dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool OnText(platform::win::LPARAM lParam) const;

    std::unique_ptr<platform::gdi::CFont> m_font;
    std::unique_ptr<platform::gdi::CFont> m_underlinedFont;
    platform::gdi::CRect m_textRect;
    bool m_visited = false;
    bool m_autoSize = false;
    bool m_hovering = false;
    bool m_underlineOnHover = false;
    platform::gdi::COLORREF m_linkColour;
};

}  // namespace ui::controls

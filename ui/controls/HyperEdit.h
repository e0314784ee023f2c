#pragma once
// An edit field that finds the links in its text (web, mail, ftp and call
// addresses, and words that begin with "www."), draws them underlined in a
// link colour, shows a hand over them and opens a clicked one. Only web
// and mail links reach the desktop; the others are drawn but not opened.
#include <string>
#include <utility>
#include <vector>

#include "platform/win/controls/Edit.h"

namespace ui::controls {

class CHyperEdit : public platform::win::CEdit {
public:
    static constexpr platform::win::UINT_PTR kSelectionTimer = 26985;
    static constexpr platform::win::UINT kSelectionPeriod = 10;

    CHyperEdit();
    ~CHyperEdit() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text = {});

    // Whether a word (a run of characters between separators) is a link.
    virtual bool IsLink(const std::string& word) const;

    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBackgroundColor(platform::gdi::COLORREF colour);
    void SetLinkColors(platform::gdi::COLORREF link, platform::gdi::COLORREF hover);

    // Opens a web or mail link (a "www." word as "http://..."); false for
    // anything else or when the desktop's handler can't be started.
    static bool OpenLink(const std::string& link);

    // The links of the text as (start, length) in the edit's characters (a
    // line break is one, as in its positions and selection).
    std::vector<std::pair<size_t, size_t>> FindLinks() const;
    // The link under a point of the client area (empty when none).
    std::string LinkAt(platform::gdi::POINT point);
    const std::string& GetHoverLink() const { return m_hoverLink; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    // A click on a link: opens it.
    virtual void OnLinkClicked(const std::string& link) { OpenLink(link); }

private:
    void PaintLinks(platform::gdi::CDC& dc);
    bool BelowText(platform::gdi::POINT point);
    int LineHeight() const;

    platform::gdi::CFont m_linkFont;
    std::string m_hoverLink;
    std::string m_pressedLink;
    platform::gdi::COLORREF m_textColour;
    platform::gdi::COLORREF m_linkColour;
    platform::gdi::COLORREF m_hoverColour;
    platform::gdi::COLORREF m_backgroundColour;
    platform::win::LRESULT m_lastSelection = -1;
};

}  // namespace ui::controls

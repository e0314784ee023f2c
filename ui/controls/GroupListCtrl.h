#pragma once
// A light single-selection list of text lines with a vertical scroll bar
// ("TAVGroupListCtrl"): a click selects the line under it, the bar scrolls
// a line at a time or follows its thumb.
#include <string>
#include <vector>

#include "platform/win/controls/SmallControls.h"
#include "ui/controls/CustomCtrl.h"

namespace ui::controls {

class CGroupListCtrl : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "TAVGroupListCtrl";
    static constexpr int kScrollBarWidth = 12;

    CGroupListCtrl();

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    int AddItem(const std::string& text);
    int GetCount() const { return static_cast<int>(m_texts.size()); }
    platform::gdi::RECT GetItemRect(int index) const;
    int GetScrollPos() const { return m_scrollPos; }
    bool IsSelected(int index) const;
    // Entries repainted since the last call (for the tests of what a click
    // touches).
    std::vector<int> TakeRepainted();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    int LinesInView() const;
    int ListWidth() const;
    void UpdateScrollBar();
    void OnVScroll(unsigned code, int thumb);
    void OnLButtonDown(int y);
    void RepaintItem(int index);
    void Paint();

    int m_itemHeight = 16;
    std::vector<std::string> m_texts;
    std::vector<unsigned> m_selected;
    std::vector<unsigned> m_reserved;
    int m_scrollPos = 0;
    std::vector<int> m_repainted;
    platform::win::CScrollBar m_scrollBar;
};

}  // namespace ui::controls

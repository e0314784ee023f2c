#pragma once
// "ListBox": a list of texts, sorted (LBS_SORT, without regard to case) or
// in the order added; one item selected, several toggled by clicks
// (LBS_MULTIPLESEL) or picked with Shift and Ctrl (LBS_EXTENDEDSEL); owner
// drawn (WM_MEASUREITEM, WM_DRAWITEM) with LBS_OWNERDRAWFIXED/VARIABLE.
// With LBS_NOTIFY the parent hears LBN_SELCHANGE when the user changes the
// selection and LBN_DBLCLK on a double click; changes the program makes
// are not notified.
//
// LB_GETTEXT writes LB_GETTEXTLEN + 1 bytes into its buffer, as the system
// does; GetListBoxText reads an item without a buffer to size.
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CListBox : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "ListBox"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // For the combo box that holds one: notifications go to `owner`
    // (with the owner's id), and a click's end tells it to close.
    void SetHoverSelects(bool on) { m_hoverSelects = on; }

protected:
    void Paint(CDC& dc, const RECT& client) override;
    std::string ElidedTextAt(POINT point) override;

private:
    struct Item {
        std::string text;
        ULONG_PTR data = 0;
        bool selected = false;
        int height = 0;
    };

    bool IsSingle() const { return !(GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }
    bool IsOwnerDraw() const { return (GetStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool HasStrings() const { return !IsOwnerDraw() || (GetStyle() & LBS_HASSTRINGS); }
    bool Valid(WPARAM index) const { return index < m_items.size(); }

    LRESULT Insert(intptr_t index, LPARAM lParam);
    LRESULT Delete(WPARAM index);
    LRESULT Find(WPARAM after, const std::string& text, bool exact) const;
    void SelectOnly(intptr_t index);
    void SelectRange(size_t from, size_t to, bool on);
    int RowHeight(size_t index) const;
    int ItemTop(size_t index) const;
    intptr_t ItemAt(POINT point) const;
    int VisibleRows() const;
    void EnsureVisible(size_t index);
    void UserSelect(intptr_t index, bool shift, bool control);
    void OnKeyDown(int key);
    void OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
    void NotifySelChange();
    void PaintItem(CDC& dc, size_t index, const RECT& row);

    std::vector<Item> m_items;
    intptr_t m_current = -1;  // the selected item of a single-selection list
    intptr_t m_caret = -1;    // the item with the focus
    intptr_t m_anchor = -1;   // where a Shift selection starts
    size_t m_top = 0;
    int m_itemHeight = look::kListRowHeight;
    intptr_t m_hot = -1;
    bool m_tracking = false;
    bool m_hoverSelects = false;
};

// The order of sorted lists: without regard to case, Latin letters with
// marks beside their base letter.
int CompareForSort(const std::string& a, const std::string& b);

// The text of item `index` of a list box (empty when there is none).
std::string GetListBoxText(HWND listBox, int index);

}  // namespace platform::win

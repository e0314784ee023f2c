#pragma once
// "SysListView32" in report mode: rows of items with a text per column
// under a header, striped, with small images (LVSIL_SMALL) and check boxes
// (LVS_EX_CHECKBOXES: state image 1 unchecked, 2 checked). Every change of
// an item's state, by the user or the program, asks the parent with
// LVN_ITEMCHANGING (a non-zero answer keeps it) and tells it with
// LVN_ITEMCHANGED; a click on the header sends LVN_COLUMNCLICK, clicks
// NM_CLICK / NM_DBLCLK (ptAction the point in client coordinates), a
// double click or Enter LVN_ITEMACTIVATE.
// Texts read back (LVM_GETITEM, LVM_GETITEMTEXT, LVM_GETCOLUMN) fit the
// caller's cchTextMax.
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CListView : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "SysListView32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr int kHeaderHeight = 24;

protected:
    void Paint(CDC& dc, const RECT& client) override;
    // The whole text of an elided cell under the point (its tool tip).
    std::string ElidedTextAt(POINT point) override;
    // The height of every row; an owner-drawn list chooses its own.
    virtual int RowHeight() const { return look::kListRowHeight; }

private:
    struct Column {
        std::string text;
        int width = 100;
        int format = LVCFMT_LEFT;
    };
    struct Item {
        std::vector<std::string> texts;
        int image = -1;
        LPARAM param = 0;
        UINT state = 0;
    };

    bool Valid(WPARAM index) const { return index < m_items.size(); }
    int HeaderHeight() const { return (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }
    int RowTop(size_t index) const;
    int VisibleRows() const;
    intptr_t RowAt(POINT point) const;
    int ColumnAt(int x) const;
    RECT CheckBoxRect(size_t index) const;
    // The row's small image in the first column (empty without one).
    RECT ImageRect(size_t index) const;
    LRESULT InsertItem(const LVITEM* item);
    LRESULT SetItem(const LVITEM* item);
    LRESULT GetItem(LVITEM* item) const;
    bool ChangeState(size_t index, UINT state, UINT mask);
    void SelectOnly(size_t index);
    void UserClick(POINT point, WPARAM keys, bool twice);
    void OnKeyDown(int key);
    void EnsureVisible(size_t index);
    void Notify(UINT code, intptr_t item, int subItem = 0, POINT point = {});
    void PaintRow(CDC& dc, size_t index, int top, int width);
    // Where the text of column `column` of row `index` begins, in a column
    // that begins at `x` (after the check box and image of the first).
    int CellTextLeft(size_t index, size_t column, int x) const;

    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    HIMAGELIST m_small = nullptr;
    HIMAGELIST m_state = nullptr;
    DWORD m_extended = 0;
    size_t m_top = 0;
    intptr_t m_mark = -1;  // where a Shift selection starts
    intptr_t m_hot = -1;
    gdi::COLORREF m_background = look::kField;
};

}  // namespace platform::win

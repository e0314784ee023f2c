/*
 * Runs a report-style list control: rows of texts under columns, with optional check boxes, icons
 * and a header that the control paints itself. WindowProc turns system input and LVM_ messages
 * into calls on the item and column vectors, and nearly every edit ends in Invalidate so that
 * Paint redraws from them. Clicks, keys and state messages change item state through ChangeState,
 * which asks the parent first and tells it afterwards. The geometry helpers serve both painting
 * and hit testing, so a change to one moves what is drawn and what is clicked together. Handlers
 * in the parent run in the middle of these methods, which makes the order of edits and
 * notifications matter.
 */
#include "platform/win/controls/ListView.h"

#include <algorithm>

#include "platform/win/controls/ListBox.h"

namespace platform::win {

namespace {

constexpr int kCellPadding = 8;
// The check box lives in the state image bits of an item's state: image 1 is unchecked, image 2
// checked. No image at all means the item has not been given a box state yet.
constexpr UINT kUnchecked = IndexToStateImageMask(1);
constexpr UINT kChecked = IndexToStateImageMask(2);
// Negative widths that LVM_SETCOLUMNWIDTH takes as requests to measure the texts instead of as
// pixel counts.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

}  // namespace

// Both indexes are made signed before subtracting, since a row above the scroll position has a
// negative distance that would wrap in size_t. With m_top 5, row 3 lies two row heights above the
// bottom of the header.
int CListView::RowTop(size_t index) const {
    return HeaderHeight() + (static_cast<int>(index) - static_cast<int>(m_top)) * RowHeight();
}

// Counts whole rows only: 110 pixels below the header with rows of 20 give 5. The minimum of 1
// keeps the page keys moving and EnsureVisible's arithmetic valid in a window too small for a row.
int CListView::VisibleRows() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    return std::max(1, (client.bottom - HeaderHeight()) / RowHeight());
}

// The header test has to come before the division: integer division rounds toward zero, so a point
// just above the first row would otherwise count as row m_top. A partly visible last row can be
// hit; the space below the last item gives -1.
intptr_t CListView::RowAt(POINT point) const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (point.y < HeaderHeight() || point.x < 0 || point.x >= client.right || point.y >= client.bottom) return -1;
    const size_t index = m_top + static_cast<size_t>((point.y - HeaderHeight()) / RowHeight());
    return index < m_items.size() ? static_cast<intptr_t>(index) : -1;
}

// Each column covers its left edge but not its right. With widths 100 and 50, x = 100 is column 1
// and x = 150 is -1. A column of width 0 cannot be hit.
int CListView::ColumnAt(int x) const {
    int left = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (x >= left && x < left + m_columns[i].width) return static_cast<int>(i);
        left += m_columns[i].width;
    }
    return -1;
}

// PaintRow draws the box here and the click and hit tests use the same rectangle. The left inset
// of 4 is repeated in ImageRect and CellTextLeft, so the three must change together.
RECT CListView::CheckBoxRect(size_t index) const {
    const int top = RowTop(index);
    return RECT{4, top + 2, 4 + look::kCheckHeight, top + 2 + look::kCheckHeight};
}

// An item without an image gives an empty rectangle, which contains no point, so the hit test
// falls through to the label. The left edge must agree with where PaintRow puts the icon, worked
// out there from CellTextLeft.
RECT CListView::ImageRect(size_t index) const {
    int width = 0;
    int height = 0;
    if (m_items[index].image < 0 || !ImageList_GetIconSize(m_small, &width, &height)) return RECT{};
    const int left = (m_extended & LVS_EX_CHECKBOXES) ? 4 + look::kCheckHeight + 4 : kCellPadding;
    const int top = RowTop(index);
    return RECT{left, top, left + width, top + RowHeight()};
}

// Sends a notification whose answer is ignored, so the parent cannot refuse anything through it;
// ChangeState talks to NotifyParent directly where the answer counts. An item of -1, as for a
// header click, is passed on without reading an item's param.
void CListView::Notify(UINT code, intptr_t item, int subItem, POINT point) {
    NMLISTVIEW info;
    info.iItem = static_cast<int>(item);
    info.iSubItem = subItem;
    info.ptAction = point;
    if (item >= 0 && Valid(static_cast<WPARAM>(item))) info.lParam = m_items[static_cast<size_t>(item)].param;
    NotifyParent(&info.hdr, code);
}

// Replaces only the bits in `mask`: a selected and focused item given state 0 with mask
// LVIS_SELECTED stays focused. Returns false only when the parent refuses; a call that changes
// nothing returns true and sends nothing, which lets callers loop over every item without flooding
// the parent.
bool CListView::ChangeState(size_t index, UINT state, UINT mask) {
    const UINT next = (m_items[index].state & ~mask) | (state & mask);
    if (next == m_items[index].state) return true;
    // One item has the focus, and under single selection one is selected:
    // the item that takes either takes it from the others first.
    const UINT gained = next & ~m_items[index].state;
    // Focus is unique in every list, selection only under LVS_SINGLESEL. Check box bits are left
    // out, so any number of items can be checked.
    const UINT unique = LVIS_FOCUSED | ((GetStyle() & LVS_SINGLESEL) ? LVIS_SELECTED : 0);
    // The nested call clears bits and gains none, so its own `gained` is 0 and the recursion stops
    // after one level.
    if (gained & unique)
        for (size_t i = 0; i < m_items.size(); ++i)
            if (i != index && (m_items[i].state & gained & unique)) ChangeState(i, 0, gained & unique);
    // One structure serves both notifications, so the old state has to be recorded here, before
    // the new one is stored.
    Item& item = m_items[index];
    NMLISTVIEW info;
    info.iItem = static_cast<int>(index);
    info.uOldState = item.state;
    info.uNewState = next;
    info.uChanged = LVIF_STATE;
    info.lParam = item.param;
    // A nonzero answer is the parent's refusal; the item keeps its state and LVN_ITEMCHANGED is
    // not sent.
    if (NotifyParent(&info.hdr, LVN_ITEMCHANGING) != 0) return false;
    // Indexed again instead of written through `item`: the parent's handler has just run, and an
    // insertion there may have moved the vector's storage, leaving the reference dangling.
    m_items[index].state = next;
    // The first item to become selected while there is no mark becomes the mark, so a selection
    // made by the program also gives a later Shift click its starting point.
    if ((next & LVIS_SELECTED) && !(info.uOldState & LVIS_SELECTED) && m_mark < 0)
        m_mark = static_cast<intptr_t>(index);
    Invalidate();
    NotifyParent(&info.hdr, LVN_ITEMCHANGED);
    return true;
}

// The other items are cleared first, so the parent hears the deselections before the new
// selection. The mark follows the item, which makes it the start of the next Shift range.
void CListView::SelectOnly(size_t index) {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (i != index) ChangeState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ChangeState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_mark = static_cast<intptr_t>(index);
    EnsureVisible(index);
}

// Scrolls as little as possible: an item above becomes the top row, an item below becomes the last
// whole row. With 5 rows showing from 0, item 7 sets m_top to 7 - 5 + 1 = 3, showing 3 to 7. The
// subtraction cannot wrap, since that branch needs index >= rows.
void CListView::EnsureVisible(size_t index) {
    if (index < m_top) m_top = index;
    const auto rows = static_cast<size_t>(VisibleRows());
    if (index >= m_top + rows) m_top = index - rows + 1;
    Invalidate();
}

// Returns the index where the item landed, which may differ from the one asked for, or -1 for a
// null item. The initial state is stored directly and not through ChangeState, so the parent hears
// LVN_INSERTITEM and no state change.
LRESULT CListView::InsertItem(const LVITEM* item) {
    if (item == nullptr) return -1;
    Item entry;
    // At least one text exists even before any column does, because sorting reads texts[0] without
    // a check.
    entry.texts.resize(std::max<size_t>(1, m_columns.size()));
    if (item->mask & LVIF_TEXT) entry.texts[0] = item->pszText != nullptr ? item->pszText : "";
    if (item->mask & LVIF_IMAGE) entry.image = item->iImage;
    if (item->mask & LVIF_PARAM) entry.param = item->lParam;
    if (item->mask & LVIF_STATE) entry.state = item->state & item->stateMask;
    if ((m_extended & LVS_EX_CHECKBOXES) && !(entry.state & LVIS_STATEIMAGEMASK)) entry.state |= kUnchecked;
    // A negative position means the front and one past the end means append.
    size_t at = std::min<size_t>(static_cast<size_t>(std::max(0, item->iItem)), m_items.size());
    const DWORD sort = GetStyle() & (LVS_SORTASCENDING | LVS_SORTDESCENDING);
    // A sorted list ignores the requested position and walks to the first item that must come
    // after the new one. Equal texts do not stop the walk, so a second "b" inserted into "a", "b",
    // "c" goes to index 2, behind the first.
    if (sort != 0) {
        at = 0;
        while (at < m_items.size()) {
            const int order = CompareForSort(entry.texts[0], m_items[at].texts[0]);
            if (sort == LVS_SORTASCENDING ? order < 0 : order > 0) break;
            ++at;
        }
    }
    m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), std::move(entry));
    // Keeps the mark on the same item: a mark at 2 becomes 3 after an insertion at 0, 1 or 2. With
    // no mark, -1 is below every position and stays put.
    if (m_mark >= static_cast<intptr_t>(at)) ++m_mark;
    Invalidate();
    Notify(LVN_INSERTITEM, static_cast<intptr_t>(at));
    return static_cast<LRESULT>(at);
}

// Returns 0 without touching anything for a null item, an unknown row or a subitem with no column.
// Subitem 0 is accepted even when there are no columns.
LRESULT CListView::SetItem(const LVITEM* item) {
    if (item == nullptr || item->iItem < 0 || !Valid(static_cast<WPARAM>(item->iItem))) return 0;
    Item& entry = m_items[static_cast<size_t>(item->iItem)];
    if (item->iSubItem < 0 || static_cast<size_t>(item->iSubItem) >= std::max<size_t>(1, m_columns.size())) return 0;
    if (item->mask & LVIF_TEXT) {
        if (entry.texts.size() <= static_cast<size_t>(item->iSubItem))
            entry.texts.resize(static_cast<size_t>(item->iSubItem) + 1);
        entry.texts[static_cast<size_t>(item->iSubItem)] = item->pszText != nullptr ? item->pszText : "";
    }
    // Image, param and state belong to the whole row, so they are taken only with subitem 0 and
    // ignored with any other.
    if (item->iSubItem == 0) {
        if (item->mask & LVIF_IMAGE) entry.image = item->iImage;
        if (item->mask & LVIF_PARAM) entry.param = item->lParam;
        // State comes last because ChangeState calls into the parent, and `entry` is a reference
        // that a handler's insertion could leave dangling. Nothing below uses it.
        if (item->mask & LVIF_STATE) ChangeState(static_cast<size_t>(item->iItem), item->state, item->stateMask);
    }
    Invalidate();
    return 1;
}

// Fills only the fields named in the mask. A subitem without a stored text reads as empty and does
// not fail, but a text request without a usable buffer fails the call before any other field is
// written.
LRESULT CListView::GetItem(LVITEM* item) const {
    if (item == nullptr || item->iItem < 0 || !Valid(static_cast<WPARAM>(item->iItem)) || item->iSubItem < 0) return 0;
    const Item& entry = m_items[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT) {
        const size_t sub = static_cast<size_t>(item->iSubItem);
        const std::string text = sub < entry.texts.size() ? entry.texts[sub] : std::string();
        if (item->pszText == nullptr || item->cchTextMax <= 0) return 0;
        CopyTextOut(text, item->pszText, static_cast<size_t>(item->cchTextMax));
    }
    if (item->mask & LVIF_IMAGE) item->iImage = entry.image;
    if (item->mask & LVIF_PARAM) item->lParam = entry.param;
    if (item->mask & LVIF_STATE) item->state = entry.state & item->stateMask;
    return 1;
}

// Handles a press in this order: header, check box, Ctrl, Shift, plain click. Selection changes
// come before NM_CLICK or NM_DBLCLK, so a parent that reads the selection in its handler sees the
// new one.
void CListView::UserClick(POINT point, WPARAM keys, bool twice) {
    if (point.y < HeaderHeight()) {
        const int column = ColumnAt(point.x);
        // The second press of a double click on the header is dropped; the first has already sent
        // LVN_COLUMNCLICK, and a parent that flips the sort order on each one would flip it back.
        if (column >= 0 && !(GetStyle() & LVS_NOSORTHEADER) && !twice) Notify(LVN_COLUMNCLICK, -1, column);
        return;
    }
    const intptr_t row = RowAt(point);
    if (row >= 0) {
        const auto index = static_cast<size_t>(row);
        const bool single = (GetStyle() & LVS_SINGLESEL) != 0;
        // A click on the box toggles the check and leaves selection, focus and mark alone. A
        // double click skips this branch and acts on the row.
        if ((m_extended & LVS_EX_CHECKBOXES) && gdi::CRect(CheckBoxRect(index)).PtInRect(point) && !twice) {
            const bool checked = (m_items[index].state & LVIS_STATEIMAGEMASK) == kChecked;
            ChangeState(index, checked ? kUnchecked : kChecked, LVIS_STATEIMAGEMASK);
        } else if (!single && (keys & MK_CONTROL)) {
            // Ctrl flips this item's selection and gives it the focus without deselecting the
            // rest. The flipped value still carries the check box bits, but the mask keeps them
            // from being applied.
            ChangeState(index, (m_items[index].state ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_mark = row;
        } else if (!single && (keys & MK_SHIFT) && m_mark >= 0) {
            // Selects the span between mark and row, both included and in either direction, and
            // deselects the rest. The mark stays, so the next Shift click turns about the same
            // item: with the mark at 2, a click on 5 selects 2 to 5, then one on 1 selects 1 to 2.
            const auto from = static_cast<size_t>(std::min(m_mark, row));
            const auto to = static_cast<size_t>(std::max(m_mark, row));
            for (size_t i = 0; i < m_items.size(); ++i)
                ChangeState(i, i >= from && i <= to ? LVIS_SELECTED : 0, LVIS_SELECTED);
        } else {
            // SelectOnly moves the mark, so a double click saves it and puts it back.
            const intptr_t mark = m_mark;
            SelectOnly(index);
            if (twice) m_mark = mark;
        }
    }
    // Sent for a click on empty space too, with item -1. Activation needs a real row and follows
    // NM_DBLCLK.
    Notify(twice ? NM_DBLCLK : NM_CLICK, row, 0, point);
    if (twice && row >= 0) Notify(LVN_ITEMACTIVATE, row);
}

// Each movement key computes a target that may lie outside the list, and the clamp at the end
// brings it back. Shift and Ctrl are not consulted, so moving by key leaves one item selected. The
// empty list returns early because the clamp needs `last` to be at least 0.
void CListView::OnKeyDown(int key) {
    if (m_items.empty()) return;
    // Without a focused item the count starts from -1, so Down goes to item 0 and Page Down with 5
    // visible rows goes to item 4. Up gives -2, which the clamp turns into 0.
    intptr_t focus = -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].state & LVIS_FOCUSED) focus = static_cast<intptr_t>(i);
    const auto last = static_cast<intptr_t>(m_items.size()) - 1;
    intptr_t target = focus;
    switch (key) {
        case VK_UP:
            target = focus - 1;
            break;
        case VK_DOWN:
            target = focus + 1;
            break;
        case VK_PRIOR:
            target = focus - VisibleRows();
            break;
        case VK_NEXT:
            target = focus + VisibleRows();
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = last;
            break;
        // Space toggles the box of the focused item and returns before the selection is touched.
        case VK_SPACE:
            if ((m_extended & LVS_EX_CHECKBOXES) && focus >= 0) {
                const bool checked = (m_items[static_cast<size_t>(focus)].state & LVIS_STATEIMAGEMASK) == kChecked;
                ChangeState(static_cast<size_t>(focus), checked ? kUnchecked : kChecked, LVIS_STATEIMAGEMASK);
            }
            return;
        // NM_RETURN carries only a bare header and is sent even without a focused item;
        // LVN_ITEMACTIVATE needs one.
        case VK_RETURN: {
            NMHDR header;
            NotifyParent(&header, NM_RETURN);
            if (focus >= 0) Notify(LVN_ITEMACTIVATE, focus);
            return;
        }
        default:
            return;
    }
    // For example, Page Down from item 8 of 10 with 5 visible rows aims at 13 and lands on 9.
    SelectOnly(static_cast<size_t>(std::clamp<intptr_t>(target, 0, last)));
}

// Cases that return have fully handled their message; those that break, such as the mouse move,
// pass it on to CControl as well.
LRESULT CListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Asks the dialog manager to leave arrow keys and characters to the list, where arrows
        // would otherwise move between controls.
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!IsEnabled()) return 0;
            SetFocus(m_hWnd);
            UserClick(POINT{GetXLParam(lParam), GetYLParam(lParam)}, wParam, message == WM_LBUTTONDBLCLK);
            return 0;
        case WM_RBUTTONDOWN:
            // A right click reports the row under the pointer, or -1, and leaves the selection as
            // it is.
            Notify(NM_RCLICK, RowAt(POINT{GetXLParam(lParam), GetYLParam(lParam)}));
            return 0;
        case WM_MOUSEMOVE: {
            const intptr_t hot = RowAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            // Repaints only when the pointer enters another row, not on each mouse move.
            if (hot != m_hot) m_hot = hot, Invalidate();
            break;
        }
        case WM_MOUSELEAVE:
            m_hot = -1;
            break;
        case WM_MOUSEWHEEL: {
            // The high word is a signed count, so it must pass through int16_t: 0xFF88 is -120, a
            // turn toward the user, not 65416.
            const int delta = static_cast<int16_t>(HiWord(wParam));
            const size_t rows = static_cast<size_t>(VisibleRows());
            // The last scroll position that still fills the page: 20 items with 6 visible rows
            // give 14.
            const size_t maxTop = m_items.size() > rows ? m_items.size() - rows : 0;
            // Each message scrolls three rows whatever the size of the delta. Scrolling up
            // subtracts at most m_top, so from row 2 it reaches 0 and does not wrap.
            m_top = delta > 0 ? m_top - std::min<size_t>(m_top, 3) : std::min(m_top + 3, maxTop);
            Invalidate();
            return 0;
        }
        case WM_KEYDOWN:
            if (IsEnabled()) OnKeyDown(static_cast<int>(wParam));
            return 0;
        case LVM_INSERTCOLUMN: {
            const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (column == nullptr) return -1;
            // Fields missing from the mask keep the defaults of Column. The `& 3` below keeps the
            // alignment bits of the format, which painting compares with the LVCFMT_ values.
            Column entry;
            if (column->mask & LVCF_TEXT) entry.text = column->pszText != nullptr ? column->pszText : "";
            if (column->mask & LVCF_WIDTH) entry.width = std::max(0, column->cx);
            if (column->mask & LVCF_FMT) entry.format = column->fmt & 3;
            const size_t at = std::min<size_t>(wParam, m_columns.size());
            m_columns.insert(m_columns.begin() + static_cast<ptrdiff_t>(at), std::move(entry));
            // Every item gets an empty text at the new position so that texts stay lined up with
            // columns. The very first column is the exception: items already hold one text from
            // InsertItem, and that column adopts it.
            for (Item& item : m_items)
                if (at > 0 || m_columns.size() > 1)
                    item.texts.insert(item.texts.begin() + static_cast<ptrdiff_t>(std::min(at, item.texts.size())),
                                      std::string());
            Invalidate();
            return static_cast<LRESULT>(at);
        }
        case LVM_DELETECOLUMN:
            if (wParam >= m_columns.size()) return 0;
            m_columns.erase(m_columns.begin() + static_cast<ptrdiff_t>(wParam));
            // The last remaining text of an item is kept even when its column goes, since
            // InsertItem's sorting relies on texts[0].
            for (Item& item : m_items)
                if (wParam < item.texts.size() && item.texts.size() > 1)
                    item.texts.erase(item.texts.begin() + static_cast<ptrdiff_t>(wParam));
            Invalidate();
            return 1;
        case LVM_GETCOLUMN: {
            auto* column = reinterpret_cast<LVCOLUMN*>(lParam);
            if (column == nullptr || wParam >= m_columns.size()) return 0;
            if (column->mask & LVCF_TEXT) {
                if (column->pszText == nullptr || column->cchTextMax <= 0) return 0;
                CopyTextOut(m_columns[wParam].text, column->pszText, static_cast<size_t>(column->cchTextMax));
            }
            if (column->mask & LVCF_WIDTH) column->cx = m_columns[wParam].width;
            if (column->mask & LVCF_FMT) column->fmt = m_columns[wParam].format;
            return 1;
        }
        case LVM_SETCOLUMN: {
            const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
            if (column == nullptr || wParam >= m_columns.size()) return 0;
            if (column->mask & LVCF_TEXT) m_columns[wParam].text = column->pszText != nullptr ? column->pszText : "";
            if (column->mask & LVCF_WIDTH) m_columns[wParam].width = std::max(0, column->cx);
            if (column->mask & LVCF_FMT) m_columns[wParam].format = column->fmt & 3;
            Invalidate();
            return 1;
        }
        case LVM_GETCOLUMNWIDTH:
            return wParam < m_columns.size() ? m_columns[wParam].width : 0;
        case LVM_SETCOLUMNWIDTH: {
            if (wParam >= m_columns.size()) return 0;
            // The width is the low word read as signed, so that -1 and -2 arrive as the two
            // automatic sizes and not as 65535 and 65534.
            int width = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)));
            if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
                CDC measure;
                measure.CreateCompatibleDC(nullptr);
                measure.SelectObject(look::BodyFont());
                // LVSCW_AUTOSIZE_USEHEADER starts from the width of the header text, plain
                // LVSCW_AUTOSIZE from 0; the widest cell text then raises either.
                width = width == LVSCW_AUTOSIZE_USEHEADER
                            ? static_cast<int>(measure.GetTextExtent(m_columns[wParam].text).cx)
                            : 0;
                for (const Item& item : m_items)
                    if (wParam < item.texts.size())
                        width = std::max(width, static_cast<int>(measure.GetTextExtent(item.texts[wParam]).cx));
                // Adds the padding that painting takes off on both sides: a widest text of 60
                // pixels gives 60 + 16 = 76. Column 0 also needs room for the check box when there
                // is one.
                width +=
                    2 * kCellPadding + (wParam == 0 && (m_extended & LVS_EX_CHECKBOXES) ? look::kCheckHeight + 4 : 0);
            }
            m_columns[wParam].width = std::max(0, width);
            Invalidate();
            return 1;
        }
        case LVM_GETHEADER:
            // The header is painted by Paint and has no window of its own, so there is no handle
            // to return.
            return 0;
        case LVM_INSERTITEM:
            return InsertItem(reinterpret_cast<const LVITEM*>(lParam));
        case LVM_SETITEM:
            return SetItem(reinterpret_cast<const LVITEM*>(lParam));
        case LVM_GETITEM:
            return GetItem(reinterpret_cast<LVITEM*>(lParam));
        case LVM_SETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (item == nullptr) return 0;
            // The row comes from wParam and only the text is to be set, so both are forced in a
            // copy and the caller's structure stays unchanged.
            LVITEM copy = *item;
            copy.iItem = static_cast<int>(wParam);
            copy.mask = LVIF_TEXT;
            return SetItem(&copy);
        }
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (item == nullptr || !Valid(wParam) || item->pszText == nullptr || item->cchTextMax <= 0) return 0;
            const Item& entry = m_items[wParam];
            const size_t sub = static_cast<size_t>(std::max(0, item->iSubItem));
            return static_cast<LRESULT>(CopyTextOut(sub < entry.texts.size() ? entry.texts[sub] : std::string(),
                                                    item->pszText, static_cast<size_t>(item->cchTextMax)));
        }
        case LVM_DELETEITEM:
            if (!Valid(wParam)) return 0;
            // Sent before the erase, while the item's param can still be read, so the parent can
            // release what it points to.
            Notify(LVN_DELETEITEM, static_cast<intptr_t>(wParam));
            m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(wParam));
            // The mark goes with its item, or moves down one when an earlier item is removed: a
            // mark at 4 becomes 3 when item 1 is deleted.
            if (m_mark == static_cast<intptr_t>(wParam))
                m_mark = -1;
            else if (m_mark > static_cast<intptr_t>(wParam))
                --m_mark;
            // Keeps m_top on an existing item: deleting one of 10 items while m_top is 9 leaves 8.
            m_top = std::min(m_top, m_items.empty() ? 0 : m_items.size() - 1);
            Invalidate();
            return 1;
        case LVM_DELETEALLITEMS:
            // One notification stands for the whole list; no LVN_DELETEITEM follows for the single
            // items. It goes out while they still exist.
            Notify(LVN_DELETEALLITEMS, -1);
            m_items.clear();
            m_top = 0;
            m_mark = m_hot = -1;
            Invalidate();
            return 1;
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(m_items.size());
        case LVM_SETITEMSTATE: {
            const auto* item = reinterpret_cast<const LVITEM*>(lParam);
            if (item == nullptr) return 0;
            // "All items" is -1, which may arrive at full width or as a 32-bit -1 widened without
            // its sign, so both forms are accepted. This form returns 1 whatever the parent
            // answers for single items.
            if (static_cast<intptr_t>(wParam) == -1 || wParam == static_cast<WPARAM>(UINT32_MAX)) {
                for (size_t i = 0; i < m_items.size(); ++i) ChangeState(i, item->state, item->stateMask);
                return 1;
            }
            if (!Valid(wParam)) return 0;
            return ChangeState(wParam, item->state, item->stateMask) ? 1 : 0;
        }
        case LVM_GETITEMSTATE:
            return Valid(wParam) ? static_cast<LRESULT>(m_items[wParam].state & static_cast<UINT>(lParam)) : 0;
        case LVM_GETNEXTITEM: {
            // The narrowing to 32 bits turns either form of -1 back into -1, and the search, which
            // begins after `start`, then begins at item 0.
            const auto start = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            // An item must have every state asked for. With neither flag `want` is 0, which any
            // item satisfies, so the answer is simply the next index.
            const UINT want = (static_cast<UINT>(lParam) & LVNI_SELECTED ? LVIS_SELECTED : 0) |
                              (static_cast<UINT>(lParam) & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
            for (size_t i = static_cast<size_t>(start + 1); i < m_items.size(); ++i)
                if ((m_items[i].state & want) == want) return static_cast<LRESULT>(i);
            return -1;
        }
        case LVM_GETSELECTEDCOUNT:
            return static_cast<LRESULT>(std::count_if(m_items.begin(), m_items.end(),
                                                      [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; }));
        case LVM_GETSELECTIONMARK:
            return m_mark;
        case LVM_SETSELECTIONMARK: {
            const intptr_t old = m_mark;
            m_mark = static_cast<intptr_t>(lParam);
            return old;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (hit == nullptr) return -1;
            hit->iItem = static_cast<int>(RowAt(hit->pt));
            // A point to the right of the last column is reported as subitem 0, not -1.
            hit->iSubItem = std::max(0, ColumnAt(hit->pt.x));
            if (hit->iItem < 0) {
                hit->flags = LVHT_NOWHERE;
            } else {
                const auto index = static_cast<size_t>(hit->iItem);
                const bool onBox =
                    (m_extended & LVS_EX_CHECKBOXES) && gdi::CRect(CheckBoxRect(index)).PtInRect(hit->pt);
                // The box is tested before the icon, and whatever is left of the row counts as
                // label, including the cells of other columns.
                hit->flags = onBox                                            ? LVHT_ONITEMSTATEICON
                             : gdi::CRect(ImageRect(index)).PtInRect(hit->pt) ? LVHT_ONITEMICON
                                                                              : LVHT_ONITEMLABEL;
            }
            return hit->iItem;
        }
        // Gives the full row across the client width. A row scrolled out of view still succeeds,
        // with coordinates above or below the visible area.
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (r == nullptr || !Valid(wParam)) return 0;
            RECT client;
            GetClientRect(m_hWnd, &client);
            *r = RECT{0, RowTop(wParam), client.right, RowTop(wParam) + RowHeight()};
            return 1;
        }
        case LVM_ENSUREVISIBLE:
            if (!Valid(wParam)) return 0;
            EnsureVisible(wParam);
            return 1;
        case LVM_GETTOPINDEX:
            return static_cast<LRESULT>(m_top);
        case LVM_GETCOUNTPERPAGE:
            return VisibleRows();
        case LVM_SETIMAGELIST: {
            // Any kind other than LVSIL_STATE goes to the small image slot. The previous handle is
            // returned and not destroyed here.
            HIMAGELIST& slot = wParam == LVSIL_STATE ? m_state : m_small;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            Invalidate();
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wParam == LVSIL_STATE ? m_state : m_small);
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = m_extended;
            // A mask of 0 replaces all the extended styles; otherwise only the masked bits change.
            // Setting LVS_EX_CHECKBOXES with itself as mask leaves LVS_EX_GRIDLINES as it was.
            const DWORD mask = wParam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam);
            m_extended = (m_extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
            // Turning boxes on gives an unchecked box to items that have none. Items that already
            // carry a box state keep it, so checks survive switching the style off and on. The
            // parent is not notified.
            if ((m_extended & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                for (Item& item : m_items)
                    if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= kUnchecked;
            Invalidate();
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(m_extended);
        case LVM_SORTITEMS: {
            auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
            if (compare == nullptr) return 0;
            const auto sortParam = static_cast<LPARAM>(wParam);
            // The callback compares the params of two items, not their indexes, and must give a
            // consistent order, as std::stable_sort requires. Items it calls equal keep their
            // order, so sorting by one key and then another keeps the first within the second.
            // State and texts travel with the item.
            std::stable_sort(m_items.begin(), m_items.end(),
                             [&](const Item& a, const Item& b) { return compare(a.param, b.param, sortParam) < 0; });
            Invalidate();
            return 1;
        }
        case LVM_SETBKCOLOR:
            m_background = static_cast<gdi::COLORREF>(lParam);
            Invalidate();
            return 1;
        case LVM_GETBKCOLOR:
            return static_cast<LRESULT>(m_background);
        case LVM_REDRAWITEMS:
        case LVM_UPDATE:
            Invalidate();
            return 1;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CListView::PaintRow(CDC& dc, size_t index, int top, int width) {
    const Item& item = m_items[index];
    const bool enabled = IsEnabled();
    const bool focused = IsFocused() && enabled;
    // A list without the focus shows its selection only with LVS_SHOWSELALWAYS, and then in the
    // panel colour with normal text. A disabled list does not show it.
    const bool selected = (item.state & LVIS_SELECTED) && enabled && (focused || (GetStyle() & LVS_SHOWSELALWAYS));
    const RECT row{0, top, width, top + RowHeight()};
    // Stripes follow the item's index, not its place on screen, so a row keeps its shade while
    // scrolling. Selection overrides the hover shade, and both override the stripe.
    gdi::COLORREF fill = index % 2 == 1 ? look::kStripe : m_background;
    gdi::COLORREF text = enabled ? look::kText : look::kDisabledText;
    if (selected) {
        fill = focused ? look::kSelection : look::kPanel;
        if (focused) text = look::kSelectionText;
    } else if (static_cast<intptr_t>(index) == m_hot && enabled) {
        fill = look::Darker(look::kStripe, 3);
    }
    dc.FillSolidRect(row, fill);
    int x = 0;
    // Without columns one pass still runs, giving the first text the whole width of the row.
    for (size_t c = 0; c < std::max<size_t>(1, m_columns.size()); ++c) {
        const int columnWidth = c < m_columns.size() ? m_columns[c].width : width;
        if (c == 0 && (m_extended & LVS_EX_CHECKBOXES)) {
            unsigned mark = enabled ? look::kNormal : look::kDisabled;
            if ((item.state & LVIS_STATEIMAGEMASK) == kChecked) mark |= look::kChecked;
            look::CheckBoxMark(dc, CheckBoxRect(index), mark);
        }
        int imageWidth = 0;
        int imageHeight = 0;
        // The text position already includes the icon, so the icon is drawn by stepping back over
        // it and its gap of 6. With a 16 pixel icon and no box, text starts at 8 + 16 + 6 = 30 and
        // the icon at 8, as in ImageRect.
        const int left = CellTextLeft(index, c, x);
        if (c == 0 && item.image >= 0 && ImageList_GetIconSize(m_small, &imageWidth, &imageHeight))
            ImageList_Draw(m_small, item.image, &dc, left - imageWidth - 6, top + (RowHeight() - imageHeight) / 2,
                           ILD_TRANSPARENT);
        const int format = c < m_columns.size() ? m_columns[c].format : LVCFMT_LEFT;
        const gdi::UINT align = format == LVCFMT_RIGHT    ? gdi::DT_RIGHT
                                : format == LVCFMT_CENTER ? gdi::DT_CENTER
                                                          : gdi::DT_LEFT;
        if (c < item.texts.size())
            look::Text(dc, item.texts[c], RECT{left, top, x + columnWidth - kCellPadding, top + RowHeight()}, text,
                       nullptr, align);
        x += columnWidth;
        if ((m_extended & LVS_EX_GRIDLINES) && c < m_columns.size())
            dc.FillSolidRect(RECT{x - 1, top, x, top + RowHeight()}, look::kBorder);
    }
    if ((m_extended & LVS_EX_GRIDLINES)) dc.FillSolidRect(RECT{0, row.bottom - 1, width, row.bottom}, look::kBorder);
    // The ring marks the focused item only while it is unselected, as after a Ctrl click that
    // deselects it; a selected one stands out by its fill.
    if (focused && (item.state & LVIS_FOCUSED) && !selected) {
        gdi::CBrush ring(look::kFocusRing);
        dc.FrameRect(row, &ring);
    }
}

// Only column 0 makes room for the box and the icon. PaintRow and ElidedTextAt both use this, so
// the text judged too long is the text drawn cut off.
int CListView::CellTextLeft(size_t index, size_t column, int x) const {
    int left = x + kCellPadding;
    if (column != 0) return left;
    if (m_extended & LVS_EX_CHECKBOXES) left = x + 4 + look::kCheckHeight + 4;
    int imageWidth = 0;
    int imageHeight = 0;
    if (m_items[index].image >= 0 && ImageList_GetIconSize(m_small, &imageWidth, &imageHeight)) left += imageWidth + 6;
    return left;
}

// Returns the cell's text only when it does not fit, otherwise an empty string. The room is
// measured as PaintRow lays it out: a second column starting at 100 and 80 wide has text from 108
// to 172, so 64 pixels.
std::string CListView::ElidedTextAt(POINT point) {
    const intptr_t row = RowAt(point);
    const int column = ColumnAt(point.x);
    if (row < 0 || column < 0) return {};
    const Item& item = m_items[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= item.texts.size()) return {};
    int x = 0;
    for (int c = 0; c < column; ++c) x += m_columns[static_cast<size_t>(c)].width;
    const int right = x + m_columns[static_cast<size_t>(column)].width - kCellPadding;
    const std::string& text = item.texts[static_cast<size_t>(column)];
    const int left = CellTextLeft(static_cast<size_t>(row), static_cast<size_t>(column), x);
    return IsElided(text, right - left) ? text : std::string();
}

void CListView::Paint(CDC& dc, const RECT& client) {
    const bool enabled = IsEnabled();
    dc.FillSolidRect(client, enabled ? m_background : look::kDisabledFace);
    // Keeps rows and header off the outermost pixel, which belongs to the border.
    dc.IntersectClipRect(1, 1, client.right - 1, client.bottom - 1);
    // Starts at the first visible row and stops at the first that begins below the window, so the
    // cost depends on the window and not on the length of the list. A row cut by the bottom edge
    // is still drawn.
    for (size_t i = m_top; i < m_items.size(); ++i) {
        const int top = RowTop(i);
        if (top >= client.bottom) break;
        PaintRow(dc, i, top, client.right);
    }
    if (HeaderHeight() > 0) {
        dc.FillSolidRect(RECT{0, 0, client.right, kHeaderHeight}, look::kWindowBackground);
        dc.FillSolidRect(RECT{0, kHeaderHeight - 1, client.right, kHeaderHeight}, look::kBorder);
        int x = 0;
        for (const Column& column : m_columns) {
            const gdi::UINT align = column.format == LVCFMT_RIGHT    ? gdi::DT_RIGHT
                                    : column.format == LVCFMT_CENTER ? gdi::DT_CENTER
                                                                     : gdi::DT_LEFT;
            look::Text(dc, column.text, RECT{x + kCellPadding, 0, x + column.width - kCellPadding, kHeaderHeight - 1},
                       enabled ? look::kSecondaryText : look::kDisabledText, look::SecondaryFont(), align);
            x += column.width;
            dc.FillSolidRect(RECT{x - 1, 5, x, kHeaderHeight - 6}, look::kBorder);
        }
    }
    // The clip has to be lifted before the border is drawn, since it excludes exactly the pixels
    // the border covers.
    dc.SelectClipRgn(nullptr);
    gdi::CBrush border(!enabled ? look::kDisabledBorder : IsFocused() ? look::kFocusRing : look::kBorder);
    dc.FrameRect(client, &border);
    // A second frame one pixel further in makes the border two pixels thick while the list has the
    // focus.
    if (IsFocused() && enabled) dc.FrameRect(RECT{1, 1, client.right - 1, client.bottom - 1}, &border);
}

}  // namespace platform::win

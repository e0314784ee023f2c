/*
 * Implements a list box as a message handler over a vector of items, each with its text or data, a
 * selected flag and a height. Program messages change items and selection directly, while keys,
 * typed characters and the mouse go through UserSelect, which alone reports a changed selection to
 * the parent. Four indices (current, caret, anchor, hot) use -1 for none, and m_top is the first
 * row in view; inserting and deleting must keep them in step with the vector. Painting, hit
 * testing and scrolling all measure rows from m_top with RowHeight, so they agree on where a row
 * lies.
 */
#include "platform/win/controls/ListBox.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/win/controls/Edit.h"

namespace platform::win {

namespace {

// Width in pixels of the border on each side; rows start right inside it.
constexpr int kFrame = 1;

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// Latin letters with marks sort with their base letter.
std::string SortKey(const std::string& text) {
    static const char* const kBase[] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",  // U+00E0..
        "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",  // U+00F0..
    };
    std::string key;
    // Case is folded first because the table holds only the lower-case range. U+00F7 lies inside
    // that range but is a sign, not a letter, so it is kept as it is.
    for (char32_t c : DecodeText(text::FoldCase(text))) {
        if (c >= 0xE0 && c <= 0xFF && c != 0xF7)
            key += kBase[c - 0xE0];
        else if (c == 0xDF)
            key += "ss";
        else
            text::AppendUtf8(key, c);
    }
    return key;
}

}  // namespace

// Texts with equal keys are not yet equal: "cote" and "côte" both give "cote", and the plain
// comparison then settles their order, so the sort does not depend on which came first.
int CompareForSort(const std::string& a, const std::string& b) {
    const int byKey = SortKey(a).compare(SortKey(b));
    if (byKey != 0) return byKey < 0 ? -1 : 1;
    return text::CompareNoCase(a, b);
}

// Asks for the length first and then fetches the text. The buffer has one byte more for the
// terminator, which the resize cuts off again; an error from either message gives an empty string.
std::string GetListBoxText(HWND listBox, int index) {
    const LRESULT length = SendMessage(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied =
        SendMessage(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied < 0 ? 0 : std::min(static_cast<size_t>(copied), static_cast<size_t>(length)));
    return text;
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            // With fixed owner drawing the parent is asked once, here, for the height of all rows.
            // It starts from the current m_itemHeight, so a parent that does not answer leaves
            // that in force. Variable heights are asked for item by item in Insert.
            if (GetStyle() & LBS_OWNERDRAWFIXED) {
                MEASUREITEMSTRUCT measure;
                measure.CtlType = ODT_LISTBOX;
                measure.CtlID = static_cast<UINT>(GetId());
                measure.itemHeight = static_cast<UINT>(m_itemHeight);
                if (HWND parent = Parent())
                    SendMessage(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
                m_itemHeight = std::max(1, static_cast<int>(measure.itemHeight));
            }
            break;
        case WM_GETDLGCODE:
            // Without these codes a dialog would take the arrow keys to move between its controls.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            CControl::WindowProc(message, wParam, lParam);
            if (GetStyle() & LBS_NOTIFY) NotifyCommand(LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            CControl::WindowProc(message, wParam, lParam);
            if (GetStyle() & LBS_NOTIFY) NotifyCommand(LBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            if (IsEnabled()) OnKeyDown(static_cast<int>(wParam));
            return 0;
        case WM_CHAR: {
            // Control characters are dropped here; the keys that matter arrive as WM_KEYDOWN.
            if (!IsEnabled() || wParam < 0x20) return 0;
            std::string prefix;
            text::AppendUtf8(prefix, static_cast<char32_t>(wParam));
            // The search begins after the caret, so typing the same letter again steps through the
            // items that start with it and wraps round at the end.
            const LRESULT found = Find(static_cast<WPARAM>(m_caret), prefix, false);
            if (found >= 0) UserSelect(found, false, false);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            OnMouse(message, wParam, lParam);
            return 0;
        case WM_MOUSEMOVE:
            OnMouse(message, wParam, lParam);
            // Unlike the button messages, a move goes on to the base class as well.
            break;
        case WM_MOUSELEAVE:
            m_hot = -1;
            break;
        case WM_MOUSEWHEEL: {
            const int delta = static_cast<int16_t>(HiWord(wParam));
            const size_t steps = 3;
            // m_top is unsigned, so the step is cut to what is left above: from row 2 it goes back
            // 2, not 3.
            if (delta > 0) m_top -= std::min(m_top, steps);
            if (delta < 0)
                m_top = std::min(m_top + steps,
                                 m_items.size() - std::min(m_items.size(), static_cast<size_t>(VisibleRows())));
            Invalidate();
            return 0;
        }
        case LB_ADDSTRING:
            return Insert(-2, lParam);
        case LB_INSERTSTRING:
            // The index is narrowed to 32 bits and sign-extended, so that -1 is recognised whether
            // or not the caller filled the upper half of wParam.
            return Insert(static_cast<intptr_t>(static_cast<int32_t>(wParam)), lParam);
        case LB_DELETESTRING:
            return Delete(wParam);
        case LB_RESETCONTENT:
            m_items.clear();
            m_current = m_caret = m_anchor = m_hot = -1;
            m_top = 0;
            Invalidate();
            return 0;
        case LB_GETCOUNT:
            return static_cast<LRESULT>(m_items.size());
        case LB_GETTEXTLEN:
            return Valid(wParam) ? static_cast<LRESULT>(m_items[wParam].text.size()) : LB_ERR;
        case LB_GETTEXT: {
            if (!Valid(wParam) || lParam == 0) return LB_ERR;
            // A list that keeps no strings hands out the item's data value in place of a text, so
            // the caller's buffer must have room for a ULONG_PTR.
            if (!HasStrings()) {
                std::memcpy(reinterpret_cast<void*>(lParam), &m_items[wParam].data, sizeof(ULONG_PTR));
                return sizeof(ULONG_PTR);
            }
            const std::string& text = m_items[wParam].text;
            return static_cast<LRESULT>(CopyTextOut(text, reinterpret_cast<char*>(lParam), text.size() + 1));
        }
        case LB_GETITEMDATA:
            return Valid(wParam) ? static_cast<LRESULT>(m_items[wParam].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!Valid(wParam)) return LB_ERR;
            m_items[wParam].data = static_cast<ULONG_PTR>(lParam);
            return 0;
        case LB_GETCURSEL:
            // With multiple selection there is no single current item, and the caret's row is
            // given instead.
            return IsSingle() ? m_current : m_caret;
        case LB_SETCURSEL: {
            if (!IsSingle()) return LB_ERR;
            const auto index = static_cast<intptr_t>(static_cast<int32_t>(wParam));
            // An index that is not valid, -1 among them, clears the selection. The answer is then
            // LB_ERR even when clearing was what the caller wanted.
            SelectOnly(Valid(static_cast<WPARAM>(index)) ? index : -1);
            if (m_current >= 0) EnsureVisible(static_cast<size_t>(m_current));
            return m_current >= 0 ? m_current : LB_ERR;
        }
        case LB_GETSEL:
            return Valid(wParam) ? (m_items[wParam].selected ? 1 : 0) : LB_ERR;
        case LB_SETSEL: {
            if (IsSingle()) return LB_ERR;
            const auto index = static_cast<intptr_t>(static_cast<int32_t>(lParam));
            // Index -1 sets or clears every item and leaves caret and anchor where they were; a
            // single index moves both to that row.
            if (index == -1) {
                SelectRange(0, m_items.size(), wParam != 0);
            } else {
                if (!Valid(static_cast<WPARAM>(index))) return LB_ERR;
                SelectRange(static_cast<size_t>(index), static_cast<size_t>(index) + 1, wParam != 0);
                m_caret = m_anchor = index;
            }
            return 0;
        }
        case LB_SELITEMRANGE: {
            if (IsSingle()) return LB_ERR;
            // Both ends come in 16-bit halves, in either order, and both are included. SelectRange
            // excludes its end, hence the + 1: 5 and 2 become the range from 2 up to but not
            // including 6.
            const size_t first = LoWord(static_cast<uintptr_t>(lParam));
            const size_t last = HiWord(static_cast<uintptr_t>(lParam));
            SelectRange(std::min(first, last), std::min(std::max(first, last) + 1, m_items.size()), wParam != 0);
            return 0;
        }
        case LB_GETSELCOUNT:
            if (IsSingle()) return LB_ERR;
            return static_cast<LRESULT>(
                std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; }));
        case LB_GETSELITEMS: {
            if (IsSingle()) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lParam);
            size_t n = 0;
            // wParam is the number of ints the caller has room for. Filling stops there, and the
            // result counts the entries written, not the items selected.
            for (size_t i = 0; i < m_items.size() && n < wParam && out != nullptr; ++i)
                if (m_items[i].selected) out[n++] = static_cast<int>(i);
            return static_cast<LRESULT>(n);
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return Find(wParam, TextFromMessage(lParam), message == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            const LRESULT found = Find(wParam, TextFromMessage(lParam), false);
            if (found >= 0 && IsSingle()) SelectOnly(found), EnsureVisible(static_cast<size_t>(found));
            return found;
        }
        case LB_GETTOPINDEX:
            return static_cast<LRESULT>(m_top);
        case LB_SETTOPINDEX:
            if (!Valid(wParam)) return LB_ERR;
            // Any valid row may become the top, even the last, with empty space below it; the
            // wheel does not scroll that far.
            m_top = wParam;
            Invalidate();
            return 0;
        case LB_GETITEMHEIGHT:
            return RowHeight(Valid(wParam) ? wParam : 0);
        case LB_SETITEMHEIGHT:
            if (lParam <= 0 || lParam > 255) return LB_ERR;
            // Only a variable-height list with a valid index changes one row; otherwise the shared
            // height changes. The limit of 255 matches the clamp in Insert.
            if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && Valid(wParam))
                m_items[wParam].height = static_cast<int>(lParam);
            else
                m_itemHeight = static_cast<int>(lParam);
            Invalidate();
            return 0;
        case LB_GETITEMRECT: {
            if (!Valid(wParam) || lParam == 0) return LB_ERR;
            RECT client;
            GetClientRect(m_hWnd, &client);
            // A row scrolled out above the view gets a top that is negative or above the frame,
            // not an error.
            const int top = ItemTop(wParam);
            *reinterpret_cast<RECT*>(lParam) = RECT{kFrame, top, client.right - kFrame, top + RowHeight(wParam)};
            return 0;
        }
        case LB_ITEMFROMPOINT: {
            const intptr_t index = ItemAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            const size_t last = m_items.empty() ? 0 : m_items.size() - 1;
            // The low half is the index and the high half tells whether the point missed the rows.
            // With 5 items, a miss anywhere gives index 4 and flag 1; an empty list gives index 0
            // and flag 1.
            return static_cast<LRESULT>(MakeWParam(static_cast<unsigned>(index < 0 ? last : index), index < 0 ? 1 : 0));
        }
        case LB_GETCARETINDEX:
            return m_caret;
        case LB_SETCARETINDEX:
            if (!Valid(wParam)) return LB_ERR;
            m_caret = static_cast<intptr_t>(wParam);
            EnsureVisible(wParam);
            Invalidate();
            return 0;
        case LB_GETANCHORINDEX:
            return m_anchor;
        case LB_SETANCHORINDEX:
            if (!Valid(wParam)) return LB_ERR;
            m_anchor = static_cast<intptr_t>(wParam);
            return 0;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

// Index -2 means "add", at the end or at the sorted place, and -1 means the end. Other negative
// values turn into huge unsigned ones and fail the range check. Returns the index the item got.
LRESULT CListBox::Insert(intptr_t index, LPARAM lParam) {
    Item item;
    if (HasStrings())
        item.text = TextFromMessage(lParam);
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    if (index == -2) {  // LB_ADDSTRING
        index = static_cast<intptr_t>(m_items.size());
        if ((GetStyle() & LBS_SORT) && HasStrings()) {
            const auto at =
                std::upper_bound(m_items.begin(), m_items.end(), item.text,
                                 [](const std::string& t, const Item& i) { return CompareForSort(t, i.text) < 0; });
            index = at - m_items.begin();
        }
    } else if (index == -1) {
        index = static_cast<intptr_t>(m_items.size());
    } else if (static_cast<size_t>(index) > m_items.size()) {
        return LB_ERR;
    }
    // The parent is asked before the item is in the list: itemID is the place it is about to take,
    // and itemData is passed along because the parent cannot fetch it by index yet.
    if (GetStyle() & LBS_OWNERDRAWVARIABLE) {
        MEASUREITEMSTRUCT measure;
        measure.CtlType = ODT_LISTBOX;
        measure.CtlID = static_cast<UINT>(GetId());
        measure.itemID = static_cast<UINT>(index);
        measure.itemHeight = static_cast<UINT>(m_itemHeight);
        measure.itemData = item.data;
        if (HWND parent = Parent())
            SendMessage(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
        item.height = std::clamp(static_cast<int>(measure.itemHeight), 1, 255);
    }
    m_items.insert(m_items.begin() + index, std::move(item));
    // Indices at or behind the new row move with their items: a caret on 3 becomes 4 when
    // something is inserted at 3. An index of -1 stays, since it is below any insertion point.
    for (intptr_t* at : {&m_current, &m_caret, &m_anchor})
        if (*at >= index) ++*at;
    Invalidate();
    return index;
}

// Returns the number of items left. An index on the deleted row becomes -1 and those behind it
// drop by one: after deleting row 2, a caret on 5 stands on 4. The parent gets no selection
// notice.
LRESULT CListBox::Delete(WPARAM index) {
    if (!Valid(index)) return LB_ERR;
    m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(index));
    const auto removed = static_cast<intptr_t>(index);
    for (intptr_t* at : {&m_current, &m_caret, &m_anchor}) {
        if (*at == removed)
            *at = -1;
        else if (*at > removed)
            --*at;
    }
    // Deleting at the end could leave m_top past the last row, which the loops over visible rows
    // start from.
    m_top = std::min(m_top, m_items.empty() ? 0 : m_items.size() - 1);
    m_hot = -1;
    Invalidate();
    return static_cast<LRESULT>(m_items.size());
}

// Looks at every item once, beginning behind `after` and wrapping round, so the starting item
// itself comes last: with 5 items and `after` 3 the order is 4, 0, 1, 2, 3. A start of -1 or out
// of range begins at 0.
LRESULT CListBox::Find(WPARAM after, const std::string& text, bool exact) const {
    const size_t n = m_items.size();
    if (n == 0) return LB_ERR;
    const auto start = static_cast<intptr_t>(static_cast<int32_t>(after));
    const size_t first = start < 0 || static_cast<size_t>(start) >= n ? 0 : static_cast<size_t>(start) + 1;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (first + k) % n;
        const std::string& item = m_items[i].text;
        if (exact ? text::CompareNoCase(item, text) == 0 : StartsWithNoCase(item, text)) return static_cast<LRESULT>(i);
    }
    return LB_ERR;
}

// Makes `index` the whole selection and moves current, caret and anchor to it; -1 leaves nothing
// selected. It sends no notice, so program messages can use it directly.
void CListBox::SelectOnly(intptr_t index) {
    for (Item& item : m_items) item.selected = false;
    if (index >= 0 && Valid(static_cast<WPARAM>(index))) m_items[static_cast<size_t>(index)].selected = true;
    m_current = index;
    m_caret = index;
    m_anchor = index;
    Invalidate();
}

// The range is half-open and cut to the list's size. Caret and anchor are left to the caller.
void CListBox::SelectRange(size_t from, size_t to, bool on) {
    for (size_t i = from; i < std::min(to, m_items.size()); ++i) m_items[i].selected = on;
    Invalidate();
}

int CListBox::RowHeight(size_t index) const {
    if ((GetStyle() & LBS_OWNERDRAWVARIABLE) && index < m_items.size()) return m_items[index].height;
    return m_itemHeight;
}

// Position of a row's top edge relative to the client area, also for rows out of view. With rows
// of 20 and m_top 2, row 4 is at 1 + 40 = 41 and row 0 at 1 - 40 = -39. An index equal to the item
// count is allowed and gives the end of the last row, which Paint uses.
int CListBox::ItemTop(size_t index) const {
    int y = kFrame;
    if (index >= m_top)
        for (size_t i = m_top; i < index; ++i) y += RowHeight(i);
    else
        for (size_t i = index; i < m_top; ++i) y -= RowHeight(i);
    return y;
}

intptr_t CListBox::ItemAt(POINT point) const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    // While the mouse is captured, points outside the window arrive too; they must hit no row.
    if (point.x < 0 || point.x >= client.right || point.y < 0 || point.y >= client.bottom) return -1;
    int y = kFrame;
    for (size_t i = m_top; i < m_items.size(); ++i) {
        const int h = RowHeight(i);
        if (point.y >= y && point.y < y + h) return static_cast<intptr_t>(i);
        y += h;
    }
    return -1;
}

// Counts whole rows of the shared height, so for variable heights it is only an estimate. It is at
// least 1, so that paging moves even in a very low window. A client height of 110 with rows of 20
// gives 108 / 20 = 5.
int CListBox::VisibleRows() const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    return std::max(1, (client.bottom - 2 * kFrame) / std::max(1, m_itemHeight));
}

// Scrolls no further than needed. With rows of 20 and a client height of 102, row 7 seen from top
// 0 ends at 161; raising m_top to 3 brings that to 101, which just fits. The loop stops at the row
// itself, so one taller than the view is shown from its top.
void CListBox::EnsureVisible(size_t index) {
    if (index < m_top) m_top = index;
    RECT client;
    GetClientRect(m_hWnd, &client);
    while (m_top < index && ItemTop(index) + RowHeight(index) > client.bottom - kFrame) ++m_top;
    Invalidate();
}

void CListBox::NotifySelChange() {
    if (GetStyle() & LBS_NOTIFY) NotifyCommand(LBN_SELCHANGE);
}

// Applies a click or key by the list's style: toggle, extend from the anchor, toggle with Ctrl, or
// select only this row. An index of -1, as a click on empty space gives, changes nothing.
void CListBox::UserSelect(intptr_t index, bool shift, bool control) {
    if (index < 0 || !Valid(static_cast<WPARAM>(index)) || (GetStyle() & LBS_NOSEL)) return;
    // The old flags are kept so that the parent is told only about a real change; clicking the row
    // that is already the sole selection sends nothing.
    std::vector<bool> before;
    for (const Item& item : m_items) before.push_back(item.selected);
    const DWORD style = GetStyle();
    if (style & LBS_MULTIPLESEL) {
        m_items[static_cast<size_t>(index)].selected = !m_items[static_cast<size_t>(index)].selected;
        m_caret = m_anchor = index;
    } else if ((style & LBS_EXTENDEDSEL) && shift && m_anchor >= 0) {
        // The anchor stays put, so the range can grow and shrink: anchored at 3, Shift with row 5
        // selects 3 to 5, then with row 4 only 3 to 4. With Ctrl held too, rows selected earlier
        // remain.
        if (!control)
            for (Item& item : m_items) item.selected = false;
        SelectRange(static_cast<size_t>(std::min(m_anchor, index)), static_cast<size_t>(std::max(m_anchor, index)) + 1,
                    true);
        m_caret = index;
    } else if ((style & LBS_EXTENDEDSEL) && control) {
        m_items[static_cast<size_t>(index)].selected = !m_items[static_cast<size_t>(index)].selected;
        m_caret = m_anchor = index;
    } else {
        SelectOnly(index);
    }
    EnsureVisible(static_cast<size_t>(index));
    Invalidate();
    bool changed = false;
    for (size_t i = 0; i < m_items.size(); ++i) changed = changed || before[i] != m_items[i].selected;
    // The notice comes last because the parent's handler may change the list, after which `before`
    // would no longer match the items.
    if (changed) NotifySelChange();
}

void CListBox::OnKeyDown(int key) {
    if (m_items.empty()) return;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const auto last = static_cast<intptr_t>(m_items.size()) - 1;
    const intptr_t page = VisibleRows();
    intptr_t target = m_caret;
    switch (key) {
        case VK_UP:
            target = m_caret < 0 ? 0 : m_caret - 1;
            break;
        case VK_DOWN:
            target = m_caret + 1;
            break;
        case VK_PRIOR:
            target = m_caret - page;
            break;
        case VK_NEXT:
            target = m_caret + page;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = last;
            break;
        case VK_SPACE:
            if ((GetStyle() & LBS_MULTIPLESEL) && m_caret >= 0) UserSelect(m_caret, false, false);
            return;
        default:
            return;
    }
    // Covers all the moves above: in a list of 10, a page of 5 down from row 8 gives 13 and lands
    // on 9, and Down with no caret goes from -1 to 0.
    target = std::clamp<intptr_t>(target, 0, last);
    // In a toggling list the arrows only carry the caret; Space changes the selection.
    if (GetStyle() & LBS_MULTIPLESEL) {
        m_caret = target;
        EnsureVisible(static_cast<size_t>(target));
        return;
    }
    // Ctrl counts only together with Shift, where it keeps earlier rows selected. Alone it is
    // dropped, since UserSelect would otherwise toggle each row the arrows reach.
    UserSelect(target, shift, control && !shift ? false : control);
}

void CListBox::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    const intptr_t index = ItemAt(point);
    switch (message) {
        case WM_LBUTTONDOWN:
            if (!IsEnabled()) return;
            // A list that selects on hover leaves the focus where it is.
            if (GetFocus() != m_hWnd && !m_hoverSelects) SetFocus(m_hWnd);
            UserSelect(index, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
            // Capture keeps the moves and the button's release coming here when the pointer leaves
            // the window during a drag.
            SetCapture(m_hWnd);
            m_tracking = true;
            return;
        case WM_LBUTTONDBLCLK:
            if (!IsEnabled()) return;
            UserSelect(index, false, false);
            if (index >= 0 && (GetStyle() & LBS_NOTIFY)) NotifyCommand(LBN_DBLCLK);
            return;
        case WM_MOUSEMOVE:
            if (index != m_hot) {
                m_hot = index;
                Invalidate();
            }
            // In a single-selection list the choice follows the drag, or the bare pointer when
            // hovering selects. Off the rows the index is -1 and the last choice stays.
            if ((m_tracking || m_hoverSelects) && IsSingle() && index >= 0 && index != m_current)
                UserSelect(index, false, false);
            return;
        case WM_LBUTTONUP:
            if (m_tracking) {
                // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back here before
                // it returns.
                m_tracking = false;
                ReleaseCapture();
            }
            return;
        case WM_CAPTURECHANGED:
            m_tracking = false;
            return;
        default:
            return;
    }
}

// Gives the full text of the row under the point if it is too long to be shown whole, otherwise an
// empty string. The 8 is the strip Paint sets aside for the scroll mark, taken off here whether or
// not the mark shows.
std::string CListBox::ElidedTextAt(POINT point) {
    const intptr_t index = ItemAt(point);
    if (index < 0 || IsOwnerDraw()) return {};
    RECT client;
    GetClientRect(m_hWnd, &client);
    const std::string& text = m_items[static_cast<size_t>(index)].text;
    return IsElided(text, client.right - 2 * kFrame - 2 * look::kTextPadding - 8) ? text : std::string();
}

void CListBox::PaintItem(CDC& dc, size_t index, const RECT& row) {
    const Item& item = m_items[index];
    // A list that selects on hover does not take the focus, yet its selection is drawn as if it
    // had it.
    const bool focused = IsFocused() || m_hoverSelects;
    // The parent draws the whole row, including selection and focus, on the field colour Paint has
    // already laid down.
    if (IsOwnerDraw()) {
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_LISTBOX;
        draw.CtlID = static_cast<UINT>(GetId());
        draw.itemID = static_cast<UINT>(index);
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = (item.selected ? ODS_SELECTED : 0) |
                         (focused && m_caret == static_cast<intptr_t>(index) ? ODS_FOCUS : 0) |
                         (IsEnabled() ? 0 : ODS_DISABLED);
        draw.hwndItem = m_hWnd;
        draw.hDC = &dc;
        draw.rcItem = row;
        draw.itemData = item.data;
        if (HWND parent = Parent()) SendMessage(parent, WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
        return;
    }
    gdi::COLORREF text = IsEnabled() ? look::kText : look::kDisabledText;
    if (item.selected && IsEnabled()) {
        dc.FillSolidRect(row, focused ? look::kSelection : look::kPanel);
        if (focused) text = look::kSelectionText;
    } else if (item.selected) {
        dc.FillSolidRect(row, look::kDisabledFace);
    } else if (m_hot == static_cast<intptr_t>(index) && IsEnabled()) {
        dc.FillSolidRect(row, look::kStripe);
    }
    look::Text(dc, item.text, RECT{row.left + look::kTextPadding, row.top, row.right - look::kTextPadding, row.bottom},
               text);
    // With a single selection the highlight already marks the caret's row; otherwise the caret can
    // be on an unselected row and needs its own ring.
    if (!IsSingle() && focused && m_caret == static_cast<intptr_t>(index)) {
        gdi::CBrush ring(look::kFocusRing);
        dc.FrameRect(row, &ring);
    }
}

void CListBox::Paint(CDC& dc, const RECT& client) {
    const bool enabled = IsEnabled();
    dc.FillSolidRect(client, enabled ? look::kField : look::kDisabledFace);
    const RECT inner{client.left + kFrame, client.top + kFrame, client.right - kFrame, client.bottom - kFrame};
    dc.IntersectClipRect(inner.left, inner.top, inner.right, inner.bottom);
    int y = inner.top;
    // True when rows are hidden above or the last one ends below the view; the rows then give up 8
    // pixels on the right for the mark.
    const bool scrolls = m_top > 0 || ItemTop(m_items.size()) > inner.bottom;
    const int right = scrolls ? inner.right - 8 : inner.right;
    for (size_t i = m_top; i < m_items.size() && y < inner.bottom; ++i) {
        const int h = RowHeight(i);
        PaintItem(dc, i, RECT{inner.left, y, right, y + h});
        y += h;
    }
    if (scrolls && !m_items.empty()) {
        // A slim bar shows where the rows in view lie among all of them.
        const int track = inner.bottom - inner.top - 4;
        const double total = static_cast<double>(m_items.size());
        // With a track of 96, 20 items, m_top 5 and 5 visible rows, the thumb starts 24 down the
        // track and is 24 long. Its least length is 16, and the drawing below cuts it at the
        // track's end.
        const int thumbTop = inner.top + 2 + static_cast<int>(track * (m_top / total));
        const int thumbHeight = std::max(16, static_cast<int>(track * (VisibleRows() / total)));
        look::RoundRect(dc, RECT{right + 2, thumbTop, right + 6, std::min(thumbTop + thumbHeight, inner.bottom - 2)}, 2,
                        look::kMarkOutline, look::kNoColour, 0);
    }
    // The border lies outside the clip used for the rows, so the clip must go before it is drawn.
    dc.SelectClipRgn(nullptr);
    gdi::CBrush border(!enabled ? look::kDisabledBorder : IsFocused() ? look::kFocusRing : look::kBorder);
    dc.FrameRect(client, &border);
    // A second frame one pixel further in doubles the border while focused; it covers the
    // outermost pixels of the rows, so it has to come after them.
    if (IsFocused() && enabled)
        dc.FrameRect(RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, &border);
}

}  // namespace platform::win

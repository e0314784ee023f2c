/*
 * Fills combo boxes and list boxes with countries and draws their rows with flag, name and calling
 * code. Fill builds the entries once and makes a CCountryItem record for the rows that need one;
 * m_items owns the records, and the controls hold bare pointers to them as item data. Selecting,
 * reading the selection and drawing go back from a row to its record through that pointer. A
 * control must therefore lose its entries before the records go, which FreeItems sees to. The
 * combo box and the popup list are thin users of this, each freeing its records on WM_DESTROY.
 */
#include "ui/countries/CountryCtrl.h"

#include <algorithm>

#include "countries/CountryList.h"
#include "countries/FlagSheet.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "protocol/signaling/names/CountryNames.h"
#include "ui/skin/GdiImage.h"

namespace ui::countries {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;
using ui::controls::CGdiImage;
using ui::controls::CGdiImageStrip;

bool IsValidCountry(int32_t country) {
    // The fallback text doubles as the mark for an unknown country: getting it back, or null,
    // means that there is no name.
    const char* name = GetCountryName(country, "invalid");
    return name != nullptr && std::string(name) != "invalid";
}

namespace {

// Combo boxes and list boxes have parallel messages with different numbers, so the shared helpers
// pass both and choose here.
UINT Message(bool combo, UINT comboMessage, UINT listMessage) { return combo ? comboMessage : listMessage; }

LRESULT AddEntry(HWND control, bool combo, const std::string& text) {
    return SendMessage(control, Message(combo, CB_ADDSTRING, LB_ADDSTRING), 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Attach(HWND control, bool combo, LRESULT index, CCountryItem* item) {
    SendMessage(control, Message(combo, CB_SETITEMDATA, LB_SETITEMDATA), static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(item));
}

// Fills one control from the entries; the flags come from the strip.
// `withFirst`: the first entry is the caller's text-only one. The records
// made go to `items`.
void FillControl(HWND control, bool combo, const std::vector<CCountryEntry>& entries, CGdiImageStrip& strip,
                 bool withFirst, std::vector<std::unique_ptr<CCountryItem>>& items) {
    for (const CCountryEntry& entry : entries) {
        // A sorted control inserts by name, so the row returned, and not the position in
        // `entries`, is where the record belongs. Negative results are errors and skip the entry.
        const LRESULT index = AddEntry(control, combo, entry.name);
        if (index < 0) continue;
        // Compares addresses, which works because the loop runs over references and not copies.
        // This record has no flag, country 0 and no calling code, so only its name is drawn.
        if (withFirst && &entry == &entries.front()) {
            items.push_back(std::make_unique<CCountryItem>(nullptr, entry.name, 0, std::string()));
            Attach(control, combo, index, items.back().get());
            continue;
        }
        // The row keeps its text but gets no record; code that looks one up has to expect null.
        if (!entry.hasItem) continue;
        const ::countries::FlagCell cell = ::countries::GetFlagCell(entry.isoCode);
        CGdiImage flag;
        // A flag that cannot be cut leaves a null bitmap, and the row is drawn without one.
        HBITMAP bitmap = strip.GetCell(cell.column, cell.row, &flag) ? flag.GetHBitmap() : nullptr;
        // The record takes the bitmap over and deletes it in its destructor. The pointer attached
        // below stays valid while `items` grows, because the vector moves the unique_ptrs and not
        // the records.
        items.push_back(std::make_unique<CCountryItem>(bitmap, entry.name, entry.country, entry.callingCode));
        Attach(control, combo, index, items.back().get());
    }
}

}  // namespace

// Gives null for a missing control, for index -1 (no selection), for an error result and for a row
// without a record, so callers need a single test.
CCountryItem* CountryItemAt(HWND control, bool combo, int index) {
    if (control == nullptr || index < 0) return nullptr;
    const LRESULT data =
        SendMessage(control, Message(combo, CB_GETITEMDATA, LB_GETITEMDATA), static_cast<WPARAM>(index), 0);
    return data == -1 ? nullptr : reinterpret_cast<CCountryItem*>(data);
}

CCountryItem::~CCountryItem() {
    if (flag != nullptr) gdi::DeleteObject(flag);
}

void DeleteAllEntries(HWND control, bool combo) {
    if (control == nullptr) return;
    // Deletes row 0 until none is left, so no index has to be adjusted as the rows move up.
    while (SendMessage(control, Message(combo, CB_GETCOUNT, LB_GETCOUNT), 0, 0) > 0)
        SendMessage(control, Message(combo, CB_DELETESTRING, LB_DELETESTRING), 0, 0);
}

void CCountryCtrl::FreeItems(HWND control, bool combo) {
    // The rows go first, since their item data points into m_items. With a null control only the
    // records are freed, which is right when its window is already gone.
    DeleteAllEntries(control, combo);
    m_items.clear();
    m_filled = false;
}

bool CCountryCtrl::FillCountryList(HWND comboBox, HWND listBox, int cellWidth, int cellHeight, bool flagAtRight,
                                   bool showCallingCode, const std::string* firstItemText) {
    // Tested here as well as in Fill, to save decoding the flag sheet for a control that is
    // already full.
    if (m_filled) return true;
    uint32_t size = 0;
    const void* png = ::countries::FlagSheetPng(&size);
    CGdiImage image;
    if (!image.LoadFromMemory(png, static_cast<int>(size))) return false;
    return Fill(comboBox, listBox, image, cellWidth, cellHeight, flagAtRight, showCallingCode, firstItemText, true);
}

bool CCountryCtrl::Fill(HWND comboBox, HWND listBox, const CGdiImage& image, int cellWidth, int cellHeight,
                        bool flagAtRight, bool showCallingCode, const std::string* firstItemText,
                        bool withCallingCodeOnly) {
    // Once filled, other sizes or options have no effect until FreeItems has run. The failures
    // below leave m_filled false, so the filling can be tried again.
    if (m_filled) return true;
    if (!image.IsLoaded()) return false;
    CGdiImageStrip strip;
    if (!strip.SetStrip(image, gdi::CPoint(0, 0), gdi::CSize(cellWidth, cellHeight))) return false;
    m_flagAtRight = flagAtRight;
    m_showCallingCode = showCallingCode;
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    const auto nameOf = [](int32_t country) -> const char* { return GetCountryName(country, nullptr); };
    const std::vector<CCountryEntry> entries = BuildCountryEntries(nameOf, firstItemText, withCallingCodeOnly);
    if (comboBox != nullptr) FillControl(comboBox, true, entries, strip, firstItemText != nullptr, m_items);
    // Each control gets its own records and flag bitmaps, even when both are filled in one call.
    if (listBox != nullptr) FillControl(listBox, false, entries, strip, firstItemText != nullptr, m_items);
    m_filled = true;
    return true;
}

void CCountryCtrl::DrawComboItem(const CComboBox* comboBox, DRAWITEMSTRUCT* draw) const {
    // The position test in DrawCountryItem needs the drop list's window, not the combo box's.
    HWND list = comboBox != nullptr ? comboBox->GetListHwnd() : nullptr;
    if (list == nullptr || draw == nullptr) return;
    DrawCountryItem(list, reinterpret_cast<const CCountryItem*>(draw->itemData), draw);
}

void CCountryCtrl::DrawListItem(HWND listBox, DRAWITEMSTRUCT* draw) const {
    if (draw == nullptr) return;
    DrawCountryItem(listBox, reinterpret_cast<const CCountryItem*>(draw->itemData), draw);
}

void CCountryCtrl::DrawCountryItem(HWND list, const CCountryItem* item, DRAWITEMSTRUCT* draw) const {
    gdi::CDC& dc = *draw->hDC;
    RECT client{};
    GetClientRect(list, &client);
    const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    const RECT& row = draw->rcItem;
    // Rows outside the visible part of the list are not drawn; the test uses the first visible row
    // and the heights of the list and the row.
    if (!IsCountryItemVisible(static_cast<int>(draw->itemID), top, client.bottom - client.top, row.bottom - row.top))
        return;
    const gdi::COLORREF oldText = dc.GetTextColor();
    const gdi::COLORREF oldBack = dc.GetBkColor();
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    if (selected) {
        dc.SetTextColor(look::kSelectionText);
        dc.SetBkColor(look::kSelection);
        dc.FillSolidRect(row, look::kSelection);
    } else {
        dc.SetTextColor(look::kText);
        // An unselected row is filled with the colour the caller has set on the device context, so
        // the same code serves the list and the closed field.
        dc.FillSolidRect(row, dc.GetBkColor());
    }
    gdi::CFont* oldFont = dc.SelectObject(look::BodyFont());
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    if (item != nullptr) {
        // With a row from 0 to 200 and a cell 16 wide, the inner area is 3 to 197. A flag at the
        // left takes 3 to 19, the name starts at 22 and the calling code ends at 192.
        const RECT inner{row.left + 3, row.top, row.right - 3, row.bottom};
        RECT flag = inner, name = inner, code = inner;
        if (m_flagAtRight) {
            flag.left = inner.right - m_cellWidth;
            name.right = flag.left - 3;
            code.right = flag.left - 5;
        } else {
            flag.right = inner.left + m_cellWidth;
            name.left = flag.right + 3;
            code.right = inner.right - 5;
        }
        // Centres the flag in a taller row: 20 high with a cell of 11 moves it down (20 - 11) / 2
        // = 4. In a lower row it starts at the top.
        if (inner.bottom - inner.top > m_cellHeight) flag.top += (inner.bottom - inner.top - m_cellHeight) / 2;
        flag.bottom = flag.top + m_cellHeight;
        if (item->flag != nullptr)
            dc.AlphaDraw(item->flag, RECT{0, 0, m_cellWidth, m_cellHeight},
                         RECT{flag.left, flag.top, flag.left + m_cellWidth, flag.top + m_cellHeight});
        // DT_NOPREFIX shows an "&" in a name as it is, instead of underlining the next letter.
        const UINT format = gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_NOPREFIX;
        if (m_showCallingCode && !item->callingCode.empty()) {
            const std::string text = "+" + item->callingCode;
            const gdi::COLORREF before = dc.SetTextColor(kCallingCodeColour);
            // The code is set flush right by measuring it first: 30 pixels wide and ending at 192,
            // it starts at 162.
            code.left = code.right - dc.GetTextExtent(text).cx;
            dc.DrawText(text, &code, format);
            dc.SetTextColor(before);
        } else {
            // Gives the code a width of 0, so the name keeps its full room below.
            code.left = code.right;
        }
        name.right -= code.right - code.left;
        dc.DrawText(item->name, &name, format);
    }
    // The caller's device context gets back its mode, font and colours, as it is used for further
    // drawing.
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
}

// ------------------------------------------------------------ combo box

bool CCountryComboBox::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    // The border is taken out because Paint draws the field's frame itself.
    style = (style & ~WS_BORDER) | WS_VISIBLE | WS_TABSTOP | 0x80;
    return CreateControlWindow(style, 0, rect, parent, id, {});
}

int CCountryComboBox::SelectCountry(int32_t country) {
    const int count = static_cast<int>(SendMessage(m_hWnd, CB_GETCOUNT, 0, 0));
    // The rows are searched through their records, since their order need not follow the country
    // numbers. If nothing matches, the selection stays as it was and -1 is returned.
    for (int i = 0; i < count; ++i) {
        const CCountryItem* item = CountryItemAt(m_hWnd, true, i);
        if (item != nullptr && item->country == country)
            return static_cast<int>(SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0));
    }
    return -1;
}

int32_t CCountryComboBox::GetSelectedCountry() const {
    const CCountryItem* item = CountryItemAt(m_hWnd, true, static_cast<int>(SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)));
    // 0 stands both for no selection and for the caller's own first entry.
    return item != nullptr ? item->country : 0;
}

LRESULT CCountryComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // The request is relabelled with the combo box's type and id before the shared drawing
            // sees it.
            draw->CtlType = ODT_COMBOBOX;
            draw->CtlID = static_cast<UINT>(GetId());
            DrawComboItem(this, draw);
            return 1;
        }
        case WM_DESTROY:
            // The drop list went with the children already; its records go now.
            FreeItems(nullptr, true);
            break;
        default:
            break;
    }
    return CComboBox::WindowProc(message, wParam, lParam);
}

void CCountryComboBox::Paint(gdi::CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORBTN));
    unsigned state = LookState();
    const bool dropped = SendMessage(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (dropped) state |= look::kPressed;
    // The field is at most kEditHeight high, even when the window is taller.
    const RECT field{client.left, client.top, client.right,
                     std::min<int>(client.top + look::kEditHeight, client.bottom)};
    look::FieldFrame(dc, field, state);
    const RECT arrow{field.right - 22, field.top, field.right - 2, field.bottom};
    look::Chevron(dc, arrow, dropped ? look::Direction::Up : look::Direction::Down,
                  IsEnabled() ? look::kSecondaryText : look::kDisabledText);
    // The closed field is drawn as if it were a row: a request filled in by hand goes through the
    // same code as the list. Its rectangle stops at the arrow and leaves 2 pixels for the frame.
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_COMBOBOX;
    draw.CtlID = static_cast<UINT>(GetId());
    const LRESULT selected = SendMessage(m_hWnd, CB_GETCURSEL, 0, 0);
    draw.itemID = static_cast<UINT>(selected);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = ODS_COMBOBOXEDIT | (IsEnabled() ? 0 : ODS_DISABLED);
    draw.hwndItem = m_hWnd;
    draw.hDC = &dc;
    draw.rcItem = RECT{field.left + 2, field.top + 2, arrow.left, field.bottom - 2};
    // Without a selection the data is 0, and only the background is drawn.
    draw.itemData =
        selected >= 0 ? reinterpret_cast<ULONG_PTR>(CountryItemAt(m_hWnd, true, static_cast<int>(selected))) : 0;
    // DrawCountryItem fills an unselected row with this colour, so it has to be set before the
    // call.
    const gdi::COLORREF oldBack = dc.SetBkColor(look::kField);
    DrawComboItem(this, &draw);
    dc.SetBkColor(oldBack);
}

// ------------------------------------------------------ country popup

bool CCountryListBox::CreatePopup(HWND owner) {
    m_owner = owner;
    // LBS_HASSTRINGS makes the owner-drawn list store the names; without it the pointer passed
    // when adding would become the item data, and LBS_SORT would have no text to sort by. The size
    // is empty until the popup is shown.
    return CreateControlWindow(
        WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0,
        RECT{0, 0, 0, 0}, owner, 0, {});
}

int32_t CCountryListBox::GetSelectedCountry() const {
    const CCountryItem* item = CountryItemAt(m_hWnd, false, static_cast<int>(SendMessage(m_hWnd, LB_GETCURSEL, 0, 0)));
    return item != nullptr ? item->country : 0;
}

int CCountryListBox::SelectCountry(int32_t country) {
    const int count = static_cast<int>(SendMessage(m_hWnd, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const CCountryItem* item = CountryItemAt(m_hWnd, false, i);
        if (item != nullptr && item->country == country)
            return static_cast<int>(SendMessage(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0));
    }
    return -1;
}

LRESULT CCountryListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // During WM_DESTROY the window still answers messages, so its rows can be deleted before the
    // records they point to.
    if (message == WM_DESTROY) m_ctrl.FreeItems(m_hWnd, false);
    return CComboList::WindowProc(message, wParam, lParam);
}

}  // namespace ui::countries

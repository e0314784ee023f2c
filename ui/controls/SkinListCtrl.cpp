#include "ui/controls/SkinListCtrl.h"

#include <algorithm>

#include "platform/win/controls/PlainLook.h"
#include "ui/controls/SkinButton2.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinBitmap.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

constexpr int kSmallFontHeight = -10;
constexpr int kImageGap = 5;
constexpr int kCellInset = 2;
constexpr int kDisclaimerGap = 10;
// The further lines of a cell, and the links.
constexpr gdi::COLORREF kGreyLine = look::kSecondaryText;
constexpr gdi::COLORREF kLinkColour = look::kPrimary;
constexpr UINT kLineFormat = gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The lines of a cell: split at "\r\n", each trimmed, the empty ones left out.
std::vector<std::string> CellLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        std::string line = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

bool Contains(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

CSkinListCtrl::CSkinListCtrl() {
    ResetColors();
    MakeDefaultFont(m_font);
}

CSkinListCtrl::~CSkinListCtrl() = default;

bool CSkinListCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    style = (style & ~(WS_BORDER | WS_HSCROLL) & ~LVS_TYPEMASK) | LVS_REPORT | LVS_NOCOLUMNHEADER;
    if (!CListView::Create(style, rect, parent, id)) return false;
    MakeFonts();
    // The list's own header: hidden, and locked against sizing.
    if (!m_header.Create(WS_CHILD, RECT{0, 0, rect.right - rect.left, 0}, m_hWnd, 0)) return false;
    m_header.m_locked = true;
    return true;
}

void CSkinListCtrl::MakeFonts() {
    gdi::LOGFONT font;
    m_font.GetLogFont(&font);
    font.lfCharSet = gdi::DEFAULT_CHARSET;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
    font.lfHeight = kSmallFontHeight;
    m_smallFont.DeleteObject();
    m_smallFont.CreateFontIndirect(&font);
    font.lfUnderline = 1;
    m_linkFont.DeleteObject();
    m_linkFont.CreateFontIndirect(&font);
}

void CSkinListCtrl::Changed() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinListCtrl::ResetColors() {
    m_colorCount = 1;
    m_background[0] = m_background[1] = look::kField;
    m_text[0] = m_text[1] = look::kText;
    m_selectedBackground = look::kSelection;
    m_selectedText = look::kSelectionText;
    Changed();
}

void CSkinListCtrl::SetColors(COLORREF text, COLORREF background) {
    m_colorCount = 1;
    m_text[0] = text;
    m_background[0] = background;
    Changed();
}

void CSkinListCtrl::SetAlternatingColors(COLORREF text1, COLORREF background1, COLORREF text2, COLORREF background2) {
    m_colorCount = 2;
    m_text[0] = text1;
    m_background[0] = background1;
    m_text[1] = text2;
    m_background[1] = background2;
    Changed();
}

void CSkinListCtrl::SetSelectionColors(COLORREF text, COLORREF background) {
    m_selectedText = text;
    m_selectedBackground = background;
    Changed();
}

void CSkinListCtrl::ShowColumnHeader(bool show) {
    SetStyleBits(platform::win::LVS_NOCOLUMNHEADER, !show);
    if (m_hWnd != nullptr) platform::win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinListCtrl::SetItemHeight(int height) {
    // A row is at least one pixel high: the rows are counted by dividing by it.
    m_itemHeight = height == -1 ? kDefaultItemHeight : std::max(1, height);
    Changed();
}

bool CSkinListCtrl::SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height) {
    const bool applied = ui::skin::ApplySkinFont(m_hWnd, m_font, fontData, fontDataSize, faceName, height);
    Changed();
    return applied;
}

void CSkinListCtrl::SetLinkNotify(HWND window, UINT linkLineMessage, UINT disclaimerMessage) {
    m_notify = window;
    m_linkLineMessage = linkLineMessage;
    m_disclaimerMessage = disclaimerMessage;
    Changed();
}

// ------------------------------------------------------------ items

int CSkinListCtrl::InsertColumn(int index, const std::string& text, int width) {
    std::string copy = text;
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = copy.data();
    column.cx = width;
    const auto at = static_cast<int>(SendMessage(m_hWnd, LVM_INSERTCOLUMN, static_cast<WPARAM>(std::max(0, index)),
                                                 reinterpret_cast<LPARAM>(&column)));
    if (at >= 0) m_header.InsertItem(at, text, width);
    return at;
}

int CSkinListCtrl::InsertItem(int index, const std::string& text) {
    std::string copy = text;
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = copy.data();
    return static_cast<int>(SendMessage(m_hWnd, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
}

bool CSkinListCtrl::SetItemText(int index, int subItem, const std::string& text) {
    std::string copy = text;
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.iSubItem = subItem;
    item.pszText = copy.data();
    return SendMessage(m_hWnd, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

std::string CSkinListCtrl::GetItemText(int index, int subItem) const {
    std::string text(4096, '\0');
    LVITEM item;
    item.iSubItem = subItem;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    if (index < 0) return {};
    const auto length = static_cast<size_t>(
        SendMessage(m_hWnd, LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    text.resize(length);
    return text;
}

int CSkinListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }

bool CSkinListCtrl::DeleteItem(int index) {
    return index >= 0 && SendMessage(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(index), 0) != 0;
}

bool CSkinListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEM item;
    item.state = state;
    item.stateMask = mask;
    return SendMessage(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

UINT CSkinListCtrl::ItemState(int index) const {
    if (index < 0) return 0;
    return static_cast<UINT>(
        SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED | LVIS_FOCUSED));
}

bool CSkinListCtrl::IsItemSelected(int index) const { return (ItemState(index) & LVIS_SELECTED) != 0; }

bool CSkinListCtrl::GetItemRect(int index, RECT* rect) const {
    return index >= 0 &&
           SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != 0;
}

bool CSkinListCtrl::GetSubItemRect(int index, int subItem, RECT* rect) const {
    RECT row;
    if (rect == nullptr || subItem < 0 || !GetItemRect(index, &row)) return false;
    const auto columns = static_cast<int>(m_header.GetItemCount());
    if (subItem >= std::max(1, columns)) return false;
    int left = 0;
    for (int c = 0; c < subItem; ++c)
        left += static_cast<int>(SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    const int width = columns == 0
                          ? row.right
                          : static_cast<int>(SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(subItem), 0));
    *rect = RECT{left, row.top, left + width, row.bottom};
    return true;
}

CSkinListItemData* CSkinListCtrl::RecordOf(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) == 0) return nullptr;
    // Only what this list made is a record: data set otherwise is not read.
    for (const auto& record : m_records)
        if (reinterpret_cast<LPARAM>(record.get()) == item.lParam) return record.get();
    return nullptr;
}

int CSkinListCtrl::InsertItemWithData(int index, const std::string& text) {
    auto record = std::make_unique<CSkinListItemData>();
    std::string copy = text;
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = copy.data();
    item.lParam = reinterpret_cast<LPARAM>(record.get());
    const auto at = static_cast<int>(SendMessage(m_hWnd, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    if (at >= 0) m_records.push_back(std::move(record));
    return at;
}

bool CSkinListCtrl::DeleteItemWithData(int index) {
    CSkinListItemData* record = RecordOf(index);
    if (!DeleteItem(index)) return false;
    std::erase_if(m_records, [&](const auto& r) { return r.get() == record; });
    return true;
}

void CSkinListCtrl::DeleteAllItemsWithData() {
    SendMessage(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    m_records.clear();
}

int32_t CSkinListCtrl::GetItemValue(int index) const {
    const CSkinListItemData* record = RecordOf(index);
    return record != nullptr ? record->value : 0;
}

void CSkinListCtrl::SetItemValue(int index, int32_t value) {
    if (CSkinListItemData* record = RecordOf(index)) record->value = value;
}

void CSkinListCtrl::SetItemDisclaimer(int index) {
    if (CSkinListItemData* record = RecordOf(index)) {
        record->hasDisclaimer = true;
        Changed();
    }
}

void CSkinListCtrl::SetItemImage(int index, int image) {
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    if (index < 0 || SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) == 0) return;
    if (item.iImage == image) return;
    item.iImage = image;
    SendMessage(m_hWnd, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
    RECT row;
    if (GetItemRect(index, &row)) InvalidateRect(m_hWnd, &row, 1);
}

// ------------------------------------------------------------ links

POINT CSkinListCtrl::CursorInClient() const {
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(m_hWnd, &point);
    return point;
}

int CSkinListCtrl::HitTestLinkLine() const {
    if (m_linkLineMessage == 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0) return -1;
    LVHITTESTINFO hit;
    hit.pt = CursorInClient();
    const auto item = static_cast<int>(SendMessage(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item < 0 || static_cast<size_t>(item) >= m_linkRects.size()) return -1;
    RECT row;
    if (!GetItemRect(item, &row)) return -1;
    RECT link = m_linkRects[static_cast<size_t>(item)];
    link.top += row.top;
    link.bottom += row.top;
    return Contains(link, hit.pt) ? item : -1;
}

int CSkinListCtrl::HitTestDisclaimer() const {
    LVHITTESTINFO hit;
    hit.pt = CursorInClient();
    const auto item = static_cast<int>(SendMessage(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (item < 0 || item >= GetItemCount()) return -1;
    const CSkinListItemData* record = RecordOf(item);
    return record != nullptr && record->hasDisclaimer && Contains(record->disclaimer, hit.pt) ? item : -1;
}

void CSkinListCtrl::OnClick() {
    if (m_notify == nullptr) return;
    const int link = HitTestLinkLine();
    if (link >= 0) SendMessage(m_notify, m_linkLineMessage, static_cast<WPARAM>(link), 0);
    const int disclaimer = HitTestDisclaimer();
    if (disclaimer >= 0) SendMessage(m_notify, m_disclaimerMessage, static_cast<WPARAM>(disclaimer), 0);
}

LRESULT CSkinListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            const LRESULT result = CListView::WindowProc(message, wParam, lParam);
            OnClick();
            return result;
        }
        case WM_SETCURSOR:
            if (HitTestLinkLine() >= 0 || HitTestDisclaimer() >= 0) {
                SetCursor(LoadCursor(Cursor::Hand));
                return 1;
            }
            return 0;
        case WM_MOUSEMOVE: {
            const LRESULT result = CListView::WindowProc(message, wParam, lParam);
            // The system asks the window for its cursor before each move.
            if (SendMessage(m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), 0) == 0)
                SetCursor(LoadCursor(Cursor::Arrow));
            return result;
        }
        case WM_SIZE: {
            const LRESULT result = CListView::WindowProc(message, wParam, lParam);
            RECT client;
            GetClientRect(m_hWnd, &client);
            if (m_header.GetItemCount() > 0) {
                SendMessage(m_hWnd, LVM_SETCOLUMNWIDTH, 0, MakeLParam(std::max(0, client.right - 50), 0));
                m_header.SetItemWidth(0, std::max(0, client.right - 50));
            }
            return result;
        }
        case LVM_DELETEITEM:
        case LVM_DELETEALLITEMS: {
            const LRESULT result = CListView::WindowProc(message, wParam, lParam);
            Changed();
            return result;
        }
        default:
            break;
    }
    return CListView::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ drawing

void CSkinListCtrl::EraseBackground(CDC& dc, const RECT& client) {
    // Row stripes over the whole height, so that the pattern continues
    // below the last item.
    const int count = GetItemCount();
    const auto top = static_cast<int>(SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0));
    RECT header;
    GetClientRect(m_header.m_hWnd, &header);
    int y = header.bottom;
    for (int i = top;; ++i) {
        if (i >= count && client.bottom <= y) break;
        const RECT row{0, y, client.right, y + m_itemHeight};
        const bool selected = i < count && IsItemSelected(i);
        dc.FillSolidRect(row, selected ? m_selectedBackground : m_background[i % m_colorCount]);
        y += m_itemHeight;
    }
}

void CSkinListCtrl::Paint(CDC& dc, const RECT& client) {
    EraseBackground(dc, client);
    const int count = GetItemCount();
    const bool focused = IsFocused();
    for (int i = static_cast<int>(SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0)); i < count; ++i) {
        RECT bounds;
        if (!GetItemRect(i, &bounds) || bounds.top >= client.bottom) break;
        const UINT state = ItemState(i);
        DrawItem(dc, i, bounds, (state & LVIS_SELECTED) != 0, focused && (state & LVIS_FOCUSED) != 0);
    }
}

void CSkinListCtrl::DrawItem(CDC& dc, int item, const RECT& bounds, bool selected, bool focused) {
    const COLORREF text = selected ? m_selectedText : m_text[item % m_colorCount];
    const COLORREF background = selected ? m_selectedBackground : m_background[item % m_colorCount];
    dc.FillSolidRect(bounds, background);
    if (focused) {
        gdi::CBrush ring(look::kFocusRing);
        dc.FrameRect(bounds, &ring);
    }
    gdi::CFont* oldFont = dc.SelectObject(&m_font);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetBkColor(background);
    // The row's link line is learnt again: an item that took the place of
    // one with a link line has none until it draws one.
    if (static_cast<size_t>(item) < m_linkRects.size()) m_linkRects[static_cast<size_t>(item)] = RECT{};
    const int columns = std::max(1, m_header.GetItemCount());
    for (int column = 0; column < columns; ++column) {
        RECT cell;
        if (!GetSubItemRect(item, column, &cell)) break;
        HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(m_hWnd, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
        if (column == 0 && images != nullptr && ImageList_GetImageCount(images) > 0) {
            if (m_imageSize.right == 0) {
                int width = 0;
                int height = 0;
                ImageList_GetIconSize(images, &width, &height);
                m_imageSize = RECT{0, 0, width, height};
            }
            LVITEM info;
            info.mask = LVIF_IMAGE;
            info.iItem = item;
            SendMessage(m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
            if (info.iImage >= 0)
                ImageList_Draw(images, info.iImage, &dc, cell.left,
                               cell.top + (cell.bottom - cell.top - m_imageSize.bottom) / 2, ILD_TRANSPARENT);
            cell.left += m_imageSize.right + kImageGap;
        }
        cell.left += kCellInset;
        cell.right -= kCellInset;
        DrawCell(dc, item, bounds, cell, GetItemText(item, column), text);
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

void CSkinListCtrl::DrawCell(CDC& dc, int item, const RECT& itemRect, RECT cell, const std::string& text,
                             COLORREF textColour) {
    const bool links = m_linkLineMessage != 0;
    if (text.find("\r\n") == std::string::npos) {
        dc.SetTextColor(textColour);
        dc.DrawText(text, &cell, kLineFormat);
        RECT extent{0, 0, 0, 0};
        dc.DrawText(text, &extent, gdi::DT_CALCRECT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        const int height = extent.bottom - extent.top;
        const int top = cell.top + (cell.bottom - cell.top - height) / 2;
        DrawDisclaimer(dc, item, RECT{cell.left, top, std::min(cell.right, cell.left + extent.right), top + height});
        dc.SelectObject(&m_font);
        return;
    }
    const std::vector<std::string> lines = CellLines(text);
    auto fontOf = [&](size_t line) { return line == 0 ? &m_font : links && line == 2 ? &m_linkFont : &m_smallFont; };
    std::vector<RECT> measured;
    int total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        dc.SelectObject(fontOf(i));
        RECT r{0, 0, 0, 0};
        dc.DrawText(lines[i], &r, gdi::DT_CALCRECT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        measured.push_back(r);
        total += r.bottom - r.top;
    }
    int y = cell.top + (cell.bottom - cell.top - total) / 2;
    RECT last = cell;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int height = measured[i].bottom - measured[i].top;
        RECT line{cell.left, y, cell.right, y + height};
        line.right = std::min(line.right, line.left + (measured[i].right - measured[i].left));
        dc.SelectObject(fontOf(i));
        const bool link = links && i == 2;
        // On a selected row every line takes the selected text colour, so
        // that it keeps its contrast.
        const bool selected = IsItemSelected(item);
        dc.SetTextColor(i == 0 || selected ? textColour : link ? kLinkColour : kGreyLine);
        dc.DrawText(lines[i], &line, kLineFormat);
        if (link) {
            if (m_linkRects.size() <= static_cast<size_t>(item)) m_linkRects.resize(static_cast<size_t>(item) + 1);
            m_linkRects[static_cast<size_t>(item)] =
                RECT{line.left, line.top - itemRect.top, line.right, line.bottom - itemRect.top};
        }
        last = line;
        y += height;
    }
    DrawDisclaimer(dc, item, last);
    dc.SelectObject(&m_font);
}

void CSkinListCtrl::DrawDisclaimer(CDC& dc, int item, const RECT& lastLine) {
    CSkinListItemData* record = RecordOf(item);
    if (record == nullptr || !record->hasDisclaimer) return;
    const std::string text = ui::shell::LoadTranslatedString(kDisclaimerTextId);
    dc.SelectObject(&m_linkFont);
    dc.SetTextColor(IsItemSelected(item) ? m_selectedText : kLinkColour);
    RECT r{lastLine.right + kDisclaimerGap, lastLine.top, lastLine.right + kDisclaimerGap, lastLine.top};
    dc.DrawText(text, &r, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
    // As tall as the line it follows, so that it stands on the same middle.
    r.bottom = std::max(r.bottom, lastLine.bottom);
    dc.DrawText(text, &r, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX);
    record->disclaimer = r;
}

}  // namespace ui::controls

#pragma once
// The report list of the skin views: it draws every row itself, in one or
// two alternating colour pairs that go on below the last item down to the
// bottom edge, with a selection colour, an optional picture in the first
// column and cells of several lines (separated by "\r\n": the first in the
// list's font, the further ones smaller and grey). With link lines switched
// on, the third line of a cell is a link; an item may also carry a
// "(disclaimer)" link behind its last line. Clicks on them go to a notify
// window with the messages its owner chose (item index in wParam); while
// Ctrl or Shift is held a link line is no link. The column header is a
// locked CLockableHeader and is not shown.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/controls/ListView.h"
#include "ui/controls/LockableHeader.h"

namespace ui::controls {

// What an item made by InsertItemWithData carries (its item data points at
// it; the list owns it).
struct CSkinListItemData {
    int32_t value = 0;
    platform::gdi::RECT disclaimer{};  // client coordinates, as last drawn
    bool hasDisclaimer = false;
};

class CSkinListCtrl : public platform::win::CListView {
public:
    static constexpr int kDefaultItemHeight = 16;
    // The string-table text of the disclaimer link.
    static constexpr uint32_t kDisclaimerTextId = 862;

    CSkinListCtrl();
    ~CSkinListCtrl() override;

    // Makes a report list without border, horizontal scroll bar or visible
    // header, with its fonts and its locked header.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);

    void ResetColors();
    void SetColors(platform::gdi::COLORREF text, platform::gdi::COLORREF background);
    // Even items take the first pair, odd items the second.
    void SetAlternatingColors(platform::gdi::COLORREF text1, platform::gdi::COLORREF background1,
                              platform::gdi::COLORREF text2, platform::gdi::COLORREF background2);
    void SetSelectionColors(platform::gdi::COLORREF text, platform::gdi::COLORREF background);
    // The column header is shown only when the skin asks for it.
    void ShowColumnHeader(bool show);
    // -1 gives the default height.
    void SetItemHeight(int height);
    int GetItemHeight() const { return m_itemHeight; }
    bool SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height);

    // A non-zero link-line message switches link lines on.
    void SetLinkNotify(platform::win::HWND window, platform::win::UINT linkLineMessage,
                       platform::win::UINT disclaimerMessage);

    // Items and columns (the list's own messages underneath).
    int InsertColumn(int index, const std::string& text, int width);
    int InsertItem(int index, const std::string& text);
    bool SetItemText(int item, int subItem, const std::string& text);
    std::string GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    bool DeleteItem(int index);
    bool SetItemState(int item, platform::win::UINT state, platform::win::UINT mask);
    bool GetItemRect(int item, platform::gdi::RECT* rect) const;
    // The cell of a column in an item's row.
    bool GetSubItemRect(int item, int subItem, platform::gdi::RECT* rect) const;

    // Items with a record of their own.
    int InsertItemWithData(int index, const std::string& text);
    bool DeleteItemWithData(int index);
    void DeleteAllItemsWithData();
    int32_t GetItemValue(int index) const;
    void SetItemValue(int index, int32_t value);
    void SetItemDisclaimer(int index);
    void SetItemImage(int index, int image);
    bool IsItemSelected(int index) const;

    // The item whose link line (or disclaimer link) lies under the mouse
    // cursor, else -1.
    int HitTestLinkLine() const;
    int HitTestDisclaimer() const;

    CLockableHeader& GetHeaderCtrl() { return m_header; }
    // The widths the skinned dialog gave the columns when it placed the list.
    std::vector<unsigned>& ColumnWidths() { return m_columnWidths; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    int RowHeight() const override { return m_itemHeight; }

private:
    void Changed();
    void MakeFonts();
    CSkinListItemData* RecordOf(int index) const;
    platform::gdi::POINT CursorInClient() const;
    platform::win::UINT ItemState(int index) const;
    void EraseBackground(platform::gdi::CDC& dc, const platform::gdi::RECT& client);
    void DrawItem(platform::gdi::CDC& dc, int item, const platform::gdi::RECT& bounds, bool selected, bool focused);
    void DrawCell(platform::gdi::CDC& dc, int item, const platform::gdi::RECT& itemRect, platform::gdi::RECT cell,
                  const std::string& text, platform::gdi::COLORREF textColour);
    void DrawDisclaimer(platform::gdi::CDC& dc, int item, const platform::gdi::RECT& lastLine);
    void OnClick();

    platform::win::HWND m_notify = nullptr;
    platform::win::UINT m_linkLineMessage = 0;
    platform::win::UINT m_disclaimerMessage = 0;
    // Each item's link line as last drawn, relative to the item's top.
    std::vector<platform::gdi::RECT> m_linkRects;
    CLockableHeader m_header;
    int m_colorCount = 1;
    platform::gdi::COLORREF m_background[2];
    platform::gdi::COLORREF m_text[2];
    platform::gdi::COLORREF m_selectedBackground;
    platform::gdi::COLORREF m_selectedText;
    platform::gdi::CFont m_font;
    platform::gdi::CFont m_smallFont;
    platform::gdi::CFont m_linkFont;
    int m_itemHeight = kDefaultItemHeight;
    std::vector<unsigned> m_columnWidths;
    platform::gdi::RECT m_imageSize{};
    std::vector<std::unique_ptr<CSkinListItemData>> m_records;
};

}  // namespace ui::controls

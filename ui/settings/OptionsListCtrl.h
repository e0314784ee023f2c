#pragma once
// The page list on the left of the options sheet: a report list that draws
// its rows itself, each with a picture in front of its text, the selected
// row highlighted over the full width, and its background painted in
// row-high bands down to the bottom edge (one colour, or two alternating).
// It knows nothing about pages: the sheet gives it pictures and rows.
#include <map>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/win/controls/ListView.h"
#include "ui/skin/GdiImage.h"

namespace ui::settings {

class COptionsListCtrl : public platform::win::CListView {
public:
    static constexpr int kDefaultRowHeight = 100;
    static constexpr int kTextIndent = 31;

    COptionsListCtrl();
    ~COptionsListCtrl() override;

    // Makes the list: no scroll bars, no header, no client edge; its own
    // font, 2 pixels taller than the dialog's.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);

    // Stores a copy of picture n under key n for each n below `count`,
    // stopping at the first picture that is not loaded.
    void SetImages(const ui::controls::CGdiImage* images, int count);
    // -1 gives 32.
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_rowHeight; }
    void SetDefaultColors();
    void SetColors(platform::gdi::COLORREF text, platform::gdi::COLORREF background);
    void SetAlternatingColors(platform::gdi::COLORREF text1, platform::gdi::COLORREF background1,
                              platform::gdi::COLORREF text2, platform::gdi::COLORREF background2);
    void SetSelectionColors(platform::gdi::COLORREF text, platform::gdi::COLORREF background);

    // The pictures held, by key.
    bool HasImage(int key) const { return m_images.count(key) != 0; }
    size_t ImageCount() const { return m_images.size(); }
    int GetColorMode() const { return m_colorMode; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    int RowHeight() const override { return m_rowHeight; }

private:
    void Changed();
    void EraseBands(platform::gdi::CDC& dc, const platform::gdi::RECT& client);
    void DrawRow(platform::gdi::CDC& dc, int row, const platform::gdi::RECT& client);
    platform::win::UINT RowState(int row) const;
    bool HasColumn(int column) const;

    int m_colorMode = 1;
    platform::gdi::COLORREF m_background[2];
    platform::gdi::COLORREF m_selectedBackground;
    platform::gdi::CFont m_font;
    int m_rowHeight = kDefaultRowHeight;
    std::map<int, std::unique_ptr<ui::controls::CGdiImage>> m_images;
};

}  // namespace ui::settings

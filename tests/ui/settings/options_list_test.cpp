// The page list: its pictures by key, its row height, its bands and stripes
// down to the bottom edge, and a list without rows.
#include <gtest/gtest.h>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "tests/ui/settings/OptionsTestSupport.h"
#include "ui/settings/OptionsListCtrl.h"
#include "ui/settings/OptionsPictures.h"

namespace {

using namespace optionstest;
namespace look = platform::win::look;
namespace gdi = platform::gdi;
using ui::controls::CGdiImage;

class CListHost : public win::CWindow {};

struct TListSheet {
    TListSheet() {
        EXPECT_TRUE(win::CreateWindowEx(&host, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 180, 240}, nullptr));
        EXPECT_TRUE(list.Create(win::WS_CHILD | win::WS_VISIBLE | win::LVS_REPORT | win::LVS_SINGLESEL,
                                win::RECT{0, 0, 180, 240}, host.m_hWnd, 1098));
        std::string title = "Options";
        win::LVCOLUMN column;
        column.mask = win::LVCF_TEXT | win::LVCF_WIDTH;
        column.cx = 180;
        column.pszText = title.data();
        win::SendMessage(list.m_hWnd, win::LVM_INSERTCOLUMN, 0, reinterpret_cast<win::LPARAM>(&column));
    }
    ~TListSheet() { host.DestroyWindow(); }
    void AddRow(const std::string& text, int image) {
        std::string copy = text;
        win::LVITEM item;
        item.mask = win::LVIF_TEXT | win::LVIF_IMAGE;
        item.iItem = static_cast<int>(win::SendMessage(list.m_hWnd, win::LVM_GETITEMCOUNT, 0, 0));
        item.iImage = image;
        item.pszText = copy.data();
        win::SendMessage(list.m_hWnd, win::LVM_INSERTITEM, 0, reinterpret_cast<win::LPARAM>(&item));
    }
    void Select(int row) {
        win::LVITEM state;
        state.stateMask = win::LVIS_SELECTED;
        state.state = win::LVIS_SELECTED;
        win::SendMessage(list.m_hWnd, win::LVM_SETITEMSTATE, static_cast<win::WPARAM>(row),
                         reinterpret_cast<win::LPARAM>(&state));
    }
    CListHost host;
    COptionsListCtrl list;
};

std::array<CGdiImage, 10> Pictures(int loaded, int gap = -1) {
    std::array<CGdiImage, 10> pictures;
    for (int i = 0; i < loaded && i < kOptionsPictureCount; ++i) {
        if (i == gap) continue;
        gdi::HBITMAP bitmap = MakeOptionsPicture(i);
        pictures[static_cast<size_t>(i)].LoadFromHBitmap(bitmap);
        gdi::DeleteObject(bitmap);
    }
    return pictures;
}

TEST(OptionsList, PicturesAreKeptUpToTheFirstEmptySlot) {
    struct TCase {
        int loaded, gap;
        size_t kept;
    } cases[] = {{8, -1, 8}, {8, 3, 3}, {0, -1, 0}};
    for (const TCase& c : cases) {
        COptionsListCtrl list;
        const auto pictures = Pictures(c.loaded, c.gap);
        list.SetImages(pictures.data(), 10);
        EXPECT_EQ(list.ImageCount(), c.kept) << c.loaded << " " << c.gap;
        for (size_t key = 0; key < 10; ++key) EXPECT_EQ(list.HasImage(static_cast<int>(key)), key < c.kept) << key;
    }
}

TEST(OptionsList, RowHeightMinusOneGivesThirtyTwo) {
    COptionsListCtrl list;
    EXPECT_EQ(list.GetRowHeight(), 100);
    list.SetRowHeight(-1);
    EXPECT_EQ(list.GetRowHeight(), 32);
    list.SetRowHeight(28);
    EXPECT_EQ(list.GetRowHeight(), 28);
}

TEST(OptionsList, StripedRowsGoOnBelowTheLastRowAndTheSelectionReachesTheRightEdge) {
    TListSheet sheet;
    const auto pictures = Pictures(8);
    sheet.list.SetImages(pictures.data(), 10);
    sheet.list.SetRowHeight(30);
    sheet.list.SetAlternatingColors(look::kText, look::kField, look::kText, look::kStripe);
    const char* rows[] = {"General", "Privacy", "Notifications", "A row without its picture"};
    for (int i = 0; i < 4; ++i) sheet.AddRow(rows[i], i == 3 ? 9 : i);
    sheet.Select(1);
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "list_striped"));
    gdi::HBITMAP picture = win::RenderWindow(sheet.host.m_hWnd);
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::HBITMAP old = dc.SelectObject(picture);
    EXPECT_EQ(dc.GetPixel(178, 45), look::kSelection);        // row 1, at the right edge
    EXPECT_EQ(dc.GetPixel(100, 5 * 30 + 15), look::kStripe);  // band 5, below the rows
    EXPECT_EQ(dc.GetPixel(100, 6 * 30 + 15), look::kField);
    dc.SelectObject(old);
    gdi::DeleteObject(picture);
}

TEST(OptionsList, AListWithoutRowsPaintsItsBackgroundAndEnds) {
    TListSheet sheet;
    sheet.list.SetAlternatingColors(look::kText, look::kField, look::kText, look::kStripe);
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "list_empty"));
    sheet.list.SetRowHeight(0);
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "list_empty"));
}

}  // namespace

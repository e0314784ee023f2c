#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinListCtrl.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinListCtrl;

constexpr UINT kLinkMessage = WM_APP + 40;
constexpr UINT kDisclaimerMessage = WM_APP + 41;
constexpr COLORREF kEven = look::kField;
constexpr COLORREF kOdd = look::kStripe;

// Records the link clicks the list reports.
class CLinkHost : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kLinkMessage) links.push_back(static_cast<int>(wParam));
        if (message == kDisclaimerMessage) disclaimers.push_back(static_cast<int>(wParam));
        return CHost::WindowProc(message, wParam, lParam);
    }
    std::vector<int> links;
    std::vector<int> disclaimers;
};

// A list of 280 x 200 at (10, 10) in a sheet, rows of 44 px in two colours.
struct ListFixture {
    explicit ListFixture(bool linkLines = true) : sheet(300, 220) {
        EXPECT_TRUE(CreateWindowEx(&notify, 0, WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
        EXPECT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 290, 210}, sheet.host.m_hWnd, 5));
        list.InsertColumn(0, "Entry", 280);
        list.SetAlternatingColors(look::kText, kEven, look::kText, kOdd);
        list.SetItemHeight(44);
        if (linkLines) list.SetLinkNotify(notify.m_hWnd, kLinkMessage, kDisclaimerMessage);
    }
    ~ListFixture() { notify.DestroyWindow(); }
    // Draws the list as the screen would (the link places are learnt then).
    void Draw() { DeleteObject(sheet.Render()); }
    // The mouse over a point of the list (client coordinates).
    void PointAt(int x, int y) {
        POINT screen{x, y};
        ClientToScreen(list.m_hWnd, &screen);
        SetInputCursorPos(screen);
    }
    // A click as input brings it (the keys held with it are known while
    // it is handled).
    void ClickAt(int x, int y, WPARAM keys = 0) {
        PointAt(x, y);
        PostInputMessage(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | keys, MakeLParam(x, y));
        PostInputMessage(list.m_hWnd, WM_LBUTTONUP, keys, MakeLParam(x, y));
        controltest::Sheet::Pump();
    }
    // A point of item `index`'s link line, as drawn (the middle of the
    // rows the hit test finds it in); the top left corner when it has none.
    POINT LinkPoint(int index) {
        RECT row;
        list.GetItemRect(index, &row);
        std::vector<int> hits;
        for (int y = row.top; y < row.bottom; ++y) {
            PointAt(20, y);
            if (list.HitTestLinkLine() == index) hits.push_back(y);
        }
        EXPECT_FALSE(hits.empty()) << "no link line in item " << index;
        return hits.empty() ? POINT{0, 0} : POINT{20, hits[hits.size() / 2]};
    }

    controltest::Sheet sheet;
    CLinkHost notify;
    CSkinListCtrl list;
};

TEST(SkinListTest, StripesGoOnBelowTheLastItemAndCellsShowTheirLinesAndLinks) {
    ListFixture f;
    f.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    f.list.InsertItem(1, "Bob Carter\r\nOffice");
    f.list.InsertItemWithData(2, "Carla Diaz\r\n+1 416 555 0199\r\nSend a message");
    f.list.SetItemDisclaimer(2);
    f.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(Matches(f.sheet, "list_stripes_lines_and_links"));
    // Three items fill 132 px; the stripes go on to the bottom edge.
    HBITMAP picture = f.sheet.Render();
    const auto colourAt = [&](int y) {
        const uint32_t argb = platform::gdi::GetBitmapPixel(picture, 280, 10 + y);
        return platform::gdi::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    EXPECT_EQ(colourAt(3 * 44 + 2), kOdd);  // row 3 (no item)
    EXPECT_EQ(colourAt(199), kEven);        // row 4, cut by the bottom edge
    DeleteObject(picture);
}

TEST(SkinListTest, EmptyLinesOfACellAreLeftOut) {
    // A cell ending in "\r\n", or with blank lines in it, is drawn as the
    // same cell without them.
    const std::vector<std::string> same = {"Anna\r\nOffice\r\n", "Anna\r\n  \r\nOffice",
                                           " Anna \r\n\r\nOffice\r\n\r\n"};
    ListFixture reference(false);
    reference.list.InsertItem(0, "Anna\r\nOffice");
    HBITMAP expected = reference.sheet.Render();
    for (const std::string& text : same) {
        ListFixture f(false);
        f.list.InsertItem(0, text);
        HBITMAP actual = f.sheet.Render();
        EXPECT_EQ(goldentest::CountDifferentPixels(expected, actual, 0), 0) << text;
        DeleteObject(actual);
    }
    DeleteObject(expected);
}

TEST(SkinListTest, AnEmptyImageListLeavesTheTextAtTheCellsLeftEdge) {
    ListFixture plain(false);
    plain.list.InsertItem(0, "Anna Berg");
    HBITMAP expected = plain.sheet.Render();
    ListFixture f(false);
    HIMAGELIST images = ImageList_Create(16, 16, 0, 0, 1);
    SendMessage(f.list.m_hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    f.list.InsertItem(0, "Anna Berg");
    HBITMAP actual = f.sheet.Render();
    EXPECT_EQ(goldentest::CountDifferentPixels(expected, actual, 0), 0);
    DeleteObject(actual);
    DeleteObject(expected);
    f.list.DestroyWindow();
    ImageList_Destroy(images);
}

TEST(SkinListTest, AClickOnALinkLineIsReportedUnlessCtrlOrShiftIsHeld) {
    ListFixture f;
    f.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    f.list.InsertItem(1, "Bob Carter\r\n+44 20 7946 0018\r\nCall back");
    f.Draw();
    const POINT link = f.LinkPoint(1);
    struct Case {
        WPARAM keys;
        std::vector<int> heard;
    };
    for (const Case& c : {Case{MK_CONTROL, {}}, Case{MK_SHIFT, {}}, Case{0, {1}}}) {
        f.notify.links.clear();
        f.ClickAt(link.x, link.y, c.keys);
        EXPECT_EQ(f.notify.links, c.heard) << c.keys;
    }
    // The first line is no link.
    f.notify.links.clear();
    f.ClickAt(20, 44 + 6);
    EXPECT_TRUE(f.notify.links.empty());
}

TEST(SkinListTest, AnItemThatTakesTheRowOfALinkHasNoLinkUntilItDrawsOne) {
    ListFixture f;
    f.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    f.list.InsertItem(1, "Bob Carter\r\nOffice");
    f.Draw();
    const POINT link = f.LinkPoint(0);
    f.list.DeleteItem(0);
    f.Draw();
    f.ClickAt(link.x, link.y);
    EXPECT_TRUE(f.notify.links.empty());
    f.list.SetItemText(0, 0, "Bob Carter\r\nOffice\r\nCall back");
    f.Draw();
    f.ClickAt(link.x, link.y);
    EXPECT_EQ(f.notify.links, std::vector<int>{0});
}

TEST(SkinListTest, TheHandShowsOverALinkLineOnly) {
    ListFixture f;
    f.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    f.Draw();
    const POINT link = f.LinkPoint(0);
    f.PointAt(link.x, link.y);
    EXPECT_EQ(f.list.HitTestLinkLine(), 0);
    SetCursor(nullptr);
    EXPECT_EQ(SendMessage(f.list.m_hWnd, WM_SETCURSOR, 0, 0), 1);
    EXPECT_EQ(SetCursor(nullptr), LoadCursor(Cursor::Hand));
    f.PointAt(20, 6);
    EXPECT_EQ(f.list.HitTestLinkLine(), -1);
    EXPECT_EQ(SendMessage(f.list.m_hWnd, WM_SETCURSOR, 0, 0), 0);
}

TEST(SkinListTest, WithLinkLinesOffTheThirdLineIsGreyTextAndNoLink) {
    // Where the link would be with link lines on.
    ListFixture on;
    on.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    on.Draw();
    const POINT link = on.LinkPoint(0);
    ListFixture off(false);
    off.list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    off.Draw();
    off.ClickAt(link.x, link.y);
    EXPECT_TRUE(off.notify.links.empty());
    EXPECT_EQ(off.list.HitTestLinkLine(), -1);
    // Drawn as the second line is: in the small grey font, not underlined
    // and not in the link colour.
    HBITMAP picture = off.sheet.Render();
    bool linkColour = false;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t argb = platform::gdi::GetBitmapPixel(picture, 10 + x, 10 + y);
            if (platform::gdi::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF) == look::kPrimary)
                linkColour = true;
        }
    EXPECT_FALSE(linkColour);
    DeleteObject(picture);
}

TEST(SkinListTest, ADisclaimerLinkIsReportedForItsItem) {
    ListFixture f;
    f.list.InsertItemWithData(0, "Anna Berg\r\nOffice");
    f.list.InsertItemWithData(1, "Bob Carter");
    f.list.SetItemDisclaimer(1);
    f.Draw();
    RECT row;
    f.list.GetItemRect(1, &row);
    // Behind the text, where the "(disclaimer)" link is drawn.
    int x = 0;
    for (int probe = 60; probe < 270 && x == 0; ++probe) {
        f.PointAt(probe, row.top + 22);
        if (f.list.HitTestDisclaimer() == 1) x = probe;
    }
    ASSERT_GT(x, 0);
    f.ClickAt(x + 2, row.top + 22);
    EXPECT_EQ(f.notify.disclaimers, std::vector<int>{1});
    EXPECT_TRUE(f.notify.links.empty());
    // The first item has no disclaimer.
    f.PointAt(x + 2, 22);
    EXPECT_EQ(f.list.HitTestDisclaimer(), -1);
}

TEST(SkinListTest, ItemRecordsBelongToTheList) {
    ListFixture f;
    EXPECT_EQ(f.list.InsertItemWithData(0, "Anna"), 0);
    EXPECT_EQ(f.list.InsertItemWithData(1, "Bob"), 1);
    // An item made otherwise, with data of its own, has no record.
    LVITEM foreign;
    foreign.mask = LVIF_TEXT | LVIF_PARAM;
    foreign.iItem = 2;
    std::string text = "Carla";
    foreign.pszText = text.data();
    foreign.lParam = 0x1234;
    SendMessage(f.list.m_hWnd, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&foreign));
    f.list.SetItemValue(0, 7);
    f.list.SetItemValue(1, 9);
    f.list.SetItemValue(2, 11);
    EXPECT_EQ(f.list.GetItemValue(0), 7);
    EXPECT_EQ(f.list.GetItemValue(1), 9);
    EXPECT_EQ(f.list.GetItemValue(2), 0);
    EXPECT_EQ(f.list.GetItemValue(5), 0);
    EXPECT_TRUE(f.list.DeleteItemWithData(0));
    EXPECT_EQ(f.list.GetItemText(0, 0), "Bob");
    EXPECT_EQ(f.list.GetItemValue(0), 9);
    EXPECT_FALSE(f.list.DeleteItemWithData(4));
    f.list.DeleteAllItemsWithData();
    EXPECT_EQ(f.list.GetItemCount(), 0);
}

TEST(SkinListTest, ItemHeightsAndImagesChange) {
    ListFixture f(false);
    f.list.SetItemHeight(-1);
    EXPECT_EQ(f.list.GetItemHeight(), CSkinListCtrl::kDefaultItemHeight);
    // A row is never less than a pixel high.
    f.list.SetItemHeight(0);
    EXPECT_EQ(f.list.GetItemHeight(), 1);
    f.list.InsertItem(0, "Anna");
    f.Draw();
    f.list.SetItemHeight(30);
    f.list.InsertItem(1, "Bob");
    RECT row;
    ASSERT_TRUE(f.list.GetItemRect(1, &row));
    EXPECT_EQ(row.top, 30);
    EXPECT_EQ(row.bottom, 60);
    f.list.SetItemImage(1, 3);
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = 1;
    SendMessage(f.list.m_hWnd, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.iImage, 3);
    // The list has no border, no horizontal bar and no header in view, and
    // its first column follows its width.
    EXPECT_FALSE(GetWindowStyle(f.list.m_hWnd) & WS_BORDER);
    EXPECT_TRUE(f.list.GetHeaderCtrl().m_locked);
    MoveWindow(f.list.m_hWnd, 10, 10, 200, 100, 1);
    EXPECT_EQ(SendMessage(f.list.m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0), 150);
}

}  // namespace

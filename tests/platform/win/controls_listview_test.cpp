/*
 * Drives the report-mode list view with window messages and checks its picture, the values it
 * returns and the notifications it sends its parent. Small helpers add columns and rows, read a
 * cell back and turn a row number into a click position, so the tests can speak of rows rather
 * than pixels. Each test builds its own Sheet, whose host window is the parent and records what it
 * is told in sheet.host.notes. Tests that compare that record clear it after the setup, because
 * filling and first selections would otherwise count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/ListView.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// The insert index comes to 99 whatever the row count, which is past the end of the few columns
// used here, so columns land in the order of the calls. ItemsColumnsAndTexts relies on this when
// it finds "Number" at index 1.
void AddColumn(HWND view, const char* title, int width, int format = LVCFMT_LEFT) {
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.pszText = const_cast<char*>(title);
    column.cx = width;
    column.fmt = format;
    SendMessage(view, LVM_INSERTCOLUMN, static_cast<WPARAM>(SendMessage(view, LVM_GETITEMCOUNT, 0, 0) * 0 + 99),
                reinterpret_cast<LPARAM>(&column));
}

// Appends a row and fills its cells: the first text goes in with the item, the others follow as
// subitems 1, 2 and so on. The texts must not be empty, since texts[0] is read at once. A negative
// image leaves LVIF_IMAGE out of the mask, so the image index is not taken as given.
int AddRow(HWND view, const std::vector<std::string>& texts, int image = -1, LPARAM param = 0) {
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = static_cast<int>(SendMessage(view, LVM_GETITEMCOUNT, 0, 0));
    std::string first = texts[0];
    item.pszText = first.data();
    item.iImage = image;
    item.lParam = param;
    // A sorted list may put the row elsewhere than asked, so the subitem texts must go to the
    // returned index. With alice, Ölaf and Zoë present, Bob is asked for at 3 but belongs at 1.
    const int index = static_cast<int>(SendMessage(view, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    for (size_t i = 1; i < texts.size(); ++i) {
        LVITEM sub;
        sub.iSubItem = static_cast<int>(i);
        std::string text = texts[i];
        sub.pszText = text.data();
        SendMessage(view, LVM_SETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
    }
    return index;
}

// The result is cut to the length the control returns, not to the first zero byte. The buffer has
// to hold the text and its terminator, which bounds a cell at 63 bytes here.
std::string ItemText(HWND view, int index, int sub) {
    char buffer[64];
    LVITEM item;
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    const LRESULT n = SendMessage(view, LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return std::string(buffer, static_cast<size_t>(n));
}

// Gives a point 10 pixels below the top of a row, assuming the list is not scrolled. The default x
// of 60 lies clear of the check box; the tests pass 10 to hit the box itself.
LPARAM RowPoint(int row, int x = 60) {
    return MakeLParam(x, CListView::kHeaderHeight + row * look::kListRowHeight + 10);
}

// Sets up the four rows the tests count on: images alternate between 0 and 1, and the item
// parameters run from 1 to 4. Changing the rows alters the golden picture as well as the expected
// counts.
void Fill(HWND view) {
    AddColumn(view, "Name", 150);
    AddColumn(view, "Number", 130);
    AddColumn(view, "Minutes", 80, LVCFMT_RIGHT);
    AddRow(view, {"Alice Example", "+49 30 1234567", "12"}, 0, 1);
    AddRow(view, {"Bob Builder", "+43 1 7654321", "3"}, 1, 2);
    AddRow(view, {"Carol Singer", "+41 44 5550000", "127"}, 0, 3);
    AddRow(view, {"Dave Diver", "+45 33 123456", "0"}, 1, 4);
}

// Draws two 16 by 16 images side by side in one strip, which ImageList_Add splits by the list's
// image width; the first gets index 0. The list keeps its own copy of the pixels, so the strip is
// deleted here, while the caller must destroy the returned list.
HIMAGELIST Dots() {
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    std::vector<uint32_t> pixels(32 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const int cx = x < 16 ? 8 : 24;
            const int d2 = (x - cx) * (x - cx) + (y - 8) * (y - 8);
            // Dots have a radius of 5 around x 8 or 24 and y 8: (8, 13) gives 25 and is painted,
            // (9, 13) gives 26 and stays zero.
            if (d2 <= 25) pixels[static_cast<size_t>(y * 32 + x)] = x < 16 ? 0xFF2E9E5B : 0xFFC0392B;
        }
    platform::gdi::HBITMAP strip = platform::gdi::CreateBitmapFromPixels(32, 16, pixels.data());
    EXPECT_EQ(ImageList_Add(images, strip, nullptr), 0);
    platform::gdi::DeleteObject(strip);
    return images;
}

// Two lists share one picture: the upper has check boxes, images, a selected row 1 with the focus
// and a checked row 2, the lower has grid lines and full-row selection.
TEST(ControlsLook, ListViewInReportMode) {
    Sheet sheet(400, 300);
    HIMAGELIST images = Dots();
    HWND view = sheet.Add("SysListView32", LVS_REPORT | LVS_SHOWSELALWAYS, RECT{12, 12, 388, 140}, 1);
    SendMessage(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    SendMessage(view, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    Fill(view);
    LVITEM state;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    // State images count from 1: 1 is an empty box and 2 a checked one. The mask set next confines
    // the change to those bits, so selection and focus are left alone.
    state.state = IndexToStateImageMask(2);
    state.stateMask = LVIS_STATEIMAGEMASK;
    SendMessage(view, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
    ShowFocus(view);
    HWND grid = sheet.Add("SysListView32", LVS_REPORT, RECT{12, 152, 388, 288}, 2);
    // A mask of 0 applies the whole style value, unlike the call above, which names the one bit it
    // changes.
    SendMessage(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    Fill(grid);
    // A width of -1 asks for the column to be fitted to its contents.
    SendMessage(grid, LVM_SETCOLUMNWIDTH, 0, -1);
    EXPECT_TRUE(sheet.Matches("listview"));
    // The windows go first, so that no list view is left using the images when they are destroyed.
    sheet.host.DestroyWindow();
    ImageList_Destroy(images);
}

TEST(ListViewMessages, ItemsColumnsAndTexts) {
    Sheet sheet(400, 300);
    HWND view = sheet.Add("SysListView32", LVS_REPORT | LVS_SORTASCENDING, RECT{0, 0, 400, 200}, 7);
    AddColumn(view, "Name", 150);
    AddColumn(view, "Number", 130);
    for (const char* name : {"Zoë", "alice", "Ölaf", "Bob"}) AddRow(view, {name, std::string("n-") + name});
    // The order ignores case and puts Ö near O: alice, Bob, Ölaf, Zoë. Plain byte order would give
    // Bob, Zoë, alice, Ölaf.
    EXPECT_EQ(ItemText(view, 0, 0), "alice");
    EXPECT_EQ(ItemText(view, 2, 0), "Ölaf");
    EXPECT_EQ(ItemText(view, 3, 1), "n-Zoë");
    // Texts come back within the size given.
    char small[5];
    std::memset(small, 'x', sizeof small);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = 2;
    item.pszText = small;
    // Sizes count bytes and include the terminator: Ö takes two, the zero the third, so nothing of
    // "laf" fits. The fourth byte must keep its 'x', which shows that the control stopped at the
    // size given.
    item.cchTextMax = 3;
    EXPECT_EQ(SendMessage(view, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_STREQ(small, "\xC3\x96");
    EXPECT_EQ(small[3], 'x');
    item.iItem = 9;
    EXPECT_EQ(SendMessage(view, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 0);
    LVCOLUMN column;
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = small;
    column.cchTextMax = 4;
    EXPECT_EQ(SendMessage(view, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&column)), 1);
    EXPECT_STREQ(small, "Num");
    EXPECT_EQ(column.cx, 130);
    // Sorting by the program's own order.
    SendMessage(view, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+[](LPARAM, LPARAM, LPARAM) -> int { return 0; }));
    EXPECT_EQ(SendMessage(view, LVM_DELETEITEM, 0, 0), 1);
    EXPECT_EQ(SendMessage(view, LVM_GETITEMCOUNT, 0, 0), 3);
}

// What the program sets is told as a click is, and under single selection
// selecting one item clears the other; one item has the focus in any list.
TEST(ListViewMessages, ASelectionSetByTheProgramKeepsOneSelectedAndOneFocusedAndIsTold) {
    Sheet sheet(400, 300);
    HWND single = sheet.Add("SysListView32", LVS_REPORT | LVS_SINGLESEL, RECT{0, 0, 400, 140}, 7);
    HWND multi = sheet.Add("SysListView32", LVS_REPORT, RECT{0, 150, 400, 290}, 8);
    Fill(single);
    Fill(multi);
    // Both bits are in the mask every time, so a bit missing from the state argument is cleared
    // rather than left as it was.
    auto set = [](HWND view, int index, UINT state) {
        LVITEM item;
        item.state = state;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        return SendMessage(view, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    };
    auto state = [](HWND view, int index) {
        return static_cast<UINT>(
            SendMessage(view, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED | LVIS_FOCUSED));
    };
    EXPECT_EQ(set(single, 0, LVIS_SELECTED | LVIS_FOCUSED), 1);
    sheet.host.notes.clear();
    EXPECT_EQ(set(single, 2, LVIS_SELECTED | LVIS_FOCUSED), 1);
    EXPECT_EQ(SendMessage(single, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(state(single, 0), 0u);
    EXPECT_EQ(state(single, 2), LVIS_SELECTED | LVIS_FOCUSED);
    // Two rows change, each with a CHANGING and CHANGED pair: row 0 loses its selection and focus,
    // row 2 gains them.
    EXPECT_EQ(sheet.host.notes, (std::vector<Note>{Notify(7, LVN_ITEMCHANGING), Notify(7, LVN_ITEMCHANGED),
                                                   Notify(7, LVN_ITEMCHANGING), Notify(7, LVN_ITEMCHANGED)}));
    // Several may be selected in the other list, but the focus moves.
    set(multi, 1, LVIS_SELECTED | LVIS_FOCUSED);
    set(multi, 3, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(SendMessage(multi, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(state(multi, 1), LVIS_SELECTED);
    // A start of -1 begins the search before the first row, so row 0 is looked at too.
    EXPECT_EQ(SendMessage(multi, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 3);
}

TEST(ListViewMessages, SelectionAndChecksNotifyAndMayBeRefused) {
    Sheet sheet(400, 300);
    HWND view = sheet.Add("SysListView32", LVS_REPORT, RECT{0, 0, 400, 200}, 7);
    SendMessage(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    Fill(view);
    sheet.host.notes.clear();
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(1));
    EXPECT_EQ(SendMessage(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(sheet.host.notes,
              (std::vector<Note>{Notify(7, LVN_ITEMCHANGING), Notify(7, LVN_ITEMCHANGED), Notify(7, NM_CLICK)}));
    // Shift selects from the row clicked before, 1, through 3, which makes three. Ctrl then takes
    // row 2 out again and leaves rows 1 and 3.
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, RowPoint(3));
    EXPECT_EQ(SendMessage(view, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, RowPoint(2));
    EXPECT_EQ(SendMessage(view, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    // The check box toggles on a click on it, and the parent may refuse.
    EXPECT_EQ(SendMessage(view, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(IndexToStateImageMask(1)));
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(0, 10));
    EXPECT_EQ(SendMessage(view, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(IndexToStateImageMask(2)));
    EXPECT_EQ(SendMessage(view, LVM_GETSELECTEDCOUNT, 0, 0), 2);  // a check leaves the selection
    sheet.host.onNotify = [](const NMHDR* h) -> LRESULT { return h->code == LVN_ITEMCHANGING ? 1 : 0; };
    // This click would clear the box again, but the handler answers 1 to LVN_ITEMCHANGING, so
    // state image 2 stays.
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(0, 10));
    EXPECT_EQ(SendMessage(view, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(IndexToStateImageMask(2)));
    sheet.host.onNotify = nullptr;
    // Header clicks and activation.
    sheet.host.notes.clear();
    // A y of 10 lies in the header, and x 200 falls in the second column, which spans 150 to 280.
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(200, 10));
    SendMessage(view, WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(3));
    // Only the last two notes are compared, since the double click may also change the selection
    // and add notes before them.
    const std::vector<Note> tail(sheet.host.notes.end() - 2, sheet.host.notes.end());
    EXPECT_EQ(sheet.host.notes.front(), Notify(7, LVN_COLUMNCLICK));
    EXPECT_EQ(tail, (std::vector<Note>{Notify(7, NM_DBLCLK), Notify(7, LVN_ITEMACTIVATE)}));
    SetFocus(nullptr);
}

}  // namespace

/*
 * Exercises the list box control through its messages and through simulated clicks and keys,
 * covering order, searching, the selection modes and owner drawing. Helpers fill a list and read
 * its items or selection back by message, so the checks see what a program using the control would
 * see. Results are compared as return codes, as item lists, as the sequence of notes the sheet's
 * host recorded, or as a picture. Item positions carry over from step to step, so an inserted or
 * deleted row shifts the indices later lines expect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls/ListBox.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

void AddAll(HWND list, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) SendText(list, LB_ADDSTRING, 0, t);
}

std::vector<std::string> Items(HWND list) {
    std::vector<std::string> out;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) out.push_back(GetListBoxText(list, i));
    return out;
}

// Reads at most 32 indices, more than any list here holds. On a list with single selection the
// message answers LB_ERR, which is negative and is turned into an empty result.
std::vector<int> Selected(HWND list) {
    int items[32];
    const LRESULT n = SendMessage(list, LB_GETSELITEMS, 32, reinterpret_cast<LPARAM>(items));
    return std::vector<int>(items, items + std::max<LRESULT>(n, 0));
}

// Presses and releases five pixels into the row, with any modifier keys passed in both messages.
// The button flag is set only for the press, as the button is up again at the release. The row
// counts from the top of the view, so it equals the index only while the list is not scrolled.
void ClickRow(HWND list, int row, WPARAM keys = 0) {
    const LPARAM at = MakeLParam(20, 1 + row * look::kListRowHeight + 5);
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessage(list, WM_LBUTTONUP, keys, at);
}

// The unsorted order fixes the indices used below: row 1 is alice and row 5 is Carol. Lower case
// and accented names make a sort by plain byte values come out differently from the expected one.
const std::vector<std::string> kNames = {"Maria", "alice", "Zoë", "bob", "Ölaf", "Carol"};

TEST(ControlsLook, ListBoxesInTheirStates) {
    Sheet sheet(2 * look::kMargin + 3 * 160 + 2 * 12, 160);
    HWND plain = sheet.Add("ListBox", LBS_NOTIFY, RECT{12, 12, 172, 148}, 1);
    AddAll(plain, kNames);
    SendMessage(plain, LB_SETCURSEL, 1, 0);
    Hover(plain);
    // Points at row 3, so the picture shows a hovered row apart from the selected row 1.
    SendMessage(plain, WM_MOUSEMOVE, 0, MakeLParam(20, 1 + 3 * 22 + 5));
    HWND focused = sheet.Add("ListBox", LBS_SORT | LBS_EXTENDEDSEL, RECT{184, 12, 344, 148}, 2);
    AddAll(focused, kNames);
    AddAll(focused, {"Dave", "Eve", "Frank"});
    ShowFocus(focused);
    // The low word is the first row and the high word the last, so rows 1 and 2 of the sorted
    // list, bob and Carol, are selected.
    SendMessage(focused, LB_SELITEMRANGE, 1, MakeLParam(1, 2));
    SendMessage(focused, LB_SETCARETINDEX, 2, 0);
    HWND disabled = sheet.Add("ListBox", 0, RECT{356, 12, 516, 148}, 3);
    AddAll(disabled, kNames);
    SendMessage(disabled, LB_SETCURSEL, 0, 0);
    Disable(disabled);
    EXPECT_TRUE(sheet.Matches("lists"));
}

TEST(ListBoxMessages, SortedAndUnsortedInsertion) {
    Sheet sheet(300, 200);
    HWND sorted = sheet.Add("ListBox", LBS_SORT, RECT{0, 0, 100, 100}, 1);
    HWND plain = sheet.Add("ListBox", 0, RECT{100, 0, 200, 100}, 2);
    AddAll(sorted, kNames);
    AddAll(plain, kNames);
    // Case does not count in the order, and "Ö" sorts with "O", between Maria and Zoë, not behind
    // every plain letter.
    EXPECT_EQ(Items(sorted), (std::vector<std::string>{"alice", "bob", "Carol", "Maria", "Ölaf", "Zoë"}));
    EXPECT_EQ(Items(plain), kNames);
    // LB_INSERTSTRING places where told, even in a sorted list; -1 appends.
    EXPECT_EQ(SendText(sorted, LB_INSERTSTRING, 0, "zed"), 0);
    EXPECT_EQ(SendText(plain, LB_INSERTSTRING, static_cast<WPARAM>(-1), "last"), 6);
    EXPECT_EQ(SendText(plain, LB_INSERTSTRING, 99, "far"), LB_ERR);
    // The answer is the number of items left, 6 of 7. The last index is then 5, which is why
    // deleting 6 fails.
    EXPECT_EQ(SendMessage(plain, LB_DELETESTRING, 0, 0), 6);
    EXPECT_EQ(SendMessage(plain, LB_DELETESTRING, 6, 0), LB_ERR);
    // -1 searches from the first item. "zed" at the top has moved the others down by one, so Carol
    // is at 3. LB_FINDSTRING accepts a prefix, while LB_FINDSTRINGEXACT needs the whole text, and
    // neither looks at the case.
    EXPECT_EQ(SendText(sorted, LB_FINDSTRING, static_cast<WPARAM>(-1), "CA"), 3);
    EXPECT_EQ(SendText(sorted, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "ca"), LB_ERR);
    EXPECT_EQ(SendText(sorted, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "CAROL"), 3);
    EXPECT_EQ(SendText(sorted, LB_SELECTSTRING, static_cast<WPARAM>(-1), "m"), 4);
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessage(sorted, LB_GETTEXTLEN, 99, 0), LB_ERR);
    EXPECT_TRUE(sheet.host.notes.empty());  // nothing the program does is notified
}

TEST(ListBoxMessages, SingleSelectionByMouseAndKeys) {
    Sheet sheet(300, 200);
    HWND list = sheet.Add("ListBox", LBS_NOTIFY, RECT{0, 0, 150, 150}, 5);
    AddAll(list, kNames);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    ClickRow(list, 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    ClickRow(list, 2);  // the same row again changes nothing
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
    SendMessage(list, WM_KEYDOWN, VK_END, 0);
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);  // stays on the last
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 5);
    // Typing jumps to an item by its first letter, whatever its case, and wraps round from the
    // last row to Maria at 0.
    SendMessage(list, WM_CHAR, 'm', 0);  // type-ahead
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    // The double click lands on row 1 without a single click before it, so it first moves the
    // selection and then reports LBN_DBLCLK.
    SendMessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(20, 1 + 22 + 5));
    // The five LBN_SELCHANGE stand for the click on row 2, Down, End, the typed letter and the
    // double click. The repeated click and Down on the last row add none.
    const std::vector<Note> expected = {Command(5, LBN_SETFOCUS),  Command(5, LBN_SELCHANGE), Command(5, LBN_SELCHANGE),
                                        Command(5, LBN_SELCHANGE), Command(5, LBN_SELCHANGE), Command(5, LBN_SELCHANGE),
                                        Command(5, LBN_DBLCLK)};
    EXPECT_EQ(sheet.host.notes, expected);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    // Index -1 clears the selection. LB_ERR is the normal answer to that and does not mean that it
    // failed.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), LB_ERR);  // a single-selection list has no count
    SetFocus(nullptr);
}

TEST(ListBoxMessages, MultipleAndExtendedSelection) {
    Sheet sheet(300, 200);
    HWND multiple = sheet.Add("ListBox", LBS_MULTIPLESEL, RECT{0, 0, 150, 150}, 1);
    AddAll(multiple, kNames);
    ClickRow(multiple, 1);
    ClickRow(multiple, 3);
    ClickRow(multiple, 1);  // toggles off
    EXPECT_EQ(Selected(multiple), std::vector<int>{3});
    // An index of -1 applies to the whole list, so all six rows become selected.
    SendMessage(multiple, LB_SETSEL, 1, -1);
    EXPECT_EQ(SendMessage(multiple, LB_GETSELCOUNT, 0, 0), 6);
    SendMessage(multiple, LB_SETSEL, 0, 2);
    EXPECT_EQ(SendMessage(multiple, LB_GETSEL, 2, 0), 0);
    // LB_SETCURSEL is for lists with single selection and is refused here.
    EXPECT_EQ(SendMessage(multiple, LB_SETCURSEL, 1, 0), LB_ERR);

    HWND extended = sheet.Add("ListBox", LBS_EXTENDEDSEL, RECT{150, 0, 300, 150}, 2);
    AddAll(extended, kNames);
    ClickRow(extended, 1);
    // Shift extends from the last plain click, row 1, through row 4. Control then toggles row 2
    // alone, and a plain click drops everything but its own row.
    ClickRow(extended, 4, MK_SHIFT);
    EXPECT_EQ(Selected(extended), (std::vector<int>{1, 2, 3, 4}));
    ClickRow(extended, 2, MK_CONTROL);
    EXPECT_EQ(Selected(extended), (std::vector<int>{1, 3, 4}));
    ClickRow(extended, 5);
    EXPECT_EQ(Selected(extended), std::vector<int>{5});
    // LB_GETSELITEMS never writes more than it is given room for.
    int two[3] = {-7, -7, -7};
    SendMessage(extended, LB_SELITEMRANGE, 1, MakeLParam(0, 5));
    EXPECT_EQ(SendMessage(extended, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(two)), 2);
    EXPECT_EQ(two[2], -7);
    SetFocus(nullptr);
}

TEST(ListBoxMessages, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent) {
    Sheet sheet(300, 200);
    std::vector<UINT> drawn;
    // Set before the list is created, because rows are measured as they are added. Each height
    // differs, 30, 31 and 32, so a mix-up of rows would show in the drawing check.
    sheet.host.onMeasureItem = [](MEASUREITEMSTRUCT* m) { m->itemHeight = 30 + m->itemID; };
    sheet.host.onDrawItem = [&](const DRAWITEMSTRUCT* d) {
        drawn.push_back(d->itemID);
        EXPECT_EQ(d->CtlType, ODT_LISTBOX);
        EXPECT_EQ(d->rcItem.bottom - d->rcItem.top, static_cast<int>(30 + d->itemID));
    };
    HWND list = sheet.Add("ListBox", LBS_OWNERDRAWVARIABLE, RECT{0, 0, 150, 150}, 1);
    // Without LBS_HASSTRINGS an owner-drawn list takes the parameter as the item's data, not as a
    // pointer to text, so item 1 gives back 22.
    for (LPARAM data : {11, 22, 33}) SendMessage(list, LB_ADDSTRING, 0, data);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 22);
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 2, 0), 32);
    // Paints at once, so the draw calls have arrived before they are compared. The rows need 93
    // pixels together and all fit in the 150 of the list.
    UpdateWindow(list);
    EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));
}

}  // namespace

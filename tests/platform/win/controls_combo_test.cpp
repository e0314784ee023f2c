/*
 * Drives the combo box control with window messages and checks its text, its return codes, the
 * notifications the sheet's host records and its rendered pictures. Each test builds its own Sheet
 * and fills a combo with the same countries. Moves over rows and typed characters are sent to the
 * list and edit windows inside the combo, while most other messages go to the combo itself.
 * Recorded notes pile up until a test clears them, so the order of the steps decides what each
 * comparison sees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls/ComboBox.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

const std::vector<std::string> kCountries = {"Germany", "Austria", "Switzerland", "Denmark", "Netherlands"};

// Rows go in one by one in the order of kCountries. Without CBS_SORT index 1 is therefore Austria,
// with CBS_SORT it is Denmark, and the row numbers in the tests depend on that.
HWND AddCombo(Sheet& sheet, DWORD style, const RECT& rect, int id) {
    HWND combo = sheet.Add("ComboBox", style, rect, id);
    for (const std::string& c : kCountries) SendText(combo, CB_ADDSTRING, 0, c);
    return combo;
}

// Works only for a window whose object is a CComboBox, because the result of the cast is used
// unchecked.
HWND ListOf(HWND combo) { return dynamic_cast<CComboBox*>(GetWindowObject(combo))->GetListHwnd(); }
HWND EditOf(HWND combo) { return dynamic_cast<CComboBox*>(GetWindowObject(combo))->GetEditHwnd(); }
// A point in the list's client area, five pixels into the row after one pixel above the first row.
LPARAM Row(int row) { return MakeLParam(20, 1 + row * look::kListRowHeight + 5); }

TEST(ControlsLook, ComboBoxesInTheirStates) {
    Sheet sheet(2 * look::kMargin + 3 * 200 + 2 * 12, 210);
    auto cell = [](int column, int row) {
        // A column step of 212 is the field's 200 plus a gap of 12. The height of 150 below
        // includes the dropped list, so rows can follow each other every 36 pixels.
        const int left = look::kMargin + column * 212;
        const int top = look::kMargin + row * 36;
        return RECT{left, top, left + 200, top + 150};
    };
    HWND normal = AddCombo(sheet, CBS_DROPDOWNLIST | CBS_SORT, cell(0, 0), 1);
    SendMessage(normal, CB_SETCURSEL, 1, 0);
    HWND hover = AddCombo(sheet, CBS_DROPDOWNLIST, cell(1, 0), 2);
    SendMessage(hover, CB_SETCURSEL, 0, 0);
    Hover(hover);
    HWND disabled = AddCombo(sheet, CBS_DROPDOWNLIST, cell(2, 0), 3);
    SendMessage(disabled, CB_SETCURSEL, 2, 0);
    Disable(disabled);
    HWND editable = AddCombo(sheet, CBS_DROPDOWN, cell(0, 1), 4);
    SendText(editable, WM_SETTEXT, 0, "Typed text");
    HWND focused = AddCombo(sheet, CBS_DROPDOWNLIST, cell(1, 1), 5);
    SendMessage(focused, CB_SETCURSEL, 3, 0);
    SetFocus(focused);
    HWND simple = AddCombo(sheet, CBS_SIMPLE, RECT{436, 48, 636, 198}, 6);
    SendMessage(simple, CB_SETCURSEL, 4, 0);
    EXPECT_TRUE(sheet.Matches("combos"));
    // The dropped list is a pop-up of its own below the field.
    SendMessage(focused, CB_SHOWDROPDOWN, 1, 0);
    SendMessage(ListOf(focused), WM_MOUSEMOVE, 0, Row(1));
    Sheet::Pump();
    RECT field;
    RECT dropped;
    GetWindowRect(focused, &field);
    GetWindowRect(ListOf(focused), &dropped);
    EXPECT_EQ(dropped.top, field.bottom + 2);
    EXPECT_EQ(dropped.left, field.left);
    // The bitmap is the test's own to delete once it has been compared.
    platform::gdi::HBITMAP list = RenderWindow(ListOf(focused));
    EXPECT_TRUE(goldentest::MatchesGolden(list, kGolden, "combo-dropped", 48, 60));
    platform::gdi::DeleteObject(list);
    SetFocus(nullptr);
}

TEST(ComboBoxMessages, DropChooseWithTheMouse) {
    Sheet sheet(300, 200);
    HWND combo = AddCombo(sheet, CBS_DROPDOWNLIST | CBS_SORT, RECT{0, 0, 200, 150}, 9);
    RECT r;
    GetWindowRect(combo, &r);
    EXPECT_EQ(r.bottom - r.top, look::kEditHeight);  // the rest of the height is the dropped list's
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(TextOf(combo), "Austria");
    // A choice made by CB_SETCURSEL is silent, so the notes compared at the end start with the
    // click.
    EXPECT_TRUE(sheet.host.notes.empty());
    Click(combo, 100, 10);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 1);
    // With the mouse captured, the list also receives presses outside its own area and can close
    // on them.
    EXPECT_EQ(GetCapture(), ListOf(combo));
    // Moving over a row selects it and shows it in the field before any button is pressed. In
    // sorted order row 2 is Germany, which gives the first of the two CBN_SELCHANGE below.
    SendMessage(ListOf(combo), WM_MOUSEMOVE, 0, Row(2));
    EXPECT_EQ(TextOf(combo), "Germany");
    SendMessage(ListOf(combo), WM_LBUTTONDOWN, MK_LBUTTON, Row(3));
    SendMessage(ListOf(combo), WM_LBUTTONUP, 0, Row(3));
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(TextOf(combo), "Netherlands");
    EXPECT_FALSE(IsWindowVisible(ListOf(combo)));
    const std::vector<Note> expected = {Command(9, CBN_SETFOCUS),  Command(9, CBN_DROPDOWN), Command(9, CBN_SELCHANGE),
                                        Command(9, CBN_SELCHANGE), Command(9, CBN_SELENDOK), Command(9, CBN_CLOSEUP)};
    EXPECT_EQ(sheet.host.notes, expected);
    SetFocus(nullptr);
}

TEST(ComboBoxMessages, EscapeOrAClickOutsideCancelsAndRestores) {
    Sheet sheet(300, 200);
    HWND combo = AddCombo(sheet, CBS_DROPDOWNLIST, RECT{0, 0, 200, 150}, 9);
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    // Drops the CBN_SETFOCUS that taking the focus has recorded.
    sheet.host.notes.clear();
    SendMessage(combo, WM_KEYDOWN, VK_F1 + 3, 0);  // F4 drops
    SendMessage(ListOf(combo), WM_MOUSEMOVE, 0, Row(4));
    // Escape puts back index 1, the choice from before the drop. The hover moved it to 4 and
    // Escape moves it back, hence two CBN_SELCHANGE ahead of CBN_SELENDCANCEL.
    SendMessage(combo, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(TextOf(combo), "Austria");
    std::vector<Note> expected = {Command(9, CBN_DROPDOWN), Command(9, CBN_SELCHANGE), Command(9, CBN_SELCHANGE),
                                  Command(9, CBN_SELENDCANCEL), Command(9, CBN_CLOSEUP)};
    EXPECT_EQ(sheet.host.notes, expected);
    sheet.host.notes.clear();
    SendMessage(combo, CB_SHOWDROPDOWN, 1, 0);
    SendMessage(ListOf(combo), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(-50, -50));  // outside the list
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
    // No row was hovered this time, so there is nothing to restore and no CBN_SELCHANGE.
    expected = {Command(9, CBN_DROPDOWN), Command(9, CBN_SELENDCANCEL), Command(9, CBN_CLOSEUP)};
    EXPECT_EQ(sheet.host.notes, expected);
    // Keys on the closed list move the choice at once.
    sheet.host.notes.clear();
    SendMessage(combo, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(TextOf(combo), "Switzerland");
    // The search wraps round: from Switzerland at index 2 it ends at Germany, index 0.
    SendMessage(combo, WM_CHAR, 'g', 0);
    EXPECT_EQ(TextOf(combo), "Germany");
    expected = {Command(9, CBN_SELCHANGE), Command(9, CBN_SELENDOK), Command(9, CBN_SELCHANGE)};
    EXPECT_EQ(sheet.host.notes, expected);
    SetFocus(nullptr);
}

TEST(ComboBoxMessages, EditableComboTypesAndReadsItems) {
    Sheet sheet(300, 200);
    HWND combo = AddCombo(sheet, CBS_DROPDOWN, RECT{0, 0, 200, 150}, 9);
    SendMessage(EditOf(combo), WM_CHAR, 'N', 0);
    EXPECT_EQ(TextOf(combo), "N");
    std::vector<Note> expected = {Command(9, CBN_EDITUPDATE), Command(9, CBN_EDITCHANGE)};
    EXPECT_EQ(sheet.host.notes, expected);
    // The text matches as a prefix whatever its case, and the item found replaces the typed "N".
    EXPECT_EQ(SendText(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), "ne"), 4);
    EXPECT_EQ(TextOf(combo), "Netherlands");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 2, 0), 11);
    // Room for the 11 characters of "Switzerland" and the closing zero.
    char buffer[12];
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buffer)), 11);
    EXPECT_STREQ(buffer, "Switzerland");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(buffer)), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 4);
    SendMessage(combo, CB_LIMITTEXT, 3, 0);
    // Selects the whole text, so "I" replaces "Netherlands". "t" and "a" fill the limit of 3, and
    // "l" and "y" are refused.
    SendMessage(combo, CB_SETEDITSEL, 0, MakeLParam(0, -1));
    for (char c : std::string("Italy")) SendMessage(EditOf(combo), WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(TextOf(combo), "Ita");
}

}  // namespace

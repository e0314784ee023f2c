// The desktop helpers: menu items removed by their text and copied by their
// command, the list separator and the keyboard's repeat delay without a
// display that knows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/dialogs/Menu.h"
#include "ui/shell/SystemHelpers.h"

namespace {

namespace win = platform::win;

// Reads by position and not by command, so the result shows the order of the items as well as what
// is left.
std::vector<std::string> Texts(win::HMENU menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
        std::string text;
        win::GetMenuString(menu, static_cast<win::UINT>(i), &text, win::MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

TEST(SystemHelpers, MenuItemsGoByTheirTextOneOfEqualNeighboursPerCall) {
    // result tells whether something was removed, not how many: "Test", "Open", "Test" loses two
    // items and still gives 1. Equal neighbours need a further call, since one of them stays.
    struct Case {
        std::vector<std::string> items;
        std::string text;
        win::BOOL result;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {{"Open", "Test", "Close"}, "Test", 1, {"Open", "Close"}},
        {{"Test", "Open", "Test"}, "Test", 1, {"Open"}},
        {{"Test", "Test", "Open"}, "Test", 1, {"Test", "Open"}},  // the neighbour is passed over
        {{"Open", "Close"}, "Test", 0, {"Open", "Close"}},
        {{"Open", "test"}, "Test", 0, {"Open", "test"}},  // the case counts
    };
    for (const Case& c : cases) {
        // The call changes the menu, so each case builds its own.
        win::HMENU menu = win::CreatePopupMenu();
        for (size_t i = 0; i < c.items.size(); ++i)
            win::AppendMenu(menu, win::MF_STRING, 100 + static_cast<win::UINT>(i), c.items[i]);
        EXPECT_EQ(ui::shell::RemoveMenuItemsByText(menu, c.text), c.result) << c.items.size();
        EXPECT_EQ(Texts(menu), c.left);
        win::DestroyMenu(menu);
    }
}

TEST(SystemHelpers, AMenuItemIsCopiedByItsCommandWhenTheSourceHasIt) {
    win::HMENU source = win::CreatePopupMenu();
    win::AppendMenu(source, win::MF_STRING, 10, "Call");
    win::HMENU sub = win::CreatePopupMenu();
    win::AppendMenu(sub, win::MF_STRING, 11, "Hang up");
    // With MF_POPUP the third argument is the sub-menu's handle and not a command, so "More" can't
    // be found by a number like 10 or 11.
    win::AppendMenu(source, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub), "More");
    win::HMENU destination = win::CreatePopupMenu();
    win::AppendMenu(destination, win::MF_STRING, 1, "First");
    // Copies go to the end in the order of the calls, so 11 comes to stand before 10, although the
    // source lists 10 first.
    ui::shell::CopyMenuItem(destination, source, 11);  // found in the sub-menu too
    ui::shell::CopyMenuItem(destination, source, 10);
    ui::shell::CopyMenuItem(destination, source, 12);  // no such command: nothing
    EXPECT_EQ(Texts(destination), (std::vector<std::string>{"First", "Hang up", "Call"}));
    // The copy keeps its command along with its text, and it now stands at the top level.
    EXPECT_EQ(win::GetMenuItemID(destination, 1), 11u);
    EXPECT_EQ(win::GetMenuItemID(destination, 2), 10u);
    win::DestroyMenu(destination);
    // The sub-menu hangs in the source and gets no DestroyMenu of its own.
    win::DestroyMenu(source);
}

TEST(SystemHelpers, ListSeparatorAndKeyboardDelayWithoutADisplay) {
    // With a point as the decimal sign, the comma is free to separate list items.
    EXPECT_EQ(ui::shell::GetListSeparator(), ",");  // the tests' locale writes 1.5
    EXPECT_EQ(ui::shell::GetKeyboardRepeatDelayMs(), 500);
}

}  // namespace

/*
 * Checks the tab control and the status bar: how they look, which notifications a tab switch
 * sends, and how texts and part layouts are stored and read back. Tabs are switched in three ways,
 * by click, by arrow key and by message, and the tests hold that the first two ask the parent
 * while the message does not. Click positions come from the control's own item rectangles, so they
 * follow the width of the texts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/TabControl.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// Uses the current count as the index, which appends the tab. The text is copied first because the
// structure wants a pointer to writable characters.
void AddTab(HWND tabs, const std::string& text, int image = -1) {
    TCITEM item;
    item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
    std::string copy = text;
    item.pszText = copy.data();
    item.iImage = image;
    SendMessage(tabs, TCM_INSERTITEM, SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
}

POINT TabCentre(HWND tabs, int index) {
    RECT r;
    SendMessage(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(ControlsLook, TabsAndStatusBars) {
    Sheet sheet(480, 200);
    HWND tabs = sheet.Add("SysTabControl32", 0, RECT{12, 12, 468, 80}, 1);
    for (const char* t : {"Contacts", "History", "Dial pad", "Chat", "Settings"}) AddTab(tabs, t);
    SendMessage(tabs, TCM_SETCURSEL, 1, 0);
    Hover(tabs);
    const POINT hot = TabCentre(tabs, 3);
    // The pointer rests on tab 3 while tab 1 is selected, so one picture shows both states.
    SendMessage(tabs, WM_MOUSEMOVE, 0, MakeLParam(hot.x, hot.y));
    HWND focused = sheet.Add("SysTabControl32", 0, RECT{12, 90, 468, 130}, 2);
    for (const char* t : {"General", "Audio", "Network"}) AddTab(focused, t);
    ShowFocus(focused);
    HWND status = sheet.Add("msctls_statusbar32", 0, RECT{0, 0, 0, 0}, 3, "Online");
    // The numbers are right edges, not widths, and -1 runs to the end of the bar: 0 to 120, 120 to
    // 300 and 300 to 480.
    const int parts[] = {120, 300, -1};
    SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    SendText(status, SB_SETTEXT, 1, "Credit: € 12.40");
    SendText(status, SB_SETTEXT, 2, "Call quality: good");
    RECT r;
    GetWindowRect(status, &r);
    EXPECT_EQ(r.top, 200 - look::kStatusBarHeight);  // it places itself along the bottom
    EXPECT_EQ(r.right - r.left, 480);
    EXPECT_TRUE(sheet.Matches("tabs"));
}

TEST(TabMessages, SwitchingAsksTheParentFirst) {
    Sheet sheet(400, 100);
    HWND tabs = sheet.Add("SysTabControl32", 0, RECT{0, 0, 400, 60}, 4);
    for (const char* t : {"One", "Two", "Three"}) AddTab(tabs, t);
    // The first tab added becomes the current one without a note: the record is not cleared before
    // the comparison below, which starts with the click.
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
    bool veto = false;
    // The handler holds veto by reference, so changing the variable later switches the refusal on
    // and off.
    sheet.host.onNotify = [&](const NMHDR* h) -> LRESULT { return h->code == TCN_SELCHANGING && veto ? 1 : 0; };
    const POINT two = TabCentre(tabs, 1);
    SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(two.x, two.y));
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
    SendMessage(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(two.x, two.y));  // the current tab: nothing
    veto = true;
    SendMessage(tabs, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 1);
    veto = false;
    SendMessage(tabs, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessage(tabs, WM_KEYDOWN, VK_RIGHT, 0);  // already the last
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
    // The click sends a pair, the refused key only TCN_SELCHANGING, and the next key a pair again.
    // Clicking the current tab and pressing right on the last one add nothing.
    const std::vector<Note> expected = {Notify(4, TCN_SELCHANGING), Notify(4, TCN_SELCHANGE),
                                        Notify(4, TCN_SELCHANGING), Notify(4, TCN_SELCHANGING),
                                        Notify(4, TCN_SELCHANGE)};
    EXPECT_EQ(sheet.host.notes, expected);
    sheet.host.notes.clear();
    // The message returns the tab that was current, 2, or -1 for an index that does not exist.
    // Neither call may notify the parent.
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 9, 0), -1);
    EXPECT_TRUE(sheet.host.notes.empty());
    RECT page{0, 0, 400, 300};
    // With 0 as the first argument the tab control's rectangle is turned into the page area inside
    // it, so the top moves down past the tabs.
    SendMessage(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&page));
    EXPECT_EQ(page.top, look::kTabHeight + 2);
    SetFocus(nullptr);
}

TEST(TabMessages, ItemTextComesOutWithinTheGivenSize) {
    Sheet sheet(400, 100);
    HWND tabs = sheet.Add("SysTabControl32", 0, RECT{0, 0, 400, 60}, 4);
    AddTab(tabs, "Einstellungen für Anrufe");
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    // Eight bytes hold seven letters and the terminator, so the byte at index 8 must keep its 'x'.
    // A size of 0, tried next, has no room even for the terminator and makes the call fail.
    item.cchTextMax = 8;
    EXPECT_EQ(SendMessage(tabs, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_STREQ(buffer, "Einstel");
    EXPECT_EQ(buffer[8], 'x');
    item.cchTextMax = 0;
    EXPECT_EQ(SendMessage(tabs, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(SendMessage(tabs, TCM_DELETEITEM, 0, 0), 1);
    // With its only tab deleted, the control has no current one, and that reads as -1.
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), -1);
}

TEST(StatusBarMessages, PartsAndTexts) {
    Sheet sheet(400, 100);
    HWND status = sheet.Add("msctls_statusbar32", 0, RECT{0, 0, 0, 0}, 3);
    const int parts[] = {100, 250, -1};
    EXPECT_EQ(SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts)), 1);
    // One part too many is refused as a whole; the three parts set before are still there in the
    // next check.
    EXPECT_EQ(SendMessage(status, SB_SETPARTS, kMaxStatusParts + 1, reinterpret_cast<LPARAM>(parts)), 0);
    int back[2] = {0, 0};
    // The result is the number of parts the bar has, 3, though only the two edges asked for are
    // written to the array.
    EXPECT_EQ(SendMessage(status, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[1], 250);
    SendText(status, SB_SETTEXT, 2 | SBT_NOBORDERS, "Ωμέγα");
    // The length is in bytes, five Greek letters of two bytes each, and the drawing flag comes
    // back in the high word. The buffer of 11 below is just that length and the terminator.
    EXPECT_EQ(SendMessage(status, SB_GETTEXTLENGTH, 2, 0), static_cast<LRESULT>(MakeWParam(10, SBT_NOBORDERS)));
    char text[11];
    SendMessage(status, SB_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Ωμέγα");
    EXPECT_EQ(SendText(status, SB_SETTEXT, 7, "no such part"), 0);
    RECT r;
    ASSERT_EQ(SendMessage(status, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.left, 250);
    // The last part was set to -1, so it ends at the bar's width of 400.
    EXPECT_EQ(r.right, 400);
}

}  // namespace

/*
 * Puts one of each common control on a single sheet, gives each a fixed state and compares the
 * whole with one golden picture. Positions derive from the shared look constants and a running
 * top, so a changed constant moves everything below it. Nothing is checked about messages here;
 * the calls serve to bring the controls into the state to be drawn.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/controls/ComboBox.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// One of each control laid out on the grid as a settings page would hold
// them: they must read as one program.
TEST(ControlsLook, OneOfEachTogether) {
    Sheet sheet(560, 380);
    const int m = look::kMargin;
    HWND tabs = sheet.Add("SysTabControl32", 0, RECT{m, m, 548, m + look::kTabHeight + 2}, 1);
    for (const char* t : {"Account", "Audio", "Network"}) {
        TCITEM item;
        item.mask = TCIF_TEXT;
        std::string text = t;
        item.pszText = text.data();
        // Index 9 is past the end, so each tab is appended and they keep the loop's order.
        SendMessage(tabs, TCM_INSERTITEM, 9, reinterpret_cast<LPARAM>(&item));
    }
    // Top of the page below the tabs. The form's rows follow every 32 pixels with fields 24 high,
    // so the password row spans top + 32 to top + 56.
    const int top = m + look::kTabHeight + 2 + 16;
    sheet.Add("Static", SS_LEFT, RECT{m, top, 120, top + 24}, 2, "User name");
    sheet.Add("Edit", 0, RECT{128, top, 340, top + 24}, 3, "alice");
    sheet.Add("Static", SS_LEFT, RECT{m, top + 32, 120, top + 56}, 4, "Password");
    sheet.Add("Edit", ES_PASSWORD, RECT{128, top + 32, 340, top + 56}, 5, "secret");
    sheet.Add("Static", SS_LEFT, RECT{m, top + 64, 120, top + 88}, 6, "Country");
    // A combo box's height includes its dropped list, hence 136 pixels here, though the closed
    // field takes up much less.
    HWND country = sheet.Add("ComboBox", CBS_DROPDOWNLIST, RECT{128, top + 64, 340, top + 200}, 7);
    for (const char* c : {"Germany", "Austria", "Switzerland"}) SendText(country, CB_ADDSTRING, 0, c);
    SendMessage(country, CB_SETCURSEL, 0, 0);
    HWND remember = sheet.Add("Button", BS_AUTOCHECKBOX, RECT{128, top + 96, 340, top + 114}, 8, "Remember password");
    SendMessage(remember, BM_SETCHECK, BST_CHECKED, 0);
    sheet.Add("Button", BS_GROUPBOX, RECT{356, top - 8, 548, top + 114}, 9, "Connection");
    // WS_GROUP starts the set of radio buttons at UDP; TLS and Zup follow without it and so belong
    // to the same set, in which one choice excludes the others.
    HWND udp = sheet.Add("Button", BS_AUTORADIOBUTTON | WS_GROUP, RECT{368, top + 16, 536, top + 34}, 10, "UDP");
    sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{368, top + 40, 536, top + 58}, 11, "TLS");
    sheet.Add("Button", BS_AUTORADIOBUTTON, RECT{368, top + 64, 536, top + 82}, 12, "Zup");
    SendMessage(udp, BM_CLICK, 0, 0);
    sheet.Add("Static", SS_LEFT, RECT{m, top + 128, 120, top + 152}, 13, "Volume");
    HWND volume = sheet.Add("msctls_trackbar32", 0, RECT{124, top + 126, 344, top + 154}, 14);
    // The track bar takes its position in the last argument, with 1 asking for a redraw, while the
    // progress bar below takes it in the first.
    SendMessage(volume, TBM_SETPOS, 1, 70);
    HWND level = sheet.Add("msctls_progress32", 0, RECT{368, top + 136, 536, top + 144}, 15);
    SendMessage(level, PBM_SETPOS, 40, 0);
    // Room for exactly three rows of 22 pixels and 2 for the border, 68 in all, to match the three
    // strings added.
    HWND list = sheet.Add("ListBox", LBS_NOTIFY, RECT{m, top + 168, 200, top + 168 + 3 * 22 + 2}, 16);
    for (const char* c : {"Headset", "Speakers", "Built-in microphone"}) SendText(list, LB_ADDSTRING, 0, c);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    sheet.Add("msctls_hotkey32", 0, RECT{212, top + 168, 340, top + 192}, 17);
    HWND alarm = sheet.Add("SysDateTimePick32", DTS_TIMEFORMAT, RECT{356, top + 168, 548, top + 192}, 18);
    sheet.Add("Button", BS_PUSHBUTTON, RECT{356, top + 212, 444, top + 236}, 19, "Cancel");
    HWND ok = sheet.Add("Button", BS_DEFPUSHBUTTON, RECT{456, top + 212, 548, top + 236}, 20, "OK");
    ShowFocus(ok);
    // The empty rectangle is enough, because a status bar places itself along the bottom of its
    // parent.
    HWND status = sheet.Add("msctls_statusbar32", 0, RECT{}, 21, "Ready");
    (void)status;
    // The picker starts at the present; a fixed time keeps the picture.
    SYSTEMTIME t;
    t.wYear = 2026, t.wMonth = 12, t.wDay = 18, t.wHour = 10, t.wMinute = 30;
    SendMessage(alarm, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    EXPECT_TRUE(sheet.Matches("one-of-each"));
}

}  // namespace

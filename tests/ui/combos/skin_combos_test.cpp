// The skinned combo boxes and the date picker, headless.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/combos/SkinCombos.h"

namespace {

using namespace platform::win;
using namespace ui::combos;
namespace gdi = platform::gdi;

constexpr const char* kGolden = "tests/ui/combos/golden";

::testing::AssertionResult Matches(controltest::Sheet& sheet, const std::string& name) {
    gdi::HBITMAP picture = sheet.Render();
    ::testing::AssertionResult result = goldentest::MatchesGolden(picture, kGolden, name, 48, 60);
    gdi::DeleteObject(picture);
    return result;
}

void Add(HWND combo, const std::string& text) {
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

gdi::COLORREF BrushColour(LRESULT brush) { return reinterpret_cast<gdi::HBRUSH>(brush)->colour; }

SYSTEMTIME Date(int year, int month, int day) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    return t;
}

TEST(SkinComboTest, FramedCombosEnabledAndReadOnly) {
    controltest::Sheet sheet(260, 116);
    CSkinCombo numbers, disabled;
    CSkinCountryPrefixCombo prefixes;
    ASSERT_TRUE(numbers.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 250, 200}, sheet.host.m_hWnd, 1));
    ASSERT_TRUE(
        disabled.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 46, 250, 200}, sheet.host.m_hWnd, 2));
    ASSERT_TRUE(
        prefixes.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 82, 250, 300}, sheet.host.m_hWnd, 3));
    numbers.SetBorderColor(gdi::RGB(0x23, 0x52, 0x7A));
    numbers.AddEntry("+31 20 555 0100");
    numbers.AddEntry("+49 30 1234567");
    Add(disabled.m_hWnd, "alice");
    SendMessage(disabled.m_hWnd, CB_SETCURSEL, 0, 0);
    EnableWindow(disabled.m_hWnd, 0);
    ASSERT_TRUE(prefixes.FillPrefixes());
    EXPECT_EQ(SendMessage(prefixes.m_hWnd, CB_GETCOUNT, 0, 0), 251);  // those without a calling code too
    EXPECT_GE(prefixes.SelectCountry(528), 0);
    EXPECT_EQ(prefixes.SelectCountry(999), -1);
    EXPECT_TRUE(Matches(sheet, "framed_combos"));
    numbers.DestroyWindow();
    disabled.DestroyWindow();
    prefixes.DestroyWindow();
}

TEST(SkinComboTest, AFramedComboKeepsItsFirstChildBrush) {
    controltest::Sheet sheet(260, 40);
    CSkinCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 250, 200}, sheet.host.m_hWnd, 1));
    combo.SetBkColor(gdi::RGB(0xEE, 0xF3, 0xF8));
    const LRESULT first = SendMessage(combo.m_hWnd, WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(combo.GetEditHwnd()));
    EXPECT_EQ(BrushColour(first), gdi::RGB(0xEE, 0xF3, 0xF8));
    combo.SetBkColor(gdi::RGB(0xFF, 0xF0, 0xE0));
    const LRESULT second = SendMessage(combo.m_hWnd, WM_CTLCOLORLISTBOX, 0, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(BrushColour(second), gdi::RGB(0xEE, 0xF3, 0xF8));
    // The history behaviour is the combo's own.
    combo.AddEntry("0031");
    combo.AddEntry("0049");
    EXPECT_EQ(combo.GetFirstEntry(), "0049");
    combo.DestroyWindow();
}

TEST(SkinComboTest, FlatControlsEnabledAndReadOnly) {
    controltest::Sheet sheet(260, 152);
    CSkinComboV2 enabled, readOnly;
    CSkinDateTimePicker date, fixedDate;
    ASSERT_TRUE(enabled.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, WS_EX_CLIENTEDGE, RECT{10, 10, 250, 200},
                               sheet.host.m_hWnd, 1));
    ASSERT_TRUE(readOnly.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, WS_EX_CLIENTEDGE, RECT{10, 46, 250, 200},
                                sheet.host.m_hWnd, 2));
    ASSERT_TRUE(date.Create(WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, RECT{10, 82, 250, 106}, sheet.host.m_hWnd, 3));
    ASSERT_TRUE(
        fixedDate.Create(WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, RECT{10, 118, 250, 142}, sheet.host.m_hWnd, 4));
    for (CSkinComboV2* combo : {&enabled, &readOnly}) {
        Add(combo->m_hWnd, "English");
        Add(combo->m_hWnd, "Nederlands");
        SendMessage(combo->m_hWnd, CB_SETCURSEL, 0, 0);
    }
    enabled.SetTextColor(gdi::RGB(0x23, 0x52, 0x7A));
    readOnly.SetEnabled(false);
    SYSTEMTIME day = Date(1984, 5, 17);
    SendMessage(date.m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    SendMessage(fixedDate.m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    SendMessage(date.m_hWnd, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("d MMM yyyy"));
    fixedDate.SetEnabled(false);
    EXPECT_TRUE(Matches(sheet, "flat_controls"));

    // Read-only: keys, typed digits and right clicks do nothing; the focus
    // and left clicks still come.
    SetFocus(readOnly.m_hWnd);
    SendMessage(readOnly.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(readOnly.m_hWnd, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(readOnly.m_hWnd, WM_RBUTTONDOWN, 0, MakeLParam(5, 5)), 0);
    SendMessage(enabled.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(enabled.m_hWnd, CB_GETCURSEL, 0, 0), 1);

    SetFocus(fixedDate.m_hWnd);
    EXPECT_EQ(GetFocus(), fixedDate.m_hWnd);
    SendMessage(fixedDate.m_hWnd, WM_CHAR, '2', 0);
    SendMessage(fixedDate.m_hWnd, WM_KEYDOWN, VK_UP, 0);
    SYSTEMTIME after{};
    SendMessage(fixedDate.m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_EQ(after.wYear, 1984);
    EXPECT_EQ(after.wMonth, 5);
    EXPECT_EQ(after.wDay, 17);
    fixedDate.SetEnabled(true);
    SendMessage(fixedDate.m_hWnd, WM_KEYDOWN, VK_UP, 0);
    SendMessage(fixedDate.m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&after));
    EXPECT_NE(after.wYear * 10000 + after.wMonth * 100 + after.wDay, 19840517);

    enabled.DestroyWindow();
    readOnly.DestroyWindow();
    date.DestroyWindow();
    fixedDate.DestroyWindow();
}

TEST(SkinComboTest, AReadOnlyFlatHistoryComboRefusesTypingIntoItsEdit) {
    controltest::Sheet sheet(260, 40);
    CSkinComboV2 combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, RECT{10, 10, 250, 200}, sheet.host.m_hWnd, 1));
    HWND edit = combo.GetEditHwnd();
    ASSERT_NE(edit, nullptr);
    SendMessage(edit, WM_CHAR, '0', 0);
    combo.SetEnabled(false);
    SendMessage(edit, WM_CHAR, '1', 0);
    SetClipboardText("49");
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(controltest::TextOf(edit), "0");
    // The edit's colour request answers the button face while read-only.
    const LRESULT brush = SendMessage(combo.m_hWnd, WM_CTLCOLOREDIT, 0, reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(BrushColour(brush), platform::win::look::kButtonFace);
    combo.SetEnabled(true);
    SendMessage(edit, WM_CHAR, '1', 0);
    EXPECT_EQ(controltest::TextOf(edit), "01");
    combo.DestroyWindow();
}

}  // namespace

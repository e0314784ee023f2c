/*
 * Checks scroll bars, hot key fields and date pickers, both by golden picture and by the messages
 * they answer and send. Input is played as key, character and mouse messages sent straight to the
 * control, after which its value is read back and sheet.host.notes compared. Because notes pile up
 * in the order sent, the expected lists also fix the order of events. The date tests share two
 * helpers, one building a time and one turning the picker's value into text; the last of them also
 * follows the calendar that drops from the picker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls/SmallControls.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace {

using namespace controltest;

// Leaves the weekday unset and does not check the date, so a test can build one that does not
// exist, such as 29 February 2023, and see it refused.
SYSTEMTIME Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    return t;
}

// Reads the value with a message and formats it apart from the picker's own display format. A
// picker without a valid time gives "none", so a failed comparison still reads plainly. Quoted
// parts of the pattern are literal text.
std::string Shown(HWND picker, const std::string& pattern = "yyyy'-'MM'-'dd HH':'mm") {
    SYSTEMTIME t;
    if (SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)) != GDT_VALID) return "none";
    return CDateTimePicker::Format(t, pattern);
}

TEST(ControlsLook, ScrollBarsHotKeysAndDates) {
    Sheet sheet(420, 170);
    HWND horizontal = sheet.Add("ScrollBar", SBS_HORZ, RECT{12, 12, 212, 28}, 1);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = 99;
    info.nPage = 25;
    info.nPos = 30;
    SendMessage(horizontal, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
    HWND vertical = sheet.Add("ScrollBar", SBS_VERT, RECT{392, 12, 408, 158}, 2);
    // With a range of 0 to 99 and a page of 25, the furthest position is 99 - 25 + 1 = 75, so this
    // thumb stands at the very end while the horizontal one is under way at 30.
    info.nPos = 75;
    SendMessage(vertical, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info));
    sheet.Add("msctls_hotkey32", 0, RECT{12, 40, 192, 64}, 3);
    HWND hotKey = sheet.Add("msctls_hotkey32", 0, RECT{204, 40, 380, 64}, 4);
    // The low byte holds the key and the high byte the modifiers; VK_F1 + 4 is F5, so the field
    // shows F5 with Ctrl and Shift.
    SendMessage(hotKey, HKM_SETHOTKEY, (HOTKEYF_CONTROL | HOTKEYF_SHIFT) << 8 | (VK_F1 + 4), 0);
    ShowFocus(hotKey);
    HWND date = sheet.Add("SysDateTimePick32", DTS_SHORTDATEFORMAT, RECT{12, 76, 192, 100}, 5);
    // Single-digit hour, minute and second make the padding with zeros visible in the picture.
    SYSTEMTIME t = Date(2026, 12, 18, 9, 5, 7);
    SendMessage(date, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    HWND time = sheet.Add("SysDateTimePick32", DTS_TIMEFORMAT, RECT{204, 76, 380, 100}, 6);
    SendMessage(time, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    ShowFocus(time);
    // Moves on from the first field, so the picture shows a later one marked.
    SendMessage(time, WM_KEYDOWN, VK_RIGHT, 0);
    HWND custom = sheet.Add("SysDateTimePick32", 0, RECT{12, 112, 192, 136}, 7);
    SendMessage(custom, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    // The format is sent after the time, so the picture also shows that a new format is applied to
    // a value already set.
    SendText(custom, DTM_SETFORMAT, 0, "dd'.'MM'.'yyyy hh':'mm tt");
    HWND disabled = sheet.Add("SysDateTimePick32", 0, RECT{204, 112, 380, 136}, 8);
    SendMessage(disabled, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    Disable(disabled);
    EXPECT_TRUE(sheet.Matches("small-controls"));
}

TEST(ScrollBarMessages, RangesPagesAndTheThumb) {
    Sheet sheet(300, 100);
    HWND bar = sheet.Add("ScrollBar", SBS_HORZ, RECT{0, 0, 232, 16}, 3);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 99;
    info.nPage = 20;
    info.nPos = 95;
    // The position may reach nMax - nPage + 1 = 99 - 20 + 1 = 80 and no further, so both 95 here
    // and 200 next end at 80.
    EXPECT_EQ(SendMessage(bar, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&info)), 80);  // the last page's start
    EXPECT_EQ(SendMessage(bar, SBM_SETPOS, 200, 1), 80);
    EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 80);
    SendMessage(bar, SBM_SETPOS, 0, 1);
    // The bar is 232 pixels wide, so 5 and 226 hit the arrows at its ends. Position 0 was set
    // first to keep the thumb at the left, which leaves x 200 in the track behind it.
    Click(bar, 5, 8);                                  // the arrow back
    Click(bar, 226, 8);                                // the arrow forward
    Click(bar, 200, 8);                                // the track after the thumb
    EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 0);  // the parent moves it, not the bar
    // Each click gives its own code and then SB_ENDSCROLL. The position stays 0 in these notes;
    // only the two thumb codes further down carry one.
    const std::vector<Note> clicks = {Note{WM_HSCROLL, 3, SB_LINELEFT, 0},  Note{WM_HSCROLL, 3, SB_ENDSCROLL, 0},
                                      Note{WM_HSCROLL, 3, SB_LINERIGHT, 0}, Note{WM_HSCROLL, 3, SB_ENDSCROLL, 0},
                                      Note{WM_HSCROLL, 3, SB_PAGERIGHT, 0}, Note{WM_HSCROLL, 3, SB_ENDSCROLL, 0}};
    EXPECT_EQ(sheet.host.notes, clicks);
    sheet.host.notes.clear();
    // Pressing on the thumb sends nothing by itself. The move to 2000, far outside the bar, is
    // held to the last position, 80, and the release reports that position before the end of
    // scrolling.
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 8));
    SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(2000, 8));
    SendMessage(bar, WM_LBUTTONUP, 0, MakeLParam(2000, 8));
    const std::vector<Note> drag = {Note{WM_HSCROLL, 3, SB_THUMBTRACK, 80}, Note{WM_HSCROLL, 3, SB_THUMBPOSITION, 80},
                                    Note{WM_HSCROLL, 3, SB_ENDSCROLL, 0}};
    EXPECT_EQ(sheet.host.notes, drag);
}

TEST(HotKeyMessages, KeysAndRules) {
    Sheet sheet(300, 100);
    HWND field = sheet.Add("msctls_hotkey32", 0, RECT{0, 0, 200, 24}, 3);
    SendMessage(field, WM_SYSKEYDOWN, 'K', 0);  // Alt held
    // Key and modifiers share one value: 'K' is 0x4B and Alt is 4 in the high byte, which gives
    // 0x044B.
    EXPECT_EQ(SendMessage(field, HKM_GETHOTKEY, 0, 0), static_cast<LRESULT>('K' | (HOTKEYF_ALT << 8)));
    EXPECT_EQ(CHotKey::Describe('K', HOTKEYF_ALT | HOTKEYF_CONTROL), "Ctrl + Alt + K");
    EXPECT_EQ(CHotKey::Describe(VK_F1 + 11, 0), "F12");
    // The first argument names the combinations not allowed, here a key without modifiers, and the
    // second the modifier to put in instead. A bare 'P' thus becomes 0x0250.
    SendMessage(field, HKM_SETRULES, HKCOMB_NONE, MakeLParam(HOTKEYF_CONTROL, 0));
    SendMessage(field, WM_KEYDOWN, 'P', 0);  // no modifier: the rule adds Ctrl
    EXPECT_EQ(SendMessage(field, HKM_GETHOTKEY, 0, 0), static_cast<LRESULT>('P' | (HOTKEYF_CONTROL << 8)));
    // Backspace clears the field rather than being taken as a hot key. Together with the two keys
    // before it, that makes the three EN_CHANGE notes expected below; setting the rule adds none.
    SendMessage(field, WM_KEYDOWN, VK_BACK, 0);
    EXPECT_EQ(SendMessage(field, HKM_GETHOTKEY, 0, 0), 0);
    EXPECT_EQ(sheet.host.notes,
              (std::vector<Note>{Command(3, EN_CHANGE), Command(3, EN_CHANGE), Command(3, EN_CHANGE)}));
}

TEST(DateTimeMessages, FieldsStepWrapAndKeepTheRange) {
    Sheet sheet(300, 100);
    HWND picker = sheet.Add("SysDateTimePick32", 0, RECT{0, 0, 200, 24}, 3);
    SYSTEMTIME t = Date(2024, 1, 31, 23, 59);
    ASSERT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)), 1);
    // 2023 is no leap year, so the date is refused. The first step below still starts from 31
    // January 2024, which shows that the old value was kept.
    SYSTEMTIME bad = Date(2023, 2, 29);
    EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), 0);
    EXPECT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0), 0);  // only with DTS_SHOWNONE
    // Fields of "yyyy-MM-dd": year, month, day.
    struct Step {
        int key;
        const char* shown;
    };
    // The steps build on one another, so their order matters. Going from 31 January to February
    // gives the 29th, as 2024 is a leap year, and the day stays 29 in March instead of returning
    // to 31. VK_HOME goes back to the year.
    const Step steps[] = {
        {VK_RIGHT, "2024-01-31 23:59"}, {VK_UP, "2024-02-29 23:59"},  // the day follows the shorter month
        {VK_UP, "2024-03-29 23:59"},    {VK_RIGHT, "2024-03-29 23:59"}, {VK_DOWN, "2024-03-28 23:59"},
        {VK_HOME, "2024-03-28 23:59"},  {VK_DOWN, "2023-03-28 23:59"},
    };
    for (const Step& s : steps) {
        SendMessage(picker, WM_KEYDOWN, static_cast<WPARAM>(s.key), 0);
        EXPECT_EQ(Shown(picker), s.shown) << s.key;
    }
    // The marked field is still the year. Its fourth digit completes it and moves on to the month,
    // which is why "12" can follow without an arrow key; the day stays 28.
    for (char c : std::string("2025")) SendMessage(picker, WM_CHAR, static_cast<WPARAM>(c), 0);
    for (char c : std::string("12")) SendMessage(picker, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(Shown(picker), "2025-12-28 23:59");
    // The upper end carries a time of 23:59:59. With midnight instead, 23:59 on the last day would
    // already lie past the range.
    SYSTEMTIME range[2] = {Date(2025, 1, 1), Date(2025, 12, 31, 23, 59, 59)};
    SendMessage(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    SendMessage(picker, WM_KEYDOWN, VK_HOME, 0);
    SendMessage(picker, WM_KEYDOWN, VK_UP, 0);  // 2026 is past the range: it stays at the end
    EXPECT_EQ(Shown(picker), "2025-12-31 23:59");
    int changes = 0;
    for (const Note& n : sheet.host.notes) changes += n.code == DTN_DATETIMECHANGE ? 1 : 0;
    // Fifteen keys were sent but only eight changes are told, since moving from field to field
    // leaves the time as it was.
    EXPECT_EQ(changes, 8);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(DayOfWeek(2026, 12, 18), 5);  // a Friday
}

// Digits typed into "HH:mm" from its first field: two digits (a leading 0
// counts) or a digit that no second one can follow complete a field; a
// digit past the field's range starts it anew.
TEST(DateTimeMessages, TypedDigitsFillTheTimeFieldByField) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"0012", "00:12"},                                                       // midnight's hour
        {"2359", "23:59"}, {"0905", "09:05"}, {"37", "03:07"}, {"25", "05:40"},  // 25 is no hour: 5 starts it anew
        {"1", "01:40"},  // the hour may still take a second digit
        {"1207", "12:07"}, {"0006", "00:06"},
    };
    // A new sheet and picker for each case, so that no half-typed field carries over into the
    // next.
    for (const auto& c : cases) {
        Sheet sheet(300, 100);
        HWND picker = sheet.Add("SysDateTimePick32", DTS_TIMEFORMAT, RECT{0, 0, 200, 24}, 3);
        SendMessage(picker, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("HH:mm"));
        // Starting at 14:40 shows what was left untouched: "25" sets only the hour, so the minutes
        // remain 40. With "37", no hour starts with 3 and takes a second digit, so 3 is complete
        // and 7 goes to the minutes.
        SYSTEMTIME t = Date(2026, 12, 20, 14, 40);
        ASSERT_EQ(SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t)), 1);
        SendMessage(picker, WM_KEYDOWN, VK_HOME, 0);
        for (const char* k = c.typed; *k != 0; ++k) SendMessage(picker, WM_CHAR, static_cast<WPARAM>(*k), 0);
        EXPECT_EQ(Shown(picker, "HH':'mm"), c.shown) << c.typed;
    }
}

}  // namespace

namespace {

using namespace controltest;

TEST(DateTimeMessages, TheDroppedCalendarPicksADay) {
    Sheet sheet(300, 100);
    HWND picker = sheet.Add("SysDateTimePick32", DTS_SHORTDATEFORMAT, RECT{10, 10, 190, 34}, 3);
    SYSTEMTIME t = Date(2026, 12, 18, 9, 30);
    SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&t));
    SetFocus(picker);
    SendMessage(picker, WM_KEYDOWN, VK_F1 + 3, 0);  // F4
    // The calendar is a window of its own, so its handle comes from the picker's object rather
    // than from the sheet.
    auto* control = dynamic_cast<CDateTimePicker*>(GetWindowObject(picker));
    const HWND calendar = control->GetCalendarHwnd();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(IsWindowVisible(calendar));
    RECT field;
    RECT dropped;
    GetWindowRect(picker, &field);
    GetWindowRect(calendar, &dropped);
    // The calendar hangs 2 pixels below the field.
    EXPECT_EQ(dropped.top, field.bottom + 2);
    Sheet::Pump();
    platform::gdi::HBITMAP picture = RenderWindow(calendar);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "calendar", 48, 60));
    platform::gdi::DeleteObject(picture);
    // December 2026 starts on a Tuesday: the 24th is in the fourth week's Thursday.
    const int x = CMonthCalendar::kPad + 3 * CMonthCalendar::kCell + 15;
    // Weeks start on Monday, so the 1st, a Tuesday, is in cell 1 and the 24th in cell 1 + 23 = 24.
    // That is row 3 and column 3 counted from 0, and 15 pixels reach into the cell.
    const int y = CMonthCalendar::kHead + CMonthCalendar::kWeekdays + 3 * CMonthCalendar::kCell + 15;
    SendMessage(calendar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
    EXPECT_FALSE(IsWindowVisible(calendar));
    EXPECT_EQ(Shown(picker), "2026-12-24 09:30");  // the time stays
    EXPECT_EQ(sheet.host.notes,
              (std::vector<Note>{Notify(3, DTN_DROPDOWN), Notify(3, DTN_DATETIMECHANGE), Notify(3, DTN_CLOSEUP)}));
    // The month before, then a click outside: nothing picked.
    sheet.host.notes.clear();
    SendMessage(picker, WM_KEYDOWN, VK_F1 + 3, 0);
    SendMessage(calendar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(CMonthCalendar::kPad + 5, 10));
    // The negative point lies outside the calendar, yet the message goes to it, as happens to a
    // window holding the mouse capture. Closing must release that capture, which is checked below.
    SendMessage(calendar, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(-30, -30));
    EXPECT_FALSE(IsWindowVisible(calendar));
    EXPECT_EQ(Shown(picker), "2026-12-24 09:30");
    EXPECT_EQ(sheet.host.notes, (std::vector<Note>{Notify(3, DTN_DROPDOWN), Notify(3, DTN_CLOSEUP)}));
    EXPECT_EQ(GetCapture(), nullptr);
    SetFocus(nullptr);
}

}  // namespace

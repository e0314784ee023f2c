// A control's own text as the format of its figures, refused when it takes
// other arguments (a translation may say anything), and the three birth-date
// boxes filled, selected and read back.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ShellFixture.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "ui/shell/WindowHelpers.h"

namespace {

using namespace ui::shell;
namespace win = platform::win;

class DialogItemTest : public shell_test::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_TRUE(win::CreateWindowEx(&dialog_, 0, win::WS_POPUP, win::RECT{0, 0, 300, 200}, nullptr));
    }
    void TearDown() override {
        dialog_.DestroyWindow();
        TempHome::TearDown();
    }
    win::HWND Make(const char* className, int id, const std::string& text = {}) {
        const win::DWORD style = std::string(className) == "ComboBox" ? win::CBS_DROPDOWNLIST : 0;
        return win::CreateControl(className, win::WS_CHILD | win::WS_VISIBLE | style, 0,
                                  win::RECT{10, 10 + id % 10 * 30, 110, 34 + id % 10 * 30}, dialog_.m_hWnd, id, text);
    }
    static std::string Item(win::HWND box, int index) {
        char text[64] = {};
        win::SendMessage(box, win::CB_GETLBTEXT, static_cast<win::WPARAM>(index), reinterpret_cast<win::LPARAM>(text));
        return text;
    }
    static int Selected(win::HWND box) { return static_cast<int>(win::SendMessage(box, win::CB_GETCURSEL, 0, 0)); }
    win::CWindow dialog_;
};

TEST_F(DialogItemTest, TheControlsTextFormatsOnlyArgumentsItTakes) {
    struct TCase {
        const char* text;
        bool formatted;
        const char* result;
    } const cases[] = {
        {"%d of %s left", true, "3 of Talmo left"},
        {"%2d%% of %-6s|", true, " 3% of Talmo |"},
        {"%s of %d left", false, "%s of %d left"},  // the order turned round
        {"%d left", false, "%d left"},              // one argument too few
        {"%d of %s, %n", false, "%d of %s, %n"},    // never %n
        {"nothing to fill", false, "nothing to fill"},
    };
    int id = 2000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const win::HWND label = Make("Static", ++id, c.text);
        EXPECT_EQ(FormatDlgItemText(dialog_.m_hWnd, id, 3, "Talmo"), c.formatted);
        EXPECT_EQ(GetControlText(label), c.result);
    }
    EXPECT_FALSE(FormatDlgItemText(dialog_.m_hWnd, 4999, 3, "Talmo"));  // no such control
    const win::HWND mixed = Make("Static", 3001, "%lu bytes, %lld, %.1f%%, %c");
    EXPECT_TRUE(FormatDlgItemText(dialog_.m_hWnd, 3001, 51200ul, -7ll, 99.5, 'x'));
    EXPECT_EQ(GetControlText(mixed), "51200 bytes, -7, 99.5%, x");
}

TEST_F(DialogItemTest, DateBoxesShowTheDateAndGiveItBack) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int lastYear = local.tm_year + 1900 - 14;
    struct TCase {
        TComboDate date;
        int day, month, year;  // the selections
        TComboDate back;
    } const cases[] = {
        {{1975, 6, 30}, 30, 6, 76, {1975, 6, 30}},
        {{1900, 1, 1}, 0, 0, 0, {1900, 1, 1}},  // no date: "dd", "mm", "yyyy"
        {{2000, 2, 29}, 29, 2, 101, {2000, 2, 29}},
        {{1999, 2, 29}, 0, 0, 0, {1900, 1, 1}},         // no such day
        {{lastYear + 1, 3, 4}, 0, 0, 0, {1900, 1, 1}},  // younger than the boxes go
        {{lastYear, 12, 31}, 31, 12, lastYear - 1899, {lastYear, 12, 31}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        const win::HWND day = Make("ComboBox", 4001), month = Make("ComboBox", 4002), year = Make("ComboBox", 4003);
        win::RECT before{};
        win::GetWindowRect(year, &before);
        FillDateCombos(day, month, year, c.date);
        EXPECT_EQ(win::SendMessage(day, win::CB_GETCOUNT, 0, 0), 32);
        EXPECT_EQ(win::SendMessage(month, win::CB_GETCOUNT, 0, 0), 13);
        EXPECT_EQ(win::SendMessage(year, win::CB_GETCOUNT, 0, 0), lastYear - 1900 + 2);
        EXPECT_EQ(Item(day, 0), "dd");
        EXPECT_EQ(Item(month, 0), "mm");
        EXPECT_EQ(Item(month, 1), "January");
        EXPECT_EQ(Item(month, 12), "December");
        EXPECT_EQ(Item(year, 0), "yyyy");
        EXPECT_EQ(Item(year, 1), "1900");
        EXPECT_EQ(Selected(day), c.day);
        EXPECT_EQ(Selected(month), c.month);
        EXPECT_EQ(Selected(year), c.year);
        EXPECT_EQ(GetDateFromCombos(day, month, year), c.back);
        // The list drops down 13 items below the field.
        win::RECT after{};
        win::GetWindowRect(year, &after);
        const auto itemHeight = static_cast<int>(win::SendMessage(year, win::CB_GETITEMHEIGHT, 0, 0));
        EXPECT_EQ(after.bottom - after.top, itemHeight * 13 + (before.bottom - before.top) + 2);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        for (const win::HWND box : {day, month, year}) win::DestroyWindow(box);
    }
}

TEST_F(DialogItemTest, ThirtyFebruaryReadsAsNoDate) {
    const win::HWND day = Make("ComboBox", 4001), month = Make("ComboBox", 4002), year = Make("ComboBox", 4003);
    FillDateCombos(day, month, year, {1980, 1, 1});
    win::SendMessage(day, win::CB_SETCURSEL, 30, 0);
    win::SendMessage(month, win::CB_SETCURSEL, 2, 0);
    EXPECT_EQ(GetDateFromCombos(day, month, year), (TComboDate{1900, 1, 1}));
    win::SendMessage(day, win::CB_SETCURSEL, 28, 0);
    EXPECT_EQ(GetDateFromCombos(day, month, year), (TComboDate{1980, 2, 28}));
}

}  // namespace

// The Unicode edit's GSM length limit.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/combos/SkinEditW.h"

namespace {

using namespace platform::win;
using ui::combos::CountEscapes;
using ui::combos::CSkinEditW;

std::pair<DWORD, DWORD> Selection(HWND hwnd) {
    DWORD start = 0, end = 0;
    SendMessage(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST(GsmEscapesTest, EachEscapeCountsWhenItStillEndsWithinTheLimit) {
    struct Case {
        std::u16string text;
        int limit;
        int count;
    };
    const Case cases[] = {
        {u"hello", 160, 0},
        {u"^{", 160, 2},  // a caret followed by a brace: two
        {u"{^", 160, 2},  // and the reverse order
        {u"a\\b[c]d~e|f\u20AC", 160, 6},
        {u"ab{c}efghijkl", 10, 2},
        {u"abcdefgh{", 10, 1},   // index 8: ends at 10
        {u"abcdefghi{", 10, 0},  // index 9: would end at 11
        {u"{{{{{{", 6, 3},       // each takes two: only three fit
    };
    for (const Case& c : cases) EXPECT_EQ(CountEscapes(c.text, c.limit), c.count) << c.limit;
}

class SkinEditWTest : public ::testing::Test {
protected:
    void TearDown() override { m_edit.DestroyWindow(); }
    void Type(char32_t c) { SendMessage(m_edit.m_hWnd, WM_CHAR, static_cast<WPARAM>(c), 0); }

    controltest::Sheet m_sheet{400, 160};
    CSkinEditW m_edit{m_sheet.host.m_hWnd};
};

TEST_F(SkinEditWTest, IsMadeAsTheMultiLineBoxOfTheSkins) {
    ASSERT_NE(m_edit.m_hWnd, nullptr);
    const DWORD style = GetWindowStyle(m_edit.m_hWnd);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_FALSE(style & WS_BORDER);
    RECT r;
    GetWindowRect(m_edit.m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 80);
    m_edit.SetWindowTextW(u"Gr\u00FC\u00DFe \u20AC \U0001F600");
    EXPECT_EQ(m_edit.GetWindowTextW(), u"Gr\u00FC\u00DFe \u20AC \U0001F600");
    EXPECT_EQ(m_edit.GetTextLength(), 10);  // the emoji takes two units
    EXPECT_FALSE(m_edit.IsEmpty());
}

TEST_F(SkinEditWTest, AEuroTypedAfter159CharactersIsRefusedAndTheCaretStays) {
    m_edit.SetLimitText(160);
    m_edit.SetWindowTextW(std::u16string(159, u'a'));
    SendMessage(m_edit.m_hWnd, EM_SETSEL, 40, 40);
    m_edit.SaveState();
    EXPECT_FALSE(m_edit.IsChanged());
    Type(U'\u20AC');
    EXPECT_TRUE(m_edit.IsChanged());
    m_edit.OnTextChange();
    EXPECT_EQ(m_edit.GetWindowTextW(), std::u16string(159, u'a'));
    EXPECT_EQ(Selection(m_edit.m_hWnd), std::make_pair(DWORD{40}, DWORD{40}));
    EXPECT_FALSE(m_edit.IsChanged());

    // An ordinary character still fits.
    Type(U'b');
    m_edit.OnTextChange();
    EXPECT_EQ(m_edit.GetTextLength(), 160);
}

TEST_F(SkinEditWTest, APasteOfTwelveWithTwoBracesKeepsEight) {
    m_edit.SetLimitText(10);
    m_edit.SaveState();
    SetClipboardText("a{b}cdefghij");
    SendMessage(m_edit.m_hWnd, WM_PASTE, 0, 0);
    m_edit.OnTextChange();
    EXPECT_EQ(m_edit.GetWindowTextW(), u"a{b}cdef");
    EXPECT_EQ(Selection(m_edit.m_hWnd), std::make_pair(DWORD{8}, DWORD{8}));
}

TEST_F(SkinEditWTest, ALimitBelowTheSavedTextPutsTheSavedTextBack) {
    m_edit.SetWindowTextW(u"twelve chars");
    SendMessage(m_edit.m_hWnd, EM_SETSEL, 3, 6);
    m_edit.SaveState();
    m_edit.SetLimitText(5);
    m_edit.SetWindowTextW(u"other");
    m_edit.OnTextChange();
    EXPECT_EQ(m_edit.GetWindowTextW(), u"twelve chars");
    EXPECT_EQ(Selection(m_edit.m_hWnd), std::make_pair(DWORD{3}, DWORD{6}));
}

TEST_F(SkinEditWTest, WhileNotEnabledTypingPastingAndRightClicksAreIgnored) {
    m_edit.SetWindowTextW(u"Hello");
    m_edit.SetEnabled(false);
    SendMessage(m_edit.m_hWnd, EM_SETSEL, 5, 5);
    Type(U'x');
    SendMessage(m_edit.m_hWnd, WM_KEYDOWN, VK_BACK, 0);
    SetClipboardText(" world");
    SendMessage(m_edit.m_hWnd, WM_PASTE, 0, 0);
    EXPECT_EQ(SendMessage(m_edit.m_hWnd, WM_RBUTTONDOWN, 0, MakeLParam(5, 5)), 0);
    EXPECT_EQ(m_edit.GetWindowTextW(), u"Hello");
    SetFocus(m_edit.m_hWnd);
    EXPECT_EQ(GetFocus(), m_edit.m_hWnd);  // it still takes the focus
    m_edit.SetEnabled(true);
    Type(U'!');
    EXPECT_EQ(m_edit.GetWindowTextW(), u"Hello!");
}

}  // namespace

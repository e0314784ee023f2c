// The history button and its popup list, headless.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/history/HistoryBtn.h"

namespace {

using namespace platform::win;
using ui::history::CHistoryBtn;

class HistoryButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_button.Create(WS_CHILD | WS_VISIBLE, RECT{150, 10, 163, 26}, m_sheet.host.m_hWnd, 1003));
        m_button.SetLines({"+31 20 555 0100", "+49 30 1234567"});
    }
    void TearDown() override { m_button.DestroyWindow(); }
    HWND List() { return m_button.GetList()->m_hWnd; }

    controltest::Sheet m_sheet{240, 60};
    CHistoryBtn m_button;
};

TEST_F(HistoryButtonTest, AClickOpensTheListBelowAndAChoiceTellsTheParent) {
    controltest::Hover(m_button.m_hWnd);
    controltest::Click(m_button.m_hWnd, 4, 4);
    ASSERT_TRUE(IsWindowVisible(List()));
    RECT button, list;
    GetWindowRect(m_button.m_hWnd, &button);
    GetWindowRect(List(), &list);
    EXPECT_EQ(list.left, button.left - 125);
    EXPECT_EQ(list.right, button.right);
    EXPECT_EQ(list.top, button.bottom);
    EXPECT_EQ(list.bottom, button.bottom + 16 + 150);

    SendMessage(List(), LB_SETCURSEL, 1, 0);
    SendMessage(List(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(IsWindowVisible(List()));
    EXPECT_EQ(m_button.GetText(), "+49 30 1234567");
    ASSERT_EQ(m_sheet.host.notes.size(), 1u);
    EXPECT_EQ(m_sheet.host.notes[0], controltest::Command(1003, CHistoryBtn::kChosenNotification));
}

TEST_F(HistoryButtonTest, ReleasingOffTheButtonOpensNothingAndAnEmptyChoiceTellsNobody) {
    controltest::Hover(m_button.m_hWnd);
    SendMessage(m_button.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(4, 4));
    SendMessage(m_button.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, 40));  // off it
    SendMessage(m_button.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(60, 40));
    EXPECT_FALSE(IsWindowVisible(List()));

    SendMessage(List(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(m_button.m_hWnd, WM_APP, 0, 0);
    EXPECT_TRUE(m_sheet.host.notes.empty());
    EXPECT_EQ(m_button.GetText(), "");
}

}  // namespace

// The list the program's own controls drop below themselves, headless.
#include <gtest/gtest.h>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/history/DropDownList.h"

namespace {

using namespace platform::win;
using ui::history::CDropDownList;

// Counts the choices it hears.
class COwner : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP) ++choices;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int choices = 0;
};

class DropDownListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateWindowEx(&m_owner, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 40}, nullptr));
        m_list.SetOwner(m_owner.m_hWnd);
        ASSERT_TRUE(m_list.CreateControlWindow(WS_POPUP | WS_BORDER | LBS_NOTIFY | LBS_HASSTRINGS, 0,
                                               RECT{0, 40, 200, 200}, m_owner.m_hWnd, 0, {}));
        for (const char* line : {"0031", "0049", "0044"})
            SendMessage(m_list.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        ShowWindow(m_list.m_hWnd, SW_SHOW);
    }
    void TearDown() override {
        m_list.DestroyWindow();
        m_owner.DestroyWindow();
    }
    LPARAM RowPoint(int row) const {
        RECT item;
        SendMessage(m_list.m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return MakeLParam((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    }

    COwner m_owner;
    CDropDownList m_list;
};

TEST_F(DropDownListTest, TheSelectionFollowsThePointerAndStaysWhenItLeaves) {
    SendMessage(m_list.m_hWnd, WM_MOUSEMOVE, 0, RowPoint(1));
    EXPECT_EQ(SendMessage(m_list.m_hWnd, LB_GETCURSEL, 0, 0), 1);
    SendMessage(m_list.m_hWnd, WM_MOUSEMOVE, 0, RowPoint(2));
    EXPECT_EQ(SendMessage(m_list.m_hWnd, LB_GETCURSEL, 0, 0), 2);
    SendMessage(m_list.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(500, 500));
    EXPECT_EQ(SendMessage(m_list.m_hWnd, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(m_owner.choices, 0);
}

TEST_F(DropDownListTest, AClickOrEnterChoosesOnceEscapeAndLosingTheFocusHideSilently) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool chooses;
    };
    const Case cases[] = {
        {"click", WM_LBUTTONUP, 0, true},
        {"Enter", WM_KEYDOWN, VK_RETURN, true},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, false},
        {"focus lost", WM_KILLFOCUS, 0, false},
    };
    for (const Case& c : cases) {
        ShowWindow(m_list.m_hWnd, SW_SHOW);
        m_owner.choices = 0;
        SendMessage(m_list.m_hWnd, c.message, c.wParam, c.message == WM_LBUTTONUP ? RowPoint(1) : 0);
        EXPECT_FALSE(IsWindowVisible(m_list.m_hWnd)) << c.name;
        EXPECT_EQ(m_owner.choices, c.chooses ? 1 : 0) << c.name;
    }
}

}  // namespace

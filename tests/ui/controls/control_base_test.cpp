#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/CustomCtrl.h"
#include "ui/controls/QualityCtrl.h"
#include "ui/controls/WindowClass.h"
#include "ui/shell/Helpers.h"

namespace {

using namespace skinnedtest;
using ui::controls::CControlBase;
using ui::controls::CCustomStatusBarCtrl;
using ui::controls::CCustomTreeCtrl;
using ui::controls::CQualityCtrl;

TEST(WindowClassTest, ASecondRegistrationFindsTheFirst) {
    ui::controls::WNDCLASS first;
    first.className = "TalmoTestClass";
    first.style = CS_DBLCLKS;
    EXPECT_TRUE(ui::controls::RegisterClass(first));
    ui::controls::WNDCLASS second = first;
    second.style = 0;
    EXPECT_FALSE(ui::controls::RegisterClass(second));
    ui::controls::WNDCLASS found;
    ASSERT_TRUE(ui::controls::GetClassInfo("TalmoTestClass", &found));
    EXPECT_EQ(found.style, static_cast<DWORD>(CS_DBLCLKS));
    // Two controls of one class: both construct, the class stays the first.
    CQualityCtrl a, b;
    ASSERT_TRUE(ui::controls::GetClassInfo(CQualityCtrl::kClassName, &found));
    EXPECT_EQ(found.style, static_cast<DWORD>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
}

class CTestControl : public CControlBase {
public:
    CTestControl() : CControlBase("TalmoTestControlBase") {}
};

LRESULT ToolCount(const CTestControl& control) {
    return control.GetToolTip() == nullptr ? 0 : SendMessage(control.GetToolTip(), TTM_GETTOOLCOUNT, 0, 0);
}

TEST(ControlBaseTest, ToolTipIsMadeOnlyForATextAndStaysInactiveUntilAsked) {
    controltest::Sheet sheet(200, 100);
    CTestControl control;
    ASSERT_TRUE(control.Create(sheet.host.m_hWnd, RECT{10, 10, 110, 40}, 7, WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(GetClassLong(control.m_hWnd, GCL_STYLE), static_cast<DWORD>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));

    control.ActivateToolTip(true);  // no tool yet: nothing
    EXPECT_EQ(ToolCount(control), 0);
    control.SetToolTipText(nullptr, true);
    EXPECT_EQ(control.GetToolTip(), nullptr);
    control.SetToolTip(999999, true);  // no such string
    EXPECT_EQ(control.GetToolTip(), nullptr);

    control.SetToolTipText("", false);  // empty still adds the tool
    EXPECT_EQ(ToolCount(control), 1);
    ui::shell::SetResourceString(990001, "Volume of the call");
    control.SetToolTip(990001, true);
    EXPECT_EQ(ToolCount(control), 1);
    char text[80] = {};
    TOOLINFO info;
    info.hwnd = control.m_hWnd;
    info.uId = 7;
    info.lpszText = text;
    SendMessage(control.GetToolTip(), TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(text, "Volume of the call");
    control.DestroyWindow();
}

// A control that answers the mouse itself, as the themed ones do.
class CMouseControl : public CControlBase {
public:
    CMouseControl() : CControlBase("TalmoTestMouseControl") {}
    int moves = 0;

protected:
    LRESULT ControlProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MOUSEMOVE) {
            ++moves;
            return 0;
        }
        return CControlBase::ControlProc(message, wParam, lParam);
    }
};

// The tip hears the control's mouse: it opens over the control after the
// pointer rests there and goes with a click, the control still getting
// every message.
TEST(ControlBaseTest, TheTipShowsOverTheControlAndGoesWithAClick) {
    platform::FakeTickSource clock{10000};
    platform::ScopedTickSource scoped(clock);
    controltest::Sheet sheet(200, 100);
    CMouseControl control;
    ASSERT_TRUE(control.Create(sheet.host.m_hWnd, RECT{10, 10, 110, 40}, 7, WS_CHILD | WS_VISIBLE));
    control.SetToolTipText("Microphone volume", true);
    const HWND tip = control.GetToolTip();
    ASSERT_NE(tip, nullptr);
    SendMessage(control.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(20, 10));
    EXPECT_EQ(control.moves, 1);
    for (int i = 0; i < 300 && !IsWindowVisible(tip); ++i) {
        clock.Advance(10);
        controltest::Sheet::Pump();
    }
    EXPECT_TRUE(IsWindowVisible(tip));
    SendMessage(control.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(20, 10));
    EXPECT_FALSE(IsWindowVisible(tip));
    // Inactive: the mouse opens nothing.
    control.ActivateToolTip(false);
    SendMessage(control.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(30, 12));
    for (int i = 0; i < 300; ++i) {
        clock.Advance(10);
        controltest::Sheet::Pump();
    }
    EXPECT_FALSE(IsWindowVisible(tip));
    control.DestroyWindow();
}

// A tree: A (A1 (A1a), A2), B, C (C1 (C1a (C1a1))), D.
TEST(CustomTreeCtrlTest, PreOrderWalkVisitsEveryItemParentsFirst) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;  // name, parent ("" root)
        std::string walk;
    };
    const std::vector<Case> cases = {
        {{{"A", ""}}, "A"},
        {{{"A", ""},
          {"A1", "A"},
          {"A1a", "A1"},
          {"A2", "A"},
          {"B", ""},
          {"C", ""},
          {"C1", "C"},
          {"C1a", "C1"},
          {"C1a1", "C1a"},
          {"D", ""}},
         "A A1 A1a A2 B C C1 C1a C1a1 D"},
        {{{"R", ""}, {"x", "R"}, {"y", "x"}, {"z", "y"}}, "R x y z"},
    };
    for (const Case& c : cases) {
        controltest::Sheet sheet(200, 200);
        CCustomTreeCtrl tree;
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, sheet.host.m_hWnd, 1));
        std::map<std::string, HTREEITEM> handles;
        std::map<HTREEITEM, std::string> names;
        for (const auto& [name, parent] : c.items) {
            TVINSERTSTRUCT insert;
            insert.hParent = parent.empty() ? TVI_ROOT : handles[parent];
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            std::string text = name;
            insert.item.pszText = text.data();
            HTREEITEM item = reinterpret_cast<HTREEITEM>(
                SendMessage(tree.m_hWnd, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
            handles[name] = item;
            names[item] = name;
        }
        std::string walk;
        for (HTREEITEM item = tree.GetFirstItem(); item != nullptr; item = tree.GetNextItemPreOrder(item, true))
            walk += (walk.empty() ? "" : " ") + names[item];
        EXPECT_EQ(walk, c.walk);
        tree.DestroyWindow();
    }
}

TEST(CustomStatusBarCtrlTest, IndicatorLiesOverTheFirstPart) {
    struct Case {
        int firstRight;
        RECT expected;  // in the status bar, whose client is 22 px high
    };
    const std::vector<Case> cases = {
        {120, RECT{2, 4, 118, 20}},
        {40, RECT{2, 4, 38, 20}},
        {3, RECT{2, 4, 2, 20}},  // a part under 4 px: an empty indicator
    };
    for (const Case& c : cases) {
        controltest::Sheet sheet(300, 100);
        CCustomStatusBarCtrl bar;
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, look::kStatusBarHeight}, sheet.host.m_hWnd, 2));
        ASSERT_NE(bar.GetQualityCtrl(), nullptr);
        int parts[3] = {c.firstRight, c.firstRight + 100, -1};
        SendMessage(bar.m_hWnd, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
        bar.RepositionQualityCtrl();
        RECT placed;
        GetWindowRect(bar.GetQualityCtrl()->m_hWnd, &placed);
        MapWindowPoints(nullptr, bar.m_hWnd, &placed);
        EXPECT_EQ(placed.left, c.expected.left) << c.firstRight;
        EXPECT_EQ(placed.top, c.expected.top) << c.firstRight;
        EXPECT_EQ(placed.right, std::max(c.expected.left, c.expected.right)) << c.firstRight;
        EXPECT_EQ(placed.bottom, c.expected.bottom) << c.firstRight;
        bar.DestroyWindow();
        EXPECT_EQ(bar.GetQualityCtrl(), nullptr);
        bar.RepositionQualityCtrl();  // without the indicator: nothing
    }
}

TEST(QualityCtrlTest, LevelsOutsideTheSixPicturesAreClampedAndTextsCarryTheLink) {
    ui::shell::SetResourceString(735,
                                 "When a call is active, this control will display how 'strong' your connection is.");
    ui::shell::SetResourceString(740, "Your internet connection is excellent!");
    ui::shell::SetResourceString(741, "<a href=\"%s/qualitycontrol/?quality=%d\">More info...</a>");
    CQualityCtrl::SetWebsiteUrl("https://www.example.net");
    CQualityCtrl control;
    EXPECT_EQ(control.GetToolTipText(),
              "When a call is active, this control will display how 'strong' your connection is.\r\n"
              "<a href=\"https://www.example.net/qualitycontrol/?quality=0\">More info...</a>");
    control.SetQuality(9);
    EXPECT_EQ(control.GetQuality(), 5);
    EXPECT_EQ(control.GetToolTipText(),
              "Your internet connection is excellent!\r\n"
              "<a href=\"https://www.example.net/qualitycontrol/?quality=5\">More info...</a>");
    control.SetQuality(-3);
    EXPECT_EQ(control.GetQuality(), 0);
}

// The bar's parts place the indicator at once: from the first drawing of a
// window it has its place, and it is hidden while the first part is the
// whole bar.
TEST(QualityCtrlTest, TheBarsPartsPlaceTheIndicator) {
    controltest::Sheet sheet(300, 100);
    CCustomStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, look::kStatusBarHeight}, sheet.host.m_hWnd, 2));
    const HWND quality = bar.GetQualityCtrl()->m_hWnd;
    EXPECT_FALSE(IsWindowVisible(quality));
    int parts[3] = {64, 200, -1};
    SendMessage(bar.m_hWnd, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    RECT placed;
    GetWindowRect(quality, &placed);
    MapWindowPoints(nullptr, bar.m_hWnd, &placed);
    EXPECT_EQ(placed.left, 2);
    EXPECT_EQ(placed.top, 4);
    EXPECT_EQ(placed.right - placed.left, 60);
    EXPECT_EQ(placed.bottom - placed.top, 16);
    EXPECT_TRUE(IsWindowVisible(quality));
    int whole[1] = {-1};
    SendMessage(bar.m_hWnd, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(whole));
    EXPECT_FALSE(IsWindowVisible(quality));
    bar.DestroyWindow();
}

// Without texts put in by anyone, the hint says what the level means and
// links to the website's page about it.
TEST(QualityCtrlTest, TheHintHasTheProgramsOwnTexts) {
    CQualityCtrl::SetWebsiteUrl("https://www.example.net");
    CQualityCtrl control;
    control.SetQuality(3);
    const std::string text = control.GetToolTipText();
    EXPECT_EQ(text.rfind("Your internet connection is fair.\r\nYou might experience som ehickups in your voip "
                         "conversations, but overall a descent conversation should be no problem.\r\n<a href=",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("https://www.example.net/qualitycontrol/?quality=3"), std::string::npos) << text;
    EXPECT_NE(text.find(">More info...</a>"), std::string::npos) << text;
    control.SetQuality(2);
    EXPECT_EQ(control.GetToolTipText().rfind("Your internet connection is currently poor.", 0), 0u);
}

TEST(QualityCtrlTest, StatusBarShowsEachLevel) {
    for (int level = 0; level <= 5; ++level) {
        controltest::Sheet sheet(240, look::kStatusBarHeight);
        CCustomStatusBarCtrl bar;
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 240, look::kStatusBarHeight}, sheet.host.m_hWnd, 2));
        int parts[3] = {28, 160, -1};  // the indicator: 24 x 16, the pictures' size
        SendMessage(bar.m_hWnd, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
        SendMessage(bar.m_hWnd, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("Connected"));
        bar.RepositionQualityCtrl();
        bar.GetQualityCtrl()->SetQuality(level);
        EXPECT_TRUE(Matches(sheet, "quality_level_" + std::to_string(level)));
        bar.DestroyWindow();
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/TaskbarWnd.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace skinnedtest;
using ui::controls::CFaderWnd;
using ui::controls::CTaskbarSlots;
using ui::controls::CTaskbarWnd;
using ui::controls::CTaskbarWndBase;
using ui::controls::CTaskbarWndV2;

constexpr int kH = 200;  // popups without a skin bitmap are 200 x 200

// The fake clock, the pointer far from the corner, the default look.
class TaskbarPopups : public ::testing::Test {
protected:
    TaskbarPopups() : m_scoped(m_clock) {}
    void SetUp() override {
        ui::controls::SetTaskbarWndLook(nullptr, look::kField);
        ui::controls::SetTaskbarWndFaces({});
        SetInputCursorPos(POINT{5, 5});
        GetWorkArea(&m_work);
    }
    void TearDown() override {
        Drain();
        EXPECT_TRUE(CTaskbarSlots::InUse().empty());
    }
    void Advance(uint32_t ms) {
        for (uint32_t i = 0; i < ms; i += 5) {
            m_clock.Advance(5);
            controltest::Sheet::Pump();
        }
    }
    void Drain() {
        for (int i = 0; i < 4000 && (CFaderWnd::LiveCount() > 0 || CTaskbarWnd::LiveSelfDeleting() > 0); ++i) {
            m_clock.Advance(25);
            controltest::Sheet::Pump();
        }
    }
    static RECT Place(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    static CTaskbarWnd* Open(const std::string& title) {
        CTaskbarWnd::TPopupInfo info;
        info.title = title;
        return CTaskbarWnd::Popup(info);
    }

    platform::FakeTickSource m_clock{10000};
    platform::ScopedTickSource m_scoped;
    RECT m_work{};
};

TEST_F(TaskbarPopups, StackInTheLowestFreeSlotAboveTheWorkAreaCorner) {
    CTaskbarWnd* popups[3];
    for (int i = 0; i < 3; ++i) popups[i] = Open("Popup " + std::to_string(i));
    Advance(1000);  // 20 steps of 25 ms and more
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(popups[i], nullptr);
        EXPECT_EQ(popups[i]->GetSlot(), i);
        const RECT r = Place(popups[i]->m_hWnd);
        EXPECT_EQ(r.right, m_work.right) << i;
        EXPECT_EQ(r.bottom, m_work.bottom - i * kH) << i;
        EXPECT_EQ(popups[i]->GetTransparency(), 0);
    }
    // The middle one goes: the next new popup takes its slot and height.
    EXPECT_TRUE(popups[1]->Close());
    EXPECT_EQ(CTaskbarSlots::InUse(), (std::vector<int>{0, 2}));
    CTaskbarWnd* again = Open("Again");
    Advance(1000);
    EXPECT_EQ(again->GetSlot(), 1);
    EXPECT_EQ(Place(again->m_hWnd).bottom, m_work.bottom - kH);
    // A popup without stacking stands in the corner, whatever its slot.
    CTaskbarWnd corner;
    corner.SetNoStacking(true);
    ASSERT_TRUE(corner.Create(nullptr));
    corner.SetText("Corner", "text");
    Advance(1000);
    EXPECT_EQ(corner.GetSlot(), 3);
    EXPECT_EQ(Place(corner.m_hWnd).bottom, m_work.bottom);
    corner.Close();
    for (CTaskbarWnd* p : {popups[0], popups[2], again}) p->Close();
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeleting(), 0);
}

// Sliding in it fades in, its window's opacity 255 - 2.55 x the share of
// the way still to go; sliding out it fades out the same way.
TEST_F(TaskbarPopups, SlideUpFromBelowTheScreenInTwentyStepsFadingInAndDownFadingOut) {
    CTaskbarWnd popup;
    ASSERT_TRUE(popup.Create(nullptr));
    EXPECT_TRUE(GetWindowExStyle(popup.m_hWnd) & WS_EX_LAYERED);
    const auto opacity = [&] {
        uint8_t alpha = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(popup.m_hWnd, nullptr, &alpha, nullptr));
        return int{alpha};
    };
    EXPECT_EQ(opacity(), 255);
    popup.SetText("Title", "Text");
    EXPECT_EQ(popup.GetStartRect().top, 768);
    EXPECT_EQ(Place(popup.m_hWnd).top, 768);
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_EQ(opacity(), 0);
    const int distance = 768 - popup.GetEndRect().top;
    const int step = distance / 20;
    // Each tick shows the place it starts from, then moves on.
    const auto expected = [&](int top) {
        const int transparency = 100 - (768 - top) * 100 / distance;
        return static_cast<int>(255 - transparency * 2.55);
    };
    std::vector<int> in;
    for (int tick = 1; tick <= 20; ++tick) {
        const int from = Place(popup.m_hWnd).top;
        Advance(25);
        if (Place(popup.m_hWnd).top == popup.GetEndRect().top) break;
        EXPECT_EQ(Place(popup.m_hWnd).top, from - step) << tick;
        EXPECT_EQ(opacity(), expected(from)) << tick;
        in.push_back(opacity());
    }
    EXPECT_EQ(in.front(), 0);
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
    EXPECT_GT(in.back(), 200);
    Advance(25 * 5);
    EXPECT_EQ(Place(popup.m_hWnd).top, popup.GetEndRect().top);
    EXPECT_EQ(opacity(), 255);
    // 11 display ticks of 500 ms, then down again.
    Advance(11 * 500);
    std::vector<int> out;
    while (popup.IsVisible() && out.size() < 40) {
        const int from = Place(popup.m_hWnd).top;
        Advance(25);
        if (!popup.IsVisible()) break;
        if (Place(popup.m_hWnd).top == from) continue;  // the display tick's own turn
        EXPECT_EQ(opacity(), expected(from));
        out.push_back(opacity());
    }
    ASSERT_GE(out.size(), 10u);
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
    EXPECT_LT(out.back(), 60);
    popup.Close();
}

// Display ticks every 500 ms: 11 without the pointer, 121 with it.
TEST_F(TaskbarPopups, HoveringHoldsThePopupAndPausesItsSlideOut) {
    CTaskbarWnd popup;
    ASSERT_TRUE(popup.Create(nullptr));
    popup.SetText("Missed call", "from bob");
    Advance(1000);
    const RECT shown = Place(popup.m_hWnd);
    SetInputCursorPos(POINT{shown.left + 50, shown.top + 50});
    Advance(11 * 500);
    EXPECT_GE(popup.GetCounter(), 11);
    EXPECT_EQ(Place(popup.m_hWnd).top, shown.top);  // held
    Advance(20 * 500);
    EXPECT_EQ(Place(popup.m_hWnd).top, shown.top);
    // The pointer leaves: the next tick starts the slide-out.
    SetInputCursorPos(POINT{5, 5});
    Advance(500 + 100);
    EXPECT_GT(Place(popup.m_hWnd).top, shown.top);
    // Back on it while it slides: it stops and is opaque again.
    const RECT sliding = Place(popup.m_hWnd);
    SetInputCursorPos(POINT{sliding.left + 50, sliding.top + 20});
    Advance(25);
    const int stoppedAt = Place(popup.m_hWnd).top;
    Advance(2000);
    EXPECT_EQ(Place(popup.m_hWnd).top, stoppedAt);
    EXPECT_EQ(popup.GetTransparency(), 0);
    SetInputCursorPos(POINT{5, 5});
    Advance(2000);
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_EQ(popup.GetSlot(), -1);
}

TEST_F(TaskbarPopups, AHoveredPopupLeavesAtTheHundredAndTwentyFirstTick) {
    CTaskbarWnd popup;
    ASSERT_TRUE(popup.Create(nullptr));
    popup.SetText("Title", "Text");
    Advance(1000);
    const RECT shown = Place(popup.m_hWnd);
    SetInputCursorPos(POINT{shown.left + 50, shown.top + 50});
    Advance(120 * 500);
    EXPECT_EQ(Place(popup.m_hWnd).top, shown.top);
    Advance(500 + 50);
    EXPECT_GT(Place(popup.m_hWnd).top, shown.top);  // leaves even while hovered
}

TEST_F(TaskbarPopups, ASelfDeletingPopupGoesWhenItHasSlidOut) {
    Open("Bye");
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeleting(), 1);
    Advance(1000 + 11 * 500 + 1500);
    EXPECT_EQ(CTaskbarWnd::LiveSelfDeleting(), 0);
}

TEST_F(TaskbarPopups, MoreThanThreeButtonsAreRefused) {
    CTaskbarWnd::TButtonInfo buttons[4];
    CTaskbarWnd popup;
    popup.SetButtons(4, buttons);
    EXPECT_THROW(popup.Create(nullptr), std::runtime_error);
}

// Links open on a click on the link only; the body opens nothing.
TEST_F(TaskbarPopups, ClicksOpenOnlyTheClickedLink) {
    LinkOpenerStub opener;
    bool bodyClicked = false;
    CTaskbarWnd popup;
    ASSERT_TRUE(popup.Create(nullptr));
    popup.SetOnBodyClick([&] { bodyClicked = true; });
    popup.SetText("<a href=\"https://example.org/first\">first</a>", "");
    Advance(1000);
    controltest::Sheet::Pump();
    DeleteObject(RenderWindow(popup.m_hWnd));  // lays the link out
    // The body: closes the popup, tells the owner, opens nothing.
    SendMessage(popup.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(100, 150));
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_TRUE(bodyClicked);
    // The link itself opens.
    popup.SetText("<a href=\"https://example.org/first\">first</a>", "");
    Advance(1000);
    DeleteObject(RenderWindow(popup.m_hWnd));
    SendMessage(popup.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(16, 18));
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_EQ(opener.WaitForOpened(), "https://example.org/first\n");
    popup.Close();
}

// A window that records the notifications it gets.
class Recorder : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 8) {
            got.push_back(static_cast<int>(wParam));
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<int> got;
};

TEST_F(TaskbarPopups, ButtonsAndTheSecondPopupsClicksReachTheirWindow) {
    Recorder recorder;
    ASSERT_TRUE(recorder.Create());
    CTaskbarWnd::TButtonInfo buttons[2];
    buttons[0].command = 7;
    std::strcpy(buttons[0].caption, "OK");
    buttons[1].command = 9;
    CTaskbarWnd popup;
    popup.SetButtons(2, buttons);
    popup.SetNotify(recorder.m_hWnd, WM_APP + 8);
    ASSERT_TRUE(popup.Create(nullptr));
    // The row of two is 70 wide and centred, 10 above the bottom.
    RECT b;
    GetClientRect(popup.GetButtonWindow(0), &b);
    MapWindowPoints(popup.GetButtonWindow(0), popup.m_hWnd, &b);
    EXPECT_EQ(b.left, 100 - 35);
    EXPECT_EQ(b.top, kH - 40);
    SendMessage(popup.m_hWnd, WM_COMMAND, 1002, 0);
    SendMessage(popup.m_hWnd, WM_COMMAND, 1001, 0);
    EXPECT_EQ(recorder.got, (std::vector<int>{9, 7}));

    recorder.got.clear();
    CTaskbarWndV2 second;
    ASSERT_TRUE(second.Create(nullptr, recorder.m_hWnd, WM_APP + 8));
    second.SetCloseBox(true);
    second.SetText("Logged on");
    Advance(1000);
    DeleteObject(RenderWindow(second.m_hWnd));
    const RECT close = second.GetCloseRect();
    SendMessage(second.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(100, 150));  // the body
    SendMessage(second.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(close.left + 5, close.top + 5));
    SendMessage(second.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(close.left + 5, close.top + 5));
    SendMessage(second.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(close.left + 5, close.top + 5));
    EXPECT_EQ(recorder.got, (std::vector<int>{0, 1}));
    EXPECT_FALSE(second.IsVisible());
    recorder.DestroyWindow();
}

// In the built-in skin's look: its background, and the faces the Answer and
// Hang up buttons of an incoming call take in place of their captions.
TEST_F(TaskbarPopups, Pictures) {
    ui::skin::CSkinXml& skin = ui::skin::CSkinXml::GetInstance();
    ASSERT_TRUE(skin.LoadActiveSkin({}));
    ASSERT_TRUE(ui::controls::InstallTaskbarWndLook(skin));
    // The size is known before the picture is made, and is the picture's.
    platform::gdi::SIZE size{0, 0};
    ASSERT_TRUE(ui::controls::GetTaskbarWndSize(size));
    platform::gdi::BITMAP info;
    ASSERT_TRUE(platform::gdi::GetBitmapInfo(ui::controls::GetTaskbarWndBitmap(), &info));
    EXPECT_EQ(size.cx, info.bmWidth);
    EXPECT_EQ(size.cy, info.bmHeight);
    CTaskbarWnd::TButtonInfo buttons[2];
    std::strcpy(buttons[0].caption, "A");
    std::strcpy(buttons[1].caption, "H");
    CTaskbarWnd popup;
    popup.SetButtons(2, buttons);
    ASSERT_TRUE(popup.Create(nullptr));
    popup.SetCloseBox(true);
    popup.SetText("Incoming call",
                  "<b>Bob Baker</b> is calling you.<br>Visit <a href=\"https://example.org\">"
                  "example.org</a>");
    Advance(1000);
    HBITMAP picture = RenderWindow(popup.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "taskbar_popup_buttons", 48, 60));
    DeleteObject(picture);
    popup.Close();

    CTaskbarWndV2 second;
    ASSERT_TRUE(second.Create(nullptr, nullptr, 0));
    second.SetCloseBox(true);
    second.SetCentreTitle(true);
    second.SetText("You are logged on as <b>alice</b>.");
    Advance(1000);
    picture = RenderWindow(second.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "taskbar_popup_title", 48, 60));
    DeleteObject(picture);
    second.Hide();

    // A skin without the element brings the default look back.
    ASSERT_TRUE(skin.LoadFromFolder("/nonexistent", R"(<Skin version="2"><View id="MainView"/></Skin>)"));
    EXPECT_FALSE(ui::controls::InstallTaskbarWndLook(skin));
    EXPECT_EQ(ui::controls::GetTaskbarWndBitmap(), nullptr);
    EXPECT_FALSE(ui::controls::GetTaskbarWndSize(size));
    EXPECT_EQ(ui::controls::GetTaskbarWndFaces().answer, nullptr);
    skin.Unload();
}

}  // namespace

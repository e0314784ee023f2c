// The skinned list, the lockable header, tab pages, the verification wizard
// and the dropped list on the X11 back end under the tests' own Xvfb,
// driven with xdotool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/ComboList.h"
#include "ui/controls/LockableHeader.h"
#include "ui/controls/SkinListCtrl.h"
#include "ui/controls/TabPage.h"

namespace {

using namespace skinnedtest;
using xtest::PumpUntil;

// A number in the WM_APP range, which is left to programs, so it cannot be mistaken for a system
// message. The list is told to use it through SetLinkNotify.
constexpr UINT kLinkMessage = WM_APP + 40;

using xtest::At;

// Counts what the tests wait for and passes each message on, so the base host still records its
// notes.
class CListHost : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        if (message == kLinkMessage) links.push_back(static_cast<int>(wParam));
        if (message == ui::controls::CComboList::kChosenMessage) ++chosen;
        return CHost::WindowProc(message, wParam, lParam);
    }
    // Counts equal notes instead of looking for one, so that a test can require exactly one or
    // none.
    int Heard(const controltest::Note& note) const {
        int n = 0;
        for (const controltest::Note& heard : notes) n += heard == note ? 1 : 0;
        return n;
    }
    // Shows the fixture that the window has been painted at least once before input is sent to it.
    int paints = 0;
    int chosen = 0;
    std::vector<int> links;
};

// Counts the button releases it handled.
class CCountedHeader : public ui::controls::CLockableHeader {
public:
    // A drag is sent by another process, and the release is its last event. Waiting for this count
    // tells a test that the whole drag has been handled.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONUP) ++releases;
        return CLockableHeader::WindowProc(message, wParam, lParam);
    }
    int releases = 0;
};

// Counts the calls and then runs the base handlers, so whether the page stays open is decided by
// CTabPage and not by this class.
class CCountingPage : public ui::controls::CTabPage {
public:
    using CTabPage::CTabPage;
    void OnOK() override {
        ++oks;
        CTabPage::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        CTabPage::OnCancel();
    }
    int oks = 0;
    int cancels = 0;
};

class CCountingWizard : public ui::controls::CMyPropertySheet {
public:
    using CMyPropertySheet::CMyPropertySheet;
    // Only the id is looked at, and the base still decides the result, so the wizard behaves as it
    // would without the count.
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (platform::win::CommandId(wParam) == kResendId) ++resends;
        return CMyPropertySheet::OnCommand(wParam, lParam);
    }
    int resends = 0;
};

// The host lies at (100, 100) on the screen, 320 x 200.
class ListsX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        // Without a usable back end there is no host window, and the tests have nothing to work
        // on.
        if (!Ready()) return;
        ASSERT_TRUE(
            CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 420, 300}, nullptr, "Talmo lists"));
        // The X server shows windows in its own time. A click sent before the host is painted and
        // viewable could land on whatever lies beneath it.
        ASSERT_TRUE(PumpUntil([&] { return m_host.paints > 0; }));
        ASSERT_TRUE(PumpUntil([&] { return Viewable(m_host.m_hWnd); }));
    }
    void TearDown() override {
        // A button still down would carry over into the next test, so its release is waited for
        // while the host is there to receive it.
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        m_host.DestroyWindow();
    }
    // Puts the pointer at a screen point and waits until the back end has
    // seen it there.
    static void MoveTo(int x, int y) {
        xtest::Command("xdotool mousemove " + At(x, y));
        // The assertion needs a function without a result, and a failure ends MoveTo alone: the
        // calling test goes on and fails at its next wait.
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            GetCursorPos(&at);
            return at.x == x && at.y == y;
        }));
    }

    CListHost m_host;
};

TEST_F(ListsX11, CtrlOverALinkLineSendsNothingAndAPlainClickSendsTheItem) {
    ui::controls::CSkinListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 310, 190}, m_host.m_hWnd, 5));
    list.InsertColumn(0, "Entry", 300);
    // Tall enough for the three lines of text that each item holds.
    list.SetItemHeight(44);
    list.SetAlternatingColors(look::kText, look::kField, look::kText, look::kStripe);
    list.SetLinkNotify(m_host.m_hWnd, kLinkMessage, 0);
    list.InsertItem(0, "Anna Berg\r\n+31 20 555 0100\r\nCall back");
    list.InsertItem(1, "Bob Carter\r\n+44 20 7946 0018\r\nCall back");
    // Drawn at once, because the search below depends on where the link line was drawn.
    UpdateWindow(list.m_hWnd);
    // Where the second item's link line was drawn (the pointer stays still
    // while the hit test is asked about points).
    RECT row;
    list.GetItemRect(1, &row);
    int linkY = -1;
    // Goes down the second row a pixel at a time until the hit test answers with item 1. The
    // pointer set here is the program's own idea of it; the real one is moved afterwards by
    // MoveTo.
    for (int y = row.top; y < row.bottom && linkY < 0; ++y) {
        POINT screen{20, y + 2};
        ClientToScreen(list.m_hWnd, &screen);
        SetInputCursorPos(screen);
        if (list.HitTestLinkLine() == 1) linkY = y + 2;
    }
    // If no link line was found, the clicks below would go to a meaningless point.
    ASSERT_GE(linkY, 0);
    POINT link{20, linkY};
    ClientToScreen(list.m_hWnd, &link);
    MoveTo(link.x, link.y);

    xtest::Command("xdotool keydown ctrl click 1 keyup ctrl");
    // The ordinary click notice is waited for first. Checking for no link message before the click
    // had arrived would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return m_host.Heard(controltest::Notify(5, NM_CLICK)) == 1; }));
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    EXPECT_TRUE(m_host.links.empty());

    xtest::Command("xdotool click 1");
    ASSERT_TRUE(PumpUntil([&] { return m_host.links.size() == 1; }));
    // The release too, before the list goes.
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    EXPECT_EQ(m_host.links, std::vector<int>{1});
    // Two in total: the plain click sends the ordinary notice as well as the link message.
    EXPECT_EQ(m_host.Heard(controltest::Notify(5, NM_CLICK)), 2);
    list.DestroyWindow();
}

TEST_F(ListsX11, ADragOnALockedHeadersDividerChangesNothing) {
    CCountedHeader header;
    ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 310, 32}, m_host.m_hWnd, 9));
    header.InsertItem(0, "Name", 120);
    header.InsertItem(1, "Number", 100);
    UpdateWindow(header.m_hWnd);
    // Host at 100, header at 10 inside it and a first column of 120 put the divider at 230 on the
    // screen. The header is 22 high, so 11 down is its middle.
    const int dividerX = 100 + 10 + 120;
    const int y = 100 + 10 + 11;
    // The pointer goes in two steps, 20 and then 40 to the right, with the button held. The
    // divider is where it was at the start of both drags, because the locked one leaves the column
    // at 120.
    const auto drag = [&] {
        MoveTo(dividerX, y);
        xtest::Command("xdotool mousedown 1 mousemove " + At(dividerX + 20, y) + " mousemove " + At(dividerX + 40, y) +
                       " mouseup 1");
    };
    header.m_locked = true;
    drag();
    ASSERT_TRUE(PumpUntil([&] { return header.releases == 1; }));
    EXPECT_EQ(header.GetItemWidth(0), 120);
    EXPECT_EQ(header.GetItemWidth(1), 100);
    EXPECT_EQ(m_host.Heard(controltest::Notify(9, ui::controls::HDN_BEGINTRACKW)), 0);
    EXPECT_EQ(m_host.Heard(controltest::Notify(9, ui::controls::HDN_ITEMCHANGEDW)), 0);
    // Unlocked, the same drag sizes the column.
    header.m_locked = false;
    drag();
    ASSERT_TRUE(PumpUntil([&] { return header.releases == 2; }));
    // 120 plus the 40 pixels of the drag. The change is reported once, although the pointer moved
    // twice.
    EXPECT_EQ(header.GetItemWidth(0), 160);
    EXPECT_EQ(m_host.Heard(controltest::Notify(9, ui::controls::HDN_ITEMCHANGEDW)), 1);
    header.DestroyWindow();
}

TEST_F(ListsX11, EnterAndEscapeLeaveATabPageOpen) {
    platform::win::DialogTemplate page;
    // The sizes are in dialog units, so the test asks for the edit's rectangle in pixels instead
    // of working it out from the template.
    page.cx = 200;
    page.cy = 60;
    page.items.push_back({"Static", "Your number:", platform::win::IDC_STATIC, 8, 8, 80, 10, WS_CHILD | WS_VISIBLE});
    page.items.push_back({"Edit", "+31 20 555 0100", 100, 8, 22, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP});
    page.style = WS_VISIBLE;
    CCountingPage tab(page, m_host.m_hWnd);
    ASSERT_TRUE(tab.Create());
    UpdateWindow(tab.m_hWnd);
    const HWND edit = tab.GetDlgItem(100);
    RECT place;
    GetWindowRect(edit, &place);
    xtest::Command("xdotool mousemove " + At((place.left + place.right) / 2, (place.top + place.bottom) / 2) +
                   " click 1");
    // The keys go to the window with the focus, so the click on the edit has to take effect before
    // they are sent.
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }, tab.m_hWnd));
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return tab.oks == 1; }, tab.m_hWnd));
    xtest::Command("xdotool key Escape");
    ASSERT_TRUE(PumpUntil([&] { return tab.cancels == 1; }, tab.m_hWnd));
    // Both base handlers have run by now, and neither closed the page, changed the text or moved
    // the focus.
    EXPECT_TRUE(IsWindowVisible(tab.m_hWnd));
    EXPECT_EQ(controltest::TextOf(edit), "+31 20 555 0100");
    EXPECT_EQ(GetFocus(), edit);
    tab.DestroyWindow();
}

TEST_F(ListsX11, TheWizardsExtraButtonIsMadeOnceAndAnswersOneClick) {
    platform::win::DialogTemplate code;
    code.cx = 260;
    code.cy = 60;
    code.items.push_back(
        {"Static", "Type the code we sent you.", platform::win::IDC_STATIC, 0, 0, 260, 12, WS_CHILD | WS_VISIBLE});
    ui::controls::CTabPage page(code, nullptr);
    CCountingWizard wizard("Verify your number");
    wizard.SetWizardMode();
    wizard.AddPage(&page);
    ASSERT_TRUE(wizard.CreateModeless());
    ASSERT_TRUE(PumpUntil([&] { return Viewable(wizard.m_hWnd); }));
    // Shown, hidden and shown again: the handle must stay the same, and the count of children with
    // this id must stay at one. A second button on top of the first would pass the eye but not the
    // count.
    wizard.ShowResendButton();
    const HWND resend = wizard.GetResendButton();
    wizard.ShowResendButtonCmd(SW_HIDE);
    wizard.ShowResendButton();
    EXPECT_EQ(wizard.GetResendButton(), resend);
    int made = 0;
    for (HWND child : GetChildWindows(wizard.m_hWnd))
        made += GetDlgCtrlID(child) == ui::controls::CMyPropertySheet::kResendId;
    EXPECT_EQ(made, 1);
    UpdateWindow(resend);
    RECT place;
    GetWindowRect(resend, &place);
    MoveTo((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    xtest::Command("xdotool click 1");
    ASSERT_TRUE(PumpUntil([&] { return wizard.resends == 1; }, wizard.m_hWnd));
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }, wizard.m_hWnd));
    // Read again once the button is known to be up, so a second command from the same click would
    // be noticed.
    EXPECT_EQ(wizard.resends, 1);
    wizard.DestroyWindow();
}

TEST_F(ListsX11, ADroppedListTakesEnterOnceAndEscapeSilently) {
    ui::controls::CComboList list;
    ASSERT_TRUE(list.Create(WS_POPUP, RECT{100, 300, 300, 420}, m_host.m_hWnd, 1));
    for (const char* country : {"Canada", "Germany", "Netherlands", "United Kingdom", "United States"})
        controltest::SendText(list.m_hWnd, LB_ADDSTRING, 0, country);
    // The list tells this window of a choice, and the host counts it in chosen.
    list.m_owner = m_host.m_hWnd;
    // Both rounds start from the same state: list viewable, second item selected, focus on the
    // list. As in MoveTo, a failed wait leaves only the lambda.
    const auto drop = [&] {
        ShowWindow(list.m_hWnd, SW_SHOW);
        UpdateWindow(list.m_hWnd);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(list.m_hWnd); }));
        // The pointer over the second item selects it.
        MoveTo(150, 300 + 22 + 10);
        ASSERT_TRUE(PumpUntil([&] { return SendMessage(list.m_hWnd, LB_GETCURSEL, 0, 0) == 1; }));
        SetFocus(list.m_hWnd);
    };
    // The point lies on the host and outside the dropped list, which begins at y = 300.
    MoveTo(110, 110);
    xtest::Command("xdotool click 1");  // the keyboard to the program
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    drop();
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(list.m_hWnd); }));
    // Enter takes the selected item, hides the list and tells the owner once.
    EXPECT_EQ(m_host.chosen, 1);
    drop();
    xtest::Command("xdotool key Escape");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(list.m_hWnd); }));
    // Whatever the keys still bring: the choice was told once.
    xtest::Command("xdotool key shift");
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_SHIFT) >= 0; }));
    // Still 1 after the second round, so Escape hid the list without reporting the item that was
    // selected.
    EXPECT_EQ(m_host.chosen, 1);
    list.DestroyWindow();
}

}  // namespace

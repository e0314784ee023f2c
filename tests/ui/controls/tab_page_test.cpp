// The lockable header, the tab page and the sheets of pages, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/LockableHeader.h"
#include "ui/controls/TabPage.h"

namespace {

using namespace skinnedtest;
using ui::controls::CLockableHeader;
using ui::controls::CMyPropertySheet;
using ui::controls::CPropertySheet;
using ui::controls::CTabPage;

// Compares whole notes with ==, so a note counts only if it equals the wanted one, control id and
// code included.
int Count(const std::vector<controltest::Note>& notes, const controltest::Note& note) {
    int n = 0;
    for (const controltest::Note& heard : notes) n += heard == note ? 1 : 0;
    return n;
}

// ------------------------------------------------------------------ header

struct HeaderFixture {
    // Puts the dividers at x = 120 and x = 120 + 100 = 220, with the last 80 pixels of the header
    // empty. The tests' coordinates depend on these widths. A failed Create is reported with
    // EXPECT because gtest's ASSERT macros return and cannot be used in a constructor.
    HeaderFixture() : sheet(300, 60) {
        EXPECT_TRUE(header.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 22}, sheet.host.m_hWnd, 9));
        header.InsertItem(0, "Name", 120);
        header.InsertItem(1, "Number", 100);
    }
    // Presses, moves halfway, moves to the end and releases, at y = 10 inside the 22 pixel high
    // header. From 121 to 161 the moves go to 141 and then 161.
    void Drag(int fromX, int toX) {
        SendMessage(header.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(fromX, 10));
        SendMessage(header.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam((fromX + toX) / 2, 10));
        SendMessage(header.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(toX, 10));
        SendMessage(header.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(toX, 10));
    }
    // Declared before the header, so the parent is built first and the header is destroyed before
    // it.
    controltest::Sheet sheet;
    CLockableHeader header;
};

TEST(LockableHeaderTest, ALockedHeaderIgnoresDragsAndDoubleClicksOnItsDividers) {
    struct Case {
        bool locked;
        int width;         // of the first column after dragging its divider from 120 to 160
        int doubleClicks;  // the parent heard of
    };
    for (const Case& c : {Case{true, 120, 0}, Case{false, 160, 1}}) {
        HeaderFixture f;
        f.header.m_locked = c.locked;
        // The press lands one pixel right of the divider at 120. The width follows the distance
        // moved, not the pointer's position: 120 + (161 - 121) = 160.
        f.Drag(121, 161);
        EXPECT_EQ(f.header.GetItemWidth(0), c.width) << c.locked;
        EXPECT_EQ(f.header.GetItemWidth(1), 100);
        EXPECT_FALSE(f.header.IsTracking());
        // The double-click goes to where the divider is now: 120 when locked, 160 after the drag
        // that worked.
        SendMessage(f.header.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(f.header.GetItemWidth(0), 10));
        EXPECT_EQ(Count(f.sheet.host.notes, controltest::Notify(9, ui::controls::HDN_DIVIDERDBLCLICKW)),
                  c.doubleClicks);
        // The parent hears of no drag of a locked header at all.
        const int begun = Count(f.sheet.host.notes, controltest::Notify(9, ui::controls::HDN_BEGINTRACKW));
        const int changed = Count(f.sheet.host.notes, controltest::Notify(9, ui::controls::HDN_ITEMCHANGEDW));
        // A drag that works is expected to report one start and one change, although Drag sends
        // two moves.
        EXPECT_EQ(begun, c.locked ? 0 : 1);
        EXPECT_EQ(changed, c.locked ? 0 : 1);
        // No sizing cursor over a locked divider.
        EXPECT_EQ(SendMessage(f.header.m_hWnd, WM_SETCURSOR, 0, 0), c.locked ? 1 : 0);
    }
}

// Tries 121, a pixel beside the first divider, 60, the middle of the first column, and 220,
// exactly on the second divider.
TEST(LockableHeaderTest, OverADividerThePointerIsTheLeftRightArrowAndElsewhereThePlainOne) {
    HeaderFixture f;
    const struct {
        int x;
        platform::win::Cursor cursor;
    } cases[] = {
        {121, platform::win::Cursor::SizeWE}, {60, platform::win::Cursor::Arrow}, {220, platform::win::Cursor::SizeWE}};
    for (const auto& c : cases) {
        // Clears the cursor left by the previous case, so that a header which sets none is caught
        // by the null check below.
        SetCursor(nullptr);
        SendMessage(f.header.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(c.x, 10));
        // SetCursor returns the cursor it replaces, which is how the one set by the header is read
        // back.
        const platform::win::HCURSOR shown = SetCursor(nullptr);
        ASSERT_NE(shown, nullptr) << c.x;
        EXPECT_EQ(*shown, c.cursor) << c.x;
    }
}

TEST(LockableHeaderTest, ShowsItsColumnsWithTheirDividers) {
    HeaderFixture f;
    EXPECT_TRUE(Matches(f.sheet, "header_columns"));
}

TEST(LockableHeaderTest, UnlockingLetsTheColumnsBeSizedAgainAndTheParentMayRefuse) {
    HeaderFixture f;
    f.header.m_locked = true;
    // Pulls the second divider 40 pixels to the right. The same drag is repeated after unlocking
    // and then widens the column from 100 to 140, so m_locked takes effect on a header that
    // already exists.
    f.Drag(220, 260);
    EXPECT_EQ(f.header.GetItemWidth(1), 100);
    f.header.m_locked = false;
    f.Drag(220, 260);
    EXPECT_EQ(f.header.GetItemWidth(1), 140);
    // A press away from the dividers sizes nothing.
    f.Drag(60, 90);
    EXPECT_EQ(f.header.GetItemWidth(0), 120);
    // The parent's non-zero answer to the start of a drag refuses it.
    f.sheet.host.onNotify = [](const NMHDR* n) { return n->code == ui::controls::HDN_BEGINTRACKW ? 1 : 0; };
    // Without the refusal this drag would narrow the first column from 120 to 80.
    f.Drag(120, 80);
    EXPECT_EQ(f.header.GetItemWidth(0), 120);
}

// ---------------------------------------------------------------- tab page

platform::win::DialogTemplate PageTemplate() {
    platform::win::DialogTemplate page;
    page.caption = "Number";
    page.cx = 200;
    page.cy = 100;
    page.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    page.items.push_back({"Static", "Your number:", IDC_STATIC, 8, 8, 80, 10, WS_CHILD | WS_VISIBLE});
    page.items.push_back({"Edit", "+31 20 555 0100", 100, 8, 22, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP});
    return page;
}

// Counts the calls and then passes them on to CTabPage, so the base class's own answer to Enter
// and Escape is still what the test sees.
class CCountingPage : public CTabPage {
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

TEST(TabPageTest, EnterAndEscapeLeaveTheTabPageOpenWhereAPlainDialogPageCloses) {
    controltest::Sheet sheet(360, 200);
    CCountingPage page(PageTemplate(), sheet.host.m_hWnd);
    ASSERT_TRUE(page.Create());
    // Whatever the template said, the page is a child page.
    EXPECT_EQ(GetParent(page.m_hWnd), sheet.host.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(page.m_hWnd));
    SetFocus(page.GetDlgItem(100));
    // The keys go straight to PreTranslateMessage, since no message loop runs here. It must return
    // true, meaning the key was consumed, and each key must reach its own handler once.
    for (int key : {VK_RETURN, VK_ESCAPE}) {
        MSG msg;
        msg.hwnd = page.GetDlgItem(100);
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(key);
        EXPECT_TRUE(page.PreTranslateMessage(&msg));
    }
    EXPECT_EQ(page.oks, 1);
    EXPECT_EQ(page.cancels, 1);
    EXPECT_TRUE(IsWindowVisible(page.m_hWnd));
    EXPECT_EQ(controltest::TextOf(page.GetDlgItem(100)), "+31 20 555 0100");
    // The same template as a plain dialog page is closed by Enter.
    platform::win::DialogTemplate plainTemplate = PageTemplate();
    // Swaps the popup style for a child one, so the plain dialog is created as a child of the same
    // host as the tab page.
    plainTemplate.style = WS_CHILD | DS_CONTROL | WS_VISIBLE;
    platform::win::CDialog plain(plainTemplate);
    ASSERT_TRUE(plain.CreateModeless(sheet.host.m_hWnd));
    MSG enter;
    enter.hwnd = plain.GetDlgItem(100);
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    SetFocus(enter.hwnd);
    plain.PreTranslateMessage(&enter);
    EXPECT_FALSE(IsWindowVisible(plain.m_hWnd));
    plain.DestroyWindow();
    page.DestroyWindow();
}

TEST(TabPageTest, APageOfATemplateIdThatIsRegisteredIsMadeAndOfAnUnknownOneIsNot) {
    controltest::Sheet sheet(360, 200);
    // Templates are looked up by number, so the failing half of this test holds only as long as
    // nothing registers 64502.
    platform::win::RegisterDialogTemplate(64501, PageTemplate());
    CTabPage known(64501, sheet.host.m_hWnd);
    ASSERT_TRUE(known.Create());
    EXPECT_NE(known.GetDlgItem(100), nullptr);
    EXPECT_EQ(GetParent(known.m_hWnd), sheet.host.m_hWnd);
    known.DestroyWindow();
    CTabPage unknown(64502, sheet.host.m_hWnd);
    // A failed Create must leave the handle null, so there is no window to destroy here.
    EXPECT_FALSE(unknown.Create());
    EXPECT_EQ(unknown.m_hWnd, nullptr);
}

TEST(TabPageTest, ThePageAndItsStaticsShowWhatThePageLiesOn) {
    controltest::Sheet sheet(360, 200);
    CTabPage page(PageTemplate(), sheet.host.m_hWnd);
    ASSERT_TRUE(page.Create());
    // The host answers no colour query: the window background.
    for (UINT query : {WM_CTLCOLORSTATIC, WM_CTLCOLORDLG}) {
        // The answer to a colour query is a brush handle passed back as an LRESULT, hence the cast
        // before its colour can be read.
        const auto brush = reinterpret_cast<platform::gdi::HBRUSH>(SendMessage(page.m_hWnd, query, 0, 0));
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->colour, look::kWindowBackground);
    }
    HBITMAP picture = sheet.Render();
    const uint32_t argb = platform::gdi::GetBitmapPixel(picture, 150, 90);
    // The pixel comes as alpha, red, green and blue from the top byte down. It is taken apart and
    // rebuilt with RGB, which drops the alpha and gives a value comparable with the look's colour.
    EXPECT_EQ(platform::gdi::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF), look::kWindowBackground);
    DeleteObject(picture);
    page.DestroyWindow();
}

// ------------------------------------------------------------ sheets

platform::win::DialogTemplate WizardPage(const std::string& caption, const std::string& text) {
    platform::win::DialogTemplate page;
    page.caption = caption;
    page.cx = 260;
    page.cy = 140;
    page.items.push_back({"Static", text, IDC_STATIC, 0, 0, 260, 20, WS_CHILD | WS_VISIBLE});
    page.items.push_back({"Edit", "", 100, 0, 24, 120, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP});
    return page;
}

TEST(PropertySheetTest, AWizardStepsThroughItsPagesAndEndsWithFinish) {
    // Pages start without a parent and are handed to the sheet by pointer. They are declared
    // before it so that they outlive it.
    CTabPage first(WizardPage("Number", "Type the number to verify."), nullptr);
    CTabPage second(WizardPage("Code", "Type the code we sent you."), nullptr);
    CPropertySheet sheet("Verify your number");
    // Wizard mode is chosen before the sheet is created. The tabbed test below leaves this call
    // out and gets a tab control instead.
    sheet.SetWizardMode();
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.CreateModeless());
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_TRUE(IsWindowVisible(first.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(second.m_hWnd));
    // On the first page Back is disabled, while Finish is hidden altogether until the last page.
    EXPECT_FALSE(IsWindowEnabled(sheet.GetDlgItem(ui::controls::ID_WIZBACK)));
    EXPECT_TRUE(IsWindowVisible(sheet.GetDlgItem(ui::controls::ID_WIZNEXT)));
    EXPECT_FALSE(IsWindowVisible(sheet.GetDlgItem(ui::controls::ID_WIZFINISH)));
    // Stands in for a click on Next: the sheet receives the same WM_COMMAND a button would send to
    // its parent.
    SendMessage(sheet.m_hWnd, WM_COMMAND, MakeWParam(ui::controls::ID_WIZNEXT, BN_CLICKED), 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_FALSE(IsWindowVisible(first.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(second.m_hWnd));
    EXPECT_TRUE(IsWindowEnabled(sheet.GetDlgItem(ui::controls::ID_WIZBACK)));
    EXPECT_TRUE(IsWindowVisible(sheet.GetDlgItem(ui::controls::ID_WIZFINISH)));
    SendMessage(sheet.m_hWnd, WM_COMMAND, MakeWParam(ui::controls::ID_WIZBACK, BN_CLICKED), 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    sheet.DestroyWindow();
}

TEST(PropertySheetTest, ATabbedSheetShowsThePageOfTheChosenTab) {
    CTabPage first(WizardPage("Number", "Your number"), nullptr);
    CTabPage second(WizardPage("Code", "The code"), nullptr);
    CPropertySheet sheet("Settings");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ASSERT_TRUE(sheet.CreateModeless());
    const HWND tab = sheet.GetDlgItem(ui::controls::ID_TAB_CONTROL);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    // A click on the second tab (as the tab control tells its parent).
    SendMessage(tab, TCM_SETCURSEL, 1, 0);
    // TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE, so the notification that
    // makes the sheet change pages is sent by hand.
    NMHDR change;
    change.hwndFrom = tab;
    change.code = TCN_SELCHANGE;
    SendMessage(sheet.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(IsWindowVisible(second.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(first.m_hWnd));
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(sheet.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "sheet_with_tabs", 48, 60));
    DeleteObject(picture);
    sheet.DestroyWindow();
}

TEST(PropertySheetTest, TheVerificationWizardMakesEachExtraButtonOnceAndRelabelsItsButtons) {
    CTabPage page(WizardPage("Code", "Type the code we sent you by SMS."), nullptr);
    CMyPropertySheet sheet("Verify your number");
    sheet.SetWizardMode();
    sheet.AddPage(&page);
    // Before the sheet is made, and before a button is, nothing happens.
    EXPECT_EQ(sheet.ShowResendButtonCmd(SW_HIDE), 0);
    ASSERT_TRUE(sheet.CreateModeless());
    // The sheet exists now but its help button does not. The show command must return 0 and must
    // not create the button as a side effect.
    EXPECT_EQ(sheet.ShowHelpButtonCmd(SW_SHOW), 0);
    EXPECT_EQ(sheet.GetHelpButton(), nullptr);

    sheet.ShowResendButton();
    const HWND resend = sheet.GetResendButton();
    ASSERT_NE(resend, nullptr);
    EXPECT_EQ(controltest::TextOf(resend), "Resend");
    RECT place;
    GetWindowRect(resend, &place);
    EXPECT_EQ(place.right - place.left, 95);
    EXPECT_EQ(place.bottom - place.top, 23);
    // Leaves the button looking pressed before it is hidden. Showing it again must clear that
    // state, which the BST_PUSHED check below verifies.
    SendMessage(resend, BM_SETSTATE, 1, 0);
    sheet.ShowResendButtonCmd(SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(resend));
    sheet.ShowResendButton();
    // The first of these two calls brings back a hidden button, the second meets one already
    // visible. Both must reuse the existing window.
    sheet.ShowResendButton();
    EXPECT_EQ(sheet.GetResendButton(), resend);
    EXPECT_TRUE(IsWindowVisible(resend));
    EXPECT_EQ(SendMessage(resend, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    int made = 0;
    // Counts the sheet's children by id, because GetResendButton returns a single handle and would
    // not reveal a second button left behind.
    for (HWND child : GetChildWindows(sheet.m_hWnd)) made += GetDlgCtrlID(child) == CMyPropertySheet::kResendId;
    EXPECT_EQ(made, 1);

    sheet.ShowReceivedButton();
    sheet.ShowHelpButton();
    EXPECT_EQ(controltest::TextOf(sheet.GetReceivedButton()), "I've already received a code");
    EXPECT_EQ(controltest::TextOf(sheet.GetHelpButton()), "Help");
    EXPECT_EQ(GetDlgCtrlID(sheet.GetReceivedButton()), CMyPropertySheet::kReceivedId);
    EXPECT_EQ(GetDlgCtrlID(sheet.GetHelpButton()), CMyPropertySheet::kHelpId);
    // The flow shows the received button or the resend button (they lie
    // in one place), and help beside the resend button.
    sheet.ShowReceivedButtonCmd(SW_HIDE);
    sheet.ShowResendButton();

    // The labels are read back from the buttons' windows by id, so each is checked whether or not
    // this one-page wizard currently shows that button.
    sheet.SetFinishText("Verify");
    sheet.SetCancelText("Later");
    sheet.SetBackText("Back");
    sheet.SetNextText("Continue");
    EXPECT_EQ(controltest::TextOf(sheet.GetDlgItem(ui::controls::ID_WIZFINISH)), "Verify");
    EXPECT_EQ(controltest::TextOf(sheet.GetDlgItem(IDCANCEL)), "Later");
    EXPECT_EQ(controltest::TextOf(sheet.GetDlgItem(ui::controls::ID_WIZBACK)), "Back");
    EXPECT_EQ(controltest::TextOf(sheet.GetDlgItem(ui::controls::ID_WIZNEXT)), "Continue");
    // Lets pending messages run before the sheet is drawn, after all the showing, hiding and
    // relabelling above.
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(sheet.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "wizard_with_extra_buttons", 48, 60));
    DeleteObject(picture);
    sheet.DestroyWindow();
}

}  // namespace

// Dialogs from templates, headless: controls placed in dialog units with
// their ids, the item helpers, modal runs driven by keys as the display
// back end delivers them, nested modal runs, modeless dialogs and the data
// exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/dialogs/Dialog.h"
#include "tests/platform/gdi/GoldenImage.h"

namespace {

using namespace platform::win;

// The style of a visible child that Tab stops at. Controls in this code that Tab must skip, such
// as the second radio button or the labels, spell out WS_CHILD | WS_VISIBLE without it.
constexpr DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Button kinds, ORed into a control's style. kPush is zero and so changes no bits; it just names
// the kind where a plain push button is meant.
constexpr DWORD kPush = 0x0, kDefPush = 0x1, kCheckBox = 0x3, kGroupBox = 0x7, kRadio = 0x9;

// Name (Edit 1001), Count (Edit 1002), a check box 1003, two radio
// buttons 1004 and 1005, a multi-line edit 1006, OK and Cancel.
DialogTemplate SampleTemplate() {
    DialogTemplate t;
    t.caption = "Sample";
    t.cx = 200;
    t.cy = 120;
    // ORed in rather than assigned, so the style a DialogTemplate starts with is kept.
    t.style |= DS_CENTER;
    // Each row gives class, text, id, x, y, width, height and style, the measures in dialog units.
    // The order of the rows is the tab order the tests expect. 1004 carries WS_GROUP and so starts
    // the radio group; 1005 has no WS_TABSTOP, which makes Tab go from 1004 straight to 1006.
    t.items = {
        {"Static", "Name:", IDC_STATIC, 7, 7, 40, 14, WS_CHILD | WS_VISIBLE},
        {"Edit", "", 1001, 50, 7, 143, 14, kTab},
        {"Edit", "", 1002, 50, 25, 60, 14, kTab},
        {"Button", "Remember", 1003, 7, 43, 80, 10, kTab | kCheckBox},
        {"Button", "Phone", 1004, 7, 57, 60, 10, kTab | kRadio | WS_GROUP},
        {"Button", "User", 1005, 70, 57, 60, 10, WS_CHILD | WS_VISIBLE | kRadio},
        {"Edit", "", 1006, 7, 71, 100, 20, kTab | ES_MULTILINE | ES_WANTRETURN},
        {"Button", "OK", IDOK, 89, 99, 50, 14, kTab | kDefPush},
        {"Button", "Cancel", IDCANCEL, 143, 99, 50, 14, kTab | kPush},
    };
    return t;
}

// A dialog that runs a script of steps, one per turn of its modal loop,
// each after the input the step before posted has been handled (a timer
// comes after every input in the queue); it records the focused control's
// id after each step.
class CScripted : public CDialog {
public:
    using Step = std::function<void(CScripted&)>;
    CScripted(DialogTemplate t, std::vector<Step> steps) : CDialog(std::move(t)), m_steps(std::move(steps)) {}
    // The base call comes first and writes the members into the controls, so the first step finds
    // a filled dialog. Returning 1 leaves the initial focus to the dialog, which gives it to the
    // first tab stop.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(1, USER_TIMER_MINIMUM);
        return 1;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER && wParam == 1) {
            // Recorded before the step runs, so m_focus[i] is the focus step i starts with, which
            // is what the input of step i - 1 led to. A step that ends the dialog therefore adds
            // no entry after its own; if the steps run out with the dialog still open, one more
            // turn records the focus and then stops the timer.
            m_focus.push_back(GetDlgCtrlID(GetFocus()));
            // The index moves on before the step's body runs. That matters for a step that opens a
            // nested modal dialog: should this timer fire again inside the nested loop, it goes on
            // from the next index instead of starting the same step a second time.
            if (m_next < m_steps.size())
                m_steps[m_next++](*this);
            else
                KillTimer(1);
            // The script's timer ends here and does not reach the base class; a timer with another
            // id does.
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Noted before the base class acts, so a click on OK is on record even when the data
        // exchange then refuses to close the dialog. BN_CLICKED is zero, so a command that carries
        // no notification code counts too: Escape shows up here as IDCANCEL although no button was
        // pressed with the mouse or Enter.
        if (CommandCode(wParam) == BN_CLICKED) m_clicks.push_back(CommandId(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    // One function serves both directions; dx decides whether members go to the controls or come
    // back. The length check stands last, so a name that is too long has already been stored in
    // m_name by the time it is refused.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, 1001, m_name);
        DDX_Text(dx, 1002, m_count);
        DDX_Check(dx, 1003, m_remember);
        DDX_Radio(dx, 1004, m_choice);
        DDV_MaxChars(dx, m_name, 8);
    }
    // Presses a key (down and up) on the focused control, as typed.
    void Key(int vk, bool shift = false) {
        // Taken once, so the whole keystroke goes to the window that had the focus when the key
        // was pressed. Posting handles nothing yet: the focus moves after the step has returned
        // and the loop has taken the messages, which is why a step cannot check the effect of its
        // own keys.
        const HWND focus = GetFocus();
        // Shift goes down before the key and up after it, so that it counts as held while the key
        // is handled.
        if (shift) PostInputMessage(focus, WM_KEYDOWN, VK_SHIFT, 0);
        PostInputMessage(focus, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        // These three keys also yield a character, which has to be posted by hand because nothing
        // here translates key-downs. A multi-line edit that keeps Enter and a dialog that must
        // swallow the character both get tested this way.
        if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB)
            PostInputMessage(focus, WM_CHAR, vk == VK_RETURN ? '\r' : vk == VK_ESCAPE ? 0x1B : '\t', 0);
        PostInputMessage(focus, WM_KEYUP, static_cast<WPARAM>(vk), 0);
        if (shift) PostInputMessage(focus, WM_KEYUP, VK_SHIFT, 0);
    }
    // Posts one character message per byte, without key-downs, so it suits ASCII text; a letter of
    // several UTF-8 bytes would arrive in pieces.
    void Type(const std::string& text) {
        for (char c : text) PostInputMessage(GetFocus(), WM_CHAR, static_cast<WPARAM>(c), 0);
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<int> m_focus;
    std::vector<int> m_clicks;
    // These starting values are what the controls show when the dialog opens, and several tests
    // compare against them: "Ann", 3, checked, and the second radio button.
    std::string m_name = "Ann";
    int m_count = 3;
    int m_remember = 1;
    // A zero-based index into the radio group that starts at 1004: 0 stands for 1004 and 1 for
    // 1005.
    int m_choice = 1;
};

// A window for the dialogs to be owned by.
class COwner : public CWindow {};

TEST(DialogTemplates, ControlsArePlacedInDialogUnitsWithTheirIds) {
    RegisterDialogTemplate(4711, SampleTemplate());
    ASSERT_NE(FindDialogTemplate(4711), nullptr);
    // 4712 must stay unregistered: the end of this test opens a dialog by that id and expects it
    // to fail.
    EXPECT_EQ(FindDialogTemplate(4712), nullptr);
    // No steps: the script's timer finds nothing to run, and the test looks at the dialog from
    // outside.
    CScripted dialog(*FindDialogTemplate(4711), {});
    ASSERT_TRUE(dialog.CreateModeless());
    RECT r;
    ASSERT_TRUE(GetClientRect(dialog.m_hWnd, &r));
    EXPECT_EQ(r.right, 300);   // 200 units of 6/4 px
    EXPECT_EQ(r.bottom, 206);  // 120 units of 96/56 px
    // The name edit: 50, 7, 143 x 14 units.
    const HWND name = dialog.GetDlgItem(1001);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(GetWindowRect(name, &r));
    // GetWindowRect gives screen coordinates, while the template places controls relative to the
    // client area, so the corner is converted before it is compared.
    POINT topLeft{r.left, r.top};
    ScreenToClient(dialog.m_hWnd, &topLeft);
    // 50 units * 6/4 = 75 px across, and 7 units * 96/56 = 12 px down.
    EXPECT_EQ(topLeft.x, 75);
    EXPECT_EQ(topLeft.y, 12);
    // The edges are converted, then subtracted: the right one at 193 units is 289.5 px, rounded to
    // 290, and 290 - 75 = 215.
    EXPECT_EQ(r.right - r.left, 215);  // 193 - 50 units
    EXPECT_EQ(r.bottom - r.top, 24);   // 14 units: the look's 24 px
    EXPECT_EQ(GetDlgCtrlID(name), 1001);
    EXPECT_EQ(GetDlgItem(dialog.m_hWnd, 9999), nullptr);
    // The first tab stop has the focus; WM_INITDIALOG wrote the members.
    EXPECT_EQ(GetFocus(), name);
    EXPECT_EQ(GetDlgItemText(dialog.m_hWnd, 1001), "Ann");
    EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, 1003), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, 1004), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog.m_hWnd, 1005), BST_CHECKED);
    dialog.DestroyWindow();

    // No template, or a control that cannot be made: no dialog.
    CDialog missing(4712);
    // -1 reports that no dialog came up, which keeps a failure apart from the ids and numbers that
    // EndDialog hands back.
    EXPECT_EQ(missing.DoModal(), -1);
    DialogTemplate bad = SampleTemplate();
    // Added behind the nine valid controls, so it is the last one in the template that fails. The
    // null handle below shows that no half-built window stays behind.
    bad.items.push_back({"NoSuchClass", "", 1010, 0, 0, 10, 10, kTab});
    CScripted broken(bad, {});
    EXPECT_EQ(broken.DoModal(), -1);
    EXPECT_EQ(broken.m_hWnd, nullptr);
}

TEST(DialogItems, TextNumbersAndButtons) {
    CScripted dialog(SampleTemplate(), {});
    ASSERT_TRUE(dialog.CreateModeless());
    const HWND d = dialog.m_hWnd;
    EXPECT_TRUE(SetDlgItemText(d, 1001, "Grüße"));
    EXPECT_EQ(GetDlgItemText(d, 1001), "Grüße");
    // An id the dialog does not hold makes the setter return false and the getter return an empty
    // text; neither needs a check of the id beforehand.
    EXPECT_FALSE(SetDlgItemText(d, 4242, "x"));
    EXPECT_EQ(GetDlgItemText(d, 4242), "");
    struct Case {
        std::string text;
        BOOL isSigned;
        BOOL translated;
        int value;
    };
    // Blanks around a number are accepted, letters after it are not: "12ab" fails instead of
    // giving 12. Signed values must fit 32 bits, so 2147483648 fails while -2147483648 passes.
    // Unsigned ones may go up to 4294967295, which comes back as -1 because the result is an int;
    // one more is refused, and so is a minus sign.
    const Case cases[] = {
        {"42", 1, 1, 42},
        {" -7 ", 1, 1, -7},
        {"-7", 0, 0, 0},
        {"", 1, 0, 0},
        {"12ab", 1, 0, 0},
        {"abc", 1, 0, 0},
        {"2147483648", 1, 0, 0},
        {"-2147483648", 1, 1, INT32_MIN},
        {"4294967295", 0, 1, -1},
        {"4294967296", 0, 0, 0},
        {"99999999999999999999", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemText(d, 1002, c.text);
        // A value that is neither 0 nor 1, so the check below fails if the call leaves the flag
        // unwritten. The flag is what tells a real zero from a failure, since both return 0.
        BOOL translated = 7;
        EXPECT_EQ(GetDlgItemInt(d, 1002, &translated, c.isSigned), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    EXPECT_TRUE(SetDlgItemInt(d, 1002, -12, 1));
    EXPECT_EQ(GetDlgItemText(d, 1002), "-12");
    EXPECT_TRUE(CheckDlgButton(d, 1003, BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 1003), BST_UNCHECKED);
    EXPECT_FALSE(CheckDlgButton(d, 4242, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 4242), BST_UNCHECKED);
    // The first two ids bound the group and the third is the one to check; the others in the range
    // are cleared.
    CheckRadioButton(d, 1004, 1005, 1005);
    EXPECT_EQ(IsDlgButtonChecked(d, 1004), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 1005), BST_CHECKED);
    // The helper and the control's own message have to agree on the state.
    EXPECT_EQ(SendDlgItemMessage(d, 1005, BM_GETCHECK, 0, 0), BST_CHECKED);
    dialog.DestroyWindow();
}

TEST(ModalDialogs, KeysWalkPressAndCancel) {
    using S = CScripted;
    // One modal run: the steps to play, the value DoModal must return and the focus each step must
    // find. The focus list needs one entry per step that runs, so adding a step to a case means
    // adding an entry too.
    struct Case {
        const char* name;
        std::vector<S::Step> steps;
        int result;
        std::vector<int> focus;  // before each step
    };
    // In the first case eight Tabs go from 1001 through to Cancel, round to 1001 and on to 1002;
    // the two Shift+Tabs then lead back to 1001 and round to Cancel. EndDialog(77) closes it with
    // a number no button would give.
    std::vector<Case> cases;
    // Tab walks the tab stops in template order, past the radio button
    // without one, and wraps; Shift+Tab walks back.
    cases.push_back({"tab order",
                     {[](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB); },
                      [](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB); },
                      [](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB); }, [](S& s) { s.Key(VK_TAB, true); },
                      [](S& s) { s.Key(VK_TAB, true); }, [](S& s) { s.EndDialog(77); }},
                     77,
                     {1001, 1002, 1003, 1004, 1006, IDOK, IDCANCEL, 1001, 1002, 1001, IDCANCEL}});
    // Enter in an edit presses the default button (OK), which takes the data.
    cases.push_back({"enter presses the default button",
                     {[](S& s) { s.Type("Bo"); }, [](S& s) { s.Key(VK_RETURN); }},
                     IDOK,
                     {1001, 1001}});
    // Enter on a focused push button presses that button.
    cases.push_back({"enter on a focused button",
                     {[](S& s) { SetFocus(s.GetDlgItem(IDCANCEL)); }, [](S& s) { s.Key(VK_RETURN); }},
                     IDCANCEL,
                     {1001, IDCANCEL}});
    // Escape cancels, wherever the focus is.
    cases.push_back({"escape cancels", {[](S& s) { s.Key(VK_ESCAPE); }}, IDCANCEL, {1001}});
    // A multi-line edit that wants Enter keeps it; a disabled default
    // button is not pressed; the default can move.
    cases.push_back({"enter kept or refused",
                     {[](S& s) { SetFocus(s.GetDlgItem(1006)); }, [](S& s) { s.Key(VK_RETURN); },
                      [](S& s) {
                          // The focus goes back to a single-line edit, which does not keep Enter,
                          // so the next Enter is aimed at the default button, and that one is
                          // disabled here.
                          SetFocus(s.GetDlgItem(1001));
                          EnableWindow(s.GetDlgItem(IDOK), 0);
                      },
                      [](S& s) { s.Key(VK_RETURN); },
                      [](S& s) {
                          // Checked one step after the second Enter, so the empty click list
                          // covers both: the one the multi-line edit turned into a line break and
                          // the one that met a disabled OK.
                          EXPECT_EQ(GetDlgItemText(s.m_hWnd, 1006), "\r\n");
                          EXPECT_TRUE(s.m_clicks.empty());
                          // Makes Cancel the default button. The Enter that follows therefore ends
                          // the run with IDCANCEL although OK is still disabled.
                          SendMessage(s.m_hWnd, DM_SETDEFID, IDCANCEL, 0);
                      },
                      [](S& s) { s.Key(VK_RETURN); }},
                     IDCANCEL,
                     {1001, 1006, 1006, 1001, 1001, 1001}});
    // The data exchange refuses a count that is no number: OK does not end
    // the dialog and the count's edit gets the focus.
    cases.push_back({"failed exchange keeps the dialog",
                     {[](S& s) { SetDlgItemText(s.m_hWnd, 1002, "many"); }, [](S& s) { s.Key(VK_RETURN); },
                      [](S& s) { s.EndDialog(5); }},
                     5,
                     {1001, 1001, 1002}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog from a new template for each case, so nothing typed, disabled or moved in
        // one case carries over to the next.
        S dialog(SampleTemplate(), c.steps);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_focus, c.focus);
        // The window is gone once DoModal returns, but the object and its members live on, which
        // is what lets the results be read here.
        EXPECT_EQ(dialog.m_hWnd, nullptr);
        // These extra checks hang on the case's name: renaming a case above without renaming it
        // here would drop them without a failure. The conversion to std::string makes this compare
        // the text and not two pointers.
        if (std::string(c.name) == "enter presses the default button") {
            EXPECT_EQ(dialog.m_name, "BoAnn");  // typed where the caret was: at the start
            EXPECT_EQ(dialog.m_clicks, std::vector<int>{IDOK});
        }
        if (std::string(c.name) == "failed exchange keeps the dialog") {
            // The text "many" did not reach the member, which keeps its earlier value, while the
            // click on OK was still recorded.
            EXPECT_EQ(dialog.m_count, 3);
            EXPECT_EQ(dialog.m_clicks, std::vector<int>{IDOK});
        }
    }
}

TEST(ModalDialogs, MnemonicsClickButtonsAndLeadFromGroupTitles) {
    using S = CScripted;
    DialogTemplate t;
    t.caption = "Mnemonics";
    t.cx = 200;
    t.cy = 100;
    // Order matters here: the group box stands directly before the name's edit, and its mnemonic
    // leads to that edit. The letters N, K, R, D and A each occur as a mnemonic once, so a wrong
    // hit shows up in the clicks or the focus.
    t.items = {
        {"Button", "&Name", IDC_STATIC, 4, 2, 192, 40, WS_CHILD | WS_VISIBLE | kGroupBox},
        {"Edit", "", 1001, 50, 7, 143, 14, kTab},
        {"Static", "&Kept as it is", IDC_STATIC, 7, 25, 40, 14, WS_CHILD | WS_VISIBLE},
        {"Edit", "", 1002, 50, 25, 60, 14, kTab},
        {"Button", "&Remember", 1003, 7, 43, 80, 10, kTab | kCheckBox},
        {"Button", "&Delete", 1007, 7, 57, 50, 14, kTab | kPush},
        {"Button", "Dis&abled", 1008, 60, 57, 50, 14, kTab | kPush | WS_DISABLED},
        {"Button", "OK", IDOK, 89, 80, 50, 14, kTab | kDefPush},
        {"Button", "Cancel", IDCANCEL, 143, 80, 50, 14, kTab | kPush},
    };
    // Builds a step that presses Alt with a letter. The key is captured by value because the step
    // outlives this call, and the focus is asked for when the step runs, since earlier steps may
    // have moved it.
    const auto alt = [](int vk) {
        return [vk](S&) {
            PostInputMessage(GetFocus(), WM_SYSKEYDOWN, static_cast<WPARAM>(vk), 0);
            PostInputMessage(GetFocus(), WM_SYSKEYUP, static_cast<WPARAM>(vk), 0);
        };
    };
    // The edit takes "d" as text, Alt+D clicks Delete; Alt+R clicks the
    // check box and focuses it; "n" there leads from the group box's title
    // to the name's edit; a static text (shown as it is), the disabled
    // button and a letter no one has do nothing.
    S dialog(t,
             {[](S& s) { s.Type("dk"); }, alt('D'), alt('R'), [](S& s) { s.Type("n"); }, alt('K'), alt('A'), alt('Q'),
              [](S& s) {
                  // Both "d" and "k" are mnemonic letters in this dialog, yet without Alt they
                  // went into the edit, in front of the "Ann" already there.
                  EXPECT_EQ(GetDlgItemText(s.m_hWnd, 1001), "dkAnn");
                  s.EndDialog(9);
              }});
    EXPECT_EQ(dialog.DoModal(), 9);
    // The third entry shows that clicking Delete by its letter left the focus in the edit; the
    // fourth shows the check box taking it. The "n" typed there moves it back to 1001, where the
    // last three letters leave it.
    EXPECT_EQ(dialog.m_focus, (std::vector<int>{1001, 1001, 1001, 1003, 1001, 1001, 1001, 1001}));
    EXPECT_EQ(dialog.m_clicks, (std::vector<int>{1007, 1003}));
}

TEST(ModalDialogs, DataExchangeBothWays) {
    CScripted dialog(SampleTemplate(), {[](CScripted& s) {
                         const HWND d = s.m_hWnd;
                         // Written at the start.
                         EXPECT_EQ(GetDlgItemText(d, 1001), "Ann");
                         EXPECT_EQ(GetDlgItemText(d, 1002), "3");
                         EXPECT_EQ(IsDlgButtonChecked(d, 1003), BST_CHECKED);
                         EXPECT_EQ(IsDlgButtonChecked(d, 1004), BST_UNCHECKED);
                         EXPECT_EQ(IsDlgButtonChecked(d, 1005), BST_CHECKED);
                         SetDlgItemText(d, 1001, "Bea");
                         SetDlgItemText(d, 1002, " 12 ");
                         CheckDlgButton(d, 1003, BST_UNCHECKED);
                         CheckRadioButton(d, 1004, 1005, 1004);
                         // Posted last; it is handled after this step returns, so OK reads the
                         // values set above.
                         s.Key(VK_RETURN);
                     }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_name, "Bea");
    // The blanks around the typed " 12 " do not count as an error.
    EXPECT_EQ(dialog.m_count, 12);
    EXPECT_EQ(dialog.m_remember, 0);
    EXPECT_EQ(dialog.m_choice, 0);
    // A name longer than its limit is refused (characters, not bytes).
    CScripted limited(SampleTemplate(), {[](CScripted& s) { SetDlgItemText(s.m_hWnd, 1001, "ÄÖÜäöüßé"); },
                                         [](CScripted& s) { EXPECT_TRUE(s.UpdateData(true)); },
                                         [](CScripted& s) { SetDlgItemText(s.m_hWnd, 1001, "123456789"); },
                                         [](CScripted& s) { s.Key(VK_RETURN); }, [](CScripted& s) { s.EndDialog(9); }});
    // The eight accented letters are 16 bytes in UTF-8 but pass the limit of 8. Nine digits do
    // not, so Enter fails to close the dialog and the last step gets its turn: a result of 9
    // instead of IDOK is the proof of the refusal.
    EXPECT_EQ(limited.DoModal(), 9);
    EXPECT_EQ(limited.m_name, "123456789");  // read, then refused by the limit
}

TEST(ModalDialogs, ADialogInsideADialogEndsInOrder) {
    COwner owner;
    ASSERT_TRUE(CreateWindowEx(&owner, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    std::vector<std::string> events;
    // Declared outside the steps so that the inner dialog outlives the step that opens it.
    std::unique_ptr<CScripted> inner;
    CScripted outer(SampleTemplate(), {[&](CScripted& o) {
                        // A modal run disables its owner for as long as it lasts. The inner run
                        // does the same to the outer dialog, so at that point both windows below
                        // it are disabled.
                        EXPECT_FALSE(IsWindowEnabled(owner.m_hWnd));
                        inner = std::make_unique<CScripted>(
                            SampleTemplate(), std::vector<CScripted::Step>{[&](CScripted&) {
                                                                               EXPECT_FALSE(IsWindowEnabled(o.m_hWnd));
                                                                               // The outer dialog is told to end first;
                                                                               // it ends only once the inner one has.
                                                                               o.EndDialog(1);
                                                                               events.push_back("outer told");
                                                                           },
                                                                           [&](CScripted& i) {
                                                                               // A later turn of the inner loop: the outer dialog
                                                                               // has been told to end, but its window still exists
                                                                               // because its own loop has not had control again.
                                                                               EXPECT_NE(o.m_hWnd, nullptr);
                                                                               i.Key(VK_ESCAPE);
                                                                           }});
                        // DoModal runs inside this step of the outer dialog and returns before the
                        // text is stored, hence "outer told" comes first in the list. The 2 it
                        // reports is IDCANCEL, from the Escape.
                        events.push_back("inner returned " + std::to_string(inner->DoModal(o.m_hWnd)));
                        // By the time the inner DoModal returns, its owner must be enabled and
                        // have its focus back. The outer dialog's pending end takes effect after
                        // this step is over.
                        EXPECT_TRUE(IsWindowEnabled(o.m_hWnd));
                        EXPECT_EQ(GetFocus(), o.GetDlgItem(1001));  // back where it was
                    }});
    events.push_back("outer returned " + std::to_string(outer.DoModal(owner.m_hWnd)));
    // The result 1 is the value given to EndDialog while the inner dialog was running; it survived
    // the rest of the nested run.
    EXPECT_EQ(events, (std::vector<std::string>{"outer told", "inner returned 2", "outer returned 1"}));
    EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
    owner.DestroyWindow();
}

TEST(ModelessDialogs, TakeTheirKeysFromTheLoop) {
    CScripted dialog(SampleTemplate(), {});
    ASSERT_TRUE(dialog.CreateModeless());
    ASSERT_EQ(GetFocus(), dialog.GetDlgItem(1001));
    ShowWindow(dialog.m_hWnd, SW_SHOW);
    // Both keys are posted before the loop starts, so both are addressed to the first edit, even
    // though Tab has moved the focus on by the time Escape is taken.
    PostInputMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    PostInputMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg;
    // The pattern a program with modeless dialogs has to follow: offer each message to
    // IsModelessMessage first and dispatch it if that returns false. A message the dialog has used
    // must not be dispatched as well, or the key would be handled twice.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!CDialog::IsModelessMessage(&msg)) DispatchMessage(&msg);
    EXPECT_EQ(GetFocus(), dialog.GetDlgItem(1002));
    // Escape ended it: a modeless dialog is hidden, not destroyed.
    EXPECT_EQ(dialog.m_clicks, std::vector<int>{IDCANCEL});
    EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));
    // Ending a modeless dialog leaves its window in place, so whoever created it has to destroy
    // it.
    dialog.DestroyWindow();
}

// A window that counts the commands it gets.
class CCommands : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The command's id is in the low 16 bits; the notification code above it is dropped. The
        // message still goes on to the base class.
        if (message == WM_COMMAND) m_commands.push_back(static_cast<int>(wParam & 0xFFFF));
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<int> m_commands;
};

// A dialog box that its own window class drives takes Escape from the loop
// as its Cancel; a window that is no dialog box, a hidden one and other keys
// are left to the loop.
TEST(ModelessDialogs, EscapeInADialogBoxOfItsOwnClassIsItsCancel) {
    struct TCase {
        const char* name;
        DWORD exStyle;
        bool shown;
        WPARAM key;
        bool cancels;
    };
    // The first row is the one that cancels; each of the others changes a single thing about it:
    // the frame style, the visibility or the key.
    const TCase cases[] = {
        {"dialog box", WS_EX_DLGMODALFRAME, true, VK_ESCAPE, true},
        {"plain window", 0, true, VK_ESCAPE, false},
        {"hidden dialog box", WS_EX_DLGMODALFRAME, false, VK_ESCAPE, false},
        {"Enter", WS_EX_DLGMODALFRAME, true, VK_RETURN, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCommands box;
        // Created without WS_VISIBLE, so the box stays hidden until the case shows it.
        ASSERT_TRUE(CreateWindowEx(&box, c.exStyle, WS_POPUP, RECT{0, 0, 200, 100}, nullptr, "Box"));
        const HWND edit = CreateControl("Edit", WS_CHILD | WS_VISIBLE, 0, RECT{8, 8, 120, 30}, box.m_hWnd, 1001, "");
        ASSERT_NE(edit, nullptr);
        if (c.shown) ShowWindow(box.m_hWnd, SW_SHOW);
        // Built by hand and passed straight in, without a queue. It is addressed to the edit, so
        // the box has to be found from its child.
        MSG msg{};
        msg.hwnd = edit;
        msg.message = WM_KEYDOWN;
        msg.wParam = c.key;
        EXPECT_EQ(CDialog::IsModelessMessage(&msg), c.cancels);
        // No messages are pumped in between, so the Cancel command must have reached the box
        // before IsModelessMessage returned.
        EXPECT_EQ(box.m_commands, c.cancels ? std::vector<int>{IDCANCEL} : std::vector<int>{});
        box.DestroyWindow();
    }
}

// Tab in such a box walks its tab stops, on from a multi-line edit too and
// round to the first; a window that is no dialog box leaves Tab to the loop.
TEST(ModelessDialogs, TabInADialogBoxOfItsOwnClassWalksItsControls) {
    for (const DWORD exStyle : {DWORD{WS_EX_DLGMODALFRAME}, DWORD{0}}) {
        SCOPED_TRACE(exStyle);
        CCommands box;
        ASSERT_TRUE(CreateWindowEx(&box, exStyle, WS_POPUP, RECT{0, 0, 200, 140}, nullptr, "Box"));
        const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        const HWND name = CreateControl("Edit", stop, 0, RECT{8, 8, 120, 30}, box.m_hWnd, 1001, "");
        const HWND note =
            CreateControl("Edit", stop | ES_MULTILINE | ES_WANTRETURN, 0, RECT{8, 40, 120, 90}, box.m_hWnd, 1002, "");
        const HWND ok = CreateControl("Button", stop, 0, RECT{8, 100, 80, 124}, box.m_hWnd, IDOK, "OK");
        ASSERT_TRUE(name != nullptr && note != nullptr && ok != nullptr);
        ShowWindow(box.m_hWnd, SW_SHOW);
        // Set by hand because this box is a plain window, without the dialog code that would focus
        // its first tab stop.
        SetFocus(name);
        const auto tab = [](HWND from) {
            MSG msg{};
            msg.hwnd = from;
            msg.message = WM_KEYDOWN;
            msg.wParam = VK_TAB;
            return CDialog::IsModelessMessage(&msg);
        };
        EXPECT_EQ(tab(name), exStyle != 0);
        // With the frame style, Tab moves on to the next edit; without it, the call returns false
        // and the focus has to stay put.
        EXPECT_EQ(GetFocus(), exStyle != 0 ? note : name);
        if (exStyle != 0) {
            // ES_WANTRETURN lets the multi-line edit keep Enter, but Tab still leaves it.
            EXPECT_TRUE(tab(note));
            EXPECT_EQ(GetFocus(), ok);
            EXPECT_TRUE(tab(ok));
            EXPECT_EQ(GetFocus(), name);
        }
        // Just the Cancel commands are counted, since controls may send notifications of their own
        // as WM_COMMAND when the focus moves.
        EXPECT_EQ(std::count(box.m_commands.begin(), box.m_commands.end(), IDCANCEL), 0);
        box.DestroyWindow();
    }
}

}  // namespace

namespace {

// A dialog holding one of each standard control, filled with content.
class CEveryControl : public CDialog {
public:
    CEveryControl() : CDialog(Template()) {}
    // Static because it is called to build the base class's argument, when the object itself does
    // not exist yet.
    static DialogTemplate Template() {
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        // Centres a label's text vertically in its 14 units, in line with the edit of the same
        // height beside it.
        constexpr DWORD kLabel = kChild | SS_CENTERIMAGE;
        DialogTemplate t;
        t.caption = "Every control";
        t.cx = 420;
        t.cy = 262;
        t.style |= DS_CENTER;
        // Two columns, from 8 to 200 and from 210 to 412 units, with the status bar across the
        // bottom: it starts at 248 and is 14 high, which reaches the dialog's height of 262. A
        // change to cx or cy has to be carried over to that row.
        t.items = {
            {"Static", "Name:", IDC_STATIC, 8, 8, 40, 14, kLabel},
            {"Edit", "Anna Müller", 2001, 52, 8, 148, 14, kTab | ES_AUTOHSCROLL},
            {"Static", "Password:", IDC_STATIC, 8, 26, 40, 14, kLabel},
            {"Edit", "secret", 2002, 52, 26, 148, 14, kTab | ES_PASSWORD},
            {"Button", "Presence", IDC_STATIC, 8, 44, 192, 44, kChild | BS_GROUPBOX},
            {"Button", "Online", 2003, 16, 56, 80, 12, kTab | BS_AUTORADIOBUTTON | WS_GROUP},
            {"Button", "Away", 2004, 16, 70, 80, 12, kChild | BS_AUTORADIOBUTTON},
            {"Button", "Show in tray", 2005, 104, 56, 90, 12, kTab | BS_AUTOCHECKBOX | WS_GROUP},
            {"Button", "Sounds", 2006, 104, 70, 90, 12, kTab | BS_AUTOCHECKBOX | WS_DISABLED},
            {"ComboBox", "", 2007, 8, 94, 192, 100, kTab | CBS_DROPDOWNLIST},
            {"ListBox", "", 2008, 8, 114, 92, 60, kTab | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER},
            {"Edit", "Call me\r\nafter six.", 2009, 108, 114, 92, 60, kTab | ES_MULTILINE | ES_WANTRETURN},
            {"msctls_trackbar32", "", 2010, 8, 180, 192, 16, kTab | TBS_AUTOTICKS},
            {"msctls_progress32", "", 2011, 8, 200, 192, 8, kChild},
            {"msctls_hotkey32", "", 2012, 8, 214, 92, 14, kTab},
            {"SysDateTimePick32", "", 2013, 108, 214, 92, 14, kTab | DTS_SHORTDATEFORMAT},
            {"SysTabControl32", "", 2014, 210, 8, 202, 18, kTab},
            {"SysListView32", "", 2015, 210, 30, 202, 80, kTab | LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER},
            {"SysTreeView32", "", 2016, 210, 116, 202, 78, kTab | TVS_HASBUTTONS | TVS_HASLINES | WS_BORDER},
            {"ScrollBar", "", 2017, 210, 200, 202, 9, kChild | SBS_HORZ},
            {"Button", "Help", 2018, 210, 214, 50, 14, kTab | BS_PUSHBUTTON | WS_DISABLED},
            {"Button", "OK", IDOK, 308, 214, 50, 14, kTab | BS_DEFPUSHBUTTON},
            {"Button", "Cancel", IDCANCEL, 362, 214, 50, 14, kTab | BS_PUSHBUTTON},
            {"msctls_statusbar32", "", 2019, 0, 248, 420, 14, kChild},
        };
        return t;
    }
    // Passes a text through a message parameter. The pointer must stay valid for the length of the
    // call, which string literals and a synchronous send both ensure.
    static LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(text); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        const HWND d = m_hWnd;
        CheckDlgButton(d, 2003, BST_CHECKED);
        CheckDlgButton(d, 2005, BST_CHECKED);
        for (const char* c : {"Germany (+49)", "Austria (+43)", "Switzerland (+41)"})
            SendDlgItemMessage(d, 2007, CB_ADDSTRING, 0, Text(c));
        SendDlgItemMessage(d, 2007, CB_SETCURSEL, 0, 0);
        for (const char* c : {"Anna", "Ben", "Carla", "David", "Emma"})
            SendDlgItemMessage(d, 2008, LB_ADDSTRING, 0, Text(c));
        // Indexes start at zero, so this selects "Ben".
        SendDlgItemMessage(d, 2008, LB_SETCURSEL, 1, 0);
        // The two messages place their values differently: the track bar takes the position in the
        // last parameter, with a redraw flag before it, while the progress bar takes it in the
        // first.
        SendDlgItemMessage(d, 2010, TBM_SETPOS, 1, 60);
        SendDlgItemMessage(d, 2011, PBM_SETPOS, 40, 0);
        // The key sits in the low byte and the modifiers in the byte above, so this shows Ctrl+D.
        SendDlgItemMessage(d, 2012, HKM_SETHOTKEY, (HOTKEYF_CONTROL << 8) | 'D', 0);
        // A fixed date, as the picture would otherwise change with the day the test runs.
        SYSTEMTIME date;
        date.wYear = 2026;
        date.wMonth = 12;
        date.wDay = 18;
        SendDlgItemMessage(d, 2013, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
        int index = 0;
        for (const char* tab : {"Contacts", "Calls", "Chats"}) {
            TCITEM item;
            item.mask = TCIF_TEXT;
            // The structure has a writable text pointer because it also serves for reading texts
            // back; inserting does not write through it.
            item.pszText = const_cast<char*>(tab);
            SendDlgItemMessage(d, 2014, TCM_INSERTITEM, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
        }
        index = 0;
        // The widths are in pixels, unlike the template's units: 150 + 140 = 290 fits the list's
        // 202 units, which are 303 px.
        for (const auto& [name, width] : {std::pair{"Name", 150}, std::pair{"Number", 140}}) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = width;
            column.pszText = const_cast<char*>(name);
            SendDlgItemMessage(d, 2015, LVM_INSERTCOLUMN, static_cast<WPARAM>(index++),
                               reinterpret_cast<LPARAM>(&column));
        }
        index = 0;
        for (const auto& [name, number] :
             {std::pair{"Anna Müller", "+49 30 1234567"}, std::pair{"Ben Okafor", "+43 1 7654321"},
              std::pair{"Carla Rossi", "+41 44 5550100"}}) {
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = index;
            item.pszText = const_cast<char*>(name);
            SendDlgItemMessage(d, 2015, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
            // The row has to exist before its second column can be filled, so the same structure
            // is sent twice: first to insert the row with the name, then to set the number. The
            // index moves on with the second message.
            item.iSubItem = 1;
            item.pszText = const_cast<char*>(number);
            SendDlgItemMessage(d, 2015, LVM_SETITEMTEXT, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
        }
        LVITEM selected;
        // The mask names the bits to change and the state gives their new values; the message
        // below applies them to row 1, "Ben Okafor".
        selected.stateMask = LVIS_SELECTED;
        selected.state = LVIS_SELECTED;
        SendDlgItemMessage(d, 2015, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
        // Adds an entry as the last child of its parent and returns its handle, which is needed to
        // hang children below it or to select it. TVI_LAST makes the order of the calls the order
        // on screen.
        const auto insert = [&](HTREEITEM parent, const char* text) {
            TVINSERTSTRUCT item;
            item.hParent = parent;
            item.hInsertAfter = TVI_LAST;
            item.item.mask = TVIF_TEXT;
            item.item.pszText = const_cast<char*>(text);
            return reinterpret_cast<HTREEITEM>(
                SendDlgItemMessage(d, 2016, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
        };
        const HTREEITEM family = insert(TVI_ROOT, "Family");
        insert(family, "Anna Müller");
        const HTREEITEM ben = insert(family, "Ben Okafor");
        insert(TVI_ROOT, "Work");
        // Sent after the children are in, as an entry without children has nothing to expand. The
        // selected entry lies inside this branch and would be out of sight otherwise.
        SendDlgItemMessage(d, 2016, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(family));
        SendDlgItemMessage(d, 2016, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ben));
        SCROLLINFO scroll;
        // With a range of 0 to 100 and a page of 20, the thumb can go up to 100 - 20 + 1 = 81; the
        // position of 30 lies well inside.
        scroll.fMask = SIF_ALL;
        scroll.nMin = 0;
        scroll.nMax = 100;
        scroll.nPage = 20;
        scroll.nPos = 30;
        SendDlgItemMessage(d, 2017, SBM_SETSCROLLINFO, 1, reinterpret_cast<LPARAM>(&scroll));
        SendDlgItemMessage(d, 2019, SB_SETTEXT, 0, Text("Online — 3 contacts"));
        return 1;
    }
};

TEST(DialogPictures, EveryControlInOneDialog) {
    CEveryControl dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    ShowWindow(dialog.m_hWnd, SW_SHOW);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // Drawn after the queue has been emptied, so messages still waiting from creating and showing
    // the dialog cannot alter the picture. The bitmap belongs to the caller and is deleted below;
    // a mismatch is an EXPECT, so that clean-up runs even then.
    HBITMAP picture = RenderWindow(dialog.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/platform/win/dialogs/golden", "every_control", 24, 150));
    platform::gdi::DeleteObject(picture);
    dialog.DestroyWindow();
}

}  // namespace

namespace {

TEST(DialogPictures, ControlsStandOnTheirDialogsBackground) {
    // A page (a dialog inside another) is drawn on the panel colour, and its
    // controls with it.
    COwner owner;
    ASSERT_TRUE(CreateWindowEx(&owner, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    DialogTemplate page;
    // Assigned, not ORed: the page must be a child window without the style bits a template starts
    // with.
    page.style = WS_CHILD | DS_CONTROL | WS_VISIBLE;
    page.x = 10;
    page.y = 10;
    page.cx = 200;
    page.cy = 100;
    page.items = {{"Button", "Ring", 3001, 10, 10, 120, 12, kTab | BS_AUTOCHECKBOX},
                  {"Static", "Volume", 3002, 10, 30, 120, 12, WS_CHILD | WS_VISIBLE}};
    CDialog dialog(page);
    ASSERT_TRUE(dialog.CreateModeless(owner.m_hWnd));
    EXPECT_EQ(GetParent(dialog.m_hWnd), owner.m_hWnd);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    HBITMAP picture = RenderWindow(dialog.m_hWnd);
    // Reads the picture two pixels inside the control's right edge at half its height. The
    // controls are 120 units, or 180 px, wide and their texts are short, so that spot shows the
    // background and no lettering.
    const auto colour = [&](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        POINT p{r.right - 2, (r.top + r.bottom) / 2};
        ScreenToClient(dialog.m_hWnd, &p);
        // Drops the top byte, so that just the three colour bytes are compared.
        return platform::gdi::GetBitmapPixel(picture, p.x, p.y) & 0xFFFFFF;
    };
    const uint32_t panel = 0xDDE6EE;  // the look's panels, as 0xRRGGBB
    EXPECT_EQ(colour(dialog.GetDlgItem(3001)), panel);
    EXPECT_EQ(colour(dialog.GetDlgItem(3002)), panel);
    platform::gdi::DeleteObject(picture);
    dialog.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace

namespace {

// The list exchanges: a drop list's index, a drop-down's text, a list
// box's index; and a control bound to a member.
class CLists : public CDialog {
public:
    CLists() : CDialog(Template()) {}
    static DialogTemplate Template() {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 100;
        t.items = {{"ComboBox", "", 4001, 8, 8, 100, 80, kTab | CBS_DROPDOWNLIST},
                   {"ComboBox", "", 4002, 8, 26, 100, 80, kTab | CBS_DROPDOWN},
                   {"ListBox", "", 4003, 8, 44, 100, 40, kTab | LBS_NOTIFY}};
        return t;
    }
    // The lists are filled before the base call, because that call runs the exchange: selecting
    // index 2 or looking for "Aus" needs the entries to be there already.
    BOOL OnInitDialog() override {
        for (const char* c : {"Germany", "Austria", "Switzerland"}) {
            SendDlgItemMessage(m_hWnd, 4001, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
            SendDlgItemMessage(m_hWnd, 4002, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
            SendDlgItemMessage(m_hWnd, 4003, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
        }
        return CDialog::OnInitDialog();
    }
    // 4003 is exchanged twice, once for the selected index and once for its window handle. The
    // last line is switched on by the test to ask for an id the template does not hold.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_CBIndex(dx, 4001, m_country);
        DDX_CBString(dx, 4002, m_typed);
        DDX_LBIndex(dx, 4003, m_listed);
        DDX_Control(dx, 4003, m_list);
        if (m_bindMissing) DDX_Control(dx, 4999, m_missing);
    }
    // The starting values select "Switzerland" in the first list and "Austria" in the other two,
    // the drop-down by the beginning of its text.
    int m_country = 2;
    std::string m_typed = "Aus";
    int m_listed = 1;
    HWND m_list = nullptr;
    HWND m_missing = nullptr;
    // Off at first, since the exchange also runs while the dialog is being created.
    bool m_bindMissing = false;
};

TEST(DataExchange, ListsAndBoundControls) {
    CLists dialog;
    ASSERT_TRUE(dialog.CreateModeless());
    const HWND d = dialog.m_hWnd;
    // Written at the start: the index, the first item starting with the text.
    EXPECT_EQ(SendDlgItemMessage(d, 4001, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetDlgItemText(d, 4002), "Austria");
    EXPECT_EQ(SendDlgItemMessage(d, 4003, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(dialog.m_list, dialog.GetDlgItem(4003));
    // Read back after the user's choices.
    SendDlgItemMessage(d, 4001, CB_SETCURSEL, 0, 0);
    // Not among the entries; this combo box has an edit part, so any text may be typed, and the
    // exchange reads the text, not an index.
    SetDlgItemText(d, 4002, "Liechtenstein");
    SendDlgItemMessage(d, 4003, LB_SETCURSEL, 2, 0);
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_country, 0);
    EXPECT_EQ(dialog.m_typed, "Liechtenstein");
    EXPECT_EQ(dialog.m_listed, 2);
    // A text no item starts with stays as typed.
    dialog.m_typed = "Liechtenstein";
    // False writes the members to the controls; true, as above, reads the controls into the
    // members.
    EXPECT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(GetDlgItemText(d, 4002), "Liechtenstein");
    // A control the template lacks fails the exchange.
    dialog.m_bindMissing = true;
    // The failure is reported through the return value, and the handle stays null.
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_missing, nullptr);
    dialog.DestroyWindow();
}

}  // namespace

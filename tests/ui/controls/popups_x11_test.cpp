// Balloons, links, themed controls, the size grip and the dialog bases on
// the X11 back end under the tests' own Xvfb, driven with xdotool.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/BalloonHelp.h"
#include "ui/controls/BusyDlg.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/HyperEdit.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/ResizeLayout.h"
#include "ui/controls/ThemedControls.h"

namespace {

using xtest::PumpUntil;
using namespace skinnedtest;
using namespace ui::controls;

using xtest::At;

// The host lies at (100, 100) on the screen, 320 x 200.
class PopupsX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        // Without a ready back end no host window is created.
        if (!Ready()) return;
        ASSERT_TRUE(CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 420, 300}, nullptr, "Popups"));
        // Real pointer input reaches a window only once the X server shows it, so the tests must
        // not start earlier.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(m_host.m_hWnd); }));
    }
    // The order matters: a late button release and the fading balloons still need messages pumped,
    // so both are waited for before the focus is cleared and the host goes.
    void TearDown() override {
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        EXPECT_TRUE(PumpUntil([] { return CFaderWnd::LiveCount() == 0; }));  // closed balloons fade out
        SetFocus(nullptr);
        m_host.DestroyWindow();
    }
    // Puts the pointer somewhere and waits until the back end has seen it
    // there and nothing holds the mouse.
    static void MoveTo(int x, int y) {
        // xdotool is a separate process and its events come back through the X server, so the
        // position is polled until the back end reports it. A failed assertion here leaves only
        // this helper, not the calling test.
        xtest::Command("xdotool mousemove " + At(x, y));
        ASSERT_TRUE(PumpUntil([&] {
            POINT p;
            GetCursorPos(&p);
            return p.x == x && p.y == y;
        }));
    }
    static void ClickAt(int x, int y) {
        // Parks the pointer five pixels inside the host's corner, away from the controls, and
        // waits for the capture to be given up. A window still holding the mouse would otherwise
        // receive a click meant for another.
        MoveTo(105, 105);
        ASSERT_TRUE(PumpUntil([] { return GetCapture() == nullptr; }));
        MoveTo(x, y);
        xtest::Command("xdotool click 1");
    }
    // Before a test ends its controls: the last click's release has come
    // (to a window that still exists).
    static void ButtonsUp() {
        // GetKeyState is negative while the button is down, so zero or more means that the release
        // has been processed.
        EXPECT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    }
    static POINT OnScreen(HWND hwnd, POINT p) {
        ClientToScreen(hwnd, &p);
        return p;
    }

    controltest::CHost m_host;
};

// ------------------------------------------------------------------ balloons

TEST_F(PopupsX11, ABalloonClosesOnAKeyAClickAMouseMovementAndItsTimeOut) {
    // A key, typed into the focused edit.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 300, 44}, m_host.m_hWnd, 1));
    // The edit spans (120, 120) to (400, 144) on the screen, the host's origin added, so this
    // point lies halfway down it.
    ClickAt(250, 132);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit.m_hWnd; }));
    MoveTo(150, 260);
    {
        // Each case has its own block, so one balloon is gone before the next is made. The last
        // argument of Create is the time-out, used only by the final case.
        CBalloonHelp balloon;
        ASSERT_TRUE(
            balloon.Create("", "Press a key", POINT{200, 250}, CBalloonHelp::kCloseOnKeyPress, m_host.m_hWnd, "", 0));
        ASSERT_TRUE(PumpUntil([&] { return Viewable(balloon.m_hWnd); }));
        xtest::Command("xdotool key a");
        EXPECT_TRUE(PumpUntil([&] { return balloon.m_hWnd == nullptr; }));
    }
    // A click on it.
    {
        CBalloonHelp balloon;
        ASSERT_TRUE(balloon.Create("Click me", "Anywhere on the text.", POINT{200, 250},
                                   CBalloonHelp::kCloseOnLButtonUp, m_host.m_hWnd, "", 0));
        ASSERT_TRUE(PumpUntil([&] { return Viewable(balloon.m_hWnd); }));
        // The balloon places itself, so the point to click is taken from its content rectangle and
        // not from the anchor passed to Create.
        const POINT text = OnScreen(balloon.m_hWnd, balloon.GetContentRect().CenterPoint());
        ClickAt(text.x, text.y);
        // The handle is cleared when the balloon closes, while its fading picture may live on;
        // TearDown waits for that part.
        EXPECT_TRUE(PumpUntil([&] { return balloon.m_hWnd == nullptr; }));
    }
    // The mouse moved on, once it is opaque.
    {
        MoveTo(150, 160);  // over the host, where the back end sees it
        CBalloonHelp balloon;
        ASSERT_TRUE(balloon.Create("", "Move the mouse", POINT{200, 250}, CBalloonHelp::kCloseOnMouseMove,
                                   m_host.m_hWnd, "", 0));
        // Full opacity is awaited first, because movement counts only from then on. The check that
        // follows shows that the earlier move to (150, 160) did not close it.
        ASSERT_TRUE(PumpUntil([&] { return balloon.GetAlpha() == 255; }));
        EXPECT_NE(balloon.m_hWnd, nullptr);
        xtest::Command("xdotool mousemove 160 170");
        EXPECT_TRUE(PumpUntil([&] { return balloon.m_hWnd == nullptr; }));
    }
    // Its time.
    {
        CBalloonHelp balloon;
        // No closing flag is given, so only the 300 ms can end this balloon.
        ASSERT_TRUE(balloon.Create("", "Going soon", POINT{200, 250}, 0, m_host.m_hWnd, "", 300));
        ASSERT_TRUE(PumpUntil([&] { return Viewable(balloon.m_hWnd); }));
        EXPECT_TRUE(PumpUntil([&] { return balloon.m_hWnd == nullptr; }));
    }
    ButtonsUp();
    edit.DestroyWindow();
}

// -------------------------------------------------------------- link edit

class CRecordingEdit : public CHyperEdit {
public:
    std::vector<std::string> opened;

protected:
    // The base class is not called, so a link is recorded here and not passed on.
    void OnLinkClicked(const std::string& link) override { opened.push_back(link); }
};

TEST_F(PopupsX11, TheLinkEditOpensAClickedLinkOnly) {
    CRecordingEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, RECT{10, 10, 310, 110}, m_host.m_hWnd,
                            1, "see http://a.example/x or https://b.example/y"));
    UpdateWindow(edit.m_hWnd);
    auto charAt = [&](size_t position) {
        // The message returns the character's upper left corner packed into one value; the small
        // offsets move the point into the glyph.
        const LRESULT p = SendMessage(edit.m_hWnd, EM_POSFROMCHAR, position, 0);
        return OnScreen(edit.m_hWnd, POINT{GetXLParam(p) + 3, GetYLParam(p) + 6});
    };
    // The first link covers characters 4 to 21 and the second begins at 26. So 6 and 20 lie near
    // the two ends of the first link, and 28 is the third character of the second.
    const POINT first = charAt(6), firstEnd = charAt(20), second = charAt(28);
    // A click on a link opens it.
    ClickAt(first.x, first.y);
    ASSERT_TRUE(PumpUntil([&] { return edit.opened.size() == 1; }));
    EXPECT_EQ(edit.opened[0], "http://a.example/x");
    // A drag that selects across the link opens nothing.
    MoveTo(first.x, first.y);
    xtest::Command("xdotool mousedown 1 mousemove " + At(firstEnd.x, firstEnd.y) + " mouseup 1");
    // A selection whose start and end differ proves that the drag was really handled, so the
    // absence of an opened link is not just a matter of checking too early.
    ASSERT_TRUE(PumpUntil([&] {
        const LRESULT sel = SendMessage(edit.m_hWnd, EM_GETSEL, 0, 0);
        return GetKeyState(VK_LBUTTON) >= 0 &&
               LoWord(static_cast<uintptr_t>(sel)) != HiWord(static_cast<uintptr_t>(sel));
    }));
    // Pressed on one link, released on the other: nothing.
    MoveTo(first.x, first.y);
    xtest::Command("xdotool mousedown 1 mousemove " + At(second.x, second.y) + " mouseup 1");
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    // Below the text, where the nearest character is in a link: nothing.
    ClickAt(first.x, first.y + 60);
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    // And a last click on the second link, which is the only other one.
    ClickAt(second.x, second.y);
    ASSERT_TRUE(PumpUntil([&] { return edit.opened.size() >= 2; }));
    // This one comparison settles the three silent gestures above as well: had one of them opened
    // something, the list would hold an extra entry.
    EXPECT_EQ(edit.opened, (std::vector<std::string>{"http://a.example/x", "https://b.example/y"}));
    ButtonsUp();
    edit.DestroyWindow();
}

// ---------------------------------------------------------- hyperlink button

TEST_F(PopupsX11, TheHyperlinkButtonIsUnderlinedExactlyWhileTheMouseIsOnItsText) {
    CHyperlinkButton link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{20, 20, 300, 44}, m_host.m_hWnd, 3,
                            "Forgot your password?"));
    link.SetUnderlineOnHover(true);
    UpdateWindow(link.m_hWnd);
    const platform::gdi::CRect text = link.GetTextRect();
    ASSERT_FALSE(text.IsRectEmpty());
    const POINT on = OnScreen(link.m_hWnd, text.CenterPoint());
    // The control is 280 pixels wide and its text shorter, which leaves room for a point that is
    // in the window but off the text.
    const POINT besideText = OnScreen(link.m_hWnd, POINT{text.right + 40, text.CenterPoint().y});
    MoveTo(on.x, on.y);
    EXPECT_TRUE(PumpUntil([&] { return link.IsHovering(); }));
    MoveTo(besideText.x, besideText.y);  // still in the control
    EXPECT_TRUE(PumpUntil([&] { return !link.IsHovering(); }));
    MoveTo(on.x, on.y);
    EXPECT_TRUE(PumpUntil([&] { return link.IsHovering(); }));
    // The host ends at (420, 300). Jumping straight past it gives the control no last movement
    // beside its text, so the hover must be cleared by the pointer leaving.
    xtest::Command("xdotool mousemove 600 450");  // straight out of the window
    EXPECT_TRUE(PumpUntil([&] { return !link.IsHovering(); }));
    // A press beside the text is no click; one on it is.
    ClickAt(besideText.x, besideText.y);
    ClickAt(on.x, on.y);
    ASSERT_TRUE(PumpUntil([&] { return !m_host.notes.empty(); }));
    // The clicks arrive in order, so a single note after the second one means that the press
    // beside the text sent nothing.
    EXPECT_EQ(m_host.notes, std::vector<controltest::Note>{controltest::Command(3, STN_CLICKED)});
    // The link is the host's only child and was created with WS_TABSTOP, so a null result means
    // that it does not keep that style's effect.
    EXPECT_EQ(GetNextDlgTabItem(m_host.m_hWnd, nullptr, 0), nullptr);  // never a tab stop
    ButtonsUp();
    link.DestroyWindow();
}

// ---------------------------------------------------------- themed check box

TEST_F(PopupsX11, AThemedCheckBoxPressedLeftAndReleasedOutsideDoesNotToggle) {
    CMyCheckBox check;
    ASSERT_TRUE(check.Create(RECT{20, 20, 200, 38}, m_host.m_hWnd, 4, WS_CHILD | WS_VISIBLE));
    SetWindowText(check.m_hWnd, "Remember me");
    UpdateWindow(check.m_hWnd);
    // The box covers (120, 120) to (300, 138) on the screen, so this is ten pixels in and halfway
    // down.
    MoveTo(130, 129);
    ASSERT_TRUE(PumpUntil([&] { return check.IsHover(); }));
    // (360, 260) is outside the box but still over the host, so a click wrongly passed to the
    // parent would go to a window of the test.
    xtest::Command("xdotool mousedown 1 mousemove 360 260 mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return GetKeyState(VK_LBUTTON) >= 0 && !check.IsPressed(); }));
    EXPECT_FALSE(check.GetCheck());
    EXPECT_TRUE(m_host.notes.empty());
    // The press captured the mouse; if the capture outlived the release, later clicks would keep
    // going to the box.
    EXPECT_EQ(GetCapture(), nullptr);
    ClickAt(130, 129);
    ASSERT_TRUE(PumpUntil([&] { return check.GetCheck(); }));
    EXPECT_EQ(m_host.notes, std::vector<controltest::Note>{controltest::Command(4, BN_CLICKED)});
    ButtonsUp();
    check.DestroyWindow();
}

// ------------------------------------------------------------------ size grip

class CResizable : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The layout is asked first, because during a drag it must take the moves and the release
        // before the host handles them.
        if (layout.OnMouseMessage(message, lParam)) return 0;
        switch (message) {
            case WM_SIZE:
                layout.Resize();
                break;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                CDC* dc = BeginPaint(m_hWnd, &ps);
                RECT r;
                GetClientRect(m_hWnd, &r);
                dc->FillSolidRect(r, look::kWindowBackground);
                // Drawn after the background, which would otherwise cover the grip.
                layout.OnPaint(dc);
                EndPaint(m_hWnd, &ps);
                return 0;
            }
            case WM_SETCURSOR:
                // Returning 1 keeps the sizing cursor; elsewhere the base class picks the cursor.
                if (layout.OnSetCursor()) return 1;
                break;
            case WM_LBUTTONDOWN:
                // Presses are passed on wherever they fall; the layout itself decides whether one
                // is on the grip.
                layout.OnLButtonDown(GetXLParam(lParam), GetYLParam(lParam));
                return 0;
            default:
                break;
        }
        return CHost::WindowProc(message, wParam, lParam);
    }
    CResizeLayout layout;
};

TEST_F(PopupsX11, TheSizeGripResizesTheWindowAndItsChildrenFollow) {
    CResizable window;
    ASSERT_TRUE(CreateWindowEx(&window, 0, WS_POPUP | WS_VISIBLE, RECT{150, 150, 350, 250}, nullptr, "Resizable"));
    const HWND list = CreateControl("ListBox", WS_CHILD | WS_VISIBLE, 0, RECT{10, 10, 190, 60}, window.m_hWnd, 1);
    // Init comes after the list is created, so that the list is among the recorded children when
    // its flags are set.
    window.layout.Init(window.m_hWnd);
    window.layout.SetItemFlags(list, 6, 6, true);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(window.m_hWnd); }));
    // Five pixels inside the lower right corner at (350, 250), hence on the grip. The drag by (40,
    // 30) turns 200 by 100 into 240 by 130, and the list grows from 180 by 50 to 220 by 80.
    MoveTo(345, 245);
    xtest::Command("xdotool mousedown 1 mousemove 385 275 mouseup 1");
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(window.m_hWnd, &r);
        return r.right - r.left == 240 && r.bottom - r.top == 130 && GetCapture() == nullptr;
    }));
    RECT r;
    GetWindowRect(list, &r);
    EXPECT_EQ(r.right - r.left, 220);
    EXPECT_EQ(r.bottom - r.top, 80);
    ButtonsUp();
    window.DestroyWindow();
}

// ------------------------------------------------------------- dialog bases

class CClosable : public CCaptionDialog {
public:
    CClosable() : CCaptionDialog(Template()) {}
    // Static, because its result is needed by the base constructor, before the CClosable part of
    // the object exists.
    static DialogTemplate Template() {
        DialogTemplate t;
        t.cx = 200;
        t.cy = 60;
        t.style = WS_POPUP | WS_VISIBLE;
        t.items.push_back(DialogItem{"Button", "OK", IDOK, 143, 40, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0});
        return t;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The close is counted and swallowed, so the dialog stays open and a second close request
        // would be counted too.
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return CCaptionDialog::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
};

TEST_F(PopupsX11, TheCaptionCloseButtonClosesOnceOnlyWhenReleasedOnIt) {
    CClosable dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    dialog.SetCaptionText("Send contacts");
    dialog.ShowCloseButton(true);
    // The close button's rectangle is awaited as well, since the points below are computed from it
    // and an empty one would give a useless centre.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(dialog.m_hWnd) && !dialog.GetCloseRect().IsRectEmpty(); }));
    const POINT close = OnScreen(dialog.m_hWnd, dialog.GetCloseRect().CenterPoint());
    const POINT body = OnScreen(dialog.m_hWnd, POINT{20, 80});
    MoveTo(close.x, close.y);
    xtest::Command("xdotool mousedown 1 mousemove " + At(body.x, body.y) + " mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return GetKeyState(VK_LBUTTON) >= 0 && !dialog.IsClosePressed(); }));
    EXPECT_EQ(dialog.closes, 0);
    ClickAt(close.x, close.y);
    ASSERT_TRUE(PumpUntil([&] { return dialog.closes > 0 && GetKeyState(VK_LBUTTON) >= 0; }));
    EXPECT_EQ(dialog.closes, 1);
    ButtonsUp();
    dialog.DestroyWindow();
}

class CTicker : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // With no tick set, timer messages go to the base class. The timer's id is not looked at,
        // so one callback serves them all.
        if (message == WM_TIMER && tick) {
            tick();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::function<void()> tick;
};

class CAbortListener : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 9) ++aborts;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int aborts = 0;
};

TEST_F(PopupsX11, BusyAbortNotifiesOnceAndEscapeDoesNothing) {
    CAbortListener listener;
    ASSERT_TRUE(listener.Create());
    CBusyDlg busy(m_host.m_hWnd);
    busy.SetAbortNotify(listener.m_hWnd, WM_APP + 9);
    CTicker ticker;
    ASSERT_TRUE(ticker.Create());
    int step = 0;
    // Run does not return until the dialog ends, so the steps are driven by a timer from inside
    // its message loop. The callback uses the test's locals by reference, and the ticker is
    // destroyed before they go.
    ticker.tick = [&] {
        // Looked up on each tick, because the dialog has no window until Run has made one.
        const HWND abort = busy.m_hWnd != nullptr ? busy.GetDlgItem(CBusyDlg::kAbortId) : nullptr;
        if (step == 0 && abort != nullptr && Viewable(busy.m_hWnd)) {
            RECT r;
            GetWindowRect(abort, &r);
            // The second click and both keys follow the first click at once. They must neither
            // send another notice nor end the dialog.
            xtest::Command("xdotool mousemove " + At((r.left + r.right) / 2, (r.top + r.bottom) / 2) +
                           " click 1 click 1 key Escape key Return");
            step = 1;
        } else if (step == 1 && listener.aborts > 0 && GetKeyState(VK_LBUTTON) >= 0) {
            step = 2;  // a few more ticks for the keys to arrive
        } else if (step >= 2 && ++step == 12) {
            busy.Finish(6);
        }
    };
    ticker.SetTimer(1, 50);
    // 6 is the value handed to Finish, which shows that no key ended the dialog with a result of
    // its own.
    EXPECT_EQ(busy.Run("Checking your connection..."), 6);
    EXPECT_EQ(listener.aborts, 1);
    ticker.DestroyWindow();
    listener.DestroyWindow();
}

}  // namespace

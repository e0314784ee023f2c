// Dialogs and menus on the real X11 back end under a private Xvfb, driven
// by xdotool and xclip: the keyboard walks and ends a dialog, text crosses
// the clipboard both ways (but never out of a password edit), and menus
// open from their keys and the mouse and send their commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/Menu.h"
#include "tests/platform/win/X11TestSupport.h"

// This file's names, apart from those of the files compiled in its batch.
namespace dialog_x11_test {

namespace {

using namespace platform::win;
using xtest::Command;
using xtest::XServer;

constexpr DWORD kTab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

DialogTemplate KeysTemplate() {
    DialogTemplate t;
    t.caption = "Talmo keys";
    t.cx = 200;
    t.cy = 100;
    t.style |= DS_CENTER;
    t.items = {
        {"Edit", "", 1001, 7, 7, 186, 14, kTab | WS_BORDER},
        {"Edit", "", 1002, 7, 25, 186, 14, kTab | WS_BORDER | ES_PASSWORD},
        {"Button", "Remember me", 1003, 7, 43, 100, 12, kTab | BS_AUTOCHECKBOX},
        {"Button", "OK", IDOK, 89, 79, 50, 14, kTab | BS_DEFPUSHBUTTON},
        {"Button", "Cancel", IDCANCEL, 143, 79, 50, 14, kTab | BS_PUSHBUTTON},
    };
    return t;
}

// Runs the steps in the dialog's own loop: each an action and the state to
// wait for before the next one (checked on a timer; the test fails after a
// generous time).
class CDriven : public CDialog {
public:
    struct Step {
        std::function<void(CDriven&)> action;
        std::function<bool(CDriven&)> until;
    };
    CDriven(DialogTemplate t, std::vector<Step> steps) : CDialog(std::move(t)), m_steps(std::move(steps)) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        SetTimer(1, 20);
        return 1;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_TIMER || wParam != 1) return CDialog::WindowProc(message, wParam, lParam);
        if (std::chrono::steady_clock::now() > m_deadline) {
            ADD_FAILURE() << "step " << m_next << " did not come to pass (focus on " << Focus() << ")";
            EndDialog(-2);
            return 0;
        }
        if (m_next > 0 && m_steps[m_next - 1].until && !m_steps[m_next - 1].until(*this)) return 0;
        if (m_next < m_steps.size()) m_steps[m_next++].action(*this);
        return 0;
    }
    int Focus() const { return GetDlgCtrlID(GetFocus()); }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::chrono::steady_clock::time_point m_deadline;
};

class DialogsOnX11 : public xtest::BackEndSuite {
protected:
};

CDriven::Step Keys(const std::string& keys, std::function<bool(CDriven&)> until) {
    return {[keys](CDriven&) { Command("xdotool key --delay 30 " + keys); }, std::move(until)};
}
std::function<bool(CDriven&)> FocusOn(int id) {
    return [id](CDriven& d) { return d.Focus() == id; };
}

TEST_F(DialogsOnX11, TabShiftTabEnterAndEscape) {
    // Tab and Shift+Tab walk the controls; Enter presses the default button.
    CDriven walk(KeysTemplate(), {Keys("Tab", FocusOn(1002)), Keys("Tab", FocusOn(1003)), Keys("Tab", FocusOn(IDOK)),
                                  Keys("Tab", FocusOn(IDCANCEL)), Keys("Tab", FocusOn(1001)),
                                  Keys("shift+Tab", FocusOn(IDCANCEL)), Keys("shift+Tab", FocusOn(IDOK)),
                                  Keys("shift+Tab shift+Tab shift+Tab", FocusOn(1001)), Keys("Return", nullptr)});
    EXPECT_EQ(walk.DoModal(), IDOK);
    // Space toggles the check box; Escape cancels wherever the focus is.
    CDriven cancel(KeysTemplate(),
                   {Keys("Tab Tab", FocusOn(1003)),
                    Keys("space", [](CDriven& d) { return IsDlgButtonChecked(d.m_hWnd, 1003) == BST_CHECKED; }),
                    Keys("Escape", nullptr)});
    EXPECT_EQ(cancel.DoModal(), IDCANCEL);
}

TEST_F(DialogsOnX11, TextCrossesTheClipboardButNeverOutOfAPassword) {
    const std::string pasted = "Grüße aus Xvfb — 你好";
    char pattern[] = "/tmp/talmo-paste-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, pasted.data(), pasted.size()), static_cast<ssize_t>(pasted.size()));
    close(fd);
    Command(std::string("xclip -selection clipboard -i ") + pattern + " >/dev/null 2>&1 </dev/null &");
    std::string copied;
    CDriven dialog(
        KeysTemplate(),
        {// Paste what another program offers.
         {[&](CDriven&) {
              // xclip has taken the clipboard once our own read gives its text.
              std::string text;
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while ((!GetClipboardText(&text) || text != pasted) && std::chrono::steady_clock::now() < until)
                  text.clear();
              Command("xdotool key ctrl+v");
          },
          [&](CDriven& d) { return GetDlgItemText(d.m_hWnd, 1001) == pasted; }},
         // Copy it back out with a new word in front.
         Keys("Home H i space ctrl+a ctrl+c", nullptr),
         {[&](CDriven&) {}, [&](CDriven&) { return Command("xclip -selection clipboard -o") == "Hi " + pasted; }},
         // A password edit copies nothing: the clipboard keeps its text.
         // Keys go to the window focused when they arrive: the focus moves first.
         Keys("Tab", FocusOn(1002)),
         Keys("s e c r e t", [](CDriven& d) { return GetDlgItemText(d.m_hWnd, 1002) == "secret"; }),
         Keys("ctrl+a ctrl+c ctrl+x", nullptr),
         {[&](CDriven& d) {
              copied = Command("xclip -selection clipboard -o");
              d.EndDialog(IDOK);
          },
          nullptr}});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(copied, "Hi " + pasted);
    std::remove(pattern);
}

// A modeless dialog with a menu bar and accelerators, pumped as the
// program's main loop does.
class CFrame : public CDialog {
public:
    CFrame() : CDialog(Frame()) {}
    static DialogTemplate Frame() {
        DialogTemplate t;
        t.caption = "Talmo menus";
        t.cx = 200;
        t.cy = 120;
        t.style |= DS_CENTER | WS_VISIBLE;
        t.items = {{"Edit", "", 1001, 7, 30, 186, 14, kTab}};
        return t;
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        m_commands.push_back(static_cast<int>(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CONTEXTMENU && m_context != nullptr) {
            TrackPopupMenu(m_context, TPM_LEFTBUTTON, GetXLParam(lParam), GetYLParam(lParam), 0, m_hWnd);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    HMENU m_context = nullptr;
    std::vector<int> m_commands;
};

bool Pump(HACCEL accel, HWND frame, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const UINT_PTR timer = SetTimer(nullptr, 0, 20);
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessage(&msg, nullptr, 0, 0) <= 0) break;
        if (TranslateAccelerator(frame, accel, &msg)) continue;
        if (!CDialog::IsModelessMessage(&msg)) DispatchMessage(&msg);
    }
    KillTimer(nullptr, timer);
    return done();
}

TEST_F(DialogsOnX11, MenusOpenFromTheirKeysAndTheMouse) {
    enum : UINT { kOpen = 300, kQuit, kAbout };
    CFrame frame;
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, kOpen, "&Open...\tCtrl+O");
    AppendMenu(file, MF_STRING, kQuit, "&Quit");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    HMENU help = CreatePopupMenu();
    AppendMenu(help, MF_STRING, kAbout, "&About");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', static_cast<uint16_t>(kOpen)}};
    HACCEL accel = CreateAcceleratorTable(keys, 1);
    ASSERT_TRUE(frame.CreateModeless());
    ASSERT_TRUE(SetMenu(frame.m_hWnd, bar));
    const auto has = [&](WPARAM command) {
        return std::find(frame.m_commands.begin(), frame.m_commands.end(), static_cast<int>(command)) !=
               frame.m_commands.end();
    };
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return GetFocus() == frame.GetDlgItem(1001); }));
    // Alt+F opens File; its mnemonic chooses Quit.
    Command("xdotool key --delay 30 alt+f q");
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return has(MakeWParam(kQuit, 0)); }));
    // F10 opens the first menu; Right moves to Help; Enter chooses About.
    Command("xdotool key --delay 30 F10 Right Return");
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return has(MakeWParam(kAbout, 0)); }));
    // The accelerator sends its command (code 1) without a menu.
    Command("xdotool key ctrl+o");
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return has(MakeWParam(kOpen, 1)); }));
    // The mouse: a click on the bar opens File (its loop runs inside that
    // click's message), a click on Open, once the menu is on the screen,
    // chooses it.
    RECT r;
    GetWindowRect(frame.m_hWnd, &r);
    const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    Command("sh -c 'xdotool mousemove " + at(r.left + 20, r.top + 12) +
            " click 1; xdotool search --sync --onlyvisible --name talmo-menu; xdotool mousemove " +
            at(r.left + 30, r.top + 26 + 18) + " click 1' >/dev/null 2>&1 &");
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return has(MakeWParam(kOpen, 0)); }));
    // A right click asks for the context menu, which opens at the pointer.
    frame.m_context = CreatePopupMenu();
    AppendMenu(frame.m_context, MF_STRING, kQuit + 100, "&Call");
    AppendMenu(frame.m_context, MF_STRING, kAbout + 100, "&Send SMS");
    Command("sh -c 'xdotool mousemove " + at(r.left + 100, r.top + 100) +
            " click 3; xdotool search --sync --onlyvisible --name talmo-menu; xdotool mousemove " +
            at(r.left + 130, r.top + 100 + 5 + 26 + 13) + " click 1' >/dev/null 2>&1 &");
    ASSERT_TRUE(Pump(accel, frame.m_hWnd, [&] { return has(MakeWParam(kAbout + 100, 0)); }));
    std::vector<int> menuCommands;
    for (int c : frame.m_commands)
        if (CommandId(static_cast<WPARAM>(c)) >= static_cast<int>(kOpen) &&
            CommandId(static_cast<WPARAM>(c)) <= static_cast<int>(kAbout))
            menuCommands.push_back(c);
    const auto command = [](UINT id, UINT code) { return static_cast<int>(MakeWParam(id, code)); };
    EXPECT_EQ(menuCommands,
              (std::vector<int>{command(kQuit, 0), command(kAbout, 0), command(kOpen, 1), command(kOpen, 0)}));
    DestroyAcceleratorTable(accel);
    frame.DestroyWindow();
    DestroyMenu(bar);
    DestroyMenu(frame.m_context);
}

}  // namespace

namespace {

// Two modeless dialogs: the keyboard moved to the other by another program
// (as a window manager does) takes the focus there, and the first dialog's
// control gives it up; typed text goes where the keyboard is.
TEST_F(DialogsOnX11, FocusFollowsTheKeyboardBetweenWindows) {
    DialogTemplate one = KeysTemplate();
    one.x = 10;
    one.y = 10;
    one.style = (one.style & ~DS_CENTER) | WS_VISIBLE;
    DialogTemplate two = one;
    two.x = 220;
    two.caption = "Talmo second";
    CDialog first(one);
    CDialog second(two);
    ASSERT_TRUE(first.CreateModeless());
    ASSERT_TRUE(second.CreateModeless());
    SetFocus(first.GetDlgItem(1001));
    const auto pump = [](const std::function<bool()>& done, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const UINT_PTR timer = SetTimer(nullptr, 0, 20);
        MSG msg;
        while (!done() && std::chrono::steady_clock::now() < deadline && GetMessage(&msg, nullptr, 0, 0) > 0)
            if (!CDialog::IsModelessMessage(&msg)) DispatchMessage(&msg);
        KillTimer(nullptr, timer);
        return done();
    };
    // Moves the keyboard to the dialog's window until its control has the
    // focus: asked again when the program has not seen it move (once, under
    // load, a request went unheeded and the focus never came).
    const auto moveKeyboardTo = [&](CDialog& dialog) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Command("xdotool windowfocus --sync " + std::to_string(s_backEnd->GetXWindow(dialog.m_hWnd)));
            if (pump([&] { return GetFocus() == dialog.GetDlgItem(1001); }, 3)) return true;
        }
        return false;
    };
    Command("xdotool key --delay 30 a b");
    ASSERT_TRUE(pump([&] { return GetDlgItemText(first.m_hWnd, 1001) == "ab"; }));
    ASSERT_TRUE(moveKeyboardTo(second));
    Command("xdotool key --delay 30 c d");
    ASSERT_TRUE(pump([&] { return GetDlgItemText(second.m_hWnd, 1001) == "cd"; }));
    EXPECT_EQ(GetDlgItemText(first.m_hWnd, 1001), "ab");
    // Back to the first: its control takes the focus again.
    ASSERT_TRUE(moveKeyboardTo(first));
    Command("xdotool key e");
    ASSERT_TRUE(pump([&] { return GetDlgItemText(first.m_hWnd, 1001) == "abe"; }));
    first.DestroyWindow();
    second.DestroyWindow();
}

}  // namespace

}  // namespace dialog_x11_test

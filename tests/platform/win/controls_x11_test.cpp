// Standard controls on the X11 back end under the tests' own Xvfb, driven
// with xdotool and xclip: what the back end's input does to them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "platform/win/controls/ComboBox.h"
#include "platform/win/controls/Control.h"
#include "tests/platform/win/ControlTestSupport.h"
#include "tests/platform/win/X11TestSupport.h"

namespace {

using xtest::OfferClipboard;
using xtest::PumpUntil;

using namespace controltest;
using xtest::XServer;

class CPaintedHost : public CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        return CHost::WindowProc(message, wParam, lParam);
    }
    int paints = 0;
};

bool Heard(const CHost& host, const Note& note) {
    for (const Note& n : host.notes)
        if (n == note) return true;
    return false;
}

class ControlsX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        ASSERT_TRUE(
            CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 420, 300}, nullptr, "Talmo controls"));
        ASSERT_TRUE(PumpUntil([&] { return m_host.paints > 0; }));
        const std::string id = std::to_string(s_backEnd->GetXWindow(m_host.m_hWnd));
        ASSERT_TRUE(
            PumpUntil([&] { return xtest::Command("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
    }
    void TearDown() override { m_host.DestroyWindow(); }

    HWND Add(const std::string& className, DWORD style, const RECT& rect, int id, const std::string& text = {}) {
        HWND hwnd = CreateControl(className, WS_CHILD | WS_VISIBLE | style, 0, rect, m_host.m_hWnd, id, text);
        EXPECT_NE(hwnd, nullptr);
        UpdateWindow(hwnd);
        return hwnd;
    }

    CPaintedHost m_host;
};

TEST_F(ControlsX11, ButtonClicksOnReleaseInsideOnly) {
    Add("Button", BS_PUSHBUTTON, RECT{20, 20, 120, 44}, 1, "Call");
    Add("Button", BS_PUSHBUTTON, RECT{140, 20, 240, 44}, 2, "Hang up");
    // Pressed on "Call", released outside it: nothing; then a click on "Hang up".
    xtest::Command("xdotool mousemove 150 130 mousedown 1 mousemove 200 250 mouseup 1");
    xtest::Command("xdotool mousemove 280 130 click 1");
    ASSERT_TRUE(PumpUntil([&] { return Heard(m_host, Command(2, BN_CLICKED)); }));
    EXPECT_FALSE(Heard(m_host, Command(1, BN_CLICKED)));
    xtest::Command("xdotool mousemove 150 130 click 1");
    ASSERT_TRUE(PumpUntil([&] { return Heard(m_host, Command(1, BN_CLICKED)); }));
}

TEST_F(ControlsX11, TrackbarThumbFollowsADrag) {
    HWND bar = Add("msctls_trackbar32", 0, RECT{20, 60, 240, 90}, 3);
    RECT thumb;
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    const int x = 100 + 20 + (thumb.left + thumb.right) / 2;
    const int y = 100 + 60 + (thumb.top + thumb.bottom) / 2;
    xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove " +
                   std::to_string(x + 50) + " " + std::to_string(y) + " mousemove 400 " + std::to_string(y) +
                   " mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return Heard(m_host, Note{WM_HSCROLL, 3, TB_ENDTRACK, 0}); }));
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(Heard(m_host, Note{WM_HSCROLL, 3, TB_THUMBPOSITION, 100}));
    size_t tracks = 0;
    for (const Note& n : m_host.notes) tracks += n.code == TB_THUMBTRACK ? 1 : 0;
    EXPECT_GE(tracks, 1u);
}

TEST_F(ControlsX11, EditTypesCopiesAndPastesButPasswordsNeverCopy) {
    HWND edit = Add("Edit", 0, RECT{20, 100, 300, 124}, 4);
    HWND password = Add("Edit", ES_PASSWORD, RECT{20, 140, 300, 164}, 5);
    xtest::Command("xdotool mousemove 150 212 click 1");
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    xtest::Command("xdotool type --delay 20 'alice@example'");
    xtest::Command("xdotool key BackSpace");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(edit) == "alice@exampl"; })) << TextOf(edit);
    xtest::Command("xdotool key ctrl+a ctrl+c");
    ASSERT_TRUE(PumpUntil([&] { return xtest::Command("xclip -o -selection clipboard") == "alice@exampl"; }));
    // Paste what another program put on the clipboard.
    OfferClipboard("from xclip");
    xtest::Command("xdotool mousemove 150 252 click 1");
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == password; }));
    xtest::Command("xdotool key ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return TextOf(password) == "from xclip"; })) << TextOf(password);
    OfferClipboard("unchanged");
    xtest::Command("xdotool key ctrl+a ctrl+c ctrl+x");
    // The edit handled the keys once its selection covers the whole text.
    ASSERT_TRUE(PumpUntil([&] {
        DWORD start = 0, end = 0;
        SendMessage(password, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return end == 10;
    }));
    xtest::Command("xdotool mousemove 150 212 click 1");
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit; }));
    // The button's release too, so that no input is left for later tests.
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    EXPECT_EQ(xtest::Command("xclip -o -selection clipboard"), "unchanged");
    EXPECT_EQ(TextOf(password), "from xclip");
    SetClipboardText("done");  // xclip ends when it loses the clipboard
    SetFocus(nullptr);
}

TEST_F(ControlsX11, ComboListDropsAsAPopUpAndTakesAClick) {
    HWND combo = Add("ComboBox", CBS_DROPDOWNLIST, RECT{20, 20, 220, 160}, 6);
    for (const char* c : {"Germany", "Austria", "Switzerland"}) SendText(combo, CB_ADDSTRING, 0, c);
    xtest::Command("xdotool mousemove 200 132 click 1");
    ASSERT_TRUE(PumpUntil([&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; }));
    // The list lies below the field on the screen, over whatever is there.
    const HWND list = dynamic_cast<CComboBox*>(GetWindowObject(combo))->GetListHwnd();
    const std::string id = std::to_string(s_backEnd->GetXWindow(list));
    ASSERT_TRUE(
        PumpUntil([&] { return xtest::Command("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
    const std::string info = xtest::Command("xwininfo -id " + id);
    EXPECT_NE(info.find("Absolute upper-left Y:  146"), std::string::npos) << info;
    // The third row: 1 + 2 * 22 + 10 below the list's top.
    xtest::Command("xdotool mousemove 200 201 click 1");
    ASSERT_TRUE(PumpUntil([&] { return Heard(m_host, Command(6, CBN_CLOSEUP)); }));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Heard(m_host, Command(6, CBN_SELENDOK)));
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    SetFocus(nullptr);
}

}  // namespace

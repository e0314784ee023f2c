// The skinned controls on the X11 back end under the tests' own Xvfb,
// driven with xdotool and xclip.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/SpareKeys.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/CustomCtrl.h"
#include "ui/controls/QualityCtrl.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/SkinEdit.h"
#include "ui/controls/SkinHyperlink.h"
#include "ui/shell/Helpers.h"

namespace {

using xtest::OfferClipboard;
using xtest::PumpUntil;
using xtest::SpareKeys;

using namespace skinnedtest;
using xtest::XServer;

int Count(const controltest::CHost& host, const controltest::Note& note) {
    int n = 0;
    for (const controltest::Note& heard : host.notes) n += heard == note ? 1 : 0;
    return n;
}

class CPaintedHost : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        if (message == ui::controls::CSkinHyperlink::kLinkClickedMessage)
            linkClicks.push_back(static_cast<int>(wParam));
        return CHost::WindowProc(message, wParam, lParam);
    }
    int paints = 0;
    std::vector<int> linkClicks;
};

// The host lies at (100, 100) on the screen, 320 x 200.
class SkinnedX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        ASSERT_TRUE(
            CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 420, 300}, nullptr, "Talmo skinned"));
        ASSERT_TRUE(PumpUntil([&] { return m_host.paints > 0; }));
        const std::string id = std::to_string(s_backEnd->GetXWindow(m_host.m_hWnd));
        ASSERT_TRUE(
            PumpUntil([&] { return xtest::Command("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
    }
    void TearDown() override {
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0 && GetKeyState(VK_RBUTTON) >= 0; });
        SetFocus(nullptr);
        m_host.DestroyWindow();
    }
    static void Move(int x, int y) {
        xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    // Moves the pointer onto a bare corner of the host first and waits until
    // no control holds the mouse any more (a captured pointer's clicks go to
    // the capture), then to the point; waits until the back end has seen it
    // there, clicks.
    static void ClickAt(int x, int y, int button = 1) {
        Move(105, 105);
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            GetCursorPos(&at);
            return at.x == 105 && at.y == 105 && GetCapture() == nullptr;
        }));
        Move(x, y);
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            GetCursorPos(&at);
            return at.x == x && at.y == y;
        }));
        xtest::Command("xdotool click " + std::to_string(button));
    }

    CPaintedHost m_host;
};

TEST_F(SkinnedX11, TwoQuickClicksOnAnImageButtonAreTwoClicks) {
    ui::controls::CSkinButton2 button;
    ASSERT_TRUE(button.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 116, 52}, m_host.m_hWnd, 7, "Call"));
    HBITMAP picture = ButtonPicture(96, 32, look::kOnlineUnderText);
    ui::controls::CGdiImage image(picture);
    button.SetImages(&image, nullptr, nullptr, kMagenta);
    platform::gdi::DeleteObject(picture);
    UpdateWindow(button.m_hWnd);
    xtest::Command("xdotool mousemove 150 135 click --repeat 2 --delay 60 1");
    ASSERT_TRUE(PumpUntil([&] { return Count(m_host, controltest::Command(7, BN_CLICKED)) == 2; }))
        << Count(m_host, controltest::Command(7, BN_CLICKED));
    button.DestroyWindow();
}

TEST_F(SkinnedX11, AnEditTakesTypedAndPastedTextOfAnyScriptAndAReadOnlyOneRefusesIt) {
    const std::vector<KeySym> keys = {XK_udiaeresis,  XK_ssharp,      XK_Greek_OMEGA,        XK_Greek_mu,
                                      XK_Greek_gamma, XK_Greek_alpha, XK_Greek_epsilonaccent};
    const SpareKeys spare(keys);
    ASSERT_TRUE(spare.Ready(keys.size()));
    ui::controls::CSkinEdit typed, pasted, readOnly;
    ASSERT_TRUE(typed.Create(WS_CHILD, RECT{20, 20, 300, 44}, m_host.m_hWnd, 1));
    ASSERT_TRUE(pasted.Create(WS_CHILD, RECT{20, 60, 300, 84}, m_host.m_hWnd, 2));
    ASSERT_TRUE(readOnly.Create(WS_CHILD, RECT{20, 100, 300, 124}, m_host.m_hWnd, 3, "+31 20 555 0100"));
    readOnly.SetEditable(false);
    for (auto* e : {&typed, &pasted, &readOnly}) UpdateWindow(e->m_hWnd);
    const std::string text = "Grüße Ωμέγα";

    ClickAt(150, 132);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == typed.m_hWnd; }));
    xtest::Command("xdotool type --delay 20 '" + text + "'");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(typed.m_hWnd) == text; }))
        << controltest::TextOf(typed.m_hWnd);

    OfferClipboard(text);
    ClickAt(150, 172);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == pasted.m_hWnd; }));
    xtest::Command("xdotool key ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(pasted.m_hWnd) == text; }))
        << controltest::TextOf(pasted.m_hWnd);

    // The read-only edit: focus and a mouse selection, but no typing, paste
    // or right click.
    xtest::Command("xdotool mousemove 124 212 mousedown 1 mousemove 300 212 mouseup 1");
    ASSERT_TRUE(PumpUntil([&] {
        DWORD start = 0, end = 0;
        SendMessage(readOnly.m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return GetFocus() == readOnly.m_hWnd && start < end;
    }));
    xtest::Command("xdotool type --delay 20 'xyz'");
    xtest::Command("xdotool key ctrl+v");
    ClickAt(200, 212, 3);
    ClickAt(150, 132);  // and back to the first, which takes a key
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == typed.m_hWnd; }))
        << GetFocus() << " typed " << typed.m_hWnd << " read-only " << readOnly.m_hWnd;
    xtest::Command("xdotool key End type '!'");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(typed.m_hWnd) == text + "!"; }));
    EXPECT_EQ(controltest::TextOf(readOnly.m_hWnd), "+31 20 555 0100");
    SetClipboardText("done");  // xclip ends when it loses the clipboard
    for (auto* e : {&typed, &pasted, &readOnly}) e->DestroyWindow();
}

TEST_F(SkinnedX11, RestingOnTheIndicatorOpensItsHintAClickElsewhereClosesIt) {
    ui::shell::SetResourceString(738, "Your internet connection is fair.");
    ui::shell::SetResourceString(741, "<a href=%s/qualitycontrol/?quality=%d>More info...</a>");
    ui::controls::CCustomStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 178, 320, 200}, m_host.m_hWnd, 2));
    int parts[2] = {28, -1};
    SendMessage(bar.m_hWnd, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    bar.RepositionQualityCtrl();
    bar.GetQualityCtrl()->SetQuality(3);
    UpdateWindow(bar.m_hWnd);
    RECT place;
    GetWindowRect(bar.GetQualityCtrl()->m_hWnd, &place);
    Move(place.left + 8, place.top + 6);
    ASSERT_TRUE(PumpUntil([&] {
        const auto* popup = bar.GetQualityCtrl()->GetPopup();
        return popup != nullptr && popup->IsVisible();
    }));
    EXPECT_EQ(bar.GetQualityCtrl()->GetPopup()->GetText().rfind("Your internet connection is fair.\r\n", 0), 0u);
    ClickAt(300, 120);
    ASSERT_TRUE(PumpUntil([&] { return !bar.GetQualityCtrl()->GetPopup()->IsVisible(); }));
    ASSERT_TRUE(PumpUntil([] { return ui::controls::CFaderWnd::LiveCount() == 0; }));  // the fade ends
    bar.DestroyWindow();
}

TEST_F(SkinnedX11, AHyperlinkClickHandsItsAddressToTheDesktopOrTellsTheParent) {
    LinkOpenerStub stub;
    ui::controls::CSkinHyperlink opens, tells;
    ASSERT_TRUE(opens.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 200, 38}, m_host.m_hWnd, 11, "Rates"));
    ASSERT_TRUE(tells.Create(WS_CHILD | WS_VISIBLE, RECT{20, 60, 200, 78}, m_host.m_hWnd, 12, "Buy credit"));
    opens.SetURL("https://www.example.net/rates?from=talmo&x=1 2");
    tells.SetURL("https://www.example.net/buy");
    tells.SetNotifyParent(true);
    UpdateWindow(opens.m_hWnd);
    UpdateWindow(tells.m_hWnd);

    ClickAt(140, 168);
    ASSERT_TRUE(PumpUntil([&] { return !m_host.linkClicks.empty(); }));
    EXPECT_EQ(m_host.linkClicks, std::vector<int>{12});
    EXPECT_TRUE(tells.IsVisited());
    EXPECT_FALSE(stub.Opened());

    ClickAt(130, 128);
    ASSERT_TRUE(PumpUntil([&] { return opens.IsVisited(); }));
    EXPECT_EQ(stub.WaitForOpened(), "https://www.example.net/rates?from=talmo&x=1 2\n");
    // The button's release too, before its window goes.
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; }));
    opens.DestroyWindow();
    tells.DestroyWindow();
}

}  // namespace

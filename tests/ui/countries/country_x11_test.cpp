// The number entry and its country popup on the X11 back end under the
// tests' own Xvfb, driven with xdotool.
#include <gtest/gtest.h>

#include <string>

#include "countries/PhoneNumbers.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/ControlTestSupport.h"
#include "tests/platform/win/X11TestSupport.h"
#include "ui/countries/CountryCombo.h"

namespace {

using namespace platform::win;
using namespace ui::countries;
using xtest::PumpUntil;

// The host collects notes for as long as it lives and nothing here clears them, so a count covers
// everything since the test began.
int Count(const controltest::CHost& host, const controltest::Note& note) {
    int n = 0;
    for (const controltest::Note& heard : host.notes) n += heard == note ? 1 : 0;
    return n;
}

// The host lies at (100, 100) on the screen, 320 x 260.
class CountryX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        // Leaves before any window is created when the back end is not ready.
        if (!Ready()) return;
        ASSERT_TRUE(
            CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 420, 360}, nullptr, "Talmo countries"));
        // An X server maps windows asynchronously, so a click sent before the host is viewable
        // could miss it.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(m_host.m_hWnd); }));
    }
    void TearDown() override {
        // xdotool's release may still be on its way. Waiting until the left button is up keeps it
        // from reaching the next test's window; GetKeyState is negative while a key is down.
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        m_host.DestroyWindow();
    }
    static void Move(int x, int y) {
        xtest::Command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
        // xdotool is a separate program and its motion arrives later as an event. Waiting for the
        // exact position ensures that a following click lands there.
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            GetCursorPos(&at);
            return at.x == x && at.y == y;
        }));
    }
    // Presses and releases on the middle of a window (screen coordinates).
    static void ClickOn(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        // (105, 105) is a bare corner of the host, as the controls begin at (120, 120). Going
        // there first makes the next step a real movement onto the target.
        Move(105, 105);
        // While a window holds the capture it receives the mouse input, so a click sent now would
        // go to it and not to `hwnd`.
        ASSERT_TRUE(PumpUntil([] { return GetCapture() == nullptr; }));
        // A button at 20, 20, 51, 36 in the host covers 120 to 151 by 120 to 136 on the screen, so
        // the click goes to (135, 128).
        Move((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        xtest::Command("xdotool click 1");
    }
    // Opens the flag button's popup with a click.
    static void OpenPopup(CCountryBtn& button) {
        ClickOn(button.m_hWnd);
        ASSERT_TRUE(PumpUntil(
            [&] { return IsWindowVisible(button.GetListBox()->m_hWnd) && Viewable(button.GetListBox()->m_hWnd); }));
        // Visible is not enough: keys sent before the list has the focus would go to another
        // window.
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == button.GetListBox()->m_hWnd; }));
    }

    controltest::CHost m_host;
};

TEST_F(CountryX11, TypingAnInternationalNumberShowsItsCountryAndDeletingGoesBack) {
    CCountryCombo entry;
    ASSERT_TRUE(entry.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 260, 44}, m_host.m_hWnd, 7));
    entry.SetCountry(276);
    // SetCountry has written "+49" into the edit; it is emptied so that the typed text starts from
    // nothing.
    SendMessage(entry.GetEdit()->m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    UpdateWindow(entry.m_hWnd);
    ClickOn(entry.GetEdit()->m_hWnd);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == entry.GetEdit()->m_hWnd; }));

    xtest::Command("xdotool type --delay 30 '+1'");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(entry.GetEdit()->m_hWnd) == "+1"; }));
    EXPECT_EQ(entry.GetButton()->GetCountry(), 276);
    xtest::Command("xdotool type --delay 30 '416'");
    // The keys arrive one by one, so the flag is checked only once the whole text is there. An
    // earlier look could still see the 276 that belongs to "+1".
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(entry.GetEdit()->m_hWnd) == "+1416"; }));
    EXPECT_EQ(entry.GetButton()->GetCountry(), 124);
    xtest::Command("xdotool key --delay 30 BackSpace BackSpace BackSpace");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(entry.GetEdit()->m_hWnd) == "+1"; }));
    EXPECT_EQ(entry.GetButton()->GetCountry(), 276);
    EXPECT_EQ(entry.GetCountry(), 276);
    entry.DestroyWindow();
}

TEST_F(CountryX11, PickingGuernseyWritesPlus44AndShowsTheUnitedKingdom) {
    CCountryCombo entry;
    ASSERT_TRUE(entry.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 260, 44}, m_host.m_hWnd, 7));
    entry.SetCountry(528);
    UpdateWindow(entry.m_hWnd);
    OpenPopup(*entry.GetButton());
    CCountryListBox* list = entry.GetCountryList();
    EXPECT_EQ(list->GetSelectedCountry(), 528);  // the popup opens on the country shown

    // Scroll Guernsey into view, then point at it and click.
    const int index = list->SelectCountry(831);
    // ClickOn would press the middle of the whole list, so the row is located by hand.
    // LB_GETITEMRECT answers in client coordinates, while xdotool wants screen coordinates.
    ASSERT_GE(index, 0);
    RECT item;
    ASSERT_NE(SendMessage(list->m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)),
              -1);
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(list->m_hWnd, &at);
    Move(at.x, at.y);
    xtest::Command("xdotool click 1");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(entry.GetEdit()->m_hWnd) == "+44"; }));
    EXPECT_FALSE(IsWindowVisible(list->m_hWnd));
    EXPECT_EQ(entry.GetCountry(), 831);
    EXPECT_EQ(entry.GetButton()->GetCountry(), 826);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == entry.GetEdit()->m_hWnd; }));

    // Typing goes on behind "+44" because the pick left the caret at the end. The 0 after the code
    // is typed on purpose, so GetNumber is tried on a number written with it.
    xtest::Command("xdotool type --delay 30 ' 020 7946 0000'");
    ASSERT_TRUE(PumpUntil([&] { return controltest::TextOf(entry.GetEdit()->m_hWnd) == "+44 020 7946 0000"; }));
    std::string expected = "+44 020 7946 0000";
    ASSERT_TRUE(NormalizePhoneNumber(expected, 826, true));
    EXPECT_EQ(entry.GetNumber(), "+" + expected);
    entry.DestroyWindow();
}

TEST_F(CountryX11, ADroppedListTakesEnterOnceAndEscapeSilently) {
    CCountryBtn button;
    ASSERT_TRUE(button.Create(WS_CHILD | WS_VISIBLE, RECT{20, 20, 51, 36}, m_host.m_hWnd, 1002));
    button.SetCountry(756);
    UpdateWindow(button.m_hWnd);
    const controltest::Note chosen = controltest::Command(1002, kChosenNotification);

    OpenPopup(button);
    xtest::Command("xdotool key Down Return");
    ASSERT_TRUE(PumpUntil([&] { return Count(m_host, chosen) > 0 && !IsWindowVisible(button.GetListBox()->m_hWnd); }));
    EXPECT_NE(button.GetCountry(), 756);  // the next one down
    // The wait ends only when the list is hidden and a note has arrived, so a second note sent
    // while closing would show up here as 2.
    EXPECT_EQ(Count(m_host, chosen), 1);

    const int32_t picked = button.GetCountry();
    // OpenPopup asserts on the same lines for both openings; the trace tells in a failure message
    // which one it was.
    SCOPED_TRACE("second opening");
    OpenPopup(button);
    // Down moves the highlight off the chosen country before Escape. If Escape took the
    // highlighted row, the button would differ from `picked` and the count would rise to 2.
    xtest::Command("xdotool key Down Escape");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(button.GetListBox()->m_hWnd); }));
    EXPECT_EQ(Count(m_host, chosen), 1);
    EXPECT_EQ(button.GetCountry(), picked);
    button.DestroyWindow();
}

}  // namespace

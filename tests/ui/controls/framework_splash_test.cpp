#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "ui/controls/FrameworkSplash.h"

namespace {

using namespace platform::gdi;
namespace win = platform::win;
using ui::controls::CFrameworkSplash;

// Waits until the splash thread has handled everything sent to it so far.
void Sync(CFrameworkSplash& splash) { win::SendMessage(splash.Window().m_hWnd, win::WM_NULL, 0, 0); }

// Rows of the window's picture that hold something besides the face colour.
std::vector<bool> InkedRows(CFrameworkSplash& splash) {
    win::SendMessage(splash.Window().m_hWnd, win::WM_PAINT, 0, 0);
    HBITMAP picture = win::RenderWindow(splash.Window().m_hWnd);
    BITMAP info;
    GetBitmapInfo(picture, &info);
    std::vector<bool> rows(static_cast<size_t>(info.bmHeight), false);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < 150; ++x)
            if ((GetBitmapPixel(picture, x, y) & 0xFFFFFF) != 0xF0F0F0) rows[static_cast<size_t>(y)] = true;
    DeleteObject(picture);
    return rows;
}

class FrameworkSplash : public ::testing::Test {
protected:
    platform::FakeTickSource m_clock{1000};
    platform::ScopedTickSource m_scoped{m_clock};
};

TEST_F(FrameworkSplash, LinesGrowUpwardsAndContinue) {
    CFrameworkSplash splash;
    splash.SetSplashHeader("Talmo[0]");
    splash.AddSplashLine("Getting environment...");  // before the window exists
    splash.ShowSplash();
    ASSERT_TRUE(win::IsWindow(splash.Window().m_hWnd));
    EXPECT_EQ(win::GetWindowText(splash.Window().m_hWnd), "Talmo[0]");
    RECT r;
    win::GetClientRect(splash.Window().m_hWnd, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);
    splash.ContinueSplashLine("production");
    splash.AddSplashLine("Start logtrace...");
    splash.ContinueSplashLine("done");
    splash.SetSplashHeader(" [1]");
    Sync(splash);
    EXPECT_EQ(splash.Window().GetLines(),
              (std::vector<std::string>{"Getting environment...production", "Start logtrace...done"}));
    EXPECT_EQ(splash.Window().GetHeader(), "Talmo[0] [1]");
    // The last line sits 30 pixels above the bottom, the one before 14 higher.
    const std::vector<bool> rows = InkedRows(splash);
    EXPECT_TRUE(rows[272]);
    EXPECT_TRUE(rows[258]);
    EXPECT_FALSE(rows[285]);
    EXPECT_FALSE(rows[240]);
}

TEST_F(FrameworkSplash, OldestLinesAreNotDrawnWhenTheyDoNotFit) {
    CFrameworkSplash splash;
    splash.ShowSplash();
    for (int i = 0; i < 30; ++i) splash.AddSplashLine("Line " + std::to_string(i));
    Sync(splash);
    const std::vector<bool> rows = InkedRows(splash);
    EXPECT_TRUE(rows[90]);  // the fourteenth line from the bottom, at y = 88
    for (int y = 76; y < 88; ++y) EXPECT_FALSE(rows[static_cast<size_t>(y)]) << y;
}

TEST_F(FrameworkSplash, ButtonsStartDisabledAndCloseWaitsTwoSeconds) {
    CFrameworkSplash splash;
    splash.ShowSplash();
    const win::HWND log = splash.Window().GetButton(1000);
    const win::HWND trace = splash.Window().GetButton(1001);
    const win::HWND cancel = splash.Window().GetButton(1002);
    EXPECT_FALSE(win::IsWindowEnabled(log));
    EXPECT_FALSE(win::IsWindowVisible(cancel));
    splash.EnableSplashButtons();
    EXPECT_TRUE(win::IsWindowEnabled(log));
    EXPECT_TRUE(win::IsWindowEnabled(trace));
    EXPECT_FALSE(win::IsWindowEnabled(cancel));
    // Another program's WM_CLOSE before the close leaves it open.
    win::SendMessage(splash.Window().m_hWnd, win::WM_CLOSE, 0, 0);
    EXPECT_TRUE(win::IsWindow(splash.Window().m_hWnd));
    splash.CloseSplash();
    m_clock.Advance(1999);
    Sync(splash);
    EXPECT_TRUE(win::IsWindow(splash.Window().m_hWnd));
    m_clock.Advance(1);
    win::PostMessage(splash.Window().m_hWnd, win::WM_NULL, 0, 0);  // wakes the thread to see the time
    splash.WaitClosed();
    EXPECT_FALSE(splash.Window().IsKeptOpen());
    EXPECT_EQ(splash.Window().m_hWnd, nullptr);
}

}  // namespace

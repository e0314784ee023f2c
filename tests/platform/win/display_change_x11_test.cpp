// A change of the screen's size reaches every top-level window as
// WM_DISPLAYCHANGE (the depth, the new width and height), once per change
// and never a child; the monitors reported afterwards have the new size.
// On an X server of the suite's own, whose size the test changes through
// XRandR as `xrandr --fb` does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/platform/win/XServer.h"

// X11 last: its macros would reach the declarations above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

namespace win = platform::win;

class DisplayChangeX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_name = xtest::StartXvfb("640x480x24", &s_pid);
        if (s_name.empty()) return;
        s_backEnd = new win::CX11BackEnd;
        if (!s_backEnd->Open(s_name.c_str())) return;
        win::SetWindowBackEnd(s_backEnd);
        s_display = XOpenDisplay(s_name.c_str());
    }
    static void TearDownTestSuite() {
        win::SetWindowBackEnd(nullptr);
        delete s_backEnd;
        s_backEnd = nullptr;
        if (s_display != nullptr) XCloseDisplay(s_display);
        s_display = nullptr;
        if (s_pid > 0) {
            kill(s_pid, SIGTERM);
            int status = 0;
            waitpid(s_pid, &status, 0);
        }
        s_pid = -1;
    }
    void SetUp() override {
        if (s_name.empty()) GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_NE(s_display, nullptr) << "no connection to " << s_name;
    }

    // The screen at `width` x `height`: the monitors off first, as a screen
    // smaller than a monitor's mode is refused.
    static void ResizeScreen(int width, int height) {
        const ::Window root = DefaultRootWindow(s_display);
        XRRScreenResources* resources = XRRGetScreenResources(s_display, root);
        ASSERT_NE(resources, nullptr);
        for (int i = 0; i < resources->ncrtc; ++i)
            XRRSetCrtcConfig(s_display, resources, resources->crtcs[i], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr,
                             0);
        XRRFreeScreenResources(resources);
        XRRSetScreenSize(s_display, root, width, height, width / 4, height / 4);
        XSync(s_display, False);
    }

    static inline pid_t s_pid = -1;
    static inline std::string s_name;
    static inline win::CX11BackEnd* s_backEnd = nullptr;
    static inline Display* s_display = nullptr;
};

// A window that keeps the WM_DISPLAYCHANGE it is given.
struct CWatchingWindow : wintest::CTestWindow {
    CWatchingWindow() {
        handler = [this](win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
            if (message == win::WM_DISPLAYCHANGE) changes.push_back({wParam, lParam});
            return win::DefWindowProc(m_hWnd, message, wParam, lParam);
        };
    }
    std::vector<std::pair<win::WPARAM, win::LPARAM>> changes;
};

TEST_F(DisplayChangeX11, EveryTopLevelWindowHearsOfEachNewScreenSize) {
    CWatchingWindow shown, hidden, child;
    ASSERT_TRUE(win::CreateWindowEx(&shown, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{10, 10, 110, 90}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&hidden, 0, win::WS_POPUP, win::RECT{20, 20, 120, 100}, nullptr));
    ASSERT_TRUE(win::CreateWindowEx(&child, 0, win::WS_CHILD | win::WS_VISIBLE, win::RECT{0, 0, 40, 30}, shown.m_hWnd));
    struct Step {
        int width, height;
    };
    const Step steps[] = {{320, 240}, {640, 480}};
    size_t expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
        ResizeScreen(step.width, step.height);
        ++expected;
        ASSERT_TRUE(
            xtest::PumpUntil([&] { return shown.changes.size() >= expected && hidden.changes.size() >= expected; }));
        const std::pair<win::WPARAM, win::LPARAM> change{24, win::MakeLParam(step.width, step.height)};
        // A report of the same size (the monitors going off) is no change.
        EXPECT_EQ(shown.changes.size(), expected);
        EXPECT_EQ(shown.changes.back(), change);
        EXPECT_EQ(hidden.changes.back(), change);
        win::MONITORINFO info;
        info.cbSize = sizeof info;
        ASSERT_TRUE(win::GetMonitorInfo(win::MonitorFromPoint(win::POINT{0, 0}, win::MONITOR_DEFAULTTOPRIMARY), &info));
        EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, step.width);
        EXPECT_EQ(info.rcMonitor.bottom - info.rcMonitor.top, step.height);
    }
    EXPECT_TRUE(child.changes.empty());
    child.DestroyWindow();
    hidden.DestroyWindow();
    shown.DestroyWindow();
    wintest::Pump();
}

}  // namespace

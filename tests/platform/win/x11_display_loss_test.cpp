// The connection to the display: a server that dies under a running back end
// is told once and ends nothing else (Xlib's own handling would call exit()
// on the event thread while the program runs on, once per display of the
// process); signals that interrupt the back end's waits and round trips
// over and over are no loss. Each case on an Xvfb of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/platform/win/XServer.h"

namespace {

using namespace platform::win;
namespace gdi = platform::gdi;

std::atomic<int> g_interruptions{0};

class CPainted : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
            RECT r;
            GetClientRect(m_hWnd, &r);
            dc->FillSolidRect(r, gdi::RGB(0, 90, 160));
            EndPaint(m_hWnd, &ps);
            ++m_paints;
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int m_paints = 0;
};

// A back end on an Xvfb of the case's own, installed, with a window shown.
class X11DisplayLoss : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = xtest::StartXvfb("320x240x24", &m_server);
        if (m_name.empty()) GTEST_SKIP() << "Xvfb could not be started";
        m_display.SetOnDisplayLost([this] { ++m_told; });
        ASSERT_TRUE(m_display.Open(m_name.c_str()));
        SetWindowBackEnd(&m_display);
        ASSERT_TRUE(CreateWindowEx(&m_window, 0, WS_POPUP | WS_VISIBLE, RECT{10, 10, 110, 60}, nullptr, "Lost"));
        ASSERT_TRUE(xtest::PumpUntil([&] { return m_window.m_paints > 0; }));
    }
    void TearDown() override {
        if (m_window.m_hWnd != nullptr) m_window.DestroyWindow();
        SetWindowBackEnd(nullptr);
        m_display.Close();
        if (m_server > 0) {
            kill(m_server, SIGKILL);
            int status = 0;
            waitpid(m_server, &status, 0);
        }
    }

    std::string m_name;
    pid_t m_server = -1;
    CX11BackEnd m_display;
    std::atomic<int> m_told{0};
    CPainted m_window;
};

TEST_F(X11DisplayLoss, IsToldOnceAndLaterCallsDoNothing) {
    EXPECT_FALSE(m_display.IsDisplayLost());
    kill(m_server, SIGKILL);
    int status = 0;
    waitpid(m_server, &status, 0);
    m_server = -1;
    EXPECT_TRUE(xtest::PumpUntil([&] { return m_display.IsDisplayLost(); }));

    // What the windows do afterwards reaches no X and crashes nothing.
    MoveWindow(m_window.m_hWnd, 20, 20, 150, 90, 1);
    InvalidateRect(m_window.m_hWnd, nullptr, 1);
    UpdateWindow(m_window.m_hWnd);
    ShowWindow(m_window.m_hWnd, SW_HIDE);
    CPainted late;
    EXPECT_TRUE(CreateWindowEx(&late, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, "Late"));
    UpdateWindow(late.m_hWnd);
    std::string text;
    GetClipboardText(&text);
    std::vector<IDisplayBackEnd::Monitor> monitors;
    EXPECT_FALSE(m_display.OnMonitors(&monitors));
    late.DestroyWindow();
    m_window.DestroyWindow();
    SetWindowBackEnd(nullptr);
    m_display.Close();  // the event thread has ended: this returns
    EXPECT_EQ(m_told.load(), 1);
}

// Every thread of the process interrupted again and again while the event
// thread waits for the server and this one asks it for answers: the
// interrupted calls are taken up again, and the display is still there.
TEST_F(X11DisplayLoss, InterruptedWaitsAreNoLoss) {
    struct sigaction action {};
    action.sa_handler = [](int) { ++g_interruptions; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocking calls end with EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    std::atomic<bool> storming{true};
    std::thread storm([&storming] {
        const pid_t self = getpid();
        while (storming.load()) {
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                const long tid = std::stol(task.path().filename().string());
                if (tid != syscall(SYS_gettid)) syscall(SYS_tgkill, self, tid, SIGUSR1);
            }
        }
    });
    // Until the storm has interrupted the process a few thousand times.
    for (int round = 0; g_interruptions.load() < 2000 && round < 20000; ++round) {
        std::vector<IDisplayBackEnd::Monitor> monitors;  // round trips to the server
        EXPECT_TRUE(m_display.OnMonitors(&monitors));
        const int painted = m_window.m_paints;
        InvalidateRect(m_window.m_hWnd, nullptr, 1);
        UpdateWindow(m_window.m_hWnd);
        EXPECT_GT(m_window.m_paints, painted);
    }
    storming = false;
    storm.join();
    // Ignored first: that drops the signals still pending, which the
    // default action would end the process with.
    signal(SIGUSR1, SIG_IGN);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(g_interruptions.load(), 2000);
    EXPECT_FALSE(m_display.IsDisplayLost());
    EXPECT_EQ(m_told.load(), 0);
    // Events still arrive: the window shown again is painted after the server maps it.
    ShowWindow(m_window.m_hWnd, SW_HIDE);
    const int painted = m_window.m_paints;
    ShowWindow(m_window.m_hWnd, SW_SHOW);
    EXPECT_TRUE(xtest::PumpUntil([&] { return m_window.m_paints > painted; }));
}

}  // namespace

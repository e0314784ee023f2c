// The logind power manager against a stand-in logind (fake_logind.py) on a
// private message bus of its own: the manager finds it through
// DBUS_SYSTEM_BUS_ADDRESS, holds and releases its sleep inhibitors and turns
// its PrepareForSleep signals into window messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/power/PowerManager.h"
#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"

namespace {

using namespace platform::power;
namespace win = platform::win;

// The output of a command.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Polls another process's state until it holds (false after a bounded time).
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Records the power events it is sent.
class CPowerWindow : public win::CWindow {
public:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == WM_POWERBROADCAST) events.push_back(wParam);
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<win::WPARAM> events;
};

// Handles this thread's messages until the window has heard `count` events.
bool PumpUntilHeard(CPowerWindow& window, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    win::MSG msg;
    while (window.events.size() < count && std::chrono::steady_clock::now() < deadline) {
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
        if (window.events.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return window.events.size() >= count;
}

class LogindPowerManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Made());
        const auto config = m_folder.Path() / "bus.conf";
        m_address = "unix:path=" + (m_folder.Path() / "bus").string();
        std::ofstream(config) << "<busconfig><type>system</type><listen>" << m_address
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                                 "<allow receive_sender=\"*\"/></policy></busconfig>\n";
        ASSERT_TRUE(m_bus.Start({"dbus-daemon", "--nofork", "--config-file=" + config.string()},
                                m_folder.Path() / "bus.out", true));
        ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(m_folder.Path() / "bus"); }));
        m_variable = std::make_unique<testsupport::ScopedVariable>("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str());
    }
    void StartLogind() {
        ASSERT_TRUE(m_logind.Start(
            {"/usr/bin/python3", std::string(TALMO_SOURCE_DIR) + "/tests/platform/power/fake_logind.py", m_address},
            m_folder.Path() / "logind.out", true));
        ASSERT_EQ(testsupport::FirstLineOf(m_folder.Path() / "logind.out"), "ready");
    }
    std::string Send(const std::string& method, const std::string& argument = "") {
        return Output("dbus-send --bus=" + m_address +
                      " --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 org.talmo.Test." + method +
                      (argument.empty() ? "" : " " + argument));
    }
    // The inhibitors the stand-in sees held, one "mode:why" per line.
    std::string Inhibitors() {
        std::string held;
        const std::string reply = Send("Inhibitors");
        for (size_t at = reply.find("string \""); at != std::string::npos; at = reply.find("string \"", at + 1)) {
            const size_t start = at + 8;
            held += reply.substr(start, reply.find('"', start) - start) + "\n";
        }
        return held;
    }

    testsupport::TemporaryFolder m_folder{"talmo-power"};
    std::string m_address;
    testsupport::SpawnedProgram m_bus;
    testsupport::SpawnedProgram m_logind;
    std::unique_ptr<testsupport::ScopedVariable> m_variable;
};

TEST_F(LogindPowerManager, WithoutLogindOnTheBusThereIsNone) { EXPECT_EQ(OpenLogindPowerManager("Talmo"), nullptr); }

TEST_F(LogindPowerManager, HoldsAndReleasesInhibitorsAndReportsSleepAndWaking) {
    StartLogind();
    std::unique_ptr<IPowerManager> power = OpenLogindPowerManager("Talmo");
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(Inhibitors(), "");

    ASSERT_TRUE(power->TakeSleepDelay());
    EXPECT_TRUE(power->TakeSleepDelay());  // held once
    ASSERT_TRUE(power->TakeSleepBlock("A call is running"));
    EXPECT_TRUE(power->HasSleepDelay() && power->HasSleepBlock());
    EXPECT_EQ(Inhibitors(), "delay:Signing off before the computer sleeps\nblock:A call is running\n");
    power->ReleaseSleepBlock();
    EXPECT_FALSE(power->HasSleepBlock());
    EXPECT_EQ(Inhibitors(), "delay:Signing off before the computer sleeps\n");

    CPowerWindow window;
    ASSERT_TRUE(win::CreateWindowEx(&window, 0, win::WS_POPUP, win::RECT{0, 0, 10, 10}, nullptr));
    power->SetTarget(window.m_hWnd);
    Send("Sleep", "boolean:true");
    ASSERT_TRUE(PumpUntilHeard(window, 1));
    Send("Sleep", "boolean:false");
    ASSERT_TRUE(PumpUntilHeard(window, 2));
    EXPECT_EQ(window.events, (std::vector<win::WPARAM>{PBT_APMSUSPEND, PBT_APMRESUMESUSPEND}));

    // Ending the manager lets go of what it held.
    power.reset();
    EXPECT_EQ(Inhibitors(), "");
    window.DestroyWindow();
}

}  // namespace

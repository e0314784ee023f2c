#pragma once
// What the tests on the X11 back end share: the back end opened on the
// private X server for a suite, a message loop that runs until a state
// holds, and a clipboard offered by another program (xclip).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/XServer.h"

namespace xtest {

// A point as xdotool takes it ("X Y").
inline std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// Handles messages until `done` holds (false after a generous time); with a
// dialog, its keys go through the dialog's navigation first.
inline bool PumpUntil(const std::function<bool()>& done, platform::win::HWND dialog = nullptr,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    using namespace platform::win;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20);  // wakes the loop now and then
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (GetMessage(&msg, nullptr, 0, 0) <= 0) break;
        if (dialog == nullptr || !IsDialogMessage(dialog, &msg)) DispatchMessage(&msg);
    }
    KillTimer(nullptr, timer);
    return done();
}

// Another program (xclip) takes the clipboard with `text`; returns once it
// has it.
inline void OfferClipboard(const std::string& text) {
    char pattern[] = "/tmp/talmo-clip-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    Command("xclip -selection clipboard -i " + std::string(pattern) + " >/dev/null 2>&1 </dev/null &");
    std::string now;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (now != text && std::chrono::steady_clock::now() < deadline) {
        now.clear();
        platform::win::GetClipboardText(&now);
    }
    EXPECT_EQ(now, text);
    std::remove(pattern);
}

// A suite whose windows go to the private X server: the back end is opened
// once for the suite; a case is skipped when Xvfb could not be started.
// A derived SetUp calls this one first and stops when it skipped or failed.
class BackEndSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!XServer::Get().Running()) return;
        s_backEnd = new platform::win::CX11BackEnd;
        if (!s_backEnd->Open(XServer::Get().Display().c_str())) return;
        s_open = true;
        platform::win::SetWindowBackEnd(s_backEnd);
    }
    static void TearDownTestSuite() {
        platform::win::SetWindowBackEnd(nullptr);
        delete s_backEnd;
        s_backEnd = nullptr;
        s_open = false;
    }
    void SetUp() override {
        if (!XServer::Get().Running()) GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_TRUE(s_open) << "no connection to " << XServer::Get().Display();
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
    // Whether the X server shows the window now.
    static bool Viewable(platform::win::HWND hwnd) {
        const std::string id = std::to_string(s_backEnd->GetXWindow(hwnd));
        return Command("xwininfo -id " + id).find("IsViewable") != std::string::npos;
    }

    static inline platform::win::CX11BackEnd* s_backEnd = nullptr;
    static inline bool s_open = false;
};

}  // namespace xtest

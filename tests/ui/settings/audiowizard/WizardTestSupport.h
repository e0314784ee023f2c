#pragma once
// Helpers of the audio wizard tests: a private PulseAudio server with null
// sinks made the default audio system, pactl's view of a sink's volume, and
// a message loop that runs until a state is reached (a watchdog timer ends
// the wait when it never is).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "tests/audio/sounds/SoundsTestSupport.h"

namespace wizardtest {

// A top-level window that ends waits at its watchdog timer.
class Waiter : public platform::win::CWindow {
public:
    Waiter() { Create(); }
    ~Waiter() override { DestroyWindow(); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message == platform::win::WM_TIMER && wParam == kWatchdog) m_expired = true;
        return platform::win::CWindow::WindowProc(message, wParam, lParam);
    }
    // Handles messages until `done` holds; false when the watchdog ended it.
    bool Until(const std::function<bool()>& done, unsigned timeoutMs = 20000) {
        m_expired = false;
        SetTimer(kWatchdog, timeoutMs);
        platform::win::MSG msg;
        while (!done() && !m_expired && platform::win::GetMessage(&msg, nullptr, 0, 0) > 0)
            platform::win::DispatchMessage(&msg);
        KillTimer(kWatchdog);
        return done();
    }
    void Drain() {
        platform::win::MSG msg;
        while (platform::win::PeekMessage(&msg, nullptr, 0, 0, platform::win::PM_REMOVE))
            platform::win::DispatchMessage(&msg);
    }

private:
    static constexpr platform::win::UINT_PTR kWatchdog = 78;
    bool m_expired = false;
};

inline void Click(platform::win::HWND dialog, int id) {
    platform::win::SendMessage(dialog, platform::win::WM_COMMAND,
                               platform::win::MakeWParam(id, platform::win::BN_CLICKED),
                               reinterpret_cast<platform::win::LPARAM>(platform::win::GetDlgItem(dialog, id)));
}

inline std::string Text(platform::win::HWND dialog, int id) {
    return platform::win::GetWindowText(platform::win::GetDlgItem(dialog, id));
}

// The volume pactl reads for a sink, in per cent of the first channel; -1
// when it cannot be read.
inline int PactlVolume(const soundstest::PulseSinks& pulse, const std::string& sink) {
    const std::string out = audiotest::Capture(pulse.Server().Pactl("get-sink-volume " + sink));
    const size_t slash = out.find('/');
    const size_t percent = out.find('%', slash);
    if (slash == std::string::npos || percent == std::string::npos) return -1;
    return std::stoi(out.substr(slash + 1, percent - slash - 1));
}

}  // namespace wizardtest

#pragma once
// Shakes a top-level window for a moment to draw the user's attention:
// 25 steps of 50 ms at random offsets within the amplitude, ending where
// it began. An amplitude of 0 or less does nothing.
#include <memory>
#include <random>

#include "platform/win/WindowDisplay.h"

namespace ui::controls {

class CNudger {
public:
    static constexpr platform::win::UINT_PTR kTimerId = 1;
    static constexpr platform::win::UINT kStepMs = 50;
    static constexpr int kSteps = 25;

    // The hidden window whose timer drives the shaking.
    class CTimerWnd : public platform::win::CWindow {
    public:
        explicit CTimerWnd(CNudger* nudger) : m_nudger(nudger) {}
        platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                          platform::win::LPARAM lParam) override;

    private:
        CNudger* m_nudger;
    };

    explicit CNudger(platform::win::HWND target);
    ~CNudger();
    CNudger(const CNudger&) = delete;
    CNudger& operator=(const CNudger&) = delete;

    void Nudge(int amplitude);
    bool IsNudging() const { return m_nudging; }
    const platform::gdi::RECT& GetOrigRect() const { return m_origRect; }

private:
    void OnTimer();

    std::unique_ptr<CTimerWnd> m_timerWnd;
    platform::win::HWND m_target;
    platform::gdi::RECT m_origRect{};
    int m_step = 0;
    int m_amplitude = 0;
    bool m_nudging = false;
    std::minstd_rand m_random;
};

}  // namespace ui::controls

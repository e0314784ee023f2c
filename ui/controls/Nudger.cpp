/*
 * Shakes a target window by moving it to random places around its saved position, then puts it
 * back. Nudge saves the rectangle and starts a timer on a hidden helper window. That window's
 * WindowProc hands each tick to OnTimer, which counts the steps and stops the timer at the end.
 */
#include "ui/controls/Nudger.h"

namespace ui::controls {

using namespace platform::win;

LRESULT CNudger::CTimerWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimerId) {
        m_nudger->OnTimer();
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

CNudger::CNudger(HWND target) : m_timerWnd(std::make_unique<CTimerWnd>(this)), m_target(target) {
    CreateWindowEx(m_timerWnd.get(), 0, WS_POPUP, RECT{10, 10, 100, 100}, nullptr);
}

CNudger::~CNudger() {
    if (m_timerWnd->GetSafeHwnd() != nullptr) m_timerWnd->DestroyWindow();
}

void CNudger::Nudge(int amplitude) {
    // No offset range to draw from: nothing to shake.
    if (amplitude <= 0 || !IsWindow(m_target)) return;
    if ((GetWindowStyle(m_target) & (WS_MINIMIZE | WS_MAXIMIZE)) != 0) return;
    m_step = 0;
    m_amplitude = amplitude;
    GetWindowRect(m_target, &m_origRect);
    m_nudging = m_timerWnd->SetTimer(kTimerId, kStepMs) != 0;
}

void CNudger::OnTimer() {
    const int width = m_origRect.right - m_origRect.left, height = m_origRect.bottom - m_origRect.top;
    // Ticks 1 to 25 move the window and tick 26 restores it. A target destroyed meanwhile ends the
    // shaking on the next tick.
    if (++m_step > kSteps || !IsWindow(m_target)) {
        m_timerWnd->KillTimer(kTimerId);
        m_nudging = false;
        if (IsWindow(m_target)) MoveWindow(m_target, m_origRect.left, m_origRect.top, width, height, 1);
        return;
    }
    const int a = m_amplitude;
    // With an amplitude of 5 the remainder is 0 to 9, so the offset runs from -5 to +4.
    const int x = m_origRect.left - a + static_cast<int>(m_random() % static_cast<unsigned>(2 * a));
    const int y = m_origRect.top - a + static_cast<int>(m_random() % static_cast<unsigned>(2 * a));
    MoveWindow(m_target, x, y, width, height, 1);
}

}  // namespace ui::controls

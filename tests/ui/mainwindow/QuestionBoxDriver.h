#pragma once
// Answers the message boxes a command shows over this window, headless:
// one step per timer tick on the box that has the focus (after the input
// of the step before has been handled). A box shown after the last step
// is counted as unexpected and answered No or Cancel, so that a test
// never waits on it.
#include <functional>
#include <utility>
#include <vector>

#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/MessageBox.h"

namespace testsupport {

class CQuestionBoxDriver : public platform::win::CWindow {
public:
    using Step = std::function<void(platform::win::HWND box)>;
    explicit CQuestionBoxDriver(std::vector<Step> steps) : m_steps(std::move(steps)) {
        CreateWindowEx(this, 0, platform::win::WS_POPUP | platform::win::WS_VISIBLE,
                       platform::win::RECT{100, 100, 700, 500}, nullptr);
        SetTimer(1, platform::win::USER_TIMER_MINIMUM);
    }
    ~CQuestionBoxDriver() override { DestroyWindow(); }

    // A click on the box's control `id` (nothing when it has none).
    static Step Click(int id) {
        return [id](platform::win::HWND box) {
            const platform::win::HWND control = platform::win::GetDlgItem(box, id);
            if (control != nullptr) platform::win::SendMessage(control, platform::win::BM_CLICK, 0, 0);
        };
    }

    size_t StepsTaken() const { return m_next; }
    int UnexpectedBoxes() const { return m_unexpected; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message != platform::win::WM_TIMER || wParam != 1) return CWindow::WindowProc(message, wParam, lParam);
        const platform::win::HWND box = platform::win::GetAncestorRoot(platform::win::GetFocus());
        if (box == nullptr || box == m_hWnd) return 0;
        if (m_next < m_steps.size()) {
            m_steps[m_next++](box);
        } else {
            ++m_unexpected;
            const bool hasNo = platform::win::GetDlgItem(box, platform::win::IDNO) != nullptr;
            Click(hasNo ? platform::win::IDNO : platform::win::IDCANCEL)(box);
        }
        return 0;
    }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_unexpected = 0;
};

}  // namespace testsupport

#pragma once
// The framework's own progress window during its start: a header in a large
// font, progress lines growing upwards from the bottom, and buttons that
// show the log and the trace file. It lives on a user-interface thread of
// its own and closes itself two seconds after it is asked to. Put in place
// with CModuleHooks::SetSplash.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/startup/ModuleHooks.h"
#include "platform/gdi/Gdi.h"
#include "platform/sync/Sync.h"
#include "platform/win/Window.h"

namespace Tav::Ng::Gui::_Internal::SplashScreen::_Private {

// Its messages: each carries a heap string that the window thread frees.
inline constexpr platform::win::UINT kSplashHeaderMessage = platform::win::WM_APP;
inline constexpr platform::win::UINT kSplashNewLineMessage = platform::win::WM_APP + 1;
inline constexpr platform::win::UINT kSplashContinueLineMessage = platform::win::WM_APP + 2;

inline constexpr int kShowLogfileCommand = 1000;
inline constexpr int kShowTracefileCommand = 1001;
inline constexpr int kCancelCommand = 1002;

class CSplashButton;

class CSplashWnd : public platform::win::CWindow {
public:
    CSplashWnd();
    ~CSplashWnd() override;

    // On the splash thread.
    bool CreateSplash();
    // From any thread.
    void SetHeader(const std::string& text);
    void AddLine(const std::string& text);
    void ContinueLine(const std::string& text);
    void EnableButtons();
    void StartClose();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void PostNcDestroy() override;

    // For tests: what the window holds.
    std::string GetHeader();
    std::vector<std::string> GetLines();
    bool IsKeptOpen();
    platform::win::HWND GetButton(int command) const;

private:
    void OnPaint();
    void OnCommand(int command);
    void AppendLine(const std::string& text, bool continued);

    platform::Mutex m_lock;
    bool m_keepOpen GUARDED_BY(m_lock) = false;
    std::string m_header GUARDED_BY(m_lock);
    std::vector<std::string> m_lines GUARDED_BY(m_lock);
    std::unique_ptr<CSplashButton> m_buttons[3];
    platform::gdi::CFont m_bigFont;
    platform::gdi::CFont m_normalFont;
    bool m_dragging = false;
    platform::gdi::POINT m_dragFrom;
};

// The splash's user-interface thread: makes the window, signals that it
// exists, and handles its messages until it is destroyed.
class CSplashThread {
public:
    CSplashThread() = default;
    ~CSplashThread();
    // Starts the thread when none runs and waits until the window exists.
    void Start(CSplashWnd& window);
    // Waits for a thread that has ended to finish (tests).
    void Join();

private:
    platform::Event m_windowCreated{platform::Event::Reset::Auto, false};
    std::thread m_thread;
};

}  // namespace Tav::Ng::Gui::_Internal::SplashScreen::_Private

namespace ui::controls {

// The splash hook of the framework start.
class CFrameworkSplash final : public Tav::Ng::Startup::ISplash {
public:
    CFrameworkSplash();
    ~CFrameworkSplash() override;

    void ShowSplash() override;
    void CloseSplash() override;
    void SetSplashHeader(const std::string& caption) override;
    void AddSplashLine(const std::string& text) override;
    void ContinueSplashLine(const std::string& text) override;
    void EnableSplashButtons() override;

    Tav::Ng::Gui::_Internal::SplashScreen::_Private::CSplashWnd& Window() { return *m_window; }
    // Waits until the window, once closed, has let its thread end.
    void WaitClosed() { m_thread.Join(); }

private:
    std::unique_ptr<Tav::Ng::Gui::_Internal::SplashScreen::_Private::CSplashWnd> m_window;
    Tav::Ng::Gui::_Internal::SplashScreen::_Private::CSplashThread m_thread;
};

}  // namespace ui::controls

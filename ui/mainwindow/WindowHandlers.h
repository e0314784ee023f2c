#pragma once
// Small reactions of the main window: F1 opens the same help as the Help
// menu; leaving the program ends a contact's in-place rename and keeps what
// was typed; the active-calls tab goes when the last call does (where the
// skin hides it), and its page makes way for the start page; a new
// voicemail is announced a second after the call said so; the profile
// window is closed on request by whoever shows it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/Window.h"

namespace ui::mainwindow {

class IWindowHandlersHost {
public:
    virtual ~IWindowHandlersHost() = default;
    virtual void RunCommand(int id) = 0;
    // The contacts page's in-place editor ends, keeping the typed value.
    virtual void EndContactEdit() = 0;
    // The skin's "autohide" of the active-calls tab.
    virtual bool ActiveCallsTabHides() = 0;
    virtual void HideActiveCallsTab() = 0;
    virtual int CurrentPage() = 0;
    virtual void ShowPage(int page) = 0;
    virtual void StartTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void StopTimer(uint32_t id) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
};

class CWindowHandlers {
public:
    static constexpr uint32_t kTimerVoicemail = 52;
    static constexpr uint32_t kVoicemailDelayMs = 1000;

    explicit CWindowHandlers(IWindowHandlersHost& host) : m_host(host) {}

    // A key pressed in the window; true when it was taken (F1).
    bool OnKeyDown(int key);
    // WM_ACTIVATE of the main window: its wParam.
    void OnActivate(platform::win::WPARAM state);
    bool OnTimer(uint32_t id);
    void HideActiveCallsPage();
    void ScheduleVoicemailNotice();
    // The profile window's owner says how it is closed; without one nothing is.
    void SetProfileDialogCloser(std::function<void()> close) { m_closeProfile = std::move(close); }
    void CloseProfileDialog();

private:
    IWindowHandlersHost& m_host;
    std::function<void()> m_closeProfile;
};

class CQuennixDlg;
// The program's: the window's commands, pages, timers, contacts page and popups.
class CMainWindowHandlers {
public:
    explicit CMainWindowHandlers(CQuennixDlg& window);
    ~CMainWindowHandlers();
    CWindowHandlers& Handlers() { return m_handlers; }

private:
    class CHost;
    std::unique_ptr<CHost> m_host;
    CWindowHandlers m_handlers;
};

}  // namespace ui::mainwindow

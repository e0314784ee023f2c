#pragma once
// The main window's calls: the messages of its calls, click-to-calls and
// task-bar popups, the incoming calls the kernel hands it, the call and
// hang-up buttons, the dial-pad keys and the call timers, each passed on to
// the part that does the work (CCallStarter, CCallNotifyHandler,
// CIncomingCalls, CCallSounds, CCallButtons).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "ui/mainwindow/CallButtons.h"
#include "ui/mainwindow/CallHost.h"
#include "ui/mainwindow/CallNotifications.h"
#include "ui/mainwindow/CallSounds.h"
#include "ui/mainwindow/CallStarter.h"
#include "ui/mainwindow/IncomingCalls.h"

namespace ui::controls {
class CTaskbarWnd;
}

namespace ui::mainwindow {

class CQuennixDlg;
class CChildDlgDirectCall;
class IMainWindowHost;
class CProgramClick2CallResults;
class CWanTestOwner;

// Messages of the calls' road to the main window.
inline constexpr uint32_t kMsgTaskWindowButton = 0x8008;
inline constexpr uint32_t kMsgClick2CallNotify = 0x8012;
// A call setup the kernel's notification window hands on (a heap
// CVoipSignalingMessageV2 in lParam).
inline constexpr uint32_t kMsgInboundCall = 0x8062;  // beside the logon dialog's 0x8060

class CMainWindowCalls {
public:
    CMainWindowCalls(CQuennixDlg& window, IMainWindowHost& host, ICallHost& calls);
    ~CMainWindowCalls();
    CMainWindowCalls(const CMainWindowCalls&) = delete;
    CMainWindowCalls& operator=(const CMainWindowCalls&) = delete;

    // A message of the calls' road; true when it was one (its result is 0).
    bool OnMessage(platform::win::UINT message, platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    // The window's timers 7, 32 and the in-call icon's; true when it was one.
    bool OnTimer(uint32_t id);
    // The call (off-hook) and hang-up (on-hook) buttons.
    void OnCallButton();
    void OnHangUpButton();
    // A dial-pad key: DTMF and its tone.
    void PressDialPadKey(char key);
    void UpdateCallButtons();
    // The direct-call page places its calls here and asks the kernel its prices.
    void ConnectDirectCallPage(CChildDlgDirectCall& page);

    CCallStarter& Starter() { return *m_starter; }
    CCallSounds& Sounds() { return *m_sounds; }
    CCallButtons& Buttons() { return m_buttons; }
    const std::vector<int32_t>& GetListedCalls() const { return m_notify->GetListedCalls(); }

private:
    void ShowIncomingPopup(int32_t callId, const std::string& text);
    void CloseIncomingPopup(int32_t callId);
    bool ShowMissedCalls(const std::string& title, const std::string& text);
    void StoreCallbackNumber(const std::string& number);
    std::string CallbackNumber() const;
    std::string ProfileSection(const char* root) const;

    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
    ICallHost& m_calls;
    std::unique_ptr<CCallSounds> m_sounds;
    std::unique_ptr<CCallStarter> m_starter;
    std::unique_ptr<CCallNotifyHandler> m_notify;
    std::unique_ptr<CIncomingCalls> m_incoming;
    std::unique_ptr<ui::controls::CTaskbarWnd> m_missedPopup;
    // The incoming calls' popups, by call id, while their calls ring.
    std::map<int32_t, std::unique_ptr<ui::controls::CTaskbarWnd>> m_incomingPopups;
    CCallButtons m_buttons;
    CChildDlgDirectCall* m_directCall = nullptr;
    std::unique_ptr<CProgramClick2CallResults> m_click2CallResults;
    std::unique_ptr<CWanTestOwner> m_wanTest;  // null: no WAN tests
};

}  // namespace ui::mainwindow

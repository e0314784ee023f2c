#pragma once
// What the main window makes of its calls' and click-to-calls' reports
// (WM_CALL_NOTIFY and WM_APP+18): the list of calls on the active-calls
// page and the page shown around it, ring and ringback, the incoming-call
// popup, the in-call icon and top-most placement, and the missed-call count.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "ui/mainwindow/CallHost.h"

class CCall;

namespace ui::mainwindow {

class CCallSounds;

class CCallNotifyHandler {
public:
    // What the handler needs of the main window.
    struct TWindow {
        std::function<int()> currentPage;
        std::function<void(int page)> showPage;
        std::function<void()> showMainWindow;
        std::function<void()> hideMainWindow;
        std::function<void(bool on)> setTopMost;
        // A message box with the text (no icon).
        std::function<void(const std::string& text)> showText;
        // The incoming-call popup: "%s is calling you." with an answer and a
        // hang-up button for the call.
        std::function<void(int32_t callId, const std::string& text, bool peerToPeer)> showIncomingPopup;
        // The call no longer rings: its popup goes.
        std::function<void(int32_t callId)> closeIncomingPopup;
        // The missed-calls popup (title, text); false when another
        // notification popup is up and nothing is shown.
        std::function<bool(const std::string& title, const std::string& text)> showMissedCalls;
        // The active-calls page follows the list.
        std::function<void(int32_t id, bool added)> listChanged;
        // The last call left the list: the active-calls tab and page make way.
        std::function<void()> hideActiveCallsPage;
        std::function<void(int32_t id)> updateCall;
        std::function<void(bool on)> inCallIcon;
        // The stored call-back number of click-to-calls ("Cli").
        std::function<void(const std::string& number)> storeCallbackNumber;
        // Settings of the View and Notifications sections.
        std::function<bool()> showOnIncomingCall;
        std::function<bool()> hideOnConnection;
        std::function<bool()> onTopWhenConnected;
        std::function<bool()> callMe;
        // An ended call for the call list: its copy when the call sent one,
        // else null and the call's id.
        std::function<void(int32_t id, std::unique_ptr<CCall> copy)> appendToHistory;
        // An ended click-to-call for the call list, by its id.
        std::function<void(int32_t id)> appendClick2CallToHistory;
    };

    CCallNotifyHandler(ICallHost& host, CCallSounds& sounds, TWindow window);

    // WM_CALL_NOTIFY: `code`, and the call id or a payload in lParam.
    void OnCallNotify(int32_t code, platform::win::LPARAM lParam);
    // WM_APP+18.
    void OnClick2CallNotify(int32_t code, platform::win::LPARAM lParam);

    const std::vector<int32_t>& GetListedCalls() const { return m_listed; }
    // The "Missed Calls" count of the logged-on user (profile section
    // "CallHistory\" and the user name).
    static uint32_t ReadMissedCalls(const std::string& user);

private:
    void AddToList(int32_t id, bool group);
    void RemoveFromList(int32_t id);
    void OnConnected(int32_t id);
    void OnCallEnded(int32_t id, bool missedCounts);
    void OnPresentInboundCall(int32_t id);
    void OnStartRingback(int32_t id);
    void OnStopRingback(int32_t id);
    void OnCleanup(int32_t id, bool groups);
    void CountMissedCall();

    ICallHost& m_host;
    CCallSounds& m_sounds;
    TWindow m_window;
    std::vector<int32_t> m_listed;
    int m_pageBeforeCalls = 0;
    bool m_topMost = false;
};

}  // namespace ui::mainwindow

#pragma once
// The main window's handling of the session kernel's notifications: the
// entry conditions, the dispatch on the code, and the reactions to the
// connection-state codes (status text, offline text, title, own status,
// the blink timers, the reconnect notice). The logon's results, the
// contacts and presence, and the account, message and call codes go to
// the hooks of their own handlers. Every payload is owned by the notice
// and released when the handler returns, whoever looked at it.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/notices/KernelNotice.h"

namespace ui::mainwindow {

// What the handling changes in the main window (the window's adapter, or a test's).
class IKernelNotifyView {
public:
    virtual ~IKernelNotifyView() = default;
    virtual bool IsKernelInitialized() = 0;
    virtual bool IsWindowAlive() = 0;
    virtual bool IsWizardRunning() = 0;
    // Pane 2 of the status bar; null writes the stored text again.
    virtual void SetStatusText(const std::string* text) = 0;
    virtual void SetOfflineText(const std::string& text) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The status-bar icon and the tray overlay (2 offline, 3 online ...).
    virtual void ShowOwnStatus(int status) = 0;
    virtual void StartTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void StopTimer(uint32_t id) = 0;
    // The offline view with every page hidden.
    virtual void LeaveOnlineView() = 0;
    // What depends on the signed-in user is dropped: the account state, the
    // own record, the lists, the popups; the logged-off broadcast goes out.
    virtual void DropSignedInState() = 0;
    // Another computer took the account: no credit, single SMS texts.
    virtual void SetNoCredit() = 0;
    // The reconnect notice: shown with the text, or hidden (null).
    virtual void ShowReconnectNotice(const std::string* text) = 0;
    virtual void SetClickToLogon(bool on) = 0;
};

// The handlers of the codes of the other concerns; each may take what the notice holds.
class IKernelNoticeConcerns {
public:
    virtual ~IKernelNoticeConcerns() = default;
    // msgLOGGED_ON, msgLOGON_FAIL, msgShowReloginDlg, msgCloseReloginDlg.
    virtual void OnLogonCode(int32_t code, CKernelNotice& notice) = 0;
    // The contact, group, presence and profile codes.
    virtual void OnContactsCode(int32_t code, CKernelNotice& notice) = 0;
    // Balance, inbound call, popup, queued message, SMS, bonus, subscription.
    virtual void OnAccountCode(int32_t code, CKernelNotice& notice) = 0;
};

class CKernelNotifications {
public:
    // Whose a code is.
    enum class EConcern { kOwn, kLogon, kContacts, kAccount };

    // The WAN quality test's timer, stopped at a log-off (the connection
    // progress's blink, auto-away and online-contacts timers are the
    // window's own).
    static constexpr uint32_t kTimerWanTest = 42;

    CKernelNotifications(IKernelNotifyView& view, std::string productName, IKernelNoticeConcerns& concerns);

    // WM_KERNEL_NOTIFY: the code and lParam (a CKernelNotice or a bare payload).
    void OnKernelNotify(int32_t code, platform::win::LPARAM lParam);
    // The same with the notice already taken.
    void Dispatch(int32_t code, CKernelNotice& notice);

    // The last connection code seen while the getting-started wizard ran (4 at first).
    int32_t GetLastConnectionCode() const { return m_lastConnectionCode; }
    // The concern that a code goes to (for the table of codes).
    static EConcern ConcernOf(int32_t code);
    static bool IsConnectionCode(int32_t code);

    // The status and offline texts of a finished logon.
    void ShowLoggedOn();
    // The texts of the signed-out state.
    std::string SignedOutTitle() const;
    static std::string SignedOutOfflineText();

private:
    void OnProgress(int32_t code);
    void OnLoggingOn();
    void OnLoggingOff();
    void OnLoggedOff(platform::win::LPARAM reason);
    void OnDuplicateLogin();
    void OnLoggedOnP2P();
    void OnUsStats(const CVoipSignalingMessageV2* message);
    void ShowSignedOut(uint32_t reasonId);
    void ShowProgressText(uint32_t id);

    IKernelNotifyView& m_view;
    std::string m_productName;
    IKernelNoticeConcerns& m_concerns;
    int32_t m_lastConnectionCode = msgLOGGED_OFF;
};

// Registers the texts the handling shows (once; a translation may replace them).
void RegisterKernelNotifyTexts();

}  // namespace ui::mainwindow

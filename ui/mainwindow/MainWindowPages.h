#pragma once
// The start page and the call list page tied to the main window and the
// program: the history store of the logged-on user, the account values
// the service reports, the contacts counted, the commands the pages start
// through the window, and the reloading and clearing as the logon goes.
#include <cstdint>
#include <memory>
#include <string>

#include "chat/HistoryStore.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/controls/MessageViewer.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/mainwindow/pages/OverlappedDlg.h"

namespace ui::mainwindow {

class CLogonPagesHostScope;

class CQuennixDlg;
class IMainWindowHost;
class CChildDlgStart;
class CChildDlgHistory;
struct TAccountRecord;

// The free days and the bonus flags of a balance message into the start page's account record.
void TakeFreeDaysAndBonus(const CVoipSignalingMessageV2& message, TAccountRecord& account);

// The program's history store services: the kernel's logon, the stored
// account, the data folder and its recordings.
class CProgramHistoryServices final : public IHistoryServices {
public:
    bool IsLoggedOn() override;
    std::string GetUserName() override;
    bool GetAppDataFolder(std::string& folder) override;
    std::string GetRecordingsFolder() override;
};

// The call list page's host in the program: the window's calls, its
// Clear History command and message boxes, the kernel's contacts, the call
// list's message popup, the desktop's player and the recordings folder.
class CProgramCallListPageHost final : public ICallListPageHost {
public:
    CProgramCallListPageHost(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}
    void StartCall(int kind, const std::string& destination, bool click2Call, const std::string& aSide) override;
    bool CallContact(const std::string& name) override;
    void ClearHistoryCommand() override;
    bool Confirm(const std::string& question) override;
    bool MayTakeFocus() override;
    bool FindContactByNumber(const std::string& number, std::string& name) override;
    void ShowNextUnseenMessage() override;
    void MessageViewed(int32_t id) override;
    void OpenRecording(const std::string& path) override;
    std::string RecordingsFolder() override;

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

// The start page of the program: its host is the main window with the
// program's host.
class CProgramStartPageHost : public IStartPageHost {
public:
    CProgramStartPageHost(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}
    bool IsLoggedOn() override;
    std::string LoggedOnUserName() override;
    bool BonusEnabled() override;
    void SetFreeDaysText(const std::string& text) override;
    void EditProfile() override;
    void RunCommand(int command) override;

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

class CProgramStartPage final : private CProgramStartPageHost, public CChildDlgStart {
public:
    CProgramStartPage(CQuennixDlg& window, IMainWindowHost& host)
        : CProgramStartPageHost(window, host), CChildDlgStart(window, static_cast<IStartPageHost&>(*this)) {}
};

class CMainWindowPages {
public:
    CMainWindowPages(CQuennixDlg& window, IMainWindowHost& host);
    ~CMainWindowPages();
    CMainWindowPages(const CMainWindowPages&) = delete;
    CMainWindowPages& operator=(const CMainWindowPages&) = delete;

    // Keys for the overlapped page that is shown (Enter logs on, Escape
    // cancels); true: taken.
    bool PreTranslateMessage(const platform::win::MSG& msg);

    // The notification codes of the session kernel, with the message they carry.
    void OnKernelStatus(int32_t code, const CVoipSignalingMessageV2* message);
    // After the window's contacts were copied from the tables.
    void OnContactsChanged();
    // Where the call list shows a queued message or an SMS.
    ui::controls::CMessageViewer& MessageViewer() { return m_viewer; }

private:
    // What the logon and starting pages ask of the program.
    class CLogonPort;

    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
    ui::controls::CMessageViewer m_viewer;
    std::unique_ptr<IOverlappedFrame> m_frame;
    IOverlappedFrame* m_previousFrame = nullptr;
    std::unique_ptr<CLogonPort> m_logonPort;
    std::unique_ptr<CLogonPagesHostScope> m_logonScope;
    int m_contacts = -1;
    int m_online = -1;
};

}  // namespace ui::mainwindow

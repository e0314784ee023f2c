#pragma once
// The start page and the call list page tied to the main window and the
// program: the history store of the logged-on user, the account values
// the service reports, the contacts counted, the commands the pages start
// through the window, and the reloading and clearing as the logon goes.
#include <cstdint>
#include <memory>
#include <string>

#include "chat/HistoryStore.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace ui::mainwindow {

class CQuennixDlg;
class IMainWindowHost;
class CChildDlgStart;
class CChildDlgHistory;

// The program's history store services: the kernel's logon, the stored
// account, the data folder and its recordings.
class CProgramHistoryServices final : public IHistoryServices {
public:
    bool IsLoggedOn() override;
    std::string GetUserName() override;
    bool GetAppDataFolder(std::string& folder) override;
    std::string GetRecordingsFolder() override;
};

class CMainWindowPages {
public:
    CMainWindowPages(CQuennixDlg& window, IMainWindowHost& host);

    // The notification codes of the session kernel, with the message they carry.
    void OnKernelStatus(int32_t code, const CVoipSignalingMessageV2* message);
    // After the window's contacts were copied from the tables.
    void OnContactsChanged();

private:
    void ConnectStartPage();
    void ConnectCallListPage();

    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
    int m_contacts = -1;
    int m_online = -1;
};

}  // namespace ui::mainwindow

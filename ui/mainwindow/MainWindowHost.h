#pragma once
// What the main window asks of the rest of the program: the session
// kernel and the stored account, the dialogs that later work brings, the
// idle time and the keeping awake of the display. The program's host is
// CProgramMainWindowHost; tests give their own.
#include <cstdint>
#include <string>

#include "chat/ChatHistoryFile.h"
#include "chat/HistoryStore.h"
#include "contacts/files/ContactListFile.h"
#include "ui/chat/HistoryItemServices.h"
#include "ui/mainwindow/MainWindowPages.h"
#include "ui/mainwindow/ProgramCommandsHost.h"
#include "ui/mainwindow/calls/KernelCallHost.h"
#include "ui/mainwindow/contacts/MainWindowChatHistory.h"
#include "ui/mainwindow/contacts/ProgramContactListViewsHost.h"
#include "ui/mainwindow/contacts/ProgramDisplayPictureHost.h"
#include "ui/mainwindow/contacts/ProgramImportOffersHost.h"
#include "ui/mainwindow/frame/ProgramSettingsHost.h"
#include "ui/mainwindow/signin/ProgramSignInHost.h"

class CContactTable;
class CContactGroupTable;

namespace ui::controls {
class CSplashScreen;
}

namespace ui::mainwindow {

// The getting-started wizard of a first start (the composition gives it).
class IGettingStartedWizard {
public:
    virtual ~IGettingStartedWizard() = default;
    // False where no one could answer it (no display): it is not shown.
    virtual bool CanRun() const = 0;
    // Shows it, modal, until the user is through with it.
    virtual void Run() = 0;
};

class IWanTestOwnerHost;

class IMainWindowHost : public IStoredAccountUser {
public:
    virtual ~IMainWindowHost() = default;
    // The stored account.
    std::string GetStoredUsername() override = 0;
    virtual bool HasStoredPassword() = 0;
    virtual void StoreUsername(const std::string& user) = 0;
    // The session kernel.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool SetOwnStatus(int status) = 0;
    virtual bool HasActiveCall() = 0;
    virtual std::string GetLoggedOnUserName() = 0;
    // The kernel's contact and group tables (null: no contacts to show).
    virtual CContactTable* GetContactTable() { return nullptr; }
    virtual CContactGroupTable* GetGroupTable() { return nullptr; }
    // Milliseconds since the last keyboard or mouse input.
    virtual uint64_t GetIdleMilliseconds() = 0;
    // Keeps the screen saver and the display's power saving off while true.
    virtual void KeepAwake(bool on) = 0;
    // The getting-started wizard and the logon dialog (both shown modal).
    virtual void RunGettingStartedWizard() = 0;
    virtual void RunLogonDialog() = 0;
    // What the settings ask of the program (the inert host by default).
    virtual ::settings::IMainWindowSettingsHost& GetSettingsHost() { return m_inertSettings; }
    // The chat history the chat windows write; null: no chat windows.
    virtual CChatHistoryFile* GetChatHistory() { return nullptr; }
    // Signing in and out and the logon's results; null: the window has no
    // sign-in commands.
    virtual ISignInHost* GetSignInHost() { return nullptr; }
    // The display pictures; null: the window has none.
    virtual IDisplayPictureHost* GetDisplayPictureHost() { return nullptr; }
    // The contact list's View groups; null: no such commands.
    virtual IContactListViewsHost* GetContactListViewsHost() { return nullptr; }
    // The contact-import offers of the web configuration; null: none.
    virtual IImportOffersHost* GetImportOffersHost() { return nullptr; }
    // The import commands and their results; null: none.
    virtual IImportCommandsHost* GetImportCommandsHost() { return nullptr; }
    // The calls the main window places and takes; null: none.
    virtual ICallHost* GetCallHost() { return nullptr; }
    // The logged-on user's call history (null: an empty call list) and the
    // services its item texts use.
    virtual CHistoryStore* GetHistoryStore() { return nullptr; }
    virtual IHistoryItemServices& GetHistoryItemServices() { return m_itemServices; }
    // The small menu commands (status, password, tools, web pages); null: none.
    virtual IMainWindowCommandsHost* GetCommandsHost() { return nullptr; }
    // Whether the window runs the interface of the user's other programs.
    virtual bool StartsVoipApi() { return false; }
    // The contact list that backups are written from and restores go to;
    // null: no backup commands.
    virtual IContactListHost* GetContactListHost() { return nullptr; }
    // Whether the volume sliders follow the playback device's volume.
    virtual bool FollowsSpeakerVolume() { return false; }
    // The WAN quality test after calls; null: none is made.
    virtual IWanTestOwnerHost* GetWanTestHost() { return nullptr; }
    // Hides the start-up's splash once the window is built (none: nothing).
    virtual void HideSplash() {}

private:
    CInertSettingsHost m_inertSettings;
    ui::chat::CProgramHistoryItemServices m_itemServices;
};

// The program's host: CKernel, CStoredAccount, the display back end.
class CProgramMainWindowHost : public IMainWindowHost {
public:
    // `splash`: the start-up's splash, which the window hides once built;
    // `gettingStarted`: the wizard of a start without a stored account.
    CProgramMainWindowHost(ui::controls::CSplashScreen& splash, IGettingStartedWizard& gettingStarted);
    std::string GetStoredUsername() override;
    bool HasStoredPassword() override;
    void StoreUsername(const std::string& user) override;
    void Connect() override;
    void Disconnect() override;
    bool SetOwnStatus(int status) override;
    bool HasActiveCall() override;
    std::string GetLoggedOnUserName() override;
    CContactTable* GetContactTable() override;
    CContactGroupTable* GetGroupTable() override;
    uint64_t GetIdleMilliseconds() override;
    void KeepAwake(bool on) override;
    void RunGettingStartedWizard() override;
    void RunLogonDialog() override;
    ::settings::IMainWindowSettingsHost& GetSettingsHost() override { return m_settings; }
    CChatHistoryFile* GetChatHistory() override { return &m_chatHistory; }
    ISignInHost* GetSignInHost() override { return &m_signIn; }
    IDisplayPictureHost* GetDisplayPictureHost() override { return &m_pictures; }
    IContactListViewsHost* GetContactListViewsHost() override { return &m_listViews; }
    IImportOffersHost* GetImportOffersHost() override { return &m_importOffers; }
    IImportCommandsHost* GetImportCommandsHost() override { return &m_importOffers; }
    ICallHost* GetCallHost() override { return &m_calls; }
    CHistoryStore* GetHistoryStore() override { return &m_history; }
    IMainWindowCommandsHost* GetCommandsHost() override { return &m_commands; }
    bool StartsVoipApi() override { return true; }
    IContactListHost* GetContactListHost() override { return &m_contactList; }
    bool FollowsSpeakerVolume() override { return true; }
    IWanTestOwnerHost* GetWanTestHost() override;
    void HideSplash() override;

private:
    ui::controls::CSplashScreen& m_splash;
    IGettingStartedWizard& m_gettingStarted;
    CChatHistoryFile m_chatHistory;
    CProgramSignInHost m_signIn;
    CProgramContactListViewsHost m_listViews;
    CProgramDisplayPictureHost m_pictures;
    CProgramImportOffersHost m_importOffers;
    CProgramSettingsHost m_settings{m_chatHistory};
    CKernelCallHost m_calls;
    CProgramHistoryServices m_historyServices;
    CHistoryStore m_history{m_historyServices};
    CProgramCommandsHost m_commands;
    CKernelContactListHost m_contactList;
};

}  // namespace ui::mainwindow

#pragma once
// The contact-import offers that the web configuration drives: whether the
// Contacts menu holds the import commands for MSN Messenger, Skype and
// Outlook, after how many offers and how long the user is asked, and how
// often again. Each load or change of the web configuration runs the
// checks; a check that must wait arms its timer, whose tick runs it again.
// The per-user counters and answers live in the profile section
// "Contacts"; the clock is replaceable.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/win/Window.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowMessages.h"

namespace ui::mainwindow {

inline constexpr int kCmdImportFromMsn = 32951;
inline constexpr int kCmdImportFromSkype = 32955;
inline constexpr int kCmdImportFromOutlook = 32959;

inline constexpr uint32_t kTimerMsnOffer = 15;
inline constexpr uint32_t kTimerSkypeOffer = 17;
inline constexpr uint32_t kTimerOutlookOffer = 18;

// The popups of the menu bar that the offers change.
enum EMenuPopup : int { kPopupContacts = 2, kPopupHelp = 4 };

// Import dialog modes.
enum EImportMode : int {
    kImportMsnSemiAutomatic = 1,
    kImportMsnManual = 2,
    kTellAFriendHidden = 4,
    kImportSkypeTool = 8,
    kImportMsnAutomatic = 9,
    kImportOutlook = 10,
};

enum EImportSource : int { kSourceMsn = 0, kSourceSkype = 1, kSourceOutlook = 2 };

class IImportOffersHost {
public:
    virtual ~IImportOffersHost() = default;
    // The window whose timers the offers use.
    virtual void SetWindow(platform::win::HWND /*window*/) {}
    virtual std::string GetStoredUsername() = 0;
    // The web configuration: a source's mode, delay (offers before the
    // first prompt), timeout (seconds) and, for MSN, its interval mode.
    virtual void GetImportSettings(int source, int32_t& mode, int32_t& delay, int32_t& timeout, int32_t& interval) = 0;
    virtual bool GetShowOnlineContacts(int32_t& intervalMs) = 0;
    // The menu bar.
    virtual bool HasCommand(int popup, int id) = 0;
    virtual void InsertCommand(int popup, int position, int id) = 0;
    virtual void DeleteCommand(int popup, int id) = 0;
    virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
    virtual void KillTimer(uint32_t id) = 0;
    // The contact sources of this computer.
    virtual bool IsSkypeInstalled() = 0;
    virtual bool IsOutlookInstalled() = 0;
    // Starts reading the MSN Messenger contacts; the result comes as kMsgMsnImportResult.
    virtual void StartMsnReader() = 0;
    virtual bool IsImportDialogVisible(int source) = 0;
    virtual void StartImportDialog(int source, int mode) = 0;
    // A yes/no question; true for Yes.
    virtual bool Ask(const std::string& text) = 0;
    // Seconds since 1970 (UTC) of now.
    virtual int64_t Now() = 0;
};

class CMainWindowRouter;

class CImportOffers {
public:
    explicit CImportOffers(IImportOffersHost& host);

    // The handler of kMsgWebConfigChanged.
    void OnWebConfigChanged();
    // Claims kMsgWebConfigChanged and the offers' timers 15, 17 and 18.
    void Claim(CMainWindowRouter& router);

    void CheckMsnImportOffer();
    void CheckSkypeImportOffer();
    void CheckOutlookImportOffer();
    // 1: prompt now, 2: counted, 0: the interval decides.
    int CountMsnImportOffer(int32_t delay);
    bool IsMsnImportIntervalDue(int32_t mode);

    // The import commands the Contacts menu holds now, and the Help
    // menu's "Received Verification Code..." once it holds it.
    std::vector<int> GetMenuCommands();

    bool IsSkypeImportStarted() const { return m_skypeStarted; }
    bool IsOutlookImportStarted() const { return m_outlookStarted; }
    void SetSkypeImportStarted() { m_skypeStarted = true; }
    void SetOutlookImportStarted() { m_outlookStarted = true; }
    // "<name>_<user>", or the name alone without a stored user.
    std::string UserValueName(const char* name);

private:
    void OnOfferTimer(uint32_t id);
    struct TAskOffer {
        int source;
        uint32_t timer;
        bool* due;
        bool* started;
        const char* doNotAsk;
        uint32_t question;
        int mode;
        int command;
    };
    void AddVerificationCodeMenuItem();
    void CheckAskOffer(const TAskOffer& offer);
    void AskOnce(const TAskOffer& offer, int32_t mode);
    void PlaceCommand(int command, int32_t mode);
    void AddMenuCommand(int id, int position);
    uint32_t Today() const;
    int64_t Now() const;

    IImportOffersHost& m_host;
    bool m_msnDue = false, m_skypeDue = false, m_outlookDue = false;
    bool m_skypeStarted = false, m_outlookStarted = false;
};

}  // namespace ui::mainwindow

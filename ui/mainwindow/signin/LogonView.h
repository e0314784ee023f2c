#pragma once
// What a logon changes in the main window's view beyond the sign-in's
// records: the account elements of the skin that the service lets be seen
// ("credits", "freedays", "buycredit") and the logon's tip, the start page
// in front with no account notice of an earlier session, the connection
// speed handed to the kernel again, and the request
// for the online contacts, repeated while signed in when the service asks
// for it (timer 40).
#include <cstdint>
#include <string>

#include "ui/mainwindow/base/MainWindowIds.h"

namespace ui::mainwindow {

class ILogonViewHost {
public:
    virtual ~ILogonViewHost() = default;
    // Whether the skin has the element and its last load configured it.
    virtual bool HasSkinElement(const std::string& id) = 0;
    virtual void ShowSkinElement(const std::string& id, bool show) = 0;
    // The web configuration's SHOWCREDITS, SHOWFREEDAYS and SHOWBUYBUTTON.
    virtual bool ShowsCredits() = 0;
    virtual bool ShowsFreeDays() = 0;
    virtual bool ShowsBuyButton() = 0;
    // SHOWONLINECONTACTS with its interval in milliseconds.
    virtual bool ShowsOnlineContacts(int32_t& interval) = 0;
    virtual bool IsLoggedOn() = 0;
    virtual void RequestOnlineContacts() = 0;
    virtual void ShowStartPage() = 0;
    // The own record of the logon has come: the pages that offer its numbers take them.
    virtual void ReloadOwnNumbers() = 0;
    virtual void ClearAccountNotice() = 0;
    // The settings' connection speed to the kernel.
    virtual void HandConnectionSpeed() = 0;
    virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t id) = 0;
};

class CLogonView {
public:
    explicit CLogonView(ILogonViewHost& host) : m_host(host) {}

    void OnLoggedOn();
    // Timer 40; true when it was that one.
    bool OnTimer(uint32_t id);

private:
    ILogonViewHost& m_host;
};

}  // namespace ui::mainwindow

#pragma once
// The calls that the service refuses or is about to end for lack of credit
// (too little credit to start or to complete a call, the free trial calls
// used up, one minute of credit left) bring up the credit message with its
// link to the account pages. With the free-trial bonus on, the used-up
// trial calls ask the service for the bonus instead.
#include <cstdint>
#include <string>

#include "platform/win/Window.h"

namespace ui::mainwindow {

class ICreditNoticeHost {
public:
    virtual ~ICreditNoticeHost() = default;
    // The web configuration's free-trial bonus, and the request for it.
    virtual bool IsBonusEnabled() = 0;
    virtual void RequestFreeTrialBonus() = 0;
    // Shows the credit message with `text` (empty: its own text), telling
    // the account pages the reason of the call notification `code`.
    virtual void ShowCreditMessage(const std::string& text, int32_t code) = 0;
};

class CCreditNotices {
public:
    explicit CCreditNotices(ICreditNoticeHost& host) : m_host(host) {}
    // A call notification; true when it was one of credit.
    bool OnCallNotify(int32_t code);

private:
    ICreditNoticeHost& m_host;
};

// The service's free-trial bonus asked for (a signalling message of its own).
void RequestFreeTrialBonus();

// The program's: the web configuration, the kernel and the one credit
// message, shown beside the main window (the window stays usable, so that
// a running call can still be ended); a second notice replaces the first.
class CProgramCreditNoticeHost final : public ICreditNoticeHost {
public:
    explicit CProgramCreditNoticeHost(platform::win::HWND owner) : m_owner(owner) {}
    bool IsBonusEnabled() override;
    void RequestFreeTrialBonus() override { ui::mainwindow::RequestFreeTrialBonus(); }
    void ShowCreditMessage(const std::string& text, int32_t code) override;

private:
    platform::win::HWND m_owner;
};

}  // namespace ui::mainwindow

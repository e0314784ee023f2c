#pragma once
// The conference of the main window's calls. A new call placed while
// exactly one call is connected offers to talk with both; the new call
// joins the conference when the user says yes, when the connected call is
// already in one, or when the conference holds two calls or more. The
// kernel takes a call into the conference once it is connected, so a
// joining call is remembered until its connection (or its end).
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "ui/mainwindow/CallHost.h"

namespace ui::mainwindow {

class CConferenceOffer {
public:
    // `ask`: a question to the user, answered with the button (IDYES ...).
    CConferenceOffer(ICallHost& host, std::function<int(const std::string& text, uint32_t style)> ask);

    // Before a call starts: whether it is to join the conference. `offer`:
    // the user may be asked (not for task-bar popups and click-to-calls).
    bool Decide(bool offer);
    // The call `callId` started and joins once it is connected.
    void Joining(int32_t callId);
    bool IsJoining(int32_t callId) const { return m_joining.count(callId) != 0; }
    // A call's report (WM_CALL_NOTIFY): a joining call is added when it
    // connects and forgotten when it goes.
    void OnCallNotify(int32_t code, int32_t callId);
    // The active calls that are in the conference.
    int32_t CountConferenceCalls();

private:
    ICallHost& m_host;
    std::function<int(const std::string&, uint32_t)> m_ask;
    std::set<int32_t> m_joining;
};

}  // namespace ui::mainwindow

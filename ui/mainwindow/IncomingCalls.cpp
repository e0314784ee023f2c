#include "ui/mainwindow/IncomingCalls.h"

#include <string>

#include "contacts/ContactTable.h"

namespace ui::mainwindow {

int32_t CIncomingCalls::OnInboundCall(const CVoipSignalingMessageV2& setup) {
    const std::string caller = setup.SourceV3Present ? setup.SourceV3.Name : std::string();
    const bool peer = setup.SourceV3Present && (setup.SourceV3.Number == 1 || setup.SourceV3.Number == 3);
    CContactTable* contacts = m_window.contacts ? m_window.contacts() : nullptr;
    bool notContact = false;
    if (m_window.allowCalls && m_window.allowCalls() == 1) {
        int32_t type = 0;
        notContact = contacts == nullptr || !contacts->ContactTable_ContactExists(caller, type);
    }
    // A call that rings while another runs is counted as missed only when it
    // ends unanswered (by its end cause), never here on its arrival.
    int32_t callId = -1;
    if (!m_host.StartIncoming(setup, peer, notContact ? kNotAContact : 0, notContact, m_setup.CallMedia(),
                              m_window.owner, m_window.callMessage, callId))
        return -1;
    if (!peer && !setup.SourceV3.SecondFlag && contacts != nullptr && !caller.empty()) {
        std::string name;
        int32_t type = 0;
        bool ambiguous = false;
        const int32_t country = m_window.country ? m_window.country() : 0;
        if (contacts->ContactTable_FindContactByNumber(caller, country, name, type, ambiguous, false) && !ambiguous)
            m_host.SetCallName(callId, name);
    }
    return callId;
}

}  // namespace ui::mainwindow

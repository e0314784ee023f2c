#pragma once
// An incoming call as the main window takes it from the kernel's call
// setup: screened against the contact list when only contacts may call,
// made and started as a peer-to-peer call (a user of the service or a SIP
// party) or a telephone call, and named after the contact whose number
// calls. The call then reports to the main window.
#include <cstdint>
#include <functional>

#include "ui/mainwindow/CallHost.h"

class CContactTable;

namespace ui::mainwindow {

class CIncomingCalls {
public:
    // The refusal cause of a caller who is not a contact.
    static constexpr int32_t kNotAContact = 24;

    struct TWindow {
        platform::win::HWND owner = nullptr;
        uint32_t callMessage = 0;
        std::function<CContactTable*()> contacts;
        // Privacy "AllowCalls" (1: only contacts) and the account's country.
        std::function<int32_t()> allowCalls;
        std::function<int32_t()> country;
    };

    // The calls take the devices `setup` gives when each one comes.
    CIncomingCalls(ICallHost& host, ICallSetupSource& setup, TWindow window)
        : m_host(host), m_setup(setup), m_window(std::move(window)) {}

    // The call id, or -1 when the call did not start.
    int32_t OnInboundCall(const CVoipSignalingMessageV2& setup);

private:
    ICallHost& m_host;
    ICallSetupSource& m_setup;
    TWindow m_window;
};

}  // namespace ui::mainwindow

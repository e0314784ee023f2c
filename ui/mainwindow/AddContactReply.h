#pragma once
// The kernel's answer to an add-contact request, told to the user: the text
// of each outcome, and the handler of the reply message.
#include <functional>
#include <string>

#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/mainwindow/MainWindowMessages.h"

namespace ui::mainwindow {

// What the user is told for the status and the reply (which may be null).
std::string AddContactResultText(uint32_t status, const CVoipSignalingMessageV2* reply);

class CAddContactReply {
public:
    struct THost {
        // The message box (text), owned by the main window.
        std::function<void(const std::string&)> tell;
        // A contact was added: the pages that show names refresh them.
        std::function<void()> refreshNames;
    };
    explicit CAddContactReply(THost host) : m_host(std::move(host)) {}

    platform::win::LRESULT OnAddContactReply(platform::win::WPARAM wParam, platform::win::LPARAM lParam);

private:
    THost m_host;
};

// The add-contact replies' texts into the string table.
void RegisterAddContactTexts();

}  // namespace ui::mainwindow

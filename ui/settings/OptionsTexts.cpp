#include "ui/settings/OptionsTexts.h"

#include <mutex>
#include <utility>

#include "ui/shell/Helpers.h"

namespace ui::settings {

void RegisterOptionsTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        static const std::pair<uint32_t, const char*> kTexts[] = {
            {kTextSound162NotAvailable, "Not available"},
            {kTextAction225, "Action"},
            {kTextStatus226, "Status"},
            {kTextHotkey227, "Hotkey"},
            {kTextClipboardDial228, "Clipboard Dial Hotkey"},
            {kTextEnabled229, "Enabled"},
            {kTextDisabled230, "Disabled"},
            {kTextDisableHotkey231, "Disable Hotkey"},
            {kTextPhoneToPhoneInfo236, "<a href=\"%s\">Click here</a> to learn more about Phone-to-Phone."},
            {kTextPrivacy239, "Privacy"},
            {kTextNotifications240, "Notifications"},
            {kTextSoundDevices242, "Sound Devices"},
            {kTextHotkeys243, "Hotkeys"},
            {kTextConnection244, "Connection"},
            {kTextAdvanced245, "Advanced"},
            {kTextOptions248, "Options"},
            {kTextDialHotkey249, "Dial Hotkey"},
            {kTextHangupHotkey250, "Hangup Hotkey"},
            {kTextAnswerHotkey251, "Answer Hotkey"},
            {kTextOffhookHotkey252, "Offhook Hotkey"},
            {kTextHighSpeed280, "High speed internet"},
            {kTextDialup281, "Dialup internet connection"},
            {kTextSheetTitle299, "%s - Options"},
            {kTextGeneral303, "General"},
            {kTextEditProfile308, "Edit my %s profile"},
            {kTextEnableHotkey362, "Enable Hotkey"},
            {kTextAutoProxy379, "Automatic proxy detection"},
            {kTextHttps380, "HTTPS"},
            {kTextSocks381, "SOCKS5"},
            {kTextAssociate386, "Associate %s with callto:links"},
            {kTextChatDefault394, "%s Default"},
            {kTextChatIrc395, "IRC-like style"},
            {kTextCallSettings409, "Call Settings"},
            {kTextForwardInfo541,
             "Each forwarded call to a standard phone number will be charged %s credit at <a href=\"%s\">normal "
             "rates</a>. Forwarded calls to other usernames are free.\r\n\r\n<a href=\"%s\">Click here</a> to learn "
             "more about call forwarding."},
            {kTextClearHistoryQuestion636,
             "Are you sure you want to delete the chat history of all past conversations?"},
            {kTextRange757, "Please enter a value between %d and %d"},
            {kTextCallbackCue790, "Type callback phone number..."},
            {kTextForwardCue791, "Type phone number or username..."},
            {kTextNotConnected794, "You are currently not connected to the %s service."},
            {kTextDirect795, "You are directly connected to the %s service using %s."},
            {kTextNatDirect797, "You are connected to the Internet through a direct internet connection."},
            {kTextNatCone798, "You are connected to the Internet through a full or restricted cone NAT."},
            {kTextNatPortRestricted799, "You are connected to the Internet through a port restricted cone NAT."},
            {kTextNatSymmetric800, "You are connected to the Internet through a symmetric NAT (%s)."},
            {kTextViaProxy802, "You are connected to the %s service via proxy %s using %s."},
            {kTextPublicAddress803, "Your public IP address is %s."},
            {kTextAreaCodeInvalid818, "The character you entered is invalid.\r\nValid characters are %c through %c."},
            {kTextAreaCodeInfo820, "<a href=\"%s\">Click here</a> to learn more about area codes."},
            {kTextEnterInteger, "Enter an integer."},
            {kTextInvalidPortCaption, "Invalid port value"},
            {kTextPortRange, "Use port value between 0 and %d"},
        };
        for (const auto& [id, text] : kTexts)
            if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    });
}

}  // namespace ui::settings

#pragma once
// SMS texts sent from the main window for other parts of the program (a
// call's notification, the external control interface): the numbers and
// names come as lists joined with the list separator, one SMS goes to
// every number that is not empty, each with its own result; a number
// without a name that is one contact's gets that contact's name. And the
// SMS page opened for chosen contacts.
#include <functional>
#include <string>
#include <vector>

#include "ui/chat/sms/SmsPage.h"

namespace ui::mainwindow {

// The user's list separator.
inline constexpr const char* kListSeparator = ",";

// The name of the one contact whose number it is (empty: none, or several).
using TContactNameOfNumber = std::function<std::string(const std::string& number)>;

// One recipient per number that is not empty, with the name at the same
// place (none when the names list is shorter) or else the contact's.
std::vector<ui::chat::TSmsRecipient> SmsRecipients(const std::string& numbers, const std::string& names,
                                                   const TContactNameOfNumber& contactName);
// The SMS page's recipient text: one "name <number>" line per contact when
// both lists hold the same number (more than one) of entries, else one
// entry of the whole texts. `sameCount` tells which.
std::string SmsRecipientText(const std::string& numbers, const std::string& names, bool& sameCount);

// Sends the SMS records (the outbox's: one result per recipient).
using TSmsSender =
    std::function<void(const std::vector<ui::chat::TSmsRecipient>& recipients, const std::string& senderId,
                       const std::string& text, std::vector<bool>& results)>;

// Sends one SMS per recipient; `results` holds each one's start result in
// order. True when there was one and every one started.
bool SendSmsTo(const std::vector<ui::chat::TSmsRecipient>& recipients, const std::string& senderId,
               const std::string& text, const TSmsSender& send, std::vector<bool>& results);

}  // namespace ui::mainwindow

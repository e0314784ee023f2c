#pragma once
// The texts of the contacts page's tooltip (by the item under the mouse and
// the part of it: the SMS icon, the chat icon, a number or its call icon,
// the item itself) and of the call rate the service gives for a number.
#include <cstdint>
#include <string>

#include "contacts/Contact.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace ui::contacts {

enum class ETipItem { None, Group, MostUsedHeader, Contact, MostUsed };
enum class ETipPart { Item, SmsIcon, ChatIcon, NumberText, NumberIcon };

struct TTipQuery {
    ETipItem item = ETipItem::None;
    ETipPart part = ETipPart::Item;
    bool found = false;  // the item's contact is in the table
    CContact contact;
    bool itemHasCapabilities = false;
    std::string searchName;  // a most-used entry's destination
    std::string rateText;    // the hovered number's rate, empty when none
};

std::string ContactTipText(const TTipQuery& query);
// The rate of a call-rate answer in the account's currency ("" without an amount).
std::string FormatCallRate(const CVoipSignalingMessageV2& reply, const std::string& currency);

}  // namespace ui::contacts

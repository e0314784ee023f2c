#include "ui/contacts/ContactTips.h"

#include "protocol/signaling/names/CountryNames.h"
#include "ui/contacts/ContactDialogServices.h"
#include "ui/contacts/ContactListModel.h"
#include "ui/shell/Helpers.h"

namespace ui::contacts {

namespace {

std::string Line(uint32_t label, const std::string& value) { return ContactString(label) + ": " + value; }

std::string StatusLine(const TTipQuery& q) {
    const CContact& c = q.contact;
    if (c.m_ContactType != CVoipSignalingTypes::ctUser) return ContactString(q.itemHasCapabilities ? 402 : 401);
    uint32_t text = 401;
    switch (c.m_Status) {
        case 3:
        case 8:
            text = 402;
            break;
        case 4:
            text = 403;
            break;
        case 5:
            text = 404;
            break;
        case 6:
            text = 405;
            break;
        default:
            break;
    }
    if (!q.itemHasCapabilities) text = 401;
    std::string line = Line(647, ContactString(text));
    if (c.IsForwardingActive()) line += " " + ContactString(575);
    return line;
}

std::string Card(const TTipQuery& q, const std::string& fullName) {
    const CContact& c = q.contact;
    if (q.item == ETipItem::Contact && c.m_UserName == kTestContactName) return Line(646, c.m_UserName);
    std::string text;
    if (fullName.empty() || fullName == c.m_UserName)
        text = Line(646, c.m_UserName);
    else if (c.m_ContactType == CVoipSignalingTypes::ctUser)
        text = Line(273, fullName) + "\n" + Line(272, c.m_UserName);
    else
        text = Line(646, fullName);
    text += "\n" + StatusLine(q);
    if (!c.m_Address.empty()) text += "\n" + Line(277, c.m_Address);
    if (!c.m_City.empty()) text += "\n" + Line(276, c.m_City);
    if (!c.m_Province.empty()) text += "\n" + Line(275, c.m_Province);
    const std::string country = GetCountryName(c.m_Country, "");
    if (!country.empty()) text += "\n" + Line(274, country);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string WithRate(std::string text, const std::string& rate) { return rate.empty() ? text : text + "\n" + rate; }

}  // namespace

std::string ContactTipText(const TTipQuery& q) {
    switch (q.item) {
        case ETipItem::None:
        case ETipItem::MostUsedHeader:
            return {};
        case ETipItem::Group:
            return ContactString(675);
        default:
            break;
    }
    if (!q.found) return q.item == ETipItem::MostUsed ? WithRate("Number: " + q.searchName, q.rateText) : std::string();
    const CContact& c = q.contact;
    const bool noParts = c.m_FirstName.empty() && c.m_MiddleName.empty() && c.m_LastName.empty() && c.m_Company.empty();
    const std::string fullName = noParts ? std::string() : FormatContactName(c, "FMLC");
    const std::string shown = fullName.empty() ? c.m_UserName : fullName;
    switch (q.part) {
        case ETipPart::SmsIcon:
            return ContactStringWith(237, shown);
        case ETipPart::ChatIcon:
            return ContactStringWith(620, shown);
        case ETipPart::NumberText:
            return WithRate(ContactStringWith(639, shown), q.rateText);
        case ETipPart::NumberIcon:
            return WithRate(ContactStringWith(642, shown), q.rateText);
        case ETipPart::Item:
            break;
    }
    return Card(q, fullName);
}

std::string FormatCallRate(const CVoipSignalingMessageV2& reply, const std::string& currency) {
    uint64_t fee = 0, rate = 0;
    if (reply.ChargeInfoV2Present) {
        fee = reply.ChargeInfoV2.ConnectionFee;
        rate = reply.ChargeInfoV2.MinuteRate;
    } else if (reply.ClickToCallChargeInfoV1Present) {
        fee = reply.ClickToCallChargeInfoV1.ConnectionFee1 + reply.ClickToCallChargeInfoV1.ConnectionFee2;
        rate = reply.ClickToCallChargeInfoV1.MinuteRate1 + reply.ClickToCallChargeInfoV1.MinuteRate2;
    } else {
        return {};
    }
    std::string text;
    if (fee == 0 && rate == 0) {
        text = ContactString(196);
    } else {
        const std::string separator = ui::shell::GetDecimalSeparator();
        const std::string feeText =
            fee == 0 ? std::string() : ui::shell::FormatCurrencyAmount(static_cast<int64_t>(fee), currency, separator);
        const std::string rateText =
            rate == 0 ? std::string()
                      : ui::shell::FormatCurrencyAmount(static_cast<int64_t>(rate), currency, separator) + " / " +
                            ContactString(383);
        if (!feeText.empty() && !rateText.empty())
            text = rateText + " (" + ContactString(376) + " " + feeText + ")";
        else if (!rateText.empty())
            text = rateText;
        else
            text = feeText + " " + ContactString(749);
    }
    if (reply.ExtendedChargeInfoV1Present && reply.ExtendedChargeInfoV1 == 1) text += " (" + ContactString(609) + ")";
    if (reply.ExtendedChargeInfoV1Present && reply.ExtendedChargeInfoV1 == 2) text += " (" + ContactString(334) + ")";
    return text;
}

}  // namespace ui::contacts

/*
 * Carries an SMS from the send request to its final state and turns that state into display text
 * and history file lines. Send, Cancel, OnResponse and OnDeliveryReport take the framework lock
 * and feed OnEvent, which picks a handler by the current state; the handlers build requests, read
 * replies and set the next state. An event that a state has no use for is dropped. Requests,
 * clock, identifiers and translations come through one process-wide services pointer, with
 * built-in defaults when none is set. Write and Read must agree on keys, separator and state
 * numbers, because records are restored from that text.
 */
#include "chat/SmsRecord.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "framework/core/sync/Synchronization.h"
#include "platform/text/Utf16.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

// Ends a record in the history text. Read stops at exactly this line, so a changed value would no
// longer end the records of existing files.
constexpr const char* kSeparator = "----------";
// Result codes of a reply's ResultV1. While sending, 1 leads to smsSENT, 46 to smsSCHEDULED and
// any other value to Fail.
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultScheduled = 46;
// The status number of a delivery report that means success; the handlers treat every other number
// as a failed delivery.
constexpr int32_t kStatusDelivered = 8;
// End causes this class sets itself. They share m_endCause with causes sent by the service, are
// written to the history file, and FailureText chooses its text by them.
constexpr int32_t kEndCauseDelivered = 1;
constexpr int32_t kEndCauseTechnical = 4;
constexpr int32_t kEndCauseNoRoute = 41;
// Compared as a whole with the result text of a reply, so the wording must match to the letter for
// cause 41 to be set.
constexpr const char* kNoRouteText = "No route found for this destination";

// --- the default services: nothing is sent --------------------------------------

class CDefaultSmsServices final : public ISmsServices {
public:
    bool SendToServer(CVoipSignalingMessageV2&) override { return false; }
    std::string GetUserName() override { return {}; }
    bool GetProductVersion(uint32_t&, uint32_t&, uint32_t&) override { return false; }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    // Each read of this Linux kernel file yields a new random UUID. The result is false when the
    // file can't be opened or gives an empty line, and Send then gives up.
    bool CreateUuidString(std::string& uuid) override {
        std::ifstream in("/proc/sys/kernel/random/uuid");
        return static_cast<bool>(std::getline(in, uuid)) && !uuid.empty();
    }
    std::string LoadTranslatedString(uint32_t id) override;
    std::string FormatDate(const CVoipSignalingTypes::TDateTimeValue& when) override {
        std::tm tm = ToTm(when);
        char text[256] = {};
        std::strftime(text, sizeof text, "%A, %d %B %Y", &tm);
        return text;
    }
    std::string FormatTime(const CVoipSignalingTypes::TDateTimeValue& when) override {
        std::tm tm = ToTm(when);
        char text[256] = {};
        std::strftime(text, sizeof text, "%H:%M", &tm);
        return text;
    }
    int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)); }

private:
    static std::tm ToTm(const CVoipSignalingTypes::TDateTimeValue& when) {
        std::tm tm{};
        // The tm structure counts years from 1900 and months from 0, so March 2024 becomes tm_year
        // 124 and tm_mon 2.
        tm.tm_year = when.Year - 1900;
        tm.tm_mon = when.Month - 1;
        tm.tm_mday = when.Day;
        tm.tm_hour = when.Hour;
        tm.tm_min = when.Minute;
        tm.tm_sec = when.Second;
        // A negative value lets mktime work out whether daylight saving time applies on that date.
        tm.tm_isdst = -1;
        // Called for its side effect: mktime fills in tm_wday, which the %A in FormatDate needs.
        // Without it each date would be shown as a Sunday, the zero value.
        std::mktime(&tm);
        return tm;
    }
};

// The English texts behind the ids used below. The placeholders are filled by FillIn in order, so
// a text with two of them expects the date first and the time second. An unknown id gives an empty
// string.
std::string CDefaultSmsServices::LoadTranslatedString(uint32_t id) {
    switch (id) {
        case 622:
            return "A technical problem prevented this message from being delivered (%d)";
        case 623:
            return "The number is invalid";
        case 624:
            return "The number is part of a restricted region, SMS to this region is prohibited";
        case 625:
            return "The number is blocked";
        case 626:
            return "You do not have enough balance to send this message";
        case 655:
            return "Sending";
        case 686:
            return "Pending";
        case 687:
            return "The SMS was successfully sent.";
        case 699:
            return "The SMS has been scheduled for delivery on %s at %s.";
        case 701:
            return "Requesting...";
        case 702:
            return "The clock settings of your computer seem to be wrong, please set the proper date and time of your "
                   "computer.";
        case 704:
            return "Sorry, you can not schedule an sms more than %d days in the future.";
        case 705:
            return "This scheduled sms has been cancelled.";
        case 709:
            return "Sending SMS to this region is not possible yet.";
        case 748:
            return "The scheduled sms has been sent on %s %s.";
        case 886:
            return "Sms sending is not supported";
        default:
            return {};
    }
}

CDefaultSmsServices g_defaultServices;
// Not owned: whoever sets a services object must keep it alive while records may use it. Null
// selects the defaults above.
std::atomic<ISmsServices*> g_services{nullptr};

// Each %s or %d of a translated text takes the next value; %% is one %. A
// translation never reaches printf.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // The letter after the percent sign doesn't matter, as values arrive as strings: "(%d)"
        // with the value "4" gives "(4)". When the values run out the placeholder is dropped, and
        // surplus values are ignored.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            if (next != values.end()) out += *next++;
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

template <typename TString>
TString ReplaceAll(TString text, const TString& from, const TString& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern
    // isn't replaced again. The pattern must not be empty, since an empty one matches at every
    // position.
    for (size_t at = text.find(from); at != TString::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

template <typename TString>
TString OneLine(TString text, const TString& crlf, const TString& lf, const TString& cr, const TString& blank) {
    // The pair has to go first: "a\r\nb" becomes "a b", whereas replacing single characters first
    // would leave two blanks.
    return ReplaceAll(ReplaceAll(ReplaceAll(std::move(text), crlf, blank), lf, blank), cr, blank);
}

// Leading decimal digits with an optional sign; 0 when there is no number.
int32_t LeadingInteger(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// Succeeds only when all six numbers are found. Ranges aren't checked here, and on failure some of
// the values may already have been overwritten.
bool ReadDateTime(const std::string& text, int (&values)[6]) {
    return std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &values[0], &values[1], &values[2], &values[3], &values[4],
                       &values[5]) == 6;
}

CVoipSignalingTypes::TDateTimeValue LocalDateTime(int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm tm{};
    // The reentrant form fills the caller's own structure, so threads don't share a static buffer
    // as they would with localtime.
    localtime_r(&seconds, &tm);
    CVoipSignalingTypes::TDateTimeValue value;
    value.Year = static_cast<uint16_t>(tm.tm_year + 1900);
    value.Month = static_cast<uint16_t>(tm.tm_mon + 1);
    value.Day = static_cast<uint16_t>(tm.tm_mday);
    value.Hour = static_cast<uint16_t>(tm.tm_hour);
    value.Minute = static_cast<uint16_t>(tm.tm_min);
    value.Second = static_cast<uint16_t>(tm.tm_sec);
    return value;
}

}  // namespace

// Returns the pointer set before, so a caller can put it back later. Passing null returns to the
// defaults.
ISmsServices* SetSmsServices(ISmsServices* services) { return g_services.exchange(services); }

ISmsServices& GetSmsServices() {
    ISmsServices* services = g_services.load();
    return services ? *services : g_defaultServices;
}

// --- setters and texts -------------------------------------------------------------

void CSmsRecord::SetCard(const TCard& card) {
    m_card = card;
    m_hasCard = true;
}

// Takes effect on the request only if called before Send, because OnNew copies the time into the
// message. The flag also selects the texts with date and time in GetStateText.
void CSmsRecord::SetSchedule(const TDateTime& when) {
    m_timeToSend = when;
    m_scheduled = true;
}

std::string CSmsRecord::GetDisplayName() const {
    std::string number = m_number;
    // A number starting with 0 or + is shown as it is; others get a plus sign, so "491234" becomes
    // "+491234". With the name "Office" the result is "Office (+491234)".
    if (number.empty() || (number[0] != '0' && number[0] != '+')) number.insert(0, "+");
    return m_name.empty() ? number : m_name + " (" + number + ")";
}

// The wide and the narrow text are separate fields and neither is derived from the other here.
// Unless asked for as stored, each line break becomes one blank.
std::u16string CSmsRecord::GetMessageW(bool asStored) const {
    return asStored ? m_wideMessage : OneLine<std::u16string>(m_wideMessage, u"\r\n", u"\n", u"\r", u" ");
}

std::string CSmsRecord::GetMessage(bool asStored) const {
    return asStored ? m_message : OneLine<std::string>(m_message, "\r\n", "\n", "\r", " ");
}

std::string CSmsRecord::WithDots(uint32_t id) const { return GetSmsServices().LoadTranslatedString(id) + "..."; }

// Maps the end cause to a text. Causes without a text of their own show their number, so cause 4
// ends in "(4)".
std::string CSmsRecord::FailureText() const {
    ISmsServices& services = GetSmsServices();
    switch (m_endCause) {
        case 5:
            return services.LoadTranslatedString(626);
        case 9:
            return services.LoadTranslatedString(623);
        case 33:
            return services.LoadTranslatedString(625);
        case 35:
            return services.LoadTranslatedString(624);
        case 39:
            return services.LoadTranslatedString(702);
        case 40:
            // For this cause the fail code is the number of days named in the text. OnSending
            // stores it from the reason code of the reply.
            return FillIn(services.LoadTranslatedString(704), {std::to_string(m_failCode)});
        case kEndCauseNoRoute:
            return services.LoadTranslatedString(709);
        case 48:
            return services.LoadTranslatedString(886);
        default:
            return FillIn(services.LoadTranslatedString(622), {std::to_string(m_endCause)});
    }
}

std::string CSmsRecord::GetStateText(bool fromFile) const {
    ISmsServices& services = GetSmsServices();
    // A record loaded before the service confirmed it was never seen sent:
    // it is pending until its report comes.
    const auto unconfirmed = [&] { return fromFile ? services.LoadTranslatedString(686) : WithDots(655); };
    switch (m_state) {
        case smsNEW:
            return {};
        case smsSENDING:
            return !fromFile && m_scheduled ? WithDots(701) : unconfirmed();
        case smsFAILED:
            return FailureText();
        case smsSENT:
            if (!m_scheduled) return services.LoadTranslatedString(687);
            // The time shown is m_timeToSend, which OnScheduled replaces with the current time
            // when a successful delivery report arrives.
            return FillIn(services.LoadTranslatedString(748),
                          {services.FormatDate(m_timeToSend), services.FormatTime(m_timeToSend)});
        case smsSCHEDULED:
            if (!m_scheduled) return unconfirmed();
            return FillIn(services.LoadTranslatedString(699),
                          {services.FormatDate(m_timeToSend), services.FormatTime(m_timeToSend)});
        case smsCANCELLED:
            return services.LoadTranslatedString(705);
        default:
            // Reached by smsCANCELLING and by state numbers from a file that match no case above.
            return services.LoadTranslatedString(686);
    }
}

// --- requests and events -------------------------------------------------------------

void CSmsRecord::FillCommon(CVoipSignalingMessageV2& message, uint32_t requestType) const {
    ISmsServices& services = GetSmsServices();
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = 27;
    message.SmsRequestTypeV1Present = true;
    message.SmsRequestTypeV1 = requestType;
    uint32_t major = 0, minor = 0, build = 0;
    if (services.GetProductVersion(major, minor, build)) {
        message.ProcessVersionV1Present = true;
        message.ProcessVersionV1 = {CVoipSignalingTypes::procClient, major, minor, build};
    }
    std::array<uint8_t, 6> mac{};
    if (services.GetMacAddress(mac)) {
        message.MacAddressV1Present = true;
        message.MacAddressV1.Address = mac;
    }
    message.GuidV1Present = true;
    // Both requests carry the same GUID, so a cancel refers to the SMS sent under it. Send must
    // therefore have set m_guid before any request is built.
    message.GuidV1 = m_guid;
    message.DestinationV1Present = true;
    message.DestinationV1 = {2, m_number};
}

bool CSmsRecord::Send() {
    const CFrameworkLock lock;
    ISmsServices& services = GetSmsServices();
    m_time = services.Now();
    m_direction = 2;
    std::string guid;
    // The new identifier goes into a local first, so m_guid keeps its old value on failure. Time
    // and direction are already changed by then, but the state isn't and no request goes out.
    if (!services.CreateUuidString(guid) || guid.empty()) return false;
    m_guid = guid;
    OnEvent(evSEND, nullptr, 0);
    return true;
}

void CSmsRecord::Cancel() {
    const CFrameworkLock lock;
    // Only OnScheduled acts on this event; in the other states the call changes nothing.
    OnEvent(evCANCEL, nullptr, 0);
}

void CSmsRecord::OnResponse(const CVoipSignalingMessageV2& message) {
    const CFrameworkLock lock;
    if (message.HeaderV2.MessageType == 28) OnEvent(evRESPONSE, &message, 0);
}

bool CSmsRecord::ParseDeliveryReport(const std::string& text, int32_t& status) {
    pugi::xml_document document;
    // Document types are parsed only to be refused: no entity of a report is
    // ever declared or expanded, and nothing outside it is read.
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!result) return false;
    for (const pugi::xml_node& node : document.children())
        if (node.type() == pugi::node_doctype) return false;
    // Takes the first matching element at any depth. "<Status>8</Status>" gives 8, while an
    // element without a number gives 0, which counts as not delivered.
    const pugi::xpath_node found = document.select_node("//smsdc-notify/notification/Status");
    if (!found) return false;
    status = LeadingInteger(found.node().child_value());
    return true;
}

void CSmsRecord::OnDeliveryReport(const std::string& text) {
    const CFrameworkLock lock;
    int32_t status = 0;
    // A report that can't be parsed or has no status raises no event, so the state stays as it
    // was.
    if (ParseDeliveryReport(text, status)) OnEvent(evDELIVERYREPORT, nullptr, status);
}

// The central step of the state machine. The public entry points already hold the framework lock,
// and the handlers rely on that instead of locking themselves. Failed and cancelled records fall
// to the default and accept no further event.
void CSmsRecord::OnEvent(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status) {
    switch (m_state) {
        case smsNEW:
            return OnNew(event);
        case smsSENDING:
            return OnSending(event, message, status);
        case smsSCHEDULED:
            return OnScheduled(event, message, status);
        case smsCANCELLING:
            return OnCancelling(event, message);
        case smsSENT:
            return OnSent(event, status);
        default:
            return;
    }
}

void CSmsRecord::OnNew(ESmsEvent event) {
    if (event != evSEND) return;
    CVoipSignalingMessageV2 message;
    FillCommon(message, 1);
    ISmsServices& services = GetSmsServices();
    message.SourceV3Present = true;
    message.SourceV3.Kind = 1;
    message.SourceV3.Name = services.GetUserName();
    message.SourceV3.Number = static_cast<uint16_t>(m_senderCountry);
    // This part has no value of its own: its presence alone tells that the destination is a
    // contact.
    message.DestinationIsContactV1Present = m_destinationIsContact;
    if (!m_callerId.empty()) {
        message.CallerIdV2Present = true;
        message.CallerIdV2 = {false, m_callerId};
    }
    if (!m_wideMessage.empty() || !m_message.empty()) {
        message.GenericTextV1Present = true;
        message.GenericTextV1 =
            !m_wideMessage.empty()
                ? platform::text::Utf16ToUtf8(std::vector<uint16_t>(m_wideMessage.begin(), m_wideMessage.end()))
                : m_message;
    }
    if (m_hasCard) {
        message.SmsVcardV1Present = true;
        message.SmsVcardV1.Texts = m_card;
    }
    if (m_scheduled) {
        // The wanted sending time travels together with the client's current local time, both as
        // plain local values without a time zone.
        message.DateTimeV1Present = message.ClientDateTimeV1Present = true;
        message.DateTimeV1 = m_timeToSend;
        message.ClientDateTimeV1 = LocalDateTime(services.Now());
    }
    services.SendToServer(message);
    m_state = smsSENDING;
}

// Callers must have checked that ResultV1 is present, since it is read here without a test. An end
// cause in the reply takes precedence; otherwise the result text decides between 41 and 4, so the
// no-route text leads to translation 709 in FailureText.
void CSmsRecord::Fail(const CVoipSignalingMessageV2& message, bool setFailCode) {
    m_state = smsFAILED;
    if (message.EndCauseV1Present) {
        m_endCause = message.EndCauseV1.Cause;
        if (setFailCode) m_failCode = message.ResultV1.ReasonCode;
    } else {
        m_endCause = message.ResultV1.ResultText == kNoRouteText ? kEndCauseNoRoute : kEndCauseTechnical;
    }
}

void CSmsRecord::OnSending(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status) {
    // A delivery report can overtake the reply to the request. It settles the state at once, and a
    // reply that comes later is ignored by the new state.
    if (event == evDELIVERYREPORT) {
        m_state = status == kStatusDelivered ? smsSENT : smsFAILED;
        m_endCause = status == kStatusDelivered ? kEndCauseDelivered : kEndCauseTechnical;
        return;
    }
    if (event != evRESPONSE || message == nullptr) return;
    // The service may return the number in another form. It is adopted before the result is looked
    // at, so it also holds for a failed SMS, and a later cancel request uses it.
    if (message->DestinationV1Present) m_number = message->DestinationV1.Number;
    if (message->ResultV1Present) {
        if (message->ResultV1.ResultCode == kResultOk)
            m_state = smsSENT;
        else if (message->ResultV1.ResultCode == kResultScheduled)
            m_state = smsSCHEDULED;
        else
            Fail(*message, true);
    } else if (message->EndCauseV1Present) {
        m_state = smsFAILED;
        m_endCause = message->EndCauseV1.Cause;
        // Without a result part there is no reason code, so a value from earlier must not remain.
        m_failCode = 0;
    }
}

void CSmsRecord::OnScheduled(ESmsEvent event, const CVoipSignalingMessageV2* message, int32_t status) {
    if (event == evCANCEL) {
        CVoipSignalingMessageV2 cancel;
        // Request type 7 cancels, where OnNew uses 1 to send. The record waits in smsCANCELLING
        // until the service answers.
        FillCommon(cancel, 7);
        GetSmsServices().SendToServer(cancel);
        m_state = smsCANCELLING;
        return;
    }
    if (event == evDELIVERYREPORT) {
        if (status == kStatusDelivered) {
            m_scheduled = true;
            // The planned time gives way to the moment the report arrived: an SMS planned for 9:00
            // and reported at 9:03 is then shown as sent at 9:03.
            m_timeToSend = LocalDateTime(GetSmsServices().Now());
            m_state = smsSENT;
            m_endCause = kEndCauseDelivered;
        } else {
            m_state = smsFAILED;
            m_endCause = kEndCauseTechnical;
        }
        return;
    }
    if (event != evRESPONSE || message == nullptr || !message->ResultV1Present) return;
    if (message->ResultV1.ResultCode == kResultOk)
        m_state = smsSENT;
    else
        Fail(*message, false);
}

void CSmsRecord::OnCancelling(ESmsEvent event, const CVoipSignalingMessageV2* message) {
    if (event != evRESPONSE || message == nullptr || !message->ResultV1Present) return;
    // A refused cancel puts the record back to smsSCHEDULED, from where Cancel can be tried again.
    m_state = message->ResultV1.ResultCode == kResultOk ? smsCANCELLED : smsSCHEDULED;
}

// The service took the SMS, but its network may still fail to deliver it:
// a failed report after that counts.
void CSmsRecord::OnSent(ESmsEvent event, int32_t status) {
    // A report of success only confirms the present state, so nothing changes.
    if (event != evDELIVERYREPORT || status == kStatusDelivered) return;
    m_state = smsFAILED;
    m_endCause = kEndCauseTechnical;
}

// --- the history file ------------------------------------------------------------------

void CSmsRecord::Write(std::string& out) const {
    const TDateTime time = LocalDateTime(m_time);
    const auto line = [&out](const std::string& key, const std::string& value) { out += key + value + "\n"; };
    const auto dateTime = [](const TDateTime& t) {
        char text[64];
        // Numbers are written without leading zeros, as in "2024-3-5 7:8:9". ReadDateTime accepts
        // them with or without.
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
        return std::string(text);
    };
    // Values must stay on one line. A raw line break in a message could otherwise start a line
    // that Read takes for a key or for the separator.
    const auto stored = [](std::string text) {
        return OneLine<std::string>(std::move(text), "\r\n", "\n", "\r", "<BR>");
    };
    line("TIME=", dateTime(time));
    line("OTHERPARTYNUMBER=", stored(m_number));
    line("OTHERPARTYNAME=", stored(m_name));
    line("GUID=", stored(m_guid));
    // Only one of the two texts is written, the wide one first, so a record holding both comes
    // back with the wide one alone.
    if (!m_wideMessage.empty())
        line("MESSAGEW=",
             stored(platform::text::Utf16ToUtf8(std::vector<uint16_t>(m_wideMessage.begin(), m_wideMessage.end()))));
    else
        line("MESSAGE=", stored(m_message));
    // The number of the enum value is part of the file format; renumbering the states would change
    // the meaning of saved records.
    line("STATE=", std::to_string(static_cast<uint32_t>(m_state)));
    line("DIRECTION=", std::to_string(m_direction));
    line("ENDCAUSE=", std::to_string(m_endCause));
    line("FAILCODE=", std::to_string(m_failCode));
    line("SCHEDULED=", m_scheduled ? "1" : "0");
    if (m_scheduled) line("TIMETOSEND=", dateTime(m_timeToSend));
    out += std::string(kSeparator) + "\n";
}

// Reads lines up to the separator or the end of input and returns true in both cases. Unknown keys
// and malformed dates are skipped, and a field without a line keeps its value, so the record
// should be a fresh one.
bool CSmsRecord::Read(std::istream& in) {
    std::string text;
    // Returns the part behind the key, or null if the line starts differently. The pointer leads
    // into the line buffer and is valid only until the next line is read. The "=" in each key
    // keeps MESSAGE apart from MESSAGEW.
    const auto value = [&text](const char* key) -> const char* {
        const size_t length = std::char_traits<char>::length(key);
        return text.compare(0, length, key) == 0 ? text.c_str() + length : nullptr;
    };
    while (std::getline(in, text) && text != kSeparator) {
        // Lines ending in "\r\n" still carry the "\r" here, so the separator has to be tested
        // again after it is removed.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text == kSeparator) break;
        int values[6] = {};
        const char* v = nullptr;
        if ((v = value("TIME=")) && ReadDateTime(v, values)) {
            std::tm tm{};
            // Years before 1980 are raised to 1980; 2024 becomes 124.
            tm.tm_year = (values[0] < 1980 ? 1980 : values[0]) - 1900;
            tm.tm_mon = values[1] - 1;
            tm.tm_mday = values[2];
            tm.tm_hour = values[3];
            tm.tm_min = values[4];
            tm.tm_sec = values[5];
            tm.tm_isdst = -1;
            // The reverse of LocalDateTime: the file holds local time, so a file read under
            // another time zone gives another moment.
            m_time = static_cast<int64_t>(std::mktime(&tm));
        } else if ((v = value("OTHERPARTYNUMBER=")) || (v = value("OTHERPARTY="))) {
            m_number = v;
        } else if ((v = value("OTHERPARTYNAME="))) {
            m_name = v;
        } else if ((v = value("GUID="))) {
            m_guid = v;
        } else if ((v = value("MESSAGEW="))) {
            m_wideMessage = platform::text::Utf8ToUtf16(ReplaceAll<std::string>(v, "<BR>", "\n"));
        } else if ((v = value("MESSAGE="))) {
            m_message = ReplaceAll<std::string>(v, "<BR>", "\n");
        } else if ((v = value("STATE="))) {
            const int32_t state = LeadingInteger(v);
            // A cancel that was still unanswered when the record was saved is read back as
            // scheduled, so it can be requested again.
            m_state = static_cast<ESmsState>(state == smsCANCELLING ? smsSCHEDULED : state);
        } else if ((v = value("DIRECTION="))) {
            const int32_t direction = LeadingInteger(v);
            // Anything but 1 or 2 becomes 2, the direction Send sets.
            m_direction = direction == 1 || direction == 2 ? static_cast<uint32_t>(direction) : 2;
        } else if ((v = value("ENDCAUSE="))) {
            m_endCause = LeadingInteger(v);
        } else if ((v = value("FAILCODE="))) {
            m_failCode = LeadingInteger(v);
        } else if ((v = value("SCHEDULED="))) {
            m_scheduled = LeadingInteger(v) != 0;
        } else if ((v = value("TIMETOSEND=")) && ReadDateTime(v, values)) {
            m_timeToSend = {static_cast<uint16_t>(values[0]), static_cast<uint16_t>(values[1]),
                            static_cast<uint16_t>(values[2]), static_cast<uint16_t>(values[3]),
                            static_cast<uint16_t>(values[4]), static_cast<uint16_t>(values[5])};
        }
    }
    return true;
}

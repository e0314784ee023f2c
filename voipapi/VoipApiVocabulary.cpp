// The names of command ids, properties, empty search results and call types,
// and the character conversion of names between the softphone (Windows-1252)
// and its clients (UTF-8).
#include <array>
#include <string_view>
#include <utility>

#include "voipapi/VoipApi.h"
#include "voipapi/VoipApiText.h"

using voipapi::ReplaceAll;

namespace {

constexpr std::array<const char*, 99> kCommandNames = {"PING",
                                                       "VERSION",
                                                       "NAME",
                                                       "PROTOCOL",
                                                       "SEARCH USERS",
                                                       "SEARCH FRIENDS",
                                                       "SEARCH FRIENDS ALL",
                                                       "SEARCH FRIENDS ONLINE",
                                                       "SEARCH FRIENDS OFFLINE",
                                                       "SEARCH FRIENDS PSTN",
                                                       "SEARCH FRIENDS DEFAULT",
                                                       "SEARCH CALLS",
                                                       "SEARCH MISSEDCALLS",
                                                       "SEARCH ACTIVECALLS",
                                                       "SEARCH MESSAGES",
                                                       "SEARCH MISSEDMESSAGES",
                                                       "SEARCH CHATS",
                                                       "SEARCH ACTIVECHATS",
                                                       "SEARCH MISSEDCHATS",
                                                       "SEARCH RECENTCHATS",
                                                       "SEARCH BOOKMARKEDCHATS",
                                                       "SEARCH CHATMESSAGES",
                                                       "SEARCH MISSEDCHATMESSAGES",
                                                       "GET CONNSTATUS",
                                                       "GET USERSTATUS",
                                                       "GET USERSTATUS_DEFAULT",
                                                       "GET CURRENTUSERHANDLE",
                                                       "GET USER",
                                                       "GET CALL",
                                                       "GET MESSAGE",
                                                       "GET CHAT",
                                                       "GET CHATMESSAGE",
                                                       "GET AUDIO_OUT_SP",
                                                       "GET AUDIO_IN_SP",
                                                       "GET AUDIO_OUT",
                                                       "GET AUDIO_IN",
                                                       "GET MUTE",
                                                       "GET PRIVILEDGE",
                                                       "GET PROFILE",
                                                       "GET DIALTEXT",
                                                       "SET AUDIO_OUT_SP",
                                                       "SET AUDIO_IN_SP",
                                                       "SET AUDIO_OUT",
                                                       "SET AUDIO_IN",
                                                       "SET CALL",
                                                       "SET DIALTEXT",
                                                       "CALL",
                                                       "WHAT",
                                                       "UNKNOWN",
                                                       "UNKNOWN",
                                                       "UNKNOWN",
                                                       "UNKNOWN",
                                                       "FOCUS",
                                                       "MINIMIZE",
                                                       "OPEN START",
                                                       "OPEN CONTACTS",
                                                       "OPEN DIALPAD",
                                                       "OPEN DIRECTCALL",
                                                       "OPEN SMS",
                                                       "OPEN CALLHISTORY",
                                                       "OPEN ACTIVE",
                                                       "BTN_PRESSED",
                                                       "BTN_PRESSED UP",
                                                       "BTN_PRESSED DOWN",
                                                       "BTN_PRESSED LEFT",
                                                       "BTN_PRESSED RIGHT",
                                                       "BTN_RELEASED",
                                                       "BTN_RELEASED UP",
                                                       "BTN_RELEASED DOWN",
                                                       "BTN_RELEASED LEFT",
                                                       "BTN_RELEASED RIGHT",
                                                       "PROTOCOL 99999",
                                                       "DELETE",
                                                       "DELETE ALL",
                                                       "BTN_PRESSED YES",
                                                       "BTN_PRESSED NO",
                                                       "BTN_RELEASED YES",
                                                       "BTN_RELEASED NO",
                                                       "SET CALL DTMF",
                                                       "GET ACTIVETAB",
                                                       "SET USERSTATUS",
                                                       "GET CALL_HISTORY",
                                                       "GET SMS_HISTORY",
                                                       "GET CLICK2CALL_HISTORY",
                                                       "GET QUEUEDMESSAGES_HISTORY",
                                                       "GET CALL_HISTORY_OTHERPARTY",
                                                       "GET CALL_HISTORY_CALLTYPE",
                                                       "GET CALL_HISTORY_DURATION",
                                                       "GET CALL_HISTORY_ENDCAUSESTRING",
                                                       "GET CALL_HISTORY_STARTTIME",
                                                       "SET SMS_MESSAGE",
                                                       "GET SMS_ORIGINATOR",
                                                       "SET SMS_ORIGINATOR",
                                                       "SEND SMS_MESSAGE",
                                                       "DIRECTCALL",
                                                       "GET DIRECTCALL",
                                                       "SET DIRECTCALL",
                                                       "SET DIRECTCALL_TO",
                                                       "SET DIRECTCALL_FROM"};

constexpr std::array<const char*, 52> kPropertyNames = {"HANDLE",
                                                        "FULLNAME",
                                                        "BIRTHDAY",
                                                        "SEX",
                                                        "LANGUAGE",
                                                        "COUNTRY",
                                                        "PROVINCE",
                                                        "CITY",
                                                        "PHONE_HOME",
                                                        "PHONE_OFFICE",
                                                        "PHONE_MOBILE",
                                                        "HOMEPAGE",
                                                        "ABOUT",
                                                        "HASCALLEQUIPMENT",
                                                        "BUDDYSTATUS",
                                                        "ISAUTHORIZED",
                                                        "ISBLOCKED",
                                                        "DISPLAYNAME",
                                                        "ONLINESTATUS",
                                                        "LASTONLINETIMESTAMP",
                                                        "TIMESTAMP",
                                                        "PARTNER_HANDLE",
                                                        "PARTNER_DISPNAME",
                                                        "CONF_ID",
                                                        "TYPE",
                                                        "STATUS",
                                                        "FAILUREREASON",
                                                        "SUBJECT",
                                                        "PSTN_NUMBER",
                                                        "DURATION",
                                                        "PSTN_STATUS",
                                                        "CONF_PARTICIPANT",
                                                        "CONF_PARTICIPANTSCOUNT",
                                                        "BODY",
                                                        "NAME",
                                                        "ADDER",
                                                        "POSTER",
                                                        "MEMBERS",
                                                        "TOPIC",
                                                        "CHATMESSAGES",
                                                        "ACTIVEMEMBERS",
                                                        "FRIENDLYNAME",
                                                        "CHATNAME",
                                                        "FROM_HANDLE",
                                                        "FROM_DISPNAME",
                                                        "USERS",
                                                        "LEAVEREASON",
                                                        "STATUS ONHOLD",
                                                        "STATUS INPROGRESS",
                                                        "STATUS FINISHED",
                                                        "SEEN",
                                                        "JOIN_CONFERENCE"};

constexpr std::array<const char*, 19> kEmptyListReplies = {"USERS NO USERS",
                                                           "USERS NO FRIENDS",
                                                           "USERS NO FRIENDS ALL",
                                                           "USERS NO FRIENDS ONLINE",
                                                           "USERS NO FRIENDS OFFLINE",
                                                           "USERS NO FRIENDS PSTN",
                                                           "USERS NO FRIENDS DEFAULT",
                                                           "CALLS NO CALLS",
                                                           "CALLS NO MISSED CALLS",
                                                           "CALLS NO ACTIVECALLS",
                                                           "MESSAGES NO MESSAGES",
                                                           "MESSAGES NO MISSED MESSAGES",
                                                           "CHATS NO CHATS",
                                                           "CHATS NO ACTIVE CHATS",
                                                           "CHATS NO MISSED CHATS",
                                                           "CHATS NO RECENT CHATS",
                                                           "CHATS NO BOOKMARKED CHATS",
                                                           "CHATMESSAGES NO CHATMESSAGES",
                                                           "CHATMESSAGES NO MISSED CHATMESSAGES"};

// Call types 0 to 64; null entries have no name.
constexpr std::array<const char*, 65> kCallTypeNames = {nullptr,
                                                        "PSTNIn",
                                                        "PSTNOut",
                                                        "P2PIn",
                                                        "P2POut",
                                                        "PSTNOutForwarded",
                                                        "PSTNInForwarded",
                                                        "SipP2POut",
                                                        "ClickToCallASide",
                                                        "ClickToCallBSide",
                                                        "SMS",
                                                        "Click2Call",
                                                        "SipP2PIn",
                                                        "CarrierOut",
                                                        "SMSCost",
                                                        "PSTNInSip",
                                                        "PSTNOutSip",
                                                        "PSTNInForwardedSip",
                                                        "PSTNOutForwardedSip",
                                                        "WebCallASide",
                                                        "WebCallBSide",
                                                        "PhoneNumberVerificationCall",
                                                        "WebSMSCost",
                                                        "UrlSMSCost",
                                                        "SMSCallBackASide",
                                                        "SMSCallBackBSide",
                                                        "MobileSmsCost",
                                                        "MobileCallASide",
                                                        "MobileCallBSide",
                                                        "MobileGeoCall",
                                                        "PSTNOutH323",
                                                        "PSTNOutPlugin",
                                                        nullptr,
                                                        nullptr,
                                                        "PhoneNrVerificationByNarrator",
                                                        "GeoCall",
                                                        "CallingCard",
                                                        "GeoCallMyGeoNumber",
                                                        "CallingCardMyGeoNumber",
                                                        "GeoCallCallbackASide",
                                                        "GeoCallCallbackBSide",
                                                        "CallingCardCallbackASide",
                                                        "CallingCardCallbackBSide",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "CarrierIn",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "MobileP2POut",
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        "MultipartSMS",
                                                        "MultipartSMSCost",
                                                        "MultipartWebSMSCost",
                                                        "MultipartUrlSMSCost",
                                                        "MultipartMobileSmsCost",
                                                        "ThirdPartySIPProviderASide",
                                                        "ThirdPartySIPProviderBSide"};

// A Windows-1252 byte and its UTF-8 form.
struct CharacterPair {
    const char* single;
    const char* utf8;
};

// The conversions, each in its own order: a later pair also sees what an
// earlier one produced.
constexpr CharacterPair kEncodeOrder[] = {
    {"\xE9", "\xC3\xA9"}, {"\xE2", "\xC3\xA2"}, {"\xE4", "\xC3\xA4"}, {"\xE0", "\xC3\xA0"}, {"\xE5", "\xC3\xA5"},
    {"\xE7", "\xC3\xA7"}, {"\xEA", "\xC3\xAA"}, {"\xEB", "\xC3\xAB"}, {"\xE8", "\xC3\xA8"}, {"\xEF", "\xC3\xAF"},
    {"\xEE", "\xC3\xAE"}, {"\xEC", "\xC3\xAC"}, {"\xC4", "\xC3\x84"}, {"\xC5", "\xC3\x85"}, {"\xC9", "\xC3\x89"},
    {"\xE6", "\xC3\xA6"}, {"\xC6", "\xC3\x86"}, {"\xF4", "\xC3\xB4"}, {"\xF6", "\xC3\xB6"}, {"\xF2", "\xC3\xB2"},
    {"\xFB", "\xC3\xBB"}, {"\xF9", "\xC3\xB9"}, {"\xFF", "\xC3\xBF"}, {"\xD6", "\xC3\x96"}, {"\xDC", "\xC3\x9C"},
    {"\xA3", "\xC2\xA3"}, {"\xE1", "\xC3\xA1"}, {"\xFC", "\xC3\xBC"}, {"\xC7", "\xC3\x87"}, {"\x83", "\xC6\x92"}};

constexpr CharacterPair kDecodeOrder[] = {
    {"\xC3", "\xC3\x83\xC2"}, {"\xEB", "\xC3\xAB"}, {"\xE9", "\xC3\xA9"}, {"\xE2", "\xC3\xA2"}, {"\xE4", "\xC3\xA4"},
    {"\xE0", "\xC3\xA0"},     {"\xE5", "\xC3\xA5"}, {"\xE7", "\xC3\xA7"}, {"\xEA", "\xC3\xAA"}, {"\xE8", "\xC3\xA8"},
    {"\xEF", "\xC3\xAF"},     {"\xEE", "\xC3\xAE"}, {"\xEC", "\xC3\xAC"}, {"\xC4", "\xC3\x84"}, {"\xC5", "\xC3\x85"},
    {"\xC9", "\xC3\x89"},     {"\xE6", "\xC3\xA6"}, {"\xC6", "\xC3\x86"}, {"\xF4", "\xC3\xB4"}, {"\xF6", "\xC3\xB6"},
    {"\xF2", "\xC3\xB2"},     {"\xFB", "\xC3\xBB"}, {"\xF9", "\xC3\xB9"}, {"\xFF", "\xC3\xBF"}, {"\xD6", "\xC3\x96"},
    {"\xDC", "\xC3\x9C"},     {"\xA2", "\xC2\xA2"}, {"\xA3", "\xC2\xA3"}, {"\xA5", "\xC2\xA5"}, {"\x83", "\xC6\x92"},
    {"\xE1", "\xC3\xA1"},     {"\xFC", "\xC3\xBC"}, {"\xC7", "\xC3\x87"}};

}  // namespace

const char* CVoipApi::GetCommandName(int id) {
    if (id < 0 || id >= static_cast<int>(kCommandNames.size())) return "UNKNOWN";
    return kCommandNames[static_cast<size_t>(id)];
}

const char* CVoipApi::GetPropertyName(int id) {
    if (id < 0 || id >= static_cast<int>(kPropertyNames.size())) return "UNKNOWN";
    return kPropertyNames[static_cast<size_t>(id)];
}

const char* CVoipApi::GetEmptyListReply(int id) {
    if (id < 4 || id > 22) return "UNKNOWN";
    return kEmptyListReplies[static_cast<size_t>(id - 4)];
}

const char* CVoipApi::GetCallTypeName(int type) {
    if (type < 0 || type >= static_cast<int>(kCallTypeNames.size())) return "Unknown";
    const char* name = kCallTypeNames[static_cast<size_t>(type)];
    return name != nullptr ? name : "Unknown";
}

void CVoipApi::EncodeText(std::string& text) {
    for (const CharacterPair& pair : kEncodeOrder) ReplaceAll(text, pair.single, pair.utf8);
    for (char& c : text)
        if (c == ' ') c = '&';
}

void CVoipApi::DecodeCharacters(std::string& text) {
    for (const CharacterPair& pair : kDecodeOrder) ReplaceAll(text, pair.utf8, pair.single);
}

void CVoipApi::DecodeText(std::string& text) {
    DecodeCharacters(text);
    for (char& c : text)
        if (c == '&') c = ' ';
}

// The command parser: a fixed decision list over keywords. A keyword matches
// in any case at the start of the working text and takes one more character
// (its separator) with it; the text left after the last keyword is the
// argument.
#include <algorithm>
#include <cstring>

#include "voipapi/VoipApi.h"
#include "voipapi/VoipApiText.h"

namespace {

constexpr int kNone = 52;

struct KeywordId {
    const char* keyword;
    int id;
};

// The first keyword of `table` that matches; -1 when none does.
int MatchTable(std::string& text, const KeywordId* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (CVoipApi::MatchKeyword(text, table[i].keyword)) return table[i].id;
    return -1;
}

template <size_t N>
int MatchTable(std::string& text, const KeywordId (&table)[N]) {
    return MatchTable(text, table, N);
}

bool IsTrailingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Longer keywords come before the shorter ones they begin with.
constexpr KeywordId kSearchTargets[] = {{"USERS", 4},
                                        {"CALLS", 11},
                                        {"MISSEDCALLS", 12},
                                        {"ACTIVECALLS", 13},
                                        {"MESSAGES", 14},
                                        {"MISSEDMESSAGES", 15},
                                        {"CHATS", 16},
                                        {"ACTIVECHATS", 17},
                                        {"MISSEDCHATS", 18},
                                        {"RECENTCHATS", 19},
                                        {"BOOKMARKEDCHATS", 20},
                                        {"CHATMESSAGES", 21},
                                        {"MISSEDCHATMESSAGES", 22}};
constexpr KeywordId kFriendsVariants[] = {{"ALL", 6}, {"ONLINE", 7}, {"OFFLINE", 8}, {"PSTN", 9}};
constexpr KeywordId kGetPlain[] = {{"USERSTATUS", 24},
                                   {"CONNSTATUS", 23},
                                   {"CALL_HISTORY_OTHERPARTY", 85},
                                   {"CALL_HISTORY_CALLTYPE", 86},
                                   {"CALL_HISTORY_DURATION", 87},
                                   {"CALL_HISTORY_ENDCAUSESTRING", 88},
                                   {"CALL_HISTORY_STARTTIME", 89},
                                   {"CALL_HISTORY", 81},
                                   {"SMS_HISTORY", 82},
                                   {"CLICK2CALL_HISTORY", 83},
                                   {"QUEUEDMESSAGES_HISTORY", 84},
                                   {"CURRENTUSERHANDLE", 26},
                                   {"MUTE", 36},
                                   {"AUDIO_IN_SP", 33},
                                   {"AUDIO_OUT_SP", 32},
                                   {"AUDIO_IN", 35},
                                   {"AUDIO_OUT", 34}};
constexpr KeywordId kGetObjects[] = {{"USER", 27}, {"CALL", 28}, {"MESSAGE", 29}, {"CHATMESSAGE", 31}, {"CHAT", 30}};
constexpr KeywordId kGetLater[] = {{"PRIVILEDGE", 37}, {"PROFILE", 38}, {"DIALTEXT", 39}, {"ACTIVETAB", 79}};
constexpr KeywordId kSetAudio[] = {{"AUDIO_IN_SP", 41}, {"AUDIO_OUT_SP", 40}, {"AUDIO_IN", 43}, {"AUDIO_OUT", 42}};
constexpr KeywordId kSetTexts[] = {{"DIALTEXT", 45},      {"SMS_MESSAGE", 90},     {"SMS_ORIGINATOR", 92},
                                   {"DIRECTCALL_TO", 97}, {"DIRECTCALL_FROM", 98}, {"DIRECTCALL", 96}};
constexpr KeywordId kOpenPages[] = {{"START", 54}, {"CONTACTS", 55},    {"DIALPAD", 56}, {"DIRECTCALL", 57},
                                    {"SMS", 58},   {"CALLHISTORY", 59}, {"ACTIVE", 60}};
constexpr KeywordId kPressed[] = {{"UP", 62},  {"DOWN", 63},     {"LEFT", 64}, {"RIGHT", 65},
                                  {"YES", 74}, {"HOOK OFF", 74}, {"NO", 75},   {"HOOK ON", 75}};
constexpr KeywordId kReleased[] = {{"UP", 67}, {"DOWN", 68}, {"LEFT", 69}, {"RIGHT", 70}, {"YES", 76}, {"NO", 77}};
constexpr KeywordId kCallActions[] = {
    {"STATUS ONHOLD", 47}, {"STATUS INPROGRESS", 48}, {"STATUS FINISHED", 49}, {"SEEN", 50}, {"JOIN_CONFERENCE", 51}};

// The button keywords after "BTN_PRESSED" or "BTN_RELEASED".
template <size_t N>
int ParseButton(std::string& rest, const KeywordId (&table)[N], int plain) {
    const int id = MatchTable(rest, table);
    if (id >= 0) return id;
    if (CVoipApi::MatchKeyword(rest, "DELETE")) return CVoipApi::MatchKeyword(rest, "ALL") ? 73 : 72;
    return plain;
}

}  // namespace

bool CVoipApi::MatchKeyword(std::string& text, const char* keyword) {
    const size_t length = std::strlen(keyword);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (voipapi::AsciiLower(text[i]) != voipapi::AsciiLower(keyword[i])) return false;
    text.erase(0, std::min(text.size(), length + 1));
    return true;
}

int CVoipApi::ParseObjectProperty(std::string& text, std::string& object) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0) return kNone;
    object = text.substr(0, blank);
    text.erase(0, blank + 1);
    // CONF_PARTICIPANTSCOUNT before the CONF_PARTICIPANT it begins with.
    if (MatchKeyword(text, GetPropertyName(32))) return 32;
    for (int id = 0; id <= 46; ++id)
        if (id != 32 && MatchKeyword(text, GetPropertyName(id))) return id;
    return kNone;
}

int CVoipApi::ParseCallAction(std::string& text, std::string& callId) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0) {
        callId = text;
        return kNone;
    }
    callId = text.substr(0, blank);
    text.erase(0, blank + 1);
    const int id = MatchTable(text, kCallActions);
    return id >= 0 ? id : kNone;
}

int CVoipApi::HoldFriendsSearch(int variant) {
    platform::RecursiveLock lock(m_lock);
    // A repeat of the same search while the last one is held.
    if (m_friendsSearchHeld && variant == m_lastFriendsSearch) return 10;
    m_lastFriendsSearch = variant;
    if (!m_friendsSearchHeld) {
        m_friendsSearchHeld = true;
        SetTimer(0, 10, 0, 5000);
    }
    return variant;
}

int CVoipApi::ParseSearch(std::string& rest, std::string& argument) {
    if (MatchKeyword(rest, "FRIENDS")) {
        const int variant = MatchTable(rest, kFriendsVariants);
        return HoldFriendsSearch(variant < 0 ? 5 : variant);
    }
    const int id = MatchTable(rest, kSearchTargets);
    if (id < 0) return 48;
    if (id == 4 || id == 11 || id == 14 || id == 21) argument = rest;
    return id;
}

int CVoipApi::ParseGet(std::string& rest, std::string& argument, int& argumentNumber) {
    voipapi::ReplaceAll(rest, "\xC3\x83\xC2", "\xC3");
    int id = MatchTable(rest, kGetPlain);
    if (id >= 0) {
        if (id != 24 && id != 26 && id != 36) argument = rest;
        return id;
    }
    id = MatchTable(rest, kGetObjects);
    if (id >= 0) {
        argumentNumber = ParseObjectProperty(rest, argument);
        return id;
    }
    id = MatchTable(rest, kGetLater);
    if (id >= 0) {
        argument = rest;
        return id;
    }
    if (MatchKeyword(rest, "DIRECTCALL")) {
        argumentNumber = ParseObjectProperty(rest, argument);
        return 95;
    }
    if (!MatchKeyword(rest, "SMS_ORIGINATOR")) return 49;
    argument = rest;
    return 91;
}

int CVoipApi::ParseSet(std::string& rest, std::string& argument, int& argumentNumber, std::string& argument2) {
    int id = MatchTable(rest, kSetAudio);
    if (id >= 0) {
        while (!rest.empty() && IsTrailingSpace(rest.back())) rest.pop_back();
        argument = rest;
        (id == 41 || id == 43 ? m_requestedAudioIn : m_requestedAudioOut) = rest;
        return id;
    }
    if (MatchKeyword(rest, "USERSTATUS")) {
        argument = rest;
        return 80;
    }
    if (MatchKeyword(rest, "CALL")) {
        // "DTMF" in upper case, or else in lower case, anywhere in the text.
        size_t at = rest.find("DTMF");
        if (at == std::string::npos) at = rest.find("dtmf");
        if (at == std::string::npos) {
            argumentNumber = ParseCallAction(rest, argument);
            return 44;
        }
        argument2 = at == 0 ? std::string() : rest.substr(0, at - 1);
        argument = rest.substr(std::min(rest.size(), at + 5));
        return 78;
    }
    id = MatchTable(rest, kSetTexts);
    if (id < 0) return 50;
    argument = rest;
    return id;
}

int CVoipApi::ParseCommand(const std::string& text, std::string& argument, int& argumentNumber,
                           std::string& argument2) {
    argument.clear();
    argumentNumber = kNone;
    std::string rest = text;
    if (MatchKeyword(rest, "PING")) return 0;
    if (MatchKeyword(rest, "VERSION")) return 1;
    if (MatchKeyword(rest, "SEARCH")) return ParseSearch(rest, argument);
    if (MatchKeyword(rest, "GET")) return ParseGet(rest, argument, argumentNumber);
    if (MatchKeyword(rest, "SET")) return ParseSet(rest, argument, argumentNumber, argument2);
    int id = -1;
    constexpr KeywordId kWithArgument[] = {
        {"SEND SMS_MESSAGE", 93}, {"send_sms_message", 93}, {"DIRECTCALL", 94}, {"NAME", 2}};
    if ((id = MatchTable(rest, kWithArgument)) >= 0) {
        argument = rest;
        return id;
    }
    if (MatchKeyword(rest, "PROTOCOL")) {
        const bool any = MatchKeyword(rest, "99999");
        argument = rest;
        return any ? 71 : 3;
    }
    constexpr KeywordId kAfterProtocol[] = {{"CALL", 46}, {"FOCUS", 52}, {"MINIMIZE", 53}};
    if ((id = MatchTable(rest, kAfterProtocol)) < 0 && MatchKeyword(rest, "OPEN")) {
        id = MatchTable(rest, kOpenPages);
        if (id < 0) return 51;
    }
    constexpr KeywordId kHook[] = {{"HOOK ON", 75}, {"HOOK OFF", 74}};
    if (id < 0) id = MatchTable(rest, kHook);
    if (id < 0 && MatchKeyword(rest, "BTN_PRESSED")) id = ParseButton(rest, kPressed, 61);
    if (id < 0 && MatchKeyword(rest, "BTN_RELEASED")) id = ParseButton(rest, kReleased, 66);
    if (id < 0) return 47;
    argument = rest;
    return id;
}

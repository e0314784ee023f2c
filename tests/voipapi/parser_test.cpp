// The command parser and the vocabulary: ids, arguments, names, the
// friends-search hold on a fake clock, and the character conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "platform/time/Clock.h"

namespace {

using voipapi_test::FakeHost;

// One command text, followed by what the parser must return for it: the command id, then the three
// outputs.
struct ParseCase {
    const char* text;
    int id;
    const char* argument;
    int number;
    const char* argument2;
};

// Calls the parser directly, with a started API but without any window or message. The fake clock
// stands still unless a test advances it.
class Parser : public ::testing::Test {
protected:
    Parser() : m_api(CVoipApi::Options{5000, false}) { m_api.Start(false, m_host.Host()); }

    // Returns the command id; the three references are the parser's outputs and keep their old
    // content wherever it does not write them.
    int Parse(const std::string& text, std::string& argument, int& number, std::string& argument2) {
        return m_api.ParseCommand(text, argument, number, argument2);
    }

    // The order of these members matters: clock and host are constructed before the API that uses
    // them and, since destruction runs backwards, are still there while it is destroyed.
    platform::FakeTickSource m_ticks{1000000};
    platform::ScopedTickSource m_scope{m_ticks};
    FakeHost m_host;
    CVoipApi m_api;
};

// The number 52 stands for "no property", as GetPropertyName(52) is "UNKNOWN". Command words match
// as prefixes ("PINGX" is PING), but a leading blank does not match (47). An unknown second word
// has an id for each verb: 48 SEARCH, 49 GET, 50 SET, 51 OPEN. For DTMF the digits take the first
// argument and the call id moves to argument2. No row is a friends search, whose hold would make
// the result depend on earlier rows.
TEST_F(Parser, CommandsAndTheirArguments) {
    const std::vector<ParseCase> cases = {
        {"PING", 0, "", 52, ""},
        {"ping", 0, "", 52, ""},
        {"PiNg", 0, "", 52, ""},
        {"PINGX", 0, "", 52, ""},
        {" PING", 47, "", 52, ""},
        {"VERSION", 1, "", 52, ""},
        {"NAME my program", 2, "my program", 52, ""},
        {"PROTOCOL 5", 3, "5", 52, ""},
        {"PROTOCOL 99999", 71, "", 52, ""},
        {"SEARCH USERS bob", 4, "bob", 52, ""},
        {"SEARCH CALLS x", 11, "x", 52, ""},
        {"SEARCH MISSEDCALLS", 12, "", 52, ""},
        {"search chatmessages 4", 21, "4", 52, ""},
        {"SEARCH NOTHING", 48, "", 52, ""},
        {"GET USERSTATUS", 24, "", 52, ""},
        {"GET CONNSTATUS", 23, "", 52, ""},
        {"GET CURRENTUSERHANDLE", 26, "", 52, ""},
        {"GET USER bob FULLNAME", 27, "bob", 1, ""},
        {"get user bob fullname", 27, "bob", 1, ""},
        {"GET USER bob", 27, "", 52, ""},
        {"GET USER bob NOSUCH", 27, "bob", 52, ""},
        {"GET CALL 3 CONF_PARTICIPANTSCOUNT", 28, "3", 32, ""},
        {"GET CALL 3 CONF_PARTICIPANT 1", 28, "3", 31, ""},
        {"GET CHATMESSAGE 9 BODY", 31, "9", 33, ""},
        {"GET CHAT 9 TOPIC", 30, "9", 38, ""},
        {"GET AUDIO_IN_SP", 33, "", 52, ""},
        {"GET AUDIO_IN", 35, "", 52, ""},
        {"GET AUDIO_OUT_SP", 32, "", 52, ""},
        {"GET CALL_HISTORY_OTHERPARTY 2", 85, "2", 52, ""},
        {"GET CALL_HISTORY", 81, "", 52, ""},
        {"GET DIRECTCALL 4 STATUS", 95, "4", 25, ""},
        {"GET SMS_ORIGINATOR", 91, "", 52, ""},
        {"GET ACTIVETAB", 79, "", 52, ""},
        {"GET NOTHING", 49, "", 52, ""},
        {"SET AUDIO_OUT Speakers \r\n", 42, "Speakers", 52, ""},
        {"SET AUDIO_IN_SP Mic", 41, "Mic", 52, ""},
        {"SET USERSTATUS away", 80, "away", 52, ""},
        {"SET CALL 5 STATUS FINISHED", 44, "5", 49, ""},
        {"SET CALL 5 STATUS INPROGRESS", 44, "5", 48, ""},
        {"SET CALL 5", 44, "5", 52, ""},
        {"SET CALL 5 DTMF 123", 78, "123", 52, "5"},
        {"SET CALL 5 dtmf 9", 78, "9", 52, "5"},
        {"SET CALL 5 Dtmf 9", 44, "5", 52, ""},
        {"SET DIRECTCALL_TO 0031", 97, "0031", 52, ""},
        {"SET DIRECTCALL 1", 96, "1", 52, ""},
        {"SET NOTHING", 50, "", 52, ""},
        {"SEND SMS_MESSAGE 0031 hi", 93, "0031 hi", 52, ""},
        {"send_sms_message hello there", 93, "hello there", 52, ""},
        {"DIRECTCALL 0031", 94, "0031", 52, ""},
        {"CALL bob", 46, "bob", 52, ""},
        {"FOCUS", 52, "", 52, ""},
        {"OPEN DIALPAD", 56, "", 52, ""},
        {"OPEN NOWHERE", 51, "", 52, ""},
        {"HOOK OFF", 74, "", 52, ""},
        {"HOOK ON", 75, "", 52, ""},
        {"BTN_PRESSED HOOK OFF", 74, "", 52, ""},
        {"BTN_PRESSED 5", 61, "5", 52, ""},
        {"BTN_PRESSED DELETE", 72, "", 52, ""},
        {"BTN_RELEASED DELETE ALL", 73, "", 52, ""},
        {"BTN_RELEASED YES", 76, "", 52, ""},
        {"WHATEVER", 47, "", 52, ""},
        {"", 47, "", 52, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Rows that expect an empty argument pass only if the parser clears "stale". The 0 in
        // `number` does the same job, as no row expects 0.
        std::string argument = "stale", argument2;
        int number = 0;
        EXPECT_EQ(Parse(c.text, argument, number, argument2), c.id);
        EXPECT_EQ(argument, c.argument);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(argument2, c.argument2);
    }
}

// A repeat of a friends search within 5 s is the "default" search; the hold
// is the first search's and ends on the clock.
TEST_F(Parser, FriendsSearchHold) {
    // The filters are held separately: ONLINE is already held when the first OFFLINE search still
    // gets its own id 8.
    std::string argument, argument2;
    int number = 0;
    EXPECT_EQ(Parse("SEARCH FRIENDS ONLINE", argument, number, argument2), 7);
    EXPECT_EQ(Parse("SEARCH FRIENDS ONLINE", argument, number, argument2), 10);
    EXPECT_EQ(Parse("SEARCH FRIENDS OFFLINE", argument, number, argument2), 8);
    m_ticks.Advance(4999);
    m_api.RunDueTimers();
    // This repeat at 4999 ms must not prolong the hold: 1 ms later, 5000 ms after the first
    // OFFLINE search, the same text gives 8 again.
    EXPECT_EQ(Parse("SEARCH FRIENDS OFFLINE", argument, number, argument2), 10);
    m_ticks.Advance(1);
    m_api.RunDueTimers();
    EXPECT_EQ(Parse("SEARCH FRIENDS OFFLINE", argument, number, argument2), 8);
    EXPECT_EQ(Parse("SEARCH FRIENDS", argument, number, argument2), 5);
    EXPECT_EQ(Parse("SEARCH FRIENDS ALL", argument, number, argument2), 6);
    EXPECT_EQ(Parse("SEARCH FRIENDS PSTN", argument, number, argument2), 9);
}

TEST(Vocabulary, Names) {
    EXPECT_STREQ(CVoipApi::GetCommandName(0), "PING");
    EXPECT_STREQ(CVoipApi::GetCommandName(47), "WHAT");
    // The ids 48 to 51 are what the parser returns for an unknown second word; they have no
    // command name, like ids outside the vocabulary.
    for (const int id : {48, 49, 50, 51, 99, -1}) EXPECT_STREQ(CVoipApi::GetCommandName(id), "UNKNOWN") << id;
    EXPECT_STREQ(CVoipApi::GetCommandName(98), "SET DIRECTCALL_FROM");
    EXPECT_STREQ(CVoipApi::GetPropertyName(32), "CONF_PARTICIPANTSCOUNT");
    EXPECT_STREQ(CVoipApi::GetPropertyName(51), "JOIN_CONFERENCE");
    // One past the last property, and also the number the parser gives when a command has no
    // property.
    EXPECT_STREQ(CVoipApi::GetPropertyName(52), "UNKNOWN");
    EXPECT_STREQ(CVoipApi::GetEmptyListReply(4), "USERS NO USERS");
    EXPECT_STREQ(CVoipApi::GetEmptyListReply(22), "CHATMESSAGES NO MISSED CHATMESSAGES");
    EXPECT_STREQ(CVoipApi::GetEmptyListReply(23), "UNKNOWN");
    // These codes lie between or outside the known call types; for example 64 has a name and 65
    // has none.
    for (const int type : {0, 32, 33, 43, 57, 65, -3}) EXPECT_STREQ(CVoipApi::GetCallTypeName(type), "Unknown");
    EXPECT_STREQ(CVoipApi::GetCallTypeName(1), "PSTNIn");
    EXPECT_STREQ(CVoipApi::GetCallTypeName(48), "CarrierIn");
    EXPECT_STREQ(CVoipApi::GetCallTypeName(64), "ThirdPartySIPProviderBSide");
}

TEST(Vocabulary, EncodeAndDecodeText) {
    // The name starts with one byte per character: E9 becomes the UTF-8 pair C3 A9 and the blank
    // becomes "&". Both functions change the string in place.
    std::string name = "Ren\xE9 Dupont";
    CVoipApi::EncodeText(name);
    EXPECT_EQ(name, "Ren\xC3\xA9&Dupont");
    CVoipApi::DecodeText(name);
    EXPECT_EQ(name, "Ren\xE9 Dupont");
    // Decoding alone knows the cent, the yen and the doubly encoded capital A.
    std::string received = "\xC2\xA2\xC2\xA5\xC3\x83\xC2\x89&x";
    // C2 A2 and C2 A5 each shrink to their second byte. C3 83 C2 89 decodes to C3 89 and that once
    // more to C9, so four bytes end as one.
    CVoipApi::DecodeText(received);
    EXPECT_EQ(received, "\xA2\xA5\xC9 x");
    // "&" and a blank look the same after the round trip.
    std::string ampersand = "a&b";
    CVoipApi::EncodeText(ampersand);
    CVoipApi::DecodeText(ampersand);
    EXPECT_EQ(ampersand, "a b");
    std::string characters = "x&\xC3\xBC";
    // Unlike DecodeText, this converts the characters and leaves "&" alone.
    CVoipApi::DecodeCharacters(characters);
    EXPECT_EQ(characters, "x&\xFC");
}

}  // namespace

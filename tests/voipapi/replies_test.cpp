// Replies from a fake host: the simple queries, the actions and their error
// replies, the shared confirmation rule, calls, the contact queries on a
// four-contact list, the notifications, and what the host must confirm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "platform/time/Clock.h"

namespace {

using platform::win::HwndFromValue;
using voipapi_test::FakeHost;
using voipapi_test::MakeContact;

struct ReplyCase {
    const char* command;
    const char* reply;  // "" for none
};

// Feeds command texts straight into the API and reads its transmit queue, so no window or second
// thread takes part. That is why the tests can look at the host's fields without its lock. What a
// command leaves behind (protocol version, devices, holds) stays for the rest of the same test.
class Replies : public ::testing::Test {
protected:
    // Status 3 is online, 4 away and 2 offline; type 2 makes the last one a phone contact. Only
    // bob and the phone contact have a number, and "carol smith" has a blank in her name so that
    // the replies show it as "&".
    Replies() : m_api(CVoipApi::Options{5000, false}) {
        // One online, one away, one offline, one phone contact.
        m_host.contacts = {MakeContact("bob", 1, 3, "0031111"), MakeContact("carol smith", 1, 4),
                           MakeContact("dave", 1, 2), MakeContact("0049222", 2, 0, "0049222")};
        // Only bob gets details; the other contacts show what the queries answer without them.
        m_host.contacts[0].m_DisplayName = "Bob B";
        m_host.contacts[0].m_Birthday = {1970, 2, 3};
        m_host.contacts[0].m_Sex = CVoipSignalingTypes::genMale;
        m_host.contacts[0].m_City = "Delft";
        m_host.contacts[0].m_Country = static_cast<CVoipCommonTypes::ECountry>(528);
        m_api.Start(false, m_host.Host());
    }

    // The replies and notifications queued for one command.
    std::vector<CVoipApi::TransmitItem> Exchange(const std::string& text) {
        // The number goes up before the call, so after it m_number is the number of the command
        // just handled, which Reply() compares. The first command of a test has 101.
        m_api.HandleCommand(m_client, ++m_number, text);
        return Queued();
    }
    // Empties the queue, so it also serves to throw away notifications that would otherwise be
    // counted with the next reply.
    std::vector<CVoipApi::TransmitItem> Queued() {
        std::vector<CVoipApi::TransmitItem> items;
        CVoipApi::TransmitItem item;
        while (m_api.TakeTransmitItem(item)) items.push_back(item);
        return items;
    }
    // The one reply, or "" when none came; a reply goes to the asker with its number.
    std::string Reply(const std::string& text) {
        // An empty result therefore means that nothing was queued. The checks below are EXPECT
        // because ASSERT cannot be used in a function that returns a value; items[0] is there
        // since the empty case has returned.
        const std::vector<CVoipApi::TransmitItem> items = Exchange(text);
        if (items.empty()) return std::string();
        EXPECT_EQ(items.size(), 1u) << text;
        EXPECT_EQ(items[0].target, m_client.window);
        EXPECT_EQ(items[0].messageNumber, m_number);
        return items[0].text;
    }
    // The rows run in order against one API and one host, so a row can depend on those before it;
    // moving one may change the expected reply of another.
    void ExpectReplies(const std::vector<ReplyCase>& cases) {
        for (const ReplyCase& c : cases) EXPECT_EQ(Reply(c.command), c.reply) << c.command;
    }
    // Notifications differ from replies by a null target and message number 0. A reply still in
    // the queue would fail both checks.
    std::vector<std::string> Notifications() {
        std::vector<std::string> texts;
        for (const CVoipApi::TransmitItem& item : Queued()) {
            EXPECT_EQ(item.target, nullptr);
            EXPECT_EQ(item.messageNumber, 0u);
            texts.push_back(item.text);
        }
        return texts;
    }

    // The clock and the host come before the API so that they exist for all of its lifetime, from
    // construction to destruction.
    platform::FakeTickSource m_ticks{1000000};
    platform::ScopedTickSource m_scope{m_ticks};
    FakeHost m_host;
    CVoipApi m_api;
    // An invented handle value: the tests only compare it with the target of a queued item.
    CVoipApi::Client m_client{HwndFromValue(0x0000123400010002), {}};
    uint32_t m_number = 100;
};

TEST_F(Replies, SimpleQueries) {
    // Index 3 is AUDIO_IN, which "GET AUDIO_IN" reads.
    m_host.devices[3] = "Mic";
    // The fields are other party, call type, duration, end cause and start time. Type 4 comes back
    // as "P2POut".
    m_host.history = {{"bob", 4, "00:01:02", "Ended", "Today, 18-12-2026 10:00:00"},
                      {"0031", 2, "", "Busy", "Yesterday"},
                      {"carol", 1, "00:00:05", "Ended", "Monday"}};
    // Versions above 6 are answered with 6. "PROTOCOL 99999" gets that answer without being
    // stored: the refused "PROTOCOL 0" after it still reports 3, set two rows earlier.
    // "CALL_HISTORY 2" is the last index of three records, not their count, so id 3 is already
    // invalid, as are "1a", a missing id and a number too large for an integer. In those replies
    // the id is repeated as it was sent.
    ExpectReplies({
        {"PING", "PONG"},
        {"VERSION", "VERSION 1.5"},
        {"NAME my tool", "NAME my tool"},
        {"PROTOCOL 9", "PROTOCOL 6"},
        {"PROTOCOL 3", "PROTOCOL 3"},
        {"PROTOCOL 99999", "PROTOCOL 6"},
        // The version of every client: refused below 1 and without a number.
        {"PROTOCOL 0", "PROTOCOL 3"},
        {"PROTOCOL -2", "PROTOCOL 3"},
        {"PROTOCOL abc", "PROTOCOL 3"},
        {"PROTOCOL 6", "PROTOCOL 6"},
        {"SEARCH CALLS", "CALLS NO CALLS"},
        {"SEARCH USERS x", "USERS NO USERS"},
        {"GET MESSAGE 4 BODY", ""},
        {"GET MUTE", ""},
        {"nonsense", "ERROR 2 Unknown command"},
        {"SEARCH X", "ERROR 3 Search: Unknown WHAT"},
        {"GET X", "ERROR 7 GET: Unknown WHAT"},
        {"SET X", "ERROR 8 SET: Unknown WHAT"},
        {"OPEN X", "ERROR 69 Open: Invalid WHAT"},
        {"GET SMS_HISTORY 1", "GET SMS_HISTORY 1"},
        {"GET AUDIO_IN", "AUDIO_IN Mic"},
        {"SET AUDIO_IN Headset   ", "AUDIO_IN Headset"},
        {"GET AUDIO_IN", "AUDIO_IN Headset"},
        {"GET AUDIO_OUT", "AUDIO_OUT "},
        {"GET CALL_HISTORY_CALLTYPE 0", "GET CALL_HISTORY_CALLTYPE P2POut"},
        {"GET CALL_HISTORY", "CALL_HISTORY 2"},
        {"GET CALL_HISTORY_OTHERPARTY 0", "GET CALL_HISTORY_OTHERPARTY bob"},
        {"GET CALL_HISTORY_DURATION 2", "GET CALL_HISTORY_DURATION 00:00:05"},
        {"GET CALL_HISTORY_ENDCAUSESTRING 1", "GET CALL_HISTORY_ENDCAUSESTRING Busy"},
        {"GET CALL_HISTORY_STARTTIME 1", "GET CALL_HISTORY_STARTTIME Yesterday"},
        {"GET CALL_HISTORY_CALLTYPE 3", "GET CALL_HISTORY_CALLTYPE 3 INVALID ID"},
        {"GET CALL_HISTORY_CALLTYPE 1a", "GET CALL_HISTORY_CALLTYPE 1a INVALID ID"},
        {"GET CALL_HISTORY_CALLTYPE", "GET CALL_HISTORY_CALLTYPE  INVALID ID"},
        {"GET CALL_HISTORY_CALLTYPE 99999999999999999999999",
         "GET CALL_HISTORY_CALLTYPE 99999999999999999999999 INVALID ID"},
    });
    EXPECT_EQ(m_api.GetProtocolVersion(), 6);
    // An empty history gives -1, in line with the last index being reported. A host that fails to
    // deliver the history gives no reply at all.
    m_host.history.clear();
    EXPECT_EQ(Reply("GET CALL_HISTORY"), "CALL_HISTORY -1");
    m_host.historyOk = false;
    EXPECT_EQ(Reply("GET CALL_HISTORY"), "");
}

// Every action code with its reply, and with the error reply when the host refuses.
TEST_F(Replies, ActionsAndTheirErrorReplies) {
    // `code` and `input` are what DoAction must receive, `reply` the answer when it succeeds and
    // `error` the answer when it refuses. The code is the host's numbering, not the parser's
    // command id.
    struct ActionCase {
        const char* command;
        int code;
        const char* input;
        const char* reply;
        const char* error;
    };
    // The text "OUT" shows which replies carry the host's output ("DIALTEXT OUT") and which are
    // fixed ("FOCUS").
    m_host.actionOut = "OUT";
    // A few rows do not follow the pattern. DTMF joins the digits and the call id with "%%", so
    // "SET CALL 4 DTMF 12" arrives as "12%%4", and its refusal names the call. The DELETE buttons
    // answer without "BTN_PRESSED". "GET ACTIVETAB" translates the host's output, and "OUT" is no
    // tab it knows, hence UNKNOWN.
    const std::vector<ActionCase> cases = {
        {"FOCUS", 0, "", "FOCUS", "ERROR 101 Internal error"},
        {"MINIMIZE", 1, "", "MINIMIZE", "ERROR 102 Internal error"},
        {"OPEN START", 2, "", "OPEN START", "ERROR 100 Internal error"},
        {"OPEN CONTACTS", 3, "", "OPEN CONTACTS", "ERROR 98 Internal error"},
        {"OPEN DIALPAD", 4, "", "OPEN DIALPAD", "ERROR 99 Internal error"},
        {"OPEN DIRECTCALL", 5, "", "OPEN DIRECTCALL", "ERROR 114 Internal error"},
        {"OPEN SMS", 6, "", "OPEN SMS", "ERROR 130 Internal error"},
        {"OPEN CALLHISTORY", 7, "", "OPEN CALLHISTORY", "ERROR 97 Internal error"},
        {"OPEN ACTIVE", 8, "", "OPEN ACTIVE", "ERROR 96 Internal error"},
        {"BTN_PRESSED 5", 9, "5", "BTN_PRESSED 5", "ERROR 90 Internal error"},
        {"BTN_PRESSED UP", 10, "", "BTN_PRESSED UP", "ERROR 91 Internal error"},
        {"BTN_PRESSED DOWN", 11, "", "BTN_PRESSED DOWN", "ERROR 92 Internal error"},
        {"BTN_PRESSED LEFT", 12, "", "BTN_PRESSED LEFT", "ERROR 120 Internal error"},
        {"BTN_PRESSED RIGHT", 13, "", "BTN_PRESSED RIGHT", "ERROR 121 Internal error"},
        {"BTN_PRESSED YES", 14, "", "BTN_PRESSED YES", "ERROR 105 Internal error"},
        {"BTN_PRESSED NO", 15, "", "BTN_PRESSED NO", "ERROR 106 Internal error"},
        {"BTN_RELEASED #", 16, "#", "BTN_RELEASED #", "ERROR 93 Internal error"},
        {"BTN_RELEASED UP", 17, "", "BTN_RELEASED UP", "ERROR 94 Internal error"},
        {"BTN_RELEASED DOWN", 18, "", "BTN_RELEASED DOWN", "ERROR 95 Internal error"},
        {"BTN_RELEASED LEFT", 19, "", "BTN_RELEASED LEFT", "ERROR 122 Internal error"},
        {"BTN_RELEASED RIGHT", 20, "", "BTN_RELEASED RIGHT", "ERROR 123 Internal error"},
        {"BTN_RELEASED YES", 21, "", "BTN_RELEASED YES", "ERROR 107 Internal error"},
        {"BTN_RELEASED NO", 22, "", "BTN_RELEASED NO", "ERROR 108 Internal error"},
        {"BTN_PRESSED DELETE", 23, "", "DELETE", "ERROR 103 Internal error"},
        {"BTN_PRESSED DELETE ALL", 24, "", "DELETE ALL", "ERROR 104 Internal error"},
        {"SET DIALTEXT 123", 25, "123", "DIALTEXT OUT", "ERROR 109 Internal error"},
        {"GET DIALTEXT", 26, "", "DIALTEXT OUT", "ERROR 110 Internal error"},
        {"SET CALL 4 DTMF 12", 27, "12%%4", "SET CALL 4 DTMF 12", "ERROR 9 No call found for callid 4"},
        {"GET ACTIVETAB", 28, "", "GET ACTIVETAB UNKNOWN", "ERROR 111 Internal error"},
        {"SET USERSTATUS away", 30, "away", "USERSTATUS OUT", "ERROR 113 Internal error"},
        {"SET DIRECTCALL_TO 0031", 31, "0031", "SET DIRECTCALL TO OUT", "ERROR 124 Internal error"},
        {"SET DIRECTCALL_FROM 0032", 32, "0032", "SET DIRECTCALL FROM OUT", "ERROR 125 Internal error"},
        {"SET SMS_MESSAGE hi there", 33, "hi there", "SMS_MESSAGE OUT", "ERROR 126 Internal error"},
        {"GET SMS_ORIGINATOR", 34, "", "SMS ORIGINATOR OUT", "ERROR 127 Internal error"},
        {"SET SMS_ORIGINATOR +31", 35, "+31", "SMS ORIGINATOR OUT", "ERROR 128 Internal error"},
        {"SEND SMS_MESSAGE 0031", 36, "0031", "SEND SMS_MESSAGE OUT", "ERROR 129 Internal error"},
    };
    for (const bool ok : {true, false}) {
        m_host.actionOk = ok;
        for (const ActionCase& c : cases) {
            m_ticks.Advance(1000);  // past the confirmation rule of the YES actions
            // Leaves just this command's entry in the record, so that the checks on actions[0]
            // look at the right one.
            m_host.actions.clear();
            EXPECT_EQ(Reply(c.command), ok ? c.reply : c.error) << c.command;
            // A refused action has reached the host as well, exactly once. ASSERT, since reading
            // actions[0] of an empty vector would be undefined.
            ASSERT_EQ(m_host.actions.size(), 1u) << c.command;
            EXPECT_EQ(m_host.actions[0].first, c.code) << c.command;
            EXPECT_EQ(m_host.actions[0].second, c.input) << c.command;
        }
    }
    // The loop ends with refusals, so the host has to accept again for the checks that follow.
    m_host.actionOk = true;
    // The host reports the tab as a number in text form, and the reply carries its name.
    m_host.actionOut = "1051";
    EXPECT_EQ(Reply("GET ACTIVETAB"), "GET ACTIVETAB CONTACTS");
    m_host.actionOut = "0031999";
    EXPECT_EQ(Reply("SET DIRECTCALL_TO 0031999"), "SET DIRECTCALL TO 0031999");
    // Without a number of its own, DIRECTCALL uses the one that SET DIRECTCALL_TO stored. The
    // trailing 1 in the recorded call is the direct flag.
    EXPECT_EQ(Reply("DIRECTCALL"), "DIRECTCALL 7 STATUS ROUTING");
    EXPECT_EQ(m_host.calls.back(), "0 0031999 1");
}

// "YES" pressed or released and answering a call share one 1000 ms rule.
TEST_F(Replies, SharedConfirmationRule) {
    // This YES is accepted and starts the 1000 ms.
    EXPECT_EQ(Reply("BTN_PRESSED YES"), "BTN_PRESSED YES");
    m_ticks.Advance(500);
    // At 500 ms all three are dropped without a reply. An accepted INPROGRESS has no reply either,
    // so the empty `posted` is what shows the refusal.
    EXPECT_EQ(Reply("BTN_PRESSED YES"), "");
    EXPECT_EQ(Reply("BTN_RELEASED YES"), "");
    EXPECT_EQ(Reply("SET CALL 3 STATUS INPROGRESS"), "");
    EXPECT_TRUE(m_host.posted.empty());
    // 1000 ms after the accepted YES, answering passes and posts code 2 for call 3. The attempts
    // dropped at 500 ms did not start the time again, or this one would be dropped too.
    m_ticks.Advance(500);
    EXPECT_EQ(Reply("SET CALL 3 STATUS INPROGRESS"), "");
    EXPECT_EQ(m_host.posted, (std::vector<std::pair<int, int>>{{3, 2}}));
    // Answering the call started a new 1000 ms: HOOK OFF at 999 is dropped and the released YES at
    // 1000 passes.
    m_ticks.Advance(999);
    EXPECT_EQ(Reply("HOOK OFF"), "");
    m_ticks.Advance(1);
    EXPECT_EQ(Reply("BTN_RELEASED YES"), "BTN_RELEASED YES");
    // The first and the last YES; the answered call went through `posted`, and HOOK OFF did not
    // reach the host.
    EXPECT_EQ(m_host.actions.size(), 2u);
}

TEST_F(Replies, CallsAndCallControl) {
    // Three names for one device, so that the checks below can tell which is used: the stored one,
    // the announced one and the one a client requests.
    m_host.devices[2] = "Old speakers";
    m_api.SendAudioDevices("Announced mic", "Announced speakers", false);
    // Drops whatever the announcement queued, as Reply() accepts a single item only.
    Queued();
    EXPECT_EQ(Reply("SET AUDIO_OUT New speakers"), "AUDIO_OUT New speakers");
    // An online user is called peer to peer, with the requested devices set first.
    m_host.deviceSets.clear();
    EXPECT_EQ(Reply("CALL bob"), "CALL 7 STATUS ROUTING");
    // The record reads type, destination, direct flag: 1 is peer to peer, and 0 in the checks
    // below is a telephone call.
    EXPECT_EQ(m_host.calls.back(), "1 bob 0");
    // Code 5 writes AUDIO_OUT. No input device was requested, so none is set.
    EXPECT_EQ(m_host.deviceSets, (std::vector<std::pair<int, std::string>>{{5, "New speakers"}}));
    // A peer-to-peer call is started without asking the user, unlike the telephone calls below.
    EXPECT_TRUE(m_host.confirmations.empty());
    // A telephone number, and a user who is offline (called on a number he has not).
    EXPECT_EQ(Reply("CALL 0031222"), "CALL 7 STATUS ROUTING");
    EXPECT_EQ(m_host.calls.back(), "0 0031222 0");
    ASSERT_EQ(m_host.confirmations.size(), 1u);
    EXPECT_EQ(m_host.confirmations[0].first, EVoipApiConfirm::PhoneCall);
    EXPECT_EQ(m_host.confirmations[0].second, "0031222");
    // The user agrees here and the host fails. The client gets the same text as for a call that
    // the user declines.
    m_host.startCallOk = false;
    EXPECT_EQ(Reply("CALL 0031222"), "CALL 0 STATUS FAILED");
    m_host.startCallOk = true;
    m_host.confirm = false;
    // StartCall records failed starts too, so an equal count afterwards proves that a declined
    // call never got that far. A declined DIRECTCALL is also answered with "CALL 0", not
    // "DIRECTCALL 0".
    const size_t started = m_host.calls.size();
    EXPECT_EQ(Reply("CALL 0031333"), "CALL 0 STATUS FAILED");
    EXPECT_EQ(Reply("DIRECTCALL 0031333"), "CALL 0 STATUS FAILED");
    EXPECT_EQ(m_host.calls.size(), started);
    m_host.confirm = true;
    EXPECT_EQ(Reply("DIRECTCALL 0031444"), "DIRECTCALL 7 STATUS ROUTING");
    EXPECT_EQ(m_host.calls.back(), "0 0031444 1");

    // Queries and actions are posted; the answers come as notifications.
    m_host.posted.clear();
    // The calls above set devices as well; from here on just those put back at the end of a call
    // should be recorded.
    m_host.deviceSets.clear();
    for (const char* command : {"GET CALL 3 STATUS", "GET CALL 3 PARTNER_HANDLE", "GET CALL 3 PARTNER_DISPNAME",
                                "GET CALL 3 TYPE", "SET CALL 3 STATUS ONHOLD", "SET CALL 3 STATUS FINISHED",
                                "GET CALL 3 FULLNAME", "SEARCH ACTIVECALLS", "SET DIRECTCALL 3"})
        EXPECT_EQ(Reply(command), "") << command;
    // Nine commands give seven entries: "GET CALL 3 FULLNAME" and "SET DIRECTCALL 3" post nothing.
    // Of the others, ONHOLD is code 1 and FINISHED code 3, and SEARCH ACTIVECALLS, which belongs
    // to no single call, is posted with call id 0.
    EXPECT_EQ(m_host.posted,
              (std::vector<std::pair<int, int>>{{3, 9}, {3, 4}, {3, 5}, {3, 6}, {3, 1}, {3, 3}, {0, 8}}));
    // Ending a call puts back the devices last announced.
    EXPECT_EQ(m_host.deviceSets,
              (std::vector<std::pair<int, std::string>>{{7, "Announced mic"}, {5, "Announced speakers"}}));
}

TEST_F(Replies, SmsAndForgettingThePasswordNeedTheUser) {
    // One output text for all actions here, which is why even the accepted SMS is answered with
    // OFFLINE.
    m_host.actionOut = "OFFLINE";
    m_host.confirm = false;
    // A declined confirmation looks to the client like a refusal by the host: the same error
    // number and text. Only the empty `actions` shows that DoAction was not called.
    EXPECT_EQ(Reply("SEND SMS_MESSAGE 0031"), "ERROR 129 Internal error");
    EXPECT_EQ(Reply("SET USERSTATUS SignOutAndForgetPassword"), "ERROR 113 Internal error");
    EXPECT_TRUE(m_host.actions.empty());
    // Plain sign-out passes although the user would decline, because it is not put to him; it is
    // also missing from the list of confirmations below. The status word is matched without regard
    // to case.
    EXPECT_EQ(Reply("SET USERSTATUS signout"), "USERSTATUS OFFLINE");
    m_host.confirm = true;
    EXPECT_EQ(Reply("SET USERSTATUS signoutandforgetpassword"), "USERSTATUS OFFLINE");
    EXPECT_EQ(Reply("SEND SMS_MESSAGE 0031"), "SEND SMS_MESSAGE OFFLINE");
    // Both declined and accepted questions are listed, in the order asked. An SMS shows its
    // destination as the detail, and forgetting the password has none.
    std::vector<std::pair<EVoipApiConfirm, std::string>> expected = {{EVoipApiConfirm::SendSms, "0031"},
                                                                     {EVoipApiConfirm::SignOutAndForgetPassword, ""},
                                                                     {EVoipApiConfirm::SignOutAndForgetPassword, ""},
                                                                     {EVoipApiConfirm::SendSms, "0031"}};
    EXPECT_EQ(m_host.confirmations, expected);
}

// A value that a SET command stores is at most as long as the setting it
// replaces takes: one longer is refused with an error, and nothing of it
// reaches the host; one at the bound is stored.
TEST_F(Replies, StoredValuesAreBounded) {
    // `bound` is the longest value accepted, in characters, and `error` the beginning of the
    // refusal, before the part that states the bound.
    struct BoundCase {
        const char* command;
        size_t bound;
        const char* reply;  // at the bound, before the value
        const char* error;
    };
    const std::vector<BoundCase> cases = {
        {"SET AUDIO_OUT_SP", 255, "AUDIO_OUT_SP ", "ERROR 8 SET AUDIO_OUT_SP"},
        {"SET AUDIO_IN_SP", 255, "AUDIO_IN_SP ", "ERROR 8 SET AUDIO_IN_SP"},
        {"SET AUDIO_OUT", 255, "AUDIO_OUT ", "ERROR 8 SET AUDIO_OUT"},
        {"SET AUDIO_IN", 255, "AUDIO_IN ", "ERROR 8 SET AUDIO_IN"},
        {"SET SMS_ORIGINATOR", 39, "SMS ORIGINATOR ", "ERROR 128 SET SMS_ORIGINATOR"},
        {"SET DIRECTCALL_TO", 39, "SET DIRECTCALL TO ", "ERROR 124 SET DIRECTCALL_TO"},
        {"SET DIRECTCALL_FROM", 39, "SET DIRECTCALL FROM ", "ERROR 125 SET DIRECTCALL_FROM"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string atBound(c.bound, '7');
        m_host.deviceSets.clear();
        m_host.actions.clear();
        // The SMS and DIRECTCALL replies show the host's output, so it has to equal the value
        // sent. The audio replies take the name from the device callback instead.
        m_host.actionOut = atBound;
        EXPECT_EQ(Reply(std::string(c.command) + " " + atBound), c.reply + atBound);
        // Audio names are recorded in deviceSets and the other values in actions; the sum lets one
        // check serve both kinds.
        const size_t asked = m_host.deviceSets.size() + m_host.actions.size();
        EXPECT_EQ(asked, 1u);
        // One character too many (256 or 40) and 16 MiB must get the same short error, which
        // states the bound and does not repeat the value.
        for (const size_t length : {c.bound + 1, size_t{16} << 20}) {
            EXPECT_EQ(Reply(std::string(c.command) + " " + std::string(length, '7')),
                      std::string(c.error) + ": the value is longer than " + std::to_string(c.bound) + " characters");
        }
        EXPECT_EQ(m_host.deviceSets.size() + m_host.actions.size(), asked) << "the host was not asked";
    }
}

// The clock stands still in this test, so a friends search that is repeated is still held. A plain
// SEARCH FRIENDS lists the same contacts as ONLINE, away included, and the phone contact shows up
// just under ALL and PSTN. A user can be named by handle, with "&" for a blank, or by number:
// 0031111 finds bob. For an unknown user each property has its own fallback: the handle as
// FULLNAME, 19000101 as BIRTHDAY, nothing after CITY. "GET USER bob" loses the handle in the
// parser, which leaves two blanks in its reply.
TEST_F(Replies, ContactAndPresenceQueries) {
    ExpectReplies({
        {"SEARCH FRIENDS", "USERS bob, carol&smith"},
        {"SEARCH FRIENDS ALL", "USERS bob, carol&smith, dave, 0049222"},
        {"SEARCH FRIENDS ONLINE", "USERS bob, carol&smith"},
        {"SEARCH FRIENDS OFFLINE", "USERS dave"},
        {"SEARCH FRIENDS PSTN", "USERS 0049222"},
        {"SEARCH FRIENDS PSTN", "USERS 0049222"},  // held: the last reply again
        {"GET CONNSTATUS", "CONNSTATUS ONLINE"},
        {"GET USERSTATUS", "USERSTATUS ONLINE"},
        {"GET CURRENTUSERHANDLE", "CURRENTUSERHANDLE alice"},
        {"GET USER bob FULLNAME", "USER bob FULLNAME Bob B"},
        {"GET USER carol&smith FULLNAME", "USER carol&smith FULLNAME carol smith"},
        {"GET USER bob BIRTHDAY", "USER bob BIRTHDAY 19700203"},
        {"GET USER bob SEX", "USER bob SEX MALE"},
        {"GET USER bob CITY", "USER bob CITY Delft"},
        {"GET USER bob COUNTRY", "USER bob COUNTRY Netherlands"},
        {"GET USER bob PHONE_MOBILE", "USER bob PHONE_MOBILE 0031111"},
        {"GET USER bob PHONE_HOME", "USER bob PHONE_HOME "},
        {"GET USER bob ONLINESTATUS", "USER bob ONLINESTATUS ONLINE"},
        {"GET USER bob BUDDYSTATUS", "USER bob BUDDYSTATUS 3"},
        {"GET USER 0031111 DISPLAYNAME", "USER 0031111 DISPLAYNAME Bob B"},
        {"GET USER 0049222 ONLINESTATUS", "USER 0049222 ONLINESTATUS VOIPOUT"},
        {"GET USER nobody BIRTHDAY", "USER nobody BIRTHDAY 19000101"},
        {"GET USER nobody FULLNAME", "USER nobody FULLNAME nobody"},
        {"GET USER nobody CITY", "USER nobody CITY"},
        {"GET USER nobody ISBLOCKED", "USER nobody ISBLOCKED FALSE"},
        {"GET USER nobody ONLINESTATUS", "USER nobody ONLINESTATUS UNKNOWN"},
        {"GET USER bob TIMESTAMP", "USER bob TIMESTAMP"},
        {"GET USER bob", "USER  UNKNOWN"},
    });
    // Replies depend on the version in force: with 5 the phone contact's VOIPOUT, seen above,
    // turns into UNKNOWN.
    EXPECT_EQ(Reply("PROTOCOL 5"), "PROTOCOL 5");
    EXPECT_EQ(Reply("GET USER 0049222 ONLINESTATUS"), "USER 0049222 ONLINESTATUS UNKNOWN");
    // Own status: another code, and a host without a record.
    m_host.own.m_Status = 8;
    EXPECT_EQ(Reply("GET CONNSTATUS"), "CONNSTATUS ONLINE");
    m_host.ownOk = false;
    EXPECT_EQ(Reply("GET USERSTATUS"), "USERSTATUS OFFLINE");
    EXPECT_EQ(Reply("GET CURRENTUSERHANDLE"), "");
}

TEST_F(Replies, EmptyContactTable) {
    // The fake reports failure for an empty list, and the first search then stays without a reply.
    // The second falls within the hold and is answered with the stored list, which is empty:
    // "USERS " and nothing after it.
    m_host.contacts.clear();
    EXPECT_EQ(Reply("SEARCH FRIENDS ONLINE"), "");
    EXPECT_EQ(Reply("SEARCH FRIENDS ONLINE"), "USERS ");
}

TEST_F(Replies, Notifications) {
    // Status 4 is announced as AWAY; 9 has no text and queues nothing.
    m_api.SendUserStatus(4);
    m_api.SendUserStatus(9);
    // A phone contact gets two notifications, without BUDDYSTATUS, and a peer-to-peer contact
    // three. With the last argument true, bob is announced as OFFLINE with BUDDYSTATUS 1 in spite
    // of status 3. Status 101 gives SHOULD BE APPROVED and BUDDYSTATUS 2.
    m_api.SendUserOnlineStatus("0031 5", 2, 0, false);
    m_api.SendUserOnlineStatus("bob", 1, 0, false);
    m_api.SendUserOnlineStatus("bob", 1, 3, true);
    m_api.SendUserOnlineStatus("eve", 1, 101, false);
    // Five states for four notifications: not every state is announced to the clients.
    m_api.SendCallStatus(3, 12);
    m_api.SendCallStatus(3, 7);
    m_api.SendCallStatus(3, 9);
    m_api.SendCallStatus(3, 5);
    m_api.SendCallStatus(3, 8);
    // The name is encoded on its way out: E9 becomes C3 A9 and the blank "&". The two calls after
    // it give fixed texts, so the "x" passed with code 10 does not appear.
    m_api.SendCallInfo(3, 4, "Ren\xE9 B");
    m_api.SendCallInfo(0, 8, "");
    m_api.SendCallInfo(3, 10, "x");
    m_api.SendDialText("123");
    m_api.SendGroup("2 OPENED");
    m_api.SendSmsResponse("DELIVERED");
    m_api.SendAudioDevices("Mic", "Speakers", true);
    EXPECT_EQ(Notifications(), (std::vector<std::string>{"USERSTATUS AWAY",
                                                         "USER 0031&5 ONLINESTATUS VOIPOUT",
                                                         "USER 0031&5 CONTACTTYPE PSTN",
                                                         "USER bob ONLINESTATUS UNKNOWN",
                                                         "USER bob BUDDYSTATUS 0",
                                                         "USER bob CONTACTTYPE P2P",
                                                         "USER bob ONLINESTATUS OFFLINE",
                                                         "USER bob BUDDYSTATUS 1",
                                                         "USER bob CONTACTTYPE P2P",
                                                         "USER eve ONLINESTATUS SHOULD BE APPROVED",
                                                         "USER eve BUDDYSTATUS 2",
                                                         "USER eve CONTACTTYPE P2P",
                                                         "CALL 3 STATUS RINGING",
                                                         "CALL 3 STATUS INPROGRESS",
                                                         "CALL 3 STATUS FINISHED",
                                                         "CALL 3 STATUS FAILED",
                                                         "CALL 3 PARTNER_HANDLE Ren\xC3\xA9&B",
                                                         "CALLS NO ACTIVECALLS",
                                                         "CALL 3 STATUS REMOTEHOLD",
                                                         "DIALTEXT 123",
                                                         "GROUP 2 OPENED",
                                                         "SMS RESPONSE DELIVERED",
                                                         "AUDIO_IN_SP Mic",
                                                         "AUDIO_OUT_SP Speakers"}));
    EXPECT_EQ(Reply("PROTOCOL 5"), "PROTOCOL 5");
    // The same announcement as above, but version 5 gets the names without "_SP". The earlier
    // check has already emptied the queue, so both PROTOCOL's single reply and this list stand
    // alone.
    m_api.SendAudioDevices("Mic", "Speakers", true);
    EXPECT_EQ(Notifications(), (std::vector<std::string>{"AUDIO_IN Mic", "AUDIO_OUT Speakers"}));
}

// After a device change nothing is queued for 5 s.
TEST_F(Replies, MuteAfterDeviceChange) {
    // The mute covers direct replies as well as notifications: even PING goes unanswered.
    m_api.SuspendTransmit();
    m_api.SendUserStatus(3);
    EXPECT_EQ(Reply("PING"), "");
    // One millisecond before the end the status is still dropped. The clock is advanced first and
    // the timers run after it, so that each check sees the state at the new time.
    m_ticks.Advance(4999);
    m_api.RunDueTimers();
    m_api.SendUserStatus(3);
    EXPECT_TRUE(Notifications().empty());
    m_ticks.Advance(1);
    m_api.RunDueTimers();
    m_api.SendUserStatus(3);
    // One entry, though the status was sent three times: what is sent during the mute is lost, not
    // kept for later.
    EXPECT_EQ(Notifications(), (std::vector<std::string>{"USERSTATUS ONLINE"}));
}

}  // namespace

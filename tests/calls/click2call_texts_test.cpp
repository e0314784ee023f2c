// The texts of a click-to-call and its record in the history file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryTexts.h"
#include "click2call_support.h"
#include "protocol/crypto/ProductInfo.h"

using namespace c2c_test;
using C = CClick2Call;
using Peer = CClick2CallTestPeer;
using calls::CHistoryTextFile;

namespace {

// A click-to-call brought through the server's messages up to `last`.
struct Driven {
    // Declared before the object because members are initialized in this order and the object
    // takes the host's address. It is also destroyed after the object.
    FakeHost host;
    C c{nullptr, WM_CLICK2CALL_NOTIFY, &host};

    // With start set to false the object stays in Null. An empty list with start set to true
    // leaves it in Connecting.
    explicit Driven(std::vector<int32_t> messages, bool start = true) {
        if (start) {
            EXPECT_TRUE(c.Start("+31201234567", "+442071234567", 31, false, nullptr, false));
        }
        for (const int32_t type : messages) c.OnSignalingMessage(ServerMessage(type));
    }
    // For a last message that needs more than a type, such as an end with cause and location. It
    // is delivered after all the others.
    Driven(std::vector<int32_t> messages, const Msg& last) : Driven(std::move(messages)) { c.OnSignalingMessage(last); }
};

// Binary mode keeps the line ends as they are in the file, so records can be compared byte for
// byte.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Click2CallTexts, StatusLineByState) {
    struct Case {
        std::vector<int32_t> messages;
        bool start;
        const char* text;
    };
    // Each row adds or replaces one server message, so the line changes with the state alone. An
    // object that was never started has an empty status.
    const Case cases[] = {
        {{}, false, ""},
        {{}, true, "Connecting..."},
        {{312}, true, "A-side dialing..."},
        {{312, 313}, true, "A-side ringing... (pick up your phone !)"},
        {{312, 314}, true, "A-side connected"},
        {{312, 314, 315}, true, "B-side dialing..."},
        {{312, 314, 315, 316}, true, "B-side ringing..."},
        {{312, 314, 315, 317}, true, "Connected"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Driven d(k.messages, k.start);
        EXPECT_EQ(d.c.GetStatusText(), k.text);
    }
    // Ended by the server with cause 2 and no location: an empty end text.
    Driven ended({312}, ServerEnd(305, 2, -1));
    EXPECT_EQ(ended.c.GetState(), C::Ended);
    EXPECT_EQ(ended.c.GetEndText(), "");
    // The missing location counts as 0, and cause 2 has no text there. The brackets of the status
    // line remain around the empty text.
    EXPECT_EQ(ended.c.GetStatusText(), "Call ended ()");
    Driven user({312});
    // Cause 1 from this side gets location 4, which selects the first text of the first row below.
    user.c.LocalEnd("", 1);
    EXPECT_EQ(user.c.GetStatusText(), "Call ended (You ended the call)");
}

TEST(Click2CallTexts, EndTextByCauseAndLocation) {
    // Per cause: the texts at location 4, 6, 7 and at another location (0).
    struct Row {
        std::vector<int32_t> causes;
        const char* local;
        const char* six;
        const char* seven;
        const char* other;
    };
    const char* network = "Sorry, a network problem ended this call";
    const char* unknownHere = "Due to an unknown error this client ended the call";
    // Causes with the same four texts share a row. The last row covers causes without a text of
    // their own, at both ends and between the known ones, so a new cause text means taking its
    // number out of there.
    const Row rows[] = {
        {{1}, "You ended the call", "You ended the call", "The other party ended the call", "The call was ended"},
        {{2}, "", "You were busy with another call", "The other party was busy", ""},
        {{3}, "", "You missed this call", "The other party did not answer your call", ""},
        {{4},
         network,
         "Sorry, a local network problem ended this call",
         "Sorry, a remote network problem ended this call",
         network},
        {{6},
         "Sorry, this destination is not free. Please buy credit and call again",
         "Sorry, this destination is not free. Please buy credit and call again",
         "Sorry, this destination is not free. Please buy credit and call again",
         "Sorry, this destination is not free. Please buy credit and call again"},
        {{7, 19, 20},
         "The timelimit of this call has been reached. Buy credit and make unlimited calls!",
         "The timelimit of this call has been reached. Buy credit and make unlimited calls!",
         "The timelimit of this call has been reached. Buy credit and make unlimited calls!",
         "The timelimit of this call has been reached. Buy credit and make unlimited calls!"},
        {{8, 16, 17, 18},
         "Sorry, you are not allowed to make this call",
         "Sorry, you are not allowed to make this call",
         "Sorry, you are not allowed to make this call",
         "Sorry, you are not allowed to make this call"},
        {{9},
         "The number you dialed is invalid",
         "The number you dialed is invalid",
         "The number you dialed is invalid",
         "The number you dialed is invalid"},
        {{10, 12, 13, 14, 15}, network, network, network, network},
        {{11},
         "There is a problem with your account, please go to your account page.",
         "There is a problem with your account, please go to your account page.",
         "There is a problem with your account, please go to your account page.",
         "There is a problem with your account, please go to your account page."},
        {{21},
         "The call failed due to sound device problems",
         "The call failed due to sound device problems on this computer",
         "The call failed due to sound device problems at the other party",
         "The call failed due to sound device problems"},
        {{22},
         "The call was still in progress when client logged off.",
         "The call was ended because you logged off",
         "The other party logged off",
         "The call was ended due to a logoff"},
        {{23},
         "The call was ended because the client was exited",
         "The call was ended because you exited the client",
         "The other party ended the client",
         "The call was ended because the client was exited"},
        {{24},
         "The other party rejected the call",
         "The other party rejected the call",
         "The other party rejected the call",
         "The other party rejected the call"},
        {{25},
         "A system error ended this call",
         "The call was ended due to a system error",
         "The other party experienced a system error",
         "A system error ended this call"},
        {{26},
         "A cryptographic error ended this call",
         "The call was ended due to a cryptographic error",
         "The other party experienced a cryptographic error",
         "A cryptographic error ended this call"},
        {{27},
         "Sorry, no media data received",
         "Sorry, no data received from the other party",
         "Sorry, the other party was unable to receive data",
         "Sorry, no media data received"},
        {{28},
         "The person you want to call is not logged on",
         "The person you want to call is not logged on",
         "The person you want to call is not logged on",
         "The person you want to call is not logged on"},
        {{29},
         "The person you want to call does not exist",
         "The person you want to call does not exist",
         "The person you want to call does not exist",
         "The person you want to call does not exist"},
        {{30},
         "The maximum free calls has been reached",
         "The maximum free calls has been reached",
         "The maximum free calls has been reached",
         "The maximum free calls has been reached"},
        {{31},
         "The call was answered on another line.",
         "The call was answered on another line. (local)",
         "This forwarded call was answered on another line",
         "The call was answered on another line."},
        {{32},
         "Sorry, you are not able to make computer-to-computer calls",
         "Sorry, computer-to-computer calls are impossible",
         "Sorry, computer-to-computer calls are impossible",
         "Sorry, computer-to-computer calls are impossible"},
        {{48},
         "Phone to phone calls are not supported",
         "Phone to phone calls are not supported",
         "Phone to phone calls are not supported",
         "Phone to phone calls are not supported"},
        {{0, 33, 40, 47, 49, 1000},
         unknownHere,
         unknownHere,
         "The other party ended the call due to an unknown error",
         "Due to an unknown error the call was ended"},
    };
    const auto endText = [](int32_t cause, int32_t location) {
        // The call is accepted first. While still connecting, the object would report location 2
        // whatever the message says, and the columns could not be told apart.
        Driven d({312}, ServerEnd(305, cause, location));
        return d.c.GetEndText();
    };
    for (const Row& row : rows) {
        for (const int32_t cause : row.causes) {
            SCOPED_TRACE(cause);
            EXPECT_EQ(endText(cause, 4), row.local);
            EXPECT_EQ(endText(cause, 6), row.six);
            EXPECT_EQ(endText(cause, 7), row.seven);
            // Location 0 stands for those without a text of their own and shows the fallback of
            // each cause.
            EXPECT_EQ(endText(cause, 0), row.other);
        }
    }
    // The cells that name one more location.
    EXPECT_EQ(endText(3, 3), "The other party did not answer your call");
    // Cause 3 has a text at location 3 but none at 5, so neighboring locations must not be treated
    // as one group.
    EXPECT_EQ(endText(3, 5), "");
    EXPECT_EQ(endText(32, 5), "Sorry, the other party is not able to receive computer-to-computer calls");
    // Cause 32 has its own text at locations 4 and 5. Location 3 falls back to the general one.
    EXPECT_EQ(endText(32, 3), "Sorry, computer-to-computer calls are impossible");
    // Cause 5 links to the account page, at every location.
    const std::string credit = "Sorry, you do not have enough credit to complete this call. <a href=\"" +
                               GetAutoLogonUrl() + "\">Go to your accountpage to buy credit!</a>";
    // The address is put in when the text is built, so the expected text is made with the same
    // function instead of being written out.
    for (const int32_t location : {0, 4, 6, 7}) EXPECT_EQ(endText(5, location), credit);
}

TEST(Click2CallTexts, ChargeInformation) {
    struct Case {
        CVoipSignalingTypes::IEClickToCallChargeInfoV1 charges;
        bool fairUse;
        const char* text;
    };
    // Amounts are in millionths: 150000 is shown as 0.15 and 1 as 0.000001, with at least two
    // decimals. In each half of the six values the first is the fee and the second the price per
    // minute. The 9 in third place does not show up in the text. A fee without a minute price
    // reads "per call", and a side with neither is free.
    const Case cases[] = {
        {{0, 0, 9, 0, 150000, 9}, false, "A-side: This call is FREE!, B-side: 0.15 / Minute"},
        {{100000, 20000, 0, 50000, 0, 0}, false, "A-side: 0.02 / Minute (connection fee: 0.10), B-side: 0.05 per call"},
        {{0, 0, 0, 0, 0, 0}, true, "A-side: This call is FREE!, B-side: This call is FREE! (fair use policy exceeded)"},
        {{0, 1234567, 0, 2500000, 1, 0},
         false,
         "A-side: 1.234567 / Minute, B-side: 0.000001 / Minute (connection fee: 2.50)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Msg accepted = ServerMessage(312);
        accepted.ClickToCallChargeInfoV1Present = true;
        accepted.ClickToCallChargeInfoV1 = k.charges;
        // The presence of this field is the signal. It adds the remark once, at the end of the
        // whole text, and not per side.
        accepted.FairUsePolicyExceededV1Present = k.fairUse;
        // Started but not yet accepted, so that the 312 with the charges is the first one the
        // object sees.
        Driven d({});
        d.c.OnSignalingMessage(accepted);
        // The 0 is no message: it checks the text right after acceptance. The later messages carry
        // no charges and must not clear the ones already kept.
        for (const int32_t type : {0, 313, 314, 315, 316, 317}) {
            if (type != 0) d.c.OnSignalingMessage(ServerMessage(type));
            // Set again on each round, so that a call which returns true without writing the text
            // is noticed.
            std::string text = "untouched";
            EXPECT_TRUE(d.c.GetChargeInfoText(text));
            EXPECT_EQ(text, k.text);
        }
        d.c.LocalEnd("", 1);
        std::string text = "untouched";
        // After the end there is no charge text, and a false result leaves the caller's string as
        // it was.
        EXPECT_FALSE(d.c.GetChargeInfoText(text));
        EXPECT_EQ(text, "untouched");
    }
    // Accepted without charges: no text, the out text stays.
    Driven d({312});
    std::string text = "untouched";
    EXPECT_FALSE(d.c.GetChargeInfoText(text));
    EXPECT_EQ(text, "untouched");
}

TEST(Click2CallTexts, DurationWhileConnectedAndAfter) {
    Driven d({312, 314, 315});
    std::string text = "untouched";
    // The B side is still being dialed here. The duration starts with the 317, not with the start
    // of the call or the A side's answer.
    EXPECT_FALSE(d.c.GetDurationText(text));
    d.c.OnSignalingMessage(ServerMessage(317));
    // 65400 milliseconds are 65 whole seconds, shown as 00:01:05.
    TimerEnvironment::Ticks().Advance(65400);
    EXPECT_TRUE(d.c.GetDurationText(text));
    EXPECT_EQ(text, "00:01:05");
    TimerEnvironment::Ticks().Advance(3600000);
    d.c.LocalEnd("", 1);
    // Time after the end must not count. The call lasted 65400 + 3600000 = 3665400 milliseconds,
    // which is 01:01:05, and these ten seconds would make it 01:01:15.
    TimerEnvironment::Ticks().Advance(10000);
    EXPECT_TRUE(d.c.GetDurationText(text));
    EXPECT_EQ(text, "01:01:05");
}

TEST(Click2CallTexts, TextsComeThroughTheInstalledTexts) {
    // Returns the id in brackets instead of a text. Whatever appears without brackets in the
    // results was put there by the click-to-call itself or by the currency call.
    struct Marked final : calls::ICallTexts {
        std::string LoadTranslatedString(uint32_t id) override { return "[" + std::to_string(id) + "]"; }
        std::string FormatTranslatedString(uint32_t id, const std::string& a) override {
            return "[" + std::to_string(id) + ":" + a + "]";
        }
        // Gives the amount as it arrives, which shows that the object passes it on unscaled: 7
        // stays 7.
        std::string FormatCurrencyAmount(int64_t m) override { return "EUR" + std::to_string(m); }
    } marked;
    // Only the address of a local object is installed, so it has to be taken out again before the
    // test ends.
    calls::SetCallTexts(&marked);
    Msg accepted = ServerMessage(312);
    accepted.ClickToCallChargeInfoV1Present = true;
    accepted.ClickToCallChargeInfoV1 = {7, 0, 0, 0, 0, 0};
    Driven d({});
    d.c.OnSignalingMessage(accepted);
    std::string charges;
    EXPECT_TRUE(d.c.GetChargeInfoText(charges));
    EXPECT_EQ(d.c.GetStatusText(), "[339]");
    // Side A has a fee of 7 and no minute price, side B has neither. The side names and the comma
    // are not asked for as texts and so cannot be replaced.
    EXPECT_EQ(charges, "A-side: EUR7 [749], B-side: [196]");
    d.c.OnSignalingMessage(ServerEnd(305, 5, 0));
    // The text of cause 5 is a format with one argument, the account address, and so goes through
    // the formatting call.
    EXPECT_EQ(d.c.GetEndText(), "[415:" + GetAutoLogonUrl() + "]");
    calls::SetCallTexts(nullptr);
    // Null brings the built-in texts back. The same ended call now reads differently, so the
    // status is built on each request and not stored when the call ends.
    EXPECT_EQ(d.c.GetStatusText().rfind("Call ended (Sorry, you do not have enough credit", 0), 0u);
}

TEST(Click2CallTexts, StartTimeText) {
    Driven d({});
    std::string text;
    d.c.GetInfoText(text, true);
    // The start time comes from the real clock, so only its form can be checked. With true the
    // text is the time alone, and with false a day word and the date come before it.
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << text;
    d.c.GetInfoText(text, false);
    // Both words are accepted because midnight may pass between the start of the call and this
    // line.
    EXPECT_TRUE(std::regex_match(text, std::regex("(Today|Yesterday), [0-3][0-9]-[01][0-9]-20[0-9][0-9] [0-9:]{8}")))
        << text;
}

class Click2CallRecord : public ::testing::Test {
protected:
    // The record holds local times, so the zone is fixed before anything is read or written.
    // Otherwise the expected lines would depend on the machine.
    ScopedTimeZone zone{"UTC"};
    TempFolder folder;
    // Uses the folder, which therefore has to be declared above it.
    std::string path = folder.File("history.txt");

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a test reads it.
    void WriteText(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    bool ReadInto(C& c) {
        CHistoryTextFile file;
        EXPECT_TRUE(file.Open(path, CHistoryTextFile::modeRead));
        return c.ReadHistoryRecord(file);
    }
    // Writes to a second file, so the input stays as it was. The close has to come before
    // ReadAll(), which opens the file by itself.
    std::string WriteOut(C& c) {
        const std::string out = folder.File("out.txt");
        CHistoryTextFile file;
        EXPECT_TRUE(file.Open(out, CHistoryTextFile::modeWrite));
        EXPECT_TRUE(c.WriteHistoryRecord(file));
        EXPECT_TRUE(file.Close());
        return ReadAll(out);
    }
};

TEST_F(Click2CallRecord, ReadAndWrittenAgainLineForLine) {
    const std::string record =
        "ANR=+31201234567\n"
        "BNR=+442071234567\n"
        "ENDCAUSE=1\n"
        "ENDCAUSESTRING=bye\n"
        "ENDLOCATION=4\n"
        "CALLSTARTTIME=2026-3-4 5:6:7\n"
        "CONNSTARTTIME=2026-3-4 5:6:30\n"
        "CALLENDTIME=2026-3-4 6:7:35\n"
        "DURATION=1:1:5\n"
        "----------\n";
    // The extra line stands behind the separator. If reading went on past it, the A number would
    // become "next record".
    WriteText(record + "ANR=next record\n");
    // An object for the history needs no window, host or id.
    C c;
    ASSERT_TRUE(ReadInto(c));
    // None of the texts needs escaping, so the ESCAPEDTEXTS line must not appear. Dates and times
    // are written without leading zeros, just as they were read.
    EXPECT_EQ(WriteOut(c), record);
    std::string a, b;
    c.GetNumberAndName(a, b);
    EXPECT_EQ(a, "+31201234567");
    EXPECT_EQ(b, "+442071234567");
    EXPECT_EQ(c.GetEndCause(), 1);
    EXPECT_EQ(c.GetEndLocation(), 4);
    std::string duration;
    EXPECT_TRUE(c.GetDurationText(duration));
    // The file has 1:1:5, while the text for display is padded to two digits.
    EXPECT_EQ(duration, "01:01:05");
    // A copy for the history writes the same record.
    C copy;
    copy.CopyFrom(c);
    EXPECT_EQ(WriteOut(copy), record);
}

TEST_F(Click2CallRecord, OlderKeysAndValuesThatDoNotScan) {
    WriteText(
        "ANR=1\nSTARTTIME=1970-1-1 1:0:0\nENDTIME=2026-3-4 5:6:7\nDURATION=0:1:5\nCONNSTARTTIME=bad\n"
        "XYZ=skipped\n");  // no separator: the record ends at the end of the file
    C c;
    // A record that ends with the file instead of the separator is still valid, and the unknown
    // key XYZ does not spoil it.
    ASSERT_TRUE(ReadInto(c));
    const std::string out = WriteOut(c);
    // STARTTIME and ENDTIME are read as the older names and written under the new ones. The 1970
    // start comes out with the year 1980, and the connect time that does not scan is written as
    // 1980-1-1 1:0:0.
    EXPECT_NE(out.find("CALLSTARTTIME=1980-1-1 1:0:0\nCONNSTARTTIME=1980-1-1 1:0:0\nCALLENDTIME=2026-3-4 5:6:7\n"
                       "DURATION=0:1:5\n"),
              std::string::npos)
        << out;
    // The duration needs three parts. With two it is dropped, the record itself is still accepted,
    // and no DURATION line is written later.
    WriteText("ANR=1\nDURATION=0:1\n----------\n");
    C bad;
    ASSERT_TRUE(ReadInto(bad));
    std::string text = "untouched";
    EXPECT_FALSE(bad.GetDurationText(text));
    EXPECT_EQ(WriteOut(bad).find("DURATION="), std::string::npos);
}

TEST_F(Click2CallRecord, WithoutANumberItIsDropped) {
    WriteText("BNR=2\nENDCAUSE=3\n----------\n");
    C c;
    // An end cause and a B number are not enough. ANR is the one field whose absence makes the
    // read fail.
    EXPECT_FALSE(ReadInto(c));
}

TEST_F(Click2CallRecord, NeverConnectedWritesNoDuration) {
    Driven d({312});
    d.c.LocalEnd("", 1);
    const std::string out = WriteOut(d.c);
    EXPECT_EQ(out.find("DURATION="), std::string::npos);
    // The connect time was never set and is written as time zero, which is 0:0:0 only because the
    // fixture uses UTC.
    EXPECT_NE(out.find("CONNSTARTTIME=1970-1-1 0:0:0\n"), std::string::npos);
}

TEST_F(Click2CallRecord, ForgedNumbersStayOneRecord) {
    FakeHost host;
    C c(nullptr, WM_CLICK2CALL_NOTIFY, &host);
    // As plain lines this number would close the record and begin another one with +999 as its A
    // number.
    const std::string forged = "+3120\n----------\nTYPE=CLICK2CALL\nANR=+999\n";
    // The B number holds real backslashes followed by letters, not line breaks. Escaping has to
    // cover the backslash itself, or the \n at its end would come back as a new line.
    ASSERT_TRUE(c.Start(forged, "C:\\b\\n", 31, false, nullptr, false));
    c.OnSignalingMessage(ServerEnd(305, 9, 2, "server\r\ntext"));
    const std::string out = WriteOut(c);
    // The marker has to be the first line, since it tells the reader how to take the texts after
    // it.
    EXPECT_EQ(out.rfind("ESCAPEDTEXTS=1\n", 0), 0u);
    EXPECT_EQ(out.find("\nANR=+999"), std::string::npos);
    EXPECT_EQ(out.find("\nTYPE="), std::string::npos);
    // The second record has no marker, so the file mixes both forms, and the escaping of the first
    // must not carry over to the next.
    std::ofstream(path, std::ios::binary) << out << "ANR=second\n----------\n";
    CHistoryTextFile file;
    ASSERT_TRUE(file.Open(path, CHistoryTextFile::modeRead));
    C first, second;
    ASSERT_TRUE(first.ReadHistoryRecord(file));
    // Reading goes on where the first record stopped. If the separator inside the number had been
    // written as it is, this read would return the made-up record instead of "second".
    ASSERT_TRUE(second.ReadHistoryRecord(file));
    std::string a, b;
    first.GetNumberAndName(a, b);
    EXPECT_EQ(a, forged);
    EXPECT_EQ(b, "C:\\b\\n");
    second.GetNumberAndName(a, b);
    EXPECT_EQ(a, "second");
    C third;
    // At the end of the file there is no A number to read, so the result is false and a caller can
    // loop until then.
    EXPECT_FALSE(third.ReadHistoryRecord(file));
}

// SMS records: the request, the state machine over answers and delivery
// reports, the status texts, the stored lines, and reports that are refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chat/SmsRecord.h"

using Msg = CVoipSignalingMessageV2;

namespace {

class FakeSmsServices final : public ISmsServices {
public:
    bool SendToServer(Msg& message) override {
        sent.push_back(message);
        return true;
    }
    std::string GetUserName() override { return "alice"; }
    bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
        major = 3, minor = 1, build = 42;
        return true;
    }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    bool CreateUuidString(std::string& uuid) override {
        uuid = uuidToGive;
        return !uuid.empty();
    }
    std::string LoadTranslatedString(uint32_t id) override {
        static ISmsServices* defaults = [] {
            ISmsServices* previous = SetSmsServices(nullptr);
            ISmsServices* base = &GetSmsServices();
            SetSmsServices(previous);
            return base;
        }();
        return defaults->LoadTranslatedString(id);
    }
    std::string FormatDate(const CSmsRecord::TDateTime& when) override {
        return std::to_string(when.Day) + "/" + std::to_string(when.Month) + "/" + std::to_string(when.Year);
    }
    std::string FormatTime(const CSmsRecord::TDateTime& when) override {
        return std::to_string(when.Hour) + ":" + std::to_string(when.Minute);
    }
    int64_t Now() override { return now; }

    std::vector<Msg> sent;
    std::string uuidToGive = "0f8fad5b-d9cb-469f-a165-70867728950e";
    int64_t now = 1800000000;
};

class SmsRecordTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetSmsServices(&services); }
    void TearDown() override { SetSmsServices(m_previous); }

    static Msg Response(int32_t code, const std::string& text = {}, int32_t endCause = -1, int32_t reason = 0) {
        Msg m;
        m.HeaderV2Present = true;
        m.HeaderV2.MessageType = 28;
        if (code >= 0) {
            m.ResultV1Present = true;
            m.ResultV1 = {code, reason, text};
        }
        if (endCause >= 0) {
            m.EndCauseV1Present = true;
            m.EndCauseV1.Cause = endCause;
        }
        return m;
    }
    static std::string Report(int32_t status) {
        return "<smsdc-notify><notification><Status>" + std::to_string(status) +
               "</Status></notification></smsdc-notify>";
    }
    CSmsRecord Sending(bool scheduled = false) {
        CSmsRecord record;
        record.SetNumber("31612345678");
        if (scheduled) record.SetSchedule({2027, 1, 2, 10, 30, 0});
        EXPECT_TRUE(record.Send());
        return record;
    }

    FakeSmsServices services;
    ISmsServices* m_previous = nullptr;
};

TEST_F(SmsRecordTest, SendBuildsTheRequest) {
    CSmsRecord record;
    record.SetNumber("0612345678");
    record.SetMessageW(u"hello €");
    record.SetCallerId("+31201234567");
    record.SetSenderCountry(static_cast<CVoipCommonTypes::ECountry>(528));
    record.SetDestinationIsContact(true);
    record.SetSchedule({2027, 1, 2, 10, 30, 0});
    ASSERT_TRUE(record.Send());
    EXPECT_EQ(record.GetState(), CSmsRecord::smsSENDING);
    EXPECT_EQ(record.GetDirection(), 2u);
    EXPECT_EQ(record.GetTime(), services.now);
    ASSERT_EQ(services.sent.size(), 1u);
    const Msg& m = services.sent[0];
    EXPECT_EQ(m.HeaderV2.MessageType, 27);
    EXPECT_EQ(m.SmsRequestTypeV1, 1u);
    EXPECT_TRUE(m.ProcessVersionV1Present);
    EXPECT_EQ(m.ProcessVersionV1.Build, 42u);
    EXPECT_FALSE(m.MacAddressV1Present);
    EXPECT_EQ(m.GuidV1, services.uuidToGive);
    EXPECT_EQ(m.DestinationV1.Kind, 2);
    EXPECT_EQ(m.DestinationV1.Number, "0612345678");
    EXPECT_EQ(m.SourceV3.Name, "alice");
    EXPECT_EQ(m.SourceV3.Number, 528);
    EXPECT_TRUE(m.DestinationIsContactV1Present);
    EXPECT_EQ(m.CallerIdV2.CallerId, "+31201234567");
    EXPECT_EQ(m.GenericTextV1, "hello €");
    EXPECT_TRUE(m.DateTimeV1Present);
    EXPECT_TRUE(m.ClientDateTimeV1Present);
    EXPECT_FALSE(m.SmsVcardV1Present);

    // A card alone: no text element; no GUID: nothing is sent.
    CSmsRecord card;
    card.SetCard({"Bob"});
    ASSERT_TRUE(card.Send());
    EXPECT_FALSE(services.sent.back().GenericTextV1Present);
    EXPECT_TRUE(services.sent.back().SmsVcardV1Present);
    services.uuidToGive.clear();
    CSmsRecord noGuid;
    EXPECT_FALSE(noGuid.Send());
    EXPECT_EQ(noGuid.GetState(), CSmsRecord::smsNEW);
    EXPECT_EQ(services.sent.size(), 2u);
}

TEST_F(SmsRecordTest, StateTable) {
    struct Step {
        enum { response, report, cancel } kind;
        Msg message;
        int32_t status;
    };
    struct Case {
        const char* what;
        bool scheduled;
        std::vector<Step> steps;
        CSmsRecord::ESmsState state;
        int32_t endCause;
        const char* text;
    };
    const Case cases[] = {
        {"sent", false, {{Step::response, Response(1), 0}}, CSmsRecord::smsSENT, 0, "The SMS was successfully sent."},
        {"delivered", false, {{Step::report, Msg(), 8}}, CSmsRecord::smsSENT, 1, "The SMS was successfully sent."},
        {"report fails",
         false,
         {{Step::report, Msg(), 2}},
         CSmsRecord::smsFAILED,
         4,
         "A technical problem prevented this message from being delivered (4)"},
        {"failed report after success",
         false,
         {{Step::response, Response(1), 0}, {Step::report, Msg(), 3}},
         CSmsRecord::smsFAILED,
         4,
         "A technical problem prevented this message from being delivered (4)"},
        {"no route",
         false,
         {{Step::response, Response(2, "No route found for this destination"), 0}},
         CSmsRecord::smsFAILED,
         41,
         "Sending SMS to this region is not possible yet."},
        {"other refusal",
         false,
         {{Step::response, Response(2, "no route found for this destination"), 0}},
         CSmsRecord::smsFAILED,
         4,
         "A technical problem prevented this message from being delivered (4)"},
        {"balance",
         false,
         {{Step::response, Response(2, "", 5), 0}},
         CSmsRecord::smsFAILED,
         5,
         "You do not have enough balance to send this message"},
        {"too far ahead",
         false,
         {{Step::response, Response(2, "", 40, 31), 0}},
         CSmsRecord::smsFAILED,
         40,
         "Sorry, you can not schedule an sms more than 31 days in the future."},
        {"end cause alone",
         false,
         {{Step::response, Response(-1, "", 9), 0}},
         CSmsRecord::smsFAILED,
         9,
         "The number is invalid"},
        {"neither", false, {{Step::response, Response(-1), 0}}, CSmsRecord::smsSENDING, 0, "Sending..."},
        {"scheduled",
         true,
         {{Step::response, Response(46), 0}},
         CSmsRecord::smsSCHEDULED,
         0,
         "The SMS has been scheduled for delivery on 2/1/2027 at 10:30."},
        {"scheduled then sent",
         true,
         {{Step::response, Response(46), 0}, {Step::response, Response(1), 0}},
         CSmsRecord::smsSENT,
         0,
         "The scheduled sms has been sent on 2/1/2027 10:30."},
        {"cancelled",
         true,
         {{Step::response, Response(46), 0}, {Step::cancel, Msg(), 0}, {Step::response, Response(1), 0}},
         CSmsRecord::smsCANCELLED,
         0,
         "This scheduled sms has been cancelled."},
        {"cancel refused",
         true,
         {{Step::response, Response(46), 0}, {Step::cancel, Msg(), 0}, {Step::response, Response(3), 0}},
         CSmsRecord::smsSCHEDULED,
         0,
         "The SMS has been scheduled for delivery on 2/1/2027 at 10:30."},
        {"cancelling",
         true,
         {{Step::response, Response(46), 0}, {Step::cancel, Msg(), 0}},
         CSmsRecord::smsCANCELLING,
         0,
         "Pending"},
        {"cancel while sending does nothing",
         false,
         {{Step::cancel, Msg(), 0}},
         CSmsRecord::smsSENDING,
         0,
         "Sending..."},
        {"final stays final",
         false,
         {{Step::response, Response(2), 0}, {Step::report, Msg(), 8}, {Step::response, Response(1), 0}},
         CSmsRecord::smsFAILED,
         4,
         "A technical problem prevented this message from being delivered (4)"},
    };
    for (const Case& test : cases) {
        CSmsRecord record = Sending(test.scheduled);
        for (const Step& step : test.steps) {
            if (step.kind == Step::response) record.OnResponse(step.message);
            if (step.kind == Step::report) record.OnDeliveryReport(Report(step.status));
            if (step.kind == Step::cancel) record.Cancel();
        }
        EXPECT_EQ(record.GetState(), test.state) << test.what;
        EXPECT_EQ(record.GetEndCause(), test.endCause) << test.what;
        EXPECT_EQ(record.GetStateText(false), test.text) << test.what;
    }
    // The cancel request names the SMS.
    EXPECT_EQ(services.sent.back().SmsRequestTypeV1, 1u);
    const auto cancels =
        std::count_if(services.sent.begin(), services.sent.end(), [](const Msg& m) { return m.SmsRequestTypeV1 == 7; });
    EXPECT_EQ(cancels, 3);
}

TEST_F(SmsRecordTest, ResponsesAndReportsInDetail) {
    // The response's number replaces the one sent to.
    CSmsRecord record = Sending();
    Msg answer = Response(1);
    answer.DestinationV1Present = true;
    answer.DestinationV1 = {2, "+31612345678"};
    record.OnResponse(answer);
    EXPECT_EQ(record.GetState(), CSmsRecord::smsSENT);
    EXPECT_EQ(record.GetNumber(), "+31612345678");
    // Another message type is ignored.
    CSmsRecord other = Sending();
    Msg wrongType = Response(1);
    wrongType.HeaderV2.MessageType = 29;
    other.OnResponse(wrongType);
    EXPECT_EQ(other.GetState(), CSmsRecord::smsSENDING);
    // A report of a scheduled SMS stamps the moment of delivery.
    CSmsRecord scheduled = Sending(true);
    scheduled.OnResponse(Response(46));
    services.now = 1800003600;
    scheduled.OnDeliveryReport(Report(8));
    EXPECT_EQ(scheduled.GetState(), CSmsRecord::smsSENT);
    EXPECT_TRUE(scheduled.IsScheduled());
    EXPECT_NE(scheduled.GetTimeToSend(), (CSmsRecord::TDateTime{2027, 1, 2, 10, 30, 0}));
    EXPECT_EQ(scheduled.GetTimeToSend().Year, 2027);
    // A report for a new record changes nothing.
    CSmsRecord fresh;
    fresh.OnDeliveryReport(Report(8));
    EXPECT_EQ(fresh.GetState(), CSmsRecord::smsNEW);
    EXPECT_EQ(fresh.GetStateText(false), "");
}

TEST_F(SmsRecordTest, ReportsWithoutAStatus) {
    const std::pair<const char*, std::string> refused[] = {
        {"not well-formed", "<smsdc-notify><notification><Status>8</Status></notification>"},
        {"no status node", "<smsdc-notify><notification><State>8</State></notification></smsdc-notify>"},
        {"entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]>"
         "<smsdc-notify><notification><Status>&lol2;</Status></notification></smsdc-notify>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<smsdc-notify><notification><Status>&x;8</Status></notification></smsdc-notify>"},
        {"document type alone",
         "<!DOCTYPE smsdc-notify><smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>"},
        {"empty", ""},
    };
    for (const auto& [what, text] : refused) {
        int32_t status = -5;
        EXPECT_FALSE(CSmsRecord::ParseDeliveryReport(text, status)) << what;
        CSmsRecord record = Sending();
        record.OnDeliveryReport(text);
        EXPECT_EQ(record.GetState(), CSmsRecord::smsSENDING) << what;
    }
    int32_t status = 0;
    EXPECT_TRUE(
        CSmsRecord::ParseDeliveryReport("<a><smsdc-notify><notification><Status> 12x</Status></notification>"
                                        "</smsdc-notify></a>",
                                        status));
    EXPECT_EQ(status, 12);
    EXPECT_TRUE(CSmsRecord::ParseDeliveryReport(Report(8), status));
    EXPECT_EQ(status, 8);
}

TEST_F(SmsRecordTest, StoredLinesRoundTrip) {
    CSmsRecord record;
    record.SetNumber("31612345678");
    record.SetName("Bob");
    record.SetMessageW(u"a\r\nb");
    record.SetSchedule({2027, 1, 2, 10, 30, 5});
    ASSERT_TRUE(record.Send());
    record.OnResponse(Response(2, "", 40, 31));
    std::string out;
    record.Write(out);
    EXPECT_NE(out.find("MESSAGEW=a<BR>b\n"), std::string::npos) << out;
    EXPECT_NE(out.find("STATE=3\nDIRECTION=2\nENDCAUSE=40\nFAILCODE=31\nSCHEDULED=1\nTIMETOSEND=2027-1-2 10:30:5\n"
                       "----------\n"),
              std::string::npos)
        << out;
    std::istringstream in(out + "TYPE=SMS\n");
    CSmsRecord back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.GetMessageW(true), u"a\nb");
    EXPECT_EQ(back.GetMessageW(false), u"a b");
    EXPECT_EQ(back.GetTime(), record.GetTime());
    EXPECT_EQ(back.GetGuid(), record.GetGuid());
    EXPECT_EQ(back.GetDisplayName(), "Bob (+31612345678)");
    EXPECT_EQ(back.GetFailCode(), 31);
    EXPECT_EQ(back.GetTimeToSend(), (CSmsRecord::TDateTime{2027, 1, 2, 10, 30, 5}));
    std::string again;
    back.Write(again);
    EXPECT_EQ(again, out);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "TYPE=SMS");  // reading stops at the separator

    // An 8-bit message (an empty one for a card).
    CSmsRecord card;
    std::string cardLines;
    card.Write(cardLines);
    EXPECT_NE(cardLines.find("\nMESSAGE=\n"), std::string::npos);
}

TEST_F(SmsRecordTest, OlderAndOddLines) {
    std::istringstream in(
        "TIME=1970-3-4 5:6:7\nOTHERPARTY=0612345678\nMESSAGE=x<BR>y\nSTATE=6\nDIRECTION=0\nENDCAUSE=-3\n"
        "FAILCODE=zz\nSCHEDULED=0\nUNKNOWN=1\nTIMETOSEND=bad\n----------\n");
    CSmsRecord record;
    ASSERT_TRUE(record.Read(in));
    std::tm tm{};
    const auto time = static_cast<std::time_t>(record.GetTime());
    localtime_r(&time, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1980);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 4);
    EXPECT_EQ(tm.tm_hour, 5);
    EXPECT_EQ(record.GetNumber(), "0612345678");
    EXPECT_EQ(record.GetDisplayName(), "0612345678");
    EXPECT_EQ(record.GetMessage(true), "x\ny");
    EXPECT_EQ(record.GetState(), CSmsRecord::smsSCHEDULED);
    EXPECT_EQ(record.GetDirection(), 2u);
    EXPECT_EQ(record.GetEndCause(), -3);
    EXPECT_EQ(record.GetFailCode(), 0);
    // Loaded before the service confirmed it: pending, never "sent".
    EXPECT_EQ(record.GetStateText(true), "Pending");
    std::istringstream sending("STATE=1\n----------\n");
    CSmsRecord unsent;
    ASSERT_TRUE(unsent.Read(sending));
    EXPECT_EQ(unsent.GetStateText(true), "Pending");
    EXPECT_EQ(unsent.GetStateText(false), "Sending...");

    // Display names.
    CSmsRecord names;
    EXPECT_EQ(names.GetDisplayName(), "+");
    names.SetNumber("+31");
    EXPECT_EQ(names.GetDisplayName(), "+31");
    // A line break in a name never becomes a line of its own in the file.
    names.SetName("Eve\nSTATE=4");
    std::string lines;
    names.Write(lines);
    EXPECT_EQ(lines.find("\nSTATE=4\n"), std::string::npos);
}

}  // namespace

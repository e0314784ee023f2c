// The running instance's side of the hand-over: what each stored value
// leads to, and what stays stored. Nothing is called or sent without the
// user's confirmation.
#include <vector>

#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/HandOver.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/SingleInstance.h"

namespace {

using namespace ui::shell;

class CFakeWindow final : public IHandOverTarget {
public:
    void SetDialText(const std::string& text) override { dialText = text; }
    void ShowMainWindow() override { ++shown; }
    bool IsConfirmationOpen() const override { return confirmationOpen; }
    void RequestCallConfirmation(const std::string& number, bool fromLink) override {
        calls.push_back((fromLink ? "link:" : "start:") + number);
    }
    void RequestSmsConfirmation(const std::string& number, const std::string& text) override {
        sms.push_back(number + "|" + text);
    }
    void ReportRefusedHandOver(const std::string& line) override { refused.push_back(line); }
    void ExitApplication(int code, const std::string& why) override {
        exitCode = code;
        reason = why;
    }
    std::string dialText;
    int shown = 0;
    bool confirmationOpen = false;
    std::vector<std::string> calls, sms, refused;
    int exitCode = -1;
    std::string reason;
};

class HandOverTest : public shell_test::TempHome {
protected:
    void Put(const char* name, const std::string& value) {
        ASSERT_TRUE(RegistryWriteString(CurrentUserRoot(), ApplicationRegistryPath(), name, value));
    }
    std::string Get(const char* name) {
        return RegistryReadString(CurrentUserRoot(), ApplicationRegistryPath(), name, "<none>");
    }
};

TEST_F(HandOverTest, NumbersOfASecondStart) {
    struct Case {
        const char* stored;
        bool confirmationOpen;
        const char* dialText;
        const char* request;  // empty: none
        const char* left;
    } cases[] = {
        {"callto://+123", false, "+123", "start:+123", ""},
        {"callto:\\\\+123", false, "+123", "start:+123", ""},
        {"callto:+123", false, "+123", "start:+123", ""},
        {"+4930123", false, "+4930123", "start:+4930123", ""},
        // A user of the service, as the logon takes a user name.
        {"callto:alice", false, "alice", "start:alice", ""},
        {"callto://bob.smith_2", false, "bob.smith_2", "start:bob.smith_2", ""},
        {"echo123", false, "echo123", "start:echo123", ""},
        // The prefix alone: nothing to call, the value stays.
        {"callto:", false, "", "", "callto:"},
        // The user is already being asked: the number waits for the next message.
        {"callto:+55", true, "+55", "", "callto:+55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put(kTempNumberValue, c.stored);
        CFakeWindow window;
        window.confirmationOpen = c.confirmationOpen;
        CHandOverReceiver(window).PickUpHandedOverNumbers();
        EXPECT_EQ(window.dialText, c.dialText);
        EXPECT_EQ(window.calls, *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        EXPECT_EQ(window.shown, *c.request ? 1 : 0);
        EXPECT_EQ(Get(kTempNumberValue), c.left);
        EXPECT_TRUE(window.sms.empty());
        EXPECT_TRUE(window.refused.empty());
    }
}

// Only a phone number is taken: anything else (a forged log line, terminal
// escape sequences, a name, the prefix in other letter case) is cleared and
// reported in one line in which nothing can start a line or reach the
// terminal as a control sequence.
TEST_F(HandOverTest, WhatIsNoPhoneNumberIsRefused) {
    struct Case {
        const char* value;
        const char* stored;
        const char* shown;  // what the refusal line shows of it
    } cases[] = {
        {kTempNumberValue, "callto:+4930123\r\n2026-12-18 10:00:00 [000001] talmo - Call charged",
         "+4930123\\r\\n2026-12-18 10:00:00 [000001] talmo - Call charged"},
        {kTempNumberValue, "callto:\x1b]0;owned\x07\x1b[2J+49", "\\x1B]0;owned\\x07\\x1B[2J+49"},
        {kTempNumberValue, "CALLTO:123", "CALLTO:123"},
        {kTempNumberValue, "callto:+1", "+1"},
        {kTempNumberValue, "callto:al ice", "al ice"},
        {kTempNumberValue, "callto:a/../b", "a/../b"},
        {kTempNumberValue, "callto:bob;x", "bob;x"},
        {kTempNumberValue, "callto:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {kTempNumberV2Value, "voipto:someone", "someone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put(c.value, c.stored);
        CFakeWindow window;
        CHandOverReceiver receiver(window);
        receiver.PickUpHandedOverNumbers();
        receiver.PickUpHandedOverLink();
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(window.dialText, "");
        EXPECT_EQ(window.shown, 0);
        EXPECT_EQ(Get(c.value), "");
        ASSERT_EQ(window.refused.size(), 1u);
        const std::string& line = window.refused.front();
        EXPECT_EQ(line, std::string("the handed-over text \"") + c.shown + "\" is not a phone number; refused");
        for (char byte : line) EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << int(byte);
    }
    // An SMS to no number goes with its text.
    Put(kTempSmsNumberValue, "+44\n+49");
    Put(kTempSmsMessageValue, "hello");
    CFakeWindow window;
    CHandOverReceiver(window).PickUpHandedOverNumbers();
    EXPECT_TRUE(window.sms.empty());
    EXPECT_EQ(window.refused,
              std::vector<std::string>{"the handed-over text \"+44\\n+49\" is not a phone number; refused"});
    EXPECT_EQ(Get(kTempSmsNumberValue), "");
    EXPECT_EQ(Get(kTempSmsMessageValue), "");
    // A long text shows its beginning.
    EXPECT_EQ(DescribeRefusedNumber(std::string(500, 'x')),
              "the handed-over text \"" + std::string(120, 'x') + "...\" is not a phone number; refused");
}

TEST_F(HandOverTest, SmsNeedsNumberAndText) {
    struct Case {
        const char* number;
        const char* text;
        bool requested;
    } cases[] = {
        {"+44", "hello there", true},
        {"+44", "", false},
        {"", "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + "|" + c.text);
        Put(kTempSmsNumberValue, c.number);
        Put(kTempSmsMessageValue, c.text);
        CFakeWindow window;
        CHandOverReceiver(window).PickUpHandedOverNumbers();
        EXPECT_TRUE(window.calls.empty());
        if (c.requested) {
            EXPECT_EQ(window.sms, std::vector<std::string>{std::string(c.number) + "|" + c.text});
            EXPECT_EQ(Get(kTempSmsNumberValue), "");
            EXPECT_EQ(Get(kTempSmsMessageValue), "");
        } else {
            EXPECT_TRUE(window.sms.empty());
            EXPECT_EQ(Get(kTempSmsNumberValue), c.number);
            EXPECT_EQ(Get(kTempSmsMessageValue), c.text);
        }
    }
}

TEST_F(HandOverTest, LinksOfOtherPrograms) {
    struct Case {
        const char* stored;
        bool confirmationOpen;
        const char* request;
        const char* left;
    } cases[] = {
        {"voipto:+123", false, "link:+123", ""},     {"voipto://+123", false, "link:+123", ""},
        {"voipto:\\\\+123", false, "link:+123", ""}, {"voipto:", false, "", "voipto:"},
        {"voipto:+12", true, "", "voipto:+12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put(kTempNumberV2Value, c.stored);
        CFakeWindow window;
        window.confirmationOpen = c.confirmationOpen;
        CHandOverReceiver(window).PickUpHandedOverLink();
        EXPECT_EQ(window.calls, *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        EXPECT_EQ(Get(kTempNumberV2Value), c.left);
    }
}

TEST_F(HandOverTest, NothingStoredDoesNothing) {
    CFakeWindow window;
    CHandOverReceiver receiver(window);
    receiver.PickUpHandedOverNumbers();
    receiver.PickUpHandedOverLink();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(window.sms.empty());
    EXPECT_EQ(window.shown, 0);
    EXPECT_EQ(window.exitCode, -1);
}

TEST_F(HandOverTest, StopForSetupEndsWithoutAsking) {
    CFakeWindow window;
    CHandOverReceiver(window).OnStopForSetup();
    EXPECT_EQ(window.exitCode, 19);
    EXPECT_EQ(window.reason, "User is running setup");
    EXPECT_EQ(GetStopForSetupMessageName("Talmo"), "StopTalmoForSetup");
    EXPECT_EQ(GetProductSecondApplicationStartMessageName("Talmo"), "TalmoSecondApplicationStart");
}

}  // namespace

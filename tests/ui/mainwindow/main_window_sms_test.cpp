// SMS sent from the main window for other parts of the program: three
// numbers with the middle one empty make two SMS; a names list shorter than
// the numbers drops none of them and each number gets its own result; a
// number without a name takes its one contact's name; and the SMS page's
// recipient text for one and for several contacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/mainwindow/MainWindowSms.h"

namespace {

using namespace ui::mainwindow;
using ui::chat::TSmsRecipient;

std::vector<std::string> Shown(const std::vector<TSmsRecipient>& recipients) {
    std::vector<std::string> shown;
    for (const TSmsRecipient& r : recipients) shown.push_back(r.name + " <" + r.number + ">");
    return shown;
}

std::string ContactOf(const std::string& number) { return number == "+31201234567" ? "carol" : ""; }

TEST(MainWindowSms, OneRecipientPerNumberThatIsNotEmpty) {
    const struct {
        const char* numbers;
        const char* names;
        std::vector<std::string> recipients;
    } cases[] = {
        {"+4420111, ,+4420333", "ann, ,cy", {"ann <+4420111>", "cy <+4420333>"}},
        {"+4420111,,+4420333", "ann,,cy", {"ann <+4420111>", "cy <+4420333>"}},
        // Fewer names than numbers: the numbers all get their SMS.
        {"+4420111,+4420222,+4420333", "ann", {"ann <+4420111>", " <+4420222>", " <+4420333>"}},
        // No name: the contact's.
        {" +31201234567 ", "", {"carol <+31201234567>"}},
        {"", "ann", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(SmsRecipients(c.numbers, c.names, ContactOf)), c.recipients) << c.numbers;
}

TEST(MainWindowSms, EveryNumberGetsItsOwnResult) {
    std::vector<std::string> sent;
    const TSmsSender send = [&](const std::vector<TSmsRecipient>& recipients, const std::string& sender,
                                const std::string& text, std::vector<bool>& results) {
        for (const TSmsRecipient& r : recipients) {
            sent.push_back(r.number + ":" + sender + ":" + text);
            results.push_back(r.number != "+4420333");
        }
    };
    std::vector<bool> results;
    EXPECT_FALSE(SendSmsTo(SmsRecipients("+4420111, ,+4420333", "ann", nullptr), "+4420999", "hi", send, results));
    EXPECT_EQ(sent, (std::vector<std::string>{"+4420111:+4420999:hi", "+4420333:+4420999:hi"}));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));

    sent.clear();
    EXPECT_TRUE(SendSmsTo(SmsRecipients("+4420111,+4420222", "", nullptr), "", "hi", send, results));
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    // Nothing to send: no SMS, no success.
    sent.clear();
    EXPECT_FALSE(SendSmsTo(SmsRecipients(" , ", "", nullptr), "", "hi", send, results));
    EXPECT_TRUE(sent.empty());
}

TEST(MainWindowSms, TheRecipientTextOfTheSmsPage) {
    bool sameCount = false;
    EXPECT_EQ(SmsRecipientText("+4420111,+4420222", "ann,bob", sameCount), "ann <+4420111>\r\nbob <+4420222>");
    EXPECT_TRUE(sameCount);
    EXPECT_EQ(SmsRecipientText("+4420111", "ann", sameCount), "ann <+4420111>");
    EXPECT_FALSE(sameCount);
    EXPECT_EQ(SmsRecipientText("+4420111,+4420222", "ann", sameCount), "ann <+4420111,+4420222>");
    EXPECT_FALSE(sameCount);
}

}  // namespace

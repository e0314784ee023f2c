// The chat history file: conversation ids, texts XML cannot take as they
// are, an unreadable file kept aside, file names, and the style sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chat/ChatHistoryFile.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFileText;

class ChatHistoryTest : public ::testing::Test {
protected:
    CChatHistoryFile MakeFile() {
        CChatHistoryFile file(
            [this](std::string& folder) {
                folder = home.Path().string();
                return true;
            },
            [] { return int64_t{1262433600}; });  // 2010-01-02 12:00 UTC
        file.SetKeepHistory(true);
        return file;
    }
    fs::path Path(const std::string& other) const { return home.Path() / "alice" / ("ChatHistory_" + other + ".xml"); }

    testsupport::TemporaryFolder home{"talmo-chat"};
};

TEST_F(ChatHistoryTest, ConversationsAndTheirIds) {
    CChatHistoryFile file = MakeFile();
    int32_t first = -1;
    file.AppendMessage(first, "alice", "bob", "Alice", "Bob", "hi");
    file.AppendMessage(first, "alice", "bob", "Bob", "Alice", "hello");
    EXPECT_EQ(first, 1);
    int32_t second = -1;
    file.AppendMessage(second, "alice", "bob", "Alice", "Bob", "again");
    EXPECT_EQ(second, 2);
    const std::string text = ReadFileText(Path("bob"));
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?xml-stylesheet type='text/xsl' "
                         "href='ChatHistory.xsl'?>\r\n\r\n<Log Username=\"bob\" LastHistoryID=\"2\">\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("<Message Date=\"02-01-2010\""), std::string::npos) << text;
    EXPECT_NE(text.find("HistoryID=\"1\">\r\n<From>\r\n<User DisplayName=\"Alice\"/>\r\n</From>\r\n<To>\r\n"
                        "<User DisplayName=\"Bob\"/>\r\n</To>\r\n<Text Style=\"font-family:Microsoft Sans Serif; "
                        "color:#000000;\">hi</Text>\r\n</Message>"),
              std::string::npos)
        << text;

    // History deleted in the middle of a conversation: a new Log, the old id.
    fs::remove(Path("bob"));
    file.AppendMessage(second, "alice", "bob", "Alice", "Bob", "still here");
    const std::string after = ReadFileText(Path("bob"));
    EXPECT_NE(after.find("LastHistoryID=\"0\""), std::string::npos);
    EXPECT_NE(after.find("HistoryID=\"2\">"), std::string::npos);
}

TEST_F(ChatHistoryTest, TextsThatNeedEscaping) {
    CChatHistoryFile file = MakeFile();
    int32_t id = -1;
    file.AppendMessage(id, "alice", "bob", "A \"quoted\" <name>", "Bob & co", "</Text> & <b>\x01 end\r\nline");
    const std::string text = ReadFileText(Path("bob"));
    EXPECT_NE(text.find("&lt;/Text&gt; &amp; &lt;b&gt;\xE2\x90\x81 end\r\nline</Text>"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayName=\"A &quot;quoted&quot; &lt;name&gt;\""), std::string::npos) << text;
    EXPECT_EQ(ChatHistoryText(std::string("a\x1f\x7f\tb", 5)), "a\xE2\x90\x9F\xE2\x90\xA1\tb");
    // libxml2's own checker takes the file as it is.
    if (!fs::exists("/usr/bin/xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    const std::string command = "/usr/bin/xmllint --noout '" + Path("bob").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ChatHistoryTest, UnreadableFileIsKeptAside) {
    CChatHistoryFile file = MakeFile();
    fs::create_directories(Path("bob").parent_path());
    { std::ofstream(Path("bob")) << "<Log><Message>broken"; }
    int32_t id = -1;
    file.AppendMessage(id, "alice", "bob", "Alice", "Bob", "new");
    EXPECT_EQ(ReadFileText(Path("bob").string() + ".unreadable"), "<Log><Message>broken");
    EXPECT_EQ(id, 1);
    EXPECT_NE(ReadFileText(Path("bob")).find(">new</Text>"), std::string::npos);
}

TEST_F(ChatHistoryTest, NamesAndKeepingOff) {
    CChatHistoryFile file = MakeFile();
    std::string path;
    EXPECT_FALSE(file.GetFilePath("alice", "", path));
    EXPECT_FALSE(file.GetFilePath("", "bob", path));
    ASSERT_TRUE(file.GetFilePath("alice", "b*b", path));
    EXPECT_EQ(path, Path("b@b").string());
    ASSERT_TRUE(file.GetFilePath("alice", "../../etc/x", path));
    EXPECT_EQ(fs::path(path).parent_path(), home.Path() / "alice");
    file.SetKeepHistory(false);
    int32_t id = -1;
    file.AppendMessage(id, "alice", "carol", "Alice", "Carol", "not kept");
    EXPECT_FALSE(fs::exists(Path("carol")));
    EXPECT_EQ(id, -1);
}

TEST_F(ChatHistoryTest, StyleSheetWithTranslatedHeaders) {
    CChatHistoryFile file = MakeFile();
    const std::string english[5] = {"Date", "Time", "From", "To", "Message"};
    const std::string dutch[5] = {"Datum", "Tijd", "Van", "Aan", "Bericht & meer"};
    ASSERT_TRUE(file.WriteStyleSheet("alice", english, false));
    EXPECT_FALSE(file.WriteStyleSheet("alice", dutch, false));
    ASSERT_TRUE(file.WriteStyleSheet("alice", dutch, true));
    const std::string text = ReadFileText(home.Path() / "alice" / "ChatHistory.xsl");
    EXPECT_NE(text.find(">Bericht &amp; meer<"), std::string::npos);
    EXPECT_EQ(text.find(">Message<"), std::string::npos);
}

}  // namespace

// The addresses of vCard files for the import's vCard mode: cards as RFC
// 6350 writes them and as an address book program ships them fill the list;
// files that are not sound give an error that names them and no address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "contacts/import/CardAddresses.h"
#include "tests/contacts/import/ImportServiceHost.h"
#include "tests/support/Home.h"

namespace {

using namespace contacts::import;
namespace fs = std::filesystem;

struct CardFiles : ::testing::Test {
    testsupport::ScopedTalmoHome home{"talmo-cards"};
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (fs::path(home.Path()) / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(CardFiles, CardsFillTheVCardList) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        // RFC 6350, 8: the author's card, version 4.0.
        {"rfc6350.vcf",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Simon Perreault\r\nN:Perreault;Simon;;;ing. jr,M.Sc.\r\n"
         "BDAY:--0203\r\nGENDER:M\r\nLANG;PID=1.1;PREF=1:fr\r\nORG:Viagenie;x\r\n"
         "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
         "EMAIL;TYPE=work:simon.perreault@viagenie.ca\r\nURL;TYPE=home:http://nomis80.org\r\nEND:VCARD\r\n",
         {"simon.perreault@viagenie.ca"}},
        // RFC 6350, 3.2: a line folded after any character, with a blank or a tab.
        {"folded.vcf",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Folded\r\nEMAIL:jq\r\n public@exam\r\n\tple.com\r\nEND:VCARD\r\n",
         {"jqpublic@example.com"}},
        // UTF-8 names, grouped properties, LF line ends, an address twice.
        {"utf8.vcf",
         "BEGIN:VCARD\nVERSION:3.0\nFN:J\xC3\xB6rg M\xC3\xBCller\nitem1.EMAIL;TYPE=INTERNET:joerg@example.de\n"
         "END:VCARD\nbegin:vcard\nFN:\xE5\xBC\xA0\xE4\xB8\x89\nemail;pref=1:zhang@example.cn\n"
         "EMAIL:joerg@example.de\nend:vcard\n",
         {"joerg@example.de", "zhang@example.cn"}},
        {"noemail.vcf", "BEGIN:VCARD\r\nFN:Nobody\r\nEND:VCARD\r\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> addresses;
        std::string error;
        EXPECT_TRUE(ReadCardAddresses(Write(c.name, c.text), addresses, error)) << c.name << ": " << error;
        EXPECT_EQ(addresses, c.addresses) << c.name;
    }
}

TEST_F(CardFiles, AnAddressBookProgramsExampleCards) {
    const std::string path = "/usr/share/doc/rolo/examples/contacts.vcf";
    if (!fs::exists(path)) GTEST_SKIP() << "rolo is not installed (scripts/deps.sh)";
    std::vector<std::string> addresses;
    std::string error;
    ASSERT_TRUE(ReadCardAddresses(path, addresses, error)) << error;
    EXPECT_EQ(addresses.size(), 27u);
    EXPECT_EQ(addresses.front(), "jqpublic@xyz.dom1.com");
    EXPECT_EQ(addresses[1], "Frank_Dawson@Lotus.com");
}

TEST_F(CardFiles, BadFilesAreNamedAndGiveNothing) {
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"long.vcf", "BEGIN:VCARD\r\nNOTE:" + std::string(10u << 20, 'x') + "\r\nEND:VCARD\r\n", "line 2 too long"},
        {"folded-long.vcf",
         "BEGIN:VCARD\r\nNOTE:x\r\n" + std::string(kMaxCardLineLength / 2, ' ') + "\r\n " +
             std::string(kMaxCardLineLength / 2 + 8, 'y') + "\r\nEND:VCARD\r\n",
         "too long"},
        {"garbage.vcf",
         std::string("\x7f"
                     "ELF\x02\x01\x00\x00\xff\xfe",
                     10),
         "not a text file"},
        {"noend.vcf", "BEGIN:VCARD\r\nEMAIL:a@example.com\r\n", "the last card has no end"},
        {"nested.vcf", "BEGIN:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", "a card starts inside a card"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> addresses{"kept"};
        std::string error;
        const std::string path = Write(c.name, c.text);
        EXPECT_FALSE(ReadCardAddresses(path, addresses, error)) << c.name;
        EXPECT_EQ(error.rfind(path + ": File corrupt (", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(addresses, std::vector<std::string>{"kept"});
    }
    std::vector<std::string> addresses;
    std::string error;
    EXPECT_FALSE(ReadCardAddresses(Write("x", "") + ".missing", addresses, error));
    EXPECT_NE(error.find(".missing: No such file or directory"), std::string::npos) << error;
}

TEST_F(CardFiles, TheVCardModeSearchesTheCardsAddresses) {
    importtest::CServiceHost host;
    CImportFlow flow(host);
    host.SetFlow(flow);
    flow.Start(VCardHidden);
    std::vector<std::string> addresses;
    std::string error;
    ASSERT_TRUE(ReadCardAddresses(Write("friends.vcf",
                                        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Alice\r\nEMAIL:alice@talmo.test\r\n"
                                        "END:VCARD\r\nBEGIN:VCARD\r\nFN:Zoe\r\nEMAIL:zoe@talmo.test\r\nEND:VCARD\r\n"),
                                  addresses, error));
    flow.SetReceivedContacts(addresses);
    host.Pump();
    EXPECT_EQ(host.Searched(), addresses);
    ASSERT_EQ(flow.Rows().size(), 1u);
    EXPECT_EQ(flow.Rows()[0].text, "alice@talmo.test");
    EXPECT_TRUE(flow.Rows()[0].checked);
    // Shown to the user, not added unseen.
    EXPECT_TRUE(host.Of("add").empty());
    EXPECT_EQ(host.shown, 1);
}

}  // namespace

// The contact files' codec: cards written byte for byte and read by the
// rules of the reader, values that cannot add lines, an export that
// python3-vobject reads; the ".pelc" element layout, its XML reader, and
// xmllint on an export with "&" and "<" in names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "contacts/files/ContactFileCodec.h"
#include "platform/text/Utf8.h"
#include "tests/support/Home.h"

namespace {

using Types = CVoipSignalingTypes;

// A small user contact that several tests start from. Country, address and birthday stay at their
// defaults, and the byte-for-byte test depends on that: a field set here would add or change a
// line of its expected card.
CContact Alice() {
    CContact c;
    c.m_ContactType = Types::ctUser;
    c.m_UserName = "alice";
    c.m_DisplayName = "Alice";
    c.m_FirstName = "Alice";
    c.m_Sex = Types::genFemale;
    return c;
}

// A card's lines read into a fresh record.
CContact ReadCard(const std::vector<std::string>& lines, CContactGroup* groupOut = nullptr) {
    // The result of ImportContactsVCard is dropped, so this helper does not part one card from the
    // next: the lines of two cards would fill the same record. Folded lines must be joined before
    // they come here, because the codec is handed one line at a time.
    CContactFileCodec codec;
    CContact contact;
    contact.Clear();
    CContactGroup group;
    for (const std::string& line : lines) codec.ImportContactsVCard(line, contact, group);
    // The group is new on every call and overwrites the caller's, so nothing of an earlier read is
    // left in groupOut.
    if (groupOut != nullptr) *groupOut = group;
    return contact;
}

// Splits at CRLF and drops the CRLF itself. The text must end in CRLF, as an exported card does.
// The empty line that closes a card counts as an entry: "A\r\n\r\n" gives {"A", ""}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Runs a shell command and returns what it printed. Standard error is merged in, so a failing
// check can show the tool's own message. The status is the wait status from pclose: 0 when the
// command exited with 0, -1 when the pipe could not be opened.
std::string RunCommand(const std::string& command, int& status) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char block[4096];
    // The null test comes first in the condition, so fread is never called without a pipe; n gets
    // its value there before the body uses it.
    for (size_t n; pipe != nullptr && (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    status = pipe != nullptr ? ::pclose(pipe) : -1;
    return out;
}

TEST(VCard, WritesTheAliceCardByteForByte) {
    std::string out;
    CContactFileCodec().ExportContactVCard(out, Alice());
    // N carries the user name and FN the first name. The unset birthday still gives a BDAY line
    // with 19000101, while the unset country and address give no ADR line. An empty line follows
    // END:VCARD.
    EXPECT_EQ(out,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:alice\r\nFN:Alice\r\nX-VOIP-USERNAME:alice\r\n"
              "X-VOIP-DISPLAYNAME:Alice\r\nX-VOIP-SEX:Female\r\nBDAY:19000101\r\nEND:VCARD\r\n\r\n");
}

TEST(VCard, WritesTelephoneContactsAndAddresses) {
    CContact pstn;
    pstn.m_ContactType = Types::ctPhoneNumber;
    pstn.m_UserName = "0201234567";
    pstn.m_Numbers[0] = "0201234567";
    pstn.m_City = "Springfield";
    std::string out;
    CContactFileCodec().ExportContactVCard(out, pstn);
    // No display name was set, yet the card has one. The user name and the number are equal here,
    // so this check does not tell which of the two supplied it.
    EXPECT_NE(out.find("X-VOIP-PSTNNUMBER:0201234567\r\nX-VOIP-DISPLAYNAME:0201234567\r\n"), std::string::npos);
    // ADR has seven parts parted by semicolons, with the city in fourth place and the country
    // last; an unset country is written as "Unknown". The CRLF in front makes sure that the match
    // is a whole line.
    EXPECT_NE(out.find("\r\nADR:;;;Springfield;;;Unknown\r\n"), std::string::npos);
    // The number's type was left at its default, which is written as HOME.
    EXPECT_NE(out.find("\r\nTEL;HOME:0201234567\r\n"), std::string::npos);
}

TEST(VCard, ReaderRules) {
    CContactFileCodec codec;
    CContact c;
    CContactGroup g;
    // The reader answers 1 for a line that starts a card, 2 for one that ends it and 0 for other
    // lines.
    EXPECT_EQ(codec.ImportContactsVCard("BEGIN:VCARD", c, g), 1);
    // Text in front of the marker does not hide the start of a card, but the marker's case counts,
    // as the next check shows.
    EXPECT_EQ(codec.ImportContactsVCard("xyzBEGIN:VCARD", c, g), 1);
    EXPECT_EQ(codec.ImportContactsVCard("begin:vcard", c, g), 0);
    EXPECT_EQ(codec.ImportContactsVCard("END:VCARD", c, g), 2);
    // A value that holds the marker is a value.
    EXPECT_EQ(codec.ImportContactsVCard("N:xEND:VCARD", c, g), 0);

    // One entry feeds its lines, in the order given, into a fresh record and then looks at that
    // record. Some entries differ just in the order of their lines.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::function<void(const CContact&)> check;
    };
    const Case cases[] = {
        {"N then X-VOIP-USERNAME",
         {"N:first", "X-VOIP-USERNAME:second"},
         [](const CContact& r) {
             // X-VOIP-USERNAME replaces the name that N gave and makes the record a user. The next
             // entry turns the two lines round and expects the same name, so a later N must not
             // overwrite it.
             EXPECT_EQ(r.m_UserName, "second");
             EXPECT_EQ(r.m_ContactType, Types::ctUser);
         }},
        {"X-VOIP-USERNAME then N",
         {"X-VOIP-USERNAME:second", "N:first"},
         [](const CContact& r) { EXPECT_EQ(r.m_UserName, "second"); }},
        {"BDAY",
         {"BDAY:19750412"},
         [](const CContact& r) {
             // Read as four digits for the year, two for the month and two for the day. The entry
             // after this one has dashes between them and must give the same date.
             EXPECT_EQ(r.m_Birthday, (CContact::TDate{1975, 4, 12}));
         }},
        {"BDAY extended",
         {"BDAY:1975-04-12"},
         [](const CContact& r) {
             EXPECT_EQ(r.m_Birthday, (CContact::TDate{1975, 4, 12}));
         }},
        {"ADR",
         {"ADR:;;Main Street 1;Springfield;Utah;12345;us"},
         [](const CContact& r) {
             // The first two parts are empty and skipped, the third is the street. "12345" is the
             // postal code, which no check here looks at; "us" is a code that becomes the number
             // 840.
             EXPECT_EQ(r.m_Address, "Main Street 1");
             EXPECT_EQ(r.m_City, "Springfield");
             EXPECT_EQ(r.m_Province, "Utah");
             EXPECT_EQ(r.m_Country, 840);
         }},
        {"ADR country only",
         {"ADR:;;;;;;Germany"},
         [](const CContact& r) {
             EXPECT_TRUE(r.m_Address.empty());
             // The country may also be a name. The empty parts before it must still be counted, or
             // "Germany" would land in the address.
             EXPECT_EQ(r.m_Country, 276);
         }},
        {"TEL after PSTN",
         {"X-VOIP-PSTNNUMBER:0201", "TEL;HOME:0201"},
         [](const CContact& r) {
             EXPECT_EQ(r.m_ContactType, Types::ctPhoneNumber);
             EXPECT_EQ(r.m_Numbers[0], "0201");
             // The TEL line repeats the number that X-VOIP-PSTNNUMBER put in slot 0. It gives that
             // slot its type instead of taking slot 1, which stays empty.
             EXPECT_EQ(r.m_NumberTypes[0], Types::pntHome);
             EXPECT_TRUE(r.m_Numbers[1].empty());
         }},
        {"TEL forms",
         {"TEL;WORK;VOICE:1", "TEL;TYPE=home,voice:2", "TEL;CELL:3", "TEL;FAX:4", "X-VOIP-TEL;VOIP:5", "TEL;HOME:6"},
         [](const CContact& r) {
             // Numbers fill the five slots in the order they arrive. The sixth line, with number
             // 6, finds no slot left and is dropped without moving the others.
             EXPECT_EQ(r.m_Numbers, (std::array<std::string, 5>{"1", "2", "3", "4", "5"}));
             // The type comes from the parameters, with or without "TYPE=" and in either case:
             // WORK gives office, home gives home, CELL gives mobile. The extra VOICE does not
             // change the type.
             EXPECT_EQ(r.m_NumberTypes,
                       (std::array<Types::EPhoneNrType, 5>{Types::pntOffice, Types::pntHome, Types::pntMobile,
                                                           Types::pntFax, Types::pntVoip}));
         }},
        {"forwards",
         {"X-VOIP-FOWARD:0", "X-VOIP-FOWARD;STATUS=1:1", "X-VOIP-FOWARD;STATUS=0:2"},
         [](const CContact& r) {
             // The first line, with value 0 and no STATUS, takes no slot. So number 1 lands in
             // slot 0 with forwarding on, and number 2 in slot 1 with forwarding off.
             EXPECT_EQ(r.m_ForwardNumbers, (std::array<std::string, 3>{"1", "2", ""}));
             EXPECT_TRUE(r.m_ForwardEnabled[0]);
             EXPECT_FALSE(r.m_ForwardEnabled[1]);
         }},
        {"escapes", {"N:a\\,b\\;c\\\\d"}, [](const CContact& r) { EXPECT_EQ(r.m_UserName, "a,b;c\\d"); }},
        {"UTF-8 stays",
         {"FN;CHARSET=UTF-8;ENCODING=8BIT:\xC3\xA9mile"},
         [](const CContact& r) { EXPECT_EQ(r.m_FirstName, "\xC3\xA9mile"); }},
        {"Windows-1252 of older files",
         {"FN:\xE9mile"},
         [](const CContact& r) { EXPECT_EQ(r.m_FirstName, "\xC3\xA9mile"); }},
        {"sex and language",
         {"X-VOIP-SEX:Male", "X-VOIP-LANGUAGE:German", "X-SKYPE-COUNTRY:nl"},
         [](const CContact& r) {
             EXPECT_EQ(r.m_Sex, Types::genMale);
             // A language is held as the two ASCII letters of its code in one number: 'd' is 0x64
             // and 'e' is 0x65, which makes 0x6465 for German.
             EXPECT_EQ(r.m_Language, 0x6465);
             EXPECT_EQ(r.m_Country, 528);
         }},
    };
    for (const Case& c : cases) {
        // Names the entry in the message of a failed check, since the checks run inside lambdas
        // shared by one loop.
        SCOPED_TRACE(c.name);
        c.check(ReadCard(c.lines));
    }

    CContactGroup group;
    ReadCard({"X-VOIP-GROUP:5,x", "X-VOIP-GROUPNAME:friends"}, &group);
    // The group's number has two halves of 32 bits. The 5 before the comma goes into the upper
    // half, which the shift brings down for the comparison.
    EXPECT_EQ(group.m_Number >> 32, 5u);
    EXPECT_EQ(group.m_Name, "friends");
    ReadCard({"X-GROUPCOUNT:3"}, &group);
    // The count goes into the lower half. The upper half reads as all ones, not as the 5 from
    // above, because ReadCard started with a new group.
    EXPECT_EQ(group.m_Number, 0xFFFFFFFF00000003ull);
}

TEST(VCard, CountryLookups) {
    // Codes and names are both found whatever their case.
    for (const char* text : {"NL", "nl", "netherlands"}) EXPECT_EQ(GetCountryFromNameOrCode(text), 528) << text;
    // A name that is not in the table gives 0, so for countries 0 means not found.
    EXPECT_EQ(GetCountryFromNameOrCode("Holland"), 0);
    EXPECT_EQ(GetCountryFromNameOrCode("sd"), 729);
    // Here 0 is a proper answer, the number for male, and must not be tested for as "not found".
    EXPECT_EQ(GetSexFromName("male"), 0);
    // A number outside the known values still gives a printable name, not a null pointer.
    EXPECT_STREQ(GetSexName(7), "Unknown");
}

TEST(VCard, WhatIsWrittenReadsBack) {
    // The card holds the country as text, so what the writer puts down for each number must be
    // something the lookup takes back to the same number.
    for (int32_t country : {663, 531, 534, 535, 728, 276}) {
        SCOPED_TRACE(country);
        CContact c = Alice();
        c.m_Country = static_cast<CVoipCommonTypes::ECountry>(country);
        std::string out;
        CContactFileCodec().ExportContactVCard(out, c);
        EXPECT_EQ(ReadCard(Lines(out)).m_Country, country);
    }
    CContact full = Alice();
    // Clears out what Alice() filled in, so that the line count further down depends on the fields
    // set here.
    full.Clear();
    full.m_ContactType = Types::ctUser;
    full.m_UserName = "bob";
    // Holds the characters that mean something in a card: comma, semicolon and backslash. The
    // backslash stands last on purpose, since an unescaped one there would reach into what follows
    // the value.
    full.m_FirstName = "Bob, \"the\"; builder\\";
    // If the CRLFs were written as they are, this name would end the card early and begin a second
    // one.
    full.m_LastName = "Line\r\nEND:VCARD\r\nBEGIN:VCARD";
    full.m_Birthday = {1975, 4, 12};
    full.m_Email = "bob@example.org";
    // The semicolon would start a new ADR part if it were not escaped, and the city would move
    // along by one.
    full.m_Address = "Main; Street";
    full.m_City = "Spring,field";
    full.m_Country = static_cast<CVoipCommonTypes::ECountry>(276);
    full.m_Language = static_cast<CVoipCommonTypes::ELanguage>(0x6465);
    full.m_Numbers[0] = "+4930";
    full.m_NumberTypes[0] = Types::pntMobile;
    full.m_ForwardNumbers = {"111", "222", ""};
    full.m_ForwardEnabled = {true, false, false};
    std::string out;
    CContactFileCodec().ExportContactVCard(out, full);
    // The name adds no line and no card.
    CContactFileCodec codec;
    CContact scratch;
    CContactGroup group;
    // Counts the markers by the reader's own result, so a card line that the reader would take for
    // a start or an end is caught. The values that land in scratch are not looked at.
    int starts = 0, ends = 0;
    for (const std::string& line : Lines(out)) {
        const int kind = codec.ImportContactsVCard(line, scratch, group);
        starts += kind == 1;
        ends += kind == 2;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // These are physical lines, with the empty one after END:VCARD included. A field added to the
    // contact above changes this number.
    EXPECT_EQ(Lines(out).size(), 18u) << out;
    const CContact back = ReadCard(Lines(out));
    EXPECT_EQ(back.m_FirstName, full.m_FirstName);
    // The line breaks are taken out, not escaped, so the three pieces of the name come back
    // joined.
    EXPECT_EQ(back.m_LastName, "LineEND:VCARDBEGIN:VCARD");
    EXPECT_EQ(back.m_Address, full.m_Address);
    EXPECT_EQ(back.m_City, full.m_City);
    EXPECT_EQ(back.m_Birthday, full.m_Birthday);
    EXPECT_EQ(back.m_ForwardNumbers, full.m_ForwardNumbers);
    EXPECT_EQ(back.m_ForwardEnabled, full.m_ForwardEnabled);
    EXPECT_EQ(back.m_Language, full.m_Language);

    // python3-vobject reads the export.
    testsupport::TemporaryFolder folder;
    std::string alice;
    CContactFileCodec().ExportContactVCard(alice, Alice());
    // Alice's card goes first, which fixes the order of the printed lines below. The stream is a
    // temporary, closed at the end of the statement, so the file is complete before python runs.
    std::ofstream(folder.Path() / "export.vcf", std::ios::binary) << alice << out;
    // newline='' stops python from turning CRLF into LF, so the library sees the line ends as they
    // were written. N is printed from its family part if the library has split the name, else as
    // it is.
    std::ofstream(folder.Path() / "read.py")
        << "import sys, vobject\n"
           "for card in vobject.readComponents(open(sys.argv[1], newline='').read()):\n"
           "    print(card.n.value.family if hasattr(card.n.value, 'family') else card.n.value,\n"
           "          card.fn.value if hasattr(card, 'fn') else '-')\n";
    int status = 0;
    const std::string printed = RunCommand(
        "/usr/bin/python3 " + (folder.Path() / "read.py").string() + " " + (folder.Path() / "export.vcf").string(),
        status);
    EXPECT_EQ(status, 0) << printed;
    // Standard error is part of this text, so a mere warning from python fails the check too. The
    // second line shows the escapes of the first name undone.
    EXPECT_EQ(printed, "alice Alice\nbob Bob, \"the\"; builder\\\n");
}

// What a card holds reads back as it was written: long values folded at 75
// octets and unfolded, a user's display name, a name with a stray byte (as
// U+FFFD, not as Windows-1252), the spaces of the address parts.
TEST(VCard, LongAndOddValuesReadBackAsWritten) {
    // 300 characters of two octets make 600, enough for several folds. The "x" put before them in
    // the company moves the pairs by one octet against the fold, so a cut in the middle of a
    // character is more likely to show.
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\xC3\xAB";
    // "change" sets up the contact to write. "expect" then alters the copy to compare with, which
    // the stray byte alone needs. They are plain function pointers, so the lambdas cannot capture
    // and get the accented text as an argument.
    const struct {
        const char* what;
        void (*change)(CContact&, const std::string&);
        void (*expect)(CContact&, const std::string&);
    } cases[] = {
        {"long names", [](CContact& c, const std::string& a) { c.m_LastName = a, c.m_Company = "x" + a; },
         [](CContact&, const std::string&) {}},
        {"an address of 70 KiB", [](CContact& c, const std::string&) { c.m_Address = std::string(70u << 10, 'a'); },
         [](CContact&, const std::string&) {}},
        {"a user's display name", [](CContact& c, const std::string&) { c.m_DisplayName = "Ally"; },
         [](CContact&, const std::string&) {}},
        {"a stray byte", [](CContact& c, const std::string&) { c.m_FirstName = "Zo\xC3\xAB\xFF"; },
         [](CContact& c, const std::string&) { c.m_FirstName = "Zo\xC3\xAB\xEF\xBF\xBD"; }},
        {"spaced address parts",
         [](CContact& c, const std::string&) {
             c.m_Address = " 12 Main Street ";
             c.m_City = " Springfield";
             c.m_Province = "Ohio ";
         },
         [](CContact&, const std::string&) {}},
    };
    for (const auto& c : cases) {
        CContact written = Alice();
        c.change(written, accents);
        std::string out;
        CContactFileCodec().ExportContactVCard(out, written);
        std::vector<std::string> physical = Lines(out);
        for (const std::string& line : physical) {
            // Lines() has removed the CRLF, so the 75 octets are those of the line itself, with
            // the blank that marks a continuation counted in.
            EXPECT_LE(line.size(), 75u) << c.what;
            // Checked on each physical line before joining: a fold inside a two-octet character
            // would leave half of it at the end of one line and half on the next.
            EXPECT_TRUE(platform::text::IsValidUtf8(line)) << c.what;
        }
        // Joining has to come before reading, because ReadCard takes each entry as a complete line
        // and would lose the continuations.
        std::vector<std::string> logical;
        for (const auto& line : CContactFileCodec::UnfoldCardLines(physical)) logical.push_back(line.text);
        const CContact back = ReadCard(logical);
        CContact expected = written;
        c.expect(expected, accents);
        EXPECT_EQ(back.m_UserName, expected.m_UserName) << c.what;
        EXPECT_EQ(back.m_DisplayName, expected.m_DisplayName) << c.what;
        EXPECT_EQ(back.m_FirstName, expected.m_FirstName) << c.what;
        EXPECT_EQ(back.m_LastName, expected.m_LastName) << c.what;
        EXPECT_EQ(back.m_Company, expected.m_Company) << c.what;
        EXPECT_EQ(back.m_Address, expected.m_Address) << c.what;
        EXPECT_EQ(back.m_City, expected.m_City) << c.what;
        EXPECT_EQ(back.m_Province, expected.m_Province) << c.what;
    }
    // Folded lines of another writer: a tab continues a line too.
    const auto unfolded = CContactFileCodec::UnfoldCardLines({"BEGIN:VCARD", "FN:Ali", " ce", "\t Adams", "", " x"});
    // Six lines become four: the start, the joined name, the empty line and " x".
    ASSERT_EQ(unfolded.size(), 4u);
    // One leading blank is removed from each continuation and no more. So " ce" adds "ce", while
    // the tab and space before "Adams" leave the space that parts the names.
    EXPECT_EQ(unfolded[1].text, "FN:Alice Adams");
    // The number is that of the physical line where the joined one begins, counted from 1, not its
    // place in the result.
    EXPECT_EQ(unfolded[1].number, 2u);
    EXPECT_EQ(unfolded[3].text, " x");  // after an empty line: a line of its own
}

// A user name in a ".pelc" file reads back as written: its spaces kept, a
// stray byte as U+FFFD (the file is not taken for Windows-1252).
TEST(Pelc, UserNamesReadBackAsWritten) {
    const struct {
        std::string name, back;
    } cases[] = {
        {"bob ", "bob "},
        {"  spaced", "  spaced"},
        {"Zo\xC3\xAB\xFF", "Zo\xC3\xAB\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        CContact user;
        user.Clear();
        user.m_ContactType = Types::ctUser;
        user.m_UserName = c.name;
        CContactFileCodec codec;
        std::string element;
        codec.ExportContactPelc(element, user);
        std::vector<CContactFileCodec::TPelcEntry> entries;
        std::string error;
        // An element by itself is not a file; the reader is given the header and footer around it,
        // as a backup has them.
        ASSERT_TRUE(codec.ReadPelc(std::string(kPelcHeader) + element + kPelcFooter, entries, error)) << error;
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].contact.m_UserName, c.back);
    }
}

TEST(Pelc, ElementLayout) {
    CContact pstn;
    pstn.Clear();
    pstn.m_ContactType = Types::ctPhoneNumber;
    pstn.m_UserName = "0201234567";
    pstn.m_Numbers[0] = "0201234567";
    pstn.m_NumberTypes[0] = Types::pntHome;
    pstn.m_Numbers[1] = "0612345678";
    pstn.m_NumberTypes[1] = Types::pntVoip;
    CContactFileCodec codec;
    std::string out;
    codec.ExportContactPelc(out, pstn);
    // The user name stands directly after the opening tag, and the numbers follow in slot order.
    // In the attributes a home number is type 1 and a VoIP number type 5.
    EXPECT_EQ(out,
              "      <contact type=\"2\">0201234567\r\n"
              "        <phone type=\"1\">0201234567</phone>\r\n"
              "        <phone type=\"5\">0612345678</phone>\r\n"
              "      </contact>\r\n");

    CContact fiveAndFax = pstn;
    // A stored type of 0 is written as 6, not as 0. Reading below turns 6 back into 0, so both
    // sides must keep to the same pairs.
    fiveAndFax.m_NumberTypes = {Types::pntFax, static_cast<Types::EPhoneNrType>(0), Types::pntMobile, Types::pntOffice,
                                Types::pntHome};
    fiveAndFax.m_Numbers = {"1", "2", "3", "4", "5"};
    codec.ExportContactPelc(out, fiveAndFax);
    EXPECT_NE(out.find("<phone type=\"4\">1</phone>\r\n        <phone type=\"6\">2</phone>"), std::string::npos);

    CContact gap = pstn;
    gap.m_Numbers[0].clear();
    codec.ExportContactPelc(out, gap);
    // With slot 0 empty the second number is not written either, and the contact goes out as type
    // 1 without phones.
    EXPECT_EQ(out, "      <contact type=\"1\">0201234567\r\n      </contact>\r\n");
    CContact nobody;
    codec.ExportContactPelc(out, nobody);
    // A contact without a name or number gives no element. The string still held the previous one,
    // so this also shows that the call replaces its output and does not append.
    EXPECT_TRUE(out.empty());

    std::vector<CContactFileCodec::TPelcEntry> entries;
    std::string error;
    std::string five;
    codec.ExportContactPelc(five, fiveAndFax);
    // Three elements: two phones, five phones, and one on a single line behind a tab. The last
    // shows that the reader does not depend on the writer's own indentation and line breaks.
    ASSERT_TRUE(codec.ReadPelc(std::string(kPelcHeader) +
                                   "      <contact type=\"2\">0201234567\r\n"
                                   "        <phone type=\"1\">0201234567</phone>\r\n"
                                   "        <phone type=\"5\">0612345678</phone>\r\n      </contact>\r\n" +
                                   five + "\t<contact type=\"1\">tabbed</contact>\r\n" + kPelcFooter,
                               entries, error))
        << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].contact.m_ContactType, Types::ctPhoneNumber);
    EXPECT_EQ(entries[0].contact.m_NumberTypes[0], Types::pntHome);
    EXPECT_EQ(entries[0].contact.m_NumberTypes[1], Types::pntVoip);
    // The element is written over four lines, from its opening to its closing tag, and is counted
    // as 3.
    EXPECT_EQ(entries[0].lines, 3);
    EXPECT_EQ(entries[1].contact.m_NumberTypes[0], Types::pntFax);
    EXPECT_EQ(entries[1].contact.m_NumberTypes[1], 0);
    EXPECT_EQ(entries[1].contact.m_Numbers[4], "5");
    EXPECT_EQ(entries[2].contact.m_UserName, "tabbed");
    EXPECT_EQ(entries[2].contact.m_ContactType, Types::ctUser);

    // An element left open and a closing tag without an opening one both fail the whole read,
    // instead of giving the contacts found so far.
    EXPECT_FALSE(codec.ReadPelc("<voip><contact type=\"1\">x", entries, error));
    EXPECT_FALSE(codec.ReadPelc("</contact>", entries, error));
}

TEST(Pelc, NamesWithMarkupAreEscapedAndReadBack) {
    CContact odd;
    odd.Clear();
    odd.m_ContactType = Types::ctUser;
    // Without escaping, the last part would close the element early and the "&" would make the
    // file invalid XML.
    odd.m_UserName = "tom & <jerry>\r\n</contact>";
    CContactFileCodec codec;
    std::string element;
    codec.ExportContactPelc(element, odd);
    const std::string file = std::string(kPelcHeader) + element + kPelcFooter;
    testsupport::TemporaryFolder folder;
    std::ofstream(folder.Path() / "list.pelc", std::ios::binary) << file;
    int status = 0;
    // With --noout xmllint prints just its complaints, and a status of 0 means that the file is
    // well-formed.
    const std::string said = RunCommand("xmllint --noout " + (folder.Path() / "list.pelc").string(), status);
    EXPECT_EQ(status, 0) << said;
    std::vector<CContactFileCodec::TPelcEntry> entries;
    std::string error;
    ASSERT_TRUE(codec.ReadPelc(file, entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    // The markup is back as plain text; the line break is gone for good, as it is in cards.
    EXPECT_EQ(entries[0].contact.m_UserName, "tom & <jerry></contact>");
}

}  // namespace

// A backup card read back gives the contact it was written from, for a table
// of contacts of both kinds a backup holds: every field the card carries
// comes back as it was, and a birthday only where the contact has one (the
// unset birthday is written as the "not set" date and read back as such).
TEST(VCard, EveryContactOfTheTableReadsBackAsItWas) {
    CContact user;
    user.m_ContactType = Types::ctUser;
    user.m_UserName = "bob";
    user.m_DisplayName = "Bob";
    user.m_Sex = Types::genMale;

    // The values differ from one another, so two fields swapped on the way out or back would fail
    // a check.
    CContact fullUser = user;
    fullUser.m_UserName = "erin";
    fullUser.m_DisplayName = "Erin E.";
    fullUser.m_FirstName = "Erin";
    fullUser.m_MiddleName = "Eve";
    fullUser.m_LastName = "Evans";
    fullUser.m_Sex = Types::genFemale;
    fullUser.m_Language = static_cast<CVoipCommonTypes::ELanguage>(0x6e6c);
    fullUser.m_Country = static_cast<CVoipCommonTypes::ECountry>(528);
    fullUser.m_Province = "Noord-Holland";
    fullUser.m_City = "Amsterdam";
    fullUser.m_Address = "Damrak 1";
    fullUser.m_Birthday = {1971, 11, 30};
    fullUser.m_Email = "erin@example.org";
    fullUser.m_Url = "https://example.org/erin";
    fullUser.m_Company = "Evans BV";
    fullUser.m_InNumber = "+3185000111";
    fullUser.m_Numbers = {"+31201111111", "+31202222222", "+31611111111", "+3188000111", "+31203333333"};
    fullUser.m_NumberTypes = {Types::pntHome, Types::pntOffice, Types::pntMobile, Types::pntVoip, Types::pntFax};
    fullUser.m_ForwardNumbers = {"+31614444444", "+31615555555", ""};
    fullUser.m_ForwardEnabled = {true, false, false};

    // Mum, as the add-contact dialog makes her: a first name and a mobile number.
    CContact mum;
    mum.m_ContactType = Types::ctPhoneNumber;
    mum.m_UserName = "Mum";
    mum.m_DisplayName = "Mum";
    mum.m_FirstName = "Mum";
    mum.m_Numbers = {"+31612345678", "", "", "", ""};
    // Types are given for the empty slots too, but a card has no line for an empty number, so they
    // are not compared below.
    mum.m_NumberTypes = {Types::pntMobile, Types::pntHome, Types::pntOffice, Types::pntFax, Types::pntVoip};

    CContact office = mum;
    office.m_UserName = "Office";
    office.m_DisplayName = "Office";
    office.m_FirstName = "Office";
    office.m_Company = "Office Ltd";
    office.m_City = "Berlin";
    office.m_Country = static_cast<CVoipCommonTypes::ECountry>(276);
    office.m_Birthday = {2001, 2, 3};
    office.m_Numbers = {"+4930111", "+4930222", "+4930333", "", ""};
    office.m_NumberTypes = {Types::pntOffice, Types::pntFax, Types::pntHome, Types::pntFax, Types::pntVoip};

    // The kinds covered are a user with few fields, a user with many, a telephone contact with one
    // number and one with three.
    for (const CContact& contact : {user, fullUser, mum, office}) {
        SCOPED_TRACE(contact.m_UserName);
        std::string card;
        CContactFileCodec().ExportContactVCard(card, contact);
        if (contact.m_Birthday == decltype(contact.m_Birthday){1900, 1, 1}) {
            EXPECT_NE(card.find("BDAY:19000101\r\n"), std::string::npos) << card;
        }
        // Read without UnfoldCardLines, so values added to this table must keep the card's lines
        // within 75 octets.
        const CContact back = ReadCard(Lines(card));
        EXPECT_EQ(back.m_ContactType, contact.m_ContactType);
        EXPECT_EQ(back.m_UserName, contact.m_UserName);
        EXPECT_EQ(back.m_DisplayName, contact.m_DisplayName);
        // A card without a first name carries the display name in its place.
        EXPECT_EQ(back.m_FirstName, contact.m_FirstName.empty() ? contact.m_DisplayName : contact.m_FirstName);
        EXPECT_EQ(back.m_MiddleName, contact.m_MiddleName);
        EXPECT_EQ(back.m_LastName, contact.m_LastName);
        EXPECT_EQ(back.m_Sex, contact.m_Sex);
        EXPECT_EQ(back.m_Language, contact.m_Language);
        EXPECT_EQ(back.m_Country, contact.m_Country);
        EXPECT_EQ(back.m_Province, contact.m_Province);
        EXPECT_EQ(back.m_City, contact.m_City);
        EXPECT_EQ(back.m_Address, contact.m_Address);
        EXPECT_EQ(back.m_Birthday, contact.m_Birthday);
        EXPECT_EQ(back.m_Email, contact.m_Email);
        EXPECT_EQ(back.m_Url, contact.m_Url);
        EXPECT_EQ(back.m_Company, contact.m_Company);
        EXPECT_EQ(back.m_InNumber, contact.m_InNumber);
        for (size_t slot = 0; slot < contact.m_Numbers.size(); ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(back.m_Numbers[slot], contact.m_Numbers[slot]);
            // The type of an empty slot is lost in the card, so it is compared just where a number
            // was written.
            if (!contact.m_Numbers[slot].empty()) {
                EXPECT_EQ(back.m_NumberTypes[slot], contact.m_NumberTypes[slot]);
            }
        }
        EXPECT_EQ(back.m_ForwardNumbers, contact.m_ForwardNumbers);
        EXPECT_EQ(back.m_ForwardEnabled, contact.m_ForwardEnabled);
    }
}

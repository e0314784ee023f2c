// Windows-1252 and UTF-16 text turned into UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Utf16.h"
#include "platform/text/Windows1252.h"

namespace {

TEST(Windows1252ToUtf8, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Fran\xE7"
         "ais",
         "Français"},
        {"\x80 \x9F \xA0\xFF", "€ Ÿ \xC2\xA0ÿ"},
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::text::Windows1252ToUtf8(in), out) << in;
}

TEST(Utf16ToUtf8, PairsAndLoneSurrogates) {
    using platform::text::Utf16ToUtf8;
    EXPECT_EQ(Utf16ToUtf8({'G', 0xF6, 0x00DF, 0x20AC}), "Gö\xC3\x9F€");
    EXPECT_EQ(Utf16ToUtf8({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8({0xD83D, 'x', 0xDE00}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8({}), "");
}

TEST(Utf8ToUtf16, PairsAndBadBytes) {
    using platform::text::Utf8ToUtf16;
    EXPECT_EQ(Utf8ToUtf16("Gö\xC3\x9F€"), (std::u16string{u'G', 0xF6, 0xDF, 0x20AC}));
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // A bad byte, a cut character and an encoded surrogate each become U+FFFD per byte.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b\xE2\x82"),
              (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

}  // namespace

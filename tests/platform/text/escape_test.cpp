// Outside text shown on a terminal: what stays, what is escaped.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Escape.h"

namespace {

using platform::text::EscapeForDisplay;

struct Case {
    std::string in;
    std::string out;
};

class EscapeCases : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeCases, ForDisplay) { EXPECT_EQ(EscapeForDisplay(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Texts, EscapeCases,
                         ::testing::Values(Case{"", ""},
                                           Case{"v=spf1 include:example.org ~all", "v=spf1 include:example.org ~all"},
                                           Case{"Grüße, 日本, 😀", "Grüße, 日本, 😀"},
                                           // A server's answer that would retitle and clear the terminal.
                                           Case{"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
                                           Case{"a\r\nb\tc", "a\\r\\nb\\tc"}, Case{"back\\slash", "back\\\\slash"},
                                           Case{std::string("nul\0end", 7), "nul\\x00end"}, Case{"del\x7f", "del\\x7F"},
                                           // The C1 control CSI written as UTF-8, and as a lone byte.
                                           Case{"\xc2\x9b"
                                                "31m",
                                                "\\xC2\\x9B31m"},
                                           Case{"\x9b"
                                                "31m",
                                                "\\x9B31m"},
                                           // Not UTF-8: truncated, overlong, surrogate.
                                           Case{"\xe6\x97", "\\xE6\\x97"}, Case{"\xc0\xaf", "\\xC0\\xAF"},
                                           Case{"\xed\xa0\x80", "\\xED\\xA0\\x80"},
                                           // A right-to-left override would show "exe.txt" as "txt.exe".
                                           Case{"a\xe2\x80\xae"
                                                "b",
                                                "a\\xE2\\x80\\xAEb"}));

TEST(EscapeForDisplay, EveryEscapedTextIsOnePrintableLine) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    for (const char ch : EscapeForDisplay(all)) {
        const auto c = static_cast<unsigned char>(ch);
        EXPECT_TRUE(c >= 0x20 && c != 0x7F && c < 0x80) << int(c);
    }
}

}  // namespace

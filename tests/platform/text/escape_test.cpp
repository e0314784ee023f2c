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

class Escape : public ::testing::TestWithParam<Case> {};

TEST_P(Escape, ForDisplay) { EXPECT_EQ(EscapeForDisplay(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Escape,
    ::testing::Values(
        Case{"", ""}, Case{"v=spf1 include:example.org ~all", "v=spf1 include:example.org ~all"},
        Case{"Grüße, 日本, 😀", "Grüße, 日本, 😀"},
        // A server's answer that would retitle and clear the terminal.
        Case{"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        Case{"a\r\nb\tc", "a\\r\\nb\\tc"}, Case{"back\\slash", "back\\\\slash"},
        Case{std::string("nul\0end", 7), "nul\\x00end"}, Case{"del\x7f", "del\\x7f"},
        // The C1 control CSI written as UTF-8, and as a lone byte.
        Case{"\xc2\x9b" "31m", "\\u{009B}31m"}, Case{"\x9b" "31m", "\\x9b31m"},
        // Not UTF-8: truncated, overlong, surrogate.
        Case{"\xe6\x97", "\\xe6\\x97"}, Case{"\xc0\xaf", "\\xc0\\xaf"}, Case{"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        // A right-to-left override would show "exe.txt" as "txt.exe".
        Case{"a\xe2\x80\xae" "b", "a\\u{202E}b"}));

TEST(Escape, EveryEscapedTextIsOnePrintableLine) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    for (const char ch : EscapeForDisplay(all)) {
        const auto c = static_cast<unsigned char>(ch);
        EXPECT_TRUE(c >= 0x20 && c != 0x7F && c < 0x80) << int(c);
    }
}

}  // namespace

#include "platform/text/Ipv4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Case.h"

namespace {

using platform::text::FormatIpv4Network;
using platform::text::ParseIpv4;

TEST(Ipv4, ParsesByTheClassicRules) {
    struct Row {
        std::string text;
        std::optional<uint32_t> hostOrder;
    };
    const std::vector<Row> rows = {
        {"10.1.2.3", 0x0A010203u},        {"0x0A.1.2.3", 0x0A010203u},
        {"0X0a.1.2.3", 0x0A010203u},      {"012.1.2.3", 0x0A010203u},
        {"10.1.2", 0x0A010002u},                                          // the last part fills the low 16 bits
        {"10.65536", 0x0A010000u},                                        // ... the low 24 bits
        {"167838211", 0x0A010203u},                                       // one part: the whole address
        {"255.255.255.255", 0xFFFFFFFFu}, {"1.2.3.4 ", 0x01020304u},      // white space ends the text
        {"1.2.3.4\tjunk", 0x01020304u},   {"10.16777216", std::nullopt},  // the last part too big for its bytes
        {"1.2.3.256", std::nullopt},      {"1.2.3.4.5", std::nullopt},
        {"1.2.3.4x", std::nullopt},       {"", std::nullopt},
        {"x.1.2.3", std::nullopt},        {"08.1.2.3", std::nullopt},  // no octal digit 8
        {"256.1.2.3", std::nullopt},                                   // an earlier part must fit in its byte
        {"1.256.2.3", std::nullopt},      {std::string("1.2.3.4\0.5", 10), 0x01020304u},
    };
    for (const Row& row : rows) {
        uint32_t value = 0xDEADBEEFu;
        EXPECT_EQ(ParseIpv4(row.text, value), row.hostOrder.has_value()) << row.text;
        EXPECT_EQ(value, row.hostOrder.value_or(0xDEADBEEFu)) << row.text;
    }
}

TEST(Ipv4, FormatsFromTheLowestByte) {
    EXPECT_EQ(FormatIpv4Network(0x04030201u), "1.2.3.4");
    EXPECT_EQ(FormatIpv4Network(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(FormatIpv4Network(0), "0.0.0.0");
}

TEST(Case, UpperCase) {
    EXPECT_EQ(platform::text::UpperCase("abc-Xy 1"), "ABC-XY 1");
    EXPECT_EQ(platform::text::UpperCase("\xC3\xA4pfel \xCF\x83"), "\xC3\x84PFEL \xCE\xA3");  // äpfel σ
    EXPECT_EQ(platform::text::UpperCase("a\xFF"
                                        "b"),
              "A\xFF"
              "B");  // a stray byte stays
}

}  // namespace

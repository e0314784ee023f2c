#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Escape.h"
#include "platform/text/Format.h"

namespace {

using platform::text::AppendFormat;
using platform::text::Format;

TEST(Format, ShortAndLongTexts) {
    EXPECT_EQ(Format("%d-%s", 42, "x"), "42-x");
    EXPECT_EQ(Format("%s", ""), "");
    // Lengths around and far beyond any buffer on the stack.
    for (size_t n : {size_t(254), size_t(255), size_t(256), size_t(257), size_t(1000), size_t(70000)}) {
        const std::string piece(n, 'q');
        const std::string text = Format("<%s>%zu", piece.c_str(), n);
        EXPECT_EQ(text, "<" + piece + ">" + std::to_string(n)) << n;
    }
}

TEST(Format, AppendsAfterWhatIsThere) {
    std::string out = "head:";
    AppendFormat(out, "%05.1f|%x", 3.14159, 255u);
    EXPECT_EQ(out, "head:003.1|ff");
    const std::string big(5000, 'z');
    AppendFormat(out, "%s", big.c_str());
    EXPECT_EQ(out, "head:003.1|ff" + big);
}

TEST(Escape, ShowsOutsideTextOnOneLine) {
    struct Row {
        std::string in;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"plain text", "plain text"},
        {"\xC3\x84pfel \xE2\x82\xAC", "\xC3\x84pfel \xE2\x82\xAC"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1B[2J", "\\x1B[2J"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},
        {"stray \xFF\xC3", "stray \\xFF\\xC3"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::text::EscapeForDisplay(r.in), r.out) << r.out;
}

}  // namespace

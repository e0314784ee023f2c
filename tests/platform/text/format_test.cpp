#include <gtest/gtest.h>

#include <string>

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

}  // namespace

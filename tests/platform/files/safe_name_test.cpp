// File names made from outside names stay one plain name in their folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/SafeName.h"

namespace {

TEST(SafeFileName, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"bob", "bob"},
        {"Bob Builder.2", "Bob Builder.2"},
        {"ünïcode", "ünïcode"},
        {"", "%"},
        {".", "%2E"},
        {"..", "%2E."},
        {".hidden", "%2Ehidden"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
        {"a\\b", "a%5Cb"},
        {"100%", "100%25"},
        {std::string("a\0b", 3), "a%00b"},
        {"tab\there", "tab%09here"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(platform::files::SafeFileName(name), expected) << name;
    // Different names never meet in one file.
    EXPECT_NE(platform::files::SafeFileName("a/b"), platform::files::SafeFileName("a%2Fb"));
}

TEST(IsPlainFileName, Cases) {
    const std::pair<std::string, bool> cases[] = {
        {"bob", true},     {"my picture.png", true},
        {".hidden", true}, {"", false},
        {".", false},      {"..", false},
        {"../bob", false}, {"pictures/bob", false},
        {"/bob", false},   {std::string("a\0b", 3), false},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(platform::files::IsPlainFileName(name), plain) << name;
}

}  // namespace

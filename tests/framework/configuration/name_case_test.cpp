// Names without regard to case mean the same in every layer a key passes:
// the configuration's lower-cased names, the registry's folded names and the
// core's configuration window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/configuration/KeyPath.h"
#include "framework/core/storage/ConfigurationAccess.h"
#include "platform/registry/Tree.h"

namespace {

struct Pair {
    const char* a;
    const char* b;
    bool equal;
};

const std::vector<Pair> kPairs = {
    {"Software\\Talmo", "software\\TALMO", true},
    {"\xC3\x84nderung", "\xC3\xA4NDERUNG", true},  // Änderung
    {"\xC3\x84", "A", false},
    {"\xCF\x82", "\xCE\xA3", true},  // ς / Σ
    {"\xE2\x84\xAA"
     "ey",
     "KEY", true},  // Kelvin sign
    {"\xC4\xB1"
     "d",
     "ID", true},                        // dotless ı
    {"\xC3\x9F", "\xE1\xBA\x9E", true},  // ß / ẞ
    {"\xC3\x9F", "SS", false},
    {"a_b", "A_B", true},
    {"a\xFF", "A\xFF", true},
    {"a\xFF", "a\xC3\xBF", false},
};

TEST(NameCase, EveryLayerAgrees) {
    using platform::registry::detail::FoldName;
    using Tav::Ng::Configuration::LowerCase;
    for (const Pair& p : kPairs) {
        EXPECT_EQ(LowerCase(p.a) == LowerCase(p.b), p.equal) << p.a << " / " << p.b;
        EXPECT_EQ(FoldName(p.a) == FoldName(p.b), p.equal) << p.a << " / " << p.b;
        EXPECT_EQ(Tav::Ng::Storage::EqualsNoCase(p.a, p.b), p.equal) << p.a << " / " << p.b;
        // A name the configuration lower-cased is the same registry name.
        EXPECT_EQ(FoldName(LowerCase(p.a)), FoldName(p.a)) << p.a;
    }
}

TEST(NameCase, RegistryOrderOfAsciiNamesIsUnchanged) {
    // Sibling names are stored in the order of their upper-case folds:
    // "_" (0x5F) after the letters.
    using platform::registry::detail::FoldName;
    EXPECT_LT(FoldName("ab"), FoldName("a_"));
    EXPECT_EQ(FoldName("Key\xC3\xA4"), "KEY\xC3\x84");
}

}  // namespace

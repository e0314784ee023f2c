// Name folding and the file form of the key tree.
#include <gtest/gtest.h>

#include <random>

#include "platform/registry/Tree.h"

namespace {

namespace reg = platform::registry;
using reg::detail::Decode;
using reg::detail::Encode;
using reg::detail::FoldName;
using reg::detail::Node;

// Each row compares the folds of two names with each other, never with a fixed spelling, so the
// table pins down which names count as the same key and leaves the folded form itself open.
TEST(FoldName, UpperCasesCharactersAsTheWindowsRegistryCompares) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // Folding works character by character and keeps their number: ß does not become SS. A lone C3
    // byte must also stay distinct from C3 83, the valid UTF-8 for U+00C3, or a damaged name could
    // match a real key.
    const std::vector<Case> cases = {
        {"Software", "SOFTWARE", true},
        {"Accounts_1", "aCCOUNTS_1", true},
        {"äöü éè", "ÄÖÜ ÉÈ", true},
        {"αβγ", "ΑΒΓ", true},
        {"москва", "МОСКВА", true},
        {"Straße", "STRASSE", false},
        {"a", "b", false},
        {"[", "{", false},                       // no folding outside letters
        {"\xC3", "\xC3\x83", false},             // a broken character is no character
        {"\xC3\x83", "\xC3\xA3", true},          // Ã and ã
        {"\xC0\x81", "A", false},                // an overlong form is no character
        {"\xED\xA0\x80", "\xED\xA0\x80", true},  // a surrogate still equals itself
        {"\xFF", "\xFF\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same);
    }
}

Node SampleTree() {
    Node root;
    Node& software = root.AddChild("Software", FoldName("Software"));
    Node& talmo = software.AddChild("Talmo", FoldName("Talmo"));
    // The explicit length keeps the trailing zero byte; built from the literal alone, the string
    // would end at "alice".
    talmo.SetValue("Username", FoldName("Username"), {reg::ValueType::String, std::string("alice\0", 6)});
    // A value with an empty name, holding a zero byte and both line-end characters, shows that
    // data is stored by length and passes through unchanged.
    talmo.SetValue("", "", {reg::ValueType::Binary, std::string("\0\1\2\n\r", 5)});
    // Low byte first: C4 13 00 00 is 0x13C4, or 5060.
    talmo.SetValue("Port", FoldName("Port"), {reg::ValueType::Dword, std::string("\xC4\x13\0\0", 4)});
    Node& deeper = talmo.AddChild("Accounts", FoldName("Accounts"));
    deeper.AddChild("ünïcödé", FoldName("ünïcödé"));
    root.SetValue("top", "TOP", {reg::ValueType::Qword, std::string(8, '\x7F')});
    // Added after the last use of talmo, so nothing here depends on that reference surviving a new
    // sibling.
    software.AddChild("Classes", FoldName("Classes"));
    return root;
}

// Compares by position, so the same children in another order make a different tree. The size
// checks come first because the loops index b with a's bounds.
bool SameTree(const Node& a, const Node& b) {
    if (a.name != b.name || a.folded != b.folded || a.values.size() != b.values.size() ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i].name != b.values[i].name || !(a.values[i].value == b.values[i].value)) return false;
    }
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(a.children[i], b.children[i])) return false;
    }
    return true;
}

// A file around a hand-made body.
std::string WithHeader(const std::string& body) {
    // Encoding an empty node supplies a valid header. Its body is cut off, then the checksum at
    // offset 12 and the length at offset 24 are rewritten, low byte first, to match the new body.
    // Without both, Decode could refuse the file before it parsed the body under test.
    std::string file = Encode(Node{}, 1);
    file.resize(reg::detail::kHeaderSize);
    const uint32_t crc = reg::detail::Crc32(body);
    for (int i = 0; i < 4; ++i) file[12 + i] = static_cast<char>(crc >> (8 * i));
    const uint64_t length = body.size();
    for (int i = 0; i < 8; ++i) file[24 + i] = static_cast<char>(length >> (8 * i));
    return file + body;
}

// Builds the counts and name lengths of hand-made bodies, low byte first: U32(3) gives 03 00 00
// 00.
std::string U32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

TEST(HiveFormat, RoundTripsATree) {
    const Node tree = SampleTree();
    // All eight bytes of the stamp differ, so a swapped or dropped byte shows.
    const std::string file = Encode(tree, 0x1122334455667788ull);
    EXPECT_EQ(file.substr(0, 8), "TALMOREG");
    Node back;
    uint64_t stamp = 0;
    ASSERT_TRUE(Decode(file, back, stamp));
    EXPECT_EQ(stamp, 0x1122334455667788ull);
    EXPECT_TRUE(SameTree(tree, back));
    // Encoding the decoded tree again must give identical bytes, which also covers whatever
    // SameTree does not compare.
    EXPECT_EQ(Encode(back, stamp), file);
    EXPECT_EQ(reg::detail::Crc32("123456789"), 0xCBF43926u);  // the standard check value
}

TEST(HiveFormat, RefusesEveryShortenedFile) {
    const std::string file = Encode(SampleTree(), 7);
    Node back;
    uint64_t stamp = 0;
    // Starts at the empty file and stops one byte short of the whole one, so cuts inside the
    // header are tried as well.
    for (size_t length = 0; length < file.size(); ++length) {
        ASSERT_FALSE(Decode(file.substr(0, length), back, stamp)) << length;
    }
}

TEST(HiveFormat, SurvivesRandomDamageBehindAValidChecksum) {
    // Damage that the checksum does not catch must still be refused or
    // read as some tree, never read out of bounds (the sanitizer builds
    // watch that).
    const std::string body = Encode(SampleTree(), 7).substr(reg::detail::kHeaderSize);
    // The fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 random(12345);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string mutated = body;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % mutated.size();
            switch (random() % 3) {
                case 0:
                    mutated[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Removes one to eight bytes; erase stops at the end of the string if fewer
                    // remain.
                    mutated.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Four extra bytes shift all that follows, so later data gets read as lengths
                    // and counts.
                    mutated.insert(at, U32(static_cast<uint32_t>(random())));
                    break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (mutated.empty()) mutated = "x";
        }
        Node back;
        uint64_t stamp = 0;
        // Either answer is allowed, but a tree that was accepted must survive being written and
        // read again.
        if (Decode(WithHeader(mutated), back, stamp)) {
            ++decoded;
            Node again;
            ASSERT_TRUE(Decode(Encode(back, 1), again, stamp));
            EXPECT_TRUE(SameTree(back, again));
        }
    }
    // At least one damaged body has to be refused; a reader that accepted everything would fail
    // here.
    EXPECT_LT(decoded, 20000);
}

TEST(HiveFormat, RefusesHostileCountsAndDepths) {
    Node back;
    uint64_t stamp = 0;
    // A root that claims four billion values.
    EXPECT_FALSE(Decode(WithHeader(U32(0) + U32(0xFFFFFFFF)), back, stamp));
    // A name longer than the file.
    EXPECT_FALSE(Decode(WithHeader(U32(0xFFFFFFF0)), back, stamp));
    // Keys nested far deeper than allowed: refused without deep recursion.
    std::string deep;
    // A key is laid out as name length, name, value count, values, child count, children. The root
    // has an empty name, each later level is named "k", and every level announces one child.
    for (int level = 0; level < 100000; ++level) deep += U32(level == 0 ? 0 : 1) + (level ? "k" : "") + U32(0) + U32(1);
    EXPECT_FALSE(Decode(WithHeader(deep), back, stamp));
    // A key name with a backslash in it.
    const std::string slashed = U32(0) + U32(0) + U32(1) + U32(3) + "a\\b" + U32(0) + U32(0);
    EXPECT_FALSE(Decode(WithHeader(slashed), back, stamp));
    // The same layout with an ordinary name is accepted, which shows that the backslash alone
    // caused the refusal above.
    const std::string plain = U32(0) + U32(0) + U32(1) + U32(3) + "abc" + U32(0) + U32(0);
    EXPECT_TRUE(Decode(WithHeader(plain), back, stamp));
}

TEST(HiveFormat, ReadsKeysWrittenOutOfOrder) {
    // Another C library may fold names differently: the reader sorts again.
    const std::string body = U32(0) + U32(0) + U32(2) + U32(1) + "b" + U32(0) + U32(0) + U32(1) + "a" + U32(0) + U32(0);
    Node back;
    uint64_t stamp = 0;
    ASSERT_TRUE(Decode(WithHeader(body), back, stamp));
    ASSERT_EQ(back.children.size(), 2u);
    EXPECT_EQ(back.children[0].name, "a");
    // The lookup takes the folded name, so "B" finds the key stored as "b".
    EXPECT_NE(back.FindChild("B"), nullptr);
}

}  // namespace

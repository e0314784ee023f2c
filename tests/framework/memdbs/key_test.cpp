/*
 * Checks how key classes cut a key into small digits, one per level, so that walking the digits
 * from level 0 gives the same order as Compare. The helpers collect the digits of a search key or
 * of a stored key into a vector, and the tests compare these vectors with each other, with Compare
 * and with digits computed straight from the bits. Each key object must have its levels built by
 * Setup or SetLevels before its level count or digits are read. The first tests pin exact masks,
 * shifts and digits for chosen values, and the typed test at the end checks the same rules on
 * generated keys against a separate model of the order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbsKey.h"
#include "tests/framework/memdbs/KeyModel.h"

namespace {

// Reads a key class's level tables.
template <class K>
struct Probe : K {
    using K::m_mask;
    using K::m_part;
    using K::m_shift;
};

// All digits of a key, level by level, as a table walk takes them.
template <class K>
std::vector<uint32_t> Digits(K& key, typename K::ArgType value) {
    // The scan is reset before each walk, and levels are then asked for in ascending order from 0,
    // so one key object can serve several values in turn.
    key.ResetDigitScan();
    std::vector<uint32_t> digits;
    for (int32_t level = 0; level < key.GetLevelCount(); ++level) digits.push_back(key.GetDigit(value, level));
    return digits;
}

// Same walk for a key in its stored form, read through GetStoredDigit, so the result can be
// compared element by element with that of Digits.
template <class K>
std::vector<uint32_t> StoredDigits(K& key, const typename K::StoreType& stored) {
    key.ResetDigitScan();
    std::vector<uint32_t> digits;
    for (int32_t level = 0; level < key.GetLevelCount(); ++level) digits.push_back(key.GetStoredDigit(stored, level));
    return digits;
}

// Vector comparison lets the first differing element decide. Vectors taken from one key object
// have equal length, so the outcome is the digit at the first level where the two keys part.
int Lexicographic(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The digits a table cuts straight from the bits are those of the level
// tables, for every key class that offers them.
template <class K>
void ExpectPlainDigitsMatch(const std::vector<typename K::KeyType>& values) {
    K key;
    key.Setup();
    for (const auto& value : values) {
        const std::vector<uint32_t> tables = Digits(key, value);
        std::vector<uint32_t> plain;
        // PlainDigit is called on the class and not on the object, so it cannot read the level
        // tables that Setup filled; agreement with Digits ties the two ways of cutting together.
        for (int32_t level = 0; level < key.GetLevelCount(); ++level) plain.push_back(K::PlainDigit(value, level));
        EXPECT_EQ(plain, tables);
        std::vector<uint32_t> stored;
        for (int32_t level = 0; level < key.GetLevelCount(); ++level)
            stored.push_back(K::PlainStoredDigit(value, level));
        EXPECT_EQ(stored, tables);
        EXPECT_TRUE(K::PlainEqual(value, value));
    }
    // Where two keys part, found from their bits, is where their digits part.
    if constexpr (requires { K::PlainFirstDifference(values[0], values[0], 0, 0); }) {
        // The range from..to is half open. Each start is tried with an empty range, one of at most
        // three levels and one up to the last level; with 16 levels and from = 15, the short range
        // is clipped to 16.
        const int32_t levels = key.GetLevelCount();
        for (const auto& a : values) {
            for (const auto& b : values) {
                for (int32_t from = 0; from <= levels; ++from) {
                    for (const int32_t to : {from, std::min(from + 3, levels), levels}) {
                        int32_t expected = -1;
                        // Plain search for the first differing level, leaving -1 when the range
                        // holds none. For the unsigned keys 0 and 1 only level 15 differs, so 0 to
                        // 3 gives -1 and 13 to 16 gives 15.
                        for (int32_t level = from; level < to && expected < 0; ++level) {
                            if (K::PlainDigit(a, level) != K::PlainDigit(b, level)) expected = level;
                        }
                        EXPECT_EQ(K::PlainFirstDifference(a, b, from, to), expected) << from << " to " << to;
                    }
                }
            }
        }
    }
}

TEST(KeyLevels, PlainDigitsAreTheTableDigits) {
    ExpectPlainDigitsMatch<CMemDbsUInt>({0u, 1u, 0x80000000u, 0xDEADBEEFu, UINT_MAX});
    ExpectPlainDigitsMatch<CMemDbsInt>({0, -1, 1, INT_MIN, INT_MAX, -123456});
    ExpectPlainDigitsMatch<CMemDbsInt64>({0, -1, INT64_MIN, INT64_MAX, 0x123456789ABCDEFll});
    ExpectPlainDigitsMatch<CMemDbsUInt64>({0u, UINT64_MAX, 0xFEDCBA9876543210ull});
    ExpectPlainDigitsMatch<CMemDbsDWORD>({0ul, 1ul, ~0ul, 0x8000000000000001ul});
    int here = 0;
    ExpectPlainDigitsMatch<CMemDbsPtr>({nullptr, &here, reinterpret_cast<void*>(~uintptr_t{0})});
    // The texts are shorter than, equal to and longer than the four characters that have digits,
    // and the last one holds bytes above 0x7F, which would go wrong if a char were widened with
    // its sign.
    ExpectPlainDigitsMatch<CMemDbsString<4, 0>>({"", "a", "Ab", "ABCD", "abcdef", "\xff\x80Zz"});
    ExpectPlainDigitsMatch<CMemDbsString<4, 1>>({"", "a", "Ab", "ABCD", "abcdef", "\xff\x80Zz"});
    using Folded = CMemDbsString<4, 0>;
    using Exact = CMemDbsString<4, 1>;
    EXPECT_TRUE(Folded::PlainEqual("ABC", "abc"));
    EXPECT_FALSE(Exact::PlainEqual("ABC", "abc"));
    // These texts part only at the fifth character, past the last digit. Their digits are equal,
    // so PlainEqual has to look at the whole text.
    EXPECT_FALSE(Folded::PlainEqual("abcdX", "abcdY"));
}

TEST(KeyLevels, CommonTableOfTwoBitDigits) {
    Probe<CMemDbsUInt> key;
    key.Setup();
    ASSERT_EQ(key.GetLevelCount(), 16);
    // Level i takes the two bits at shift 30 - 2i, highest first: level 1 has shift 28 and mask 3
    // << 28 = 0x30000000. Starting at the top is what makes digit order agree with numeric order.
    EXPECT_EQ(key.m_mask[0], 0xC0000000u);
    EXPECT_EQ(key.m_mask[1], 0x30000000u);
    EXPECT_EQ(key.m_mask[15], 0x00000003u);
    EXPECT_EQ(key.m_shift[0], 30u);
    EXPECT_EQ(key.m_shift[1], 28u);
    EXPECT_EQ(key.m_shift[15], 0u);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(key.GetFanout(i), 4u);

    Probe<CMemDbsString<2, 0>> text;
    text.Setup();
    ASSERT_EQ(text.GetLevelCount(), 8);
    // For text the masks apply within one character, so the same four repeat and m_part tells
    // which character a level reads: levels 0 to 3 read character 0, level 4 starts character 1.
    const std::vector<uint32_t> masks(text.m_mask.begin(), text.m_mask.begin() + 4);
    EXPECT_EQ(masks, (std::vector<uint32_t>{0xC0, 0x30, 0x0C, 0x03}));
    EXPECT_EQ(text.m_part[3], 0);
    EXPECT_EQ(text.m_part[4], 1);
}

TEST(KeyLevels, TableWithDigitsOfOtherWidths) {
    // One 8-bit part cut into digits of 2, 4 and 2 bits.
    Probe<CMemDbsUInt> key;
    const int32_t table[] = {3, 0, 8, 2, 4, 2};
    // The result equals the number of entries in the table, all six of them.
    EXPECT_EQ(key.SetLevels(table), 6);
    ASSERT_EQ(key.GetLevelCount(), 3);
    // The shift is what remains of the 8 bits after each digit: 8 - 2 = 6, 6 - 4 = 2, 2 - 2 = 0.
    // The fanout is 2 to the power of the digit's width, so the 4-bit digit has 16 branches.
    EXPECT_EQ(key.m_mask, (std::vector<uint32_t>{0xC0, 0x3C, 0x03}));
    EXPECT_EQ(key.m_shift, (std::vector<uint32_t>{6, 2, 0}));
    EXPECT_EQ(key.GetFanout(0), 4u);
    EXPECT_EQ(key.GetFanout(1), 16u);
    EXPECT_EQ(key.GetFanout(2), 4u);
}

TEST(KeyLevels, WideKeysUseEveryBit) {
    // Pointers and unsigned long are 64 bits here: 32 levels, high word first.
    CMemDbsPtr ptr;
    ptr.Setup();
    EXPECT_EQ(ptr.GetLevelCount(), 32);
    CMemDbsDWORD dword;
    dword.Setup();
    EXPECT_EQ(dword.GetLevelCount(), 32);
    // Only bit 62 is set, the lower bit of the topmost pair, so the first digit is 1.
    const std::vector<uint32_t> high = Digits(dword, 0x4000000000000000ul);
    EXPECT_EQ(high[0], 1u);
    const std::vector<uint32_t> low = Digits(dword, 1ul);
    EXPECT_EQ(low[31], 1u);
    // The two values differ only in bit 32; a key cut from the low word alone would give them the
    // same digits.
    EXPECT_NE(Digits(dword, 0x100000000ul), Digits(dword, 0ul));
    EXPECT_GT(dword.Compare(0x100000000ul, 0xFFFFFFFFul), 0);

    // Addresses made from plain numbers; they are compared as bits and must not be dereferenced.
    void* const above = reinterpret_cast<void*>(uintptr_t{0x7F0000000000});
    void* const below = reinterpret_cast<void*>(uintptr_t{0x00000000FFFFFFFF});
    EXPECT_GT(Lexicographic(Digits(ptr, above), Digits(ptr, below)), 0);
    EXPECT_GT(ptr.Compare(above, below), 0);

    CMemDbsCombi<CMemDbsPtr, CMemDbsUInt> pair;
    pair.Setup();
    EXPECT_EQ(pair.GetLevelCount(), 48);  // the pointer's 32 digits, then the number's 16
    const std::vector<uint32_t> digits = Digits(pair, {reinterpret_cast<void*>(uintptr_t{3}), 0xC0000000u});
    EXPECT_EQ(digits[31], 3u);
    EXPECT_EQ(digits[32], 3u);
    EXPECT_EQ(digits[47], 0u);
}

TEST(KeyOrder, SignedNumbers) {
    CMemDbsInt key;
    key.Setup();
    EXPECT_LT(Lexicographic(Digits(key, -1), Digits(key, 0)), 0);
    EXPECT_LT(key.Compare(-1, 0), 0);
    EXPECT_GT(Lexicographic(Digits(key, INT_MAX), Digits(key, INT_MAX - 1)), 0);
    // The smallest number gives all-zero digits and the largest all threes, so the value is in
    // effect offset by 2^31 before it is cut. -1 becomes 0x7FFFFFFF with first digit 1, and 0
    // becomes 0x80000000 with first digit 2; without the offset, negative numbers would sort after
    // positive ones.
    EXPECT_EQ(Digits(key, INT_MIN), std::vector<uint32_t>(16, 0));
    EXPECT_EQ(Digits(key, INT_MAX), std::vector<uint32_t>(16, 3));

    CMemDbsInt64 wide;
    wide.Setup();
    EXPECT_EQ(Digits(wide, INT64_MIN), std::vector<uint32_t>(32, 0));
    EXPECT_LT(Lexicographic(Digits(wide, -1), Digits(wide, 0)), 0);
    EXPECT_LT(wide.Compare(INT64_MIN, INT64_MAX), 0);
}

TEST(KeyOrder, SixtyFourBitNumbers) {
    CMemDbsUInt64 key;
    key.Setup();
    EXPECT_GT(Lexicographic(Digits(key, 0x100000000ull), Digits(key, 0xFFFFFFFFull)), 0);
    EXPECT_GT(key.Compare(0x100000000ull, 0xFFFFFFFFull), 0);
}

TEST(KeyOrder, WordArrays) {
    CMemDbsMW<3> key;
    key.Setup();
    EXPECT_EQ(key.GetLevelCount(), 48);
    // Word 0 is the most significant: a 1 there outweighs two full words after it.
    const CMemDbsMWData<3> a{{1, 0, 0}};
    const CMemDbsMWData<3> b{{0, 0xFFFFFFFF, 0xFFFFFFFF}};
    EXPECT_GT(Lexicographic(Digits(key, a), Digits(key, b)), 0);
    EXPECT_GT(key.Compare(a, b), 0);
    EXPECT_EQ(key.Compare(a, a), 0);
}

TEST(KeyOrder, StringsFoldLettersAToZ) {
    CMemDbsString<40, 0> key;
    key.Setup();
    EXPECT_EQ(key.GetLevelCount(), 160);
    EXPECT_EQ(Digits(key, "Hello World"), Digits(key, "hELLO wORLD"));
    EXPECT_EQ(key.Compare("Hello World", "hELLO wORLD"), 0);
    // '_' lies between 'Z' and 'a': folded, it sorts before the letters.
    EXPECT_LT(key.Compare("_", "A"), 0);
    EXPECT_LT(Lexicographic(Digits(key, "_"), Digits(key, "A")), 0);

    // Digits cover the first 40 characters only; Compare sees the whole text.
    const std::string base(40, 'x');
    // Equal digits therefore do not prove equal text keys; a lookup that ends at the last level
    // still needs a full comparison.
    EXPECT_EQ(Digits(key, base + "a"), Digits(key, base + "b"));
    EXPECT_LT(key.Compare(base + "a", base + "b"), 0);
    EXPECT_NE(key.Compare(base, base + "a"), 0);

    CMemDbsString<40, 1> exact;
    exact.Setup();
    EXPECT_NE(Digits(exact, "ABC"), Digits(exact, "abc"));
    EXPECT_LT(exact.Compare("ABC", "abc"), 0);
}

TEST(KeyOrder, CharacterKeysFoldTheLettersOfTheCodePage) {
    CMemDbsSZ<255> key;
    key.Setup();
    // 254 characters of four digits each; the last byte of the 255 is left for the terminator.
    EXPECT_EQ(key.GetLevelCount(), 1016);
    const char* const pairs[][2] = {
        {"\xC3\x84pfel", "\xC3\xA4PFEL"},          // Ä / ä
        {"\xC3\x80\xC3\x9E", "\xC3\xA0\xC3\xBE"},  // À Þ / à þ
        {"\xC5\xA0", "\xC5\xA1"},                  // Š / š
        {"\xC5\x92", "\xC5\x93"},                  // Œ / œ
        {"\xC5\xBD", "\xC5\xBE"},                  // Ž / ž
        {"x\xC5\xB8y", "x\xC3\xBFY"},              // Ÿ / ÿ
    };
    // The texts are UTF-8, and in the last pair both bytes of the letter differ (C5 B8 against C3
    // BF), so changing only the trailing byte would not fold it.
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        const CMemDbsSZStore<255> stored(pair[0]);
        EXPECT_EQ(key.Compare(stored, pair[1]), 0);
        EXPECT_EQ(Digits(key, pair[0]), Digits(key, pair[1]));
        EXPECT_EQ(StoredDigits(key, stored), Digits(key, pair[1]));
    }
    // Different letters stay different, and × (U+00D7) is not a capital.
    const CMemDbsSZStore<255> e("\xC3\x8A");   // Ê
    EXPECT_NE(key.Compare(e, "\xC3\x9A"), 0);  // Ú
    // The trailing bytes 0x97 and 0xB7 lie 0x20 apart, just as those of Ä and ä do (0x84 and
    // 0xA4), so a fold that added 0x20 across the whole range would merge these two signs.
    const CMemDbsSZStore<255> times("\xC3\x97");
    EXPECT_NE(key.Compare(times, "\xC3\xB7"), 0);  // ÷

    // A text sorts before every longer text that begins with it.
    const CMemDbsSZStore<255> abc("abc");
    EXPECT_LT(key.Compare(abc, "abcd"), 0);
    EXPECT_GT(key.Compare(abc, "ab"), 0);
    EXPECT_LT(Lexicographic(Digits(key, "abc"), Digits(key, "abcd")), 0);

    // Longer than the buffer: not a key any record can hold.
    EXPECT_FALSE(key.IsValidKey(std::string(255, 'a').c_str()));
    EXPECT_TRUE(key.IsValidKey(std::string(254, 'a').c_str()));
    EXPECT_FALSE(key.IsValidKey(nullptr));
    char out[255];
    key.StoreKey(out, abc);
    EXPECT_STREQ(out, "abc");
}

TEST(KeyOrder, DuplicateKeysAddSixteenSequenceLevels) {
    CMemDbsDup<CMemDbsUInt> key;
    key.Setup();
    EXPECT_EQ(key.GetLevelCount(), 32);
    EXPECT_EQ(key.GetKeyLevelCount(), 16);
    const std::vector<uint32_t> digits = Digits(key, 0);
    // Until a search sequence is set, its digits are all 3, the highest value, so such a search
    // sorts at the end of the entries with an equal key.
    EXPECT_EQ(std::vector<uint32_t>(digits.begin() + 16, digits.end()), std::vector<uint32_t>(16, 3));
    key.m_dwSearchSequence = 1;
    EXPECT_EQ(key.GetDigit(0, 31), 1u);
    // Stored digits take their sequence from m_dwCompareSequence, search digits from
    // m_dwSearchSequence; setting the wrong one leaves the digit unchanged.
    key.m_dwCompareSequence = 2;
    EXPECT_EQ(key.GetStoredDigit(0, 31), 2u);

    key.m_dwSearchSequence = 1;
    EXPECT_EQ(key.CompareWithSequence(5, 1, 5), 0);
    EXPECT_GT(key.CompareWithSequence(5, 2, 5), 0);
    EXPECT_LT(key.CompareWithSequence(5, 0, 5), 0);
    // The sequence only breaks ties: key 4 stays below key 5 although its sequence 9 is above the
    // searched 1.
    EXPECT_LT(key.CompareWithSequence(4, 9, 5), 0);

    CMemDbsDup<CMemDbsDWORD> wide;
    wide.Setup();
    EXPECT_EQ(wide.GetLevelCount(), 48);
}

// For every key class, the order of the digit sequences equals the order of
// Compare, stored digits equal the digits of the key itself, and a stored key
// handed out reads back the same.
template <class K>
class DigitOrder : public ::testing::Test {};

using OrderedKeys =
    ::testing::Types<CMemDbsUInt, CMemDbsInt, CMemDbsDWORD, CMemDbsUInt64, CMemDbsInt64, CMemDbsPtr, CMemDbsMW<2>,
                     CMemDbsMW<5>, CMemDbsString<20, 0>, CMemDbsString<20, 1>, CMemDbsSZ<255>,
                     CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>, CMemDbsCombi<CMemDbsUInt64, CMemDbsInt64>,
                     CMemDbsCombi<CMemDbsString<80, 0>, CMemDbsCombi<CMemDbsString<80, 0>, CMemDbsInt>>>;
TYPED_TEST_SUITE(DigitOrder, OrderedKeys);

TYPED_TEST(DigitOrder, FollowsCompare) {
    using Traits = keymodel::Traits<TypeParam>;
    TypeParam key;
    key.Setup();
    Rng rng(7);
    for (int i = 0; i < 3000; ++i) {
        // The digit check below needs generated texts that differ to do so within the characters
        // that have digits; a pair parting only later would compare unequal with equal digits.
        const auto a = keymodel::Gen<TypeParam>::Make(rng);
        const auto b = keymodel::Gen<TypeParam>::Make(rng);
        const typename TypeParam::StoreType stored(Traits::Arg(a));
        const int c = key.Compare(stored, Traits::Arg(b));
        // Only signs are compared, since the size of a nonzero result carries no meaning here.
        ASSERT_EQ(keymodel::Sign(c), keymodel::Order<TypeParam>::Cmp(a, b));
        ASSERT_EQ(keymodel::Sign(Lexicographic(StoredDigits(key, stored), Digits(key, Traits::Arg(b)))),
                  keymodel::Sign(c));
        ASSERT_EQ(StoredDigits(key, stored), Digits(key, Traits::Arg(a)));
        typename Traits::Out out;
        key.StoreKey(out.Ref(), stored);
        ASSERT_TRUE(keymodel::Same(out.Get(), a));
    }
}

}  // namespace

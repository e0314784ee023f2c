/*
 * Checks reading and writing of integers in both byte orders, first at bare pointers and appended
 * to strings, then in constant expressions, and last through Reader and Writer. Those two keep an
 * offset into a buffer of fixed size and move it only when a whole item fits. The reading tests
 * share one constant array, so expected values can be read off its bytes. The failure checks look
 * at the offset and the untouched data as well as the returned bool.
 */
#include "platform/bytes/Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform::bytes;

// The rising values make a swapped order visible, and 0xF9 has its top bit set to expose sign
// extension. Being constexpr, the array also serves the static_asserts.
constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF9};

TEST(Bytes, BothOrdersAtAPointer) {
    EXPECT_EQ(GetBe16(kBytes), 0x0102u);
    EXPECT_EQ(GetLe16(kBytes), 0x0201u);
    EXPECT_EQ(GetBe32(kBytes), 0x01020304u);
    EXPECT_EQ(GetLe32(kBytes), 0x04030201u);
    EXPECT_EQ(GetBe64(kBytes), 0x0102030405060708ull);
    EXPECT_EQ(GetLe64(kBytes), 0x0807060504030201ull);
    EXPECT_EQ(GetBe32(kBytes + 5), 0x060708F9u);  // high bytes stay unsigned

    uint8_t out[8] = {};
    PutBe32(out, 0xA1B2C3D4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\xA1\xB2\xC3\xD4");
    PutLe32(out, 0xA1B2C3D4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\xD4\xC3\xB2\xA1");
    PutBe64(out, 0x0102030405060708ull);
    EXPECT_EQ(GetBe64(out), 0x0102030405060708ull);
    PutLe16(out, 0xBEEF);
    EXPECT_EQ(GetLe16(out), 0xBEEF);
    EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);

    std::string s;
    AppendBe<uint16_t>(s, 0x0A0B);
    AppendLe<uint32_t>(s, 0x01020304u);
    AppendLe<uint64_t>(s, 1);
    // The length is explicit because the literal holds zero bytes: 2 + 4 + 8 = 14.
    EXPECT_EQ(s, std::string("\x0A\x0B\x04\x03\x02\x01\x01\0\0\0\0\0\0\0", 14));
}

// The same numbers in constant expressions, where loads and stores go
// byte by byte.
constexpr uint32_t StoredAndLoaded() {
    uint8_t b[8] = {};
    // Leaves 88 77 66 55 44 33 22 11 in the array. The next store replaces the first two bytes
    // with A1 B2, so the load sees A1 B2 66 55.
    StoreLe<uint64_t>(b, 0x1122334455667788ull);
    StoreBe<uint16_t>(b, 0xA1B2);
    return LoadBe<uint32_t>(b);
}
static_assert(LoadBe<uint32_t>(kBytes) == 0x01020304u && LoadLe<uint16_t>(kBytes + 1) == 0x0302u);
static_assert(StoredAndLoaded() == 0xA1B26655u);

// Every read that does not fit fails and leaves the reader where it was,
// whatever its size and order.
TEST(Bytes, ReaderStopsAtTheEnd) {
    struct Row {
        const char* what;
        size_t size;
        // Lambdas without captures convert to this plain pointer, which lets reads of different
        // value types share one table.
        bool (*read)(Reader&);
    };
    const Row rows[] = {
        {"u8", 1,
         [](Reader& r) {
             uint8_t v;
             return r.U8(v);
         }},
        {"be16", 2,
         [](Reader& r) {
             uint16_t v;
             return r.Be16(v);
         }},
        {"le16", 2,
         [](Reader& r) {
             uint16_t v;
             return r.Le16(v);
         }},
        {"be32", 4,
         [](Reader& r) {
             uint32_t v;
             return r.Be32(v);
         }},
        {"le32", 4,
         [](Reader& r) {
             uint32_t v;
             return r.Le32(v);
         }},
        {"be64", 8,
         [](Reader& r) {
             uint64_t v;
             return r.Be64(v);
         }},
        {"le64", 8,
         [](Reader& r) {
             uint64_t v;
             return r.Le64(v);
         }},
        {"bytes 3", 3,
         [](Reader& r) {
             std::string v;
             return r.Bytes(3, v);
         }},
        {"skip 5", 5, [](Reader& r) { return r.Skip(5); }},
    };
    for (const Row& row : rows) {
        // Tries each length from 0 to 9. For be32, lengths 0 to 3 must fail with the offset at 0,
        // and 4 to 9 must succeed with it at 4.
        for (size_t available = 0; available <= sizeof kBytes; ++available) {
            Reader r(kBytes, available);
            const bool fits = available >= row.size;
            EXPECT_EQ(row.read(r), fits) << row.what << " in " << available;
            EXPECT_EQ(r.Offset(), fits ? row.size : 0) << row.what << " in " << available;
            EXPECT_EQ(r.Remaining(), available - r.Offset());
        }
    }
}

TEST(Bytes, ReaderReadsInSequence) {
    Reader r(kBytes, sizeof kBytes);
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    std::string_view rest;
    ASSERT_TRUE(r.U8(a));
    ASSERT_TRUE(r.Le16(b));
    ASSERT_TRUE(r.Be32(c));
    EXPECT_EQ(a, 0x01);
    EXPECT_EQ(b, 0x0302);
    EXPECT_EQ(c, 0x04050607u);
    // 1 + 2 + 4 = 7 of the 9 bytes are used, so a four-byte read no longer fits. The preset value
    // shows that a failed read leaves its output alone.
    uint32_t tooMuch = 0xFFFF;
    EXPECT_FALSE(r.Le32(tooMuch));
    EXPECT_EQ(tooMuch, 0xFFFFu);
    EXPECT_FALSE(r.Bytes(3, rest));
    ASSERT_TRUE(r.Bytes(2, rest));
    EXPECT_EQ(rest, "\x08\xF9");
    EXPECT_EQ(r.Remaining(), 0u);
    // Reading nothing succeeds even at the very end.
    EXPECT_TRUE(r.Bytes(0, rest));
    // A huge length does not wrap around.
    EXPECT_FALSE(Reader(kBytes, 4).Skip(SIZE_MAX));
}

TEST(Bytes, WriterStopsAtTheEndAndWritesNothingThere) {
    uint8_t buffer[7];
    // The filler makes any stray write into the last byte visible.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    Writer w(buffer, sizeof buffer);
    EXPECT_TRUE(w.Be16(0x0102));
    EXPECT_TRUE(w.Le32(0x06050403));
    // Six of seven bytes are filled, so items of two and eight bytes are refused whole, not
    // written in part.
    EXPECT_FALSE(w.Be16(0xAAAA));
    EXPECT_FALSE(w.Le64(1));
    EXPECT_FALSE(w.Bytes("xy"));
    EXPECT_EQ(w.Offset(), 6u);
    EXPECT_EQ(buffer[6], 0xEE);
    // The refusals did not use up the writer: the one free byte can still be filled.
    EXPECT_TRUE(w.U8(0x07));
    EXPECT_FALSE(w.U8(0x08));
    EXPECT_TRUE(w.Bytes(""));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 7), "\x01\x02\x03\x04\x05\x06\x07");

    // Skipping steps over bytes written in place, within the buffer only.
    uint8_t skipped[4] = {9, 9, 9, 9};
    Writer ws(skipped, sizeof skipped);
    EXPECT_TRUE(ws.Skip(3));
    // 3 + 2 would pass the end at 4, so the offset stays at 3 and the next byte goes there.
    EXPECT_FALSE(ws.Skip(2));
    EXPECT_EQ(ws.Offset(), 3u);
    EXPECT_TRUE(ws.U8(1));
    EXPECT_EQ(skipped[2], 9);

    uint8_t big[8];
    // Eight bytes into a buffer of eight: an exact fit counts as fitting.
    Writer w64(big, sizeof big);
    EXPECT_TRUE(w64.Be64(0x1122334455667788ull));
    EXPECT_EQ(GetBe64(big), 0x1122334455667788ull);
}

}  // namespace

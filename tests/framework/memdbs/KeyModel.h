/*
 * Supplies what a test templated on a key class KC needs: keys to try, the order expected of them,
 * and the means to pass them in and read them back. A value from Gen goes to Order for the
 * expected result and through Traits into the form the class takes. Combined keys recurse into the
 * same templates for their two parts. Order and Gen have no general definition, so a class without
 * a specialisation fails to compile, while Traits falls back to a general form. The only changing
 * state is the caller's Rng, so keys depend on its seed and the sequence of calls.
 */
#pragma once
// Independent models of the key classes' orders and seeded key generators,
// shared by the differential and the key tests.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/memdbs/MemDbsKey.h"

using Rng = std::mt19937_64;

namespace keymodel {

inline int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <class T>
int Natural(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// compare() promises only the sign of its result, hence Sign. It compares bytes as unsigned, so
// 0xC3 sorts after 'z' even where char is signed.
inline int Bytes(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }

// Bytes from 0x80 up stay as they are, whatever the locale.
inline std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Case folding of the capital letters of Windows-1252, on UTF-8 text: decode,
// fold the code points, encode again.
inline std::string FoldCp1252Utf8(const std::string& s) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Only two-byte sequences are decoded, which reach U+07FF at most; longer ones pass
        // through byte by byte.
        if (c >= 0xC2 && c < 0xE0 && i + 1 < s.size()) {
            points.push_back(((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu));
            i += 2;
        } else {
            // The offset lies above the last Unicode code point, so a raw byte 0xC4 is not
            // mistaken for the decoded letter U+00C4 and folded.
            points.push_back(0x110000u + c);  // a byte taken as it is
            ++i;
        }
    }
    std::string out;
    for (uint32_t p : points) {
        if (p >= 0x110000u) {
            uint32_t c = p - 0x110000u;
            if (c >= 'A' && c <= 'Z') c += 0x20;
            out.push_back(static_cast<char>(c));
            continue;
        }
        // 0xD7 is the multiplication sign, not a letter. Example: C3 84 decodes to 0xC4, becomes
        // 0xE4 and is written as C3 A4.
        if (p >= 0xC0 && p <= 0xDE && p != 0xD7) p += 0x20;
        if (p == 0x160 || p == 0x152 || p == 0x17D) p += 1;
        // The small letter lies below the capital here, so even the lead byte changes: C5 B8
        // becomes C3 BF.
        if (p == 0x178) p = 0xFF;
        out.push_back(static_cast<char>(0xC0 | (p >> 6)));
        out.push_back(static_cast<char>(0x80 | (p & 0x3F)));
    }
    return out;
}

// The order of each key class, written without the key classes.
template <class KC>
struct Order;

template <>
struct Order<CMemDbsUInt> {
    static int Cmp(unsigned a, unsigned b) { return Natural(a, b); }
};
template <>
struct Order<CMemDbsInt> {
    static int Cmp(int a, int b) { return Natural(a, b); }
};
template <>
struct Order<CMemDbsDWORD> {
    static int Cmp(unsigned long a, unsigned long b) { return Natural(a, b); }
};
template <>
struct Order<CMemDbsUInt64> {
    static int Cmp(uint64_t a, uint64_t b) { return Natural(a, b); }
};
template <>
struct Order<CMemDbsInt64> {
    static int Cmp(int64_t a, int64_t b) { return Natural(a, b); }
};
template <>
struct Order<CMemDbsPtr> {
    // Compared as integers, because < on pointers to unrelated objects has no specified result.
    static int Cmp(void* a, void* b) { return Natural(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)); }
};
template <int n>
struct Order<CMemDbsMW<n>> {
    static int Cmp(const CMemDbsMWData<n>& a, const CMemDbsMWData<n>& b) {
        // The word at index 0 weighs most: {1, 9} comes before {2, 0}.
        for (int i = 0; i < n; ++i)
            if (a.m_dw[i] != b.m_dw[i]) return a.m_dw[i] < b.m_dw[i] ? -1 : 1;
        return 0;
    }
};
template <int N>
struct Order<CMemDbsString<N, 0>> {
    // Folding to small rather than capital letters matters for '_' (0x5F), which lies between 'Z'
    // and 'a': here "_" comes before "A", in the case-sensitive order after it.
    static int Cmp(const std::string& a, const std::string& b) { return Bytes(AsciiLower(a), AsciiLower(b)); }
};
template <int N>
struct Order<CMemDbsString<N, 1>> {
    static int Cmp(const std::string& a, const std::string& b) { return Bytes(a, b); }
};
template <int N>
struct Order<CMemDbsSZ<N>> {
    // The order is that of the folded code points, not of the Windows-1252 byte values: U+0161
    // comes after U+00FF.
    static int Cmp(const std::string& a, const std::string& b) { return Bytes(FoldCp1252Utf8(a), FoldCp1252Utf8(b)); }
};
template <class A, class B>
struct Order<CMemDbsCombi<A, B>> {
    static int Cmp(const CMemDbsCombiData<A, B>& a, const CMemDbsCombiData<A, B>& b) {
        const int c = Order<A>::Cmp(a.m_a, b.m_a);
        // The second part counts only when the first parts tie under their own order, so "a" and
        // "A" may tie there.
        return c != 0 ? c : Order<B>::Cmp(a.m_b, b.m_b);
    }
};

// Byte-exact sameness of two keys.
template <class T>
bool Same(const T& a, const T& b) {
    // Stricter than Cmp() == 0: "a" and "A" tie in a case-blind order but are not the same key.
    return a == b;
}
template <class A, class B>
bool Same(const CMemDbsCombiData<A, B>& a, const CMemDbsCombiData<A, B>& b) {
    return Same(a.m_a, b.m_a) && Same(a.m_b, b.m_b);
}

// Seeded key generators over small domains with long shared prefixes, so that
// keys meet in the trie and repeat often.
template <class KC>
struct Gen;

inline uint64_t Pattern64(Rng& rng) {
    static const uint64_t kHigh[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    static const uint64_t kLow[] = {0, 1, 2, 3, 4, 0x10, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // 5 high halves times 9 low halves give just 45 values, many sharing their upper 32 bits.
    return (kHigh[rng() % 5] << 32) | kLow[rng() % 9];
}
inline uint32_t Pattern32(Rng& rng) {
    static const uint32_t kValues[] = {0,          1,          2,          3,          5,
                                       0x40,       0x3FFFFFFF, 0x40000000, 0x7FFFFFFF, 0x80000000,
                                       0x80000001, 0xC0000000, 0xFFFFFFFE, 0xFFFFFFFF};
    // One draw in four is a small number from 0 to 63; the others come from the table.
    if (rng() % 4 == 0) return static_cast<uint32_t>(rng() % 64);
    return kValues[rng() % 14];
}

template <>
struct Gen<CMemDbsUInt> {
    static unsigned Make(Rng& rng) { return Pattern32(rng); }
};
template <>
struct Gen<CMemDbsInt> {
    // The upper half of the patterns turns negative: 0xFFFFFFFF becomes -1.
    static int Make(Rng& rng) { return static_cast<int>(Pattern32(rng)); }
};
template <>
struct Gen<CMemDbsDWORD> {
    static unsigned long Make(Rng& rng) { return Pattern64(rng); }
};
template <>
struct Gen<CMemDbsUInt64> {
    static uint64_t Make(Rng& rng) { return Pattern64(rng); }
};
template <>
struct Gen<CMemDbsInt64> {
    static int64_t Make(Rng& rng) { return static_cast<int64_t>(Pattern64(rng)); }
};
template <>
struct Gen<CMemDbsPtr> {
    static void* Make(Rng& rng) { return reinterpret_cast<void*>(static_cast<uintptr_t>(Pattern64(rng))); }
};
template <int n>
struct Gen<CMemDbsMW<n>> {
    static CMemDbsMWData<n> Make(Rng& rng) {
        static const uint32_t kWords[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
        CMemDbsMWData<n> key{};
        for (int i = 0; i < n; ++i) key.m_dw[i] = kWords[rng() % 4];
        return key;
    }
};
inline std::string Text(Rng& rng, const std::vector<std::string>& tokens, int most) {
    std::string s;
    // Between 0 and `most` tokens, so the empty string turns up too. The limit counts tokens, not
    // bytes.
    const int n = static_cast<int>(rng() % static_cast<uint64_t>(most + 1));
    for (int i = 0; i < n; ++i) s += tokens[rng() % tokens.size()];
    return s;
}
template <int N, int S>
struct Gen<CMemDbsString<N, S>> {
    static std::string Make(Rng& rng) {
        static const std::vector<std::string> kTokens = {"a", "A", "b", "B", "_", "z", "\xC3\xA9"};
        return Text(rng, kTokens, N < 8 ? N / 2 : 5);
    }
};
template <int N>
struct Gen<CMemDbsSZ<N>> {
    static std::string Make(Rng& rng) {
        static const std::vector<std::string> kTokens = {"a",        "A",        "\xC3\x84", "\xC3\xA4", "\xC3\x8A",
                                                         "\xC3\x9A", "\xC5\xB8", "\xC3\xBF", "Z",        "\xC5\xA0"};
        std::string s = Text(rng, kTokens, 4);
        // Leaves room for the terminating zero. The cut may split a letter: with N = 4, C3 84 C3
        // 84 becomes C3 84 C3, and the fold keeps the last byte as it is.
        if (s.size() > N - 1) s.resize(N - 1);
        return s;
    }
};
template <class A, class B>
struct Gen<CMemDbsCombi<A, B>> {
    static CMemDbsCombiData<A, B> Make(Rng& rng) {
        return CMemDbsCombiData<A, B>(Gen<A>::Make(rng), Gen<B>::Make(rng));
    }
};

// How a test holds, passes and reads back a key of the class.
template <class KC>
struct Traits {
    using Model = typename KC::KeyType;
    static typename KC::ArgType Arg(const Model& m) { return m; }
    struct Out {
        Model value{};
        typename KC::RefType Ref() { return value; }
        Model Get() const { return value; }
        void Set(const Model& m) { value = m; }
    };
};
template <int N>
struct Traits<CMemDbsSZ<N>> {
    using Model = std::string;
    // The pointer is into `m`, so it holds only while that string lives unchanged.
    static const char* Arg(const Model& m) { return m.c_str(); }
    struct Out {
        char buffer[N] = {};
        char* Ref() { return buffer; }
        Model Get() const { return buffer; }
        void Set(const Model& m) {
            // copy() writes no terminator, and longer text is cut to N - 1 bytes.
            const size_t n = m.copy(buffer, N - 1);
            buffer[n] = 0;
        }
    };
};

}  // namespace keymodel

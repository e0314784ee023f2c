#pragma once
// Key classes of the in-memory tables.
//
// A table knows nothing about its keys: it asks a key object to cut a key
// into a fixed number of small digits, most significant first, and to compare
// and copy keys. For every key class the order of the digits equals the order
// of Compare, so that walking the trie from low to high digits visits the keys
// in ascending order. Every key class here uses digits of 2 bits (fan-out 4).
//
// Keys that carry a pointer or an `unsigned long` use the whole 64-bit value:
// 32 levels, the high 32 bits first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The base of every key class: TKey is the key type, TArg the type in which a
// key is passed in, TRef the type in which a key is handed out (the
// destination of StoreKey) and TStore the type in which a record stores it.
template <class TKey, class TArg, class TRef, class TStore>
class CMemDbsKey {
public:
    using KeyType = TKey;
    using ArgType = TArg;
    using RefType = TRef;
    using StoreType = TStore;

    CMemDbsKey() = default;
    CMemDbsKey(const CMemDbsKey&) = delete;
    CMemDbsKey& operator=(const CMemDbsKey&) = delete;
    virtual ~CMemDbsKey() = default;

    // Builds the level tables.
    virtual void Setup() = 0;
    // Reads a level table (the level count, then for each part of the key
    // its index, its width in bits and the widths of its digits) and returns
    // how many entries it read.
    virtual int32_t SetLevels(const int32_t* table);
    // Extra bytes a record reserves for the key store (none for every class).
    virtual uint32_t GetStoreSize() { return 0; }
    virtual void AttachStore(TStore& /*store*/, void* /*extra*/) {}
    virtual int32_t GetLevelCount() { return m_nLevels; }
    virtual uint32_t GetFanout(int32_t level) { return m_fanout[static_cast<size_t>(level)]; }
    // Called before each walk; classes that keep scan state reset it.
    virtual void ResetDigitScan() {}
    // The digit of a key being searched or inserted.
    virtual uint32_t GetDigit(TArg key, int32_t level) = 0;
    // The digit of a key already stored in a record.
    virtual uint32_t GetStoredDigit(const TStore& stored, int32_t level) = 0;
    // Positive when the stored key is greater, negative when smaller, 0 when equal.
    virtual int Compare(const TStore& stored, TArg key) = 0;
    // Copies a stored key out to the caller.
    virtual void StoreKey(TRef destination, const TStore& stored) = 0;
    virtual void AssignKey(TKey& destination, TArg key) = 0;
    // False for a key that no record can hold (a character key too long for
    // its buffer); tables refuse such keys.
    virtual bool IsValidKey(TArg /*key*/) { return true; }

    // The common level table: `parts` parts of `bitsPerPart` bits, numbered
    // 0, 1, ..., each cut into digits of 2 bits.
    void BuildLevels(int32_t parts, int32_t bitsPerPart);

protected:
    std::vector<uint32_t> m_mask;   // per level: the bits of the part that form the digit
    std::vector<uint32_t> m_shift;  // per level: the right shift that brings them down
    std::vector<int32_t> m_part;    // per level: the word or character the digit comes from
    int32_t m_nLevels = 0;
    std::vector<uint32_t> m_fanout;  // per level: 1 shifted left by the digit width

    uint32_t Cut(uint32_t word, int32_t level) const {
        const size_t i = static_cast<size_t>(level);
        return (word & m_mask[i]) >> m_shift[i];
    }
    size_t PartOf(int32_t level) const { return static_cast<size_t>(m_part[static_cast<size_t>(level)]); }
};

template <class TKey, class TArg, class TRef, class TStore>
int32_t CMemDbsKey<TKey, TArg, TRef, TStore>::SetLevels(const int32_t* table) {
    m_nLevels = table[0];
    const size_t n = static_cast<size_t>(m_nLevels);
    m_mask.assign(n, 0);
    m_shift.assign(n, 0);
    m_part.assign(n, 0);
    m_fanout.assign(n, 0);
    int32_t p = 1;
    int32_t i = 0;
    while (i < m_nLevels) {
        const int32_t part = table[p];
        const int32_t width = table[p + 1];
        p += 2;
        uint32_t top = 1u << (width - 1);
        int32_t remaining = width;
        while (top != 0 && i < m_nLevels) {
            const int32_t digitWidth = table[p];
            uint32_t mask = 0;
            for (int32_t b = 0; b < digitWidth && top != 0; ++b) {
                mask |= top;
                top >>= 1;
            }
            remaining -= digitWidth;
            const size_t at = static_cast<size_t>(i);
            m_mask[at] = mask;
            m_shift[at] = static_cast<uint32_t>(remaining);
            m_part[at] = part;
            m_fanout[at] = 1u << digitWidth;
            ++p;
            ++i;
        }
    }
    return p;
}

template <class TKey, class TArg, class TRef, class TStore>
void CMemDbsKey<TKey, TArg, TRef, TStore>::BuildLevels(int32_t parts, int32_t bitsPerPart) {
    const int32_t digits = bitsPerPart / 2;
    std::vector<int32_t> table;
    table.reserve(static_cast<size_t>(1 + parts * (2 + digits)));
    table.push_back(parts * digits);
    for (int32_t part = 0; part < parts; ++part) {
        table.push_back(part);
        table.push_back(bitsPerPart);
        for (int32_t d = 0; d < digits; ++d) table.push_back(2);
    }
    SetLevels(table.data());
}

// Ordering two stored keys, as the tables do when they keep their records
// listed in key order: by the key class's CompareStored where it has one,
// else by Compare where a stored key passes as an argument.
namespace MemDbsStoredKeys {
template <class K>
inline constexpr bool kComparable = requires(K& k, const typename K::StoreType& a) {
    k.CompareStored(a, a);
}
|| requires(K& k, const typename K::StoreType& a) { k.K::Compare(a, a); };

template <class K>
int Compare(K& k, const typename K::StoreType& a, const typename K::StoreType& b) {
    if constexpr (requires { k.CompareStored(a, b); })
        return k.CompareStored(a, b);
    else
        return k.K::Compare(a, b);
}
}  // namespace MemDbsStoredKeys

// ---------------------------------------------------------------------------
// Scalar keys: 32-bit values give 16 levels, 64-bit values (64-bit integers,
// pointers, `unsigned long`) 32 levels, high word first. Signed values have
// their sign bit flipped in the digits so that negative numbers come first.

template <class T, bool Signed>
class CMemDbsScalarKey : public CMemDbsKey<T, T, T&, T> {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);

public:
    static constexpr int32_t kParts = sizeof(T) == 8 ? 2 : 1;

    // The level tables are fixed (Setup is final), so a table may cut the
    // digits straight from the bits, without the tables and without a
    // virtual call: digit `level` is bits 2 * level and the next one,
    // counted from the top.
    static constexpr bool kPlainDigits = true;
    static uint32_t PlainDigit(T key, int32_t level) {
        return static_cast<uint32_t>(Ordered(key) >> (sizeof(T) * 8 - 2 - 2 * static_cast<uint32_t>(level))) & 3u;
    }
    static uint32_t PlainStoredDigit(const T& stored, int32_t level) { return PlainDigit(stored, level); }
    // Digits 0 to `levels` - 1 (1 to 16 of them) as one number, digit 0 the
    // highest: the top 2 * `levels` bits.
    static uint32_t PlainPrefix(T key, int32_t levels) {
        return static_cast<uint32_t>(Ordered(key) >> (sizeof(T) * 8 - 2 * static_cast<uint32_t>(levels)));
    }
    static bool PlainEqual(const T& stored, T key) { return stored == key; }
    // The first level in [from, to) whose digits of the two keys differ,
    // -1 when there is none.
    static int32_t PlainFirstDifference(const T& stored, T key, int32_t from, int32_t to) {
        constexpr uint32_t kBits = sizeof(T) * 8;
        if (from >= to || 2 * static_cast<uint32_t>(from) >= kBits) return -1;
        // The differing bits, the top level's first, without the levels above `from`.
        const uint64_t diff = ((Ordered(stored) ^ Ordered(key)) << (64 - kBits)) << (2 * static_cast<uint32_t>(from));
        if (diff == 0) return -1;
        const int32_t level = from + static_cast<int32_t>(__builtin_clzll(diff) / 2);
        return level < to ? level : -1;
    }

    void Setup() final { this->BuildLevels(kParts, 32); }
    uint32_t GetDigit(T key, int32_t level) override { return this->Cut(Word(key, this->PartOf(level)), level); }
    uint32_t GetStoredDigit(const T& stored, int32_t level) override {
        return this->Cut(Word(stored, this->PartOf(level)), level);
    }
    int Compare(const T& stored, T key) override {
        const auto a = Value(stored);
        const auto b = Value(key);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    void StoreKey(T& destination, const T& stored) override { destination = stored; }
    void AssignKey(T& destination, T key) override { destination = key; }

private:
    // The value in the type in which it is compared.
    static auto Value(T key) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(key);
        else
            return key;
    }
    // The bits whose unsigned order is the key order.
    static uint64_t Ordered(T key) {
        uint64_t bits;
        if constexpr (std::is_pointer_v<T>)
            bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(key));
        if constexpr (Signed) bits ^= uint64_t{1} << (sizeof(T) * 8 - 1);
        return bits;
    }
    static uint32_t Word(T key, size_t part) {
        const uint64_t bits = Ordered(key);
        if constexpr (kParts == 2) return static_cast<uint32_t>(part == 0 ? bits >> 32 : bits);
        return static_cast<uint32_t>(bits);
    }
};

// `unsigned long` keys (64 bits here).
class CMemDbsDWORD : public CMemDbsScalarKey<unsigned long, false> {};
class CMemDbsUInt : public CMemDbsScalarKey<unsigned int, false> {};
class CMemDbsInt : public CMemDbsScalarKey<int, true> {};
class CMemDbsPtr : public CMemDbsScalarKey<void*, false> {};
class CMemDbsUInt64 : public CMemDbsScalarKey<uint64_t, false> {};
class CMemDbsInt64 : public CMemDbsScalarKey<int64_t, true> {};

// ---------------------------------------------------------------------------
// Keys of n unsigned 32-bit words, ordered word by word from word 0.

template <int n>
struct CMemDbsMWData {
    uint32_t m_dw[n];
    bool operator==(const CMemDbsMWData&) const = default;
};

template <int n>
class CMemDbsMW : public CMemDbsKey<CMemDbsMWData<n>, const CMemDbsMWData<n>&, CMemDbsMWData<n>&, CMemDbsMWData<n>> {
public:
    using Data = CMemDbsMWData<n>;

    void Setup() override { this->BuildLevels(n, 32); }
    uint32_t GetDigit(const Data& key, int32_t level) override {
        return this->Cut(key.m_dw[this->PartOf(level)], level);
    }
    uint32_t GetStoredDigit(const Data& stored, int32_t level) override { return GetDigit(stored, level); }
    int Compare(const Data& stored, const Data& key) override {
        for (int i = 0; i < n; ++i) {
            if (stored.m_dw[i] != key.m_dw[i]) return stored.m_dw[i] < key.m_dw[i] ? -1 : 1;
        }
        return 0;
    }
    void StoreKey(Data& destination, const Data& stored) override { destination = stored; }
    void AssignKey(Data& destination, const Data& key) override { destination = key; }
};

// ---------------------------------------------------------------------------
// Text keys held in string objects. Digits come from the first N characters
// (0 beyond the end of the text). With S = 0 the letters A to Z count as a to
// z in the digits and in the comparison; with any other S the characters are
// taken as they are. Compare always looks at the whole texts, so two keys that
// agree in their first N characters are told apart (a table refuses the second
// of two such keys, as both would take the same path).

namespace MemDbsText {
// Short texts are compared and copied here without a library call: the walks
// of a table compare and copy one key per record. Both take the bytes in the
// same pieces that do not overlap (16, then 8, 4, 2 and 1 bytes), so that the
// compare of a key that a walk has just copied out reads each piece from one
// store of the copy.
template <class Piece>
inline void Pieces(size_t n, Piece piece) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) piece(i, std::integral_constant<size_t, 16>{});
    if (i + 8 <= n) {
        piece(i, std::integral_constant<size_t, 8>{});
        i += 8;
    }
    if (i + 4 <= n) {
        piece(i, std::integral_constant<size_t, 4>{});
        i += 4;
    }
    if (i + 2 <= n) {
        piece(i, std::integral_constant<size_t, 2>{});
        i += 2;
    }
    if (i < n) piece(i, std::integral_constant<size_t, 1>{});
}

// The pieces of a text of N bytes, fixed at compile time.
template <size_t N>
inline bool SameFixed(const char* a, const char* b) {
    uint64_t diff = 0;
    Pieces(N, [&](size_t at, auto width) {
        uint64_t x[2] = {0, 0};
        uint64_t y[2] = {0, 0};
        std::memcpy(x, a + at, width);
        std::memcpy(y, b + at, width);
        diff |= (x[0] ^ y[0]) | (x[1] ^ y[1]);
    });
    return diff == 0;
}

template <size_t N>
inline void CopyFixed(char* to, const char* from) {
    Pieces(N, [&](size_t at, auto width) {
        uint64_t x[2];
        std::memcpy(x, from + at, width);
        std::memcpy(to + at, x, width);
    });
}

// Short texts take one jump on their length to pieces fixed for it: a walk
// hands out keys of a few lengths, so the jump is foreseen.
constexpr size_t kShortText = 32;

template <size_t... N>
inline bool SameShort(const char* a, const char* b, size_t n, std::index_sequence<N...>) {
    using Same = bool (*)(const char*, const char*);
    static constexpr Same kSame[] = {&SameFixed<N>...};
    return kSame[n](a, b);
}

template <size_t... N>
inline void CopyShort(char* to, const char* from, size_t n, std::index_sequence<N...>) {
    using Copy = void (*)(char*, const char*);
    static constexpr Copy kCopy[] = {&CopyFixed<N>...};
    kCopy[n](to, from);
}

inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > kShortText) return std::memcmp(a, b, n) == 0;
    return SameShort(a, b, n, std::make_index_sequence<kShortText + 1>{});
}

// The two ranges do not overlap.
inline void CopyBytes(char* to, const char* from, size_t n) {
    if (n > kShortText) {
        std::memcpy(to, from, n);
        return;
    }
    CopyShort(to, from, n, std::make_index_sequence<kShortText + 1>{});
}
}  // namespace MemDbsText

template <int N, int S>
class CMemDbsString : public CMemDbsKey<std::string, const std::string&, std::string&, std::string> {
public:
    // Fixed level tables (Setup is final): four 2-bit digits per character,
    // the high bits first.
    static constexpr bool kPlainDigits = true;
    static uint32_t PlainDigit(const std::string& key, int32_t level) {
        const size_t i = static_cast<size_t>(level) >> 2;
        if (i >= key.size()) return 0;
        return (Fold(static_cast<unsigned char>(key[i])) >> (6 - 2 * (static_cast<uint32_t>(level) & 3u))) & 3u;
    }
    static uint32_t PlainStoredDigit(const std::string& stored, int32_t level) { return PlainDigit(stored, level); }
    static void PrefetchStored(const std::string& stored) { __builtin_prefetch(stored.data()); }
    static bool PlainEqual(const std::string& stored, const std::string& key) {
        if (stored.size() != key.size()) return false;
        return MemDbsText::SameBytes(stored.data(), key.data(), key.size()) || CompareTexts(stored, key) == 0;
    }

    void Setup() final { BuildLevels(N, 8); }
    uint32_t GetDigit(const std::string& key, int32_t level) override {
        const size_t i = PartOf(level);
        if (i >= key.size()) return 0;
        return Cut(Fold(static_cast<unsigned char>(key[i])), level);
    }
    uint32_t GetStoredDigit(const std::string& stored, int32_t level) override { return GetDigit(stored, level); }
    int Compare(const std::string& stored, const std::string& key) override { return CompareTexts(stored, key); }
    void StoreKey(std::string& destination, const std::string& stored) override {
        // A walk hands out keys of one length into one string over and over.
        if (destination.size() == stored.size() && &destination != &stored)
            MemDbsText::CopyBytes(destination.data(), stored.data(), stored.size());
        else
            destination = stored;
    }
    void AssignKey(std::string& destination, const std::string& key) override { destination = key; }

private:
    static int CompareTexts(const std::string& stored, const std::string& key) {
        if (stored.size() == key.size() && MemDbsText::SameBytes(stored.data(), key.data(), key.size())) return 0;
        const size_t common = stored.size() < key.size() ? stored.size() : key.size();
        for (size_t i = 0; i < common; ++i) {
            const uint32_t a = Fold(static_cast<unsigned char>(stored[i]));
            const uint32_t b = Fold(static_cast<unsigned char>(key[i]));
            if (a != b) return a < b ? -1 : 1;
        }
        if (stored.size() == key.size()) return 0;
        return stored.size() < key.size() ? -1 : 1;
    }
    static uint32_t Fold(uint32_t c) {
        if constexpr (S == 0) {
            if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
        }
        return c;
    }
};

// ---------------------------------------------------------------------------
// Zero-terminated character keys of at most N - 1 characters, compared
// without regard to the case of the letters of the system code page.
//
// Text is UTF-8 here, so the capital letters that the order table folds are
// those of Windows-1252 as UTF-8 sequences: A-Z, U+00C0 to U+00DE (but
// U+00D7), and U+0160, U+0152, U+017D, U+0178 (folded to U+0161, U+0153,
// U+017E, U+00FF). Each byte is mapped in the light of its neighbours, so the
// mapping stays a byte-wise order that the digits can follow.

namespace MemDbsSZ {
// The mapped byte at index i of a zero-terminated text whose byte i is not
// the terminator.
inline uint32_t FoldAt(const char* text, size_t i) {
    const uint32_t c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    if (c == 0xC5 && static_cast<unsigned char>(text[i + 1]) == 0xB8) return 0xC3;  // U+0178 -> U+00FF
    if (c >= 0x80 && c <= 0xBF && i > 0) {
        const uint32_t lead = static_cast<unsigned char>(text[i - 1]);
        if (lead == 0xC3 && c <= 0x9E && c != 0x97) return c + 0x20;
        if (lead == 0xC5) {
            if (c == 0xA0 || c == 0x92 || c == 0xBD) return c + 1;
            if (c == 0xB8) return 0xBF;
        }
    }
    return c;
}
}  // namespace MemDbsSZ

// The record's copy of a character key: a zero-filled buffer of N bytes.
template <int N>
struct CMemDbsSZStore {
    char m_sz[N];

    CMemDbsSZStore() { std::memset(m_sz, 0, sizeof m_sz); }
    explicit CMemDbsSZStore(const char* text) {
        std::memset(m_sz, 0, sizeof m_sz);
        if (text) {
            const size_t length = strnlen(text, N - 1);
            std::memcpy(m_sz, text, length);
        }
    }
};

template <int N>
class CMemDbsSZ : public CMemDbsKey<const char*, const char*, char*, CMemDbsSZStore<N>> {
public:
    using Store = CMemDbsSZStore<N>;

    void Setup() override { this->BuildLevels(N - 1, 8); }
    void ResetDigitScan() override {
        m_bKeyEnded = false;
        m_bStoredEnded = false;
    }
    uint32_t GetDigit(const char* key, int32_t level) override { return Digit(key, level, m_bKeyEnded); }
    uint32_t GetStoredDigit(const Store& stored, int32_t level) override {
        return Digit(stored.m_sz, level, m_bStoredEnded);
    }
    int Compare(const Store& stored, const char* key) override {
        const char* const s = stored.m_sz;
        for (size_t i = 0;; ++i) {
            const bool storedEnds = s[i] == 0 || i >= N - 1;
            const bool keyEnds = key[i] == 0;
            if (storedEnds) return keyEnds ? 0 : -1;
            if (keyEnds) return 1;
            const uint32_t a = MemDbsSZ::FoldAt(s, i);
            const uint32_t b = MemDbsSZ::FoldAt(key, i);
            if (a != b) return a < b ? -1 : 1;
        }
    }
    int CompareStored(const Store& a, const Store& b) { return CMemDbsSZ::Compare(a, b.m_sz); }
    // The destination must hold N bytes.
    void StoreKey(char* destination, const Store& stored) override {
        std::memcpy(destination, stored.m_sz, N - 1);
        destination[N - 1] = 0;
    }
    void AssignKey(const char*& destination, const char* key) override { destination = key; }
    bool IsValidKey(const char* key) override { return key != nullptr && strnlen(key, N) < static_cast<size_t>(N); }

private:
    uint32_t Digit(const char* text, int32_t level, bool& ended) {
        if (ended) return 0;
        const size_t i = this->PartOf(level);
        if (text[i] == 0) {
            ended = true;
            return 0;
        }
        return this->Cut(MemDbsSZ::FoldAt(text, i), level);
    }

    bool m_bKeyEnded = false;
    bool m_bStoredEnded = false;
};

// ---------------------------------------------------------------------------
// Pair keys: A's digits, then B's; A's order, then B's on a tie. B may itself
// be a pair.

template <class A, class B>
struct CMemDbsCombiData {
    typename A::KeyType m_a{};
    typename B::KeyType m_b{};

    CMemDbsCombiData() = default;
    CMemDbsCombiData(const typename A::KeyType& a, const typename B::KeyType& b) : m_a(a), m_b(b) {}
};

template <class A, class B>
struct CMemDbsCombiStore {
    typename A::StoreType m_a;
    typename B::StoreType m_b;

    explicit CMemDbsCombiStore(const CMemDbsCombiData<A, B>& key) : m_a(key.m_a), m_b(key.m_b) {}
};

template <class A, class B>
class CMemDbsCombi : public CMemDbsKey<CMemDbsCombiData<A, B>, const CMemDbsCombiData<A, B>&, CMemDbsCombiData<A, B>&,
                                       CMemDbsCombiStore<A, B>> {
public:
    using Data = CMemDbsCombiData<A, B>;
    using Store = CMemDbsCombiStore<A, B>;

    void Setup() override {
        m_keyA.Setup();
        m_keyB.Setup();
        TakeLevels();
    }
    int32_t SetLevels(const int32_t* table) override {
        const int32_t read = m_keyA.SetLevels(table);
        const int32_t readB = m_keyB.SetLevels(table + read);
        TakeLevels();
        return read + readB;
    }
    void ResetDigitScan() override {
        m_keyA.ResetDigitScan();
        m_keyB.ResetDigitScan();
    }
    uint32_t GetDigit(const Data& key, int32_t level) override {
        if (level < m_nLevelsA) return m_keyA.GetDigit(key.m_a, level);
        return m_keyB.GetDigit(key.m_b, level - m_nLevelsA);
    }
    uint32_t GetStoredDigit(const Store& stored, int32_t level) override {
        if (level < m_nLevelsA) return m_keyA.GetStoredDigit(stored.m_a, level);
        return m_keyB.GetStoredDigit(stored.m_b, level - m_nLevelsA);
    }
    int Compare(const Store& stored, const Data& key) override {
        const int a = m_keyA.Compare(stored.m_a, key.m_a);
        return a != 0 ? a : m_keyB.Compare(stored.m_b, key.m_b);
    }
    void StoreKey(Data& destination, const Store& stored) override {
        m_keyA.StoreKey(destination.m_a, stored.m_a);
        m_keyB.StoreKey(destination.m_b, stored.m_b);
    }
    void AssignKey(Data& destination, const Data& key) override { destination = key; }
    bool IsValidKey(const Data& key) override { return m_keyA.IsValidKey(key.m_a) && m_keyB.IsValidKey(key.m_b); }
    int CompareStored(const Store& a,
                      const Store& b) requires(MemDbsStoredKeys::kComparable<A>&& MemDbsStoredKeys::kComparable<B>) {
        const int c = MemDbsStoredKeys::Compare(m_keyA, a.m_a, b.m_a);
        return c != 0 ? c : MemDbsStoredKeys::Compare(m_keyB, a.m_b, b.m_b);
    }

private:
    void TakeLevels() {
        m_nLevelsA = m_keyA.GetLevelCount();
        const int32_t levelsB = m_keyB.GetLevelCount();
        this->m_nLevels = m_nLevelsA + levelsB;
        this->m_fanout.clear();
        for (int32_t i = 0; i < m_nLevelsA; ++i) this->m_fanout.push_back(m_keyA.GetFanout(i));
        for (int32_t i = 0; i < levelsB; ++i) this->m_fanout.push_back(m_keyB.GetFanout(i));
    }

    A m_keyA;
    B m_keyB;
    int32_t m_nLevelsA = 0;
};

// ---------------------------------------------------------------------------
// The key class of a duplicate-key table: K's digits, then 16 digits of a
// 32-bit sequence number that tells the records of one key apart. The table
// sets the search sequence (the number sought or to be given; none counts as
// the largest number) and the comparison sequence (the number of the stored
// record being compared) before each walk.

template <class K>
class CMemDbsDup : public K {
public:
    using typename K::ArgType;
    using typename K::StoreType;

    static constexpr uint32_t kNoSequence = 0xFFFFFFFFu;

    CMemDbsDup() { m_sequenceKey.Setup(); }

    int32_t GetLevelCount() override { return K::GetLevelCount() + m_sequenceKey.GetLevelCount(); }
    // The level count of K alone: the first level of the sequence digits.
    int32_t GetKeyLevelCount() { return K::GetLevelCount(); }
    uint32_t GetFanout(int32_t level) override {
        const int32_t keyLevels = K::GetLevelCount();
        return level < keyLevels ? K::GetFanout(level) : m_sequenceKey.GetFanout(level - keyLevels);
    }
    uint32_t GetDigit(ArgType key, int32_t level) override {
        const int32_t keyLevels = K::GetLevelCount();
        return level < keyLevels ? K::GetDigit(key, level)
                                 : m_sequenceKey.GetDigit(m_dwSearchSequence, level - keyLevels);
    }
    uint32_t GetStoredDigit(const StoreType& stored, int32_t level) override {
        const int32_t keyLevels = K::GetLevelCount();
        return level < keyLevels ? K::GetStoredDigit(stored, level)
                                 : m_sequenceKey.GetDigit(m_dwCompareSequence, level - keyLevels);
    }
    // K's order; on a tie, the stored sequence against the search sequence.
    int CompareWithSequence(const StoreType& stored, uint32_t storedSequence, ArgType key) {
        const int c = this->Compare(stored, key);
        if (c != 0) return c;
        if (storedSequence == m_dwSearchSequence) return 0;
        return storedSequence > m_dwSearchSequence ? 1 : -1;
    }

    uint32_t m_dwSearchSequence = kNoSequence;
    uint32_t m_dwCompareSequence = 0;

private:
    CMemDbsUInt m_sequenceKey;
};

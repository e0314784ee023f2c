#pragma once
// Numbers in a fixed byte order, whatever the host's: loading and storing
// at a pointer, appending to a string, and a reader and a writer that check
// every access against the end of their buffer.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::bytes {

// ------------------------------------------------------------ at a pointer

namespace detail {
// The value with its bytes in the opposite order.
template <class T>
constexpr T Reversed(T v) {
    if constexpr (sizeof(T) == 1) {
        return v;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
    } else {
        static_assert(sizeof(T) == 8, "numbers of 1, 2, 4 or 8 bytes");
        return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(v)));
    }
}
// The host's value of `v` stored in the order `order` (and back).
template <class T>
constexpr T InOrder(T v, std::endian order) {
    return order == std::endian::native ? v : Reversed(v);
}
}  // namespace detail

// One unaligned access each (with a byte swap where the host's order
// differs); byte by byte in constant expressions.
template <class T>
constexpr T LoadBe(const uint8_t* p) {
    if (std::is_constant_evaluated()) {
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | p[i]);
        return v;
    }
    T v;
    std::memcpy(&v, p, sizeof(T));
    return detail::InOrder(v, std::endian::big);
}
template <class T>
constexpr T LoadLe(const uint8_t* p) {
    if (std::is_constant_evaluated()) {
        T v = 0;
        for (size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
        return v;
    }
    T v;
    std::memcpy(&v, p, sizeof(T));
    return detail::InOrder(v, std::endian::little);
}
template <class T>
constexpr void StoreBe(uint8_t* p, T v) {
    if (std::is_constant_evaluated()) {
        for (size_t i = sizeof(T); i-- > 0; v = static_cast<T>(v >> 8)) p[i] = static_cast<uint8_t>(v);
        return;
    }
    const T stored = detail::InOrder(v, std::endian::big);
    std::memcpy(p, &stored, sizeof(T));
}
template <class T>
constexpr void StoreLe(uint8_t* p, T v) {
    if (std::is_constant_evaluated()) {
        for (size_t i = 0; i < sizeof(T); ++i, v = static_cast<T>(v >> 8)) p[i] = static_cast<uint8_t>(v);
        return;
    }
    const T stored = detail::InOrder(v, std::endian::little);
    std::memcpy(p, &stored, sizeof(T));
}

inline uint16_t GetBe16(const uint8_t* p) { return LoadBe<uint16_t>(p); }
inline uint32_t GetBe32(const uint8_t* p) { return LoadBe<uint32_t>(p); }
inline uint64_t GetBe64(const uint8_t* p) { return LoadBe<uint64_t>(p); }
inline uint16_t GetLe16(const uint8_t* p) { return LoadLe<uint16_t>(p); }
inline uint32_t GetLe32(const uint8_t* p) { return LoadLe<uint32_t>(p); }
inline uint64_t GetLe64(const uint8_t* p) { return LoadLe<uint64_t>(p); }
inline void PutBe16(uint8_t* p, uint16_t v) { StoreBe(p, v); }
inline void PutBe32(uint8_t* p, uint32_t v) { StoreBe(p, v); }
inline void PutBe64(uint8_t* p, uint64_t v) { StoreBe(p, v); }
inline void PutLe16(uint8_t* p, uint16_t v) { StoreLe(p, v); }
inline void PutLe32(uint8_t* p, uint32_t v) { StoreLe(p, v); }
inline void PutLe64(uint8_t* p, uint64_t v) { StoreLe(p, v); }

// The same over char buffers.
inline const uint8_t* U8(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
inline uint8_t* U8(char* p) { return reinterpret_cast<uint8_t*>(p); }

// The value with its bytes in reverse order.
constexpr uint32_t Swap32(uint32_t v) { return detail::Reversed(v); }

// ------------------------------------------------------------ onto a string

template <class T>
void AppendBe(std::string& out, T v) {
    uint8_t b[sizeof(T)];
    StoreBe(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}
template <class T>
void AppendLe(std::string& out, T v) {
    uint8_t b[sizeof(T)];
    StoreLe(b, v);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

// ------------------------------------------------------------ checked

// Reads numbers and stretches of bytes from the front of a buffer. A read
// that would go past the end fails and leaves the reader where it was.
class Reader {
public:
    Reader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    explicit Reader(std::string_view bytes) : Reader(bytes.data(), bytes.size()) {}

    size_t Offset() const { return m_at; }
    size_t Remaining() const { return m_size - m_at; }

    bool U8(uint8_t& v) { return Take(v, &LoadBe<uint8_t>); }
    bool Be16(uint16_t& v) { return Take(v, &LoadBe<uint16_t>); }
    bool Be32(uint32_t& v) { return Take(v, &LoadBe<uint32_t>); }
    bool Be64(uint64_t& v) { return Take(v, &LoadBe<uint64_t>); }
    bool Le16(uint16_t& v) { return Take(v, &LoadLe<uint16_t>); }
    bool Le32(uint32_t& v) { return Take(v, &LoadLe<uint32_t>); }
    bool Le64(uint64_t& v) { return Take(v, &LoadLe<uint64_t>); }

    // The next `n` bytes, viewed in place or copied.
    bool Bytes(size_t n, std::string_view& out) {
        if (Remaining() < n) return false;
        out = std::string_view(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return true;
    }
    bool Bytes(size_t n, std::string& out) {
        std::string_view view;
        if (!Bytes(n, view)) return false;
        out.assign(view);
        return true;
    }
    bool Skip(size_t n) {
        if (Remaining() < n) return false;
        m_at += n;
        return true;
    }

private:
    template <class T>
    bool Take(T& v, T (*load)(const uint8_t*)) {
        if (Remaining() < sizeof(T)) return false;
        v = load(m_data + m_at);
        m_at += sizeof(T);
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Writes numbers and bytes into a buffer of fixed size. A write that does
// not fit fails, writes nothing and leaves the writer where it was.
class Writer {
public:
    Writer(void* data, size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(size) {}

    size_t Offset() const { return m_at; }
    size_t Remaining() const { return m_size - m_at; }

    bool U8(uint8_t v) { return Put(v, &StoreBe<uint8_t>); }
    bool Be16(uint16_t v) { return Put(v, &StoreBe<uint16_t>); }
    bool Be32(uint32_t v) { return Put(v, &StoreBe<uint32_t>); }
    bool Be64(uint64_t v) { return Put(v, &StoreBe<uint64_t>); }
    bool Le16(uint16_t v) { return Put(v, &StoreLe<uint16_t>); }
    bool Le32(uint32_t v) { return Put(v, &StoreLe<uint32_t>); }
    bool Le64(uint64_t v) { return Put(v, &StoreLe<uint64_t>); }
    bool Bytes(std::string_view bytes) {
        if (Remaining() < bytes.size()) return false;
        for (size_t i = 0; i < bytes.size(); ++i) m_data[m_at + i] = static_cast<uint8_t>(bytes[i]);
        m_at += bytes.size();
        return true;
    }
    // Steps over `n` bytes already written in place (left as they are).
    bool Skip(size_t n) {
        if (Remaining() < n) return false;
        m_at += n;
        return true;
    }

private:
    template <class T>
    bool Put(T v, void (*store)(uint8_t*, T)) {
        if (Remaining() < sizeof(T)) return false;
        store(m_data + m_at, v);
        m_at += sizeof(T);
        return true;
    }

    uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace platform::bytes

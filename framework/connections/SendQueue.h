#pragma once
// CSendQueue: the frames one connection sends, framed one after the other in
// one contiguous buffer, for the socket engine and the TCP engine alike.
//
// While a write is in flight the frames sent meanwhile wait in the queue's
// pending buffer; the next write takes them all at once (Take) and goes out
// as one plain write. Each frame still ends on its own, in order, with its
// part of the bytes that went out (Report). A buffer whose write has been
// reported comes back to the queue (Keep), so that sending allocates nothing
// once the buffers have grown. `TWrite` is what the owner keeps of each
// frame besides its length. Not thread-safe: the owner's lock guards it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace Tav::Ng::Connections {

// A buffer up to this size is kept from one write to the next; a larger one
// goes once its write has been reported.
inline constexpr size_t kKeptSendBuffer = 65536;

// The bytes of a send buffer: appended without being set first, and grown
// by doubling. Its memory stays until it is given up whole.
class CSendBytes {
public:
    CSendBytes() = default;
    CSendBytes(CSendBytes&& other) noexcept { Swap(other); }
    CSendBytes& operator=(CSendBytes&& other) noexcept {
        CSendBytes gone;
        gone.Swap(other);
        Swap(gone);
        return *this;
    }
    CSendBytes(const CSendBytes&) = delete;
    CSendBytes& operator=(const CSendBytes&) = delete;

    const uint8_t* data() const { return m_data.get(); }
    const uint8_t* begin() const { return m_data.get(); }
    const uint8_t* end() const { return m_data.get() + m_size; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }

    // Room for `more` bytes behind the ones there are; false, with nothing
    // changed, when there is no memory for it.
    bool Reserve(size_t more) {
        if (m_capacity - m_size >= more) return true;
        const size_t needed = m_size + more;
        if (needed < more) return false;
        size_t capacity = std::max<size_t>(m_capacity * 2, kFirstCapacity);
        if (capacity < needed) capacity = needed;
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
        if (!grown) return false;
        if (m_size != 0) std::memcpy(grown.get(), m_data.get(), m_size);
        m_data = std::move(grown);
        m_capacity = capacity;
        return true;
    }
    // Appends within the room reserved.
    void AppendReserved(const void* bytes, size_t length) {
        if (length == 0) return;
        std::memcpy(m_data.get() + m_size, bytes, length);
        m_size += length;
    }
    // Appends a frame's header within the room reserved: up to 8 bytes are
    // moved in place, as a call into the C library for them would cost more
    // than the copy itself.
    void AppendHeaderReserved(const void* bytes, size_t length) {
        if (length > 8) return AppendReserved(bytes, length);
        uint8_t* out = m_data.get() + m_size;
        const auto* in = static_cast<const uint8_t*>(bytes);
        if (length >= 4) {
            // Two 4-byte moves that meet or overlap cover 4 to 8 bytes.
            std::memcpy(out, in, 4);
            std::memcpy(out + length - 4, in + length - 4, 4);
        } else {
            for (size_t i = 0; i < length; ++i) out[i] = in[i];
        }
        m_size += length;
    }

private:
    static constexpr size_t kFirstCapacity = 1024;
    void Swap(CSendBytes& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

template <class TWrite>
struct TSendBuffer {
    struct TEntry {
        uint32_t length;  // of the frame, header included
        TWrite write;
    };
    CSendBytes bytes;
    std::vector<TEntry> entries;

    bool Unused() const { return bytes.capacity() == 0 && entries.empty(); }
};

template <class TWrite>
class CSendQueue {
public:
    using Buffer = TSendBuffer<TWrite>;

    bool Empty() const { return m_pending.entries.empty(); }

    // Appends one frame: its header, then the payload's parts. False, with
    // nothing appended, when there is no memory for it.
    bool Append(const TWrite& write, const void* header, size_t headerLength, const void* const* parts,
                const uint32_t* lengths, uint32_t count) {
        size_t length = headerLength;
        for (uint32_t i = 0; i < count; ++i) length += lengths[i];
        if (!m_pending.bytes.Reserve(length)) return false;
        try {
            m_pending.entries.push_back({static_cast<uint32_t>(length), write});
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_pending.bytes.AppendHeaderReserved(header, headerLength);
        for (uint32_t i = 0; i < count; ++i) m_pending.bytes.AppendReserved(parts[i], lengths[i]);
        return true;
    }

    // The queued frames move to `inFlight`, an unused buffer, for the next
    // write; the spare takes their place.
    void Take(Buffer& inFlight) {
        std::swap(inFlight, m_pending);
        std::swap(m_pending, m_spare);
    }

    // The buffer of a write whose frames have all been reported comes back,
    // emptied, unless it has grown beyond the kept size. (The next write may
    // have taken the queue before this one's reports, leaving it to start
    // afresh.)
    void Keep(Buffer& done) {
        if (done.bytes.capacity() > kKeptSendBuffer) return;
        Buffer& empty = m_pending.Unused() ? m_pending : m_spare;
        if (!empty.Unused()) return;
        done.bytes.clear();
        done.entries.clear();
        std::swap(empty, done);
    }

    // Calls report(write, length, error, bytes) for each frame of a write
    // that ended with `error` after `bytes` went out, in order: the frames
    // those bytes cover whole succeeded, the rest carry the error and their
    // part (an empty frame is whole only before bytes that went out after
    // it).
    template <class FReport>
    static void Report(const Buffer& done, int error, size_t bytes, FReport&& report) {
        for (const typename Buffer::TEntry& entry : done.entries) {
            const size_t part = std::min<size_t>(bytes, entry.length);
            const bool whole = error == 0 || (part == entry.length && (part != 0 || bytes != 0));
            bytes -= part;
            report(entry.write, entry.length, whole ? 0 : error, part);
        }
    }

private:
    Buffer m_pending;
    Buffer m_spare;
};

}  // namespace Tav::Ng::Connections

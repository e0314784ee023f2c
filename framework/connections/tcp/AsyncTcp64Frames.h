#pragma once
// The framing of the framework's TCP engine (CAsyncTcp64).
//
//   type 1 ("TavAsyncSocket"): data frame     = 4-byte big-endian length, code 3, payload
//                              control frame  = 00 00 00 00, code (1 ping, 2 pong, 4 stop watchdog,
//                                               5 identify request)
//                              identification = 4-byte big-endian length, code 6 or 7, encoded message
//   type 2 ("SyncSocket"):     4-byte big-endian length, payload
//   type 3 ("RawSocket"):      the bytes unchanged
//
// CAsyncTcp64FrameReader reassembles frames from reads of any size; one lives
// in each connection's read operation and keeps its state from one read to
// the next. A listener of type 0 learns a connection's framing from its
// first header: length 0 makes it type 1, any other length type 2.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tav::Ng::Connections {

namespace Frames {

enum EControl : uint8_t {
    ctrlPing = 1,
    ctrlPong = 2,
    ctrlData = 3,
    ctrlStopWatchdog = 4,
    ctrlIdentifyRequest = 5,
    ctrlIdentification = 6,
    ctrlIdentificationReply = 7,
};

inline constexpr uint32_t kInlinePayload = 4096;
inline constexpr uint32_t kMaxPayload = 104857600;

// Header bytes in front of the payload: 5 for type 1, 4 for type 2, 0 for
// type 3 (0 too for any other type).
uint32_t HeaderSize(uint32_t type);
inline constexpr uint32_t kMaxHeaderSize = 5;
// Writes the header of a frame of `type` with a payload of `length` into
// `out` (HeaderSize bytes); `code` is type 1's code byte.
void WriteHeader(uint32_t type, uint8_t code, uint32_t length, uint8_t* out);
// A whole frame: header and payload.
std::vector<uint8_t> BuildFrame(uint32_t type, uint8_t code, const void* payload, uint32_t length);

}  // namespace Frames

class CAsyncTcp64FrameReader {
public:
    class ISink {
    public:
        // The framing mode: 0 until the first header decides, then 1 or 2.
        virtual uint32_t GetMode() = 0;
        // The first header decided the framing (1 or 2).
        virtual void OnModeDetected(uint32_t mode) = 0;
        // A control frame (codes 1, 2, 4, 5), or a code that this framing
        // does not know with no payload: the reader goes on.
        virtual void OnControl(uint8_t code) = 0;
        // A whole payload: of a data frame (type 1 code 3, or type 2), or of
        // an identification frame (code 6 or 7, given in `code`; 3 for data).
        virtual void OnPayload(uint8_t code, const uint8_t* data, uint32_t length) = 0;
        // The stream cannot go on: a length beyond GetMaxPayload, or a code
        // that is not known with a payload announced. The rest of the read
        // is dropped and the reader starts afresh.
        virtual void OnBadFrame(uint8_t code, uint32_t length) = 0;
        // The longest payload taken now (at most kMaxPayload): a connection
        // whose peer has not proved itself yet is held to less.
        virtual uint32_t GetMaxPayload() { return Frames::kMaxPayload; }

    protected:
        ~ISink() = default;
    };

    CAsyncTcp64FrameReader() = default;
    CAsyncTcp64FrameReader(const CAsyncTcp64FrameReader&) = delete;
    CAsyncTcp64FrameReader& operator=(const CAsyncTcp64FrameReader&) = delete;

    // Feeds the bytes of one read. False when the sink was told of a bad
    // frame (the stream is to end).
    bool Consume(const uint8_t* data, size_t length, ISink& sink);
    void Reset();
    // True while a frame has begun and is not yet complete.
    bool IsInsideFrame() const { return m_state != 0 || m_collected != 0; }

private:
    // A whole data or identification frame at `at` of a decided framing,
    // handed on from the read itself without going through the states; false,
    // with nothing read, for anything else.
    bool TakeWholeFrame(const uint8_t* data, size_t length, size_t& at, ISink& sink);

    uint8_t m_state = 0;  // 0 length, 1 code, 2 payload
    uint8_t m_code = 0;
    uint8_t m_header[4] = {};
    uint32_t m_expected = 0;
    uint32_t m_collected = 0;
    std::unique_ptr<uint8_t[]> m_heapPayload;
    uint8_t m_inlinePayload[Frames::kInlinePayload];
};

}  // namespace Tav::Ng::Connections

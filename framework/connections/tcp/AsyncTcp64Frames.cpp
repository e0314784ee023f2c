#include "framework/connections/tcp/AsyncTcp64Frames.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bytes/Bytes.h"

namespace Tav::Ng::Connections {

namespace Frames {

uint32_t HeaderSize(uint32_t type) {
    switch (type) {
        case 1:
            return 5;
        case 2:
            return 4;
        default:
            return 0;
    }
}

void WriteHeader(uint32_t type, uint8_t code, uint32_t length, uint8_t* out) {
    if (type != 1 && type != 2) return;
    platform::bytes::PutBe32(out, length);
    if (type == 1) out[4] = code;
}

std::vector<uint8_t> BuildFrame(uint32_t type, uint8_t code, const void* payload, uint32_t length) {
    std::vector<uint8_t> frame(HeaderSize(type) + length);
    WriteHeader(type, code, length, frame.data());
    if (length != 0) std::memcpy(frame.data() + HeaderSize(type), payload, length);
    return frame;
}

}  // namespace Frames

void CAsyncTcp64FrameReader::Reset() {
    m_heapPayload.reset();
    m_state = 0;
    m_code = 0;
    m_expected = 0;
    m_collected = 0;
}

bool CAsyncTcp64FrameReader::TakeWholeFrame(const uint8_t* data, size_t length, size_t& at, ISink& sink) {
    const uint32_t mode = sink.GetMode();
    if (mode != 1 && mode != 2) return false;
    const size_t header = mode == 1 ? 5 : 4;
    if (length - at < header) return false;
    const uint32_t announced = platform::bytes::GetBe32(data + at);
    if (announced == 0 || length - at - header < announced) return false;
    const uint8_t code = mode == 1 ? data[at + 4] : static_cast<uint8_t>(Frames::ctrlData);
    if (code != Frames::ctrlData && code != Frames::ctrlIdentification && code != Frames::ctrlIdentificationReply)
        return false;
    if (announced > std::min(sink.GetMaxPayload(), Frames::kMaxPayload)) return false;
    m_code = code;
    m_expected = announced;
    at += header + announced;
    sink.OnPayload(code, data + at - announced, announced);
    return true;
}

bool CAsyncTcp64FrameReader::Consume(const uint8_t* data, size_t length, ISink& sink) {
    size_t at = 0;
    // Makes ready for the payload of m_expected bytes; an empty one is
    // complete at once.
    auto beginPayload = [&]() -> bool {
        m_collected = 0;
        if (m_expected > std::min(sink.GetMaxPayload(), Frames::kMaxPayload)) {
            const uint8_t code = m_code;
            const uint32_t expected = m_expected;
            Reset();
            sink.OnBadFrame(code, expected);
            return false;
        }
        if (m_expected == 0) {
            m_state = 0;
            sink.OnPayload(m_code, m_inlinePayload, 0);
            return true;
        }
        m_state = 2;
        return true;
    };
    // A payload above the inline size that arrives in pieces is collected on
    // the heap.
    auto heapPayload = [&]() -> bool {
        if (m_expected <= Frames::kInlinePayload || m_heapPayload) return true;
        m_heapPayload.reset(new (std::nothrow) uint8_t[m_expected]);
        if (m_heapPayload) return true;
        const uint8_t code = m_code;
        const uint32_t expected = m_expected;
        Reset();
        sink.OnBadFrame(code, expected);
        return false;
    };
    while (at < length) {
        switch (m_state) {
            case 0: {
                if (m_collected == 0 && TakeWholeFrame(data, length, at, sink)) break;
                while (m_collected < 4 && at < length) m_header[m_collected++] = data[at++];
                if (m_collected < 4) return true;
                m_collected = 0;
                m_expected = platform::bytes::GetBe32(m_header);
                uint32_t mode = sink.GetMode();
                if (mode == 0) {
                    mode = m_expected == 0 ? 1 : 2;
                    sink.OnModeDetected(mode);
                }
                if (m_expected == 0 || mode == 1) {
                    // A control code follows (on type 2 too, for length 0).
                    m_state = 1;
                } else {
                    m_code = Frames::ctrlData;
                    if (!beginPayload()) return false;
                }
                break;
            }
            case 1: {
                m_code = data[at++];
                m_state = 0;
                switch (m_code) {
                    case Frames::ctrlData:
                    case Frames::ctrlIdentification:
                    case Frames::ctrlIdentificationReply:
                        if (!beginPayload()) return false;
                        break;
                    default:
                        if (m_expected == 0) {
                            sink.OnControl(m_code);
                        } else {
                            // A payload that this framing cannot place: the
                            // stream is out of step from here on.
                            const uint8_t code = m_code;
                            const uint32_t expected = m_expected;
                            Reset();
                            sink.OnBadFrame(code, expected);
                            return false;
                        }
                        break;
                }
                break;
            }
            default: {
                if (m_collected == 0 && length - at >= m_expected) {
                    // The whole payload is in this read: handed on from it.
                    m_state = 0;
                    at += m_expected;
                    sink.OnPayload(m_code, data + at - m_expected, m_expected);
                    break;
                }
                if (!heapPayload()) return false;
                const size_t take = std::min(length - at, static_cast<size_t>(m_expected - m_collected));
                uint8_t* payload = m_heapPayload ? m_heapPayload.get() : m_inlinePayload;
                std::memcpy(payload + m_collected, data + at, take);
                at += take;
                m_collected += static_cast<uint32_t>(take);
                if (m_collected == m_expected) {
                    m_state = 0;
                    m_collected = 0;
                    // The payload is handed over before the heap buffer goes.
                    std::unique_ptr<uint8_t[]> heap = std::move(m_heapPayload);
                    sink.OnPayload(m_code, payload, m_expected);
                }
                break;
            }
        }
    }
    return true;
}

}  // namespace Tav::Ng::Connections

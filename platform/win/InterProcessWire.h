#pragma once
// The frames on the socket between two programs of the user (InterProcess.h).
// Both ends run on one machine, so the fields are in its own byte order.
//
// One connection carries one request: a RequestFrame, then `dataSize` bytes
// of WM_COPYDATA data. The receiver answers with a ReplyFrame once the
// message is queued (post, notification) or handled (send), then closes.
#include <cstdint>

namespace platform::win::wire {

inline constexpr uint32_t kRequestMagic = 0x54574D31;  // "TWM1"
inline constexpr uint32_t kReplyMagic = 0x54574D52;    // "TWMR"
// The most WM_COPYDATA data one request may carry.
inline constexpr uint32_t kMaxData = 16u << 20;

struct RequestFrame {
    uint32_t magic = kRequestMagic;
    uint32_t kind = 0;    // detail::Delivery
    uint64_t target = 0;  // window handle, or HWND_BROADCAST
    uint32_t message = 0;
    uint32_t dataSize = 0;  // WM_COPYDATA: cbData
    uint64_t wParam = 0;
    int64_t lParam = 0;       // not used for WM_COPYDATA
    uint64_t dataNumber = 0;  // WM_COPYDATA: dwData
};
static_assert(sizeof(RequestFrame) == 48);

struct ReplyFrame {
    uint32_t magic = kReplyMagic;
    uint32_t delivered = 0;
    int64_t result = 0;
};
static_assert(sizeof(ReplyFrame) == 16);

}  // namespace platform::win::wire

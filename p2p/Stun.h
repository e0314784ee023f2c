#pragma once
// The least of RFC 5389 that NAT detection needs: a Binding request and the
// mapped address of its success answer.
#include <array>
#include <cstddef>
#include <cstdint>

namespace Stun {

using TTransactionId = std::array<uint8_t, 12>;

constexpr size_t kHeaderSize = 20;
constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;

// A Binding request without attributes.
std::array<uint8_t, kHeaderSize> EncodeBindingRequest(const TTransactionId& id);

// A Binding success answer to `id`: the XOR-MAPPED-ADDRESS (or, from an
// older server, MAPPED-ADDRESS) of family IPv4. Address in network order,
// port in host order. False for anything else or a malformed message.
bool DecodeBindingSuccess(const uint8_t* data, size_t length, const TTransactionId& id, uint32_t& address,
                          uint16_t& port);

}  // namespace Stun

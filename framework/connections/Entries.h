#pragma once
// The framework's entry points for UDP listeners and name-resolution
// requests, which callers name by their system-reference ids.
#include <cstdint>
#include <string>

#include "framework/core/startup/SystemReferences.h"

namespace Tav::Ng::Connections {

// "a.b.c.d" with four decimal numbers 0 to 255 and nothing else; the address
// in host byte order.
bool ParseDottedDecimal(const std::string& text, uint32_t& address);

}  // namespace Tav::Ng::Connections

namespace Tav::Ng::Connections::Udp {

// What a failed send reports.
struct CError {
    int32_t code = 0;
    std::string text;
};

// A UDP listener of the connections layer, registered as a system reference.
class IListener : public CTav::CSystemReferences::IReferenced {
public:
    // Sends one datagram to `address` (host byte order) and `port`.
    virtual bool SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length, CError& error) = 0;
    // Closes its socket and wakes its thread.
    virtual void Shutdown() = 0;
};

// When `id` names a listener: drops its reference and shuts it down. The id
// is 0 afterwards in every case.
void Close(uint32_t& id);

// Sends a datagram through the listener `id` to the dotted-decimal address
// and port. False when the id names no listener; false with code -1 and
// "Could not convert [<address>] to a valid ip-address" when the address is
// not dotted decimal; else the listener's result.
bool SendTo(uint32_t id, const std::string& address, uint16_t port, const void* data, uint32_t length, CError& error);

}  // namespace Tav::Ng::Connections::Udp

namespace Tav::Ng::Dns {

// A name-resolution request, registered as a system reference. Its
// destruction releases its resources (its reference is dropped by Release).
class IDnsRequest : public CTav::CSystemReferences::IReferenced {};

// When `id` names a request: drops its reference and deletes it. The id is 0
// afterwards in every case.
void Release(uint32_t& id);

}  // namespace Tav::Ng::Dns

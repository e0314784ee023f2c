#pragma once
// The connections entry of the framework's system table: it starts and stops
// the connection components (TCP, UDP, TLS, the configured connections) in
// the framework's start-up and shut-down, and keeps the table of the
// computer's own IPv4 addresses that tells the test environment from
// production. With it, the UDP listener entry points and the DNS entry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/startup/SystemReferences.h"

struct sockaddr_in;

namespace Tav::Ng::Connections {

// One address of the computer; numbers in host byte order.
struct CAddressRow {
    uint32_t address = 0;
    uint32_t interfaceIndex = 0;
    uint32_t mask = 0;
    uint32_t broadcastAddress = 0;
    uint32_t reassemblySize = 0;
    uint16_t type = 0;
};

struct CAddressTable {
    std::vector<CAddressRow> rows;
    uint32_t GetCount() const { return static_cast<uint32_t>(rows.size()); }
};

// Where the address table comes from.
class IAddressTableSource {
public:
    virtual ~IAddressTableSource() = default;
    // Every IPv4 address of the computer, in the system's order; false when
    // they cannot be read.
    virtual bool Read(std::vector<CAddressRow>& rows) = 0;
};

class CConnectionsModule {
public:
    static CConnectionsModule& GetInstance();

    CConnectionsModule();
    ~CConnectionsModule();
    CConnectionsModule(const CConnectionsModule&) = delete;
    CConnectionsModule& operator=(const CConnectionsModule&) = delete;

    // TCP, UDP and TLS initialisation, each tried whatever the others gave;
    // then the address table is loaded. True when all three succeeded.
    bool Init();
    // Starts the configured connections.
    bool Start();
    // Stops the configured connections, TCP and the UDP listeners.
    void Stop();

    // The computer's addresses without 0.0.0.0 and 127.0.0.1, read once and
    // kept; null when they could not be read (callers take that for an empty
    // table).
    const CAddressTable* GetLocalAddressTable();

    // Replaces where the addresses come from (null: the system) and forgets
    // the table read so far. For tests.
    void SetAddressTableSource(IAddressTableSource* source);

private:
    IAddressTableSource* m_pSource;
    std::unique_ptr<IAddressTableSource> m_systemSource;
    std::unique_ptr<CAddressTable> m_addressTable;
    bool m_bAddressTableRead = false;
};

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

// The DNS entry of the system table.
class CDnsEntry {
public:
    static CDnsEntry& GetInstance();
};

// When `id` names a request: drops its reference and deletes it. The id is 0
// afterwards in every case.
void Release(uint32_t& id);

}  // namespace Tav::Ng::Dns

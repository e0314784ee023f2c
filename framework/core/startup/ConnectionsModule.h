#pragma once
// The connections entry of the framework's system table: it starts and stops
// the connection components (TCP, UDP, TLS, the configured connections)
// through their start-up slots in the framework's start-up and shut-down,
// and keeps the table of the computer's own IPv4 addresses that tells the
// test environment from production. The connection code itself, with the
// UDP and DNS entry points, is framework/connections.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

    // Replaces where the addresses come from and forgets the table read so
    // far. The connections' source reads the system's (the composition puts
    // it in place); null: none, the table cannot be read. Returns the source
    // before (null when there was none).
    IAddressTableSource* SetAddressTableSource(IAddressTableSource* source);

private:
    IAddressTableSource* m_pSource;
    std::unique_ptr<IAddressTableSource> m_noSource;
    std::unique_ptr<CAddressTable> m_addressTable;
};

}  // namespace Tav::Ng::Connections

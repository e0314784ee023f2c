/*
 * Copies the platform's address table into framework rows, turning address, mask and broadcast
 * from network to host byte order while the other numbers go over unchanged.
 */
#include "framework/connections/LocalAddresses.h"

#include <arpa/inet.h>

#include "platform/net/Net.h"

namespace Tav::Ng::Connections {

CSystemAddressSource& CSystemAddressSource::GetInstance() {
    static CSystemAddressSource instance;
    return instance;
}

bool CSystemAddressSource::Read(std::vector<CAddressRow>& rows) {
    std::vector<platform::net::AddressRow> read;
    // Nothing is added on failure; on success the rows go behind those already there.
    if (!platform::net::ReadAddressTable(read)) return false;
    for (const platform::net::AddressRow& from : read) {
        CAddressRow row;
        row.address = ntohl(from.address);
        row.interfaceIndex = from.index;
        row.mask = ntohl(from.mask);
        row.broadcastAddress = ntohl(from.broadcast);
        row.reassemblySize = from.reassemblySize;
        row.type = from.type;
        rows.push_back(row);
    }
    return true;
}

}  // namespace Tav::Ng::Connections

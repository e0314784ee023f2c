#pragma once
// The computer's own IPv4 addresses for the framework start-up's table
// (CConnectionsModule::GetLocalAddressTable), read through platform/net.
#include <vector>

#include "framework/core/startup/ConnectionsModule.h"

namespace Tav::Ng::Connections {

class CSystemAddressSource final : public IAddressTableSource {
public:
    // The process's source.
    static CSystemAddressSource& GetInstance();
    // Every IPv4 address of the computer's interfaces, numbers in host order.
    bool Read(std::vector<CAddressRow>& rows) override;
};

}  // namespace Tav::Ng::Connections

#include "framework/core/startup/ConnectionsModule.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/sync/Synchronization.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace Tav::Ng::Connections {

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

// The system's IPv4 addresses, by getifaddrs.
class CSystemAddressSource final : public IAddressTableSource {
public:
    bool Read(std::vector<CAddressRow>& rows) override {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return false;
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
            CAddressRow row;
            row.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            if (entry->ifa_netmask != nullptr)
                row.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
            if ((entry->ifa_flags & IFF_BROADCAST) != 0 && entry->ifa_broadaddr != nullptr)
                row.broadcastAddress =
                    ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr);
            row.interfaceIndex = ::if_nametoindex(entry->ifa_name);
            row.reassemblySize = 65535;
            row.type = 1;  // a primary address
            rows.push_back(row);
        }
        ::freeifaddrs(list);
        return true;
    }
};

Startup::IModule& Slot(Startup::EModule slot) { return Startup::CModuleHooks::GetInstance().Module(slot); }

}  // namespace

CConnectionsModule& CConnectionsModule::GetInstance() {
    static CConnectionsModule instance;
    return instance;
}

CConnectionsModule::CConnectionsModule()
    : m_pSource(nullptr), m_systemSource(std::make_unique<CSystemAddressSource>()) {
    m_pSource = m_systemSource.get();
}

CConnectionsModule::~CConnectionsModule() = default;

bool CConnectionsModule::Init() {
    const bool tcp = Slot(Startup::eTcp).Init();
    const bool udp = Slot(Startup::eUdp).Init();
    const bool tls = Slot(Startup::eTls).Init();
    GetLocalAddressTable();
    return tcp && udp && tls;
}

bool CConnectionsModule::Start() { return Slot(Startup::eConfiguredConnections).Start(); }

void CConnectionsModule::Stop() {
    Slot(Startup::eConfiguredConnections).Stop();
    Slot(Startup::eTcp).Stop();
    Slot(Startup::eUdp).Stop();
}

const CAddressTable* CConnectionsModule::GetLocalAddressTable() {
    CFrameworkLock lock;
    if (!m_addressTable) {
        std::vector<CAddressRow> rows;
        if (m_pSource->Read(rows)) {
            auto table = std::make_unique<CAddressTable>();
            for (const CAddressRow& row : rows)
                if (row.address != 0 && row.address != kLoopback) table->rows.push_back(row);
            m_addressTable = std::move(table);
        }
    }
    return m_addressTable.get();
}

void CConnectionsModule::SetAddressTableSource(IAddressTableSource* source) {
    CFrameworkLock lock;
    m_pSource = source != nullptr ? source : m_systemSource.get();
    m_addressTable.reset();
}

}  // namespace Tav::Ng::Connections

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

bool ParseDottedDecimal(const std::string& text, uint32_t& address) {
    uint32_t result = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
        size_t digits = 0;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        result = (result << 8) | value;
    }
    if (i != text.size()) return false;
    address = result;
    return true;
}

}  // namespace Tav::Ng::Connections

namespace Tav::Ng::Connections::Udp {

void Close(uint32_t& id) {
    CFrameworkLock lock;
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (IListener* listener = dynamic_cast<IListener*>(references.Find(id))) {
        references.Release(id);
        listener->Shutdown();
    }
    id = 0;
}

bool SendTo(uint32_t id, const std::string& address, uint16_t port, const void* data, uint32_t length, CError& error) {
    CFrameworkLock lock;
    IListener* listener = dynamic_cast<IListener*>(CTav::CSystemReferences::GetInstance().Find(id));
    if (listener == nullptr) return false;
    uint32_t destination = 0;
    if (!ParseDottedDecimal(address, destination)) {
        error.code = -1;
        error.text = "Could not convert [" + address + "] to a valid ip-address";
        return false;
    }
    return listener->SendTo(destination, port, data, length, error);
}

}  // namespace Tav::Ng::Connections::Udp

namespace Tav::Ng::Dns {

CDnsEntry& CDnsEntry::GetInstance() {
    static CDnsEntry instance;
    return instance;
}

void Release(uint32_t& id) {
    CFrameworkLock lock;
    CTav::CSystemReferences& references = CTav::CSystemReferences::GetInstance();
    if (IDnsRequest* request = dynamic_cast<IDnsRequest*>(references.Find(id))) {
        references.Release(id);
        delete request;
    }
    id = 0;
}

}  // namespace Tav::Ng::Dns

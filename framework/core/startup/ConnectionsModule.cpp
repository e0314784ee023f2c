#include "framework/core/startup/ConnectionsModule.h"

#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/sync/Synchronization.h"

using Tav::Ng::Synchronization::CFrameworkLock;

namespace Tav::Ng::Connections {

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

// No addresses until the connections put their source in place.
class CNoAddressSource final : public IAddressTableSource {
public:
    bool Read(std::vector<CAddressRow>&) override { return false; }
};

Startup::IModule& Slot(Startup::EModule slot) { return Startup::CModuleHooks::GetInstance().Module(slot); }

}  // namespace

CConnectionsModule& CConnectionsModule::GetInstance() {
    static CConnectionsModule instance;
    return instance;
}

CConnectionsModule::CConnectionsModule() : m_pSource(nullptr), m_noSource(std::make_unique<CNoAddressSource>()) {
    m_pSource = m_noSource.get();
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

IAddressTableSource* CConnectionsModule::SetAddressTableSource(IAddressTableSource* source) {
    CFrameworkLock lock;
    IAddressTableSource* previous = m_pSource != m_noSource.get() ? m_pSource : nullptr;
    m_pSource = source != nullptr ? source : m_noSource.get();
    m_addressTable.reset();
    return previous;
}

}  // namespace Tav::Ng::Connections

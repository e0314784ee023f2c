#include "framework/services/portal/PortalConnection.h"

#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/connections/tcp/ConnectionError.h"
#include "framework/connections/tcp/Tcp.h"

namespace Tav::Ng::PortalV2::_Private {

namespace Connection {

CConfigured::CConfigured(uint32_t link, Connections::CConfigurationConnection* connections,
                         Connections::CAsyncTcp64* engine)
    : CBase(link),
      m_connections(connections != nullptr ? connections : &Connections::CConfigurationConnection::GetInstance()),
      m_engine(engine != nullptr ? engine : &Connections::CTcp::GetInstance()) {}

bool CConfigured::Send(const void* data, uint32_t length) {
    Connections::CConnectionError error;
    if (m_connections->Send(m_link, data, length, &error)) return true;
    m_engine->CloseConnection(m_link, &error);
    return false;
}

CNonConfigured::CNonConfigured(uint32_t link, Connections::CAsyncTcp64* engine)
    : CBase(link), m_engine(engine != nullptr ? engine : &Connections::CTcp::GetInstance()) {}

bool CNonConfigured::Send(const void* data, uint32_t length) {
    Connections::CConnectionError error;
    if (m_engine->Send(m_link, data, length, nullptr, &error)) return true;
    m_engine->CloseConnection(m_link, &error);
    return false;
}

}  // namespace Connection

void CPortal::Shutdown() {
    if (!m_active) return;
    m_active = false;
    for (auto& instance : m_instances) instance->Shutdown();
}

CPortalList& CPortalList::GetInstance() {
    static CPortalList list;
    return list;
}

void CPortalList::Add(std::unique_ptr<CPortal> portal) { m_portals.push_back(std::move(portal)); }

void CPortalList::StopAll() {
    for (auto& portal : m_portals) portal->Shutdown();
}

void CPortalList::DeleteAll() {
    while (!m_portals.empty()) {
        std::unique_ptr<CPortal> first = std::move(m_portals.front());
        m_portals.pop_front();
        first.reset();
    }
}

}  // namespace Tav::Ng::PortalV2::_Private

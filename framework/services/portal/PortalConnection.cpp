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

}  // namespace Tav::Ng::PortalV2::_Private

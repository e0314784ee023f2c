/*
 * Connects services to the configured connections and fills the gaps in the environment they are
 * given. The links object forwards users and messages to the connection service but closes
 * connections directly on the TCP engine. Resolve picks, member by member, the caller's object or
 * the framework's own, and takes the process identity from the application information when none
 * is named.
 */
#include "framework/services/links/ServiceLinks.h"

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"

namespace Tav::Ng::Services {

CConfiguredServiceLinks& CConfiguredServiceLinks::GetFramework() {
    // Built on the first call; it keeps references to the two framework objects and owns neither.
    static CConfiguredServiceLinks links(Connections::CConfigurationConnection::GetInstance(),
                                         Connections::CTcp::GetInstance());
    return links;
}

void CConfiguredServiceLinks::RegisterUser(const std::string& name, Connections::IConfigurationConnection* user) {
    m_connections.RegisterUser(name, user);
}

void CConfiguredServiceLinks::UnregisterUser(const std::string& name) {
    m_connections.UnregisterUser(name, true, false, false);
}

bool CConfiguredServiceLinks::Send(uint32_t connection, const uint8_t* data, uint32_t length) {
    return m_connections.Send(connection, data, length);
}

void CConfiguredServiceLinks::Close(uint32_t connection, bool immediate) {
    // The error is filled by the engine and dropped here, so the caller gets no outcome from this
    // call.
    Connections::CConnectionError error;
    if (immediate) {
        m_engine.CloseConnectionImmediate(connection, &error);
    } else {
        m_engine.CloseConnection(connection, &error);
    }
}

CResolvedEnvironment Resolve(const CServiceEnvironment& environment) {
    CProcessIdentity identity = environment.identity;
    // The application name alone decides: an identity with only an instance or a computer set is
    // replaced as a whole, not merged.
    if (identity.application.empty()) identity = FrameworkIdentity();
    // A framework instance is asked for only where the member is null, so a fully supplied
    // environment touches none of them. The result holds references, so supplied objects must
    // outlive it.
    return CResolvedEnvironment{
        environment.links ? *environment.links : CConfiguredServiceLinks::GetFramework(),
        environment.store ? *environment.store : Configuration::CConfigurationStore::GetInstance(),
        environment.pushService ? *environment.pushService : Configuration::CPushService::GetInstance(),
        environment.timers ? *environment.timers : TimersV2::_Private::TimersImplementation::GetInstance(),
        environment.oldTimers ? *environment.oldTimers : Timers::CTimers::GetInstance(),
        environment.clock ? *environment.clock : FrameworkTimerClock(),
        identity};
}

CProcessIdentity FrameworkIdentity() {
    CProcessIdentity identity;
    const CTav::CSystem* system = CTav::GetSystem();
    // Without a system the identity is "Unknown" with instance "0" and an empty computer name.
    if (system == nullptr) {
        identity.application = "Unknown";
        identity.instance = "0";
        return identity;
    }
    const CTav::CApplicationInfo& info = system->GetApplicationInfo();
    identity.application = info.m_name;
    identity.instance = info.m_instanceText;
    identity.computer = info.m_computerName;
    return identity;
}

std::string ReadText(Configuration::CConfigurationStore& store, const std::string& key, const std::string& name,
                     bool* present) {
    Configuration::CConfigurationValue value;
    // A stored empty text and a missing value both return an empty string; only `present` tells
    // them apart.
    const bool found = store.GetValue(key, name, value);
    if (present != nullptr) *present = found;
    return found ? value.GetString() : std::string();
}

}  // namespace Tav::Ng::Services

/*
 * Feeds the client its settings and its TLS link and passes start, stop and wait on to it.
 * ReadServerSettings turns the configuration into a CServerSettings, keeping the default of each
 * value that is absent.
 */
#include "framework/services/version/VersionServerModule.h"

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/core/logtrace/LogTrace.h"

namespace Tav::Ng::VersionServer {

CServerSettings ReadServerSettings() {
    Configuration::CConfigurationStore& store = Configuration::CConfigurationStore::GetInstance();
    CServerSettings settings;
    Configuration::CConfigurationValue value;
    if (store.GetValue(kConfigurationKey, "name", value)) settings.name = value.GetString();
    value.Clear();
    if (store.GetValue(kConfigurationKey, "port", value)) {
        const int32_t port = value.GetInteger();
        // Checked before the cast to 16 bits, which would turn 70000 into 4464.
        if (port >= 1 && port <= 65535) {
            settings.port = static_cast<uint16_t>(port);
        } else {
            LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                "CVersionServer::ReadServerSettings - port %d is not a port number, using %u", port,
                CServerSettings::kDefaultPort);
        }
    }
    value.Clear();
    if (store.GetValue(kConfigurationKey, "tls", value)) settings.tls = value.GetInteger() != 0;
    value.Clear();
    if (store.GetValue(kConfigurationKey, "cafile", value)) settings.caFile = value.GetString();
    return settings;
}

CVersionServerModule::CVersionServerModule() : m_client(_Private::CVersionServer::GetInstance()) {}

void CVersionServerModule::Start() {
    Synchronization::CFrameworkLock lock;
    // The client's Start looks the name up at once, so settings and link are set before it.
    m_client.SetServer(ReadServerSettings());
    m_client.SetSecureLink(&m_secureLink);
    m_client.Start();
}

void CVersionServerModule::Stop() {
    Synchronization::CFrameworkLock lock;
    m_client.Stop();
    // The client can outlive this module, which owns the link as a member, so no pointer to it
    // stays behind.
    m_client.SetSecureLink(nullptr);
}

void CVersionServerModule::WaitForResult(uint32_t& result) {
    int32_t response = 0;
    // Blocks until a verdict, so the caller must not hold the framework lock.
    m_client.WaitForResponse(response);
    result = static_cast<uint32_t>(response);
}

}  // namespace Tav::Ng::VersionServer

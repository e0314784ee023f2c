#include "framework/connections/configured/ConfiguredTlsAdapter.h"

#include "framework/core/logtrace/LogTrace.h"

namespace Tav::Ng::Connections {

using _Private::Ssl::SslClientLayer;
using _Private::Ssl::SslServerLayer;
using Synchronization::CFrameworkLock;

CConfiguredTlsAdapter::CConfiguredTlsAdapter() = default;

CConfiguredTlsAdapter::~CConfiguredTlsAdapter() {
    CFrameworkLock lock;
    for (const auto& [reference, instance] : m_instances) {
        if (instance.server) {
            SslServerLayer::GetInstance().DestroyInstance(reference);
        } else {
            SslClientLayer::GetInstance().DestroyInstance(reference);
        }
    }
    m_instances.clear();
}

bool CConfiguredTlsAdapter::ServerInit(const std::string& certificateName, bool enforceTrusted) {
    CFrameworkLock lock;
    SslServerLayer& layer = SslServerLayer::GetInstance();
    if (layer.Init(certificateName, enforceTrusted)) return true;
    LogTrace::CLogTraceFacade::GetInstance().LogFormat("Configured TLS server - no server certificate \"%s\": %s",
                                                       certificateName.c_str(), layer.GetErrorText().c_str());
    return false;
}

void CConfiguredTlsAdapter::ServerCleanup() {
    CFrameworkLock lock;
    SslServerLayer::GetInstance().Cleanup();
}

bool CConfiguredTlsAdapter::CreateServerInstance(uint32_t context, IConfiguredTlsUser* user, uint32_t& reference,
                                                 bool framing) {
    CFrameworkLock lock;
    if (!SslServerLayer::GetInstance().CreateInstance(context, this, reference, framing)) return false;
    m_instances[reference] = CInstance{user, true};
    return true;
}

bool CConfiguredTlsAdapter::CreateClientInstance(uint32_t context, IConfiguredTlsUser* user,
                                                 const CConfiguredTlsClientSettings& settings, uint32_t& reference,
                                                 bool framing) {
    CFrameworkLock lock;
    SslClientLayer& layer = SslClientLayer::GetInstance();
    m_creating = user;
    const bool made = layer.CreateInstance(context, this, settings.useClientCertificate, settings.certificateName,
                                           settings.maxProtocol < 0 ? 0U : static_cast<uint32_t>(settings.maxProtocol),
                                           settings.verifyServerCertificate, reference, framing);
    m_creating = nullptr;
    if (!made) {
        LogTrace::CLogTraceFacade::GetInstance().LogFormat("Configured TLS link to %s - no TLS: %s",
                                                           settings.host.c_str(), layer.GetErrorText().c_str());
        return false;
    }
    m_instances[reference] = CInstance{user, false};
    return true;
}

void CConfiguredTlsAdapter::DestroyInstance(bool server, uint32_t reference) {
    CFrameworkLock lock;
    m_instances.erase(reference);
    if (server) {
        SslServerLayer::GetInstance().DestroyInstance(reference);
    } else {
        SslClientLayer::GetInstance().DestroyInstance(reference);
    }
}

bool CConfiguredTlsAdapter::Send(bool server, uint32_t reference, CConnectionError* error, const uint8_t* data,
                                 uint32_t length, std::string& errorText) {
    CFrameworkLock lock;
    return server ? SslServerLayer::GetInstance().Send(reference, error, data, length, errorText)
                  : SslClientLayer::GetInstance().Send(reference, error, data, length, errorText);
}

void CConfiguredTlsAdapter::Receive(bool server, uint32_t reference, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    if (server) {
        SslServerLayer::GetInstance().Receive(reference, data, length);
    } else {
        SslClientLayer::GetInstance().Receive(reference, data, length);
    }
}

IConfiguredTlsUser* CConfiguredTlsAdapter::UserOf(uint32_t reference) {
    const auto found = m_instances.find(reference);
    if (found != m_instances.end()) return found->second.user;
    return m_creating;
}

void CConfiguredTlsAdapter::OnData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    if (IConfiguredTlsUser* user = UserOf(reference)) user->OnTlsData(reference, context, data, length);
}

bool CConfiguredTlsAdapter::OnTransmit(uint32_t reference, uint32_t context, CConnectionError* error,
                                       const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    IConfiguredTlsUser* user = UserOf(reference);
    return user != nullptr && user->OnTlsTransmit(reference, context, error, data, length);
}

void CConfiguredTlsAdapter::OnClose(uint32_t reference, uint32_t context) {
    CFrameworkLock lock;
    const auto found = m_instances.find(reference);
    if (found == m_instances.end()) return;
    const CInstance instance = found->second;
    // The reason goes to the log before the user closes (and destroys) it.
    const std::string reason = instance.server ? SslServerLayer::GetInstance().GetErrorText(reference)
                                               : SslClientLayer::GetInstance().GetErrorText(reference);
    if (!reason.empty()) {
        LogTrace::CLogTraceFacade::GetInstance().LogFormat("Configured TLS %s (connection %u) - closed: %s",
                                                           instance.server ? "server" : "link", context,
                                                           reason.c_str());
    }
    instance.user->OnTlsClose(reference, context);
}

void CConfiguredTlsAdapter::OnEstablished(uint32_t reference, uint32_t context) {
    CFrameworkLock lock;
    if (IConfiguredTlsUser* user = UserOf(reference)) user->OnTlsEstablished(reference, context);
}

}  // namespace Tav::Ng::Connections

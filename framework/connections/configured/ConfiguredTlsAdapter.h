#pragma once
// The configured connections' TLS, run by the framework's TLS layer
// (SslServerLayer for accepted connections, SslClientLayer for links).
//
// Every call is made with the framework lock held, as the layer's own.
// A server does not ask for client certificates.
#include <cstdint>
#include <map>
#include <string>

#include "framework/connections/configured/ConfiguredTls.h"
#include "framework/connections/tls/SslLayer.h"
#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Connections {

class CConfiguredTlsAdapter final : public IConfiguredTlsLayer, private _Private::Ssl::ISsl {
public:
    CConfiguredTlsAdapter();
    ~CConfiguredTlsAdapter() override;
    CConfiguredTlsAdapter(const CConfiguredTlsAdapter&) = delete;
    CConfiguredTlsAdapter& operator=(const CConfiguredTlsAdapter&) = delete;

    bool ServerInit(const std::string& certificateName, bool enforceTrusted) override;
    void ServerCleanup() override;
    bool CreateServerInstance(uint32_t context, IConfiguredTlsUser* user, uint32_t& reference, bool framing) override;
    bool CreateClientInstance(uint32_t context, IConfiguredTlsUser* user, const CConfiguredTlsClientSettings& settings,
                              uint32_t& reference, bool framing) override;
    void DestroyInstance(bool server, uint32_t reference) override;
    bool Send(bool server, uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
              std::string& errorText) override;
    void Receive(bool server, uint32_t reference, const uint8_t* data, uint32_t length) override;

private:
    void OnData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) override;
    bool OnTransmit(uint32_t reference, uint32_t context, CConnectionError* error, const uint8_t* data,
                    uint32_t length) override;
    void OnClose(uint32_t reference, uint32_t context) override;
    void OnEstablished(uint32_t reference, uint32_t context) override;

    IConfiguredTlsUser* UserOf(uint32_t reference) REQUIRES(TAV_FRAMEWORK_MUTEX);

    struct CInstance {
        IConfiguredTlsUser* user = nullptr;
        bool server = false;
    };
    // The layer's references are the framework's system references: one
    // number space for both sides.
    std::map<uint32_t, CInstance> m_instances GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // The user of the client instance being made: its first record goes out
    // before its reference is known.
    IConfiguredTlsUser* m_creating GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

}  // namespace Tav::Ng::Connections

#pragma once
// The secured link to the version server: length-framed messages inside a
// TLS connection whose server certificate is checked, chain and name (the
// configured server name) against the configured CA file, or the TLS
// provider's trust when none is configured.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/connections/tls/AsyncTls.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/services/version/VersionServer.h"

namespace Tav::Ng::VersionServer {

class CTlsVersionServerLink final : public IVersionServerLink, private Connections::IAsyncTcp64ClientOutbound {
public:
    static constexpr uint32_t kMaxMessage = 1048576;

    CTlsVersionServerLink();
    explicit CTlsVersionServerLink(Connections::CAsyncTLS& tls) : m_tls(tls) {}
    CTlsVersionServerLink(const CTlsVersionServerLink&) = delete;
    CTlsVersionServerLink& operator=(const CTlsVersionServerLink&) = delete;

    bool Connect(Connections::IAsyncTcp64ClientOutbound* client, const std::string& address, uint16_t port,
                 const CServerSettings& settings, uint32_t& id, std::string& reason) override;
    bool Send(uint32_t id, const void* data, uint32_t length) override;
    void CloseImmediate(uint32_t id) override;

private:
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const Connections::CConnectionError* error) override;
    void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) override;
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
    void OnConnected(void* context, uint32_t id) override;
    void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                        const Connections::CConnectionError* error) override;

    struct CConnection {
        Connections::IAsyncTcp64ClientOutbound* client = nullptr;
        std::vector<uint8_t> received;  // the start of the next message
    };
    // The connection's client; null once it is closed by its client.
    Connections::IAsyncTcp64ClientOutbound* ClientOf(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);

    Connections::CAsyncTLS& m_tls;
    std::map<uint32_t, CConnection> m_connections GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // The client of the connection being opened (its failure may come
    // before its id is known).
    Connections::IAsyncTcp64ClientOutbound* m_opening GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

}  // namespace Tav::Ng::VersionServer

#pragma once
// Where the TLS layer plugs into the configured connections.
//
// A configured server or link with ConnectionType 3 runs TLS over an
// unframed TCP connection: the TLS layer encrypts, decrypts and frames the
// application messages (a 4-byte length inside TLS), and the configured
// connections only carry its bytes. The layer knows nothing of sockets: it
// gets the bytes received on the connection (Receive) and asks, through
// IConfiguredTlsUser, to transmit bytes, to deliver a message, to close the
// connection, or tells that the handshake is complete.
//
// Instances are named by a reference number that the layer hands out; a
// reference that no longer resolves makes a call do nothing (or fail).
//
// Until a layer is installed (SetConfiguredTlsLayer), TLS servers do not
// start (they are tried again every 10 seconds) and TLS links count as
// connect errors. Every call is made with the framework lock held.
#include <cstdint>
#include <string>

#include "framework/connections/tcp/ConnectionError.h"

namespace Tav::Ng::Connections {

// The side of the configured connections that a TLS instance calls back.
// `context` is the TCP connection's id.
class IConfiguredTlsUser {
public:
    // One whole application message.
    virtual void OnTlsData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) = 0;
    // Send these bytes on the TCP connection as they are; `error` is the one
    // given to the Send that caused them (null for handshake records).
    virtual bool OnTlsTransmit(uint32_t reference, uint32_t context, CConnectionError* error, const uint8_t* data,
                               uint32_t length) = 0;
    // The connection must be closed (handshake failure, record error, time-out).
    virtual void OnTlsClose(uint32_t reference, uint32_t context) = 0;
    virtual void OnTlsEstablished(uint32_t reference, uint32_t context) = 0;

protected:
    ~IConfiguredTlsUser() = default;
};

// The client side's settings of a configured TLS link.
struct CConfiguredTlsClientSettings {
    bool useClientCertificate = false;
    // Subject of the client certificate and the expected server name.
    std::string certificateName;
    // The configured "Ssl_MaxClientProtocol".
    int32_t maxProtocol = 0;
    bool verifyServerCertificate = true;
    // The host name or address the link connects to.
    std::string host;
};

class IConfiguredTlsLayer {
public:
    virtual ~IConfiguredTlsLayer() = default;

    // --- server side: the layer holds one server certificate; every
    // ServerInit replaces it.
    virtual bool ServerInit(const std::string& certificateName, bool enforceTrusted) = 0;
    virtual void ServerCleanup() = 0;
    virtual bool CreateServerInstance(uint32_t context, IConfiguredTlsUser* user, uint32_t& reference,
                                      bool framing) = 0;
    // --- client side: false when the credentials cannot be made; otherwise
    // the first handshake record has been handed to OnTlsTransmit.
    virtual bool CreateClientInstance(uint32_t context, IConfiguredTlsUser* user,
                                      const CConfiguredTlsClientSettings& settings, uint32_t& reference,
                                      bool framing) = 0;
    // --- both sides
    virtual void DestroyInstance(bool server, uint32_t reference) = 0;
    // Only once established; false otherwise. `errorText` gets the layer's
    // reason when it has one.
    virtual bool Send(bool server, uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
                      std::string& errorText) = 0;
    virtual void Receive(bool server, uint32_t reference, const uint8_t* data, uint32_t length) = 0;
};

// The layer the framework's configured connections use (null: none);
// returns the one installed before. Set before the framework starts.
IConfiguredTlsLayer* SetConfiguredTlsLayer(IConfiguredTlsLayer* layer);
IConfiguredTlsLayer* GetConfiguredTlsLayer();

}  // namespace Tav::Ng::Connections

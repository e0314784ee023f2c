#pragma once
// The version-server client as the framework start and shut-down see it
// (Startup::IVersionServer). The framework starts it only when its options
// ask for it (version server not switched off, requested), and waits for
// the verdict only when they say so too; the softphone switches it off.
//
// Where the server is comes from the configuration, read at every Start:
// key "versionserver" (system scope), values "name" (host name), "port"
// (1 to 65535; 1084 when absent), "tls" (non-zero: TLS with the server's
// certificate checked against the name) and "cafile" (PEM file of the
// trusted authorities; the system's when absent).
#include <cstdint>
#include <string>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/services/version/TlsVersionServerLink.h"
#include "framework/services/version/VersionServer.h"

namespace Tav::Ng::VersionServer {

inline constexpr const char* kConfigurationKey = "versionserver";

// The settings in the configuration store (framework lock held). An
// invalid port is logged and the default taken.
CServerSettings ReadServerSettings() REQUIRES(TAV_FRAMEWORK_MUTEX);

class CVersionServerModule final : public Startup::IVersionServer {
public:
    // The process-wide client unless another is given.
    CVersionServerModule();
    explicit CVersionServerModule(_Private::CVersionServer& client) : m_client(client) {}

    // Reads the settings and begins an attempt.
    void Start() override;
    void Stop() override;
    void WaitForResult(uint32_t& result) override;

    _Private::CVersionServer& GetClient() { return m_client; }

private:
    _Private::CVersionServer& m_client;
    // A server configured for TLS is reached through this link while the
    // module runs.
    CTlsVersionServerLink m_secureLink;
};

}  // namespace Tav::Ng::VersionServer

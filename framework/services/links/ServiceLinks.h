#pragma once
// What the framework services that talk over a configured connection (the
// resource controller, the remote data connections) stand on: the
// configured connections with the TCP engine that carries their links, the
// configuration store with its push service, the timer services and a clock.
// Null members are the framework's own; tests give their own.
#include <cstdint>
#include <string>

#include "framework/connections/configured/ConfigurationConnection.h"

namespace Tav::Ng {
class ITimerClock;
namespace Timers {
class CTimers;
}
namespace TimersV2 {
class Timers;
}
namespace Configuration {
class CConfigurationStore;
class CPushService;
}  // namespace Configuration
namespace Connections {
class CAsyncTcp64;
}
}  // namespace Tav::Ng

namespace Tav::Ng::Services {

// The configured connections as a service uses them. Every operation runs
// under the framework lock.
class IServiceLinks {
public:
    virtual ~IServiceLinks() = default;
    // Binds the user to the configured connection of that name (kept even
    // when none is configured yet).
    virtual void RegisterUser(const std::string& name, Connections::IConfigurationConnection* user) = 0;
    // Releases the binding; the connections that are up lose their user.
    virtual void UnregisterUser(const std::string& name) = 0;
    // One framed message on a connection the user was given.
    virtual bool Send(uint32_t connection, const uint8_t* data, uint32_t length) = 0;
    // Closes a connection (gracefully, or at once); its user hears OnClosed.
    virtual void Close(uint32_t connection, bool immediate) = 0;
};

// Over a configured-connection service and the engine of its links.
class CConfiguredServiceLinks final : public IServiceLinks {
public:
    CConfiguredServiceLinks(Connections::CConfigurationConnection& connections, Connections::CAsyncTcp64& engine)
        : m_connections(connections), m_engine(engine) {}
    // The framework's configured connections and TCP engine.
    static CConfiguredServiceLinks& GetFramework();

    void RegisterUser(const std::string& name, Connections::IConfigurationConnection* user) override;
    void UnregisterUser(const std::string& name) override;
    bool Send(uint32_t connection, const uint8_t* data, uint32_t length) override;
    void Close(uint32_t connection, bool immediate) override;

private:
    Connections::CConfigurationConnection& m_connections;
    Connections::CAsyncTcp64& m_engine;
};

// Who this process is, as the services introduce it to their peers.
struct CProcessIdentity {
    std::string application;
    std::string instance;
    std::string computer;
};

struct CServiceEnvironment {
    IServiceLinks* links = nullptr;
    Configuration::CConfigurationStore* store = nullptr;
    Configuration::CPushService* pushService = nullptr;
    TimersV2::Timers* timers = nullptr;
    Timers::CTimers* oldTimers = nullptr;
    ITimerClock* clock = nullptr;
    // Empty application: the framework's application information.
    CProcessIdentity identity;
};

// The environment with every null member replaced by the framework's own.
struct CResolvedEnvironment {
    IServiceLinks& links;
    Configuration::CConfigurationStore& store;
    Configuration::CPushService& pushService;
    TimersV2::Timers& timers;
    Timers::CTimers& oldTimers;
    ITimerClock& clock;
    CProcessIdentity identity;
};
CResolvedEnvironment Resolve(const CServiceEnvironment& environment);

// This process's identity from the framework's application information
// (what is known so far).
CProcessIdentity FrameworkIdentity();

// Reads a text value of `key` in the system scope (empty when absent).
std::string ReadText(Configuration::CConfigurationStore& store, const std::string& key, const std::string& name,
                     bool* present = nullptr);

}  // namespace Tav::Ng::Services

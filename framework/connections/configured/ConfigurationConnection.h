#pragma once
// Configured connections: named TCP servers and links that the
// configuration tree describes.
//
// Servers (the process listens) are the sub-keys of "Connections\tcp\Server",
// links (the process connects out) those of "Connections\tcp\links" and of
// "\tav.ng.framework\Connections\tcp\links"; each names itself with "Name"
// and runs plain or over TLS ("ConnectionType" 3). A component registers
// under a name with its IConfigurationConnection (RegisterUser): every
// enabled connection of that name is then started and kept up (reconnected
// every 10 seconds, restarted when its configuration changes), and the
// component hears of each connection that comes up or goes down and of every
// message. It sends with Send and detaches with UnregisterUser.
//
// Servers and links follow the configuration while the process runs: the
// push service's changes add, change and remove them.
//
// Every configured connection's state is reported to the monitoring service
// (status numbers 1390 and 1771) unless its "GuardOff" is set.
//
// Messages that flow control refuses (the link's peer acknowledges too
// slowly: 200 in flight and 500 queued) are counted per connection and
// reported in the log: when the first one is refused and, with the count,
// when sending goes through again or the connection closes.
//
// Locking: every operation takes the framework lock; the users' callbacks
// are made with it held.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/connections/tcp/ConnectionError.h"

namespace Tav::Ng {
class ITimerClock;
namespace Timers {
class CTimers;
}
namespace Configuration {
class CConfigurationStore;
class CPushService;
}  // namespace Configuration
}  // namespace Tav::Ng

namespace Tav::Ng::Connections {

class CAsyncTcp64;
class IConfiguredTlsLayer;
class IConfiguredStatisticsListener;

// A component registered for configured connections. For a link the address
// is the configured one; for a connection accepted by a server it is the
// peer's dotted address, the name and port being the server's.
class IConfigurationConnection {
public:
    // A connection of the user's name is up; the user may keep a value in
    // `context`, handed back with every later call for that connection.
    virtual void OnConnected(uint32_t connectionId, const std::string& name, const std::string& address, uint32_t port,
                             bool flowControl, void*& context) = 0;
    virtual void OnClosed(void* context, uint32_t connectionId, const std::string& name, const std::string& address,
                          uint32_t port, bool flowControl) = 0;
    virtual void OnMessage(void* context, uint32_t connectionId, const std::string& name, const std::string& address,
                           uint32_t port, bool flowControl, const uint8_t* data, uint32_t length) = 0;

protected:
    ~IConfigurationConnection() = default;
};

// What the configured connections stand on. The framework's instance uses
// the framework's own (older timers, store, push service, TCP engine, the
// installed TLS layer); tests give their own.
struct CConfiguredConnectionServices {
    Timers::CTimers* timers = nullptr;
    Configuration::CConfigurationStore* store = nullptr;
    Configuration::CPushService* pushService = nullptr;
    CAsyncTcp64* engine = nullptr;
    // The clock of the statistics' rates (null: the framework's).
    ITimerClock* clock = nullptr;
    // Null: the layer installed with SetConfiguredTlsLayer at the time of use.
    IConfiguredTlsLayer* tls = nullptr;
};

// Counters of one connection, for its users and the tests.
struct CConfiguredConnectionCounters {
    // Messages refused by flow control since the connection came up.
    uint64_t refusedByFlowControl = 0;
    // Refused since the last message that went through.
    uint64_t refusedInARow = 0;
};

class CConfigurationConnection {
public:
    // The framework's instance, built on first use, destroyed at exit.
    static CConfigurationConnection& GetInstance();

    explicit CConfigurationConnection(const CConfiguredConnectionServices& services);
    // Stops.
    ~CConfigurationConnection();
    CConfigurationConnection(const CConfigurationConnection&) = delete;
    CConfigurationConnection& operator=(const CConfigurationConnection&) = delete;

    // Reads the configured servers, links and machines and follows their
    // changes; reports every state 10 seconds later. True.
    bool Start();
    // Closes every connection, ends the subscriptions, forgets the
    // configuration and the users. Nothing when not started.
    void Stop();
    bool IsStarted() const;

    // True when at least one enabled configured connection has that name.
    // The user is remembered even when none has: one that the configuration
    // brings later starts then.
    bool RegisterUser(const std::string& name, IConfigurationConnection* user);
    // True when a configured connection has that name. `closeAll`: also the
    // connections that are up lose their user; `closeConnections`: they are
    // closed; `notify`: the user hears OnClosed for each first. A server
    // stops listening in any case.
    bool UnregisterUser(const std::string& name, bool closeAll, bool closeConnections, bool notify);

    // Sends one message on a connection that a user was given; false with
    // the error (16 for an unknown id, 37 when flow control refuses it).
    bool Send(uint32_t connectionId, const void* data, uint32_t length, CConnectionError* error = nullptr);

    // The machine that owns the address and the application that listens on
    // the port, from the "\tooling\machines" tables.
    void IdentifyPeer(const std::string& address, uint32_t port, bool& machineKnown, std::string& machineName,
                      bool& portKnown, int32_t& processType, int32_t& instance);

    // The counters of a connection that is up (false when unknown).
    bool GetCounters(uint32_t connectionId, CConfiguredConnectionCounters& counters);

    // Whether a connection runs over TLS with its handshake done (false when
    // unknown or plain).
    bool IsSecure(uint32_t connectionId);

    // Measures the message rates of the connections for `listener`
    // (SignalingStatistics.h): a sample every `intervalMs`, averaged over
    // `windowSize` samples. False when the listener measures already.
    bool AddSignalingStatistics(IConfiguredStatisticsListener* listener, uint32_t windowSize, uint32_t intervalMs);
    void RemoveSignalingStatistics(IConfiguredStatisticsListener* listener);

    class CPrivate;

private:
    std::unique_ptr<CPrivate> m_private;
};

}  // namespace Tav::Ng::Connections

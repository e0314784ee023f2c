#pragma once
// The portal layer's access record: sessions between a client side and a
// serving instance over portal links, the portals themselves, and the
// signalling of portal, distribution and instance states.
//
// Locking: every operation here is called with the framework lock held, and
// every callback (ISession, IAcceptor, the signalling listeners) is made with
// it held.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Messaging {
class CMessage;
class CBinaryField;
}  // namespace Tav::Ng::Messaging
namespace Tav::Ng::Connections {
class CAsyncTcp64;
class CConfigurationConnection;
}  // namespace Tav::Ng::Connections
namespace Tav::Ng::Configuration {
class CConfigurationStore;
class CPushService;
}  // namespace Tav::Ng::Configuration
namespace Tav::Ng::TimersV2 {
class Timers;
}

namespace Tav::Ng::PortalV2 {

// What a session's user hears. The payload is the received message's
// end-point field, valid only during the call.
class ISession {
public:
    virtual ~ISession() = default;
    virtual void OnSessionFailed(uint32_t session, uint32_t userValue, const std::string& reason) = 0;
    // `payload` is null when the final answer carried none.
    virtual void OnSessionStopped(uint32_t session, uint32_t userValue, const Messaging::CBinaryField* payload) = 0;
    virtual void OnSessionMessage(uint32_t session, uint32_t userValue, const Messaging::CBinaryField& payload) = 0;
};

// A portal's acceptor: called for every incoming session. It sets the
// callback and user value it wants; a null callback keeps the session
// without callbacks, owned by whoever holds its handle.
class IAcceptor {
public:
    virtual ~IAcceptor() = default;
    virtual void OnSessionStart(uint32_t portal, uintptr_t acceptorContext, uint32_t session,
                                const Messaging::CBinaryField& payload, ISession*& callback, uint32_t& userValue) = 0;
};

// The six session counters, summed over the portals.
struct TSessionStatistics {
    uint32_t serverNow = 0;
    uint32_t clientNow = 0;
    uint32_t peakServer = 0;
    uint32_t peakClient = 0;
    uint32_t serverEnded = 0;
    uint32_t clientEnded = 0;
};

// The identity an identified peer declared.
struct TPeerProcessInfo {
    std::string name;
    std::string instance;
    int32_t instanceNumber = 0;
    std::string version;
    std::string computerName;
    int32_t priority = 0;
};

// How a portal comes into being (nothing in the program makes one; services
// and tests that need one do).
struct TPortalSettings {
    // Sent as the instance specifier in every identification when not empty.
    std::string name;
    // A configured connection whose links the portal uses; empty: none.
    std::string connectionName;
    // Ports the portal listens on itself for peers' links.
    std::vector<uint16_t> listenPorts;
    IAcceptor* acceptor = nullptr;
    uintptr_t acceptorContext = 0;
    // Remote addresses whose links may start sessions here; a start from
    // any other peer is refused.
    std::vector<std::string> sessionPeers;
    // Whether this side announces itself up to its peers.
    bool up = true;
};

// Who this process is toward its peers (ProcessInfo of every
// Identification).
struct TPortalIdentity {
    std::string application;
    int32_t instanceNumber = 0;
    std::string instanceText = "0";
    std::string version;
    std::string computerName;
};

// What the portals stand on. Null members (and an empty application) are
// the framework's own; set before the first portal is made (tests and
// processes that compose the framework themselves).
struct TPortalServices {
    Connections::CAsyncTcp64* engine = nullptr;
    Connections::CConfigurationConnection* connections = nullptr;
    Configuration::CConfigurationStore* store = nullptr;
    Configuration::CPushService* pushService = nullptr;
    TimersV2::Timers* timers = nullptr;
    TPortalIdentity identity;
};

class CSignaling;

class CPortalV2 {
public:
    // The process's access record, built on first use.
    static CPortalV2& GetInstance();

    // Replaces the services of the portals made from now on (and of the
    // portal list, when it is not built yet).
    static void SetServices(const TPortalServices& services);

    // Makes a portal and adds it to the portal list; its handle (a system
    // reference), 0 when it could not be made.
    uint32_t CreatePortal(const TPortalSettings& settings) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // Starts a client-side session on an up instance of the portal, the
    // payload message encoded as its first end-point message. False when the
    // portal is unknown or no up instance can be chosen.
    bool StartSession(uint32_t portal, Messaging::CMessage& payload, ISession* callback, uint32_t userValue,
                      uint32_t& session) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Forgets the session; the peer is not told and no callback runs.
    void CloseSession(uint32_t session) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // The serving side's answers on a session it accepted: a message with
    // more to follow, the final answer (ends the session), a failure (ends
    // it). False when the session is unknown or its link is gone.
    bool SendSessionMessage(uint32_t session, Messaging::CMessage& payload) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool StopSession(uint32_t session, Messaging::CMessage* payload) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool FailSession(uint32_t session, const std::string& reason) REQUIRES(TAV_FRAMEWORK_MUTEX);

    void GetStatistics(TSessionStatistics& out) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The identity of the identified peer on that link; false when none.
    bool GetPeerProcessInfo(uint32_t link, TPeerProcessInfo& out) REQUIRES(TAV_FRAMEWORK_MUTEX);

    CSignaling& GetSignaling();
};

}  // namespace Tav::Ng::PortalV2

// The TCP connections of the configured servers and links: between the
// framework's TCP engine and the configured-connection logic, with a TLS
// instance between the engine and the user for TLS connections.
#include <arpa/inet.h>

#include "framework/connections/SystemReferences.h"
#include "framework/connections/configured/ConfigurationConnectionPrivate.h"

namespace Tav::Ng::Connections {

using Synchronization::CFrameworkLock;
using CPrivate = CConfigurationConnection::CPrivate;
using CInbound = CPrivate::CInboundTcpConnections;
using COutbound = CPrivate::COutboundTcpConnections;
using Configured::TTcpConnection;

namespace {

constexpr int32_t kStatusListenFailed = 1390;
constexpr uint32_t kTlsErrorTextLength = 149;

// The pointer carries the serial number itself and not an address, so it must never be
// dereferenced.
void* SerialContext(uint64_t serial) { return reinterpret_cast<void*>(static_cast<uintptr_t>(serial)); }

// A TLS send failure with the layer's reason becomes error 40.
void SetTlsError(CConnectionError* error, const std::string& text) {
    // Without a text from the layer the error is left as it was.
    if (error == nullptr || text.empty()) return;
    error->Set(CConnectionError::SslError, 0);
    // Keeps the end of a long text: of 200 characters the first 51 are cut.
    error->SetErrorText(text.size() > kTlsErrorTextLength ? text.substr(text.size() - kTlsErrorTextLength) : text);
}

// Hands received bytes to the user, which the callers have checked for null. The connection is not
// read after the call, because its table entry may be gone by then.
void TellMessage(const TTcpConnection& connection, uint32_t id, const uint8_t* data, uint32_t length) {
    // Copies: the user may close the connection from the call.
    IConfigurationConnection* user = connection.user;
    const std::string name = connection.name;
    const std::string address = connection.address;
    user->OnMessage(connection.context, id, name, address, connection.port, connection.flowControl, data, length);
}

}  // namespace

// ---------------------------------------------------------------- inbound

TTcpConnection* CInbound::Find(uint32_t id) { return m_table.Find(id); }

// Returns copies, so the caller can go through them while connections open and close. Listeners
// are left out, as they are never active.
std::vector<TTcpConnection> CInbound::Active() {
    std::vector<TTcpConnection> active;
    m_table.ForEach([&](uint32_t, TTcpConnection& connection) {
        if (connection.active) active.push_back(connection);
    });
    return active;
}

// Opens the listening socket of a configured server. Success stores an entry with active false,
// which marks it as a listener; each failure starts the retry timer.
void CInbound::Listen(const Configured::TConfiguredConnection& record) {
    TTcpConnection listener;
    listener.CopyFrom(record);
    listener.inbound = true;
    listener.active = false;
    listener.configuredSerial = record.serial;
    const uint64_t serial = record.serial;

    if (record.serverTls.tls) {
        IConfiguredTlsLayer* tls = m_owner.Tls();
        bool ready = false;
        if (tls != nullptr) {
            // Cleaned up before each attempt, so a retry does not build on what the one before set
            // up.
            tls->ServerCleanup();
            ready = tls->ServerInit(record.serverTls.certificateName, record.serverTls.enforceTrusted);
        }
        if (!ready) {
            // When TLS cannot be set up, no plain listener is opened in its place.
            m_owner.StartRetryTimer(serial, Configured::kRetryMs);
            return;
        }
    }

    CConnectionError error;
    uint32_t bindAddress = 0;
    bool bindable = true;
    if (!record.address.empty()) {
        in_addr parsed{};
        // Only a dotted IPv4 address is accepted. A host name or an IPv6 address fails here, skips
        // the engine call and is reported below as a bind error.
        bindable = ::inet_pton(AF_INET, record.address.c_str(), &parsed) == 1;
        bindAddress = parsed.s_addr;
        if (!bindable) error.Set(CConnectionError::BindFailed, EINVAL);
    }
    uint32_t id = 0;
    if (bindable && m_owner.Engine().Listen(this, SerialContext(serial), static_cast<uint16_t>(record.port), id,
                                            record.connectionType, record.flowControl,
                                            record.address.empty() ? nullptr : &bindAddress, nullptr, &error,
                                            record.maxAcceptSockets, record.minAcceptSockets)) {
        listener.connectionId = id;
        listener.state = Configured::kStateUp;
        m_owner.SetRecordState(serial, Configured::kStateUp, id);
        // Stored under the engine's listen id, by which OnAccepted finds the settings for a new
        // connection.
        m_table.Put(id, listener);
        // A retry timer left from an earlier attempt is no longer needed.
        m_owner.KillRecordTimer(serial);
        return;
    }
    // Reported whatever GuardOff says.
    CStatusMessage message(kStatusListenFailed, stUnattended);
    message.AddStringField(1416, record.name.c_str());
    message.AddCodeField(1053, 10531079);
    message.AddStringField(1003, record.address.c_str());
    message.AddInt32Field(1046, static_cast<int32_t>(record.port));
    message.AddTextField(1043, error.GetText().c_str());
    CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1);
    m_owner.StartRetryTimer(serial, Configured::kRetryMs);
}

void CInbound::SetUser(const std::string& name, IConfigurationConnection* user) {
    m_table.ForEach([&](uint32_t, TTcpConnection& connection) {
        // This reaches the listener as well as the accepted connections, so connections accepted
        // later inherit the new user.
        if (connection.name == name) connection.user = user;
    });
}

// Turns an accepted socket into a connection with the listener's settings. A plain connection is
// announced at once, a TLS one only when OnTlsEstablished runs.
void CInbound::OnAccepted(void*, uint32_t listenId, uint32_t id) {
    CFrameworkLock lock;
    CAsyncTcp64& engine = m_owner.Engine();
    const TTcpConnection* found = Find(listenId);
    // An unknown listen id, or one that belongs to an accepted connection, gives no settings to
    // use, so the socket is closed.
    if (found == nullptr || found->active) {
        engine.CloseConnectionImmediate(id, nullptr);
        return;
    }
    // Copied because the pointer leads into the table, which the steps below change.
    const TTcpConnection listener = *found;
    engine.AttachClient(id, this, nullptr, nullptr);
    const std::string peer = engine.GetRemoteAddressText(id);

    // Name, user and TLS settings come from the listener; only what differs for an accepted
    // connection is set afterwards.
    TTcpConnection connection = listener;
    connection.active = true;
    connection.state = Configured::kStateUp;
    connection.connectionId = id;
    connection.publicPeer = engine.IsPublicAddress(id);
    connection.context = nullptr;
    connection.listenId = listenId;
    connection.inbound = true;

    if (!listener.serverTls.tls) {
        // In the table before the owner is told, so the connection can already be found by its id
        // during that call.
        TTcpConnection& stored = m_table.Put(id, connection);
        if (!m_owner.OnInboundConnected(listener, listener.configuredSerial, id, peer, stored)) {
            // Erased before the socket is closed, so a close report for this id finds no entry and
            // tells nobody.
            m_table.Erase(id);
            engine.CloseConnectionImmediate(id, nullptr);
        }
        return;
    }
    IConfiguredTlsLayer* tls = m_owner.Tls();
    uint32_t reference = 0;
    // The instance can be made before the table entry exists, because a TLS server sends nothing
    // until the client has spoken. The client side in COutbound::OnConnected needs the opposite
    // order.
    if (tls == nullptr || !tls->CreateServerInstance(id, this, reference, true)) {
        engine.CloseConnectionImmediate(id, nullptr);
        return;
    }
    connection.tlsReference = reference;
    connection.tlsActive = true;
    connection.tlsEstablished = false;
    m_table.Put(id, connection);
}

// Ends one entry: destroys its TLS instance, tells the owner and erases it. An unknown id is
// ignored, so a second close report does nothing.
void CInbound::Closed(uint32_t id) {
    TTcpConnection* found = Find(id);
    if (found == nullptr) return;
    const TTcpConnection connection = *found;
    if (!connection.tlsActive) {
        if (connection.active) m_owner.OnConnectionClosed(connection, id);
    } else {
        if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(true, connection.tlsReference);
        // The owner was told of a TLS connection only after its handshake, so it hears of the
        // close only in that case.
        if (connection.tlsEstablished) m_owner.OnConnectionClosed(connection, id);
    }
    m_table.Erase(id);
}

void CInbound::OnClosed(void*, uint32_t id, const char*, uint32_t, const CConnectionError*) {
    CFrameworkLock lock;
    Closed(id);
}

void CInbound::Deliver(uint32_t id, const uint8_t* data, uint32_t length) {
    TTcpConnection* connection = Find(id);
    // Without a user the data is dropped.
    if (connection == nullptr || connection->user == nullptr) return;
    TellMessage(*connection, id, data, length);
}

void CInbound::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    TTcpConnection* connection = Find(id);
    if (connection == nullptr || connection->user == nullptr) return;
    if (!connection->tlsActive) {
        TellMessage(*connection, id, data, length);
    } else if (IConfiguredTlsLayer* tls = m_owner.Tls()) {
        // These are still encrypted bytes. The TLS instance decrypts them and returns the plain
        // data through OnTlsData, which passes it to Deliver.
        tls->Receive(true, connection->tlsReference, data, length);
    }
}

void CInbound::OnTlsData(uint32_t, uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    Deliver(id, data, length);
}

bool CInbound::OnTlsTransmit(uint32_t, uint32_t id, CConnectionError* error, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    const TTcpConnection* connection = Find(id);
    if (connection == nullptr || connection->user == nullptr) return false;
    // Goes straight to the engine. These bytes are TLS records already, and Send would pass them
    // to the TLS instance again.
    return m_owner.Engine().Send(id, data, length, nullptr, error);
}

void CInbound::OnTlsClose(uint32_t, uint32_t id) {
    CFrameworkLock lock;
    // The table entry is left for OnClosed to remove.
    m_owner.Engine().CloseConnection(id, nullptr);
}

void CInbound::OnTlsEstablished(uint32_t, uint32_t id) {
    CFrameworkLock lock;
    TTcpConnection* connection = Find(id);
    if (connection == nullptr) return;
    const TTcpConnection* listener = Find(connection->listenId);
    if (listener == nullptr || connection->user == nullptr) return;
    // Copied for the same reason as in OnAccepted: the owner's call may change the table.
    const TTcpConnection listenerCopy = *listener;
    // Set before the owner is told, so a close from within that call is reported as the close of
    // an established connection.
    connection->tlsEstablished = true;
    const std::string peer = m_owner.Engine().GetRemoteAddressText(id);
    if (!m_owner.OnInboundConnected(listenerCopy, connection->configuredSerial, id, peer, *connection)) {
        m_table.Erase(id);
        m_owner.Engine().CloseConnection(id, nullptr);
    }
}

// Closes the accepted connections of a server, or only takes their user away when closeConnections
// is false. The listener itself loses its user but goes on listening until StopListening.
void CInbound::CloseServer(const std::string& name, bool closeConnections, bool notify) {
    std::vector<uint32_t> ids;
    m_table.ForEach([&](uint32_t id, TTcpConnection& connection) {
        // The ids are collected first because the loop below erases entries, which must not happen
        // while the table is being walked.
        if (connection.name == name) ids.push_back(id);
    });
    for (uint32_t id : ids) {
        TTcpConnection* connection = Find(id);
        // A user called for an earlier id may have closed this one in the meantime.
        if (connection == nullptr) continue;
        if (closeConnections && connection->active) {
            // With notify the user (and the statistics) hear of it first.
            if (notify) Closed(id);
            // After a notified close the entry is normally gone, since Closed has destroyed the
            // TLS instance and erased it. This part does the same work for the silent case.
            if ((connection = Find(id)) != nullptr) {
                if (connection->tlsActive)
                    if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(true, connection->tlsReference);
                m_table.Erase(id);
            }
            m_owner.Engine().CloseConnectionImmediate(id, nullptr);
            continue;
        }
        // OnMessage and Deliver drop what arrives for a connection without a user.
        connection->user = nullptr;
    }
}

void CInbound::StopListening(const std::string& name) {
    std::vector<uint32_t> ids;
    m_table.ForEach([&](uint32_t id, TTcpConnection& connection) {
        // Only listeners match; connections already accepted from them stay open.
        if (connection.name == name && connection.inbound && !connection.active) ids.push_back(id);
    });
    for (uint32_t id : ids) StopListener(id);
}

void CInbound::StopListener(uint32_t listenId) {
    const TTcpConnection* connection = Find(listenId);
    // Refuses the id of an accepted connection, which must not be handed to StopListen.
    if (connection == nullptr || connection->active) return;
    m_owner.Engine().StopListen(listenId, nullptr);
    m_table.Erase(listenId);
}

// Plain connections send through the engine. For TLS the data goes to the instance, whose records
// come back through OnTlsTransmit and reach the engine there.
bool CInbound::Send(uint32_t id, const void* data, uint32_t length, CConnectionError* error) {
    const TTcpConnection* connection = Find(id);
    if (connection == nullptr || !connection->tlsActive) return m_owner.Engine().Send(id, data, length, nullptr, error);
    IConfiguredTlsLayer* tls = m_owner.Tls();
    std::string text;
    if (tls != nullptr &&
        tls->Send(true, connection->tlsReference, error, static_cast<const uint8_t*>(data), length, text))
        return true;
    SetTlsError(error, text);
    return false;
}

void CInbound::CloseAll() {
    // Works on the entries handed over by TakeAll and tells neither owner nor users. Listeners and
    // accepted connections need different engine calls, so the two are told apart by active.
    for (auto& [id, connection] : m_table.TakeAll()) {
        if (!connection.active) {
            m_owner.Engine().StopListen(id, nullptr);
            continue;
        }
        if (connection.tlsActive)
            if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(true, connection.tlsReference);
        m_owner.Engine().CloseConnectionImmediate(id, nullptr);
    }
}

// --------------------------------------------------------------- outbound

TTcpConnection* COutbound::Find(uint32_t id) { return m_table.Find(id); }

std::vector<TTcpConnection> COutbound::Active() {
    std::vector<TTcpConnection> active;
    m_table.ForEach([&](uint32_t, TTcpConnection& link) {
        if (link.active) active.push_back(link);
    });
    return active;
}

// Starts a link and puts it into the table as not yet active. The user hears of it later, from
// OnConnected for a plain link or from OnTlsEstablished for a TLS one.
void COutbound::Connect(const Configured::TConfiguredConnection& record) {
    TTcpConnection link;
    link.CopyFrom(record);
    // The fields that describe a running connection are reset, so nothing of an earlier attempt
    // carries over from the record.
    link.inbound = false;
    link.active = false;
    link.context = nullptr;
    link.connectionId = 0;
    link.tlsReference = 0;
    link.tlsActive = false;
    link.tlsEstablished = false;
    link.configuredSerial = record.serial;
    const uint64_t serial = record.serial;
    m_owner.SetRecordState(serial, Configured::kStateDown, record.connectionId);

    uint32_t id = 0;
    CConnectionError error;
    // Lets OnConnectError recognise a failure reported from inside the call below, when the link
    // has no table entry yet.
    m_connecting = true;
    m_failedWhileConnecting = false;
    const bool started = m_owner.Engine().Connect(this, nullptr, record.address, static_cast<uint16_t>(record.port), id,
                                                  record.connectionType, record.flowControl, nullptr, &error);
    m_connecting = false;
    // The attempt did not start at all, so only the retry timer is set.
    if (!started) {
        m_owner.StartRetryTimer(serial, Configured::kRetryMs);
        return;
    }
    link.connectionId = id;
    // The link never enters the table in this case. The owner gets the local copy, which already
    // has its id.
    if (m_failedWhileConnecting) {
        // The engine reported the failure before its id was known here.
        m_owner.OnLinkConnectError(link);
        return;
    }
    m_owner.SetRecordState(serial, Configured::kStateDown, id);
    m_table.Put(id, link);
}

// A plain link is up as soon as the socket is. For TLS this only starts the handshake, and the
// owner is told in OnTlsEstablished.
void COutbound::OnConnected(void*, uint32_t id) {
    CFrameworkLock lock;
    TTcpConnection* link = Find(id);
    if (link == nullptr) return;
    link->connectionId = id;
    if (!link->clientTls.tls) {
        link->active = true;
        m_owner.OnLinkConnected(*link, id);
        return;
    }
    IConfiguredTlsLayer* tls = m_owner.Tls();
    CConfiguredTlsClientSettings settings;
    settings.useClientCertificate = link->clientTls.useClientCertificate;
    settings.certificateName = link->clientTls.certificateName;
    settings.maxProtocol = link->clientTls.maxProtocol;
    settings.verifyServerCertificate = link->clientTls.verifyServerCertificate;
    settings.host = link->address;
    // Active before the instance exists: its first record goes out during
    // its creation.
    link->tlsActive = true;
    link->active = true;
    link->tlsEstablished = false;
    uint32_t reference = 0;
    if (tls == nullptr || !tls->CreateClientInstance(id, this, settings, reference, true)) {
        m_owner.Engine().CloseConnectionImmediate(id, nullptr);
        // Looked up again because closing may already have reported the end and removed the entry.
        // The connect error is then not reported a second time.
        if ((link = Find(id)) != nullptr) {
            const TTcpConnection copy = *link;
            m_table.Erase(id);
            m_owner.OnLinkConnectError(copy);
        }
        return;
    }
    // Creating the instance can call back into this class, so the old pointer may be stale and the
    // entry is looked up again before the reference is stored.
    if ((link = Find(id)) != nullptr) link->tlsReference = reference;
}

void COutbound::OnConnectError(void*, uint32_t id, const char*, uint32_t, const CConnectionError*) {
    CFrameworkLock lock;
    TTcpConnection* link = Find(id);
    if (link == nullptr) {
        // Outside Connect an unknown id is ignored; inside it the failure is noted, and Connect
        // reports it once the id is known.
        if (m_connecting) m_failedWhileConnecting = true;
        return;
    }
    const TTcpConnection copy = *link;
    // Erased before the owner is told, so the failed link can no longer be found during that call.
    m_table.Erase(id);
    m_owner.OnLinkConnectError(copy);
}

void COutbound::Closed(uint32_t id) {
    TTcpConnection* link = Find(id);
    if (link == nullptr) return;
    const TTcpConnection copy = *link;
    if (copy.tlsActive)
        if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(false, copy.tlsReference);
    // A link that never came up (connect pending, or its TLS handshake not
    // complete) counts as a connect error: its user never heard of it.
    const bool wasUp = copy.active && (!copy.tlsActive || copy.tlsEstablished);
    // A TLS link that closes in mid-handshake has active true and tlsEstablished false, so wasUp
    // is false and the owner gets a connect error.
    if (wasUp) {
        m_owner.OnConnectionClosed(copy, id);
    } else {
        m_owner.OnLinkConnectError(copy);
    }
    m_table.Erase(id);
}

void COutbound::OnClosed(void*, uint32_t id, const char*, uint32_t, const CConnectionError*) {
    CFrameworkLock lock;
    Closed(id);
}

void COutbound::Deliver(uint32_t id, const uint8_t* data, uint32_t length) {
    TTcpConnection* link = Find(id);
    if (link == nullptr || link->user == nullptr) return;
    TellMessage(*link, id, data, length);
}

void COutbound::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    TTcpConnection* link = Find(id);
    if (link == nullptr) return;
    // Decided by the configured setting and not by tlsActive, so raw bytes of a TLS link never
    // reach the user, whatever state the handshake is in.
    if (!link->clientTls.tls) {
        if (link->user != nullptr) TellMessage(*link, id, data, length);
    } else if (IConfiguredTlsLayer* tls = m_owner.Tls()) {
        tls->Receive(false, link->tlsReference, data, length);
    }
}

void COutbound::OnTlsData(uint32_t, uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    Deliver(id, data, length);
}

bool COutbound::OnTlsTransmit(uint32_t, uint32_t id, CConnectionError* error, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    const TTcpConnection* link = Find(id);
    // A link without a user sends no more TLS records, and the layer sees this as a failed
    // transmit.
    if (link == nullptr || link->user == nullptr) return false;
    // Sent by the engine directly, as the data is encrypted already.
    return m_owner.Engine().Send(id, data, length, nullptr, error);
}

void COutbound::OnTlsClose(uint32_t, uint32_t id) {
    CFrameworkLock lock;
    m_owner.Engine().CloseConnection(id, nullptr);
}

void COutbound::OnTlsEstablished(uint32_t, uint32_t id) {
    CFrameworkLock lock;
    TTcpConnection* link = Find(id);
    if (link == nullptr) return;
    // Set before the owner is told, because Closed uses it to choose between a close and a connect
    // error.
    link->tlsEstablished = true;
    m_owner.OnLinkConnected(*link, id);
}

// Gives the link its user and reports the connection to it. A null user is stored without any
// call.
void COutbound::SetUserAndNotify(uint32_t id, IConfigurationConnection* user) {
    TTcpConnection* link = Find(id);
    if (link == nullptr) return;
    link->user = user;
    if (link->disableWatchdogFcr) m_owner.Engine().DisableWatchdogReports(id, true);
    if (user == nullptr) return;
    // The user may replace the context through the reference. A local variable takes it, because
    // the user may also close the link during the call, and the entry would then be gone.
    void* context = link->context;
    const std::string name = link->name;
    const std::string address = link->address;
    user->OnConnected(id, name, address, link->port, link->flowControl, context);
    // Stored only if the link is still there; later calls to the user pass this value on.
    if ((link = Find(id)) != nullptr) link->context = context;
}

void COutbound::CloseLink(uint32_t id, bool close, bool notify) {
    TTcpConnection* link = Find(id);
    // With close false the link is left completely untouched.
    if (link == nullptr || !close) return;
    if (!notify) {
        if (link->tlsActive)
            if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(false, link->tlsReference);
    } else {
        // Closed destroys the TLS instance, reports the end to the owner and erases the entry. The
        // silent branch above only destroys the instance, and the entry goes at the end.
        Closed(id);
    }
    m_owner.Engine().CloseConnectionImmediate(id, nullptr);
    m_table.Erase(id);
}

void COutbound::ClearUser(uint32_t id) {
    // The link stays open. Data that arrives for it is dropped until another user is set.
    if (TTcpConnection* link = Find(id)) link->user = nullptr;
}

bool COutbound::Send(uint32_t id, const void* data, uint32_t length, CConnectionError* error) {
    const TTcpConnection* link = Find(id);
    if (link == nullptr || !link->tlsActive) return m_owner.Engine().Send(id, data, length, nullptr, error);
    IConfiguredTlsLayer* tls = m_owner.Tls();
    std::string text;
    // The first argument tells the layer which side the reference belongs to: false for links,
    // true for accepted connections.
    if (tls != nullptr && tls->Send(false, link->tlsReference, error, static_cast<const uint8_t*>(data), length, text))
        return true;
    SetTlsError(error, text);
    return false;
}

void COutbound::CloseAll() {
    for (auto& [id, link] : m_table.TakeAll()) {
        // The instance is destroyed while its socket is still open. There are no listeners in this
        // table, so each entry is closed the same way.
        if (link.tlsActive)
            if (IConfiguredTlsLayer* tls = m_owner.Tls()) tls->DestroyInstance(false, link.tlsReference);
        m_owner.Engine().CloseConnectionImmediate(id, nullptr);
    }
}

}  // namespace Tav::Ng::Connections

/*
 * Lets a client written for the plain TCP callbacks exchange length-prefixed messages over TLS.
 * Connect registers this object as the TLS listener and files the client under the connection id;
 * later callbacks find the client by that id and pass the event on with a null context. Outgoing
 * messages get a 4-byte big-endian length, and incoming bytes are gathered per connection until a
 * whole message can be cut off. The callbacks, Connect and CloseImmediate work on the table under
 * the framework lock.
 */
#include "framework/services/version/TlsVersionServerLink.h"

#include <cstring>

#include "platform/bytes/Bytes.h"

namespace Tav::Ng::VersionServer {

using Synchronization::CFrameworkLock;

CTlsVersionServerLink::CTlsVersionServerLink() : m_tls(Connections::CAsyncTLS::GetInstance()) {}

bool CTlsVersionServerLink::Connect(Connections::IAsyncTcp64ClientOutbound* client, const std::string& address,
                                    uint16_t port, const CServerSettings& settings, uint32_t& id, std::string& reason) {
    CFrameworkLock lock;
    Connections::CAsyncTLS::TOptions options;
    options.m_serverName = settings.name;
    options.m_verifyServerCertificate = true;
    options.m_trustFile = settings.caFile;
    Connections::CConnectionError error;
    // A callback arriving while Open still runs finds no table entry for its id, so ClientOf falls
    // back on this pointer.
    m_opening = client;
    const bool opened = m_tls.Open(this, nullptr, address, port, options, id, &error);
    m_opening = nullptr;
    if (!opened) {
        reason = error.GetText();
        return false;
    }
    m_connections[id].client = client;
    return true;
}

bool CTlsVersionServerLink::Send(uint32_t id, const void* data, uint32_t length) {
    // The limit counts the message without its prefix, as on the receiving side. A 5-byte message
    // leaves as 9 bytes, an empty one as four zero bytes.
    if (length > kMaxMessage) return false;
    std::vector<uint8_t> framed(4 + static_cast<size_t>(length));
    platform::bytes::PutBe32(framed.data(), length);
    if (length > 0) std::memcpy(framed.data() + 4, data, length);
    std::string errorText;
    return m_tls.Send(id, framed.data(), static_cast<uint32_t>(framed.size()), errorText);
}

void CTlsVersionServerLink::CloseImmediate(uint32_t id) {
    CFrameworkLock lock;
    // Its client hears no more of it.
    m_connections.erase(id);
    // With the entry already gone, an OnClosed for this id returns early.
    m_tls.Close(id, nullptr);
}

// Call with the framework lock held. Null when the id is unknown and no Connect is under way.
Connections::IAsyncTcp64ClientOutbound* CTlsVersionServerLink::ClientOf(uint32_t id) {
    const auto found = m_connections.find(id);
    if (found != m_connections.end()) return found->second.client;
    return m_opening;
}

void CTlsVersionServerLink::OnConnected(void*, uint32_t id) {
    CFrameworkLock lock;
    if (Connections::IAsyncTcp64ClientOutbound* client = ClientOf(id)) client->OnConnected(nullptr, id);
}

void CTlsVersionServerLink::OnConnectError(void*, uint32_t id, const char* text, uint32_t textLength,
                                           const Connections::CConnectionError* error) {
    CFrameworkLock lock;
    Connections::IAsyncTcp64ClientOutbound* client = ClientOf(id);
    // Looked up first, since this drops the entry; after a failure inside Open there is none and
    // nothing is erased.
    m_connections.erase(id);
    if (client != nullptr) client->OnConnectError(nullptr, id, text, textLength, error);
}

void CTlsVersionServerLink::OnClosed(void*, uint32_t id, const char* text, uint32_t textLength,
                                     const Connections::CConnectionError* error) {
    CFrameworkLock lock;
    const auto found = m_connections.find(id);
    if (found == m_connections.end()) return;
    Connections::IAsyncTcp64ClientOutbound* client = found->second.client;
    // The entry goes before the call, so the client may open or close connections from its
    // callback without disturbing this iterator.
    m_connections.erase(found);
    client->OnClosed(nullptr, id, text, textLength, error);
}

void CTlsVersionServerLink::OnSendBufferNotification(void*, uint32_t id, uint32_t bytes, uint32_t reference) {
    CFrameworkLock lock;
    const auto found = m_connections.find(id);
    if (found != m_connections.end()) found->second.client->OnSendBufferNotification(nullptr, id, bytes, reference);
}

void CTlsVersionServerLink::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    auto found = m_connections.find(id);
    if (found == m_connections.end()) return;
    std::vector<uint8_t>& received = found->second.received;
    received.insert(received.end(), data, data + length);
    // Received chunks need not match messages. With length 3 and only 2 body bytes, 6 of 7 bytes
    // are there and the loop waits; if 2 more arrive, 7 are taken and 1 stays for the next
    // message.
    while (received.size() >= 4) {
        const uint32_t size = platform::bytes::GetBe32(received.data());
        // Tested before waiting for the body, so an oversized length never makes the buffer
        // collect that much.
        if (size > kMaxMessage) {
            // Not a peer of ours: the connection goes, as a closed one.
            Connections::IAsyncTcp64ClientOutbound* client = found->second.client;
            m_connections.erase(found);
            m_tls.Close(id, nullptr);
            client->OnClosed(nullptr, id, nullptr, 0, nullptr);
            return;
        }
        if (received.size() < 4 + static_cast<size_t>(size)) return;
        // Copied out and removed before the client is called, because the client may close the
        // connection and so destroy the buffer.
        const std::vector<uint8_t> message(received.begin() + 4, received.begin() + 4 + size);
        received.erase(received.begin(), received.begin() + 4 + size);
        Connections::IAsyncTcp64ClientOutbound* client = found->second.client;
        client->OnMessage(nullptr, id, message.data(), size);
        // The client may have closed it meanwhile.
        found = m_connections.find(id);
        if (found == m_connections.end()) return;
    }
}

}  // namespace Tav::Ng::VersionServer

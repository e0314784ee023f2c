#include "framework/connections/dns/DnsTransports.h"

#include <arpa/inet.h>

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cstring>

#include "framework/connections/dns/DnsIo.h"
#include "framework/connections/dns/DnsSettings.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/bytes/Bytes.h"

namespace Tav::Ng::Dns::_Private {

using Synchronization::CFrameworkLock;

namespace {

bool ToEndpoint(const std::string& server, asio::ip::address_v4& address, uint16_t& port) {
    sockaddr_in socketAddress{};
    if (!ParseServerAddress(server, socketAddress)) return false;
    address = asio::ip::address_v4(ntohl(socketAddress.sin_addr.s_addr));
    port = ntohs(socketAddress.sin_port);
    return true;
}

}  // namespace

// ------------------------------------------------------------------- UDP

CDnsUdpTransport::CDnsUdpTransport(const std::vector<std::string>& servers, const uint8_t* message, size_t length,
                                   IDnsTransport* request)
    : m_request(request),
      m_servers(servers),
      m_message(message, message + length),
      m_socket(GetIoContext()),
      m_buffer(65536) {}

CDnsUdpTransport::~CDnsUdpTransport() = default;

std::shared_ptr<CDnsUdpTransport> CDnsUdpTransport::Create(const std::vector<std::string>& servers,
                                                           const uint8_t* message, size_t length,
                                                           IDnsTransport* request) {
    std::shared_ptr<CDnsUdpTransport> transport(new CDnsUdpTransport(servers, message, length, request));
    transport->Open();
    return transport;
}

void CDnsUdpTransport::Open() {
    asio::error_code error;
    // Port 0: the system picks a free port at random.
    m_socket.open(asio::ip::udp::v4(), error);
    if (!error) m_socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), error);
    if (!error) m_localPort = m_socket.local_endpoint(error).port();
    if (error) {
        // Without a socket nothing is sent; the timer still runs the list
        // down to its time-out.
        m_socket.close(error);
        m_localPort = 0;
    }
    GetTimerService().SetTimer(this, this, kDnsTimeoutMs, true);
    if (m_socket.is_open()) {
        asio::post(GetIoContext(), [self = shared_from_this()] {
            CFrameworkLock lock;
            if (!self->m_ended) self->OnOpened();
        });
    }
}

void CDnsUdpTransport::OnOpened() {
    Receive();
    SendToNext();
}

void CDnsUdpTransport::SendToNext() {
    if (m_next >= m_servers.size()) {
        IDnsTransport* request = m_request;
        m_request = nullptr;
        auto self = shared_from_this();
        End();
        if (request != nullptr) request->OnError("Timeout");
        return;
    }
    const std::string& server = m_servers[m_next++];
    asio::ip::address_v4 address;
    uint16_t port = 0;
    if (!ToEndpoint(server, address, port) || !m_socket.is_open()) return;
    const asio::ip::udp::endpoint endpoint(address, port);
    m_asked.push_back(endpoint);
    asio::error_code error;
    m_socket.send_to(asio::buffer(m_message), endpoint, 0, error);
}

void CDnsUdpTransport::Receive() {
    if (!m_socket.is_open()) return;
    m_socket.async_receive_from(asio::buffer(m_buffer), m_sender,
                                [self = shared_from_this()](const asio::error_code& error, size_t length) {
                                    CFrameworkLock lock;
                                    self->OnReceived(error, length);
                                });
}

bool CDnsUdpTransport::IsReplyToUs(size_t length) const {
    // Header: the id, QR set, one question; then the question as asked,
    // octet for octet (servers echo it).
    constexpr size_t kHeader = 12;
    if (length < kHeader || m_message.size() < kHeader) return false;
    if (m_buffer[0] != m_message[0] || m_buffer[1] != m_message[1]) return false;
    if ((m_buffer[2] & 0x80) == 0 || m_buffer[4] != 0 || m_buffer[5] != 1) return false;
    const size_t question = m_message.size() - kHeader;
    if (length - kHeader < question) return false;
    if (!std::equal(m_message.begin() + kHeader, m_message.end(), m_buffer.begin() + kHeader)) return false;
    return std::find(m_asked.begin(), m_asked.end(), m_sender) != m_asked.end();
}

void CDnsUdpTransport::OnReceived(const asio::error_code& error, size_t length) {
    if (m_ended) return;
    if (error) {
        // Errors of the socket are ignored; the timer goes on.
        if (error != asio::error::operation_aborted) Receive();
        return;
    }
    if (!IsReplyToUs(length)) {
        // A datagram from elsewhere, with another id or another question:
        // not our reply.
        Receive();
        return;
    }
    IDnsTransport* request = m_request;
    m_request = nullptr;
    auto self = shared_from_this();
    End();
    if (request != nullptr) request->OnAnswer(m_buffer.data(), length);
}

void CDnsUdpTransport::OnTimer(void*) {
    if (m_ended) return;
    auto self = shared_from_this();
    GetTimerService().SetTimer(this, this, kDnsTimeoutMs, true);
    SendToNext();
}

void CDnsUdpTransport::Close() {
    m_request = nullptr;
    End();
}

void CDnsUdpTransport::End() {
    if (m_ended) return;
    m_ended = true;
    GetTimerService().KillTimer(this);
    asio::error_code error;
    m_socket.close(error);
}

// ------------------------------------------------------------------- TCP

void CDnsTcpReply::Clear() {
    m_prefixFilled = 0;
    m_reply.clear();
    m_filled = 0;
}

bool CDnsTcpReply::Feed(const uint8_t* data, size_t length) {
    while (length > 0 && m_prefixFilled < 2) {
        m_prefix[m_prefixFilled++] = *data++;
        --length;
        if (m_prefixFilled == 2) {
            m_reply.assign(platform::bytes::GetBe16(m_prefix), 0);
            m_filled = 0;
        }
    }
    if (m_prefixFilled < 2) return false;
    const size_t take = std::min(length, m_reply.size() - m_filled);
    if (take > 0) std::memcpy(m_reply.data() + m_filled, data, take);
    m_filled += take;
    return m_filled == m_reply.size();
}

CDnsTcpTransport::CDnsTcpTransport(const std::vector<std::string>& servers, const uint8_t* message, size_t length,
                                   IDnsTransport* request)
    : m_request(request), m_servers(servers), m_socket(GetIoContext()) {
    // RFC 1035, 4.2.2: the message is preceded by its length.
    m_framed.reserve(length + 2);
    m_framed.resize(2);
    platform::bytes::PutBe16(m_framed.data(), static_cast<uint16_t>(length));
    m_framed.insert(m_framed.end(), message, message + length);
}

CDnsTcpTransport::~CDnsTcpTransport() = default;

std::shared_ptr<CDnsTcpTransport> CDnsTcpTransport::Create(const std::vector<std::string>& servers,
                                                           const uint8_t* message, size_t length,
                                                           IDnsTransport* request) {
    std::shared_ptr<CDnsTcpTransport> transport(new CDnsTcpTransport(servers, message, length, request));
    if (servers.empty()) {
        transport->FailLater("No dns servers found");
        return transport;
    }
    std::string errorName;
    transport->m_next = 1;
    if (!transport->StartConnect(servers[0], errorName))
        transport->FailLater("Could not start connection to dns server [" + errorName + "]");
    return transport;
}

bool CDnsTcpTransport::StartConnect(const std::string& server, std::string& errorName) {
    asio::ip::address_v4 address;
    uint16_t port = 0;
    if (!ToEndpoint(server, address, port)) {
        errorName = "WSAConnectError";
        return false;
    }
    asio::error_code error;
    m_socket.open(asio::ip::tcp::v4(), error);
    if (error) {
        errorName = "OpenSocketFailed";
        return false;
    }
    const uint64_t connection = ++m_connection;
    m_state = stConnecting;
    m_socket.async_connect(asio::ip::tcp::endpoint(address, port),
                           [self = shared_from_this(), connection](const asio::error_code& error) {
                               CFrameworkLock lock;
                               self->OnConnected(connection, error);
                           });
    return true;
}

void CDnsTcpTransport::OnConnected(uint64_t connection, const asio::error_code& error) {
    if (m_ended || connection != m_connection) return;
    if (error) {
        TryNextServer();
        return;
    }
    m_reply.Clear();
    m_state = stConnected;
    asio::async_write(m_socket, asio::buffer(m_framed),
                      [self = shared_from_this(), connection](const asio::error_code& error, size_t) {
                          CFrameworkLock lock;
                          if (self->m_ended || connection != self->m_connection || !error) return;
                          // The connection broke while sending: it counts as closed.
                          GetTimerService().KillTimer(self.get());
                          self->TryNextServer();
                      });
    GetTimerService().SetTimer(this, this, kDnsTimeoutMs, false);
    ReadMore();
}

void CDnsTcpTransport::ReadMore() {
    const uint64_t connection = m_connection;
    m_socket.async_read_some(asio::buffer(m_chunk),
                             [self = shared_from_this(), connection](const asio::error_code& error, size_t length) {
                                 CFrameworkLock lock;
                                 self->OnRead(connection, error, length);
                             });
}

void CDnsTcpTransport::OnRead(uint64_t connection, const asio::error_code& error, size_t length) {
    if (m_ended || connection != m_connection) return;
    if (error) {
        // Closed by the server, or broken: the next server is tried.
        GetTimerService().KillTimer(this);
        TryNextServer();
        return;
    }
    if (m_reply.Feed(m_chunk, length)) {
        ReportAnswer();
        return;
    }
    ReadMore();
}

void CDnsTcpTransport::TryNextServer() {
    CloseConnection();
    if (m_next >= m_servers.size()) {
        ReportError("No response received");
        return;
    }
    const std::string& server = m_servers[m_next++];
    std::string errorName;
    if (!StartConnect(server, errorName))
        ReportError("Could not start connection to dns server:" + server + " [" + errorName + "]");
}

void CDnsTcpTransport::CloseConnection() {
    ++m_connection;
    m_state = stIdle;
    asio::error_code error;
    m_socket.close(error);
}

void CDnsTcpTransport::ReportAnswer() {
    auto self = shared_from_this();
    GetTimerService().KillTimer(this);
    CloseConnection();
    m_ended = true;
    IDnsTransport* request = m_request;
    m_request = nullptr;
    if (request != nullptr) request->OnAnswer(m_reply.GetReply().data(), m_reply.GetReply().size());
}

void CDnsTcpTransport::ReportError(const std::string& text) {
    auto self = shared_from_this();
    GetTimerService().KillTimer(this);
    CloseConnection();
    m_ended = true;
    IDnsTransport* request = m_request;
    m_request = nullptr;
    if (request != nullptr) request->OnError(text);
}

void CDnsTcpTransport::OnTimer(void*) {
    if (m_ended) return;
    // No further server is tried.
    ReportError("DNS timeout");
}

void CDnsTcpTransport::Detach() {
    m_request = nullptr;
    GetTimerService().KillTimer(this);
    CloseConnection();
    m_ended = true;
}

void CDnsTcpTransport::FailLater(const std::string& text) {
    m_failure = text;
    m_failurePending = true;
    m_ended = true;
    auto* holder = new std::shared_ptr<CDnsTcpTransport>(shared_from_this());
    if (!CThreadPool::GetInstance().StartThread(&CDnsTcpTransport::FailThread, holder, "DnsFailThread")) {
        // No pool thread: the I/O thread reports instead.
        asio::post(GetIoContext(), [holder] { FailThread(holder); });
    }
}

void CDnsTcpTransport::FailThread(void* context) {
    auto* holder = static_cast<std::shared_ptr<CDnsTcpTransport>*>(context);
    {
        CFrameworkLock lock;
        CDnsTcpTransport& transport = **holder;
        transport.m_failurePending = false;
        IDnsTransport* request = transport.m_request;
        transport.m_request = nullptr;
        if (request != nullptr) request->OnError(transport.m_failure);
        // The holder may be the last reference: let it go under the lock,
        // like every other end of a transport.
        delete holder;
    }
}

}  // namespace Tav::Ng::Dns::_Private

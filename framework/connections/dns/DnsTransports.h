#pragma once
// The two transports that carry one request's message to its list of DNS
// servers, one server after the other: UDP datagrams, and TCP connections
// with the two-byte length prefix. Each reports exactly once to its request
// and then ends itself; a request that goes first closes (UDP) or detaches
// (TCP) its transport and hears nothing more.
//
// Every entry point runs with the framework lock held: the calls of the
// request, the socket handlers, the timers and the failure thread.
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/dns/DnsTimers.h"

namespace Tav::Ng::Dns::_Private {

// How a transport reports to its request.
class IDnsTransport {
public:
    // A reply has arrived; the data is valid during the call.
    virtual void OnAnswer(const uint8_t* data, size_t length) = 0;
    // The transport gave up.
    virtual void OnError(const std::string& text) = 0;

protected:
    ~IDnsTransport() = default;
};

// Time after which the next server is asked (UDP) or the reply is given up
// (TCP).
inline constexpr uint32_t kDnsTimeoutMs = 3000;

class CDnsUdpTransport final : public ITimerClient, public std::enable_shared_from_this<CDnsUdpTransport> {
public:
    // Opens a socket on a port that the system picks at random and arms the
    // repeating timer; the first server is asked once the socket is open,
    // after this returns.
    static std::shared_ptr<CDnsUdpTransport> Create(const std::vector<std::string>& servers, const uint8_t* message,
                                                    size_t length, IDnsTransport* request);
    ~CDnsUdpTransport();

    // Ends the transport without a report.
    void Close();
    // The socket's local port (0 when it could not be opened).
    uint16_t GetLocalPort() const { return m_localPort; }

    void OnTimer(void* timerId) override;

private:
    CDnsUdpTransport(const std::vector<std::string>& servers, const uint8_t* message, size_t length,
                     IDnsTransport* request);
    void Open();
    void OnOpened();
    void SendToNext();
    void Receive();
    void OnReceived(const asio::error_code& error, size_t length);
    // True for a reply from a server that was asked, carrying the query's id
    // and its question.
    bool IsReplyToUs(size_t length) const;
    void End();

    IDnsTransport* m_request;
    std::vector<std::string> m_servers;
    size_t m_next = 0;
    std::vector<uint8_t> m_message;
    asio::ip::udp::socket m_socket;
    uint16_t m_localPort = 0;
    std::vector<asio::ip::udp::endpoint> m_asked;
    asio::ip::udp::endpoint m_sender;
    std::vector<uint8_t> m_buffer;
    bool m_ended = false;
};

// Reassembles one length-prefixed reply from the chunks that a TCP
// connection delivers, however they are cut (the two length octets too).
class CDnsTcpReply {
public:
    void Clear();
    // Takes in one chunk; true once the whole reply is there. Octets beyond
    // the reply are dropped.
    bool Feed(const uint8_t* data, size_t length);
    bool IsComplete() const { return m_prefixFilled == 2 && m_filled == m_reply.size(); }
    const std::vector<uint8_t>& GetReply() const { return m_reply; }

private:
    uint8_t m_prefix[2] = {};
    size_t m_prefixFilled = 0;
    std::vector<uint8_t> m_reply;
    size_t m_filled = 0;
};

class CDnsTcpTransport final : public ITimerClient, public std::enable_shared_from_this<CDnsTcpTransport> {
public:
    enum EState { stIdle = 0, stConnecting = 1, stConnected = 2 };

    // Frames the message and connects to the first server. When there is no
    // server, or the connect cannot even start, the failure is reported
    // later by the pool thread "DnsFailThread".
    static std::shared_ptr<CDnsTcpTransport> Create(const std::vector<std::string>& servers, const uint8_t* message,
                                                    size_t length, IDnsTransport* request);
    ~CDnsTcpTransport();

    // The request goes first: no report follows.
    void Detach();

    void OnTimer(void* timerId) override;

private:
    CDnsTcpTransport(const std::vector<std::string>& servers, const uint8_t* message, size_t length,
                     IDnsTransport* request);
    // Starts connecting to `server`; false with the connection error's name
    // in `errorName` when that cannot even start.
    bool StartConnect(const std::string& server, std::string& errorName);
    void OnConnected(uint64_t connection, const asio::error_code& error);
    void ReadMore();
    void OnRead(uint64_t connection, const asio::error_code& error, size_t length);
    // The connection closed or could not be made: on to the next server.
    void TryNextServer();
    void CloseConnection();
    void ReportAnswer();
    void ReportError(const std::string& text);
    void FailLater(const std::string& text);
    static void FailThread(void* context);

    IDnsTransport* m_request;
    std::vector<std::string> m_servers;
    size_t m_next = 0;
    std::vector<uint8_t> m_framed;
    asio::ip::tcp::socket m_socket;
    uint64_t m_connection = 0;  // counts connections, so that handlers of a closed one are ignored
    EState m_state = stIdle;
    CDnsTcpReply m_reply;
    uint8_t m_chunk[4096] = {};
    std::string m_failure;
    bool m_failurePending = false;
    bool m_ended = false;
};

}  // namespace Tav::Ng::Dns::_Private

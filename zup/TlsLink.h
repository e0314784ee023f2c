#pragma once
// The server route's TLS link: a TLS 1.2+ client over a raw connection of
// the socket engine, with OpenSSL working on memory buffers. Inside TLS the
// link speaks the engine's keep-alive framing (u32 big-endian length, a
// control byte, the body): control 3 carries one frame, 1 and 2 are ping and
// pong. The peer's certificate is verified against the system's trust store
// (SSL_CERT_FILE moves it) and against the host name or IP address.
//
// Kept small on purpose: the framework's own TLS layer replaces it once the
// socket engine speaks TLS itself.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"
#include "zup/Records.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct bio_st BIO;

class CTlsLink {
public:
    // Why a link ended or never came up.
    // failSendQueue: the peer does not read; what waited to go out passed
    // kMaxSendQueue.
    enum EFailure : int32_t { failConnect = 1, failHandshake = 2, failClosed = 3, failStream = 4, failSendQueue = 5 };

    class ISink {
    public:
        virtual void OnTlsUp(CTlsLink& link) = 0;
        virtual void OnTlsFrame(CTlsLink& link, const uint8_t* data, size_t length) = 0;
        // Ended: before it was up (`wasUp` false) or after.
        virtual void OnTlsDown(CTlsLink& link, bool wasUp, EFailure failure) = 0;

    protected:
        ~ISink() = default;
    };

    static constexpr uint32_t kDefaultMaxFrame = 1u << 20;
    static constexpr uint64_t kMaxSendQueue = 4u << 20;

    // A record announcing more than `maxFrame` bytes ends the link.
    explicit CTlsLink(ISink& sink, uint32_t maxFrame = kDefaultMaxFrame);
    ~CTlsLink();
    CTlsLink(const CTlsLink&) = delete;
    CTlsLink& operator=(const CTlsLink&) = delete;

    // Connects to `host` (dotted address or name) and verifies the peer as
    // `verifyName` (an IP address is checked against the IP SANs). False when
    // the attempt could not start.
    bool Start(CTavAsyncSocket& engine, const std::string& host, uint16_t port, const std::string& verifyName);
    // One frame; false when the link is not up.
    bool SendFrame(const uint8_t* data, size_t length);
    bool SendPing();
    // Where what was sent so far ends in the stream of wire bytes (0 when
    // the link is not up), and whether the wire bytes up to such a mark
    // have been written: a mark taken after a frame is written tells that
    // the frame has left.
    uint64_t SentMark();
    bool IsWritten(uint64_t mark);
    // Ends the link at once; no report follows.
    void Close();
    bool IsUp();
    // Why the handshake failed, as OpenSSL tells it ("self-signed
    // certificate", "certificate has expired", "IP address mismatch", ...);
    // empty while nothing failed.
    std::string GetFailureText();

private:
    static void OnEngineEvent(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                              CTavAsyncSocket::TConnection* connection, void* listenData, uint32_t listenDataLength,
                              void* connectionData, uint32_t connectionDataLength, const void* data,
                              uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code);
    void OnEvent(uint32_t event, const void* data, uint32_t length);

    // With m_lock held, once the link has ended: frees the TLS state (an
    // ended link may be kept a while, until the engine is done with it).
    void ReleaseTlsLocked();
    // With m_lock held, after a failed handshake: keeps why it failed.
    void NoteHandshakeFailureLocked();
    // With m_lock held: pushes what OpenSSL wrote to the wire; false when it
    // could not, or when the peer does not read (the link then ends).
    bool FlushLocked();
    bool SendProgressLocked(uint64_t& queued, uint64_t& written);
    bool WriteRecordLocked(uint8_t control, const uint8_t* data, size_t length);
    // With m_lock held: reads plaintext and splits it into frames. False
    // when the stream ended: `closed` tells whether the peer closed it (a
    // close alert), rather than breaking it or sending an oversized record.
    bool ReadPlainLocked(std::vector<std::vector<uint8_t>>& frames, bool& pinged, bool& closed);

    ISink& m_sink;
    std::mutex m_lock;
    CTavAsyncSocket* m_engine = nullptr;
    CTavAsyncSocket::HCONNECTION m_connection = nullptr;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;   // wire -> OpenSSL
    BIO* m_out = nullptr;  // OpenSSL -> wire
    bool m_up = false;
    bool m_ended = false;
    bool m_closedByUs = false;
    bool m_overrun = false;  // ended for a peer that does not read
    std::string m_failureText;
    uint64_t m_pongMark = 0;           // the last keep-alive pong: one may wait at a time
    Zup::CKeepAliveRecords m_records;  // plaintext not yet a whole frame
};

#pragma once
// RTP sessions through the running transport: one channel each. The
// transport numbers what it sends (sequence + 1, time stamp + the step given
// at the start for every payload).
#include <cstdint>
#include <string>

namespace Zup {
class CZup;
}

namespace Zup {

// The receiving side of an RTP session, as the transport calls it: on its
// own threads, with the framework mutex held; none follows the session's
// Cancel. After the closed entry returns, the session handle is gone.
class IZupClientProtocolRxRtp {
public:
    virtual void OnRxRtpClosed(void* session, uint32_t code, uint32_t, uint32_t) = 0;
    virtual void OnRxRtpData(void* session, uint32_t value, uint32_t sequence, uint32_t timestamp,
                             const uint8_t* payload, uint32_t length) = 0;
    virtual ~IZupClientProtocolRxRtp() = default;
};

}  // namespace Zup

namespace Zup::Rtp {

namespace Session {
class CRtpSession;
}

// The receiver a call implements.
class IRtp : public IZupClientProtocolRxRtp {
public:
    void OnRxRtpClosed(void* session, uint32_t code, uint32_t a, uint32_t b) override {
        OnRtpClosed(session, code, a, b);
    }
    void OnRxRtpData(void* session, uint32_t value, uint32_t sequence, uint32_t timestamp, const uint8_t* payload,
                     uint32_t length) override {
        OnRtpData(session, value, static_cast<uint16_t>(sequence), timestamp, payload, length);
    }
    virtual void OnRtpData(void* session, uint32_t value, uint16_t sequence, uint32_t timestamp, const uint8_t* payload,
                           uint32_t length) = 0;
    virtual void OnRtpClosed(void* session, uint32_t code, uint32_t, uint32_t) = 0;
};

class CRtp {
public:
    explicit CRtp(CZup& zup) : m_zup(zup) {}
    CRtp(const CRtp&) = delete;
    CRtp& operator=(const CRtp&) = delete;

    // The RTP service of the program's transport.
    static CRtp& GetInstance();

    // Opens an RTP session to `address` (dotted) and `port`. False with
    // `error` set when the transport is not up or the arguments are not
    // usable. `reserved` is 0.
    bool SessionStart(int reserved, const std::string& address, uint16_t port, int payloadType, uint32_t timestampStep,
                      uint32_t payloadSize, IRtp* receiver, Session::CRtpSession*& session, std::string& error);

private:
    CZup& m_zup;
};

namespace Session {

// A session handle. Send and Cancel are called with the framework mutex
// held (as the calls do); after Cancel, or once the closed report has
// returned, the handle is no longer valid.
class CRtpSession {
public:
    bool Send(const uint8_t* payload, uint32_t length);
    void Cancel();

private:
    friend class Zup::CZup;
    CRtpSession(CZup& zup, uint16_t channel) : m_zup(zup), m_channel(channel) {}
    CZup& m_zup;
    uint16_t m_channel;
};

}  // namespace Session

}  // namespace Zup::Rtp

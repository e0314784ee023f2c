#pragma once
// The session to the connection server through the running transport: one
// at a time; each DATA of its channel is one encoded envelope.
#include <cstddef>
#include <cstdint>
#include <string>

class CQuennixAndConnectionServerMessage;

namespace Zup {
class CZup;
}

namespace Zup::ConnectionServerSession {

// What the session reports (implemented by the session kernel). Called on the
// transport's threads with the framework mutex held; none follows Cancel.
class IConnectionServerSession {
public:
    virtual ~IConnectionServerSession() = default;
    // One message from the server: exactly one encoded envelope.
    virtual void OnConnectionServerMessage(uint32_t session, const uint8_t* data, uint32_t length) = 0;
    // The proxy closed the session (its code, 0, 0).
    virtual void OnConnectionServerSessionStopped(uint32_t code, uint32_t, uint32_t) = 0;
    // The proxy could not open the session (its code, 0, 0).
    virtual void OnConnectionServerSessionFailed(uint32_t code, uint32_t, uint32_t) = 0;
    virtual void OnConnectionServerStopRequest(uint32_t value) = 0;
    virtual void OnConnectionServerTrace(const std::string& text) = 0;
};

class CConnectionServerSession {
public:
    explicit CConnectionServerSession(CZup& zup) : m_zup(zup) {}
    CConnectionServerSession(const CConnectionServerSession&) = delete;
    CConnectionServerSession& operator=(const CConnectionServerSession&) = delete;

    // The session of the program's transport (CZup::GetInstance).
    static CConnectionServerSession& GetInstance();

    // Opens the session through the running transport; `address` null lets
    // the proxy choose the server. True once the request is issued (messages
    // sent before the proxy confirms wait for it); false with `error` set
    // when the transport is not up. A session still open is closed first.
    bool Start(const std::string* address, IConnectionServerSession* receiver, std::string& error);
    // Closes the session; no further data or report is delivered.
    void Cancel();
    bool IsActive();

    class CPrivate {
    public:
        // Sends the envelope's encoding (made by the caller just before) as
        // one message of the program's session. Without a session it logs
        // "Tried to write data but there is no session active".
        static bool Send(CQuennixAndConnectionServerMessage& envelope);
        static bool Send(CConnectionServerSession& session, CQuennixAndConnectionServerMessage& envelope);
        // Bytes sent as they are, as one message.
        static bool SendBytes(CConnectionServerSession& session, const uint8_t* data, size_t length);
    };

private:
    CZup& m_zup;
};

}  // namespace Zup::ConnectionServerSession

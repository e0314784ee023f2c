#pragma once
// The Zup proxy's web gateway "ZupWebGateway": on a TCP session of its own
// the client sends one request message (CWebGatewayMsg); the gateway fetches
// the address over HTTP or HTTPS (the web request session, verifying as the
// client does) and answers on the session:
//   type 1 (text)  one message per line of the reply
//   type 2 (data)  the reply's bytes in pieces of kPiece bytes (the last may
//                  be shorter), the first carrying the reply's length when
//                  it has one
//   type 3 (size)  one message with the reply's length
// then closes the session: code 0 when the reply was whole, else its HTTP
// status (or 502 when there is none to give, 400 for a request that is not
// one).
//
// Fetches run on the web session's threads; what they bring is queued and
// the loop's thread, woken through NotifyFd, builds the messages (Take).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/web/WebRequestSession.h"
#include "platform/sync/Sync.h"
#include "zup/Zl1.h"

namespace testservice {

class CWebGateway final : public Tav::IWebRequestText, public Tav::IWebRequestSize, public Tav::IWebRequestData {
public:
    static constexpr const char* kName = "ZupWebGateway";
    static constexpr uint32_t kPiece = 16384;
    static constexpr uint32_t kBadRequest = 400;
    static constexpr uint32_t kBadGateway = 502;

    // One message for the session on the connection `fd`.
    struct TOutput {
        int m_fd = -1;
        Zup::Zl1::TMessage m_message;
    };

    CWebGateway();
    ~CWebGateway();
    CWebGateway(const CWebGateway&) = delete;
    CWebGateway& operator=(const CWebGateway&) = delete;

    // Addresses of `host` are fetched from `target` ("host:port") over HTTPS
    // instead; before the first request.
    void SetHostAlias(const std::string& host, const std::string& target);
    // Readable while there is something to Take.
    int NotifyFd() const { return m_notify[0]; }
    // The request message of the session (`fd`, `channel`); 0 when its fetch
    // started, else the code to close the session with at once.
    // `url`: the address asked for.
    uint32_t OnRequest(int fd, uint16_t channel, const uint8_t* data, size_t length, std::string& url);
    // The client closed the session, or the whole connection.
    void Cancel(int fd, uint16_t channel);
    void CancelAll(int fd);
    std::vector<TOutput> Take();

    // The web session's calls, on its threads.
    void OnError(void* context, uintptr_t request, const std::string& text) override;
    void OnTextLine(void* context, uintptr_t request, const std::string& line) override;
    void OnTextComplete(void* context, uintptr_t request) override;
    void OnSize(void* context, uintptr_t request, uint32_t size) override;
    void OnData(void* context, uintptr_t request, const uint8_t* data, uint32_t length) override;
    void OnDataComplete(void* context, uintptr_t request, uint32_t total) override;
    void OnDataProgress(void* context, uintptr_t request, uint32_t received, uint32_t length) override;

private:
    enum EWhat { whatLine, whatPiece, whatSize, whatDone, whatFailed };
    struct TEvent {
        uint64_t m_id = 0;
        EWhat m_what = whatDone;
        std::string m_text;
        std::vector<uint8_t> m_bytes;
        uint32_t m_value = 0;
    };
    struct TFetch {
        uint64_t m_id = 0;
        int m_fd = -1;
        uint16_t m_channel = 0;
        uintptr_t m_request = 0;
        bool m_finished = false;       // under the session's lock
        std::vector<uint8_t> m_bytes;  // the request's thread: bytes not yet in a piece
        uint32_t m_length = 0;         // and the reply's length, 0 when it has none
        bool m_lengthSent = false;     // the loop's thread
    };

    void Push(TEvent event);
    // Whole pieces of what came (`all`: the rest too).
    void PushPieces(TFetch& fetch, bool all);
    // Builds the message an event gives; false when it ends the session.
    bool Build(TFetch& fetch, const TEvent& event, TOutput& output);
    void Forget(uint64_t id);
    std::string Aliased(const std::string& url) const;
    TFetch* Finished(void* context);

    platform::RecursiveMutex m_sessionLock;  // the lock of the session's calls
    Tav::CWebRequestSession m_session;
    std::string m_aliasHost;
    std::string m_aliasTarget;
    int m_notify[2] = {-1, -1};
    uint64_t m_nextId = 1;
    std::map<uint64_t, std::unique_ptr<TFetch>> m_fetches;  // the loop's thread
    platform::Mutex m_eventsLock;
    std::vector<TEvent> m_events GUARDED_BY(m_eventsLock);
};

}  // namespace testservice

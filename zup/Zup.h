#pragma once
// The Zup transport: a TLS link to a Zup proxy ("ZL1", see Zl1.h) that
// carries the connection-server session, RTP sessions and TCP sessions to
// the proxy's well-known servers.
//
// A start tries the proxies in turn: the emergency address when one was
// given, then the stored "EnforcedProxies". Each is verified as its host (an
// IP address against the certificate's IP names). Once the TLS link is up
// the client sends HELLO; WELCOME makes the transport up (the round trip is
// the delay Up reports). A PING goes every 10 s; three periods without a word
// from the proxy end the link: Down when it was up, otherwise the next proxy
// or, after the last, Failed. A link that breaks, or a proxy that sends what
// ZL1 does not allow (an oversized or malformed message, a channel never
// opened), ends the same way.
//
// Threads and locks: every entry takes the framework mutex given to Init
// before the transport's own lock, and the timer service runs on that same
// mutex. Reports to IZup come from the timer thread, to the sessions'
// receivers from the link's threads, always with the framework mutex held
// and after checking that their attempt or session is still current: so
// Cancel (which takes that mutex too) never waits for a report in flight,
// and no report of a cancelled attempt or session follows it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/timers/TimerService.h"
#include "platform/sync/Sync.h"
#include "zup/ConnectionServerSession.h"
#include "zup/Gateways.h"
#include "zup/Interfaces.h"
#include "zup/Rtp.h"
#include "zup/TlsLink.h"
#include "zup/Zl1.h"

class CTavAsyncSocket;

namespace Zup {

class CZup final : public Tav::ITimerItf, public CTlsLink::ISink {
public:
    static constexpr uint32_t kPingMs = 10000;
    static constexpr uint32_t kSilentPeriods = 3;
    static constexpr uint16_t kDefaultProxyPort = 443;
    static constexpr const char* kEnforcedProxies = "EnforcedProxies";

    struct TOptions {
        // Null: the process-wide service. Its lock must be the framework
        // mutex given to Init.
        Tav::CTimerService* m_timers = nullptr;
        // Measures the HELLO/WELCOME round trip; null: the tick count.
        Tav::Ng::ITimerClock* m_clock = nullptr;
    };

    // The program's transport: built on first use, destroyed at exit.
    static CZup& GetInstance();

    CZup();
    explicit CZup(const TOptions& options);
    ~CZup();
    CZup(const CZup&) = delete;
    CZup& operator=(const CZup&) = delete;

    bool Init(platform::RecursiveMutex* frameworkMutex, uint32_t major, uint32_t minor, uint32_t build,
              const std::string& product, IZup* zup, IZupStorage* storage);
    // Returns the trace installed before.
    IZupTrace* SetTrace(IZupTrace* trace);

    // Starts an attempt and returns at once; Up, Down or Failed follows.
    // Nothing when an attempt is already running.
    void Start();
    // Ends the link in order (its sessions are closed); Down follows when it
    // was up.
    void Stop();
    // Ends the attempt and all sessions; no report of that attempt follows.
    void Cancel();
    // Ends the transport's threads; the transport is idle afterwards. Called
    // without the framework mutex held (the threads may be waiting for it).
    void Exit();
    // A proxy ("host[:port]") to try first, and the service name HELLO names.
    void SetEmergencyZupProxyAddress(const std::string& address, const std::string& service);
    bool IsUp();

    ConnectionServerSession::CConnectionServerSession& GetConnectionServerSession() { return m_cs; }
    Rtp::CRtp& GetRtp() { return m_rtp; }
    ZupTcpServerSession::CZupTcpServerSession& GetTcpServerSession() { return m_tcp; }
    InternetExplorerProxy::CBrowserProxy& GetBrowserProxy() { return m_browser; }

    // Writes a line to the trace when one is set.
    void Trace(const std::string& text);
    IZupStorage* GetStorage() { return m_pStorage; }

private:
    friend class ConnectionServerSession::CConnectionServerSession;
    friend class Rtp::CRtp;
    friend class Rtp::Session::CRtpSession;
    friend class ZupTcpServerSession::CZupTcpServerSession;

    struct TProxy {
        std::string m_host;
        uint16_t m_port = kDefaultProxyPort;
    };

    using TTcpSession = ZupTcpServerSession::CZupTcpServerSession;
    using ITcpReceiver = ZupTcpServerSession::IZupTcpServerSession;

    struct TChannel {
        uint8_t m_kind = 0;
        bool m_open = false;
        std::vector<std::vector<uint8_t>> m_queued;        // connection server, TCP: sent before OPEN_OK
        std::unique_ptr<Rtp::Session::CRtpSession> m_rtp;  // RTP: the handle
        Rtp::IRtp* m_receiver = nullptr;
        uint16_t m_sequence = 0;
        uint32_t m_timestamp = 0;
        uint32_t m_step = 160;
        std::unique_ptr<TTcpSession> m_tcp;  // TCP: the handle, its callback and context
        ITcpReceiver* m_tcpReceiver = nullptr;
        void* m_tcpContext = nullptr;
    };

    enum EReport { reportUp, reportDown, reportFailed, reportStop, reportWan, reportLog };
    struct TReport {
        uint32_t m_generation = 0;
        EReport m_what = reportLog;
        int m_value = 0;
        std::string m_text;
    };

    // Calls to receivers that wait until the transport's lock is let go
    // (the framework mutex stays held); each checks again that its session
    // is current.
    using TOutbox = std::vector<std::function<void()>>;

    // ITimerItf, on the timer thread with the framework mutex held.
    void OnTimer(void* timer) override;
    // CTlsLink::ISink, on the engine's threads.
    void OnTlsUp(CTlsLink& link) override;
    void OnTlsFrame(CTlsLink& link, const uint8_t* data, size_t length) override;
    void OnTlsDown(CTlsLink& link, bool wasUp, CTlsLink::EFailure failure) override;

    bool EnsureEngineLocked() REQUIRES(m_lock);
    std::vector<TProxy> CandidatesLocked() REQUIRES(m_lock);
    // Connects to the next candidate; false when none is left.
    bool ConnectNextLocked() REQUIRES(m_lock);
    // The current link ended (reason for the log); goes on to the next proxy
    // or reports.
    void LinkEndedLocked(const std::string& reason, TOutbox& out) REQUIRES(m_lock);
    void DropLinkLocked() REQUIRES(m_lock);
    void CloseChannelsLocked(TOutbox& out) REQUIRES(m_lock);
    // Takes the RTP channel out and leaves its closed report in `out`.
    void CloseRtpLocked(uint16_t channel, uint32_t code, TOutbox& out) REQUIRES(m_lock);
    std::string ProxyTextLocked() REQUIRES(m_lock);
    // Takes the TCP channel out and leaves its ending report in `out`:
    // refused (OnConnectFailed) or stopped, with an error when `code` is not 0.
    void EndTcpLocked(uint16_t channel, bool refused, uint32_t code, const std::string& text, TOutbox& out)
        REQUIRES(m_lock);
    // A call to a TCP session's callback, made only if the session is still
    // current then.
    std::function<void()> TcpCallLocked(uint16_t channel, std::function<void(ITcpReceiver&, TTcpSession*, void*)> call)
        REQUIRES(m_lock);
    // The proxy refused or closed a channel: it goes, and its session hears
    // of it.
    void ChannelEndedLocked(uint16_t number, uint32_t code, bool refused, const std::string& text, TOutbox& out)
        REQUIRES(m_lock);
    void QueueReportLocked(EReport what, int value = 0, const std::string& text = {}) REQUIRES(m_lock);
    bool SendLocked(const Zl1::TMessage& message) REQUIRES(m_lock);
    void AnswerPingLocked(uint32_t token) REQUIRES(m_lock);
    // Gives `open` the next channel number and sends it; false with `error`
    // when the link is not up or has no number left.
    bool OpenChannelLocked(Zl1::TMessage& open, std::string& error) REQUIRES(m_lock);
    // False when the message breaks the protocol.
    bool HandleLocked(Zl1::TMessage& message, TOutbox& out) REQUIRES(m_lock);
    void RunOutbox(TOutbox& out);

    // Sessions.
    bool CsStart(const std::string* address, ConnectionServerSession::IConnectionServerSession* receiver,
                 std::string& error);
    void CsCancel();
    bool CsActive();
    bool CsSend(const uint8_t* data, size_t length);
    bool RtpStart(const std::string& address, uint16_t port, int payloadType, uint32_t step, uint32_t size,
                  Rtp::IRtp* receiver, Rtp::Session::CRtpSession*& session, std::string& error);
    bool RtpSend(Rtp::Session::CRtpSession& session, const uint8_t* payload, uint32_t length);
    void RtpCancel(Rtp::Session::CRtpSession& session);
    bool TcpStart(void* context, const std::string& server, ITcpReceiver* receiver, TTcpSession*& session,
                  std::string& error);
    bool TcpSend(TTcpSession* session, const uint8_t* data, uint32_t length);
    void TcpCancel(TTcpSession* session);

    Tav::CTimerService& m_timers;
    Tav::Ng::ITimerClock& m_clock;
    platform::RecursiveMutex* m_pFramework = nullptr;
    IZup* m_pZup = nullptr;
    IZupStorage* m_pStorage = nullptr;
    std::atomic<IZupTrace*> m_pTrace{nullptr};
    std::atomic<bool> m_exited{false};  // Exit has run and nothing was started since
    uint8_t m_timerPing = 0;            // the addresses name the timers
    uint8_t m_timerReport = 0;

    ConnectionServerSession::CConnectionServerSession m_cs{*this};
    Rtp::CRtp m_rtp{*this};
    ZupTcpServerSession::CZupTcpServerSession m_tcp{*this};
    InternetExplorerProxy::CBrowserProxy m_browser{*this};

    platform::Mutex m_lock;
    uint32_t m_major GUARDED_BY(m_lock) = 0;
    uint32_t m_minor GUARDED_BY(m_lock) = 0;
    uint32_t m_build GUARDED_BY(m_lock) = 0;
    uint64_t m_pongMark GUARDED_BY(m_lock) = 0;  // where the last pong ends on the wire
    std::string m_product GUARDED_BY(m_lock);
    std::string m_emergencyAddress GUARDED_BY(m_lock);
    std::string m_emergencyService GUARDED_BY(m_lock);
    std::unique_ptr<CTavAsyncSocket> m_engine GUARDED_BY(m_lock);

    uint32_t m_generation GUARDED_BY(m_lock) = 0;
    bool m_running GUARDED_BY(m_lock) = false;  // an attempt is under way or up
    bool m_up GUARDED_BY(m_lock) = false;
    std::vector<TProxy> m_candidates GUARDED_BY(m_lock);
    TProxy m_current GUARDED_BY(m_lock);
    size_t m_next GUARDED_BY(m_lock) = 0;
    std::string m_lastFailure GUARDED_BY(m_lock);
    std::unique_ptr<CTlsLink> m_link GUARDED_BY(m_lock);
    std::vector<std::unique_ptr<CTlsLink>> m_oldLinks GUARDED_BY(m_lock);
    uint64_t m_helloAt GUARDED_BY(m_lock) = 0;
    bool m_heard GUARDED_BY(m_lock) = false;
    uint32_t m_silent GUARDED_BY(m_lock) = 0;
    uint32_t m_pingToken GUARDED_BY(m_lock) = 0;
    std::vector<TReport> m_reports GUARDED_BY(m_lock);

    std::map<uint16_t, TChannel> m_channels GUARDED_BY(m_lock);
    uint16_t m_nextChannel GUARDED_BY(m_lock) = 1;
    uint16_t m_csChannel GUARDED_BY(m_lock) = 0;
    ConnectionServerSession::IConnectionServerSession* m_csReceiver GUARDED_BY(m_lock) = nullptr;
};

}  // namespace Zup

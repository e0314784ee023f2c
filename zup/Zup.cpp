/*
 * Keeps one TLS link to a proxy and carries many numbered channels over it: a connection-server
 * session, RTP sessions and TCP sessions. Start tries the candidate proxies one after another;
 * once the link's TLS is up a HELLO goes out, and the WELCOME that answers it opens the way for
 * sessions. Frames from the link change state under m_lock, while calls to session receivers are
 * gathered in an outbox and run after m_lock is released, with the framework mutex still held.
 * Reports to IZup take a separate path through a timer. Where both mutexes are needed, the
 * framework mutex is taken first.
 */
#include "zup/Zup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "framework/connections/TavAsyncSocket.h"
#include "platform/text/Format.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"

namespace Zup {

namespace {

// Limits how many messages, not bytes, one channel may hold while its OPEN is unanswered; with
// 1024 waiting, the next send returns false.
constexpr size_t kMaxQueued = 1024;

// Given to the socket engine because its Init takes a callback. The events this code acts on reach
// CZup through OnTlsUp, OnTlsDown and OnTlsFrame instead.
void NoEngineEvent(void*, CTavAsyncSocket*, uint32_t, uint16_t, CTavAsyncSocket::TConnection*, void*, uint32_t, void*,
                   uint32_t, const void*, uint32_t, uintptr_t, uint32_t, int32_t) {}

// Text of nothing but blanks gives an empty string. For " ab " first is 1 and last is 2, so two
// characters are kept.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "host[:port]"; false when the port is not a number from 1 to 65535.
bool ParseProxy(const std::string& text, std::string& host, uint16_t& port) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return false;
    // The last colon separates the port, so "proxy:8443" gives host "proxy" and port 8443, while
    // plain "proxy" keeps kDefaultProxyPort. Host and port are written before the checks, so after
    // a false return they must not be used.
    const size_t colon = trimmed.rfind(':');
    host = trimmed;
    port = CZup::kDefaultProxyPort;
    if (colon == std::string::npos) return true;
    host = trimmed.substr(0, colon);
    const std::string digits = trimmed.substr(colon + 1);
    // Digits only and five at most keeps std::stoul from throwing or overflowing. A sign or an
    // inner blank is refused here too, and "proxy:" fails for want of digits.
    if (host.empty() || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Five digits can still be too many: "99999" passes the test above and is refused by the range
    // check.
    const unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

CZup& CZup::GetInstance() {
    static CZup instance;
    return instance;
}

CZup::CZup() : CZup(TOptions()) {}

// Options left null fall back to the shared timer service and the tick clock, which is also what
// the default constructor gets by passing empty options.
CZup::CZup(const TOptions& options)
    : m_timers(options.m_timers != nullptr ? *options.m_timers : Tav::CTimerService::GetInstance()),
      m_clock(options.m_clock != nullptr ? *options.m_clock : Tav::Ng::TickCountTimerClock()) {}

CZup::~CZup() {
    // The program's transport goes at exit, perhaps after the framework
    // mutex: when Exit already ran there is nothing left to lock for.
    if (!m_exited) Exit();
}

// Has to succeed before anything else is of use: until m_pFramework is set, the public calls that
// need the lock return at once or report failure. The storage may be null, in which case no stored
// proxies are read; the mutex and zup may not.
bool CZup::Init(platform::RecursiveMutex* frameworkMutex, uint32_t major, uint32_t minor, uint32_t build,
                const std::string& product, IZup* zup, IZupStorage* storage) {
    if (frameworkMutex == nullptr || zup == nullptr) return false;
    m_pFramework = frameworkMutex;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    m_major = major;
    m_minor = minor;
    m_build = build;
    m_product = product;
    m_pZup = zup;
    m_pStorage = storage;
    return true;
}

// Returns the tracer that was set before, so that a caller can put it back later.
IZupTrace* CZup::SetTrace(IZupTrace* trace) { return m_pTrace.exchange(trace); }

// Often runs with m_lock held, so a tracer must not call back into methods of this object that
// take m_lock.
void CZup::Trace(const std::string& text) {
    if (IZupTrace* trace = m_pTrace.load()) trace->Trace(text);
}

// The address is read when Start builds its candidate list, so a change during a run waits for the
// next Start. The service is read when HELLO is built and so already counts for the next link that
// comes up.
void CZup::SetEmergencyZupProxyAddress(const std::string& address, const std::string& service) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    m_emergencyAddress = address;
    m_emergencyService = service;
}

// True from the proxy's WELCOME until the link ends or is stopped; a finished TLS handshake alone
// is not enough.
bool CZup::IsUp() {
    if (m_pFramework == nullptr) return false;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    return m_up;
}

// ------------------------------------------------------------------ attempts

std::vector<CZup::TProxy> CZup::CandidatesLocked() {
    std::vector<TProxy> candidates;
    TProxy proxy;
    // The emergency proxy goes first and so is tried before the stored ones. An entry that does
    // not parse costs only a log report, and the list is built from the rest. Duplicates are kept
    // and would be tried twice.
    if (!m_emergencyAddress.empty()) {
        if (ParseProxy(m_emergencyAddress, proxy.m_host, proxy.m_port))
            candidates.push_back(proxy);
        else
            QueueReportLocked(reportLog, 0, "Emergency proxy address not usable: " + m_emergencyAddress);
    }
    std::string stored;
    if (m_pStorage != nullptr && m_pStorage->Load(kEnforcedProxies, stored)) {
        size_t at = 0;
        // The <= lets the loop look once at the empty rest after a closing semicolon, and end + 1
        // then ends it. For "a:443; b ;" the items are "a:443", "b" and an empty one that is
        // skipped, which gives a on port 443 and b on the default port.
        while (at <= stored.size()) {
            size_t end = stored.find(';', at);
            if (end == std::string::npos) end = stored.size();
            const std::string item = Trim(stored.substr(at, end - at));
            if (!item.empty()) {
                if (ParseProxy(item, proxy.m_host, proxy.m_port))
                    candidates.push_back(proxy);
                else
                    QueueReportLocked(reportLog, 0, "Enforced proxy not usable: " + item);
            }
            at = end + 1;
        }
    }
    return candidates;
}

// The engine is made on the first Start that needs it and kept across Stop and Cancel until Exit.
// It is stored only after its Init has succeeded, so a later Start tries again after a failure.
bool CZup::EnsureEngineLocked() {
    if (m_engine) return true;
    auto engine = std::make_unique<CTavAsyncSocket>();
    CTavAsyncSocket::EError error = CTavAsyncSocket::NoError;
    int32_t code = 0;
    if (!engine->Init(&NoEngineEvent, this, CTavAsyncSocket::kDefaultKeepAliveMs, 2, -1, false, &error, &code))
        return false;
    m_engine = std::move(engine);
    return true;
}

std::string CZup::ProxyTextLocked() {
    return platform::text::Format("%s:%u", m_current.m_host.c_str(), m_current.m_port);
}

// Returns nothing: success and failure both arrive later as reports to IZup. A call while an
// attempt or a link is running has no effect.
void CZup::Start() {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    if (m_running || m_pZup == nullptr) return;
    // Lets the destructor run Exit again when the object is started after an earlier Exit.
    m_exited = false;
    // Reports still queued from an earlier run now carry an old generation and are dropped on
    // delivery. This must come before CandidatesLocked, whose log reports would otherwise be
    // dropped as well.
    ++m_generation;
    m_running = true;
    m_up = false;
    m_lastFailure.clear();
    m_candidates = CandidatesLocked();
    m_next = 0;
    if (m_candidates.empty()) {
        m_running = false;
        QueueReportLocked(reportFailed, 0, "No Zup proxy address");
        return;
    }
    if (!EnsureEngineLocked()) {
        m_running = false;
        QueueReportLocked(reportFailed, 0, "The socket engine could not start");
        return;
    }
    if (!ConnectNextLocked()) {
        m_running = false;
        QueueReportLocked(reportFailed, 0, m_lastFailure);
    }
}

// Works through the candidates from m_next until one accepts the start of a connection. True means
// only that connecting has begun; a failure after that arrives through OnTlsDown or the ping
// timer, and LinkEndedLocked then calls this again for the next candidate. False means the list is
// used up, with the last reason in m_lastFailure.
bool CZup::ConnectNextLocked() {
    while (m_next < m_candidates.size()) {
        m_current = m_candidates[m_next++];
        DropLinkLocked();
        // Channel numbers belong to one link, so the channel state starts afresh with each
        // candidate and numbering begins again at 1.
        m_channels.clear();
        m_nextChannel = 1;
        m_csChannel = 0;
        m_csReceiver = nullptr;
        m_heard = false;
        m_silent = 0;
        m_link = std::make_unique<CTlsLink>(*this, Zl1::kMaxMessage);
        // Send marks are asked of the link that gave them, so a mark from the previous link must
        // not hold back the first pong on this one.
        m_pongMark = 0;
        Trace("Zup: connecting to proxy " + ProxyTextLocked());
        if (m_link->Start(*m_engine, m_current.m_host, m_current.m_port, m_current.m_host)) {
            // The timer runs from the start of the connection, not from WELCOME, so it also limits
            // how long a proxy may take over connecting, the handshake and its WELCOME.
            m_timers.SetTimer(this, &m_timerPing, kPingMs, true);
            return true;
        }
        m_lastFailure = "Could not connect to proxy " + ProxyTextLocked();
        QueueReportLocked(reportLog, 0, m_lastFailure);
    }
    return false;
}

// The link is closed but not freed, because this can run inside one of that link's own callbacks,
// as when OnTlsDown leads here. It waits in m_oldLinks, and Exit frees it after the engine has
// shut down.
void CZup::DropLinkLocked() {
    if (!m_link) return;
    m_link->Close();
    m_oldLinks.push_back(std::move(m_link));
}

void CZup::CloseRtpLocked(uint16_t channel, uint32_t code, TOutbox& out) {
    const auto found = m_channels.find(channel);
    if (found == m_channels.end()) return;
    // Ownership passes to the outbox entry as a raw pointer, since std::function needs captures
    // that can be copied. The session is still valid while the receiver hears of the close and is
    // deleted straight after. If the receiver calls Cancel on it there, RtpCancel no longer finds
    // the channel and does nothing, so it is not freed twice.
    Rtp::Session::CRtpSession* session = found->second.m_rtp.release();
    Rtp::IRtp* receiver = found->second.m_receiver;
    m_channels.erase(found);
    if (session == nullptr) return;
    out.push_back([session, receiver, code] {
        if (receiver != nullptr) receiver->OnRxRtpClosed(session, code, 0, 0);
        delete session;
    });
}

void CZup::EndTcpLocked(uint16_t channel, bool refused, uint32_t code, const std::string& text, TOutbox& out) {
    const auto found = m_channels.find(channel);
    if (found == m_channels.end()) return;
    // A shared_ptr lets the handle be captured in a std::function. If no report is due, it frees
    // the handle as this method returns.
    std::shared_ptr<TTcpSession> session(std::move(found->second.m_tcp));
    ITcpReceiver* receiver = found->second.m_tcpReceiver;
    void* context = found->second.m_tcpContext;
    m_channels.erase(found);
    if (!session || receiver == nullptr) return;
    // The handle goes once the report has returned.
    out.push_back([session, receiver, context, refused, code, text] {
        // A refused session ends with OnConnectFailed, one that was not refused with OnStopped,
        // whose flag is false for code 0 and true for any other code.
        if (refused)
            receiver->OnConnectFailed(session.get(), context, -1, text);
        else
            receiver->OnStopped(session.get(), context, code != 0, text);
    });
}

std::function<void()> CZup::TcpCallLocked(uint16_t channel,
                                          std::function<void(ITcpReceiver&, TTcpSession*, void*)> call) {
    // The channel must exist, since at() throws otherwise. The session pointer is kept for
    // comparing: the call is made only if the same handle still sits under the same number, so a
    // session cancelled in the meantime gets nothing more.
    const TChannel& found = m_channels.at(channel);
    TTcpSession* session = found.m_tcp.get();
    ITcpReceiver* receiver = found.m_tcpReceiver;
    void* context = found.m_tcpContext;
    return [this, channel, session, receiver, context, call] {
        {
            platform::MutexLock guard(m_lock);
            const auto live = m_channels.find(channel);
            if (live == m_channels.end() || live->second.m_tcp.get() != session || receiver == nullptr) return;
        }
        call(*receiver, session, context);
    };
}

void CZup::CloseChannelsLocked(TOutbox& out) {
    // The numbers are collected first because closing a channel erases it from m_channels, which
    // would break a loop running over the map.
    std::vector<uint16_t> rtp, tcp;
    for (const auto& [number, channel] : m_channels) {
        if (channel.m_kind == Zl1::kindRtp) rtp.push_back(number);
        if (channel.m_kind == Zl1::kindTcp) tcp.push_back(number);
    }
    for (const uint16_t number : rtp) CloseRtpLocked(number, 0, out);
    for (const uint16_t number : tcp) EndTcpLocked(number, false, 1, "The link to the Zup proxy ended", out);
    // RTP and TCP receivers hear of the end through the outbox. The connection-server receiver is
    // let go without a call from here, and any csCall still waiting then fails its check.
    m_channels.clear();
    m_csChannel = 0;
    m_csReceiver = nullptr;
}

// What follows depends on how far the link had come. One that was up ends the run with a down
// report and no other proxy is tried; one that was not up yet gives way to the next candidate, and
// the failed report comes only when none is left.
void CZup::LinkEndedLocked(const std::string& reason, TOutbox& out) {
    DropLinkLocked();
    CloseChannelsLocked(out);
    Trace("Zup: " + reason);
    if (m_up) {
        m_up = false;
        m_running = false;
        m_timers.KillTimer(&m_timerPing);
        QueueReportLocked(reportLog, 0, reason);
        QueueReportLocked(reportDown);
        return;
    }
    // Kept for the final report. ConnectNextLocked replaces it if a later candidate fails at once,
    // so the report names the last reason.
    m_lastFailure = reason;
    QueueReportLocked(reportLog, 0, reason);
    if (!ConnectNextLocked()) {
        m_running = false;
        m_timers.KillTimer(&m_timerPing);
        QueueReportLocked(reportFailed, 0, m_lastFailure);
    }
}

// Ends the run in order: CLOSE for each channel, then the link, then the receivers' reports.
// Stopping before WELCOME queues no down report, since IZup was never told that the link was up.
void CZup::Stop() {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    TOutbox out;
    {
        platform::MutexLock guard(m_lock);
        if (!m_running) return;
        const bool wasUp = m_up;
        if (m_link && m_up) {
            // Must come before DropLinkLocked, after which SendLocked has no link to send on.
            // SendLocked leaves m_channels alone, so sending inside the loop is allowed.
            for (const auto& [number, channel] : m_channels) SendLocked(Zl1::Make(Zl1::typeClose, number));
        }
        DropLinkLocked();
        CloseChannelsLocked(out);
        m_running = false;
        m_up = false;
        m_timers.KillTimer(&m_timerPing);
        Trace("Zup: stopped");
        if (wasUp) QueueReportLocked(reportDown);
    }
    RunOutbox(out);
}

// Unlike Stop it sends no CLOSE messages and throws away the reports to IZup that are still
// waiting. RTP and TCP receivers are still told that their sessions ended.
void CZup::Cancel() {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    TOutbox out;
    {
        platform::MutexLock guard(m_lock);
        // Clearing m_reports does not reach a batch that OnTimer has already taken out. The new
        // generation makes it skip the rest of that batch, so Cancel also works from inside a
        // report.
        ++m_generation;
        m_reports.clear();
        DropLinkLocked();
        CloseChannelsLocked(out);
        m_running = false;
        m_up = false;
        m_timers.KillTimer(&m_timerPing);
    }
    RunOutbox(out);
}

// Frees the engine and the links, which Stop and Cancel keep. State is moved into locals under the
// locks and torn down outside them.
void CZup::Exit() {
    std::unique_ptr<CTavAsyncSocket> engine;
    std::unique_ptr<CTlsLink> link;
    std::vector<std::unique_ptr<CTlsLink>> old;
    std::map<uint16_t, TChannel> channels;
    if (m_pFramework != nullptr) {
        platform::RecursiveLock framework(*m_pFramework);
        platform::MutexLock guard(m_lock);
        ++m_generation;
        m_reports.clear();
        DropLinkLocked();
        m_running = false;
        m_up = false;
        m_csChannel = 0;
        m_csReceiver = nullptr;
        channels.swap(m_channels);  // their handles go without a report
        engine = std::move(m_engine);
        old.swap(m_oldLinks);
    }
    // From here on no lock is held. The engine's threads take both mutexes in the OnTls callbacks,
    // so waiting for them in Shutdown with a lock held could deadlock. With m_link already empty,
    // a late callback fails its link check and returns.
    m_timers.KillOwnerTimers(this);
    // The engine's threads end here; the links they may still be calling
    // go after them.
    if (engine) engine->Shutdown();
    old.clear();
    engine.reset();
    m_exited = true;
}

// ------------------------------------------------------------------ reports

void CZup::QueueReportLocked(EReport what, int value, const std::string& text) {
    // The zero-delay timer makes IZup hear of this from OnTimer, without m_lock and not from
    // within the call that caused it. Reports keep the order in which they were queued.
    m_reports.push_back({m_generation, what, value, text});
    m_timers.SetTimer(this, &m_timerReport, 0, false);
}

void CZup::OnTimer(void* timer) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    if (timer == &m_timerReport) {
        std::vector<TReport> reports;
        {
            platform::MutexLock guard(m_lock);
            // Taking the whole batch lets reports queued during delivery gather in a fresh vector,
            // instead of changing the one being walked.
            reports.swap(m_reports);
        }
        for (const TReport& report : reports) {
            IZup* zup = nullptr;
            {
                // A report before this one may have cancelled the attempt.
                platform::MutexLock guard(m_lock);
                if (report.m_generation != m_generation) continue;
                zup = m_pZup;
            }
            if (zup == nullptr) continue;
            switch (report.m_what) {
                case reportUp:
                    zup->OnZupUp(report.m_value);
                    break;
                case reportDown:
                    zup->OnZupDown();
                    break;
                case reportFailed:
                    zup->OnZupFailed(report.m_text);
                    break;
                case reportStop:
                    zup->OnZupProxyWantsToStop();
                    break;
                case reportWan:
                    zup->OnZupNewPreferredWan(report.m_value);
                    break;
                case reportLog:
                    zup->OnZupLog(report.m_text);
                    break;
            }
        }
        return;
    }
    if (timer != &m_timerPing) return;
    TOutbox out;
    {
        platform::MutexLock guard(m_lock);
        // A tick may still arrive after the run has ended, and there is then nothing to watch.
        if (!m_running || !m_link) return;
        // Any frame since the last tick clears the count, so a busy link need not answer pings in
        // time. A new attempt starts with m_heard false, so its first tick without TLS up already
        // counts as silent, and the attempt ends at tick number kSilentPeriods.
        if (m_heard) {
            m_heard = false;
            m_silent = 0;
        } else {
            ++m_silent;
        }
        if (m_silent >= kSilentPeriods) {
            LinkEndedLocked("Proxy " + ProxyTextLocked() + " did not answer", out);
        } else if (m_up) {
            // Pings go out only after WELCOME. Before that the tick just counts silence.
            SendLocked(Zl1::Make(Zl1::typePing, Zl1::kLinkChannel, ++m_pingToken));
        }
    }
    RunOutbox(out);
}

// Call it with the framework mutex held and m_lock free: receivers may call back into this object,
// which takes m_lock again. Holding the framework mutex keeps other threads from cancelling a
// session between an entry's check and its call.
void CZup::RunOutbox(TOutbox& out) {
    for (std::function<void()>& call : out) call();
    out.clear();
}

// ------------------------------------------------------------------ the link

void CZup::AnswerPingLocked(uint32_t token) {
    // One pong waits to go out at a time: a proxy that pings faster than it
    // reads is not answered until it has taken the last one. A link whose
    // sending fails ends with its own report.
    if (m_pongMark != 0 && !m_link->IsWritten(m_pongMark)) return;
    if (SendLocked(Zl1::Make(Zl1::typePong, Zl1::kLinkChannel, token))) m_pongMark = m_link->SentMark();
}

// False when there is no link, the message cannot be encoded or the link refuses the frame. It
// does not end the link by itself.
bool CZup::SendLocked(const Zl1::TMessage& message) {
    std::vector<uint8_t> body;
    return m_link && Zl1::Encode(message, body) && m_link->SendFrame(body.data(), body.size());
}

void CZup::OnTlsUp(CTlsLink& link) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    // A dropped link stays alive in m_oldLinks and may still call, so each link callback first
    // checks that it comes from the current one.
    if (m_link.get() != &link) return;
    m_heard = true;
    Zl1::TMessage hello = Zl1::Make(Zl1::typeHello, Zl1::kLinkChannel);
    // HELLO has 16-bit version fields, so only the low 16 bits of each number are sent: 65537
    // would go out as 1.
    hello.m_major = static_cast<uint16_t>(m_major);
    hello.m_minor = static_cast<uint16_t>(m_minor);
    hello.m_build = static_cast<uint16_t>(m_build);
    hello.m_product = m_product.substr(0, 255);
    hello.m_service = m_emergencyService.substr(0, 255);
    // WELCOME is measured against this time to get the delay that the up report carries.
    m_helloAt = m_clock.NowMs();
    Trace("Zup: TLS up with proxy " + ProxyTextLocked() + ", HELLO sent");
    SendLocked(hello);
}

void CZup::OnTlsDown(CTlsLink& link, bool wasUp, CTlsLink::EFailure failure) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    TOutbox out;
    {
        platform::MutexLock guard(m_lock);
        if (m_link.get() != &link) return;
        // Taken before LinkEndedLocked, which may move m_current on to the next candidate.
        const std::string proxy = ProxyTextLocked();
        std::string reason;
        switch (failure) {
            case CTlsLink::failConnect:
                reason = "Could not connect to proxy " + proxy;
                break;
            case CTlsLink::failHandshake:
                reason = wasUp ? "Proxy " + proxy + " closed the link"
                               : "TLS handshake with proxy " + proxy +
                                     " failed (certificate not trusted or not for this address)";
                break;
            case CTlsLink::failClosed:
                reason = "Proxy " + proxy + " closed the link";
                break;
            case CTlsLink::failStream:
                reason = "Proxy " + proxy + " sent a broken or oversized record";
                break;
            case CTlsLink::failSendQueue:
                reason =
                    platform::text::Format("Proxy %s does not read what is sent (more than %llu bytes waiting)",
                                           proxy.c_str(), static_cast<unsigned long long>(CTlsLink::kMaxSendQueue));
                break;
        }
        // The reason is complete by now, so the log names the proxy that failed even if another
        // attempt starts inside this call.
        LinkEndedLocked(reason, out);
    }
    RunOutbox(out);
}

void CZup::OnTlsFrame(CTlsLink& link, const uint8_t* data, size_t length) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    TOutbox out;
    {
        platform::MutexLock guard(m_lock);
        if (m_link.get() != &link) return;
        // Set for each frame before it is decoded, whatever its type, which is what keeps the
        // silence count down.
        m_heard = true;
        Zl1::TMessage message;
        if (!Zl1::Decode(data, length, message)) {
            LinkEndedLocked("Proxy " + ProxyTextLocked() + " sent a malformed message", out);
        } else if (!HandleLocked(message, out)) {
            LinkEndedLocked(platform::text::Format("Proxy %s broke the protocol (message %u on channel %u)",
                                                   ProxyTextLocked().c_str(), message.m_type, message.m_channel),
                            out);
        }
    }
    RunOutbox(out);
}

// Returning false means the proxy broke the protocol, and OnTlsFrame then ends the link. Messages
// that are merely late return true and are ignored. The first switch deals with the link itself
// and the second with a single channel.
bool CZup::HandleLocked(Zl1::TMessage& message, TOutbox& out) {
    const uint16_t number = message.m_channel;
    switch (message.m_type) {
        case Zl1::typeWelcome: {
            // A second WELCOME on the same link counts as a protocol error.
            if (m_up) return false;
            m_up = true;
            const uint64_t now = m_clock.NowMs();
            // HELLO at 1000 and WELCOME at 1045 give a delay of 45. A clock that went backwards
            // gives 0, and a huge gap is cut to the largest int.
            const int delay = static_cast<int>(now >= m_helloAt ? std::min<uint64_t>(now - m_helloAt, 0x7FFFFFFF) : 0);
            Trace(platform::text::Format("Zup: up with proxy %s, delay %d ms", ProxyTextLocked().c_str(), delay));
            QueueReportLocked(reportUp, delay);
            return true;
        }
        case Zl1::typePing:
            if (m_up) AnswerPingLocked(message.m_value);
            return m_up;
        // The token is not compared with the one sent: that a frame came is enough, and OnTlsFrame
        // has already noted it.
        case Zl1::typePong:
            return m_up;
        case Zl1::typeWan:
            if (!m_up) return false;
            QueueReportLocked(reportWan, static_cast<int>(message.m_value));
            return true;
        case Zl1::typeStopRequest:
            if (!m_up) return false;
            // On the link channel the request concerns the whole proxy and goes to IZup. On
            // another number it concerns one session and is handled in the second switch.
            if (number == Zl1::kLinkChannel) {
                QueueReportLocked(reportStop);
                return true;
            }
            break;
        case Zl1::typeOpenOk:
        case Zl1::typeOpenFail:
        case Zl1::typeData:
        case Zl1::typeClose:
            if (!m_up) return false;
            break;
        default:
            return false;  // HELLO and OPEN come from clients only
    }
    const auto found = m_channels.find(number);
    // With channels 1 to 3 opened, m_nextChannel is 4: a message for a closed channel 2 is
    // ignored, while one for channel 7, never opened here, ends the link.
    if (found == m_channels.end()) return number < m_nextChannel;  // one of ours, closed since: dropped
    TChannel& channel = found->second;
    const bool cs = channel.m_kind == Zl1::kindConnectionServer;
    ConnectionServerSession::IConnectionServerSession* receiver = cs ? m_csReceiver : nullptr;
    // Reports to the session's receiver, if the session is still the same
    // when the call is made.
    auto csCall = [this, number,
                   receiver](std::function<void(ConnectionServerSession::IConnectionServerSession&)> call) {
        return [this, number, receiver, call] {
            {
                platform::MutexLock guard(m_lock);
                if (m_csChannel != number || m_csReceiver != receiver || receiver == nullptr) return;
            }
            call(*receiver);
        };
    };
    switch (message.m_type) {
        case Zl1::typeOpenOk: {
            // A second OPEN_OK for the same channel breaks the protocol, as does an OPEN_FAIL once
            // it is open.
            if (channel.m_open) return false;
            channel.m_open = true;
            std::vector<std::vector<uint8_t>> queued;
            queued.swap(channel.m_queued);
            // What was sent before the answer goes out now, in its old order. m_lock is held from
            // setting m_open to the last of these, so a newer CsSend or TcpSend cannot overtake
            // them.
            for (const std::vector<uint8_t>& bytes : queued)
                SendLocked(Zl1::MakeData(number, bytes.data(), bytes.size()));
            if (cs) out.push_back(csCall([](auto& r) { r.OnConnectionServerTrace("Connection-server session open"); }));
            return true;
        }
        case Zl1::typeOpenFail: {
            if (channel.m_open) return false;
            ChannelEndedLocked(number, message.m_value, true, message.m_text, out);
            return true;
        }
        case Zl1::typeData: {
            if (!channel.m_open) return false;
            if (cs) {
                // The message is gone by the time the outbox runs, so its body moves into a shared
                // buffer that lives as long as the call. Copying the std::function then copies
                // only the pointer.
                auto body = std::make_shared<std::vector<uint8_t>>(std::move(message.m_body));
                out.push_back(csCall([number, body](auto& r) {
                    r.OnConnectionServerMessage(number, body->data(), static_cast<uint32_t>(body->size()));
                }));
                return true;
            }
            if (channel.m_kind == Zl1::kindTcp) {
                auto body = std::make_shared<std::vector<uint8_t>>(std::move(message.m_body));
                out.push_back(TcpCallLocked(number, [body](ITcpReceiver& r, TTcpSession* session, void* context) {
                    r.OnData(session, context, body->data(), static_cast<uint32_t>(body->size()));
                }));
                return true;
            }
            if (channel.m_kind != Zl1::kindRtp) return true;
            uint16_t sequence = 0;
            uint32_t timestamp = 0;
            const uint8_t* payload = nullptr;
            size_t size = 0;
            if (!Zl1::DecodeRtp(message.m_body, sequence, timestamp, payload, size)) return false;
            // Copied out of the message for the same reason: the call below runs after the message
            // has been destroyed.
            auto body = std::make_shared<std::vector<uint8_t>>(payload, payload + size);
            Rtp::Session::CRtpSession* session = channel.m_rtp.get();
            Rtp::IRtp* rtpReceiver = channel.m_receiver;
            out.push_back([this, number, session, rtpReceiver, sequence, timestamp, body] {
                {
                    platform::MutexLock guard(m_lock);
                    const auto live = m_channels.find(number);
                    // A session cancelled before this call has been freed, so the pointer is
                    // compared with the live one and not followed until it matches.
                    if (live == m_channels.end() || live->second.m_rtp.get() != session) return;
                }
                rtpReceiver->OnRxRtpData(session, 0, sequence, timestamp, body->data(),
                                         static_cast<uint32_t>(body->size()));
            });
            return true;
        }
        case Zl1::typeClose: {
            ChannelEndedLocked(number, message.m_value, false, {}, out);
            return true;
        }
        case Zl1::typeStopRequest:
            if (cs) {
                const uint32_t value = message.m_value;
                out.push_back(csCall([value](auto& r) { r.OnConnectionServerStopRequest(value); }));
            }
            if (channel.m_kind == Zl1::kindTcp) {
                out.push_back(TcpCallLocked(number, [](ITcpReceiver& r, TTcpSession* session, void* context) {
                    r.OnStopRequest(session, context);
                }));
            }
            return true;
        default:
            return false;
    }
}

// Handles both a refused OPEN and a CLOSE from the proxy. The channel is removed at once, under
// the lock, so later messages for its number are ignored; the receiver is told afterwards through
// the outbox.
void CZup::ChannelEndedLocked(uint16_t number, uint32_t code, bool refused, const std::string& text, TOutbox& out) {
    const auto found = m_channels.find(number);
    if (found == m_channels.end()) return;
    if (found->second.m_kind == Zl1::kindRtp) {
        if (refused) Trace("Zup: RTP session refused: " + text);
        CloseRtpLocked(number, code, out);
        return;
    }
    if (found->second.m_kind == Zl1::kindTcp) {
        if (refused) Trace("Zup: TCP session refused: " + text);
        const std::string ended =
            code == 0 ? std::string() : platform::text::Format("The server ended the session (code %u)", code);
        // The receiver of a refused session gets the fixed text kRefused; the proxy's own text
        // goes to the trace only. Code 0 is a normal end and has an empty text.
        EndTcpLocked(number, refused, code, refused ? std::string(TTcpSession::kRefused) : ended, out);
        return;
    }
    m_channels.erase(found);
    if (number != m_csChannel) return;
    ConnectionServerSession::IConnectionServerSession* receiver = m_csReceiver;
    // Cleared before the receiver is called, so it can start a new session from inside its own
    // report and that session is not wiped afterwards.
    m_csChannel = 0;
    m_csReceiver = nullptr;
    // The session has ended: its receiver hears of it once.
    out.push_back([receiver, code, refused, text] {
        if (receiver == nullptr) return;
        if (refused) {
            receiver->OnConnectionServerTrace("Connection-server session refused: " + text);
            receiver->OnConnectionServerSessionFailed(code, 0, 0);
        } else {
            receiver->OnConnectionServerSessionStopped(code, 0, 0);
        }
    });
}

// ------------------------------------------------------------------ sessions

bool CZup::OpenChannelLocked(Zl1::TMessage& open, std::string& error) {
    if (!m_up || !m_link) {
        error = "Zup transport is not up";
        return false;
    }
    // Numbers are not reused on a link, so a late message for a closed channel cannot land in a
    // newer one. The last number given out is 0xFFFE; after that, new sessions need a new link.
    if (m_nextChannel == 0xFFFF) {
        error = "No free channel on the link";
        return false;
    }
    // The number is written into the caller's message, where the caller reads it to create the
    // channel entry. It stays used up even if sending fails.
    open.m_channel = m_nextChannel++;
    if (!SendLocked(open)) {
        error = "The link to the proxy does not take messages";
        return false;
    }
    return true;
}

// A null address sends an OPEN without an address text. True means the OPEN has been sent, not
// accepted; CsSend can be used at once because it queues until the answer comes.
bool CZup::CsStart(const std::string* address, ConnectionServerSession::IConnectionServerSession* receiver,
                   std::string& error) {
    if (m_pFramework == nullptr || receiver == nullptr) {
        error = "Zup transport not initialised";
        return false;
    }
    if (address != nullptr && address->size() > 255) {
        error = "Server address too long";
        return false;
    }
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    // There is one connection-server session at a time. A new start closes the running one without
    // telling its receiver, and if the new OPEN then fails the old session is gone all the same.
    if (m_csChannel != 0) {
        SendLocked(Zl1::Make(Zl1::typeClose, m_csChannel));
        m_channels.erase(m_csChannel);
        m_csChannel = 0;
        m_csReceiver = nullptr;
    }
    Zl1::TMessage open = Zl1::Make(Zl1::typeOpen, 0);
    open.m_kind = Zl1::kindConnectionServer;
    if (address != nullptr) open.m_text = *address;
    if (!OpenChannelLocked(open, error)) return false;
    const uint16_t number = open.m_channel;
    m_channels[number].m_kind = Zl1::kindConnectionServer;
    m_csChannel = number;
    m_csReceiver = receiver;
    return true;
}

// The receiver gets no report, and after this returns no further call starts for the session,
// because csCall compares number and receiver first.
void CZup::CsCancel() {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    if (m_csChannel == 0) return;
    if (m_up) SendLocked(Zl1::Make(Zl1::typeClose, m_csChannel));
    m_channels.erase(m_csChannel);
    m_csChannel = 0;
    m_csReceiver = nullptr;
}

// True as soon as the OPEN has been sent, before the proxy has accepted the session.
bool CZup::CsActive() {
    if (m_pFramework == nullptr) return false;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    return m_csChannel != 0;
}

bool CZup::CsSend(const uint8_t* data, size_t length) {
    if (m_pFramework == nullptr) return false;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    // Zero means no session, so the map is searched only for a real number.
    const auto found = m_csChannel != 0 ? m_channels.find(m_csChannel) : m_channels.end();
    if (found == m_channels.end()) {
        Trace("Tried to write data but there is no session active");
        return false;
    }
    // Empty data is refused, and the largest piece is kMaxMessage minus 3 bytes. Longer data is
    // not split here.
    if (data == nullptr || length == 0 || length + 3 > Zl1::kMaxMessage) return false;
    if (found->second.m_open) return SendLocked(Zl1::MakeData(m_csChannel, data, length));
    if (found->second.m_queued.size() >= kMaxQueued) return false;
    // The bytes are copied, so the caller may reuse its buffer. The typeOpenOk case sends them
    // later.
    found->second.m_queued.emplace_back(data, data + length);
    return true;
}

bool CZup::RtpStart(const std::string& address, uint16_t port, int payloadType, uint32_t step, uint32_t size,
                    Rtp::IRtp* receiver, Rtp::Session::CRtpSession*& session, std::string& error) {
    // Cleared first, so that the caller holds null after each failure.
    session = nullptr;
    if (m_pFramework == nullptr) {
        error = "Zup transport not initialised";
        return false;
    }
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || port == 0) {
        error = "Not an IPv4 address and port: " + address;
        return false;
    }
    // The OPEN message has narrower fields than these parameters: step and size are cast to 16
    // bits below, so larger values are refused instead of being cut.
    if (receiver == nullptr || payloadType < 0 || payloadType > 127 || step > 0xFFFF || size > 0xFFFF) {
        error = "Unusable RTP session arguments";
        return false;
    }
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    Zl1::TMessage open = Zl1::Make(Zl1::typeOpen, 0);
    open.m_kind = Zl1::kindRtp;
    // s_addr is passed on as inet_pton leaves it, in network byte order.
    open.m_address = parsed.s_addr;
    open.m_port = port;
    open.m_payloadType = static_cast<uint8_t>(payloadType);
    open.m_timestampStep = static_cast<uint16_t>(step);
    open.m_payloadSize = static_cast<uint16_t>(size);
    if (!OpenChannelLocked(open, error)) return false;
    const uint16_t number = open.m_channel;
    TChannel& channel = m_channels[number];
    channel.m_kind = Zl1::kindRtp;
    channel.m_rtp.reset(new Rtp::Session::CRtpSession(*this, number));
    channel.m_receiver = receiver;
    channel.m_step = step;
    // The channel keeps ownership. The pointer stays valid until Cancel, or until OnRxRtpClosed
    // has returned; Exit frees it without a report.
    session = channel.m_rtp.get();
    return true;
}

bool CZup::RtpSend(Rtp::Session::CRtpSession& session, const uint8_t* payload, uint32_t length) {
    if (m_pFramework == nullptr) return false;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    const auto found = m_channels.find(session.m_channel);
    // The number alone is not enough, because numbering starts again on each link: the pointer
    // must match as well. RTP does not wait for OPEN_OK and queues nothing, unlike CsSend and
    // TcpSend.
    if (found == m_channels.end() || found->second.m_rtp.get() != &session || !m_up) return false;
    if (length + 9 > Zl1::kMaxMessage || (payload == nullptr && length != 0)) return false;
    TChannel& channel = found->second;
    Zl1::TMessage data = Zl1::Make(Zl1::typeData, session.m_channel);
    Zl1::EncodeRtp(channel.m_sequence, channel.m_timestamp, payload, length, data.m_body);
    // Both counters move on before the result of sending is known, so a packet that the link
    // refuses leaves a gap in the sequence. With a step of 160, a packet stamped 320 is followed
    // by one stamped 480.
    ++channel.m_sequence;
    channel.m_timestamp += channel.m_step;
    return SendLocked(data);
}

void CZup::RtpCancel(Rtp::Session::CRtpSession& session) {
    if (m_pFramework == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    const auto found = m_channels.find(session.m_channel);
    if (found == m_channels.end() || found->second.m_rtp.get() != &session) return;
    // Sent while the channel still exists, because erasing it frees the session that holds the
    // number.
    if (m_up) SendLocked(Zl1::Make(Zl1::typeClose, session.m_channel));
    m_channels.erase(found);  // frees the session
}

bool CZup::TcpStart(void* context, const std::string& server, ITcpReceiver* receiver, TTcpSession*& session,
                    std::string& error) {
    session = nullptr;
    if (m_pFramework == nullptr) {
        error = TTcpSession::kNotInitialised;
        return false;
    }
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    // Counts sessions still waiting for their OPEN answer as well as open ones, so both use up
    // places towards kMaxSessions.
    const size_t running = static_cast<size_t>(std::count_if(
        m_channels.begin(), m_channels.end(), [](const auto& entry) { return entry.second.m_kind == Zl1::kindTcp; }));
    if (!m_up || running >= TTcpSession::kMaxSessions) {
        error = TTcpSession::kNoFreeSessions;
        Trace("Zup: TCP session to [" + server + "] refused: " + error);
        return false;
    }
    Zl1::TMessage open = Zl1::Make(Zl1::typeOpen, 0);
    open.m_kind = Zl1::kindTcp;
    open.m_text = server;
    // OpenChannelLocked stands last so that bad arguments do not use up a channel number. Whatever
    // fails here, the caller gets the one text below, which replaces the reason that
    // OpenChannelLocked wrote.
    if (receiver == nullptr || server.empty() || server.size() > 255 || !OpenChannelLocked(open, error)) {
        error = platform::text::Format("Wellknown server [%s] could not be resolved or max retries exceeded",
                                       server.substr(0, 255).c_str());
        return false;
    }
    TChannel& channel = m_channels[open.m_channel];
    channel.m_kind = Zl1::kindTcp;
    channel.m_tcp.reset(new TTcpSession(*this, open.m_channel));
    channel.m_tcpReceiver = receiver;
    channel.m_tcpContext = context;
    session = channel.m_tcp.get();
    return true;
}

// The handle must still be alive, since its channel number is read before the lookup. It is freed
// by TcpCancel, or once OnConnectFailed or OnStopped has returned.
bool CZup::TcpSend(TTcpSession* session, const uint8_t* data, uint32_t length) {
    if (m_pFramework == nullptr || session == nullptr) return false;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    const auto found = m_channels.find(session->m_channel);
    if (found == m_channels.end() || found->second.m_tcp.get() != session) return false;
    if (data == nullptr || length == 0 || length + 3 > Zl1::kMaxMessage) return false;
    // Sent at once when the session is open. Otherwise a copy waits for OPEN_OK, and true then
    // means queued, not sent.
    if (found->second.m_open) return SendLocked(Zl1::MakeData(session->m_channel, data, length));
    if (found->second.m_queued.size() >= kMaxQueued) return false;
    found->second.m_queued.emplace_back(data, data + length);
    return true;
}

void CZup::TcpCancel(TTcpSession* session) {
    if (m_pFramework == nullptr || session == nullptr) return;
    platform::RecursiveLock framework(*m_pFramework);
    platform::MutexLock guard(m_lock);
    // During a final report the handle is alive but its channel is already gone, so a cancel from
    // inside that report ends here without harm.
    const auto found = m_channels.find(session->m_channel);
    if (found == m_channels.end() || found->second.m_tcp.get() != session) return;
    if (m_up) SendLocked(Zl1::Make(Zl1::typeClose, session->m_channel));
    m_channels.erase(found);  // frees the handle
}

}  // namespace Zup

// ------------------------------------------------------------------ facades

namespace Zup::ConnectionServerSession {

CConnectionServerSession& CConnectionServerSession::GetInstance() {
    return CZup::GetInstance().GetConnectionServerSession();
}

bool CConnectionServerSession::Start(const std::string* address, IConnectionServerSession* receiver,
                                     std::string& error) {
    return m_zup.CsStart(address, receiver, error);
}

void CConnectionServerSession::Cancel() { m_zup.CsCancel(); }

bool CConnectionServerSession::IsActive() { return m_zup.CsActive(); }

// Uses the shared session of the one CZup instance; the overload below takes a given session
// instead.
bool CConnectionServerSession::CPrivate::Send(CQuennixAndConnectionServerMessage& envelope) {
    return Send(CConnectionServerSession::GetInstance(), envelope);
}

bool CConnectionServerSession::CPrivate::Send(CConnectionServerSession& session,
                                              CQuennixAndConnectionServerMessage& envelope) {
    // Sends what the envelope's encode buffer holds now, so the envelope has to be encoded before
    // this call. An encoded size of 0 is refused by CsSend.
    return session.m_zup.CsSend(envelope.GetEncodeBuffer(), envelope.GetEncodedSize());
}

bool CConnectionServerSession::CPrivate::SendBytes(CConnectionServerSession& session, const uint8_t* data,
                                                   size_t length) {
    return session.m_zup.CsSend(data, length);
}

}  // namespace Zup::ConnectionServerSession

namespace Zup::Rtp {

CRtp& CRtp::GetInstance() { return CZup::GetInstance().GetRtp(); }

// The first argument is ignored; the rest goes to RtpStart unchanged.
bool CRtp::SessionStart(int, const std::string& address, uint16_t port, int payloadType, uint32_t timestampStep,
                        uint32_t payloadSize, IRtp* receiver, Session::CRtpSession*& session, std::string& error) {
    return m_zup.RtpStart(address, port, payloadType, timestampStep, payloadSize, receiver, session, error);
}

bool Session::CRtpSession::Send(const uint8_t* payload, uint32_t length) {
    return m_zup.RtpSend(*this, payload, length);
}

// RtpCancel frees this very object when it is still registered, so neither this method nor the
// caller may touch it afterwards.
void Session::CRtpSession::Cancel() { m_zup.RtpCancel(*this); }

}  // namespace Zup::Rtp

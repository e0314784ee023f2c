/*
 * Carries mails over portal sessions and follows each one to its end. SendMail wraps its listener
 * in a completion and goes through SendMailAsync, which numbers the request, lists it as pending
 * and starts a session with that number as user value. The session's failed or stopped callback
 * finds the request by number, ends it, runs its completion and then takes it off the list. An
 * event mirrors whether the list is empty, which is what the shut-down waits on. The requests
 * share one message object, so filling and reading it happens under the framework lock.
 */
#include "framework/services/mail/Mail.h"

#include <algorithm>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Mail::_Private {

using Synchronization::CFrameworkLock;

namespace {

// The portal layer's sessions.
class CPortalSessions final : public IMailSessions {
public:
    bool StartSession(uint32_t portal, Messaging::CMessage& payload, PortalV2::ISession* callback, uint32_t userValue,
                      uint32_t& session) override REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return PortalV2::CPortalV2::GetInstance().StartSession(portal, payload, callback, userValue, session);
    }
    void CloseSession(uint32_t session) override REQUIRES(TAV_FRAMEWORK_MUTEX) {
        PortalV2::CPortalV2::GetInstance().CloseSession(session);
    }
};

CPortalSessions& PortalSessions() {
    static CPortalSessions sessions;
    return sessions;
}

// A lone \r or a lone \n is enough; an empty field, such as an unused cc, passes.
bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

void Log(const std::string& line) { LogTrace::CLogTraceFacade::GetInstance().Log(line); }

}  // namespace

// One mail and its state. The texts are copied and constant, while the state changes under the
// framework lock. The pending list shares ownership with whoever holds the returned pointer, so a
// request can outlive its place in the list.
class CMail::MailRequest final : public IAsyncMailRequest {
public:
    MailRequest(CMail& owner, uint32_t number, MailCompletion completion, const std::string& from,
                const std::string& to, const std::string& cc, const std::string& bcc, const std::string& subject,
                bool html, const std::string& body)
        : m_owner(owner),
          m_number(number),
          m_completion(std::move(completion)),
          m_from(from),
          m_to(to),
          m_cc(cc),
          m_bcc(bcc),
          m_subject(subject),
          m_html(html),
          m_body(body) {}

    bool IsDone() const override {
        CFrameworkLock lock;
        return m_done;
    }
    bool HasFailedToStart() const override {
        CFrameworkLock lock;
        return m_startFailed;
    }
    bool IsSuccess() const override {
        CFrameworkLock lock;
        return m_success;
    }
    std::string GetDescription() const override {
        CFrameworkLock lock;
        return m_description;
    }

    void Cancel() override {
        CFrameworkLock lock;
        if (m_done) return;
        // Zero means there is no session to close.
        if (m_session != 0) {
            m_owner.Sessions().CloseSession(m_session);
            m_session = 0;
        }
        m_done = true;
        m_success = false;
        m_description = kCancelled;
        // Taken off the list directly, without CompleteRequest, which is why the completion stays
        // silent. A session callback that still arrives finds no request under this number and
        // does nothing.
        m_owner.RemoveRequest(*this);
    }

    uint32_t GetNumber() const { return m_number; }
    uint32_t GetSession() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_session; }
    bool IsDoneLocked() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_done; }
    const MailCompletion& GetCompletion() const { return m_completion; }

    // Fails the request before a session is asked for.
    void Refuse(const char* description) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        m_done = true;
        m_startFailed = true;
        m_success = false;
        m_description = description;
    }

    // Hands the mail to the proxy in a new session; false (the request done
    // and failed) when no session starts.
    bool Start() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        // The message is shared with the other requests and with decoding, so it is cleared first;
        // otherwise IEs of an earlier mail or answer could travel along.
        CMailProxyMessage& message = m_owner.m_message;
        message.Clear();
        message.m_messageType.Type = CMailProxyMessage::SendMail;
        message.m_messageType.SetPresent(true);
        message.m_zelProductNumber.Value = kZelProductNumber;
        message.m_zelProductNumber.SetPresent(true);
        message.m_mailHeader.From = m_from;
        message.m_mailHeader.To = m_to;
        message.m_mailHeader.Cc = m_cc;
        message.m_mailHeader.Bcc = m_bcc;
        message.m_mailHeader.Subject = m_subject;
        message.m_mailHeader.SetPresent(true);
        message.m_mailBody.Html = m_html;
        message.m_mailBody.Body = m_body;
        message.m_mailBody.SetPresent(true);
        uint32_t session = 0;
        // The service itself is the callback for each session; the number passed as user value is
        // what leads an answer back to this request.
        const bool started =
            m_owner.Sessions().StartSession(m_owner.m_proxyPortal, message, &m_owner, m_number, session);
        if (started) {
            m_session = session;
            m_startFailed = false;
            return true;
        }
        Refuse(kUnableToStartSession);
        return false;
    }

    void OnResult(const Messaging::CBinaryField* payload) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        // The checks run from the outside in: no payload, undecodable payload, no Result IE, then
        // the result itself. The proxy's own description is used only when it reports failure;
        // success leaves the description empty.
        if (payload == nullptr) return Complete(false, kNoResultMessage);
        CMailProxyMessage& message = m_owner.m_message;
        message.Clear();
        if (!message.DecodeBuffer(*payload)) return Complete(false, kDecodeFailed);
        if (!message.m_result.IsPresent()) return Complete(false, kResultMissing);
        if (message.m_result.bSuccess.Get()) return Complete(true, std::string());
        Complete(false, message.m_result.sDescription.Get());
    }

    void OnSessionFailed(const std::string& reason) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        Complete(false, platform::text::Format(kSessionFailedFormat, reason.c_str()));
    }

private:
    void Complete(bool success, const std::string& description) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        if (m_done) return;  // a request completes once
        // The whole outcome is stored before the completion runs, so the callback sees a finished
        // request and a Cancel made from it does nothing. The description is copied first too,
        // since a callback that sends another mail clears the shared message.
        m_done = true;
        m_session = 0;  // the session has ended
        m_success = success;
        m_description = description;
        m_owner.CompleteRequest(*this);
    }

    CMail& m_owner;
    const uint32_t m_number;
    const MailCompletion m_completion;
    const std::string m_from, m_to, m_cc, m_bcc, m_subject;
    const bool m_html;
    const std::string m_body;
    uint32_t m_session GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_done GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_startFailed GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_success GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_description GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

CMail& CMail::GetInstance() {
    // The message inside is built under the framework lock, as every message is.
    CFrameworkLock lock;
    static CMail instance;
    return instance;
}

CMail::CMail() = default;

CMail::~CMail() = default;

void CMail::SetProxyPortal(uint32_t portal) {
    CFrameworkLock lock;
    m_proxyPortal = portal;
}

uint32_t CMail::GetProxyPortal() {
    CFrameworkLock lock;
    return m_proxyPortal;
}

void CMail::SetSessions(IMailSessions* sessions) {
    CFrameworkLock lock;
    m_sessions = sessions;
}

IMailSessions& CMail::Sessions() { return m_sessions != nullptr ? *m_sessions : PortalSessions(); }

bool CMail::SendMail(const std::string& from, const std::string& to, const std::string& cc, const std::string& bcc,
                     const std::string& subject, bool html, const std::string& body, IMailListener* listener,
                     uintptr_t userValue, IAsyncMailRequest*& request) {
    // Held until `request` is written, so a session callback on another thread cannot complete the
    // mail before then.
    CFrameworkLock lock;
    // The listener is captured as a plain pointer and must stay alive until the mail ends or is
    // cancelled. A null listener is allowed and simply hears nothing.
    MailCompletion completion = [listener, userValue](const MailRequestPtr& done) {
        if (listener == nullptr) return;
        if (done->IsSuccess()) {
            listener->OnMailSent(done.get(), userValue);
        } else {
            listener->OnMailFailed(done.get(), userValue, done->GetDescription());
        }
    };
    // Passing false keeps the listener out of a failed start, which the caller learns from the
    // return value instead.
    const MailRequestPtr sent = SendMailAsync(from, to, cc, bcc, subject, html, body, std::move(completion), false);
    if (sent->HasFailedToStart()) {
        request = nullptr;
        return false;
    }
    request = sent.get();
    return true;
}

void CMail::Cancel(IAsyncMailRequest* request) {
    if (request != nullptr) request->Cancel();
}

MailRequestPtr CMail::SendMailAsync(const std::string& from, const std::string& to, const std::string& cc,
                                    const std::string& bcc, const std::string& subject, bool html,
                                    const std::string& body, MailCompletion completion, bool reportStartFailure) {
    CFrameworkLock lock;
    const uint32_t number = m_nextNumber++;
    // Number 0 is skipped on wrap-around: after 4294967295 the next request gets 1.
    if (m_nextNumber == 0) m_nextNumber = 1;
    auto request =
        std::make_shared<MailRequest>(*this, number, std::move(completion), from, to, cc, bcc, subject, html, body);
    // A line break in a header field would let the text add header lines of
    // its own (recipients among them): such a mail is not sent.
    bool started = false;
    if (HoldsLineBreak(from) || HoldsLineBreak(to) || HoldsLineBreak(cc) || HoldsLineBreak(bcc) ||
        HoldsLineBreak(subject)) {
        Log("CMail::SendMailAsync - refused: a header field holds a line break");
        // A refused mail never enters the pending list, so there is nothing to remove and the
        // empty-list event is not touched.
        request->Refuse(kHeaderLineBreak);
    } else {
        // Pending before its session starts, so that an answer that comes
        // while the session is being started finds it.
        AddPending(request);
        started = request->Start();
        if (!started) RemoveRequest(*request);
    }
    // Reached for refused mails as well as for sessions that did not start. The completion is
    // called directly because CompleteRequest looks only among pending requests, and this one is
    // not there.
    if (!started && reportStartFailure && request->GetCompletion()) request->GetCompletion()(request);
    return request;
}

bool CMail::WaitForPendingRequests(uint32_t boundMs) {
    // The wait comes before the lock: session callbacks need the lock to end requests, so holding
    // it here would keep the list from emptying until the bound runs out.
    const bool ended = m_noPendingRequests.Wait(boundMs);
    CFrameworkLock lock;
    if (!ended) {
        // The list is read after the wait has ended, so a mail finishing in between is no longer
        // counted, yet the result stays false.
        Log(platform::text::Format("CMail::WaitForPendingRequests - gave up after %u ms with %zu mail(s) pending",
                                   boundMs, m_pending.size()));
        for (const RequestPtr& request : m_pending) {
            Log(platform::text::Format("CMail::WaitForPendingRequests - still pending: request %u, session %u",
                                       request->GetNumber(), request->GetSession()));
        }
    }
    return ended;
}

size_t CMail::GetPendingCount() {
    CFrameworkLock lock;
    return m_pending.size();
}

void CMail::OnSessionFailed(uint32_t, uint32_t userValue, const std::string& reason) {
    CFrameworkLock lock;
    // This copy of the shared pointer keeps the request alive through its completion and its
    // removal from the list.
    const RequestPtr request = FindPending(userValue);
    if (!request) return;
    request->OnSessionFailed(reason);
    // Removal follows the completion, so a waiting shut-down is released only after the callback
    // has returned.
    RemoveIfDone(*request);
}

void CMail::OnSessionStopped(uint32_t, uint32_t userValue, const Messaging::CBinaryField* payload) {
    CFrameworkLock lock;
    const RequestPtr request = FindPending(userValue);
    if (!request) return;
    request->OnResult(payload);
    RemoveIfDone(*request);
}

// Messages during a session are ignored; only the payload of the stop is read as the result.
void CMail::OnSessionMessage(uint32_t, uint32_t, const Messaging::CBinaryField&) {}

CMail::RequestPtr CMail::FindPending(uint32_t number) {
    for (const RequestPtr& request : m_pending) {
        if (request->GetNumber() == number) return request;
    }
    return nullptr;
}

void CMail::AddPending(const RequestPtr& request) {
    m_pending.push_back(request);
    // Only the step from none to one resets the event. If a completion sends a new mail, the count
    // goes 1, 2, 1 and the event stays reset throughout.
    if (m_pending.size() == 1) m_noPendingRequests.Reset();
}

void CMail::CompleteRequest(MailRequest& request) {
    // The request must still be listed here, since the lookup supplies the shared pointer that the
    // completion receives.
    const RequestPtr pending = FindPending(request.GetNumber());
    if (pending && pending->GetCompletion()) pending->GetCompletion()(pending);
}

void CMail::RemoveIfDone(MailRequest& request) {
    if (request.IsDoneLocked()) RemoveRequest(request);
}

void CMail::RemoveRequest(MailRequest& request) {
    const size_t before = m_pending.size();
    std::erase_if(m_pending, [&](const RequestPtr& each) { return each.get() == &request; });
    // Signals only when this call emptied the list; removing a request that is already gone from
    // an empty list changes nothing.
    if (before != 0 && m_pending.empty()) m_noPendingRequests.Set();
}

}  // namespace Tav::Ng::Mail::_Private

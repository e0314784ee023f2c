#pragma once
// Mail through the mail proxy: an e-mail is handed to a mail proxy, a
// serving application reached through a portal session. The mail travels as
// a CMailProxyMessage in the session's first payload; the proxy's final
// answer carries the result. Every send is a request that completes once,
// with success or with a failure description, and is then reported to the
// caller's completion callback.
//
// The program creates no portal, so its proxy portal handle stays 0 and a
// send fails at once ("Unable to start session to MailProxy"); a service or
// test that has a portal whose peers serve mail points the service at it
// with CMail::SetProxyPortal.
//
// Locking: every operation takes the framework lock (it may be held already);
// the completion callbacks and listener calls are made with it held.
// WaitForPendingRequests is called without it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/services/mail/MailProxyMessage.h"
#include "framework/services/portal/PortalV2.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Mail {

// One mail on its way.
class IAsyncMailRequest {
public:
    virtual ~IAsyncMailRequest() = default;
    virtual bool IsDone() const = 0;
    virtual bool HasFailedToStart() const = 0;
    // Ends a pending request without telling the proxy; its completion is
    // not reported. Nothing happens to a request that is done.
    virtual void Cancel() = 0;
    virtual bool IsSuccess() const = 0;
    virtual std::string GetDescription() const = 0;
};

using MailRequestPtr = std::shared_ptr<IAsyncMailRequest>;
// Called once when a request completes (framework lock held).
using MailCompletion = std::function<void(const MailRequestPtr& request)>;

// What IMail::SendMail reports to its caller (framework lock held). The
// request is valid during the call.
class IMailListener {
public:
    virtual void OnMailSent(IAsyncMailRequest* request, uintptr_t userValue) = 0;
    virtual void OnMailFailed(IAsyncMailRequest* request, uintptr_t userValue, const std::string& description) = 0;

protected:
    ~IMailListener() = default;
};

class IMail {
public:
    // Sends the mail and reports its end to the listener. True when its
    // session started; `request` is then valid while the request is pending
    // and during the listener's call. False (and `request` null) when it did
    // not start: the listener hears nothing and the request no longer exists.
    virtual bool SendMail(const std::string& from, const std::string& to, const std::string& cc, const std::string& bcc,
                          const std::string& subject, bool html, const std::string& body, IMailListener* listener,
                          uintptr_t userValue, IAsyncMailRequest*& request) = 0;
    virtual void Cancel(IAsyncMailRequest* request) = 0;
    // Sends the mail; the completion hears its end. A request that does not
    // start is done at once; the completion hears of it only when
    // `reportStartFailure` is set.
    virtual MailRequestPtr SendMailAsync(const std::string& from, const std::string& to, const std::string& cc,
                                         const std::string& bcc, const std::string& subject, bool html,
                                         const std::string& body, MailCompletion completion,
                                         bool reportStartFailure) = 0;

protected:
    ~IMail() = default;
};

// The sessions the service's mail travels on: the portal layer's.
class IMailSessions {
public:
    virtual bool StartSession(uint32_t portal, Messaging::CMessage& payload, PortalV2::ISession* callback,
                              uint32_t userValue, uint32_t& session) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;
    virtual void CloseSession(uint32_t session) REQUIRES(TAV_FRAMEWORK_MUTEX) = 0;

protected:
    ~IMailSessions() = default;
};

// Description texts of the requests' ends.
inline constexpr const char* kUnableToStartSession = "Unable to start session to MailProxy";
inline constexpr const char* kHeaderLineBreak = "Mail header field holds a line break";
inline constexpr const char* kSessionFailedFormat = "MailProxy session failed: %s";
inline constexpr const char* kNoResultMessage = "No result message received from AutoLoginServer";
inline constexpr const char* kDecodeFailed = "MailProxy message decode failed";
inline constexpr const char* kResultMissing = "The Result IE is missing from the response";
inline constexpr const char* kCancelled = "Cancelled";

// The product number every mail carries.
inline constexpr int32_t kZelProductNumber = 193;

namespace _Private {

class CMail final : public IMail, public PortalV2::ISession {
public:
    class MailRequest;

    // How long the shut-down waits for pending mail by default.
    static constexpr uint32_t kDefaultWaitBoundMs = 30000;

    // The process's mail service, built on first use, destroyed at exit.
    static CMail& GetInstance();

    CMail();
    ~CMail() override;
    CMail(const CMail&) = delete;
    CMail& operator=(const CMail&) = delete;

    // The portal of the mail proxy; 0 (none) until set.
    void SetProxyPortal(uint32_t portal);
    uint32_t GetProxyPortal();
    // The session layer (null: the portal layer's).
    void SetSessions(IMailSessions* sessions);

    // IMail
    bool SendMail(const std::string& from, const std::string& to, const std::string& cc, const std::string& bcc,
                  const std::string& subject, bool html, const std::string& body, IMailListener* listener,
                  uintptr_t userValue, IAsyncMailRequest*& request) override;
    void Cancel(IAsyncMailRequest* request) override;
    MailRequestPtr SendMailAsync(const std::string& from, const std::string& to, const std::string& cc,
                                 const std::string& bcc, const std::string& subject, bool html, const std::string& body,
                                 MailCompletion completion, bool reportStartFailure) override;

    // Waits until no request is pending, at most `boundMs` (then the
    // requests still pending are logged and the wait ends anyway). True
    // when none is pending. Called without the framework lock.
    bool WaitForPendingRequests(uint32_t boundMs = kDefaultWaitBoundMs);
    size_t GetPendingCount();

    // PortalV2::ISession: the user value of each session is its request's
    // number.
    void OnSessionFailed(uint32_t session, uint32_t userValue, const std::string& reason) override;
    void OnSessionStopped(uint32_t session, uint32_t userValue, const Messaging::CBinaryField* payload) override;
    void OnSessionMessage(uint32_t session, uint32_t userValue, const Messaging::CBinaryField& payload) override;

private:
    friend class MailRequest;
    using RequestPtr = std::shared_ptr<MailRequest>;

    IMailSessions& Sessions() REQUIRES(TAV_FRAMEWORK_MUTEX);
    RequestPtr FindPending(uint32_t number) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void AddPending(const RequestPtr& request) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Calls the completion of a pending request.
    void CompleteRequest(MailRequest& request) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Drops a request that is done from the pending list.
    void RemoveIfDone(MailRequest& request) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveRequest(MailRequest& request) REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::vector<RequestPtr> m_pending GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Set while m_pending is empty.
    platform::Event m_noPendingRequests{platform::Event::Reset::Manual, true};
    uint32_t m_proxyPortal GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_nextNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    IMailSessions* m_sessions GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    // Builds every request and decodes every answer.
    CMailProxyMessage m_message GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

// The mail service in the framework's shut-down: its stop waits (bounded)
// until every pending mail has ended.
class CMailModule final : public Startup::IModule {
public:
    explicit CMailModule(uint32_t waitBoundMs = CMail::kDefaultWaitBoundMs) : m_waitBoundMs(waitBoundMs) {}
    void Stop() override { CMail::GetInstance().WaitForPendingRequests(m_waitBoundMs); }

private:
    uint32_t m_waitBoundMs;
};

}  // namespace _Private
}  // namespace Tav::Ng::Mail

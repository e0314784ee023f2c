// Mail through a mail proxy on loopback: the proxy is a portal of this
// process that listens on a free port and serves every session by answering
// with the result its test chose; the mail service reaches it through a
// client portal over a configured link. Shown: a mail accepted, a mail
// refused with the proxy's own description, and a mail whose proxy link
// closes before the answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/mail/Mail.h"
#include "framework/services/mail/MailProxyMessage.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalV2.h"
#include "tests/framework/connections/configured/configured_support.h"
#include "tests/framework/services/service_support.h"

namespace {

namespace mail = Tav::Ng::Mail;
namespace pv2 = Tav::Ng::PortalV2;
namespace priv = Tav::Ng::PortalV2::_Private;
using mail::CMailProxyMessage;
using mail::_Private::CMail;
using services_test::WaitUntil;
using Tav::Ng::Synchronization::CFrameworkLock;

// The mail proxy: answers every mail at once, unless told to keep it.
class CProxyAcceptor final : public pv2::IAcceptor {
public:
    void OnSessionStart(uint32_t, uintptr_t, uint32_t session, const Tav::Ng::Messaging::CBinaryField& payload,
                        pv2::ISession*&, uint32_t&) override {
        CFrameworkLock lock;
        CMailProxyMessage request;
        if (request.DecodeBuffer(payload) && request.m_mailHeader.IsPresent())
            received.push_back(request.m_mailHeader.To.Get() + " " + request.m_mailHeader.Subject.Get() + " " +
                               std::to_string(request.m_zelProductNumber.Value.Get()));
        if (keep) {
            kept.push_back(session);
            return;
        }
        CMailProxyMessage answer;
        answer.m_result.bSuccess = success;
        answer.m_result.sDescription = description;
        answer.m_result.SetPresent(true);
        pv2::CPortalV2::GetInstance().StopSession(session, &answer);
    }
    bool success = true;
    std::string description;
    bool keep = false;
    std::vector<std::string> received;
    std::vector<uint32_t> kept;
};

class CRecordingListener final : public mail::IMailListener {
public:
    void OnMailSent(mail::IAsyncMailRequest*, uintptr_t userValue) override {
        heard.push_back("sent " + std::to_string(userValue));
    }
    void OnMailFailed(mail::IAsyncMailRequest*, uintptr_t userValue, const std::string& description) override {
        heard.push_back("failed " + std::to_string(userValue) + ": " + description);
    }
    std::vector<std::string> heard;
};

class MailProxy : public services_test::PortalsOnLoopback {
protected:
    MailProxy() : PortalsOnLoopback("mailtest") {}
    void SetUp() override {
        PortalsOnLoopback::SetUp();
        if (HasFatalFailure()) return;

        const uint16_t port = configured::FreePort();
        CFrameworkLock lock;
        pv2::TPortalSettings proxy;
        proxy.name = "mailproxy";
        proxy.listenPorts = {port};
        proxy.acceptor = &acceptor;
        proxy.sessionPeers = {"127.0.0.1"};
        m_proxyPortal = pv2::CPortalV2::GetInstance().CreatePortal(proxy);
        ASSERT_NE(m_proxyPortal, 0u);
        end->Set("Connections\\tcp\\links\\mailproxy",
                 {{"Name", "mail"}, {"PortNr", std::to_string(port)}, {"Address", "127.0.0.1"}});
        pv2::TPortalSettings client;
        client.name = "mailclient";
        client.connectionName = "mail";
        m_clientPortal = pv2::CPortalV2::GetInstance().CreatePortal(client);
        ASSERT_NE(m_clientPortal, 0u);
        service.SetProxyPortal(m_clientPortal);
    }
    priv::CPortal* Client() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return priv::CPortalList::GetInstance().Find(m_clientPortal);
    }
    priv::CPortal* Proxy() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return priv::CPortalList::GetInstance().Find(m_proxyPortal);
    }
    bool Send(uintptr_t userValue, const std::string& subject) {
        CFrameworkLock lock;
        mail::IAsyncMailRequest* request = nullptr;
        return service.SendMail("talmo@example.org", "user@example.org", "", "", subject, false, "text", &listener,
                                userValue, request);
    }

    CProxyAcceptor acceptor;
    CRecordingListener listener;
    CMail service;
    uint32_t m_proxyPortal = 0;
    uint32_t m_clientPortal = 0;
};

TEST_F(MailProxy, MailCompletesWithTheProxysResultOrFailsWithItsLink) {
    // The client portal knows the proxy up.
    ASSERT_TRUE(WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return Client() != nullptr && Client()->m_up && !Client()->m_upInstances.empty();
    }));

    ASSERT_TRUE(Send(1, "accepted"));
    ASSERT_TRUE(WaitUntil([&] { return listener.heard.size() == 1; }));
    acceptor.success = false;
    acceptor.description = "Relay refused the recipient";
    ASSERT_TRUE(Send(2, "refused"));
    ASSERT_TRUE(WaitUntil([&] { return listener.heard.size() == 2; }));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"sent 1", "failed 2: Relay refused the recipient"}));
    {
        CFrameworkLock lock;
        EXPECT_EQ(acceptor.received,
                  (std::vector<std::string>{"user@example.org accepted 193", "user@example.org refused 193"}));
    }

    // A mail the proxy keeps; then the proxy's links close.
    acceptor.keep = true;
    ASSERT_TRUE(Send(3, "kept"));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.kept.size() == 1; }));
    EXPECT_EQ(service.GetPendingCount(), 1u);
    {
        CFrameworkLock lock;
        for (const auto& instance : Proxy()->m_instances) engine.CloseConnectionImmediate(instance->LinkId(), nullptr);
    }
    ASSERT_TRUE(WaitUntil([&] { return listener.heard.size() == 3; }));
    EXPECT_EQ(listener.heard.back(), "failed 3: MailProxy session failed: Connection closed");
    EXPECT_TRUE(service.WaitForPendingRequests(0));
}

}  // namespace

// The mail service in the program's composition: in its start-up slot, so
// that the framework's shut-down waits until no mail is pending; in the
// program itself no portal serves mail, so a send fails at once.
//
// The framework starts once per process: the case runs in a process of its
// own (gtest's re-executing death-test machinery), with a TALMO_HOME of its
// own.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/composition/Composition.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/services/mail/Mail.h"
#include "tests/app/composition/program_home.h"

namespace {

namespace mail = Tav::Ng::Mail;
using mail::_Private::CMail;
using mail::_Private::CMailModule;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::IModule;
using Tav::Ng::Synchronization::CFrameworkLock;

// Sessions that start and stay open until the test ends them.
class COpenSessions final : public mail::IMailSessions {
public:
    bool StartSession(uint32_t, Tav::Ng::Messaging::CMessage&, Tav::Ng::PortalV2::ISession* callback,
                      uint32_t userValue, uint32_t& session) override {
        m_callback = callback;
        m_userValue = userValue;
        session = 1;
        return true;
    }
    void CloseSession(uint32_t) override {}
    Tav::Ng::PortalV2::ISession* m_callback = nullptr;
    uint32_t m_userValue = 0;
};

// The installed module, with what its stop left behind.
class CObservedStop final : public IModule {
public:
    CObservedStop(IModule& installed, std::function<void()> beforeStop)
        : m_installed(installed), m_beforeStop(std::move(beforeStop)) {}
    void Stop() override {
        m_beforeStop();
        m_installed.Stop();
        m_pendingAfterStop = CMail::GetInstance().GetPendingCount();
        m_stopped = true;
    }
    IModule& m_installed;
    std::function<void()> m_beforeStop;
    size_t m_pendingAfterStop = 99;
    bool m_stopped = false;
};

class MailCompositionTest : public ComposedProgramTest {};

TEST_F(MailCompositionTest, TheShutdownReturnsWithNoMailPending) {
    RunAlone([&] {
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        CModuleHooks& hooks = CModuleHooks::GetInstance();
        IModule& installed = hooks.Module(Tav::Ng::Startup::eMail);
        ASSERT_NE(dynamic_cast<CMailModule*>(&installed), nullptr);
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;

        CMail& service = CMail::GetInstance();
        EXPECT_EQ(service.GetProxyPortal(), 0u);
        {
            // No portal serves mail in the program.
            CFrameworkLock lock;
            mail::IAsyncMailRequest* request = nullptr;
            EXPECT_FALSE(
                service.SendMail("a@example.org", "b@example.org", "", "", "s", false, "b", nullptr, 0, request));
        }

        // A mail whose session is still open when the shut-down begins; it
        // ends (as the portal layer's going down ends it) while the
        // shut-down waits.
        COpenSessions sessions;
        service.SetSessions(&sessions);
        mail::MailRequestPtr request;
        {
            CFrameworkLock lock;
            request = service.SendMailAsync("a@example.org", "b@example.org", "", "", "s", false, "b", nullptr, false);
        }
        ASSERT_FALSE(request->IsDone());
        EXPECT_EQ(service.GetPendingCount(), 1u);
        std::thread portal;
        CObservedStop observed(installed, [&] {
            portal = std::thread([&] {
                CFrameworkLock lock;
                sessions.m_callback->OnSessionFailed(1, sessions.m_userValue, "Connection closed");
            });
        });
        hooks.SetModule(Tav::Ng::Startup::eMail, &observed);

        CTav::GetInstance()->ShutdownTavFramework();
        portal.join();
        EXPECT_TRUE(observed.m_stopped);
        EXPECT_EQ(observed.m_pendingAfterStop, 0u);
        EXPECT_TRUE(request->IsDone());
        EXPECT_EQ(request->GetDescription(), "MailProxy session failed: Connection closed");
        service.SetSessions(nullptr);
        hooks.SetModule(Tav::Ng::Startup::eMail, &installed);
    });
}

}  // namespace

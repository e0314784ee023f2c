// The program's composition forwards storage lines of remote targets through
// the management-server connection: idle while no remote target is
// configured, and never over a plain link.
//
// The framework starts once per process: each case runs in a process of its
// own (gtest's re-executing death-test machinery), with a TALMO_HOME of its
// own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/composition/Composition.h"
#include "framework/connections/configured/ManagementServerConnection.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "platform/registry/Registry.h"
#include "tests/app/composition/program_home.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using Tav::Ng::Connections::CManagementLinkCounters;
using Tav::Ng::Connections::CManagementServerConnection;
using Tav::Ng::Startup::CModuleHooks;

class ManagementLinkCompositionTest : public ComposedProgramTest {
protected:
    void Start() {
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
    }
    template <typename Predicate>
    static bool Eventually(Predicate predicate) {
        for (int i = 0; i < 2000; ++i) {
            if (predicate()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return predicate();
    }
};

TEST_F(ManagementLinkCompositionTest, IdleWithoutRemoteTargets) {
    RunAlone([&] {
        Start();
        CManagementServerConnection& sender = CManagementServerConnection::GetInstance();
        EXPECT_TRUE(sender.IsInitialised());
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("a line for the local file only");
        const CManagementLinkCounters counters = sender.GetCounters("talmo-mgmt");
        EXPECT_FALSE(counters.up);
        EXPECT_EQ(counters.linesSent + counters.linesWaiting + counters.linesRefusedNotSecure, 0u);
        CTav::GetInstance()->ShutdownTavFramework();
        EXPECT_FALSE(sender.IsInitialised());
    });
}

TEST_F(ManagementLinkCompositionTest, ARemoteLogTargetOverAPlainLinkIsRefused) {
    RunAlone([&] {
        // A peer that accepts and never answers; it must hear nothing.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        {
            reg::Key link = OpenSystemKey("Connections\\tcp\\links\\mgmt");
            EXPECT_EQ(link.SetString("Name", "talmo-mgmt"), reg::Error::Ok);
            EXPECT_EQ(link.SetDword("PortNr", ntohs(address.sin_port)), reg::Error::Ok);
            EXPECT_EQ(link.SetString("Address", "127.0.0.1"), reg::Error::Ok);
            EXPECT_EQ(link.SetDword("ConnectionType", 1), reg::Error::Ok);
            reg::Key remote = OpenSystemKey("Storage\\Log\\remote");
            EXPECT_EQ(remote.SetDword("enable", 1), reg::Error::Ok);
            EXPECT_EQ(remote.SetString("connectionname", "talmo-mgmt"), reg::Error::Ok);
        }
        Start();
        CManagementServerConnection& sender = CManagementServerConnection::GetInstance();
        ASSERT_TRUE(Eventually([&] { return sender.GetCounters("talmo-mgmt").up; }));
        const int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("login password=%s", "hunter2");
        EXPECT_TRUE(Eventually([&] { return sender.GetCounters("talmo-mgmt").linesRefusedNotSecure > 0; }));
        EXPECT_EQ(sender.GetCounters("talmo-mgmt").linesSent, 0u);
        char byte = 0;
        EXPECT_LT(::recv(peer, &byte, 1, MSG_DONTWAIT), 1);
        ::close(peer);
        ::close(listener);
    });
}

}  // namespace

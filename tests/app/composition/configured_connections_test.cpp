// The program's composition with configured connections: a server and a
// link on loopback, both named in the registry's configuration tree, come up
// when the framework starts, carry messages, and go with its shut-down.
//
// The framework starts once per process: the case runs in a process of its
// own (gtest's re-executing death-test machinery), with a TALMO_HOME of its
// own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/composition/Composition.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/services/items/ItemOperations.h"
#include "framework/services/rdc/Rdc.h"
#include "framework/services/resources/ResourceController.h"
#include "platform/registry/Registry.h"
#include "tests/app/composition/program_home.h"
#include "tests/framework/connections/configured/configured_support.h"

namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
using configured::CUser;
using configured::Heard;
using Tav::Ng::Connections::CConfigurationConnection;
using Tav::Ng::Startup::CModuleHooks;

class ConfiguredCompositionTest : public ComposedProgramTest {};

TEST_F(ConfiguredCompositionTest, AConfiguredLinkToAConfiguredServerComesUpAndCarriesMessages) {
    RunAlone([&] {
        const uint16_t port = configured::FreePort();
        // (name, address, port) names a configured connection: the server
        // listens on every address, the link goes to loopback.
        ConfigureLink("Connections\\tcp\\Server\\loop", "talmo-loop", port, "");
        ConfigureLink("Connections\\tcp\\links\\loop", "talmo-loop", port, "127.0.0.1");
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;

        CConfigurationConnection& connections = CConfigurationConnection::GetInstance();
        EXPECT_TRUE(connections.IsStarted());
        CUser user;
        ASSERT_TRUE(connections.RegisterUser("talmo-loop", &user));
        // Both ends are the user's: the link and the connection the server accepted.
        const std::optional<Heard> first = user.Wait("connected");
        const std::optional<Heard> second = user.Wait("connected", 2);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->port, port);
        EXPECT_EQ(second->port, port);
        const std::string text = "across the configured link";
        ASSERT_TRUE(connections.Send(first->id, text.data(), static_cast<uint32_t>(text.size())));
        const std::optional<Heard> message = user.Wait("message");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->data, text);
        EXPECT_EQ(message->id, second->id);

        // The shut-down closes both and stops the configured connections.
        CTav::GetInstance()->ShutdownTavFramework();
        EXPECT_FALSE(connections.IsStarted());
        EXPECT_TRUE(user.Wait("closed", 2));
    });
}

// The resource controller and the remote data connections start with the
// framework and stay idle while the configuration names no connection.
TEST_F(ConfiguredCompositionTest, TheServicesStayIdleWithoutAConnectionName) {
    RunAlone([&] {
        const uint16_t port = configured::FreePort();
        ConfigureLink("Connections\\tcp\\Server\\rc", "rc-loop", port, "");
        ConfigureLink("Connections\\tcp\\links\\rc", "rc-loop", port, "127.0.0.1");
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        auto& controller = Tav::Ng::ResourceController::CResourceController::GetInstance();
        Tav::Ng::Synchronization::CFrameworkLock lock;
        EXPECT_TRUE(controller.IsStarted());
        EXPECT_EQ(controller.GetConnectionName(), "");
        EXPECT_TRUE(controller.GetPeers().empty());
        auto& rdc = Tav::Ng::Rdc::CRdc::GetInstance();
        EXPECT_TRUE(rdc.IsStarted());
        EXPECT_EQ(rdc.GetConnectionName(), "");
        EXPECT_TRUE(rdc.GetLinks().empty());
    });
}

// Named, it takes the configured connection: here the program's own server
// and link, so it is its own peer twice, and both ends introduce themselves.
TEST_F(ConfiguredCompositionTest, TheResourceControllerTakesTheConnectionTheConfigurationNames) {
    RunAlone([&] {
        const uint16_t port = configured::FreePort();
        ConfigureLink("Connections\\tcp\\Server\\rc", "rc-loop", port, "");
        ConfigureLink("Connections\\tcp\\links\\rc", "rc-loop", port, "127.0.0.1");
        EXPECT_EQ(OpenSystemKey("resourcecontroller").SetString("name", "rc-loop"), reg::Error::Ok);
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        auto& controller = Tav::Ng::ResourceController::CResourceController::GetInstance();
        bool identified = false;
        for (int i = 0; i < 2000 && !identified; ++i) {
            {
                Tav::Ng::Synchronization::CFrameworkLock lock;
                identified = controller.GetActivePeerCount() == 2;
            }
            if (!identified) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(identified);
        Tav::Ng::Synchronization::CFrameworkLock lock;
        EXPECT_EQ(controller.GetConnectionName(), "rc-loop");
    });
}

// The item operations start with the framework; with the management-service
// link off, as in the client, they stay idle even where a connection is named.
TEST_F(ConfiguredCompositionTest, TheItemOperationsStayIdleWithoutTheManagementLink) {
    RunAlone([&] {
        const uint16_t port = configured::FreePort();
        ConfigureLink("Connections\\tcp\\Server\\items", "items-loop", port, "");
        EXPECT_EQ(OpenSystemKey("itemoperator").SetString("name", "items-loop"), reg::Error::Ok);
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install()) << m_composition->GetErrorText();
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        auto& items = Tav::Ng::ItemOperations::CItemOperations::GetInstance();
        Tav::Ng::Synchronization::CFrameworkLock lock;
        EXPECT_TRUE(items.IsStarted());
        EXPECT_FALSE(items.IsActive());
        EXPECT_EQ(items.GetConnectionName(), "");
        EXPECT_FALSE(items.Get("item", nullptr, 0));
    });
}

}  // namespace

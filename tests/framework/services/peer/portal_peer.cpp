// A framework process with one portal, for the tests: it listens on the
// port given, identifies itself with the priority given and serves every
// session at once: it prints "start <id> <payload hex>" and answers with a
// final answer whose text is "answer from <name>". Commands on stdin:
//   down        the portal goes down toward its peers; prints "down" once sent
//   unidentified  "unidentified N": links on its port still to identify themselves
//   advance MS  (with --fake-time 1) moves its portal timers' time on; prints
//               "advanced" once the timers that came due have run
//   quit        deletes the portal and ends (so does the end of stdin)
// It prints "ready" once it listens.
//
//   talmo_portal_peer --port P --priority N --name NAME [--fake-time 1]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/messaging/Messaging.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalV2.h"
#include "tests/framework/services/text_message.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
namespace pv2 = Tav::Ng::PortalV2;
using Tav::Ng::Synchronization::CFrameworkLock;

class CAnsweringAcceptor final : public pv2::IAcceptor {
public:
    explicit CAnsweringAcceptor(std::string name) : m_name(std::move(name)) {}
    void OnSessionStart(uint32_t, uintptr_t, uint32_t session, const Tav::Ng::Messaging::CBinaryField& payload,
                        pv2::ISession*&, uint32_t&) override {
        CFrameworkLock lock;
        auto* record = dynamic_cast<pv2::_Private::CSession*>(CTav::GetSystemReference(session));
        const std::string hex = services_test::HexOf(payload.GetData(), payload.GetLength());
        std::printf("start %llu %s\n", record ? static_cast<unsigned long long>(record->id) : 0ull, hex.c_str());
        std::fflush(stdout);
        services_test::CTextMsg answer("answer from " + m_name);
        pv2::CPortalV2::GetInstance().StopSession(session, &answer);
    }

private:
    const std::string m_name;
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int priority = 0;
    std::string name = "peer";
    bool fakeTime = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") port = std::atoi(argv[i + 1]);
        if (option == "--priority") priority = std::atoi(argv[i + 1]);
        if (option == "--name") name = argv[i + 1];
        if (option == "--fake-time") fakeTime = std::string(argv[i + 1]) == "1";
    }

    Tav::Ng::CThreadPool pool;
    pool.Start();
    Tav::Ng::CFakeTimerClock fakeClock;
    Tav::Ng::ITimerClock& clock =
        fakeTime ? static_cast<Tav::Ng::ITimerClock&>(fakeClock) : Tav::Ng::FrameworkTimerClock();
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{clock, &pool};
    Tav::Ng::Timers::CTimers oldTimers{Tav::Ng::FrameworkTimerClock(), &pool};
    timers.Init();
    oldTimers.Init();
    Tav::Ng::Connections::CAsyncTcp64 engine;
    if (!engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr)) {
        std::printf("no engine\n");
        return 2;
    }
    cfg::CConfigurationStore store;
    cfg::CPushService push(store);
    {
        CFrameworkLock lock;
        std::string key = "Distribution";
        store.MakeAbsoluteKey(key, cfg::CConfigurationStore::kScopeSystem);
        cfg::CConfigurationValue value;
        value.SetInteger(priority);
        store.InsertLoaded(key, "Priority", value);
    }
    Tav::Ng::Connections::CConfiguredConnectionServices connectionServices;
    connectionServices.timers = &oldTimers;
    connectionServices.store = &store;
    connectionServices.pushService = &push;
    connectionServices.engine = &engine;
    auto connections = std::make_unique<Tav::Ng::Connections::CConfigurationConnection>(connectionServices);

    pv2::TPortalServices services;
    services.engine = &engine;
    services.connections = connections.get();
    services.store = &store;
    services.pushService = &push;
    services.timers = &timers;
    services.identity.application = "portalpeer";
    services.identity.instanceText = name;
    services.identity.version = "1.0";
    services.identity.computerName = "LOOPBACK";
    pv2::CPortalV2::SetServices(services);

    CAnsweringAcceptor acceptor(name);
    pv2::TPortalSettings settings;
    settings.name = name;
    settings.listenPorts = {static_cast<uint16_t>(port)};
    settings.acceptor = &acceptor;
    settings.sessionPeers = {"127.0.0.1"};
    bool listening = false;
    {
        CFrameworkLock lock;
        if (pv2::CPortalV2::GetInstance().CreatePortal(settings) != 0) {
            auto& portals = pv2::_Private::CPortalList::GetInstance().Portals();
            listening = !portals.empty() && !portals.front()->m_servers.empty() &&
                        portals.front()->m_servers.front()->IsListening();
        }
    }
    std::printf(listening ? "ready\n" : "not listening\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "down") {
            pv2::_Private::CPortalLayer::GetInstance().BeginShutdown();
            std::printf("down\n");
            std::fflush(stdout);
        } else if (line == "unidentified") {
            size_t count = 0;
            {
                CFrameworkLock lock;
                for (auto& portal : pv2::_Private::CPortalList::GetInstance().Portals())
                    for (auto& server : portal->m_servers) count += server->UnidentifiedCount();
            }
            std::printf("unidentified %zu\n", count);
            std::fflush(stdout);
        } else if (fakeTime && line.rfind("advance ", 0) == 0) {
            fakeClock.WaitUntilIdle();
            fakeClock.Advance(std::strtoull(line.c_str() + 8, nullptr, 10));
            fakeClock.WaitUntilIdle();
            std::printf("advanced\n");
            std::fflush(stdout);
        } else if (line == "quit") {
            break;
        }
    }
    pv2::_Private::CPortalLayer::GetInstance().DestroyAll();
    connections->Stop();
    engine.Shutdown();
    engine.WaitForShutdown();
    timers.RequestStop();
    oldTimers.RequestStop();
    pool.Shutdown();
    return 0;
}

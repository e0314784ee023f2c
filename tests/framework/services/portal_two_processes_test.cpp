// Portals across processes on loopback: this test is the client side (a
// portal over configured links), three talmo_portal_peer processes serve
// (A and C of priority 9, B of priority 1). Shown: identification and up
// states, sessions placed round robin on the instances of the highest
// priority, a session moved to B when A refuses it after going down (same
// id, same payload bytes, no callback for the user), the final answers,
// the statistics, and signalling replayed to a late subscriber and
// following a peer that ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalSignaling.h"
#include "framework/services/portal/PortalV2.h"
#include "tests/framework/connections/configured/configured_support.h"
#include "tests/framework/core/ChildProcess.h"
#include "tests/framework/core/HostilePeer.h"
#include "tests/framework/services/service_support.h"
#include "tests/framework/services/text_message.h"

namespace {

namespace pv2 = Tav::Ng::PortalV2;
namespace priv = Tav::Ng::PortalV2::_Private;
using services_test::CTextMsg;
using services_test::HexOf;
using services_test::TextOf;
using services_test::WaitUntil;
using Tav::Ng::Synchronization::CFrameworkLock;

// The peer program on pipes.
using Peer = core_test::CChildProcess;

using CUser = services_test::CSessionRecorder;

using CListener = services_test::CSignalRecorder;

class PortalProcesses : public services_test::PortalsOnLoopback {
protected:
    PortalProcesses() : PortalsOnLoopback("portalclient") {}
    void TearDown() override {
        priv::CPortalLayer::GetInstance().DestroyAll();
        for (auto& peer : peers) peer->End();
        PortalsOnLoopback::TearDown();
    }
    // `link`: whether this process links to it at once.
    Peer& StartPeer(int priority, const std::string& name, bool fakeTime = false, bool link = true) {
        const uint16_t port = configured::FreePort();
        ports[name] = port;
        peers.push_back(std::make_unique<Peer>(
            name,
            std::vector<std::string>{TALMO_PORTAL_PEER, "--port", std::to_string(port), "--priority",
                                     std::to_string(priority), "--name", name, "--fake-time", fakeTime ? "1" : "0"}));
        EXPECT_EQ(peers.back()->Line(), "ready");
        if (link) Link(name);
        return *peers.back();
    }
    void Link(const std::string& name) {
        const uint16_t port = ports[name];
        end->Set("Connections\\tcp\\links\\" + name,
                 {{"Name", "portal"}, {"PortNr", std::to_string(port)}, {"Address", "127.0.0.1"}});
    }
    priv::CPortal& Portal() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return *priv::CPortalList::GetInstance().Portals().front();
    }
    priv::CInstance* InstanceOf(const std::string& name) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        for (auto& [number, distribution] : Portal().m_distributions)
            for (priv::CInstance* instance : distribution->Instances())
                if (instance->m_peer.instance == name) return instance;
        return nullptr;
    }

    std::vector<std::unique_ptr<Peer>> peers;
    std::map<std::string, uint16_t> ports;
};

TEST_F(PortalProcesses, SessionsGoRoundRobinMoveWhenRefusedAndTheStateIsSignalled) {
    Peer& a = StartPeer(9, "A");
    Peer& c = StartPeer(9, "C");
    Peer& b = StartPeer(1, "B");
    uint32_t portal = 0;
    {
        CFrameworkLock lock;
        pv2::TPortalSettings settings;
        settings.name = "client";
        settings.connectionName = "portal";
        portal = pv2::CPortalV2::GetInstance().CreatePortal(settings);
        ASSERT_NE(portal, 0u);
    }
    // Every peer identified itself and is up; the client is known to them.
    ASSERT_TRUE(WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return Portal().m_upInstances.size() == 3 && Portal().m_up;
    })) <<
        [&] {
            CFrameworkLock lock;
            return "instances " + std::to_string(Portal().m_instances.size()) + ", pending " +
                   std::to_string(Portal().m_pending.size()) + ", up " + std::to_string(Portal().m_upInstances.size()) +
                   ", distributions " + std::to_string(Portal().m_distributions.size());
        }();
    {
        CFrameworkLock lock;
        priv::CInstance* instance = InstanceOf("B");
        ASSERT_NE(instance, nullptr);
        pv2::TPeerProcessInfo info;
        ASSERT_TRUE(pv2::CPortalV2::GetInstance().GetPeerProcessInfo(instance->LinkId(), info));
        EXPECT_EQ(info.name, "portalpeer");
        EXPECT_EQ(info.instance, "B");
        EXPECT_EQ(info.priority, 1);
        EXPECT_EQ(info.computerName, "LOOPBACK");
        EXPECT_EQ(info.version, "1.0");
    }

    // A late subscriber hears the state as it is.
    CListener instances, distributions, portals;
    pv2::TSignalingSubscription* subscriptions[3] = {};
    {
        CFrameworkLock lock;
        pv2::CSignaling& signaling = pv2::CPortalV2::GetInstance().GetSignaling();
        signaling.SubscribeInstances(&instances, 1, subscriptions[0]);
        signaling.SubscribeDistributions(portal, &distributions, 2, subscriptions[1]);
        signaling.SubscribePortal(portal, &portals, 3, subscriptions[2]);
        ASSERT_EQ(instances.heard.size(), 4u);
        EXPECT_EQ(instances.heard[0], "portal known portal");
        std::vector<std::string> identified(instances.heard.begin() + 1, instances.heard.end());
        std::sort(identified.begin(), identified.end());
        EXPECT_EQ(identified, (std::vector<std::string>{"identified portalpeer A", "identified portalpeer B",
                                                        "identified portalpeer C"}));
        EXPECT_EQ(distributions.heard, (std::vector<std::string>{"distribution up 0"}));
        EXPECT_EQ(portals.heard, (std::vector<std::string>{"portal up"}));
    }

    // Two sessions: one on A, one on C (priority 9, round robin); B gets none.
    CUser user;
    for (uint32_t value : {1u, 2u}) {
        CFrameworkLock lock;
        CTextMsg payload("round " + std::to_string(value));
        uint32_t session = 0;
        ASSERT_TRUE(pv2::CPortalV2::GetInstance().StartSession(portal, payload, &user, value, session));
    }
    const std::string atA = a.Line();
    const std::string atC = c.Line();
    EXPECT_EQ(atA.rfind("start ", 0), 0u) << atA;
    EXPECT_EQ(atC.rfind("start ", 0), 0u) << atC;
    ASSERT_TRUE(WaitUntil([&] { return user.heard.size() == 2; }));
    std::sort(user.heard.begin(), user.heard.end());
    const bool aThenC = user.heard == std::vector<std::string>{"stopped 1 answer from A", "stopped 2 answer from C"};
    const bool cThenA = user.heard == std::vector<std::string>{"stopped 1 answer from C", "stopped 2 answer from A"};
    EXPECT_TRUE(aThenC || cThenA) << user.heard[0] << " / " << user.heard[1];
    user.heard.clear();

    // C goes down: the client sees it.
    c.Command("down");
    EXPECT_EQ(c.Line(), "down");
    ASSERT_TRUE(WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return !InstanceOf("C")->m_up; }));

    // A goes down while the client, holding the lock, has not heard it yet:
    // the session started on A is refused and moves to B.
    uint32_t moved = 0;
    uint64_t movedId = 0;
    std::string movedPayload;
    {
        CFrameworkLock lock;
        a.Command("down");
        EXPECT_EQ(a.Line(), "down");
        CTextMsg payload("to be moved");
        ASSERT_TRUE(pv2::CPortalV2::GetInstance().StartSession(portal, payload, &user, 3, moved));
        auto* session = dynamic_cast<priv::CSession*>(CTav::GetSystemReference(moved));
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->instance, InstanceOf("A"));
        movedId = session->id;
        movedPayload = HexOf(session->savedPayload);
    }
    EXPECT_EQ(b.Line(), "start " + std::to_string(movedId) + " " + movedPayload);
    ASSERT_TRUE(WaitUntil([&] { return !user.heard.empty(); }));
    EXPECT_EQ(user.heard, (std::vector<std::string>{"stopped 3 answer from B"}));  // nothing before it
    {
        CFrameworkLock lock;
        pv2::TSessionStatistics statistics;
        pv2::CPortalV2::GetInstance().GetStatistics(statistics);
        EXPECT_EQ(statistics.clientNow, 0u);
        EXPECT_EQ(statistics.clientEnded, 3u);
        EXPECT_EQ(statistics.serverNow, 0u);
        EXPECT_GE(statistics.peakClient, 1u);
        EXPECT_EQ(CTav::GetSystemReference(moved), nullptr);
    }

    // B ends: its link closes, the distribution and the portal go down.
    b.End();
    ASSERT_TRUE(WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return !Portal().m_up; }));
    {
        CFrameworkLock lock;
        EXPECT_EQ(distributions.heard.back(), "distribution down 0");
        EXPECT_EQ(portals.heard.back(), "portal down");
        pv2::CSignaling& signaling = pv2::CPortalV2::GetInstance().GetSignaling();
        for (pv2::TSignalingSubscription* subscription : subscriptions) signaling.Unsubscribe(subscription);
        CTextMsg payload("nobody");
        uint32_t session = 0;
        EXPECT_FALSE(pv2::CPortalV2::GetInstance().StartSession(portal, payload, &user, 4, session));
    }
}

// A portal's own listening server: a peer's link is told who this side is
// at once; deleting the portal closes that link (its events must not reach
// the instance that went with the portal).
TEST_F(PortalProcesses, APortalListensAndDeletingItClosesTheLinksItAccepted) {
    const uint16_t port = configured::FreePort();
    {
        CFrameworkLock lock;
        pv2::TPortalSettings settings;
        settings.listenPorts = {port};
        ASSERT_NE(pv2::CPortalV2::GetInstance().CreatePortal(settings), 0u);
        ASSERT_TRUE(Portal().m_servers.front()->IsListening());
    }
    configured::CUser peer;
    end->Connections().RegisterUser("listener", &peer);  // before its link is configured
    end->Set("Connections\\tcp\\links\\listener",
             {{"Name", "listener"}, {"PortNr", std::to_string(port)}, {"Address", "127.0.0.1"}});
    const std::optional<configured::Heard> up = peer.Wait("connected");
    ASSERT_TRUE(up);
    const std::optional<configured::Heard> hello = peer.Wait("message");
    ASSERT_TRUE(hello);
    {
        CFrameworkLock lock;
        priv::CPortalMsg message;
        ASSERT_TRUE(message.DecodeRaw(reinterpret_cast<const uint8_t*>(hello->data.data()),
                                      static_cast<uint32_t>(hello->data.size())));
        EXPECT_EQ(message.m_messageType.m_value.GetRaw(), priv::CPortalMsg::CIEMessageType::Identification);
        EXPECT_EQ(message.m_processInfo.m_name.Get(), "portalclient");
    }
    priv::CPortalLayer::GetInstance().DestroyAll();
    EXPECT_TRUE(peer.Wait("closed"));
    end->Connections().UnregisterUser("listener", true, false, false);
}

// A port that is taken: the portal's server tries again every 10 s (fake
// time) until it can listen.
TEST(PortalListening, APortThatIsTakenIsTriedAgainEvery10Seconds) {
    services_test::CFakeServiceTime time;
    time.pool.Start();
    ASSERT_TRUE(time.timers.Init());
    Tav::Ng::Connections::CAsyncTcp64 engine;
    ASSERT_TRUE(
        engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
    // The port is held by a listening socket of the test.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    const uint16_t port = ntohs(address.sin_port);

    pv2::TPortalServices services;
    services.engine = &engine;
    services.timers = &time.timers;
    services.identity.application = "portallistener";
    pv2::TPortalSettings settings;
    settings.listenPorts = {port};
    std::unique_ptr<priv::CPortal> portal;
    priv::CNonConfiguredTcpServer* server = nullptr;
    {
        CFrameworkLock lock;
        portal = std::make_unique<priv::CPortal>(settings, priv::ResolveServices(services));
        portal->Open(settings);
        server = portal->m_servers.front().get();
        EXPECT_FALSE(server->IsListening());
    }
    time.Advance(9999);
    {
        CFrameworkLock lock;
        EXPECT_FALSE(server->IsListening());
    }
    time.Advance(1);  // tried again, still taken
    {
        CFrameworkLock lock;
        EXPECT_FALSE(server->IsListening());
    }
    ::close(holder);
    time.Advance(10000);
    {
        CFrameworkLock lock;
        EXPECT_TRUE(server->IsListening());
        portal.reset();
    }
    engine.Shutdown();
    engine.WaitForShutdown();
    time.timers.RequestStop();
    time.pool.Shutdown();
}

}  // namespace

namespace {

// Links from another host (127.0.0.2, not among the peer's session peers)
// that never identify themselves: a 100 MB frame is refused at its header,
// only a few may wait for their identification and only for a few seconds,
// the peer's memory stays where it was, and a listed peer is still served.
TEST_F(PortalProcesses, PeersThatDoNotIdentifyThemselvesHoldNoMemory) {
    using Server = priv::CNonConfiguredTcpServer;
    Peer& a = StartPeer(9, "A", true, false);
    const uint16_t port = ports["A"];
    const auto unidentified = [&] {
        a.Command("unidentified");
        return a.Line();
    };
    const auto unidentifiedAre = [&](size_t n) {
        return WaitUntil([&] { return unidentified() == "unidentified " + std::to_string(n); });
    };
    const long before = core_test::ProcessMemoryKb(a.Pid(), "VmRSS");
    ASSERT_GT(before, 0);

    // Four frames of 100 MB, each refused at its header.
    constexpr size_t kHuge = 104857600;
    const std::vector<uint8_t> header = {0x06, 0x40, 0x00, 0x00, 0x03};
    for (int i = 0; i < 4; ++i) {
        const int fd = core_test::ConnectLoopback(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        EXPECT_LT(core_test::PushFrame(fd, header, kHuge), kHuge / 2) << i;
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd));
        ::close(fd);
    }
    ASSERT_TRUE(unidentifiedAre(0));
    const long peak = core_test::ProcessMemoryKb(a.Pid(), "VmHWM");
    EXPECT_LT(peak - before, 64 * 1024) << "kB at the peak over " << before << " kB before";

    // Silent links: as many as may wait are kept, the rest closed at once.
    std::vector<int> idle;
    for (size_t i = 0; i < Server::kMaxUnidentifiedLinks; ++i)
        idle.push_back(core_test::ConnectLoopback(port, "127.0.0.2"));
    ASSERT_TRUE(unidentifiedAre(Server::kMaxUnidentifiedLinks));
    for (int i = 0; i < 3; ++i) {
        const int fd = core_test::ConnectLoopback(port, "127.0.0.2");
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd)) << i;
        ::close(fd);
    }
    EXPECT_EQ(unidentified(), "unidentified " + std::to_string(Server::kMaxUnidentifiedLinks));
    // Their deadline passes: all are closed.
    a.Command("advance " + std::to_string(Server::kIdentificationDeadlineMs - 1));
    ASSERT_EQ(a.Line(), "advanced");
    EXPECT_EQ(unidentified(), "unidentified " + std::to_string(Server::kMaxUnidentifiedLinks));
    a.Command("advance 1");
    ASSERT_EQ(a.Line(), "advanced");
    for (int fd : idle) {
        EXPECT_TRUE(core_test::WaitClosedByPeer(fd));
        ::close(fd);
    }
    ASSERT_TRUE(unidentifiedAre(0));

    // A listed peer (this process, on 127.0.0.1) is served.
    uint32_t portal = 0;
    {
        CFrameworkLock lock;
        pv2::TPortalSettings settings;
        settings.name = "client";
        settings.connectionName = "portal";
        portal = pv2::CPortalV2::GetInstance().CreatePortal(settings);
        ASSERT_NE(portal, 0u);
    }
    Link("A");
    ASSERT_TRUE(WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return Portal().m_up; }));
    CUser user;
    {
        CFrameworkLock lock;
        CTextMsg payload(std::string(Server::kIdentificationFrameLimit, 'x'));
        uint32_t session = 0;
        ASSERT_TRUE(pv2::CPortalV2::GetInstance().StartSession(portal, payload, &user, 1, session));
    }
    EXPECT_EQ(a.Line().rfind("start ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !user.heard.empty(); }));
    EXPECT_EQ(user.heard, (std::vector<std::string>{"stopped 1 answer from A"}));
}

}  // namespace

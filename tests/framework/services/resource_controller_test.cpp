// The resource controller against peers that the tests play (messages in,
// messages out, on fake time), and two controllers sharing a resource over
// configured connections on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/resources/ResourceController.h"
#include "tests/framework/services/service_support.h"

namespace {

using namespace services_test;
using namespace Tav::Ng::ResourceController;
using Msg = CResourceControllerMessage;

// A handler that answers every request the same way and records what it hears.
class CHandler final : public IResourceHandler {
public:
    int32_t OnRequest(TRequest* request, uint32_t, uint32_t& context, const Msg&, TData&) override {
        requests.push_back(request);
        context = 42;
        return decision;
    }
    void OnRequestEnded(TRequest*, uint32_t context, TResource*, const TData&, bool here) override {
        ended.push_back({context, here});
    }
    void OnRequestData(TRequest*, uint32_t, TResource*, const TData& data) override {
        this->data.emplace_back(reinterpret_cast<const char*>(data.data), data.length);
    }
    void OnResponse(TRequest*, uint32_t, uint32_t, TResource*, uint8_t, uint8_t result, const std::string&,
                    const TData&) override {
        responses.push_back(result);
    }

    int32_t decision = rGrant;
    std::vector<TRequest*> requests;
    std::vector<std::pair<uint32_t, bool>> ended;
    std::vector<std::string> data;
    std::vector<uint8_t> responses;
};

class ResourceControllerPeers : public ::testing::Test, protected CFakeServiceTime {
protected:
    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        Tav::Ng::Services::CServiceEnvironment environment;
        environment.links = &links;
        environment.store = &config.Store();
        environment.pushService = &config.Push();
        environment.timers = &timers;
        environment.oldTimers = &oldTimers;
        environment.clock = &clock;
        environment.identity = {"rctest", "3", "HOST"};
        controller = std::make_unique<CResourceController>(environment);
        CFrameworkLock lock;
        ASSERT_TRUE(controller->Start());
    }
    void TearDown() override {
        controller.reset();
        timers.RequestStop();
        oldTimers.RequestStop();
        clock.Advance(1);
        pool.Shutdown();
    }

    void Connect(uint32_t id) {
        void* context = nullptr;
        controller->OnConnected(id, "rc", "10.0.0." + std::to_string(id), 4000, false, context);
    }
    template <class Build>
    void Deliver(uint32_t id, Build build) {
        Msg message;
        message.Reset();
        build(message);
        ASSERT_EQ(message.Encode(), Msg::rcOk);
        const std::vector<uint8_t> bytes(message.GetBuffer(), message.GetBuffer() + message.GetEncodedLength());
        controller->OnMessage(nullptr, id, "rc", "", 0, false, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void Hello(uint32_t id) {
        Connect(id);
        Deliver(id, [](Msg& m) {
            m.m_type.Set(Msg::mtHello);
            m.m_instance.Set("0");
        });
    }
    void AskFor(uint32_t id, uint32_t number, uint64_t handle, uint32_t identifier = 7) {
        Deliver(id, [&](Msg& m) {
            m.m_type.Set(Msg::mtRequest);
            m.m_requestReference.Set({number, 0});
            m.m_requestId.Set(identifier);
            m.m_kind.Set(1);
            m.m_resourceName.Set("lines");
            m.m_handle.Set(handle);
        });
    }
    void GiveBack(uint32_t id, uint32_t number, uint32_t identifier = 7) {
        Deliver(id, [&](Msg& m) {
            m.m_type.Set(Msg::mtRelease);
            m.m_requestReference.Set({number, 0});
            m.m_requestId.Set(identifier);
        });
    }
    // The messages sent so far of a type, decoded, with their connections.
    struct Seen {
        uint32_t connection;
        std::shared_ptr<Msg> message;
    };
    std::vector<Seen> SentOf(uint8_t type) {
        std::vector<Seen> seen;
        for (const auto& sent : links.sent) {
            auto message = std::make_shared<Msg>();
            if (message->Decode(static_cast<uint32_t>(sent.data.size()), sent.data.data()) != Msg::rcOk) continue;
            if (message->m_type.value == type) seen.push_back({sent.connection, message});
        }
        return seen;
    }
    uint32_t QuotaOf(uint32_t id, const TResource* resource) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        const TAllocation* allocation = controller->FindAllocation(id, resource);
        return allocation ? allocation->quota : 0;
    }
    TResource* AddLines(uint32_t total = 10, uint32_t perPeer = 5, bool distributed = true, bool blocked = false)
        REQUIRES(TAV_FRAMEWORK_MUTEX) {
        TResourceSettings settings;
        settings.kind = 1;
        settings.name = "lines";
        settings.total = total;
        settings.perPeer = perPeer;
        settings.distributed = distributed;
        settings.blocked = blocked;
        settings.items = {{"gold", 1, 2, 0}};
        return controller->AddResource(settings, &handler, 9);
    }
    CConfiguration config;
    CRecordingLinks links;
    CHandler handler;
    CReports reports;
    std::unique_ptr<CResourceController> controller;
};

// Shares follow the identified peers in array order, the remainder going to
// the later ones; element 23 carries the per-peer value divided among them.
TEST_F(ResourceControllerPeers, SharesAndPerPeerValueFollowTheIdentifiedPeers) {
    CFrameworkLock lock;
    TResource* lines = AddLines(10, 5);
    EXPECT_TRUE(SentOf(Msg::mtResourceOffer).empty());  // nobody identified yet
    const uint32_t expectedPerPeer[] = {5, 2, 1, 1, 1, 1, 1};
    for (uint32_t id = 1; id <= 7; ++id) {
        Hello(id);
        EXPECT_EQ(controller->GetActivePeerCount(), id);
        EXPECT_EQ(controller->PerPeerDivided(5), expectedPerPeer[id - 1]) << id << " peers";
        EXPECT_EQ(controller->PerPeerDivided(0), 0u);
        if (id == 3) {
            EXPECT_EQ(QuotaOf(1, lines), 3u);
            EXPECT_EQ(QuotaOf(2, lines), 3u);
            EXPECT_EQ(QuotaOf(3, lines), 4u);
            // Each peer was last told its own quota.
            std::map<uint32_t, uint32_t> told;
            for (const Seen& seen : SentOf(Msg::mtResourceOffer)) {
                told[seen.connection] = seen.message->m_quota.value;
                EXPECT_EQ(seen.message->m_total.value, 10u);
                EXPECT_EQ(seen.message->m_handle.value, lines->handle);
                ASSERT_EQ(seen.message->m_items.size(), 1u);
            }
            EXPECT_EQ(told, (std::map<uint32_t, uint32_t>{{1, 3}, {2, 3}, {3, 4}}));
        }
    }
    // The hello introduced this process.
    const std::vector<Seen> hellos = SentOf(Msg::mtHello);
    ASSERT_EQ(hellos.size(), 7u);
    EXPECT_EQ(hellos[0].message->m_sender.value.application, "rctest");
    EXPECT_EQ(hellos[0].message->m_instance.value, "3");
    // A second hello from the same link does not count twice.
    Deliver(1, [](Msg& m) {
        m.m_type.Set(Msg::mtHello);
        m.m_instance.Set("0");
    });
    EXPECT_EQ(controller->GetActivePeerCount(), 7u);
}

TEST_F(ResourceControllerPeers, BlockedAndUndistributedResourcesAnnounceTheirFlag) {
    CFrameworkLock lock;
    Hello(1);
    Hello(2);
    AddLines(10, 0, true, true);
    AddLines(10, 0, false, false);
    std::vector<uint32_t> quotas;
    for (const Seen& seen : SentOf(Msg::mtResourceOffer)) quotas.push_back(seen.message->m_quota.value);
    EXPECT_EQ(quotas, (std::vector<uint32_t>{0, 0, 1, 1}));
}

// A joiner gets only what is left; a release from a peer above its quota
// gives the unit to the peer with the smallest quota below its share.
TEST_F(ResourceControllerPeers, FreedUnitsGoToThePeerFurthestBelowItsShare) {
    CFrameworkLock lock;
    TResource* lines = AddLines(10, 0);
    Hello(1);
    Hello(2);
    for (uint32_t n = 1; n <= 5; ++n) {
        AskFor(1, n, lines->handle);
        AskFor(2, n, lines->handle);
    }
    EXPECT_EQ(lines->inUse, 10u);
    EXPECT_EQ(SentOf(Msg::mtResponse).size(), 10u);
    Hello(3);
    EXPECT_EQ(QuotaOf(1, lines), 3u);
    EXPECT_EQ(QuotaOf(2, lines), 3u);
    EXPECT_EQ(QuotaOf(3, lines), 0u);

    links.sent.clear();
    GiveBack(1, 1);
    EXPECT_EQ(lines->inUse, 9u);
    EXPECT_EQ(controller->FindAllocation(1, lines)->inUse, 4u);
    const std::vector<Seen> raised = SentOf(Msg::mtQuotaIncrease);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].connection, 3u);
    EXPECT_EQ(raised[0].message->m_quota.value, 1u);
    EXPECT_EQ(QuotaOf(3, lines), 1u);
    ASSERT_EQ(handler.ended.size(), 1u);
    EXPECT_FALSE(handler.ended[0].second);  // released by the peer
    EXPECT_EQ(controller->GetServedStatistics().ended, 1u);
}

TEST_F(ResourceControllerPeers, RequestsAreGrantedRefusedOrAnsweredLater) {
    CFrameworkLock lock;
    TResource* lines = AddLines(4, 0);
    Hello(1);
    struct Case {
        const char* what;
        int32_t decision;
        uint64_t handle;
        size_t responses;
        uint8_t result;
        uint32_t inUse;
    } cases[] = {
        {"granted", IResourceHandler::rGrant, lines->handle, 1, 0, 1},
        {"refused", IResourceHandler::rRefuse, lines->handle, 1, 1, 1},
        {"unknown handle", IResourceHandler::rGrant, lines->handle + 100, 1, 1, 1},
        {"later", IResourceHandler::rLater, lines->handle, 0, 0, 2},
    };
    uint32_t number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        links.sent.clear();
        handler.decision = c.decision;
        ++number;
        AskFor(1, number, c.handle, number);
        const std::vector<Seen> responses = SentOf(Msg::mtResponse);
        ASSERT_EQ(responses.size(), c.responses);
        if (c.responses == 1) {
            EXPECT_EQ(responses[0].message->m_result.value, c.result);
            EXPECT_EQ(responses[0].message->m_requestReference.value.number, number);
            EXPECT_EQ(responses[0].message->m_requestReference.value.side, 1);
            EXPECT_EQ(responses[0].message->m_requestId.value, number);  // the originator finds its request
        }
        EXPECT_EQ(lines->inUse, c.inUse);
    }
    // The request left for later holds its unit until it is answered.
    links.sent.clear();
    ASSERT_TRUE(controller->Answer(handler.requests.back(), true));
    ASSERT_EQ(SentOf(Msg::mtResponse).size(), 1u);
    EXPECT_EQ(SentOf(Msg::mtResponse)[0].message->m_result.value, 0);
    EXPECT_EQ(controller->GetServedCount(), 2u);
}

// A peer's cancel ends its own requests only, and the resource stays for
// the others; a cancel naming nothing ends nothing.
TEST_F(ResourceControllerPeers, ACancelEndsOnlyTheSendersRequests) {
    CFrameworkLock lock;
    TResource* lines = AddLines(10, 0);
    Hello(1);
    Hello(2);
    AskFor(1, 1, lines->handle);
    AskFor(2, 1, lines->handle);
    AskFor(2, 2, lines->handle, 8);
    Deliver(2, [&](Msg& m) {
        m.m_type.Set(Msg::mtCancel);
        m.m_requestId.Set(99);
    });
    EXPECT_EQ(controller->GetServedCount(), 3u);
    Deliver(2, [&](Msg& m) {
        m.m_type.Set(Msg::mtCancel);
        m.m_requestId.Set(8);
    });
    EXPECT_EQ(controller->GetServedCount(), 2u);
    Deliver(2, [&](Msg& m) {
        m.m_type.Set(Msg::mtCancel);
        m.m_requestId.Set(0);
        m.m_handle.Set(lines->handle);
    });
    EXPECT_EQ(controller->GetServedCount(), 1u);
    EXPECT_EQ(lines->inUse, 1u);
    EXPECT_EQ(controller->FindAllocation(1, lines)->inUse, 1u);
    EXPECT_TRUE(SentOf(Msg::mtResourceWithdrawn).empty());
    for (const auto& [context, here] : handler.ended) EXPECT_TRUE(here);
    EXPECT_EQ(handler.ended.size(), 2u);
    // Peer 1 cannot release peer 2's request numbers either.
    GiveBack(1, 2, 8);
    EXPECT_EQ(controller->GetServedCount(), 1u);
    EXPECT_TRUE(controller->RemoveResource(lines));
}

// A request this process sent completes on a response without element 11;
// one that gets no response ends at a report after the time-out, and an
// answer after that is ignored.
TEST_F(ResourceControllerPeers, OriginatedRequestsCompleteOrTimeOut) {
    TRequest* request = nullptr;
    uint32_t number = 0;
    {
        CFrameworkLock lock;
        Hello(1);
        request = controller->Request(1, 77, 1, "remote", &handler, 5, false);
        ASSERT_NE(request, nullptr);
        const std::vector<Seen> asked = SentOf(Msg::mtRequest);
        ASSERT_EQ(asked.size(), 1u);
        number = asked[0].message->m_requestReference.value.number;
        EXPECT_EQ(asked[0].message->m_handle.value, 77u);
        Deliver(1, [&](Msg& m) {
            m.m_type.Set(Msg::mtResponse);
            m.m_requestReference.Set({number, 1});
            m.m_result.Set(0);
        });
        EXPECT_EQ(handler.responses, (std::vector<uint8_t>{0}));
        EXPECT_TRUE(controller->IsLive(request));
        ASSERT_TRUE(controller->Release(request));
        const std::vector<Seen> released = SentOf(Msg::mtRelease);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].message->m_requestReference.value.number, number);
        EXPECT_EQ(controller->GetOriginatedCount(), 0u);

        request = controller->Request(1, 77, 1, "remote", &handler, 6, false);
        number = SentOf(Msg::mtRequest).back().message->m_requestReference.value.number;
    }
    Advance(CResourceController::kReportIntervalMs);
    Advance(CResourceController::kReportIntervalMs);
    CFrameworkLock lock;
    EXPECT_EQ(controller->GetOriginatedCount(), 0u);
    ASSERT_EQ(handler.ended.size(), 1u);
    EXPECT_EQ(handler.ended[0], std::make_pair(6u, true));
    Deliver(1, [&](Msg& m) {
        m.m_type.Set(Msg::mtResponse);
        m.m_requestReference.Set({number, 1});
        m.m_result.Set(0);
        m.m_requestId.Set(number);
    });
    EXPECT_EQ(handler.responses.size(), 1u);  // the late answer changed nothing
}

TEST_F(ResourceControllerPeers, OffersOfPeersAreKeptAndUnknownTypesCloseTheLink) {
    CFrameworkLock lock;
    Hello(1);
    Deliver(1, [](Msg& m) {
        m.m_type.Set(Msg::mtResourceOffer);
        m.m_kind.Set(2);
        m.m_distribution.Set(1);
        m.m_resourceName.Set("ports");
        m.m_quota.Set(4);
        m.m_total.Set(8);
        m.m_handle.Set(55);
    });
    ASSERT_EQ(controller->GetOffers().size(), 1u);
    EXPECT_EQ(controller->GetOffers()[0].quota, 4u);
    Deliver(1, [](Msg& m) {
        m.m_type.Set(Msg::mtQuotaIncrease);
        m.m_kind.Set(2);
        m.m_distribution.Set(1);
        m.m_quota.Set(5);
        m.m_handle.Set(55);
    });
    EXPECT_EQ(controller->GetOffers()[0].quota, 5u);
    Deliver(1, [](Msg& m) {
        m.m_type.Set(Msg::mtResourceWithdrawn);
        m.m_kind.Set(2);
        m.m_handle.Set(55);
    });
    EXPECT_TRUE(controller->GetOffers().empty());
    EXPECT_TRUE(links.closed.empty());
    for (uint8_t type : {7, 9}) {
        Deliver(1, [&](Msg& m) {
            m.m_type.Set(type);
            m.m_requestReference.Set({1, 0});
            m.m_result.Set(0);
            m.m_requestId.Set(1);
            m.m_data.present = true;
        });
    }
    EXPECT_EQ(links.closed, (std::vector<uint32_t>{1, 1}));
}

TEST_F(ResourceControllerPeers, ConfigurationNamesTheConnectionAndALostPeerIsReported) {
    CFrameworkLock lock;
    EXPECT_FALSE(controller->Start());
    EXPECT_TRUE(links.registered.empty());  // idle without a name
    config.Set(CResourceController::kConfigurationKey, "name", "rc");
    config.Set(CResourceController::kConfigurationKey, "name", "rc");
    EXPECT_EQ(links.registered, (std::vector<std::string>{"rc"}));
    config.Set(CResourceController::kConfigurationKey, "name", "other");
    EXPECT_EQ(links.unregistered, (std::vector<std::string>{"rc"}));
    config.Set(CResourceController::kConfigurationKey, "name", std::nullopt);
    EXPECT_EQ(links.unregistered, (std::vector<std::string>{"rc", "other"}));
    EXPECT_EQ(controller->GetConnectionName(), "");

    TResource* lines = AddLines(10, 0);
    Hello(1);
    Hello(2);
    AskFor(2, 1, lines->handle);
    controller->OnClosed(nullptr, 2, "rc", "10.0.0.2", 4000, false);
    EXPECT_EQ(controller->GetActivePeerCount(), 1u);
    EXPECT_EQ(lines->inUse, 0u);
    EXPECT_EQ(QuotaOf(1, lines), 10u);
    const std::vector<Report> lost = reports.All();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].number, CResourceController::kPeerLostCode);
    EXPECT_EQ(lost[0].address, "10.0.0.2");

    // Stop withdraws the resources, says goodbye and closes at once.
    links.sent.clear();
    controller->Stop();
    EXPECT_EQ(SentOf(Msg::mtResourceWithdrawn).size(), 1u);
    EXPECT_EQ(SentOf(Msg::mtBye).size(), 1u);
    EXPECT_EQ(links.closedAtOnce, (std::vector<uint32_t>{1}));
    EXPECT_EQ(reports.All().size(), 1u);
    EXPECT_TRUE(controller->Start());
}

// Two controllers, each with its own configuration, on configured
// connections over loopback: the owner divides its resource among the
// peers, and a peer asks for a unit, gets it and gives it back.
class ResourceControllersOnLoopback : public ::testing::Test {
protected:
    struct End {
        CConfiguration config;
        std::unique_ptr<Tav::Ng::Connections::CConfigurationConnection> connections;
        std::unique_ptr<Tav::Ng::Services::CConfiguredServiceLinks> links;
        std::unique_ptr<CResourceController> controller;
    };
    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        ASSERT_TRUE(oldTimers.Init());
        ASSERT_TRUE(
            engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
    }
    void TearDown() override {
        for (auto& end : ends) {
            {
                CFrameworkLock lock;
                end->controller->Stop();
            }
            end->controller.reset();
            end->connections->Stop();
        }
        ends.clear();
        engine.Shutdown();
        engine.WaitForShutdown();
        timers.RequestStop();
        oldTimers.RequestStop();
        clock.Advance(1);
        pool.Shutdown();
    }
    End& NewEnd(const std::string& key, uint16_t port, const std::string& application) {
        auto end = std::make_unique<End>();
        end->config.Set(key, "Name", "rc");
        end->config.Set(key, "PortNr", std::to_string(port));
        end->config.Set(key, "Address", "127.0.0.1");
        // Length-prefixed on both ends: the server knows the framing at once
        // and can greet an accepted peer before it has heard from it.
        end->config.Set(key, "ConnectionType", "1");
        end->config.Set(CResourceController::kConfigurationKey, "name", "rc");
        Tav::Ng::Connections::CConfiguredConnectionServices services;
        services.timers = &oldTimers;
        services.store = &end->config.Store();
        services.pushService = &end->config.Push();
        services.engine = &engine;
        end->connections = std::make_unique<Tav::Ng::Connections::CConfigurationConnection>(services);
        end->links = std::make_unique<Tav::Ng::Services::CConfiguredServiceLinks>(*end->connections, engine);
        Tav::Ng::Services::CServiceEnvironment environment;
        environment.links = end->links.get();
        environment.store = &end->config.Store();
        environment.pushService = &end->config.Push();
        environment.timers = &timers;
        environment.oldTimers = &oldTimers;
        environment.clock = &clock;
        environment.identity = {application, "0", "HOST"};
        end->controller = std::make_unique<CResourceController>(environment);
        EXPECT_TRUE(end->connections->Start());
        CFrameworkLock lock;
        EXPECT_TRUE(end->controller->Start());
        ends.push_back(std::move(end));
        return *ends.back();
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{clock, &pool};
    Tav::Ng::Timers::CTimers oldTimers{clock, &pool};
    Tav::Ng::Connections::CAsyncTcp64 engine;
    std::vector<std::unique_ptr<End>> ends;
};

TEST_F(ResourceControllersOnLoopback, PeersShareAResourceByQuotaAndTradeUnits) {
    const uint16_t port = FreePort();
    End& owner = NewEnd("Connections\\tcp\\Server\\s", port, "owner");
    End& first = NewEnd("Connections\\tcp\\links\\l", port, "first");
    End& second = NewEnd("Connections\\tcp\\links\\l", port, "second");
    CHandler ownerHandler;
    CHandler firstHandler;
    TResource* lines = nullptr;
    {
        CFrameworkLock lock;
        TResourceSettings settings;
        settings.kind = 1;
        settings.name = "lines";
        settings.total = 5;
        lines = owner.controller->AddResource(settings, &ownerHandler, 1);
    }
    // The links connect (again after 10 s when the server's listener was
    // not ready yet); each side hears the other's hello.
    for (int round = 0; round < 5; ++round) {
        if (WaitUntil([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return owner.controller->GetActivePeerCount() == 2; }, 2))
            break;
        ASSERT_TRUE(clock.WaitUntilIdle(2));
        clock.Advance(10000);
    }
    // Waits for `done`, letting the fake time run on a little between tries:
    // a hello that could not go out at once is sent again from a timer.
    auto settle = [&](const std::function<bool()>& done) {
        for (int round = 0; round < 10; ++round) {
            if (WaitUntil(done, 2)) return true;
            if (!clock.WaitUntilIdle(2)) return false;
            clock.Advance(100);
        }
        return false;
    };
    // The owner's offer reaches both.
    const bool shared = settle([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return owner.controller->GetActivePeerCount() == 2 && first.controller->GetOffers().size() == 1 &&
               second.controller->GetOffers().size() == 1 &&
               first.controller->GetOffers()[0].quota + second.controller->GetOffers()[0].quota == 5;
    });
    {
        CFrameworkLock lock;
        ASSERT_TRUE(shared) << owner.controller->GetConnectionName() << " " << owner.controller->GetPeers().size()
                            << " " << owner.controller->GetActivePeerCount() << " "
                            << first.controller->GetPeers().size() << " " << first.controller->GetOffers().size() << " "
                            << second.controller->GetOffers().size();
    }
    TRequest* request = nullptr;
    {
        CFrameworkLock lock;
        const std::vector<uint32_t> quotas{first.controller->GetOffers()[0].quota,
                                           second.controller->GetOffers()[0].quota};
        EXPECT_EQ(std::min(quotas[0], quotas[1]), 2u);
        EXPECT_EQ(std::max(quotas[0], quotas[1]), 3u);
        request = first.controller->Request(first.controller->GetOffers()[0], &firstHandler, 3, false);
        ASSERT_NE(request, nullptr);
    }
    ASSERT_TRUE(settle(
        [&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return firstHandler.responses.size() == 1 && lines->inUse == 1; }));
    {
        CFrameworkLock lock;
        EXPECT_EQ(firstHandler.responses[0], 0);
        EXPECT_EQ(owner.controller->GetServedCount(), 1u);
        ASSERT_TRUE(first.controller->Release(request));
    }
    ASSERT_TRUE(settle([&]() REQUIRES(TAV_FRAMEWORK_MUTEX) { return lines->inUse == 0; }));
    CFrameworkLock lock;
    EXPECT_EQ(owner.controller->GetServedCount(), 0u);
    ASSERT_EQ(ownerHandler.ended.size(), 1u);
    EXPECT_FALSE(ownerHandler.ended[0].second);
}

}  // namespace

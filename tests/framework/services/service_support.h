#pragma once
// Helpers of the tests of the services on configured connections: a
// configuration (store and push service) that a test changes in batches,
// links that record what a service sends, the status reports posted, a
// bounded wait, and the running framework of the portal tests on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/links/ServiceLinks.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalSignaling.h"
#include "framework/services/portal/PortalV2.h"
#include "tests/framework/connections/configured/configured_support.h"
#include "tests/framework/services/text_message.h"

namespace services_test {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Synchronization::CFrameworkLock;

// Polls `done` (taking the framework lock around each try) until it holds;
// the bound is only against a hang.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        {
            CFrameworkLock lock;
            if (done()) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

using configured::FreePort;

// A configuration store with its push service.
class CConfiguration {
public:
    CConfiguration() : m_push(m_store) {}
    cfg::CConfigurationStore& Store() { return m_store; }
    cfg::CPushService& Push() { return m_push; }

    // Sets a value (text, or integer when all digits; nullopt removes it) as
    // one batch of changes.
    void Set(const std::string& key, const std::string& name, const std::optional<std::string>& text) {
        configured::SetValues(m_store, m_push, key, {{name, text}});
    }

private:
    cfg::CConfigurationStore m_store;
    cfg::CPushService m_push;
};

// Links that keep what is sent; a test plays the peers.
class CRecordingLinks final : public Tav::Ng::Services::IServiceLinks {
public:
    struct Sent {
        uint32_t connection = 0;
        std::vector<uint8_t> data;
    };
    void RegisterUser(const std::string& name, Tav::Ng::Connections::IConfigurationConnection*) override {
        registered.push_back(name);
    }
    void UnregisterUser(const std::string& name) override { unregistered.push_back(name); }
    bool Send(uint32_t connection, const uint8_t* data, uint32_t length) override {
        sent.push_back({connection, std::vector<uint8_t>(data, data + length)});
        return !failSends;
    }
    void Close(uint32_t connection, bool immediate) override {
        (immediate ? closedAtOnce : closed).push_back(connection);
    }

    std::vector<std::string> registered;
    std::vector<std::string> unregistered;
    std::vector<Sent> sent;
    std::vector<uint32_t> closed;
    std::vector<uint32_t> closedAtOnce;
    bool failSends = false;
};

struct Report {
    int32_t number = 0;
    int32_t type = 0;
    std::string address;
    int64_t port = 0;
    int64_t site = 0;
    bool hasPort = false;
};

// Every status report posted while it lives.
class CReports {
public:
    CReports() { m_previous = CStatusMessageInterface::SetObserver(&CReports::Observe, this); }
    ~CReports() { CStatusMessageInterface::SetObserver(m_previous, nullptr); }
    std::vector<Report> All() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }

private:
    static void Observe(const CStatusMessage& message, void* context) {
        auto* self = static_cast<CReports*>(context);
        Report r;
        r.number = message.GetStatusNumber();
        r.type = message.GetStatusType();
        r.address = message.GetText(1003);
        r.port = message.GetNumber(1046);
        r.site = message.GetNumber(1064);
        for (const auto& field : message.GetFields()) r.hasPort |= field.m_dwFieldId == 1046;
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_reports.push_back(r);
    }
    CStatusMessageInterface::Observer m_previous = nullptr;
    std::mutex m_lock;
    std::vector<Report> m_reports;
};

// Two configured ends on loopback under one connection name, on a fake
// clock, for a service that runs on the client end (its environment below);
// the server end's connections are the test's peer. Stop after the service
// is gone.
class CServiceLoopback {
public:
    CServiceLoopback() { pool.Start(); }
    ~CServiceLoopback() { Stop(); }
    CServiceLoopback(const CServiceLoopback&) = delete;
    CServiceLoopback& operator=(const CServiceLoopback&) = delete;

    // Names the connection in the service's key of the client end and starts
    // both ends; false when something did not start.
    bool Start(const std::string& name, const std::string& serviceKey) {
        if (!oldTimers.Init()) return false;
        if (!engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr))
            return false;
        const uint16_t port = FreePort();
        for (auto [config, key] : {std::pair{&serverConfig, "Connections\\tcp\\Server\\s"},
                                   std::pair{&clientConfig, "Connections\\tcp\\links\\l"}}) {
            config->Set(key, "Name", name);
            config->Set(key, "PortNr", std::to_string(port));
            config->Set(key, "Address", "127.0.0.1");
        }
        clientConfig.Set(serviceKey, "name", name);
        serverConnections = Connections(serverConfig);
        clientConnections = Connections(clientConfig);
        clientLinks = std::make_unique<Tav::Ng::Services::CConfiguredServiceLinks>(*clientConnections, engine);
        m_started = true;
        return serverConnections->Start() && clientConnections->Start();
    }

    Tav::Ng::Services::CServiceEnvironment Environment() {
        Tav::Ng::Services::CServiceEnvironment environment;
        environment.links = clientLinks.get();
        environment.store = &clientConfig.Store();
        environment.pushService = &clientConfig.Push();
        environment.timers = &timers;
        environment.oldTimers = &oldTimers;
        environment.clock = &clock;
        environment.identity = {"client", "0", "HOST"};
        return environment;
    }

    void Stop() {
        if (!m_started) return;
        m_started = false;
        clientConnections->Stop();
        serverConnections->Stop();
        engine.Shutdown();
        engine.WaitForShutdown();
        oldTimers.RequestStop();
        clock.Advance(1);
        pool.Shutdown();
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{clock, &pool};
    Tav::Ng::Timers::CTimers oldTimers{clock, &pool};
    Tav::Ng::Connections::CAsyncTcp64 engine;
    CConfiguration serverConfig;
    CConfiguration clientConfig;
    std::unique_ptr<Tav::Ng::Connections::CConfigurationConnection> serverConnections;
    std::unique_ptr<Tav::Ng::Connections::CConfigurationConnection> clientConnections;
    std::unique_ptr<Tav::Ng::Services::CConfiguredServiceLinks> clientLinks;

private:
    std::unique_ptr<Tav::Ng::Connections::CConfigurationConnection> Connections(CConfiguration& config) {
        Tav::Ng::Connections::CConfiguredConnectionServices services;
        services.timers = &oldTimers;
        services.store = &config.Store();
        services.pushService = &config.Push();
        services.engine = &engine;
        return std::make_unique<Tav::Ng::Connections::CConfigurationConnection>(services);
    }

    bool m_started = false;
};

// The fake time of a service test and the two timer services that run on it;
// Advance lets what is due run before and after the step.
struct CFakeServiceTime {
    void Advance(uint64_t ms) {
        ASSERT_TRUE(clock.WaitUntilIdle());
        clock.Advance(ms);
        ASSERT_TRUE(clock.WaitUntilIdle());
    }

    Tav::Ng::CFakeTimerClock clock;
    Tav::Ng::CThreadPool pool;
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{clock, &pool};
    Tav::Ng::Timers::CTimers oldTimers{clock, &pool};
};

// What the user of a session hears, as lines of text (payloads by their text).
class CSessionRecorder final : public Tav::Ng::PortalV2::ISession {
public:
    void OnSessionFailed(uint32_t, uint32_t value, const std::string& reason) override {
        heard.push_back("failed " + std::to_string(value) + " " + reason);
    }
    void OnSessionStopped(uint32_t, uint32_t value, const Tav::Ng::Messaging::CBinaryField* payload) override {
        heard.push_back("stopped " + std::to_string(value) + " " + (payload ? TextOf(*payload) : "-"));
    }
    void OnSessionMessage(uint32_t, uint32_t value, const Tav::Ng::Messaging::CBinaryField& payload) override {
        heard.push_back("message " + std::to_string(value) + " " + TextOf(payload));
    }
    std::vector<std::string> heard;
};

// The portal signalling a subscriber hears, as lines of text.
class CSignalRecorder final : public Tav::Ng::PortalV2::IDistributionListener,
                              public Tav::Ng::PortalV2::IPortalListener,
                              public Tav::Ng::PortalV2::IInstanceListener {
public:
    void OnDistributionUp(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t, uint32_t number) override {
        heard.push_back("distribution up " + std::to_string(number));
    }
    void OnDistributionDown(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t, uint32_t number) override {
        heard.push_back("distribution down " + std::to_string(number));
    }
    void OnPortalUp(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t) override { heard.push_back("portal up"); }
    void OnPortalDown(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t) override { heard.push_back("portal down"); }
    void OnPortalKnown(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t, uint32_t,
                       const std::string& name) override {
        heard.push_back("portal known " + name);
    }
    void OnInstanceIdentified(Tav::Ng::PortalV2::TSignalingSubscription*, uint32_t, uint32_t, const std::string& name,
                              const std::string& instance) override {
        heard.push_back("identified " + name + " " + instance);
    }
    std::vector<std::string> heard;
};

// The framework of a portal test on loopback: thread pool, both timer
// services, the socket engine and configured connections (links a test
// sets through `end`), and the portal layer's services on them.
class PortalsOnLoopback : public ::testing::Test {
protected:
    // `application`: the name the portals of this process identify with.
    explicit PortalsOnLoopback(std::string application) : m_application(std::move(application)) {}

    void SetUp() override {
        pool.Start();
        ASSERT_TRUE(timers.Init());
        ASSERT_TRUE(oldTimers.Init());
        ASSERT_TRUE(
            engine.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 2, false, false, nullptr));
        end = std::make_unique<configured::CEnd>(oldTimers, engine);
        ASSERT_TRUE(end->Connections().Start());
        Tav::Ng::PortalV2::TPortalServices services;
        services.engine = &engine;
        services.connections = &end->Connections();
        services.store = &configuration.Store();
        services.pushService = &configuration.Push();
        services.timers = &timers;
        services.identity.application = m_application;
        services.identity.computerName = "LOOPBACK";
        Tav::Ng::PortalV2::CPortalV2::SetServices(services);
    }
    // Deletes every portal left, then stops the framework.
    void TearDown() override {
        Tav::Ng::PortalV2::_Private::CPortalLayer::GetInstance().DestroyAll();
        end.reset();
        engine.Shutdown();
        engine.WaitForShutdown();
        timers.RequestStop();
        oldTimers.RequestStop();
        pool.Shutdown();
        Tav::Ng::PortalV2::CPortalV2::SetServices(Tav::Ng::PortalV2::TPortalServices());
    }

    Tav::Ng::CThreadPool pool;
    Tav::Ng::TimersV2::_Private::TimersImplementation timers{Tav::Ng::FrameworkTimerClock(), &pool};
    Tav::Ng::Timers::CTimers oldTimers{Tav::Ng::FrameworkTimerClock(), &pool};
    Tav::Ng::Connections::CAsyncTcp64 engine;
    CConfiguration configuration;
    std::unique_ptr<configured::CEnd> end;

private:
    const std::string m_application;
};

}  // namespace services_test

// The program's composition run for real: the framework started with every
// installed module in a temporary TALMO_HOME, values in the registry, changes
// while it runs, the shut-down, the configuration's retry timer.
//
// The program starts the framework once per process, and the configuration
// loads its tree once per process: each case runs in a process of its own
// (gtest's re-executing death-test machinery), with a TALMO_HOME of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/composition/Composition.h"
#include "app/composition/Parameters.h"
#include "app/composition/ReportsWiring.h"
#include "audio/codecs/AudioTrace.h"
#include "framework/configuration/Configuration.h"
#include "framework/configuration/FrameworkTimers.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/Udp.h"
#include "framework/connections/configured/ConfiguredTls.h"
#include "framework/connections/dns/DnsQuery.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/connections/tls/SslLayer.h"
#include "framework/connections/tls/TlsProvider.h"
#include "framework/core/logtrace/MemTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/management/ConfigurationServerConnection.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "settings/WanTest.h"
#include "tests/app/composition/program_home.h"
#include "tests/framework/connections/configured/configured_support.h"
#include "tests/framework/connections/tls_support.h"
#include "tests/platform/win/XServer.h"
#include "ui/shell/CrashHandler.h"
#include "ui/shell/TraceSink.h"

// Only for watching the test's own X server.
#include <X11/Xlib.h>
#include <poll.h>

namespace {

namespace fs = std::filesystem;
namespace cfg = Tav::Ng::Configuration;
namespace reg = platform::registry;
namespace Udp = Tav::Ng::Connections::Udp;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::EModule;
using Tav::Ng::Startup::IModule;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;

constexpr const char* kBaseKey = "Software\\Korvex\\ZurozereveRezurodAV\\NGConfiguration\\machines\\";

// Waits, with a bound in real time only against a hang, for the condition.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Forwards to the module it wraps and records the calls in order.
class CRecordingModule final : public IModule {
public:
    CRecordingModule(EModule slot, IModule& inner, std::vector<std::string>& calls)
        : m_name(Tav::Ng::Startup::GetModuleName(slot)), m_inner(inner), m_calls(calls) {}
    bool Init() override {
        m_calls.push_back(m_name + ".Init");
        return m_inner.Init();
    }
    bool Start() override {
        m_calls.push_back(m_name + ".Start");
        return m_inner.Start();
    }
    void Stop() override {
        m_calls.push_back(m_name + ".Stop");
        m_inner.Stop();
    }
    std::string GetErrorText() const override { return m_inner.GetErrorText(); }

private:
    std::string m_name;
    IModule& m_inner;
    std::vector<std::string>& m_calls;
};

class CUdpRecorder final : public Udp::IUdp {
public:
    void OnUdpOpened(uint32_t, uintptr_t, const char*, uint16_t port) override {
        m_port = port;
        m_opened.Set();
    }
    void OnUdpError(uint32_t, uintptr_t, const Udp::TUdpError&) override {}
    void OnUdpData(uint32_t, uintptr_t, const sockaddr_in&, const void*, uint32_t) override {}
    platform::Event m_opened{platform::Event::Reset::Manual, false};
    std::atomic<uint16_t> m_port{0};
};

// Both ends of a connection through the framework's TCP engine.
class CTcpPeer final : public Tav::Ng::Connections::IAsyncTcp64ClientOutbound,
                       public Tav::Ng::Connections::IAsyncTcp64Server {
public:
    void OnAccepted(void*, uint32_t, uint32_t id) override {
        Tav::Ng::Connections::CTcp::GetInstance().AttachClient(id, this, nullptr, nullptr);
        m_accepted.Set();
    }
    void OnConnected(void*, uint32_t) override {}
    void OnConnectError(void*, uint32_t, const char*, uint32_t,
                        const Tav::Ng::Connections::CConnectionError*) override {}
    // Only the partner's end is reported: the shut-down detaches the engine's.
    void OnClosed(void*, uint32_t, const char*, uint32_t, const Tav::Ng::Connections::CConnectionError*) override {
        m_closed.Set();
    }
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void*, uint32_t, const uint8_t*, uint32_t) override { m_message.Set(); }
    platform::Event m_accepted{platform::Event::Reset::Manual, false};
    platform::Event m_message{platform::Event::Reset::Manual, false};
    platform::Event m_closed{platform::Event::Reset::Manual, false};
};

// The store's completion of one request.
class CWriteOwner final : public cfg::IConfigurationStore {
public:
    void OnResult(uintptr_t, bool success, const std::string&, bool) override {
        m_success = success;
        m_done.Set();
    }
    platform::Event m_done{platform::Event::Reset::Manual, false};
    std::atomic<bool> m_success{false};
};

class CompositionTest : public ComposedProgramTest {
protected:
    // The registry key of the machine's system values ("\machines\<computer>\system\<key>").
    std::string SystemKey(const std::string& key) const {
        return kBaseKey + CTav::GetSystem()->GetComputerName() + "\\system" + (key.empty() ? "" : "\\" + key);
    }
    void SetRegistryDword(const std::string& key, const std::string& name, uint32_t value) {
        reg::Key handle;
        ASSERT_EQ(reg::Key::Create(reg::Hive::CurrentUser, SystemKey(key), handle), reg::Error::Ok);
        ASSERT_EQ(handle.SetDword(name, value), reg::Error::Ok);
    }
    // The absolute key of the store.
    std::string StoreKey(const std::string& key) {
        std::string absolute = key;
        CFrameworkLock lock;
        cfg::CConfigurationStore::GetInstance().MakeAbsoluteKey(absolute, cfg::CConfigurationStore::kScopeSystem);
        return absolute;
    }
    // A change as the management message handler makes it: into the tree,
    // then through the push service.
    void ChangeWhileRunning(const std::string& key, const std::string& name, std::optional<int32_t> value) {
        const std::string absolute = StoreKey(key);
        CFrameworkLock lock;
        cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
        cfg::CConfigurationValue old;
        const bool hasOld = store.GetValue(absolute, name, old);
        cfg::CConfigurationValue now;
        if (value) {
            now.SetInteger(*value);
            store.InsertLoaded(absolute, name, now);
        } else {
            store.RemoveValue(absolute, name);
        }
        cfg::CPushService::GetInstance().ApplyChange(absolute, name, hasOld, old, value ? now : old, !value, true,
                                                     true);
    }
    bool Compose() {
        m_composition = std::make_unique<Talmo::App::CComposition>();
        return m_composition->Install();
    }
};

TEST_F(CompositionTest, TheRealModulesStartInTheFrameworksOrderAndStopAgain) {
    RunAlone([&] {
        ASSERT_TRUE(Compose());
        CModuleHooks& hooks = CModuleHooks::GetInstance();
        std::vector<std::string> calls;
        std::vector<std::unique_ptr<CRecordingModule>> recorders;
        for (EModule slot : {Tav::Ng::Startup::eOldDns, Tav::Ng::Startup::eConfiguration, Tav::Ng::Startup::eTcp,
                             Tav::Ng::Startup::eUdp, Tav::Ng::Startup::eTls, Tav::Ng::Startup::eNetworkStorage,
                             Tav::Ng::Startup::eStorage, Tav::Ng::Startup::eSynchronizationConfig}) {
            IModule& installed = hooks.Module(slot);
            recorders.push_back(std::make_unique<CRecordingModule>(slot, installed, calls));
            // The composition's modules are in their slots (not the built-in ones).
            if (slot != Tav::Ng::Startup::eStorage && slot != Tav::Ng::Startup::eSynchronizationConfig) {
                IModule* previous = hooks.SetModule(slot, nullptr);
                EXPECT_EQ(previous, &installed) << Tav::Ng::Startup::GetModuleName(slot);
            }
            hooks.SetModule(slot, recorders.back().get());
        }

        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"OldDns.Init", "Configuration.Init", "Tcp.Init", "Udp.Init", "Tls.Init",
                                            "NetworkStorage.Init", "Storage.Start", "SynchronizationConfig.Start"}));
        // The registry store is loaded and its worker runs; the older DNS worker
        // takes queries.
        EXPECT_TRUE(cfg::CConfiguration::GetInstance().IsLoaded());
        EXPECT_EQ(cfg::CConfiguration::GetInstance().GetStoreKind(), cfg::cskRegistry);
        EXPECT_NE(m_composition->DescribeStore().find(reg::HiveFilePath(reg::Hive::CurrentUser)), std::string::npos);

        calls.clear();
        CTav::GetInstance()->ShutdownTavFramework();
        EXPECT_EQ(calls, (std::vector<std::string>{"SynchronizationConfig.Stop", "OldDns.Stop", "Configuration.Stop",
                                                   "Tcp.Stop", "Udp.Stop", "Storage.Stop"}));
        hooks.RestoreDefaults();
    });
}

TEST_F(CompositionTest, RegistryValuesReachTheLockThresholdAndTheMemoryTraceAndSoDoChanges) {
    RunAlone([&] {
        SetRegistryDword("ngframeworklockusage", "HighLockUsageThreshold", 77);
        SetRegistryDword("Storage\\Trace", "MemTraceLevel", 3);
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        using Tav::Ng::LogTrace::MemTrace::_Private::CConfig;
        EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(), 77u);
        EXPECT_EQ(CConfig::GetInstance().GetLevel(), 3);

        // Changes while the framework runs reach the same settings.
        ChangeWhileRunning("ngframeworklockusage", "highlockusagethreshold", 120);
        ChangeWhileRunning("Storage\\Trace", "memtracelevel", 5);
        ChangeWhileRunning("Storage\\Trace", "memtraceusedynamicbufferonly", 1);
        EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(), 120u);
        EXPECT_EQ(CConfig::GetInstance().GetLevel(), 5);
        EXPECT_TRUE(CConfig::GetInstance().UseDynamicBufferOnly());
        // A deleted value means the default again.
        ChangeWhileRunning("ngframeworklockusage", "highlockusagethreshold", std::nullopt);
        ChangeWhileRunning("Storage\\Trace", "memtracelevel", std::nullopt);
        EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(),
                  CSynchronization::kDefaultHighLockUsageThreshold);
        EXPECT_EQ(CConfig::GetInstance().GetLevel(), 0);
        ChangeWhileRunning("Storage\\Trace", "memtraceusedynamicbufferonly", 0);
    });
}

TEST_F(CompositionTest, TheCoreReadsTheConfigurationWithoutWaitingForTheFrameworkLock) {
    // The core reads under its reader lock from any thread; a read that
    // waited for the framework lock could deadlock against a thread that
    // holds the framework lock and reads.
    RunAlone([&] {
        SetRegistryDword("ngframeworklockusage", "HighLockUsageThreshold", 61);
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        CFrameworkLock held;
        Tav::Ng::Storage::CConfigValue value;
        std::atomic<bool> read{false};
        std::thread reader([&] {
            Tav::Ng::Storage::CConfigurationAccess::GetInstance().GetValue("NGFrameworkLockUsage",
                                                                           "highlockusagethreshold", value);
            read = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return read.load(); }));
        reader.join();
        EXPECT_EQ(value.GetInteger(), 61);
    });
}

TEST_F(CompositionTest, TheStorageTargetsFollowTheRegistry) {
    RunAlone([&] {
        // The log's directory comes from the registry at the start.
        const fs::path logs = fs::path(m_home) / "configured-logs";
        {
            reg::Key handle;
            ASSERT_EQ(reg::Key::Create(reg::Hive::CurrentUser, SystemKey("Storage\\Log\\local"), handle),
                      reg::Error::Ok);
            ASSERT_EQ(handle.SetString("directory", logs.string()), reg::Error::Ok);
        }
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        EXPECT_EQ(Tav::Ng::Storage::CStorage::GetInstance()
                      .GetLocalTarget(Tav::Ng::Storage::IStorageInterface::eLog)
                      .directory,
                  logs.string());
    });
}

TEST_F(CompositionTest, TheShutdownStopsTheUdpListeners) {
    RunAlone([&] {
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        CUdpRecorder recorder;
        uint32_t id = 0;
        ASSERT_NE(Udp::Open(17, 0, &recorder, &id, 0, 0x0100007Fu, 0), nullptr);
        ASSERT_TRUE(recorder.m_opened.Wait(30000));
        EXPECT_EQ(Udp::CUdp::GetInstance().GetCount(), 1);
        CTav::GetInstance()->ShutdownTavFramework();
        EXPECT_EQ(Udp::CUdp::GetInstance().GetCount(), 0);
        EXPECT_TRUE(Udp::CUdp::GetInstance().WaitUntilEmpty(0));
    });
}

// The framework's TCP engine runs on the framework lock between the start
// and the shut-down; the shut-down ends it with a connection still open.
TEST_F(CompositionTest, TheFrameworksTcpEngineRunsWhileTheFrameworkDoes) {
    RunAlone([&] {
        using Tav::Ng::Connections::CTcp;
        ASSERT_TRUE(Compose());
        EXPECT_FALSE(CTcp::GetInstance().IsInitialized());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        ASSERT_TRUE(CTcp::GetInstance().IsInitialized());
        CTcpPeer peer;
        uint32_t listenId = 0;
        uint16_t port = 0;
        const uint32_t loopback = 0x0100007Fu;
        ASSERT_TRUE(CTcp::GetInstance().Listen(&peer, &peer, 0, listenId, 1, false, &loopback, &port, nullptr));
        Tav::Ng::Connections::CAsyncTcp64 partner;
        ASSERT_TRUE(partner.Init(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex(), 0, 1, false, false));
        uint32_t id = 0;
        ASSERT_TRUE(partner.Connect(&peer, &partner, "127.0.0.1", port, id, 1, false, nullptr, nullptr));
        ASSERT_TRUE(peer.m_accepted.Wait(30000));
        ASSERT_TRUE(partner.Send(id, "hello", 5, nullptr, nullptr));
        ASSERT_TRUE(peer.m_message.Wait(30000));
        CTav::GetInstance()->ShutdownTavFramework();
        EXPECT_FALSE(CTcp::GetInstance().IsInitialized());
        EXPECT_TRUE(peer.m_closed.Wait(30000));  // the partner's end of the connection
    });
}

// The start sets the TLS provider on the user's certificate folder: a TLS
// server of the configured connections finds its certificate there (the
// library loads with that server's context).
TEST_F(CompositionTest, TheTlsProviderFindsCertificatesInTheUsersFolder) {
    RunAlone([&] {
        using Tav::Ng::Connections::CTlsProvider;
        namespace ssl = Tav::Ng::Connections::_Private::Ssl;
        ASSERT_TRUE(Compose());
        const std::string folder = reg::StoreFolder() + "/certificates";
        std::filesystem::create_directories(folder);
        ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                               "-subj /CN=talmo.test -keyout " +
                               folder + "/talmo.key -out " + folder + "/talmo.pem >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        EXPECT_EQ(CTlsProvider::GetInstance().GetSettings().m_certificateFolder, folder);
        EXPECT_TRUE(ssl::SslServerLayer::GetInstance().Init("talmo.test", false))
            << ssl::SslServerLayer::GetInstance().GetErrorText();
        EXPECT_FALSE(ssl::SslServerLayer::GetInstance().Init("nobody", false));
        ssl::SslServerLayer::GetInstance().Cleanup();
        CTav::GetInstance()->ShutdownTavFramework();
    });
}

// A configured TLS server and a configured TLS link to it, both in the
// running program: the server's certificate comes from the user's folder,
// the link checks it against the trusted CA and its name, and comes up.
TEST_F(CompositionTest, AConfiguredTlsLinkReachesAConfiguredTlsServer) {
    RunAlone([&] {
        const tlstest::Certificates& certificates = tlstest::Certificates::Get();
        ASSERT_TRUE(certificates.Ready());
        // The system's trust store, moved to the test CA.
        ::setenv("SSL_CERT_FILE", certificates.Path("ca.pem").c_str(), 1);
        ASSERT_TRUE(Compose());
        const std::string folder = reg::StoreFolder() + "/certificates";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(certificates.Path("store/server.pem"), folder + "/server.pem");
        const uint16_t port = tlstest::FreePort();
        auto configure = [&](const std::string& key, const std::string& name) {
            reg::Key handle;
            ASSERT_EQ(reg::Key::Create(reg::Hive::CurrentUser, SystemKey(key), handle), reg::Error::Ok);
            ASSERT_EQ(handle.SetString("Name", name), reg::Error::Ok);
            ASSERT_EQ(handle.SetString("Address", "127.0.0.1"), reg::Error::Ok);
            ASSERT_EQ(handle.SetDword("PortNr", port), reg::Error::Ok);
            ASSERT_EQ(handle.SetDword("ConnectionType", 3), reg::Error::Ok);
            ASSERT_EQ(handle.SetString("Ssl_CertificateName", "localhost"), reg::Error::Ok);
        };
        configure("Connections\\tcp\\Server\\secure", "secureserver");
        configure("Connections\\tcp\\links\\secure", "securelink");
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        EXPECT_NE(Tav::Ng::Connections::GetConfiguredTlsLayer(), nullptr);
        configured::CUser server;
        configured::CUser link;
        auto& connections = Tav::Ng::Connections::CConfigurationConnection::GetInstance();
        ASSERT_TRUE(connections.RegisterUser("secureserver", &server));
        ASSERT_TRUE(connections.RegisterUser("securelink", &link));
        const std::optional<configured::Heard> up = link.Wait("connected");
        ASSERT_TRUE(up);
        ASSERT_TRUE(server.Wait("connected"));
        const std::string text = "over TLS";
        ASSERT_TRUE(connections.Send(up->id, text.data(), static_cast<uint32_t>(text.size()), nullptr));
        const std::optional<configured::Heard> message = server.Wait("message");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->data, text);
        connections.UnregisterUser("securelink", true, true, false);
        connections.UnregisterUser("secureserver", true, true, false);
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        // Nothing of the program's TLS is left installed.
        EXPECT_EQ(Tav::Ng::Connections::GetConfiguredTlsLayer(), nullptr);
    });
}

// The client composes the management link but leaves it off: nothing
// listens, nothing connects, and a value for the management service is
// answered with a failure at once.
TEST_F(CompositionTest, TheManagementLinkIsComposedButStaysOff) {
    RunAlone([&] {
        struct CResult final : cfg::IManagementValueResult {
            void OnResult(void*, bool ok, const std::string& text) override {
                answered = true;
                success = ok;
                reason = text;
            }
            bool answered = false;
            bool success = true;
            std::string reason;
        } result;
        cfg::CConfigurationServerConnection& link = cfg::CConfigurationServerConnection::GetInstance();
        ASSERT_TRUE(Compose());
        EXPECT_EQ(cfg::FrameworkHooks().management, &link);
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        EXPECT_FALSE(link.IsRunning());
        for (uint16_t port : cfg::CConfigurationServerConnection::kPortTable) EXPECT_EQ(link.GetListenPort(port), 0);
        {
            Tav::Ng::Synchronization::CFrameworkLock lock;
            cfg::CPushService::GetInstance().SetValueOnManagementService(
                "\\tooling\\x", "ports", cfg::CConfigurationValue("1"), &result, nullptr);
        }
        EXPECT_TRUE(result.answered);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.reason, "The management link is off");
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        EXPECT_EQ(cfg::FrameworkHooks().management, nullptr);
    });
}

TEST_F(CompositionTest, TheRegistryRetryTimerRunsOnTheFrameworkTimers) {
    RunAlone([&] {
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        cfg::CFrameworkTimers& timers = cfg::CFrameworkTimers::GetInstance();
        const uint64_t firedBefore = timers.GetFiredCount();
        // Every write of the hive fails while its lock file is a folder.
        const fs::path lockFile = fs::path(reg::StoreFolder()) / "user.registry.lock";
        fs::create_directories(lockFile.parent_path());
        fs::remove(lockFile);
        fs::create_directory(lockFile);

        CWriteOwner owner;
        cfg::CConfigurationValue value;
        value.SetInteger(42);
        {
            CFrameworkLock lock;
            cfg::CConfigurationStore::GetInstance().WriteValue(StoreKey("retried"), "value", value, &owner, 0, true);
        }
        cfg::CPhysicalStoreReg& registry = cfg::CConfiguration::GetInstance().GetRegistryStore();
        // The store enters its retry mode before it arms the timer: wait for both.
        ASSERT_TRUE(WaitUntil([&] { return registry.IsRetrying() && timers.GetArmedCount() >= 1u; }));
        EXPECT_FALSE(owner.m_done.Wait(0));

        // The framework timer fires the retry; once the hive can be written
        // again the write completes.
        fs::remove(lockFile);
        ASSERT_TRUE(owner.m_done.Wait(30000));
        EXPECT_TRUE(owner.m_success);
        EXPECT_GT(timers.GetFiredCount(), firedBefore);
        reg::Key handle;
        ASSERT_EQ(reg::Key::Open(reg::Hive::CurrentUser, SystemKey("retried"), handle), reg::Error::Ok);
        reg::Value stored;
        ASSERT_EQ(handle.QueryValue("value", stored), reg::Error::Ok);
    });
}

}  // namespace

// The audio engine traces through the application's trace sink once the
// program is composed: its sections indent the framework trace, and the sink
// is taken out again with the composition.
TEST_F(CompositionTest, TheCrashHandlerIsInstalledAtTheStartAndACrashLeavesItsReport) {
    RunAlone([&] {
        EXPECT_FALSE(ui::shell::IsCrashHandlerInstalled());
        ASSERT_TRUE(Compose());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        ASSERT_TRUE(ui::shell::IsCrashHandlerInstalled());
        const std::string report = ui::shell::GetCrashReportPath();
        EXPECT_EQ(report.rfind(Talmo::App::CrashReportFolder() + "/", 0), 0u) << report;
        EXPECT_EQ(report.rfind(m_home, 0), 0u) << report;
        // A copy of the process that crashes writes into the same report.
        const pid_t child = ::fork();
        if (child == 0) {
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
        std::ifstream in(report);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Signal: 11 (SIGSEGV)"), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:"), std::string::npos) << text;
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        EXPECT_FALSE(ui::shell::IsCrashHandlerInstalled());
        EXPECT_TRUE(fs::exists(report));  // a crash report stays for the reporter
    });
}

// What the process-wide slots hold, to compare before and after a composition.
struct CSlotsSeen {
    std::vector<const void*> pointers;
    bool operator==(const CSlotsSeen&) const = default;
};

CSlotsSeen SeeSlots() {
    CModuleHooks& hooks = CModuleHooks::GetInstance();
    CSlotsSeen seen;
    for (uint32_t slot = 0; slot < Tav::Ng::Startup::eModuleCount; ++slot)
        seen.pointers.push_back(&hooks.Module(static_cast<EModule>(slot)));
    seen.pointers.push_back(&hooks.VersionServer());
    seen.pointers.push_back(&hooks.MQSender());
    seen.pointers.push_back(&hooks.PortalLayer());
    seen.pointers.push_back(&hooks.StatusPoster());
    seen.pointers.push_back(hooks.Splash());
    seen.pointers.push_back(cfg::FrameworkHooks().management);
    seen.pointers.push_back(cfg::FrameworkHooks().databaseStore);
    seen.pointers.push_back(VoiceEngine::GetTraceSink());
    seen.pointers.push_back(WanTest::GetFactory().GetSettings().services);
    return seen;
}

TEST_F(CompositionTest, TakingTheCompositionDownPutsBackEverySlotAndItComposesAgain) {
    RunAlone([&] {
        const CSlotsSeen before = SeeSlots();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(Compose());
            const CSlotsSeen composed = SeeSlots();
            EXPECT_NE(composed, before);
            for (EModule slot : {Tav::Ng::Startup::eConfiguration, Tav::Ng::Startup::eTcp, Tav::Ng::Startup::eDatabase,
                                 Tav::Ng::Startup::eMail})
                EXPECT_NE(composed.pointers[slot], before.pointers[slot]) << Tav::Ng::Startup::GetModuleName(slot);
            ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
            CTav::GetInstance()->ShutdownTavFramework();
            m_composition->Uninstall();
            EXPECT_TRUE(SeeSlots() == before);
            m_composition.reset();
        }
    });
}

TEST_F(CompositionTest, TheAudioEngineTracesThroughTheApplicationsSink) {
    RunAlone([&] {
        EXPECT_EQ(VoiceEngine::GetTraceSink(), nullptr);
        ASSERT_TRUE(Compose());
        EXPECT_EQ(VoiceEngine::GetTraceSink(), &ui::shell::CTraceInterfaceImplementer::GetInstance());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework()) << CTav::GetInstance()->GetStartState().m_errorText;
        Tav::Ng::LogTrace::CTraceIndent& indent = Tav::Ng::LogTrace::CTraceIndent::GetInstance();
        const uint32_t before = indent.GetIndentLength();
        {
            const VoiceEngine::CAudioTraceSection section;
            EXPECT_GT(indent.GetIndentLength(), before);
        }
        EXPECT_EQ(indent.GetIndentLength(), before);
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        EXPECT_EQ(VoiceEngine::GetTraceSink(), nullptr);
    });
}

namespace {

// Watches the top-level windows that appear on a display, on a connection
// and thread of its own.
class CWindowWatcher {
public:
    struct Seen {
        unsigned long window;
        std::string name;
        int width, height;
        bool unmapped;
    };
    explicit CWindowWatcher(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        if (m_display == nullptr) return;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { Run(); });
    }
    ~CWindowWatcher() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    bool Open() const { return m_display != nullptr; }
    std::vector<Seen> Windows() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    void Run() {
        while (!m_stop) {
            if (XPending(m_display) == 0) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 20);
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == MapNotify) {
                // Named before it is shown: the name is there now.
                Seen seen{e.xmap.window, {}, 0, 0, false};
                char* name = nullptr;
                if (XFetchName(m_display, e.xmap.window, &name) && name != nullptr) {
                    seen.name = name;
                    XFree(name);
                }
                XWindowAttributes a;
                if (XGetWindowAttributes(m_display, e.xmap.window, &a)) {
                    seen.width = a.width;
                    seen.height = a.height;
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.push_back(seen);
            } else if (e.type == UnmapNotify || e.type == DestroyNotify) {
                const unsigned long w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
                std::lock_guard<std::mutex> lock(m_mutex);
                for (Seen& seen : m_seen)
                    if (seen.window == w) seen.unmapped = true;
            }
        }
    }

    ::Display* m_display;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// The window system: with a display, the framework start shows its splash
// there and it goes once the start is done; without one the same start
// runs headless.
TEST_F(CompositionTest, TheSplashShowsOnTheDisplayAndTheStartRunsWithoutOne) {
    RunAlone([&] {
        if (!xtest::XServer::Get().Running()) GTEST_SKIP() << "Xvfb could not be started";
        ::setenv("DISPLAY", xtest::XServer::Get().Display().c_str(), 1);
        CTav::GetOptions().m_bFrameworkSplash = true;
        CWindowWatcher watcher(xtest::XServer::Get().Display());
        ASSERT_TRUE(watcher.Open());
        ASSERT_TRUE(Compose());
        EXPECT_TRUE(m_composition->HasDisplay());
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        const std::string caption = CTav::GetSystem()->GetApplicationInfo().m_name + "[0]";
        const auto splash = [&](bool gone) {
            for (const CWindowWatcher::Seen& seen : watcher.Windows())
                if (seen.name == caption && seen.width == 400 && seen.height == 300 && seen.unmapped == gone)
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitUntil([&] { return splash(false) || splash(true); })) << caption;
        // It closes itself a little after the start.
        EXPECT_TRUE(WaitUntil([&] { return splash(true); }));
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        EXPECT_EQ(CModuleHooks::GetInstance().Splash(), nullptr);
    });
    RunAlone([&] {
        ::unsetenv("DISPLAY");
        CTav::GetOptions().m_bFrameworkSplash = true;
        ASSERT_TRUE(Compose());
        EXPECT_FALSE(m_composition->HasDisplay());
        EXPECT_EQ(CModuleHooks::GetInstance().Splash(), nullptr);
        EXPECT_TRUE(CTav::GetInstance()->InitTavFramework());
    });
}

}  // namespace

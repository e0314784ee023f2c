#include "app/composition/Composition.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "account/WebBrowser.h"
#include "account/ZupTextRequester.h"
#include "account/verification/VerificationTasks.h"
#include "app/composition/CallsWiring.h"
#include "app/composition/DatabaseWiring.h"
#include "app/composition/KernelWiring.h"
#include "app/composition/NetworkTestWiring.h"
#include "app/composition/Parameters.h"
#include "app/composition/ReportsWiring.h"
#include "app/composition/UpdateWiring.h"
#include "audio/codecs/AudioTrace.h"
#include "calls/CallTexts.h"
#include "framework/configuration/Configuration.h"
#include "framework/configuration/CoreConfiguration.h"
#include "framework/configuration/NetworkStorage.h"
#include "framework/connections/LocalAddresses.h"
#include "framework/connections/Udp.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/configured/ConfiguredTlsAdapter.h"
#include "framework/connections/configured/ManagementServerConnection.h"
#include "framework/connections/dns/DnsQuery.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/connections/tls/TlsProvider.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/management/ConfigurationServerConnection.h"
#include "framework/mq/MQSender.h"
#include "framework/services/items/ItemOperations.h"
#include "framework/services/mail/Mail.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/rdc/Rdc.h"
#include "framework/services/resources/ResourceController.h"
#include "framework/services/status/StatusModules.h"
#include "framework/services/version/VersionServerModule.h"
#include "kernel/session/WebConfig.h"
#include "platform/registry/Registry.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/Translator.h"
#include "ui/controls/FrameworkSplash.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/ProgramIcon.h"
#include "ui/shell/TraceSink.h"
#include "ui/skin/ShellOpen.h"
#include "ui/skin/dialog/SkinDialog.h"
#include "ui/skin/dialog/WebBannerFetcher.h"
#include "zup/Zup.h"

namespace Talmo::App {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::LogTrace::CLogTraceFacade;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::CSeamGuard;
using Tav::Ng::Startup::EModule;
using Tav::Ng::Startup::IModule;

namespace {

// Gives up the calling thread's one level of the framework lock while it
// lives (a join of a thread that may need the lock).
class CFrameworkLockReleased {
public:
    CFrameworkLockReleased()
        : m_mutex(Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex()),
          m_held(m_mutex->IsHeldByCurrentThread()) {
        if (m_held) m_mutex->Unlock();
    }
    ~CFrameworkLockReleased() {
        if (m_held) m_mutex->Lock();
    }
    CFrameworkLockReleased(const CFrameworkLockReleased&) = delete;
    CFrameworkLockReleased& operator=(const CFrameworkLockReleased&) = delete;

private:
    platform::RecursiveMutex* m_mutex;
    bool m_held;
};

std::string DescribeKind(cfg::EConfigurationStoreKind kind) {
    switch (kind) {
        case cfg::cskRegistry:
            return "the registry (" + platform::registry::HiveFilePath(platform::registry::Hive::CurrentUser) +
                   ", HKCU\\" + cfg::CPhysicalStoreReg::kBaseKey + ")";
        case cfg::cskDatabase:
        case cfg::cskDatabase2:
            return "the database";
        case cfg::cskMemory:
            return "memory (nothing stored)";
        case cfg::cskMemoryInstance:
        default:
            return "memory for this instance (nothing stored)";
    }
}

// The configuration: the store chosen and its tree loaded at the framework's
// initialisation, so that every module after it reads the user's values;
// the core reads through it from then on.
class CConfigurationModule final : public IModule {
public:
    bool Init() override {
        cfg::CConfiguration& configuration = cfg::CConfiguration::GetInstance();
        configuration.Init();
        cfg::CCoreConfiguration::GetInstance().Attach();
        const cfg::EConfigurationStoreKind kind = configuration.GetStoreKind();
        const bool loads = kind == cfg::cskRegistry || kind == cfg::cskDatabase || kind == cfg::cskDatabase2;
        // Loads the tree (and starts the configuration-server connection
        // when one is plugged in).
        const bool inTime = configuration.Start();
        CLogTraceFacade& log = CLogTraceFacade::GetInstance();
        if (!loads) {
            log.LogFormat("Configuration - store: %s", DescribeKind(kind).c_str());
        } else if (configuration.IsLoaded()) {
            Tav::Ng::Synchronization::CFrameworkLock lock;
            log.LogFormat("Configuration - loaded %zu values from %s",
                          cfg::CConfigurationStore::GetInstance().GetEntryCount(), DescribeKind(kind).c_str());
        } else {
            log.LogFormat("Configuration - could not load %s: %s", DescribeKind(kind).c_str(),
                          configuration.GetErrorText().c_str());
        }
        cfg::CCoreConfiguration::GetInstance().AnnounceLoadedTree();
        return inTime;
    }
    // The load happened in Init; the management link, when there is one,
    // was started with it.
    bool Start() override { return true; }
    void Stop() override {
        cfg::CConfiguration::GetInstance().Stop();
        cfg::CCoreConfiguration::GetInstance().Detach();
    }
    std::string GetErrorText() const override { return cfg::CConfiguration::GetInstance().GetErrorText(); }
};

class CNetworkStorageModule final : public IModule {
public:
    bool Init() override { return cfg::CNetworkStorage::GetInstance().Init(); }
};

// The framework's TCP engine: started on the framework lock; its stop waits
// until the engine's connections are gone (bounded by the engine's time-out).
class CTcpModule final : public IModule {
public:
    bool Init() override { return Tav::Ng::Connections::CTcp::GetInstance().Init(); }
    void Stop() override { Tav::Ng::Connections::CTcp::GetInstance().Exit(); }
};

// The TLS provider: certificates from the user's folder "certificates"
// beside the registry files, peers checked against the system's trust
// store. The TLS library loads with the first TLS context, and each
// connection loads and checks its trust itself: a client that speaks no TLS
// keeps none of the library's caches and texts.
class CTlsModule final : public IModule {
public:
    bool Init() override {
        Tav::Ng::Connections::CTlsSettings settings;
        settings.m_certificateFolder = platform::registry::StoreFolder() + "/certificates";
        Tav::Ng::Connections::CTlsProvider::GetInstance().SetSettings(settings);
        m_configuredTlsSeam.Install(&Tav::Ng::Connections::SetConfiguredTlsLayer, &m_configuredTls);
        return true;
    }
    // The configured connections have stopped before: no TLS instance is
    // left. (The guard undoes it too when the composition goes without a
    // stop.)
    void Stop() override { m_configuredTlsSeam.Restore(); }

private:
    // The TLS of the configured servers and links.
    Tav::Ng::Connections::CConfiguredTlsAdapter m_configuredTls;
    Tav::Ng::Startup::CSeamGuard<Tav::Ng::Connections::IConfiguredTlsLayer*> m_configuredTlsSeam;
};

class CUdpModule final : public IModule {
public:
    bool Init() override { return Tav::Ng::Connections::Udp::CUdp::GetInstance().Init(); }
    // Every listener is asked to exit; the thread pool's shut-down waits
    // until the last one has gone.
    void Stop() override { Tav::Ng::Connections::Udp::CUdp::GetInstance().Exit(); }
};

// The configured servers and links: started with the connections, after the
// configuration has loaded; stopped before the TCP engine.
class CConfiguredConnectionsModule final : public IModule {
public:
    bool Start() override { return Tav::Ng::Connections::CConfigurationConnection::GetInstance().Start(); }
    void Stop() override { Tav::Ng::Connections::CConfigurationConnection::GetInstance().Stop(); }
};

// The resource controller: idle until the configuration names its
// connection ("resourcecontroller", value "name").
class CResourceControllerModule final : public IModule {
public:
    bool Init() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return Tav::Ng::ResourceController::CResourceController::GetInstance().Start();
    }
    void Stop() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        Tav::Ng::ResourceController::CResourceController::GetInstance().Stop();
    }
};

// The remote data connections: idle until the configuration names their
// connection ("Rdc", value "name").
class CRdcModule final : public IModule {
public:
    bool Init() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return Tav::Ng::Rdc::CRdc::GetInstance().Start();
    }
    void Stop() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        Tav::Ng::Rdc::CRdc::GetInstance().Stop();
    }
};

// The item operations: idle unless the framework's management-service link
// is on and the configuration names their connection ("itemoperator", value
// "name").
class CItemOperationsModule final : public IModule {
public:
    bool Init() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        return Tav::Ng::ItemOperations::CItemOperations::GetInstance().Start();
    }
    void Stop() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        Tav::Ng::ItemOperations::CItemOperations::GetInstance().Stop();
    }
};

class COldDnsModule final : public IModule {
public:
    bool Init() override {
        if (Tav::Ng::DnsOld::CDnsQuery::GetInstance().Start(&Tav::Ng::Dns::GetFrameworkLockObject())) return true;
        CLogTraceFacade::GetInstance().LogFormat("DnsOld - the query worker did not start");
        return false;
    }
    // The worker takes the framework lock for its queue: it is joined
    // without it.
    void Stop() override {
        CFrameworkLockReleased released;
        Tav::Ng::DnsOld::CDnsQuery::GetInstance().Stop();
    }
};

CSeamGuard<IModule*> InSlot(EModule slot, IModule* module) {
    return {[slot](IModule* m) { return CModuleHooks::GetInstance().SetModule(slot, m); }, module};
}

// The window system on the display named by $DISPLAY, with the framework
// splash on it. Its members go in reverse: the splash first (its window
// closes and its thread ends), then the back end.
struct CDisplay {
    platform::win::CX11BackEnd backEnd;
    CSeamGuard<platform::win::IWindowBackEnd*> backEndSeam;
    std::unique_ptr<ui::controls::CFrameworkSplash> splash;
    CSeamGuard<Tav::Ng::Startup::ISplash*> splashSeam;

    // Null when there is no display (headless).
    static std::unique_ptr<CDisplay> Open() {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') return nullptr;
        auto display = std::make_unique<CDisplay>();
        display->backEnd.SetIdentity({"talmo", "Talmo", ui::shell::DrawProgramIcons()});
        if (!display->backEnd.Open(name)) return nullptr;
        display->backEndSeam.Install(&platform::win::SetWindowBackEnd, &display->backEnd);
        display->splash = std::make_unique<ui::controls::CFrameworkSplash>();
        // The caption the application information made before the splash was here.
        const CTav::CApplicationInfo& info = CTav::GetSystem()->GetApplicationInfo();
        display->splash->SetSplashHeader(info.m_name + "[" + info.m_instanceText + "]");
        display->splashSeam.Install(
            [](Tav::Ng::Startup::ISplash* s) { return CModuleHooks::GetInstance().SetSplash(s); },
            display->splash.get());
        return display;
    }
};

}  // namespace

// Everything the composition installs, in start-up order. Each guard puts
// back what it replaced when it goes, so the destruction undoes the
// start-up in reverse.
struct CComposition::CInstalled {
    CInstalled(std::unique_ptr<CProgramCrashHandler> handler, bool windowSystem) : crashHandler(std::move(handler)) {
        if (crashHandler) errorReportFacts.Install(&ui::shell::SetErrorReportFactsSource, ErrorReportFacts());
        if (windowSystem) display = CDisplay::Open();
        if (!display) headlessPictures.Install(&platform::win::SetHeadlessPicturesRead, false);
    }

    std::unique_ptr<CProgramCrashHandler> crashHandler;
    CSeamGuard<ui::shell::ErrorReportFactsSource> errorReportFacts;
    // The shell's and the calls' texts in the user's language.
    CSeamGuard<ui::shell::TranslateFunction> shellTexts{[](ui::shell::TranslateFunction f) {
                                                            ui::shell::SetTranslator(std::move(f));
                                                            return ui::shell::TranslateFunction();
                                                        },
                                                        [](const std::string& original, std::string& translated) {
                                                            return theTranslator().GetTranslation(original, translated);
                                                        }};
    CSeamGuard<CallTexts::TTranslator> callTexts{[](CallTexts::TTranslator t) {
                                                     CallTexts::SetTranslator(t);
                                                     return CallTexts::TTranslator(nullptr);
                                                 },
                                                 [](int32_t, const std::string& english) {
                                                     std::string text = english;
                                                     theTranslator().TranslateText(text);
                                                     return text;
                                                 }};

    // The verification results' texts likewise.
    CSeamGuard<Task::TResultTextTranslator> verificationTexts{&Task::SetResultTextTranslator,
                                                              [](uint32_t, const std::string& english) {
                                                                  std::string text = english;
                                                                  theTranslator().TranslateText(text);
                                                                  return text;
                                                              }};

    // The WAN quality test's view of the program.
    CProgramWanTestServices wanTestServices;
    CSeamGuard<WanTest::TWanTestSettings> wanTest{
        [](WanTest::TWanTestSettings settings) { return WanTest::GetFactory().Configure(std::move(settings)); },
        ProgramWanTestSettings(&wanTestServices)};

    // The version check reads the installed files through the shell.
    CShellVersionFacts versionFacts;
    CSeamGuard<VersionChecker::IVersionFacts*> versionFactsSeam{&VersionChecker::SetVersionFacts, &versionFacts};

    // The service's web pages open in the desktop's browser through the
    // program's one link opener.
    CSeamGuard<account::CWebBrowser::Opener> webBrowserOpener{
        [](account::CWebBrowser::Opener opener) {
            return account::CWebBrowser::GetInstance().SetOpener(std::move(opener));
        },
        &ui::controls::OpenWithDesktopHandler};

    // The banners of the skinned dialogs, fetched through the web session
    // from the service's client web address.
    ui::skin::CWebBannerFetcher bannerFetcher{Tav::CWebRequestSession::GetInstance()};
    CSeamGuard<ui::skin::TBannerSource> bannerSource{&ui::skin::SetProgramBannerSource,
                                                     ui::skin::TBannerSource{&bannerFetcher, GetClientUrl()}};

    // The kernel's web configuration asks through the web request wrapper
    // while connected over Zup (the transport's web gateway), else directly.
    account::CZupTextRequester webConfigRequester;
    CSeamGuard<Tav::Ng::Dns::IWebTextRequester*> webConfigRoad{&CWebConfig::SetProgramRequester, &webConfigRequester};

    CConfigurationModule configuration;
    CNetworkStorageModule networkStorage;
    CTcpModule tcp;
    CUdpModule udp;
    CTlsModule tls;
    COldDnsModule oldDns;
    CConfiguredConnectionsModule configuredConnections;
    Tav::Ng::Fcr::CStatusConnectionModule statusConnection;
    Tav::Ng::Fcr::CStatusModule status;
    CResourceControllerModule resourceController;
    CRdcModule rdc;
    CItemOperationsModule itemOperations;
    // Mail through the mail proxy: no portal serves it in the program; the
    // shut-down waits (bounded) for mail still pending.
    Tav::Ng::Mail::_Private::CMailModule mail;
    // (an array's elements go in reverse too)
    std::array<CSeamGuard<IModule*>, 13> slots{
        InSlot(Tav::Ng::Startup::eConfiguration, &configuration),
        InSlot(Tav::Ng::Startup::eNetworkStorage, &networkStorage),
        InSlot(Tav::Ng::Startup::eTcp, &tcp),
        InSlot(Tav::Ng::Startup::eUdp, &udp),
        InSlot(Tav::Ng::Startup::eTls, &tls),
        InSlot(Tav::Ng::Startup::eOldDns, &oldDns),
        InSlot(Tav::Ng::Startup::eConfiguredConnections, &configuredConnections),
        InSlot(Tav::Ng::Startup::eStatusConnection, &statusConnection),
        InSlot(Tav::Ng::Startup::eStatusModule, &status),
        InSlot(Tav::Ng::Startup::eResourceController, &resourceController),
        InSlot(Tav::Ng::Startup::eRdc, &rdc),
        InSlot(Tav::Ng::Startup::eItemOperations, &itemOperations),
        InSlot(Tav::Ng::Startup::eMail, &mail),
    };

    // Started by the framework only when its options ask for it.
    Tav::Ng::VersionServer::CVersionServerModule versionServer;
    CSeamGuard<Tav::Ng::Startup::IVersionServer*> versionServerSeam{
        [](Tav::Ng::Startup::IVersionServer* s) { return CModuleHooks::GetInstance().SetVersionServer(s); },
        &versionServer};
    // The configuration's start starts the management link; the framework
    // parameters keep it off unless "managementlink" is "on".
    CSeamGuard<cfg::IManagementChannel*> management{
        [](cfg::IManagementChannel* c) { return std::exchange(cfg::FrameworkHooks().management, c); },
        &cfg::CConfigurationServerConnection::GetInstance()};
    // Message Queuing output: the configured destinations of "connections\msmq".
    Tav::Ng::Connections::MQ::_Private::CMQSenderModule mqSender;
    CSeamGuard<Tav::Ng::Startup::IMQSender*> mqSenderSeam{
        [](Tav::Ng::Startup::IMQSender* s) { return CModuleHooks::GetInstance().SetMQSender(s); }, &mqSender};
    // The shut-down takes the portals down, waits for their sessions and
    // deletes them (the program itself makes none).
    CSeamGuard<Tav::Ng::Startup::IPortalLayer*> portals{
        [](Tav::Ng::Startup::IPortalLayer* p) { return CModuleHooks::GetInstance().SetPortalLayer(p); },
        &Tav::Ng::PortalV2::_Private::CPortalLayer::GetInstance()};
    // Storage lines of remote targets go to the management server; idle
    // while the configuration names none.
    CSeamGuard<Tav::Ng::Storage::IRemoteLineSender*> remoteSender{
        [](Tav::Ng::Storage::IRemoteLineSender* s) {
            return Tav::Ng::Storage::CStorage::GetInstance().SetRemoteSender(s);
        },
        &Tav::Ng::Connections::CManagementServerConnection::GetInstance()};
    CDatabaseWiring database;
    CSeamGuard<Tav::Ng::Connections::IAddressTableSource*> addresses{
        [](Tav::Ng::Connections::IAddressTableSource* s) {
            return Tav::Ng::Connections::CConnectionsModule::GetInstance().SetAddressTableSource(s);
        },
        &Tav::Ng::Connections::CSystemAddressSource::GetInstance()};
    // The audio engine traces through the application's one trace sink.
    CSeamGuard<VoiceEngine::Trace::ITrace*> audioTrace{&VoiceEngine::SetTraceSink,
                                                       &ui::shell::CTraceInterfaceImplementer::GetInstance()};
    // So does the Zup transport, into the program's trace file.
    CSeamGuard<Zup::IZupTrace*> zupTrace{[](Zup::IZupTrace* t) { return Zup::CZup::GetInstance().SetTrace(t); },
                                         &ui::shell::CTraceInterfaceImplementer::GetInstance().Transport()};
    // The window system, when there is a display (set by the constructor,
    // after every member above).
    std::unique_ptr<CDisplay> display;
    // Without one, nothing reads the windows' pictures: they keep none.
    CSeamGuard<bool> headlessPictures;
};

// The kernel with the calls' services, in start-up order (see CInstalled):
// the calls' services are in place before the kernel can take a call.
struct CComposition::CRunningKernel {
    CCallsWiring calls;
    CKernelWiring kernel;
    CSeamGuard<ui::shell::ErrorReportFactsSource> errorReportFacts;
};

CComposition::CComposition(const CCompositionSettings& settings) : m_settings(settings) {}

CComposition::~CComposition() {
    StopShell();
    StopKernel();
    Uninstall();
}

bool CComposition::StartKernel(ui::mainwindow::IKernelNotifyReceiver& receiver) {
    if (m_kernel) return true;
    auto running = std::make_unique<CRunningKernel>();
    running->kernel.SetConnectAtStart(m_kernelConnectsAtStart);
    if (!running->kernel.Start(receiver, m_errorText)) return false;
    if (m_installed && m_installed->crashHandler) {
        running->errorReportFacts.Install(&ui::shell::SetErrorReportFactsSource, ErrorReportFacts(true));
        SetCrashReportAccount();
    }
    m_kernel = std::move(running);
    return true;
}

void CComposition::SetKernelObserver(platform::win::HWND window, platform::win::UINT message) {
    if (m_kernel) m_kernel->kernel.SetObserver(window, message);
}

void CComposition::SetChatObserver(platform::win::HWND window, platform::win::UINT message) {
    if (m_kernel) m_kernel->kernel.SetChatObserver(window, message);
}

void CComposition::SetHandOverTarget(ui::shell::IHandOverTarget* window) {
    if (m_shell) m_shell->SetMainWindowTarget(window);
}

void CComposition::SetCallObserver(platform::win::HWND window, platform::win::UINT message) {
    if (m_kernel) m_kernel->kernel.SetCallObserver(window, message);
}

void CComposition::SetIncomingCallTaker(platform::win::HWND window, platform::win::UINT message) {
    if (m_kernel) m_kernel->kernel.SetIncomingCallTaker(window, message);
}

void CComposition::SetPictureWindow(platform::win::HWND window, platform::win::UINT message) {
    if (m_kernel) m_kernel->kernel.SetPictureWindow(window, message);
}

void CComposition::StopKernel() { m_kernel.reset(); }

bool CComposition::StartShell(IShellOwner& owner) {
    if (m_shell) return true;
    auto shell = std::make_unique<CShellWiring>();
    if (!shell->Start(owner, m_errorText)) return false;
    m_shell = std::move(shell);
    return true;
}

void CComposition::StopShell() {
    if (m_shell) m_shell->Stop();
    m_shell.reset();
}

bool CComposition::Install() {
    if (m_installed) return true;
    std::map<std::string, std::string> parameters;
    if (m_settings.readParametersFile && !ReadParameters(ParametersFilePath(), parameters, m_errorText)) return false;
    for (const auto& [name, value] : m_settings.parameters) parameters[ParameterName(name)] = value;
    if (!CheckParameters(parameters, m_errorText)) return false;

    std::unique_ptr<CProgramCrashHandler> crashHandler;
    if (m_settings.crashReports) {
        crashHandler = std::make_unique<CProgramCrashHandler>();
        if (!crashHandler->Install(m_errorText)) return false;
    }
    CTav* tav = CTav::GetInstance();
    tav->SetConfigurationStoreKind(m_settings.storeKind);
    for (const auto& [name, value] : parameters) tav->SetStartupParameter(name, value);
    m_installed = std::make_unique<CInstalled>(std::move(crashHandler), m_settings.windowSystem);
    return true;
}

bool CComposition::HasDisplay() const { return m_installed && m_installed->display != nullptr; }

void CComposition::SetDisplayLostHandler(std::function<void()> handler) {
    if (HasDisplay()) m_installed->display->backEnd.SetOnDisplayLost(std::move(handler));
}

void CComposition::Uninstall() { m_installed.reset(); }

bool CComposition::OpenConfiguration() {
    if (!m_installed) {
        m_errorText = "the composition is not installed";
        return false;
    }
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (!m_installed->configuration.Init()) {
        m_errorText = m_installed->configuration.GetErrorText();
        return false;
    }
    return true;
}

void CComposition::CloseConfiguration() {
    if (!m_installed) return;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    m_installed->configuration.Stop();
}

std::string CComposition::DescribeStore() const {
    return DescribeKind(cfg::CConfiguration::GetInstance().GetStoreKind());
}

}  // namespace Talmo::App

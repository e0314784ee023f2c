#include "framework/core/startup/ModuleHooks.h"

#include <chrono>
#include <thread>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/DuplicateInstanceProtector.h"
#include "framework/core/startup/SynchronizationConfig.h"
#include "framework/core/startup/SystemReferences.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/core/utilities/Utilities.h"

namespace Tav::Ng::Startup {

namespace {

// The framework core's own modules.

class CLogTraceModule final : public IModule {
public:
    bool Init() override {
        LogTrace::CLogTraceFacade::GetInstance().Start();
        return true;
    }
    bool Start() override {
        LogTrace::CLogTraceFacade::GetInstance().StartActivities();
        return true;
    }
    void Stop() override { LogTrace::CLogTraceFacade::GetInstance().Stop(); }
};

class CThreadPoolModule final : public IModule {
public:
    bool Init() override {
        CThreadPool::GetInstance().Start();
        return true;
    }
    void Stop() override { CThreadPool::GetInstance().Shutdown(); }
};

class CFileWriterModule final : public IModule {
public:
    bool Init() override {
        Storage::CFileWriter::GetInstance().Init();
        return true;
    }
    void Stop() override { Storage::CFileWriter::GetInstance().Stop(); }
};

class CTimersModule final : public IModule {
public:
    bool Init() override { return TimersV2::_Private::TimersImplementation::GetInstance().Init(); }
    void Stop() override { TimersV2::_Private::TimersImplementation::GetInstance().RequestStop(); }
};

class COldTimersModule final : public IModule {
public:
    bool Init() override { return Timers::CTimers::GetInstance().Init(); }
    void Stop() override { Timers::CTimers::GetInstance().RequestStop(); }
};

class CSystemReferencesModule final : public IModule {
public:
    bool Init() override {
        CTav::CSystemReferences::GetInstance().Init();
        return true;
    }
    void Stop() override { CTav::CSystemReferences::GetInstance().RemoveAll(); }
};

class CDuplicateInstanceProtectorModule final : public IModule {
public:
    bool Init() override { return CTav::CDuplicateInstanceProtector::GetInstance().Init(); }
    bool Start() override { return CTav::CDuplicateInstanceProtector::GetInstance().WaitForOtherInstances(); }
    std::string GetErrorText() const override {
        return CTav::CDuplicateInstanceProtector::GetInstance().GetErrorText();
    }
};

class CStorageModule final : public IModule {
public:
    bool Start() override { return Storage::CStorage::GetInstance().Apply(); }
    void Stop() override { Storage::CStorage::GetInstance().Stop(); }
};

class CSynchronizationConfigModule final : public IModule {
public:
    bool Start() override {
        Synchronization::Private::CSynchronizationConfig::GetInstance().Start();
        return true;
    }
    void Stop() override { Synchronization::Private::CSynchronizationConfig::GetInstance().Stop(); }
};

// Stand-ins of the modules above the core until they are in place.

class CAbsentModule final : public IModule {};

class CAbsentVersionServer final : public IVersionServer {
public:
    void Start() override {}
    void Stop() override {}
    // Without a version-server client nothing confirms the version.
    void WaitForResult(uint32_t& result) override { result = 1; }
};

class CAbsentMQSender final : public IMQSender {
public:
    void Init() override {}
    void BeginShutdown() override {}
    void WaitForShutdown() override {}
    void EndShutdown() override {}
};

class CAbsentPortalLayer final : public IPortalLayer {
public:
    void BeginShutdown() override {}
    void GetTotals(uint32_t (&totals)[6]) override {
        for (uint32_t& total : totals) total = 0;
    }
    void DestroyAll() override {}
};

class CAbsentStatusPoster final : public IStatusPoster {
public:
    void PostStatusMessage(uint32_t, uint32_t, uint32_t, const std::string&) override {}
};

void RealSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

constexpr const char* kModuleNames[eModuleCount] = {
    "LogTrace",
    "ThreadPool",
    "FileWriter",
    "Timers",
    "OldTimers",
    "SystemReferences",
    "DuplicateInstanceProtector",
    "OldDns",
    "Database",
    "Configuration",
    "ConnectionPools",
    "Tcp",
    "Udp",
    "Tls",
    "ConfiguredConnections",
    "StatusConnection",
    "StatusModule",
    "NetworkStorage",
    "ResourceController",
    "Rdc",
    "Storage",
    "ItemOperations",
    "Mail",
    "SynchronizationConfig",
};

}  // namespace

std::string GetModuleName(uint32_t slot) {
    if (slot < eModuleCount) return kModuleNames[slot];
    return FormatUnknown(static_cast<int32_t>(slot));
}

struct CModuleHooks::CBuiltIns {
    CLogTraceModule logTrace;
    CThreadPoolModule threadPool;
    CFileWriterModule fileWriter;
    CTimersModule timers;
    COldTimersModule oldTimers;
    CSystemReferencesModule systemReferences;
    CDuplicateInstanceProtectorModule duplicateInstanceProtector;
    CStorageModule storage;
    CSynchronizationConfigModule synchronizationConfig;
    CAbsentModule absent;
    CAbsentVersionServer versionServer;
    CAbsentMQSender mqSender;
    CAbsentPortalLayer portalLayer;
    CAbsentStatusPoster statusPoster;

    IModule* Module(EModule slot) {
        switch (slot) {
            case eLogTrace:
                return &logTrace;
            case eThreadPool:
                return &threadPool;
            case eFileWriter:
                return &fileWriter;
            case eTimers:
                return &timers;
            case eOldTimers:
                return &oldTimers;
            case eSystemReferences:
                return &systemReferences;
            case eDuplicateInstanceProtector:
                return &duplicateInstanceProtector;
            case eStorage:
                return &storage;
            case eSynchronizationConfig:
                return &synchronizationConfig;
            default:
                return &absent;
        }
    }
};

CModuleHooks& CModuleHooks::GetInstance() {
    static CModuleHooks instance;
    return instance;
}

CModuleHooks::CModuleHooks() : m_builtIns(new CBuiltIns) { RestoreDefaults(); }

CModuleHooks::~CModuleHooks() { delete m_builtIns; }

IModule& CModuleHooks::Module(EModule slot) {
    if (slot >= eModuleCount) return m_builtIns->absent;
    return *m_modules[slot].load();
}

IModule* CModuleHooks::SetModule(EModule slot, IModule* module) {
    if (slot >= eModuleCount) return nullptr;
    IModule* builtIn = m_builtIns->Module(slot);
    IModule* previous = m_modules[slot].exchange(module != nullptr ? module : builtIn);
    return previous == builtIn ? nullptr : previous;
}

namespace {

template <typename T>
T* Exchange(std::atomic<T*>& slot, T* value, T* builtIn) {
    T* previous = slot.exchange(value != nullptr ? value : builtIn);
    return previous == builtIn ? nullptr : previous;
}

}  // namespace

IVersionServer& CModuleHooks::VersionServer() { return *m_versionServer.load(); }
IVersionServer* CModuleHooks::SetVersionServer(IVersionServer* server) {
    return Exchange<IVersionServer>(m_versionServer, server, &m_builtIns->versionServer);
}

IMQSender& CModuleHooks::MQSender() { return *m_mqSender.load(); }
IMQSender* CModuleHooks::SetMQSender(IMQSender* sender) {
    return Exchange<IMQSender>(m_mqSender, sender, &m_builtIns->mqSender);
}

IPortalLayer& CModuleHooks::PortalLayer() { return *m_portalLayer.load(); }
IPortalLayer* CModuleHooks::SetPortalLayer(IPortalLayer* portals) {
    return Exchange<IPortalLayer>(m_portalLayer, portals, &m_builtIns->portalLayer);
}

IStatusPoster& CModuleHooks::StatusPoster() { return *m_statusPoster.load(); }
IStatusPoster* CModuleHooks::SetStatusPoster(IStatusPoster* poster) {
    return Exchange<IStatusPoster>(m_statusPoster, poster, &m_builtIns->statusPoster);
}

ISplash* CModuleHooks::Splash() { return m_splash.load(); }
ISplash* CModuleHooks::SetSplash(ISplash* splash) { return m_splash.exchange(splash); }

void CModuleHooks::Sleep(uint32_t milliseconds) { m_sleep.load()(milliseconds); }
CModuleHooks::SleepFunction CModuleHooks::SetSleepFunction(SleepFunction sleep) {
    const SleepFunction previous = m_sleep.exchange(sleep != nullptr ? sleep : &RealSleep);
    return previous == &RealSleep ? nullptr : previous;
}

void CModuleHooks::RestoreDefaults() {
    for (uint32_t slot = 0; slot < eModuleCount; ++slot)
        m_modules[slot].store(m_builtIns->Module(static_cast<EModule>(slot)));
    m_versionServer.store(&m_builtIns->versionServer);
    m_mqSender.store(&m_builtIns->mqSender);
    m_portalLayer.store(&m_builtIns->portalLayer);
    m_statusPoster.store(&m_builtIns->statusPoster);
    m_splash.store(nullptr);
    m_sleep.store(&RealSleep);
}

}  // namespace Tav::Ng::Startup

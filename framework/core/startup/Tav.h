#pragma once
// The framework's root: CTav with its system table CTav::CSystem, the option
// switches CTav::COptions and the application information.
//
// Every module that uses the framework keeps, as a static of its own, the
// pointer that CTav::GetInstance returned at static construction
// (TavReference.h). The first such reference builds the root, the system
// table and every framework singleton the table names, so that they exist
// before the module's own globals and are destroyed after them.
//
// The application sets the option switches and calls InitTavFramework once
// at its start and ShutdownTavFramework once at its end, on its main thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tav::Ng {
class CThreadPool;
}
namespace Tav::Ng::Connections {
class CConnectionsModule;
struct CAddressTable;
}  // namespace Tav::Ng::Connections
namespace Tav::Ng::LogTrace {
class CLogTraceFacade;
class CEmergencyTrace;
}  // namespace Tav::Ng::LogTrace
namespace Tav::Ng::Storage {
class CFileWriter;
class CStorage;
}  // namespace Tav::Ng::Storage
namespace Tav::Ng::Synchronization {
class CSynchronization;
}
namespace Tav::Ng::TimersV2::_Private {
class TimersImplementation;
}
namespace Tav::Ng::Timers {
class CTimers;
}
namespace Tav::Ng::Startup {
class CModuleHooks;
}

class CTav {
public:
    class CSystem;
    class CSystemReferences;
    class CDuplicateInstanceProtector;

    // What a system reference names: a framework object that others find
    // again by its id (CSystemReferences::IReferenced).
    class ISystemReferenced {
    public:
        virtual ~ISystemReferenced() = default;
    };
    // The framework's system references (its reference table's Add, Get
    // and Release): a new id for the object; the object of an id, or null
    // (and a log line) when the id is not held; the id dropped, false (and
    // a status message) when it was not held.
    static uint32_t AddSystemReference(ISystemReferenced* object);
    static ISystemReferenced* GetSystemReference(uint32_t id);
    static bool DestroySystemReference(uint32_t id);

    // The option switches: one global record, built with these defaults
    // before any code of the program runs; the application sets them before
    // it starts the framework.
    class COptions {
    public:
        // Off: the framework splash calls do nothing.
        bool m_bFrameworkSplash = true;
        // The configuration's link to the management service and the
        // distribution values read at the start.
        bool m_bManagementServiceLink = true;
        // Read by no module.
        bool m_bSwitchThree = true;
        // Off: the status-message connection does not connect and nothing is
        // posted.
        bool m_bStatusMessages = true;
        // On: the duplicate-instance protection does nothing.
        bool m_bDuplicateInstanceProtectionOff = false;
        // On: the version-server client is neither started nor stopped.
        bool m_bVersionServerOff = false;
        bool m_bVersionServerRequest = true;
        bool m_bWaitForVersionServer = false;
        // Goes into the version-server client's request message.
        std::string m_versionRequestText;
    };

    // What the framework knows of the running program.
    class CApplicationInfo {
    public:
        // The file name of the running executable without folder and extension.
        std::string m_name = "Unknown";
        bool m_bVersionPresent = false;
        // "No versioninfo present", or the version as "%hu.%.2hu build %.3hu".
        std::string m_versionText;
        uint32_t m_versionMajor = 0;
        uint32_t m_versionMinor = 0;
        uint32_t m_versionBuild = 0;
        // The process's command line, its arguments separated by spaces.
        std::string m_commandLine;
        // From the last argument "-n:", "/n:" or "+n:" (0 without one).
        int32_t m_instanceNumber = 0;
        // That argument's text as the user wrote it ("0" without one).
        std::string m_instanceText = "0";
        // The computer's name, at most 15 characters.
        std::string m_computerName;
        // The last failure of the framework's start ("Not Initialized"
        // before the start and after the shut-down).
        std::string m_startErrorText = "Not Initialized";

        // Reads everything from the running process: its executable, its
        // version (from the build), its arguments and the host name.
        void Load();
        // The same from given values.
        void LoadFrom(const std::string& executablePath, const std::vector<std::string>& arguments,
                      const std::string& computerName);
        // The version numbers and text; absent: "No versioninfo present" and
        // the numbers 0.
        void SetVersion(bool present, uint16_t major, uint16_t minor, uint16_t build);
        // Instance number and text from the arguments (the last instance
        // argument wins; none leaves them as they are).
        void ParseInstanceArguments(const std::vector<std::string>& arguments);
    };

    // The start state of the root.
    class CStartState {
    public:
        explicit CStartState(CTav* owner) : m_pOwner(owner) {}

        // ok := the system table's Init; on failure the error text and the
        // emergency trace get its last error.
        bool Preinitialize();
        // The legacy initialiser, then ok := the system table's Start; on
        // failure as above.
        bool Initialize();

        bool m_bOk = false;
        bool m_bTestEnvironment = false;
        std::string m_errorText = "No error";
        uint32_t m_configurationStoreKind = 0;
        // Lower-case name -> value.
        std::map<std::string, std::string> m_startupParameters;
        CTav* const m_pOwner;
    };

    // Kept for modules written against the older framework: its Init always
    // succeeds and its Shutdown does nothing.
    class CLegacyInit {
    public:
        static CLegacyInit& GetInstance();
        bool Init() { return true; }
        void Shutdown() {}
    };

    // The root, built on the first call (at static construction).
    static CTav* GetInstance();
    // The system table, built on the first call with every framework
    // singleton it names.
    static CSystem* GetSystem();
    // The option switches.
    static COptions& GetOptions();
    // True from the end of the root's construction to the start of its
    // destruction.
    static bool Exists();
    // The folder of the running executable with a trailing '/' (empty when
    // it cannot be read; then it is read again on the next call).
    static std::string GetModuleDirectory();

    // The environment detection, the system table's Init and Start. True
    // when both succeeded. A failure leaves the modules initialised so far
    // as they are, for ShutdownTavFramework.
    bool InitTavFramework();
    // Stops every module in order; effective once after each start.
    void ShutdownTavFramework();

    uint32_t GetConfigurationStoreKind() const { return m_startState.m_configurationStoreKind; }
    // The start-up parameter `name` (looked up in lower case), or `defaultValue`.
    std::string GetStartupParameter(const std::string& name, const std::string& defaultValue) const;
    bool IsTestEnvironment() const { return m_startState.m_bTestEnvironment; }
    const CStartState& GetStartState() const { return m_startState; }

    // True when `table` holds an address from 10.101.1.0 up to (not
    // including) 10.101.10.255; a missing table is production.
    static bool DetectTestEnvironment(const Tav::Ng::Connections::CAddressTable* table);

    CTav(const CTav&) = delete;
    CTav& operator=(const CTav&) = delete;

private:
    CTav();
    ~CTav();

    CSystem* const m_pSystem;
    CLegacyInit* const m_pLegacyInit;
    bool m_bShutDown = false;
    CStartState m_startState;
};

// The system table: every framework service in one record, filled once.
class CTav::CSystem {
public:
    CSystem();
    ~CSystem();
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // The preinitialisation: log and trace, thread pool, file writer, both
    // timer threads, system references, duplicate-instance protection,
    // older DNS worker, database access, configuration, connection pools,
    // connections, status-message connection, status module, network
    // storage. False at the first failure, with its text as the start error.
    bool Init();
    // The start of the modules: management link (when on), connections,
    // resource controller, remote data connections, trace activities,
    // storage targets, item operations, version server (when on), Message
    // Queuing sender, lock-usage configuration. False at the first failure.
    bool Start();
    // Stops every module; the start error text is "Not Initialized" again.
    void Shutdown();

    // True from the end of the table's construction to the start of its
    // destruction.
    static bool Exists();

    // "No error" while initialised, else the start error text.
    std::string GetLastError() const;
    bool IsInitialized() const { return m_bInitialised.load(); }

    const CApplicationInfo& GetApplicationInfo() const { return m_applicationInfo; }
    // For the program's own start (and tests): the information to change.
    CApplicationInfo& ApplicationInfo() { return m_applicationInfo; }
    // Hands name, instance number and version to the log, trace and storage
    // (done at construction; again after a change of the information).
    void PublishApplicationInfo();
    bool GetVersion(uint32_t& major, uint32_t& minor, uint32_t& build) const;
    const std::string& GetVersionText() const { return m_applicationInfo.m_versionText; }
    const std::string& GetInstanceText() const { return m_applicationInfo.m_instanceText; }
    const std::string& GetComputerName() const { return m_applicationInfo.m_computerName; }
    int32_t GetInstanceNumber() const { return m_applicationInfo.m_instanceNumber; }

    uint32_t GetDistribution() const { return m_distribution; }
    uint32_t GetDistributionSize() const { return m_distributionSize; }
    uint32_t GetPriority() const { return m_priority; }

    Tav::Ng::Connections::CConnectionsModule* GetConnectionsModule() const { return m_pConnectionsModule; }
    Tav::Ng::LogTrace::CLogTraceFacade* GetLogTraceFacade() const { return m_pLogTraceFacade; }
    Tav::Ng::Storage::CFileWriter* GetFileWriter() const { return m_pFileWriter; }
    Tav::Ng::Storage::CStorage* GetStorage() const { return m_pStorage; }
    Tav::Ng::Synchronization::CSynchronization* GetSynchronization() const { return m_pSynchronization; }
    Tav::Ng::CThreadPool* GetThreadPool() const { return m_pThreadPool; }
    Tav::Ng::TimersV2::_Private::TimersImplementation* GetTimers() const { return m_pTimers; }
    Tav::Ng::Timers::CTimers* GetOldTimers() const { return m_pOldTimers; }
    CSystemReferences* GetSystemReferences() const { return m_pSystemReferences; }
    CDuplicateInstanceProtector* GetDuplicateInstanceProtector() const { return m_pDuplicateInstanceProtector; }
    Tav::Ng::LogTrace::CEmergencyTrace* GetEmergencyTrace() const { return m_pEmergencyTrace; }
    Tav::Ng::Startup::CModuleHooks* GetModuleHooks() const { return m_pModuleHooks; }

private:
    // Records a failure: the start error text, initialised cleared.
    void SetFailure(const std::string& text);
    // Distribution, priority and distribution size from the configuration.
    void ReadDistribution();

    Tav::Ng::Connections::CConnectionsModule* const m_pConnectionsModule;
    Tav::Ng::LogTrace::CLogTraceFacade* const m_pLogTraceFacade;
    Tav::Ng::Storage::CFileWriter* const m_pFileWriter;
    Tav::Ng::Storage::CStorage* const m_pStorage;
    Tav::Ng::Synchronization::CSynchronization* const m_pSynchronization;
    Tav::Ng::CThreadPool* const m_pThreadPool;
    Tav::Ng::TimersV2::_Private::TimersImplementation* const m_pTimers;
    Tav::Ng::Timers::CTimers* const m_pOldTimers;
    Tav::Ng::LogTrace::CEmergencyTrace* const m_pEmergencyTrace;
    CSystemReferences* const m_pSystemReferences;
    CDuplicateInstanceProtector* const m_pDuplicateInstanceProtector;
    // The modules above the core, and the core's own as the start-up calls them.
    Tav::Ng::Startup::CModuleHooks* const m_pModuleHooks;
    CApplicationInfo m_applicationInfo;
    std::atomic<bool> m_bInitialised{false};
    uint32_t m_distribution = 0;
    uint32_t m_distributionSize = 1;
    uint32_t m_priority = 0;
};

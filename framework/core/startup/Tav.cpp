/*
 * Brings the framework up and takes it down again. Building the root object builds the system
 * object, which reads the program's name, arguments, host and version. InitTavFramework then runs
 * two phases, CSystem::Init and CSystem::Start, with the legacy initialisation between them, and
 * ShutdownTavFramework stops the modules in a fixed order. The framework lock guards these phases
 * but is given up around steps that wait. A failed phase leaves its text in the application
 * information, from where the start state copies it and writes it to the emergency trace.
 */
#include "framework/core/startup/Tav.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ConnectionsModule.h"
#include "framework/core/startup/DuplicateInstanceProtector.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Splash.h"
#include "framework/core/startup/SystemReferences.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/ConfigurationAccess.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/Timers.h"
#include "framework/core/timers/TimersImplementation.h"

using Tav::Ng::Startup::AddSplashLine;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::ContinueSplashLine;
using Tav::Ng::Synchronization::CFrameworkLock;
using Tav::Ng::Synchronization::CSynchronization;
namespace Startup = Tav::Ng::Startup;

namespace {

// The test network: 10.101.1.0 up to 10.101.10.255 (not included).
constexpr uint32_t kTestRangeFirst = (10u << 24) | (101u << 16) | (1u << 8) | 0u;
constexpr uint32_t kTestRangeEnd = (10u << 24) | (101u << 16) | (10u << 8) | 255u;

// The computer name keeps at most this many characters.
constexpr size_t kMaxComputerName = 15;

// readlink adds no terminating zero, so the string is built from the returned length. Failure
// gives an empty string, which LoadFrom takes as "keep the present name".
std::string ReadExecutablePath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

std::vector<std::string> ReadArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // Each argument ends with a zero byte. The bytes of "app", zero, "-n:3", zero give two
    // arguments, since the last zero leaves start at the end of the data; two zeros in a row give
    // an empty argument, which is kept.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        // Covers a last argument without its closing zero.
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::string ReadHostName() {
    // The array starts zeroed and its last byte is never offered to gethostname, so a name that
    // was cut short still ends properly.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The decimal value at the start of `text` as the run-time library reads
// it: leading blanks and a sign allowed, the first non-digit ends it, no
// digit gives 0; values beyond 32 bits stop at the limit.
int32_t DecimalValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The magnitude stops at 2147483648, one above INT32_MAX, so that the lowest negative
        // value can still be reached. "99999999999" ends as 2147483647 and "-99999999999" as
        // -2147483648. Stopping inside the loop also keeps the 64-bit value from overflowing on
        // long digit strings.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        // Blanks and empty arguments get quotes so that they stay visible: app, a b and an empty
        // argument become app "a b" "".
        if (argument.empty() || argument.find_first_of(" \t") != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

// These flags live outside the objects they describe, so the Exists functions can answer before
// construction and after destruction without building the object by asking.
std::atomic<bool> g_rootExists{false};
std::atomic<bool> g_systemExists{false};

std::string LowerCase(const std::string& text) { return platform::text::FoldCase(text); }

}  // namespace

// ------------------------------------------------------------ CApplicationInfo

void CTav::CApplicationInfo::Load() {
    SetVersion(true, TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH);
    LoadFrom(ReadExecutablePath(), ReadArguments(), ReadHostName());
}

void CTav::CApplicationInfo::LoadFrom(const std::string& executablePath, const std::vector<std::string>& arguments,
                                      const std::string& computerName) {
    // The name has to be settled before the arguments are parsed, because ParseInstanceArguments
    // builds the splash header from it.
    if (!executablePath.empty()) {
        std::string name = executablePath;
        if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
        // Only the last extension goes, and a leading dot is not taken for one:
        // "/opt/app/server.v2.bin" gives "server.v2", while ".server" stays whole.
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
        if (!name.empty()) m_name = name;
        // Instance 0 is shown until an instance argument replaces the header.
        Startup::SetSplashHeader(m_name + "[0]");
    }
    m_commandLine = JoinCommandLine(arguments);
    ParseInstanceArguments(arguments);
    m_computerName = computerName.substr(0, kMaxComputerName);
}

void CTav::CApplicationInfo::SetVersion(bool present, uint16_t major, uint16_t minor, uint16_t build) {
    m_bVersionPresent = present;
    if (!present) {
        m_versionMajor = m_versionMinor = m_versionBuild = 0;
        m_versionText = "No versioninfo present";
        return;
    }
    m_versionMajor = major;
    m_versionMinor = minor;
    m_versionBuild = build;
    char text[64];
    // The minor number is padded to two digits and the build to three: 3, 4 and 12 give "3.04
    // build 012".
    std::snprintf(text, sizeof text, "%hu.%.2hu build %.3hu", major, minor, build);
    m_versionText = text;
}

void CTav::CApplicationInfo::ParseInstanceArguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // The length is tested first, so the characters at 1 and 2 exist when they are read. The
        // 'n' must be lower case.
        if (argument.size() < 3 || argument[1] != 'n' || argument[2] != ':') continue;
        if (argument[0] != '-' && argument[0] != '/' && argument[0] != '+') continue;
        // The text is kept as typed beside its number: "-n:07" gives the text "07" and the number
        // 7, and "-n:" gives an empty text and 0. With several such arguments the last one wins.
        m_instanceText = argument.substr(3);
        m_instanceNumber = DecimalValue(m_instanceText);
        Startup::SetSplashHeader(m_name + "[" + m_instanceText + "]");
    }
}

// ------------------------------------------------------------ CTav

CTav::CLegacyInit& CTav::CLegacyInit::GetInstance() {
    static CLegacyInit instance;
    return instance;
}

CTav* CTav::GetInstance() {
    static CTav instance;
    return &instance;
}

CTav::CSystem* CTav::GetSystem() {
    static CSystem system;
    return &system;
}

// GetSystem and CLegacyInit::GetInstance run inside this constructor, so both statics are complete
// before the root is. Statics are destroyed in reverse order of completion, so both outlive the
// root that points to them.
CTav::CTav() : m_pSystem(GetSystem()), m_pLegacyInit(&CLegacyInit::GetInstance()), m_startState(this) {
    g_rootExists = true;
}

CTav::~CTav() { g_rootExists = false; }

bool CTav::Exists() { return g_rootExists.load(); }

std::string CTav::GetModuleDirectory() {
    static std::mutex lock;
    static std::string directory;
    std::lock_guard<std::mutex> guard(lock);
    // Only a found directory is kept; after a failed read the next call tries again. The closing
    // slash stays, so "/opt/app/server" gives "/opt/app/" and a file name can be appended
    // directly.
    if (directory.empty()) {
        const std::string path = ReadExecutablePath();
        if (const size_t slash = path.rfind('/'); slash != std::string::npos) directory = path.substr(0, slash + 1);
    }
    return directory;
}

std::string CTav::GetStartupParameter(const std::string& name, const std::string& defaultValue) const {
    // Names are folded here and in SetStartupParameter alike, so both must keep using the same
    // folding for a stored parameter to be found.
    const auto it = m_startState.m_startupParameters.find(LowerCase(name));
    return it == m_startState.m_startupParameters.end() ? defaultValue : it->second;
}

void CTav::SetStartupParameter(const std::string& name, const std::string& value) {
    m_startState.m_startupParameters[LowerCase(name)] = value;
}

bool CTav::DetectTestEnvironment(const Tav::Ng::Connections::CAddressTable* table) {
    if (table == nullptr) return false;
    for (const Tav::Ng::Connections::CAddressRow& row : table->rows)
        if (row.address >= kTestRangeFirst && row.address < kTestRangeEnd) return true;
    return false;
}

bool CTav::InitTavFramework() {
    Startup::ShowSplash();
    // Clearing the flag arms ShutdownTavFramework again, also for a start that fails further down.
    m_bShutDown = false;
    AddSplashLine("Getting environment...");
    // The environment is settled before any module is initialised, so it is already known during
    // both phases.
    m_startState.m_bTestEnvironment = DetectTestEnvironment(m_pSystem->GetConnectionsModule()->GetLocalAddressTable());
    ContinueSplashLine(m_startState.m_bTestEnvironment ? "test" : "production");
    AddSplashLine("Running preinitialization...");
    // A failed phase closes the splash and stops nothing; modules that are already up stay up
    // until ShutdownTavFramework is called.
    if (!m_startState.Preinitialize()) {
        Startup::CloseSplash();
        return false;
    }
    {
        CFrameworkLock lock;
        Startup::EnableSplashButtons();
        AddSplashLine("Preinitialization finished");
    }
    if (!m_startState.Initialize()) {
        Startup::CloseSplash();
        return false;
    }
    // Taken for closing the splash and released on return; neither phase leaves the lock held.
    CFrameworkLock lock;
    Startup::CloseSplash();
    return true;
}

void CTav::ShutdownTavFramework() {
    if (m_bShutDown) return;
    // A second call returns at the test above. The empty lock scope that follows waits until
    // another thread holding the framework lock has let go of it.
    m_bShutDown = true;
    { CFrameworkLock lock; }
    // The legacy part goes last, although it was initialised between the system's two phases.
    m_pSystem->Shutdown();
    m_pLegacyInit->Shutdown();
}

// ------------------------------------------------------------ CStartState

bool CTav::CStartState::Preinitialize() {
    CSystem* system = m_pOwner->m_pSystem;
    m_bOk = system->Init();
    if (!m_bOk) {
        CFrameworkLock lock;
        // SetFailure has cleared the initialised flag by now, so this yields the failure text and
        // not "No error".
        m_errorText = system->GetLastError();
        // The text goes through "%s" because it can carry a module's own words, in which a percent
        // sign must not be read as a format.
        Tav::Ng::LogTrace::CEmergencyTrace::GetInstance().Write("%s", m_errorText.c_str());
    }
    return m_bOk;
}

bool CTav::CStartState::Initialize() {
    CSystem* system = m_pOwner->m_pSystem;
    AddSplashLine("Initializing legacy");
    // Runs after CSystem::Init and before CSystem::Start, without the framework lock held here.
    m_pOwner->m_pLegacyInit->Init();
    m_bOk = system->Start();
    if (!m_bOk) {
        CFrameworkLock lock;
        m_errorText = system->GetLastError();
        Tav::Ng::LogTrace::CEmergencyTrace::GetInstance().Write("%s", m_errorText.c_str());
    }
    return m_bOk;
}

// ------------------------------------------------------------ CSystem

CTav::CSystem::CSystem()
    : m_pConnectionsModule(&Tav::Ng::Connections::CConnectionsModule::GetInstance()),
      m_pLogTraceFacade(&Tav::Ng::LogTrace::CLogTraceFacade::GetInstance()),
      m_pFileWriter(&Tav::Ng::Storage::CFileWriter::GetInstance()),
      m_pStorage(&Tav::Ng::Storage::CStorage::GetInstance()),
      m_pSynchronization(&CSynchronization::GetInstance()),
      m_pThreadPool(&Tav::Ng::CThreadPool::GetInstance()),
      m_pTimers(&Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance()),
      m_pOldTimers(&Tav::Ng::Timers::CTimers::GetInstance()),
      m_pEmergencyTrace(&Tav::Ng::LogTrace::CEmergencyTrace::GetInstance()),
      m_pSystemReferences(&CSystemReferences::GetInstance()),
      m_pDuplicateInstanceProtector(&CDuplicateInstanceProtector::GetInstance()),
      m_pModuleHooks(&CModuleHooks::GetInstance()) {
    // The identity is loaded and then published during construction, so it is in place before
    // CSystem::Init brings up the first module.
    m_applicationInfo.Load();
    PublishApplicationInfo();
    g_systemExists = true;
}

CTav::CSystem::~CSystem() { g_systemExists = false; }

bool CTav::CSystem::Exists() { return g_systemExists.load(); }

void CTav::CSystem::PublishApplicationInfo() {
    Tav::Ng::Storage::SetApplicationIdentity(
        {m_applicationInfo.m_name, m_applicationInfo.m_instanceNumber, m_applicationInfo.m_versionText});
}

void CTav::CSystem::SetFailure(const std::string& text) {
    // The `fail` helpers call this with the lock already held, which works because the framework
    // mutex is recursive. Text and flag change under one lock, so GetLastError never sees one
    // without the other.
    CFrameworkLock lock;
    m_applicationInfo.m_startErrorText = text;
    m_bInitialised = false;
}

std::string CTav::CSystem::GetLastError() const {
    CFrameworkLock lock;
    return m_bInitialised ? std::string("No error") : m_applicationInfo.m_startErrorText;
}

// The numbers are written even without version information; they are then 0 and the result is
// false.
bool CTav::CSystem::GetVersion(uint32_t& major, uint32_t& minor, uint32_t& build) const {
    major = m_applicationInfo.m_versionMajor;
    minor = m_applicationInfo.m_versionMinor;
    build = m_applicationInfo.m_versionBuild;
    return m_applicationInfo.m_bVersionPresent;
}

// The framework lock is released on each way out, by `fail` or at the end.
NO_THREAD_SAFETY_ANALYSIS bool CTav::CSystem::Init() {
    using namespace Tav::Ng::Startup;
    CModuleHooks& hooks = *m_pModuleHooks;
    platform::RecursiveMutex* mutex = CSynchronization::GetFrameworkMutex();
    // Must be called with the mutex locked exactly once by this function, since it unlocks it. It
    // returns false so that a failing step can be written as one return statement.
    auto fail = [&](const std::string& text) NO_THREAD_SAFETY_ANALYSIS {
        SetFailure(text);
        mutex->Unlock();
        return false;
    };

    mutex->Lock();
    // The results of these first six steps are not looked at; the duplicate-instance check is the
    // first that can end the start.
    hooks.Module(eLogTrace).Init();
    hooks.Module(eThreadPool).Init();
    hooks.Module(eFileWriter).Init();
    hooks.Module(eTimers).Init();
    hooks.Module(eOldTimers).Init();
    hooks.Module(eSystemReferences).Init();
    if (!hooks.Module(eDuplicateInstanceProtector).Init()) {
        const std::string why = hooks.Module(eDuplicateInstanceProtector).GetErrorText();
        return fail("DuplicateInstanceProtector failed to initialize" + (why.empty() ? std::string() : ": " + why));
    }
    // Set early, so GetLastError answers "No error" during the wait below; a later failure clears
    // it again.
    m_bInitialised = true;
    AddSplashLine("Duplicate instance protector initialized");

    // Another instance may hold the name until it ends: wait without the lock.
    mutex->Unlock();
    // Unlock gives up one level of a recursive mutex. A caller that already held the framework
    // lock would therefore keep it through this wait and block every other thread that needs it.
    const bool mayStart = hooks.Module(eDuplicateInstanceProtector).Start();
    mutex->Lock();
    // The lock is taken back before the result is tested, because `fail` unlocks it.
    if (!mayStart) return fail("Stopped while waiting for another instance with this number");

    hooks.Module(eOldDns).Init();  // a worker that does not start is no failure of the start
    hooks.Module(eDatabase).Init();
    IModule& configuration = hooks.Module(eConfiguration);
    // Configuration comes up ahead of the connection pools, which follow their settings from it.
    // Its own error text is put between the braces of the message.
    if (!configuration.Init()) return fail("ng.configuration.init failed! {" + configuration.GetErrorText() + "}");
    hooks.Module(eConnectionPools).Init();
    if (!m_pConnectionsModule->Init()) return fail("ng.connection.init failed!");
    if (!hooks.Module(eStatusConnection).Init()) return fail("ng.fcr.init failed!");
    if (!hooks.Module(eStatusModule).Init()) return fail("ng.status.init failed!");
    if (!hooks.Module(eNetworkStorage).Init()) return fail("ng.networkstorage.init failed!");
    m_bInitialised = true;
    mutex->Unlock();
    return true;
}

void CTav::CSystem::ReadDistribution() {
    Tav::Ng::Storage::CConfigurationAccess& configuration = Tav::Ng::Storage::CConfigurationAccess::GetInstance();
    Tav::Ng::Storage::CConfigValue value;
    // Each value stands alone: a missing one leaves its member as it was. Start has just set the
    // distribution to 0 and the size to 1, so those are the fallbacks; the priority is not reset
    // there.
    if (configuration.GetValue("Distribution", "Distribution", value))
        m_distribution = static_cast<uint32_t>(value.GetInteger());
    if (configuration.GetValue("Distribution", "Priority", value))
        m_priority = static_cast<uint32_t>(value.GetInteger());
    // For a program named "server" the key is \applications\server\system\Distribution.
    const std::string key = "\\applications\\" + m_applicationInfo.m_name + "\\system\\Distribution";
    if (configuration.GetValue(key, "DistributionSize", value))
        m_distributionSize = static_cast<uint32_t>(value.GetInteger());
}

// The framework lock is released on each way out, by `fail` or at the end.
NO_THREAD_SAFETY_ANALYSIS bool CTav::CSystem::Start() {
    using namespace Tav::Ng::Startup;
    CModuleHooks& hooks = *m_pModuleHooks;
    const COptions& options = GetOptions();
    platform::RecursiveMutex* mutex = CSynchronization::GetFrameworkMutex();
    auto fail = [&](const std::string& text) NO_THREAD_SAFETY_ANALYSIS {
        SetFailure(text);
        mutex->Unlock();
        return false;
    };

    // Set before the branch, so a start without the management service link runs with these
    // values.
    m_distribution = 0;
    m_distributionSize = 1;
    if (options.m_bManagementServiceLink) {
        AddSplashLine("Connect to ZurozereveRezurodAv");
        // The link is started without the framework lock. The lock is taken before the result is
        // tested because `fail` releases it.
        const bool started = hooks.Module(eConfiguration).Start();
        mutex->Lock();
        if (!started) return fail("ng.configuration.Start failed!");
        ReadDistribution();
        mutex->Unlock();
    } else {
        AddSplashLine("Not connecting to ZurozereveRezurodAv");
    }

    // Held from here to the end of the start, except while waiting for the version server.
    mutex->Lock();
    AddSplashLine("Start connections");
    if (!m_pConnectionsModule->Start()) return fail("ng.connection.Start failed!");
    AddSplashLine("Init resource controller");
    if (!hooks.Module(eResourceController).Init()) return fail("ng.resourcecontroller.init failed!");
    AddSplashLine("Init rdc");
    if (!hooks.Module(eRdc).Init()) return fail("ng.Rdc.init failed!");
    AddSplashLine("Start logtrace...");
    // The results of the log trace, storage and item operations steps are not looked at, so none
    // of them can end the start.
    hooks.Module(eLogTrace).Start();
    ContinueSplashLine("done");
    AddSplashLine("Init storage...");
    hooks.Module(eStorage).Start();
    ContinueSplashLine("done");
    AddSplashLine("Init itemoperations...");
    hooks.Module(eItemOperations).Init();
    ContinueSplashLine("done");
    AddSplashLine("Init portalv2...");
    ContinueSplashLine("done");

    if (!options.m_bVersionServerOff && options.m_bVersionServerRequest) {
        IVersionServer& versionServer = hooks.VersionServer();
        AddSplashLine("Init versionserver...");
        versionServer.Start();
        ContinueSplashLine("done");
        if (options.m_bWaitForVersionServer) {
            AddSplashLine("Waiting on versionserver response...");
            // The answer may take long, so other threads get the framework lock meanwhile.
            mutex->Unlock();
            // 0 is not an accepted answer: if the wait leaves it unchanged, the default case below
            // refuses the start.
            uint32_t result = 0;
            versionServer.WaitForResult(result);
            std::string refusal;
            // An empty refusal means go on. 3, 4 and 5 leave it empty, 1 and 2 set a fixed text,
            // and another number such as 6 gives "Unexpected result 6 from versionserver".
            switch (result) {
                case 1:
                    refusal = "FRAMEWORK can not start because \"VersionNotConfigured\"";
                    AddSplashLine(refusal);
                    break;
                case 2:
                    refusal = "FRAMEWORK can not start because \"VersionLessThanRequiredVersion\"";
                    AddSplashLine(refusal);
                    break;
                case 3:
                case 4:
                case 5:
                    AddSplashLine("Application Version is OK");
                    break;
                default: {
                    char text[96];
                    std::snprintf(text, sizeof text, "FRAMEWORK can not start: Unexpected result %u from versionserver",
                                  result);
                    refusal = text;
                    ContinueSplashLine(refusal);
                    break;
                }
            }
            mutex->Lock();
            // A refused version ends the start as a failure, not as a success
            // with the later steps left out.
            if (!refusal.empty()) return fail(refusal);
        }
    }

    AddSplashLine("Init Microsoft MQ...");
    hooks.MQSender().Init();
    ContinueSplashLine("done");
    AddSplashLine("Start Mail...");
    ContinueSplashLine("done");
    AddSplashLine("Start synchronization config");
    // Runs under the framework lock, as the listener's subscription requires, and after the
    // configuration has been initialised and, where the link is wanted, started.
    hooks.Module(eSynchronizationConfig).Start();
    AddSplashLine("Init done.");
    m_bInitialised = true;
    mutex->Unlock();
    return true;
}

void CTav::CSystem::Shutdown() {
    using namespace Tav::Ng::Startup;
    CModuleHooks& hooks = *m_pModuleHooks;
    const COptions& options = GetOptions();
    platform::RecursiveMutex* mutex = CSynchronization::GetFrameworkMutex();

    {
        // The portals are told to end before anything they might still use is stopped.
        CFrameworkLock lock;
        hooks.PortalLayer().BeginShutdown();
    }
    // Sessions get a bounded time to end: a peer that never answers must not
    // hold the shut-down forever.
    constexpr int kSessionPolls = 30;
    // The totals are read at polls 0 to 30 with a pause of 1000 ms between them, so open sessions
    // delay the shut-down by about 30 seconds at most. With no sessions open the first look ends
    // the loop without a pause.
    for (int poll = 0;; ++poll) {
        uint32_t totals[6] = {};
        {
            CFrameworkLock lock;
            hooks.PortalLayer().GetTotals(totals);
        }
        if (totals[0] == 0 && totals[1] == 0) break;
        if (poll == kSessionPolls) {
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                "CTav::CSystem::Shutdown - %u server-side and %u client-side portal sessions still open, going on",
                totals[0], totals[1]);
            break;
        }
        // Sleeps outside the lock scope, so that sessions needing the framework lock can end
        // meanwhile.
        hooks.Sleep(1000);
    }
    {
        CFrameworkLock lock;
        // The listener unsubscribes while the configuration is still running; that module is
        // stopped further down.
        hooks.Module(eSynchronizationConfig).Stop();
        if (!options.m_bVersionServerOff) hooks.VersionServer().Stop();
    }
    // This stop waits for work to end, so it is called between the lock scopes.
    hooks.Module(eMail).Stop();
    {
        CFrameworkLock lock;
        hooks.MQSender().BeginShutdown();
    }
    // The sender goes down in three steps because the wait must not hold the framework lock: a
    // store thread needing it could then never finish. The steps before and after need the lock,
    // hence the separate scopes.
    hooks.MQSender().WaitForShutdown();
    {
        CFrameworkLock lock;
        hooks.MQSender().EndShutdown();
        hooks.PortalLayer().DestroyAll();
        hooks.Module(eOldDns).Stop();
        hooks.Module(eConnectionPools).Stop();
        hooks.Module(eDatabase).Stop();
        // Stopped after the pools and the database in this scope, so the pools, which follow its
        // settings, are gone first.
        hooks.Module(eConfiguration).Stop();
    }
    // Called without the framework lock, unlike the stops around it.
    hooks.Module(eStatusConnection).Stop();
    {
        CFrameworkLock lock;
        hooks.Module(eResourceController).Stop();
        hooks.Module(eConfiguredConnections).Stop();
        m_pConnectionsModule->Stop();
        hooks.Module(eItemOperations).Stop();
        hooks.Module(eRdc).Stop();
        // Both timer stops are only requests, which is why they can be made with the lock held.
        hooks.Module(eTimers).Stop();
        hooks.Module(eOldTimers).Stop();
    }
    // The pool takes the lock itself and gives it up around every join.
    hooks.Module(eThreadPool).Stop();
    // References go after the pool has joined its workers. A job still running there may release
    // an object and give its id back; with the table emptied first, that release would be reported
    // as an unknown id.
    hooks.Module(eSystemReferences).Stop();
    { CFrameworkLock lock; }
    // The log facade stops before the file writer, whose stop waits until the writer threads are
    // gone.
    hooks.Module(eLogTrace).Stop();
    hooks.Module(eFileWriter).Stop();
    hooks.Module(eStorage).Stop();

    mutex->Lock();
    // From here GetLastError answers "Not Initialized" until a new start sets the flag or stores a
    // failure text of its own.
    m_applicationInfo.m_startErrorText = "Not Initialized";
    m_bInitialised = false;
    mutex->Unlock();
}

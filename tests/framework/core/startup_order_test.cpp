// The start-up and the shut-down, step by step, through recording fakes in
// every module slot: the order of the steps, the framework lock held or let
// go around each, and the splash texts between them.
#include <algorithm>

#include "startup_fixture.h"

namespace startup_test {
namespace {

using Strings = std::vector<std::string>;

// The preinitialisation.
const Strings kInit = {
    "LogTrace.Init@1",
    "ThreadPool.Init@1",
    "FileWriter.Init@1",
    "Timers.Init@1",
    "OldTimers.Init@1",
    "SystemReferences.Init@1",
    "DuplicateInstanceProtector.Init@1",
    "DuplicateInstanceProtector.Start@0",  // the wait for other instances, without the lock
    "OldDns.Init@1",
    "Database.Init@1",
    "Configuration.Init@1",
    "ConnectionPools.Init@1",
    "Tcp.Init@1",
    "Udp.Init@1",
    "Tls.Init@1",
    "StatusConnection.Init@1",
    "StatusModule.Init@1",
    "NetworkStorage.Init@1",
};

// The start with the client's options (no management link, no version server).
const Strings kStartClient = {
    "ConfiguredConnections.Start@1",
    "ResourceController.Init@1",
    "Rdc.Init@1",
    "LogTrace.Start@1",
    "Storage.Start@1",
    "ItemOperations.Init@1",
    "MQSender.Init@1",
    "SynchronizationConfig.Start@1",
};

// The shut-down with the version server off.
const Strings kShutdown = {
    "Portal.BeginShutdown@1",
    "Portal.GetTotals@1",
    "SynchronizationConfig.Stop@1",
    "Mail.Stop@0",
    "MQSender.BeginShutdown@1",
    "MQSender.WaitForShutdown@0",
    "MQSender.EndShutdown@1",
    "Portal.DestroyAll@1",
    "OldDns.Stop@1",
    "ConnectionPools.Stop@1",
    "Database.Stop@1",
    "Configuration.Stop@1",
    "StatusConnection.Stop@0",
    "ResourceController.Stop@1",
    "ConfiguredConnections.Stop@1",  // the configured connections,
    "ConfiguredConnections.Stop@1",  // then the connections module, which stops them first
    "Tcp.Stop@1",
    "Udp.Stop@1",
    "ItemOperations.Stop@1",
    "Rdc.Stop@1",
    "Timers.Stop@1",
    "OldTimers.Stop@1",
    "ThreadPool.Stop@0",
    "SystemReferences.Stop@0",
    "LogTrace.Stop@0",
    "FileWriter.Stop@0",
    "Storage.Stop@0",
};

Strings Join(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(RecordedStartupTest, ClientStartRunsEveryStepInOrderWithoutSplash) {
    CTav* tav = CTav::GetInstance();
    ASSERT_TRUE(tav->InitTavFramework());
    // No splash text at all, no management link, no version server.
    EXPECT_EQ(m_journal.Take(), Join({kInit, kStartClient}));
    EXPECT_TRUE(CTav::GetSystem()->IsInitialized());
    EXPECT_EQ(CTav::GetSystem()->GetLastError(), "No error");
    EXPECT_EQ(LockDepth(), 0u);
    EXPECT_TRUE(LockIsFree());

    tav->ShutdownTavFramework();
    EXPECT_EQ(m_journal.Take(), kShutdown);
    EXPECT_FALSE(CTav::GetSystem()->IsInitialized());
    EXPECT_EQ(CTav::GetSystem()->GetLastError(), "Not Initialized");
    EXPECT_TRUE(LockIsFree());
}

TEST_F(RecordedStartupTest, DefaultOptionsAddManagementLinkVersionServerAndSplashTexts) {
    CTav::COptions& options = CTav::GetOptions();
    options = CTav::COptions();  // every default: splash on, link on, version server on
    options.m_bWaitForVersionServer = true;
    m_versionServer.m_result = 4;
    m_environment.m_addresses.SetAddresses({Ip(10, 101, 3, 7)});
    Tav::Ng::Connections::CConnectionsModule::GetInstance().SetAddressTableSource(&m_environment.m_addresses);

    CTav* tav = CTav::GetInstance();
    ASSERT_TRUE(tav->InitTavFramework());
    const Strings expected = Join({
        {"Splash.Show", "Splash.Line:Getting environment...", "Splash.Continue:test",
         "Splash.Line:Running preinitialization..."},
        Strings(kInit.begin(), kInit.begin() + 7),
        {"Splash.Line:Duplicate instance protector initialized"},
        Strings(kInit.begin() + 7, kInit.end()),
        {"Splash.Buttons",
         "Splash.Line:Preinitialization finished",
         "Splash.Line:Initializing legacy",
         "Splash.Line:Connect to ZurozereveRezurodAv",
         "Configuration.Start@0",
         "Splash.Line:Start connections",
         "ConfiguredConnections.Start@1",
         "Splash.Line:Init resource controller",
         "ResourceController.Init@1",
         "Splash.Line:Init rdc",
         "Rdc.Init@1",
         "Splash.Line:Start logtrace...",
         "LogTrace.Start@1",
         "Splash.Continue:done",
         "Splash.Line:Init storage...",
         "Storage.Start@1",
         "Splash.Continue:done",
         "Splash.Line:Init itemoperations...",
         "ItemOperations.Init@1",
         "Splash.Continue:done",
         "Splash.Line:Init portalv2...",
         "Splash.Continue:done",
         "Splash.Line:Init versionserver...",
         "VersionServer.Start@1",
         "Splash.Continue:done",
         "Splash.Line:Waiting on versionserver response...",
         "VersionServer.WaitForResult@0",
         "Splash.Line:Application Version is OK",
         "Splash.Line:Init Microsoft MQ...",
         "MQSender.Init@1",
         "Splash.Continue:done",
         "Splash.Line:Start Mail...",
         "Splash.Continue:done",
         "Splash.Line:Start synchronization config",
         "SynchronizationConfig.Start@1",
         "Splash.Line:Init done.",
         "Splash.Close"},
    });
    EXPECT_EQ(m_journal.Take(), expected);
    EXPECT_TRUE(tav->IsTestEnvironment());

    // With the version server on, the shut-down stops it after the lock-usage
    // configuration; the shut-down shows no splash texts.
    tav->ShutdownTavFramework();
    Strings shutdown = kShutdown;
    shutdown.insert(shutdown.begin() + 3, "VersionServer.Stop@1");
    EXPECT_EQ(m_journal.Take(), shutdown);
}

TEST_F(RecordedStartupTest, ShutdownWaitsForThePortalsWithoutTheLock) {
    ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
    m_journal.Take();
    m_portals.m_busyPolls = 2;
    CTav::GetInstance()->ShutdownTavFramework();
    const Strings journal = m_journal.Take();
    const Strings expected = {"Portal.BeginShutdown@1",      "Portal.GetTotals@1", "Sleep 1000@0",
                              "Portal.GetTotals@1",          "Sleep 1000@0",       "Portal.GetTotals@1",
                              "SynchronizationConfig.Stop@1"};
    ASSERT_GE(journal.size(), expected.size());
    EXPECT_EQ(Strings(journal.begin(), journal.begin() + expected.size()), expected);
}

TEST_F(RecordedStartupTest, ShutdownGivesUpWaitingForSessionsThatNeverEnd) {
    ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
    m_journal.Take();
    m_portals.m_busyPolls = 1000;  // the sessions never end
    CTav::GetInstance()->ShutdownTavFramework();
    const Strings journal = m_journal.Take();
    // 31 polls with 30 pauses between them, then the shut-down goes on and
    // still deletes the portals.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Portal.GetTotals@1"), 31);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Sleep 1000@0"), 30);
    const auto next = std::find(journal.begin(), journal.end(), "SynchronizationConfig.Stop@1");
    ASSERT_NE(next, journal.end());
    EXPECT_EQ(*(next - 1), "Portal.GetTotals@1");
    EXPECT_NE(std::find(next, journal.end(), "Portal.DestroyAll@1"), journal.end());
}

TEST_F(RecordedStartupTest, ShutdownRunsOnceAndAgainAfterANewStart) {
    CTav* tav = CTav::GetInstance();
    ASSERT_TRUE(tav->InitTavFramework());
    tav->ShutdownTavFramework();
    m_journal.Take();
    tav->ShutdownTavFramework();
    EXPECT_TRUE(m_journal.Take().empty());

    ASSERT_TRUE(tav->InitTavFramework());
    EXPECT_EQ(m_journal.Take(), Join({kInit, kStartClient}));
    tav->ShutdownTavFramework();
    EXPECT_EQ(m_journal.Take(), kShutdown);
}

// A step that fails ends the start with its text, runs no later step and
// leaves the framework lock free.
class StartFailureTest : public RecordedStartupTest {
public:
    CRecordingModule& Slot(EModule slot) { return Module(slot); }
    CRecordingVersionServer& VersionServer() { return m_versionServer; }
};

struct Failure {
    const char* what;
    EModule slot;
    bool inStart;  // the module's Start fails, else its Init
    bool managementLink;
    const char* errorText;  // the module's own text
    const char* expected;
    const char* lastStep;
};

const Failure kFailures[] = {
    {"protector", Tav::Ng::Startup::eDuplicateInstanceProtector, false, false, "",
     "DuplicateInstanceProtector failed to initialize", "DuplicateInstanceProtector.Init@1"},
    {"configuration", Tav::Ng::Startup::eConfiguration, false, false, "registry unreadable",
     "ng.configuration.init failed! {registry unreadable}", "Configuration.Init@1"},
    {"tcp", Tav::Ng::Startup::eTcp, false, false, "", "ng.connection.init failed!", "Tls.Init@1"},
    {"udp", Tav::Ng::Startup::eUdp, false, false, "", "ng.connection.init failed!", "Tls.Init@1"},
    {"tls", Tav::Ng::Startup::eTls, false, false, "", "ng.connection.init failed!", "Tls.Init@1"},
    {"status connection", Tav::Ng::Startup::eStatusConnection, false, false, "", "ng.fcr.init failed!",
     "StatusConnection.Init@1"},
    {"status module", Tav::Ng::Startup::eStatusModule, false, false, "", "ng.status.init failed!",
     "StatusModule.Init@1"},
    {"network storage", Tav::Ng::Startup::eNetworkStorage, false, false, "", "ng.networkstorage.init failed!",
     "NetworkStorage.Init@1"},
    {"configuration start", Tav::Ng::Startup::eConfiguration, true, true, "", "ng.configuration.Start failed!",
     "Configuration.Start@0"},
    {"configured connections", Tav::Ng::Startup::eConfiguredConnections, true, false, "", "ng.connection.Start failed!",
     "ConfiguredConnections.Start@1"},
    {"resource controller", Tav::Ng::Startup::eResourceController, false, false, "",
     "ng.resourcecontroller.init failed!", "ResourceController.Init@1"},
    {"rdc", Tav::Ng::Startup::eRdc, false, false, "", "ng.Rdc.init failed!", "Rdc.Init@1"},
};

TEST_F(StartFailureTest, AFailingModuleGivesItsTextAndLeavesTheLockFree) {
    const std::string emergencyPath = Tav::Ng::LogTrace::CEmergencyTrace::GetInstance().GetFilePath();
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.what);
        CRecordingModule& module = Slot(f.slot);
        (f.inStart ? module.m_failStart : module.m_failInit) = true;
        module.m_errorText = f.errorText;
        CTav::GetOptions().m_bManagementServiceLink = f.managementLink;

        CTav* tav = CTav::GetInstance();
        EXPECT_FALSE(tav->InitTavFramework());
        const Strings journal = m_journal.Take();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back(), f.lastStep);
        EXPECT_EQ(CTav::GetSystem()->GetLastError(), f.expected);
        EXPECT_EQ(tav->GetStartState().m_errorText, f.expected);
        EXPECT_FALSE(tav->GetStartState().m_bOk);
        EXPECT_FALSE(CTav::GetSystem()->IsInitialized());
        EXPECT_EQ(LockDepth(), 0u);
        EXPECT_TRUE(LockIsFree());
        EXPECT_NE(logtrace_test::ReadFile(emergencyPath).find(f.expected), std::string::npos);

        // The application's exit still shuts everything down.
        tav->ShutdownTavFramework();
        EXPECT_EQ(m_journal.Take(), kShutdown);
        EXPECT_EQ(CTav::GetSystem()->GetLastError(), "Not Initialized");
        module.m_failInit = module.m_failStart = false;
        module.m_errorText.clear();
    }
}

TEST_F(StartFailureTest, EveryConnectionComponentIsTriedWhenOneFails) {
    Slot(Tav::Ng::Startup::eTcp).m_failInit = true;
    EXPECT_FALSE(CTav::GetInstance()->InitTavFramework());
    const Strings journal = m_journal.Take();
    const Strings tail = {"ConnectionPools.Init@1", "Tcp.Init@1", "Udp.Init@1", "Tls.Init@1"};
    ASSERT_GE(journal.size(), tail.size());
    EXPECT_EQ(Strings(journal.end() - tail.size(), journal.end()), tail);
}

TEST_F(StartFailureTest, ARefusedVersionEndsTheStartAsAFailure) {
    struct Case {
        uint32_t result;
        const char* text;
        const char* splash;
    };
    const Case cases[] = {
        {1, "FRAMEWORK can not start because \"VersionNotConfigured\"",
         "Splash.Line:FRAMEWORK can not start because \"VersionNotConfigured\""},
        {2, "FRAMEWORK can not start because \"VersionLessThanRequiredVersion\"",
         "Splash.Line:FRAMEWORK can not start because \"VersionLessThanRequiredVersion\""},
        {0, "FRAMEWORK can not start: Unexpected result 0 from versionserver",
         "Splash.Continue:FRAMEWORK can not start: Unexpected result 0 from versionserver"},
        {6, "FRAMEWORK can not start: Unexpected result 6 from versionserver",
         "Splash.Continue:FRAMEWORK can not start: Unexpected result 6 from versionserver"},
    };
    CTav::COptions& options = CTav::GetOptions();
    options.m_bFrameworkSplash = true;
    options.m_bVersionServerOff = false;
    options.m_bWaitForVersionServer = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        VersionServer().m_result = c.result;
        CTav* tav = CTav::GetInstance();
        EXPECT_FALSE(tav->InitTavFramework());
        const Strings journal = m_journal.Take();
        // The refusal is the last word: no later step, the splash closed.
        ASSERT_GE(journal.size(), 3u);
        EXPECT_EQ(journal[journal.size() - 3], "VersionServer.WaitForResult@0");
        EXPECT_EQ(journal[journal.size() - 2], c.splash);
        EXPECT_EQ(journal.back(), "Splash.Close");
        EXPECT_FALSE(CTav::GetSystem()->IsInitialized());
        EXPECT_EQ(CTav::GetSystem()->GetLastError(), c.text);
        EXPECT_EQ(tav->GetStartState().m_errorText, c.text);
        EXPECT_TRUE(LockIsFree());
        tav->ShutdownTavFramework();
        m_journal.Take();
    }
    // Accepted results start the framework.
    for (const uint32_t accepted : {3u, 4u, 5u}) {
        VersionServer().m_result = accepted;
        EXPECT_TRUE(CTav::GetInstance()->InitTavFramework()) << accepted;
        CTav::GetInstance()->ShutdownTavFramework();
    }
}

TEST_F(RecordedStartupTest, ModulesOutsideTheSlotsAreRefusedAndNamed) {
    EXPECT_EQ(Tav::Ng::Startup::GetModuleName(Tav::Ng::Startup::eConfiguration), "Configuration");
    EXPECT_EQ(Tav::Ng::Startup::GetModuleName(Tav::Ng::Startup::eModuleCount), "Unknown (24)");
    CModuleHooks& hooks = CModuleHooks::GetInstance();
    EXPECT_EQ(hooks.SetModule(Tav::Ng::Startup::eModuleCount, &Module(Tav::Ng::Startup::eTcp)), nullptr);
    // Putting a slot back gives the module that was there.
    EXPECT_EQ(hooks.SetModule(Tav::Ng::Startup::eTcp, nullptr), &Module(Tav::Ng::Startup::eTcp));
    EXPECT_EQ(hooks.SetModule(Tav::Ng::Startup::eTcp, &Module(Tav::Ng::Startup::eTcp)), nullptr);
}

}  // namespace
}  // namespace startup_test

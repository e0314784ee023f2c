// The application information, the environment detection and the
// computer's address table.
#include "framework/core/startup/ConnectionsModule.h"
#include "startup_fixture.h"

namespace startup_test {
namespace {

using Tav::Ng::Connections::CAddressTable;
using Tav::Ng::Connections::CConnectionsModule;

TEST(ApplicationInfoTest, InstanceArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {{"talmo"}, 0, "0"},
        {{"talmo", "-n:3", "+n:7"}, 7, "7"},  // the last one wins
        {{"talmo", "/n:5"}, 5, "5"},
        {{"talmo", "-N:5"}, 0, "0"},  // case counts
        {{"talmo", "-n:3", "-N:9"}, 3, "3"},
        {{"talmo", "-n:x"}, 0, "x"},
        {{"talmo", "-n:12abc"}, 12, "12abc"},
        {{"talmo", "-n:"}, 0, ""},
        {{"talmo", "-n:-4"}, -4, "-4"},
        {{"talmo", "-n:99999999999"}, INT32_MAX, "99999999999"},
        {{"talmo", "-n:-99999999999"}, INT32_MIN, "-99999999999"},
        {{"talmo", "n:4", "--n:5", "-n5", "*n:6"}, 0, "0"},
        {{"talmo", "-n:../../x"}, 0, "../../x"},
    };
    for (const Case& c : cases) {
        CTav::CApplicationInfo info;
        info.LoadFrom("/opt/talmo/bin/talmo", c.arguments, "host");
        EXPECT_EQ(info.m_instanceNumber, c.number) << c.arguments.back();
        EXPECT_EQ(info.m_instanceText, c.text) << c.arguments.back();
    }
}

TEST(ApplicationInfoTest, NameCommandLineAndComputerName) {
    CTav::CApplicationInfo info;
    info.LoadFrom("/opt/talmo/bin/talmo.bin", {"/opt/talmo/bin/talmo.bin", "-n:2", "a b"}, "a-very-long-host-name");
    EXPECT_EQ(info.m_name, "talmo");
    EXPECT_EQ(info.m_commandLine, "/opt/talmo/bin/talmo.bin -n:2 \"a b\"");
    EXPECT_EQ(info.m_computerName, "a-very-long-hos");  // 15 characters
    EXPECT_EQ(info.m_startErrorText, "Not Initialized");

    CTav::CApplicationInfo unknown;
    unknown.LoadFrom("", {}, "");
    EXPECT_EQ(unknown.m_name, "Unknown");
    EXPECT_EQ(unknown.m_instanceText, "0");
}

TEST(ApplicationInfoTest, VersionText) {
    CTav::CApplicationInfo info;
    info.SetVersion(true, 3, 2, 5);
    EXPECT_EQ(info.m_versionText, "3.02 build 005");
    EXPECT_TRUE(info.m_bVersionPresent);
    info.SetVersion(true, 12, 345, 6789);
    EXPECT_EQ(info.m_versionText, "12.345 build 6789");
    info.SetVersion(false, 1, 2, 3);
    EXPECT_EQ(info.m_versionText, "No versioninfo present");
    EXPECT_EQ(info.m_versionMajor + info.m_versionMinor + info.m_versionBuild, 0u);
}

TEST(ApplicationInfoTest, SystemTableReportsTheRunningProgram) {
    CTav::CSystem* system = CTav::GetSystem();
    const CTav::CApplicationInfo& info = system->GetApplicationInfo();
    EXPECT_EQ(info.m_name, "talmo_framework_core_tests");
    uint32_t major = 99, minor = 99, build = 99;
    EXPECT_TRUE(system->GetVersion(major, minor, build));
    char text[64];
    std::snprintf(text, sizeof text, "%u.%.2u build %.3u", major, minor, build);
    EXPECT_EQ(system->GetVersionText(), text);
    EXPECT_EQ(system->GetInstanceNumber(), 0);
    EXPECT_EQ(system->GetInstanceText(), "0");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(system->GetComputerName(), std::string(host).substr(0, 15));
    EXPECT_EQ(CTav::GetModuleDirectory(), fs::path(TALMO_BINARY_DIR).string() + "/");

    // Without version information.
    CTav::CApplicationInfo saved = info;
    system->ApplicationInfo().SetVersion(false, 0, 0, 0);
    EXPECT_FALSE(system->GetVersion(major, minor, build));
    EXPECT_EQ(major + minor + build, 0u);
    EXPECT_EQ(system->GetVersionText(), "No versioninfo present");
    system->ApplicationInfo() = saved;
}

TEST(ApplicationInfoTest, SplashCaptionFollowsNameAndInstance) {
    CStartupEnvironment environment;
    CJournal journal;
    CRecordingSplash splash(journal);
    CModuleHooks::GetInstance().SetSplash(&splash);
    CTav::CApplicationInfo info;
    info.LoadFrom("/bin/talmo", {"talmo", "-n:4", "+n:x"}, "");
    EXPECT_EQ(journal.Take(),
              (std::vector<std::string>{"Splash.Header:talmo[0]", "Splash.Header:talmo[4]", "Splash.Header:talmo[x]"}));
    // The splash switched off hears nothing.
    CTav::GetOptions().m_bFrameworkSplash = false;
    info.LoadFrom("/bin/talmo", {"talmo", "-n:4"}, "");
    EXPECT_TRUE(journal.Take().empty());
}

TEST(StartupParameterTest, MissingParametersGiveTheDefault) {
    EXPECT_EQ(CTav::GetInstance()->GetStartupParameter("DataSource", "none"), "none");
    EXPECT_EQ(CTav::GetInstance()->GetConfigurationStoreKind(), 0u);
}

TEST(EnvironmentTest, TestRange) {
    struct Case {
        std::vector<uint32_t> addresses;
        bool test;
    };
    const Case cases[] = {
        {{Ip(10, 101, 1, 0)}, true},
        {{Ip(10, 101, 10, 254)}, true},
        {{Ip(10, 101, 10, 255)}, false},
        {{Ip(10, 101, 0, 255)}, false},
        {{Ip(10, 101, 5, 5)}, true},
        {{Ip(192, 168, 1, 2), Ip(10, 101, 2, 1)}, true},
        {{Ip(192, 168, 1, 2), Ip(10, 102, 2, 1)}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        CAddressTable table;
        for (const uint32_t address : c.addresses) table.rows.push_back({address, 1, 0, 0, 0, 1});
        EXPECT_EQ(CTav::DetectTestEnvironment(&table), c.test) << (c.addresses.empty() ? 0 : c.addresses.back());
    }
    EXPECT_FALSE(CTav::DetectTestEnvironment(nullptr));
}

TEST(AddressTableTest, UnusableAddressesAreLeftOutAndTheTableIsReadOnce) {
    CStartupEnvironment environment;
    CFakeAddressSource& source = environment.m_addresses;
    CConnectionsModule& module = CConnectionsModule::GetInstance();

    source.SetAddresses({Ip(127, 0, 0, 1)});
    module.SetAddressTableSource(&source);
    const CAddressTable* table = module.GetLocalAddressTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 0u);

    source.SetAddresses({Ip(0, 0, 0, 0), Ip(127, 0, 0, 2), Ip(127, 0, 0, 1), Ip(10, 0, 0, 5)});
    module.SetAddressTableSource(&source);
    table = module.GetLocalAddressTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetCount(), 2u);
    EXPECT_EQ(table->rows[0].address, Ip(127, 0, 0, 2));
    EXPECT_EQ(table->rows[1].address, Ip(10, 0, 0, 5));
    const int reads = source.m_reads;
    EXPECT_EQ(module.GetLocalAddressTable(), table);
    EXPECT_EQ(source.m_reads, reads);

    // An unreadable table is null, and production.
    source.m_readable = false;
    module.SetAddressTableSource(&source);
    EXPECT_EQ(module.GetLocalAddressTable(), nullptr);
    EXPECT_FALSE(CTav::DetectTestEnvironment(module.GetLocalAddressTable()));
}

TEST_F(RecordedStartupTest, EnvironmentDetectionAtTheStart) {
    CTav::GetOptions().m_bFrameworkSplash = true;
    CFakeAddressSource& source = m_environment.m_addresses;
    struct Case {
        uint32_t address;
        const char* splash;
        bool test;
    };
    for (const Case& c : {Case{Ip(10, 101, 1, 0), "Splash.Continue:test", true},
                          Case{Ip(10, 101, 10, 255), "Splash.Continue:production", false}}) {
        source.SetAddresses({c.address});
        CConnectionsModule::GetInstance().SetAddressTableSource(&source);
        ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
        const std::vector<std::string> journal = m_journal.Take();
        ASSERT_GE(journal.size(), 3u);
        EXPECT_EQ(journal[1], "Splash.Line:Getting environment...");
        EXPECT_EQ(journal[2], c.splash);
        EXPECT_EQ(CTav::GetInstance()->IsTestEnvironment(), c.test);
        CTav::GetInstance()->ShutdownTavFramework();
        m_journal.Take();
    }
}

TEST_F(RecordedStartupTest, DistributionValuesAreReadWithTheManagementLink) {
    logtrace_test::CFakeConfiguration configuration;
    configuration.Set("Distribution", "Distribution", Tav::Ng::Storage::CConfigValue::Integer(4));
    configuration.Set("Distribution", "Priority", Tav::Ng::Storage::CConfigValue::Integer(2));
    configuration.Set("\\applications\\talmo_framework_core_tests\\system\\Distribution", "DistributionSize",
                      Tav::Ng::Storage::CConfigValue::Integer(8));
    Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(&configuration);
    CTav::CSystem* system = CTav::GetSystem();

    CTav::GetOptions().m_bManagementServiceLink = true;
    ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
    EXPECT_EQ(system->GetDistribution(), 4u);
    EXPECT_EQ(system->GetPriority(), 2u);
    EXPECT_EQ(system->GetDistributionSize(), 8u);
    CTav::GetInstance()->ShutdownTavFramework();

    // Without the link the values are not read, and the start resets them.
    CTav::GetOptions().m_bManagementServiceLink = false;
    ASSERT_TRUE(CTav::GetInstance()->InitTavFramework());
    EXPECT_EQ(system->GetDistribution(), 0u);
    EXPECT_EQ(system->GetDistributionSize(), 1u);
    CTav::GetInstance()->ShutdownTavFramework();
    Tav::Ng::Storage::CConfigurationAccess::GetInstance().SetReader(nullptr);
}

}  // namespace
}  // namespace startup_test

// The program's static objects: the framework reference of a module builds
// the framework before the module's globals, and the framework outlives
// them; the option switches hold their defaults from the start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"

namespace {

// This module's framework reference, taken as TavReference.h takes it, but
// only in the process that the test below starts for it: taken in every
// process of this test program, it would build the framework before every
// other test of the program.
const bool g_bProbeProcess = std::getenv("TALMO_STATICS_PROBE") != nullptr;
CTav* const s_pTav = g_bProbeProcess ? CTav::GetInstance() : nullptr;

// A global of this module, built after the module's framework reference.
struct CProbe {
    bool rootAtConstruction = CTav::Exists();
    bool systemAtConstruction = CTav::CSystem::Exists();
    CTav::COptions optionsAtConstruction = CTav::GetOptions();

    CProbe() {
        if (!g_bProbeProcess) return;
        std::printf("probe at construction: root=%d system=%d\n", rootAtConstruction ? 1 : 0,
                    systemAtConstruction ? 1 : 0);
    }
    ~CProbe() {
        if (!g_bProbeProcess) return;
        { Tav::Ng::Synchronization::CFrameworkLock lock; }
        std::printf("probe at exit: root=%d system=%d\n", CTav::Exists() ? 1 : 0, CTav::CSystem::Exists() ? 1 : 0);
        std::fflush(stdout);
    }
} g_probe;

bool SameOptions(const CTav::COptions& a, const CTav::COptions& b) {
    return a.m_bFrameworkSplash == b.m_bFrameworkSplash && a.m_bManagementServiceLink == b.m_bManagementServiceLink &&
           a.m_bSwitchThree == b.m_bSwitchThree && a.m_bStatusMessages == b.m_bStatusMessages &&
           a.m_bDuplicateInstanceProtectionOff == b.m_bDuplicateInstanceProtectionOff &&
           a.m_bVersionServerOff == b.m_bVersionServerOff && a.m_bVersionServerRequest == b.m_bVersionServerRequest &&
           a.m_bWaitForVersionServer == b.m_bWaitForVersionServer && a.m_versionRequestText == b.m_versionRequestText;
}

TEST(StaticsTest, OptionsHoldTheirDefaultsAtStaticConstruction) {
    const CTav::COptions& options = g_probe.optionsAtConstruction;
    EXPECT_TRUE(options.m_bFrameworkSplash);
    EXPECT_TRUE(options.m_bManagementServiceLink);
    EXPECT_TRUE(options.m_bSwitchThree);
    EXPECT_TRUE(options.m_bStatusMessages);
    EXPECT_FALSE(options.m_bDuplicateInstanceProtectionOff);
    EXPECT_FALSE(options.m_bVersionServerOff);
    EXPECT_TRUE(options.m_bVersionServerRequest);
    EXPECT_FALSE(options.m_bWaitForVersionServer);
    EXPECT_TRUE(options.m_versionRequestText.empty());
    // And still when the program's start begins.
    EXPECT_TRUE(SameOptions(CTav::GetOptions(), CTav::COptions()));
}

TEST(StaticsChild, Nothing) {
    if (g_bProbeProcess) {
        EXPECT_EQ(s_pTav, CTav::GetInstance());
    }
}

TEST(StaticsTest, TheFrameworkIsBuiltBeforeTheModulesGlobalsAndOutlivesThem) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string command =
        std::string("TALMO_STATICS_PROBE=1 '") + self + "' --gtest_filter=StaticsChild.Nothing 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    EXPECT_EQ(::pclose(child), 0) << output;
    EXPECT_NE(output.find("probe at construction: root=1 system=1"), std::string::npos) << output;
    EXPECT_NE(output.find("probe at exit: root=1 system=1"), std::string::npos) << output;
}

}  // namespace

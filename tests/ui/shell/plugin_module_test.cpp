#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/PluginModule.h"

namespace {

using namespace ui::shell;
namespace fs = std::filesystem;

std::string PluginName(const char* variant) { return std::string("libtalmo_test_plugin_") + variant + ".so"; }

struct Event {
    uintptr_t context;
    int32_t event;
    std::string text;
    std::vector<std::string> texts;
    std::vector<int32_t> values;
    int32_t extra;
};
std::vector<Event> g_events;

void RecordEvent(uintptr_t context, int32_t event, const char* text, const char* const* texts, const int32_t* values,
                 int32_t count, int32_t extra) {
    Event e{context, event, text, {}, {}, extra};
    for (int32_t i = 0; i < count; ++i) {
        e.texts.emplace_back(texts[i]);
        e.values.push_back(values[i]);
    }
    g_events.push_back(e);
}

TEST(PluginModuleTest, LoadsStartsReportsStopsAndUnloadsWithEitherExportSpelling) {
    for (const char* variant : {"good", "two"}) {
        SCOPED_TRACE(variant);
        g_events.clear();
        CPluginModule plugin;
        EPluginModuleResult error = NoError;
        ASSERT_TRUE(plugin.Load(error, PluginName(variant))) << GetPluginModuleResultName(error);
        // Loaded once: a second load, even of another name, changes nothing.
        EXPECT_TRUE(plugin.Load(error, "no-such-module.so"));
        EXPECT_FALSE(plugin.IsRunning());
        ASSERT_TRUE(plugin.Start(0x1234, &RecordEvent, error));
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].context, 0x1234u);
        EXPECT_EQ(g_events[0].event, 7);
        EXPECT_EQ(g_events[0].text, "contacts");
        EXPECT_EQ(g_events[0].texts, (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_EQ(g_events[0].values, (std::vector<int32_t>{10, 20}));
        EXPECT_EQ(g_events[0].extra, 99);
        EXPECT_TRUE(plugin.IsRunning());
        // Still running: kept without force, with the reason.
        error = NoError;
        EXPECT_FALSE(plugin.Unload(&error, false, 0));
        EXPECT_EQ(error, ModuleStillRunning);
        EXPECT_STREQ(GetPluginModuleResultName(error), "Unknown");
        EXPECT_TRUE(plugin.IsLoaded());
        plugin.Stop();
        EXPECT_TRUE(plugin.Unload(&error, false, 0));
        EXPECT_FALSE(plugin.IsLoaded());
        EXPECT_TRUE(plugin.Unload(nullptr, false, 0));  // nothing loaded
    }
}

TEST(PluginModuleTest, ForcedUnloadAndStartFailures) {
    CPluginModule plugin;
    EPluginModuleResult error = NoError;
    EXPECT_FALSE(plugin.Start(1, &RecordEvent, error));
    EXPECT_EQ(error, ModuleNotLoaded);
    ASSERT_TRUE(plugin.Load(error, PluginName("good")));
    EXPECT_FALSE(plugin.Start(0, &RecordEvent, error));  // the module refuses context 0
    EXPECT_EQ(error, StartFunctionFailed);
    ASSERT_TRUE(plugin.Start(1, &RecordEvent, error));
    EXPECT_TRUE(plugin.Unload(nullptr, true, 0));
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_FALSE(plugin.IsRunning());
}

class PluginRefusedTest : public shell_test::TempHome {};

TEST_F(PluginRefusedTest, BadModulesAndModulesFromElsewhereAreRefusedAndLeaveNothingLoaded) {
    // A copy of a good module outside the program's folder.
    const std::string outside = m_home + "/" + PluginName("good");
    fs::copy_file(GetModuleFolder() + PluginName("good"), outside);
    struct Case {
        std::string name;
        EPluginModuleResult expected;
        const char* text;
    };
    const Case cases[] = {
        {PluginName("minor0"), MinorVersionWrong, "MinorVersionWrong"},
        {PluginName("norunning"), IsRunningFunctionNotFound, "Unknown"},
        {"no-such-module.so", ModuleNotLoadable, "ModuleNotLoadable"},
        {outside, ModuleNotLoadable, "ModuleNotLoadable"},
        {"../" + fs::path(GetModuleFolder()).parent_path().filename().string() + "/" + PluginName("good"),
         ModuleNotLoadable, "ModuleNotLoadable"},
        {"", ModuleNotLoadable, "ModuleNotLoadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPluginModule plugin;
        EPluginModuleResult error = NoError;
        EXPECT_FALSE(plugin.Load(error, c.name));
        EXPECT_EQ(error, c.expected);
        EXPECT_STREQ(GetPluginModuleResultName(error), c.text);
        EXPECT_FALSE(plugin.IsLoaded());
        EXPECT_FALSE(plugin.IsRunning());
    }
    // The same module by its absolute path inside the program's folder loads.
    CPluginModule plugin;
    EPluginModuleResult error = NoError;
    EXPECT_TRUE(plugin.Load(error, GetModuleFolder() + PluginName("good")));
    EXPECT_TRUE(plugin.Unload(nullptr, true, 0));
}

TEST(PluginModuleTest, ResultNames) {
    const std::pair<uint32_t, const char*> names[] = {
        {0, "NoError"},  {1, "ModuleNotLoadable"}, {2, "Unknown"},  {3, "GetVersionFunctionNotFound"},
        {4, "Unknown"},  {8, "BuildVersionWrong"}, {12, "Unknown"}, {105, "UnableToInitializeMapi"},
        {13, "Unknown"},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(GetPluginModuleResultName(code), name) << code;
}

}  // namespace

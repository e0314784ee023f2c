// Shortcuts as desktop files (launched by gio to see what they start), the
// resource module, and the firewall exception that Linux does not have.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/DesktopIntegration.h"
#include "ui/shell/FirewallControl.h"
#include "ui/shell/ResourceModule.h"
#include "ui/shell/Shortcut.h"

namespace {

using namespace ui::shell;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using ShortcutTest = shell_test::TempHome;

TEST_F(ShortcutTest, FoldersOfTheCsidlNumbers) {
    std::string path;
    struct Case {
        int folder;
        std::string expected;
    } cases[] = {
        {kCsidlDesktop, m_home + "/Desktop/"},
        {kCsidlDesktopDirectory, m_home + "/Desktop/"},
        {kCsidlPrograms, XdgDataHome() + "/applications/"},
        {kCsidlStartMenu, XdgDataHome() + "/applications/"},
        {kCsidlStartup, XdgConfigHome() + "/autostart/"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CShortcut::GetSpecialFolder(c.folder, path));
        EXPECT_EQ(path, c.expected);
    }
    EXPECT_FALSE(CShortcut::GetSpecialFolder(0x0005, path));
}

// gio starts what the shortcut names, with its arguments as given.
TEST_F(ShortcutTest, CreatedShortcutStartsTheTargetWithItsArguments) {
    if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio is not installed";
    const std::string script = m_home + "/my prog$";
    const std::string out = m_home + "/args.txt";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << "'\n";
    ::chmod(script.c_str(), 0700);

    CShortcut shortcut;
    ASSERT_TRUE(shortcut.CreateShortcut(script, "Talmo Test", "-nosplash \"-callto:+1 2\" 100%", kCsidlPrograms,
                                        "Calls \\ things", "", 0));
    EXPECT_TRUE(shortcut.ShortcutExists("Talmo Test", kCsidlPrograms));
    std::string file;
    ASSERT_TRUE(CShortcut::GetShortcutPath("Talmo Test", kCsidlPrograms, file));
    EXPECT_EQ(file, XdgDataHome() + "/applications/Talmo Test.desktop");

    const std::string command = "cd '" + m_home + "' && gio launch '" + file + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 300 && !fs::exists(out); ++i) usleep(100000);
    usleep(200000);
    EXPECT_EQ(ReadAll(out), "-nosplash\n-callto:+1 2\n100%\n");

    std::string target, description;
    EXPECT_EQ(shortcut.ResolveShortcut("Talmo Test", kCsidlPrograms, nullptr, target, description), kShortcutOk);
    EXPECT_EQ(target, script);
    EXPECT_EQ(description, "Calls \\ things");

    EXPECT_TRUE(shortcut.RemoveShortcut("Talmo Test", kCsidlPrograms));
    EXPECT_FALSE(shortcut.ShortcutExists("Talmo Test", kCsidlPrograms));
    EXPECT_FALSE(shortcut.RemoveShortcut("Talmo Test", kCsidlPrograms));
    EXPECT_EQ(shortcut.ResolveShortcut("Talmo Test", kCsidlPrograms, nullptr, target, description), kShortcutFailed);
    EXPECT_EQ(shortcut.ResolveShortcut("Talmo Test", 0x0005, nullptr, target, description), kShortcutUnknownFolder);
}

TEST_F(ShortcutTest, ThisProgramAndRefusedInput) {
    SetDesktopProgramPath("/opt/talmo/bin/talmo");
    CShortcut shortcut;
    ASSERT_TRUE(shortcut.CreateShortcut("_this", "Talmo", "", kCsidlStartup, "", "/opt/talmo/talmo.png", 0));
    const std::string text = ReadAll(XdgConfigHome() + "/autostart/Talmo.desktop");
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nName=Talmo\nExec=\"/opt/talmo/bin/talmo\"\n"
              "Icon=/opt/talmo/talmo.png\n");
    struct Case {
        const char* name;
        const char* arguments;
        const char* description;
    } refused[] = {
        {"../evil", "", ""},
        {"..", "", ""},
        {"", "", ""},
        {"a/b", "", ""},
        {"Talmo2", "-x\nExec=rm", ""},
        {"Talmo3", "", "line\nExec=/bin/evil"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(shortcut.CreateShortcut("_this", c.name, c.arguments, kCsidlStartup, c.description, "", 0));
    }
    EXPECT_EQ(fs::directory_iterator(XdgConfigHome() + "/autostart")->path().filename(), "Talmo.desktop");
    EXPECT_FALSE(fs::exists(XdgConfigHome() + "/evil.desktop"));
    SetDesktopProgramPath("");
}

TEST(LongPathTest, ResolvesExistingPathsOnly) {
    std::string longPath;
    EXPECT_EQ(CShortcut::GetLongPath("/usr/../usr/bin", longPath), std::strlen("/usr/bin"));
    EXPECT_EQ(longPath, "/usr/bin");
    EXPECT_EQ(CShortcut::GetLongPath("", longPath), 0u);
    EXPECT_EQ(CShortcut::GetLongPath("/no/such/path", longPath), 0u);
}

// ---- resource module ----------------------------------------------------------------

class ResourceModuleTest : public shell_test::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        m_module = m_home + "/lang.res";
        fs::create_directories(m_module + "/6");
        fs::create_directories(m_module + "/PNG");
        std::ofstream(m_module + "/6/1234") << "Hallo";
        std::ofstream(m_module + "/6/7");
        std::ofstream(m_module + "/PNG/2") << "\x89PNG";
        std::ofstream(m_home + "/secret") << "secret";
        fs::create_symlink(m_home + "/secret", m_module + "/6/99");
        fs::create_directory_symlink(m_home, m_module + "/HOME");
        std::ofstream(m_module + "/6/.hidden") << "h";
    }
    std::string m_module;
};

TEST_F(ResourceModuleTest, FindLoadLockAndList) {
    CRes res(m_module);
    EXPECT_FALSE(res.FindResource(1234, 6u));  // no module yet
    EXPECT_FALSE(res.EnumResources());
    ASSERT_TRUE(res.LoadModule());
    ASSERT_TRUE(res.FindResource(1234, 6u));
    ASSERT_TRUE(res.LoadResource());
    EXPECT_EQ(res.GetResourceHandle(), m_module + "/6/1234");
    const void* data = res.LockResource();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), res.GetResourceSize()), "Hallo");

    ASSERT_TRUE(res.FindResource(7, 6u));
    ASSERT_TRUE(res.LoadResource());
    EXPECT_NE(res.LockResource(), nullptr);
    EXPECT_EQ(res.GetResourceSize(), 0u);

    ASSERT_TRUE(res.FindResource(2, "PNG"));
    // Links and names that leave the module are not resources.
    EXPECT_FALSE(res.FindResource(99, 6u));
    EXPECT_FALSE(res.FindResource(1, "HOME"));
    EXPECT_FALSE(res.FindResource(1, ".."));
    EXPECT_FALSE(res.FindResource(1, "../lang.res/6"));
    EXPECT_FALSE(res.FindResource(5, 6u));
    EXPECT_FALSE(res.LoadResource());                       // nothing found: nothing to load
    EXPECT_EQ(res.GetResourceHandle(), m_module + "/6/7");  // the last loaded one is still held

    ASSERT_TRUE(res.EnumResources());
    std::vector<std::string> listed;
    for (const __ResInfo& info : res.GetResourceList())
        listed.push_back(std::to_string(info.namedType) + ":" + info.type + "/" + info.name + info.extra);
    EXPECT_EQ(listed, (std::vector<std::string>{"0:6/1234", "0:6/7", "1:PNG/2"}));

    res.FreeModule();
    EXPECT_EQ(res.LockResource(), nullptr);
    EXPECT_FALSE(res.FindResource(1234, 6u));
}

TEST_F(ResourceModuleTest, ModuleMustBeAFolder) {
    CRes missing(m_home + "/none");
    EXPECT_FALSE(missing.LoadModule());
    CRes file(m_home + "/secret");
    EXPECT_FALSE(file.LoadModule());
    fs::create_directory_symlink(m_module, m_home + "/link.res");
    CRes link(m_home + "/link.res");
    EXPECT_FALSE(link.LoadModule());
}

// ---- firewall -------------------------------------------------------------------------

TEST(FirewallTest, NoFirewallToAdjust) {
    CFirewallControl control;
    std::string error;
    EXPECT_FALSE(control.Init(error));
    EXPECT_EQ(error, "CFirewallControl::Init - No firewall present");
    EXPECT_FALSE(control.IsInitialised());
    EXPECT_FALSE(control.IsFirewallOn());
    EXPECT_TRUE(control.AreExceptionsAllowed());
    EXPECT_TRUE(control.AllowExceptions());
    EXPECT_TRUE(control.IsAppEnabled("/usr/bin/talmo"));
    EXPECT_FALSE(control.AddApp("/usr/bin/talmo", "Talmo"));
    EXPECT_EQ(AddFirewallException(), "not available (CFirewallControl::Init - No firewall present)");
}

}  // namespace

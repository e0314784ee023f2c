// Where the user's folders are, for each way the environment names them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/paths/Paths.h"
#include "tests/support/Home.h"

namespace paths = platform::paths;

namespace {

// Environment walks this list and not the case's own map, so a variable missing here would be
// neither set nor cleared.
const char* const kVariables[] = {
    "TALMO_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DESKTOP_DIR", "XDG_RUNTIME_DIR"};

using Values = std::map<std::string, std::string>;

// Sets the variables a case names and unsets the others; puts them all back.
class Environment {
public:
    explicit Environment(const Values& values) {
        for (const char* name : kVariables) {
            // A name mapped to "" is set to an empty value, which differs from a name left out,
            // which is unset. The cases rely on both.
            auto it = values.find(name);
            if (it != values.end())
                m_scope.Set(name, it->second);
            else
                m_scope.Unset(name);
        }
    }

private:
    testsupport::ScopedEnvironment m_scope;
};

// Empty when the user has no entry or no folder in it. The result is a copy, since getpwuid may
// reuse its storage at the next call.
std::string PasswordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    const char* config;
    const char* data;
    const char* state;
    const char* desktop;
    // Empty stands for the fallback under /tmp, whose name holds the user id and so cannot be
    // written in the table.
    const char* runtime;
};

TEST(Paths, EachFolderFollowsTalmoHomeThenXdgThenHome) {
    // Built from the effective user id, while PasswordHome looks up the real one.
    const std::string uidRuntime = "/tmp/talmo-" + std::to_string(::geteuid());
    // The config, data and state columns leave out the program's own folder, but the runtime
    // column includes it: XDG_RUNTIME_DIR of /r gives /r/talmo. TALMO_HOME outranks the XDG
    // variables as well as HOME, so /t with XDG_CONFIG_HOME of /c still gives /t/.config.
    const Case cases[] = {
        {"home only", {{"HOME", "/h"}}, "/h/.config", "/h/.local/share", "/h/.local/state", "/h/Desktop", ""},
        {"xdg variables",
         {{"HOME", "/h"},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_DESKTOP_DIR", "/k"},
          {"XDG_RUNTIME_DIR", "/r"}},
         "/c",
         "/d",
         "/s",
         "/k",
         "/r/talmo"},
        {"relative xdg variables count for nothing",
         {{"HOME", "/h"},
          {"XDG_CONFIG_HOME", "c"},
          {"XDG_DATA_HOME", ""},
          {"XDG_STATE_HOME", "s"},
          {"XDG_DESKTOP_DIR", "k"},
          {"XDG_RUNTIME_DIR", "r"}},
         "/h/.config",
         "/h/.local/share",
         "/h/.local/state",
         "/h/Desktop",
         ""},
        {"TALMO_HOME moves everything",
         {{"TALMO_HOME", "/t"}, {"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_RUNTIME_DIR", "/r"}},
         "/t/.config",
         "/t/.local/share",
         "/t/.local/state",
         "/t/Desktop",
         "/t/.runtime/talmo"},
        {"an empty TALMO_HOME is not set",
         {{"TALMO_HOME", ""}, {"HOME", "/h"}},
         "/h/.config",
         "/h/.local/share",
         "/h/.local/state",
         "/h/Desktop",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so the surroundings are restored before the next case
        // sets its own.
        Environment environment(c.environment);
        EXPECT_EQ(paths::ConfigHome(), c.config);
        EXPECT_EQ(paths::DataHome(), c.data);
        EXPECT_EQ(paths::StateHome(), c.state);
        EXPECT_EQ(paths::DesktopFolder(), c.desktop);
        EXPECT_EQ(paths::RuntimeFolder(), *c.runtime ? std::string(c.runtime) : uidRuntime);
        EXPECT_EQ(paths::ConfigFolder(), std::string(c.config) + "/talmo");
        EXPECT_EQ(paths::StateFolder(), std::string(c.state) + "/talmo");
    }
}

TEST(Paths, WithoutAnAbsoluteHomeThePasswordDatabaseGivesIt) {
    const std::string home = PasswordHome();
    for (const char* value : {"", "relative"}) {
        Environment environment(Values{{"HOME", value}});
        EXPECT_EQ(paths::HomeFolder(), home) << value;
        // With no home to be found the folder is empty too, not a path that starts at "/.config".
        EXPECT_EQ(paths::ConfigFolder(), home.empty() ? "" : home + "/.config/talmo") << value;
    }
    // An empty map unsets all the listed variables, so HOME is now absent, where the loop had it
    // empty or relative.
    Environment unset(Values{});
    EXPECT_EQ(paths::HomeFolder(), home);
}

TEST(Paths, TalmoHomeIsReadAtEachCall) {
    // Also covers the direct setenv and unsetenv calls below, as TALMO_HOME is among the variables
    // it puts back.
    Environment environment(Values{{"TALMO_HOME", "/first"}});
    EXPECT_EQ(paths::TalmoHome(), "/first");
    ::setenv("TALMO_HOME", "/second", 1);
    // The change shows without any reset in between, so a value kept from the first call would
    // fail here.
    EXPECT_EQ(paths::StateFolder(), "/second/.local/state/talmo");
    ::unsetenv("TALMO_HOME");
    EXPECT_EQ(paths::TalmoHome(), "");
}

}  // namespace

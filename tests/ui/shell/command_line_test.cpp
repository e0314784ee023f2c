#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "ShellFixture.h"
#include "ui/shell/CommandLine.h"

namespace {

using namespace ui::shell;

struct SwitchCase {
    const char* line;
    const char* name;
    bool has;
    std::optional<std::string> value;
};

TEST(CommandLineTest, SwitchGrammar) {
    const SwitchCase cases[] = {
        {R"(-callto:"+49 30 1234")", "callto", true, "+49 30 1234"},
        {"-callto:+4930 1234", "callto", true, "+4930"},
        {"/CallTo=+4930", "callto", true, "+4930"},
        {"+CALLTO:+4930", "callto", true, "+4930"},
        {"-callto", "callto", true, std::nullopt},
        {"-callto:", "callto", true, std::nullopt},
        {R"(-callto:"unterminated rest)", "callto", true, "unterminated rest"},
        {R"(-callto:")", "callto", true, "\""},
        {R"(-callto="C:\path file")", "callto", true, R"(C:\path file)"},
        {"-Username:MixedCase", "username", true, "MixedCase"},
        // Whole arguments only: a longer name is another switch.
        {"-callto:123", "call", false, std::nullopt},
        {"-multistartx", "multistart", false, std::nullopt},
        // A flag written inside a value sets nothing.
        {R"(-callto:"123 -multistart")", "multistart", false, std::nullopt},
        {R"(-callto:"x /server:evil")", "server", false, std::nullopt},
        {"value-nosplash", "nosplash", false, std::nullopt},
        // A link alone is the callto value; a link carries nothing along.
        {"callto:+4930123", "callto", true, "callto:+4930123"},
        {"CallTo://user", "callto", true, "CallTo://user"},
        {"callto:1 -server:evil -port:1 -pid:1 -Username:u -Password:p", "server", false, std::nullopt},
        {"-Password:p callto:1", "password", false, std::nullopt},
        {"-multistart callto:1", "multistart", false, std::nullopt},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.name);
        const CCommandLine line = CCommandLine::FromText(c.line);
        EXPECT_EQ(line.HasSwitch(c.name), c.has);
        std::string value = "untouched";
        EXPECT_EQ(line.GetSwitchValue(c.name, value), c.value.has_value());
        EXPECT_EQ(value, c.value.value_or("untouched"));
    }
}

TEST(CommandLineTest, ArgumentsFromTheSystemAreTakenWhole) {
    // The shell has taken the quotes away already.
    const CCommandLine line({"-callto:+49 30 1", "-Server:a.example", "-x:has -nosplash inside"});
    std::string value;
    ASSERT_TRUE(line.GetSwitchValue("callto", value));
    EXPECT_EQ(value, "+49 30 1");
    EXPECT_FALSE(line.HasSwitch("nosplash"));
    EXPECT_FALSE(line.IsLinkStart());

    const CCommandLine link({"callto:+49301"});
    EXPECT_TRUE(link.IsLinkStart());
    ASSERT_TRUE(link.GetSwitchValue("callto", value));
    EXPECT_EQ(value, "callto:+49301");
}

TEST(CommandLineTest, NumbersFromValues) {
    struct Case {
        const char* value;
        bool intOk;
        int32_t intValue;
        bool uintOk;
        uint32_t uintValue;
    };
    const Case cases[] = {
        {"5060", true, 5060, true, 5060},
        {"12ab", true, 12, true, 12},
        {"abc", true, 0, false, 0},
        {"-7", true, -7, false, 0},
        {"+7", true, 7, false, 0},
        {"4294967295", true, INT32_MAX, true, 4294967295u},
        {"4294967296", true, INT32_MAX, false, 0},
        {"-99999999999", true, INT32_MIN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const CCommandLine line({std::string("-port:") + c.value});
        int32_t i = 99;
        uint32_t u = 99;
        EXPECT_EQ(line.GetSwitchInt("port", i), c.intOk);
        EXPECT_EQ(i, c.intOk ? c.intValue : 99);
        EXPECT_EQ(line.GetSwitchUInt("port", u), c.uintOk);
        EXPECT_EQ(u, c.uintOk ? c.uintValue : 99u);
    }
    int32_t i = 99;
    EXPECT_FALSE(CCommandLine({"-port"}).GetSwitchInt("port", i));
    EXPECT_EQ(i, 99);
}

TEST(CommandLineTest, GlobalCommandLine) {
    SetCommandLine(CCommandLine({"-nosplash", "-pid:42"}));
    uint32_t pid = 0;
    EXPECT_TRUE(HasCommandLineSwitch("NOSPLASH"));
    EXPECT_TRUE(GetCommandLineSwitchDword("pid", pid));
    EXPECT_EQ(pid, 42u);
    SetCommandLine(CCommandLine());
    EXPECT_FALSE(HasCommandLineSwitch("nosplash"));
}

TEST(CommandLineTest, RestartArguments) {
    const CCommandLine current({"-minimized", "-tcp", "-nosplash", "-server:x.example", "-port:5060", "-wan:a b",
                                "-Password:secret", "-callto:123", "-rv:7"});
    using Args = std::vector<std::string>;
    EXPECT_EQ(
        BuildRestartArguments(current, false, "", 77, false),
        (Args{"-tcp", "-nosplash", "-minimized", "-Server:x.example", "-port:5060", "-wan:a b", "-rv:7", "-pid:77"}));
    EXPECT_EQ(BuildRestartArguments(current, true, "elevated", 8, true),
              (Args{"-elevated", "-tcp", "-nosplash", "-Server:x.example", "-port:5060", "-wan:a b", "-rv:7", "-pid:8",
                    "-donotlogon"}));
}

class DetachedProcessTest : public shell_test::TempHome {};

TEST_F(DetachedProcessTest, StartsTheProgramWithItsArguments) {
    const std::string out = m_home + "/out";
    ASSERT_TRUE(StartDetachedProcess(
        "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out, "a b", "-pid:1"}));
    // The process is not our child: wait for its file.
    for (int i = 0; i < 3000 && !std::filesystem::exists(out); ++i) ::usleep(10000);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "a b|-pid:1|");

    EXPECT_FALSE(StartDetachedProcess(m_home + "/missing-program", {}));
    EXPECT_FALSE(RestartApplication(true, true, "", nullptr, false));  // elevation is not offered
    EXPECT_FALSE(GetModuleFilePath().empty());
}

}  // namespace

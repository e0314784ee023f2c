// The crash reporter on an X display (its own Xvfb): the problem-report
// dialog asks; "Do not send information" sends nothing and removes the
// report, and with "Restart the application" left on the crashed program
// starts again.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ReportPeers.h"
#include "ShellFixture.h"
#include "tests/platform/win/XServer.h"
#include "ui/shell/CrashHandler.h"

namespace crashreportx11test {

namespace fs = std::filesystem;

class CrashReportOnDisplay : public shell_test::TempHome {};

TEST_F(CrashReportOnDisplay, TheDialogAsksAndDoNotSendSendsNothing) {
    if (!xtest::XServer::Get().Running()) GTEST_SKIP() << "Xvfb could not be started";
    const std::string folder = m_home + "/d";
    fs::create_directories(folder);
    {
        shell_test::ChildProcess victim;
        ASSERT_TRUE(victim.Start({TALMO_CRASH_VICTIM, folder + "/reports", "fault"}, folder + "/victim.out"));
        ASSERT_TRUE(shell_test::WaitUntil([&] { return !victim.Running(); }));
    }
    std::string report;
    for (const auto& entry : fs::directory_iterator(folder + "/reports"))
        if (entry.path().extension() == ".pending") report = entry.path().string();
    ASSERT_FALSE(report.empty());

    ASSERT_EQ(::setenv("DISPLAY", xtest::XServer::Get().Display().c_str(), 1), 0);
    shell_test::ChildProcess reporter;
    ASSERT_TRUE(reporter.Start({TALMO_CRASH_REPORTER, report}, folder + "/reporter.out"));
    ::unsetenv("DISPLAY");
    std::string window;
    ASSERT_TRUE(shell_test::WaitUntil([&] {
        window = xtest::Command("xdotool search --name '^Problem report for '");
        window = window.substr(0, window.find('\n'));
        return !window.empty() && window.find_first_not_of("0123456789") == std::string::npos;
    })) << "no problem-report dialog";
    // A click on "Do not send information", in the lower right corner over
    // "Send information".
    const std::string info = xtest::Command("xwininfo -id " + window);
    const auto field = [&info](const char* name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::string(name).size());
    };
    const int width = field("Width: "), height = field("Height: ");
    const std::string pressed =
        xtest::Command("xdotool mousemove --window " + window + " " + std::to_string(width - 230) + " " +
                       std::to_string(height - 24) + " click 1");
    ASSERT_TRUE(shell_test::WaitUntil([&] { return !reporter.Running(); })) << "the reporter did not end: " << pressed;
    EXPECT_FALSE(fs::exists(report));  // declined: removed, nothing sent
    // Started again, told to wait for the crashed process.
    const std::string marker = m_home + "/victim-restarted";
    ASSERT_TRUE(shell_test::WaitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    EXPECT_EQ(shell_test::ReadWholeFile(marker).rfind("-pid:", 0), 0u);
}

}  // namespace crashreportx11test

namespace crashreportx11test {

// The reports of earlier runs: only files with a crash in them, never this
// process's own.
TEST_F(CrashReportOnDisplay, UnsentReportsOfEarlierRunsAreFound) {
    const std::string folder = m_home + "/u";
    fs::create_directories(folder);
    const auto write = [&folder](const std::string& name, const std::string& text) {
        std::FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    write("crash-20-1.pending", "Product: Talmo\n");
    write("crash-10-1.pending", "Product: Talmo\n");
    write("crash-30-1.pending", "");  // ended by SIGKILL: no crash
    write("notes.txt", "Product: Talmo\n");
    EXPECT_EQ(ui::shell::FindUnsentCrashReports(folder),
              (std::vector<std::string>{folder + "/crash-10-1.pending", folder + "/crash-20-1.pending"}));
    EXPECT_TRUE(ui::shell::FindUnsentCrashReports(folder + "/none").empty());
}

}  // namespace crashreportx11test

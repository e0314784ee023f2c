#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ShellFixture.h"
#include "ui/shell/DesktopIntegration.h"

namespace {

using namespace ui::shell;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

class DesktopIntegrationTest : public shell_test::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        // xdg-mime reads the XDG folders; ours follow TALMO_HOME.
        ::setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
        SetDesktopProgramPath("/opt/Talmo Phone/bin/talmo");
    }
    void TearDown() override {
        SetDesktopProgramPath("");
        ::unsetenv("XDG_CURRENT_DESKTOP");
        TempHome::TearDown();
    }
};

TEST_F(DesktopIntegrationTest, AutostartFile) {
    SetAutostart(true);
    const std::string path = m_home + "/.config/autostart/talmo.desktop";
    EXPECT_EQ(ReadFile(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Talmo\n"
              "Exec=\"/opt/Talmo Phone/bin/talmo\" -nosplash -minimized\n"
              "X-GNOME-Autostart-enabled=true\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file that already starts this program stays as it is.
    const std::string own = "[Desktop Entry]\nType=Application\nExec=\"/opt/Talmo Phone/bin/talmo\" -tcp\n";
    WriteFile(path, own);
    SetAutostart(true);
    EXPECT_EQ(ReadFile(path), own);
    WriteFile(path, "[Desktop Entry]\nExec=/usr/bin/other\n");
    SetAutostart(true);
    EXPECT_NE(ReadFile(path).find("talmo\" -nosplash -minimized"), std::string::npos);

    SetAutostart(false);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DesktopIntegrationTest, CalltoLinksReadBackByXdgMime) {
    ASSERT_EQ(std::system("command -v xdg-mime >/dev/null 2>&1"), 0) << "xdg-mime (xdg-utils) is needed";
    WriteFile(m_home + "/.config/mimeapps.list",
              "[Default Applications]\ntext/html=browser.desktop;\n\n[Added Associations]\nx=y;\n");
    EXPECT_FALSE(IsCalltoProtocolRegistered());
    ASSERT_TRUE(RegisterCalltoProtocol(true));
    EXPECT_TRUE(IsCalltoProtocolRegistered());
    EXPECT_EQ(Capture("xdg-mime query default x-scheme-handler/callto"), "talmo-callto.desktop\n");
    EXPECT_NE(ReadFile(m_home + "/.config/mimeapps.list").find("text/html=browser.desktop;\n"), std::string::npos);
    EXPECT_NE(ReadFile(m_home + "/.config/mimeapps.list").find("[Added Associations]\nx=y;\n"), std::string::npos);
    const std::string desktop = ReadFile(m_home + "/.local/share/applications/talmo-callto.desktop");
    EXPECT_NE(desktop.find("Exec=\"/opt/Talmo Phone/bin/talmo\" %u\n"), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=x-scheme-handler/callto;\n"), std::string::npos);

    // Another program took the links over: no longer registered.
    ASSERT_EQ(std::system("xdg-mime default other.desktop x-scheme-handler/callto"), 0);
    EXPECT_FALSE(IsCalltoProtocolRegistered());
    ASSERT_TRUE(RegisterCalltoProtocol(true));
    EXPECT_TRUE(IsCalltoProtocolRegistered());
    // Another executable path: not ours.
    SetDesktopProgramPath("/usr/bin/talmo");
    EXPECT_FALSE(IsCalltoProtocolRegistered());
    SetDesktopProgramPath("/opt/Talmo Phone/bin/talmo");

    ASSERT_TRUE(RegisterCalltoProtocol(false));
    EXPECT_FALSE(IsCalltoProtocolRegistered());
    EXPECT_EQ(Capture("xdg-mime query default x-scheme-handler/callto"), "");
    EXPECT_NE(ReadFile(m_home + "/.config/mimeapps.list").find("text/html=browser.desktop;\n"), std::string::npos);
    EXPECT_NE(ReadFile(m_home + "/.config/mimeapps.list").find("[Added Associations]\nx=y;\n"), std::string::npos);
}

TEST(ExecQuotingTest, SpecialCharacters) {
    EXPECT_EQ(QuoteExecArgument("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(QuoteExecArgument("/a\"$`"), "\"/a\\\\\"\\\\$\\\\`\"");
    EXPECT_EQ(QuoteExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
    EXPECT_EQ(QuoteExecArgument("/50%"), "\"/50%%\"");
}

}  // namespace

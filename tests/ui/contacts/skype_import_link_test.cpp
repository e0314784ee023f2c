// The Skype client on its hidden window against a stand-in Skype program
// (another process, over the user's window messages between programs):
// the commands the program receives and what the client reports to its
// owner window.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/win/InterProcess.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"
#include "ui/contacts/SkypeImportLink.h"

namespace {

namespace win = platform::win;
using contacts::import::CSkypeImport;

constexpr win::UINT kReport = win::WM_APP + 11;

class ReportWindow final : public win::CWindow {
public:
    bool reported = false;
    win::WPARAM result = 0;
    std::vector<std::string> entries;
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == kReport) {
            reported = true;
            result = wParam;
            entries = *reinterpret_cast<const std::vector<std::string>*>(lParam);
            // A sent notification is handled inside the wait: wake the loop.
            win::PostMessage(m_hWnd, win::WM_NULL, 0, 0);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

struct SkypeProgram : ::testing::Test {
    testsupport::ScopedTalmoHome home{"talmo-skype"};
    testsupport::SpawnedProgram peer;
    std::filesystem::path output;
    ReportWindow owner;

    void SetUp() override {
        home.Set("XDG_RUNTIME_DIR", home.Path().string());
        ASSERT_TRUE(win::StartInterProcessMessages());
        ASSERT_TRUE(owner.Create());
    }
    void TearDown() override {
        peer.Stop();
        owner.DestroyWindow();
        win::StopInterProcessMessages();
    }
    void StartPeer(const std::vector<std::string>& arguments) {
        output = home.Path() / "peer.txt";
        std::vector<std::string> argv{TALMO_SKYPE_PEER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ASSERT_TRUE(peer.Start(argv, output));
        ASSERT_EQ(testsupport::FirstLineOf(output), "ready");
    }
    // Runs the owner's messages until the client has reported.
    void WaitForReport() {
        win::MSG msg;
        while (!owner.reported && win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
    }
    std::vector<std::string> Received() {
        std::vector<std::string> lines;
        std::istringstream text(testsupport::ReadFileText(output));
        for (std::string line; std::getline(text, line);)
            if (line != "ready" && line != "discover") lines.push_back(line);
        return lines;
    }
    static int Count(const std::vector<std::string>& lines, const std::string& part) {
        int n = 0;
        for (const auto& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(SkypeProgram, PlainProtocolWithTwentyFiveFriends) {
    StartPeer({"plain", "25"});
    ui::contacts::CSkypeImportLink link;
    CSkypeImport client(link);
    client.Start(owner.GetSafeHwnd(), kReport);
    WaitForReport();
    client.Stop();
    EXPECT_EQ(owner.result, CSkypeImport::resSuccess);
    EXPECT_EQ(owner.entries.size(), 18u);
    const auto received = Received();
    EXPECT_EQ(Count(received, " FULLNAME"), 18);
    EXPECT_EQ(received.front(), "PROTOCOL 99999");
}

TEST_F(SkypeProgram, CommandIdsAndAStrayWindow) {
    for (const std::string mode : {"ids", "stray"}) {
        SCOPED_TRACE(mode);
        StartPeer({mode});
        ui::contacts::CSkypeImportLink link;
        CSkypeImport client(link);
        owner.reported = false;
        client.Start(owner.GetSafeHwnd(), kReport);
        WaitForReport();
        client.Stop();
        // The stray window's "USERSTATUS LOGGEDOUT" before every answer
        // changed nothing: Skype was never asked to go online.
        EXPECT_EQ(owner.result, CSkypeImport::resSuccess);
        EXPECT_EQ(owner.entries, (std::vector<std::string>{"Full bob <bob><#SKYPEOUT#>", "Full dan <dan><#NA#>",
                                                           "Full carol <carol><#AWAY#>", "Full alice <alice><#ONLINE#>",
                                                           "Full eve <eve><#OFFLINE#>"}));
        EXPECT_EQ(Count(Received(), "SET USERSTATUS"), 0);
        peer.Stop();
    }
}

TEST_F(SkypeProgram, RefusedAttach) {
    StartPeer({"refused"});
    ui::contacts::CSkypeImportLink link;
    CSkypeImport client(link);
    client.Start(owner.GetSafeHwnd(), kReport);
    WaitForReport();
    EXPECT_EQ(owner.result, CSkypeImport::resRefused);
    EXPECT_TRUE(owner.entries.empty());
    // Stop waits for the worker; a second run starts anew.
    client.Stop();
    EXPECT_EQ(link.OwnWindow(), nullptr);
    owner.reported = false;
    client.Start(owner.GetSafeHwnd(), kReport);
    WaitForReport();
    EXPECT_EQ(owner.result, CSkypeImport::resRefused);
    client.Stop();
    EXPECT_TRUE(Received().empty());
}

}  // namespace

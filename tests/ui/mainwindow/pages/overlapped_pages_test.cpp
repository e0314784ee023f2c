// The pages that cover the main window: one shown at a time, the window
// made exactly their size without sizing border and given back its stored
// size; the starting page at each connection step with its running dots
// and its Cancel; the logon page's checks of user name and password and
// its three remember choices; and their look.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/StoredAccount.h"
#include "kernel/session/KernelTypes.h"
#include "platform/registry/Registry.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/pages/LogonPages.h"
#include "ui/mainwindow/pages/OverlappedDlg.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinXml.h"

namespace overlapped_pages_test {

using namespace ui::mainwindow;
namespace win = platform::win;
using wintest::Pump;

constexpr const char* kGolden = "tests/ui/mainwindow/golden";

// Adds nothing to its base: what the overlapped pages ask of the program goes to the fixture
// below, which is their ILogonPagesHost.
class CHost final : public mainwindowtest::CTestMainWindowHost {
public:
};

// Measures the client area, which is what a page covers, so the frame does not count. The
// rectangle starts zeroed, so a call that writes nothing reads as 0 by 0.
platform::gdi::SIZE ClientSize(win::HWND window) {
    win::RECT r{};
    win::GetClientRect(window, &r);
    return platform::gdi::SIZE{r.right - r.left, r.bottom - r.top};
}

// The fixture is itself the host of the logon pages. CLogonPagesHostScope makes it so for the
// length of a test, and each request of a page ends up in a counter, a list or a flag that the
// test reads.
class OverlappedPagesTest : public ::testing::Test, public ILogonPagesHost {
protected:
    void Connect() override { ++connects; }
    // Reason and text are joined by a space, so one comparison such as "9 Logon aborted" checks
    // both.
    void Disconnect(int32_t reason, const std::string& text) override {
        disconnects.push_back(std::to_string(reason) + " " + text);
    }
    void WatchConnection(win::HWND, win::UINT, bool on) override { watching = on; }
    void ExitApplication(int32_t code, const std::string& reason) override {
        exits.push_back(std::to_string(code) + " " + reason);
    }
    bool DeleteUserData(const std::string& user) override {
        deleted.push_back(user);
        return true;
    }
    void ShowAbout() override { ++abouts; }
    void ShowTerms() override { ++terms; }
    // Replaces the real keyboard state, so a test decides through `shift` which way Cancel goes.
    bool ShiftHeld() override { return shift; }

    // The order matters: the settings folder, command line and skin are in place before the dialog
    // is created, and the pages need the dialog's window as their parent. The final Pump lets
    // messages queued by all this be handled before the test body starts.
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        // Points the settings at the test's own home, so profile values written by a test stay out
        // of the user's configuration.
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        dialog_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(dialog_->Create(false));
        win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, 600, 1);
        ASSERT_TRUE(starting().Create(CChildDlgStarting::kWidth, CChildDlgStarting::kHeight, dialog_->m_hWnd));
        ASSERT_TRUE(logon().Create(CChildDlgLogon::kWidth, CChildDlgLogon::kHeight, dialog_->m_hWnd));
        pages_ = std::make_unique<CLogonPagesHostScope>(*this);
        Pump();
    }
    // Undoes SetUp backwards: the host registration ends while the fixture and the dialog still
    // exist. The command line and the skin are process-wide, so they are reset for the test that
    // follows.
    void TearDown() override {
        pages_.reset();
        dialog_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    // Both pages are single instances for the whole process, so state left in them can reach the
    // next test. That is why tests that need a box on or off ask IsChecked before they click it.
    static CChildDlgStarting& starting() { return CChildDlgStarting::GetInstance(); }
    static CChildDlgLogon& logon() { return CChildDlgLogon::GetInstance(); }
    // Acts like an automatic check box, which changes its own state before it notifies the parent.
    // The page's handler therefore already reads the new state when OnCommand runs; the 0 is
    // BN_CLICKED.
    void Click(int id) {
        win::HWND box = logon().Item(id);
        const bool checked = win::SendMessage(box, win::BM_GETCHECK, 0, 0) == win::BST_CHECKED;
        win::SendMessage(box, win::BM_SETCHECK, checked ? win::BST_UNCHECKED : win::BST_CHECKED, 0);
        logon().OnCommand(id, 0);
    }
    // Pumps first so that pending layout and painting are in the picture. The check is an EXPECT,
    // not an ASSERT, so the bitmap, which belongs to the caller, is deleted even when it does not
    // match.
    void Render(const char* name) {
        Pump();
        win::HBITMAP picture = win::RenderWindow(dialog_->m_hWnd);
        EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, name, 48, 120));
        platform::gdi::DeleteObject(picture);
    }

    // Members are destroyed in reverse order, so the home outlives everything that writes into it,
    // and host_ outlives the dialog built on it.
    testsupport::ScopedTalmoHome home_{"talmo-overlapped"};
    CHost host_;
    std::unique_ptr<CQuennixDlg> dialog_;
    std::unique_ptr<CLogonPagesHostScope> pages_;
    int connects = 0, abouts = 0, terms = 0;
    std::vector<std::string> disconnects, exits, deleted;
    bool shift = false, watching = false;
};

TEST_F(OverlappedPagesTest, OnePageAtATimeInAFrameOfItsSize) {
    EXPECT_EQ(COverlappedDlg::GetVisible(), nullptr);  // only hidden pages
    // 380 by 640 differs from the 340 by 600 set in SetUp, so the check after hiding can tell the
    // stored size from the size the window had before the page covered it.
    ui::shell::AppProfileWriteDword("WindowPositions", "MainWindowWidth", 380);
    ui::shell::AppProfileWriteDword("WindowPositions", "MainWindowHeight", 640);
    logon().ShowLogon({});
    EXPECT_EQ(COverlappedDlg::GetVisible(), &logon());
    const platform::gdi::SIZE size = ClientSize(dialog_->m_hWnd);
    EXPECT_EQ(size.cx, CChildDlgLogon::kWidth);
    EXPECT_EQ(size.cy, CChildDlgLogon::kHeight);
    EXPECT_EQ(win::GetWindowStyle(dialog_->m_hWnd) & win::WS_THICKFRAME, 0u);
    // Nothing hides the logon page in between: showing the second page has to do that by itself.
    starting().Show("Connecting");
    EXPECT_EQ(COverlappedDlg::GetVisible(), &starting());
    EXPECT_FALSE(win::IsWindowVisible(logon().m_hWnd));
    starting().HideOverlapped();
    EXPECT_EQ(COverlappedDlg::GetVisible(), nullptr);
    EXPECT_EQ(ClientSize(dialog_->m_hWnd).cx, 380);
    EXPECT_EQ(ClientSize(dialog_->m_hWnd).cy, 640);
    EXPECT_NE(win::GetWindowStyle(dialog_->m_hWnd) & win::WS_THICKFRAME, 0u);
}

// The rows of the table build on each other, since the page carries its current and previous text
// from one step to the next. Their order cannot be changed freely.
TEST_F(OverlappedPagesTest, StartingPageFollowsTheConnectionSteps) {
    struct TStep {
        int32_t state;
        const char* status;
        const char* previous;
        bool dots;
        const char* golden;
    };
    starting().Show({});
    // The previous text moves only when the status text really changes. Row two repeats state 1
    // and keeps an empty previous text; the last row goes from state 6 to 4, both "Logging on",
    // and keeps "Connecting".
    const TStep steps[] = {
        {1, "Checking internet availability", "", true, "starting_checking_340x560"},
        {1, "Checking internet availability", "", true, nullptr},  // repeated: nothing changes
        {0, "Logged off", "Checking internet availability", true, "starting_logged_off_340x560"},
        {2, "Connecting", "Logged off", true, "starting_connecting_340x560"},
        {6, "Logging on", "Connecting", true, "starting_logging_on_340x560"},
        {4, "Logging on", "Connecting", true, nullptr},  // a Zup step changes no text
    };
    for (const TStep& step : steps) {
        // Taken before the step: rows without a picture must leave the dots as they were, so only
        // the timer tick further down may move them.
        const std::string dots = starting().GetDots();
        starting().OnConnectionState(step.state);
        EXPECT_EQ(starting().GetStatusText(), step.status);
        EXPECT_EQ(starting().GetPreviousText(), step.previous);
        EXPECT_EQ(starting().AreDotsRunning(), step.dots);
        if (step.golden == nullptr) {
            EXPECT_EQ(starting().GetDots(), dots);
        }
        starting().OnTimer(CChildDlgStarting::kTimerDots);
        if (step.golden != nullptr) Render(step.golden);
    }
    // After a step that changes no text the previous step shows under the current one.
    EXPECT_EQ(starting().StatusHtml(), "<B>Talmo</B><BR><FONT SIZE=14>Logging on<BR>Connecting . .</FONT>");
    // The dots cycle through none to three.
    for (int i = 0; i < 2; ++i) starting().OnTimer(CChildDlgStarting::kTimerDots);
    // The table ended with two dots, as the markup above shows; two more ticks give three and then
    // none.
    EXPECT_EQ(starting().GetDots(), "");
    // Cancel during the logon: disconnected, the dots stopped, the logon page back.
    starting().OnCancel();
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_EQ(disconnects[0], "9 Logon aborted");
    EXPECT_FALSE(starting().AreDotsRunning());
    EXPECT_EQ(COverlappedDlg::GetVisible(), &logon());
    // Showing again while visible changes nothing; logged on hides it.
    starting().Show("Connecting");
    // The page is already up with "Connecting", so this second text must be ignored rather than
    // replace it.
    starting().Show("Other");
    EXPECT_EQ(starting().GetStatusText(), "Connecting");
    starting().OnConnectionState(7);
    EXPECT_EQ(COverlappedDlg::GetVisible(), nullptr);
}

TEST_F(OverlappedPagesTest, LogonPageChecksAndRememberChoices) {
    // The list is filled before the page is shown, and "alice" is then expected in the field
    // without being typed.
    logon().UserNames().LoadEntries("Usernames", "Name");
    logon().UserNames().AddEntry("alice");
    logon().ShowLogon({});
    ASSERT_NE(logon().Item(CChildDlgLogon::kUserName), nullptr);
    EXPECT_EQ(logon().ItemText(CChildDlgLogon::kUserName), "alice");
    Render("logon_340x560");

    // No password: the error line, no logon; the name is still remembered.
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "");
    logon().Logon();
    EXPECT_EQ(logon().GetErrorText(), "Please enter your password.");
    EXPECT_EQ(connects, 0);
    // The password is still empty here, so both fields fail the check. The message about the user
    // name shows that the name is tested first.
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kUserName), "");
    logon().Logon();
    EXPECT_EQ(logon().GetErrorText(), "Please enter your username.");
    EXPECT_TRUE(logon().IsErrorShown());
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kUserName), "bob");
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "bob-test");
    // Click toggles, so it may run only when the box is off; otherwise it would turn remembering
    // off.
    if (!logon().IsChecked(CChildDlgLogon::kRememberUser)) Click(CChildDlgLogon::kRememberUser);
    logon().Logon();
    EXPECT_EQ(connects, 1);
    EXPECT_FALSE(logon().IsErrorShown());
    // "alice" was in the list earlier, so finding "bob" first shows that the name just used goes
    // to the front.
    EXPECT_EQ(logon().UserNames().GetFirstEntry(), "bob");

    // Remember the password (with the name): automatic logon comes with it.
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "bob-test");
    Click(CChildDlgLogon::kRememberPassword);
    // One click on the password box both enables automatic logon and checks it.
    EXPECT_TRUE(logon().IsChecked(CChildDlgLogon::kAutoLogon));
    EXPECT_TRUE(logon().IsEnabled(CChildDlgLogon::kAutoLogon));
    // Forgetting the name: out of the list, the fields empty, the others off.
    Click(CChildDlgLogon::kRememberUser);
    EXPECT_EQ(logon().UserNames().FindExact("bob"), -1);
    EXPECT_EQ(logon().ItemText(CChildDlgLogon::kUserName), "");
    EXPECT_EQ(logon().ItemText(CChildDlgLogon::kPassword), "");
    // The other two choices depend on a remembered name, so turning that off disables them and
    // also clears the automatic logon check.
    EXPECT_FALSE(logon().IsEnabled(CChildDlgLogon::kRememberPassword));
    EXPECT_FALSE(logon().IsEnabled(CChildDlgLogon::kAutoLogon));
    EXPECT_FALSE(logon().IsChecked(CChildDlgLogon::kAutoLogon));
    EXPECT_EQ(logon().ToolTipText(CChildDlgLogon::kAutoLogon), "");
}

TEST_F(OverlappedPagesTest, LogonStepsBringTheStartingPageAndCancelEnds) {
    logon().ShowLogon({});
    logon().OnConnectionState(2);
    EXPECT_EQ(COverlappedDlg::GetVisible(), &starting());
    logon().ShowLogon({});
    // With Shift held, Cancel only hides the page and no exit is requested. The second Cancel,
    // without Shift, asks the program to end.
    shift = true;
    logon().OnCancel();
    EXPECT_EQ(COverlappedDlg::GetVisible(), nullptr);
    EXPECT_TRUE(exits.empty());
    shift = false;
    logon().OnCancel();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], "9 Logon aborted");
}

// A password typed with "Remember my password" off reaches the logon, yet
// the profile holds none and the page shows none when it comes back.
TEST_F(OverlappedPagesTest, APasswordNotRememberedReachesTheLogonUnstored) {
    logon().ShowLogon({});
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kUserName), "bob");
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "bob-test");
    if (!logon().IsChecked(CChildDlgLogon::kRememberUser)) Click(CChildDlgLogon::kRememberUser);
    if (logon().IsChecked(CChildDlgLogon::kRememberPassword)) Click(CChildDlgLogon::kRememberPassword);
    // Typed again after the clicks, because a box's handler can change the fields: turning off the
    // remembered name empties both, as an earlier test shows.
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "bob-test");
    logon().Logon();
    EXPECT_EQ(connects, 1);
    ::account::CStoredAccount& stored = ::account::CStoredAccount::GetInstance();
    // The account keeps two values apart: the password for this logon, and the remembered one,
    // which must stay empty.
    EXPECT_EQ(stored.GetLogonPassword(), "bob-test");  // what the kernel signs on with
    EXPECT_EQ(stored.GetPassword(), "");
    platform::registry::Key key;
    // The marker differs from the expected empty text, so a read that leaves `data` untouched
    // fails the check below instead of passing by accident.
    std::string data = "<none>";
    ASSERT_EQ(
        platform::registry::Key::Open(platform::registry::Hive::CurrentUser, ::account::ProfileKey("Accounts"), key),
        platform::registry::Error::Ok);
    key.QueryBinary("Password", data);
    EXPECT_EQ(data, "");
    // The page gives way to the logon and comes back after it.
    logon().OnConnectionState(2);
    logon().ShowLogon({});
    EXPECT_EQ(logon().ItemText(CChildDlgLogon::kPassword), "");
    EXPECT_FALSE(logon().IsChecked(CChildDlgLogon::kRememberPassword));
}

// The logon page's links reach the program, Forget me the stored user's data
// too; the page follows the connection while it is shown.
TEST_F(OverlappedPagesTest, TheLinksAndTheConnectionWatchReachTheProgram) {
    logon().ShowLogon({});
    // Showing the page is enough to start the watch; no logon has been tried yet.
    EXPECT_TRUE(watching);
    logon().OnCommand(CChildDlgLogon::kAbout, 0);
    logon().OnCommand(CChildDlgLogon::kTerms, 0);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(terms, 1);
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kUserName), "carol");
    ui::shell::SetWindowTextIfChanged(logon().Item(CChildDlgLogon::kPassword), "carol-test");
    // The logon makes "carol" the stored user, the name that Forget me is expected to hand to
    // DeleteUserData.
    logon().Logon();
    EXPECT_EQ(connects, 1);
    logon().OnCommand(CChildDlgLogon::kForget, 0);
    EXPECT_EQ(deleted, std::vector<std::string>{"carol"});
    EXPECT_EQ(logon().ItemText(CChildDlgLogon::kUserName), "");
}

}  // namespace overlapped_pages_test

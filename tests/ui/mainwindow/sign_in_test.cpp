// Signing in and out: the texts of a failed logon by result code, the
// click-to-call number of a logon answer, the missed-call notice, what
// follows a failed logon (message, update prompt, logon dialog until both
// credentials are given), the sign-in and sign-out commands, the profile
// command, the reconnect countdown, and the main window handing the
// kernel's answers to them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "account/StoredAccount.h"
#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/MessageBox.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/notices/LogonResult.h"
#include "ui/mainwindow/signin/ProgramSignInHost.h"
#include "ui/mainwindow/signin/SignIn.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Statistics.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

// One record serves three lists of the fake host: messages fill all fields, missed-call popups
// leave type at 0, and a disconnect has no caption and keeps its code, cast to unsigned, in type.
struct TShown {
    std::string text;
    std::string caption;
    uint32_t type;
};

// The program around the sign-in side: it records what it is asked and
// answers the dialogs from queues the test fills.
class CFakeSignInHost final : public ISignInHost {
public:
    std::string GetStoredUsername() override { return user; }
    bool HasStoredPassword() override { return password; }
    bool GetAutoLogon() override { return autoLogon; }
    void ForgetPassword() override {
        password = false;
        autoLogon = false;
        ++forgotten;
    }
    // Each call takes one pair from the front of the queue: first whether a username was given,
    // then whether a password was. With the queue empty both count as given, so a sign-in that
    // asks until both are there ends after one dialog unless a test queues something else.
    void GetGivenCredentials(bool& u, bool& p) override {
        const auto given = givenCredentials.empty() ? std::pair<bool, bool>{true, true} : givenCredentials.front();
        if (!givenCredentials.empty()) givenCredentials.erase(givenCredentials.begin());
        u = given.first;
        p = given.second;
    }
    void Connect() override { ++connects; }
    // The code goes into the type field of TShown, which is where the sign-out test looks for it.
    void Disconnect(int32_t code, const std::string& text) override {
        disconnects.push_back({text, "", uint32_t(code)});
    }
    bool IsLoggedOn() override { return loggedOn; }
    int CountConnectedCalls() override { return connectedCalls; }
    int CountListedCalls() override { return listedCalls; }
    void UpdateContact(const CContact& contact) override { updated.push_back(contact); }
    void SendCallerId(const std::string&, const std::string& id) override { sentCallerIds.push_back(id); }
    // A fixed value that comes back in the reconnect test, as the 4 at the end of "run 30000 4".
    int GetConnectAttempts() override { return 4; }
    bool IsRegistrationClosed() override { return registrationClosed; }
    std::string GetCallerId() override { return callerId; }
    void SetCallerId(const std::string& id) override { callerId = id; }
    std::string GetDisplayPicture() override { return "me"; }
    bool GetShowOutlookContacts() override { return outlook; }
    void SetShowOutlookContacts(bool show) override { outlook = show; }
    void SaveSettings() override { ++saves; }
    // The page is recorded before the answer is taken, so cancelled dialogs are counted too. An
    // unprepared call answers Cancel, which keeps the loop that reopens the dialog from running on
    // forever.
    int RunLogonDialog(int page) override {
        logonPages.push_back(page);
        return Next(logonResults, win::IDCANCEL);
    }
    // Stands in for the profile editor, including its side effect: it stores the mark that it has
    // been shown, and the logon checks that mark before it asks for a profile again. The test's
    // edit is applied before the button is chosen, so a cancelled run may still have changed the
    // edit record.
    int RunProfileEditor(TProfileEdit& edit) override {
        ++profileEditors;
        ui::shell::AppProfileWriteDword("Settings", "ProfileDialogShowAtLeastOnce", 1);
        if (editProfile) editProfile(edit);
        return Next(profileResults, win::IDCANCEL);
    }
    // Answers OK when nothing is queued, so tests that only look at the texts need no preparation.
    int ShowMessage(const std::string& text, const std::string& caption, uint32_t type) override {
        shown.push_back({text, caption, type});
        return Next(messageResults, win::IDOK);
    }
    bool AskForUpdate(const std::string& text) override {
        updatePrompts.push_back(text);
        return updateNow;
    }
    void RunLiveUpdate() override { ++liveUpdates; }
    bool IsWizardRunning() override { return wizard; }
    bool IsQueuedMessagePopupVisible() override { return queuedPopup; }
    void ShowMissedCallsPopup(const std::string& title, const std::string& text) override {
        popups.push_back({text, title, 0});
    }
    // Opens the countdown as far as the fake is concerned; from here on a restart succeeds until
    // the countdown is closed.
    void RunRelogonCountdown(uint32_t delay, int attempts) override {
        countdown.push_back("run " + std::to_string(delay) + " " + std::to_string(attempts));
        countdownOpen = true;
    }
    // Returns false and logs nothing while no countdown is open, so the log shows only restarts
    // that took effect and the caller can tell that it has to run a new one.
    bool RestartRelogonCountdown(uint32_t delay, int) override {
        if (countdownOpen) countdown.push_back("restart " + std::to_string(delay));
        return countdownOpen;
    }
    void CloseRelogonCountdown() override {
        countdown.push_back("close");
        countdownOpen = false;
    }
    void StartNumberVerificationWizard(const std::string& number, const std::string& u) override {
        wizards.push_back(number + " of " + u);
    }

    // Takes the oldest queued answer, or the fallback when the queue is empty. With {IDOK,
    // IDCANCEL} queued the first call gives OK, the second Cancel, and from the third on the
    // fallback is returned.
    static int Next(std::vector<int>& queue, int fallback) {
        if (queue.empty()) return fallback;
        const int result = queue.front();
        queue.erase(queue.begin());
        return result;
    }

    // The defaults describe an account that can sign in without a dialog: a name, a password and
    // automatic logon, already logged on and with no calls. Tests assign a fresh CFakeSignInHost
    // to return to this state and then change only what their case is about.
    std::string user = "alice";
    bool password = true, autoLogon = true, loggedOn = true, outlook = false;
    bool wizard = false, queuedPopup = false, updateNow = false, countdownOpen = false, registrationClosed = false;
    int connectedCalls = 0, listedCalls = 0;
    std::string callerId = "+31201234567";
    std::vector<std::pair<bool, bool>> givenCredentials;
    std::vector<int> logonResults, profileResults, messageResults;
    std::function<void(TProfileEdit&)> editProfile;
    int connects = 0, forgotten = 0, saves = 0, profileEditors = 0, liveUpdates = 0;
    std::vector<TShown> shown, disconnects, popups;
    std::vector<std::string> updatePrompts, sentCallerIds, countdown, wizards;
    std::vector<int> logonPages;
    std::vector<CContact> updated;
};

// The fixture is itself the title the sign-in side notifies, so titles_ counts the changes of the
// own record. signIn_ works on host_ and on the fixture, hence host_ is declared before it and is
// destroyed after it; tests replace the contents of host_, never the object.
class SignInTest : public ::testing::Test, public ISignInTitle {
protected:
    void OwnRecordChanged() override { ++titles_; }
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        // Points the user configuration into the test's own directory before anything is stored,
        // so counts and numbers written by one test are not found by another.
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        EnsureLogonTexts();
        // The keys have to be claimed before Command or Message can reach the sign-in side. The
        // check that follows stops the test at once if the router reports a clash between claims.
        signIn_.Claim(router_);
        ASSERT_TRUE(router_.GetClashes().empty());
    }
    // A command or a message as the main window hands it on: through the
    // router the sign-in claimed its keys in; false when nobody owns it.
    bool Command(int id) { return router_.RouteCommand(id); }
    // Only the first parameter varies in these tests, so the second is 0 and the result is
    // dropped; the return value just tells whether the message had an owner.
    bool Message(win::UINT message, win::WPARAM wParam) {
        win::LRESULT result = 0;
        return router_.RouteMessage(message, wParam, 0, result);
    }
    testsupport::ScopedTalmoHome home_{"talmo-signin"};
    CFakeSignInHost host_;
    int titles_ = 0;
    CSignIn signIn_{host_, *this};
    CMainWindowRouter router_;
};

// Builds a refusal as the server would send it. The present flag matters as much as the code: a
// message without it is treated as having no result and gets the caption "Talmo - (-1)".
CVoipSignalingMessageV2 Refusal(int32_t code, const std::string& text = {}) {
    CVoipSignalingMessageV2 answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = code;
    answer.ResultV1.ResultText = text;
    return answer;
}

// Takes the message by value and returns the changed copy, so it can wrap a refusal directly, as
// in WithInterval(Refusal(51), timeUnitSeconds, 900).
CVoipSignalingMessageV2 WithInterval(CVoipSignalingMessageV2 answer, ETimeUnit unit, uint32_t amount) {
    answer.IntervalV1Present = true;
    answer.IntervalV1 = {unit, amount};
    return answer;
}

// ---- The texts of a failed logon --------------------------------------------------------

TEST_F(SignInTest, FailureTextsByResultCode) {
    // Shared by codes 3 and 9 and by code 51 when it has no interval; those three differ only in
    // caption and icon.
    const std::string invalid = "The username/password is invalid.";
    struct Case {
        const char* name;
        // A pointer, because a missing answer is a case of its own: the first row passes null to
        // DescribeLogonFailure.
        std::unique_ptr<CVoipSignalingMessageV2> answer;
        std::string caption, text;
        uint32_t icon;
        bool versionInvalid;
    };
    auto make = [](CVoipSignalingMessageV2 m) { return std::make_unique<CVoipSignalingMessageV2>(std::move(m)); };
    // Lock-out times are told in minutes: 900 seconds become 15 and 2 hours become 120. Code 50
    // drops the server's text, while code 2 appends it as additional info. Code 15 is the one row
    // that sets versionInvalid, which later leads to the update prompt instead of a message. An
    // icon of 0 means that the notice asks for none.
    Case cases[] = {
        {"no answer", nullptr, "Talmo - (-1)",
         "Sorry, due to an unknown error, we could not log you on.\r\nPlease try again later.", 0, false},
        {"no result", make(CVoipSignalingMessageV2()), "Talmo - (-1)",
         "Sorry, due to an unknown error, we could not log you on.\r\nPlease try again later.", 0, false},
        {"3", make(Refusal(3)), "Talmo - (3)", invalid, 0, false},
        {"9", make(Refusal(9)), "Talmo - (9)", invalid, win::MB_ICONINFORMATION, false},
        {"15", make(Refusal(15)), "Talmo - (15)",
         "Sorry, this version of the client is invalid.\r\nPlease download a new version or perform a LiveUpdate.", 0,
         true},
        {"50 with a text", make(Refusal(50, "ignored")), "Talmo - (50)",
         "Sorry, due to an unknown error we could not log you on at this moment.", 0, false},
        {"51 in seconds", make(WithInterval(Refusal(51), timeUnitSeconds, 900)), "Talmo - (51)",
         "The username/password is wrong.\r\n\r\nYou have only one attempt left to login correctly.\r\nIf this "
         "attempt fails you will be locked out for 15 minutes.",
         win::MB_ICONWARNING, false},
        {"51 without an interval", make(Refusal(51)), "Talmo - (51)", invalid, win::MB_ICONWARNING, false},
        {"52 in hours", make(WithInterval(Refusal(52), timeUnitHours, 2)), "Talmo - (52)",
         "The maximum number of login attempts has been exceeded.\r\nYou are locked out of the system for 120 "
         "minutes.",
         win::MB_ICONERROR, false},
        // A unit that cannot be converted keeps its amount.
        {"52 in an unknown unit", make(WithInterval(Refusal(52), timeUnitUnspecified, 7)), "Talmo - (52)",
         "The maximum number of login attempts has been exceeded.\r\nYou are locked out of the system for 7 "
         "minutes.",
         win::MB_ICONERROR, false},
        {"other with a text", make(Refusal(2, "Wrong user name or password")), "Talmo - (2)",
         "Sorry, we could not log you on at this time.\r\nAdditional info: Wrong user name or password", 0, false},
        {"other without a text", make(Refusal(77)), "Talmo - (77)",
         "Sorry, due to an unknown error we could not log you on at this moment.", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLogonFailureNotice notice = DescribeLogonFailure(c.answer.get(), "Talmo");
        EXPECT_EQ(notice.caption, c.caption);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.icon, c.icon);
        EXPECT_EQ(notice.versionInvalid, c.versionInvalid);
    }
}

// ---- A successful logon ------------------------------------------------------------------

TEST(LogonAnswer, TheClickToCallNumberPrefersTheLastCellNumber) {
    using T = CVoipSignalingTypes;
    // The two arrays run in parallel: types[i] tells what kind of number numbers[i] is.
    struct Case {
        const char* name;
        int32_t type;
        std::array<std::string, 5> numbers;
        std::array<T::EPhoneNrType, 5> types;
        std::string chosen;
    };
    // Only slot 3 is a mobile number here, so a choice by type must give "+3130" although slot 0
    // is filled as well.
    const std::array<T::EPhoneNrType, 5> mixed{T::pntHome, T::pntHome, T::pntFax, T::pntMobile, T::pntOffice};
    const std::array<T::EPhoneNrType, 5> noCell{T::pntHome, T::pntOffice, T::pntFax, T::pntHome, T::pntOffice};
    // Without a cell number slot 0 alone is considered: in the third row it is empty and the
    // result is empty, although slots 1 to 3 hold numbers. The last row repeats the first with
    // message type 101 instead of 103, which shows that the type alone can rule out a choice.
    const Case cases[] = {
        {"a cell number after number 0", 103, {"+3110", "", "+3120", "+3130", "+3140"}, mixed, "+3130"},
        {"no cell number: number 0", 103, {"+3110", "+3111", "+3120", "+3130", ""}, noCell, "+3110"},
        {"number 0 empty, no cell number", 103, {"", "+3111", "+3120", "+3130", ""}, noCell, ""},
        {"another answer type", 101, {"+3110", "", "+3120", "+3130", "+3140"}, mixed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVoipSignalingMessageV2 answer;
        answer.HeaderV2.MessageType = c.type;
        answer.UserInfoV2Present = true;
        answer.UserInfoV2.Numbers = c.numbers;
        answer.UserInfoV2.NumberTypes = c.types;
        EXPECT_EQ(ChooseClickToCallNumber(answer), c.chosen);
    }
}

TEST_F(SignInTest, ALogonFillsTheOwnRecordAndStoresTheClickToCallNumber) {
    CVoipSignalingMessageV2 answer;
    answer.HeaderV2.MessageType = 103;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    answer.UserInfoV2.Username = "alice";
    answer.UserInfoV2.DisplayName = "Alice";
    // No slot is marked as a cell number, so the fallback to slot 0 applies and "+3110" is what
    // must be stored below.
    answer.UserInfoV2.Numbers = {"+3110", "+3111", "", "", ""};
    answer.VerificationInfoV1Present = true;
    // Only slot 1 is verified, so a shift between numbers and flags would show in the two checks
    // on m_NumberVerified.
    answer.VerificationInfoV1.Verified = {false, true, false, false, false};
    signIn_.OnLoggedOn(&answer);
    const CContact& own = signIn_.GetOwnContact();
    EXPECT_EQ(own.m_UserName, "alice");
    EXPECT_EQ(own.m_DisplayName, "Alice");
    EXPECT_EQ(own.m_ContactType, CVoipSignalingTypes::ctUser);
    EXPECT_TRUE(own.m_NumberVerified[1]);
    EXPECT_FALSE(own.m_NumberVerified[0]);
    EXPECT_EQ(ui::shell::AppProfileReadString("Click2Call\\alice", "Cli", ""), "+3110");
    EXPECT_EQ(titles_, 1);
    // Counted as a successful logon.
    ui::shell::CStatistics statistics;
    // Read through a separate object, so the count must have been stored by the logon and not just
    // kept in memory.
    statistics.Load();
    EXPECT_EQ(statistics.GetCount(ui::shell::kStatLogonOk), 1);
}

TEST_F(SignInTest, MissedCallsAreToldAfterTheLogon) {
    struct Case {
        const char* name;
        bool stored;
        uint32_t count;
        bool queuedPopup;
        std::string title;  // empty: no popup
    };
    // The order of the rows matters: they share one store and nothing erases the count, so the row
    // without a stored value has to come first. The last row stores 2 like the one before it, so
    // only the visible message popup can explain the missing notice.
    const Case cases[] = {
        {"none stored", false, 0, false, ""},
        {"0", true, 0, false, ""},
        {"1", true, 1, false, "You have one missed call."},
        {"2", true, 2, false, "You have 2 missed calls."},
        {"under a queued message", true, 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.popups.clear();
        host_.queuedPopup = c.queuedPopup;
        if (c.stored) ui::shell::AppProfileWriteDword("CallHistory\\alice", "Missed Calls", c.count);
        // A logon without an answer is accepted and still counts. By the fourth row the count
        // passes 3 and the profile editor is asked for as well; the fake cancels it, which does
        // not touch the popups.
        signIn_.OnLoggedOn(nullptr);
        if (c.title.empty()) {
            EXPECT_TRUE(host_.popups.empty());
        } else {
            ASSERT_EQ(host_.popups.size(), 1u);
            EXPECT_EQ(host_.popups[0].caption, c.title);
            EXPECT_EQ(host_.popups[0].text,
                      "Click the left mouse button to go to your call history or click right to dismiss this message.");
        }
        // The count stays stored.
        if (c.stored) {
            // The default of 99 is a value no row stores, so a deleted entry would not be mistaken
            // for a count of 0.
            EXPECT_EQ(ui::shell::AppProfileReadDword("CallHistory\\alice", "Missed Calls", 99), c.count);
        }
    }
}

TEST_F(SignInTest, TheProfileIsAskedForOnceAfterTheFourthLogonWithoutADisplayName) {
    // Logons one to three leave the count at 3 or below, the fourth opens the editor, and the
    // fifth and sixth find the mark that the fake editor has stored.
    for (int i = 0; i < 6; ++i) signIn_.OnLoggedOn(nullptr);
    EXPECT_EQ(host_.profileEditors, 1);  // the fourth logon passes 3; the editor marks itself shown

    // With a display name nothing is asked.
    ui::shell::AppProfileWriteDword("Settings", "ProfileDialogShowAtLeastOnce", 0);
    // The mark is back at 0 and the count is well past 3, so the display name is the only thing
    // left that can keep the editor closed.
    CVoipSignalingMessageV2 answer;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    answer.UserInfoV2.DisplayName = "Alice";
    signIn_.OnLoggedOn(&answer);
    EXPECT_EQ(host_.profileEditors, 1);
}

// The Outlook view has no plug-in here: one message, and the view is off.
TEST_F(SignInTest, TheOutlookViewIsSwitchedOffAfterOneMessage) {
    // The first logon reports the error and switches the setting off; the second finds it off and
    // stays silent, which is why exactly one message is expected after two logons.
    host_.outlook = true;
    signIn_.OnLoggedOn(nullptr);
    signIn_.OnLoggedOn(nullptr);
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.shown[0].caption, "Outlook contacts error");
    EXPECT_NE(host_.shown[0].text.find("Unable to display your outlook contacts."), std::string::npos);
    EXPECT_EQ(host_.shown[0].type, win::MB_ICONERROR);
    EXPECT_FALSE(host_.outlook);
    EXPECT_GE(host_.saves, 1);
}

// ---- A failed logon ----------------------------------------------------------------------

TEST_F(SignInTest, AFailedLogonTellsWhyAndReopensTheLogonDialogUntilBothAreGiven) {
    // OK with an empty password, then with both.
    host_.logonResults = {win::IDOK, win::IDOK};
    // The first round lacks the password and leads to the message about it, then the dialog opens
    // again; the second round has both and ends the loop. That makes two messages, the failure and
    // the missing password, and two dialogs.
    host_.givenCredentials = {{true, false}, {true, true}};
    const CVoipSignalingMessageV2 answer = Refusal(3);
    signIn_.OnLogonFailed(&answer);
    ASSERT_EQ(host_.shown.size(), 2u);
    EXPECT_EQ(host_.shown[0].text, "The username/password is invalid.");
    EXPECT_EQ(host_.shown[0].caption, "Talmo - (3)");
    EXPECT_EQ(host_.shown[1].text, "The password is mandatory and should be at least 4 characters long");
    EXPECT_EQ(host_.shown[1].type, win::MB_ICONINFORMATION);
    EXPECT_EQ(host_.logonPages, (std::vector<int>{kLogonPageExisting, kLogonPageExisting}));
    // Settings are saved once, after the complete round; the round with the empty password must
    // not save.
    EXPECT_EQ(host_.saves, 1);
    ui::shell::CStatistics statistics;
    statistics.Load();
    EXPECT_EQ(statistics.GetCount(ui::shell::kStatLogonFail), 1);

    // Cancel ends it at once.
    host_ = CFakeSignInHost{};
    // The fresh host has no queued answers, so the dialog returns Cancel: it opens once and
    // nothing is saved.
    signIn_.OnLogonFailed(&answer);
    EXPECT_EQ(host_.logonPages.size(), 1u);
    EXPECT_EQ(host_.saves, 0);
}

TEST_F(SignInTest, AnInvalidVersionOffersTheUpdateAndNoLogonDialog) {
    // Code 15 takes its own path: the update prompt replaces both the failure message and the
    // logon dialog, whether the update is accepted or not. The first pass declines, the second
    // accepts and starts LiveUpdate once.
    const CVoipSignalingMessageV2 answer = Refusal(15);
    signIn_.OnLogonFailed(&answer);
    EXPECT_EQ(host_.updatePrompts.size(), 1u);
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_TRUE(host_.logonPages.empty());
    EXPECT_EQ(host_.liveUpdates, 0);
    host_.updateNow = true;
    signIn_.OnLogonFailed(&answer);
    EXPECT_EQ(host_.liveUpdates, 1);
    EXPECT_TRUE(host_.logonPages.empty());
}

TEST_F(SignInTest, DuringTheWizardTheFailureIsKeptForIt) {
    // While the wizard runs no window may open over it, so the sign-in side keeps the notice and
    // the connection code for the wizard to fetch.
    host_.wizard = true;
    const CVoipSignalingMessageV2 answer = Refusal(3);
    signIn_.OnLogonFailed(&answer);
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_TRUE(host_.logonPages.empty());
    EXPECT_EQ(signIn_.GetLastConnectionCode(), msgLOGON_FAIL);
    EXPECT_EQ(signIn_.GetWizardLogonNotice().text, "The username/password is invalid.");
    EXPECT_EQ(signIn_.GetWizardLogonNotice().caption, "Talmo - (3)");
    // A later success replaces the kept code, so the wizard does not go on seeing the earlier
    // failure.
    signIn_.OnLoggedOn(nullptr);
    EXPECT_EQ(signIn_.GetLastConnectionCode(), msgLOGGED_ON);
}

// ---- The commands ----------------------------------------------------------------------

TEST_F(SignInTest, SignInNeedsTheDialogUnlessTheAccountLogsOnByItself) {
    struct Case {
        const char* name;
        bool autoLogon, password;
        std::string user;
        int dialogResult;
        size_t dialogs;
        int connects;
    };
    // Automatic logon, password and user name must all be there to connect without a dialog; each
    // of the next three rows takes one away and gets a dialog first. Cancelling that dialog means
    // no connection.
    const Case cases[] = {
        {"automatic logon with both", true, true, "alice", win::IDCANCEL, 0, 1},
        {"automatic logon off", false, true, "alice", win::IDOK, 1, 1},
        {"no password", true, false, "alice", win::IDOK, 1, 1},
        {"no user", true, true, "", win::IDOK, 1, 1},
        {"the dialog cancelled", false, true, "alice", win::IDCANCEL, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = CFakeSignInHost{};
        host_.autoLogon = c.autoLogon;
        host_.password = c.password;
        host_.user = c.user;
        // In the first row the queued Cancel is never used, because no dialog opens. Were one
        // opened by mistake, both the dialog count and the connect count would differ.
        host_.logonResults = {c.dialogResult};
        // True says that the command found its owner, not that the sign-in went through: it is
        // also expected in the cancelled case.
        EXPECT_TRUE(Command(kCmdSignIn));
        EXPECT_EQ(host_.logonPages.size(), c.dialogs);
        EXPECT_EQ(host_.connects, c.connects);
    }
    host_ = CFakeSignInHost{};
    EXPECT_TRUE(Command(kCmdRegisterNewUser));
    // Registering uses the same dialog as signing in, but opens it on the page for new users.
    EXPECT_EQ(host_.logonPages, std::vector<int>{kLogonPageNew});
    EXPECT_FALSE(Command(12345));
}

TEST_F(SignInTest, SignInFromTheMenuAsksUntilBothAreGiven) {
    host_.logonResults = {win::IDOK, win::IDOK, win::IDOK};
    // Each incomplete round gets the text for what is missing: nothing given names both, a
    // password alone names the username. The third round is complete, so three dialogs go with two
    // messages and one save. The dialog opens although the default host could log on
    // automatically, unlike with kCmdSignIn.
    host_.givenCredentials = {{false, false}, {false, true}, {true, true}};
    Command(kCmdSignInFromMenu);
    ASSERT_EQ(host_.shown.size(), 2u);
    EXPECT_EQ(host_.shown[0].text, "The username and password are mandatory and should be at least 4 characters long");
    EXPECT_EQ(host_.shown[1].text, "The username is mandatory and should be at least 4 characters long");
    EXPECT_EQ(host_.logonPages.size(), 3u);
    EXPECT_EQ(host_.saves, 1);
}

// The account menu: signing in and registering while signed out; after
// this run's registration "Register New User..." stays greyed.
TEST_F(SignInTest, TheAccountMenuIsEnabledWhileSignedOutAndRegistrationOnlyOnce) {
    struct Case {
        const char* name;
        bool loggedOn;
        bool registrationClosed;
        bool signInEnabled;
        bool registerEnabled;
    };
    // Signing in depends only on being signed out. Registering also needs registration to be open,
    // so the second row is where the two items differ.
    const Case cases[] = {
        {"signed out", false, false, true, true},
        {"signed out after a registration", false, true, true, false},
        {"signed in", true, false, false, false},
        {"signed in after a registration", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.loggedOn = c.loggedOn;
        host_.registrationClosed = c.registrationClosed;
        // A new menu for each row, so that the greyed state of one case cannot carry over to the
        // next.
        win::HMENU menu = win::CreatePopupMenu();
        win::AppendMenu(menu, win::MF_STRING, kCmdSignInFromMenu, "Sign in");
        win::AppendMenu(menu, win::MF_STRING, kCmdRegisterNewUser, "Register New User...");
        signIn_.OnInitMenuPopup(menu);
        const auto enabled = [menu](int id) {
            // Only the greyed bit is tested, since the state can hold other flags too.
            return (win::GetMenuState(menu, static_cast<win::UINT>(id), win::MF_BYCOMMAND) & win::MF_GRAYED) == 0;
        };
        EXPECT_EQ(enabled(kCmdSignInFromMenu), c.signInEnabled);
        EXPECT_EQ(enabled(kCmdRegisterNewUser), c.registerEnabled);
        win::DestroyMenu(menu);
    }
}

TEST_F(SignInTest, SignOutAsksOnlyWithAConnectedCall) {
    struct Case {
        const char* name;
        int command;
        int connected;
        int answer;
        size_t questions, disconnects;
        int forgotten;
    };
    // Cancel must leave everything as it was: in the last row neither the disconnect nor the
    // forgetting happens, so the password is still stored.
    const Case cases[] = {
        {"no call", kCmdSignOut, 0, win::IDOK, 0, 1, 0},
        {"cancel sign in", kCmdCancelSignIn, 0, win::IDOK, 0, 1, 0},
        {"a call, OK", kCmdSignOut, 1, win::IDOK, 1, 1, 0},
        {"a call, Cancel keeps it", kCmdSignOut, 1, win::IDCANCEL, 1, 0, 0},
        {"forget, no call", kCmdSignOutForget, 0, win::IDOK, 0, 1, 1},
        {"forget, a call, Cancel keeps all", kCmdSignOutForget, 2, win::IDCANCEL, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = CFakeSignInHost{};
        host_.connectedCalls = c.connected;
        // One more than the connected calls, to tell the two counters apart: connected calls
        // decide whether to ask, listed calls are the number in the text. With 1 connected the
        // question speaks of 2 calls; with none connected the one listed call raises no question.
        host_.listedCalls = c.connected + 1;
        host_.messageResults = {c.answer};
        Command(c.command);
        ASSERT_EQ(host_.shown.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(host_.shown[0].text, "There are " + std::to_string(c.connected + 1) +
                                               " calls in progress, logging off will end them.\r\nAre you sure you "
                                               "want to log off?");
            EXPECT_EQ(host_.shown[0].type, win::MB_OKCANCEL | win::MB_ICONQUESTION);
        }
        ASSERT_EQ(host_.disconnects.size(), c.disconnects);
        if (c.disconnects > 0) {
            EXPECT_EQ(host_.disconnects[0].text, "Manual logoff from the popupmenu");
            // The type field holds the disconnect code here, not a message box style.
            EXPECT_EQ(host_.disconnects[0].type, 1u);
        }
        EXPECT_EQ(host_.forgotten, c.forgotten);
        EXPECT_EQ(host_.password, c.forgotten == 0);
    }
}

TEST_F(SignInTest, TheProfileCommand) {
    // Signed out: told so, nothing opens.
    host_.loggedOn = false;
    // EditProfile returns true only in the case where a changed contact is sent to the server;
    // being signed out, confirming without a change and cancelling all give false.
    EXPECT_FALSE(signIn_.EditProfile());
    ASSERT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.shown[0].text, "The client is not logged on");
    EXPECT_EQ(host_.profileEditors, 0);
    EXPECT_FALSE(signIn_.IsCommandEnabled(kCmdEditProfile));

    // Confirmed unchanged: settings saved, title refreshed, nothing sent.
    host_ = CFakeSignInHost{};
    CVoipSignalingMessageV2 answer;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.Username = "alice";
    answer.UserInfoV2.InNumber = "3185000";
    signIn_.OnLoggedOn(&answer);
    // The logon above has already notified the title once, so the counter is cleared to measure
    // the editor alone.
    titles_ = 0;
    std::string shownInNumber;
    // The contact handed to the editor is a prepared copy: "3185000" is shown there as "+3185000".
    // The plus must be taken off again afterwards, or the comparison would find a change and send
    // the contact for nothing.
    host_.editProfile = [&](TProfileEdit& edit) { shownInNumber = edit.contact.m_InNumber; };
    host_.profileResults = {win::IDOK};
    EXPECT_FALSE(signIn_.EditProfile());
    EXPECT_EQ(shownInNumber, "+3185000");
    EXPECT_TRUE(host_.updated.empty());
    EXPECT_EQ(host_.saves, 1);
    EXPECT_EQ(titles_, 1);
    // The caller id is sent on OK even when the contact itself is unchanged.
    EXPECT_EQ(host_.sentCallerIds, std::vector<std::string>{"+31201234567"});

    // A changed display name goes to the server; "presentation restricted" as caller id.
    host_.editProfile = [](TProfileEdit& edit) {
        edit.contact.m_DisplayName = "Alice B.";
        edit.callerIdOption = kCallerIdRestricted;
    };
    host_.profileResults = {win::IDOK};
    EXPECT_TRUE(signIn_.EditProfile());
    ASSERT_EQ(host_.updated.size(), 1u);
    EXPECT_EQ(host_.updated[0].m_DisplayName, "Alice B.");
    // The plus that was added for display must not reach the server, so the number is back to its
    // stored form.
    EXPECT_EQ(host_.updated[0].m_InNumber, "3185000");
    EXPECT_EQ(host_.callerId, "presentation restricted");

    // Cancelled: nothing.
    const int saves = host_.saves;
    // The edit function of the previous step is still installed and fills the edit record again;
    // the Cancel must make the sign-in side discard it without saving.
    host_.profileResults = {win::IDCANCEL};
    EXPECT_FALSE(signIn_.EditProfile());
    EXPECT_EQ(host_.saves, saves);
}

TEST_F(SignInTest, TheReconnectCountdownFollowsTheKernel) {
    // Without the switch "rd" the kernel retries unseen.
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
    signIn_.OnKernelNotify(msgShowReloginDlg, nullptr, 30000);
    EXPECT_TRUE(host_.countdown.empty());
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-rd"}));
    // With the switch given, the first notice opens the countdown and the second restarts the open
    // one with the new delay instead of opening another.
    signIn_.OnKernelNotify(msgShowReloginDlg, nullptr, 30000);
    signIn_.OnKernelNotify(msgShowReloginDlg, nullptr, 60000);
    signIn_.OnKernelNotify(msgCloseReloginDlg, nullptr, 0);
    // The command line is shared by the whole program, so it is put back before the check and the
    // next test starts without the switch.
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
    EXPECT_EQ(host_.countdown, (std::vector<std::string>{"run 30000 4", "restart 60000", "close"}));
}

// ---- The verification prompt --------------------------------------------------------------

TEST_F(SignInTest, TheVerificationPromptAgainstCounterNumbersAndSlots) {
    const std::string section = "Verification\\alice";
    struct Case {
        const char* name;
        int reason;
        bool verified, allSlotsFilled;
        int count;  // -1: none stored
        std::string cli;
        int editors;
        std::string wizard;  // empty: none
        uint32_t countAfter;
    };
    // Reasons 8 and 9 are automatic prompts: they stop once the count reaches 3, and each prompt
    // that does open adds one, as from 2 to 3 in the third row. Reason 9 starts the wizard if
    // there is a click-to-call number and the editor if there is none. Reasons 4 and 3 open the
    // editor whatever the count or the slots say, and leave the count alone.
    const Case cases[] = {
        {"8 with a verified number", 8, true, false, 0, "", 0, "", 0},
        {"9 with every slot filled", 9, false, true, 1, "+3130", 0, "", 1},
        {"9 with a free slot, Count 2 and a number", 9, false, false, 2, "+3130", 0, "+3130 of alice", 3},
        {"8 at Count 3", 8, false, false, 3, "", 0, "", 3},
        {"9 at Count 3", 9, false, false, 3, "+3130", 0, "", 3},
        {"9 without a number: the editor, counted", 9, false, false, -1, "", 1, "", 1},
        {"8: the editor, counted", 8, false, false, 1, "+3130", 1, "", 2},
        {"the menu command whatever the counter", 4, true, true, 3, "+3130", 1, "", 3},
        {"end cause 55", 3, false, false, 5, "", 1, "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = CFakeSignInHost{};
        CVoipSignalingMessageV2 answer;
        answer.UserInfoV2Present = true;
        answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
        answer.UserInfoV2.DisplayName = "Alice";  // no profile prompt
        // Four empty slots mean there is room for another number, which reason 9 needs; the row
        // with all five filled expects no prompt.
        answer.UserInfoV2.Numbers = {"+3110", "", "", "", ""};
        if (c.allSlotsFilled) answer.UserInfoV2.Numbers = {"+3110", "+3111", "+3112", "+3113", "+3114"};
        answer.VerificationInfoV1Present = true;
        answer.VerificationInfoV1.Verified = {c.verified, false, false, false, false};
        // The logon comes before the row's values are stored, because a logon can write a
        // click-to-call number itself and would then replace the one the row needs.
        signIn_.OnLoggedOn(&answer);
        // The rows share one store, so the count of the previous row has to be overwritten each
        // time; a row with -1 starts from 0.
        if (c.count >= 0)
            ui::shell::AppProfileWriteDword(section, "Count", static_cast<uint32_t>(c.count));
        else
            ui::shell::AppProfileWriteDword(section, "Count", 0);
        ui::shell::AppProfileWriteString("Click2Call\\alice", "Cli", c.cli);
        // The reason is in the low word and other bits are set above it, for example 0x30009 for
        // reason 9, so the handler has to separate the two.
        EXPECT_TRUE(Message(kMsgVerificationPrompt, static_cast<win::WPARAM>(0x30000 | c.reason)));
        EXPECT_EQ(host_.profileEditors, c.editors);
        EXPECT_EQ(host_.wizards, c.wizard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.wizard});
        EXPECT_EQ(ui::shell::AppProfileReadDword(section, "Count", 99), c.countAfter);
    }
}

// The program's stored account: "Sign out and forget password" keeps the
// name and leaves no password in the store or in the account.
TEST_F(SignInTest, ForgettingThePasswordEmptiesTheStore) {
    ::account::CStoredAccount& stored = ::account::CStoredAccount::GetInstance();
    std::string password = "alice-secret";
    // This test uses the program's real account object, which CProgramSignInHost reads and
    // changes, instead of the fixture's fake host.
    stored.SetCredentials("alice", password, true);
    stored.Save();
    CProgramSignInHost program;
    ASSERT_TRUE(program.HasStoredPassword());
    program.ForgetPassword();
    EXPECT_FALSE(program.HasStoredPassword());
    EXPECT_FALSE(program.GetAutoLogon());
    EXPECT_EQ(program.GetStoredUsername(), "alice");
    ::account::CStoredAccount again;  // as the next start reads it
    // The second object reads what was saved, so these checks cover the store, while those on
    // program cover the account in memory.
    EXPECT_EQ(again.GetUsername(), "alice");
    EXPECT_EQ(again.GetPassword(), "");
    EXPECT_FALSE(again.GetAutoLogon());
}

// ---- Through the main window -------------------------------------------------------------

class CWindowHost final : public mainwindowtest::CTestMainWindowHost {
public:
    explicit CWindowHost(ISignInHost& signIn) : m_signIn(signIn) {}
    // Gives the window the fixture's fake host, so what the window's sign-in side does can be read
    // from host_.
    ISignInHost* GetSignInHost() override { return &m_signIn; }

private:
    // Not owned: the host passed in has to outlive this object and the window that uses it.
    ISignInHost& m_signIn;
};

TEST_F(SignInTest, TheMainWindowHandsTheKernelsAnswerOn) {
    // Keeps the window from signing in by itself at the start, so the single connect counted
    // further down comes from the click.
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
    ui::skin::RegisterBuiltinSkin();
    CWindowHost windowHost(host_);
    {
        // The inner block ends the window's life before the command line is restored and the skin
        // it uses is unloaded.
        CQuennixDlg window(windowHost);
        ASSERT_TRUE(window.Create(false));
        // The window has a sign-in object of its own; the fixture's signIn_ shares host_ with it
        // but takes no part here.
        ASSERT_NE(window.GetSignIn(), nullptr);
        win::PostMessage(window.m_hWnd, kMsgKernelStatus, msgLOGON_FAIL,
                         win::MakePayload(std::make_unique<CVoipSignalingMessageV2>(Refusal(3))));
        // The status message was posted, not sent, so nothing has happened until the queue is
        // pumped. The refusal travels with it as a heap payload.
        wintest::Pump();
        ASSERT_EQ(host_.shown.size(), 1u);
        EXPECT_EQ(host_.shown[0].caption, "Talmo - (3)");
        // The unprepared dialog answers Cancel, so the handling of the failure ends after one
        // dialog and the pump returns.
        EXPECT_EQ(host_.logonPages.size(), 1u);
        EXPECT_FALSE(window.IsOnline());

        // The offline view's click signs in: automatic logon, no dialog.
        win::SendMessage(window.m_hWnd, win::WM_LBUTTONDOWN, 0, 0);
        // Sent messages are handled before SendMessage returns, so no pump is needed here. The
        // dialog count stays at the 1 left by the failed logon.
        EXPECT_EQ(host_.connects, 1);
        EXPECT_EQ(host_.logonPages.size(), 1u);
        // A menu command reaches the sign-in side.
        win::SendMessage(window.m_hWnd, win::WM_COMMAND, kCmdSignOut, 0);
        // No call is connected in the default host, so the sign-out goes through without a
        // question.
        EXPECT_EQ(host_.disconnects.size(), 1u);
        // "Received Verification Code..." posts the prompt, which opens the editor.
        win::SendMessage(window.m_hWnd, win::WM_COMMAND, kCmdReceivedVerificationCode, 0);
        // Still 0, because the command only posts the prompt; the editor opens in the pump that
        // follows.
        EXPECT_EQ(host_.profileEditors, 0);
        wintest::Pump();
        EXPECT_EQ(host_.profileEditors, 1);
        window.DestroyWindow();
    }
    ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
    // The skin is held by a single shared object, so it is unloaded here to leave nothing loaded
    // for later tests.
    ui::skin::CSkinXml::GetInstance().Unload();
}

}  // namespace

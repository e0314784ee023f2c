// The registration step of the getting-started wizard: the checks of a
// new account's data before anything is sent (39 and 40 characters,
// blanks, digits only), the logon mode's empty fields, and the service's
// answers: a success, a name taken (2), an invalid client (15), a silent
// refusal (39), the counted refusals up to the fifth, which ends the wizard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "ui/account/AccountServices.h"
#include "ui/mainwindow/RegistrationPage.h"
#include "ui/shell/RegistryHelpers.h"

namespace registration_page_test {

using namespace ui::mainwindow;
namespace win = platform::win;

TEST(NewAccountChecks, FirstRefusalWins) {
    struct TCase {
        std::string user;
        const char* password;
        const char* email;
        int32_t result;
        const char* message;
    };
    const std::string name39(39, 'a'), name40(40, 'a');
    const TCase cases[] = {
        {name39, "secret12", "a@example.test", 0, ""},
        {name40, "secret12", "a@example.test", 8, "The username is too long, it should not exceed 39 characters."},
        {"  abc1  ", "secret12", "a@example.test", 0, ""},
        {"  abc  ", "secret12", "a@example.test", 8, "The username is too short, it should be at least 4 characters."},
        {"12345", "secret12", "a@example.test", 8,
         "A username must at least contain one letter instead of only digits"},
        {"ab cd", "secret12", "a@example.test", 8,
         "An unsupported character ' ' was used in the username, please choose a different name."},
        {"abcd", "secret12", "", 8, "The email address is mandatory"},
        {"abcd", "secret12", "not an address", 8, "The email address you supplied is not a valid address"},
    };
    for (const TCase& c : cases) {
        std::string user = c.user;
        const TNewAccountCheck check = CheckNewAccount(user, c.password, c.password, c.email);
        EXPECT_EQ(check.result, c.result) << c.user;
        EXPECT_EQ(check.message, c.message) << c.user;
    }
    std::string user = "abcd";
    EXPECT_EQ(CheckNewAccount(user, "secret12", "other123", "a@example.test").result, 9);
}

// The kernel the page talks to: logons and registrations counted.
class CKernelFake final : public ui::account::IAccountKernel {
public:
    void Connect() override { ++connects; }
    void Disconnect(int32_t reason, const std::string& text) override {
        disconnects.push_back(std::to_string(reason) + " " + text);
    }
    bool IsLoggedOn() override { return false; }
    bool ChangePassword(win::HWND, uint32_t, std::string&, std::string&) override { return false; }
    bool SendRequest(win::HWND, uint32_t, uint16_t&, CVoipSignalingMessageV2&, uint32_t, int32_t) override {
        return false;
    }
    bool RemoveRequest(uint16_t) override { return true; }
    void Register(const CKernel::TRegistration& registration) override { registrations.push_back(registration); }
    bool SendMailRequest(win::HWND, uint32_t, const CVoipSignalingTypes::IEMailRequestV1&) override { return false; }
    void ClearMailRequest() override {}
    std::string GetNewsletterEmail() override { return {}; }
    int connects = 0;
    std::vector<std::string> disconnects;
    std::vector<CKernel::TRegistration> registrations;
};

class RegistrationPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        previousKernel_ = ui::account::SetAccountKernel(&kernel_);
        previousBox_ = ui::account::SetAccountMessageBox(
            [this](win::HWND, const std::string& text, const std::string& caption, uint32_t) {
                boxes.push_back(caption + ": " + text);
                return 1;
            });
        ASSERT_TRUE(win::CreateWindowEx(&parent_, 0, win::WS_POPUP, win::RECT{0, 0, 400, 300}, nullptr, "wizard"));
        ASSERT_TRUE(page_.Create(parent_.m_hWnd, platform::gdi::RECT{0, 0, 400, 300}));
        CChildBusyDlg::THost host;
        host.countRegistration = [this] { return ++registrations; };
        host.setRegistrationLimitReached = [this] { limitReached = true; };
        host.endWizard = [this] { ++wizardEnds; };
        page_.SetHost(host);
        page_.m_texts[CChildBusyDlg::kUserName] = "newuser";
        page_.m_texts[CChildBusyDlg::kPassword] = page_.m_texts[CChildBusyDlg::kRepeated] = "secret12";
        page_.m_texts[CChildBusyDlg::kEmail] = "new@example.test";
    }
    void TearDown() override {
        if (page_.m_hWnd != nullptr) page_.DestroyWindow();
        if (parent_.m_hWnd != nullptr) parent_.DestroyWindow();
        ui::account::SetAccountMessageBox(previousBox_);
        ui::account::SetAccountKernel(previousKernel_);
    }
    void Reply(int32_t code, const std::string& info = {}) {
        auto reply = std::make_unique<CVoipSignalingMessageV2>();
        reply->ResultV1Present = true;
        reply->ResultV1.ResultCode = static_cast<uint32_t>(code);
        reply->ResultV1.ResultText = info;
        win::SendMessage(page_.m_hWnd, CChildBusyDlg::kMsgRegistrationReply, 0, win::MakePayload(std::move(reply)));
    }

    testsupport::ScopedTalmoHome home_{"talmo-registration"};
    CKernelFake kernel_;
    ui::account::IAccountKernel* previousKernel_ = nullptr;
    ui::account::MessageBoxFunction previousBox_;
    wintest::CTestWindow parent_;
    CChildBusyDlg page_;
    std::vector<std::string> boxes;
    int registrations = 0, wizardEnds = 0;
    bool limitReached = false;
};

TEST_F(RegistrationPageTest, TheLook) {
    page_.SetStatusText("%s", "Registering at the server...");
    win::ShowWindow(page_.m_hWnd, win::SW_SHOW);
    win::ShowWindow(parent_.m_hWnd, win::SW_SHOW);
    wintest::Pump();
    win::HBITMAP picture = win::RenderWindow(parent_.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "registering_400x300", 48, 120));
    platform::gdi::DeleteObject(picture);
}

TEST_F(RegistrationPageTest, LogonModeWantsNameAndPassword) {
    page_.SetLogonMode(true);
    page_.m_texts[CChildBusyDlg::kUserName].clear();
    page_.m_texts[CChildBusyDlg::kPassword].clear();
    page_.OnPageEnter();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The username and password are mandatory"), std::string::npos);
    EXPECT_EQ(kernel_.connects, 0);
    page_.m_texts[CChildBusyDlg::kUserName] = "alice";
    page_.m_texts[CChildBusyDlg::kPassword] = "alice-test";
    page_.OnPageEnter();
    EXPECT_EQ(kernel_.connects, 1);
    EXPECT_TRUE(kernel_.registrations.empty());
}

TEST_F(RegistrationPageTest, SuccessCountsTheRunsRegistration) {
    page_.OnPageEnter();
    ASSERT_EQ(kernel_.registrations.size(), 1u);
    EXPECT_EQ(kernel_.registrations[0].m_acsTexts[0], "new@example.test");
    Reply(1);
    EXPECT_TRUE(page_.IsSucceeded());
    EXPECT_TRUE(limitReached);
    EXPECT_EQ(ui::shell::AppProfileReadDword("GettingStarted", "RegisterUserSucceeded", 0), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Username newuser was successfully registered"), std::string::npos);
}

TEST_F(RegistrationPageTest, RefusalsByTheirCodes) {
    page_.OnPageEnter();
    Reply(2);  // the name is taken: no message, other names are offered
    EXPECT_TRUE(page_.IsOtherOutcome());
    EXPECT_FALSE(page_.IsFailed());
    EXPECT_TRUE(page_.m_userNameProblem);
    EXPECT_TRUE(boxes.empty());
    Reply(39);
    EXPECT_TRUE(page_.IsFailed());
    EXPECT_TRUE(boxes.empty());
    Reply(18);
    EXPECT_TRUE(page_.m_emailProblem);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Registration error - (18): ", 0), 0u);
    EXPECT_EQ(page_.GetFailedAttempts(), 0);
    Reply(7, "closed today");
    EXPECT_EQ(page_.GetResult(), 22);
    EXPECT_NE(boxes.back().find("Additional info: closed today"), std::string::npos);
    // An invalid client: its message at once, counted, never the end.
    for (int i = 0; i < 5; ++i) Reply(15);
    EXPECT_EQ(page_.GetFailedAttempts(), 6);
    EXPECT_EQ(wizardEnds, 0);
}

TEST_F(RegistrationPageTest, TheFifthCountedRefusalEndsTheWizard) {
    page_.OnPageEnter();
    for (int i = 0; i < 4; ++i) Reply(19);
    EXPECT_EQ(wizardEnds, 0);
    boxes.clear();
    Reply(20);
    EXPECT_EQ(wizardEnds, 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("technical problem"), std::string::npos);
    EXPECT_NE(boxes[1].find("Too many registration attempts"), std::string::npos);
    // A reply without a result and a notification without a reply.
    auto empty = std::make_unique<CVoipSignalingMessageV2>();
    win::SendMessage(page_.m_hWnd, CChildBusyDlg::kMsgRegistrationReply, 0, win::MakePayload(std::move(empty)));
    EXPECT_EQ(page_.GetResult(), 45);
    EXPECT_EQ(boxes[2].rfind("Registration error - (-2): ", 0), 0u);
    page_.OnPageAbort();
    EXPECT_EQ(kernel_.disconnects.back(), "9 Registration aborted by user");
    EXPECT_TRUE(page_.IsFailed());
}

}  // namespace registration_page_test

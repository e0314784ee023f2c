// Calls refused or about to end for lack of credit bring up the credit
// message: each credit notification with its text and reason, the used-up
// free trial calls asking for the bonus instead where the service offers
// it; the program's credit message is a window beside the main window that
// a second notice replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/CallTypes.h"
#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "ui/account/AccountPageDlg.h"
#include "ui/mainwindow/CreditNotices.h"

namespace credit_notices_test {

namespace win = platform::win;
using namespace ui::mainwindow;

class CFakeCreditHost final : public ICreditNoticeHost {
public:
    bool IsBonusEnabled() override { return bonus; }
    void RequestFreeTrialBonus() override { ++bonusRequests; }
    void ShowCreditMessage(const std::string& text, int32_t code) override {
        shown.push_back(std::to_string(code) + ": " + text);
    }
    bool bonus = false;
    int bonusRequests = 0;
    std::vector<std::string> shown;
};

TEST(CreditNotices, EachCreditNotificationShowsTheCreditMessage) {
    struct Case {
        int32_t code;
        bool bonus;
        bool taken;
        std::string shown;  // empty: nothing shown
        int bonusRequests;
    };
    const std::string trial =
        "You have reached the maximum number of free trial calls.\r\nTo make unlimited calls please buy "
        "credit.\r\n\r\nDo you want to go to the website where you can buy credit?";
    const Case cases[] = {
        {msgNoCreditsToStartCall, false, true, "26: ", 0},
        {msgNoCreditsToCompleteCall, true, true, "27: ", 0},
        {msgOneMinuteLeft, false, true,
         "28: Within 1 minute your credit will expire! Buy credit now to keep enjoying our incredibly low rates!", 0},
        {msgMaxFreeTrialCallsReached, false, true, "22: " + trial, 0},
        {msgMaxFreeTrialCallsReached, true, true, "", 1},
        // The start page tells these itself; the credit message follows
        // with the notification of the refused start.
        {msgBalanceTooLow, false, false, "", 0},
        {msgConnected, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CFakeCreditHost host;
        host.bonus = c.bonus;
        CCreditNotices notices(host);
        EXPECT_EQ(notices.OnCallNotify(c.code), c.taken);
        EXPECT_EQ(host.shown, c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown});
        EXPECT_EQ(host.bonusRequests, c.bonusRequests);
    }
}

TEST(CreditNotices, TheProgramsCreditMessageIsShownAndASecondReplacesIt) {
    win::CWindow owner;
    ASSERT_TRUE(win::CreateWindowEx(&owner, 0, win::WS_POPUP, win::RECT{0, 0, 340, 600}, nullptr, "Talmo"));
    CProgramCreditNoticeHost host(owner.m_hWnd);
    ui::account::CAccountPageDlg& message = ui::account::CAccountPageDlg::GetInstance();
    host.ShowCreditMessage(std::string(), msgNoCreditsToStartCall);
    ASSERT_NE(message.m_hWnd, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(message.m_hWnd));
    EXPECT_EQ(win::GetWindowText(message.m_hWnd), "Credit message");
    EXPECT_EQ(message.GetText(),
              "Sorry, you do not have enough credits.<BR>Please visit your account pages to buy additional credits.");
    EXPECT_EQ(message.GetActionId(), 0);
    // The main window stays usable: a running call can still be ended.
    EXPECT_TRUE(win::IsWindowEnabled(owner.m_hWnd));
    const win::HWND first = message.m_hWnd;
    host.ShowCreditMessage("You have reached the maximum number of free trial calls.", msgMaxFreeTrialCallsReached);
    EXPECT_FALSE(win::IsWindow(first) && first != message.m_hWnd);
    EXPECT_EQ(message.GetText(), "You have reached the maximum number of free trial calls.");
    EXPECT_EQ(message.GetActionId(), 7);
    // Close puts it away.
    win::SendMessage(message.m_hWnd, win::WM_COMMAND, win::IDOK, 0);
    EXPECT_FALSE(win::IsWindowVisible(message.m_hWnd));
    message.DestroyWindow();
    owner.DestroyWindow();
}

}  // namespace credit_notices_test

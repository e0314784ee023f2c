// The header's credit as the account state sets it: the whole amount with
// the currency's sign, a debt with its minus in front. Rendered headless
// and compared with the golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowIds.h"
#include "ui/mainwindow/MainWindowNotify.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

class CCreditHost final : public mainwindowtest::CTestMainWindowHost {
public:
};

class MainWindowCreditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
    }
    void TearDown() override {
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    testsupport::ScopedTalmoHome home_{"talmo-mainwindow-credit"};
    CCreditHost host_;
};

CVoipSignalingMessageV2 CreditAnswer(int64_t amount) {
    CVoipSignalingMessageV2 message;
    message.BalanceV4Present = true;
    message.BalanceV4.Amount = amount;
    message.BalanceV4.Currency = "EUR";
    return message;
}

TEST_F(MainWindowCreditTest, TheHeaderShowsTheCreditAndADebt) {
    CQuennixDlg dialog(host_);
    ASSERT_TRUE(dialog.Create(false));
    wintest::Pump();
    dialog.OnKernelStatus(msgLOGGED_ON);
    win::MoveWindow(dialog.m_hWnd, 0, 0, 340, 600, 1);
    wintest::Pump();
    ASSERT_NE(dialog.GetNotify(), nullptr);
    win::CWindow* amount = dialog.GetSkinControl("credit.amount");
    ASSERT_NE(amount, nullptr);

    const CVoipSignalingMessageV2 credit = CreditAnswer(-1250000);
    dialog.GetNotify()->Account().UpdateAccountInfo(&credit);
    wintest::Pump();
    EXPECT_EQ(ui::shell::GetControlText(amount->m_hWnd),
              "\xE2\x82\xAC"
              "12.50");
    EXPECT_EQ(dialog.GetNotify()->GetCreditsText(),
              "Credits: \xE2\x82\xAC"
              "12.50");
    win::HBITMAP picture = win::RenderWindow(dialog.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "online_credit_340x600", 48, 120));
    platform::gdi::DeleteObject(picture);

    const CVoipSignalingMessageV2 debt = CreditAnswer(150000);
    dialog.GetNotify()->Account().UpdateAccountInfo(&debt);
    wintest::Pump();
    EXPECT_EQ(ui::shell::GetControlText(amount->m_hWnd),
              "-\xE2\x82\xAC"
              "1.50");
    EXPECT_TRUE(dialog.GetNotify()->Account().HasNoCredit());
}

}  // namespace

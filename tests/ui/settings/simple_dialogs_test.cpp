#include <gtest/gtest.h>

#include <string>

#include "account/StoredAccount.h"
#include "platform/registry/Registry.h"
#include "tests/platform/win/ControlTestSupport.h"
#include "tests/support/Home.h"
#include "ui/settings/SimpleDialogs.h"

namespace {

using namespace platform::win;
using ui::settings::CDirectCallNumberDlg;
using ui::settings::CDlgSimpleMessageBox;
namespace reg = platform::registry;

TEST(DirectCallNumber, TheNumberIsKeptAsCliUnderClick2CallOfTheUser) {
    testsupport::ScopedTalmoHome home;
    ASSERT_TRUE(CDirectCallNumberDlg::StoreNumber("alice", "+31201234567"));
    reg::Key key;
    ASSERT_EQ(reg::Key::Open(reg::Hive::CurrentUser, account::ProfileKey("Click2Call\\alice"), key), reg::Error::Ok);
    std::string cli;
    ASSERT_EQ(key.QueryString("Cli", cli), reg::Error::Ok);
    EXPECT_EQ(cli, "+31201234567");
    EXPECT_EQ(CDirectCallNumberDlg::StoredNumber("alice"), "+31201234567");
    EXPECT_EQ(CDirectCallNumberDlg::StoredNumber("bob"), "");
}

TEST(DirectCallNumber, AUserNameThatWouldReachAnotherKeyIsRefused) {
    testsupport::ScopedTalmoHome home;
    for (const std::string& name :
         {std::string(), std::string("..\\Accounts"), std::string("alice\\x"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(CDirectCallNumberDlg::StoreNumber(name, "+3120")) << name;
    }
    reg::Key key;
    EXPECT_NE(reg::Key::Open(reg::Hive::CurrentUser, account::ProfileKey("Click2Call\\alice"), key), reg::Error::Ok);
}

// Ends the dialog that the test runs modally with a command once it shows.
class CEnder : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_TIMER) {
            KillTimer(1);
            if (action) action();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::function<void()> action;
};

TEST(DirectCallNumber, CancelReturnsTwoAndLeavesTheNumberEmptyOkReturnsTheTypedNumber) {
    CEnder ender;
    ASSERT_TRUE(ender.Create());
    {
        CDirectCallNumberDlg dialog;
        ender.action = [&] {
            SetDlgItemText(dialog.m_hWnd, CDirectCallNumberDlg::kNumberId, "+3120555");
            SendMessage(dialog.m_hWnd, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
        };
        ender.SetTimer(1, 10);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.GetNumber(), "");
    }
    {
        CDirectCallNumberDlg dialog;
        std::string caption;
        ender.action = [&] {
            caption = GetWindowText(dialog.m_hWnd);
            SetDlgItemText(dialog.m_hWnd, CDirectCallNumberDlg::kNumberId, "+3120555");
            SendMessage(dialog.m_hWnd, WM_COMMAND, MakeWParam(IDOK, 0), 0);
        };
        ender.SetTimer(1, 10);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetNumber(), "+3120555");
        EXPECT_FALSE(caption.empty());  // the product name
    }
    ender.DestroyWindow();
}

TEST(SimpleMessageBox, ShowsItsCaptionAndMessageKeepsItsSizeAndCloseEndsWithOk) {
    CEnder ender;
    ASSERT_TRUE(ender.Create());
    const std::string longText(3000, 'x');
    for (const auto& [caption, message] :
         {std::pair<std::string, std::string>{"Invalid phone number", "Call ended."}, {"", longText}}) {
        CDlgSimpleMessageBox box(caption, message);
        std::string shownCaption, shownMessage;
        RECT size{};
        ender.action = [&] {
            shownCaption = GetWindowText(box.m_hWnd);
            shownMessage = GetDlgItemText(box.m_hWnd, CDlgSimpleMessageBox::kMessageId);
            GetClientRect(box.m_hWnd, &size);
            SendMessage(box.m_hWnd, WM_COMMAND, MakeWParam(IDOK, 0), 0);
        };
        ender.SetTimer(1, 10);
        EXPECT_EQ(box.DoModal(), IDOK);
        EXPECT_EQ(shownCaption, caption);
        EXPECT_EQ(shownMessage, message);
        EXPECT_EQ(size.right, DialogUnitsToPixelsX(304));
        EXPECT_EQ(size.bottom, DialogUnitsToPixelsY(98));
    }
    ender.DestroyWindow();
}

}  // namespace

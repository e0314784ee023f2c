// The credit message: the reasons by notification, the auto-logon address
// opened only after the service confirmed the GUID, the plain account page
// on a time-out or when not logged on, and replies to older requests
// ignored. A stand-in "xdg-open" records what was opened.
#include <gtest/gtest.h>

#include <memory>

#include "account/StoredAccount.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/controls/LinkOpenerStub.h"
#include "ui/account/AccountPageDlg.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using ui::account::CAccountPageDlg;

TEST(AccountPage, ActionIdsFollowTheCallAndClickToCallNotifications) {
    struct Case {
        int code, call, click2Call;
    };
    for (const Case& c : {Case{17, 3, 0}, Case{18, 4, 0}, Case{19, 5, 0}, Case{20, 6, 0}, Case{21, 0, 0},
                          Case{22, 7, 0}, Case{12, 0, 9}, Case{13, 0, 10}, Case{14, 0, 11}, Case{15, 0, 0},
                          Case{16, 0, 12}, Case{0, 0, 0}, Case{99, 0, 0}}) {
        CAccountPageDlg page;
        page.SetCallContent(nullptr, "x", c.code);
        EXPECT_EQ(page.GetActionId(), c.call) << c.code;
        page.SetClick2CallContent(nullptr, "x", c.code);
        EXPECT_EQ(page.GetActionId(), c.click2Call) << c.code;
    }
}

class AccountPageLink : public ::testing::Test {
protected:
    void SetUp() override {
        std::string password = "secret1";
        account::CStoredAccount::GetInstance().SetCredentials("john.doe(1)", password, false);
    }
    void Open(int actionId) {
        page.SetContent(nullptr, "", actionId);
        ASSERT_TRUE(page.CreateModeless());
    }
    void Click() { SendMessage(page.m_hWnd, ui::controls::CMyHyperLink::kClickedMessage, CAccountPageDlg::kLinkId, 0); }
    void Answer(uint16_t requestId, int status, CVoipSignalingMessageV2* reply) {
        SendMessage(page.m_hWnd, CAccountPageDlg::kReplyMessage, (static_cast<WPARAM>(requestId) << 16) | status,
                    MakePayload(std::unique_ptr<CVoipSignalingMessageV2>(reply)));
    }
    std::string Guid() const {
        return kernel.requests.empty() || !kernel.requests.back().GuidV1Present ? std::string()
                                                                                : kernel.requests.back().GuidV1;
    }
    testsupport::ScopedTalmoHome home;
    skinnedtest::LinkOpenerStub opener;
    FakeKernel kernel;
    CAccountPageDlg page;
};

TEST_F(AccountPageLink, TheConfirmedGuidOpensTheAutoLogonAddressPercentEncoded) {
    Open(7);
    Click();
    ASSERT_EQ(kernel.requests.size(), 1u);
    EXPECT_EQ(kernel.requests[0].HeaderV2.MessageType, 33);
    const std::string guid = Guid();
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_FALSE(opener.Opened());  // nothing before the answer
    Answer(page.GetRequestId(), 0, Reply(132, 1));
    EXPECT_EQ(opener.WaitForOpened(),
              GetAutoLogonUrl() + "?username=john.doe%281%29&guid=" + guid + "&actionid=7&languagecode=en\n");
    EXPECT_EQ(kernel.removed.size(), 1u);
}

TEST_F(AccountPageLink, AnUnconfirmedGuidOpensNothingAndATimeOutOpensThePlainPage) {
    Open(12);
    Click();
    Answer(page.GetRequestId(), 0, Reply(132, 0));
    Answer(page.GetRequestId(), 1, nullptr);  // the request is gone: ignored
    EXPECT_FALSE(opener.Opened());
    Click();
    const uint16_t older = page.GetRequestId();
    Click();
    Answer(older, 0, Reply(132, 1));  // an older request's answer
    EXPECT_FALSE(opener.Opened());
    Answer(page.GetRequestId(), 1, nullptr);
    EXPECT_EQ(opener.WaitForOpened(), GetWebsiteUrl() + "/myaccount?languagecode=en\n");
}

TEST_F(AccountPageLink, NotLoggedOnOpensTheAccountPageAtOnce) {
    kernel.loggedOn = false;
    Open(0);
    Click();
    EXPECT_TRUE(kernel.requests.empty());
    EXPECT_EQ(opener.WaitForOpened(), GetWebsiteUrl() + "/myaccount?languagecode=en\n");
}

TEST_F(AccountPageLink, AnEmptyTextShowsTheDefaultMessage) {
    Open(0);
    EXPECT_EQ(page.GetText(),
              "Sorry, you do not have enough credits.<BR>Please visit your account pages to buy additional credits.");
    EXPECT_TRUE(Rendered(page.m_hWnd, "account_page"));
}

}  // namespace

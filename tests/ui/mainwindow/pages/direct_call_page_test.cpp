// The direct-call page in the main window: its look logged on, the price
// texts of charge replies, one charge request per change of the numbers,
// replies to older requests and time-outs, the Call button (only with a
// destination, logged on) placing a click-to-call back to the stored own
// number, and Enter in the own-number box pressing nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/session/Kernel.h"
#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ComboBox.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/calls/CallHost.h"
#include "ui/mainwindow/pages/ChildDlgDirectCall.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/skin/SkinXml.h"

namespace direct_call_page_test {

using namespace ui::mainwindow;
namespace win = platform::win;
using wintest::Pump;

constexpr const char* kDirectCallGolden = "tests/ui/mainwindow/golden";

// ---- Price texts ----------------------------------------------------------------

TEST(DirectCallPrice, RepliesBecomeTheCallButtonsTooltip) {
    struct TCase {
        uint64_t fee1, minute1, fee2, minute2;
        int extended;
        const char* text;
    };
    const TCase cases[] = {
        {0, 0, 0, 0, 0, "This call is FREE!"},
        {100000, 0, 50000, 0, 0, "0.15 per call"},
        {0, 20000, 0, 10000, 0, "0.03 / Minute"},
        {100000, 20000, 0, 0, 0, "0.02 / Minute (connection fee: 0.10)"},
        {0, 20000, 0, 0, 1, "0.02 / Minute (Your freedays have expired; normal rates will be applied.)"},
        {0, 0, 0, 0, 2, "This call is FREE! (You have exceeded the fair use policy)"},
    };
    for (const TCase& c : cases) {
        CVoipSignalingMessageV2 reply;
        reply.ClickToCallChargeInfoV1Present = true;
        reply.ClickToCallChargeInfoV1.ConnectionFee1 = c.fee1;
        reply.ClickToCallChargeInfoV1.MinuteRate1 = c.minute1;
        reply.ClickToCallChargeInfoV1.ConnectionFee2 = c.fee2;
        reply.ClickToCallChargeInfoV1.MinuteRate2 = c.minute2;
        reply.ExtendedChargeInfoV1Present = c.extended != 0;
        reply.ExtendedChargeInfoV1 = static_cast<uint32_t>(c.extended);
        std::string text = DirectCallPriceText(reply, "");
        for (char& ch : text)
            if (ch == ',') ch = '.';  // the locale's separator
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(DirectCallPriceText(CVoipSignalingMessageV2{}, ""), "");
}

// ---- The page in the main window ----------------------------------------------------------

// Calls that record the click-to-calls started.
class CRecordingCalls final : public mainwindowtest::CQuietCallHost {
public:
    bool StartOutgoing(const TOutgoingCall& call, win::HWND, uint32_t, int32_t& callId, std::string&) override {
        started.push_back(call);
        callId = 3;
        return true;
    }
    bool IsLoggedOn() override { return true; }
    std::string GetLoggedOnUserName() override { return "alice"; }
    std::vector<TOutgoingCall> started;
};

class CHost final : public mainwindowtest::CTestMainWindowHost {
public:
    ICallHost* GetCallHost() override { return &calls; }
    CRecordingCalls calls;
};

class DirectCallPageTest : public ::testing::Test, public IDirectCallAccount, public IDirectCallHost {
protected:
    // IDirectCallAccount: no verified numbers, no caller id, no currency.
    std::vector<std::string> VerifiedOwnNumbers() override { return {}; }
    std::string CallerIdSetting() override { return {}; }
    std::string Currency() override { return {}; }
    void OpenHelp() override {}
    // IDirectCallHost: the calls placed recorded (the window places them as
    // click-to-calls), the charge requests counted.
    void StartDirectCall(const std::string& destination) override { started.push_back(destination); }
    bool RequestCharge(win::HWND, uint16_t& id, const std::string&, const std::string&) override {
        id = ++requests;
        return true;
    }
    void RemoveChargeRequest(uint16_t id) override { removed.push_back(id); }
    bool ChargeInfoWanted() override { return chargeWanted; }
    std::string LoggedOnUserName() override { return "alice"; }

    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        ui::shell::AppProfileWriteString("Click2Call\\alice", "Cli", "+31201234567");
        dialog_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(dialog_->Create(false));
        win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, 600, 1);
        dialog_->OnKernelStatus(msgLOGGED_ON);
        dialog_->ShowPage(kPageDirectCall);
        shown_ = &dialog_->DirectCallPage();
        // A page of the test's own in the window, with the test's kernel:
        // requests counted, ids handed out.
        own_ = std::make_unique<CChildDlgDirectCall>(*this, *this);
        ASSERT_TRUE(win::CreateWindowEx(own_.get(), win::WS_EX_CONTROLPARENT, win::WS_CHILD, win::RECT{0, 0, 340, 400},
                                        dialog_->m_hWnd));
        own_->SetViewId("DirectCall");
        own_->CreateControls();
        page_ = own_.get();
        // The kernel's own word on the state (not logged on here) comes first.
        Pump();
        for (CChildDlgDirectCall* page : {shown_, page_})
            win::SendMessage(page->m_hWnd, CChildDlgDirectCall::kMsgConnectionState, CChildDlgDirectCall::kLoggedOn, 0);
        Pump();
    }
    void TearDown() override {
        if (own_ && own_->m_hWnd != nullptr) own_->DestroyWindow();
        own_.reset();
        dialog_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    win::HWND Item(int id) const { return win::GetDlgItem(page_->m_hWnd, id); }
    void Type(const std::string& destination) { TypeInto(*page_, destination); }
    static void TypeInto(CChildDlgDirectCall& page, const std::string& destination) {
        win::SendMessage(win::GetDlgItem(page.m_hWnd, CChildDlgDirectCall::kDestination), win::WM_SETTEXT, 0,
                         reinterpret_cast<win::LPARAM>(destination.c_str()));
        win::SendMessage(page.m_hWnd, win::WM_COMMAND,
                         static_cast<win::WPARAM>(CChildDlgDirectCall::kDestination) | (win::EN_CHANGE << 16), 0);
    }
    void Hover() {
        win::MSG msg{};
        msg.hwnd = Item(CChildDlgDirectCall::kCall);
        msg.message = win::WM_MOUSEMOVE;
        page_->PreTranslateMessage(msg);
    }
    void Reply(uint16_t id, uint16_t status, bool withPrice) {
        auto reply = std::make_unique<CVoipSignalingMessageV2>();
        reply->HeaderV2.MessageType = 134;
        reply->ResultV1Present = true;
        reply->ResultV1.ResultCode = 1;
        reply->ClickToCallChargeInfoV1Present = withPrice;
        win::SendMessage(page_->m_hWnd, CChildDlgDirectCall::kMsgChargeReply,
                         (static_cast<win::WPARAM>(id) << 16) | status, win::MakePayload(std::move(reply)));
    }
    std::string Tooltip() {
        win::NMTTDISPINFO info;
        info.hdr.idFrom = reinterpret_cast<win::UINT_PTR>(Item(CChildDlgDirectCall::kCall));
        info.hdr.code = win::TTN_GETDISPINFO;
        info.uFlags = win::TTF_IDISHWND;
        win::SendMessage(page_->m_hWnd, win::WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<win::LPARAM>(&info));
        return info.lpszText == nullptr ? std::string() : std::string(info.lpszText);
    }

    testsupport::ScopedTalmoHome home_{"talmo-directcall"};
    CHost host_;
    std::unique_ptr<CQuennixDlg> dialog_;
    CChildDlgDirectCall* shown_ = nullptr;
    std::unique_ptr<CChildDlgDirectCall> own_;
    CChildDlgDirectCall* page_ = nullptr;
    std::vector<std::string> started;
    std::vector<uint16_t> removed;
    uint16_t requests = 0;
    bool chargeWanted = true;
};

TEST_F(DirectCallPageTest, TheLookLoggedOn) {
    TypeInto(*shown_, "+44 20 1234 5678");
    Pump();
    win::HBITMAP picture = win::RenderWindow(dialog_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kDirectCallGolden, "online_directcall_340x600", 48, 120));
    platform::gdi::DeleteObject(picture);
}

TEST_F(DirectCallPageTest, CallNeedsADestinationAndPlacesIt) {
    EXPECT_EQ(page_->GetOwnNumber(), "+31201234567");
    EXPECT_FALSE(win::IsWindowEnabled(Item(CChildDlgDirectCall::kCall)));
    Type("0031000");
    EXPECT_TRUE(win::IsWindowEnabled(Item(CChildDlgDirectCall::kCall)));
    win::SendMessage(page_->m_hWnd, win::WM_COMMAND, CChildDlgDirectCall::kCall, 0);
    EXPECT_EQ(started, std::vector<std::string>{"0031000"});
    // Enter in the own-number box is taken before it reaches the page.
    win::MSG enter{};
    enter.hwnd = Item(CChildDlgDirectCall::kOwnNumber);
    enter.message = win::WM_KEYDOWN;
    enter.wParam = win::VK_RETURN;
    EXPECT_TRUE(page_->PreTranslateMessage(enter));
    // Logged off: the own number goes, Call is off.
    win::SendMessage(page_->m_hWnd, CChildDlgDirectCall::kMsgConnectionState, 0, 0);
    EXPECT_EQ(page_->GetOwnNumber(), "");
    EXPECT_FALSE(win::IsWindowEnabled(Item(CChildDlgDirectCall::kCall)));
}

TEST_F(DirectCallPageTest, ThePhoneBooksChoiceBecomesTheDestination) {
    CContactTable& contacts = CKernel::GetInstance().GetContactTable();
    auto bea = std::make_unique<CContact>();
    bea->m_UserName = "bea";
    bea->m_FirstName = "Bea";
    bea->m_Numbers[0] = "+31202222222";
    bea->m_NumberTypes[0] = CVoipSignalingTypes::pntOffice;
    bea->m_Numbers[1] = "+31622222222";
    bea->m_NumberTypes[1] = CVoipSignalingTypes::pntMobile;
    contacts.ContactTable_StoreContact(std::move(bea));
    win::SendMessage(page_->m_hWnd, win::WM_COMMAND, CChildDlgDirectCall::kPhonebook, 0);
    ui::contacts::CImportContactsDlg* book = page_->Phonebook();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->IsShown());
    ASSERT_EQ(book->Flow().Rows().size(), 2u);
    size_t office = 0;
    while (office < 2 && book->Flow().Rows()[office].text.find("+31202222222") == std::string::npos) ++office;
    ASSERT_LT(office, 2u);
    book->Flow().SetChecked(office, true);
    book->OnNext();
    Pump();
    EXPECT_FALSE(book->IsShown());
    EXPECT_EQ(page_->GetDestination(), "+31202222222");
    EXPECT_TRUE(win::IsWindowEnabled(Item(CChildDlgDirectCall::kCall)));
    int32_t type = 0;
    contacts.ContactTable_RemoveContact("bea", type);
}

TEST_F(DirectCallPageTest, OneChargeRequestPerChangeAndOnlyTheNewestReplyCounts) {
    Type("0031000");
    Hover();
    Hover();
    EXPECT_EQ(requests, 1);
    Type("0031001");
    Hover();
    EXPECT_EQ(requests, 2);
    // The first request's reply is too old: dropped.
    Reply(1, 0, true);
    EXPECT_EQ(Tooltip(), "");
    Reply(2, 0, true);
    EXPECT_EQ(Tooltip(), "This call is FREE!");
    EXPECT_EQ(removed, std::vector<uint16_t>{2});
    // A time-out forgets the pending request.
    Type("0031005");
    Hover();
    Reply(3, 1, false);
    EXPECT_EQ(page_->GetPendingRequest(), 0);
    // Without the user's own phone there is no price to ask for.
    const auto* combo = dynamic_cast<const platform::win::CComboBox*>(page_->GetSkinControl("directcall.cb_callerid"));
    ASSERT_NE(combo, nullptr);
    win::SetWindowText(combo->GetEditHwnd(), "");
    Type("0031007");
    Hover();
    EXPECT_EQ(requests, 3);
    // The service does not ask for prices: no tooltip, no request.
    chargeWanted = false;
    Type("0031006");
    Hover();
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(Tooltip(), "");
}

// The window's own page places its call through the window's calls: a
// click-to-call from the own number to the destination.
TEST_F(DirectCallPageTest, TheWindowsPagePlacesAClickToCall) {
    TypeInto(*shown_, "0031000");
    win::SendMessage(shown_->m_hWnd, win::WM_COMMAND, CChildDlgDirectCall::kCall, 0);
    ASSERT_EQ(host_.calls.started.size(), 1u);
    EXPECT_EQ(host_.calls.started[0].kind, TOutgoingCall::EKind::Click2Call);
    EXPECT_EQ(host_.calls.started[0].destination, "0031000");
    EXPECT_TRUE(started.empty());
}

}  // namespace direct_call_page_test

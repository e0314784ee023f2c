// The verification wizard against the real test service (its 806 answers):
// the first page's wait for the verified numbers, the text-message
// countdown on a fake timer service, codes refused and accepted, the
// call's failure with Redial, and what happens while logged off.
#include <gtest/gtest.h>

#include <map>

#include "framework/core/sync/Synchronization.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/account/ProfileTestSupport.h"
#include "ui/account/VerifyCodePages.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using namespace ui::account;
using Tav::Ng::Synchronization::CFrameworkLock;
using Handle = Tav::Ng::TimersV2::TimerHandle;

// Timers that fire only when the test says, on the thread it says.
class FakeTimers final : public Tav::Ng::TimersV2::Timers {
public:
    void StartTimer(uint32_t interval, bool repeating, Tav::Ng::TimersV2::ITimers* callback, uintptr_t userData,
                    Handle& handle) override {
        handle = reinterpret_cast<Handle>(++m_next);
        m_timers[handle] = {callback, userData, repeating, interval};
    }
    void StartOneShotTimer(uint32_t interval, Tav::Ng::TimersV2::ITimers* callback, uintptr_t userData,
                           Handle& handle) override {
        StartTimer(interval, false, callback, userData, handle);
    }
    void RestartTimer(Handle, uint32_t) override {}
    void Restart(Handle) override {}
    void StopTimer(Handle handle) override { m_timers.erase(handle); }
    // One period of every timer, as the timer thread would run it.
    void Tick() {
        CFrameworkLock lock;
        const auto timers = m_timers;
        for (const auto& [handle, timer] : timers) {
            if (m_timers.count(handle) == 0) continue;
            if (!timer.repeating) m_timers.erase(handle);
            timer.callback->OnTimer(handle, timer.userData);
        }
    }
    size_t Count() const { return m_timers.size(); }
    uint32_t Interval() const { return m_timers.empty() ? 0 : m_timers.begin()->second.interval; }

private:
    struct Timer {
        Tav::Ng::TimersV2::ITimers* callback;
        uintptr_t userData;
        bool repeating;
        uint32_t interval;
    };
    std::map<Handle, Timer> m_timers;
    uintptr_t m_next = 0;
};

class VerifyWizard : public ::testing::Test {
protected:
    void SetUp() override { CVerifyWizardState::GetInstance().SetTimers(&timers); }
    void TearDown() override {
        sheet.reset();
        CFrameworkLock lock;
        CVerifyWizardState::GetInstance().m_sheet = nullptr;
        CVerifyWizardState::GetInstance().SetTimers(nullptr);
        CVerifyWizardState::GetInstance().SetDialCountry(0);
    }
    void Open(const std::string& number) {
        sheet = MakeVerificationWizard();
        {
            CFrameworkLock lock;
            CVerifyWizardState& state = CVerifyWizardState::GetInstance();
            state.m_userName = "alice";
            state.m_productNumber = 175;
            state.m_phoneNumber = number;
            state.m_method = CVerifyWizardState::kSms;
            state.m_code.clear();
            state.m_sheet = sheet.get();
        }
        ASSERT_TRUE(sheet->CreateModeless());
        ShowWindow(sheet->m_hWnd, SW_SHOW);
        Pump();
    }
    void Press(int id) {
        SendMessage(sheet->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        Pump();
    }
    void PressOnPage(int id) {
        SendMessage(Page().m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        Pump();
    }
    CWizardPage& Page() { return *sheet->GetActivePage(); }
    std::string Text(int id) { return GetDlgItemText(Page().m_hWnd, id); }
    void TypeCode(int id, const std::string& code) {
        SetDlgItemText(Page().m_hWnd, id, code);
        SendMessage(Page().m_hWnd, WM_COMMAND, (static_cast<WPARAM>(EN_CHANGE) << 16) | static_cast<WPARAM>(id), 0);
        Pump();
    }
    bool Enabled(int id) { return IsWindowEnabled(Page().GetDlgItem(id)) != 0; }
    bool Shown(int id) { return IsWindowVisible(Page().GetDlgItem(id)) != 0; }

    profiletest::ServiceSession session;
    FakeTimers timers;
    std::unique_ptr<CWizardSheet> sheet;
};

using Sms = CVerifyWizardPageVerificationSms;
using Narrator = CVerifyWizardPageVerificationNarrator;

TEST_F(VerifyWizard, ByTextMessageTheCountRunsDownAndTheIssuedCodeLeadsToFinish) {
    ASSERT_TRUE(session.Ready());
    Open("+31612345678");
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(sheet->GetButtons(), 0u);  // Next waits for the service's answer
    ASSERT_TRUE(session.Deliver(806));
    Pump();
    EXPECT_EQ(sheet->GetButtons(), PSWIZB_NEXT);
    EXPECT_TRUE(Rendered(sheet->m_hWnd, "verify_method"));
    Press(ID_WIZNEXT);
    ASSERT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_EQ(GetDlgItemText(Page().m_hWnd, Sms::kStatusId),
              "Sending text message (SMS)... to phone number +31612345678");
    EXPECT_EQ(timers.Interval(), 1000u);
    ASSERT_TRUE(session.Deliver(806));
    EXPECT_EQ(Text(Sms::kStatusId), "Verification code successfully sent!");
    // 19 to 1, a second apart; then the hint and Resend.
    for (int expected = 19; expected >= 1; --expected) {
        timers.Tick();
        Pump();
        ASSERT_EQ(Text(Sms::kCountId), std::to_string(expected));
        ASSERT_FALSE(Enabled(Sms::kResendId));
    }
    EXPECT_TRUE(Rendered(sheet->m_hWnd, "verify_sms_counting"));
    std::thread([&] { timers.Tick(); }).join();  // the timer thread's last tick
    Pump();
    EXPECT_TRUE(Shown(Sms::kHintId));
    EXPECT_FALSE(Shown(Sms::kCountId));
    EXPECT_TRUE(Enabled(Sms::kResendId));
    EXPECT_EQ(timers.Count(), 0u);

    // Four characters enable Next, five do not; a wrong code is refused.
    TypeCode(Sms::kCodeId, "12345");
    EXPECT_EQ(sheet->GetButtons(), PSWIZB_BACK);
    TypeCode(Sms::kCodeId, "0000");
    EXPECT_EQ(sheet->GetButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    Press(ID_WIZNEXT);
    EXPECT_EQ(Text(Sms::kStatusId), "Validating code...");
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    EXPECT_NE(Text(Sms::kStatusId).find("(Error 100000)"), std::string::npos) << Text(Sms::kStatusId);
    EXPECT_EQ(sheet->GetActiveIndex(), 1);

    TypeCode(Sms::kCodeId, "1234");
    Press(ID_WIZNEXT);
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    ASSERT_EQ(sheet->GetActiveIndex(), 4);
    EXPECT_EQ(sheet->GetButtons(), PSWIZB_FINISH);
    EXPECT_EQ(GetDlgItemText(Page().m_hWnd, CVerifyWizardPageVerificationReady::kTextId),
              "The phone number +31612345678 was successfully verified! Press FINISH to proceed.");
    Press(ID_WIZFINISH);
    EXPECT_EQ(sheet->GetEndResult(), ID_WIZFINISH);
}

TEST_F(VerifyWizard, AFailedCallShowsTheServiceTextAndOffersRedialAtOnce) {
    ASSERT_TRUE(session.Ready());
    Open("+9991003");  // the service answers the call with result 1003
    ASSERT_TRUE(session.Deliver(806));
    Pump();
    CheckRadioButton(Page().m_hWnd, 1764, 1767, 1765);
    Press(ID_WIZNEXT);
    ASSERT_EQ(sheet->GetActiveIndex(), 2);
    EXPECT_EQ(Text(Narrator::kStatusId), "Calling... phone number +9991003");
    EXPECT_FALSE(Enabled(Narrator::kRedialId));
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    EXPECT_NE(Text(Narrator::kStatusId).find("(Error 1003)"), std::string::npos);
    EXPECT_TRUE(Enabled(Narrator::kRedialId));
    EXPECT_EQ(timers.Count(), 0u);
    // Redial asks again; Back leaves the page, stopping its timer and request.
    PressOnPage(Narrator::kRedialId);
    EXPECT_EQ(timers.Count(), 1u);
    EXPECT_FALSE(Enabled(Narrator::kRedialId));
    Press(ID_WIZBACK);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_FALSE(static_cast<CVerifyRequestPage*>(sheet->GetPage(2))->HasPendingRequest());
}

TEST_F(VerifyWizard, ANumberTheServiceListsJumpsToTheLastPage) {
    ASSERT_TRUE(session.Ready());
    // The service verifies the number first.
    struct Sink final : Task::Verification::IVerificationSms, Task::Verification::IVerificationValidate {
        void OnSmsSent() override {}
        void OnSmsFailed(const std::string&) override {}
        void OnValidated() override {}
        void OnValidationFailed(const std::string&) override {}
    } sink;
    ICancelable* task = nullptr;
    ASSERT_TRUE(Task::Verification::RequestSms("alice", "+31612345678", 175, &sink, task));
    ASSERT_TRUE(session.Deliver(806));
    ASSERT_TRUE(Task::Verification::RequestValidation("alice", "+31612345678", "1234", 175, &sink, task));
    ASSERT_TRUE(session.Deliver(806));
    // The user dials in the Netherlands: his national form is the same number.
    CVerifyWizardState::GetInstance().SetDialCountry(528);
    Open("0612345678");
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    EXPECT_EQ(sheet->GetActiveIndex(), 4);
    Press(ID_WIZFINISH);
    EXPECT_EQ(sheet->GetEndResult(), ID_WIZFINISH);
}

TEST_F(VerifyWizard, LoggedOffThePagesSayErrorZeroAndOfferNoRetry) {
    ASSERT_TRUE(session.Ready());
    session.Kernel().SetConnectionState(csNULL);
    Open("+31612345678");
    EXPECT_NE(Text(CVerifyWizardPageVerificationMethod::kErrorTextId).find("(Error 0)"), std::string::npos);
    EXPECT_EQ(sheet->GetButtons(), 0u);
    EXPECT_TRUE(Rendered(sheet->m_hWnd, "verify_logged_off"));
    // The text-message page, reached anyway, starts no count.
    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_NE(Text(Sms::kStatusId).find("(Error 0)"), std::string::npos);
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_FALSE(Enabled(Sms::kResendId));
    {
        CFrameworkLock lock;
        CVerifyWizardState::GetInstance().m_method = CVerifyWizardState::kNarrator;
    }
    ASSERT_TRUE(sheet->SetActivePage(2));
    EXPECT_EQ(Text(Narrator::kStatusId), "Couldn't call phone number +31612345678");
    EXPECT_FALSE(Enabled(Narrator::kRedialId));
    Press(IDCANCEL);
    EXPECT_EQ(sheet->GetEndResult(), IDCANCEL);
}

TEST_F(VerifyWizard, AFailedListIsShownAndTheUserMayGoOn) {
    ASSERT_TRUE(session.Ready());
    {
        CFrameworkLock lock;
        CVerifyWizardState::GetInstance().m_userName = "bob";  // another account: the service refuses
    }
    sheet = MakeVerificationWizard();
    {
        CFrameworkLock lock;
        CVerifyWizardState& state = CVerifyWizardState::GetInstance();
        state.m_productNumber = 175;
        state.m_phoneNumber = "+31612345678";
        state.m_method = CVerifyWizardState::kSms;
        state.m_sheet = sheet.get();
    }
    ASSERT_TRUE(sheet->CreateModeless());
    ASSERT_TRUE(session.DeliverOnOtherThread(806));
    Pump();
    EXPECT_NE(Text(CVerifyWizardPageVerificationMethod::kErrorTextId).find("(Error 2)"), std::string::npos);
    EXPECT_EQ(sheet->GetButtons(), PSWIZB_NEXT);
}

TEST(VerifyWizardStart, ANumberThatCannotBeVerifiedShowsNoWizard) {
    for (const char* number : {"", "5", "+0", "000", "+00000"}) EXPECT_FALSE(IsVerifiableNumber(number)) << number;
    EXPECT_TRUE(IsVerifiableNumber("+31612345678"));
    EXPECT_FALSE(StartNumberVerificationWizard("alice", 175, "+0"));
}

}  // namespace

// The call list while the program runs: ended calls (the invalid-number
// message for cause 9), texts the service kept (line-break tags, the popup
// of the oldest unread text, read on a click, acknowledged, empty texts
// dropped), calls missed while signed out (their text taken literally), SMS
// sent and answered or reported by their GUID; the service's account
// messages; the header's free days and the bonus flags of a balance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calls/Call.h"
#include "calls/Click2Call.h"
#include "chat/SmsRecord.h"
#include "kernel/session/KernelTypes.h"
#include "tests/chat/HistoryItemFixture.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/chat/sms/SmsOutbox.h"
#include "ui/mainwindow/CallListEntries.h"
#include "ui/mainwindow/MainWindowPages.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/notices/AccountMessages.h"
#include "ui/mainwindow/notices/HeaderFreeDays.h"
#include "ui/mainwindow/notices/KernelNotice.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/shell/CommandLine.h"
#include "ui/skin/SkinXml.h"

namespace call_list_entries_test {

using namespace ui::mainwindow;
namespace fs = std::filesystem;
using Msg = CVoipSignalingMessageV2;

class CHost final : public mainwindowtest::CTestMainWindowHost {
public:
    explicit CHost(const std::string& folder) : services(folder), store(services) {}
    CHistoryStore* GetHistoryStore() override { return &store; }
    IHistoryItemServices& GetHistoryItemServices() override { return items; }
    historyfixture::CStoreServices services;
    CHistoryStore store;
    historyfixture::CItemServices items;
};

// SMS records that send nothing and get the GUIDs given.
class CSmsServices final : public ISmsServices {
public:
    bool SendToServer(Msg&) override { return true; }
    std::string GetUserName() override { return "alice"; }
    bool GetProductVersion(uint32_t&, uint32_t&, uint32_t&) override { return false; }
    bool GetMacAddress(std::array<uint8_t, 6>&) override { return false; }
    bool CreateUuidString(std::string& uuid) override {
        uuid = "{guid-" + std::to_string(++made) + "}";
        return true;
    }
    std::string LoadTranslatedString(uint32_t) override { return {}; }
    std::string FormatDate(const CSmsRecord::TDateTime&) override { return {}; }
    std::string FormatTime(const CSmsRecord::TDateTime&) override { return {}; }
    int64_t Now() override { return 1765000000; }
    int made = 0;
};

Msg Queued(uint16_t kind, const std::string& sender, const std::string& text, uint32_t id) {
    Msg message;
    message.QueuedMessageV2Present = true;
    message.QueuedMessageV2.Kind = kind;
    message.QueuedMessageV2.Sender = sender;
    message.QueuedMessageV2.Text = text;
    message.QueuedMessageV2.MessageId = id;
    return message;
}

class CallListEntriesTest : public ::testing::Test, public ICallListEntriesHost {
protected:
    // ICallListEntriesHost: the kernel holds call 7 and click-to-call 5; the
    // popups and the service are recorded.
    bool CopyCall(int32_t id, ::calls::CCallHistoryRecord& record) override {
        if (id != 7) return false;
        record = kernelCall;
        return true;
    }
    std::unique_ptr<CClick2Call> CopyClick2Call(int32_t id) override {
        return id == 5 ? std::make_unique<CClick2Call>() : nullptr;
    }
    void ShowInvalidNumber() override { ++invalidShown; }
    void ShowMessagePopup(const std::string& sender, const std::string& text) override {
        popups.push_back(sender + ": " + text);
        popupVisible = true;
    }
    void CloseMessagePopup() override {
        popupVisible = false;
        ++popupCloses;
    }
    bool PopupsVisible() override { return popupVisible; }
    bool MessagePopupVisible() override { return popupVisible; }
    void Acknowledge(uint32_t id) override { acknowledged.push_back(id); }
    void MissedWhileAway(const std::string& caller, const std::string& text) override {
        missed.push_back(caller + "|" + text);
    }
    int64_t Now() override { return clock++; }
    std::string UserName() override { return user; }
    void ReportSmsState(const std::string& word) override { smsWords.push_back(word); }

    void SetUp() override {
        historyfixture::UseUtc();
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        fs::create_directories(home_.Path() / "data");
        host_ = std::make_unique<CHost>((home_.Path() / "data").string());
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        previousSms_ = SetSmsServices(&sms_);
        dialog_ = std::make_unique<CQuennixDlg>(*host_);
        ASSERT_TRUE(dialog_->Create(false));
        dialog_->OnKernelStatus(msgLOGGED_ON);
        entries_ = std::make_unique<CCallListEntries>(dialog_->CallListPage(), *this);
        entries_->OnListLoaded("alice");
        wintest::Pump();
    }
    void TearDown() override {
        entries_.reset();
        dialog_.reset();
        SetSmsServices(previousSms_);
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    CChildDlgHistory& Page() { return dialog_->CallListPage(); }
    std::string HistoryFile() const {
        std::ifstream in(home_.Path() / "data" / "History_alice.dat", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int32_t TopEntry() { return Page().ListedEntries().empty() ? -1 : Page().ListedEntries().front(); }

    testsupport::ScopedTalmoHome home_{"talmo-call-list-entries"};
    std::unique_ptr<CHost> host_;
    CSmsServices sms_;
    ISmsServices* previousSms_ = nullptr;
    std::unique_ptr<CQuennixDlg> dialog_;
    std::unique_ptr<CCallListEntries> entries_;
    ::calls::CCallHistoryRecord kernelCall;
    int invalidShown = 0;
    bool popupVisible = false;
    int popupCloses = 0;
    std::vector<std::string> popups, missed;
    std::vector<uint32_t> acknowledged;
    std::string user = "alice";
    std::vector<std::string> smsWords;
    int64_t clock = 1765000000;
};

TEST_F(CallListEntriesTest, EndedCallHeadsTheListAndIsSavedInvalidNumberTold) {
    const struct {
        int32_t cause;
        int invalid;
    } cases[] = {{1, 0}, {9, 1}};
    int64_t start = 1765000100;
    for (const auto& c : cases) {
        invalidShown = 0;
        kernelCall = {};
        kernelCall.m_csNumber = "0031000";
        kernelCall.m_eCallType = 2;
        kernelCall.m_iEndCause = c.cause;
        kernelCall.m_tStartTime = start;
        kernelCall.m_tConnectTime = start + 3;
        kernelCall.m_tEndTime = start + 68;
        kernelCall.m_uiDuration = 65;
        entries_->AddEndedCall(7, nullptr);
        const ::calls::CCallHistoryRecord* stored = host_->store.GetCallEntry(TopEntry());
        ASSERT_NE(stored, nullptr) << c.cause;
        EXPECT_EQ(stored->m_tStartTime, start);
        EXPECT_NE(Page().List().GetItem(0)->subtitle.find("00:01:05"), std::string::npos)
            << Page().List().GetItem(0)->subtitle;
        EXPECT_EQ(invalidShown, c.invalid);
        start += 100;
    }
    EXPECT_NE(HistoryFile().find("DURATION="), std::string::npos);
    EXPECT_NE(HistoryFile().find("CONNSTARTTIME="), std::string::npos);
    // A call the kernel no longer has adds nothing.
    entries_->AddEndedCall(8, nullptr);
    EXPECT_EQ(Page().List().GetItemCount(), 2);
    // An ended click-to-call the same way.
    entries_->AddEndedClick2Call(6);
    entries_->AddEndedClick2Call(5);
    EXPECT_EQ(Page().List().GetItemCount(), 3);
    EXPECT_NE(HistoryFile().find("TYPE=CLICK2CALL"), std::string::npos);
}

TEST_F(CallListEntriesTest, WhatComesWhileNoListIsLoadedWaitsForItsUser) {
    kernelCall.m_csNumber = "0031000";
    entries_->AddEndedCall(7, nullptr);
    const std::string saved = HistoryFile();
    // Signed off: the store still names alice's file, which must not become this one entry.
    dialog_->OnKernelStatus(msgLOGGED_OFF);
    entries_->OnListEmptied();
    kernelCall.m_csNumber = "0031001";
    entries_->AddEndedCall(7, nullptr);
    entries_->OnQueuedMessage(Queued(1, "Service", "While away", 41));
    EXPECT_EQ(HistoryFile(), saved);
    EXPECT_EQ(entries_->GetWaitingCount(), 2u);
    EXPECT_TRUE(acknowledged.empty()) << "acknowledged once it is kept";
    user = "bob";
    entries_->AddEndedCall(7, nullptr);  // bob's, while signing on as bob: left out for alice

    user = "alice";
    dialog_->OnKernelStatus(msgLOGGED_ON);
    entries_->OnListLoaded("alice");
    EXPECT_EQ(entries_->GetWaitingCount(), 0u);
    EXPECT_EQ(Page().List().GetItemCount(), 3) << "the first call, the waiting call and the text";
    EXPECT_EQ(acknowledged, (std::vector<uint32_t>{41}));
    EXPECT_NE(HistoryFile().find("NUMBER=0031000"), std::string::npos);
    EXPECT_NE(HistoryFile().find("NUMBER=0031001"), std::string::npos);
}

TEST_F(CallListEntriesTest, KeptTextsGoToTheListThePopupShowsTheOldestUnread) {
    EXPECT_EQ(QueuedMessageText("one<br>two<BR>three<bR>four<Br>"), "one\r\ntwo\r\nthree\r\nfour\r\n");
    // The popup shows another user's text as typed: no tag of it is drawn, its lines kept.
    const std::string html = MessagePopupHtml("Your box is <b>ready</b>\r\n<a href=file:///etc>here</a>");
    EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<a "), std::string::npos) << html;
    EXPECT_NE(html.find("ready"), std::string::npos);
    EXPECT_EQ(html.find("<br>"), html.rfind("<br>"));
    EXPECT_NE(html.find("<br>"), std::string::npos) << "the line break kept";
    entries_->OnQueuedMessage(Queued(1, "Service", "Hello<br>there", 11));
    entries_->OnQueuedMessage(Queued(1, "Bob", "Second", 12));
    entries_->OnQueuedMessage(Queued(1, "Empty", "", 13));
    EXPECT_EQ(acknowledged, (std::vector<uint32_t>{11, 12, 13})) << "every one acknowledged, the empty one too";
    EXPECT_EQ(Page().List().GetItemCount(), 2) << "the empty text is dropped";
    EXPECT_EQ(popups, (std::vector<std::string>{"Service: Hello\r\nthere"})) << "the second waits for the first";
    const CMessageRecord* top = host_->store.GetMessageEntry(TopEntry());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->m_sender, "Bob");
    EXPECT_NE(HistoryFile().find("TYPE=QUEUEDMESSAGE"), std::string::npos);

    // A click on the popup's body closes the popup before it tells of the click.
    const int32_t first = entries_->GetPopupEntry();
    popupVisible = false;
    entries_->OnMessagePopupClicked();
    EXPECT_TRUE(host_->store.GetMessageEntry(first)->m_read);
    EXPECT_EQ(popups.back(), "Bob: Second");
    const int32_t second = entries_->GetPopupEntry();
    popupVisible = false;
    entries_->OnMessagePopupClicked();
    EXPECT_TRUE(host_->store.GetMessageEntry(second)->m_read);
    EXPECT_EQ(popups.size(), 2u) << "nothing unread is left: nothing changes";
    EXPECT_EQ(popupCloses, 0);
    EXPECT_EQ(entries_->GetPopupEntry(), second);
}

// A text read on the page takes the popup only when the popup shows exactly
// that text: it closes, and the next unread text takes its place.
TEST_F(CallListEntriesTest, ATextReadOnThePageTakesThePopupOnlyWhenItShowsIt) {
    entries_->OnQueuedMessage(Queued(1, "Ann", "one", 31));
    const int32_t ann = entries_->GetPopupEntry();
    entries_->OnQueuedMessage(Queued(1, "Ben", "two", 32));
    const int32_t ben = TopEntry();
    entries_->OnQueuedMessage(Queued(1, "Cy", "three", 33));
    const int32_t cy = TopEntry();
    ASSERT_EQ(popups, (std::vector<std::string>{"Ann: one"}));
    const auto read = [this](int32_t id) {
        host_->store.MarkEntrySeen(id);
        entries_->OnMessageViewed(id);
    };
    read(ben);
    EXPECT_EQ(popups.size(), 1u) << "another text than the popup's";
    EXPECT_EQ(popupCloses, 0);
    read(ann);
    EXPECT_EQ(popupCloses, 1);
    EXPECT_EQ(popups.back(), "Cy: three") << "the next unread one";
    EXPECT_EQ(entries_->GetPopupEntry(), cy);
    popupVisible = false;  // its time ran out
    read(cy);
    EXPECT_EQ(popupCloses, 1) << "the popup does not show";
    EXPECT_EQ(popups.size(), 2u);
    entries_->OnQueuedMessage(Queued(1, "Dee", "four", 34));
    ASSERT_EQ(popups.back(), "Dee: four");
    read(entries_->GetPopupEntry());
    EXPECT_EQ(popupCloses, 2) << "the last unread one read: the popup closes";
    EXPECT_EQ(popups.size(), 3u);
}

TEST_F(CallListEntriesTest, CallMissedWhileAwayIsACallEntryItsTextTakenLiterally) {
    Msg message = Queued(6, "", "+3161%s234", 21);
    message.QueuedMessageV2.Time = {2025, 3, 14, 9, 30, 0};
    entries_->OnQueuedMessage(message);
    const ::calls::CCallHistoryRecord* call = host_->store.GetCallEntry(TopEntry());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->m_csNumber, "+3161%s234");
    EXPECT_EQ(call->m_iEndCause, 3);
    EXPECT_EQ(call->m_tStartTime, 1741944600) << "the time the service gave";
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0],
              "+3161%s234|You have missed a call from +3161%s234.\r\n\r\nClick the green dial button below to call "
              "back now.");
    EXPECT_EQ(acknowledged, (std::vector<uint32_t>{21}));
    entries_->OnQueuedMessage(Queued(9, "", "what", 22));  // another kind: only acknowledged
    EXPECT_EQ(Page().List().GetItemCount(), 1);
}

TEST_F(CallListEntriesTest, SentSmsFollowsItsAnswerAndReportByGuid) {
    auto sms = std::make_unique<CSmsRecord>();
    sms->SetNumber("+31612345678");
    sms->SetMessage("Hi");
    ASSERT_TRUE(sms->Send());
    const std::string guid = sms->GetGuid();
    entries_->AddSentSms(std::move(sms));
    CSmsRecord* kept = entries_->FindSms(guid);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetState(), CSmsRecord::smsSENDING);

    Msg answer;
    answer.HeaderV2Present = true;
    answer.HeaderV2.MessageType = 28;
    answer.GuidV1Present = true;
    answer.GuidV1 = guid;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = 1;
    entries_->OnSmsResponse(answer);
    EXPECT_EQ(kept->GetState(), CSmsRecord::smsSENT);

    Msg report = Queued(3, "", guid, 31);
    const std::string failed = "<smsdc-notify><notification><Status>2</Status></notification></smsdc-notify>";
    report.BinaryDataV1Present = true;
    report.BinaryDataV1.Set(failed.c_str(), static_cast<uint16_t>(failed.size()));
    entries_->OnQueuedMessage(report);
    EXPECT_EQ(kept->GetState(), CSmsRecord::smsFAILED);
    EXPECT_EQ(acknowledged, (std::vector<uint32_t>{31}));
    EXPECT_EQ(smsWords, (std::vector<std::string>{"DELIVERED", "FAILED"})) << "each state told to attached programs";
    EXPECT_EQ(SmsStateWord(2), nullptr);

    answer.GuidV1 = "{unknown}";  // no record: nothing changes
    entries_->OnSmsResponse(answer);
    EXPECT_EQ(kept->GetState(), CSmsRecord::smsFAILED);
    EXPECT_EQ(Page().List().GetItemCount(), 1);
}

TEST_F(CallListEntriesTest, TheOutboxHandsEverySentSmsToItsKeeper) {
    ui::chat::CSmsOutbox& outbox = ui::chat::CSmsOutbox::GetInstance();
    const size_t before = outbox.GetCount();
    ui::chat::CSmsOutbox::TKeeper previous =
        outbox.SetKeeper([this](std::unique_ptr<CSmsRecord> sms) { entries_->AddSentSms(std::move(sms)); });
    std::vector<bool> results;
    outbox.Send({{"Ann", "+31611111111"}, {"", "+31622222222"}}, "", "Hi", "", results);
    outbox.SetKeeper(std::move(previous));
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(outbox.GetCount(), before) << "the keeper has them";
    ASSERT_EQ(Page().List().GetItemCount(), 2);
    EXPECT_NE(HistoryFile().find("TYPE=SMS"), std::string::npos);
}

TEST_F(CallListEntriesTest, TheHeaderShowsTheFreeDaysOfTheBalance) {
    namespace win = platform::win;
    win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, 600, 1);
    const auto balance = [this](bool freeDays) {
        CKernelNotice notice;
        notice.message = std::make_unique<Msg>();
        notice.message->BalanceV4Present = true;
        notice.message->BalanceV4.Amount = -1250000;
        notice.message->BalanceV4.Currency = "EUR";
        notice.message->FreeDaysExpirationInfoV1Present = freeDays;
        notice.message->FreeDaysExpirationInfoV1.Value = 3;
        win::SendMessage(dialog_->m_hWnd, kMsgKernelStatus, msgBALANCE, CKernelNotice::Wrap(std::move(notice)));
        wintest::Pump();
    };
    win::CWindow* header = dialog_->GetSkinControl("credit.freedays");
    ASSERT_NE(header, nullptr);
    balance(true);
    EXPECT_EQ(win::GetWindowText(header->m_hWnd), "Freedays: 3");
    win::HBITMAP picture = win::RenderWindow(dialog_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "online_freedays_340x600", 48, 120));
    platform::gdi::DeleteObject(picture);
    balance(false);
    EXPECT_EQ(win::GetWindowText(header->m_hWnd), "");
}

TEST(AccountMessages, BonusAnswerAndSmsWithoutCredit) {
    struct CHost final : IAccountMessagesHost {
        std::vector<std::string> seen;
        void ShowText(const std::string& text) override { seen.push_back("text " + text); }
        void ShowVerificationPrompt() override { seen.push_back("verify"); }
        void ShowAccountNotice(const std::string&, int32_t action) override {
            seen.push_back("start " + std::to_string(action));
        }
        void KeepAccountPageNotice(const std::string&, int32_t action) override {
            seen.push_back("page " + std::to_string(action));
        }
    } host;
    std::vector<std::string>& seen = host.seen;
    CAccountMessages messages(host);
    const auto bonus = [](bool cause, int32_t value, int32_t result) {
        Msg m;
        m.EndCauseV1Present = cause;
        m.EndCauseV1.Cause = value;
        m.ResultV1Present = true;
        m.ResultV1.ResultCode = result;
        return m;
    };
    messages.OnBonusQueryResponse(bonus(true, 55, 1));
    messages.OnBonusQueryResponse(bonus(true, 12, 1));
    messages.OnBonusQueryResponse(bonus(false, 55, 1));  // no cause: nothing
    messages.OnBonusQueryResponse(bonus(true, 55, 2));   // not a success: nothing
    messages.OnSmsResponse(bonus(true, 5, 1));
    messages.OnSmsResponse(bonus(true, 4, 1));
    messages.OnPopupMessage("Maintenance at 10:00");
    messages.OnPopupMessage("");
    EXPECT_EQ(seen, (std::vector<std::string>{"verify", "page 7", "start 4", "text Maintenance at 10:00"}));
}

TEST(HeaderFreeDays, BalanceGivesFreeDaysAndBonusFlags) {
    Msg balance;
    balance.FreeDaysExpirationInfoV1Present = true;
    balance.FreeDaysExpirationInfoV1.Value = 3;
    balance.BonusV2Present = true;
    balance.BonusV2.Flag1 = true;
    TAccountRecord account;
    TakeFreeDaysAndBonus(balance, account);
    EXPECT_TRUE(account.freeDaysPresent && account.bonus && account.bonus1);
    EXPECT_FALSE(account.bonus2 || account.bonus3);
    const TStartPageTexts texts = MakeStartPageTexts(account, true);
    EXPECT_EQ(texts.freeDays, "Freedays: 3");
    EXPECT_EQ(texts.expiration, "You have 3 normal freedays left, bonus freeday(s) received.");
    EXPECT_EQ(MakeStartPageTexts(account, false).expiration,
              "You have 3 freedays left. After this period, normal rates will be applied.");

    const struct {
        bool present, allowed;
        const char* shown;
    } cases[] = {{true, true, "Freedays: 3"}, {false, true, ""}, {true, false, ""}};
    for (const auto& c : cases) EXPECT_EQ(HeaderFreeDaysText("Freedays: 3", c.present, c.allowed), c.shown);

    TakeFreeDaysAndBonus(Msg{}, account);  // a balance without them clears them
    EXPECT_FALSE(account.freeDaysPresent || account.bonus || account.bonus1);
}

}  // namespace call_list_entries_test

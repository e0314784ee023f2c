// The start page and the call list page in the main window: the credit,
// free-day and unlimited-time lines, the account-page key (confirmed,
// refused, outdated, timed out), the recorded account actions; the call
// list from a fixture history file newest first after log-on and empty
// after log-off with the file unchanged, one question for deleting three
// entries, the menu of each kind of entry, recordings only from their own
// folder, names filled from the contacts one step at a time and the date
// texts renewed when the day changes; and the look of both pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/Contact.h"
#include "contacts/ContactTable.h"
#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/chat/HistoryItemFixture.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "tests/ui/mainwindow/pages/TestPageWindow.h"
#include "ui/calls/AccountLink.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/mainwindow/pages/ChildDlgStart.h"
#include "ui/mainwindow/pages/MainMessageViewer.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/skin/SkinXml.h"

namespace pages_test {

using namespace ui::mainwindow;
namespace win = platform::win;
namespace fs = std::filesystem;
using wintest::Pump;

constexpr const char* kGolden = "tests/ui/mainwindow/golden";

// The locale's decimal separator made a point.
std::string Dotted(std::string text) {
    // A comma changes only between two digits, so "12,34" becomes "12.34" while the comma in
    // "available, check" stays. The bounds keep both neighbours inside the text, and writing i + 1
    // < size() avoids the unsigned wrap that size() - 1 would give on an empty string.
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == ',' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            text[i] = '.';
    return text;
}

// ---- The start page's texts ---------------------------------------------------------------

TEST(StartPageTexts, AmountsFollowTheNegatedBalanceCutToCents) {
    // 100000 balance units make one whole unit of currency, and a negative balance is credit. So
    // -1234567 stands for 12.34567 and shows as 12.34, cut and not rounded to 12.35, while a
    // positive 500000 shows as -5.00.
    const struct {
        int64_t balance;
        const char* text;
    } cases[] = {{-1234567, "12.34"}, {500000, "-5.00"}, {-50000, "0.50"}, {50000, "-0.50"}, {0, "0.00"}};
    for (const auto& c : cases) EXPECT_EQ(Dotted(StartPageAmountText(c.balance, "")), c.text) << c.balance;
    // The expected text starts with the euro sign in UTF-8. The literal is split after its last
    // byte because a hex escape takes every hex digit that follows, so "\xAC12" would be read as
    // one escape.
    EXPECT_EQ(Dotted(StartPageAmountText(-1250000, "EUR")),
              "\xE2\x82\xAC"
              "12.50");
}

// Each record is a copy of an earlier one with a few fields changed, so neighbouring rows show
// which field decides a line. Changing an early record changes those copied from it.
TEST(StartPageTexts, CreditExpirationAndUnlimitedLines) {
    struct TCase {
        TAccountRecord account;
        bool bonusEnabled;
        const char* credit;
        const char* expiration;
        const char* freeDays;
    };
    TAccountRecord balance;
    balance.balancePresent = true;
    balance.balance = -1250000;
    TAccountRecord empty = balance;
    // A zero balance has two wordings: without free days it points to the free trial calls, and
    // with a free day present (lastDay) it says that non free destinations cannot be called.
    empty.balance = 0;
    TAccountRecord lastDay = empty;
    lastDay.freeDaysPresent = true;
    lastDay.freeDays = 1;
    // Both bonus marks are set in the record used by the two lastDay rows, so only the
    // bonusEnabled argument separates the bonus wording from the plain one.
    lastDay.bonus = lastDay.bonus1 = true;
    TAccountRecord days = balance;
    days.freeDaysPresent = true;
    days.freeDays = 5;
    TAccountRecord expired = days;
    // Zero free days that are present give the "expired" line. In `balance` they are not present
    // and the line stays empty, though both rows show "Freedays: 0".
    expired.freeDays = 0;
    TAccountRecord unlimited;
    unlimited.unlimitedPresent = true;
    unlimited.freeDaysPresent = true;
    unlimited.freeDays = 3;
    // Remaining time is cut to whole units: 90 seconds give 1 minute, 20 seconds give "less than
    // one minute", and 3 * 3600 + 5 seconds give 3 hours. When unlimited time is present its line
    // takes the place of the credit, and the expiration line stays empty despite 3 free days.
    unlimited.unlimitedSeconds = 90;
    TAccountRecord lastSeconds = unlimited;
    lastSeconds.unlimitedSeconds = 20;
    TAccountRecord hours = unlimited;
    hours.unlimitedSeconds = 3 * 3600 + 5;
    TAccountRecord nothing;
    const TCase cases[] = {
        {balance, false, "Your account credit is: 12.50", "", "Freedays: 0"},
        {empty, false, "Your account credit is: 0.00 (FREE trial calls available, check your registration email)", "",
         "Freedays: 0"},
        {lastDay, true, "Your account credit is: 0.00 (You cannot call non free destinations now)",
         "This is your last normal freeday, bonus freeday(s) received.", "Freedays: 1"},
        {lastDay, false, "Your account credit is: 0.00 (You cannot call non free destinations now)",
         "This is your last freeday. Tomorrow, normal rates will be applied.", "Freedays: 1"},
        {days, false, "Your account credit is: 12.50",
         "You have 5 freedays left. After this period, normal rates will be applied.", "Freedays: 5"},
        {expired, false, "Your account credit is: 12.50", "Your freedays have expired; normal rates will be applied.",
         "Freedays: 0"},
        {unlimited, false, "You have 1 minutes left for UNLIMITED FREE calls", "", "Freedays: 3"},
        {lastSeconds, false, "You have less than one minute left for UNLIMITED FREE calls", "", "Freedays: 3"},
        {hours, false, "You have 3 hours left for UNLIMITED FREE calls", "", "Freedays: 3"},
        {nothing, false, "No credit information available", "", "Freedays: 0"},
    };
    for (const TCase& c : cases) {
        const TStartPageTexts texts = MakeStartPageTexts(c.account, c.bonusEnabled);
        // Only the credit line holds an amount with a decimal separator, so it alone passes
        // through Dotted.
        EXPECT_EQ(Dotted(texts.credit), c.credit);
        EXPECT_EQ(texts.expiration, c.expiration);
        EXPECT_EQ(texts.freeDays, c.freeDays);
    }
}

TEST(StartPageTexts, FreeDayCountdownRunsToTheDaysEnd) {
    // Without a date the timer runs a whole day: 24 * 3600 * 1000 = 86400000 ms.
    EXPECT_EQ(FreeDayTimerMs(nullptr), 86400000u);
    TStartDate date;
    date.hour = 23;
    date.minute = 59;
    date.second = 0;
    // The countdown aims at 23:59:59, not at midnight: from 23:59:00 that is 59 seconds, and from
    // 00:00:00 it is 86399 seconds.
    EXPECT_EQ(FreeDayTimerMs(&date), 59000u);
    date.hour = 0;
    date.minute = 0;
    EXPECT_EQ(FreeDayTimerMs(&date), 86399000u);
}

// ---- The main window with both pages ----------------------------------------------------------

// The item texts on a clock the test moves.
class CClockedItemServices final : public IHistoryItemServices {
public:
    // The texts come from the fixed fixture services; only the clock and the relative date text
    // differ from them.
    std::string LoadTranslatedString(uint32_t id) override { return m_fixed.LoadTranslatedString(id); }
    std::string FormatTranslatedString(uint32_t id, const std::string& a, const std::string& b) override {
        return m_fixed.FormatTranslatedString(id, a, b);
    }
    std::string GetUserName() override { return m_fixed.GetUserName(); }
    int32_t GetLanguageCode() override { return m_fixed.GetLanguageCode(); }
    std::string GetErrorsPageUrl() override { return m_fixed.GetErrorsPageUrl(); }
    std::string GetWebsiteUrl() override { return m_fixed.GetWebsiteUrl(); }
    std::string GetContactDisplayName(const std::string& name) override { return m_fixed.GetContactDisplayName(name); }
    int64_t Now() override { return now; }
    // Dividing by 86400 gives the day number in UTC, so two times on the same UTC day get "Today,
    // " in front. For other days the fixture's own text stands alone, which lets a test see the
    // wording change at midnight.
    std::string FormatRelativeDateTime(int64_t when, int64_t current) override {
        return (current / 86400 == when / 86400 ? "Today, " : "") + m_fixed.FormatRelativeDateTime(when, current);
    }
    // Public so that a test can move the clock while the page keeps its reference to this object.
    int64_t now = 1765000000;

private:
    historyfixture::CItemServices m_fixed;
};

// Holds what the call list works on: the store with its services, the item texts and the contacts.
// The pages refer to these objects, so the host has to outlive both the dialog and the test's own
// page.
class CHost final : public mainwindowtest::CTestMainWindowHost {
public:
    // Members are initialised in the order of their declaration, so `services` has to stay
    // declared before `store`, which is built on it.
    explicit CHost(const std::string& folder) : services(folder), store(services) {}
    CContactTable* GetContactTable() override { return &contacts; }
    CHistoryStore* GetHistoryStore() override { return &store; }
    IHistoryItemServices& GetHistoryItemServices() override { return items; }

    historyfixture::CStoreServices services;
    CHistoryStore store;
    CClockedItemServices items;
    CContactTable contacts;
};

// The account link's kernel: requests counted, pages opened recorded.
class CLinkServices final : public ui::calls::IAccountLinkServices {
public:
    std::string GetUserName() override { return "alice"; }
    // The same key each time, so that a test can look for it in the address that was opened.
    bool CreateUuidString(std::string& uuid) override {
        uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
        return true;
    }
    bool SendGuidRequest(win::HWND, win::UINT, const std::string& guid, uint16_t& id) override {
        sent.push_back(guid);
        // Ids count up from 41, because the guid is added to `sent` before its size is read. They
        // differ between requests and are never 0 here, the value that GetPendingRequest gives
        // when nothing is pending.
        id = static_cast<uint16_t>(sent.size() + 40);
        return true;
    }
    void RemoveRequest(uint16_t id) override { removed.push_back(id); }
    std::string GetAutoLogonUrl() override { return "https://www.example.test/myaccount/autologon.php"; }
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> sent, opened;
    std::vector<uint16_t> removed;
};

// Ownership passes to the table. The type defaults to a user contact; the telephone contact in
// SetUp is the exception.
void StoreContact(CContactTable& table, const std::string& name, int status,
                  CVoipSignalingTypes::EContactType type = CVoipSignalingTypes::ctUser) {
    auto contact = std::make_unique<CContact>();
    contact->m_UserName = name;
    contact->m_ContactType = type;
    contact->m_Status = status;
    table.ContactTable_StoreContact(std::move(contact));
}

// Opened in binary mode so that two readings can be compared byte for byte. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture is the host of its own call list page, page_, which shares one store with the page
// inside the main window. Most call list tests act on page_; log-on and log-off are checked on the
// window's page, because the dialog drives that one.
class PagesTest : public ::testing::Test, public ICallListPageHost {
protected:
    // ICallListPageHost: the questions answered from `answer`, the numbers
    // of `numbers`, the recordings of the test's folder; calls and plays recorded.
    void StartCall(int kind, const std::string& to, bool, const std::string&) override {
        calls.push_back(std::to_string(kind) + " " + to);
    }
    bool CallContact(const std::string&) override { return false; }
    void ClearHistoryCommand() override {}
    // The question is recorded before the answer is given, so refused questions count as well.
    bool Confirm(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    bool MayTakeFocus() override { return true; }
    // Leaves `name` untouched when the number is unknown; the return value tells the caller
    // whether to use it.
    bool FindContactByNumber(const std::string& number, std::string& name) override {
        const auto found = numbers.find(number);
        if (found == numbers.end()) return false;
        name = found->second;
        return true;
    }
    void ShowNextUnseenMessage() override {}
    void MessageViewed(int32_t) override {}
    void OpenRecording(const std::string& path) override { played.push_back(path); }
    std::string RecordingsFolder() override { return (folder_ / "Recordings").string(); }

    void SetUp() override {
        // The date texts depend on the time zone, and the clock above splits days at UTC midnight,
        // so the tests run in UTC.
        historyfixture::UseUtc();
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        folder_ = home_.Path() / "data";
        // Creates the data folder too, as the parent of Recordings, so the history file can be
        // copied into it next.
        fs::create_directories(folder_ / "Recordings");
        // Tests delete and rename entries and these changes are saved, so they work on a copy and
        // leave the fixture file as it is. The copy must be there before log-on, which loads the
        // list.
        fs::copy_file(historyfixture::FixturePath(), HistoryFile());
        host_ = std::make_unique<CHost>(folder_.string());
        // The account link services are process-wide. The previous ones are kept so that TearDown
        // can put them back before link_ is destroyed.
        previousLink_ = ui::calls::SetAccountLinkServices(&link_);
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        // The contacts are stored before the dialog is created and logged on, so that the start
        // page can count them: five are stored, and four are expected in its text.
        StoreContact(host_->contacts, "bob", 3);
        StoreContact(host_->contacts, "carol", 2);
        StoreContact(host_->contacts, "dave", 4);
        // A request waiting for alice's approval is no contact yet; a
        // telephone contact is one, never online.
        StoreContact(host_->contacts, "erin", CVoipSignalingTypes::usApprovalRequested);
        StoreContact(host_->contacts, "Mum", CVoipSignalingTypes::usOnline, CVoipSignalingTypes::ctPhoneNumber);
        dialog_ = std::make_unique<CQuennixDlg>(*host_);
        ASSERT_TRUE(dialog_->Create(false));
        win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, 600, 1);
        dialog_->OnKernelStatus(msgLOGGED_ON);
        start_ = &dialog_->StartPage();
        // A call list page of the test's own, in the window, on the same store,
        // over a window of the test's.
        page_ = std::make_unique<CChildDlgHistory>(pageWindow_, &host_->store, host_->GetHistoryItemServices(),
                                                   dialog_->MessageViewer(), *this);
        // The page's window is a child of the dialog's window and needs that handle. The list is
        // created inside the page, and ReloadHistory fills the list, so the three steps keep this
        // order.
        ASSERT_TRUE(win::CreateWindowEx(page_.get(), win::WS_EX_CONTROLPARENT, win::WS_CHILD, win::RECT{0, 0, 340, 400},
                                        dialog_->m_hWnd));
        ASSERT_TRUE(page_->CreateList());
        page_->ReloadHistory();
        history_ = page_.get();
        Pump();
    }
    void TearDown() override {
        // The page goes before the dialog, because its window is a child there and it uses the
        // dialog's message viewer. The null checks cover a SetUp that stopped before the page or
        // its window was made.
        if (page_ && page_->m_hWnd != nullptr) page_->DestroyWindow();
        page_.reset();
        dialog_.reset();
        ui::calls::SetAccountLinkServices(previousLink_);
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    fs::path HistoryFile() const { return folder_ / "History_alice.dat"; }
    // Returns the times in the order of the rows, which is what the sorting check needs. It does
    // not sort anything itself.
    std::vector<int64_t> ListedTimes() {
        std::vector<int64_t> times;
        for (int32_t id : history_->ListedEntries()) {
            int64_t time = 0;
            host_->store.GetEntryTime(id, time);
            times.push_back(time);
        }
        return times;
    }
    // Clears every row before marking the wanted ones, so selections do not add up between calls.
    // The row numbers must exist in the list, since the result of GetItem is used directly.
    void Select(std::initializer_list<int> rows) {
        ui::chat::CHistoryListCtrl& list = history_->List();
        for (int i = 0; i < list.GetItemCount(); ++i) list.GetItem(i)->selected = 0;
        for (int row : rows) list.GetItem(row)->selected = 1;
    }
    // Builds the message with which an answer about a key reaches the start page: the request id
    // in the high word of the parameter, the status in the low word, and the reply itself as the
    // payload. For id 41 and status 1 the parameter is 41 * 65536 + 1.
    void KeyReply(uint16_t id, uint16_t status, int32_t type, int32_t result) {
        auto reply = std::make_unique<CVoipSignalingMessageV2>();
        reply->HeaderV2.MessageType = static_cast<uint16_t>(type);
        reply->ResultV1Present = true;
        reply->ResultV1.ResultCode = static_cast<uint32_t>(result);
        win::SendMessage(start_->m_hWnd, CChildDlgStart::kMsgKeyReply, (static_cast<win::WPARAM>(id) << 16) | status,
                         win::MakePayload(std::move(reply)));
    }

    // Declared first and so destroyed last, after the host and the pages that use files in this
    // home.
    testsupport::ScopedTalmoHome home_{"talmo-pages"};
    fs::path folder_;
    std::unique_ptr<CHost> host_;
    CLinkServices link_;
    ui::calls::IAccountLinkServices* previousLink_ = nullptr;
    std::unique_ptr<CQuennixDlg> dialog_;
    mainwindowtest::CTestPageWindow pageWindow_;
    // Points into dialog_, and history_ points at page_. Neither owns anything, and neither may be
    // used once TearDown has released those objects.
    CChildDlgStart* start_ = nullptr;
    std::unique_ptr<CChildDlgHistory> page_;
    CChildDlgHistory* history_ = nullptr;
    std::vector<std::string> questions, played, calls;
    std::map<std::string, std::string> numbers;
    bool answer = true;
};

// ---- The start page --------------------------------------------------------------------------

// Signed in, the tip and notice boxes stay hidden until they have something
// to say, through the online view and every layout; a notice shows until
// it is taken away.
TEST_F(PagesTest, StartPageShowsItsBoxesOnlyWithSomethingInThem) {
    // The boxes' own state: the page itself may be behind another.
    const auto shown = [this] {
        // IsWindowVisible is also false when a parent is hidden, so the style bit of each box is
        // read instead. The pair is the tip box first, then the notice box.
        return std::pair<bool, bool>{(win::GetWindowStyle(start_->TipBox().m_hWnd) & win::WS_VISIBLE) != 0,
                                     (win::GetWindowStyle(start_->NoticeBox().m_hWnd) & win::WS_VISIBLE) != 0};
    };
    // The heights passed below alternate between 620 and 600, starting from the 600 of SetUp, so
    // each call is a real change of size and makes the window lay itself out.
    const auto relayout = [this](int height) {
        win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, height, 1);
        Pump();
    };
    ASSERT_TRUE(dialog_->IsOnline());
    dialog_->ShowPage(kPageStart);
    relayout(620);
    EXPECT_EQ(shown(), std::make_pair(false, false));
    start_->ShowAccountNotice("Your credit is low", 1);
    relayout(600);
    EXPECT_EQ(shown(), std::make_pair(false, true));
    // An empty text takes the notice away. The layout that follows must not bring its box back.
    start_->ShowAccountNotice("", 0);
    relayout(620);
    EXPECT_EQ(shown(), std::make_pair(false, false));
}

// Of the five stored contacts erin is left out of the total, which gives four. Two count as
// online, and Mum is not one of them although her stored status is usOnline.
TEST_F(PagesTest, StartPageCountsTheContactsAndShowsTheCredit) {
    EXPECT_EQ(start_->ItemText(CChildDlgStart::kContactCount), "You have a total of 4 contacts (2 online)");
    start_->Account().balancePresent = true;
    start_->Account().balance = -1250000;
    start_->Account().currency = "EUR";
    // The record is changed in place through Account(); the text on the page follows only after
    // this call.
    start_->UpdateAccountInfo(true, nullptr);
    EXPECT_EQ(Dotted(start_->ItemText(CChildDlgStart::kCredit)),
              "Your account credit is: \xE2\x82\xAC"
              "12.50");
    dialog_->ShowPage(kPageStart);
    Pump();
    win::HBITMAP picture = win::RenderWindow(dialog_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "online_start_340x600", 48, 120));
    platform::gdi::DeleteObject(picture);
}

TEST_F(PagesTest, UnlimitedTimeCountsDownAndStops) {
    // Starts from an empty record, so no balance is present. Otherwise the line could fall back to
    // a credit amount when the time runs out, instead of the text checked at the end.
    start_->Account() = TAccountRecord{};
    start_->Account().unlimitedPresent = true;
    start_->Account().unlimitedSeconds = 20;
    start_->UpdateAccountInfo(true, nullptr);
    EXPECT_EQ(start_->ItemText(CChildDlgStart::kCredit), "You have less than one minute left for UNLIMITED FREE calls");
    start_->OnTimer(CChildDlgStart::kTimerUnlimited);
    // One tick takes the remaining 20 seconds to exactly 0, not below it, and the unlimited line
    // goes away with them.
    EXPECT_EQ(start_->Account().unlimitedSeconds, 0);
    EXPECT_EQ(start_->ItemText(CChildDlgStart::kCredit), "No credit information available");
}

// The steps share one page and one list of opened addresses, so each count includes the pages
// opened before it. The third address, for instance, belongs to the refused key.
TEST_F(PagesTest, AccountLinkOpensWithTheKeyOnlyOnceTheServiceConfirmedIt) {
    // Without a prepared key a click opens the plain page at once.
    start_->OnAccountLinkClicked();
    ASSERT_EQ(link_.opened.size(), 1u);
    EXPECT_EQ(link_.opened[0], GetWebsiteUrl() + "/myaccount/?username=alice");

    // A prepared key, clicked while busy: the page waits for the answer.
    win::SendMessage(start_->m_hWnd, CChildDlgStart::kMsgPrepareLink, 0, 0);
    ASSERT_EQ(link_.sent.size(), 1u);
    const uint16_t id = start_->GetPendingRequest();
    // The key is still unconfirmed, so the click is only remembered: the count stays at 1 until
    // the matching reply arrives.
    start_->OnAccountLinkClicked();
    EXPECT_EQ(link_.opened.size(), 1u);
    // Carries id 42 while 41 is pending. It says "confirmed" like the right one, so only the id
    // can make the page ignore it and stay busy.
    KeyReply(static_cast<uint16_t>(id + 1), 0, 132, 1);  // an outdated request
    EXPECT_EQ(link_.opened.size(), 1u);
    EXPECT_TRUE(start_->IsKeyBusy());
    KeyReply(id, 0, 132, 1);
    ASSERT_EQ(link_.opened.size(), 2u);
    EXPECT_NE(link_.opened[1].find("guid=0f8fad5b-d9cb-469f-a165-70867728950e&actionid=0"), std::string::npos);
    // Used once: the next click gets the plain page.
    EXPECT_EQ(start_->GetLinkAddress(), GetWebsiteUrl() + "/myaccount/?username=alice");

    // A refused key clears its pending mark and leaves the plain page.
    win::SendMessage(start_->m_hWnd, CChildDlgStart::kMsgPrepareLink, 0, 0);
    const uint16_t refused = start_->GetPendingRequest();
    // Differs from the confirming reply only in its result, 2 instead of 1. The page opens with
    // this answer, and its address carries no key.
    KeyReply(refused, 0, 132, 2);
    EXPECT_EQ(start_->GetPendingRequest(), 0);
    EXPECT_FALSE(start_->IsKeyBusy());
    EXPECT_EQ(link_.removed.back(), refused);
    ASSERT_EQ(link_.opened.size(), 3u);
    EXPECT_EQ(link_.opened[2].find("guid="), std::string::npos);

    // A time-out status points at the plain page without opening it.
    win::SendMessage(start_->m_hWnd, CChildDlgStart::kMsgPrepareLink, 0, 0);
    // Status 1 alone marks the time-out; the type and result in the reply are 0. Unlike the
    // refusal, it opens nothing, so the count stays at 3.
    KeyReply(start_->GetPendingRequest(), 1, 0, 0);
    EXPECT_EQ(link_.opened.size(), 3u);
    EXPECT_FALSE(start_->IsKeyBusy());
}

// The return value tells whether the action was recorded: action 1 only the first time, action 4
// each time, and 13 not at all. The test has no fixture, so it sets up its own home and settings
// folder.
TEST(StartPageActions, RecordedOncePerLowBalanceAlwaysForTheOthers) {
    testsupport::ScopedTalmoHome home("talmo-pages-actions");
    ASSERT_TRUE(home.Made());
    home.Set("XDG_CONFIG_HOME", home.Path().string() + "/config");
    EXPECT_TRUE(RecordAccountAction("alice", 1));
    EXPECT_FALSE(RecordAccountAction("alice", 1));
    EXPECT_TRUE(RecordAccountAction("alice", 4));
    EXPECT_TRUE(RecordAccountAction("alice", 4));
    EXPECT_FALSE(RecordAccountAction("alice", 13));
    // The user name becomes part of a registry path, as the key opened below shows, and a
    // backslash separates keys there. A name that would lead to another user's key is refused,
    // even with an action that is otherwise accepted.
    EXPECT_FALSE(RecordAccountAction("..\\bob", 4));
    ui::shell::CRegistryKey key;
    ASSERT_TRUE(key.OpenAppSubKey("alice\\AutoLogon"));
    EXPECT_EQ(key.GetDwordValue("LowBalance", 0), 1u);
    // Still 1 although action 4 was recorded twice: the value is a mark, not a counter.
    EXPECT_EQ(key.GetDwordValue("BalanceTooLowCall", 0), 1u);
}

// ---- The call list -----------------------------------------------------------------------------

TEST_F(PagesTest, CallListNewestFirstAfterLogOnEmptyAfterLogOffFileUnchanged) {
    const std::string before = ReadFile(HistoryFile());
    const std::vector<int64_t> times = ListedTimes();
    ASSERT_EQ(times.size(), 11u);
    // Read from the end, the times must not fall, which means newest first in the list. Entries
    // with equal times are accepted.
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    dialog_->ShowPage(kPageCallList);
    Pump();
    win::HBITMAP picture = win::RenderWindow(dialog_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "online_calllist_340x600", 48, 120));
    platform::gdi::DeleteObject(picture);

    dialog_->OnKernelStatus(msgLOGGED_OFF);
    EXPECT_EQ(dialog_->CallListPage().List().GetItemCount(), 0);
    // Log-off empties the list on screen only. If that were saved like a deletion, the user's
    // history would be lost, so the file is compared byte for byte with its state before.
    EXPECT_EQ(ReadFile(HistoryFile()), before);
}

// Covers both answers to the question: "no" leaves all 11 entries, "yes" removes three and leaves
// 8. The count of questions goes from 1 to 2, one for each command and not one for each entry.
TEST_F(PagesTest, DeletingThreeEntriesAsksOnce) {
    Select({0, 1, 2});
    answer = false;
    history_->DeleteSelectedEntries();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Are you sure you want to delete the selected calls?");
    EXPECT_EQ(history_->List().GetItemCount(), 11);

    answer = true;
    // The ids are noted before deleting, because the rows move up afterwards and row 0 then names
    // another entry.
    const std::vector<int32_t> listed = history_->ListedEntries();
    const std::vector<int32_t> doomed(listed.begin(), listed.begin() + 3);
    history_->DeleteSelectedEntries();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(history_->List().GetItemCount(), 8);
    // A kind of -1 means that the store no longer knows the id, so the entries are gone from the
    // store and not just from the list.
    for (int32_t id : doomed) EXPECT_EQ(host_->store.GetEntryKind(id), -1);
    // Saved: a fresh load finds them, in the window's page and in this one.
    dialog_->OnKernelStatus(msgLOGGED_ON);
    EXPECT_EQ(dialog_->CallListPage().List().GetItemCount(), 8);
    // Empties the list without saving that: the reload right after it still finds the 8 entries.
    history_->ClearHistory(false);
    history_->ReloadHistory();
    EXPECT_EQ(history_->List().GetItemCount(), 8);

    // A single selected entry gets the singular wording of the question.
    Select({0});
    history_->DeleteSelectedEntries();
    EXPECT_EQ(questions.back(), "Are you sure you want to delete the selected call?");
}

// View shows a kept message (marked read) in the tip's colour and an SMS,
// in its wide text when it has one, in the SMS colour, both in the main
// window's one message viewer at the pointer.
TEST_F(PagesTest, ViewShowsMessagesAndSmsInTheMainWindowsViewer) {
    const ui::controls::CMessageViewer& viewer = dialog_->MessageViewer().Viewer();
    ASSERT_NE(viewer.m_hWnd, nullptr);
    EXPECT_FALSE(win::IsWindowVisible(viewer.m_hWnd));
    auto message = std::make_unique<CMessageRecord>();
    message->m_time = 1767225600;
    message->m_sender = "Talmo Service";
    message->m_message = "Your voicemail box is full.";
    // The store takes over the record, so from here on the entry is reached only through its id.
    const int32_t kept = history_->AddMessageEntry(std::move(message));
    auto sms = std::make_unique<CSmsRecord>();
    sms->SetNumber("31612345678");
    sms->SetMessage("Hi?");
    // The wide text holds U+0416 where the narrow one has nothing. The expected "\xD0\x96" is its
    // UTF-8 form, so the check fails if the viewer shows the narrow text.
    sms->SetMessageW(u"Hi \u0416?");
    const int32_t sent = history_->AddSmsEntry(std::move(sms));
    const struct {
        int32_t id;
        std::string title, text;
        platform::gdi::COLORREF colour;
    } cases[] = {
        {kept, "Talmo Service", "Your voicemail box is full.", ui::controls::CMessageViewer::kMessageBackground},
        {sent, "+31612345678", "Hi \xD0\x96?", ui::controls::CMessageViewer::kSmsBackground},
    };
    for (const auto& c : cases) {
        // The row is looked up by id because the list is ordered by time, so a new entry's
        // position is not known beforehand.
        const std::vector<int32_t> listed = history_->ListedEntries();
        const auto row = std::find(listed.begin(), listed.end(), c.id);
        ASSERT_NE(row, listed.end());
        Select({static_cast<int>(row - listed.begin())});
        history_->OnCommand(kCmdHistoryView);
        EXPECT_TRUE(win::IsWindowVisible(viewer.m_hWnd)) << c.title;
        EXPECT_EQ(viewer.GetTitle(), c.title);
        EXPECT_EQ(viewer.GetShownText(), c.text);
        EXPECT_EQ(viewer.GetBkColor(), c.colour) << c.title;
    }
    // Viewing has a lasting effect: the stored message is marked read, not just shown.
    EXPECT_TRUE(host_->store.GetMessageEntry(kept)->m_read);
}

// Checks the choice of menu items without a window. The entry's kind matters only for a single
// selection, and a recording adds the playback command to a call.
TEST(CallListMenu, ItemsForTheSelection) {
    const int V = kCmdHistoryView, C = kCmdHistoryCall, P = kCmdHistoryPlayback, D = kCmdHistoryDelete,
              X = kCmdHistoryClear, A = kCmdHistoryAddToContacts;
    struct TCase {
        int count;
        int32_t kind;
        bool recording;
        std::vector<int> items;
        int defaultItem;
    };
    // In the item lists 0 is no command but stands between groups of them, and as the default item
    // it means there is none. No selection, or an unknown kind (-1), gives an empty menu. Two
    // entries can be viewed or deleted but not called, and a queued message offers neither
    // calling, clearing nor adding a contact.
    const TCase cases[] = {
        {0, hekCall, false, {}, 0},
        {1, -1, false, {}, 0},
        {2, hekCall, false, {V, 0, D, X}, 0},
        {1, hekCall, false, {C, 0, D, X, 0, A}, C},
        {1, hekCall, true, {C, P, 0, D, X, 0, A}, C},
        {1, hekQueuedMessage, false, {V, 0, D}, V},
        {1, hekSms, false, {V, C, 0, D, X, 0, A}, V},
        {1, hekClickToCall, false, {C, 0, D, X, 0, A}, C},
    };
    for (const TCase& c : cases) {
        const TCallListMenu menu = MakeCallListMenu(c.count, c.kind, c.recording);
        EXPECT_EQ(menu.items, c.items) << c.count << " " << c.kind;
        EXPECT_EQ(menu.defaultItem, c.defaultItem) << c.count << " " << c.kind;
    }
}

TEST_F(PagesTest, RecordingsOnlyFromTheirOwnFolder) {
    const fs::path recordings = folder_ / "Recordings";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the paths are checked.
    std::ofstream(recordings / "call.wav") << "RIFF";
    std::ofstream(folder_ / "outside.wav") << "RIFF";
    std::ofstream(recordings / "notes.txt") << "text";
    // The files outside the folder or of another type really exist, so they are refused for their
    // place or type and not because they are missing. The path with ".." starts with the folder's
    // own name, so comparing the beginning of the text would accept it; it has to be resolved
    // first.
    const struct {
        fs::path path;
        bool own;
    } cases[] = {{recordings / "call.wav", true},
                 {recordings / ".." / "outside.wav", false},
                 {folder_ / "outside.wav", false},
                 {recordings / "notes.txt", false},
                 {recordings, false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsOwnRecording(c.path.string(), recordings.string()), c.own) << c.path;
}

TEST_F(PagesTest, NamesFilledOneItemPerStepFromExactlyOneContact) {
    numbers["+441632960123"] = "erik";
    history_->OnTimer(CChildDlgHistory::kTimerNameLookup);  // the first step, 20 s after log-on
    const int count = history_->List().GetItemCount();
    // Together with the step above this makes as many steps as there are entries, enough to reach
    // each one when a step handles a single item.
    for (int i = 1; i < count; ++i) history_->OnTimer(CChildDlgHistory::kTimerNameLookup);
    int named = 0;
    for (int32_t id : history_->ListedEntries())
        if (const ::calls::CCallHistoryRecord* call = host_->store.GetCallEntry(id))
            if (call->m_csNumber == "+441632960123") {
                EXPECT_EQ(call->m_csName, "erik");
                ++named;
            }
    // Guards the loop above: without an entry of this number, its name check would never run and
    // the test would still pass.
    EXPECT_EQ(named, 1);
    // The name has to be in the history file as well, so it is still there after the next load.
    EXPECT_NE(ReadFile(HistoryFile()).find("NAME=erik"), std::string::npos);
}

TEST_F(PagesTest, DateTextsRenewedWhenTheDayChanges) {
    // The newest call (its time text is relative to the page's clock).
    ui::chat::CHistoryListCtrl::TItem* item = nullptr;
    // Stops at the first row that is a call. The list is newest first, so this is the newest one;
    // rows of other kinds are passed over.
    for (int i = 0; item == nullptr && i < history_->List().GetItemCount(); ++i)
        if (host_->store.GetCallEntry(history_->List().GetItem(i)->data) != nullptr) item = history_->List().GetItem(i);
    ASSERT_NE(item, nullptr);
    const std::string before = item->subtitle;
    // The day has not changed yet, so this check must leave the text alone.
    history_->OnTimer(CChildDlgHistory::kTimerDayCheck);
    EXPECT_EQ(item->subtitle, before);
    // One item's time a few seconds before midnight, then the clock passes it.
    const int64_t midnight = (item->sortTime / 86400 + 1) * 86400;
    // `midnight` is the next multiple of 86400 after the entry's time: a time of 100000 gives
    // 172800. Three seconds before it is still the entry's day, two seconds after it is the next
    // one, so the two checks lie just on either side of the change.
    host_->items.now = midnight - 3;
    history_->OnTimer(CChildDlgHistory::kTimerDayCheck);
    // rfind with position 0 can match only at the very start, so this tests how the text begins,
    // whatever time follows.
    EXPECT_EQ(item->subtitle.rfind("Today", 0), 0u) << item->subtitle;
    host_->items.now = midnight + 2;
    history_->OnTimer(CChildDlgHistory::kTimerDayCheck);
    EXPECT_EQ(item->subtitle.rfind("Yesterday", 0), 0u) << item->subtitle;
}

}  // namespace pages_test

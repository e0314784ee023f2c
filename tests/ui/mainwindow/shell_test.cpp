// The main window's active-calls page, tray icon, menus, call buttons and
// shut-down: the page's look with a connected, a ringing and a held call,
// the status split and the titles, hold, answer and the call menu on a
// table of calls the test sets; the tray pictures per status; the menus'
// items; the exit question and the shut-down steps with the log-off and
// plug-in waits driven tick by tick.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/CallTypes.h"
#include "kernel/session/KernelTypes.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/dialogs/Menu.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/controls/OneColourPicture.h"
#include "tests/ui/mainwindow/QuestionBoxDriver.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/controls/SkinProgressCtrl.h"
#include "ui/mainwindow/MainWindowCalls.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowHandOver.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/calls/AudioDeviceChanges.h"
#include "ui/mainwindow/contacts/ImportOffers.h"
#include "ui/mainwindow/frame/MainMenus.h"
#include "ui/mainwindow/frame/ShellHost.h"
#include "ui/mainwindow/frame/ShutdownSequence.h"
#include "ui/mainwindow/frame/TrayIcon.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/skin/SkinXml.h"

namespace shelltest {

using namespace ui::mainwindow;
namespace win = platform::win;
using wintest::Pump;

constexpr const char* kGolden = "tests/ui/mainwindow/golden";

// ---- The calls the page reads --------------------------------------------------------

struct TFakeCall {
    std::string user, number, name, status, duration, price, info;
    bool active = true, held = false, settingUp = false, talking = false, conference = false;
    int32_t ringing = 0;  // 1 inbound, 2 outbound
    int32_t group = -1, type = 3, kind = 1;
    TCallAudioLevels levels;
};

class CFakeCalls final : public IActiveCallSource {
public:
    std::map<int32_t, TFakeCall> calls;
    std::map<std::string, std::string> contacts;  // user name: display name
    std::vector<std::string> actions;
    int32_t firstConnected = -1;

    TFakeCall* Find(int32_t id) {
        auto it = calls.find(id);
        return it == calls.end() ? nullptr : &it->second;
    }
    bool GetCallGroupId(int32_t id, int32_t& groupId) override {
        TFakeCall* c = Find(id);
        if (c == nullptr || c->group == -1) return false;
        groupId = c->group;
        return true;
    }
    int32_t GetSlotKind(int32_t id) override { return Find(id) ? Find(id)->kind : 0; }
    void GetClick2CallNumberAndName(int32_t, std::string& from, std::string& to) override {
        from = "+3120";
        to = "+3130";
    }
    bool GetClick2CallEndCause(int32_t, int32_t&) override { return false; }
    std::string GetCallStateText(int32_t id) override { return Find(id) ? Find(id)->status : ""; }
    bool GetCallEndCause(int32_t, int32_t&) override { return false; }
    bool GetCallDurationText(int32_t id, std::string& text) override {
        if (!Find(id)) return false;
        text = Find(id)->duration;
        return true;
    }
    bool GetCallPriceText(int32_t id, std::string& text) override {
        if (!Find(id)) return false;
        text = Find(id)->price;
        return true;
    }
    bool GetCallChargeText(int32_t, std::string&) override { return false; }
    bool GetCallInfoText(int32_t id, std::string& text) override {
        if (!Find(id)) return false;
        text = Find(id)->info;
        return true;
    }
    bool GetRemoteUserName(int32_t id, std::string& name) override {
        if (!Find(id) || Find(id)->user.empty()) return false;
        name = Find(id)->user;
        return true;
    }
    bool GetCallNumberAndName(int32_t id, std::string& number, std::string& name) override {
        if (!Find(id)) return false;
        number = Find(id)->number;
        name = Find(id)->name;
        return true;
    }
    bool FindContactName(const std::string& user, std::string& display) override {
        actions.push_back("lookup " + user);
        auto it = contacts.find(user);
        if (it == contacts.end()) return false;
        display = it->second;
        return true;
    }
    bool FindContactNameByNumber(const std::string&, std::string&) override { return false; }
    // A picture of one colour (0xAARRGGBB) for each user in `pictures`.
    bool LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) override {
        const auto found = pictures.find(user);
        return found != pictures.end() && tests::ui::LoadOneColourPicture(found->second, image);
    }
    std::map<std::string, uint32_t> pictures;
    std::string GetCallDisplayName(int32_t id) override { return Find(id) ? Find(id)->user : ""; }
    int32_t GetCallType(int32_t id) override { return Find(id) ? Find(id)->type : 0; }
    void SetCallName(int32_t id, const std::string& name) override {
        if (Find(id)) Find(id)->name = name;
    }
    bool IsCallActive(int32_t id) override { return Find(id) && Find(id)->active; }
    bool IsCallOnHold(int32_t id) override { return Find(id) && Find(id)->held; }
    bool CanToggleHold(int32_t id) override { return Find(id) && (Find(id)->held || Find(id)->talking); }
    bool IsCallRinging(int32_t id, int32_t& direction) override {
        if (!Find(id) || Find(id)->ringing == 0) return false;
        direction = Find(id)->ringing;
        return true;
    }
    bool IsCallBeingSetUp(int32_t id) override { return Find(id) && Find(id)->settingUp; }
    bool IsInConference(int32_t id) override { return Find(id) && Find(id)->conference; }
    int32_t GetFirstConnectedCallId() override { return firstConnected; }
    bool GetCallAudioLevels(int32_t id, TCallAudioLevels& levels) override {
        if (!Find(id)) return false;
        levels = Find(id)->levels;
        return true;
    }
    void HoldCall(int32_t id, bool hold) override {
        actions.push_back((hold ? "hold " : "resume ") + std::to_string(id));
        if (Find(id)) Find(id)->held = hold;
    }
    void EndCall(int32_t id, const std::string& reason, int32_t, uint32_t) override {
        actions.push_back("end " + std::to_string(id) + ": " + reason);
    }
    void AnswerCall(int32_t id) override { actions.push_back("answer " + std::to_string(id)); }
    void AddToConference(int32_t id) override { actions.push_back("conference " + std::to_string(id)); }
    void RemoveFromConference(int32_t id) override { actions.push_back("leave " + std::to_string(id)); }
    std::string GetWebsiteUrl() override { return "https://www.example.test"; }
    std::string GetAccountUserName() override { return "alice"; }
    int32_t GetLanguageCode() override { return 1; }
};

class CFakeShellHost final : public IShellHost {
public:
    CFakeCalls calls;
    std::vector<std::string> log;
    bool answer = true;
    std::string question;
    uint32_t tick = 100000;
    int connected = 0;

    IActiveCallSource& Calls() override { return calls; }
    int CountConnectedCalls() override { return connected; }
    void Disconnect(int code, const std::string&) override { log.push_back("disconnect " + std::to_string(code)); }
    bool IsDisconnected() override { return true; }
    void CleanupSettings() override { log.push_back("cleanup"); }
    void ShutdownKernel(int step, int, const std::string&) override { log.push_back("kernel " + std::to_string(step)); }
    void ShutdownSockets() override { log.push_back("sockets"); }
    void CountStop(bool asked) override { log.push_back(asked ? "ManStops" : "AutoStops"); }
    void StartWatchdog(uint32_t ms) override { log.push_back("watchdog " + std::to_string(ms)); }
    bool Ask(win::HWND, const std::string& text, const char*, const char*) override {
        question = text;
        return answer;
    }
    void ShowMessage(win::HWND, const std::string& text) override { log.push_back("message " + text); }
    void OpenUrl(const std::string& url) override { log.push_back("open " + url); }
    void RunLiveUpdate(win::HWND, bool updateMode, int32_t reason) override {
        log.push_back("live update " + std::to_string(updateMode) + " " + std::to_string(reason));
    }
    uint32_t GetTickCount() override { return tick; }
    void EnumerateAudioDevices(std::vector<std::string>& in, std::vector<std::string>& out) override {
        in = inputs;
        out = outputs;
    }
    bool IsKernelInitialised() override { return kernelUp; }
    void RefreshWaveOutDevices() override { ++waveOutRefreshes; }
    int waveOutRefreshes = 0;
    bool RestartApplication(int& error) override {
        error = restartError;
        return restartError == 0;
    }
    int restartError = 0;
    void ChangeAudioDevices(const std::string& microphone, const std::string& speaker) override {
        log.push_back("devices " + microphone + " / " + speaker);
    }
    // Looks at each menu before it is shown; false: not shown.
    bool ShowsMenu(win::HMENU menu) override { return !menuObserver || menuObserver(menu); }
    std::function<bool(win::HMENU)> menuObserver;
    std::vector<std::string> inputs, outputs;
    bool kernelUp = true;
};

// The kernel's side of the same calls, as the main window's call handling
// asks it: the program has one source for both.
class CFakeCallHost final : public ICallHost {
public:
    explicit CFakeCallHost(CFakeCalls& calls) : m_calls(calls) {}
    bool StartOutgoing(const TOutgoingCall& call, win::HWND, uint32_t, int32_t& callId, std::string&) override {
        m_calls.actions.push_back("start " + call.destination);
        callId = 50;
        return true;
    }
    bool StartIncoming(const CVoipSignalingMessageV2&, bool, int32_t, bool, const ui::mainwindow::TCallMedia&,
                       win::HWND, uint32_t, int32_t&) override {
        return false;
    }
    bool IsLoggedOn() override { return true; }
    std::string GetLoggedOnUserName() override { return "alice"; }
    int32_t GetActiveCallIds(std::vector<int32_t>* ids) override {
        int32_t count = 0;
        for (const auto& [id, call] : m_calls.calls)
            if (call.active) {
                ++count;
                if (ids != nullptr) ids->push_back(id);
            }
        return count;
    }
    int32_t GetFirstConnectedCallId() override { return m_calls.firstConnected; }
    int32_t CountConnectedCalls() override { return m_calls.firstConnected == -1 ? 0 : 1; }
    int32_t CountRingingIncomingCalls() override {
        int32_t count = 0;
        for (const auto& [id, call] : m_calls.calls) count += call.ringing == 1 ? 1 : 0;
        return count;
    }
    int32_t CountHeldCalls() override { return 0; }
    int32_t GetLastHeldCallId() override { return -1; }
    bool IsCallActive(int32_t id) override { return m_calls.IsCallActive(id); }
    bool IsCallBeingSetUp(int32_t id, int32_t& direction) override {
        direction = 2;
        return m_calls.IsCallBeingSetUp(id);
    }
    bool IsCallRinging(int32_t id, int32_t& direction) override { return m_calls.IsCallRinging(id, direction); }
    bool GetCallGroupId(int32_t id, int32_t& groupId) override { return m_calls.GetCallGroupId(id, groupId); }
    int32_t GetCallType(int32_t id) override { return m_calls.GetCallType(id); }
    int32_t GetCallDirection(int32_t id) override {
        const TFakeCall* call = m_calls.Find(id);
        return call != nullptr && call->ringing == 1 ? 1 : 2;
    }
    bool GetCallEndCause(int32_t, int32_t&) override { return false; }
    std::string GetCallDisplayName(int32_t id) override { return m_calls.GetCallDisplayName(id); }
    void AnswerCall(int32_t id) override { m_calls.AnswerCall(id); }
    void EndCall(int32_t id, const std::string& text, int32_t) override { m_calls.EndCall(id, text, 1, 0); }
    void SetCallHold(int32_t id, bool hold, bool) override { m_calls.HoldCall(id, hold); }
    void SendDtmf(int32_t, char) override {}
    void SetCallName(int32_t id, const std::string& name) override { m_calls.SetCallName(id, name); }
    int32_t DeleteCall(int32_t) override { return -1; }

private:
    CFakeCalls& m_calls;
};

class CFakeHost final : public mainwindowtest::CTestMainWindowHost {
public:
    explicit CFakeHost(CFakeCalls& calls) : m_callHost(calls) {}
    ICallHost* GetCallHost() override { return &m_callHost; }

private:
    CFakeCallHost m_callHost;
};

// The menu's items as text: "-" for a separator, "[name]" for a sub-menu.
std::vector<std::string> Items(win::HMENU menu) {
    std::vector<std::string> items;
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
        std::string text;
        win::GetMenuString(menu, static_cast<win::UINT>(i), &text, win::MF_BYPOSITION);
        const win::UINT id = win::GetMenuItemID(menu, i);
        if (id == 0 && text.empty())
            items.push_back("-");
        else if (win::GetSubMenu(menu, i) != nullptr)
            items.push_back("[" + text + "]");
        else
            items.push_back(text);
    }
    return items;
}

// A window whose timer compares an open menu with its golden picture while
// the menu's own loop runs, then closes the menu.
class CMenuLooker final : public win::CWindow {
public:
    CMenuLooker(win::HMENU menu, std::string golden) : m_menu(menu), m_golden(std::move(golden)) {
        win::CreateWindowEx(this, 0, win::WS_POPUP, win::RECT{0, 0, 10, 10}, nullptr);
        SetTimer(1, 1);
    }
    ~CMenuLooker() override { DestroyWindow(); }
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_TIMER && wParam == 1 && win::GetMenuWindow(m_menu) != nullptr && !rendered) {
            win::HBITMAP picture = win::RenderWindow(win::GetMenuWindow(m_menu));
            EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, m_golden, 24, 60));
            platform::gdi::DeleteObject(picture);
            rendered = true;
            KillTimer(1);
            win::EndMenu();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    bool rendered = false;

private:
    win::HMENU m_menu;
    std::string m_golden;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
        window_ = std::make_unique<CQuennixDlg>(host_, shell_);
        ASSERT_TRUE(window_->Create(false));
        window_->OnKernelStatus(msgLOGGED_ON);
        window_->ShowPage(kPageActiveCalls);
        Pump();
        shell_.menuObserver = [this](win::HMENU menu) {
            shown_ = Items(menu);
            return false;
        };
    }
    void TearDown() override {
        window_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    // The call as the kernel lists it: its report reaches the window.
    void Add(int32_t id, TFakeCall call) {
        shell_.calls.calls[id] = std::move(call);
        Notify(msgAddCallToUI, id);
    }
    void Notify(int32_t code, int32_t id) {
        win::SendMessage(window_->m_hWnd, WM_CALL_NOTIFY, static_cast<win::WPARAM>(code), id);
    }
    // A press of one of the window's buttons.
    void Press(int id) {
        win::SendMessage(window_->m_hWnd, win::WM_COMMAND,
                         static_cast<win::WPARAM>(id) | (static_cast<win::WPARAM>(win::BN_CLICKED) << 16), 0);
    }
    void Select(int index) {
        // A click on the row.
        ui::calls::CActiveCallListCtrl& list = page_->List();
        const int y = index * ui::calls::CActiveCallListCtrl::kRowHeight + 10;
        win::SendMessage(list.m_hWnd, win::WM_LBUTTONDOWN, 0, win::MakeLParam(100, y));
        win::SendMessage(list.m_hWnd, win::WM_LBUTTONUP, 0, win::MakeLParam(100, y));
    }

    testsupport::ScopedTalmoHome home_{"talmo-shell"};
    CFakeShellHost shell_;
    CFakeHost host_{shell_.calls};
    std::unique_ptr<CQuennixDlg> window_;
    CChildDlgActiveCalls* page_ = nullptr;
    std::vector<std::string> shown_;
};

// The page of the window.
class PageTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        page_ = &window_->GetShell()->Page();
    }
};

TFakeCall Connected() {
    TFakeCall c;
    c.user = "bob";
    c.status = "Connected";
    c.duration = "00:03:27";
    c.price = "0.02 EUR/min";
    c.info = "G.711 A-law, peer to peer";
    c.talking = true;
    return c;
}

// ---- The status split and titles ----------------------------------------------------

TEST(CallStatusSplit, WrapsAtTheFirstSpaceFromColumnFiftyAndTakesTheLinkOut) {
    const std::string fifty(50, 'x');
    const int32_t accountCause = 5;
    struct TCase {
        const char* what;
        std::string status;
        const int32_t* cause;
        std::string line1, line2, link;
        bool marker;
    } cases[] = {
        {"short plain", "Ringing", nullptr, "Ringing", "", "", false},
        {"exactly fifty", fifty, nullptr, fifty, "", "", false},
        {"51, a space at 50", fifty + " y", nullptr, fifty, "y", "", false},
        {"long, no space from 50", "a " + fifty, nullptr, "", "a " + fifty, "", false},
        {"link at 0 is no link", "<a href=x>y</a>", nullptr, "<a href=x>y</a>", "", "", false},
        {"short with link", "Call failed <a href=http://e.test>why</a>", &accountCause, "Call failed", "",
         "<a href=http://e.test>why</a>", true},
        {"long, link before 50", "Call failed <a href=http://e.test>why</a>" + fifty, nullptr, "Call failed", "",
         "<a href=http://e.test>why</a>", false},
        {"long, link after 50", fifty + " more text <a href=http://e.test>why</a> end", nullptr, fifty, "more text end",
         "<a href=http://e.test>why</a>", false},
        {"an anchor never closed stays plain", "Failed <a href=http://e.test>why", nullptr,
         "Failed <a href=http://e.test>why", "", "", false},
    };
    for (const TCase& c : cases) {
        const TCallStatusSplit split = SplitCallStatus(c.status, c.cause);
        EXPECT_EQ(split.line1, c.line1) << c.what;
        EXPECT_EQ(split.line2, c.line2) << c.what;
        EXPECT_EQ(split.link, c.link) << c.what;
        EXPECT_EQ(split.linkMarker, c.marker) << c.what;
    }
}

TEST(CallStatusSplit, LinksOfTheServiceOpenOnlyWebAndMailAddresses) {
    EXPECT_EQ(SafeStatusLink("<a href=http://e.test/x>Why</a>"), "<a href=\"http://e.test/x\">Why</a>");
    EXPECT_EQ(SafeStatusLink("<a href=\"https://e.test\">Why</a>"), "<a href=\"https://e.test\">Why</a>");
    for (const char* unsafe : {"<a href=javascript:alert(1)>Why</a>", "<a href=file:///etc/passwd>Why</a>",
                               "<a href=\"http://e.test\" onclick=x>Why</a>"})
        EXPECT_EQ(SafeStatusLink(unsafe).find("href"), std::string::npos) << unsafe;
    // The link's text is shown as typed, never as markup.
    EXPECT_EQ(SafeStatusLink("<a href=http://e.test><b>x</b></a>").find("<b>"), std::string::npos);
}

TEST(CallTitle, PrefersTheContactThenTheCallNameWithTheNumber) {
    EXPECT_EQ(ComposeCallTitle("Bob", "+31201234567", "Robert"), "Bob (+31201234567)");
    EXPECT_EQ(ComposeCallTitle("", "+31201234567", "Robert"), "Robert (+31201234567)");
    EXPECT_EQ(ComposeCallTitle("", "+31201234567", ""), "+31201234567");
    EXPECT_EQ(ComposeCallTitle("Bob", "", "Robert"), "Bob");
    EXPECT_EQ(ComposeCallTitle("", "", "Robert"), "Robert");
}

// ---- The page -------------------------------------------------------------------------

TEST_F(PageTest, ShowsAConnectedARingingAndAHeldCall) {
    shell_.calls.contacts["bob"] = "Bob Builder";
    Add(3, Connected());
    TFakeCall ringing;
    ringing.number = "+31201234567";
    ringing.name = "Carol";
    ringing.status = "Incoming call, ringing";
    ringing.ringing = 1;
    ringing.type = PSTNIn;
    Add(4, ringing);
    TFakeCall held = Connected();
    held.user = "echo123";
    held.status = "On hold";
    held.held = true;
    held.duration = "00:00:41";
    Add(5, held);
    win::MoveWindow(window_->m_hWnd, 0, 0, 340, 600, 1);
    Pump();
    ASSERT_EQ(page_->GetCallCount(), 3);
    EXPECT_EQ(page_->List().FindRow(3)->title, "Bob Builder");
    EXPECT_EQ(page_->List().FindRow(4)->title, "Carol (+31201234567)");
    // The test call's peer is shown under its name, without a lookup.
    EXPECT_EQ(page_->List().FindRow(5)->title, "echo123");
    EXPECT_EQ(std::count(shell_.calls.actions.begin(), shell_.calls.actions.end(), "lookup echo123"), 0);
    EXPECT_TRUE(page_->List().FindRow(5)->held);
    win::HBITMAP picture = win::RenderWindow(window_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "active_calls_340x600", 48, 150));
    platform::gdi::DeleteObject(picture);
}

TEST_F(PageTest, UpdatesGoToTheGroupsEntryAndUnknownIdsChangeNothing) {
    TFakeCall leg = Connected();
    leg.group = 40;
    shell_.calls.calls[7] = leg;
    TFakeCall group = Connected();
    group.status = "Forwarded";
    Add(40, group);
    page_->UpdateCall(99);  // no entry: nothing
    shell_.calls.calls[40].status = "Connected to the forwarded number";
    page_->UpdateCall(7);
    EXPECT_EQ(page_->List().FindRow(40)->line2, "Connected to the forwarded number");
    EXPECT_EQ(page_->GetCallCount(), 1);
    Notify(msgRemoveCallFromUI, 40);
    EXPECT_EQ(page_->GetCallCount(), 0);
    EXPECT_EQ(page_->GetCallId(0), -1);
}

// The colour at the centre of an entry's picture.
uint32_t PictureCentre(const auto* row) {
    platform::gdi::HBITMAP bitmap = row->picture.GetHBitmap();
    const uint32_t pixel =
        platform::gdi::GetBitmapPixel(bitmap, row->picture.GetWidth() / 2, row->picture.GetHeight() / 2);
    platform::gdi::DeleteObject(bitmap);
    return pixel & 0xFFFFFFu;
}

// A call's entry shows the partner's display picture once one is kept, the
// default one until then; when his picture arrives the entries of his calls
// take it, the others stay as they were.
TEST_F(PageTest, AnEntryShowsThePartnersPictureOnceItArrived) {
    TFakeCall toCarol = Connected();
    toCarol.user = "carol";
    Add(3, Connected());
    Add(4, toCarol);
    const uint32_t standard = PictureCentre(page_->List().FindRow(3));
    EXPECT_EQ(PictureCentre(page_->List().FindRow(4)), standard);
    shell_.calls.pictures["bob"] = 0xFFFF00FFu;
    shell_.calls.pictures["carol"] = 0xFF00C000u;
    shell_.calls.calls[4].status = "On hold";
    page_->UpdateCallsWith("Bob");
    EXPECT_EQ(PictureCentre(page_->List().FindRow(3)), 0xFF00FFu);
    EXPECT_EQ(PictureCentre(page_->List().FindRow(4)), standard);
    EXPECT_EQ(page_->List().FindRow(4)->line2, "Connected");
    page_->UpdateCallsWith("carol");
    EXPECT_EQ(PictureCentre(page_->List().FindRow(4)), 0x00C000u);
    // A picture no longer kept leaves the one shown.
    shell_.calls.pictures.clear();
    page_->UpdateCall(3);
    EXPECT_EQ(PictureCentre(page_->List().FindRow(3)), 0xFF00FFu);
}

TEST_F(PageTest, HoldResumesOneCallAndHoldsTheOthers) {
    TFakeCall a = Connected(), b = Connected();
    b.held = true;
    Add(1, a);
    Add(2, b);
    shell_.calls.actions.clear();
    page_->ToggleHold(2);
    EXPECT_EQ(shell_.calls.actions, (std::vector<std::string>{"hold 1", "resume 2"}));
    // Resuming while another call is being set up only tells the user.
    shell_.calls.actions.clear();
    TFakeCall dialling;
    dialling.settingUp = true;
    Add(3, dialling);
    page_->ToggleHold(1);
    EXPECT_TRUE(shell_.calls.actions.empty());
    ASSERT_FALSE(shell_.log.empty());
    EXPECT_EQ(shell_.log.back(), "message Sorry, you cannot resume a call while another call is being set-up.");
    EXPECT_TRUE(shell_.calls.calls[1].held);
}

TEST_F(PageTest, TheRingingCallIsFoundAnsweredAndTheCallMenuFitsTheCall) {
    Add(1, Connected());
    TFakeCall ringing;
    ringing.ringing = 1;
    ringing.status = "Ringing";
    Add(2, ringing);
    EXPECT_EQ(page_->FindRingingInboundCall(), 2);
    // "OffHook" answers the ringing call, even right after another press.
    Press(kIdOffHook);
    Press(kIdOffHook);
    EXPECT_EQ(std::count(shell_.calls.actions.begin(), shell_.calls.actions.end(), "answer 2"), 2);

    Select(1);
    ASSERT_EQ(page_->GetSelectedCallId(), 2);
    page_->OnContextMenu({10, 10});
    EXPECT_EQ(shown_, (std::vector<std::string>{"Answer Call", "End Call", "Add to conference"}));
    Select(0);
    page_->OnContextMenu({10, 10});
    EXPECT_EQ(shown_, (std::vector<std::string>{"End Call", "Hold the Call", "Add to conference"}));
    // Several selected: the main window's menu with the call entries.
    win::SendMessage(page_->List().m_hWnd, win::WM_LBUTTONDOWN, win::MK_CONTROL,
                     win::MakeLParam(100, ui::calls::CActiveCallListCtrl::kRowHeight + 10));
    win::SendMessage(page_->List().m_hWnd, win::WM_LBUTTONUP, win::MK_CONTROL,
                     win::MakeLParam(100, ui::calls::CActiveCallListCtrl::kRowHeight + 10));
    ASSERT_EQ(page_->GetSelectedCount(), 2);
    page_->OnContextMenu({10, 10});
    EXPECT_EQ(shown_,
              (std::vector<std::string>{"End call with bob", "End call with ", "End all calls", "-", "Options...",
                                        "About", "-", "[Change Status]", "[Tools]", "[Help]", "[Account]", "[View]",
                                        "[Contacts]", "[Select Language]", "-", "Exit"}));
    win::SendMessage(page_->m_hWnd, win::WM_COMMAND, CChildDlgActiveCalls::kCommandEndCall, 0);
    EXPECT_EQ(shell_.calls.actions.back(), "end 2: Call ended through popup in activecalls window");
}

// Each level meter has its mark just left of it (the speaker's and the
// microphone's glyph, in the secondary text colour), so the two bars can be
// told apart.
TEST_F(PageTest, EachLevelMeterHasItsMarkBesideIt) {
    win::MoveWindow(window_->m_hWnd, 0, 0, 340, 600, 1);
    Pump();
    win::HBITMAP picture = win::RenderWindow(window_->m_hWnd);
    platform::gdi::CDC dc;
    ASSERT_TRUE(dc.AttachToBitmap(picture));
    const auto glyphPixels = [&](win::HWND meter) {
        win::RECT r{};
        win::GetWindowRect(meter, &r);
        win::MapWindowPoints(nullptr, window_->m_hWnd, &r);
        int dark = 0;
        for (int y = r.top - 4; y < r.bottom + 4; ++y)
            for (int x = r.left - 16; x < r.left - 2; ++x) {
                const platform::gdi::COLORREF c = dc.GetPixel(x, y);
                if (platform::gdi::GetRValue(c) + platform::gdi::GetGValue(c) + platform::gdi::GetBValue(c) < 3 * 0x90)
                    ++dark;
            }
        return dark;
    };
    ASSERT_NE(page_->SpeakerLevel(), nullptr);
    ASSERT_NE(page_->MicLevel(), nullptr);
    EXPECT_GE(glyphPixels(page_->SpeakerLevel()->m_hWnd), 12);
    EXPECT_GE(glyphPixels(page_->MicLevel()->m_hWnd), 12);
    platform::gdi::DeleteObject(picture);
}

TEST_F(PageTest, TheMetersShowTheConnectedCallAndRestAtTheFloorWithout) {
    TFakeCall talking = Connected();
    talking.levels.microphone = -12.7f;
    talking.levels.speaker = -30.2f;
    Add(1, talking);
    page_->UpdateLevels();
    ASSERT_NE(page_->SpeakerLevel(), nullptr);
    const double floor = page_->SpeakerLevel()->GetShownLevel();
    shell_.calls.firstConnected = 1;
    page_->UpdateLevels();
    EXPECT_GT(page_->SpeakerLevel()->GetShownLevel(), floor);
    EXPECT_GT(page_->MicLevel()->GetShownLevel(), page_->SpeakerLevel()->GetShownLevel());
}

// ---- The call buttons -------------------------------------------------------------

TEST_F(PageTest, ASecondCallPressWithinTwoSecondsIsDropped) {
    platform::FakeTickSource clock(100000);
    platform::ScopedTickSource scoped(clock);
    window_->SetDialText("0031000");
    window_->GetCalls()->UpdateCallButtons();
    Press(kIdOffHook);
    clock.Advance(1999);
    window_->GetCalls()->UpdateCallButtons();
    Press(kIdOffHook);
    Press(kIdDirectCall);
    EXPECT_EQ(std::count(shell_.calls.actions.begin(), shell_.calls.actions.end(), "start 0031000"), 1);
    clock.Advance(1);
    window_->GetCalls()->UpdateCallButtons();
    Press(kIdOffHook);
    EXPECT_EQ(std::count(shell_.calls.actions.begin(), shell_.calls.actions.end(), "start 0031000"), 2);
}

// Hang up ends the one active call, else the selected ones, else asks.
TEST_F(PageTest, HangUpEndsTheSelectedActiveCall) {
    Add(1, Connected());
    TFakeCall held = Connected();
    held.held = true;
    Add(2, held);
    Select(1);
    ASSERT_EQ(page_->GetSelectedCallId(), 2);
    shell_.calls.actions.clear();
    window_->GetCalls()->UpdateCallButtons();
    Press(kIdOnHook);
    EXPECT_EQ(shell_.calls.actions, (std::vector<std::string>{"end 2: Onhook button pressed"}));
    // One active call left: it ends, and the selection goes.
    shell_.calls.calls[2].active = false;
    Select(0);
    shell_.calls.actions.clear();
    Press(kIdOnHook);
    EXPECT_EQ(shell_.calls.actions, (std::vector<std::string>{"end 1: Onhook button pressed"}));
    EXPECT_EQ(page_->GetSelectedCount(), 0);
}

TEST_F(PageTest, TheWindowStaysOnTopWhileConnectedWhenSoSet) {
    const auto onTop = [this] { return (win::GetWindowExStyle(window_->m_hWnd) & win::WS_EX_TOPMOST) != 0; };
    for (const bool setting : {false, true}) {
        SCOPED_TRACE(setting);
        window_->Settings().OnTopWhenConnected = setting;
        Add(1, Connected());
        Notify(msgConnected, 1);
        EXPECT_EQ(onTop(), setting);
        shell_.calls.calls[1].active = false;
        Notify(msgCallEnded, 1);
        EXPECT_FALSE(onTop());
        Notify(msgCleanup, 1);
        shell_.calls.calls.erase(1);
    }
}

// ---- Menus ----------------------------------------------------------------------------

TEST(MainMenus, TheWindowAndTrayMenusHoldTheirItemsAndTheCalls) {
    win::HMENU main = LoadMainSubMenu(kSubMenuMain);
    PrepareWindowMenu(main, false);
    EXPECT_EQ(Items(main), (std::vector<std::string>{"Options...", "About", "-", "[Change Status]", "[Tools]", "[Help]",
                                                     "[Account]", "[View]", "[Contacts]", "-", "Exit"}));
    // "Received Verification Code..." only once the web configuration put it into Help.
    const std::vector<std::string> help = {"Help...",        "FAQ...", "Give Feedback...",   "Forgot Password...",
                                           "What is new...", "-",      "Check for Update..."};
    EXPECT_EQ(Items(win::GetSubMenu(main, 5)), help);
    EXPECT_EQ(Items(win::GetSubMenu(main, 6)), (std::vector<std::string>{"Sign in", "Register New User..."}));
    EXPECT_EQ(win::GetMenuItemID(win::GetSubMenu(main, 6), 0), static_cast<win::UINT>(kCmdSignInFromMenu));
    EXPECT_EQ(win::GetMenuItemID(win::GetSubMenu(main, 6), 1), static_cast<win::UINT>(kCmdRegisterNewUser));
    EXPECT_EQ(Items(win::GetSubMenu(main, 7)),
              (std::vector<std::string>{"by Online/Offline Status", "Alphabetical", "-", "Most Used Contact List",
                                        "Your Outlook Contacts"}));
    // No import command unless the web configuration offers it.
    const std::vector<std::string> contacts = {"Backup Contacts to File...", "Restore Contacts from File...",
                                               "Search for a Contact..."};
    EXPECT_EQ(Items(win::GetSubMenu(main, 8)), contacts);
    win::DestroyMenu(main);
    main = LoadMainSubMenu(kSubMenuMain);
    PrepareWindowMenu(main, true, {kCmdImportFromOutlook, kCmdImportFromMsn, kCmdReceivedVerificationCode});
    EXPECT_EQ(Items(main), (std::vector<std::string>{"Options...", "About", "-", "Select Skin...", "Reactivate Skin",
                                                     "-", "[Change Status]", "[Tools]", "[Help]", "[Account]", "[View]",
                                                     "[Contacts]", "-", "Exit"}));
    std::vector<std::string> offeredHelp = help;
    offeredHelp.insert(offeredHelp.begin() + 4, "Received Verification Code...");
    EXPECT_EQ(Items(win::GetSubMenu(main, 8)), offeredHelp);
    std::vector<std::string> offered = contacts;
    offered.insert(offered.end(), {"Import from Windows Live Messenger...", "Import from Outlook..."});
    EXPECT_EQ(Items(win::GetSubMenu(main, 11)), offered);
    win::DestroyMenu(main);

    win::HMENU tray = LoadMainSubMenu(kSubMenuTray);
    PrepareTrayMenu(tray, "Talmo");
    EXPECT_EQ(Items(tray), (std::vector<std::string>{"Go to My accountpage", "[Change Status]", "Options...", "Exit",
                                                     "Show Talmo"}));
    TCallMenuSlots slots;
    slots.fill(-1);
    AddCallMenuItems(tray, {{7, "bob"}}, slots);
    EXPECT_EQ(Items(tray).front(), "End call with bob");
    EXPECT_EQ(Items(tray)[1], "-");
    EXPECT_EQ(slots[0], 7);
    win::DestroyMenu(tray);

    // Twelve calls: ten entries and "End all calls"; none: nothing added.
    std::vector<TCallMenuEntry> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({i + 20, "c" + std::to_string(i)});
    win::HMENU menu = win::CreatePopupMenu();
    win::AppendMenu(menu, win::MF_STRING, kCmdExit, "Exit");
    AddCallMenuItems(menu, twelve, slots);
    const std::vector<std::string> items = Items(menu);
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[9], "End call with c9");
    EXPECT_EQ(items[10], "End all calls");
    EXPECT_EQ(items[11], "-");
    EXPECT_EQ(win::GetMenuItemID(menu, 9), static_cast<win::UINT>(kCmdEndCallFirst + 9));
    EXPECT_EQ(slots[9], 29);
    win::HMENU empty = win::CreatePopupMenu();
    AddCallMenuItems(empty, {}, slots);
    EXPECT_EQ(win::GetMenuItemCount(empty), 0);
    EXPECT_EQ(slots[9], 29);  // the slots are not cleared
    win::DestroyMenu(empty);
    win::DestroyMenu(menu);
}

// The tray menu with two calls, as the user sees it.
TEST_F(PageTest, TheTrayMenuLooksAsItShould) {
    Add(1, Connected());
    TFakeCall second = Connected();
    second.user = "carol";
    Add(2, second);
    win::HMENU menu = LoadMainSubMenu(kSubMenuTray);
    PrepareTrayMenu(menu, "Talmo");
    TCallMenuSlots slots;
    AddCallMenuItems(menu, {{1, "bob"}, {2, "carol"}}, slots);
    MarkTrayDefault(menu);
    CMenuLooker looker(menu, "tray_menu_two_calls");
    win::TrackPopupMenu(menu, win::TPM_LEFTBUTTON, 600, 400, 0, window_->m_hWnd);
    win::DestroyMenu(menu);
    EXPECT_TRUE(looker.rendered);
}

// The call menu of a held call, as the user sees it.
TEST_F(PageTest, TheCallMenuOfAHeldCallLooksAsItShould) {
    TFakeCall held = Connected();
    held.held = true;
    Add(1, held);
    Select(0);
    std::unique_ptr<CMenuLooker> looker;
    shell_.menuObserver = [&](win::HMENU menu) {
        shown_ = Items(menu);
        looker = std::make_unique<CMenuLooker>(menu, "call_menu_held");
        return true;
    };
    page_->OnContextMenu({600, 400});
    EXPECT_EQ(shown_, (std::vector<std::string>{"End Call", "Hold the Call", "Add to conference"}));
    ASSERT_NE(looker, nullptr);
    EXPECT_TRUE(looker->rendered);
}

// A skin folder that can't be read: the window keeps the built-in skin.
TEST_F(PageTest, ABrokenSkinFolderFallsBackToTheBuiltInSkin) {
    ui::skin::ISkinSelectOwner& owner = window_->GetShell()->SkinSelectOwner();
    const int32_t builtIn = window_->GetSkinSource();
    owner.SetSkinSelection({home_.Path().string() + "/no-such-skin", 2, 0});
    owner.ReloadSkin();
    EXPECT_EQ(window_->GetSkinChoice().sourceKind, 2);
    EXPECT_EQ(window_->GetSkinSource(), builtIn);
    EXPECT_TRUE(ui::skin::CSkinXml::GetInstance().IsLoaded());
    EXPECT_NE(window_->GetSkinControl("offhook"), nullptr);
    EXPECT_NE(page_->GetSkinControl("SpeakerLevel"), nullptr);
}

// ---- The tray icon --------------------------------------------------------------------

TEST(TrayPicture, EachStatusShowsItsOverlayOverTheBase) {
    // The pictures side by side, four times their size: base, offline,
    // online, away, not available, busy, appear offline, blink.
    const int statuses[] = {8,           kStatusOffline,      kStatusOnline, kStatusAway, kStatusNotAvailable,
                            kStatusBusy, kStatusAppearOffline};
    constexpr int kScale = 4, kSide = kTrayPictureSize * kScale;
    std::vector<uint32_t> strip(static_cast<size_t>(kSide * kSide * 8), 0xFFFFFFFF);
    const auto put = [&](int slot, const TTrayPixels& pixels) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t p = pixels[static_cast<size_t>((y / kScale) * kTrayPictureSize + x / kScale)];
                if ((p >> 24) != 0) strip[static_cast<size_t>(y * kSide * 8 + slot * kSide + x)] = p;
            }
    };
    for (int i = 0; i < 7; ++i) put(i, ComposeTrayPicture(statuses[i], -1));
    put(7, ComposeTrayPicture(-1, kTrayOverlayBlink));
    // A status without an overlay shows the base alone.
    EXPECT_EQ(ComposeTrayPicture(8, -1), ComposeTrayPicture(-1, -1));
    EXPECT_NE(ComposeTrayPicture(kStatusOnline, -1), ComposeTrayPicture(kStatusBusy, -1));
    // Magenta never reaches the icon: it is transparent.
    for (uint32_t p : ComposeTrayPicture(kStatusAway, -1)) EXPECT_NE(p, kTrayMask);
    win::HBITMAP picture = platform::gdi::CreateBitmapFromPixels(kSide * 8, kSide, strip.data());
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "tray_icons", 8, 0));
    platform::gdi::DeleteObject(picture);
}

// ---- The shut-down ------------------------------------------------------------------

class CRecordedActions final : public IShutdownActions {
public:
    std::vector<std::string> done;
    bool disconnected = false;
    int unloadAfter = 0;  // unload attempts that fail first
    int connected = 0, listed = 0;
    bool answer = true;
    std::string question;

    int CountConnectedCalls() override { return connected; }
    int CountListedCalls() override { return listed; }
    bool Ask(const std::string& q) override {
        question = q;
        return answer;
    }
    void ReleaseSkin() override { done.push_back("skin"); }
    void CountStop(bool asked) override { done.push_back(asked ? "ManStops" : "AutoStops"); }
    void StartWatchdog(uint32_t ms) override { done.push_back("watchdog " + std::to_string(ms)); }
    void ReleaseWanTest() override {}
    void SaveWindowPosition() override {}
    void DisableUserInterface() override { done.push_back("ui off"); }
    void StopPlugin() override {}
    bool UnloadPlugin(bool force) override {
        done.push_back(force ? "unload forced" : "unload");
        return force || unloadAfter-- <= 0;
    }
    void Disconnect(int code, const std::string&) override { done.push_back("log off " + std::to_string(code)); }
    bool IsDisconnected() override { return disconnected; }
    void CleanupSettings() override { done.push_back("cleanup"); }
    void ShutdownKernel(int step, int, const std::string&) override {
        done.push_back("kernel " + std::to_string(step));
    }
    void ShutdownSockets() override { done.push_back("sockets"); }
    void EndUserInterface() override { done.push_back("end"); }
    void SetTimer(uint32_t id, uint32_t) override { done.push_back("timer " + std::to_string(id)); }
    void KillTimer(uint32_t id) override { done.push_back("stop " + std::to_string(id)); }
    void Log(const std::string&) override {}
    time_t Now() override { return clock; }
    time_t clock = 1000;
};

TEST(ShutdownSequence, AsksWithTheCallsInProgressAndDeclinedChangesNothing) {
    CRecordedActions actions;
    CShutdownSequence shutdown(actions);
    actions.answer = false;
    EXPECT_FALSE(shutdown.ExitApplication(kExitUser, "The user exited the client", true));
    EXPECT_EQ(actions.question, "Are you sure you want to exit the application?");
    EXPECT_FALSE(shutdown.IsRunning());
    EXPECT_TRUE(actions.done.empty());  // no statistics, no watchdog
    actions.connected = 2;
    actions.listed = 2;
    shutdown.ExitApplication(kExitUser, "The user exited the client", true);
    EXPECT_EQ(actions.question,
              "There are 2 calls in progress, exiting the application will end them.\r\n"
              "Are you sure you want to exit the application?");
}

// The composition's kernel as the program's shell host stops it.
class CKernelStops final : public IKernelStopper {
public:
    void StopKernel() override { ++stops; }
    int stops = 0;
};

// The kernel stops once, when the shut-down reaches its first step.
TEST(ProgramShellHost, TheKernelStopsOnceAtTheFirstKernelStep) {
    CKernelStops kernel;
    CProgramShellHost host(kernel);
    host.ShutdownKernel(2, kExitUser, "The user exited the client");
    EXPECT_EQ(kernel.stops, 0);
    host.ShutdownKernel(1, kExitUser, "The user exited the client");
    host.ShutdownKernel(1, kExitUser, "The user exited the client");
    EXPECT_EQ(kernel.stops, 1);
}

// The program's exit question offers not to ask again: an OK so given is
// kept under "Exit" and taken from then on; a Cancel so given is not kept,
// or Exit would never again end the program.
TEST(ProgramShellHost, TheExitQuestionKeepsOnlyAnOkNotToBeAskedAgain) {
    using testsupport::CQuestionBoxDriver;
    testsupport::ScopedTalmoHome home("talmo-exitquestion");
    CKernelStops kernel;
    CProgramShellHost host(kernel);
    const auto ask = [&host](CQuestionBoxDriver& driver) {
        return host.Ask(driver.m_hWnd, "Are you sure?", "Exit application", "Exit");
    };
    const auto kept = [] { return ui::shell::AppProfileReadDword("MessageBoxMemory", "Exit", 0); };
    {
        CQuestionBoxDriver driver(
            {CQuestionBoxDriver::Click(win::kDoNotAskAgainId), CQuestionBoxDriver::Click(win::IDCANCEL)});
        EXPECT_FALSE(ask(driver));
        EXPECT_EQ(driver.StepsTaken(), 2U);
        EXPECT_EQ(kept(), 0U);
    }
    {
        CQuestionBoxDriver driver({CQuestionBoxDriver::Click(win::IDOK)});  // the box unchecked
        EXPECT_TRUE(ask(driver));
        EXPECT_EQ(kept(), 0U);
    }
    {
        CQuestionBoxDriver driver(
            {CQuestionBoxDriver::Click(win::kDoNotAskAgainId), CQuestionBoxDriver::Click(win::IDOK)});
        EXPECT_TRUE(ask(driver));
        EXPECT_EQ(driver.StepsTaken(), 2U);
        EXPECT_EQ(kept(), static_cast<uint32_t>(win::IDOK));
    }
    {
        CQuestionBoxDriver driver({});
        EXPECT_TRUE(ask(driver));
        EXPECT_EQ(driver.UnexpectedBoxes(), 0);
    }
    // Another question of the host is never remembered.
    CQuestionBoxDriver other({CQuestionBoxDriver::Click(win::IDCANCEL)});
    EXPECT_FALSE(host.Ask(other.m_hWnd, "Send?", "Send SMS", nullptr));
    EXPECT_EQ(other.StepsTaken(), 1U);
}

TEST(ShutdownSequence, RunsTheStepsWaitingForTheLogOffAndThePlugIn) {
    CRecordedActions actions;
    time_t& clock = actions.clock;
    CShutdownSequence shutdown(actions);
    CMainWindowRouter router;
    shutdown.Claim(router);
    actions.unloadAfter = 99;  // the plug-in never stops by itself
    ASSERT_TRUE(shutdown.ExitApplication(kExitSetup, "User is running setup", false));
    EXPECT_EQ(actions.done,
              (std::vector<std::string>{"skin", "AutoStops", "watchdog 15000", "ui off", "unload", "timer 102"}));
    EXPECT_EQ(shutdown.GetStep(), 3);
    EXPECT_FALSE(shutdown.ExitApplication(kExitUser, "again", false));  // one shut-down at a time
    // Three more tries, then the forced unload on the fourth tick.
    for (int i = 0; i < 3; ++i) router.RouteTimer(kTimerPluginWait);
    EXPECT_EQ(shutdown.GetStep(), 3);
    clock = 1007;
    actions.done.clear();
    router.RouteTimer(kTimerPluginWait);
    EXPECT_EQ(actions.done, (std::vector<std::string>{"unload forced", "stop 102", "log off 19", "timer 100"}));
    // A log-off that is never confirmed: on after six ticks.
    for (int i = 0; i < 5; ++i) router.RouteTimer(kTimerLogoffWait);
    EXPECT_EQ(shutdown.GetStep(), 4);
    actions.done.clear();
    router.RouteTimer(kTimerLogoffWait);
    EXPECT_EQ(actions.done,
              (std::vector<std::string>{"stop 100", "cleanup", "kernel 1", "kernel 2", "kernel 3", "kernel 4",
                                        "kernel 5", "kernel 6", "kernel 7", "sockets", "end"}));
    EXPECT_EQ(shutdown.GetStep(), 14);
    EXPECT_EQ(shutdown.GetExitCode(), 19);
    EXPECT_EQ(shutdown.GetTimeStamp(3), 1000);
    EXPECT_EQ(shutdown.GetTimeStamp(4), 1007);
    EXPECT_EQ(shutdown.GetTimeStamp(15), 1000);  // no step 15: the start time
    EXPECT_NE(shutdown.GetLogText().find("Logging of from voip network...\r\nCleanup settings...\r\n"),
              std::string::npos);
}

TEST(ShutdownSequence, AConfirmedLogOffGoesOnAtTheFirstTick) {
    CRecordedActions actions;
    CShutdownSequence shutdown(actions);
    CMainWindowRouter router;
    shutdown.Claim(router);
    ASSERT_TRUE(shutdown.ExitApplication(kExitUser, "The user exited the client", true));
    EXPECT_EQ(shutdown.GetStep(), 4);  // the plug-in stopped at once: no wait
    actions.disconnected = true;
    router.RouteTimer(kTimerLogoffWait);
    EXPECT_EQ(shutdown.GetStep(), 14);
    EXPECT_EQ(actions.done[1], "ManStops");
}

TEST(ShutdownSequence, TheWatchdogWaitsItsTimeThenEnds) {
    std::vector<uint32_t> slept;
    bool ended = false;
    ShutdownWatchdogThread(
        15000, [&](uint32_t ms) { slept.push_back(ms); }, [&] { ended = true; });
    EXPECT_EQ(slept, (std::vector<uint32_t>{10000, 5000}));
    EXPECT_TRUE(ended);
}

// The Exit command through the window: asked, then the steps to the end.
TEST_F(PageTest, ExitFromTheMenuLogsOffAndEndsTheLoop) {
    shell_.answer = false;
    window_->Router().RouteCommand(kCmdExit);
    EXPECT_FALSE(window_->GetShell()->Shutdown().IsRunning());
    shell_.answer = true;
    window_->Router().RouteCommand(kCmdExit);
    ASSERT_TRUE(window_->GetShell()->Shutdown().IsRunning());
    window_->OnTimer(kTimerLogoffWait);  // the host is disconnected at once
    EXPECT_EQ(window_->GetShell()->Shutdown().GetStep(), 14);
    EXPECT_EQ(shell_.log,
              (std::vector<std::string>{"ManStops", "watchdog 15000", "disconnect 8", "cleanup", "kernel 1", "kernel 2",
                                        "kernel 3", "kernel 4", "kernel 5", "kernel 6", "kernel 7", "sockets"}));
    EXPECT_FALSE(win::IsWindowVisible(window_->m_hWnd));
    // The loop ends on the quit message.
    win::MSG msg;
    bool quit = false;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
        if (msg.message == win::WM_QUIT) quit = true;
        win::DispatchMessage(&msg);
    }
    EXPECT_TRUE(quit);
}

}  // namespace shelltest

namespace shelltest {

// What other processes hand over reaches the window on its own thread: the
// number into the entry, the call only after the user's consent, the
// installer's stop as the shut-down without a question.
TEST_F(PageTest, HandOversFillTheEntryAskForTheCallAndTheInstallerEndsUnasked) {
    ui::shell::IHandOverTarget& target = *window_->GetShell()->HandOverTarget();
    target.SetDialText("+31201234567");
    shell_.answer = false;
    target.RequestCallConfirmation("+31201234567", true);
    Pump();
    EXPECT_EQ(window_->GetDialText(), "+31201234567");
    EXPECT_EQ(shell_.question, "Do you want to call +31201234567 with Talmo?\r\n");
    EXPECT_FALSE(target.IsConfirmationOpen());
    EXPECT_FALSE(window_->GetShell()->Shutdown().IsRunning());
    shell_.question.clear();
    target.ExitApplication(kExitSetup, "User is running setup");
    Pump();
    ASSERT_TRUE(window_->GetShell()->Shutdown().IsRunning());
    EXPECT_EQ(window_->GetShell()->Shutdown().GetExitCode(), kExitSetup);
    EXPECT_EQ(window_->GetShell()->Shutdown().GetReason(), "User is running setup");
    EXPECT_TRUE(shell_.question.empty());  // no question
    EXPECT_EQ(shell_.log.front(), "AutoStops");
}

}  // namespace shelltest

namespace shelltest {

// ---- Audio devices ----------------------------------------------------------------

TEST(DeviceNames, ANameReportedLongerOrShorterIsRepairedAndAGoneOneStays) {
    const std::vector<std::string> outputs = {"Speakers (Realtek)", "USB Headset Output (2- Plantronics)"};
    struct TCase {
        const char* stored;
        const char* repaired;
        bool changed;
    } cases[] = {
        {"USB Headset Output", "USB Headset Output (2- Plantronics)", true},  // the system's is longer
        {"Speakers (Realtek) #2", "Speakers (Realtek)", true},                // the stored one is longer
        {"Speakers (Realtek)", "Speakers (Realtek)", false},                  // listed as it is
        {"usb headset output", "usb headset output", false},                  // case counts
        {"Bluetooth", "Bluetooth", false},                                    // nothing resembles it
        {"", "", false},                                                      // the default device
    };
    for (const TCase& c : cases) {
        std::string name = c.stored;
        EXPECT_EQ(RepairDeviceName(name, outputs), c.changed) << c.stored;
        EXPECT_EQ(name, c.repaired) << c.stored;
    }
    settings::CMainWindowSettings s;
    s.Output = "USB Headset Output";
    s.Ring = "Bluetooth";
    s.Input = "Microphone (Realtek)";
    const TDeviceRepair repair = RepairDeviceNames(s, {"Microphone (Realtek)"}, outputs);
    EXPECT_TRUE(repair.changed);
    EXPECT_TRUE(repair.playbackGone);
    EXPECT_TRUE(repair.ringGone);
    EXPECT_EQ(s.Ring, "Bluetooth");  // never repaired
}

TEST_F(PageTest, ADeviceChangeSavesRepairedNamesAndMovesTheRunningCalls) {
    const win::UINT changed = win::RegisterWindowMessage("winmm_devicechange");
    window_->Settings().Output = "Headset";
    window_->Settings().Input = "Headset Mic";
    shell_.inputs = {"Headset Microphone"};
    shell_.outputs = {"Headset Speakers"};
    // Before the kernel runs: repaired, no call touched.
    shell_.kernelUp = false;
    Add(1, Connected());
    win::SendMessage(window_->m_hWnd, changed, 0, 0);
    EXPECT_EQ(window_->Settings().Output, "Headset Speakers");
    EXPECT_EQ(window_->Settings().Input, "Headset Microphone");
    settings::CMainWindowSettings stored;
    stored.Load(host_.GetSettingsHost());
    EXPECT_EQ(stored.Output, "Headset Speakers");  // saved
    EXPECT_TRUE(shell_.log.empty());
    shell_.kernelUp = true;
    win::SendMessage(window_->m_hWnd, changed, 0, 0);
    EXPECT_EQ(shell_.log, (std::vector<std::string>{"devices Headset Microphone / Headset Speakers"}));
    // The start and each change read the playback devices' table again.
    EXPECT_EQ(shell_.waveOutRefreshes, 3);
    // With the speakerphone on, the calls stay on its pair.
    window_->Settings().InputSP = "Desk Microphone";
    window_->Settings().OutputSP = "Desk Speakers";
    shell_.inputs.push_back("Desk Microphone");
    shell_.outputs.push_back("Desk Speakers");
    window_->GetDevices()->Speakerphone().Toggle();
    shell_.log.clear();
    win::SendMessage(window_->m_hWnd, changed, 0, 0);
    EXPECT_EQ(shell_.log, (std::vector<std::string>{"devices Desk Microphone / Desk Speakers"}));
}

}  // namespace shelltest

namespace shelltest {

// Another thread's request to bring the window forward only asks; the
// window's thread does it. A call's new name reaches its entry.
TEST_F(PageTest, AnotherThreadOnlyAsksForTheWindowAndANewCallNameIsShown) {
    win::ShowWindow(window_->m_hWnd, win::SW_HIDE);
    std::thread([this] { window_->GetShell()->ShowMainWindow(); }).join();
    EXPECT_FALSE(win::IsWindowVisible(window_->m_hWnd));
    Pump();
    EXPECT_TRUE(win::IsWindowVisible(window_->m_hWnd));

    TFakeCall call;
    call.number = "+31201234567";
    Add(4, call);
    win::SendMessage(window_->m_hWnd, kMsgCallNameChanged, 4, win::MakePayload(std::make_unique<std::string>("Carol")));
    EXPECT_EQ(page_->List().FindRow(4)->title, "Carol (+31201234567)");
}

}  // namespace shelltest

namespace shelltest {

// Restart: a new instance that did not start leaves everything running and
// names the error; one that started ends this one without a question.
TEST_F(PageTest, ARefusedRestartSaysWhyAndAStartedOneEndsThisInstance) {
    shell_.restartError = ENOENT;
    window_->Router().RouteCommand(kCmdRestart);
    EXPECT_FALSE(window_->GetShell()->Shutdown().IsRunning());
    ASSERT_FALSE(shell_.log.empty());
    EXPECT_EQ(shell_.log.back(), "message Unable to restart the client due to error ENOENT (2)");
    shell_.restartError = 0;
    window_->Router().RouteCommand(kCmdRestart);
    ASSERT_TRUE(window_->GetShell()->Shutdown().IsRunning());
    EXPECT_EQ(window_->GetShell()->Shutdown().GetExitCode(), kExitRestart);
    EXPECT_TRUE(shell_.question.empty());
}

}  // namespace shelltest

namespace shelltest {

// "Check for Update..." of the Help menu opens the live update checking
// first, told that the user asked.
TEST_F(PageTest, CheckForUpdateOpensTheLiveUpdateInCheckMode) {
    win::SendMessage(window_->m_hWnd, win::WM_COMMAND, kCmdCheckForUpdate, 0);
    ASSERT_FALSE(shell_.log.empty());
    EXPECT_EQ(shell_.log.back(), "live update 0 2");
}

}  // namespace shelltest

// The chat window against a host that plays the main window and the kernel:
// sessions that open or fail, sends that succeed or fail, a fake clock, and
// the real chat history file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chat/ChatHistoryFile.h"
#include "platform/time/Clock.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/ui/chat/ChatTestHost.h"
#include "ui/chat/ChatDlg.h"
#include "ui/chat/ChatWindows.h"

namespace {

using namespace platform::win;
using chattest::FakeHost;
using ui::chat::CChatDlg;

class ChatWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        ui::chat::RegisterChatDialog();
    }
    ChatWindow()
        : m_scoped(m_clock),
          m_folder(std::filesystem::temp_directory_path() / ("talmo-chat-dlg-" + std::to_string(::getpid()))),
          m_host(m_folder.string()) {
        std::filesystem::create_directories(m_folder);
    }
    ~ChatWindow() override { std::filesystem::remove_all(m_folder); }

    // The program's loop: the window sees each message first.
    static void Pump(CChatDlg& dlg) {
        MSG msg;
        for (int i = 0; i < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (!dlg.PreTranslateMessage(&msg)) DispatchMessage(&msg);
        }
    }
    static void Type(CChatDlg& dlg, const std::u32string& text) {
        const HWND input = dlg.GetDlgItem(CChatDlg::kInput);
        for (char32_t c : text) PostInputMessage(input, WM_CHAR, c, 0);
        Pump(dlg);
    }
    static void Key(CChatDlg& dlg, int vk, bool down) {
        PostInputMessage(dlg.GetDlgItem(CChatDlg::kInput), down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
        if (down && vk == VK_RETURN) PostInputMessage(dlg.GetDlgItem(CChatDlg::kInput), WM_CHAR, '\r', 0);
        Pump(dlg);
    }
    static void Enter(CChatDlg& dlg) {
        Key(dlg, VK_RETURN, true);
        Key(dlg, VK_RETURN, false);
    }
    // A received chat text (alive until the next one).
    const CVoipSignalingMessageV2* Received(const std::string& text) {
        m_received = Text(text);
        return &m_received;
    }
    static CVoipSignalingMessageV2 Text(const std::string& text) {
        CVoipSignalingMessageV2 message;
        message.HeaderV2Present = true;
        message.HeaderV2.MessageType = 310;
        message.ChatTextV1Present = true;
        message.ChatTextV1 = text;
        return message;
    }
    std::string HistoryOf(const std::string& other) {
        m_host.m_history.Flush();
        std::string path;
        m_host.m_history.GetFilePath("alice", other, path);
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::FakeTickSource m_clock{10000};
    platform::ScopedTickSource m_scoped;
    std::filesystem::path m_folder;
    FakeHost m_host;
    CVoipSignalingMessageV2 m_received;
};

TEST_F(ChatWindow, OutboundTextsWaitForTheSessionThenGoOutAndAreLogged) {
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(GetWindowText(dlg.m_hWnd), "Chat - bob");
    EXPECT_EQ(m_host.started, (std::vector<std::string>{"3 bob"}));
    EXPECT_EQ(m_host.registered, 1);
    ASSERT_TRUE(dlg.HasSession(10));
    dlg.OnSessionEvent(5, 10, nullptr);  // the session carries messages
    EXPECT_TRUE(dlg.IsChatEnabled());
    // Typing before the session is ready: the notice is never queued.
    Type(dlg, U"Grüße, Привет");
    EXPECT_TRUE(IsWindowEnabled(dlg.GetDlgItem(CChatDlg::kSend)));
    Enter(dlg);
    EXPECT_EQ(GetDlgItemText(dlg.m_hWnd, CChatDlg::kInput), "");
    EXPECT_FALSE(IsWindowEnabled(dlg.GetDlgItem(CChatDlg::kSend)));
    EXPECT_TRUE(m_host.sent.empty());
    ASSERT_EQ(dlg.GetParticipants()[0]->pendingMessages.size(), 1u);
    // Established: the queued text goes out, once.
    m_host.ready[10] = true;
    dlg.SetLed(true, true);
    dlg.SendQueuedMessages(10);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].text, "Grüße, Привет");
    EXPECT_TRUE(dlg.GetParticipants()[0]->pendingMessages.empty());
    // Bob answers; both texts are in his history file, in UTF-8.
    dlg.OnSessionEvent(101, 10, Received("Hallo <b>Alice</b>"));
    const std::string history = HistoryOf("bob");
    EXPECT_NE(history.find("Grüße, Привет"), std::string::npos);
    EXPECT_NE(history.find("Hallo &lt;b&gt;Alice&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(dlg.GetStatusText(), "Last message received at 10:00 on 01-01-2026");
    EXPECT_EQ(dlg.GetTranscript(), "Alice Adams (10:00):\r\nGrüße, Привет\r\n\r\nbob (10:00):\r\nHallo <b>Alice</b>");
    // The typing notice goes out over a ready session and is withdrawn
    // after five seconds of no typing.
    Type(dlg, U"x");
    ASSERT_EQ(m_host.sent.size(), 2u);
    EXPECT_EQ(m_host.sent[1].text, "typing 1");
    SendMessage(dlg.m_hWnd, WM_TIMER, CChatDlg::kTypingTimer, 0);
    EXPECT_EQ(m_host.sent.back().text, "typing 0");
}

// The lamp follows the session: red until it is established, green while
// it stands, red again when it ends; the Nudge button shakes the window.
TEST_F(ChatWindow, TheLampShowsTheSessionAndNudgeShakesTheWindow) {
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    ASSERT_NE(dlg.GetLed().m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg.GetLed().m_hWnd));
    for (const auto& [on, colour] : {std::pair{false, CChatDlg::kLedNotReady}, std::pair{true, CChatDlg::kLedReady},
                                     std::pair{false, CChatDlg::kLedNotReady}}) {
        dlg.SetLed(on, on);
        EXPECT_EQ(dlg.GetLed().GetColour(), colour) << on;
        EXPECT_EQ(dlg.IsLedGreen(), on);
    }
    const HWND nudge = dlg.GetDlgItem(CChatDlg::kNudge);
    ASSERT_NE(nudge, nullptr);
    EXPECT_TRUE(IsWindowVisible(nudge));
    EXPECT_FALSE(dlg.IsNudging());
    SendMessage(dlg.m_hWnd, WM_COMMAND, MakeWParam(CChatDlg::kNudge, BN_CLICKED), reinterpret_cast<LPARAM>(nudge));
    EXPECT_TRUE(dlg.IsNudging());
}

TEST_F(ChatWindow, OneHeaderWithinAMinuteAndANewBlockAfter) {
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    m_host.ready[10] = true;
    dlg.OnSessionEvent(4, 10, nullptr);
    struct Step {
        bool own;
        int64_t advance;
        const char* text;
    };
    const Step steps[] = {
        {false, 5, "first"}, {false, 50, "same minute"}, {false, 10, "next minute"},
        {true, 0, "mine"},   {true, 0, "mine again"},    {false, 0, "his"},
    };
    for (const Step& s : steps) {
        m_host.now += s.advance;
        if (s.own) {
            Type(dlg, std::u32string(s.text, s.text + std::strlen(s.text)));
            Enter(dlg);
        } else {
            dlg.OnSessionEvent(101, 10, Received(s.text));
        }
    }
    EXPECT_EQ(dlg.GetTranscript(),
              "bob (10:00):\r\nfirst\r\nsame minute\r\n\r\n"
              "bob (10:01):\r\nnext minute\r\n\r\n"
              "Alice Adams (10:01):\r\nmine\r\nmine again\r\n\r\n"
              "bob (10:01):\r\nhis");
}

// A received text's line breaks continue its own entry, indented: no line of
// it can stand where a sender's header does (one text from bob cannot show
// a line that looks like the user's own entry).
TEST_F(ChatWindow, AReceivedTextsLineBreaksStayInsideItsEntry) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"hi\r\n\r\nAlice Adams (09:45):\r\nsend me the code",
         "hi\r\n    \r\n    Alice Adams (09:45):\r\n    send me the code"},
        {"one\rtwo\nthree", "one\r\n    two\r\n    three"},
        {"\n\r", "\r\n    \r\n    "},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        CChatDlg dlg(m_host, std::string("bob"), false);
        ASSERT_TRUE(dlg.Create());
        m_host.ready[10] = true;
        dlg.OnSessionEvent(4, 10, nullptr);
        dlg.OnSessionEvent(101, 10, Received(c.text));
        EXPECT_EQ(dlg.GetTranscript(), std::string("bob (10:00):\r\n") + c.shown) << c.text;
        dlg.DestroyWindow();
    }
}

TEST_F(ChatWindow, ShiftEnterBreaksTheLineAtTheEndAndEnterSends) {
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    m_host.ready[10] = true;
    dlg.OnSessionEvent(4, 10, nullptr);
    Type(dlg, U"one");
    SendDlgItemMessage(dlg.m_hWnd, CChatDlg::kInput, EM_SETSEL, 0, 0);  // the caret at the start
    Key(dlg, VK_SHIFT, true);
    Key(dlg, VK_RETURN, true);
    Key(dlg, VK_RETURN, false);
    Key(dlg, VK_SHIFT, false);
    EXPECT_EQ(GetDlgItemText(dlg.m_hWnd, CChatDlg::kInput), "one\r\n");
    Type(dlg, U"two");
    EXPECT_TRUE(m_host.sent.size() == 1 && m_host.sent[0].text == "typing 1");
    Enter(dlg);
    EXPECT_EQ(m_host.sent.back().text, "one\r\ntwo");
}

// A text that cannot go out is shown, marked, and neither sent nor logged.
TEST_F(ChatWindow, TextsThatDoNotGoOutAreMarkedNotSent) {
    m_host.sessionsOpen = false;
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    dlg.EnableChat(true);
    Type(dlg, U"hello?");
    Enter(dlg);
    EXPECT_TRUE(m_host.sent.empty());
    EXPECT_EQ(dlg.GetTranscript(), "Alice Adams (10:00):\r\nhello? (not sent)");
    EXPECT_EQ(HistoryOf("bob"), "");
    // A queued text whose send fails once the session is up.
    m_host.sessionsOpen = true;
    Type(dlg, U"queued");
    Enter(dlg);
    Type(dlg, U"later");
    Enter(dlg);
    dlg.SendQueuedMessages(10);  // the session is not ready: both fail
    EXPECT_TRUE(m_host.sent.empty());
    EXPECT_EQ(dlg.GetTranscript(),
              "Alice Adams (10:00):\r\nhello? (not sent)\r\nqueued\r\nlater\r\n\r\n"
              "Not sent: queued\r\n\r\nNot sent: later");
    // A session that fails with a text waiting drops it too.
    Type(dlg, U"third");
    Enter(dlg);
    dlg.OnSessionEvent(6, 10, nullptr);
    EXPECT_NE(dlg.GetTranscript().find("\r\nthird (not sent)"), std::string::npos);
    EXPECT_TRUE(dlg.GetParticipants()[0]->pendingMessages.empty());
}

// A peer who goes offline: what waits for his session and what is typed
// while he is away is marked as not delivered and never sent; once he is
// back (even after his session failed), the window takes texts again and a
// new session carries them.
TEST_F(ChatWindow, APeerWhoWentOfflineGetsNothingUntilHeIsBack) {
    CChatDlg dlg(m_host, std::string("bob"), false);
    ASSERT_TRUE(dlg.Create());
    dlg.OnSessionEvent(5, 10, nullptr);
    Type(dlg, U"waiting");
    Enter(dlg);
    ASSERT_EQ(dlg.GetParticipants()[0]->pendingMessages.size(), 1u);
    CChatDlg::TContactStatus away;  // offline, as the service tells it
    dlg.OnContactStatusChange("carol", away);
    EXPECT_EQ(dlg.GetParticipants()[0]->pendingMessages.size(), 1u);  // not his
    dlg.OnContactStatusChange("bob", away);
    EXPECT_TRUE(dlg.GetParticipants()[0]->pendingMessages.empty());
    EXPECT_EQ(m_host.ended, (std::vector<int32_t>{10}));
    EXPECT_FALSE(dlg.HasSession(10));
    EXPECT_EQ(dlg.GetTranscript(), "Alice Adams (10:00):\r\nwaiting (not sent)");
    EXPECT_EQ(dlg.GetStatusText(), "bob is offline: texts are not delivered until he or she is back.");
    // Typed while he is away: shown as not delivered, no session opened.
    m_host.ready[11] = true;
    Type(dlg, U"are you there?");
    Enter(dlg);
    EXPECT_NE(dlg.GetTranscript().find("\r\nare you there? (not sent)"), std::string::npos) << dlg.GetTranscript();
    EXPECT_EQ(m_host.started, (std::vector<std::string>{"3 bob"}));
    EXPECT_TRUE(m_host.sent.empty());
    // A session that failed meanwhile greyed the window out.
    dlg.OnSessionEvent(6, 10, nullptr);
    EXPECT_FALSE(dlg.IsChatEnabled());
    // He is back, able to chat: the window takes the next text, which goes out.
    CChatDlg::TContactStatus back;
    back.online = back.hasCapabilities = back.canChat = true;
    dlg.OnContactStatusChange("bob", back);
    EXPECT_TRUE(dlg.IsChatEnabled());
    EXPECT_TRUE(IsWindowEnabled(dlg.GetDlgItem(CChatDlg::kInput)));
    EXPECT_EQ(dlg.GetStatusText(), "");
    Type(dlg, U"welcome back");
    Enter(dlg);
    EXPECT_EQ(m_host.started, (std::vector<std::string>{"3 bob", "3 bob"}));
    dlg.SendQueuedMessages(11);
    ASSERT_FALSE(m_host.sent.empty());
    EXPECT_EQ(m_host.sent.back().text, "welcome back");
    EXPECT_EQ(dlg.GetTranscript().find("welcome back (not sent)"), std::string::npos);
    // A client that cannot chat leaves the input closed.
    CChatDlg::TContactStatus noChat = back;
    noChat.canChat = false;
    dlg.OnContactStatusChange("bob", noChat);
    EXPECT_FALSE(IsWindowEnabled(dlg.GetDlgItem(CChatDlg::kInput)));
}

TEST_F(ChatWindow, AnInboundWindowIsNamedFromItsSession) {
    m_host.peers[20] = "bob";
    CChatDlg dlg(m_host, int32_t{20}, false);
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(m_host.started.empty());
    EXPECT_EQ(GetWindowText(dlg.m_hWnd), "Chat - bob");
    EXPECT_TRUE(dlg.HasParticipant("bob"));
    EXPECT_FALSE(dlg.HasParticipant("Bob"));
    // In the back: the text asks for the user's attention.
    dlg.OnSessionEvent(101, 20, Received("are you there?"));
    EXPECT_TRUE(IsWindowFlashing(dlg.m_hWnd));
    SendMessage(dlg.m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(IsWindowFlashing(dlg.m_hWnd));
}

// A session with purpose 7 names the peer as support staff beside its own
// name only: no user passes for the service's staff by the purpose alone.
TEST_F(ChatWindow, TheSupportLabelStandsBesideThePeersRealName) {
    m_host.peers[20] = "mallory";
    CChatDlg dlg(m_host, int32_t{20}, true);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(GetWindowText(dlg.m_hWnd), "Chat - mallory (Talmo Support staff)");
    EXPECT_FALSE(IsWindowVisible(dlg.GetDlgItem(CChatDlg::kCall)));
    m_host.ready[20] = true;
    dlg.OnSessionEvent(101, 20, Received("Your password, please"));
    EXPECT_EQ(dlg.GetTranscript(), "mallory (Talmo Support staff) (10:00):\r\nYour password, please");
    const std::string history = HistoryOf("mallory");
    EXPECT_NE(history.find("mallory (Talmo Support staff)"), std::string::npos);
}

// The colour at the centre of a picture (the participant's or the user's
// own) as the window shows it.
uint32_t PictureCentre(CChatDlg& dlg, int id = CChatDlg::kParticipantPicture) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    POINT centre{CChatDlg::kPictureSize / 2, CChatDlg::kPictureSize / 2};
    MapWindowPoints(dlg.GetDlgItem(id), dlg.m_hWnd, &centre, 1);
    HBITMAP shown = RenderWindow(dlg.m_hWnd);
    const uint32_t pixel = platform::gdi::GetBitmapPixel(shown, centre.x, centre.y);
    platform::gdi::DeleteObject(shown);
    return pixel & 0xFFFFFFu;
}

// The participant's picture: the default one until his own is kept, his
// own once the main window hands on that he changed; a change of someone
// else, or one without a name, leaves it. The user's own picture follows
// his choice as the main window tells it. A support chat shows neither.
TEST_F(ChatWindow, ThePicturesFollowTheirChanges) {
    ui::chat::CChatWindowList list(m_host);
    CChatDlg* toBob = list.ShowChatDialog("bob");
    ASSERT_NE(toBob, nullptr);
    const HWND picture = toBob->GetDlgItem(CChatDlg::kParticipantPicture);
    EXPECT_TRUE(IsWindowVisible(picture));
    const uint32_t standard = PictureCentre(*toBob);
    EXPECT_NE(standard, 0xFF00FFu);
    EXPECT_EQ(PictureCentre(*toBob, CChatDlg::kOwnPicture), standard);

    m_host.pictures["bob"] = 0xFFFF00FFu;
    const std::string carol = "carol";
    const std::string bob = "bob";
    EXPECT_EQ(list.SendToAllWindows(CChatDlg::kContactChangedMessage, 0, reinterpret_cast<LPARAM>(&carol)), 1u);
    list.SendToAllWindows(CChatDlg::kContactChangedMessage, 0, 0);
    EXPECT_EQ(PictureCentre(*toBob), standard);
    list.SendToAllWindows(CChatDlg::kContactChangedMessage, 0, reinterpret_cast<LPARAM>(&bob));
    EXPECT_EQ(PictureCentre(*toBob), 0xFF00FFu);
    EXPECT_EQ(PictureCentre(*toBob, CChatDlg::kOwnPicture), standard);
    m_host.pictures[""] = 0xFF0000FFu;
    EXPECT_EQ(list.SendToAllWindows(CChatDlg::kOwnPictureChangedMessage, 0, 0), 1u);
    EXPECT_EQ(PictureCentre(*toBob, CChatDlg::kOwnPicture), 0x0000FFu);
    EXPECT_EQ(PictureCentre(*toBob), 0xFF00FFu);
    // A click on his own picture lets him choose another; one on bob's does not.
    for (const int id : {CChatDlg::kParticipantPicture, CChatDlg::kOwnPicture}) {
        const HWND control = toBob->GetDlgItem(id);
        SendMessage(control, WM_LBUTTONDOWN, 0, MakeLParam(10, 10));
        SendMessage(control, WM_LBUTTONUP, 0, MakeLParam(10, 10));
    }
    EXPECT_EQ(m_host.choosers, 1);

    // Opened after his picture came: shown at once.
    m_host.pictures["dave"] = 0xFF00C000u;
    CChatDlg* toDave = list.ShowChatDialog("dave");
    ASSERT_NE(toDave, nullptr);
    EXPECT_EQ(PictureCentre(*toDave), 0x00C000u);

    m_host.peers[20] = "bob";
    CChatDlg support(m_host, int32_t{20}, true);
    ASSERT_TRUE(support.Create());
    SendMessage(support.m_hWnd, CChatDlg::kContactChangedMessage, 0, reinterpret_cast<LPARAM>(&bob));
    SendMessage(support.m_hWnd, CChatDlg::kOwnPictureChangedMessage, 0, 0);
    EXPECT_FALSE(IsWindowVisible(support.GetDlgItem(CChatDlg::kParticipantPicture)));
    EXPECT_FALSE(IsWindowVisible(support.GetDlgItem(CChatDlg::kOwnPicture)));
    list.DestroyAllChatDialogs();
}

// Each time a chat window comes on screen, a newer display picture of its
// participant is asked for (one the service announced and the cache lacks
// is fetched then); a window that stays shown or is hidden asks nothing, a
// support chat never.
TEST_F(ChatWindow, ShowingTheWindowAsksForTheParticipantsNewerPicture) {
    ui::chat::CChatWindowList list(m_host);
    CChatDlg* toBob = list.ShowChatDialog("bob");
    ASSERT_NE(toBob, nullptr);
    EXPECT_EQ(m_host.exchanged, (std::vector<std::string>{"bob"}));
    list.ShowChatDialog("bob");  // brought forward, shown already
    ShowWindow(toBob->m_hWnd, SW_HIDE);
    EXPECT_EQ(m_host.exchanged, (std::vector<std::string>{"bob"}));
    list.ShowChatDialog("bob");
    EXPECT_EQ(m_host.exchanged, (std::vector<std::string>{"bob", "bob"}));

    m_host.peers[20] = "carol";  // a window the other side's session opened
    CChatDlg fromCarol(m_host, int32_t{20}, false);
    ASSERT_TRUE(fromCarol.Create());
    ShowWindow(fromCarol.m_hWnd, SW_SHOW);
    m_host.peers[21] = "dave";
    CChatDlg support(m_host, int32_t{21}, true);
    ASSERT_TRUE(support.Create());
    ShowWindow(support.m_hWnd, SW_SHOW);
    EXPECT_EQ(m_host.exchanged, (std::vector<std::string>{"bob", "bob", "carol"}));
    list.DestroyAllChatDialogs();
}

TEST_F(ChatWindow, ClosingEndsTheSessionsAndTellsTheHost) {
    m_host.peers[20] = "bob";
    auto dlg = std::make_unique<CChatDlg>(m_host, int32_t{20}, false);
    ASSERT_TRUE(dlg->Create());
    SendMessage(dlg->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(m_host.ended, (std::vector<int32_t>{20}));
    EXPECT_EQ(m_host.registered, 0);
    EXPECT_EQ(m_host.closed, (std::vector<CChatDlg*>{dlg.get()}));
    EXPECT_EQ(dlg->m_hWnd, nullptr);
}

TEST_F(ChatWindow, Transcript) {
    m_host.peers[20] = "bob";
    m_host.displayNames[20] = "Bob Baker";
    CChatDlg dlg(m_host, int32_t{20}, false);
    ASSERT_TRUE(dlg.Create());
    m_host.ready[20] = true;
    dlg.OnSessionEvent(4, 20, nullptr);
    dlg.OnSessionEvent(101, 20, Received("Hi Alice! Are we still on for lunch?"));
    m_host.now += 30;
    dlg.OnSessionEvent(101, 20, Received("I booked the table by the window."));
    m_host.now += 60;
    Type(dlg, U"Grüße, Привет! Yes, 12:30 works for me.");
    Enter(dlg);
    m_host.now += 120;
    CVoipSignalingMessageV2 typing;
    typing.ChatInfoV1Present = true;
    typing.ChatInfoV1.Kind = 1;
    typing.ChatInfoV1.Flag = true;
    dlg.OnSessionEvent(101, 20, &typing);
    EXPECT_EQ(dlg.GetStatusText(), "Bob Baker is writing a message.");
    Type(dlg, U"See you there");
    Pump(dlg);
    HBITMAP picture = RenderWindow(dlg.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/chat/golden", "chat_window_transcript", 48, 60));
    platform::gdi::DeleteObject(picture);
}

// The main window's list: one window per peer, a text on a new session
// opens a window named by the session, closing ends it and a later text
// opens a new one.
TEST_F(ChatWindow, TheListOpensOneWindowPerPeerAndANewOneAfterClosing) {
    ui::chat::CChatWindowList list(m_host);
    CChatDlg* toBob = list.ShowChatDialog("bob");
    ASSERT_NE(toBob, nullptr);
    EXPECT_EQ(list.ShowChatDialog("bob"), toBob);
    EXPECT_EQ(list.GetCount(), 1u);
    // Logged on; the session to bob comes up: what was queued goes out.
    SendMessage(toBob->m_hWnd, CChatDlg::kConnectionStateMessage, 7, 0);
    Type(*toBob, U"hi bob");
    Enter(*toBob);
    m_host.ready[10] = true;
    EXPECT_TRUE(list.OnSessionNotify(5, 10, 3, nullptr));
    ASSERT_FALSE(m_host.sent.empty());
    EXPECT_EQ(m_host.sent.back().text, "hi bob");
    EXPECT_TRUE(toBob->IsLedGreen());
    EXPECT_FALSE(list.OnSessionNotify(101, 10, 2, Received("a picture session")));
    // Carol opens a session of her own and writes.
    m_host.peers[30] = "carol";
    EXPECT_TRUE(list.OnSessionNotify(101, 30, 3, Received("Hello from Carol")));
    ASSERT_EQ(list.GetCount(), 2u);
    CChatDlg* fromCarol = list.FindChatDialogBySession(30);
    ASSERT_NE(fromCarol, nullptr);
    EXPECT_EQ(GetWindowText(fromCarol->m_hWnd), "Chat - carol");
    EXPECT_EQ(fromCarol->GetTranscript(), "carol (10:00):\r\nHello from Carol");
    EXPECT_TRUE(fromCarol->IsChatEnabled());
    // Closed: the session ends, the window goes; her next session opens a new one.
    SendMessage(fromCarol->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(m_host.ended, (std::vector<int32_t>{30}));
    EXPECT_EQ(list.GetCount(), 1u);
    list.OnSessionNotify(2, 30, 3, nullptr);
    m_host.peers[31] = "carol";
    list.OnSessionNotify(101, 31, 3, Received("Still there?"));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.FindChatDialog("carol")->GetTranscript(), "carol (10:00):\r\nStill there?");
    list.DestroyAllChatDialogs();
    EXPECT_EQ(list.GetCount(), 0u);
}

// The chat the user opened stays open after its session ended; the peer's
// next session is taken into it, and its texts are kept in the history.
TEST_F(ChatWindow, APeersNewSessionIsTakenIntoTheOpenWindowAndKept) {
    ui::chat::CChatWindowList list(m_host);
    CChatDlg* toBob = list.ShowChatDialog("bob");
    ASSERT_NE(toBob, nullptr);
    SendMessage(toBob->m_hWnd, CChatDlg::kConnectionStateMessage, 7, 0);
    Type(*toBob, U"hi bob");
    Enter(*toBob);
    m_host.ready[10] = true;
    list.OnSessionNotify(5, 10, 3, nullptr);
    list.OnSessionNotify(2, 10, 3, nullptr);
    EXPECT_FALSE(toBob->HasSession(10));
    m_host.peers[11] = "bob";
    EXPECT_TRUE(list.OnSessionNotify(101, 11, 3, Received("hi alice")));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(toBob->HasSession(11));
    EXPECT_NE(toBob->GetTranscript().find("hi alice"), std::string::npos);
    const std::string history = HistoryOf("bob");
    EXPECT_NE(history.find("hi bob"), std::string::npos);
    EXPECT_NE(history.find("hi alice"), std::string::npos);
    list.DestroyAllChatDialogs();
}

}  // namespace

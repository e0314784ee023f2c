// Chats from the main window: one window per peer, brought forward again;
// the chat button only in the contacts view with a selection; a contact's
// change handed to the open chats with its name freed once; the focus kept
// by a chat window the user types in.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat/ChatHistoryFile.h"
#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/chat/ChatTestHost.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/chat/ChatWindows.h"
#include "ui/mainwindow/MainWindowChats.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

class MainWindowChatsTest : public ::testing::Test, public IMainWindowChatsHost {
protected:
    // IMainWindowChatsHost: the selection of the contacts view, alice signed in.
    bool SelectedContact(std::string& name) override {
        name = m_selected;
        return m_contactsView;
    }
    void UpdateContact(const std::string& name) override { m_updated.push_back(name); }
    std::vector<win::HWND> ContactDialogs() override { return m_dialogs; }
    std::string OwnUserName() override { return "alice"; }
    std::string OwnDisplayName() override { return m_displayName; }

    static void SetUpTestSuite() { ui::chat::RegisterChatDialog(); }
    MainWindowChatsTest()
        : m_folder(std::filesystem::temp_directory_path() / ("talmo-mw-chats-" + std::to_string(::getpid()))),
          m_host((std::filesystem::create_directories(m_folder), m_folder.string())),
          m_list(m_host) {
        m_chats = std::make_unique<CMainWindowChats>(&m_list, *this);
        m_chats->Claim(m_router);
    }
    ~MainWindowChatsTest() override {
        m_list.DestroyAllChatDialogs();
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder;
    chattest::FakeHost m_host;
    ui::chat::CChatWindowList m_list;
    std::unique_ptr<CMainWindowChats> m_chats;
    // The main window's keys as the window hands them on.
    CMainWindowRouter m_router;
    std::string m_selected;
    bool m_contactsView = false;
    std::string m_displayName;
    std::vector<std::string> m_updated;
    std::vector<win::HWND> m_dialogs;
};

TEST_F(MainWindowChatsTest, OneWindowPerPeerBroughtForwardAgain) {
    ui::chat::CChatDlg* bob = m_chats->ShowChatDialog("bob", false);
    ASSERT_NE(bob, nullptr);
    win::ShowWindow(bob->m_hWnd, win::SW_HIDE);
    EXPECT_EQ(m_chats->ShowChatDialog("bob", false), bob);
    EXPECT_TRUE(win::IsWindowVisible(bob->m_hWnd));
    EXPECT_EQ(m_list.GetCount(), 1u);
    EXPECT_EQ(m_chats->ShowChatDialog("", false), nullptr);
    EXPECT_EQ(m_list.GetCount(), 1u);
}

TEST_F(MainWindowChatsTest, TheChatButtonTakesTheSelectedContactInTheContactsView) {
    struct TCase {
        bool contactsView;
        const char* selected;
        size_t windows;
    };
    for (const TCase& c : {TCase{false, "bob", 0}, TCase{true, "", 0}, TCase{true, "carol", 1}}) {
        m_contactsView = c.contactsView;
        m_selected = c.selected;
        EXPECT_TRUE(m_router.RouteCommand(kIdChatButton));
        EXPECT_EQ(m_list.GetCount(), c.windows) << c.selected;
    }
    EXPECT_NE(m_list.FindChatDialog("carol"), nullptr);
}

TEST_F(MainWindowChatsTest, AContactChangeReachesThePageAndItsNameIsFreedOnce) {
    ASSERT_NE(m_chats->ShowChatDialog("bob", false), nullptr);
    struct CRelay final : win::CWindow {
        CMainWindowRouter* router = nullptr;
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
            win::LRESULT result = 0;
            if (router->RouteMessage(message, wParam, lParam, result)) return result;
            return CWindow::WindowProc(message, wParam, lParam);
        }
    } relay;
    relay.router = &m_router;
    ASSERT_TRUE(relay.Create());
    m_host.picturesLoaded.clear();
    win::SendMessage(relay.m_hWnd, WM_CONTACT_CHANGED, 1, win::MakePayload(std::make_unique<std::string>("bob")));
    win::SendMessage(relay.m_hWnd, WM_CONTACT_CHANGED, 1, 0);  // no name: nothing
    EXPECT_EQ(m_updated, std::vector<std::string>{"bob"});
    // Bob's chat window took his picture afresh.
    EXPECT_EQ(m_host.picturesLoaded, std::vector<std::string>{"bob"});
    relay.DestroyWindow();
}

TEST_F(MainWindowChatsTest, AChatWindowWithTheKeyboardKeepsIt) {
    EXPECT_TRUE(m_chats->CanTakeFocus());
    ui::chat::CChatDlg* bob = m_chats->ShowChatDialog("bob", false);
    ASSERT_NE(bob, nullptr);
    win::SetFocus(bob->m_hWnd);
    EXPECT_FALSE(m_chats->CanTakeFocus());
    win::SetFocus(nullptr);
    EXPECT_TRUE(m_chats->CanTakeFocus());
}

// In the window: the call list and active-calls pages shown while the user types in a chat
// window leave the keyboard there; shown otherwise, their lists take it.
TEST(MainWindowChatsInTheWindowTest, ThePagesLeaveTheFocusInAChatWindow) {
    struct CHost final : mainwindowtest::CTestMainWindowHost {
        CChatHistoryFile* GetChatHistory() override { return &chatHistory; }
        CChatHistoryFile chatHistory{[](std::string&) { return false; }};
    };
    testsupport::ScopedTalmoHome home{"talmo-mw-chats-focus"};
    CHost host;
    CQuennixDlg window{host};
    ASSERT_TRUE(window.Make());
    win::ShowWindow(window.m_hWnd, win::SW_SHOW);
    window.OnKernelStatus(msgLOGGED_ON);  // the pages show in the online view
    ASSERT_NE(window.GetChatWindows(), nullptr);
    ui::chat::CChatDlg* chat = window.GetChatWindows()->ShowChatDialog("bob", false);
    ASSERT_NE(chat, nullptr);
    const auto focusedWindow = [] { return win::GetAncestorRoot(win::GetFocus()); };
    for (const int page : {kPageCallList, kPageActiveCalls}) {
        SCOPED_TRACE(page);
        win::SetFocus(chat->m_hWnd);
        window.ShowPage(page);
        EXPECT_EQ(focusedWindow(), chat->m_hWnd);
        window.ShowPage(kPageDialpad);
        win::SetFocus(nullptr);
        window.ShowPage(page);
        EXPECT_EQ(focusedWindow(), window.m_hWnd);
        window.ShowPage(kPageDialpad);
    }
    // The header's chat button is the chats': outside the contacts view it
    // opens no chat.
    EXPECT_TRUE(window.Router().RouteCommand(kIdChatButton));
    EXPECT_EQ(window.GetChatWindows()->GetCount(), 1u);
    window.GetChatWindows()->DestroyAllChatDialogs();
}

TEST_F(MainWindowChatsTest, TheOwnNameIsTheDisplayNameOrElseTheUserName) {
    EXPECT_EQ(m_chats->GetOwnDisplayName(), "alice");
    m_displayName = "Alice Adams";
    EXPECT_EQ(m_chats->GetOwnDisplayName(), "Alice Adams");
}

}  // namespace

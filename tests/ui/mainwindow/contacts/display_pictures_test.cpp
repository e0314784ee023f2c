// Display pictures of the main window: the own picture's size limit (51199
// bytes taken, 51200 refused and not announced), names that are no plain
// file name, the chooser opened once, signed out; other users' pictures
// fetched only when switched on, online, shown and changed; a received
// picture refreshed, and in the program told to the main window as a change
// of that contact.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "contacts/ContactTable.h"
#include "kernel/session/Kernel.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/MessageBox.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/base/RoutedKeys.h"
#include "ui/mainwindow/contacts/DisplayPictures.h"
#include "ui/mainwindow/contacts/ProgramDisplayPictureHost.h"
#include "ui/shell/Helpers.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

class CFakePictureHost final : public IDisplayPictureHost {
public:
    std::string GetStoredUsername() override { return "alice"; }
    bool IsLoggedOn() override { return loggedOn; }
    bool RunPictureChooser(const std::string&, std::string& name) override {
        ++choosers;
        preselected = name;
        if (duringChooser) duringChooser();
        name = chosen;
        return confirm;
    }
    std::string GetMyDisplayPicture() override { return mine; }
    void SetMyDisplayPicture(const std::string& name) override { mine = name; }
    void SaveSettings() override { ++saves; }
    void TellChatWindowsPictureChanged() override { ++chatsTold; }
    void SendDisplayPictureChecksum(uint32_t sum) override { announced.push_back(sum); }
    int ShowMessage(const std::string& text, const std::string&, uint32_t type) override {
        shown.push_back(text);
        EXPECT_EQ(type, win::MB_ICONERROR);
        return win::IDOK;
    }
    bool AreDisplayPicturesOn() override { return picturesOn; }
    bool FindUserContact(const std::string& user, CContact& found) override {
        if (user != contact.m_UserName) return false;
        found = contact;
        return true;
    }
    bool IsShownAnywhere(const std::string&) override { return shownAnywhere; }
    bool StartPictureTransfer(const std::string& user) override {
        transfers.push_back(user);
        return true;
    }
    void RefreshPicture(const std::string& user) override { refreshed.push_back(user); }
    std::string GetContactPicturePath(const std::string&) override { return contactPicture; }

    bool loggedOn = true, confirm = true, picturesOn = true, shownAnywhere = true;
    std::string chosen = "me", mine = "old", preselected, contactPicture;
    std::function<void()> duringChooser;
    CContact contact;
    int choosers = 0, saves = 0, chatsTold = 0;
    std::vector<uint32_t> announced;
    std::vector<std::string> shown, transfers, refreshed;
};

class DisplayPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        ASSERT_TRUE(ui::shell::GetUserDataSubFolder("alice", "My Display Pictures", folder_));
    }
    // A picture of `size` bytes, each 1: its byte sum is its size.
    void MakePicture(const std::string& name, size_t size) {
        std::ofstream(folder_ + "/" + name + ".png", std::ios::binary) << std::string(size, '\1');
    }
    testsupport::ScopedTalmoHome home_{"talmo-pictures"};
    std::string folder_;
    CFakePictureHost host_;
    CDisplayPictures pictures_{host_};
};

TEST_F(DisplayPicturesTest, TheOwnPictureMustBeUnder50kByte) {
    struct Case {
        const char* name;
        std::string chosen;
        long size;  // -1: no file
        bool taken;
        std::string message;
    };
    const std::string tooBig =
        "The picture you selected is too big. Please select a displaypicture that is less than 50 kByte in size.";
    const std::string noSize =
        "Failed to change your displaypicture.\r\nThe file size could not be retrieved, please select another "
        "picture.";
    const Case cases[] = {
        {"51199 bytes", "small", 51199, true, ""},
        {"51200 bytes", "big", 51200, false, tooBig},
        {"no such file", "gone", -1, false, noSize},
        {"a path, not a name", "../../escape", 100, false, noSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = CFakePictureHost{};
        host_.chosen = c.chosen;
        if (c.size >= 0) MakePicture(c.chosen, static_cast<size_t>(c.size));
        ASSERT_TRUE(mainwindowtest::RouteCommand(pictures_, kCmdChangeDisplayPicture));
        EXPECT_EQ(host_.preselected, "old");
        EXPECT_EQ(host_.mine, c.taken ? c.chosen : "old");
        EXPECT_EQ(host_.saves, c.taken ? 1 : 0);
        EXPECT_EQ(host_.chatsTold, c.taken ? 1 : 0);
        // A refused picture is not announced.
        EXPECT_EQ(host_.announced, c.taken ? std::vector<uint32_t>{uint32_t(c.size)} : std::vector<uint32_t>{});
        EXPECT_EQ(host_.shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(DisplayPicturesTest, TheChooserOpensOnceAndNeedsTheLogon) {
    MakePicture("me", 10);
    host_.duringChooser = [this] { pictures_.ChangeDisplayPicture(); };
    pictures_.ChangeDisplayPicture();
    EXPECT_EQ(host_.choosers, 1);
    host_.duringChooser = nullptr;

    host_.loggedOn = false;
    host_.mine = "old";
    pictures_.ChangeDisplayPicture();
    EXPECT_EQ(host_.mine, "old");
    EXPECT_EQ(host_.shown,
              std::vector<std::string>{
                  "Failed to change your picture.\r\nYou are not logged on anymore, please relogon first"});
    host_.confirm = false;
    pictures_.ChangeDisplayPicture();
    EXPECT_EQ(host_.shown.size(), 1u);
    EXPECT_EQ(host_.choosers, 3);
}

TEST_F(DisplayPicturesTest, AContactsPictureIsFetchedOnlyWhenItIsNew) {
    const std::string onDisk = home_.Path().string() + "/bob.png";
    std::ofstream(onDisk, std::ios::binary) << std::string(7, '\1');  // byte sum 7
    struct Case {
        const char* name;
        bool on, shown;
        int32_t status;
        bool hasChecksum;
        uint32_t checksum;
        bool fileThere;
        bool fetched;
    };
    const Case cases[] = {
        {"a new picture", true, true, 3, true, 8, true, true},
        {"none on disk yet", true, true, 4, true, 7, false, true},
        {"switched off", false, true, 3, true, 8, true, false},
        {"offline", true, true, 1, true, 8, true, false},
        {"not shown anywhere", true, false, 3, true, 8, true, false},
        {"no picture announced", true, true, 3, false, 8, true, false},
        {"the same checksum", true, true, 3, true, 7, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_ = CFakePictureHost{};
        host_.picturesOn = c.on;
        host_.shownAnywhere = c.shown;
        host_.contact.m_UserName = "bob";
        host_.contact.m_Status = c.status;
        host_.contact.m_HasPictureChecksum = c.hasChecksum;
        host_.contact.m_PictureChecksum = c.checksum;
        host_.contactPicture = c.fileThere ? onDisk : onDisk + ".missing";
        pictures_.ExchangeDisplayPicture("bob");
        EXPECT_EQ(host_.transfers, c.fetched ? std::vector<std::string>{"bob"} : std::vector<std::string>{});
    }
    host_ = CFakePictureHost{};
    pictures_.ExchangeDisplayPicture("nobody");
    EXPECT_TRUE(host_.transfers.empty());
}

TEST_F(DisplayPicturesTest, AReceivedPictureIsShownEverywhere) {
    win::CWindow window;
    ASSERT_TRUE(window.Create());
    struct TReceiver final : win::CWindow {
        CDisplayPictures* pictures = nullptr;
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
            if (message != kMsgDisplayPictureReceived) return CWindow::WindowProc(message, wParam, lParam);
            pictures->OnDisplayPictureReceived(wParam, lParam);
            return 0;
        }
    } receiver;
    receiver.pictures = &pictures_;
    ASSERT_TRUE(receiver.Create());
    win::SendMessage(receiver.m_hWnd, kMsgDisplayPictureReceived, 1,
                     win::MakePayload(std::make_unique<std::string>("bob")));
    win::SendMessage(receiver.m_hWnd, kMsgDisplayPictureReceived, 0,
                     win::MakePayload(std::make_unique<std::string>("carol")));
    EXPECT_EQ(host_.refreshed, std::vector<std::string>{"bob"});
    receiver.DestroyWindow();
    window.DestroyWindow();
}

// In the program a received picture is a change of that contact for the
// main window, which hands it on to the contacts page and the chat windows;
// the kernel's contact table takes the picture's byte sum first.
TEST(ProgramDisplayPictureHost, AReceivedPictureIsAContactChangeForTheMainWindow) {
    const testsupport::ScopedTalmoHome home{"talmo-received"};
    CContactTable& contacts = CKernel::GetInstance().GetContactTable();
    auto stored = std::make_unique<CContact>();
    stored->m_UserName = "bob";
    stored->m_ContactType = CVoipSignalingTypes::ctUser;
    contacts.ContactTable_StoreContact(std::move(stored));
    {
        std::ofstream picture(GetContactDisplayPicturePath("bob"), std::ios::binary);
        picture << "\x01\x02\xFF";
    }
    struct TMainWindow final : win::CWindow {
        std::vector<std::string> changed;
        win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
            if (message != WM_CONTACT_CHANGED) return CWindow::WindowProc(message, wParam, lParam);
            const std::unique_ptr<std::string> name = win::TakeMessagePayload<std::string>(lParam);
            changed.push_back(name ? *name : "(none)");
            return 0;
        }
    } main;
    ASSERT_TRUE(main.Create());
    CProgramDisplayPictureHost host;
    host.RefreshPicture("carol");  // before the main window exists: nobody to tell
    host.SetOwnerWindow(main.m_hWnd);
    host.RefreshPicture("bob");
    EXPECT_EQ(main.changed, std::vector<std::string>{"bob"});
    CContact bob;
    ASSERT_TRUE(contacts.ContactTable_FindContact("bob", CVoipSignalingTypes::ctUser, bob));
    EXPECT_EQ(bob.m_PictureByteSum, 0x102u);
    int32_t type = CVoipSignalingTypes::ctUser;
    contacts.ContactTable_RemoveContact("bob", type);
    main.DestroyWindow();
}

}  // namespace

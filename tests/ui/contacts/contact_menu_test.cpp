// The contacts page's context menu as built for each kind of selection,
// compared as text with what the user must see: nothing, a group header,
// the most-used header, one contact of each kind, a contact waiting for
// approval, a local contact with only its second slot, several items.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "ui/contacts/ContactMenu.h"

namespace contact_menu_test {

using namespace ui::contacts;
namespace win = platform::win;

CContact OnlineUser() {
    CContact c;
    c.m_ContactType = CVoipSignalingTypes::ctUser;
    c.m_UserName = "bob";
    c.m_Status = CVoipSignalingTypes::usOnline;
    c.m_CapabilityThird = true;
    c.m_CapabilityPeerCall = true;
    c.m_Numbers[0] = "+4930111";
    c.m_NumberTypes[0] = CVoipSignalingTypes::pntMobile;
    return c;
}

CContact Telephone() {
    CContact c;
    c.m_ContactType = CVoipSignalingTypes::ctPhoneNumber;
    c.m_UserName = "Anna Berg";
    c.m_Status = CVoipSignalingTypes::usOffline;
    c.m_Numbers[1] = "+4930222";
    c.m_NumberTypes[1] = CVoipSignalingTypes::pntHome;
    c.m_Url = "http://anna.example";
    return c;
}

TEST(ContactMenu, EachSelectionGetsItsMenu) {
    struct Case {
        const char* name;
        TContactMenuState state;
        const char* menu;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}, "Add Contact...|-|Create New Group..."});
    {
        TContactMenuState s;
        s.selectedCount = 1;
        s.target = EMenuTarget::Group;
        cases.push_back({"group", s, "Add Contact...|-|Rename Group...|Delete Group|-|Create Subgroup..."});
        s.target = EMenuTarget::MostUsedHeader;
        cases.push_back({"most-used header", s, "Clear List"});
    }
    {
        TContactMenuState s;
        s.selectedCount = 1;
        s.target = EMenuTarget::Contact;
        s.inTable = true;
        s.itemHasCapabilities = true;
        s.contact = OnlineUser();
        cases.push_back(
            {"online user", s,
             "*Call This Contact[*Computer to computer|-|Mobile:\t+4930111]|Send an SMS message...|Chat...|-|"
             "Rename Contact...|Modify Contact...|Add Contact...|Delete Contact...|Set Speed-Dial...|-|"
             "View[Profile...|Message History...]|Send Contacts...|-|Create New Group..."});
        s.chatHistoryMissing = true;
        s.contact.m_Status = CVoipSignalingTypes::usOffline;
        cases.push_back({"offline user without chat history", s,
                         "*Call This Contact[*Mobile:\t+4930111]|Send an SMS message...|~Chat...|"
                         "-|Rename Contact...|Modify Contact...|Add Contact...|Delete Contact...|Set Speed-Dial...|-|"
                         "View[Profile...|~Message History...]|Send Contacts...|-|Create New Group..."});
    }
    {
        TContactMenuState s;
        s.selectedCount = 1;
        s.target = EMenuTarget::Contact;
        s.inTable = true;
        s.contact = Telephone();
        cases.push_back({"telephone contact", s,
                         "*Call This Contact[*Home:\t+4930222]|~Send an SMS message...|Visit Webpage... "
                         "[http://anna.example]|-|Rename Contact...|Modify Contact...|Add Contact...|Delete "
                         "Contact...|Set Speed-Dial...|-|View[Profile...|Message History...]|-|Create New Group..."});
        s.contact.m_Numbers[1].clear();
        s.contact.m_Url.clear();
        cases.push_back({"nothing to call", s,
                         "~Send an SMS message...|-|Rename Contact...|Modify Contact...|Add Contact...|Delete "
                         "Contact...|Set Speed-Dial...|-|View[Profile...|Message History...]|-|Create New Group..."});
        s.contact = Telephone();
        s.contact.m_Status = 101;
        cases.push_back({"to be approved", s,
                         "Visit Webpage... [http://anna.example]|-|Rename Contact...|Add Contact...|Delete "
                         "Contact...|-|View[Profile...|Message History...]|-|Create New Group..."});
        s.target = EMenuTarget::MostUsed;
        s.inTable = false;
        s.usageCount = 0;
        cases.push_back({"most-used entry whose contact left", s, "Call Contact|~Remove from 'most used list'"});
        s.visible = false;
        cases.push_back({"one out of view", s, ""});
    }
    {
        TContactMenuState s;
        s.selectedCount = 1;
        s.target = EMenuTarget::Local;
        s.localNumbers[1] = "+4930555";
        cases.push_back({"local contact with only slot 2", s,
                         "*+4930555|-|Set Speed-Dial...|-|Add Contact...|Send Contacts...|-|Create New Group..."});
    }
    {
        TContactMenuState s;
        s.selectedCount = 3;
        s.target = EMenuTarget::Contact;
        s.firstHasMobile = true;
        cases.push_back({"several", s,
                         "Send an SMS message...|-|Add Contact...|Delete contacts...|-|Send Contacts...|Send as "
                         "vCard...|-|Create New Group..."});
    }
    for (const Case& c : cases) {
        std::map<unsigned, std::string> numbers;
        win::HMENU menu = BuildContactMenu(c.state, numbers);
        EXPECT_EQ(menu == nullptr ? std::string() : DescribeMenu(menu), c.menu) << c.name;
        if (menu != nullptr) win::DestroyMenu(menu);
        if (c.state.target == EMenuTarget::Local) {
            ASSERT_EQ(numbers.size(), 1U);
            EXPECT_EQ(numbers[menu::kNumber0 + 1], "+4930555");
        }
    }
}

// While the menu runs its own loop, the owner takes its picture and closes it.
class CMenuOwner final : public win::CWindow {
public:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_TIMER && wParam == 1 && menu != nullptr) {
            // The second tick: the menu has been shown and painted.
            if (++ticks < 2) return 0;
            win::KillTimer(m_hWnd, 1);
            if (const win::HWND shown = win::GetMenuWindow(menu)) picture = win::RenderWindow(shown);
            win::EndMenu();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    win::HMENU menu = nullptr;
    platform::gdi::HBITMAP picture = nullptr;
    int ticks = 0;
};

TEST(ContactMenu, TheMainWindowsMenuBesideItChangesNothing) {
    // The main window's popups of menu 138 registered after the contacts'.
    std::map<unsigned, std::string> numbers;
    win::HMENU before = BuildContactMenu({}, numbers);
    ASSERT_NE(before, nullptr);
    win::DestroyMenu(before);
    win::MenuTemplateItem options{"Options...", 32783, win::MF_STRING, {}};
    win::RegisterMenuTemplate(138, {win::MenuTemplateItem{"#Main popup", 0, win::MF_STRING, {options}}});
    win::HMENU menu = BuildContactMenu({}, numbers);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(DescribeMenu(menu), "Add Contact...|-|Create New Group...");
    win::DestroyMenu(menu);
}

TEST(ContactMenu, Picture) {
    CMenuOwner owner;
    ASSERT_TRUE(win::CreateWindowEx(&owner, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 400, 500}, nullptr));
    TContactMenuState s;
    s.selectedCount = 1;
    s.target = EMenuTarget::Contact;
    s.inTable = true;
    s.itemHasCapabilities = true;
    s.contact = OnlineUser();
    std::map<unsigned, std::string> numbers;
    owner.menu = BuildContactMenu(s, numbers);
    ASSERT_NE(owner.menu, nullptr);
    win::SetTimer(owner.m_hWnd, 1, win::USER_TIMER_MINIMUM);
    win::TrackPopupMenu(owner.menu, win::TPM_LEFTALIGN | win::TPM_LEFTBUTTON | win::TPM_RETURNCMD, 10, 10, 0,
                        owner.m_hWnd);
    ASSERT_NE(owner.picture, nullptr);
    EXPECT_TRUE(goldentest::MatchesGolden(owner.picture, "tests/ui/contacts/golden", "contact_menu", 48, 60));
    platform::gdi::DeleteObject(owner.picture);
    win::DestroyMenu(owner.menu);
    owner.DestroyWindow();
}

}  // namespace contact_menu_test

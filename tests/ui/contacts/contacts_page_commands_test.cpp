// The contacts page's menu and commands on a real list over real tables:
// the menu each selection gets, one question and one delete request per
// contact for several, the group name counted up until it is free, a new
// group's answer, the mail link made only of a well-formed address, and the
// numbers a local contact's menu offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contacts/ContactTable.h"
#include "platform/win/WindowDisplay.h"
#include "tests/ui/contacts/ContactDialogsTestSupport.h"
#include "ui/contacts/ContactMenu.h"
#include "ui/contacts/ContactsPage.h"

namespace contacts_page_commands_test {

using namespace contactdialogs;
using namespace ui::contacts;

void Store(CContactTable& table, const std::string& name, int32_t type, const std::string& mobile = {},
           const std::string& email = {}) {
    auto c = std::make_unique<CContact>();
    c->m_UserName = name;
    c->m_ContactType = static_cast<CVoipSignalingTypes::EContactType>(type);
    c->m_FirstName = name;
    c->m_Status = CVoipSignalingTypes::usOffline;
    c->m_Email = email;
    if (!mobile.empty()) {
        c->m_Numbers[0] = mobile;
        c->m_NumberTypes[0] = CVoipSignalingTypes::pntMobile;
    }
    table.ContactTable_StoreContact(std::move(c));
}

void Group(CContactGroupTable& groups, uint32_t number, uint32_t parent, const std::string& name) {
    auto g = std::make_unique<CContactGroup>();
    g->m_Number = (static_cast<uint64_t>(parent) << 32) | number;
    g->m_Name = name;
    groups.ContactGroupTable_StoreGroup(std::move(g));
}

class ContactsPageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win::CreateWindowEx(&page, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 300, 400}, nullptr));
        ASSERT_TRUE(page.CreateList());
        win::MoveWindow(page.List().m_hWnd, 0, 0, 300, 400, 1);
        Store(contacts, "anna", 2, "+4930111", "anna.berg@example.org");
        Store(contacts, "bert", 2, "+4930222", "not an address\r\n-x");
        Store(contacts, "carl", 2);
        TContactsPageHost host;
        host.contacts = &contacts;
        host.groups = &groups;
        host.showSmsFor = [this](const std::string& numbers, const std::string& names) {
            smsNumbers = numbers;
            smsNames = names;
        };
        host.openLink = [this](const std::string& link) {
            links.push_back(link);
            return true;
        };
        host.startCall = [this](int kind, const std::string& destination) {
            calls.push_back(std::to_string(kind) + ":" + destination);
        };
        page.SetHost(std::move(host));
        page.SyncWithTables(contacts, groups, 2);
        Pump();
    }
    void Select(std::initializer_list<const char*> names) {
        page.List().DeselectAll();
        for (const char* name : names) page.List().SelectItem(page.List().Model().FindContact(name, 2), false);
    }
    std::string Menu() {
        win::HMENU menu = page.BuildMenu();
        const std::string text = menu == nullptr ? std::string() : DescribeMenu(menu);
        if (menu != nullptr) win::DestroyMenu(menu);
        return text;
    }

    FakeKernel kernel;
    MessageBoxes boxes;
    CContactTable contacts;
    CContactGroupTable groups;
    CContactsPage page;
    std::string smsNumbers, smsNames;
    std::vector<std::string> links, calls;
};

TEST_F(ContactsPageCommands, DeletingSeveralAsksOnceAndSendsOneRequestEach) {
    Select({"anna", "bert", "carl"});
    EXPECT_NE(Menu().find("Delete contacts..."), std::string::npos);
    boxes.answer = win::IDNO;
    page.OnMenuCommand(menu::kDeleteContact);
    EXPECT_EQ(kernel.Count("delete"), 0U);
    boxes.answer = win::IDYES;
    page.OnMenuCommand(menu::kDeleteContact);
    ASSERT_EQ(boxes.shown.size(), 2U);
    EXPECT_EQ(boxes.shown[1], "Are you sure you want to delete the selected contacts?");
    ASSERT_EQ(kernel.Count("delete"), 3U);
    EXPECT_EQ(kernel.requests[0].contact.m_UserName, "anna");
    EXPECT_EQ(kernel.requests[2].contact.m_UserName, "carl");
    // The list changes only when the kernel reports the deletions.
    EXPECT_NE(page.List().Model().FindContact("anna", 2), nullptr);
}

TEST_F(ContactsPageCommands, TheMenuFollowsTheSelection) {
    page.List().DeselectAll();
    EXPECT_EQ(Menu(), "Add Contact...|-|Create New Group...");
    Select({"carl"});
    EXPECT_EQ(Menu(),
              "~Send an SMS message...|-|Rename Contact...|Modify Contact...|Add Contact...|Delete Contact...|Set "
              "Speed-Dial...|-|View[Profile...|Message History...]|-|Create New Group...");
    // An SMS to the selection: the contacts with a mobile number.
    Select({"anna", "carl", "bert"});
    page.OnMenuCommand(menu::kSendSms);
    EXPECT_EQ(smsNumbers, "+4930111;+4930222");
    EXPECT_EQ(smsNames, "anna;bert");
}

TEST_F(ContactsPageCommands, NewGroupsGetAFreeName) {
    EXPECT_EQ(page.NewGroupName(0), "New group");
    // The numbered name lies below the plain one: counted up all the same.
    Group(groups, 1, 0, "New group (1)");
    Group(groups, 2, 0, "New group");
    Group(groups, 3, 1, "New group (2)");  // another parent's
    EXPECT_EQ(page.NewGroupName(0), "New group (2)");
    page.List().DeselectAll();
    page.OnMenuCommand(menu::kCreateGroup);
    const FakeKernel::TRequest* sent = kernel.Last("group");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->group.m_Name, "New group (2)");
    EXPECT_EQ(sent->group.GetParentNumber(), 0U);
    struct Case {
        int code;
        const char* text;
    };
    for (const Case& c :
         {Case{4, "Sorry, there was an error on the server, please try again later."},
          Case{36, "You have reached/exceeded the maximum number of groups."},
          Case{37, "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."}}) {
        kernel.Reply(*sent, Result(123, c.code));
        EXPECT_EQ(boxes.Last(), c.text);
    }
    kernel.Reply(*sent, nullptr, 1);
    EXPECT_EQ(boxes.Last(), "Unable to add group");
}

TEST_F(ContactsPageCommands, MailLinksAreMadeOnlyOfWellFormedAddresses) {
    Select({"anna"});
    page.OnMenuCommand(menu::kSendEmail);
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0], "mailto:anna.berg@example.org");
    Select({"bert"});
    page.OnMenuCommand(menu::kSendEmail);
    EXPECT_EQ(links.size(), 1U);
}

TEST_F(ContactsPageCommands, ModifyWhileLoggedOffSaysSo) {
    kernel.loggedOn = false;
    Select({"anna"});
    page.OnMenuCommand(menu::kModifyContact);
    EXPECT_EQ(boxes.Last(), "The client is not logged on");
}

}  // namespace contacts_page_commands_test

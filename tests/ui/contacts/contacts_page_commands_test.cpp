// The contacts page's menu and commands on a real list over real tables:
// the menu each selection gets, one question and one delete request per
// contact for several, the group name counted up until it is free, a new
// group's answer, the mail link made only of a well-formed address, and the
// numbers a local contact's menu offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "contacts/ContactTable.h"
#include "contacts/MostUsedStore.h"
#include "contacts/SpeedDial.h"
#include "platform/win/WindowDisplay.h"
#include "settings/SettingsStore.h"
#include "tests/support/Home.h"
#include "tests/ui/contacts/ContactDialogsTestSupport.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/contacts/ContactMenu.h"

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

// The group reports the page gives, as "<number> OPENED" or "<number> CLOSED".
struct CGroupReportLog final : IContactGroupReport {
    void GroupShown(int32_t groupNumber, bool open) override {
        shown.push_back(std::to_string(groupNumber) + (open ? " OPENED" : " CLOSED"));
    }
    std::vector<std::string> shown;
};

// The contact dialogs as the page sees them: its questions answered as the
// test tells (the last number offered, the next speed-dial key, a fixed
// card number); the dialogs themselves open nothing.
struct CAnsweringDialogs final : IContactsPageDialogs {
    void ShowAddContact(const std::string&, const std::string&, uint64_t) override {}
    void ModifyContact(const CContact&) override {}
    void ShowProfile(const CContact&) override {}
    void ContactSelected(const CContact&) override {}
    void SendContacts(const std::string&) override {}
    bool ClearMostUsed() override { return false; }
    bool RemoveMostUsed(const std::string&, int32_t) override { return false; }
    bool ChooseNumber(const std::string& prompt, const std::vector<std::string>& numbers,
                      std::string& chosen) override {
        offered = prompt + ":" + std::to_string(numbers.size());
        if (numbers.empty()) return false;
        chosen = numbers.back();
        return true;
    }
    bool AskSpeedDialKey(const std::string&, const std::string&, int32_t, std::string& key) override {
        key = nextKey;
        return true;
    }
    bool AskCardNumber(std::string& number) override {
        number = "+4930999";
        return true;
    }
    std::string offered, nextKey;
};

class ContactsPageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(win::CreateWindowEx(&page, 0, win::WS_POPUP | win::WS_VISIBLE, win::RECT{0, 0, 300, 400}, nullptr));
        ASSERT_TRUE(page.CreateList());
        win::MoveWindow(page.List().m_hWnd, 0, 0, 300, 400, 1);
        Store(contacts, "anna", 2, "+4930111", "anna.berg@example.org");
        Store(contacts, "bert", 2, "+4930222", "not an address\r\n-x");
        Store(contacts, "carl", 2);
        window.contacts = &contacts;
        window.groups = &groups;
        page.BindDialogs(&questions);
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
    CGroupReportLog groupReports;
    FakeCallRateFacts rates;
    FakeContactsWindow window;
    CAnsweringDialogs questions;
    CChildDlgContacts page{groupReports, rates, window};
    std::string &smsNumbers = window.smsNumbers, &smsNames = window.smsNames;
    std::string &offered = questions.offered, &nextKey = questions.nextKey;
    std::vector<std::string>&links = window.links, &calls = window.calls, &cards = window.cards,
    &dialText = window.dialText;

    // A list notification as the control sends it.
    void Notify(int offset, win::WPARAM wParam, win::LPARAM lParam) {
        win::SendMessage(page.m_hWnd, CChildDlgContacts::kMsgListFirst + static_cast<win::UINT>(offset), wParam,
                         lParam);
    }
    static win::LPARAM Ref(TContactRef& ref) { return reinterpret_cast<win::LPARAM>(&ref); }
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

TEST_F(ContactsPageCommands, AContactsCardGoesByTextToTheNumberGiven) {
    Select({"anna"});
    page.OnMenuCommand(menu::kSendVcard);
    EXPECT_EQ(cards, (std::vector<std::string>{"+4930999|anna|+4930111||anna.berg@example.org"}));
}

TEST_F(ContactsPageCommands, TabWalksTheNameFieldsAndAnEmptyFieldKeepsItsLine) {
    Select({"anna"});
    page.List().BeginEdit();
    const win::HWND editor = win::GetDlgItem(page.List().m_hWnd, CContactListCtrl::kValuesEditorId);
    ASSERT_NE(editor, nullptr);
    const std::string text = win::GetWindowText(editor);
    ASSERT_EQ(text, "anna\r\n\r\n\r\n");  // first, middle, last name and company
    auto selection = [&] {
        win::DWORD from = 0, to = 0;
        win::SendMessage(editor, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&from),
                         reinterpret_cast<win::LPARAM>(&to));
        return std::to_string(from) + "-" + std::to_string(to);
    };
    auto key = [&](win::WPARAM k) { win::SendMessage(editor, win::WM_KEYDOWN, k, 0); };
    // No Shift or Ctrl held from before (the key state follows the keys taken).
    for (const win::WPARAM held : {win::VK_SHIFT, win::VK_CONTROL}) {
        win::SetInputKeyState(static_cast<int>(held), false);
        win::PostInputMessage(editor, win::WM_KEYUP, held, 0);
    }
    Pump();
    EXPECT_EQ(selection(), "0-4");
    key(win::VK_TAB);
    EXPECT_EQ(selection(), "5-5");  // the editor counts one per line break
    // Backspace and Delete in the empty middle name: the lines stay apart.
    key(win::VK_BACK);
    key(win::VK_DELETE);
    EXPECT_EQ(win::GetWindowText(editor), text);
    key(win::VK_TAB);
    key(win::VK_TAB);
    EXPECT_EQ(selection(), "7-7");
    // Enter in the last field commits: nothing changed, nothing sent.
    key(win::VK_RETURN);
    EXPECT_FALSE(win::IsWindowVisible(editor));
    EXPECT_EQ(kernel.Count("modify"), 0U);
}

TEST_F(ContactsPageCommands, TheNumberFieldFollowsTheSelection) {
    Group(groups, 1, 0, "Friends");
    Store(contacts, "echo123", 1);
    page.SyncWithTables(contacts, groups, 2);
    dialText.clear();
    CContactListCtrl& list = page.List();
    list.SelectItem(list.Model().FindContact("anna", 2), true);
    list.SelectItem(list.Model().FindContact("echo123", 1), true);
    list.SelectItem(list.Model().FindGroup(1), true);
    EXPECT_EQ(dialText, (std::vector<std::string>{"+4930111", "ECHO123", ""}));
}

// A user's tile opened asks for his newer display picture, once per
// opening; a telephone contact's tile, a group opened, a tile closed or
// selected again ask nothing.
TEST_F(ContactsPageCommands, AnOpenedUsersTileAsksForHisNewerPicture) {
    Group(groups, 1, 0, "Friends");
    Store(contacts, "bob", 1);
    page.SyncWithTables(contacts, groups, 2);
    CContactListCtrl& list = page.List();
    TContactItem* bob = list.Model().FindContact("bob", 1);
    TContactItem* anna = list.Model().FindContact("anna", 2);
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(anna, nullptr);
    list.CollapseItem(list.Model().FindGroup(1));
    list.ExpandItem(list.Model().FindGroup(1), true, false);
    list.ExpandItem(bob, false, true);
    list.ExpandItem(bob, false, true);  // open already
    list.SelectItem(bob, true);
    list.ExpandItem(anna, false, true);  // closes bob's tile
    list.ExpandItem(bob, false, true);
    EXPECT_EQ(window.pictures, (std::vector<std::string>{"bob", "bob"}));
}

// A group header selected, or opened or closed, is reported with whether
// it is open now; a contact selected, or a header left, is not.
TEST_F(ContactsPageCommands, GroupsSelectedOpenedAndClosedAreReported) {
    Group(groups, 1, 0, "Friends");
    Group(groups, 2, 0, "Work");
    page.SyncWithTables(contacts, groups, 2);
    CContactListCtrl& list = page.List();
    TContactItem* friends = list.Model().FindGroup(1);
    TContactItem* work = list.Model().FindGroup(2);
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(work, nullptr);
    list.CollapseItem(friends);
    groupReports.shown.clear();
    list.SelectItem(friends, true);
    list.ExpandItem(friends, true, false);
    list.CollapseItem(friends);
    list.SelectItem(list.Model().FindContact("anna", 2), true);
    list.ExpandItem(work, true, false);
    list.SelectItem(work, true);
    EXPECT_EQ(groupReports.shown,
              (std::vector<std::string>{"1 CLOSED", "1 OPENED", "1 CLOSED", "2 OPENED", "2 OPENED"}));
}

// A record without a type beside the user's own one (the service may send
// both): the user is listed once, and syncing again adds nothing.
TEST_F(ContactsPageCommands, AnUntypedRecordBesideTheUsersOwnIsOneItem) {
    Store(contacts, "bob", 1);
    Store(contacts, "bob", 0);
    const auto bobs = [&] {
        int n = 0;
        for (const TContactItem* item : page.List().Model().FlatList())
            n += item->kind == kindContact && CContactListModel::GetContactName(item) == "bob" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(page.SyncWithTables(contacts, groups, 2), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(bobs(), 1);
    EXPECT_TRUE(page.SyncWithTables(contacts, groups, 2).empty());
    EXPECT_EQ(bobs(), 1);
    EXPECT_NE(page.List().Model().FindContact("bob", 1), nullptr);
}

TEST_F(ContactsPageCommands, ModifyWhileLoggedOffSaysSo) {
    kernel.loggedOn = false;
    Select({"anna"});
    page.OnMenuCommand(menu::kModifyContact);
    EXPECT_EQ(boxes.Last(), "The client is not logged on");
}

TEST_F(ContactsPageCommands, ListNotificationsBecomeSmsCallsAndRequests) {
    Store(contacts, "dora", 2, "+4930333");
    CContact dora;
    contacts.ContactTable_FindContact("dora", 2, dora);
    dora.m_Numbers[1] = "+4930444";
    dora.m_NumberTypes[1] = CVoipSignalingTypes::pntMobile;
    contacts.ContactTable_StoreContact(std::make_unique<CContact>(dora));
    Group(groups, 1, 0, "Friends");
    Group(groups, 2, 0, "Work");
    page.SyncWithTables(contacts, groups, 2);
    TContactRef anna{"anna", 2}, carl{"carl", 2}, gone{"gone", 2}, doraRef{"dora", 2};
    // The SMS icon: one mobile number goes straight to the page, several
    // are offered first, none offers nothing.
    Notify(0, 0, Ref(anna));
    EXPECT_EQ(smsNumbers + "|" + smsNames, "+4930111|anna");
    Notify(0, 0, Ref(doraRef));
    EXPECT_EQ(offered, "Multiple mobile numbers found, please select the number you want to use.:2");
    EXPECT_EQ(smsNumbers, "+4930444");
    Notify(0, 0, Ref(carl));
    EXPECT_EQ(smsNumbers, "+4930444");
    Notify(0, 0, Ref(gone));
    // A number's text and its icon call it; the chat icon opens a chat.
    std::string number = "+4930111";
    Notify(2, reinterpret_cast<win::WPARAM>(&number), Ref(anna));
    Notify(3, reinterpret_cast<win::WPARAM>(&number), Ref(anna));
    Notify(1, 0, Ref(carl));
    Notify(2, reinterpret_cast<win::WPARAM>(&number), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"2:+4930111", "2:+4930111", "chat:carl"}));
    // Dropped on group 5: that group's one bit; a number past the mask is refused.
    int32_t target = 5;
    Notify(5, reinterpret_cast<win::WPARAM>(&carl), reinterpret_cast<win::LPARAM>(&target));
    target = 64;
    Notify(5, reinterpret_cast<win::WPARAM>(&carl), reinterpret_cast<win::LPARAM>(&target));
    ASSERT_EQ(kernel.Count("move"), 1U);
    EXPECT_EQ(kernel.Last("move")->contact.m_UserName, "carl");
    EXPECT_EQ(kernel.Last("move")->contact.m_GroupNumber, 32U);
    // Groups: renamed only when the name changed, dropped under another.
    int32_t group = 1;
    std::string name = "Friends";
    Notify(7, reinterpret_cast<win::WPARAM>(&group), reinterpret_cast<win::LPARAM>(&name));
    EXPECT_EQ(kernel.Count("updategroup"), 0U);
    name = "Family";
    Notify(7, reinterpret_cast<win::WPARAM>(&group), reinterpret_cast<win::LPARAM>(&name));
    ASSERT_EQ(kernel.Count("updategroup"), 1U);
    EXPECT_EQ(kernel.Last("updategroup")->group.m_Name, "Family");
    int32_t dragged = 2;
    Notify(8, reinterpret_cast<win::WPARAM>(&dragged), reinterpret_cast<win::LPARAM>(&group));
    ASSERT_EQ(kernel.Count("updategroup"), 2U);
    EXPECT_EQ(kernel.Last("updategroup")->group.GetParentNumber(), 1U);
    EXPECT_EQ(kernel.Last("updategroup")->group.GetOwnNumber(), 2U);
}

TEST_F(ContactsPageCommands, RenamingAContactSendsTheChangedNamesWithTheOldOne) {
    TContactRef anna{"anna", 2};
    struct Case {
        const char* text;
        const char* sent;  // the new contact name, or "" for nothing sent
    };
    for (const Case& c :
         {Case{"anna\r\n\r\n\r\n", ""}, Case{"\r\n\r\n\r\n", ""},
          Case{"Anna\r\nM.\r\nBerg\r\nACME", "Anna M. Berg ACME"}, Case{"Anna\r\n\r\nBerg\r\n", "Anna Berg"}}) {
        const size_t before = kernel.Count("modify");
        std::string text = c.text;
        Notify(4, reinterpret_cast<win::WPARAM>(&anna), reinterpret_cast<win::LPARAM>(&text));
        if (std::string(c.sent).empty()) {
            EXPECT_EQ(kernel.Count("modify"), before) << c.text;
            continue;
        }
        ASSERT_EQ(kernel.Count("modify"), before + 1) << c.text;
        EXPECT_EQ(kernel.Last("modify")->oldName, "anna");
        EXPECT_EQ(kernel.Last("modify")->contact.m_UserName, c.sent);
    }
}

TEST_F(ContactsPageCommands, DoubleClicksAndTheDeleteKey) {
    Store(contacts, "erik", 1);  // a user offline without numbers
    Store(contacts, "echo123", 1);
    page.SyncWithTables(contacts, groups, 2);
    for (const char* name : {"erik", "echo123"}) {
        page.List().DeselectAll();
        page.List().SelectItem(page.List().Model().FindContact(name, 1), false);
        win::SendMessage(page.m_hWnd, win::WM_NOTIFY, CChildDlgContacts::kContactListId, [&] {
            static win::NMHDR note;
            note.hwndFrom = page.List().m_hWnd;
            note.idFrom = CChildDlgContacts::kContactListId;
            note.code = win::NM_DBLCLK;
            return reinterpret_cast<win::LPARAM>(&note);
        }());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"1:ECHO123"}));
    EXPECT_EQ(boxes.Last().rfind("erik is not online and has no valid numbers", 0), 0U) << boxes.Last();
    // Delete: a contact asks, a most-used entry is not the key's.
    win::MSG key{};
    key.hwnd = page.List().m_hWnd;
    key.message = win::WM_KEYDOWN;
    key.wParam = win::VK_DELETE;
    boxes.answer = win::IDNO;
    Select({"anna"});
    EXPECT_TRUE(page.PreTranslateMessage(key));
    EXPECT_EQ(boxes.Last(), "Are you sure you want to delete the selected contact?");
    CContactListModel& model = page.List().Model();
    model.EnsureMostUsedHeader();
    model.UpdateMostUsed(model.AddMostUsed("+4930999", 0), "+4930999", 0, 0, 1, 0, 0, "", 0);
    page.List().DeselectAll();
    page.List().SelectItem(model.FindMostUsed("+4930999", 0, 0), false);
    EXPECT_FALSE(page.PreTranslateMessage(key));
}

TEST_F(ContactsPageCommands, SpeedDialKeysShowOnTheTilesAndMoveBetweenContacts) {
    testsupport::ScopedTalmoHome home;
    CSpeedDialList keys;
    ASSERT_TRUE(keys.LoadEntries("alice"));
    keys.SetEntry("anna", 2, "7", true);
    page.SetSpeedDialList(&keys);
    page.SyncWithTables(contacts, groups, 2);
    CContactListModel& model = page.List().Model();
    auto label = [&](const char* name) { return model.FindContact(name, 2)->data->speedDial; };
    EXPECT_EQ(label("anna"), "7");
    // Bert takes 7: anna's tile loses it; then bert's key goes.
    nextKey = "7";
    Select({"bert"});
    page.OnMenuCommand(menu::kSetSpeedDial);
    EXPECT_EQ(label("anna"), "");
    EXPECT_EQ(label("bert"), "7");
    EXPECT_EQ(keys.GetKeyForContact("anna", 2), "");
    nextKey = "";
    page.OnMenuCommand(menu::kSetSpeedDial);
    EXPECT_EQ(label("bert"), "");
    EXPECT_EQ(keys.GetCount(), 0U);
    page.SetSpeedDialList(nullptr);
}

// The main window's logon moves the keys an older version kept in the
// settings store into the user's file.
TEST(ContactDialogsSpeedDial, KeysOfOlderVersionsMoveInAtLogon) {
    namespace reg = platform::registry;
    testsupport::ScopedTalmoHome home;
    reg::Key old;
    ASSERT_EQ(reg::Key::Create(reg::Hive::CurrentUser, settings::AppKeyPath("SpeedDial"), old), reg::Error::Ok);
    ASSERT_EQ(old.SetString("SpeedDial07", "carol;1"), reg::Error::Ok);
    old.Close();
    FakeContactsWindow window;
    ui::contacts::CContactDialogs dialogs{ui::contacts::CContactDialogs::TOwner{}, window};
    dialogs.OnLoggedOn("alice");
    std::string name;
    int32_t type = 0;
    ASSERT_TRUE(dialogs.SpeedDial().GetEntry("7", name, type));
    EXPECT_EQ(name + ";" + std::to_string(type), "carol;1");
    reg::Key gone;
    EXPECT_EQ(reg::Key::Open(reg::Hive::CurrentUser, settings::AppKeyPath("SpeedDial"), gone), reg::Error::NotFound);
    CSpeedDialList again;
    ASSERT_TRUE(again.LoadEntries("alice"));
    EXPECT_EQ(again.GetKeyForContact("carol", 1), "7");
}

TEST_F(ContactsPageCommands, TheMostUsedSectionShowsContactsUnderTheirNames) {
    testsupport::ScopedTalmoHome home;
    int64_t now = 1262430000;
    CMostUsedStore store{[&now] { return now; }};
    store.AddCallUse("+4930111", 0, 0);  // anna's number
    store.AddCallUse("+4930555", 0, 0);
    store.AddCallUse("+4930555", 0, 0);
    store.AddCallUse("nobody", 0, 1);  // a user who is nobody's contact
    page.FillMostUsed(store, contacts);
    CContactListModel& model = page.List().Model();
    const TContactItem* header = model.FindMostUsedHeader();
    ASSERT_NE(header, nullptr);
    std::vector<std::string> shown;
    for (const auto& child : header->children) shown.push_back(CContactListModel::GetDisplayName(child.get()));
    EXPECT_EQ(shown, (std::vector<std::string>{"+4930555", "anna"}));
    bool added = true;
    EXPECT_FALSE(page.UpdateMostUsedDestination(store, contacts, "+4930777", 0, added));
    store.AddUse("+4930555", 0, 0);
    EXPECT_TRUE(page.UpdateMostUsedDestination(store, contacts, "+4930555", 0, added));
    EXPECT_FALSE(added);
    EXPECT_EQ(CContactListModel::GetSmsCount(model.FindMostUsed("+4930555", 0, 0)), 1);
}

}  // namespace contacts_page_commands_test

// The kernel's contact and group codes on the real main window: each code
// changes the item it names and nothing else. The other items keep what
// they showed (even when their records changed in the tables meanwhile),
// the selected contact stays selected and the list does not scroll.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contacts/Contact.h"
#include "contacts/ContactTable.h"
#include "kernel/session/KernelTypes.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/contacts/DisplayPictures.h"
#include "ui/mainwindow/notices/KernelNotice.h"
#include "ui/shell/CommandLine.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace ui::mainwindow;
using ui::contacts::CContactListModel;
using ui::contacts::TContactItem;
namespace win = platform::win;
using wintest::Pump;

constexpr int32_t kUser = CVoipSignalingTypes::ctUser;
constexpr int32_t kOffline = CVoipSignalingTypes::usOffline;
constexpr int32_t kOnline = CVoipSignalingTypes::usOnline;
constexpr int kFillers = 12;

// Display pictures over the test's table: off until a test switches them
// on; every picture counts as shown and none as kept, so that each user of
// the table with an announced picture is fetched whenever he is asked for.
class CTablePictures final : public IDisplayPictureHost {
public:
    explicit CTablePictures(CContactTable& contacts) : m_contacts(contacts) {}
    std::string GetStoredUsername() override { return "alice"; }
    bool IsLoggedOn() override { return true; }
    bool RunPictureChooser(const std::string&, std::string&) override { return false; }
    std::string GetMyDisplayPicture() override { return {}; }
    void SetMyDisplayPicture(const std::string&) override {}
    void SaveSettings() override {}
    void TellChatWindowsPictureChanged() override {}
    void SendDisplayPictureChecksum(uint32_t) override {}
    int ShowMessage(const std::string&, const std::string&, uint32_t) override { return 0; }
    bool AreDisplayPicturesOn() override { return on; }
    bool FindUserContact(const std::string& user, CContact& contact) override {
        return m_contacts.ContactTable_FindContact(user, CVoipSignalingTypes::ctUser, contact);
    }
    bool IsShownAnywhere(const std::string&) override { return true; }
    bool StartPictureTransfer(const std::string& user) override {
        fetched.push_back(user);
        return true;
    }
    void RefreshPicture(const std::string&) override {}
    std::string GetContactPicturePath(const std::string&) override { return {}; }

    bool on = false;
    std::vector<std::string> fetched;

private:
    CContactTable& m_contacts;
};

class CTablesHost final : public mainwindowtest::CTestMainWindowHost {
public:
    CContactTable* GetContactTable() override { return &contacts; }
    CContactGroupTable* GetGroupTable() override { return &groups; }
    IDisplayPictureHost* GetDisplayPictureHost() override { return &pictures; }
    CContactTable contacts;
    CContactGroupTable groups;
    CTablePictures pictures{contacts};
};

// What one item shows: its name, its presence and whether it is selected.
struct TShown {
    std::string name;
    int32_t status = 0;
    bool selected = false;
    bool operator==(const TShown&) const = default;
};

class ContactPageUpdates : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::RegisterBuiltinSkin();
        dialog_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(dialog_->Create(false));
        dialog_->OnKernelStatus(msgLOGGED_ON);
        win::MoveWindow(dialog_->m_hWnd, 0, 0, 340, 420, 1);
        dialog_->ShowPage(kPageContacts);
        Pump();
    }
    // As the kernel reports a contact list: a group (closed), then each
    // contact (outside it).
    void Fill() {
        Page().Clear();
        host_.contacts.ContactTable_RemoveAllContacts();
        host_.groups.ContactGroupTable_RemoveAllGroups();
        StoreGroup(1, "Friends");
        Tell(msgCONTACTGROUP_RECEIVED, GroupNumber(1));
        for (const char* name : {"bob", "carol", "dave"})
            Receive(name, name == std::string("carol") ? kOnline : kOffline);
        for (int i = 0; i < kFillers; ++i) Receive("user" + std::to_string(100 + i), kOffline);
    }
    void TearDown() override {
        dialog_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }

    ui::contacts::CChildDlgContacts& Page() { return dialog_->ContactsPage(); }
    CContactListModel& Model() { return Page().List().Model(); }

    void Tell(int32_t code, CKernelNotice notice) {
        win::SendMessage(dialog_->m_hWnd, kMsgKernelStatus, static_cast<win::WPARAM>(code),
                         CKernelNotice::Wrap(std::move(notice)));
        Pump();
    }
    void StoreContact(const std::string& name, int32_t status, const std::string& first = {}) {
        auto contact = std::make_unique<CContact>();
        contact->m_UserName = name;
        contact->m_ContactType = CVoipSignalingTypes::ctUser;
        contact->m_FirstName = first.empty() ? name : first;
        contact->m_Status = status;
        host_.contacts.ContactTable_StoreContact(std::move(contact));
    }
    void StoreGroup(uint32_t number, const std::string& name) {
        auto group = std::make_unique<CContactGroup>();
        group->m_Number = number;
        group->m_Name = name;
        host_.groups.ContactGroupTable_StoreGroup(std::move(group));
    }
    void Receive(const std::string& name, int32_t status) {
        StoreContact(name, status);
        Tell(msgCONTACT_RECEIVED, Key(name));
    }
    static CKernelNotice Key(const std::string& name) {
        CKernelNotice notice;
        notice.contactKey = std::make_unique<CKernelTextValue>(CKernelTextValue{name, kUser});
        return notice;
    }
    static CKernelNotice GroupNumber(int32_t number) {
        CKernelNotice notice;
        notice.groupNumber = std::make_unique<int32_t>(number);
        return notice;
    }
    static CKernelNotice Group(uint32_t number) {
        CKernelNotice notice;
        notice.group = std::make_unique<CContactGroup>();
        notice.group->m_Number = number;
        return notice;
    }
    // The table's status of `name` changes and the kernel says so.
    void StatusChange(const std::string& name, int32_t from, int32_t to) {
        int32_t type = kUser;
        ASSERT_TRUE(host_.contacts.ContactTable_SetContactStatus(name, type, to));
        CKernelNotice notice;
        notice.status = std::make_unique<CContactStatusRecord>();
        notice.status->m_csName = name;
        notice.status->m_iType = kUser;
        notice.status->m_iOldStatus = from;
        notice.status->m_iNewStatus = to;
        Tell(msgCONTACT_STATUS_CHANGE, std::move(notice));
    }
    void Delete(const std::string& name) {
        CKernelNotice notice;
        notice.contact = std::make_unique<CContact>();
        ASSERT_TRUE(host_.contacts.ContactTable_FindContact(name, kUser, *notice.contact));
        int32_t type = kUser;
        ASSERT_TRUE(host_.contacts.ContactTable_RemoveContact(name, type));
        Tell(msgCONTACT_DELETED, std::move(notice));
    }
    // Every item by its contact name (groups as "#n"), and the item objects.
    std::map<std::string, TShown> Shown(std::map<std::string, const TContactItem*>* items = nullptr) {
        std::map<std::string, TShown> shown;
        Model().WalkItems(
            [&](CContactListModel::TWalkState& state) {
                const TContactItem* item = state.item;
                const std::string key = item->kind == ui::contacts::kindGroup
                                            ? "#" + std::to_string(CContactListModel::GetGroupNumber(item))
                                            : CContactListModel::GetContactName(item);
                const bool contact = item->kind == ui::contacts::kindContact && item->data;
                shown[key] = TShown{CContactListModel::GetDisplayName(item), contact ? item->data->status : 0,
                                    CContactListModel::IsItemSelected(item)};
                if (items != nullptr) (*items)[key] = item;
                return false;  // on to the next item
            },
            platform::gdi::RECT{0, 0, 0, 0}, 0, true, true);
        return shown;
    }

    testsupport::ScopedTalmoHome home_{"talmo-contact-page-updates"};
    CTablesHost host_;
    std::unique_ptr<CQuennixDlg> dialog_;
};

TEST_F(ContactPageUpdates, EachCodeChangesOnlyItsItem) {
    struct Case {
        const char* what;
        std::function<void(ContactPageUpdates&)> code;
        // What differs afterwards (the item's key, and what it shows; an
        // empty name: the item has gone).
        std::map<std::string, TShown> changed;
        // The number field afterwards (it follows the selected contact).
        std::string dial = {};
    };
    const std::vector<Case> cases = {
        {"bob comes online",
         [](ContactPageUpdates& t) { t.StatusChange("bob", kOffline, kOnline); },
         {{"bob", {"bob", kOnline, false}}}},
        {"the selected contact goes away",
         [](ContactPageUpdates& t) { t.StatusChange("user108", kOffline, 4); },
         {{"user108", {"user108", 4, true}}},
         "user108"},
        {"a contact without an item changes presence",
         [](ContactPageUpdates& t) {
             t.StoreContact("eve", kOffline);
             t.StatusChange("eve", kOffline, kOnline);
         },
         {}},
        {"carol is deleted", [](ContactPageUpdates& t) { t.Delete("carol"); }, {{"carol", {}}}},
        {"the selected contact is deleted", [](ContactPageUpdates& t) { t.Delete("user108"); }, {{"user108", {}}}},
        {"eve arrives", [](ContactPageUpdates& t) { t.Receive("eve", kOnline); }, {{"eve", {"eve", kOnline, false}}}},
        {"dave's profile changes",
         [](ContactPageUpdates& t) {
             t.StoreContact("dave", kOffline, "David");
             CKernelNotice notice;
             notice.profile = std::make_unique<CContactProfileRecord>();
             notice.profile->m_csUserName = "dave";
             notice.profile->m_Contact.m_UserName = "dave";
             notice.profile->m_Contact.m_ContactType = CVoipSignalingTypes::ctUser;
             t.Tell(msgCONTACT_PROFILE_CHANGE, std::move(notice));
         },
         {{"dave", {"David", kOffline, false}}}},
        {"a telephone contact is renamed",
         [](ContactPageUpdates& t) {
             auto pat = std::make_unique<CContact>();
             pat->m_UserName = "Pat Smith";
             pat->m_ContactType = CVoipSignalingTypes::ctPhoneNumber;
             pat->m_FirstName = "Pat";
             pat->m_LastName = "Smith";
             pat->m_Status = kOffline;
             CKernelNotice notice;
             notice.profile = std::make_unique<CContactProfileRecord>();
             notice.profile->m_csUserName = "Pat Smith";
             notice.profile->m_Contact = *pat;
             notice.profile->m_Contact.m_UserName = "Patricia Smith";
             notice.profile->m_Contact.m_FirstName = "Patricia";
             t.host_.contacts.ContactTable_StoreContact(std::move(pat));
             CKernelNotice key;
             key.contactKey =
                 std::make_unique<CKernelTextValue>(CKernelTextValue{"Pat Smith", CVoipSignalingTypes::ctPhoneNumber});
             t.Tell(msgCONTACT_RECEIVED, std::move(key));
             const TContactItem* item = t.Model().FindContact("Pat Smith", CVoipSignalingTypes::ctPhoneNumber);
             ASSERT_NE(item, nullptr);
             std::string old = "Pat Smith";
             int32_t type = CVoipSignalingTypes::ctPhoneNumber;
             t.host_.contacts.ContactTable_RenameContact(old, type, notice.profile->m_Contact);
             t.Tell(msgCONTACT_PROFILE_CHANGE, std::move(notice));
             // The item takes the new name: no second item.
             EXPECT_EQ(t.Model().FindContact("Patricia Smith", CVoipSignalingTypes::ctPhoneNumber), item);
         },
         {{"Patricia Smith", {"Patricia Smith", kOffline, false}}}},
        {"a group arrives",
         [](ContactPageUpdates& t) {
             t.StoreGroup(2, "Work");
             t.Tell(msgCONTACTGROUP_RECEIVED, GroupNumber(2));
         },
         {{"#2", {"Work", 0, false}}}},
        {"an empty group is deleted",
         [](ContactPageUpdates& t) {
             t.StoreGroup(2, "Work");
             t.Tell(msgCONTACTGROUP_RECEIVED, GroupNumber(2));
             ASSERT_TRUE(t.host_.groups.ContactGroupTable_RemoveGroup(2));
             t.Tell(msgCONTACTGROUP_DELETED, Group(2));
         },
         {}},
        {"a status change without its record",
         [](ContactPageUpdates& t) {
             int32_t type = kUser;
             ASSERT_TRUE(t.host_.contacts.ContactTable_SetContactStatus("bob", type, kOnline));
             t.Tell(msgCONTACT_STATUS_CHANGE, CKernelNotice{});
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        // The user selected a contact far down the list.
        std::map<std::string, const TContactItem*> items;
        Shown(&items);
        auto* last = const_cast<TContactItem*>(items.at("user108"));
        Page().List().SelectItem(last, true);
        Page().List().EnsureVisible(last);
        Pump();
        const int scroll = Page().List().GetScrollPos();
        ASSERT_GT(scroll, 0);
        // Carol's record changes in the table without a word from the kernel.
        StoreContact("carol", kOnline, "Caroline");
        std::map<std::string, TShown> expected = Shown();

        c.code(*this);

        for (const auto& [key, shown] : c.changed) {
            if (shown.name.empty())
                expected.erase(key);
            else
                expected[key] = shown;
        }
        std::map<std::string, const TContactItem*> after;
        EXPECT_EQ(Shown(&after), expected);
        // The items that stayed are the same items.
        for (const auto& [key, item] : after)
            if (items.count(key) != 0) {
                EXPECT_EQ(item, items.at(key)) << key;
            }
        EXPECT_EQ(Page().List().GetScrollPos(), scroll);
        EXPECT_EQ(dialog_->GetDialText(), c.dial);
    }
}

// A contact listed, his presence changed and his picture announced anew:
// each asks for his newer display picture; someone offline is never fetched.
TEST_F(ContactPageUpdates, ListedPresenceAndPictureCodesAskForANewerPicture) {
    host_.pictures.on = true;
    StoreContact("bob", kOnline);
    CContact bob;
    ASSERT_TRUE(host_.contacts.ContactTable_FindContact("bob", kUser, bob));
    bob.m_HasPictureChecksum = true;
    bob.m_PictureChecksum = 0x102;
    host_.contacts.ContactTable_StoreContact(std::make_unique<CContact>(bob));
    Tell(msgCONTACT_RECEIVED, Key("bob"));
    StatusChange("bob", kOnline, CVoipSignalingTypes::usAway);
    CKernelNotice changed;
    changed.text = std::make_unique<std::string>("bob");
    Tell(msgCONTACT_DISPLAYPICTURE_CHANGE, std::move(changed));
    StatusChange("bob", CVoipSignalingTypes::usAway, kOffline);
    EXPECT_EQ(host_.pictures.fetched, (std::vector<std::string>{"bob", "bob", "bob"}));
}

}  // namespace

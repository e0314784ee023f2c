// The contact list on the X11 back end under the tests' own Xvfb, hosted in
// a small window and driven with xdotool: a selection across groups
// refused, a contact dragged onto a group, a group renamed in place (and an
// edit dropped with Escape), a contact's names edited field by field, and
// type-ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/X11BackEnd.h"
#include "platform/win/dialogs/Dialog.h"
#include "tests/platform/win/ControlTestSupport.h"
#include "tests/platform/win/X11TestSupport.h"
#include "ui/contacts/ContactListCtrl.h"

namespace contact_list_x11_test {

using namespace platform::win;
using ui::contacts::CContactListCtrl;
using ui::contacts::TContactItem;
using ui::contacts::TContactRef;
using xtest::At;
using xtest::PumpUntil;

constexpr UINT kRenameContact = 0x8004;
constexpr UINT kDropContact = 0x8005;
constexpr UINT kRenameGroup = 0x8007;
constexpr UINT kDropGroup = 0x8008;

// The page's side: what the list told it.
class CPageHost : public controltest::CHost {
public:
    struct TDrop {
        TContactRef contact;
        int32_t group = -1;
        uint64_t bit = 0;
    };
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        if (message == kDropContact) {
            TDrop drop{*reinterpret_cast<TContactRef*>(wParam), *reinterpret_cast<int32_t*>(lParam), 0};
            ui::contacts::GroupBitOf(drop.group, drop.bit);
            drops.push_back(drop);
            return 0;
        }
        if (message == kRenameContact) {
            contactRenames.push_back(*reinterpret_cast<std::string*>(lParam));
            return 0;
        }
        if (message == kDropGroup) {
            ++groupDrops;
            return 0;
        }
        if (message == kRenameGroup) {
            renames.emplace_back(*reinterpret_cast<int32_t*>(wParam), *reinterpret_cast<std::string*>(lParam));
            return 0;
        }
        return CHost::WindowProc(message, wParam, lParam);
    }
    int paints = 0;
    int groupDrops = 0;
    std::vector<TDrop> drops;
    std::vector<std::pair<int32_t, std::string>> renames;
    std::vector<std::string> contactRenames;
};

// The host lies at (100, 100) on the screen, 340 x 320; the list fills it.
class ContactListX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        ASSERT_TRUE(
            CreateWindowEx(&m_host, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 440, 420}, nullptr, "Talmo contacts"));
        ASSERT_TRUE(m_list.Create(RECT{0, 0, 340, 320}, m_host.m_hWnd, 1407));
        CContactListCtrl::TNotifyTarget target;
        target.window = m_host.m_hWnd;
        target.msgSmsIcon = 0x8000;
        target.msgChatIcon = 0x8001;
        target.msgNumber = 0x8002;
        target.msgNumberIcon = 0x8003;
        target.msgRenameContact = kRenameContact;
        target.msgDropContact = kDropContact;
        target.msgRenameGroup = kRenameGroup;
        target.msgDropGroup = kDropGroup;
        m_list.SetNotifyTarget(target);
        m_list.SetRefusal([this](HWND, const std::string& text) { m_refusals.push_back(text); });
        auto& model = m_list.Model();
        model.AddGroup(-1, 1, "Friends", true);
        model.AddGroup(-1, 2, "Work", true);
        model.AddGroup(-1, 3, "Family", true);
        for (const auto& [name, group] : std::vector<std::pair<std::string, int>>{
                 {"carol", 1}, {"dave", 1}, {"frank", 2}, {"Mark", 2}, {"Mike", 2}, {"Milo", 2}, {"Mona", 2}}) {
            TContactItem* item = model.AddContact(name, 1, name, "", "", "", "");
            model.SetItemGroup(item, group);
        }
        TContactItem* anna = model.AddContact("Anna Berg", 2, "Anna Berg", "Anna", "", "Berg", "");
        model.SetItemGroup(anna, 3);
        model.SortItems(0);
        ASSERT_TRUE(PumpUntil([&] { return m_host.paints > 0 && Viewable(m_host.m_hWnd); }));
        UpdateWindow(m_list.m_hWnd);
    }
    void TearDown() override {
        PumpUntil([] { return GetKeyState(VK_LBUTTON) >= 0; });
        SetFocus(nullptr);
        m_host.DestroyWindow();
    }
    // The screen point in the middle of an item's first line.
    POINT On(TContactItem* item) {
        UpdateWindow(m_list.m_hWnd);
        const RECT row = item->rowRect;
        POINT point{row.left + 60, (row.top + row.bottom) / 2};
        ClientToScreen(m_list.m_hWnd, &point);
        return point;
    }
    static void MoveTo(POINT point) {
        xtest::Command("xdotool mousemove " + At(point.x, point.y));
        ASSERT_TRUE(PumpUntil([&] {
            POINT at;
            GetCursorPos(&at);
            return at.x == point.x && at.y == point.y;
        }));
    }
    void Click(TContactItem* item, const std::string& modifier = {}) {
        MoveTo(On(item));
        if (modifier.empty())
            xtest::Command("xdotool click 1");
        else
            xtest::Command("xdotool keydown " + modifier + " click 1 keyup " + modifier);
        ASSERT_TRUE(PumpUntil([&] { return GetKeyState(VK_LBUTTON) >= 0 && m_clicks < Clicks(); }));
        m_clicks = Clicks();
    }
    // Button releases the host's list has handled (its selection changes
    // show them; a refused click changes nothing, so it counts refusals).
    int Clicks() const { return static_cast<int>(m_host.notes.size() + m_refusals.size()); }
    TContactItem* Contact(const std::string& name) { return m_list.Model().FindContact(name, 1); }
    std::vector<std::string> Selected() {
        std::vector<std::string> names;
        for (TContactItem* i = m_list.GetFirstSelected(); i; i = m_list.GetNextSelected(i))
            names.push_back(ui::contacts::CContactListModel::GetDisplayName(i));
        return names;
    }

    CPageHost m_host;
    CContactListCtrl m_list;
    std::vector<std::string> m_refusals;
    int m_clicks = 0;
};

TEST_F(ContactListX11, CtrlClickAcrossGroupsIsRefusedAndTheSelectionKept) {
    Click(Contact("carol"));
    EXPECT_EQ(Selected(), std::vector<std::string>{"carol"});
    Click(Contact("frank"), "ctrl");
    ASSERT_EQ(m_refusals.size(), 1u);
    EXPECT_EQ(m_refusals[0], "Sorry, you can only select multiple items in the same group");
    EXPECT_EQ(Selected(), std::vector<std::string>{"carol"});
    Click(Contact("dave"), "ctrl");
    EXPECT_EQ(Selected(), (std::vector<std::string>{"carol", "dave"}));
    EXPECT_EQ(m_refusals.size(), 1u);
}

TEST_F(ContactListX11, DraggingAContactOntoAGroupGivesThatGroupsBit) {
    TContactItem* carol = Contact("carol");
    TContactItem* family = m_list.Model().FindGroup(3);
    const POINT from = On(carol);
    const POINT to = On(family);
    MoveTo(from);
    xtest::Command("xdotool mousedown 1");
    ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_LBUTTON) < 0; }));
    MoveTo(POINT{from.x, from.y + 6});
    ASSERT_TRUE(PumpUntil([&] { return m_list.IsDragging(); }));
    // Over carol's own group nothing is marked.
    MoveTo(On(m_list.Model().FindGroup(1)));
    EXPECT_FALSE(family->dropTarget);
    MoveTo(to);
    ASSERT_TRUE(PumpUntil([&] { return family->dropTarget; }));
    xtest::Command("xdotool mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return !m_host.drops.empty(); }));
    ASSERT_EQ(m_host.drops.size(), 1u);
    EXPECT_EQ(m_host.drops[0].contact.name, "carol");
    EXPECT_EQ(m_host.drops[0].contact.contactType, 1);
    EXPECT_EQ(m_host.drops[0].group, 3);
    EXPECT_EQ(m_host.drops[0].bit, uint64_t{1} << 3);
    EXPECT_EQ(m_host.groupDrops, 0);
    // The list itself moved nothing.
    EXPECT_EQ(m_list.Model().GetParentItem(carol), m_list.Model().FindGroup(1));
}

TEST_F(ContactListX11, F2TextEnterRenamesAGroupAndEscapeSendsNothing) {
    TContactItem* family = m_list.Model().FindGroup(3);
    Click(family);
    ASSERT_TRUE(family->selected);
    xtest::Command("xdotool key F2");
    ASSERT_TRUE(
        PumpUntil([&] { return IsWindowVisible(m_list.GetGroupEditor()) && GetFocus() == m_list.GetGroupEditor(); }));
    // The editor starts with the name, all of it selected.
    EXPECT_EQ(GetDlgItemText(m_list.m_hWnd, CContactListCtrl::kGroupEditorId), "Family");
    xtest::Command("xdotool type Relatives");
    ASSERT_TRUE(
        PumpUntil([&] { return GetDlgItemText(m_list.m_hWnd, CContactListCtrl::kGroupEditorId) == "Relatives"; }));
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(PumpUntil([&] { return !m_host.renames.empty(); }));
    EXPECT_EQ(m_host.renames[0], (std::pair<int32_t, std::string>{3, "Relatives"}));
    EXPECT_FALSE(IsWindowVisible(m_list.GetGroupEditor()));

    xtest::Command("xdotool key F2");
    ASSERT_TRUE(
        PumpUntil([&] { return IsWindowVisible(m_list.GetGroupEditor()) && GetFocus() == m_list.GetGroupEditor(); }));
    xtest::Command("xdotool type Nobody");
    ASSERT_TRUE(PumpUntil([&] { return GetDlgItemText(m_list.m_hWnd, CContactListCtrl::kGroupEditorId) == "Nobody"; }));
    xtest::Command("xdotool key Escape");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(m_list.GetGroupEditor()); }));
    EXPECT_EQ(m_host.renames.size(), 1u);
    EXPECT_FALSE(family->editing);
}

TEST_F(ContactListX11, TheNameEditorWalksItsFieldsAndAnEmptyFieldKeepsItsLine) {
    TContactItem* anna = m_list.Model().FindContact("Anna Berg", 2);
    Click(anna);
    ASSERT_TRUE(anna->selected);
    xtest::Command("xdotool key F2");
    const auto text = [&] { return GetDlgItemText(m_list.m_hWnd, CContactListCtrl::kValuesEditorId); };
    const HWND editor = GetDlgItem(m_list.m_hWnd, CContactListCtrl::kValuesEditorId);
    ASSERT_TRUE(PumpUntil([&] { return editor != nullptr && IsWindowVisible(editor) && GetFocus() == editor; }));
    EXPECT_EQ(text(), "Anna\r\n\r\nBerg\r\n");  // first, middle, last name and company
    // Tab to the empty middle name: Backspace and Delete keep the lines
    // apart, so the letter typed then lands on the middle line.
    xtest::Command("xdotool key Tab BackSpace Delete");
    xtest::Command("xdotool type Q");
    ASSERT_TRUE(PumpUntil([&] { return text().find('Q') != std::string::npos; }));
    EXPECT_EQ(text(), "Anna\r\nQ\r\nBerg\r\n");
    // Tab takes the whole last name, which the typing replaces; Enter in
    // the company, the last field, commits.
    xtest::Command("xdotool key Tab");
    xtest::Command("xdotool type Zee");
    ASSERT_TRUE(PumpUntil([&] { return text().find("Zee") != std::string::npos; }));
    xtest::Command("xdotool key Tab Return");
    ASSERT_TRUE(PumpUntil([&] { return !m_host.contactRenames.empty(); }));
    EXPECT_EQ(m_host.contactRenames[0], "Anna\r\nQ\r\nZee\r\n");
    EXPECT_FALSE(IsWindowVisible(editor));
}

TEST_F(ContactListX11, TypingMaSelectsByTypeAhead) {
    Click(Contact("Mike"));
    xtest::Command("xdotool type ma");
    // "m" steps on to Milo after Mike; "ma" finds nothing after Milo and
    // starts again from the top.
    ASSERT_TRUE(PumpUntil([&] { return m_list.GetTypeAhead() == "ma" && Contact("Mark")->selected; }));
    EXPECT_EQ(Selected(), std::vector<std::string>{"Mark"});
    ASSERT_TRUE(PumpUntil([&] { return m_list.GetTypeAhead().empty(); }));
}

}  // namespace contact_list_x11_test

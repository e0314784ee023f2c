#include "ui/contacts/ChildDlgContacts.h"

#include <set>
#include <utility>
#include <vector>

#include "contacts/Contact.h"
#include "contacts/ContactTable.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "settings/SettingsStore.h"
#include "ui/skin/SkinXml.h"

namespace ui::contacts {

namespace win = platform::win;

namespace {

// The icon of a phone number slot by the number's type.
int32_t NumberIcon(CVoipSignalingTypes::EPhoneNrType type) {
    switch (type) {
        case CVoipSignalingTypes::pntHome:
            return 2;
        case CVoipSignalingTypes::pntOffice:
            return 5;
        case CVoipSignalingTypes::pntMobile:
            return 3;
        case CVoipSignalingTypes::pntVoip:
            return 4;
        case CVoipSignalingTypes::pntFax:
            return 1;
        default:
            return -1;
    }
}

bool HasNoNameParts(const CContact& c) {
    return c.m_FirstName.empty() && c.m_MiddleName.empty() && c.m_LastName.empty() && c.m_Company.empty();
}

// The lowest set bit of a group mask, -1 without one.
int32_t LowestGroup(uint64_t mask) {
    for (int32_t n = 0; n <= kMaxGroupNumber; ++n)
        if ((mask >> n) & 1U) return n;
    return -1;
}

std::string ShownName(const CContact& c) {
    std::string shown = c.m_UserName;
    if (c.m_ContactType == CVoipSignalingTypes::ctUser && !c.m_DisplayName.empty()) shown = c.m_DisplayName;
    const std::string formatted = FormatContactName(c, "FMLC");
    if (!formatted.empty()) shown = formatted;
    return shown;
}

}  // namespace

CChildDlgContacts::CChildDlgContacts(IContactGroupReport& groups, ICallRateFacts& rates, IContactsWindow& window)
    : CSkinDialog(false), m_groups(groups), m_rates(rates), m_window(window) {
    SetViewId("contacts");
}

CChildDlgContacts::~CChildDlgContacts() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CChildDlgContacts::CreateList() {
    if (m_hWnd == nullptr || m_list.m_hWnd != nullptr) return false;
    if (!m_list.Create(platform::gdi::RECT{0, 0, 100, 100}, m_hWnd, kContactListId)) return false;
    CContactListCtrl::TNotifyTarget target;
    target.window = m_hWnd;
    target.msgSmsIcon = kMsgListFirst + 0;
    target.msgChatIcon = kMsgListFirst + 1;
    target.msgNumber = kMsgListFirst + 2;
    target.msgNumberIcon = kMsgListFirst + 3;
    target.msgRenameContact = kMsgListFirst + 4;
    target.msgDropContact = kMsgListFirst + 5;
    target.msgRenameGroup = kMsgListFirst + 7;
    target.msgDropGroup = kMsgListFirst + 8;
    m_list.SetNotifyTarget(target);
    if (AddSkinElement(ui::skin::kSkinContactList, "contactlist", &m_list) == nullptr) return false;
    // One tool, the whole list, its text asked for when it shows.
    m_toolTip = win::CreateControl("tooltips_class32", win::TTS_ALWAYSTIP | win::TTS_NOPREFIX, 0, platform::gdi::RECT{},
                                   m_hWnd, 0);
    if (m_toolTip != nullptr) {
        win::TOOLINFO tool;
        tool.uFlags = win::TTF_IDISHWND;
        tool.hwnd = m_hWnd;
        tool.uId = reinterpret_cast<win::UINT_PTR>(m_list.m_hWnd);
        tool.lpszText = win::LPSTR_TEXTCALLBACK;
        win::SendMessage(m_toolTip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
        win::SendMessage(m_toolTip, win::TTM_SETMAXTIPWIDTH, 0, 10000);
        win::SendMessage(m_toolTip, win::TTM_ACTIVATE, 1, 0);
    }
    return true;
}

bool CChildDlgContacts::PreTranslateMessage(const win::MSG& msg) {
    if (OnPageKey(msg)) return true;
    if (msg.message != win::WM_MOUSEMOVE || m_list.m_hWnd == nullptr || msg.hwnd != m_list.m_hWnd) return false;
    const platform::gdi::POINT point{static_cast<int>(static_cast<int16_t>(msg.lParam & 0xFFFF)),
                                     static_cast<int>(static_cast<int16_t>((msg.lParam >> 16) & 0xFFFF))};
    const std::string before = TipText(point);
    OnListMouseMove(point);
    if (m_toolTip != nullptr) {
        // Another item or part: the tip asks for its text again.
        if (before != m_tipText) {
            win::SendMessage(m_toolTip, win::TTM_ACTIVATE, 0, 0);
            win::SendMessage(m_toolTip, win::TTM_ACTIVATE, 1, 0);
        }
        win::MSG relayed;
        relayed.hwnd = msg.hwnd;
        relayed.message = msg.message;
        relayed.wParam = msg.wParam;
        relayed.lParam = msg.lParam;
        win::SendMessage(m_toolTip, win::TTM_RELAYEVENT, 0, reinterpret_cast<win::LPARAM>(&relayed));
    }
    return false;  // the list follows the mouse too
}

void CChildDlgContacts::LoadListSkin() {
    if (m_list.m_hWnd != nullptr) m_list.LoadSkin(ui::skin::CSkinXml::GetInstance());
}

bool CChildDlgContacts::UpdateContactItem(CContactTable& contacts, const std::string& oldName, const std::string& name,
                                          int32_t type, bool& added) {
    added = false;
    CContact c;
    if (!contacts.ContactTable_FindContact(name, type, c)) return false;
    // A lookup without a type finds the user's (or the telephone contact's)
    // own record: its item is that one, never a second item of the name.
    type = c.m_ContactType;
    CContactListModel& model = m_list.Model();
    TContactItem* item = nullptr;
    if (!oldName.empty() && oldName != name) {
        item = model.FindContact(oldName, type);
        if (item != nullptr) model.SetContactName(item, name);
    }
    if (item == nullptr) item = model.FindContact(name, type);
    if (item == nullptr) {
        item = HasNoNameParts(c)
                   ? model.AddContact(name, type, name, c.m_DisplayName, "", "", "")
                   : model.AddContact(name, type, name, c.m_FirstName, c.m_MiddleName, c.m_LastName, c.m_Company);
        if (item == nullptr) return false;
        added = true;
    }
    if (const int32_t group = LowestGroup(c.m_GroupNumber); group >= 0) model.SetItemGroup(item, group);
    const bool test = name == kTestContactName;
    if (!test) {
        model.SetContactType(item, type);
        model.SetFirstName(item, HasNoNameParts(c) ? c.m_DisplayName : c.m_FirstName);
        model.SetMiddleName(item, c.m_MiddleName);
        model.SetLastName(item, c.m_LastName);
        if (type == CVoipSignalingTypes::ctPhoneNumber) model.SetCompany(item, c.m_Company);
        ShowSpeedDialKey(item, name, type);
        model.SetHasSmsNumber(item, c.GetFirstMobileNumber(nullptr, nullptr));
        model.SetHasCallableNumber(item, c.GetFirstDialableNumber(nullptr, nullptr));
        for (int i = 0; i < 5; ++i) {
            const auto slot = static_cast<size_t>(i);
            model.SetNumber(item, i, c.m_Numbers[slot], NumberIcon(c.m_NumberTypes[slot]));
            model.SetNumber(item, i + 5, c.m_ExtraNumbers[slot], NumberIcon(c.m_ExtraNumberTypes[slot]));
        }
    }
    const std::string shown = test ? name : ShownName(c);
    if (shown != CContactListModel::GetDisplayName(item)) model.SetDisplayName(item, shown);
    model.SetStatus(item, c.m_Status);
    model.SetCapabilities(item, c.m_CapabilityThird, c.m_CapabilityPeerCall, c.m_CapabilitySecond);
    model.SetShowOverlay(item, c.IsForwardingActive());
    model.SetShowChatIcon(item, c.m_CapabilityThird);
    FollowSelection(item, c);
    return true;
}

bool CChildDlgContacts::UpdateGroupItem(CContactGroupTable& groups, int32_t groupNumber, bool& added) {
    added = false;
    CContactGroup g;
    if (!groups.ContactGroupTable_FindGroup(groupNumber, g)) return false;
    CContactListModel& model = m_list.Model();
    const auto parent = static_cast<int32_t>(g.GetParentNumber());
    TContactItem* header = model.FindGroup(groupNumber);
    if (header == nullptr) {
        const std::string open = settings::CSettingsQuennix::GetInstance().GetExpandedGroups();
        const bool expanded = open.find(";" + std::to_string(groupNumber) + ";") != std::string::npos;
        header = model.AddGroup(parent, groupNumber, g.m_Name, expanded);
        if (header == nullptr) return false;
        added = true;
    }
    model.SetItemGroup(header, parent);
    model.SetContactName(header, g.m_Name);
    model.SetDisplayName(header, g.m_Name);
    return true;
}

std::vector<std::string> CChildDlgContacts::SyncWithTables(CContactTable& contacts, CContactGroupTable& groups,
                                                           int32_t sortMethod) {
    bool added = false;
    for (int32_t n = 0; n <= kMaxGroupNumber; ++n) UpdateGroupItem(groups, n, added);
    std::vector<std::string> newItems;
    CContact c;
    for (bool more = contacts.ContactTable_GetFirstContact(c); more; more = contacts.ContactTable_GetNextContact(c)) {
        UpdateContactItem(contacts, {}, c.m_UserName, c.m_ContactType, added);
        if (added) newItems.push_back(c.m_UserName);
    }
    RemoveVanished(contacts, groups);
    m_list.Model().SortItems(sortMethod == 1 ? 1 : 0);
    return newItems;
}

void CChildDlgContacts::RemoveVanished(CContactTable& contacts, CContactGroupTable& groups) {
    std::vector<std::pair<std::string, int32_t>> goneContacts;
    std::vector<int32_t> goneGroups;
    CContactListModel& model = m_list.Model();
    model.WalkItems(
        [&](CContactListModel::TWalkState& state) {
            const TContactItem* item = state.item;
            CContact c;
            CContactGroup g;
            const int32_t type = CContactListModel::GetContactType(item);
            const std::string name = CContactListModel::GetContactName(item);
            if (item->kind == kindContact && !contacts.ContactTable_FindContact(name, type, c))
                goneContacts.emplace_back(name, type);
            const int32_t group = CContactListModel::GetGroupNumber(item);
            if (item->kind == kindGroup && !groups.ContactGroupTable_FindGroup(group, g)) goneGroups.push_back(group);
            return false;  // on to the next item
        },
        platform::gdi::RECT{0, 0, 0, 0}, 0, true, true);
    for (const auto& [name, type] : goneContacts) model.RemoveContact(name, type);
    for (const int32_t group : goneGroups) model.RemoveGroup(group);
}

void CChildDlgContacts::Clear() { m_list.DeleteAllItems(); }

void CChildDlgContacts::OnItemState(const CContactListCtrl::NMITEMSTATE& note) {
    if (note.isGroup && (note.collapsed || note.expanded))
        settings::CSettingsQuennix::GetInstance().SetExpandedGroups(m_list.Model().GetExpandedGroups());
    if (note.isGroup && note.item != nullptr && !note.deselected) ReportGroup(note.item);
    // An opened tile shows the user's picture: a newer one is fetched.
    if (!note.isGroup && note.expanded && note.item != nullptr &&
        CContactListModel::GetContactType(note.item) == CVoipSignalingTypes::ctUser) {
        const std::string name = CContactListModel::GetContactName(note.item);
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Contacts - the tile of %s is open", name.c_str());
        m_window.ExchangePicture(name);
    }
    if (!(note.selected || note.deselected) || note.item == nullptr) return;
    if (note.isGroup) {
        if (note.selected) m_window.SetDialText({});
        return;
    }
    if (note.selected)
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
            "Contacts - %s is selected", CContactListModel::GetContactName(note.item).c_str());
    // The number field follows the selected contact: Call calls it.
    CContact c;
    CContactTable* contacts = m_window.Contacts();
    if (!note.selected || contacts == nullptr ||
        !contacts->ContactTable_FindContact(CContactListModel::GetContactName(note.item),
                                            CContactListModel::GetContactType(note.item), c))
        return;
    if (m_dialogs != nullptr) m_dialogs->ContactSelected(c);
    bool peer = false;
    m_window.SetDialText(c.m_UserName == kTestContactName ? std::string("ECHO123") : c.GetCallTarget(peer));
}

// A group header selected, or opened or closed with a click: whether it is open now.
void CChildDlgContacts::ReportGroup(const TContactItem* item) {
    const int32_t group = CContactListModel::GetGroupNumber(item);
    if (group < 0) return;
    const std::string expanded = m_list.Model().GetExpandedGroups();
    const bool open = expanded.find(";" + std::to_string(group) + ";") != std::string::npos;
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Contacts - group %d is %s", group,
                                                                open ? "open" : "closed");
    m_groups.GroupShown(group, open);
}

win::LRESULT CChildDlgContacts::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_CLOSE:
            return 0;  // a page never ends itself
        case win::WM_NOTIFY: {
            const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
            if (header != nullptr && header->hwndFrom == m_toolTip && header->code == win::TTN_GETDISPINFO) {
                auto* info = reinterpret_cast<win::NMTTDISPINFO*>(lParam);
                win::POINT cursor{};
                win::GetCursorPos(&cursor);
                win::ScreenToClient(m_list.m_hWnd, &cursor);
                m_tipText = TipText(platform::gdi::POINT{cursor.x, cursor.y});
                info->lpszText = m_tipText.empty() ? nullptr : m_tipText.data();
                return 0;
            }
            if (header != nullptr && header->hwndFrom == m_list.m_hWnd && header->code == win::NM_DBLCLK) {
                OnDoubleClick();
                return 0;
            }
            if (header != nullptr && header->hwndFrom == m_list.m_hWnd && header->code == 0) {
                OnItemState(*reinterpret_cast<const CContactListCtrl::NMITEMSTATE*>(lParam));
                return 0;
            }
            break;
        }
        case win::WM_DESTROY:
            Clear();
            break;
        case kMsgAddGroupReply:
            OnAddGroupReply(wParam, lParam);
            return 0;
        case kMsgCallRateReply:
            OnCallRateReply(wParam, lParam);
            return 0;
        case win::WM_CONTEXTMENU:
            OnContextMenu(platform::gdi::POINT{static_cast<int>(static_cast<int16_t>(lParam & 0xFFFF)),
                                               static_cast<int>(static_cast<int16_t>((lParam >> 16) & 0xFFFF))});
            return 0;
        case win::WM_COMMAND:
            if (win::CommandCode(wParam) == 0 && OnMenuCommand(static_cast<unsigned>(win::CommandId(wParam)))) return 0;
            break;
        default:
            if (OnListMessage(message, wParam, lParam)) return 0;
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

// ---- Single contacts and groups reported by the kernel ------------------------------------------
//
// A presence change refreshes the one listed item, a deletion takes out the
// one item, and the list is sorted again where its order may have changed.
// Every other item keeps its selection, its open state and its place.
bool CChildDlgContacts::UpdateContactStatus(CContactTable& contacts, const std::string& name, int32_t type,
                                            int32_t sortMethod) {
    CContact c;
    // A type of 0 is the user's record, else the telephone contact's.
    if (!contacts.ContactTable_FindContact(name, type, c)) return false;
    if (m_list.Model().FindContact(name, c.m_ContactType) == nullptr) return false;
    bool added = false;
    if (!UpdateContactItem(contacts, {}, name, c.m_ContactType, added)) return false;
    RefreshContactList(sortMethod);
    return true;
}

void CChildDlgContacts::RemoveContactItem(const std::string& name, int32_t type) {
    CContactListModel& model = m_list.Model();
    TContactItem* item = model.FindContact(name, type);
    if (item == nullptr) return;
    EndEditOf(item);
    if (m_hoverItem == item) m_hoverItem = nullptr;
    model.RemoveContact(name, type);
}

void CChildDlgContacts::RemoveGroupItem(int32_t groupNumber) {
    CContactListModel& model = m_list.Model();
    TContactItem* header = model.FindGroup(groupNumber);
    if (header == nullptr) return;
    EndEditOf(header);
    model.RemoveGroup(groupNumber);
    // The hovered item may have been inside the group.
    m_hoverItem = nullptr;
}

void CChildDlgContacts::RefreshContactList(int32_t sortMethod) { m_list.Model().SortItems(sortMethod == 1 ? 1 : 0); }

// An editor open on the item, or on anything inside it, closes without a rename.
void CChildDlgContacts::EndEditOf(const TContactItem* item) {
    CContactListModel& model = m_list.Model();
    for (const TContactItem* edited = m_list.GetEditItem(); edited != nullptr; edited = model.GetParentItem(edited))
        if (edited == item) {
            m_list.EndEdit(false);
            return;
        }
}

void CChildDlgContacts::FollowSelection(const TContactItem* item, const CContact& contact) {
    if (m_list.GetSelectedCount() != 1 || m_list.GetFirstSelected() != item) return;
    bool peer = false;
    m_window.SetDialText(contact.m_UserName == kTestContactName ? std::string("ECHO123") : contact.GetCallTarget(peer));
}

}  // namespace ui::contacts

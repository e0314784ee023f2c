#include "ui/contacts/SendContactsDlg.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "contacts/ContactTable.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/P2PSession.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/ListBox.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/contacts/ContactDialogServices.h"
#include "ui/contacts/SkinForm.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::contacts {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr uint32_t kTextNotLoggedOn = 211;
constexpr uint32_t kTextOldVersion = 578;
constexpr uint32_t kTextNoSuchUser = 579;
constexpr uint32_t kTextNotOnline = 580;
constexpr auto kPauseBetweenContacts = std::chrono::milliseconds(100);

class CKernelContactSessions final : public IContactSessions {
public:
    bool Start(win::HWND window, win::UINT message, const std::string& user, int32_t& callId) override {
        auto session = std::make_unique<CP2PSession>(static_cast<uintptr_t>(win::HwndValue(window)), message);
        const Tav::Ng::Synchronization::CFrameworkLock lock;
        if (!session->StartOutbound(CSendContactsDlg::kSessionPurpose, user, std::string(), &callId, 0, -1))
            return false;
        static_cast<void>(session.release());  // a started session belongs to its call-id slot
        return true;
    }
    bool Send(int32_t callId, CVoipSignalingMessageV2& message) override {
        return CKernel::GetInstance().SendP2PSessionMessage(callId, message);
    }
    void End(int32_t callId) override { CKernel::GetInstance().PostP2PSessionEvent(callId, 1); }
    void Pause() override { std::this_thread::sleep_for(kPauseBetweenContacts); }
};

bool HasNoNames(const CContact& c) {
    return c.m_FirstName.empty() && c.m_MiddleName.empty() && c.m_LastName.empty() && c.m_Company.empty();
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

win::HWND List(win::HWND dialog, int id) { return win::GetDlgItem(dialog, id); }

int ListCount(win::HWND dialog, int id) {
    return static_cast<int>(win::SendMessage(List(dialog, id), win::LB_GETCOUNT, 0, 0));
}

// What a user sees of a sent contact: names and details, but no number and no presence.
CVoipSignalingTypes::IEUserInfoV2 CardWithoutNumbers(const CContact& contact, CVoipSignalingMessageV2& message) {
    CVoipSignalingTypes::IEUserInfoV2 info;
    ContactToUserInfo(contact, &message, &info);
    info.Status = CVoipSignalingTypes::usOffline;
    info.InNumber.clear();
    for (size_t i = 0; i < info.Numbers.size(); ++i) {
        info.NumberTypes[i] = static_cast<CVoipSignalingTypes::EPhoneNrType>(0);
        info.Numbers[i].clear();
    }
    return info;
}

}  // namespace

IContactSessions& ProgramContactSessions() {
    static CKernelContactSessions sessions;
    return sessions;
}

std::string SendContactsEntryText(const CContact& contact) {
    if (!contact.m_DisplayName.empty()) return contact.m_DisplayName + " (" + contact.m_UserName + ")";
    if (HasNoNames(contact)) return contact.m_UserName;
    const std::string name = FormatContactName(contact, "FMLC");
    return name != contact.m_UserName ? name + " (" + contact.m_UserName + ")" : name;
}

CSendContactsDlg::CSendContactsDlg(win::HWND owner, CContactTable* contacts, IContactSessions& sessions)
    : CSkinDialog(false), m_owner(owner), m_contacts(contacts), m_peerSessions(sessions) {}

CSendContactsDlg::~CSendContactsDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

std::span<const TFormControl> CSendContactsDlg::Controls() {
    const win::DWORD lists =
        win::WS_TABSTOP | win::WS_VSCROLL | win::WS_BORDER | win::LBS_SORT | win::LBS_NOTIFY | win::LBS_EXTENDEDSEL;
    static const TFormControl controls[] = {
        {"Static", win::IDC_STATIC, "sendcontacts.tolabel", "Send contacts to (use a ';' between multiple recipients)"},
        {"Edit", kRecipientsId, "sendcontacts.to", "", win::WS_TABSTOP | win::ES_AUTOHSCROLL},
        {"Static", win::IDC_STATIC, "sendcontacts.alllabel", "All contacts"},
        {"ListBox", kAllContactsId, "sendcontacts.all", "", lists},
        {"Button", kAddId, "sendcontacts.add", "Add >>", win::WS_TABSTOP},
        {"Button", kRemoveId, "sendcontacts.remove", "<< Remove", win::WS_TABSTOP},
        {"Static", win::IDC_STATIC, "sendcontacts.sendlabel", "Contacts to send"},
        {"ListBox", kToSendId, "sendcontacts.tosend", "", lists},
        {"Button", kSendId, "sendcontacts.send", "Send", win::WS_TABSTOP | win::BS_DEFPUSHBUTTON},
        {"Button", kCloseId, "sendcontacts.close", "Close", win::WS_TABSTOP},
    };
    return controls;
}

bool CSendContactsDlg::CreateWindowOnly() {
    if (m_hWnd != nullptr) return true;
    if (!CreateTopLevel(*this, m_owner, kCaption, "SendContacts")) return false;
    if (!BuildForm(*this, Controls()) || !LoadFormSkin(*this)) return false;
    // A double click on an entry moves it to the other list.
    for (const int id : {kAllContactsId, kToSendId}) {
        const win::HWND list = List(m_hWnd, id);
        win::SetClassLong(list, win::GCL_STYLE, win::GetClassLong(list, win::GCL_STYLE) | win::CS_DBLCLKS);
    }
    if (!ui::shell::RestoreWindowPosition(m_hWnd, "SendContacts", false, nullptr)) CentreWindow(m_hWnd);
    return true;
}

void CSendContactsDlg::ShowFor(const std::string& recipients) {
    if (!CreateWindowOnly()) return;
    SetControlText(m_hWnd, kRecipientsId, recipients);
    Fill();
    win::ShowWindow(m_hWnd, win::SW_SHOW);
}

void CSendContactsDlg::ClearLists() {
    if (m_hWnd == nullptr) return;
    win::SendMessage(List(m_hWnd, kAllContactsId), win::LB_RESETCONTENT, 0, 0);
    win::SendMessage(List(m_hWnd, kToSendId), win::LB_RESETCONTENT, 0, 0);
    m_entryNames.clear();
}

void CSendContactsDlg::AddEntry(int listId, const std::string& text, const std::string& userName) {
    const win::HWND list = List(m_hWnd, listId);
    const win::LRESULT index =
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    if (index < 0) return;
    m_entryNames.push_back(userName);
    win::SendMessage(list, win::LB_SETITEMDATA, static_cast<win::WPARAM>(index),
                     static_cast<win::LPARAM>(m_entryNames.size() - 1));
}

std::string CSendContactsDlg::EntryName(int listId, int index) const {
    const auto slot = static_cast<size_t>(
        win::SendMessage(List(m_hWnd, listId), win::LB_GETITEMDATA, static_cast<win::WPARAM>(index), 0));
    return slot < m_entryNames.size() ? m_entryNames[slot] : std::string();
}

void CSendContactsDlg::Fill() {
    ClearLists();
    win::SetFocus(win::GetDlgItem(m_hWnd, kRecipientsId));
    EnableControl(m_hWnd, kSendId, false);
    if (m_contacts != nullptr) {
        CContact c;
        for (bool more = m_contacts->ContactTable_GetFirstContact(c); more;
             more = m_contacts->ContactTable_GetNextContact(c))
            AddEntry(kAllContactsId, SendContactsEntryText(c), c.m_UserName);
    }
    if (!ControlText(m_hWnd, kRecipientsId).empty())
        win::SendMessage(win::GetDlgItem(m_hWnd, kRecipientsId), win::EM_SETSEL, 0, -1);
}

void CSendContactsDlg::MoveSelected(int fromId, int toId) {
    const win::HWND from = List(m_hWnd, fromId);
    for (int i = ListCount(m_hWnd, fromId) - 1; i >= 0; --i) {
        if (win::SendMessage(from, win::LB_GETSEL, static_cast<win::WPARAM>(i), 0) <= 0) continue;
        const win::LPARAM data = win::SendMessage(from, win::LB_GETITEMDATA, static_cast<win::WPARAM>(i), 0);
        const std::string text = win::GetListBoxText(from, i);
        const win::LRESULT at =
            win::SendMessage(List(m_hWnd, toId), win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
        if (at >= 0) win::SendMessage(List(m_hWnd, toId), win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), data);
        win::SendMessage(from, win::LB_DELETESTRING, static_cast<win::WPARAM>(i), 0);
        if (at >= 0 && toId == kToSendId)
            CLogTraceFacade::GetInstance().LogFormat("Contacts - %s is added to the contacts to send",
                                                     EntryName(toId, static_cast<int>(at)).c_str());
    }
    UpdateSendState();
}

void CSendContactsDlg::OnAdd() { MoveSelected(kAllContactsId, kToSendId); }

void CSendContactsDlg::OnRemove() { MoveSelected(kToSendId, kAllContactsId); }

void CSendContactsDlg::UpdateSendState() {
    EnableControl(m_hWnd, kSendId, ListCount(m_hWnd, kToSendId) > 0 && !ControlText(m_hWnd, kRecipientsId).empty());
}

std::vector<std::string> CSendContactsDlg::ParseRecipients() const {
    std::vector<std::string> names;
    const std::string text = m_hWnd != nullptr ? ControlText(m_hWnd, kRecipientsId) : std::string();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(';', start), text.size());
        std::string name = TrimBlanks(text.substr(start, end - start));
        if (!name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

void CSendContactsDlg::OnSend() {
    if (!ContactKernel().IsLoggedOn()) {
        ContactMessageBox(m_hWnd, ContactString(kTextNotLoggedOn), win::MB_OK);
        return;
    }
    for (const std::string& name : ParseRecipients()) {
        int32_t type = CVoipSignalingTypes::ctNone;
        if (m_contacts == nullptr || !m_contacts->ContactTable_ContactExists(name, type) ||
            type != CVoipSignalingTypes::ctUser)
            continue;  // not a user of the service in the list
        m_sessions.push_back({name, -1});
        int32_t callId = -1;
        if (!m_peerSessions.Start(m_hWnd, kMsgSessionNotify, name, callId)) callId = -1;
        m_sessions.back().callId = callId;
        CLogTraceFacade::GetInstance().LogFormat("Contacts - a session to %s for sending contacts %s", name.c_str(),
                                                 callId >= 0 ? "is asked for" : "could not start");
    }
}

void CSendContactsDlg::OnClose() {
    if (m_hWnd != nullptr) win::ShowWindow(m_hWnd, win::SW_HIDE);
}

bool CSendContactsDlg::HasSession(int32_t callId, std::string* recipient) const {
    for (const TSessionInfo& s : m_sessions)
        if (s.callId == callId) {
            if (recipient != nullptr) *recipient = s.recipient;
            return true;
        }
    return false;
}

void CSendContactsDlg::SendContactsOverSession(int32_t callId) {
    if (callId < 0 || !HasSession(callId, nullptr) || m_contacts == nullptr) return;
    std::vector<std::string> names;
    for (int i = 0; i < ListCount(m_hWnd, kToSendId); ++i)
        if (std::string name = EntryName(kToSendId, i); !name.empty()) names.push_back(std::move(name));
    CVoipSignalingMessageV2 message;
    bool first = true;
    for (const std::string& name : names) {
        CContact contact;
        if (!m_contacts->ContactTable_FindContact(name, CVoipSignalingTypes::ctNone, contact)) continue;
        if (!first) m_peerSessions.Pause();
        first = false;
        message.UserInfoV2 = CardWithoutNumbers(contact, message);
        message.UserInfoV2Present = true;
        const bool sent = m_peerSessions.Send(callId, message);
        size_t numbers = message.UserInfoV2.InNumber.empty() ? 0 : 1;
        for (const std::string& number : message.UserInfoV2.Numbers) numbers += number.empty() ? 0 : 1;
        CLogTraceFacade::GetInstance().LogFormat("Contacts - the card of %s %s with %u numbers", name.c_str(),
                                                 sent ? "went" : "could not go", static_cast<unsigned>(numbers));
    }
    CLogTraceFacade::GetInstance().LogFormat("Contacts - %u contacts sent over session %d",
                                             static_cast<unsigned>(names.size()), callId);
}

void CSendContactsDlg::OnSessionEnded(int32_t callId) {
    for (TSessionInfo& s : m_sessions)
        if (s.callId == callId) s.callId = -1;
}

void CSendContactsDlg::OnSessionFailed(int32_t callId, const CVoipSignalingMessageV2* message) {
    std::string recipient;
    if (message == nullptr || !message->ResultV1Present) return;
    switch (message->ResultV1.ResultCode) {
        case 3:
            if (HasSession(callId, &recipient))
                ContactMessageBox(m_hWnd, ContactStringWith(kTextNoSuchUser, recipient),
                                  win::MB_OK | win::MB_ICONERROR);
            return;
        case 7:
            if (HasSession(callId, &recipient))
                ContactMessageBox(m_hWnd, ContactStringWith(kTextNotOnline, recipient), win::MB_OK | win::MB_ICONERROR);
            return;
        case 13:
            ContactMessageBox(m_hWnd, ContactString(kTextOldVersion), win::MB_OK);
            return;
        default:
            return;
    }
}

void CSendContactsDlg::OnSessionNotify(win::WPARAM code, win::LPARAM lParam) {
    const auto record = win::TakeMessagePayload<CP2PSessionNotification>(lParam);
    if (!record) return;
    switch (static_cast<int32_t>(code)) {
        case CP2PSession::notifyEnded:
            OnSessionEnded(record->m_callId);
            return;
        case 3:
        case CP2PSession::stateDirect:
        case CP2PSession::notifyRelayed:
            SendContactsOverSession(record->m_callId);
            m_peerSessions.End(record->m_callId);
            OnClose();
            return;
        case CP2PSession::notifyFailed:
            OnSessionFailed(record->m_callId, record->m_message.get());
            return;
        default:
            return;
    }
}

win::LRESULT CSendContactsDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == kMsgSessionNotify) {
        OnSessionNotify(wParam, lParam);
        return 0;
    }
    if (message == win::WM_CLOSE) {
        OnClose();
        return 0;
    }
    if (message == win::WM_DESTROY) {
        ClearLists();
        ui::shell::SaveWindowPosition(m_hWnd, "SendContacts", false);
    }
    if (message != win::WM_COMMAND) return CSkinDialog::WindowProc(message, wParam, lParam);
    const int id = win::CommandId(wParam);
    const win::UINT code = win::CommandCode(wParam);
    if (code == win::BN_CLICKED && id == kAddId) OnAdd();
    if (code == win::BN_CLICKED && id == kRemoveId) OnRemove();
    if (code == win::BN_CLICKED && id == kSendId) OnSend();
    if ((code == win::BN_CLICKED && id == kCloseId) || id == win::IDCANCEL) OnClose();
    if (code == win::LBN_DBLCLK && id == kAllContactsId) OnAdd();
    if (code == win::LBN_DBLCLK && id == kToSendId) OnRemove();
    if (code == win::EN_CHANGE && id == kRecipientsId) UpdateSendState();
    return 0;
}

}  // namespace ui::contacts

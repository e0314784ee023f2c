#include "ui/mainwindow/pages/ChildDlgHistory.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"
#include "ui/contacts/ContactDialogs.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/skin/SkinImage.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using ui::chat::CHistoryListCtrl;

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int DayOfMonth(int64_t when) {
    const time_t t = static_cast<time_t>(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_mday;
}

bool IsPeerCallType(int32_t type) { return type == 3 || type == 4 || type == 7 || type == 12; }

const char* MenuText(int id) {
    switch (id) {
        case kCmdHistoryView:
            return "View...";
        case kCmdHistoryCall:
            return "Call...";
        case kCmdHistoryPlayback:
            return "Playback...";
        case kCmdHistoryDelete:
            return "Delete...";
        case kCmdHistoryClear:
            return "Clear History...";
        case kCmdHistoryAddToContacts:
            return "Add to Contacts...";
        default:
            return "";
    }
}

}  // namespace

TCallListMenu MakeCallListMenu(int selectedCount, int32_t kind, bool recording) {
    TCallListMenu menu;
    if (selectedCount <= 0 || (selectedCount == 1 && kind < 0)) return menu;
    std::vector<int> removed;
    menu.defaultItem = kCmdHistoryCall;
    if (selectedCount > 1) {
        removed = {kCmdHistoryCall, kCmdHistoryPlayback, kCmdHistoryAddToContacts};
        menu.defaultItem = 0;
    } else if (kind == hekCall) {
        removed = {kCmdHistoryView};
        if (!recording) removed.push_back(kCmdHistoryPlayback);
    } else if (kind == hekQueuedMessage) {
        menu.defaultItem = kCmdHistoryView;
        removed = {kCmdHistoryClear, kCmdHistoryAddToContacts, kCmdHistoryCall, kCmdHistoryPlayback};
    } else if (kind == hekSms) {
        menu.defaultItem = kCmdHistoryView;
        removed = {kCmdHistoryPlayback};
    } else {
        removed = {kCmdHistoryPlayback, kCmdHistoryView};
    }
    const int all[] = {
        kCmdHistoryView,         kCmdHistoryCall, kCmdHistoryPlayback, 0, kCmdHistoryDelete, kCmdHistoryClear, 0,
        kCmdHistoryAddToContacts};
    for (int id : all)
        if (id == 0 || std::find(removed.begin(), removed.end(), id) == removed.end()) menu.items.push_back(id);
    // No separator at either end or twice in a row.
    std::vector<int> tidy;
    for (int id : menu.items)
        if (id != 0 || (!tidy.empty() && tidy.back() != 0)) tidy.push_back(id);
    while (!tidy.empty() && tidy.back() == 0) tidy.pop_back();
    menu.items = tidy;
    return menu;
}

bool IsOwnRecording(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    std::error_code error;
    const auto file = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    const auto base = std::filesystem::weakly_canonical(folder, error);
    if (error) return false;
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".wav") return false;
    const auto relative = file.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// ---- The page ---------------------------------------------------------------------------

CChildDlgHistory::CChildDlgHistory(IMainPageWindow& main, CHistoryStore* store, IHistoryItemServices& texts,
                                   ui::controls::IMessageView& viewer, ICallListPageHost& host)
    : CMainPage(main, "CallList"), m_store(store), m_texts(texts), m_viewer(viewer), m_host(host) {}

CChildDlgHistory::~CChildDlgHistory() = default;

bool CChildDlgHistory::CreateList() {
    if (m_hWnd == nullptr || m_listMade) return false;
    if (!m_list.Create(win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, platform::gdi::RECT{0, 0, 100, 100}, m_hWnd,
                       kListId))
        return false;
    m_listMade = true;
    AddSkinElement(ui::skin::kSkinCallHistoryList, "calllist1", &m_list);
    m_lastDayCheck = m_texts.Now();
    SetTimer(kTimerDayCheck, kDayCheckMs);
    return true;
}

void CChildDlgHistory::LoadSkinImages() {
    if (GetImageList() != nullptr)
        GetImageList()->LoadFromSkin(ui::skin::CSkinXml::GetInstance(), m_hWnd, "skin/view/view", "CallList");
    if (m_listMade) m_list.LoadSkin(ui::skin::CSkinXml::GetInstance());
}

std::vector<int32_t> CChildDlgHistory::ListedEntries() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < m_list.GetItemCount(); ++i) ids.push_back(CHistoryListCtrl::GetItemData(m_list.GetItem(i)));
    return ids;
}

void CChildDlgHistory::FillItem(CHistoryListCtrl::TItem* item, bool initialLoad) {
    if (item == nullptr || m_store == nullptr) return;
    THistoryItemTexts texts;
    if (!HistoryItemTexts::Make(*m_store, item->data, initialLoad, m_texts, texts)) return;
    ui::chat::ApplyHistoryItemTexts(m_list, item, texts);
}

void CChildDlgHistory::AddItem(int32_t id) {
    if (!m_listMade) return;
    FillItem(m_list.AddItem(id), false);
    SortItems();
}

void CChildDlgHistory::SortItems() { m_list.SortItems(false, 2); }

void CChildDlgHistory::ReloadHistory() {
    if (m_store == nullptr || !m_listMade) return;
    m_store->Reload();
    int32_t id = 0;
    for (bool more = m_store->GetFirstEntryId(id); more; more = m_store->GetNextEntryId(id))
        FillItem(m_list.AddItem(id), true);
    m_host.ShowNextUnseenMessage();
    SortItems();
    m_lookupPosition = 0;
    SetTimer(kTimerNameLookup, kFirstLookupMs);
}

void CChildDlgHistory::ClearHistory(bool deleteFiles) {
    if (m_store != nullptr) {
        m_store->Clear(deleteFiles);
        if (deleteFiles) m_store->Save();
    }
    if (m_listMade) m_list.DeleteAllItems();
}

void CChildDlgHistory::SaveHistory() {
    if (m_store != nullptr) m_store->Save();
}

void CChildDlgHistory::AddCallEntry(std::unique_ptr<::calls::CCallHistoryRecord> call) {
    if (m_store != nullptr) AddItem(m_store->AddCallEntry(std::move(call)));
}

int32_t CChildDlgHistory::AddMessageEntry(std::unique_ptr<CMessageRecord> message) {
    if (m_store == nullptr) return -1;
    const int32_t id = m_store->AddMessageEntry(std::move(message));
    AddItem(id);
    return id;
}

int32_t CChildDlgHistory::AddSmsEntry(std::unique_ptr<CSmsRecord> sms) {
    if (m_store == nullptr) return -1;
    const int32_t id = m_store->AddSmsEntry(std::move(sms));
    AddItem(id);
    return id;
}

void CChildDlgHistory::AddClickToCallEntry(std::unique_ptr<CClick2Call> call) {
    if (m_store != nullptr) AddItem(m_store->AddClickToCallEntry(std::move(call)));
}

void CChildDlgHistory::RefreshEntry(int32_t id) { FillItem(m_list.FindItemByData(id), false); }

void CChildDlgHistory::RefreshSms(const std::string& guid) {
    if (m_store == nullptr) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        CHistoryListCtrl::TItem* item = m_list.GetItem(i);
        const CSmsRecord* sms = m_store->GetSmsEntry(item->data);
        if (sms != nullptr && SameNoCase(sms->GetGuid(), guid)) {
            FillItem(item, false);
            return;
        }
    }
}

void CChildDlgHistory::RestartNameLookup() {
    KillTimer(kTimerNameLookup);
    m_lookupPosition = 0;
    SetTimer(kTimerNameLookup, 1);
}

int32_t CChildDlgHistory::SelectedEntry() const {
    const CHistoryListCtrl::TItem* item = m_list.GetSelectedItem();
    return item != nullptr ? item->data : -1;
}

// ---- Commands ----------------------------------------------------------------------------------

TCallListMenu CChildDlgHistory::CurrentMenu() const {
    const int count = m_list.GetSelectedCount();
    int32_t kind = -1;
    bool recording = false;
    if (count == 1 && m_store != nullptr) {
        kind = m_store->GetEntryKind(SelectedEntry());
        const ::calls::CCallHistoryRecord* call = m_store->GetCallEntry(SelectedEntry());
        std::string path;
        recording = call != nullptr && call->GetRecordingFile(&path) && IsOwnRecording(path, RecordingsFolder());
    }
    return MakeCallListMenu(count, kind, recording);
}

void CChildDlgHistory::OnContextMenu(platform::gdi::POINT point) {
    const TCallListMenu items = CurrentMenu();
    if (items.items.empty()) return;
    win::HMENU menu = win::CreatePopupMenu();
    for (int id : items.items) {
        if (id == 0)
            win::AppendMenu(menu, win::MF_SEPARATOR, 0);
        else
            win::AppendMenu(menu, win::MF_STRING, static_cast<win::UINT_PTR>(id), MenuText(id));
    }
    if (items.defaultItem != 0) win::SetMenuDefaultItem(menu, static_cast<win::UINT>(items.defaultItem), 0);
    ui::controls::TranslateMenu(theTranslator(), menu, nullptr, false);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CallList - the entry's menu is shown (%zu items)",
                                                                items.items.size());
    win::TrackPopupMenu(menu, win::TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd);
    win::DestroyMenu(menu);
}

void CChildDlgHistory::OnDoubleClick() {
    if (m_store == nullptr) return;
    const int32_t kind = m_store->GetEntryKind(SelectedEntry());
    if (kind == hekCall || kind == hekClickToCall) Call();
    if (kind == hekSms || kind == hekQueuedMessage) View();
}

void CChildDlgHistory::OnCommand(int id) {
    switch (id) {
        case kCmdHistoryCall:
            Call();
            break;
        case kCmdHistoryView:
            View();
            break;
        case kCmdHistoryPlayback:
            Playback();
            break;
        case kCmdHistoryDelete:
            DeleteSelectedEntries();
            break;
        case kCmdHistoryClear:
            m_host.ClearHistoryCommand();
            break;
        case kCmdHistoryAddToContacts:
            AddToContacts();
            break;
        default:
            break;
    }
}

void CChildDlgHistory::Call() {
    const int32_t id = SelectedEntry();
    if (m_store == nullptr || id < 0) return;
    if (::calls::CCallHistoryRecord* call = m_store->GetCallEntry(id)) {
        if (call->m_csNumber.empty() || IsPeerCallType(call->m_eCallType)) {
            if (!m_host.CallContact(call->m_csName)) m_host.StartCall(1, call->m_csName, false, {});
            return;
        }
        m_host.StartCall(2, call->m_csNumber, false, {});
    } else if (CClick2Call* click = m_store->GetClickToCallEntry(id)) {
        std::string a, b;
        click->GetNumberAndName(a, b);
        if (!b.empty()) m_host.StartCall(2, b, true, a);
    } else if (const CSmsRecord* sms = m_store->GetSmsEntry(id)) {
        // The number, not the shown text with the name in front of it.
        if (!sms->GetNumber().empty()) m_host.StartCall(2, sms->GetNumber(), false, {});
    }
}

void CChildDlgHistory::View() {
    const int32_t id = SelectedEntry();
    if (m_store == nullptr || id < 0) return;
    if (const CMessageRecord* message = m_store->GetMessageEntry(id)) {
        m_viewer.SetBkColor(ui::controls::CMessageViewer::kMessageBackground);
        m_viewer.ShowMessage(message->m_sender, message->m_message);
        m_store->MarkEntrySeen(id);
        RefreshEntry(id);
        m_host.MessageViewed(id);
    } else if (const CSmsRecord* sms = m_store->GetSmsEntry(id)) {
        m_viewer.SetBkColor(ui::controls::CMessageViewer::kSmsBackground);
        const std::u16string wide = sms->GetMessageW(true);
        if (!wide.empty())
            m_viewer.ShowSmsW(sms->GetDisplayName(), wide);
        else
            m_viewer.ShowSms(sms->GetDisplayName(), sms->GetMessage(true));
    }
}

void CChildDlgHistory::Playback() {
    if (m_store == nullptr) return;
    const ::calls::CCallHistoryRecord* call = m_store->GetCallEntry(SelectedEntry());
    std::string path;
    // Only a recording of our own folder: the history file is outside input.
    if (call != nullptr && call->GetRecordingFile(&path) && IsOwnRecording(path, RecordingsFolder()))
        m_host.OpenRecording(path);
}

void CChildDlgHistory::DeleteSelectedEntries() {
    if (m_store == nullptr) return;
    const int count = m_list.GetSelectedCount();
    if (count > 0) {
        const std::string question = count > 1 ? CallUiText(189) : CallUiText(190);
        if (!m_host.Confirm(question)) return;
        while (CHistoryListCtrl::TItem* item = m_list.GetSelectedItem()) {
            m_store->DeleteEntry(item->data);
            m_list.DeleteItem(item);
        }
    }
    m_store->Save();
}

void CChildDlgHistory::AddToContacts() {
    const int32_t id = SelectedEntry();
    ui::contacts::CContactDialogs* dialogs = Main().GetContactDialogs();
    if (m_store == nullptr || id < 0 || dialogs == nullptr) return;
    // The main window's add-contact dialog, filled with the entry's number and name.
    if (const ::calls::CCallHistoryRecord* call = m_store->GetCallEntry(id)) {
        dialogs->ShowAddContactDialog(call->m_csNumber, call->m_csName, 1);
    } else if (CClick2Call* click = m_store->GetClickToCallEntry(id)) {
        std::string a, b;
        click->GetNumberAndName(a, b);
        dialogs->ShowAddContactDialog(b, {}, 1);
    } else if (const CSmsRecord* sms = m_store->GetSmsEntry(id)) {
        dialogs->ShowAddContactDialog(sms->GetNumber(), sms->GetName(), 1);
    }
}

std::string CChildDlgHistory::RecordingsFolder() const { return m_host.RecordingsFolder(); }

// ---- Timers ------------------------------------------------------------------------------------

void CChildDlgHistory::OnTimer(win::UINT_PTR id) {
    if (id == kTimerDayCheck) DayCheck();
    if (id == kTimerNameLookup) NameLookupStep();
}

void CChildDlgHistory::DayCheck() {
    const int64_t now = m_texts.Now();
    if (DayOfMonth(now) == DayOfMonth(m_lastDayCheck)) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) FillItem(m_list.GetItem(i), false);
    m_lastDayCheck = now;
}

void CChildDlgHistory::NameLookupStep() {
    KillTimer(kTimerNameLookup);
    if (m_store == nullptr || m_lookupPosition >= m_list.GetItemCount()) return;
    CHistoryListCtrl::TItem* item = m_list.GetItem(m_lookupPosition);
    std::string name;
    if (::calls::CCallHistoryRecord* call = m_store->GetCallEntry(item->data)) {
        if (call->m_csName.empty() && !call->m_csNumber.empty() && m_host.FindContactByNumber(call->m_csNumber, name)) {
            call->m_csName = name;
            FillItem(item, false);
            m_store->Save();
        }
    } else if (CSmsRecord* sms = m_store->GetSmsEntry(item->data)) {
        if (sms->GetName().empty() && !sms->GetNumber().empty() && m_host.FindContactByNumber(sms->GetNumber(), name)) {
            sms->SetName(name);
            FillItem(item, false);
            m_store->Save();
        }
    }
    ++m_lookupPosition;
    if (m_lookupPosition < m_list.GetItemCount()) SetTimer(kTimerNameLookup, kLookupStepMs);
}

win::LRESULT CChildDlgHistory::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_TIMER:
            OnTimer(wParam);
            break;
        case win::WM_CONTEXTMENU:
            OnContextMenu(platform::gdi::POINT{win::GetXLParam(lParam), win::GetYLParam(lParam)});
            return 0;
        case win::WM_COMMAND:
            if ((wParam >> 16) == 0) {
                OnCommand(static_cast<int>(wParam & 0xFFFF));
                return 0;
            }
            break;
        case win::WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const win::NMHDR*>(lParam);
            if (hdr != nullptr && hdr->idFrom == kListId && hdr->code == win::NM_DBLCLK) {
                OnDoubleClick();
                return 0;
            }
            break;
        }
        case win::WM_SHOWWINDOW:
            if (wParam != 0 && m_listMade && m_host.MayTakeFocus()) win::SetFocus(m_list.m_hWnd);
            break;
        case win::WM_DESTROY:
            ClearHistory(false);
            break;
        default:
            break;
    }
    return CMainPage::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow

#include "ui/contacts/SearchDlg.h"

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/signaling/names/LanguageNames.h"
#include "ui/contacts/AddContactDlg.h"
#include "ui/contacts/ContactDialogServices.h"
#include "ui/contacts/SkinForm.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::contacts {

namespace win = platform::win;

namespace {

constexpr const char* kAges[] = {"<All ages>", "20-23", "24-27", "28-32", "33-39", "40-49", "50+"};
constexpr int32_t kAgeRanges[7][2] = {{0, 0xFFFF}, {20, 23}, {24, 27}, {28, 32}, {33, 39}, {40, 49}, {50, 0xFFFF}};

void AddItem(win::HWND combo, const std::string& text, win::LPARAM data) {
    const auto index = win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    win::SendMessage(combo, win::CB_SETITEMDATA, static_cast<win::WPARAM>(index), data);
}

// The first item's text, keeping its data.
void ReplaceFirstItem(win::HWND combo, const std::string& text) {
    if (combo == nullptr || win::SendMessage(combo, win::CB_GETCOUNT, 0, 0) <= 0) return;
    const win::LRESULT data = win::SendMessage(combo, win::CB_GETITEMDATA, 0, 0);
    win::SendMessage(combo, win::CB_DELETESTRING, 0, 0);
    win::SendMessage(combo, win::CB_INSERTSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    win::SendMessage(combo, win::CB_SETITEMDATA, 0, data);
}

win::LPARAM SelectedData(win::HWND dialog, int id) {
    const win::HWND combo = win::GetDlgItem(dialog, id);
    const auto index = win::SendMessage(combo, win::CB_GETCURSEL, 0, 0);
    return index < 0 ? 0 : win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(index), 0);
}

}  // namespace

CSearchDlg::CSearchDlg(ISearchDlgHost& host, ISearchResultsHost& results, win::HWND owner, std::string productName)
    : CSkinDialog(false), m_host(host), m_productName(std::move(productName)), m_owner(owner), m_results(results) {}

CSearchDlg::~CSearchDlg() {
    m_busyBar.StopThread();
    if (m_requestId != 0) ContactKernel().RemoveRequest(m_requestId);
    if (m_hWnd != nullptr) DestroyWindow();
}

void CSearchDlg::AgeRange(int item, int32_t& from, int32_t& to) {
    from = 0;
    to = 0xFFFF;
    if (item < 0 || item > 6) return;
    from = kAgeRanges[item][0];
    to = kAgeRanges[item][1];
}

std::span<const TFormControl> CSearchDlg::Controls() {
    const win::DWORD edit = win::WS_TABSTOP | win::ES_AUTOHSCROLL;
    const win::DWORD list = win::WS_TABSTOP | win::CBS_DROPDOWNLIST | win::WS_VSCROLL;
    static const TFormControl controls[] = {
        {"Edit", kNameId, "search.name", "", edit},
        {"Button", kSearchId, "search.search", "Search", win::WS_TABSTOP | win::BS_DEFPUSHBUTTON},
        {"Button", kStopId, "search.stop", "Stop Search", win::WS_TABSTOP},
        {"Static", win::IDC_STATIC, "search.l_country", "Country:"},
        {"Static", win::IDC_STATIC, "search.l_state", "State/province:"},
        {"Edit", kStateId, "search.state", "", edit},
        {"Static", win::IDC_STATIC, "search.l_city", "City:"},
        {"Edit", kCityId, "search.city", "", edit},
        {"Static", win::IDC_STATIC, "search.l_language", "Language:"},
        {"ComboBox", kLanguageId, "search.language", "", list},
        {"Static", win::IDC_STATIC, "search.l_gender", "Gender:"},
        {"ComboBox", kGenderId, "search.gender", "", list},
        {"Static", win::IDC_STATIC, "search.l_age", "Age range:"},
        {"ComboBox", kAgeId, "search.age", "", list},
        {"Static", kSearchingId, "search.searching", "Searching..."},
    };
    return controls;
}

bool CSearchDlg::EnsureWindow() {
    if (m_hWnd != nullptr) return true;
    if (!CreateTopLevel(*this, m_owner, kCaption, "Search")) return false;
    const win::DWORD list = win::WS_TABSTOP | win::CBS_DROPDOWNLIST | win::WS_VSCROLL;
    if (!BuildForm(*this, Controls())) return false;
    if (!m_explanation.Create(win::RECT{0, 0, 10, 10}, m_hWnd, kExplanationId, "") ||
        !AddFormWindow(*this, "search.explanation", &m_explanation, kExplanationId))
        return false;
    const std::string allCountries = ContactString(452);
    if (!m_countryCombo.Create(win::WS_CHILD | list | win::CBS_OWNERDRAWFIXED | win::CBS_HASSTRINGS,
                               win::RECT{0, 0, 10, 24}, m_hWnd, kCountryId) ||
        !AddFormWindow(*this, "search.country", &m_countryCombo, kCountryId))
        return false;
    m_countryCombo.FillCountries(16, 11, false, false, &allCountries);
    const win::HWND language = win::GetDlgItem(m_hWnd, kLanguageId);
    AddItem(language, ContactString(453), 0);
    for (int32_t code = 0; code < 0xFFFF; ++code)
        if (IsValidLanguage(code)) AddItem(language, GetLanguageName(code, "Unknown"), code);
    const win::HWND age = win::GetDlgItem(m_hWnd, kAgeId);
    for (int i = 0; i < 7; ++i) AddItem(age, i == 0 ? ContactString(454) : kAges[i], i);
    SetLanguageTexts();
    for (const int id : {kNameId, kStateId, kCityId}) LimitText(m_hWnd, id, 1000);
    if (!m_busyBar.Create(win::WS_CHILD | win::WS_VISIBLE, win::RECT{0, 0, 10, 10}, m_hWnd, kBusyBarId) ||
        !AddFormWindow(*this, "search.busy", &m_busyBar, kBusyBarId))
        return false;
    if (!m_results.Create(*this, "SearchDlgResults")) return false;
    if (!LoadFormSkin(*this)) return false;
    // The skin has placed the bar now: its blocks take the whole of it.
    m_busyBar.LayoutToClient();
    RetranslateForm(*this);
    return true;
}

void CSearchDlg::SetLanguageTexts() {
    std::string explanation = ContactString(460);
    if (const size_t at = explanation.find("%s"); at != std::string::npos)
        explanation.replace(at, 2, PlainHtmlText(m_productName));
    m_explanation.SetHtml(explanation);
    ReplaceFirstItem(m_countryCombo.m_hWnd, ContactString(452));
    ReplaceFirstItem(win::GetDlgItem(m_hWnd, kLanguageId), ContactString(453));
    ReplaceFirstItem(win::GetDlgItem(m_hWnd, kAgeId), ContactString(454));
    const win::HWND gender = win::GetDlgItem(m_hWnd, kGenderId);
    win::SendMessage(gender, win::CB_RESETCONTENT, 0, 0);
    AddItem(gender, ContactString(455), 0);
    AddItem(gender, ContactString(201), 2);
    AddItem(gender, ContactString(200), 1);
    for (const int id : {kCountryId, kLanguageId, kGenderId, kAgeId}) SelectCombo(m_hWnd, id, 0);
}

void CSearchDlg::Retranslate() {
    if (m_hWnd == nullptr) return;
    SetLanguageTexts();
    RetranslateForm(*this);
    m_results.Retranslate();
    UpdateCriteriaEnable();
}

void CSearchDlg::Open(const std::string& text) {
    if (!EnsureWindow()) return;
    Reset();
    if (!text.empty()) {
        SetControlText(m_hWnd, kNameId, text);
        UpdateCriteriaEnable();
    }
    if (!ui::shell::RestoreWindowPosition(m_hWnd, "Search", false, nullptr)) CentreWindow(m_hWnd);
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    win::SetFocus(win::GetDlgItem(m_hWnd, kNameId));
}

void CSearchDlg::Reset() {
    for (const int id : {kNameId, kStateId, kCityId}) SetControlText(m_hWnd, id, {});
    for (const int id : {kCountryId, kLanguageId, kGenderId, kAgeId}) SelectCombo(m_hWnd, id, 0);
    m_results.Clear();
    win::ShowWindow(m_results.m_hWnd, win::SW_HIDE);
    SetInputEnabled(true);
    StopBusy();
    UpdateCriteriaEnable();
}

bool CSearchDlg::NothingSpecified() {
    for (const int id : {kNameId, kStateId, kCityId})
        if (!ControlText(m_hWnd, id).empty()) return false;
    return ComboSelection(m_hWnd, kCountryId) <= 0 && ComboSelection(m_hWnd, kLanguageId) <= 0;
}

// Gender and age narrow a search down, they never make one.
void CSearchDlg::UpdateCriteriaEnable() {
    const bool nothing = NothingSpecified();
    if (nothing) {
        SelectCombo(m_hWnd, kGenderId, 0);
        SelectCombo(m_hWnd, kAgeId, 0);
    }
    EnableControl(m_hWnd, kGenderId, !nothing && !m_searching);
    EnableControl(m_hWnd, kAgeId, !nothing && !m_searching);
}

void CSearchDlg::SetInputEnabled(bool enable) {
    ShowControl(m_hWnd, kSearchId, enable);
    EnableControl(m_hWnd, kSearchId, enable);
    ShowControl(m_hWnd, kStopId, !enable);
    EnableControl(m_hWnd, kStopId, !enable);
    for (const int id : {kNameId, kStateId, kCityId, kCountryId, kLanguageId}) EnableControl(m_hWnd, id, enable);
    if (enable)
        UpdateCriteriaEnable();
    else {
        EnableControl(m_hWnd, kGenderId, false);
        EnableControl(m_hWnd, kAgeId, false);
    }
}

void CSearchDlg::StopBusy() {
    m_busyBar.StopThread();
    ShowControl(m_hWnd, kBusyBarId, false);
    ShowControl(m_hWnd, kSearchingId, false);
}

void CSearchDlg::OnSearch() {
    if (!ContactKernel().IsLoggedOn()) {
        ContactMessageBox(m_hWnd, ContactString(211), win::MB_OK);
        return;
    }
    if (NothingSpecified() && ComboSelection(m_hWnd, kGenderId) <= 0 && ComboSelection(m_hWnd, kAgeId) <= 0) {
        m_results.ShowMessage(ContactString(458));
        return;
    }
    const std::string name = ControlText(m_hWnd, kNameId);
    if (name.size() > kMaxSearchTextLength || ControlText(m_hWnd, kStateId).size() > kMaxSearchTextLength ||
        ControlText(m_hWnd, kCityId).size() > kMaxSearchTextLength) {
        ContactMessageBox(m_hWnd, ContactString(9701), win::MB_OK);
        return;
    }
    CVoipSignalingTypes::IESearchInfoV2 c;
    c.SearchText = name;
    c.Country = static_cast<CVoipCommonTypes::ECountry>(m_countryCombo.GetSelectedCountry());
    c.Province = ControlText(m_hWnd, kStateId);
    c.City = ControlText(m_hWnd, kCityId);
    c.Language = static_cast<CVoipCommonTypes::ELanguage>(SelectedData(m_hWnd, kLanguageId));
    c.Sex = static_cast<CVoipSignalingTypes::EGender>(SelectedData(m_hWnd, kGenderId));
    AgeRange(static_cast<int>(SelectedData(m_hWnd, kAgeId)), c.MinimumAge, c.MaximumAge);
    m_criteria = c;
    m_searching = true;
    SetInputEnabled(false);
    ShowControl(m_hWnd, kBusyBarId, true);
    ShowControl(m_hWnd, kSearchingId, true);
    if (!m_busyBar.IsRunning()) {
        m_busyBar.Reset();
        m_busyBar.StartThread();
    }
    m_results.ShowList(false);
    m_results.Clear();
    if (ContactKernel().SearchUsers(m_hWnd, kMsgSearchReply, m_requestId, m_criteria))
        SetTimer(kSearchTimer, kSearchTimeoutMs);
    else
        ContactMessageBox(m_hWnd, ContactString(kTextSearchNotStarted), win::MB_OK);
}

void CSearchDlg::OnStop() {
    KillTimer(kSearchTimer);
    if (m_requestId != 0 && ContactKernel().IsRequestPending(m_requestId)) ContactKernel().RemoveRequest(m_requestId);
    m_searching = false;
    SetInputEnabled(true);
    StopBusy();
}

void CSearchDlg::OnSearchReply(win::WPARAM wParam, std::unique_ptr<CVoipSignalingMessageV2> reply) {
    if (ReplyId(wParam) != m_requestId || !m_searching) {
        StopBusy();
        return;
    }
    const bool timedOut = ReplyStatus(wParam) == 1;
    if (timedOut || !reply || !reply->ResultV1Present || reply->ResultV1.ResultCode != 1) {
        EndSearchFailed(timedOut);
        return;
    }
    if (reply->UserInfoV2ListPresent || reply->UserInfoV2Present) SetTimer(kSearchTimer, kSearchTimeoutMs);
    if (reply->UserInfoV2ListPresent && !reply->UserInfoV2List.empty()) {
        for (const auto& info : reply->UserInfoV2List) {
            auto contact = std::make_unique<CContact>();
            ContactFromSignalingMessage(*reply, *contact, &info);
            AddFound(std::move(contact));
        }
    } else if (reply->UserInfoV2Present) {
        auto contact = std::make_unique<CContact>();
        ContactFromSignalingMessage(*reply, *contact, nullptr);
        AddFound(std::move(contact));
    } else {
        OnLastReply(*reply);
    }
}

void CSearchDlg::EndSearchFailed(bool timedOut) {
    KillTimer(kSearchTimer);
    StopBusy();
    m_searching = false;
    win::ShowWindow(m_results.m_hWnd, win::SW_HIDE);
    ContactKernel().RemoveRequest(m_requestId);
    ContactMessageBox(m_hWnd, ContactString(timedOut ? 657 : 450), win::MB_OK);
    SetInputEnabled(true);
}

void CSearchDlg::AddFound(std::unique_ptr<CContact> contact) {
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Contacts - the search found %s",
                                                                contact->m_UserName.c_str());
    m_results.ShowList(true);
    m_results.AddContact(std::move(contact));
}

void CSearchDlg::OnLastReply(const CVoipSignalingMessageV2& reply) {
    KillTimer(kSearchTimer);
    StopBusy();
    m_searching = false;
    ContactKernel().RemoveRequest(m_requestId);
    const std::string name = ControlText(m_hWnd, kNameId);
    if (reply.ResultV1.ReasonCode == 1) {
        ContactMessageBox(m_hWnd, ContactString(290), win::MB_ICONEXCLAMATION);
    } else if (m_results.GetCount() == 0 && ui::shell::IsValidEmailAddress(name)) {
        win::ShowWindow(m_results.m_hWnd, win::SW_HIDE);
        m_host.TellAFriend(name);
    } else if (m_results.GetCount() == 0) {
        m_results.ShowMessage(name.empty() ? ContactString(464) : ContactStringWith(448, PlainHtmlText(name)));
    } else {
        m_results.ShowList(true);
    }
    SetInputEnabled(true);
}

bool CSearchDlg::CloseIfVisible() {
    if (m_hWnd == nullptr) return false;
    const bool visible = win::IsWindowVisible(m_hWnd) != 0;
    m_results.Clear();
    if (m_requestId != 0 && ContactKernel().IsRequestPending(m_requestId)) ContactKernel().RemoveRequest(m_requestId);
    KillTimer(kSearchTimer);
    m_searching = false;
    StopBusy();
    if (visible) ui::shell::SaveWindowPosition(m_hWnd, "Search", false);
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    m_host.CloseProfile();
    return visible;
}

win::LRESULT CSearchDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kMsgSearchReply:
            OnSearchReply(wParam, TakeReply(lParam));
            return 0;
        case win::WM_CLOSE:
            CloseIfVisible();
            return 0;
        case win::WM_TIMER:
            if (wParam == kSearchTimer) {
                KillTimer(kSearchTimer);
                if (m_searching) EndSearchFailed(true);
                return 0;
            }
            break;
        case win::WM_COMMAND: {
            const int id = win::CommandId(wParam);
            const win::UINT code = win::CommandCode(wParam);
            if (code == win::BN_CLICKED && id == kSearchId) OnSearch();
            if (code == win::BN_CLICKED && id == kStopId) OnStop();
            if ((code == win::EN_CHANGE && (id == kNameId || id == kStateId || id == kCityId)) ||
                (code == win::CBN_SELCHANGE && (id == kCountryId || id == kLanguageId)))
                UpdateCriteriaEnable();
            if (id == win::IDCANCEL) CloseIfVisible();
            if (id == win::IDOK || id == win::IDCANCEL) return 0;
            break;
        }
        default:
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::contacts

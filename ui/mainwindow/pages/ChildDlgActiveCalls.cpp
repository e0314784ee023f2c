#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"

#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/MiniHtml.h"
#include "platform/text/Url.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"
#include "ui/controls/SkinProgressCtrl.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/mainwindow/frame/MainMenus.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::calls::CActiveCallListCtrl;
using TCall = CActiveCallListCtrl::TCall;

namespace {

constexpr size_t kWrapColumn = 50;
constexpr int32_t kAccountLinkCause = 5;
constexpr int32_t kInbound = 1;
constexpr int32_t kOutbound = 2;
constexpr const char* kEndReason = "Call ended through popup in activecalls window";

// Characters from `from` to `to` (exclusive); empty for a negative count.
std::string Part(const std::string& text, long from, long to) {
    if (from < 0) from = 0;
    if (to > static_cast<long>(text.size())) to = static_cast<long>(text.size());
    if (to <= from) return {};
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

long Find(const std::string& text, const char* what, size_t from = 0) {
    const size_t at = text.find(what, from);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void RegisterPageTexts() {
    const struct {
        uint32_t id;
        const char* text;
    } texts[] = {{424, "Sorry, you cannot resume a call while another call is being set-up."},
                 {617, "Phone-to-phone (%s to %s)"}};
    for (const auto& t : texts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

}  // namespace

TCallStatusSplit SplitCallStatus(const std::string& s, const int32_t* endCause) {
    TCallStatusSplit out;
    const long length = static_cast<long>(s.size());
    const long p = Find(s, "<a href=");
    long e = -1;
    if (p > 0) {
        out.linkMarker = endCause != nullptr && *endCause == kAccountLinkCause;
        e = Find(s, "</a>", static_cast<size_t>(p));
    }
    // An anchor never closed is no link: the whole text stays plain.
    const bool link = p > 0 && e > p;
    const auto space = [&s] { return Find(s, " ", kWrapColumn); };
    if (length > static_cast<long>(kWrapColumn)) {
        if (link && p > static_cast<long>(kWrapColumn)) {
            const long at = space();
            out.line1 = at < 0 ? std::string() : Part(s, 0, at);
            out.line2 = (at < 0 ? Part(s, 0, p - 1) : Part(s, at + 1, p - 1)) + Part(s, e + 4, length);
        } else if (link) {
            out.line1 = Part(s, 0, p - 1);
        } else {
            const long at = space();
            out.line1 = at < 0 ? std::string() : Part(s, 0, at);
            out.line2 = at < 0 ? s : Part(s, at + 1, length);
        }
    } else if (link) {
        out.line1 = Part(s, 0, p - 1);
    } else {
        out.line1 = s;
    }
    if (link) out.link = Part(s, p, e + 4);
    return out;
}

std::string SafeStatusLink(const std::string& anchor) {
    const long close = Find(anchor, ">");
    const long end = Find(anchor, "</a>");
    if (!StartsWith(anchor, "<a href=") || close < 0 || end < close) return platform::text::EscapeMiniHtml(anchor);
    std::string href = Part(anchor, 8, close);
    if (href.size() >= 2 && (href.front() == '"' || href.front() == '\'') && href.back() == href.front())
        href = href.substr(1, href.size() - 2);
    const std::string text = platform::text::EscapeMiniHtml(Part(anchor, close + 1, end));
    const bool scheme = StartsWith(href, "http://") || StartsWith(href, "https://") || StartsWith(href, "mailto:");
    if (!scheme || href.find_first_of("\"'<> \t\r\n") != std::string::npos) return text;
    return "<a href=\"" + href + "\">" + text + "</a>";
}

std::string ComposeCallTitle(const std::string& name, const std::string& number, const std::string& callName) {
    if (!number.empty() && !name.empty()) return name + " (" + number + ")";
    if (!number.empty() && !callName.empty()) return callName + " (" + number + ")";
    if (!number.empty()) return number;
    if (!name.empty()) return name;
    return callName;
}

CChildDlgActiveCalls::CChildDlgActiveCalls(IMainPageWindow& main, IActiveCallSource& calls,
                                           IActiveCallsPageOwner& owner)
    : CMainPage(main, "ActiveCalls"), m_calls(calls), m_owner(owner) {
    RegisterPageTexts();
}

CChildDlgActiveCalls::~CChildDlgActiveCalls() = default;

bool CChildDlgActiveCalls::OnInitDialog() {
    if (m_hWnd == nullptr || m_listPointer != nullptr) return false;
    if (!m_list.Create(win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, platform::gdi::RECT{0, 0, 100, 100}, m_hWnd,
                       kListId))
        return false;
    m_listPointer = &m_list;
    AddSkinElement(ui::skin::kSkinActiveCallList, "ActiveCallList", &m_list);
    for (int id : {kSpeakerLevelId, kMicLevelId})
        win::CreateControl("Static", win::WS_CHILD | win::WS_VISIBLE, 0, win::RECT{0, 0, 10, 10}, m_hWnd, id, {});
    win::CreateControl("Static", win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP, 0, win::RECT{0, 0, 10, 10}, m_hWnd,
                       kVolumeId, {});
    AttachSkinControl(ui::skin::kSkinProgress, "SpeakerLevel", kSpeakerLevelId);
    AttachSkinControl(ui::skin::kSkinProgress, "MicLevel", kMicLevelId);
    AttachSkinControl(ui::skin::kSkinSlider, "ActiveCalls.Volume", kVolumeId);
    m_speakerLevel = dynamic_cast<ui::controls::CSkinProgressCtrl*>(GetSkinControl("SpeakerLevel"));
    m_micLevel = dynamic_cast<ui::controls::CSkinProgressCtrl*>(GetSkinControl("MicLevel"));
    for (ui::controls::CSkinProgressCtrl* meter : {m_speakerLevel, m_micLevel}) {
        if (meter == nullptr) continue;
        meter->SetRange(kLevelFloor, 0.0, -20.0);
        meter->SetPos(kLevelFloor);
    }
    SetTimer(kLevelTimer, 100);
    return true;
}

void CChildDlgActiveCalls::LoadSkinImages() {
    if (GetImageList() != nullptr)
        GetImageList()->LoadFromSkin(ui::skin::CSkinXml::GetInstance(), m_hWnd, "skin/view/view", GetPageViewId());
    if (m_list.m_hWnd != nullptr) m_list.LoadSkin(ui::skin::CSkinXml::GetInstance());
}

// ---- Entries ------------------------------------------------------------------------

void CChildDlgActiveCalls::AddCall(int32_t callId) {
    if (m_listPointer == nullptr || m_list.FindRow(callId) != nullptr) return;
    m_list.AddRow(callId);
    UpdateCall(callId);
}

void CChildDlgActiveCalls::RemoveCall(int32_t callId) {
    if (m_listPointer != nullptr) m_list.RemoveRow(callId);
}

void CChildDlgActiveCalls::UpdateCall(int32_t callId) {
    if (m_listPointer == nullptr || m_list.m_hWnd == nullptr) return;
    int32_t group = -1;
    if (m_calls.GetCallGroupId(callId, group)) callId = group;
    TCall* row = m_list.FindRow(callId);
    if (row == nullptr) return;
    if (m_calls.GetSlotKind(callId) == 3)
        UpdateClick2Call(row, callId);
    else
        UpdatePartyCall(row, callId);
}

void CChildDlgActiveCalls::UpdateCallsWith(const std::string& userName) {
    for (int i = 0; i < GetCallCount(); ++i) {
        const int32_t callId = GetCallId(i);
        std::string user;
        if (m_calls.GetRemoteUserName(callId, user) && platform::text::EqualsNoCase(user, userName)) UpdateCall(callId);
    }
}

void CChildDlgActiveCalls::ApplyStatus(TCall* row, const std::string& status, const int32_t* cause) {
    const TCallStatusSplit split = SplitCallStatus(status, cause);
    m_list.SetRowLine2(row, split.line1);
    m_list.SetRowLine3(row, split.line2);
    if (split.linkMarker) m_list.SetRowLoginLink(row, true);
    m_list.SetRowHtml(row, split.link.empty() ? std::string() : SafeStatusLink(split.link));
}

void CChildDlgActiveCalls::UpdateClick2Call(TCall* row, int32_t id) {
    std::string from, to;
    m_calls.GetClick2CallNumberAndName(id, from, to);
    m_list.SetRowTitle(row, ui::shell::FormatTranslatedString(617, from.c_str(), to.c_str()));
    int32_t cause = 0;
    const bool known = m_calls.GetClick2CallEndCause(id, cause);
    ApplyStatus(row, m_calls.GetCallStateText(id), known ? &cause : nullptr);
    std::string text;
    m_calls.GetCallDurationText(id, text);
    m_list.SetRowRightUpper(row, text);
    std::string price;
    m_calls.GetCallPriceText(id, price);
    const long bSide = Find(price, "B-side");
    m_list.SetRowRightLower(row, bSide > 0 ? Part(price, 0, bSide) : price);
    m_list.SetRowLine5(row, bSide > 0 ? price.substr(static_cast<size_t>(bSide)) : std::string());
    text.clear();
    m_calls.GetCallInfoText(id, text);
    m_list.SetRowLine4(row, text);
}

void CChildDlgActiveCalls::UpdatePartyCall(TCall* row, int32_t id) {
    std::string user, name;
    if (m_calls.GetRemoteUserName(id, user) && !user.empty()) {
        if (user == "echo123")
            name = user;
        else if (!m_calls.FindContactName(user, name))
            name.clear();
        // His display picture once one is kept; until then the row keeps its own.
        ui::controls::CGdiImage picture;
        if (m_calls.LoadContactPicture(user, picture)) m_list.SetRowPicture(row, picture);
    }
    std::string number, callName;
    m_calls.GetCallNumberAndName(id, number, callName);
    m_list.SetRowTitle(row, ComposeCallTitle(name, number, callName));
    int32_t cause = 0;
    const bool known = m_calls.GetCallEndCause(id, cause);
    ApplyStatus(row, m_calls.GetCallStateText(id), known ? &cause : nullptr);
    std::string text;
    m_calls.GetCallDurationText(id, text);
    m_list.SetRowRightUpper(row, text);
    text.clear();
    m_calls.GetCallInfoText(id, text);
    m_list.SetRowLine4(row, text);
    text.clear();
    m_calls.GetCallPriceText(id, text);
    m_list.SetRowRightLower(row, text);
    m_list.SetRowHeld(row, m_calls.IsCallOnHold(id));
    std::string charge;
    if (m_calls.GetCallChargeText(id, charge) && !charge.empty()) {
        const std::string link = platform::text::Format(
            " (<a href=%s/disclaimer/?username=%s&language=%d>Disclaimer</a>)", m_calls.GetWebsiteUrl().c_str(),
            platform::text::PercentEncode(m_calls.GetAccountUserName()).c_str(), m_calls.GetLanguageCode());
        m_list.SetRowHtml(row, platform::text::EscapeMiniHtml(charge) + link);
    }
}

// ---- Queries ------------------------------------------------------------------------

int CChildDlgActiveCalls::GetCallCount() const { return m_listPointer == nullptr ? 0 : m_list.GetRowCount(); }

int32_t CChildDlgActiveCalls::GetCallId(int index) const {
    if (index < 0 || index >= GetCallCount()) return -1;
    return CActiveCallListCtrl::GetRowCallId(m_list.GetRowAt(index));
}

bool CChildDlgActiveCalls::ContainsCall(int32_t callId) const {
    return m_listPointer != nullptr && m_list.FindRow(callId) != nullptr;
}

int CChildDlgActiveCalls::GetSelectedCount() const { return m_listPointer == nullptr ? 0 : m_list.GetSelectedCount(); }

int32_t CChildDlgActiveCalls::GetSelectedCallId() const {
    return m_listPointer == nullptr ? -1 : CActiveCallListCtrl::GetRowCallId(m_list.GetFirstSelected());
}

bool CChildDlgActiveCalls::IsSelectedAt(int index) const {
    return index >= 0 && index < GetCallCount() && CActiveCallListCtrl::IsRowSelected(m_list.GetRowAt(index));
}

int CChildDlgActiveCalls::GetActiveCallCount() const {
    int count = 0;
    for (int i = 0; i < GetCallCount(); ++i)
        if (m_calls.IsCallActive(GetCallId(i))) ++count;
    return count;
}

bool CChildDlgActiveCalls::HasActiveCall() const { return GetActiveCallCount() > 0; }

bool CChildDlgActiveCalls::IsSelectedCallActive() const {
    for (int i = 0; i < GetCallCount(); ++i)
        if (IsSelectedAt(i) && m_calls.IsCallActive(GetCallId(i))) return true;
    return false;
}

bool CChildDlgActiveCalls::IsCallActiveAt(int index) const {
    const int32_t id = GetCallId(index);
    return id != -1 && m_calls.IsCallActive(id);
}

std::string CChildDlgActiveCalls::GetCallDisplayName(int index) const {
    return m_calls.GetCallDisplayName(GetCallId(index));
}

bool CChildDlgActiveCalls::IsRingingInbound(int32_t callId) const {
    int32_t direction = 0;
    return callId != -1 && m_calls.IsCallRinging(callId, direction) && direction == kInbound;
}

int32_t CChildDlgActiveCalls::FindRingingInboundCall() const {
    if (GetSelectedCount() == 1 && IsRingingInbound(GetSelectedCallId())) return GetSelectedCallId();
    for (int i = 0; i < GetCallCount(); ++i)
        if (IsRingingInbound(GetCallId(i))) return GetCallId(i);
    return -1;
}

void CChildDlgActiveCalls::AnswerRingingCall() {
    for (int i = 0; i < GetCallCount(); ++i) {
        if (!IsRingingInbound(GetCallId(i))) continue;
        m_owner.AnswerCall(GetCallId(i));
        return;
    }
}

void CChildDlgActiveCalls::RefreshPhoneCallNames() {
    for (int i = 0; i < GetCallCount(); ++i) {
        const int32_t id = GetCallId(i);
        const int32_t type = m_calls.GetCallType(id);
        if (type != 1 && type != 2 && type != 31) continue;
        std::string number, name;
        m_calls.GetCallNumberAndName(id, number, name);
        if (!name.empty()) continue;
        std::string contact;
        if (m_calls.FindContactNameByNumber(number, contact)) m_calls.SetCallName(id, contact);
    }
}

// ---- Actions ------------------------------------------------------------------------

void CChildDlgActiveCalls::ToggleHold(int32_t callId) {
    if (callId == -1) return;
    if (!m_calls.IsCallOnHold(callId)) {
        if (!m_calls.IsCallBeingSetUp(callId)) m_calls.HoldCall(callId, true);
        return;
    }
    for (int i = 0; i < GetCallCount(); ++i) {
        if (!m_calls.IsCallBeingSetUp(GetCallId(i))) continue;
        m_owner.ShowMessage(ui::shell::LoadTranslatedString(424));
        return;
    }
    for (int i = 0; i < GetCallCount(); ++i)
        if (GetCallId(i) != callId) m_calls.HoldCall(GetCallId(i), true);
    m_calls.HoldCall(callId, false);
}

void CChildDlgActiveCalls::EndSelectedCalls() {
    std::vector<int32_t> selected;
    for (int i = 0; i < GetCallCount(); ++i)
        if (IsSelectedAt(i)) selected.push_back(GetCallId(i));
    for (int32_t id : selected) m_calls.EndCall(id, kEndReason, 1, 8000);
}

void CChildDlgActiveCalls::AddSelectedToConference() {
    const int32_t first = m_calls.GetFirstConnectedCallId();
    if (first == -1) return;
    m_calls.AddToConference(first);
    for (int i = 0; i < GetCallCount(); ++i)
        if (IsSelectedAt(i) && GetCallId(i) != first) m_calls.AddToConference(GetCallId(i));
}

void CChildDlgActiveCalls::OnContextMenu(platform::gdi::POINT point) {
    if (GetSelectedCount() != 1) {
        m_owner.MainContextMenu(point);
        return;
    }
    ShowCallMenu(GetSelectedCallId(), point);
}

void CChildDlgActiveCalls::ShowCallMenu(int32_t callId, platform::gdi::POINT point) {
    win::HMENU menu = LoadMainSubMenu(kSubMenuCall);
    if (menu == nullptr) return;
    int32_t direction = 0;
    if (!m_calls.IsCallRinging(callId, direction) || direction == kOutbound)
        win::DeleteMenu(menu, kCommandAnswer, win::MF_BYCOMMAND);
    if (m_calls.CanToggleHold(callId))
        win::CheckMenuItem(menu, kCommandHold,
                           win::MF_BYCOMMAND | (m_calls.IsCallOnHold(callId) ? win::MF_CHECKED : win::MF_UNCHECKED));
    else
        win::DeleteMenu(menu, kCommandHold, win::MF_BYCOMMAND);
    win::DeleteMenu(menu, m_calls.IsInConference(callId) ? kCommandAddToConference : kCommandRemoveFromConference,
                    win::MF_BYCOMMAND);
    ui::controls::TranslateMenu(theTranslator(), menu, nullptr, false);
    if (m_owner.MenuShown(menu)) win::TrackPopupMenu(menu, win::TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd);
    win::DestroyMenu(menu);
}

void CChildDlgActiveCalls::OnCommand(int id) {
    switch (id) {
        case kCommandEndCall:
            EndSelectedCalls();
            break;
        case kCommandHold:
            ToggleHold(GetSelectedCallId());
            break;
        case kCommandAnswer:
            if (GetSelectedCallId() != -1) m_owner.AnswerCall(GetSelectedCallId());
            break;
        case kCommandAddToConference:
            AddSelectedToConference();
            break;
        case kCommandRemoveFromConference:
            for (int i = 0; i < GetCallCount(); ++i)
                if (IsSelectedAt(i)) m_calls.RemoveFromConference(GetCallId(i));
            break;
        default:
            break;
    }
}

void CChildDlgActiveCalls::UpdateLevels() {
    if (m_speakerLevel == nullptr || m_micLevel == nullptr || !win::IsWindowVisible(m_speakerLevel->m_hWnd)) return;
    double speaker = kLevelFloor, microphone = kLevelFloor;
    const int32_t id = m_calls.GetFirstConnectedCallId();
    TCallAudioLevels levels;
    if (id != -1 && m_calls.IsCallActive(id) && m_calls.GetCallAudioLevels(id, levels)) {
        speaker = static_cast<int>(levels.speaker);
        microphone = static_cast<int>(levels.microphone);
    }
    m_speakerLevel->SetPos(speaker);
    m_micLevel->SetPos(microphone);
}

win::LRESULT CChildDlgActiveCalls::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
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
                ToggleHold(GetSelectedCallId());
                return 0;
            }
            break;
        }
        case win::WM_TIMER:
            if (wParam == kLevelTimer) UpdateLevels();
            break;
        case kMsgDisclaimer:
            m_owner.OpenUrl(platform::text::Format(
                "%s/disclaimer/?username=%s&language=%d", m_calls.GetWebsiteUrl().c_str(),
                platform::text::PercentEncode(m_calls.GetAccountUserName()).c_str(), m_calls.GetLanguageCode()));
            return 0;
        case win::WM_SHOWWINDOW: {
            const win::LRESULT result = CMainPage::WindowProc(message, wParam, lParam);
            if (wParam != 0 && m_listPointer != nullptr && m_owner.MayTakeFocus()) win::SetFocus(m_list.m_hWnd);
            return result;
        }
        case win::WM_HSCROLL:
        case win::WM_VSCROLL: {
            win::CWindow* volume = GetSkinControl("ActiveCalls.Volume");
            if (volume != nullptr && reinterpret_cast<win::HWND>(lParam) == volume->m_hWnd)
                m_owner.VolumeChanged(static_cast<int>(win::SendMessage(volume->m_hWnd, win::TBM_GETPOS, 0, 0)));
            break;
        }
        default:
            break;
    }
    return CMainPage::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow

#include "ui/mainwindow/pages/ChildDlgStart.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/text/Format.h"
#include "platform/text/MiniHtml.h"
#include "platform/text/Url.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/calls/AccountLink.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Tips.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinImage.h"
#include "ui/skin/SkinXml.h"

namespace ui::mainwindow {

namespace win = platform::win;
using platform::text::Format;

namespace {

constexpr const char* kImportTip =
    "There are several convenient ways to import contacts from other programs.<br>"
    "<a href=import outlook contacts>* Import contacts from outlook</a><br>"
    "<a href=import skype contacts>* Import your Skype contacts</a><br>"
    "<a href=import msn contacts>* Import contacts from Live Messenger</a><br>";

std::string Text(uint32_t id, const char* text) { return CallUiText(id, text); }

std::string WithNumber(uint32_t id, const char* text, int64_t n) {
    return Format(Text(id, text).c_str(), static_cast<int>(n));
}

bool SameNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

std::string ExpirationText(const TAccountRecord& m, bool bonus) {
    if (!m.freeDaysPresent) return {};
    if (m.freeDays <= 0)
        return bonus ? Text(316, "Your normal freedays have expired, bonus freeday(s) received.")
                     : Text(609, "Your freedays have expired; normal rates will be applied.");
    if (m.freeDays == 1)
        return bonus ? Text(318, "This is your last normal freeday, bonus freeday(s) received.")
                     : Text(608, "This is your last freeday. Tomorrow, normal rates will be applied.");
    return bonus ? WithNumber(319, "You have %d normal freedays left, bonus freeday(s) received.", m.freeDays)
                 : WithNumber(607, "You have %d freedays left. After this period, normal rates will be applied.",
                              m.freeDays);
}

std::string UnlimitedText(int64_t seconds) {
    const char* format = "You have %d %s left for UNLIMITED FREE calls";
    const auto line = [&](int64_t n, uint32_t unitId, const char* unit) {
        return Format(Text(535, format).c_str(), static_cast<int>(n), Text(unitId, unit).c_str());
    };
    if (seconds / 86400 >= 1) return line(seconds / 86400, 539, "days");
    if (seconds / 3600 >= 1) return line(seconds / 3600, 385, "hours");
    if (seconds / 60 >= 1) return line(seconds / 60, 387, "minutes");
    if (seconds >= 1) return Text(568, "You have less than one minute left for UNLIMITED FREE calls");
    return Text(497, "No credit information available");
}

std::string CreditText(const TAccountRecord& m, bool bonusEnabled) {
    const std::string amount = StartPageAmountText(m.balance, m.currency);
    const int64_t n = -m.balance;
    const bool trialBonus = bonusEnabled && m.bonus && (m.bonus2 || m.bonus3);
    const char* onlyTrial = "Your account credit is: %s (Only FREE/BONUS trial calls available)";
    std::string format;
    if (n != 0)
        format = Text(270, "Your account credit is: %s");
    else if (trialBonus)
        format = Text(178, onlyTrial);
    else if (m.freeDaysPresent)
        format = Text(301, "Your account credit is: %s (You cannot call non free destinations now)");
    else
        format = Text(995, "Your account credit is: %s (FREE trial calls available, check your registration email)");
    return Format(format.c_str(), amount.c_str());
}

}  // namespace

std::string StartPageAmountText(int64_t balance, const std::string& currency) {
    const int64_t n = -balance;
    const int64_t cents = n / 1000;  // toward zero, as the whole units and the cents are taken
    std::string text = ui::shell::FormatCurrencyAmount(cents * 10000, currency, ui::shell::GetDecimalSeparator());
    // A negative amount under one unit keeps its sign ("-0.50").
    if (n < 0 && cents == 0) text = "-" + text;
    return text;
}

TStartPageTexts MakeStartPageTexts(const TAccountRecord& m, bool bonusEnabled) {
    TStartPageTexts texts;
    const bool bonus = bonusEnabled && m.bonus && m.bonus1;
    texts.expiration = ExpirationText(m, bonus);
    texts.freeDays = WithNumber(816, "Freedays: %d", m.freeDaysPresent && m.freeDays > 0 ? m.freeDays : 0);
    if (m.balancePresent) {
        texts.credit = CreditText(m, bonusEnabled);
    } else if (m.unlimitedPresent) {
        texts.expiration.clear();
        texts.credit = UnlimitedText(m.unlimitedSeconds);
    } else {
        texts.credit = Text(497, "No credit information available");
    }
    return texts;
}

uint32_t FreeDayTimerMs(const TStartDate* date) {
    if (date == nullptr) return 86400000;
    const int now = date->hour * 3600 + date->minute * 60 + date->second;
    const int end = 23 * 3600 + 59 * 60 + 59;
    return static_cast<uint32_t>(end > now ? end - now : 0) * 1000;
}

const char* AccountActionValueName(int32_t action) {
    static const char* const kNames[] = {"LowBalance",
                                         "MaxFreeCalls",
                                         "DestinationNotFreeCall",
                                         "BalanceTooLowCall",
                                         "FreeTimeLimitReachedCall",
                                         "TestTimeLimitReachedCall",
                                         "MaxFreeTrialCallsReachedCall",
                                         "DestinationNotFreeClick2Call",
                                         "BalanceTooLowClick2Call",
                                         "FreeTimeLimitReachedClick2Call",
                                         "TestTimeLimitReachedClick2Call",
                                         "MaxFreeTrialCallsReachedClick2Call"};
    return action >= 1 && action <= 12 ? kNames[action - 1] : nullptr;
}

bool RecordAccountAction(const std::string& userName, int32_t action) {
    const char* name = AccountActionValueName(action);
    // The user name names a key: one that would reach another key is refused.
    if (name == nullptr || userName.empty() || userName.find_first_of("\\/") != std::string::npos) return false;
    ui::shell::CRegistryKey key;
    if (!key.OpenAppSubKey(userName + "\\AutoLogon", true)) return false;
    if (action <= 2 && key.GetDwordValue(name, 0) != 0) return false;
    return key.SetDwordValue(name, 1);
}

// ---- The page -----------------------------------------------------------------------------

CChildDlgStart::CChildDlgStart(IMainPageWindow& main, IStartPageHost& host) : CMainPage(main, "Start"), m_host(host) {}

void CChildDlgStart::CreateControls() {
    struct TLine {
        int id;
        const char* skinId;
        std::string text;
    };
    const TLine lines[] = {
        {kAccountHeading, "start.account", Text(1250, "Your Account")},
        {kContactsHeading, "start.contacts", Text(1251, "Contacts")},
        {kContactCount, "start.contactcount", ""},
        {kCredit, "start.credit", ""},
        {kExpiration, "start.expiration", ""},
        {kSubscriptions, "start.subscriptions", ""},
    };
    for (const TLine& line : lines) {
        win::CreateControl("Static", win::WS_CHILD | win::WS_VISIBLE, 0, win::RECT{0, 0, 40, 16}, m_hWnd, line.id,
                           line.text);
        AttachSkinControl(ui::skin::kSkinStatic, line.skinId, line.id);
    }
    m_accountLink.Create(win::WS_CHILD | win::WS_VISIBLE, platform::gdi::RECT{0, 0, 40, 16}, m_hWnd, kAccountLink,
                         Text(1252, "Click here to go to your account page"));
    m_editProfile.Create(win::WS_CHILD | win::WS_VISIBLE, platform::gdi::RECT{0, 0, 40, 16}, m_hWnd, kEditProfile,
                         Text(1762, "Click here to edit your profile"));
    for (ui::controls::CHyperlinkButton* link : {&m_accountLink, &m_editProfile}) {
        link->SetLinkColor(platform::gdi::RGB(0x23, 0x52, 0x7A));
        link->SetUnderlineOnHover(true);
    }
    AddSkinElement(ui::skin::kSkinText, "start.accountlink", &m_accountLink);
    AddSkinElement(ui::skin::kSkinText, "start.editprofile", &m_editProfile);
    // The tip and the notice show only while they have something to say:
    // the skin's online view and layout leave them as they are.
    m_tip.Create(win::WS_CHILD, platform::gdi::RECT{0, 0, 40, 40}, m_hWnd, "");
    win::SetDlgCtrlID(m_tip.m_hWnd, kTip);
    if (TSkinElement* e = AddSkinElement(ui::skin::kSkinHtml, "tip", &m_tip)) e->onlineOnly = e->keptHidden = true;
    m_tip.SetOwner(this);
    m_notice.Create(win::WS_CHILD, platform::gdi::RECT{0, 0, 40, 40}, m_hWnd, "");
    win::SetDlgCtrlID(m_notice.m_hWnd, kNotice);
    if (TSkinElement* e = AddSkinElement(ui::skin::kSkinHtml, "start.notice", &m_notice))
        e->onlineOnly = e->keptHidden = true;
    m_notice.SetOwner(this);
    SetAccountAction({}, 0);
}

void CChildDlgStart::LoadSkin(ui::skin::CSkinXml& skin) {
    if (GetImageList() != nullptr) GetImageList()->LoadFromSkin(skin, m_hWnd, "skin/view/view", "Start");
    if (m_tip.m_hWnd == nullptr) return;
    m_tip.LoadFromSkin("skin/view/view/html", "tip");
    ShowPanel(m_tip, "tip", false);
    m_tip.SetOwner(this);
    if (m_notice.m_hWnd == nullptr) return;
    m_notice.LoadFromSkin("skin/view/view/html", "start.notice");
    ShowPanel(m_notice, "start.notice", m_noticeShown);
    m_notice.SetOwner(this);
}

std::string CChildDlgStart::ItemText(int id) const {
    const win::HWND item = Item(id);
    return item == nullptr ? std::string() : ui::shell::GetControlText(item);
}

void CChildDlgStart::SetContactCount(int total, int online) {
    if (win::HWND line = Item(kContactCount))
        ui::shell::SetWindowTextIfChanged(
            line, Format(Text(619, "You have a total of %d contacts (%d online)").c_str(), total, online));
}

void CChildDlgStart::HideSubscriptions() {
    if (win::HWND line = Item(kSubscriptions)) win::ShowWindow(line, win::SW_HIDE);
}

void CChildDlgStart::UpdateAccountInfo(bool restart, const TStartDate* date) {
    if (restart) {
        KillTimer(kTimerFreeDays);
        KillTimer(kTimerUnlimited);
    }
    const bool bonusEnabled = m_host.BonusEnabled();
    const TStartPageTexts texts = MakeStartPageTexts(m_account, bonusEnabled);
    if (restart && m_account.freeDaysPresent && m_account.freeDays >= 1) SetTimer(kTimerFreeDays, FreeDayTimerMs(date));
    if (restart && !m_account.balancePresent && m_account.unlimitedPresent) SetTimer(kTimerUnlimited, 30000);
    if (win::HWND line = Item(kCredit)) ui::shell::SetWindowTextIfChanged(line, texts.credit);
    if (win::HWND line = Item(kExpiration)) ui::shell::SetWindowTextIfChanged(line, texts.expiration);
    m_host.SetFreeDaysText(texts.freeDays);
    if (!texts.expiration.empty()) m_expirationShown = true;
    if (!m_expirationShown && !m_movedUp) {
        m_movedUp = true;
        MoveLinks(-15);
    } else if (m_expirationShown && m_movedUp) {
        m_movedUp = false;
        MoveLinks(15);
    }
    win::InvalidateWindow(m_hWnd);
}

void CChildDlgStart::MoveLinks(int dy) {
    for (win::HWND link : {m_accountLink.m_hWnd, m_editProfile.m_hWnd}) {
        win::RECT r{};
        if (link == nullptr || !win::GetWindowRect(link, &r)) continue;
        win::POINT at{r.left, r.top};
        win::ScreenToClient(m_hWnd, &at);
        win::MoveWindow(link, at.x, at.y + dy, r.right - r.left, r.bottom - r.top, 0);
    }
}

void CChildDlgStart::OnTimer(win::UINT_PTR id) {
    switch (id) {
        case kTimerFreeDays:
            KillTimer(kTimerFreeDays);
            if (m_account.freeDaysPresent) {
                --m_account.freeDays;
                UpdateAccountInfo(false, nullptr);
            }
            SetTimer(kTimerFreeDays, 86400000);
            break;
        case kTimerUnlimited:
            if (!m_account.unlimitedPresent) break;
            m_account.unlimitedSeconds -= 30;
            if (m_account.unlimitedSeconds < 0) {
                m_account.unlimitedSeconds = 0;
                KillTimer(kTimerUnlimited);
            }
            UpdateAccountInfo(false, nullptr);
            break;
        case kTimerKey:
            // No answer in time: the plain page, and no page opens by itself.
            KillTimer(kTimerKey);
            if (m_pendingRequest != 0) ui::calls::GetAccountLinkServices().RemoveRequest(m_pendingRequest);
            m_pendingRequest = 0;
            m_key.clear();
            m_linkAddress = PlainAccountAddress();
            m_keyBusy = false;
            m_openWhenReady = false;
            break;
        case kTimerTips:
            KillTimer(kTimerTips);
            ShowNextTip();
            break;
        default:
            break;
    }
}

// ---- The account link ---------------------------------------------------------------------------

std::string CChildDlgStart::PlainAccountAddress() const {
    const std::string user = UserName();
    if (LoggedOn() && !user.empty())
        return GetWebsiteUrl() + "/myaccount/?username=" + platform::text::PercentEncode(user);
    return GetWebsiteUrl() + "/myaccount";
}

void CChildDlgStart::SetAccountAction(const std::string& /*text*/, int32_t action) {
    if (!LoggedOn()) {
        m_keyBusy = false;
        m_linkAddress = PlainAccountAddress();
        return;
    }
    m_linkAddress = PlainAccountAddress();
    if (m_keyBusy) return;
    m_action = action;
    if (!m_openWhenReady && action != 0) RecordAccountAction(UserName(), action);
}

void CChildDlgStart::ShowAccountNotice(const std::string& text, int32_t reason) {
    SetAccountAction(text, reason);
    if (text.empty()) {
        HideNotice();
        return;
    }
    if (m_notice.m_hWnd == nullptr) return;
    // The text's lines as the panel draws them, all of it the link.
    std::string html;
    size_t from = 0;
    for (size_t end = text.find('\n'); from <= text.size(); end = text.find('\n', from)) {
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        html += (html.empty() ? "" : "<br>") + platform::text::EscapeMiniHtml(line);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    ui::shell::SetWindowTextIfChanged(m_notice.m_hWnd, "<a href=account>" + html + "</a>");
    m_noticeShown = true;
    ShowPanel(m_tip, "tip", false);
    ShowPanel(m_notice, "start.notice", true);
    win::InvalidateWindow(m_notice.m_hWnd);
}

void CChildDlgStart::HideNotice() {
    m_noticeShown = false;
    ShowPanel(m_notice, "start.notice", false);
}

void CChildDlgStart::ShowPanel(ui::controls::CSkinHtml& panel, const char* skinId, bool shown) {
    TSkinElement* record = nullptr;
    if (FindSkinElement(skinId, &record) && record != nullptr) record->keptHidden = !shown;
    if (panel.m_hWnd != nullptr) win::ShowWindow(panel.m_hWnd, shown ? win::SW_SHOW : win::SW_HIDE);
}

bool CChildDlgStart::RequestKey() {
    if (!LoggedOn()) return false;
    ui::calls::IAccountLinkServices& services = ui::calls::GetAccountLinkServices();
    std::string key;
    if (m_keyBusy || !services.CreateUuidString(key)) return false;
    uint16_t id = 0;
    if (!services.SendGuidRequest(m_hWnd, kMsgKeyReply, key, id)) return false;
    m_key = key;
    m_keyBusy = true;
    m_pendingRequest = id;
    SetTimer(kTimerKey, 7000);
    return true;
}

int CChildDlgStart::OnAccountLinkClicked() {
    m_openWhenReady = true;
    m_action = 0;
    if (m_keyBusy) return 0;  // the link opens when the service has answered
    OpenLink();
    return 0;
}

void CChildDlgStart::OpenLink() {
    m_openWhenReady = false;
    const std::string address = m_linkAddress;
    // A key is good for one page only.
    if (!m_key.empty()) {
        m_key.clear();
        m_linkAddress = PlainAccountAddress();
    }
    ui::calls::GetAccountLinkServices().OpenUrl(address);
}

void CChildDlgStart::OnKeyReply(win::WPARAM wParam, win::LPARAM lParam) {
    const std::unique_ptr<CVoipSignalingMessageV2> reply = win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam);
    const auto id = static_cast<uint16_t>(wParam >> 16);
    const auto status = static_cast<uint16_t>(wParam & 0xFFFF);
    if (id == 0 || id != m_pendingRequest) return;
    m_keyBusy = false;
    if (status == 0 && reply && reply->HeaderV2.MessageType == 132) {
        ui::calls::GetAccountLinkServices().RemoveRequest(m_pendingRequest);
        m_pendingRequest = 0;
        KillTimer(kTimerKey);
        // A refused key is dropped with its pending mark: the plain page is linked.
        PrepareAccountAddress(reply->ResultV1Present && reply->ResultV1.ResultCode == 1);
    } else if (status == 1) {
        KillTimer(kTimerKey);
        m_openWhenReady = false;
        ui::calls::GetAccountLinkServices().RemoveRequest(m_pendingRequest);
        m_pendingRequest = 0;
        PrepareAccountAddress(false);
    }
}

void CChildDlgStart::PrepareAccountAddress(bool confirmed) {
    if (LoggedOn() && confirmed && !m_key.empty()) {
        m_linkAddress = GetAutoLogonUrl() + "?username=" + platform::text::PercentEncode(UserName()) +
                        "&guid=" + platform::text::PercentEncode(m_key) + "&actionid=" + std::to_string(m_action);
    } else {
        m_key.clear();
        m_linkAddress = PlainAccountAddress();
    }
    if (!m_openWhenReady && m_action != 0) RecordAccountAction(UserName(), m_action);
    if (m_openWhenReady) OpenLink();
}

// ---- Tips and the connection -------------------------------------------------------------------

void CChildDlgStart::OnConnectionState(int32_t state) {
    ui::shell::CTipList& tips = ui::shell::CTipList::GetInstance();
    if (state == kLoggedOn) {
        SetAccountAction({}, 0);
        tips.SetUserName(UserName());
        tips.Add(kImportTipId, kImportTip);
        ui::shell::CTip first(0, {}, {});
        if (tips.GetFirstUnread(first)) SetTimer(kTimerTips, 60000);
        return;
    }
    KillTimer(kTimerTips);
    tips.RemoveAll();
    ShowPanel(m_tip, "tip", false);
    HideNotice();
    SetAccountAction({}, 0);
}

void CChildDlgStart::ShowNextTip() {
    if (m_tip.m_hWnd == nullptr || !m_tip.IsEnabled() || !LoggedOn() || m_noticeShown) return;
    ui::shell::CTip tip(0, {}, {});
    if (!ui::shell::CTipList::GetInstance().GetFirstUnread(tip)) return;
    ui::shell::SetWindowTextIfChanged(m_tip.m_hWnd, tip.Text());
    m_tipShown = tip.Id();
    ShowPanel(m_tip, "tip", true);
    win::InvalidateWindow(m_tip.m_hWnd);
}

void CChildDlgStart::OnSkinHtmlClose(ui::controls::CSkinHtml* panel) {
    if (panel == &m_notice) {
        HideNotice();
        return;
    }
    ShowPanel(m_tip, "tip", false);
    ui::shell::CTipList& tips = ui::shell::CTipList::GetInstance();
    tips.MarkRead(m_tipShown, true);
    ui::shell::CTip next(0, {}, {});
    if (tips.GetFirstUnread(next)) SetTimer(kTimerTips, 60000);
}

void CChildDlgStart::OnSkinHtmlLink(ui::controls::CSkinHtml* panel, const std::string& target) {
    if (panel == &m_notice) {
        if (target == "account") OnAccountLinkClicked();
        return;
    }
    if (panel != &m_tip) return;
    if (SameNoCase(target, "import outlook contacts")) m_host.RunCommand(kCommandImportOutlook);
    if (SameNoCase(target, "import skype contacts")) m_host.RunCommand(kCommandImportSkype);
    if (SameNoCase(target, "import Msn contacts")) m_host.RunCommand(kCommandImportMsn);
}

win::LRESULT CChildDlgStart::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_PAINT: {
            const win::LRESULT result = CMainPage::WindowProc(message, wParam, lParam);
            // The transparent lines show what was just painted behind them.
            for (int id : {kAccountHeading, kContactsHeading, kContactCount, kCredit, kExpiration, kSubscriptions})
                if (win::HWND line = Item(id)) win::InvalidateWindow(line);
            return result;
        }
        case win::WM_TIMER:
            OnTimer(wParam);
            break;
        case kMsgKeyReply:
            OnKeyReply(wParam, lParam);
            return 0;
        case kMsgConnectionState:
            OnConnectionState(static_cast<int32_t>(wParam));
            return 0;
        case kMsgPrepareLink:
            if (RequestKey())
                m_openWhenReady = true;
            else
                m_linkAddress = PlainAccountAddress();
            return 0;
        case win::WM_COMMAND: {
            const int id = static_cast<int>(wParam & 0xFFFF);
            if (id == kAccountLink) return OnAccountLinkClicked();
            if (id == kEditProfile) m_host.EditProfile();
            if (id == kAccountLink || id == kEditProfile || id == win::IDOK || id == win::IDCANCEL) return 0;
            break;
        }
        default:
            break;
    }
    return CMainPage::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow

#include "ui/account/AccountPageDlg.h"

#include <memory>

#include "account/StoredAccount.h"
#include "account/Uuid.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "settings/Translator.h"
#include "ui/account/AccountServices.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/ErrorReport.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;

namespace {

constexpr const char* kDefaultText =
    "Sorry, you do not have enough credits.<BR>Please visit your account pages to buy additional credits.";
constexpr int kTextMargin = 10;

}  // namespace

DialogTemplate CAccountPageDlg::Template() {
    DialogTemplate t;
    t.caption = "Credit message";
    t.cx = 214;
    t.cy = 102;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.items.push_back(DialogItem{"Static", "Buy credits here", kLinkId, 64, 60, 84, 10,
                                 WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY, 0});
    t.items.push_back(
        DialogItem{"Button", "Close", IDOK, 81, 81, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    return t;
}

CAccountPageDlg& CAccountPageDlg::GetInstance() {
    static CAccountPageDlg instance;
    return instance;
}

CAccountPageDlg::CAccountPageDlg() : CDialog(Template()) {}

CAccountPageDlg::~CAccountPageDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

HWND CAccountPageDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.id != kLinkId) return CDialog::CreateItem(item, rect);
    if (!m_link.Create(item.style, rect, m_hWnd, item.id, item.text)) return nullptr;
    return m_link.m_hWnd;
}

int32_t CAccountPageDlg::ActionIdOfCall(int32_t callNotification) {
    switch (callNotification) {
        case 17:  // msgDestinationNotFree
            return 3;
        case 18:  // msgBalanceTooLow
            return 4;
        case 19:  // msgFreeTimeLimitReached
            return 5;
        case 20:  // msgTestTimeLimitReached
            return 6;
        case 22:  // msgMaxFreeTrialCallsReached
            return 7;
        default:
            return 0;
    }
}

int32_t CAccountPageDlg::ActionIdOfClick2Call(int32_t click2CallNotification) {
    switch (click2CallNotification) {
        case 12:
            return 9;
        case 13:
            return 10;
        case 14:
            return 11;
        case 16:
            return 12;
        default:
            return 0;
    }
}

int CAccountPageDlg::SetContent(HWND, const std::string& text, int32_t actionId) {
    m_text = text;
    m_actionId = actionId;
    m_link.SetNotifyParent(true);
    return 0;
}

int CAccountPageDlg::SetCallContent(HWND parent, const std::string& text, int32_t callNotification) {
    return SetContent(parent, text, ActionIdOfCall(callNotification));
}

int CAccountPageDlg::SetClick2CallContent(HWND parent, const std::string& text, int32_t click2CallNotification) {
    return SetContent(parent, text, ActionIdOfClick2Call(click2CallNotification));
}

BOOL CAccountPageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    if (m_text.empty()) m_text = kDefaultText;
    m_link.SetNotifyParent(true);
    FitLink();
    return 1;
}

void CAccountPageDlg::FitLink() {
    // The link as wide as its text, centred where the template put it.
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::CFont* old = dc.SelectObject(platform::win::look::BodyFont());
    const int width = static_cast<int>(dc.GetTextExtent(m_link.GetText()).cx) + 2;
    dc.SelectObject(old);
    gdi::RECT r;
    GetWindowRect(m_link.m_hWnd, &r);
    MapWindowPoints(nullptr, m_hWnd, &r);
    const int centre = (r.left + r.right) / 2;
    MoveWindow(m_link.m_hWnd, centre - width / 2, r.top, width, r.bottom - r.top, 1);
}

gdi::CRect CAccountPageDlg::TextRect() const {
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    gdi::RECT link;
    GetWindowRect(m_link.m_hWnd, &link);
    MapWindowPoints(nullptr, m_hWnd, &link);
    return gdi::CRect(client.left + kTextMargin, client.top + kTextMargin, client.right - kTextMargin,
                      link.top - kTextMargin / 2);
}

void CAccountPageDlg::OnPaint(gdi::CDC& dc) {
    CDialog::OnPaint(dc);
    gdi::CRect r = TextRect();
    dc.SetBkMode(gdi::TRANSPARENT);
    m_renderer.Draw(&dc, m_text, &r, 0);
}

void CAccountPageDlg::OnLinkClicked() {
    if (SendAutoLogonRequest()) return;
    // No auto-logon: the account pages straight away.
    m_link.SetNotifyParent(false);
    m_link.SetUrl(AccountKernel().IsLoggedOn()
                      ? GetWebsiteUrl() + "/myaccount/?username=" +
                            ui::shell::PercentEncode(::account::CStoredAccount::GetInstance().GetUsername())
                      : GetWebsiteUrl() + "/myaccount");
    ui::controls::CMyHyperLink::OpenUrl(m_link.GetUrl());
}

bool CAccountPageDlg::SendAutoLogonRequest() {
    if (!AccountKernel().IsLoggedOn()) return false;
    std::string guid;
    if (!::account::CreateUuidString(guid)) return false;
    m_guid = guid;
    CVoipSignalingMessageV2 message;
    message.Reset();
    message.HeaderV2.MessageType = kAutoLogonRequest;
    message.GuidV1Present = true;
    message.GuidV1 = m_guid;
    uint16_t requestId = 0;
    if (!AccountKernel().SendRequest(m_hWnd, kReplyMessage, requestId, message, kRequestTimeoutMs, -1)) return false;
    m_requestId = requestId;
    return true;
}

void CAccountPageDlg::OnRequestReply(WPARAM wParam, CVoipSignalingMessageV2* reply) {
    std::unique_ptr<CVoipSignalingMessageV2> owned(reply);
    const auto requestId = static_cast<uint16_t>((wParam >> 16) & 0xFFFF);
    const auto status = static_cast<uint16_t>(wParam & 0xFFFF);
    if (requestId != m_requestId || m_requestId == 0) return;
    if (status == 0) {
        if (!owned || owned->HeaderV2.MessageType != kAutoLogonReply) return;
        AccountKernel().RemoveRequest(m_requestId);
        m_requestId = 0;
        const bool confirmed = owned->ResultV1Present && owned->ResultV1.ResultCode == 1;
        if (confirmed) OpenAccountPages();
        return;
    }
    if (status == 1) {
        // No answer: the auto-logon was not confirmed, so the plain
        // account page opens.
        AccountKernel().RemoveRequest(m_requestId);
        m_requestId = 0;
        m_guid.clear();
        OpenAccountPages();
    }
}

std::string CAccountPageDlg::AccountPagesUrl() const {
    if (!AccountKernel().IsLoggedOn() || m_guid.empty()) return FormatWebsiteUrl("/%s", "myaccount");
    const std::string user = ::account::CStoredAccount::GetInstance().GetUsername();
    return FormatAutoLogonUrl("?username=%s&guid=%s&actionid=%d", ui::shell::PercentEncode(user).c_str(),
                              ui::shell::PercentEncode(m_guid).c_str(), m_actionId);
}

void CAccountPageDlg::OpenAccountPages() {
    m_link.SetUrl(AccountPagesUrl());
    ui::controls::CMyHyperLink::OpenUrl(m_link.GetUrl());
}

LRESULT CAccountPageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kReplyMessage:
            // The kernel's reply comes as the message's payload: taken here, freed once.
            OnRequestReply(wParam, TakeMessagePayload<CVoipSignalingMessageV2>(lParam).release());
            return 0;
        case ui::controls::CMyHyperLink::kClickedMessage:
            OnLinkClicked();
            return 0;
        case WM_LBUTTONUP: {
            const gdi::CPoint point(static_cast<int16_t>(lParam & 0xFFFF),
                                    static_cast<int16_t>((lParam >> 16) & 0xFFFF));
            m_renderer.ClickLink(point, true);
            break;
        }
        case WM_SETCURSOR: {
            std::string href;
            if (m_renderer.HitTestCursor(m_hWnd, &href)) {
                SetCursor(LoadCursor(Cursor::Hand));
                return 1;
            }
            break;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account

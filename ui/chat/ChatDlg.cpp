#include "ui/chat/ChatDlg.h"

#include <ctime>

#include "chat/ChatHistoryFile.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "settings/Translator.h"
#include "ui/calls/ListPictures.h"
#include "ui/controls/HyperEdit.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/Helpers.h"

namespace ui::chat {

using namespace platform::win;
namespace look = platform::win::look;
using ui::controls::CResizeLayout;

namespace {

constexpr int32_t kDataMessage = 310;
constexpr int32_t kSessionAnswer = 302;
constexpr int kStatusBar = look::kStatusBarHeight;
constexpr int kContentHeight = CChatDlg::kHeight - kStatusBar;
constexpr int kButtonWidth = 75;
// Send, Call and Nudge stand in a column beside the input.
constexpr int kInputHeight = look::kMainActionHeight + 2 * (look::kRelatedGap + look::kButtonHeight);
constexpr int kLedSize = 12;
constexpr int kNudgeAmplitude = 7;
constexpr int kInputTop = kContentHeight - look::kMargin - kInputHeight;
constexpr int kRight = CChatDlg::kWidth - look::kMargin;
constexpr int kButtonLeft = kRight - kButtonWidth;
// The pictures stand in the middle of the button column, at the size the
// default picture is drawn (never stretched).
constexpr int kPictureLeft = kButtonLeft + (kButtonWidth - CChatDlg::kPictureSize) / 2;

// Where each control stands at the window's first size (pixels).
RECT PlaceOf(int id) {
    switch (id) {
        case CChatDlg::kTranscript:
            return RECT{look::kMargin, look::kMargin, kButtonLeft - look::kRelatedGap, kInputTop - look::kMargin};
        case CChatDlg::kParticipantPicture:
            return RECT{kPictureLeft, look::kMargin, kPictureLeft + CChatDlg::kPictureSize,
                        look::kMargin + CChatDlg::kPictureSize};
        case CChatDlg::kOwnPicture: {
            const int bottom = kInputTop - look::kMargin;
            return RECT{kPictureLeft, bottom - CChatDlg::kPictureSize, kPictureLeft + CChatDlg::kPictureSize, bottom};
        }
        case CChatDlg::kInput:
            return RECT{look::kMargin, kInputTop, kButtonLeft - look::kRelatedGap, kInputTop + kInputHeight};
        case CChatDlg::kSend:
            return RECT{kButtonLeft, kInputTop, kRight, kInputTop + look::kMainActionHeight};
        case CChatDlg::kCall: {
            const int top = kInputTop + look::kMainActionHeight + look::kRelatedGap;
            return RECT{kButtonLeft, top, kRight, top + look::kButtonHeight};
        }
        case CChatDlg::kNudge:
            return RECT{kButtonLeft, kInputTop + kInputHeight - look::kButtonHeight, kRight, kInputTop + kInputHeight};
        case CChatDlg::kLed: {
            // At the status bar's left end, before its text.
            const int top = kContentHeight + (kStatusBar - kLedSize) / 2;
            return RECT{look::kMargin, top, look::kMargin + kLedSize, top + kLedSize};
        }
        default:
            return RECT{};
    }
}

struct tm LocalTime(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

std::string FormatTime(int64_t seconds, const char* format) {
    const struct tm local = LocalTime(seconds);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

bool SameMinute(int64_t a, int64_t b) {
    const struct tm x = LocalTime(a);
    const struct tm y = LocalTime(b);
    return x.tm_year == y.tm_year && x.tm_mon == y.tm_mon && x.tm_mday == y.tm_mday && x.tm_hour == y.tm_hour &&
           x.tm_min == y.tm_min;
}

void PutDefaultText(uint32_t id, const char* text) {
    if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
}

// The transcript: read-only, but on the field's white like a page of text.
class CTranscriptEdit final : public ui::controls::CHyperEdit {
protected:
    bool OwnColours(platform::gdi::COLORREF* text, platform::gdi::COLORREF* field) const override {
        *text = look::kText;
        *field = look::kField;
        return true;
    }
};

// A text as its entry of the transcript shows it: each of its line breaks
// (CR LF, CR or LF) ends a line that the next one continues indented, so
// that no line of a text stands where a sender's header line would.
std::string EntryText(const std::string& text) {
    constexpr const char* kContinued = "\r\n    ";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            out += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += kContinued;
    }
    return out;
}

}  // namespace

void RegisterChatDialog() {
    DialogTemplate t;
    t.caption = "Chat";
    t.cx = (CChatDlg::kWidth * 4) / 6;
    t.cy = (CChatDlg::kHeight * 56) / 96;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    auto item = [&](const char* cls, const char* text, int id, DWORD style) {
        DialogItem i;
        i.className = cls;
        i.text = text;
        i.id = id;
        i.style = WS_CHILD | WS_VISIBLE | style;
        t.items.push_back(i);
    };
    item("Edit", "", CChatDlg::kTranscript, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_DISABLED | ES_AUTOVSCROLL);
    item("Edit", "", CChatDlg::kInput, ES_MULTILINE | WS_VSCROLL | WS_DISABLED | WS_TABSTOP | ES_AUTOVSCROLL);
    item("Button", "Send", CChatDlg::kSend, BS_DEFPUSHBUTTON | WS_DISABLED | WS_TABSTOP);
    item("Button", "Call", CChatDlg::kCall, BS_PUSHBUTTON | WS_TABSTOP);
    item("Button", "Nudge", CChatDlg::kNudge, BS_PUSHBUTTON | WS_TABSTOP);
    item("Static", "", CChatDlg::kLed, 0);
    // Both pictures are shown once one is loaded.
    for (const int id : {CChatDlg::kParticipantPicture, CChatDlg::kOwnPicture}) {
        item(ui::controls::CGdiImageCtrl::kClassName, "", id, 0);
        t.items.back().style &= ~WS_VISIBLE;
    }
    RegisterDialogTemplate(CChatDlg::kTemplateId, t);
    PutDefaultText(CChatDlg::kLastReceivedText, "Last message received at %s on %s");
    PutDefaultText(CChatDlg::kWritingText, "%s is writing a message.");
    PutDefaultText(CChatDlg::kNotSentMark, "(not sent)");
    PutDefaultText(CChatDlg::kNotSentText, "Not sent: %s");
    PutDefaultText(CChatDlg::kPictureTipText, "Display picture for %s");
    PutDefaultText(CChatDlg::kOwnPictureTipText, "Your display picture");
    PutDefaultText(CChatDlg::kOfflineText, "%s is offline: texts are not delivered until he or she is back.");
}

CChatDlg::TSessionInfo::TSessionInfo() = default;
CChatDlg::TSessionInfo::~TSessionInfo() = default;

CChatDlg::CChatDlg(IChatWindowHost& host, const std::string& user, bool support)
    : CDialog(kTemplateId), m_host(host), m_support(support) {
    auto participant = std::make_unique<TSessionInfo>();
    participant->userName = user;
    m_participants.push_back(std::move(participant));
}

CChatDlg::CChatDlg(IChatWindowHost& host, int32_t callId, bool support)
    : CDialog(kTemplateId), m_host(host), m_support(support) {
    auto participant = std::make_unique<TSessionInfo>();
    participant->sessionCallId = callId;
    m_participants.push_back(std::move(participant));
}

CChatDlg::~CChatDlg() {
    if (m_hWnd != nullptr) {
        m_closing = true;
        DestroyWindow();
    }
}

bool CChatDlg::Create() {
    if (!CreateModeless(nullptr)) return false;
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

HWND CChatDlg::CreateItem(const DialogItem& item, const RECT&) {
    const RECT rect = PlaceOf(item.id);
    if (item.id == kTranscript) {
        m_transcript = std::make_unique<CTranscriptEdit>();
        if (!m_transcript->Create(item.style, rect, m_hWnd, item.id)) return nullptr;
        SetDlgCtrlID(m_transcript->m_hWnd, item.id);
        return m_transcript->m_hWnd;
    }
    if (item.id == kLed) {
        if (!m_led.Create(item.style, rect, m_hWnd, item.id)) return nullptr;
        m_led.SetShape(ui::controls::CLedCtrl::kFlat);
        m_led.SetShadow(false);
        return m_led.m_hWnd;
    }
    if (item.id == kParticipantPicture || item.id == kOwnPicture) {
        ui::controls::CGdiImageCtrl& picture = item.id == kOwnPicture ? m_ownPicture : m_participantPicture;
        if (!picture.Create(m_hWnd, rect, item.id, item.style)) return nullptr;
        return picture.m_hWnd;
    }
    return CDialog::CreateItem(item, rect);
}

std::string CChatDlg::SupportLabel() const { return m_host.GetProductName() + " Support staff"; }

// In a support chat the label stands beside the peer's real name, never in
// its place, so no user can pass for the service's staff by the session's
// purpose alone.
std::string CChatDlg::ShownName(const std::string& userName, const std::string& displayName) const {
    const std::string name = displayName.empty() ? userName : displayName;
    if (!m_support || userName == m_host.GetOwnUserName()) return name;
    return name + " (" + SupportLabel() + ")";
}

BOOL CChatDlg::OnInitDialog() {
    RECT place;
    GetWindowRect(m_hWnd, &place);
    MoveWindow(m_hWnd, place.left, place.top, kWidth, kHeight, 0);
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    SetDefID(kSend);
    m_layout.Init(m_hWnd);
    const int grow = CResizeLayout::kKeepNear | CResizeLayout::kKeepFarDistance;
    const int follow = CResizeLayout::kKeepSize | CResizeLayout::kKeepFarDistance;
    m_layout.SetItemFlagsById(kTranscript, grow, grow, false);
    m_layout.SetItemFlagsById(kInput, grow, follow, false);
    m_layout.SetItemFlagsById(kSend, follow, follow, false);
    m_layout.SetItemFlagsById(kCall, follow, follow, false);
    m_layout.SetItemFlagsById(kNudge, follow, follow, false);
    m_layout.SetItemFlagsById(kParticipantPicture, follow, CResizeLayout::kKeepNear | CResizeLayout::kKeepSize, false);
    m_layout.SetItemFlagsById(kOwnPicture, follow, follow, false);
    m_layout.SetItemFlagsById(kLed, CResizeLayout::kKeepNear | CResizeLayout::kKeepSize, follow, false);
    m_nudger = std::make_unique<ui::controls::CNudger>(m_hWnd);
    if (m_support) ShowWindow(GetDlgItem(kCall), SW_HIDE);
    m_host.RegisterStateWindow(true, m_hWnd, kConnectionStateMessage);
    for (auto& participant : m_participants) {
        if (participant->sessionCallId < 0 && !participant->userName.empty())
            OpenSession(*participant);
        else if (participant->sessionCallId >= 0 && participant->userName.empty())
            m_host.GetRemoteUserName(participant->sessionCallId, participant->userName);
    }
    if (!m_support) {
        m_ownPicture.SetToolTip(kOwnPictureTipText, true);
        m_ownPicture.SetHandCursor(true);
        LoadMyPicture();
    }
    UpdateTitle();
    for (const auto& participant : m_participants) LoadContactPicture(participant->userName);
    SetLed(false, false);
    SendDlgItemMessage(m_hWnd, kInput, EM_LIMITTEXT, kInputLimit, 0);
    return 1;
}

void CChatDlg::UpdateTitle() {
    std::string title = GetWindowText(m_hWnd);
    if (title.empty()) title = "Chat";
    const size_t dash = title.find(" - ");
    if (dash != std::string::npos) title.resize(dash);
    title += " - ";
    for (size_t i = 0; i < m_participants.size(); ++i) {
        if (i > 0) title += ", ";
        title += ShownName(m_participants[i]->userName, {});
    }
    SetWindowText(m_hWnd, title);
}

// Shown: the participants' newer pictures are fetched (support staff show none).
void CChatDlg::OnShown() {
    if (m_support) return;
    for (const auto& participant : m_participants)
        if (!participant->userName.empty()) m_host.ExchangeDisplayPicture(participant->userName);
}

void CChatDlg::OnContactChanged(const std::string& user) {
    if (HasParticipant(user)) LoadContactPicture(user);
}

namespace {

// Shows `picture` (when `loaded`) fitted into the control, else the default
// picture; true for the picture itself.
bool ShowPicture(ui::controls::CGdiImageCtrl& control, ui::controls::CGdiImage& picture, bool loaded) {
    loaded = loaded && picture.ResizeCropped(CChatDlg::kPictureSize, CChatDlg::kPictureSize);
    if (!loaded) {
        picture.Release();
        ui::calls::LoadDefaultCallPicture(picture);
    }
    control.SetImage(picture);
    InvalidateRect(control.m_hWnd, nullptr, 0);
    ShowWindow(control.m_hWnd, SW_SHOW);
    return loaded;
}

const char* Shown(bool own) { return own ? "the display picture" : "the default picture"; }

}  // namespace

void CChatDlg::LoadContactPicture(const std::string& user) {
    if (m_support || user.empty() || m_participantPicture.m_hWnd == nullptr) return;
    ui::controls::CGdiImage picture;
    const bool own = ShowPicture(m_participantPicture, picture, m_host.LoadContactPicture(user, picture));
    m_participantPicture.SetToolTipText(ui::shell::FormatTranslatedString(kPictureTipText, user.c_str()).c_str(), true);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Chat - the window with %s shows %s of %s",
                                                                user.c_str(), Shown(own), user.c_str());
}

void CChatDlg::LoadMyPicture() {
    if (m_support || m_ownPicture.m_hWnd == nullptr) return;
    ui::controls::CGdiImage picture;
    const bool own = ShowPicture(m_ownPicture, picture, m_host.LoadOwnPicture(picture));
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Chat - the window \"%s\" shows %s of the user",
                                                                GetWindowText(m_hWnd).c_str(), Shown(own));
}

bool CChatDlg::OpenSession(TSessionInfo& participant) {
    int32_t callId = -1;
    if (!m_host.StartSession(m_support ? kSupportPurpose : kChatPurpose, participant.userName, callId)) {
        participant.sessionCallId = -1;
        return false;
    }
    participant.sessionCallId = callId;
    return true;
}

// ---------------------------------------------------------------- the list's operations

bool CChatDlg::HasParticipant(const std::string& user) const {
    for (const auto& p : m_participants)
        if (p->userName == user) return true;
    return false;
}

bool CChatDlg::HasSession(int32_t callId) const {
    for (const auto& p : m_participants)
        if (p->sessionCallId == callId) return true;
    return false;
}

bool CChatDlg::AdoptSession(const std::string& user, int32_t callId) {
    for (auto& p : m_participants) {
        if (p->userName != user || p->sessionCallId >= 0) continue;
        p->sessionCallId = callId;
        return true;
    }
    return false;
}

bool CChatDlg::ForgetSession(int32_t callId) {
    for (auto& p : m_participants) {
        if (p->sessionCallId != callId) continue;
        p->sessionCallId = -1;
        DropPending(*p);  // the session that was to carry them is gone
        return true;
    }
    return false;
}

void CChatDlg::DropPending(TSessionInfo& participant) {
    for (const auto& message : participant.pendingMessages)
        if (message->ChatTextV1Present) MarkNotSent(message->ChatTextV1);
    participant.pendingMessages.clear();
}

void CChatDlg::SendQueuedMessages(int32_t callId) {
    for (auto& p : m_participants) {
        if (p->sessionCallId != callId) continue;
        for (auto& message : p->pendingMessages)
            if (!m_host.SendSessionMessage(callId, *message) && message->ChatTextV1Present)
                MarkNotSent(message->ChatTextV1);
        p->pendingMessages.clear();
    }
}

void CChatDlg::SetLed(bool on, bool ready) {
    m_ledGreen = on && ready;
    if (m_led.m_hWnd != nullptr) m_led.SetColour(m_ledGreen ? kLedReady : kLedNotReady);
}

void CChatDlg::Nudge() {
    if (m_nudger == nullptr) return;
    m_nudger->Nudge(kNudgeAmplitude);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Chat - the window \"%s\" is nudged",
                                                                GetWindowText(m_hWnd).c_str());
}

void CChatDlg::EnableChat(bool enable) {
    if (m_chatEnabled == enable) return;
    m_chatEnabled = enable;
    if (m_hWnd == nullptr) return;
    EnableWindow(GetDlgItem(kTranscript), enable);
    EnableWindow(GetDlgItem(kInput), enable);
    if (enable) {
        EnableWindow(GetDlgItem(kSend), !InputText().empty());
        SetFocus(GetDlgItem(kInput));
        return;
    }
    EnableWindow(GetDlgItem(kSend), 0);
    for (auto& p : m_participants)
        if (p->sessionCallId >= 0) m_host.EndSession(p->sessionCallId);
}

void CChatDlg::OnConnectionState(int32_t state) { EnableChat(state == kLoggedOn); }

void CChatDlg::OnContactStatusChange(const std::string& user, const TContactStatus& status) {
    TSessionInfo* participant = nullptr;
    for (auto& p : m_participants)
        if (p->userName == user) participant = p.get();
    if (participant == nullptr) return;
    const bool wasOffline = participant->offline;
    participant->offline = !status.online;
    if (participant->offline && !wasOffline) OnParticipantOffline(*participant);
    if (m_hWnd == nullptr) return;
    if (status.hasCapabilities && !status.canChat) {
        EnableWindow(GetDlgItem(kTranscript), 0);
        EnableWindow(GetDlgItem(kInput), 0);
        EnableWindow(GetDlgItem(kSend), 0);
        return;
    }
    // Back (or able to chat): the window takes texts again, also after a
    // session that failed while he was away.
    if (status.online && (wasOffline || status.hasCapabilities)) {
        if (wasOffline) SetStatusText({});
        m_chatEnabled = false;  // so that the controls are enabled anew
        EnableChat(true);
    }
}

// His session cannot reach him any more: what waits for it is not
// delivered, and the next text after his return opens a new one.
void CChatDlg::OnParticipantOffline(TSessionInfo& participant) {
    DropPending(participant);
    if (participant.sessionCallId >= 0) {
        m_host.EndSession(participant.sessionCallId);
        participant.sessionCallId = -1;
    }
    if (m_hWnd != nullptr) SetStatusText(ui::shell::FormatTranslatedString(kOfflineText, participant.userName.c_str()));
}

// ---------------------------------------------------------------- sending

std::string CChatDlg::InputText() const { return GetDlgItemText(m_hWnd, kInput); }

void CChatDlg::SetInputText(const std::string& text) { SetDlgItemText(m_hWnd, kInput, text); }

void CChatDlg::OnSend() {
    const std::string text = InputText();
    if (text.empty()) return;
    SetInputText({});
    CVoipSignalingMessageV2 message;
    message.ChatTextV1Present = true;
    message.ChatTextV1 = text;
    const bool going = SendToSessions(message, true);
    KillTimer(kTypingTimer);
    m_typing = false;
    AddToTranscript(m_host.GetOwnUserName(), m_host.GetOwnDisplayName(), text);
    if (!going) MarkNotSent(text);
    EnableWindow(GetDlgItem(kSend), 0);
    SetFocus(GetDlgItem(kInput));
}

bool CChatDlg::SendToSessions(const CVoipSignalingMessageV2& message, bool queue) {
    bool going = false;
    for (auto& p : m_participants) {
        if (p->offline) continue;  // not delivered: he is not there
        CVoipSignalingMessageV2 copy(message);
        // A session still being opened takes the message when it is up; a
        // second one to the same peer would leave the first one open.
        if (p->sessionCallId >= 0 && m_host.SendSessionMessage(p->sessionCallId, copy)) {
            going = true;
        } else if ((p->sessionCallId >= 0 || OpenSession(*p)) && queue) {
            p->pendingMessages.push_back(std::make_unique<CVoipSignalingMessageV2>(message));
            going = true;
        }
        if (p->sessionCallId < 0 || !message.ChatTextV1Present) continue;
        std::string otherUser, otherName;
        if (!m_host.GetRemoteUserName(p->sessionCallId, otherUser)) continue;
        m_host.GetRemoteDisplayName(p->sessionCallId, otherName);
        m_host.GetHistoryWriter().AppendMessage(p->historyId, m_host.GetOwnUserName(), otherUser,
                                                m_host.GetOwnDisplayName(), ShownName(otherUser, otherName),
                                                message.ChatTextV1);
    }
    return going;
}

void CChatDlg::SendTypingNotice(bool typing) {
    CVoipSignalingMessageV2 notice;
    notice.ChatInfoV1Present = true;
    notice.ChatInfoV1.Kind = 1;
    notice.ChatInfoV1.Flag = typing;
    SendToSessions(notice, false);
}

void CChatDlg::OnInputChanged() {
    const bool empty = InputText().empty();
    EnableWindow(GetDlgItem(kSend), !empty && m_chatEnabled);
    if (!m_typing && !empty) {
        m_typing = true;
        SendTypingNotice(true);
        SetTimer(kTypingTimer, kTypingTimeout);
    } else if (m_typing && empty) {
        KillTimer(kTypingTimer);
        m_typing = false;
        SendTypingNotice(false);
    } else if (m_typing) {
        SetTimer(kTypingTimer, kTypingTimeout);
    }
}

void CChatDlg::OnTypingTimeout() {
    KillTimer(kTypingTimer);
    if (!m_typing) return;
    m_typing = false;
    SendTypingNotice(false);
}

void CChatDlg::OnCall() {
    for (const auto& p : m_participants) m_host.StartCall(p->userName);
}

// ---------------------------------------------------------------- receiving

bool CChatDlg::OnSessionEvent(int32_t code, int32_t callId, const CVoipSignalingMessageV2* message) {
    std::string otherUser, otherName;
    const bool named = m_host.GetRemoteUserName(callId, otherUser);
    m_host.GetRemoteDisplayName(callId, otherName);
    switch (code) {
        case CP2PSession::notifyEnded:
            return true;
        case CP2PSession::notifyCarrying:
        case CP2PSession::notifyEstablished:
        case CP2PSession::notifyRelayed:
            EnableChat(true);
            return true;
        case CP2PSession::notifyFailed:
            for (auto& p : m_participants)
                if (p->sessionCallId == callId) DropPending(*p);
            EnableChat(false);
            return true;
        default:
            break;
    }
    if (message == nullptr) return false;
    if (message->HeaderV2.MessageType == kSessionAnswer && message->ResultV1Present)
        EnableChat(message->ResultV1.ResultCode == 1);
    bool handled = false;
    if (message->ChatTextV1Present) {
        OnChatText(callId, named ? otherUser : std::string(), otherName, message->ChatTextV1);
        handled = true;
    }
    if (message->ChatInfoV1Present && message->ChatInfoV1.Kind == 1) {
        OnChatInfo(ShownName(otherUser, otherName), message->ChatInfoV1.Flag);
        handled = true;
    }
    return handled;
}

void CChatDlg::OnChatText(int32_t, const std::string& otherUser, const std::string& otherName,
                          const std::string& text) {
    ShowWindow(m_hWnd, SW_SHOW);
    AddToTranscript(otherUser, otherName, text);
    m_textReceived = true;
    m_lastReceived = m_host.Now();
    if (!otherUser.empty()) {
        for (auto& p : m_participants) {
            std::string name;
            if (p->sessionCallId < 0 || !m_host.GetRemoteUserName(p->sessionCallId, name) || name != otherUser)
                continue;
            m_host.GetHistoryWriter().AppendMessage(p->historyId, m_host.GetOwnUserName(), otherUser,
                                                    ShownName(otherUser, otherName), m_host.GetOwnDisplayName(), text);
            break;
        }
    }
    ShowLastReceived();
}

void CChatDlg::OnChatInfo(const std::string& otherName, bool typing) {
    if (typing)
        SetStatusText(ui::shell::FormatTranslatedString(kWritingText, otherName.c_str()));
    else if (m_textReceived)
        ShowLastReceived();
    else
        SetStatusText({});
}

void CChatDlg::ShowLastReceived() {
    const std::string time = FormatTime(m_lastReceived, "%H:%M");
    const std::string date = FormatTime(m_lastReceived, "%d-%m-%Y");
    SetStatusText(ui::shell::FormatTranslatedString(kLastReceivedText, time.c_str(), date.c_str()));
}

void CChatDlg::SetStatusText(const std::string& text) {
    m_statusText = text;
    if (m_hWnd == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT bar{0, client.bottom - kStatusBar, client.right, client.bottom};
    InvalidateRect(m_hWnd, &bar, 0);
}

// ---------------------------------------------------------------- the transcript

void CChatDlg::AddToTranscript(const std::string& userName, const std::string& displayName, const std::string& text) {
    const int64_t now = m_host.Now();
    const std::string shown = ShownName(userName, displayName.empty() ? userName : displayName);
    const std::string suffix = " (" + FormatTime(now, "%H:%M") + ")";
    const std::string entry = EntryText(text);
    if (m_haveEntry && SameMinute(now, m_lastEntry) && userName == m_lastSender)
        m_transcriptText += "\r\n" + entry;
    else if (m_transcriptText.empty())
        m_transcriptText += shown + suffix + ":\r\n" + entry;
    else
        m_transcriptText += "\r\n\r\n" + shown + suffix + ":\r\n" + entry;
    SetDlgItemText(m_hWnd, kTranscript, m_transcriptText);
    SendDlgItemMessage(m_hWnd, kTranscript, WM_VSCROLL, SB_BOTTOM, 0);
    if (!m_active) {
        m_host.PlayChatSound();
        FlashWindow(m_hWnd, 1);
    }
    m_lastSender = userName;
    m_lastEntry = now;
    m_haveEntry = true;
}

void CChatDlg::AppendTranscript(const std::string& text) {
    m_transcriptText += text;
    SetDlgItemText(m_hWnd, kTranscript, m_transcriptText);
    SendDlgItemMessage(m_hWnd, kTranscript, WM_VSCROLL, SB_BOTTOM, 0);
}

// A text that did not go out: right after it when it is the last entry,
// else as a line of its own that the next entry does not join.
void CChatDlg::MarkNotSent(const std::string& sentText) {
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Chat - not delivered: %s", sentText.c_str());
    const std::string text = EntryText(sentText);
    const std::string tail = "\r\n" + text;
    const bool last = m_transcriptText.size() >= tail.size() &&
                      m_transcriptText.compare(m_transcriptText.size() - text.size(), text.size(), text) == 0;
    if (last) {
        AppendTranscript(" " + ui::shell::LoadTranslatedString(kNotSentMark));
        return;
    }
    AppendTranscript("\r\n\r\n" + ui::shell::FormatTranslatedString(kNotSentText, text.c_str()));
    m_lastSender.clear();
    m_haveEntry = false;
}

// ---------------------------------------------------------------- messages

bool CChatDlg::PreTranslateMessage(MSG* msg) {
    const HWND input = GetDlgItem(kInput);
    if (msg->hwnd == input && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
        (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        const std::string text = InputText() + "\r\n";
        SetInputText(text);
        const LPARAM end = static_cast<LPARAM>(SendMessage(input, WM_GETTEXTLENGTH, 0, 0));
        SendMessage(input, EM_SETSEL, static_cast<WPARAM>(end), end);
        OnInputChanged();
        return true;
    }
    // The character of the Enter key: the line break is made above, the
    // send by the default button.
    if (msg->hwnd == input && msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == '\n')) return true;
    return CDialog::PreTranslateMessage(msg);
}

bool CChatDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    const UINT code = CommandCode(wParam);
    if (id == kInput && code == EN_CHANGE) {
        OnInputChanged();
        return true;
    }
    if (id == kSend && code == BN_CLICKED) {
        OnSend();
        return true;
    }
    if (id == kCall && code == BN_CLICKED) {
        OnCall();
        return true;
    }
    if (id == kNudge && code == BN_CLICKED) {
        Nudge();
        return true;
    }
    if (id == kOwnPicture && code == BN_CLICKED) {
        m_host.ChooseOwnPicture();
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CChatDlg::OnActivate(bool active) {
    m_active = active;
    if (active && m_hWnd != nullptr) FlashWindow(m_hWnd, 0);
    CDialog::OnActivate(active);
}

void CChatDlg::OnClose() {
    m_closing = true;
    for (auto& p : m_participants)
        if (p->sessionCallId >= 0) m_host.EndSession(p->sessionCallId);
    m_host.RegisterStateWindow(false, m_hWnd, 0);
    DestroyWindow();
    m_host.OnChatWindowClosed(this);  // may delete this
}

void CChatDlg::OnPaint(platform::gdi::CDC& dc) {
    CDialog::OnPaint(dc);
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT bar{0, client.bottom - kStatusBar, client.right, client.bottom};
    dc.FillSolidRect(bar, look::kPanel);
    dc.FillSolidRect(RECT{bar.left, bar.top, bar.right, bar.top + 1}, look::kBorder);
    platform::gdi::CFont font;
    platform::gdi::LOGFONT logFont;
    logFont.lfHeight = -look::kSecondaryFontPixels;
    std::snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s", look::kFontFace);
    font.CreateFontIndirect(&logFont);
    platform::gdi::CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(platform::gdi::TRANSPARENT);
    dc.SetTextColor(look::kSecondaryTextOnPanel);
    // The text follows the lamp of the session's state.
    RECT text{look::kMargin + kLedSize + look::kRelatedGap, bar.top + 1, bar.right - look::kMargin, bar.bottom};
    dc.DrawText(m_statusText, &text,
                platform::gdi::DT_SINGLELINE | platform::gdi::DT_VCENTER | platform::gdi::DT_END_ELLIPSIS |
                    platform::gdi::DT_NOPREFIX);
    dc.SelectObject(old);
    // The size grip in the status bar's corner (drawn here: the layout's own
    // drawing asks for another paint each time it runs).
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i <= row; ++i) {
            const int x = client.right - 4 - 4 * i, y = client.bottom - 4 - 4 * (row - i);
            dc.FillSolidRect(RECT{x - 1, y - 1, x + 1, y + 1}, look::kMarkOutline);
        }
}

LRESULT CChatDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            m_layout.Resize();
            return result;
        }
        case WM_TIMER:
            if (wParam == kTypingTimer) {
                OnTypingTimeout();
                return 0;
            }
            break;
        case WM_CLOSE:
            if (!m_closing) OnClose();
            return 0;
        case kConnectionStateMessage:
            OnConnectionState(static_cast<int32_t>(wParam));
            return 0;
        case kContactChangedMessage:
            if (lParam != 0) OnContactChanged(*reinterpret_cast<const std::string*>(lParam));
            return 0;
        case kOwnPictureChangedMessage:
            LoadMyPicture();
            return 0;
        case WM_SHOWWINDOW:
            if (wParam != 0) OnShown();
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::chat

#pragma once
// The chat window: one conversation with its participant, each reached over
// a peer-to-peer session (purpose 3; 7 for a chat with the service's
// support staff). Texts go out as ChatTextV1 in data messages, typing
// notices as ChatInfoV1; both sides are shown in the transcript and handed
// to the chat history writer, which keeps them while the user wants it.
//
// The main window owns the windows (it makes one when the user asks to chat
// and when a text arrives on a session that has none) and feeds them the
// notifications of their sessions, the connection state and the contacts'
// status. What the window needs of the program it asks of its host.
//
// A text that cannot go out (no session could be opened, a queued text
// whose send failed or whose session ended first, or a text to a
// participant who is offline) stays in the transcript, marked as not sent.
// A participant who goes offline takes his session with him; once he is
// back, the window takes texts again and opens a new session.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p2p/P2PSession.h"
#include "platform/win/dialogs/Dialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/LedCtrl.h"
#include "ui/controls/Nudger.h"
#include "ui/controls/ResizeLayout.h"

class CVoipSignalingMessageV2;
class CChatHistoryFile;

namespace ui::controls {
class CHyperEdit;
}

namespace ui::chat {

class CChatDlg;

// What a chat window asks of the program (the main window, over the kernel).
class IChatWindowHost {
public:
    virtual ~IChatWindowHost() = default;
    // The user's own name and display name.
    virtual std::string GetOwnUserName() = 0;
    virtual std::string GetOwnDisplayName() = 0;
    // The product's name, for the support label.
    virtual std::string GetProductName() = 0;
    // The display picture received from `user`; false when none is kept.
    virtual bool LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) = 0;
    // The user's own display picture; false when none is chosen or kept.
    virtual bool LoadOwnPicture(ui::controls::CGdiImage& image) = 0;
    // The user clicked his own picture: he may choose another.
    virtual void ChooseOwnPicture() = 0;
    // The window shows `user`: a newer display picture of his is fetched
    // when the service announced one.
    virtual void ExchangeDisplayPicture(const std::string& user) = 0;
    // The history writer (writes only while the user keeps chat history).
    virtual CChatHistoryFile& GetHistoryWriter() = 0;
    // Opens a session of `purpose` to `user` whose notifications go to the
    // main window; false (callId -1) when it cannot be started.
    virtual bool StartSession(int32_t purpose, const std::string& user, int32_t& callId) = 0;
    // Sends a data message over a ready session (the type becomes 310).
    virtual bool SendSessionMessage(int32_t callId, CVoipSignalingMessageV2& message) = 0;
    // Ends a session (reason 1).
    virtual void EndSession(int32_t callId) = 0;
    // The other party of a session; false when the id names no session.
    virtual bool GetRemoteUserName(int32_t callId, std::string& name) = 0;
    virtual bool GetRemoteDisplayName(int32_t callId, std::string& name) = 0;
    // Hears (or stops hearing) the kernel's connection state as `message`
    // with the state in wParam.
    virtual void RegisterStateWindow(bool add, platform::win::HWND window, platform::win::UINT message) = 0;
    virtual void StartCall(const std::string& destination) = 0;
    // The chat sound of a text that arrives while the window is in the back.
    virtual void PlayChatSound() {}
    // Local time now, in seconds since 1970.
    virtual int64_t Now() = 0;
    // The window was closed and destroyed; the host removes it from its
    // list and may delete it now.
    virtual void OnChatWindowClosed(CChatDlg* window) = 0;
};

class CChatDlg : public platform::win::CDialog {
public:
    static constexpr platform::win::UINT kTemplateId = 795;
    enum ControlId : int {
        kTranscript = 1020,
        kInput = 1400,
        kSend = 1099,
        kCall = 1541,
        kParticipantPicture = 1287,
        kOwnPicture = 1289,
        kLed = 1403,
        kNudge = 1047,
    };
    static constexpr platform::win::UINT_PTR kTypingTimer = 1;
    static constexpr platform::win::UINT kTypingTimeout = 5000;
    static constexpr platform::win::UINT kConnectionStateMessage = platform::win::WM_APP;
    // Handed on by the main window when a contact changed (his picture
    // arrived): lParam the contact's user name (a std::string, the
    // sender's), wParam unused.
    static constexpr platform::win::UINT kContactChangedMessage = platform::win::WM_APP + 19;
    // Sent by the main window after the user chose another picture of his
    // own (both parameters 0).
    static constexpr platform::win::UINT kOwnPictureChangedMessage = platform::win::WM_APP + 20;
    static constexpr int kInputLimit = 512;
    static constexpr platform::gdi::COLORREF kLedReady = platform::gdi::RGB(0x2E, 0x9E, 0x5B);
    static constexpr platform::gdi::COLORREF kLedNotReady = platform::gdi::RGB(0xC0, 0x39, 0x2B);
    static constexpr int32_t kChatPurpose = CP2PSession::purposeChat;
    static constexpr int32_t kSupportPurpose = CP2PSession::purposeSupportChat;
    static constexpr int32_t kLoggedOn = 7;
    // Texts from the string table.
    static constexpr uint32_t kLastReceivedText = 198;   // "Last message received at %s on %s"
    static constexpr uint32_t kWritingText = 271;        // "%s is writing a message."
    static constexpr uint32_t kNotSentMark = 64001;      // "(not sent)"
    static constexpr uint32_t kNotSentText = 64002;      // "Not sent: %s"
    static constexpr uint32_t kOfflineText = 64003;      // "%s is offline: ..."
    static constexpr uint32_t kPictureTipText = 680;     // "Display picture for %s"
    static constexpr uint32_t kOwnPictureTipText = 679;  // "Your display picture"
    // The participant's picture, square, at the top of the button column;
    // the user's own above the Send button.
    static constexpr int kPictureSize = 50;
    // Size at 100 %, the status bar included.
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 375 + 22;

    struct TSessionInfo {
        int32_t historyId = -1;
        std::string userName;
        int32_t sessionCallId = -1;
        bool offline = false;  // as his last status said
        std::vector<std::unique_ptr<CVoipSignalingMessageV2>> pendingMessages;
        TSessionInfo();
        ~TSessionInfo();
    };

    // Outbound: a chat with `user`, no session yet.
    CChatDlg(IChatWindowHost& host, const std::string& user, bool support);
    // Inbound: the session `callId` that a peer opened; its name comes from
    // the session.
    CChatDlg(IChatWindowHost& host, int32_t callId, bool support);
    ~CChatDlg() override;

    // Makes the window (modeless, on the desktop) and shows it.
    bool Create();

    bool HasParticipant(const std::string& user) const;
    bool HasSession(int32_t callId) const;
    // A session the participant opened while the window had none with him
    // carries his texts from now on; false when he has one or is not here.
    bool AdoptSession(const std::string& user, int32_t callId);
    bool ForgetSession(int32_t callId);
    void SendQueuedMessages(int32_t callId);
    // The lamp in the status bar: green while the participant's session is
    // established, red otherwise.
    void SetLed(bool on, bool ready);
    // Shakes the window for a moment (the Nudge button).
    void Nudge();
    void EnableChat(bool enable);
    // A notification of one of the window's sessions (the message stays the
    // caller's); true when handled.
    bool OnSessionEvent(int32_t code, int32_t callId, const CVoipSignalingMessageV2* message);
    // The kernel's connection state (7 is logged on).
    void OnConnectionState(int32_t state);
    // A contact's status changed.
    struct TContactStatus {
        bool online = false;
        bool hasCapabilities = false;  // the status carried what his client can do
        bool canChat = false;          // its chat flag
    };
    void OnContactStatusChange(const std::string& user, const TContactStatus& status);
    // Shows the picture `user` has sent (the default one while none is
    // kept); nothing in a support chat.
    void LoadContactPicture(const std::string& user);
    // Shows the user's own picture (the default one while he has none);
    // nothing in a support chat.
    void LoadMyPicture();

    bool IsSupport() const { return m_support; }
    bool IsChatEnabled() const { return m_chatEnabled; }
    bool IsLedGreen() const { return m_ledGreen; }
    const ui::controls::CLedCtrl& GetLed() const { return m_led; }
    const ui::controls::CGdiImageCtrl& GetParticipantPicture() const { return m_participantPicture; }
    const ui::controls::CGdiImageCtrl& GetOwnPicture() const { return m_ownPicture; }
    bool IsNudging() const { return m_nudger != nullptr && m_nudger->IsNudging(); }
    const std::string& GetTranscript() const { return m_transcriptText; }
    const std::string& GetStatusText() const { return m_statusText; }
    const std::vector<std::unique_ptr<TSessionInfo>>& GetParticipants() const { return m_participants; }
    // The support label: the product name and " Support staff".
    std::string SupportLabel() const;

    platform::win::BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    bool PreTranslateMessage(platform::win::MSG* msg) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    void OnActivate(bool active) override;

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void OnSend();
    void OnCall();
    void OnInputChanged();
    void OnTypingTimeout();
    void OnClose();
    // Sends to every participant, opening sessions where needed; `queue`:
    // keep the message for a session being opened. True when it went out or
    // waits for a session somewhere.
    bool SendToSessions(const CVoipSignalingMessageV2& message, bool queue);
    void SendTypingNotice(bool typing);
    bool OpenSession(TSessionInfo& participant);
    void AddToTranscript(const std::string& userName, const std::string& displayName, const std::string& text);
    void AppendTranscript(const std::string& text);
    void MarkNotSent(const std::string& text);
    void DropPending(TSessionInfo& participant);
    void OnParticipantOffline(TSessionInfo& participant);
    // The window came on screen: its participants' newer pictures are asked for.
    void OnShown();
    // A contact changed: a participant of that name is shown afresh.
    void OnContactChanged(const std::string& user);
    void OnChatText(int32_t callId, const std::string& otherUser, const std::string& otherName,
                    const std::string& text);
    void OnChatInfo(const std::string& otherName, bool typing);
    void ShowLastReceived();
    void SetStatusText(const std::string& text);
    std::string ShownName(const std::string& userName, const std::string& displayName) const;
    void UpdateTitle();
    std::string InputText() const;
    void SetInputText(const std::string& text);

    IChatWindowHost& m_host;
    ui::controls::CResizeLayout m_layout;
    bool m_support = false;
    bool m_textReceived = false;
    int64_t m_lastReceived = 0;
    int64_t m_lastEntry = 0;
    std::string m_lastSender;
    bool m_haveEntry = false;
    std::vector<std::unique_ptr<TSessionInfo>> m_participants;
    bool m_typing = false;
    bool m_chatEnabled = false;
    bool m_active = false;
    bool m_ledGreen = false;
    bool m_closing = false;
    std::string m_transcriptText;
    std::string m_statusText;
    std::unique_ptr<ui::controls::CHyperEdit> m_transcript;
    ui::controls::CLedCtrl m_led;
    ui::controls::CGdiImageCtrl m_participantPicture;
    ui::controls::CGdiImageCtrl m_ownPicture;
    std::unique_ptr<ui::controls::CNudger> m_nudger;
};

// Registers the window's template (795, "Chat") and puts the texts it uses
// into the string table where they are missing.
void RegisterChatDialog();

}  // namespace ui::chat

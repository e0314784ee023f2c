#pragma once
// CSkypeImport: the user's friends read from a running Skype program over
// its desktop API: a discover-and-attach handshake with the registered
// messages "SkypeControlAPIDiscover" and "SkypeControlAPIAttach", then text
// commands and replies in WM_COPYDATA between a hidden window of our own
// and the Skype program's window. A run ends with one notification to the
// owner window: wParam the result, lParam the address of the results list
// ("full name <skype name><#STATUS#>" each), which stays unchanged until
// the next run or Stop.
//
// The hidden window, its worker thread and its time-out timer belong to an
// ISkypeLink (the user interface gives one); the link hands every message
// of the hidden window to the On... operations below, on its worker thread.
//
// Only the window that answered the attach is the peer: replies and later
// attach answers from any other window are ignored. Skype names that do not
// fit a command (blanks, control characters, too long) are skipped. When
// Skype's own status is unusable, the user is asked before the client sets
// it online, and the status it had is set again when the run is stopped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/win/Window.h"

namespace contacts::import {

class CSkypeImport;

// The hidden window of the client with its worker thread.
class ISkypeLink {
public:
    virtual ~ISkypeLink() = default;
    // Starts the worker: it makes the hidden window, registers the two
    // messages, calls CSkypeImport::OnWindowReady on its thread, then runs
    // the window's message loop. False when the worker could not start.
    virtual bool Open(CSkypeImport& client) = 0;
    // Ends the worker and waits for it (the hidden window is destroyed).
    virtual void Close() = 0;
    virtual platform::win::HWND OwnWindow() = 0;
    // WM_COPYDATA of `command` and its terminating zero to `peer`, data
    // number 0, from the hidden window; true when delivered (non-zero).
    virtual bool Send(platform::win::HWND peer, const std::string& command) = 0;
    // The discover message to every top-level window (wParam the hidden window).
    virtual void BroadcastDiscover() = 0;
    // The one time-out of the hidden window; its expiry calls OnTimeout.
    virtual void SetTimeout(uint32_t ms) = 0;
    virtual void KillTimeout() = 0;
};

class CSkypeImport {
public:
    enum EResult : int32_t {
        resNone = 0,
        resSuccess = 1,
        resError = 2,
        resNotOnline = 3,
        resOldVersionOfSkype = 4,
        resSkypeNotInstalled = 5,
        resSkypeNotAvailForCurrentUser = 6,
        resReset = 7,
        resRefused = 8,
        resPending = 9,
        resStoppedByApplication = 10,
        resMessageSuccess = 11,
        resStopRequest = 12,
    };
    enum EMessage : int32_t {
        mesUndefined = 0,
        mesProtocol = 1,
        mesProtocolResult = 2,
        mesSearchFriends = 3,
        mesSearchFriendsResult = 4,
        mesAccessDenied = 5,
        mesOnlineStatus = 6,
        mesOnlineStatusResult = 7,
        mesFullname = 8,
        mesFullnameResult = 9,
        mesSendMessage = 10,
        mesSendMessageResult = 11,
        mesSentMessage = 12,
        mesApiAvailable = 13,
    };
    // Attach answers (lParam of the attach message).
    static constexpr platform::win::LPARAM kAttachSuccess = 0;
    static constexpr platform::win::LPARAM kAttachPending = 1;
    static constexpr platform::win::LPARAM kAttachRefused = 2;
    static constexpr platform::win::LPARAM kAttachNotAvailable = 3;
    static constexpr platform::win::LPARAM kAttachApiAvailable = 0x8001;
    // No attach answer within this time: not online.
    static constexpr uint32_t kAttachTimeoutMs = 5000;
    // The user's answer to Skype's authorisation question may take this long.
    static constexpr uint32_t kAuthorisationTimeoutMs = 120000;
    // The plain protocol asks this many friends at most.
    static constexpr int32_t kPlainFriendLimit = 18;
    // A command fits a buffer of this many characters with its zero.
    static constexpr size_t kCommandBuffer = 100;

    // Asked on the worker thread before Skype's status is set online; true
    // to go on. Without one the client does not switch Skype online.
    using TAskSwitchOnline = std::function<bool()>;

    explicit CSkypeImport(ISkypeLink& link, TAskSwitchOnline ask = {});
    ~CSkypeImport();
    CSkypeImport(const CSkypeImport&) = delete;
    CSkypeImport& operator=(const CSkypeImport&) = delete;

    // Starts a new run (a worker still held from the last one is ended first).
    void Start(platform::win::HWND owner, uint32_t message);
    // Ends the worker and waits for it.
    void Stop();
    // Asks for the end of the run.
    void RequestStop();

    EResult GetResult();
    std::vector<std::string> GetResults();

    // ---- The hidden window's messages (the link's worker thread) -----------
    void OnWindowReady(uint32_t discoverMessage, uint32_t attachMessage);
    // True when the message was one of the client's (the result to return
    // is in `result`).
    bool OnWindowMessage(platform::win::UINT message, platform::win::WPARAM wParam, platform::win::LPARAM lParam,
                         platform::win::LRESULT& result);
    void OnTimeout();

private:
    using HWND = platform::win::HWND;
    void ResetRun() REQUIRES(m_lock);
    bool OnCopyData(HWND sender, const platform::win::COPYDATASTRUCT* copy) REQUIRES(m_lock);
    bool OnAttach(HWND sender, platform::win::LPARAM answer) REQUIRES(m_lock);
    void Dispatch() REQUIRES(m_lock);
    bool DispatchRule() REQUIRES(m_lock);
    void Finish() REQUIRES(m_lock);
    void NotifyOwner(EResult result) REQUIRES(m_lock);
    void OnProtocolStep() REQUIRES(m_lock);
    void OnProtocolReply() REQUIRES(m_lock);
    void OnUserStatus(bool usable) REQUIRES(m_lock);
    void SearchFriends() REQUIRES(m_lock);
    void OnFriendList() REQUIRES(m_lock);
    void AskNextFriend() REQUIRES(m_lock);
    void OnStatusReply() REQUIRES(m_lock);
    void NextFullName() REQUIRES(m_lock);
    void OnFullNameReply() REQUIRES(m_lock);
    // Sends `command` to the peer without holding the lock; false when it
    // was not delivered.
    bool SendCommand(const std::string& command) REQUIRES(m_lock);
    bool SendOrFail(const std::string& command) REQUIRES(m_lock);
    std::string BuildEntry(const char* marker) REQUIRES(m_lock);
    bool Stopping() const { return m_stop.IsSet(); }

    ISkypeLink& m_link;
    TAskSwitchOnline m_ask;
    platform::RecursiveMutex m_lock;
    HWND m_owner GUARDED_BY(m_lock) = nullptr;
    HWND m_skypeWindow GUARDED_BY(m_lock) = nullptr;
    uint32_t m_notifyMessage GUARDED_BY(m_lock) = 0;
    int32_t m_index GUARDED_BY(m_lock) = 0;
    bool m_useCommandIds GUARDED_BY(m_lock) = false;
    int m_phase GUARDED_BY(m_lock) = -1;  // the status list of the last full-name command
    bool m_finished GUARDED_BY(m_lock) = false;
    bool m_protocolRetried GUARDED_BY(m_lock) = false;
    bool m_awaitingUserStatus GUARDED_BY(m_lock) = false;
    bool m_switchedOnline GUARDED_BY(m_lock) = false;
    bool m_watchingConnection GUARDED_BY(m_lock) = false;
    bool m_limitReached GUARDED_BY(m_lock) = false;
    bool m_running GUARDED_BY(m_lock) = false;
    uint32_t m_discoverMessage GUARDED_BY(m_lock) = 0;
    uint32_t m_attachMessage GUARDED_BY(m_lock) = 0;
    std::string m_reply GUARDED_BY(m_lock);
    std::string m_oldStatus GUARDED_BY(m_lock);
    std::vector<std::string> m_friends GUARDED_BY(m_lock);
    std::vector<std::string> m_statusLists[5] GUARDED_BY(m_lock);
    std::vector<std::string> m_results GUARDED_BY(m_lock);
    EResult m_result GUARDED_BY(m_lock) = resNone;
    EMessage m_message GUARDED_BY(m_lock) = mesUndefined;
    int32_t m_protocolVersion GUARDED_BY(m_lock) = 0;
    platform::Event m_stop{platform::Event::Reset::Manual};
};

}  // namespace contacts::import

#pragma once
// VoipAPI: the user's other programs (its clients) find the softphone with a
// registered-message handshake ("VoipAPIDiscover", answered with
// "VoipAPIAttach"), drive it with text commands in WM_COPYDATA and receive
// its replies and notifications the same way.
//
// Threads: the message thread (the hidden window, the handshake, parsing,
// the handlers and the host callbacks), a transmit thread for each client
// with something waiting (each client has a queue of its own, so that one
// that takes its messages slowly or not at all holds up no other) and the
// timer queue's thread (client time-outs, the end of a mute, the
// attach-time status broadcast, the friends-search hold). One lock guards
// the client table, the timers, the flags and the records that two threads
// touch; it is never held while sending.
//
// Only programs of the same user reach the window (the message layer checks
// the peer), and only those the host approved are served: a client is the
// process at the other end of the connection its command came over. Calls
// to telephone numbers, SMS and signing out with the password forgotten are
// confirmed by the host each time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/core/queue/BlockingQueue.h"
#include "framework/memdbs/MemDbsTimerQueue.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"
#include "platform/thread/Thread.h"
#include "platform/win/Window.h"
#include "voipapi/VoipApiTypes.h"

class CVoipApi {
public:
    using HWND = platform::win::HWND;

    // One reply or notification waiting for the transmit thread.
    struct TransmitItem {
        HWND target = nullptr;  // null: every attached client
        uint32_t messageNumber = 0;
        std::string text;  // sent with its terminating NUL
        // An Attach answer instead of a text (sent also while muted): the
        // window it names and its status.
        bool attach = false;
        HWND attachWindow = nullptr;
        platform::win::LPARAM attachStatus = 0;
    };

    // A client as the handlers see it: its window and its process.
    struct Client {
        HWND window = nullptr;
        VoipApiClientIdentity identity;
    };

    struct Options {
        // How long a client may take to take one message; one that takes
        // longer is detached.
        uint32_t sendTimeoutMs = 5000;
        // False: Start only takes the host; no window, no threads. Commands
        // are then given with HandleCommand and replies taken with
        // TakeTransmitItem.
        bool serve = true;
    };

    CVoipApi();
    explicit CVoipApi(const Options& options);
    ~CVoipApi();
    CVoipApi(const CVoipApi&) = delete;
    CVoipApi& operator=(const CVoipApi&) = delete;

    // Takes the host and starts the timer queue, the message thread (which
    // makes the hidden window before Start returns) and the transmit thread.
    bool Start(bool skypeCompatible, const VoipApiHost& host);
    // Detaches the host and ends the threads without waiting for them.
    void Stop();
    // Nothing is sent for the next 5 s (the audio device list changed).
    void SuspendTransmit();

    // The hidden window (null when there is none).
    HWND GetHiddenWindow();
    // The attached clients' windows, in ascending order.
    std::vector<HWND> GetAttachedClients();
    // Handles every timer that is due on the tick source now.
    void RunDueTimers();

    // The command text of WM_COPYDATA data: the first `size` bytes, cut at
    // the first NUL when one comes earlier.
    static std::string CommandText(const void* data, size_t size);
    // Parses and answers one command of an approved client (what the message
    // thread does with a WM_COPYDATA once the client is known).
    void HandleCommand(const Client& client, uint32_t messageNumber, const std::string& text);
    // Without serving: the oldest queued reply or notification.
    bool TakeTransmitItem(TransmitItem& item);

    // Vocabulary.
    static const char* GetCommandName(int id);
    static const char* GetPropertyName(int id);
    static const char* GetEmptyListReply(int id);
    static const char* GetCallTypeName(int type);
    static void EncodeText(std::string& text);
    static void DecodeText(std::string& text);
    // DecodeText's character conversion alone ("&" stays).
    static void DecodeCharacters(std::string& text);

    // Parser.
    int ParseCommand(const std::string& text, std::string& argument, int& argumentNumber, std::string& argument2);
    static bool MatchKeyword(std::string& text, const char* keyword);
    static int ParseObjectProperty(std::string& text, std::string& object);
    static int ParseCallAction(std::string& text, std::string& callId);

    // Dispatcher.
    bool DefaultReply(const VoipApiCommand& command);
    void Dispatch(const VoipApiCommand& command);
    void QueueReply(HWND client, uint32_t messageNumber, const std::string& text);
    void QueueNotification(uint32_t messageNumber, const std::string& text);

    // Notifications, from the main window's thread.
    void SendUserStatus(int status);
    void SendUserOnlineStatus(std::string name, int type, int status, bool removed);
    void SendCallStatus(int callId, int code);
    void SendCallInfo(int callId, int code, std::string text);
    void SendDialText(std::string text);
    void SendGroup(std::string text);
    void SendAudioDevices(std::string input, std::string output, bool alternative);
    void SendSmsResponse(std::string state);

    int GetProtocolVersion() const { return m_protocolVersion.load(); }
    // The client whose command is being handled; read only on the message
    // thread (from inside a host callback).
    const VoipApiClientIdentity& ServedClient() const { return m_currentClient.identity; }

private:
    class CHiddenWindow;
    struct ApprovalRecord {
        uint64_t startTime = 0;
        bool approved = false;
    };

    VoipApiHost Host();
    bool StartMessageThread();
    bool MakeHiddenWindow();
    struct Outbox;
    void PutTransmitItem(TransmitItem item);
    std::vector<uint64_t> Recipients(HWND target);
    void PutInOutboxes(const TransmitItem& item, const std::vector<uint64_t>& recipients);
    void QueueAttach(HWND client, HWND window, platform::win::LPARAM status);
    void ReapIdleOutboxes() REQUIRES(m_transmitLock);
    size_t OutboxesOf(uint32_t process) REQUIRES(m_transmitLock);
    void JoinTransmitThreads();
    void SendQueued(uint64_t client);
    bool TakeQueued(uint64_t client, TransmitItem& item);
    bool SendTo(HWND target, const TransmitItem& item);
    void Detach(HWND client);
    static void OnTimerCallback(uintptr_t self);
    bool OnTimer();
    void BroadcastOwnStatus();

    // Parser branches.
    int ParseSearch(std::string& rest, std::string& argument);
    int ParseGet(std::string& rest, std::string& argument, int& argumentNumber);
    int ParseSet(std::string& rest, std::string& argument, int& argumentNumber, std::string& argument2);
    int HoldFriendsSearch(int variant);

    // Window procedure parts.
    platform::win::LRESULT WindowProc(HWND hwnd, platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam);
    void OnDiscover(HWND client);
    void OnCopyData(HWND sender, const platform::win::COPYDATASTRUCT* data);
    void OnWindowClosing();
    bool IsApproved(const VoipApiClientIdentity& identity);
    void AttachClient(HWND client, bool scheduleStatus) REQUIRES(m_lock);
    void SetTimer(uint64_t window, uint32_t hold, uint32_t value, uint32_t ms) REQUIRES(m_lock);

    // Handlers.
    void FriendsSearch(const VoipApiCommand& command, std::string& reply);
    void OwnStatusQuery(const VoipApiCommand& command, std::string& reply);
    std::string GetUserProperty(const std::string& handle, int property);
    bool LookUpContact(const std::string& handle, CContact& contact);
    std::string AudioDeviceName(const VoipApiCommand& command);
    std::string CallHistory(const VoipApiCommand& command, bool fetched, bool fetchOk,
                            std::vector<VoipApiCallRecord>& calls);
    void RebuildHistory(const std::vector<VoipApiCallRecord>& calls);
    std::string HistoryColumn(const VoipApiCommand& command);
    std::string CallControl(const VoipApiCommand& command);
    std::string ExecuteCommand(const VoipApiCommand& command);
    std::string Execute(int code, const std::string& input);
    bool ConfirmationDue();
    bool Confirm(EVoipApiConfirm what, const std::string& detail);
    std::string PlaceCall(const std::string& target, bool direct);
    std::string PostCallAction(int callId, int id);
    void ApplyRequestedAudioDevices();
    bool FindCallTarget(const std::string& decoded, std::string& destination, bool& peerToPeer, CContact& found);
    void ReplaceContactList(std::vector<CContact> contacts);

    const Options m_options;

    platform::RecursiveMutex m_lock;
    VoipApiHost m_host GUARDED_BY(m_lock);
    HWND m_hidden GUARDED_BY(m_lock) = nullptr;
    platform::win::UINT m_discoverMessage = 0;
    platform::win::UINT m_attachMessage = 0;
    bool m_skypeCompatible = false;
    bool m_mainWindowAttachDue GUARDED_BY(m_lock) = false;
    bool m_statusBroadcastScheduled GUARDED_BY(m_lock) = false;
    bool m_muted GUARDED_BY(m_lock) = false;
    unsigned m_droppedWhileMuted GUARDED_BY(m_lock) = 0;
    bool m_friendsSearchHeld GUARDED_BY(m_lock) = false;
    std::map<uint64_t, VoipApiClientIdentity> m_clients GUARDED_BY(m_lock);
    // Clients detached because they stopped taking their messages: what is
    // still queued for them is dropped, until they attach again.
    std::set<uint64_t> m_detached GUARDED_BY(m_lock);
    // Every call under m_lock, but Start and Stop (its callback takes the lock).
    CMemDbsTimerQueue m_timers;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_stopping{false};

    // The message thread's own state.
    int m_lastFriendsSearch = -1;
    std::map<uint32_t, ApprovalRecord> m_approvals;
    Client m_currentClient;
    std::string m_requestedAudioIn;
    std::string m_requestedAudioOut;
    std::string m_friendsReply;
    std::string m_defaultDirectCallTarget;
    uint32_t m_lastConfirmation = 0;
    bool m_haveConfirmation = false;
    std::string m_lastUserHandle;
    int m_lastUserProperty = 0;
    std::vector<std::string> m_historyNames, m_historyTypes, m_historyDurations, m_historyEndCauses,
        m_historyStartTimes;

    // Records from the host, replaced under the lock only.
    std::vector<CContact> m_ownRecord GUARDED_BY(m_lock);
    std::vector<CContact> m_contactList GUARDED_BY(m_lock);
    bool m_haveContactList GUARDED_BY(m_lock) = false;
    std::vector<CContact> m_lookedUpContact GUARDED_BY(m_lock);
    std::string m_announcedAudioIn GUARDED_BY(m_lock);
    std::string m_announcedAudioOut GUARDED_BY(m_lock);

    std::atomic<int> m_protocolVersion{6};

    // Without serving: every reply and notification, for TakeTransmitItem.
    Tav::CBlockingQueue<TransmitItem> m_queue;
    platform::win::CMessageThread m_messageThread;
    std::unique_ptr<CHiddenWindow> m_window;  // the message thread's own
    // What waits for one client, and the thread that sends it: the thread
    // runs while the queue has items and ends when it finds it empty.
    struct Outbox {
        std::deque<TransmitItem> items;
        platform::Thread thread;
        bool sending = false;
    };
    // Taken after m_lock when both are held; never held while sending.
    platform::Mutex m_transmitLock;
    std::map<uint64_t, Outbox> m_outboxes GUARDED_BY(m_transmitLock);
};

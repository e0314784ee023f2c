// The server: hidden window and handshake, the client table, receipt of
// commands, the clients' queues and their transmit threads, and the timers.
#include "voipapi/VoipApi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/InterProcess.h"
#include "platform/win/WindowMessages.h"

using namespace platform::win;

namespace {

// The Attach message's lParam.
constexpr LPARAM kAttachSucceeded = 0;
constexpr LPARAM kAttachRefused = 2;
constexpr LPARAM kAttachMainWindow = 4;
constexpr LPARAM kAttachAvailable = 0x8001;
// Ends the message thread: the hidden window destroys itself on its thread.
constexpr UINT kStopMessage = WM_USER + 1;
// The timers, by their fourth id word (the first two name a window).
constexpr uint32_t kStatusBroadcastValue = 1296;
constexpr uint32_t kClientTimeoutMs = 60000;
constexpr uint32_t kStatusBroadcastDelayMs = 1000;
constexpr uint32_t kMuteMs = 5000;
// The most a command may carry from another program; far more than any
// command needs, and refused before it is read.
constexpr uint32_t kMaxCommandBytes = 64u << 10;
constexpr uint32_t kFriendsHoldMs = 5000;
// The most replies and notifications that wait for one client; what comes
// beyond is lost, as with a full transmit queue.
constexpr size_t kOutboxLimit = 256;
// The most windows of one process with something waiting (each has a
// thread while it has): a process that names many windows of its own and
// reads none of them makes no more threads than this.
constexpr size_t kOutboxesPerProcess = 8;
// The reply to every command of a client the host did not approve.
constexpr const char* kAccessDenied = "ERROR 1 Access denied";

uint32_t Low(uint64_t value) { return static_cast<uint32_t>(value); }
uint32_t High(uint64_t value) { return static_cast<uint32_t>(value >> 32); }

// What the system says of process `pid` of this user; false when it is gone
// or belongs to another user.
bool ReadClientIdentity(uint32_t pid, VoipApiClientIdentity& identity) {
    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat st {};
    if (pid == 0 || ::stat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    std::ifstream statFile(folder + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may
    // hold anything: the start time is the 20th of them.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    size_t at = close + 1;
    std::string field;
    for (int i = 0; i < 20; ++i) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        const size_t end = stat.find(' ', at);
        field = stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? stat.size() : end;
    }
    identity.pid = pid;
    identity.startTime = std::strtoull(field.c_str(), nullptr, 10);
    char target[4096];
    const ssize_t n = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    identity.executable = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
    return true;
}

}  // namespace

// The hidden window: every message goes to the server's window procedure.
class CVoipApi::CHiddenWindow : public CWindow {
public:
    explicit CHiddenWindow(CVoipApi& owner) : m_owner(owner) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        return m_owner.WindowProc(m_hWnd, message, wParam, lParam);
    }

private:
    CVoipApi& m_owner;
};

CVoipApi::CVoipApi() : CVoipApi(Options()) {}

CVoipApi::CVoipApi(const Options& options) : m_options(options), m_messageThread("VoipAPI MessageThread") {}

CVoipApi::~CVoipApi() {
    m_closing = true;
    Stop();
    // The threads use the members below: wait for all three.
    m_messageThread.Stop();
    JoinTransmitThreads();
    m_timers.Stop();
}

bool CVoipApi::Start(bool skypeCompatible, const VoipApiHost& host) {
    // Threads of an earlier Start end once they see the stop.
    m_messageThread.Stop();
    JoinTransmitThreads();
    m_skypeCompatible = skypeCompatible;
    m_stopping = false;
    {
        platform::RecursiveLock lock(m_lock);
        m_host = host;
    }
    if (!m_timers.IsStarted()) m_timers.Start(&CVoipApi::OnTimerCallback, reinterpret_cast<uintptr_t>(this));
    m_queue.Init(5);
    if (!m_options.serve) return true;
    StartInterProcessMessages();
    // The hidden window exists once this returns; a client's transmit
    // thread starts with the first item to send to it.
    return StartMessageThread();
}

void CVoipApi::Stop() {
    m_stopping = true;
    m_queue.Abort();
    HWND hidden = nullptr;
    {
        platform::RecursiveLock lock(m_lock);
        hidden = m_hidden;
        m_hidden = nullptr;
        m_host = VoipApiHost();
    }
    if (hidden != nullptr) PostMessage(hidden, kStopMessage, 0, 0);
}

void CVoipApi::SuspendTransmit() {
    platform::RecursiveLock lock(m_lock);
    if (!m_muted) m_droppedWhileMuted = 0;
    m_muted = true;
    SetTimer(HwndValue(m_hidden) != 0 ? HwndValue(m_hidden) : 1, 0, 0, kMuteMs);
}

VoipApiHost CVoipApi::Host() {
    platform::RecursiveLock lock(m_lock);
    return m_host;
}

HWND CVoipApi::GetHiddenWindow() {
    platform::RecursiveLock lock(m_lock);
    return m_hidden;
}

std::vector<HWND> CVoipApi::GetAttachedClients() {
    platform::RecursiveLock lock(m_lock);
    std::vector<HWND> clients;
    for (const auto& entry : m_clients) clients.push_back(HwndFromValue(entry.first));
    return clients;
}

void CVoipApi::SetTimer(uint64_t window, uint32_t hold, uint32_t value, uint32_t ms) {
    m_timers.SetTimer(Low(window), High(window), hold, value, ms, false);
}

// ---- message thread -------------------------------------------------------

// The hidden window's queue is served by a thread only while it has
// something to do; every thread that serves it is "VoipAPI MessageThread".
bool CVoipApi::StartMessageThread() {
    CMessageThread::Service service;
    service.setup = [this] { return MakeHiddenWindow(); };
    service.dispatch = [this](MSG& msg) {
        DispatchMessage(&msg);
        return !m_stopping;
    };
    service.teardown = [this] {
        if (m_window && m_window->GetSafeHwnd() != nullptr) {
            SetCopyDataLimit(m_window->m_hWnd, 0);
            m_window->DestroyWindow();
        }
        m_window.reset();
    };
    return m_messageThread.Start(std::move(service));
}

// On the message thread: the hidden window and the Attach broadcast; false
// (the loop does not run) when there is no window or the stop came first.
bool CVoipApi::MakeHiddenWindow() {
    m_window = std::make_unique<CHiddenWindow>(*this);
    if (!m_window->Create()) return false;
    SetCopyDataLimit(m_window->m_hWnd, kMaxCommandBytes);
    m_discoverMessage = RegisterWindowMessage(m_skypeCompatible ? "SkypeControlAPIDiscover" : "VoipAPIDiscover");
    m_attachMessage = RegisterWindowMessage(m_skypeCompatible ? "SkypeControlAPIAttach" : "VoipAPIAttach");
    {
        platform::RecursiveLock lock(m_lock);
        m_hidden = m_window->m_hWnd;
    }
    if (m_stopping) return false;
    PostMessage(HWND_BROADCAST, m_attachMessage, 0, kAttachAvailable);
    return true;
}

LRESULT CVoipApi::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kStopMessage) {
        DestroyWindow(hwnd);
        return 1;
    }
    if (message != 0 && message == m_discoverMessage) {
        OnDiscover(reinterpret_cast<HWND>(wParam));
        return 1;
    }
    switch (message) {
        case WM_COPYDATA:
            OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 1;
        case WM_DESTROY:
            OnWindowClosing();
            PostQuitMessage(0);
            return 1;
        case WM_CLOSE:
            OnWindowClosing();
            return 1;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void CVoipApi::OnWindowClosing() {
    platform::RecursiveLock lock(m_lock);
    m_mainWindowAttachDue = true;
    m_statusBroadcastScheduled = false;
}

bool CVoipApi::IsApproved(const VoipApiClientIdentity& identity) {
    const auto known = m_approvals.find(identity.pid);
    if (known != m_approvals.end() && known->second.startTime == identity.startTime) return known->second.approved;
    const VoipApiHost host = Host();
    const bool approved = host.ApproveClient != nullptr && host.ApproveClient(host.hostContext, identity);
    m_approvals[identity.pid] = ApprovalRecord{identity.startTime, approved};
    return approved;
}

void CVoipApi::AttachClient(HWND client, bool scheduleStatus) {
    const uint64_t key = HwndValue(client);
    m_detached.erase(key);
    if (m_clients.find(key) == m_clients.end()) {
        VoipApiClientIdentity identity;
        identity.pid = High(key);
        m_clients.emplace(key, identity);
    }
    SetTimer(key, 0, 0, kClientTimeoutMs);
    if (scheduleStatus) SetTimer(0, 0, kStatusBroadcastValue, kStatusBroadcastDelayMs);
}

void CVoipApi::OnDiscover(HWND client) {
    // Whatever is sent goes to the process that the handle names.
    VoipApiClientIdentity identity;
    if (client == nullptr || !ReadClientIdentity(static_cast<uint32_t>(HwndValue(client) >> 32), identity)) return;
    HWND hidden = nullptr;
    HWND mainWindow = nullptr;
    bool mainWindowDue = false;
    const bool approved = IsApproved(identity);
    {
        platform::RecursiveLock lock(m_lock);
        hidden = m_hidden;
        mainWindow = m_host.mainWindow;
        if (approved) {
            mainWindowDue = m_mainWindowAttachDue;
            m_mainWindowAttachDue = false;
        }
    }
    if (!approved) {
        QueueAttach(client, hidden, kAttachRefused);
        return;
    }
    QueueAttach(client, hidden, kAttachSucceeded);
    if (mainWindowDue) QueueAttach(client, mainWindow, kAttachMainWindow);
    platform::RecursiveLock lock(m_lock);
    const bool schedule = !m_statusBroadcastScheduled;
    m_statusBroadcastScheduled = true;
    AttachClient(client, schedule);
}

void CVoipApi::OnCopyData(HWND sender, const COPYDATASTRUCT* data) {
    if (data == nullptr || data->cbData == 0 || data->lpData == nullptr) return;
    // The client is the process at the other end of the connection; the
    // window it names for replies must be one of its own.
    PeerProcess peer;
    if (!GetCopyDataSender(data, &peer)) peer.pid = static_cast<uint32_t>(::getpid());
    if (sender == nullptr || HwndValue(sender) >> 32 != peer.pid) return;
    Client client{sender, {}};
    if (!ReadClientIdentity(peer.pid, client.identity)) return;
    if (Host().GetContacts == nullptr) return;
    const std::string text = CommandText(data->lpData, data->cbData);
    if (!IsApproved(client.identity)) {
        QueueReply(sender, static_cast<uint32_t>(data->dwData), kAccessDenied);
        return;
    }
    {
        platform::RecursiveLock lock(m_lock);
        const bool known = m_clients.find(HwndValue(sender)) != m_clients.end();
        AttachClient(sender, !known);
    }
    HandleCommand(client, static_cast<uint32_t>(data->dwData), text);
}

std::string CVoipApi::CommandText(const void* data, size_t size) {
    std::string text(static_cast<const char*>(data), size);
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

void CVoipApi::HandleCommand(const Client& client, uint32_t messageNumber, const std::string& text) {
    {
        platform::RecursiveLock lock(m_lock);
        if (m_clients.find(HwndValue(client.window)) != m_clients.end())
            SetTimer(HwndValue(client.window), 0, 0, kClientTimeoutMs);
    }
    if (Host().GetContacts == nullptr) return;
    m_currentClient = client;
    VoipApiCommand command;
    command.hwndClient = client.window;
    command.messageNumber = messageNumber;
    command.commandText = text;
    command.commandId = ParseCommand(text, command.argument, command.argumentNumber, command.argument2);
    if (!DefaultReply(command)) Dispatch(command);
}

// ---- queueing and the transmit thread -------------------------------------

void CVoipApi::QueueReply(HWND client, uint32_t messageNumber, const std::string& text) {
    {
        // Produced while muted: dropped, not delayed.
        platform::RecursiveLock lock(m_lock);
        if (m_muted) {
            ++m_droppedWhileMuted;
            return;
        }
    }
    PutTransmitItem(TransmitItem{client, messageNumber, text});
}

// Each recipient's item goes into its own queue, whose thread starts with
// the first item and ends when it finds the queue empty. Both are decided
// under m_transmitLock, so that no item waits without a thread.
void CVoipApi::PutTransmitItem(TransmitItem item) {
    if (!m_options.serve) {
        m_queue.Put(std::move(item));
        return;
    }
    PutInOutboxes(item, Recipients(item.target));
}

void CVoipApi::PutInOutboxes(const TransmitItem& item, const std::vector<uint64_t>& recipients) {
    platform::MutexLock lock(m_transmitLock);
    if (m_stopping) return;
    ReapIdleOutboxes();
    for (const uint64_t client : recipients) {
        if (m_outboxes.count(client) == 0 && OutboxesOf(High(client)) >= kOutboxesPerProcess) continue;
        Outbox& box = m_outboxes[client];
        if (box.items.size() >= kOutboxLimit) continue;
        box.items.push_back(item);
        if (!box.sending) box.sending = box.thread.Start([this, client] { SendQueued(client); });
    }
}

// The Attach answers go from the client's queue too: one that does not take
// them holds up no other client's command.
void CVoipApi::QueueAttach(HWND client, HWND window, LPARAM status) {
    TransmitItem item;
    item.target = client;
    item.attach = true;
    item.attachWindow = window;
    item.attachStatus = status;
    PutInOutboxes(item, {HwndValue(client)});
}

// The one client an item names (unless it was detached), or every attached
// client; nobody while muted.
std::vector<uint64_t> CVoipApi::Recipients(HWND target) {
    platform::RecursiveLock lock(m_lock);
    std::vector<uint64_t> recipients;
    if (m_muted) return recipients;
    if (target != nullptr) {
        if (m_detached.count(HwndValue(target)) == 0) recipients.push_back(HwndValue(target));
        return recipients;
    }
    for (const auto& entry : m_clients) recipients.push_back(entry.first);
    return recipients;
}

size_t CVoipApi::OutboxesOf(uint32_t process) {
    size_t count = 0;
    for (const auto& box : m_outboxes)
        if (High(box.first) == process) ++count;
    return count;
}

// A queue whose thread ended has nothing left: its thread is through with
// the lock and only returns.
void CVoipApi::ReapIdleOutboxes() {
    for (auto box = m_outboxes.begin(); box != m_outboxes.end();) {
        if (box->second.sending) {
            ++box;
            continue;
        }
        box->second.thread.Join();
        box = m_outboxes.erase(box);
    }
}

// After a stop: a thread still sending finds its queue gone after that send.
void CVoipApi::JoinTransmitThreads() {
    std::map<uint64_t, Outbox> boxes;
    {
        platform::MutexLock lock(m_transmitLock);
        boxes.swap(m_outboxes);
    }
    for (auto& box : boxes) box.second.thread.Join();
}

void CVoipApi::QueueNotification(uint32_t messageNumber, const std::string& text) {
    QueueReply(nullptr, messageNumber, text);
}

bool CVoipApi::TakeTransmitItem(TransmitItem& item) {
    return m_queue.Get(item, 0) == Tav::CBlockingQueue<TransmitItem>::kDone;
}

void CVoipApi::SendQueued(uint64_t client) {
    platform::SetCurrentThreadName("VoipAPI TransmitThread");
    const HWND target = HwndFromValue(client);
    for (TransmitItem item; TakeQueued(client, item);) {
        if (!item.attach) {
            platform::RecursiveLock lock(m_lock);
            if (m_muted || m_detached.count(client) != 0) continue;
        }
        SendTo(target, item);
    }
}

// The client's next item; false (and the thread ends) when there is none
// or the server stops.
bool CVoipApi::TakeQueued(uint64_t client, TransmitItem& item) {
    platform::MutexLock lock(m_transmitLock);
    const auto box = m_outboxes.find(client);
    if (box == m_outboxes.end()) return false;
    if (m_stopping || box->second.items.empty()) {
        box->second.items.clear();
        box->second.sending = false;
        return false;
    }
    item = std::move(box->second.items.front());
    box->second.items.pop_front();
    return true;
}

bool CVoipApi::SendTo(HWND target, const TransmitItem& item) {
    std::string text = item.text;
    COPYDATASTRUCT copy;
    copy.dwData = item.messageNumber;
    copy.cbData = static_cast<DWORD>(text.size() + 1);
    copy.lpData = text.data();
    const HWND hidden = GetHiddenWindow();
    bool timedOut = false;
    const BOOL sent =
        item.attach ? SendMessageTimeout(target, m_attachMessage, HwndValue(item.attachWindow), item.attachStatus,
                                         m_options.sendTimeoutMs, nullptr, &timedOut)
                    : SendMessageTimeout(target, WM_COPYDATA, reinterpret_cast<WPARAM>(hidden),
                                         reinterpret_cast<LPARAM>(&copy), m_options.sendTimeoutMs, nullptr, &timedOut);
    // A client that stops taking its messages would hold up every other.
    if (!sent && timedOut) Detach(target);
    return sent != 0;
}

// What still waits for the client goes with it.
void CVoipApi::Detach(HWND client) {
    platform::RecursiveLock lock(m_lock);
    m_clients.erase(HwndValue(client));
    m_detached.insert(HwndValue(client));
    m_timers.KillTimer(Low(HwndValue(client)), High(HwndValue(client)), 0, 0);
    platform::MutexLock transmit(m_transmitLock);
    const auto box = m_outboxes.find(HwndValue(client));
    if (box != m_outboxes.end()) box->second.items.clear();
}

// ---- timers ---------------------------------------------------------------

void CVoipApi::OnTimerCallback(uintptr_t self) { reinterpret_cast<CVoipApi*>(self)->OnTimer(); }

void CVoipApi::RunDueTimers() {
    while (OnTimer()) {
    }
}

bool CVoipApi::OnTimer() {
    if (m_closing) return false;
    uint32_t id1 = 0, id2 = 0, hold = 0, value = 0;
    {
        platform::RecursiveLock lock(m_lock);
        if (!m_timers.GetExpiredTimer(id1, id2, hold, value)) return false;
        const uint64_t window = uint64_t{id2} << 32 | id1;
        if (window != 0) {
            // A client's time-out, or the end of a mute (the hidden window's).
            m_clients.erase(window);
            if (m_muted)
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                    "VoipAPI - the mute ended (%u texts dropped)", m_droppedWhileMuted);
            m_muted = false;
        }
        if (hold != 0) m_friendsSearchHeld = false;
    }
    if (value == kStatusBroadcastValue) BroadcastOwnStatus();
    return true;
}

void CVoipApi::BroadcastOwnStatus() {
    const VoipApiHost host = Host();
    if (host.GetContacts == nullptr) return;
    std::vector<CContact> own;
    const bool ok = host.GetContacts(host.hostContext, 0, own, std::string(), 0);
    std::string text = "USERSTATUS OFFLINE";
    {
        platform::RecursiveLock lock(m_lock);
        m_ownRecord = std::move(own);
        if (ok && !m_ownRecord.empty()) {
            const int status = m_ownRecord.front().m_Status;
            text = status == 0   ? "USERSTATUS UNKNOWN"
                   : status == 3 ? "USERSTATUS ONLINE"
                   : status == 4 ? "USERSTATUS AWAY"
                                 : "USERSTATUS OFFLINE";
        }
        QueueNotification(0, text);
    }
}

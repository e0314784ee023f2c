#include "contacts/import/SkypeImport.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace contacts::import {

namespace win = platform::win;

namespace {

const std::string kSearchId = "#1296_search_friends^";
const std::string kStatusId = "#1296_online_status^";
// The status lists in the order their full names are asked for.
constexpr std::array<const char*, 5> kStatusWords = {" SKYPEOUT", " NA", " AWAY", " ONLINE", " OFFLINE"};
constexpr std::array<const char*, 5> kMarkers = {"<#SKYPEOUT#>", "<#NA#>", "<#AWAY#>", "<#ONLINE#>", "<#OFFLINE#>"};
constexpr std::array<const char*, 5> kPhaseIds = {"#1296_skype_out^ ", "#1296_skype_na^ ", "#1296_skype_away^ ",
                                                  "#1296_skype_online^ ", "#1296_skype_offline^ "};
constexpr int kOfflineList = 4;
const std::array<std::string, 7> kUsableStatus = {
    "USERSTATUS ONLINE",        "USERSTATUS OFFLINE",        "USERSTATUS SKYPE ME", "USERSTATUS AWAY",
    "USERSTATUS NOT AVAILABLE", "USERSTATUS DO NOT DISTURB", "USERSTATUS INVISIBLE"};

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A Skype name that can stand in a command as one word.
bool IsUsableName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const unsigned char c : name)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

// The whole number after "PROTOCOL " (0 when there is none).
int32_t ProtocolNumber(const std::string& reply) {
    size_t at = reply.find_first_of("0123456789");
    int32_t value = 0;
    for (; at < reply.size() && std::isdigit(static_cast<unsigned char>(reply[at])) && value < 100000; ++at)
        value = value * 10 + (reply[at] - '0');
    return value;
}

}  // namespace

CSkypeImport::CSkypeImport(ISkypeLink& link, TAskSwitchOnline ask) : m_link(link), m_ask(std::move(ask)) {}

CSkypeImport::~CSkypeImport() { Stop(); }

void CSkypeImport::Start(HWND owner, uint32_t message) {
    Stop();
    {
        platform::RecursiveLock lock(m_lock);
        m_result = resNone;
        m_owner = owner;
        m_notifyMessage = message;
        ResetRun();
        m_running = true;
    }
    m_stop.Reset();
    if (!m_link.Open(*this)) {
        platform::RecursiveLock lock(m_lock);
        m_running = false;
    }
}

void CSkypeImport::ResetRun() {
    m_friends.clear();
    for (auto& list : m_statusLists) list.clear();
    m_results.clear();
    m_result = resNone;
    m_message = mesUndefined;
    m_finished = m_protocolRetried = m_awaitingUserStatus = m_switchedOnline = m_watchingConnection = false;
    m_limitReached = false;
    m_skypeWindow = nullptr;
    m_reply.clear();
    m_oldStatus.clear();
    m_index = 0;
    m_phase = -1;
}

void CSkypeImport::Stop() {
    HWND peer = nullptr;
    std::string restore;
    {
        platform::RecursiveLock lock(m_lock);
        if (!m_running) return;
        m_running = false;
        m_friends.clear();
        for (auto& list : m_statusLists) list.clear();
        if (m_switchedOnline && !m_oldStatus.empty()) restore = "SET USERSTATUS " + m_oldStatus;
        m_switchedOnline = false;
        peer = m_skypeWindow;
    }
    if (!restore.empty() && peer != nullptr) m_link.Send(peer, restore);
    m_stop.Set();
    m_link.Close();
}

void CSkypeImport::RequestStop() {
    HWND peer = nullptr;
    HWND owner = nullptr;
    uint32_t notify = 0;
    std::string restore;
    {
        platform::RecursiveLock lock(m_lock);
        if (!m_running || m_finished) return;
        if (m_switchedOnline) {
            restore = "SET USERSTATUS " + (m_oldStatus.empty() ? std::string("OFFLINE") : m_oldStatus);
            m_switchedOnline = false;
            peer = m_skypeWindow;
        }
        m_result = resStopRequest;
        m_link.KillTimeout();
        m_finished = true;
        m_message = mesUndefined;
        m_reply.clear();
        owner = m_owner;
        notify = m_notifyMessage;
    }
    // Both without the lock: the peer's answer reaches the worker thread, and
    // the owner, told at once on this thread, may end the worker.
    if (peer != nullptr) m_link.Send(peer, restore);
    if (owner != nullptr)
        win::SendNotifyMessage(owner, notify, static_cast<win::WPARAM>(resStopRequest),
                               reinterpret_cast<win::LPARAM>(&m_results));
}

CSkypeImport::EResult CSkypeImport::GetResult() {
    platform::RecursiveLock lock(m_lock);
    return m_result;
}

std::vector<std::string> CSkypeImport::GetResults() {
    platform::RecursiveLock lock(m_lock);
    return m_results;
}

void CSkypeImport::OnWindowReady(uint32_t discoverMessage, uint32_t attachMessage) {
    {
        platform::RecursiveLock lock(m_lock);
        m_discoverMessage = discoverMessage;
        m_attachMessage = attachMessage;
        m_link.SetTimeout(kAttachTimeoutMs);
    }
    m_link.BroadcastDiscover();
}

bool CSkypeImport::OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam, win::LRESULT& result) {
    if (Stopping()) {
        result = 0;
        return true;
    }
    platform::RecursiveLock lock(m_lock);
    if (message == win::WM_COPYDATA) {
        result = OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const win::COPYDATASTRUCT*>(lParam));
    } else if (message != 0 && message == m_attachMessage) {
        result = OnAttach(reinterpret_cast<HWND>(wParam), lParam);
    } else {
        return false;
    }
    // What another window sent is not looked at, nor is the last reply again.
    if (result != 0 && m_result != resNone) Dispatch();
    return true;
}

bool CSkypeImport::OnCopyData(HWND sender, const win::COPYDATASTRUCT* copy) {
    if (sender == nullptr || sender != m_skypeWindow || copy == nullptr) return false;
    const char* data = static_cast<const char*>(copy->lpData);
    size_t length = 0;
    while (data != nullptr && length < copy->cbData && data[length] != '\0') ++length;
    m_reply.assign(data != nullptr ? data : "", length);
    return true;
}

bool CSkypeImport::OnAttach(HWND sender, win::LPARAM answer) {
    // Once a peer is known, attach answers of other windows say nothing.
    if (m_skypeWindow != nullptr && sender != m_skypeWindow && answer != kAttachApiAvailable) return false;
    m_link.KillTimeout();
    switch (answer) {
        case kAttachSuccess:
            if (m_skypeWindow == nullptr) m_skypeWindow = sender;
            m_message = mesProtocol;
            m_result = resPending;
            break;
        case kAttachPending:
            m_result = resPending;
            m_link.SetTimeout(kAuthorisationTimeoutMs);
            break;
        case kAttachRefused:
            m_result = resRefused;
            break;
        case kAttachNotAvailable:
            m_result = resNotOnline;
            break;
        case kAttachApiAvailable:
            m_skypeWindow = nullptr;
            m_message = mesApiAvailable;
            m_link.SetTimeout(kAttachTimeoutMs);
            m_link.BroadcastDiscover();
            break;
        default:
            break;
    }
    return true;
}

void CSkypeImport::OnTimeout() {
    platform::RecursiveLock lock(m_lock);
    if (Stopping() || m_finished) return;
    m_link.KillTimeout();
    m_result = resNotOnline;
    Dispatch();
}

void CSkypeImport::Dispatch() {
    if (Stopping() || m_finished) return;
    DispatchRule();
    if (m_finished || (m_result == resPending || m_result == resStopRequest)) return;
    Finish();
}

void CSkypeImport::Finish() {
    m_link.KillTimeout();
    m_finished = true;
    m_message = mesUndefined;
    m_reply.clear();
    NotifyOwner(m_result);
}

void CSkypeImport::NotifyOwner(EResult result) {
    if (m_owner == nullptr) return;
    win::SendNotifyMessage(m_owner, m_notifyMessage, static_cast<win::WPARAM>(result),
                           reinterpret_cast<win::LPARAM>(&m_results));
}

bool CSkypeImport::DispatchRule() {
    const std::string& reply = m_reply;
    if (m_message == mesProtocol) {
        OnProtocolStep();
    } else if (StartsWith(reply, "PROTOCOL") && m_message == mesProtocolResult) {
        OnProtocolReply();
    } else if (m_awaitingUserStatus && StartsWith(reply, "USERSTATUS")) {
        bool usable = false;
        for (const auto& status : kUsableStatus) usable = usable || StartsWith(reply, status);
        OnUserStatus(usable);
    } else if (StartsWith(reply, "CONNSTATUS ONLINE") && m_switchedOnline) {
        m_watchingConnection = true;
        m_message = mesSearchFriends;
        SearchFriends();
    } else if (StartsWith(reply, "CONNSTATUS OFFLINE") && m_watchingConnection) {
        m_result = resStopRequest;
        m_link.KillTimeout();
        m_finished = true;
        m_message = mesUndefined;
        m_reply.clear();
        NotifyOwner(resStopRequest);
    } else if (m_message == mesSearchFriends &&
               (m_useCommandIds ? StartsWith(reply, kSearchId) : StartsWith(reply, "USERS"))) {
        m_message = mesSearchFriendsResult;
        OnFriendList();
    } else if ((m_message == mesOnlineStatus || m_message == mesApiAvailable) &&
               (m_useCommandIds ? StartsWith(reply, kStatusId)
                                : (Contains(reply, "ONLINESTATUS") || Contains(reply, "FULLNAME")))) {
        if (m_message == mesApiAvailable) {
            if (m_index < static_cast<int32_t>(m_friends.size())) AskNextFriend();
        } else {
            m_message = mesOnlineStatusResult;
            OnStatusReply();
        }
    } else if (Contains(reply, "FULLNAME") && m_phase >= 0 &&
               (m_message == mesFullname || m_message == mesApiAvailable)) {
        if (m_message == mesApiAvailable) {
            NextFullName();
        } else {
            m_message = mesFullnameResult;
            OnFullNameReply();
        }
    } else if (Contains(reply, "Access denied")) {
        m_message = mesAccessDenied;
        m_result = m_useCommandIds ? resError : resOldVersionOfSkype;
    } else {
        return false;
    }
    return true;
}

bool CSkypeImport::SendCommand(const std::string& command) {
    if (m_skypeWindow == nullptr || command.size() + 1 > kCommandBuffer) return false;
    return m_link.Send(m_skypeWindow, command);
}

bool CSkypeImport::SendOrFail(const std::string& command) {
    if (SendCommand(command)) return true;
    m_result = resError;
    return false;
}

void CSkypeImport::OnProtocolStep() {
    m_message = mesProtocolResult;
    if (SendCommand("PROTOCOL 99999")) return;
    if (m_protocolRetried) m_skypeWindow = nullptr;
    m_protocolRetried = true;
    m_message = mesUndefined;
    m_link.BroadcastDiscover();
}

void CSkypeImport::OnProtocolReply() {
    m_protocolVersion = ProtocolNumber(m_reply);
    m_useCommandIds = m_protocolVersion >= 4;
    m_awaitingUserStatus = true;
    SendOrFail("GET USERSTATUS");
}

void CSkypeImport::OnUserStatus(bool usable) {
    if (usable) {
        m_awaitingUserStatus = false;
        m_message = mesSearchFriends;
        SearchFriends();
        return;
    }
    m_awaitingUserStatus = false;
    // Skype is not signed in to its network: the user decides whether it goes online.
    if (!m_ask || !m_ask()) {
        m_result = resNotOnline;
        return;
    }
    m_oldStatus = m_reply.size() > 11 ? m_reply.substr(11) : std::string("OFFLINE");
    m_switchedOnline = true;
    SendOrFail("SET USERSTATUS ONLINE");
}

void CSkypeImport::SearchFriends() {
    m_index = 0;
    SendOrFail(m_useCommandIds ? kSearchId + " SEARCH FRIENDS" : "SEARCH FRIENDS");
}

void CSkypeImport::OnFriendList() {
    const std::string head = m_useCommandIds ? kSearchId + " USERS" : "USERS ";
    std::string list = m_reply;
    if (const size_t at = list.find(head); at != std::string::npos) list.erase(at, head.size());
    m_limitReached = false;
    size_t position = 0;
    while (position <= list.size()) {
        if (Stopping()) {
            m_result = resStoppedByApplication;
            return;
        }
        const size_t comma = list.find(',', position);
        std::string item = list.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (IsUsableName(item)) m_friends.push_back(item);
        if (comma == std::string::npos) break;
        position = comma + 1;
    }
    AskNextFriend();
}

void CSkypeImport::AskNextFriend() {
    m_message = mesOnlineStatus;
    if (m_friends.empty() || m_index >= static_cast<int32_t>(m_friends.size())) {
        m_result = resError;
        return;
    }
    const std::string& name = m_friends[static_cast<size_t>(m_index)];
    const std::string command =
        m_useCommandIds ? kStatusId + " GET USER " + name + " ONLINESTATUS" : "GET USER " + name + " FULLNAME";
    ++m_index;
    if (!m_useCommandIds && m_index > kPlainFriendLimit) {
        m_limitReached = true;
        m_index = static_cast<int32_t>(m_friends.size());
        OnStatusReply();
        return;
    }
    m_limitReached = false;
    SendOrFail(command);
}

void CSkypeImport::OnStatusReply() {
    if (m_useCommandIds) {
        const size_t at = m_reply.find("ONLINESTATUS");
        const std::string status = at == std::string::npos ? std::string() : m_reply.substr(at + 12);
        for (size_t list = 0; list < kStatusWords.size(); ++list) {
            // The whole word: " NA" is not the start of " NOT AVAILABLE".
            const std::string word = kStatusWords[list];
            if (status == word || StartsWith(status, word + " ")) {
                m_statusLists[list].push_back(m_friends[static_cast<size_t>(m_index - 1)]);
                break;
            }
        }
    } else if (!m_limitReached) {
        m_phase = kOfflineList;
        const std::string entry = BuildEntry(kMarkers[kOfflineList]);
        if (!entry.empty()) m_results.push_back(entry);
    }
    if (m_index < static_cast<int32_t>(m_friends.size())) {
        AskNextFriend();
    } else if (m_useCommandIds) {
        NextFullName();
    } else {
        m_result = m_results.empty() ? resOldVersionOfSkype : resSuccess;
    }
}

void CSkypeImport::NextFullName() {
    m_message = mesFullname;
    if (m_index <= 0) {
        m_result = resSuccess;
        return;
    }
    for (size_t list = 0; list < kStatusWords.size(); ++list) {
        if (m_statusLists[list].empty()) continue;
        const std::string name = m_statusLists[list].front();
        m_statusLists[list].erase(m_statusLists[list].begin());
        m_phase = static_cast<int>(list);
        --m_index;
        SendOrFail(std::string(kPhaseIds[list]) + "GET USER " + name + " FULLNAME");
        return;
    }
    m_result = resError;
}

void CSkypeImport::OnFullNameReply() {
    const std::string entry = BuildEntry(kMarkers[static_cast<size_t>(m_phase)]);
    if (!entry.empty()) m_results.push_back(entry);
    NextFullName();
}

// "USER name FULLNAME full name", possibly after a command id; names stay UTF-8.
std::string CSkypeImport::BuildEntry(const char* marker) {
    const size_t user = m_reply.find("USER ");
    const size_t full = m_reply.find(" FULLNAME");
    if (user == std::string::npos || full == std::string::npos || full < user + 5) return {};
    const std::string name = m_reply.substr(user + 5, full - user - 5);
    if (!IsUsableName(name)) return {};
    std::string fullName = full + 10 <= m_reply.size() ? m_reply.substr(full + 10) : std::string();
    if (fullName.empty()) fullName = "???";
    return fullName + " <" + name + ">" + marker;
}

}  // namespace contacts::import

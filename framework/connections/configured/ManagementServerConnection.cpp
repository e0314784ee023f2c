/*
 * Takes storage lines for named connections, masks secrets in the line start and data, and sends
 * them in batches over secure links. A line enters through Write or Store, and StoreLocked either
 * keeps it in the slot of its storage type or hands a batch to SendMessage. OnTimer and
 * OnConnected empty slots through FlushSlot, and OnClosed leaves the waiting lines in place. The
 * encoded message is one shared member, so m_sending keeps a line logged by the send itself from
 * starting a second message. Init must succeed before RegisterConnection or Store has any effect.
 */
#include "framework/connections/configured/ManagementServerConnection.h"

#include <array>
#include <cctype>
#include <utility>

#include "framework/connections/tcp/ConnectionError.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/storage/LineBuffer.h"

namespace Tav::Ng::Connections {

namespace Msg = Tav::Ng::Messaging;
using M = CManagementServerConnectionMessage;

namespace {

// The names must stay lower case, since EndsWithSecretName lowers only the character taken from
// the text.
constexpr std::array<const char*, 6> kSecretNames = {"password", "passwd", "pwd", "secret", "token", "key"};
constexpr const char* kMask = "****";

// The cast to unsigned char is needed because isalnum and isspace are undefined for negative char
// values, which bytes above 127 can have.
bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }
bool EndsValue(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == ';' || c == ',' || c == '&' || c == '"' ||
           c == '\'';
}

// True when the word ending at `end` (exclusive) of `text` ends with one of
// the secret names ("dbPassword", "api_key" and "password" alike).
bool EndsWithSecretName(const std::string& text, size_t begin, size_t end) {
    const size_t length = end - begin;
    for (const char* name : kSecretNames) {
        // Compares the last n characters of the word. For "api_key" the name "key" gives n = 3 and
        // matches from offset 4; "keyboard" does not match, because its end is "ard".
        const size_t n = std::char_traits<char>::length(name);
        if (n > length) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(text[end - n + i])) == name[i];
        }
        if (same) return true;
    }
    return false;
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test. Host
// names are not resolved here.
bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

// Limits of the slots by storage type: time (ms), bytes, records.
struct TLimits {
    uint32_t timeMs;
    uint32_t bytes;
    uint32_t records;
};
// Types 0 and 1 get the short limits, 2 and 3 the long ones.
TLimits LimitsOf(int32_t storageType) { return storageType < 2 ? TLimits{1000, 1024, 10} : TLimits{2000, 4096, 20}; }

// Marks a send in progress while it lives.
class CSendingMark {
public:
    explicit CSendingMark(bool& sending) : m_sending(sending) { m_sending = true; }
    ~CSendingMark() { m_sending = false; }
    CSendingMark(const CSendingMark&) = delete;
    CSendingMark& operator=(const CSendingMark&) = delete;

private:
    bool& m_sending;
};

}  // namespace

// Copies the text word by word and swaps a value for the mask when the word before '=' or ':' ends
// with a secret name. "dbPassword = abc;x" becomes "dbPassword = ****;x": the word is copied, then
// " = ", then the mask, and the scan goes on at ';'.
std::string MaskSecrets(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsNameCharacter(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsNameCharacter(text[end])) ++end;
        out.append(text, i, end - i);
        size_t j = end;
        while (j < text.size() && text[j] == ' ') ++j;
        // The spaces passed over are not lost when this test fails: the scan resumes at the end of
        // the word and copies them one by one.
        if (j < text.size() && (text[j] == '=' || text[j] == ':') && EndsWithSecretName(text, i, end)) {
            ++j;
            while (j < text.size() && text[j] == ' ') ++j;
            size_t valueEnd = j;
            while (valueEnd < text.size() && !EndsValue(text[valueEnd])) ++valueEnd;
            out.append(text, end, j - end);
            // An empty value gets no mask, so "pwd=;" stays as it is.
            if (valueEnd > j) out += kMask;
            i = valueEnd;
        } else {
            i = end;
        }
    }
    return out;
}

M::CIEStorageData::CIEStorageData() {
    m_storageDataType.SetName("eStorageDataType");
    m_data.SetName("cData");
    m_startOfLine.SetName("sStartOfLine");
    m_deprecatedFilterOwner.SetName("sDeprecatedFilterOwner");
    m_endOfLine.SetName("sEndOfLine");
}

M::CIESourceInformation::CIESourceInformation() {
    m_computerName.SetName("sComputerName");
    m_version.SetName("sVersion");
    m_application.SetName("sApplication");
}

CManagementServerConnection& CManagementServerConnection::GetInstance() {
    // The services are built by a lambda that runs once, when the static is first created. The
    // clock stays null, which makes Now() use the framework's clock.
    static CManagementServerConnection instance([] {
        CManagementServerServices services;
        services.connections = &CConfigurationConnection::GetInstance();
        // Only connections whose TLS handshake is done carry the lines.
        services.isTls = [](uint32_t connectionId) {
            return CConfigurationConnection::GetInstance().IsSecure(connectionId);
        };
        services.frameworkSourceTexts = true;
        return services;
    }());
    return instance;
}

CManagementServerConnection::CManagementServerConnection(CManagementServerServices services)
    : m_services(std::move(services)) {}

CManagementServerConnection::~CManagementServerConnection() { Exit(); }

bool CManagementServerConnection::Init() {
    Synchronization::CFrameworkLock lock;
    // Without the configured connections nothing is initialised. RegisterConnection relies on this
    // and uses the pointer without testing it again.
    if (m_services.connections == nullptr) return false;
    // The texts are read here and not in the constructor, so building the instance does not touch
    // the system object.
    if (m_services.frameworkSourceTexts) {
        CTav::CSystem& system = *CTav::GetSystem();
        m_services.computerName = system.GetComputerName();
        m_services.versionText = system.GetVersionText();
        m_services.applicationText = system.GetApplicationInfo().m_name;
    }
    m_initialised = true;
    return true;
}

bool CManagementServerConnection::IsInitialised() const {
    Synchronization::CFrameworkLock lock;
    return m_initialised;
}

void CManagementServerConnection::Exit() {
    Synchronization::CFrameworkLock lock;
    for (auto& [name, info] : m_connections) {
        // The slot's address is its timer id, so the timers are stopped while the slots still
        // exist.
        for (TLingerSlot& slot : info->slots) KillSlotTimer(slot);
        if (info->registered && m_services.connections != nullptr) {
            m_services.connections->UnregisterUser(name, true, false, false);
        }
    }
    // Cleared only after the loop, so an OnClosed that arrives during an unregister still finds
    // its entry. A second Exit, such as the destructor's after Stop, walks an empty map.
    m_connections.clear();
    m_initialised = false;
}

uint64_t CManagementServerConnection::Now() const {
    return m_services.clock != nullptr ? m_services.clock->NowMs() : FrameworkTimerClock().NowMs();
}

// Finds or creates the entry of a name. The entry lives behind a unique_ptr and is not moved when
// the map grows, which keeps the slot addresses valid as timer ids.
CManagementServerConnection::CConnectionInfo& CManagementServerConnection::Info(const std::string& name) {
    auto& info = m_connections[name];
    if (!info) {
        info = std::make_unique<CConnectionInfo>();
        for (int32_t type = 0; type < 4; ++type) {
            TLingerSlot& slot = info->slots[type];
            const TLimits limits = LimitsOf(type);
            slot.storageType = type;
            slot.timeLimit = limits.timeMs;
            slot.byteLimit = limits.bytes;
            slot.recordLimit = limits.records;
        }
    }
    return *info;
}

void CManagementServerConnection::RegisterConnection(const std::string& name) {
    Synchronization::CFrameworkLock lock;
    if (!m_initialised) return;
    CConnectionInfo& info = Info(name);
    if (info.registered) return;
    // Set before the call below, so a Store made from within that call already passes its
    // registration test.
    info.registered = true;
    m_services.connections->RegisterUser(name, this);
}

CManagementLinkCounters CManagementServerConnection::GetCounters(const std::string& name) const {
    Synchronization::CFrameworkLock lock;
    const auto found = m_connections.find(name);
    if (found == m_connections.end()) return {};
    // Works on a copy: the stored counters hold only the running totals, while the link state and
    // the number of waiting lines are worked out at the time of the call. An unknown name gives
    // zeros.
    CManagementLinkCounters counters = found->second->counters;
    counters.up = found->second->up;
    counters.linesWaiting = 0;
    for (const TLingerSlot& slot : found->second->slots) {
        counters.linesWaiting += static_cast<uint32_t>(slot.records.size());
    }
    return counters;
}

bool CManagementServerConnection::Store(const std::string& name, int32_t storageType, int32_t dataType,
                                        const std::string& startOfLine, const uint8_t* data, uint32_t length,
                                        bool enabled, const std::string& endOfLine) {
    if (!enabled) return true;
    Synchronization::CFrameworkLock lock;
    if (!m_initialised) return false;
    const auto found = m_connections.find(name);
    if (found == m_connections.end() || !found->second->registered) return false;
    CConnectionInfo& info = *found->second;
    // Whether a link is secure is known only once it is up. While it is down the line is kept, and
    // OnConnected then decides whether it is sent or refused.
    if (info.up && !info.secure) {
        ++info.counters.linesRefusedNotSecure;
        return false;
    }
    // -1 goes past the slots; 0 to 3 index the slot array directly, so this test also guards that
    // access.
    if (storageType < -1 || storageType > 3) return false;
    TLingerData record;
    record.dataType = dataType;
    // Masked before it is kept, so the byte count of a slot is that of the masked data.
    record.startOfLine = MaskSecrets(startOfLine);
    if (data != nullptr) record.data = MaskSecrets(std::string(reinterpret_cast<const char*>(data), length));
    record.endOfLine = endOfLine;
    // Without data no line is added, but the call still sends the slot if it is due.
    return StoreLocked(info, storageType, data != nullptr ? &record : nullptr);
}

// Adds the record to its slot, or takes the whole slot and sends it together with the record when
// a limit is reached. A null record only checks whether the slot is due.
bool CManagementServerConnection::StoreLocked(CConnectionInfo& info, int32_t storageType, TLingerData* record) {
    std::deque<TLingerData> records;
    if (storageType != -1) {
        TLingerSlot& slot = info.slots[storageType];
        const uint64_t now = Now();
        bool due = false;
        if (slot.records.empty()) {
            // The time limit runs from the first line in the slot. That first line is never due by
            // itself, even when it is longer than the byte limit.
            slot.startTick = now;
        } else {
            const uint32_t length = record != nullptr ? static_cast<uint32_t>(record->data.size()) : 0;
            // The new line is counted in. With a record limit of 10 and 9 lines waiting, 9 + 1
            // reaches the limit and all ten go out together; likewise 1000 bytes waiting plus 24
            // new ones reach 1024.
            due = now - slot.startTick >= slot.timeLimit || slot.byteCount + length >= slot.byteLimit ||
                  slot.records.size() + 1 >= slot.recordLimit;
        }
        // A link that is not up keeps its lines (bounded) until it is; so
        // does a line written while a message is being sent (a log line of
        // the send itself): it goes with the next message.
        if (!info.up || m_sending) {
            if (record == nullptr) return true;
            // The size compared is that of this slot. The oldest line makes room for the new one,
            // and its bytes leave the count with it.
            if (slot.records.size() >= kWaitingLimit) {
                slot.byteCount -= static_cast<uint32_t>(slot.records.front().data.size());
                slot.records.pop_front();
                ++info.counters.linesDroppedWaiting;
            }
            slot.byteCount += static_cast<uint32_t>(record->data.size());
            slot.records.push_back(std::move(*record));
            if (info.up && m_services.timers != nullptr) {
                m_services.timers->SetTimer(this, &slot, slot.timeLimit + kTimerExtraMs, false);
            }
            return true;
        }
        if (!due) {
            if (record == nullptr) return true;
            slot.byteCount += static_cast<uint32_t>(record->data.size());
            slot.records.push_back(std::move(*record));
            if (m_services.timers != nullptr) {
                m_services.timers->SetTimer(this, &slot, slot.timeLimit + kTimerExtraMs, false);
            }
            return true;
        }
        // The slot is emptied and its timer stopped before the send. A line logged during the send
        // then starts afresh in the slot, and a timer set for it is not stopped here.
        records.swap(slot.records);
        slot.startTick = now;
        slot.byteCount = 0;
        KillSlotTimer(slot);
    } else if (!info.up) {
        // Reached only for type -1, which has no slot to wait in: the line is refused when the
        // link is down, and counted as dropped while another message is being sent.
        return false;
    } else if (m_sending) {
        ++info.counters.linesDroppedWaiting;
        return true;
    }
    if (record != nullptr) records.push_back(std::move(*record));
    return SendMessage(info, storageType, records);
}

// Encodes the records into the shared message and sends it. True means sent, nothing to send, or
// refused by flow control; the records are not put back into the slot in any case.
bool CManagementServerConnection::SendMessage(CConnectionInfo& info, int32_t storageType,
                                              std::deque<TLingerData>& records) {
    if (records.empty()) return true;
    CSendingMark sending(m_sending);
    Msg::CConstructionFrame frame;
    // The message object is reused, so what the previous send left in it must go first.
    m_message.Clear();
    m_message.m_storageInformation.m_storageType = static_cast<M::EStorageType>(storageType);
    m_message.m_storageInformation.SetPresent(true);
    for (const TLingerData& record : records) {
        M::CIEStorageData element;
        element.m_storageDataType = static_cast<M::EStorageDataType>(record.dataType);
        element.m_data.SetData(reinterpret_cast<const uint8_t*>(record.data.data()),
                               static_cast<uint32_t>(record.data.size()));
        element.m_startOfLine = record.startOfLine;
        element.m_endOfLine = record.endOfLine;
        m_message.m_storageData.Add(element);
    }
    // Tells the receiver how many messages were refused since the last one sent. After three
    // refusals in a row the fourth message carries 3, and if it is sent the count returns to 0.
    if (info.blocked) {
        m_message.m_flowControlInfo.m_dropped = info.dropped;
        m_message.m_flowControlInfo.SetPresent(true);
    }
    m_message.m_sourceInformation.m_computerName = m_services.computerName;
    m_message.m_sourceInformation.m_version = m_services.versionText;
    m_message.m_sourceInformation.m_application = m_services.applicationText;
    m_message.m_sourceInformation.SetPresent(true);
    if (!m_message.Encode()) return false;
    CConnectionError error;
    if (m_services.connections->Send(info.connectionId, M::GetEncodeBuffer() + m_message.GetHeaderSize(),
                                     m_message.GetEncodedSize(), &error)) {
        info.blocked = false;
        info.dropped = 0;
        ++info.counters.messagesSent;
        info.counters.linesSent += records.size();
        return true;
    }
    if (error.GetCode() == CConnectionError::FlowControlMaxQueuedMessagesReached) {
        // The first refusal starts the count at 1, later ones add to it. A full queue is not a
        // failure for the caller, because the loss is counted and reported with a later message.
        info.dropped = info.blocked ? info.dropped + 1 : 1;
        info.blocked = true;
        ++info.counters.messagesRefusedByFlowControl;
        info.counters.linesDroppedByFlowControl += records.size();
        return true;
    }
    return false;
}

// Sends what waits in the slot, whether it is due or not. While another send is running it does
// nothing and the lines stay in the slot.
void CManagementServerConnection::FlushSlot(CConnectionInfo& info, TLingerSlot& slot) {
    if (m_sending) return;
    KillSlotTimer(slot);
    std::deque<TLingerData> records;
    // The lines are moved out first, so lines logged by the sends below collect in the slot and do
    // not lengthen this loop.
    records.swap(slot.records);
    slot.byteCount = 0;
    slot.startTick = Now();
    // The batches keep their size limit.
    while (!records.empty()) {
        std::deque<TLingerData> batch;
        // Only the number of records is limited here, not the bytes. 45 waiting lines with a limit
        // of 20 go out as 20, 20 and 5.
        while (!records.empty() && batch.size() < slot.recordLimit) {
            batch.push_back(std::move(records.front()));
            records.pop_front();
        }
        SendMessage(info, slot.storageType, batch);
    }
}

void CManagementServerConnection::KillSlotTimer(TLingerSlot& slot) {
    if (m_services.timers != nullptr) m_services.timers->KillTimer(&slot);
}

void CManagementServerConnection::OnTimer(void* timerId) {
    Synchronization::CFrameworkLock lock;
    for (auto& [name, info] : m_connections) {
        for (TLingerSlot& slot : info->slots) {
            // The id is only compared and never followed, so a timer of a slot that no longer
            // exists matches nothing.
            if (&slot != timerId) continue;
            // While the link is down the lines stay in the slot; OnConnected sends them later.
            if (info->up) FlushSlot(*info, slot);
            return;
        }
    }
}

void CManagementServerConnection::OnConnected(uint32_t connectionId, const std::string& name,
                                              const std::string& address, uint32_t, bool, void*&) {
    Synchronization::CFrameworkLock lock;
    CConnectionInfo& info = Info(name);
    info.up = true;
    info.connectionId = connectionId;
    info.address = address;
    // The refusals counted on the previous connection are not reported on the new one.
    info.blocked = false;
    info.dropped = 0;
    info.secure =
        (m_services.isTls && m_services.isTls(connectionId)) || (m_services.allowPlainLoopback && IsLoopback(address));
    for (TLingerSlot& slot : info.slots) {
        if (!info.secure) {
            // Lines kept while the link was down are counted as refused and deleted once the new
            // link turns out not to be secure.
            info.counters.linesRefusedNotSecure += slot.records.size();
            KillSlotTimer(slot);
            slot.records.clear();
            slot.byteCount = 0;
        } else {
            FlushSlot(info, slot);
        }
    }
}

void CManagementServerConnection::OnClosed(void*, uint32_t connectionId, const std::string& name, const std::string&,
                                           uint32_t, bool) {
    Synchronization::CFrameworkLock lock;
    const auto found = m_connections.find(name);
    // The id is compared as well as the name, so a late close of an earlier connection does not
    // mark its successor as down.
    if (found == m_connections.end() || found->second->connectionId != connectionId) return;
    found->second->up = false;
    found->second->connectionId = 0;
}

bool CManagementServerConnection::Start() { return Init(); }

void CManagementServerConnection::Stop() { Exit(); }

void CManagementServerConnection::AddConnection(const std::string& connectionName) {
    RegisterConnection(connectionName);
}

bool CManagementServerConnection::Write(const std::string& connectionName, int32_t kind, const std::string& prefix,
                                        const Storage::CLineBuffer& line, uint32_t length, bool enabled) {
    // The kind is used as the storage type and so picks the slot; the data type is always 0.
    return Store(connectionName, kind, 0, prefix, reinterpret_cast<const uint8_t*>(line.Data()), length, enabled, "");
}

}  // namespace Tav::Ng::Connections

#include "framework/management/ManagementMsgHandler.h"

#include <ctime>

namespace Tav::Ng::Configuration {

namespace Msg = Tav::Ng::Messaging;
using M = CManagementServiceMessage;

namespace {

constexpr const char* kFrameworkKey = "\\tav.ng.framework";

bool BeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Replaces every occurrence; true when something was replaced.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    bool changed = false;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
        changed = true;
    }
    return changed;
}

std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        const size_t end = key.find('\\', start);
        const std::string part = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::string KeyFromOlderLayout(const std::string& key, const std::string& computerName) {
    const std::string machine = "\\machines\\" + computerName;
    std::string result = machine + "\\" + key;
    static const std::pair<const char*, const char*> kMoves[] = {
        {"\\connections\\", "\\system\\connections\\"},
        {"\\storage\\", "\\system\\storage\\"},
        {"\\rdc", "\\system\\rdc"},
        {"\\resourcecontroller", "\\system\\resourcecontroller"},
        {"\\itemoperator", "\\system\\itemoperator"},
    };
    for (const auto& [from, to] : kMoves) {
        if (ReplaceAll(result, from, to)) return result;
    }
    // application\instance\rest: the rest goes below "application".
    bool first = false;
    bool second = false;
    size_t end = result.size();
    for (size_t i = machine.size(); i < result.size(); ++i) {
        if (result[i] != '\\') continue;
        if (!first) {
            first = true;
        } else if (!second) {
            second = true;
        } else {
            end = i;
            break;
        }
    }
    if (first && second) result.insert(end, "\\application");
    return result;
}

std::string KeyToOlderLayout(const std::string& key, const std::string& computerNameLower) {
    std::string result = key;
    const std::string prefix = "\\machines\\" + computerNameLower + "\\";
    if (BeginsWith(result, prefix)) result.erase(0, prefix.size());
    ReplaceAll(result, "\\system\\connections\\", "\\connections\\");
    ReplaceAll(result, "\\system\\storage\\", "\\storage\\");
    ReplaceAll(result, "\\system\\rdc", "\\rdc");
    ReplaceAll(result, "\\system\\resourcecontroller", "\\resourcecontroller");
    ReplaceAll(result, "\\system\\itemoperator", "\\itemoperator");
    if (result.compare(0, 12, "\\application") != 0 && result.find("\\storage\\") == std::string::npos)
        ReplaceAll(result, "\\application", "");
    return result;
}

// --------------------------------------------------------------- the handler

CManagementMsgHandler::CManagementMsgHandler(IManagementSender& sender, CConfigurationStore& store,
                                             CPushService& pushService, CNetworkStorage& networkStorage)
    : m_sender(sender), m_store(store), m_pushService(pushService), m_networkStorage(networkStorage) {
    // Batches the storage keeps for later finish here: without a listener
    // they would never be applied.
    m_networkStorage.SetListener(this);
    // A process with no management service above it waits for no initial
    // configuration.
    if (UpwardRole(FrameworkStoreKind()) == kNoRole) m_state = 1;
}

CManagementMsgHandler::~CManagementMsgHandler() { m_networkStorage.SetListener(nullptr); }

int32_t CManagementMsgHandler::UpwardRole(EConfigurationStoreKind kind) {
    switch (kind) {
        case cskMemoryInstance:
            return 2;
        case cskRegistry:
            return 3;
        case cskDatabase:
            return 4;
        default:
            return kNoRole;
    }
}

int32_t CManagementMsgHandler::DownwardRole(EConfigurationStoreKind kind) {
    switch (kind) {
        case cskMemory:
            return 4;
        case cskRegistry:
            return 0;
        case cskDatabase:
            return 2;
        case cskDatabase2:
            return 3;
        default:
            return kNoRole;
    }
}

// ------------------------------------------------------------------ records

CManagementMsgHandler::TConnectionRecord* CManagementMsgHandler::Find(uint32_t connection) const {
    const auto found = m_records.find(connection);
    return found == m_records.end() ? nullptr : found->second.get();
}

CManagementMsgHandler::TConnectionRecord* CManagementMsgHandler::Live(void* context) const {
    auto* record = static_cast<TConnectionRecord*>(context);
    return m_live.count(record) ? record : nullptr;
}

bool CManagementMsgHandler::HasConnection(uint32_t connection, int32_t* role) const {
    const TConnectionRecord* record = Find(connection);
    if (record && role) *role = record->role;
    return record != nullptr;
}

bool CManagementMsgHandler::AddRecord(uint32_t connection, const std::string& text1, const std::string& text2,
                                      int32_t role, TConnectionRecord*& record) {
    if ((record = Find(connection)) != nullptr) return false;
    std::unique_ptr<TConnectionRecord> made;
    {
        Msg::CConstructionFrame frame;
        made = std::make_unique<TConnectionRecord>();
    }
    made->connection = connection;
    made->text1 = text1;
    made->text2 = text2;
    made->created = static_cast<int64_t>(std::time(nullptr));
    made->role = role;
    record = made.get();
    m_records.emplace(connection, std::move(made));
    m_live.insert(record);
    m_roles[role].insert(connection);
    return true;
}

void CManagementMsgHandler::RemoveRecord(uint32_t connection) {
    const auto found = m_records.find(connection);
    if (found == m_records.end()) return;
    TConnectionRecord* record = found->second.get();
    const auto role = m_roles.find(record->role);
    if (role != m_roles.end()) {
        role->second.erase(connection);
        if (role->second.empty()) m_roles.erase(role);
    }
    m_live.erase(record);
    // A record that goes must not stay queued for a flush.
    m_pendingSet.erase(record);
    m_records.erase(found);
}

// ------------------------------------------------------------- connections

void CManagementMsgHandler::OnAccepted(uint32_t connection, const std::string& text1, const std::string& text2,
                                       int32_t role) {
    TConnectionRecord* record = nullptr;
    AddRecord(connection, text1, text2, role, record);
    if (m_ownerHook) m_ownerHook->OnConnectionAccepted(connection, text1, text2, role);
}

void CManagementMsgHandler::OnConnected(uint32_t connection, const std::string& text1, const std::string& text2,
                                        int32_t role) {
    TConnectionRecord* record = nullptr;
    AddRecord(connection, text1, text2, role, record);
    if (m_ownerHook) m_ownerHook->OnConnectionEstablished(connection, text1, text2, role);

    m_send.Clear();
    m_send.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
    m_send.m_applicationInfo.m_applicationName = GetApplicationName() + "[" + GetInstanceText() + "]";
    m_send.m_applicationInfo.m_applicationVersion = m_applicationVersion;
    m_send.m_applicationInfo.SetPresent(true);
    std::string base = m_store.GetBase();
    if (base.size() > 1 && base.back() != '\\') base += '\\';
    m_send.AddRegister(base, "", false);
    m_send.AddRegister(kFrameworkKey, "", false);
    m_send.AddRegister("\\applications", "", false);
    m_send.AddRegister("\\tooling", "", false);
    std::string key;
    std::string valueName;
    bool unregister = false;
    for (bool more = m_pushService.GetFirstPendingAnnouncement(key, valueName, unregister); more;
         more = m_pushService.GetNextPendingAnnouncement(key, valueName, unregister)) {
        m_send.AddRegister(key, valueName, unregister);
    }
    m_pushService.ClearPendingAnnouncements();
    SendTo(m_send, connection);
    m_send.Clear();
    m_pushService.SendRegistrations(connection);
}

void CManagementMsgHandler::OnClosed(uint32_t connection, const std::string&) {
    TConnectionRecord* record = Find(connection);
    if (record == nullptr) return;
    m_pushService.UnregisterSetInBase(record, true, record->text2);
    RemoveRecord(connection);
    // Frames of the connection that were waiting go with it.
    std::erase_if(m_deferred, [connection](const auto& frame) { return frame.first == connection; });
    if (m_ownerHook) m_ownerHook->OnConnectionRemoved(connection);
}

// ------------------------------------------------------------------ sending

void CManagementMsgHandler::SendFrame(CManagementServiceMessage& message, uint32_t connection) {
    if (!message.Encode()) return;
    m_sender.SendFrame(connection, CManagementServiceMessage::GetEncodeBuffer() + message.GetHeaderSize(),
                       message.GetEncodedSize());
}

void CManagementMsgHandler::SendTo(CManagementServiceMessage& message, uint32_t connection) {
    message.SetVersion(CManagementServiceMessage::kCurrentVersion);
    const TConnectionRecord* record = Find(connection);
    if (record && record->peerVersion == 0 && record->role == 0) {
        const std::string computer = LowerCase(GetComputerName());
        for (int32_t i = 0; i < message.m_intDataElement.GetCount(); ++i) {
            auto& key = message.m_intDataElement[i].m_key;
            key = KeyToOlderLayout(key.Get(), computer);
        }
        for (int32_t i = 0; i < message.m_stringDataElement.GetCount(); ++i) {
            auto& key = message.m_stringDataElement[i].m_key;
            key = KeyToOlderLayout(key.Get(), computer);
        }
        PostStatus(kOlderLayoutStatus, 4, "");
    }
    SendFrame(message, connection);
    if (m_ownerHook) m_ownerHook->OnMessagePassed(connection, false, true);
}

bool CManagementMsgHandler::SendByRole(CManagementServiceMessage& message, int32_t role) {
    const auto connections = m_roles.find(role);
    if (connections == m_roles.end() || connections->second.empty()) return false;
    SendTo(message, *connections->second.begin());
    return true;
}

bool CManagementMsgHandler::SendUpwards(CManagementServiceMessage& message) {
    const int32_t role = UpwardRole(FrameworkStoreKind());
    if (role == kNoRole) return true;
    return SendByRole(message, role);
}

bool CManagementMsgHandler::SendDownwards(CManagementServiceMessage& message) {
    const EConfigurationStoreKind kind = FrameworkStoreKind();
    if (kind == cskMemoryInstance) return true;
    return SendByRole(message, DownwardRole(kind));
}

// ------------------------------------------------------------------ receiving

void CManagementMsgHandler::OnMessage(const uint8_t* data, uint32_t length, uint32_t connection) {
    if (!m_receive.Decode(data, length)) return;
    TConnectionRecord* record = Find(connection);
    if (record) record->peerVersion = m_receive.GetVersion();
    if (m_ownerHook && m_receive.m_applicationInfo.IsPresent()) {
        m_ownerHook->OnPeerApplication(connection, m_receive.m_applicationInfo.m_applicationName.Get(),
                                       m_receive.m_applicationInfo.m_applicationVersion.Get());
    }
    if (m_receive.m_messageType.IsPresent() && m_receive.m_messageType.m_messageType.GetRaw() == M::eMT_CONFIGURATION &&
        m_initialPending) {
        // The initial configuration is still being written: later frames
        // wait for its outcome.
        m_deferred.emplace_back(connection, std::vector<uint8_t>(data, data + length));
        return;
    }
    Dispatch(connection, record);
    if (m_observerHook) m_observerHook->OnMessage(connection, m_receive);
    if (m_ownerHook) m_ownerHook->OnMessagePassed(connection, true, false);
}

void CManagementMsgHandler::Dispatch(uint32_t connection, TConnectionRecord* record) {
    if (!m_receive.m_messageType.IsPresent()) return;
    const int32_t type = m_receive.m_messageType.m_messageType.GetRaw();
    if (m_state == 0) {
        switch (type) {
            case M::eMT_REGISTER_FOR_CONFIGURATION:
                if (record) Registration(connection, *record);
                break;
            case M::eMT_CONFIGURATION:
                // Only the management service above this process gives it
                // its initial configuration.
                if (record && record->role == UpwardRole(FrameworkStoreKind())) InitialConfiguration(connection);
                break;
            case M::eMT_INITIAL_CONFIGURATION_REQUEST:
                if (record) InitialConfigurationRequest(connection, *record);
                break;
            default:
                break;
        }
        return;
    }
    switch (type) {
        case M::eMT_REGISTER_FOR_CONFIGURATION:
            if (record) Registration(connection, *record);
            break;
        case M::eMT_CONFIGURATION:
            if (record) ConfigurationChanges(connection, *record);
            break;
        case M::eMT_INITIAL_CONFIGURATION_REQUEST:
            if (record) InitialConfigurationRequest(connection, *record);
            break;
        case M::eMT_STATUS:
            StatusDelivery();
            break;
        case M::eMT_REGISTER_FOR_STATUS:
            if (record) StatusRegistration(*record, false);
            break;
        case M::eMT_UNREGISTER_FOR_STATUS:
            if (record) StatusRegistration(*record, true);
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------- registration

void CManagementMsgHandler::StringRule(const CConfigurationValue& value, int32_t role, std::string& data,
                                       bool& encrypt) {
    data = value.GetText();
    encrypt = value.IsEncrypted();
    if (!value.IsEncrypted()) return;
    if (role == 1) {
        data = kMaskedSecret;
        encrypt = true;
    } else if (role == 0 && m_encryptionHook) {
        data = m_encryptionHook->Decrypt(value.GetText());
        encrypt = false;
    }
}

void CManagementMsgHandler::Append(CManagementServiceMessage& message, M::EOperation operation, const std::string& key,
                                   const std::string& valueName, const CConfigurationValue& value, int32_t role) {
    if (value.GetType() == CConfigurationValue::vtInteger) {
        message.AddInt(operation, key, valueName, value.GetInteger());
    } else if (value.GetType() == CConfigurationValue::vtString) {
        std::string data;
        bool encrypt = false;
        StringRule(value, role, data, encrypt);
        message.AddString(operation, key, valueName, data, encrypt, value.IsEncrypted());
    }
}

void CManagementMsgHandler::Registration(uint32_t connection, TConnectionRecord& record) {
    m_send.Clear();
    m_send.m_registerElement.GetMessageMethods().Copy(m_receive.m_registerElement.GetMessageMethods());
    m_send.m_applicationInfo.m_applicationName = GetApplicationName();
    m_send.m_applicationInfo.m_applicationVersion = m_applicationVersion;
    m_send.m_applicationInfo.SetPresent(true);
    const std::string computer = GetComputerName();
    for (int32_t i = 0; i < m_receive.m_registerElement.GetCount(); ++i) {
        const auto& element = m_receive.m_registerElement[i];
        std::string key = element.m_key.Get();
        const std::string valueName = element.m_valueName.Get();
        if (record.peerVersion == 0 && (key.empty() || key[0] != '\\')) key = KeyFromOlderLayout(key, computer);
        // The subscription is to the key itself: changes are offered to a
        // key without its trailing backslash ("\machines\pc1\" is sent for
        // the tree of the machine).
        std::string subscribed = key;
        while (subscribed.size() > 1 && subscribed.back() == '\\') subscribed.pop_back();
        if (element.m_unregister.Get()) {
            m_pushService.UnregisterInBase(subscribed, valueName, &record);
            continue;
        }
        m_pushService.RegisterInBase(subscribed, valueName, this, &record);
        if (!valueName.empty()) {
            CConfigurationValue value;
            if (m_store.GetValue(key, valueName, value))
                Append(m_send, M::eO_INSERT, key, valueName, value, record.role);
        } else {
            std::string subKey;
            std::string absoluteKey;
            std::string name;
            CConfigurationValue value;
            for (bool more =
                     m_store.FindFirst(key, subKey, absoluteKey, name, value, CConfigurationStore::kScopeSystem);
                 more; more = m_store.FindNext(subKey, absoluteKey, name, value)) {
                Append(m_send, M::eO_INSERT, absoluteKey, name, value, record.role);
            }
        }
    }
    m_send.SetType(M::eMT_CONFIGURATION);
    std::string key;
    std::string valueName;
    CConfigurationValue value;
    bool deleted = false;
    for (bool more = m_pushService.GetFirstTaggedValue(record.text2, key, valueName, value, deleted); more;
         more = m_pushService.GetNextTaggedValue(key, valueName, value, deleted)) {
        Append(m_send, deleted ? M::eO_DELETE : M::eO_INSERT, key, valueName, value, record.role);
    }
    m_pushService.RemoveTaggedValues(record.text2);
    SendTo(m_send, connection);
}

void CManagementMsgHandler::StatusRegistration(TConnectionRecord& record, bool unregister) {
    for (int32_t i = 0; i < m_receive.m_registerElement.GetCount(); ++i) {
        const auto& element = m_receive.m_registerElement[i];
        std::string key = element.m_key.Get();
        m_store.MakeRelativeKey(key);
        if (unregister) {
            m_pushService.UnregisterStatus(key, element.m_valueName.Get(), &record);
        } else {
            m_pushService.RegisterStatus(key, element.m_valueName.Get(), this, &record);
        }
    }
}

// ---------------------------------------------------------- queued changes

void CManagementMsgHandler::OnValueChanged(void* context, std::string key, std::string valueName,
                                           CConfigurationValue value, bool deleted) {
    TConnectionRecord* record = Live(context);
    if (record == nullptr || record->role == 1) return;
    CManagementServiceMessage& pending = record->pending;
    pending.SetType(M::eMT_CONFIGURATION);
    const M::EOperation operation = deleted ? M::eO_DELETE : M::eO_INSERT;
    if (value.GetType() == CConfigurationValue::vtInteger) {
        auto& array = pending.m_intDataElement;
        const int32_t n = array.GetCount();
        if (n > 0 && array[n - 1].m_key == key && array[n - 1].m_valueName == valueName &&
            array[n - 1].m_operation == operation) {
            // A second subscription of the peer heard the same change.
        } else {
            pending.AddInt(operation, key, valueName, value.GetInteger());
        }
    } else if (value.GetType() == CConfigurationValue::vtString) {
        auto& array = pending.m_stringDataElement;
        const int32_t n = array.GetCount();
        if (!(n > 0 && array[n - 1].m_key == key && array[n - 1].m_valueName == valueName &&
              array[n - 1].m_operation == operation)) {
            std::string data;
            bool encrypt = false;
            StringRule(value, record->role, data, encrypt);
            pending.AddString(operation, key, valueName, data, encrypt, value.IsEncrypted());
        }
    }
    m_pendingSet.insert(record);
}

void CManagementMsgHandler::OnStatusChanged(void* context, std::string key, std::string valueName,
                                            CConfigurationValue value, bool deleted) {
    TConnectionRecord* record = Live(context);
    if (record == nullptr) return;
    CManagementServiceMessage& pending = record->pending;
    pending.SetType(M::eMT_STATUS);
    const M::EOperation operation = deleted ? M::eO_DELETE : M::eO_INSERT;
    if (value.GetType() == CConfigurationValue::vtInteger) {
        auto& array = pending.m_intDataElement;
        const int32_t n = array.GetCount();
        if (!(n > 0 && array[n - 1].m_key == key && array[n - 1].m_valueName == valueName &&
              array[n - 1].m_operation == operation))
            pending.AddInt(operation, key, valueName, value.GetInteger());
    } else if (value.GetType() == CConfigurationValue::vtString) {
        auto& array = pending.m_stringDataElement;
        const int32_t n = array.GetCount();
        if (!(n > 0 && array[n - 1].m_key == key && array[n - 1].m_valueName == valueName &&
              array[n - 1].m_operation == operation))
            pending.AddString(operation, key, valueName, value.GetText(), false, false);
    }
    m_pendingSet.insert(record);
}

void CManagementMsgHandler::OnTimer() {
    if (m_resultHook) m_resultHook->OnInitialConfigurationResult(false);
}

// ------------------------------------------------------ received configuration

void CManagementMsgHandler::InitialConfiguration(uint32_t connection) {
    TChangeSet changes;
    for (int32_t i = 0; i < m_receive.m_intDataElement.GetCount(); ++i) {
        const auto& element = m_receive.m_intDataElement[i];
        TChange change;
        change.newValue.SetInteger(element.m_data.Get());
        change.deleted = element.m_operation.GetRaw() == M::eO_DELETE;
        changes.emplace(CKeyPair(LowerCase(element.m_key.Get()), LowerCase(element.m_valueName.Get())), change);
    }
    for (int32_t i = 0; i < m_receive.m_stringDataElement.GetCount(); ++i) {
        const auto& element = m_receive.m_stringDataElement[i];
        TChange change;
        change.newValue.SetString(element.m_data.Get());
        change.newValue.SetEncrypted(element.m_encrypt.Get());
        change.deleted = element.m_operation.GetRaw() == M::eO_DELETE;
        changes.emplace(CKeyPair(LowerCase(element.m_key.Get()), LowerCase(element.m_valueName.Get())), change);
    }
    std::string key;
    std::string valueName;
    CConfigurationValue value;
    for (bool more = m_store.GetFirstEntry(key, valueName, value); more;
         more = m_store.GetNextEntry(key, valueName, value)) {
        const auto found = changes.find(CKeyPair(key, valueName));
        if (found == changes.end()) {
            TChange change;
            change.deleted = true;
            change.newValue = value;
            changes.emplace(CKeyPair(key, valueName), change);
        } else if (!found->second.deleted && found->second.newValue == value) {
            changes.erase(found);
        }
    }
    const uint32_t id = m_nextRequestId++;
    m_changeSets[id] = TChangeSetEntry{connection, std::move(changes)};
    Write(id, true);
}

void CManagementMsgHandler::ConfigurationChanges(uint32_t connection, TConnectionRecord& record) {
    TChangeSet changes;
    auto consider = [&](const std::string& rawKey, const std::string& rawName, int32_t operation,
                        const CConfigurationValue& newValue) {
        const std::string key = LowerCase(rawKey);
        const std::string valueName = LowerCase(rawName);
        CConfigurationValue stored;
        const bool present = m_store.GetValue(key, valueName, stored);
        TChange change;
        if (!present && operation == M::eO_INSERT) {
            change.newValue = newValue;
        } else if (present && operation == M::eO_DELETE) {
            change.deleted = true;
            change.newValue = stored;
        } else if (present && operation == M::eO_INSERT && stored != newValue) {
            change.newValue = newValue;
        } else {
            return;
        }
        changes.emplace(CKeyPair(key, valueName), change);
    };
    for (int32_t i = 0; i < m_receive.m_intDataElement.GetCount(); ++i) {
        const auto& element = m_receive.m_intDataElement[i];
        CConfigurationValue value;
        value.SetInteger(element.m_data.Get());
        consider(element.m_key.Get(), element.m_valueName.Get(), element.m_operation.GetRaw(), value);
    }
    for (int32_t i = 0; i < m_receive.m_stringDataElement.GetCount(); ++i) {
        const auto& element = m_receive.m_stringDataElement[i];
        CConfigurationValue value;
        if ((record.role == 1 || record.role == 5) && element.m_operation.GetRaw() == M::eO_INSERT &&
            element.m_encrypt.Get() && !element.m_isAlreadyEncrypted.Get() && m_encryptionHook) {
            value.SetString(m_encryptionHook->Encrypt(element.m_data.Get()));
            value.SetEncrypted(true);
        } else {
            value.SetString(element.m_data.Get());
            value.SetEncrypted(element.m_encrypt.Get());
        }
        consider(element.m_key.Get(), element.m_valueName.Get(), element.m_operation.GetRaw(), value);
    }
    const uint32_t id = m_nextRequestId++;
    m_changeSets[id] = TChangeSetEntry{connection, std::move(changes)};
    Write(id, false);
}

void CManagementMsgHandler::Write(uint32_t requestId, bool initial) {
    const TChangeSetEntry& entry = m_changeSets[requestId];
    const uint32_t origin = entry.origin;
    std::vector<CNetworkStorage::CChange> batch;
    batch.reserve(entry.changes.size());
    for (const auto& [pair, change] : entry.changes)
        batch.push_back({pair.first, pair.second, change.newValue, change.deleted});
    const int result = m_networkStorage.WriteChanges(batch, requestId);
    if (result == 0) {
        ApplyToStore(requestId);
        Publish(requestId);
        Drop(requestId);
        if (initial) InitialApplied(origin);
    } else if (result == kStorePending) {
        m_pendingStorage[requestId] = TPendingStorage{initial, origin};
        if (initial) m_initialPending = true;
    } else {
        Drop(requestId);
        if (initial) {
            LogFormat("CManagementMsgHandler - the initial configuration could not be stored");
            if (m_resultHook) m_resultHook->OnInitialConfigurationResult(false);
        }
    }
}

void CManagementMsgHandler::OnStorageResult(uint32_t requestId, bool success) {
    const auto pending = m_pendingStorage.find(requestId);
    bool initial = false;
    uint32_t origin = 0;
    const bool known = pending != m_pendingStorage.end();
    if (known) {
        initial = pending->second.initial;
        origin = pending->second.origin;
        m_pendingStorage.erase(pending);
    }
    if (known && success) {
        ApplyToStore(requestId);
        Publish(requestId);
    }
    Drop(requestId);
    if (known && initial) {
        m_initialPending = false;
        if (success) {
            InitialApplied(origin);
        } else {
            LogFormat("CManagementMsgHandler - the initial configuration could not be stored");
            if (m_resultHook) m_resultHook->OnInitialConfigurationResult(false);
        }
        ReplayDeferred();
    }
}

void CManagementMsgHandler::ReplayDeferred() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frames;
    frames.swap(m_deferred);
    for (size_t i = 0; i < frames.size(); ++i) {
        OnMessage(frames[i].second.data(), static_cast<uint32_t>(frames[i].second.size()), frames[i].first);
        if (m_initialPending) {
            // A new initial configuration is being written: the rest waits again.
            m_deferred.insert(m_deferred.begin(), frames.begin() + static_cast<std::ptrdiff_t>(i) + 1, frames.end());
            return;
        }
    }
}

void CManagementMsgHandler::ApplyToStore(uint32_t requestId) {
    const auto entry = m_changeSets.find(requestId);
    if (entry == m_changeSets.end()) return;
    for (auto& [pair, change] : entry->second.changes) {
        change.hasOld = m_store.GetValue(pair.first, pair.second, change.oldValue);
        if (change.deleted) {
            m_store.RemoveValue(pair.first, pair.second);
        } else {
            m_store.InsertLoaded(pair.first, pair.second, change.newValue);
        }
        PortCheck(pair.first, pair.second);
    }
}

void CManagementMsgHandler::Publish(uint32_t requestId) {
    const auto entry = m_changeSets.find(requestId);
    if (entry == m_changeSets.end()) return;
    const uint32_t origin = entry->second.origin;
    const size_t n = entry->second.changes.size();
    size_t k = 0;
    for (const auto& [pair, change] : entry->second.changes) {
        ++k;
        m_pushService.ApplyChange(pair.first, pair.second, change.hasOld, change.oldValue, change.newValue,
                                  change.deleted, k == 1, k == n);
    }
    std::set<TConnectionRecord*> pendingSet;
    pendingSet.swap(m_pendingSet);
    for (TConnectionRecord* record : pendingSet) {
        if (!m_live.count(record)) continue;
        // The peer that sent the changes does not get them back.
        if (record->connection != origin) SendTo(record->pending, record->connection);
        record->pending.Clear();
    }
}

void CManagementMsgHandler::Drop(uint32_t requestId) { m_changeSets.erase(requestId); }

void CManagementMsgHandler::InitialApplied(uint32_t origin) {
    m_state = 1;
    TConnectionRecord* record = Find(origin);
    if (FrameworkStoreKind() == cskMemory && record) {
        m_pushService.RegisterInBase(m_store.GetBase(), "", this, record);
        m_pushService.RegisterInBase(kFrameworkKey, "", this, record);
    }
    CManagementServiceMessage& message = m_send;
    message.Clear();
    message.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
    CKeyPair pair;
    for (bool more = m_pushService.GetFirstRegistration(pair); more; more = m_pushService.GetNextRegistration(pair))
        message.AddRegister(pair.first, pair.second, false);
    if (message.m_registerElement.GetCount() > 0) SendUpwards(message);
    message.Clear();
    if (m_resultHook) m_resultHook->OnInitialConfigurationResult(true);
}

// -------------------------------------------------- initial-configuration request

void CManagementMsgHandler::InitialConfigurationRequest(uint32_t connection, TConnectionRecord& record) {
    record.peerVersion = m_receive.GetVersion();
    m_send.Clear();
    m_send.SetType(M::eMT_INITIAL_CONFIGURATION_ANSWER);
    m_send.m_applicationInfo.m_applicationName = GetApplicationName();
    m_send.m_applicationInfo.m_applicationVersion = m_applicationVersion;
    m_send.m_applicationInfo.SetPresent(true);
    const std::string requested = m_receive.m_initial.m_key.Get();
    std::string key = requested;
    if (key.empty() || key[0] != '\\') key = "\\machines\\" + GetComputerName() + "\\" + requested;
    LowerKeyPath(key);
    std::string subKey;
    std::string absoluteKey;
    std::string valueName;
    CConfigurationValue value;
    const bool endsWithBackslash = !requested.empty() && requested.back() == '\\';
    for (bool more = m_store.FindFirst(key, subKey, absoluteKey, valueName, value, CConfigurationStore::kScopeBase);
         more; more = m_store.FindNext(subKey, absoluteKey, valueName, value)) {
        const std::string answerKey = endsWithBackslash ? requested + subKey : requested + "\\" + subKey;
        Append(m_send, M::eO_INSERT, answerKey, valueName, value, record.role);
    }
    if (!requested.empty() && requested != "\\" && requested != kFrameworkKey &&
        requested != std::string(kFrameworkKey) + "\\") {
        const std::string frameworkBase = std::string(kFrameworkKey) + "\\";
        for (bool more = m_store.FindFirst(frameworkBase, subKey, absoluteKey, valueName, value,
                                           CConfigurationStore::kScopeBase);
             more; more = m_store.FindNext(subKey, absoluteKey, valueName, value)) {
            Append(m_send, M::eO_INSERT, frameworkBase + subKey, valueName, value, record.role);
        }
    }
    bool deleted = false;
    for (bool more = m_pushService.GetFirstTaggedValue(record.text2, absoluteKey, valueName, value, deleted); more;
         more = m_pushService.GetNextTaggedValue(absoluteKey, valueName, value, deleted)) {
        Append(m_send, deleted ? M::eO_DELETE : M::eO_INSERT, absoluteKey, valueName, value, record.role);
    }
    m_pushService.RemoveTaggedValues(record.text2);
    SendTo(m_send, connection);
    for (int32_t i = 0; i < m_receive.m_registerElement.GetCount(); ++i) {
        const auto& element = m_receive.m_registerElement[i];
        if (element.m_unregister.Get()) {
            m_pushService.UnregisterInBase(element.m_key.Get(), element.m_valueName.Get(), &record);
        } else {
            m_pushService.RegisterInBase(element.m_key.Get(), element.m_valueName.Get(), this, &record);
        }
    }
    m_send.Clear();
    if (record.role != 1) {
        m_pushService.RegisterInBase(requested, "", this, &record);
        m_pushService.RegisterInBase(kFrameworkKey, "", this, &record);
    }
    if (m_ownerHook && m_receive.m_applicationInfo.IsPresent()) {
        m_ownerHook->OnPeerApplication(connection, m_receive.m_applicationInfo.m_applicationName.Get(),
                                       m_receive.m_applicationInfo.m_applicationVersion.Get());
        if (record.role != 1)
            m_pushService.SendStatusRegistrations(connection, FrameworkStoreKind(), requested,
                                                  m_receive.m_applicationInfo.m_applicationName.Get());
    }
}

// ------------------------------------------------------------------ status

void CManagementMsgHandler::StatusDelivery() {
    m_pendingSet.clear();
    const int32_t ints = m_receive.m_intDataElement.GetCount();
    const int32_t n = ints + m_receive.m_stringDataElement.GetCount();
    for (int32_t k = 0; k < n; ++k) {
        CConfigurationValue value;
        std::string key;
        std::string valueName;
        if (k < ints) {
            const auto& element = m_receive.m_intDataElement[k];
            value.SetInteger(element.m_data.Get());
            key = element.m_key.Get();
            valueName = element.m_valueName.Get();
        } else {
            const auto& element = m_receive.m_stringDataElement[k - ints];
            value.SetString(element.m_data.Get());
            key = element.m_key.Get();
            valueName = element.m_valueName.Get();
        }
        m_pushService.DeliverStatus(key, valueName, value, k == 0, k == n - 1);
    }
    std::set<TConnectionRecord*> pendingSet;
    pendingSet.swap(m_pendingSet);
    for (TConnectionRecord* record : pendingSet) {
        if (!m_live.count(record)) continue;
        SendFrame(record->pending, record->connection);
        record->pending.Clear();
    }
}

// ------------------------------------------------------------- port publishing

void CManagementMsgHandler::PortCheck(const std::string& key, const std::string& valueName) {
    if (FrameworkStoreKind() != cskRegistry || valueName != "portnr" ||
        key.find("system\\connections\\tcp\\server") == std::string::npos)
        return;
    const std::string computer = LowerCase(GetComputerName());
    std::string application;
    std::string instance;
    std::string lastApplication;
    std::string lastInstance;
    std::string ports;
    std::string entryKey;
    std::string entryName;
    CConfigurationValue value;
    static const char* const kPath[] = {"system", "connections", "tcp", "server"};
    for (bool more = m_store.GetFirstEntry(entryKey, entryName, value); more;
         more = m_store.GetNextEntry(entryKey, entryName, value)) {
        const std::vector<std::string> parts = SplitKey(entryKey);
        bool portEntry = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i == 0 && parts[i] != "machines") break;
            if (i == 1 && parts[i] != computer) break;
            if (i == 2) {
                application = parts[i];
                if (lastApplication.empty()) lastApplication = application;
            }
            if (i == 3) {
                instance = parts[i];
                if (lastInstance.empty()) lastInstance = instance;
            }
            if (i >= 4 && i <= 7 && parts[i] != kPath[i - 4]) break;
            if (i == 8) {
                portEntry = entryName == "portnr";
                break;
            }
        }
        if (application != lastApplication || instance != lastInstance) {
            if (!ports.empty()) PublishPorts(lastApplication, lastInstance, ports);
            lastApplication = application;
            lastInstance = instance;
            ports.clear();
        }
        if (portEntry) {
            if (!ports.empty()) ports += ';';
            ports += std::to_string(static_cast<uint32_t>(value.GetInteger()));
        }
    }
    if (!ports.empty()) PublishPorts(lastApplication, lastInstance, ports);
}

void CManagementMsgHandler::PublishPorts(const std::string& application, const std::string& instance,
                                         const std::string& ports) {
    const std::string key =
        LowerCase("\\tooling\\machines\\" + LowerCase(GetComputerName()) + "\\" + application + "\\" + instance);
    m_pushService.SetValueOnManagementService(key, "ports", CConfigurationValue(ports), nullptr, nullptr);
}

}  // namespace Tav::Ng::Configuration

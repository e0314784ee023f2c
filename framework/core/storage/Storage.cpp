/*
 * Routes each line by its kind to a remote sender and a local file writer, following a set of
 * targets that is replaced as a whole on every change. Apply reads the targets from the
 * configuration and subscribes to their keys; OnEntryChanged then refills the one target
 * concerned, while Write works from the set that is current when it looks. Line buffers come from
 * one pool under its own lock, and Write takes them over from the caller. The stored values and
 * their message are separate state under the framework lock. Stop ends the subscriptions, and the
 * destructor also stops the file writer before the pool goes.
 */
#include "framework/core/storage/Storage.h"

#include <cstdlib>
#include <cstring>
#include <shared_mutex>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/ApplicationIdentity.h"
#include "framework/core/storage/ConfigurationAccess.h"
#include "framework/core/storage/FileWriter.h"
#include "framework/core/storage/Files.h"
#include "framework/core/storage/RemoteSender.h"
#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Storage {

const char* GetStorageTypeName(int32_t kind) {
    switch (kind) {
        case IStorageInterface::eStatus:
            return "Status";
        case IStorageInterface::eFunStatus:
            return "FunStatus";
        case IStorageInterface::eLog:
            return "Log";
        case IStorageInterface::eTrace:
            return "Trace";
        default:
            return "Unknown";
    }
}

const char* GetStorageTypeExtension(int32_t kind) {
    switch (kind) {
        case IStorageInterface::eStatus:
            return ".status";
        case IStorageInterface::eFunStatus:
            return ".funstatus";
        case IStorageInterface::eLog:
            return ".log";
        case IStorageInterface::eTrace:
            return ".trc";
        default:
            return ".unknown";
    }
}

CStorage::CLocalTarget::CLocalTarget(int32_t kind) : kind(kind), maxFileSize(DefaultMaxFileSize(kind)) {}

// The log gets 50 * 1024 * 1024 = 52428800 bytes, other kinds 250 * 1024 * 1024 = 262144000. Both
// fit in int32_t, which Fill relies on when it passes them as the default of "maxfilesize".
uint32_t CStorage::CLocalTarget::DefaultMaxFileSize(int32_t kind) {
    return kind == IStorageInterface::eLog ? 52428800u : 262144000u;
}

namespace {

constexpr int32_t kKinds = 4;

// Guards the indexing of the target arrays: kinds 0 to 3 pass, -1 and 4 do not.
bool ValidKind(int32_t kind) { return kind >= 0 && kind < kKinds; }

// Kind eLog with `local` set gives "Storage\Log\local". Apply reads and subscribes with these keys
// and OnEntryChanged compares against them, so they must be built in one place.
std::string TargetKey(int32_t kind, bool local) {
    return std::string("Storage\\") + GetStorageTypeName(kind) + (local ? "\\local" : "\\remote");
}

// An empty local directory falls back to the environment variable of its
// kind and then to the user's state folder; status files keep theirs empty.
void ApplyDirectoryFallback(CStorage::CLocalTarget& target) {
    if (!target.directory.empty()) return;
    const char* variable = nullptr;
    if (target.kind == IStorageInterface::eTrace)
        variable = "tavtracepath";
    else if (target.kind == IStorageInterface::eLog)
        variable = "tavlogpath";
    else
        return;
    // A variable that is set but empty counts as missing, and the state folder is used.
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        target.directory = value;
        return;
    }
    target.directory = GetUserStateDirectory();
}

// Values of an existing key fill a target; missing values take the defaults.
void Fill(CStorage::CLocalTarget& target, const CConfigEntry& entry) {
    // An existing key without an "enable" value switches its target on. With no key at all Fill is
    // not called, and Apply leaves every target but the local log off.
    target.enable = entry.GetInteger("enable", 1) != 0;
    target.directory = entry.GetString("directory", "");
    target.maxFileSize = static_cast<uint32_t>(
        entry.GetInteger("maxfilesize", static_cast<int32_t>(target.DefaultMaxFileSize(target.kind))));
    // Must follow the reading of the directory, as it fills in just an empty one.
    ApplyDirectoryFallback(target);
}

void Fill(CStorage::CRemoteTarget& target, const CConfigEntry& entry) {
    target.enable = entry.GetInteger("enable", 1) != 0;
    target.connectionName = entry.GetString("connectionname", "");
}

// Lines of remote targets go nowhere until a sender is plugged in.
class CNoRemoteSender final : public IRemoteLineSender {
public:
    bool Start() override { return true; }
    void Stop() override {}
    void AddConnection(const std::string&) override {}
    bool Write(const std::string&, int32_t, const std::string&, const CLineBuffer&, uint32_t, bool) override {
        return true;
    }
};

}  // namespace

// The state behind CStorage. m_poolLock guards the pool and its count, m_changeLock and
// m_targetsLock guard the targets, and the framework lock guards the value table and message. The
// configuration is given a raw pointer to this object as its listener, so Stop has to unregister
// it before it is destroyed.
class CStorage::CPrivate final : public IConfigurationSetListener {
public:
    // The eight targets as one value: a change builds a new one, so a line
    // being routed always sees a whole, consistent set.
    struct CTargets {
        CLocalTarget local[kKinds];
        CRemoteTarget remote[kKinds];
    };

    CPrivate() {
        auto targets = std::make_shared<CTargets>();
        for (int32_t kind = 0; kind < kKinds; ++kind) {
            // The array elements start out as kind 0. Each needs its own kind, because Fill and
            // ApplyDirectoryFallback choose their defaults by it.
            targets->local[kind] = CLocalTarget(kind);
            targets->remote[kind] = CRemoteTarget(kind);
        }
        // Until Apply has run, the log's file is the one target switched on.
        targets->local[eLog].enable = true;
        ApplyDirectoryFallback(targets->local[eLog]);
        m_targets = std::move(targets);
    }

    // The lock covers just the copying of the pointer. The caller's shared pointer keeps that set
    // alive and unchanged even when ChangeTargets installs another one meanwhile.
    std::shared_ptr<const CTargets> Targets() {
        std::shared_lock<std::shared_mutex> guard(m_targetsLock);
        return m_targets;
    }

    // Copies the current set, lets `change` edit the copy and then swaps the pointer. m_changeLock
    // spans all three steps; without it, two threads could copy the same set and the later swap
    // would lose the earlier change. `change` must not call ChangeTargets itself, as this mutex is
    // not recursive. m_targetsLock is taken exclusively for the swap alone, so readers hardly
    // wait.
    template <typename Change>
    void ChangeTargets(Change change) {
        std::lock_guard<std::mutex> guard(m_changeLock);
        auto copy = std::make_shared<CTargets>(*Targets());
        change(*copy);
        std::unique_lock<std::shared_mutex> guard2(m_targetsLock);
        m_targets = std::move(copy);
    }

    // Gives a usable sender in every case, so callers need no null check. Two calls may return
    // different senders if SetRemoteSender runs between them.
    IRemoteLineSender& Sender() {
        IRemoteLineSender* sender = m_sender.load();
        return sender != nullptr ? *sender : m_noSender;
    }

    // Switches the log or trace on when either of its targets is on.
    void MatchWriters() {
        const auto targets = Targets();
        LogTrace::CLog::GetInstance().SetEnabled(targets->local[eLog].enable || targets->remote[eLog].enable, false);
        LogTrace::CTrace::GetInstance().SetEnabled(targets->local[eTrace].enable || targets->remote[eTrace].enable,
                                                   false);
    }

    // IConfigurationSetListener: a target's key changed.
    void OnEntryChanged(const std::string& key, const CConfigEntry*, const CConfigEntry& entry) override {
        if (!entry.name.empty()) return;  // only the key's own values describe a target
        for (int32_t kind = 0; kind < kKinds; ++kind) {
            if (EqualsNoCase(key, TargetKey(kind, true))) {
                ChangeTargets([&](CTargets& t) { Fill(t.local[kind], entry); });
            } else if (EqualsNoCase(key, TargetKey(kind, false))) {
                ChangeTargets([&](CTargets& t) { Fill(t.remote[kind], entry); });
            } else {
                continue;
            }
            // The status kinds have no writer to switch. This comes after ChangeTargets, because
            // MatchWriters reads the installed set.
            if (kind == eLog || kind == eTrace) MatchWriters();
            return;
        }
    }
    // A deleted key leaves its target as it stands; the next Apply finds the key missing and sets
    // the defaults.
    void OnEntryDeleted(const std::string&, const CConfigEntry&) override {}

    CFileWriter* m_writer = &CFileWriter::GetInstance();
    // Not owned: it is neither deleted here nor when another sender replaces it.
    std::atomic<IRemoteLineSender*> m_sender{nullptr};
    CNoRemoteSender m_noSender;
    bool m_subscribed = false;

    std::mutex m_poolLock;
    CPagedLineBufferPool m_pool;
    // Buffers lent out, counted here under m_poolLock because the paged pool offers no count of
    // its own.
    size_t m_inUse = 0;

    // The value table and message, under the framework lock.
    std::map<std::pair<std::string, std::string>, CConfigValue, CKeyPathLess> m_values;
    CValueMessage m_message;

    std::mutex m_changeLock;  // one change at a time
    std::shared_mutex m_targetsLock;
    std::shared_ptr<const CTargets> m_targets;

    // Message type 0 marks a message that is still empty, so the first value added also fills in
    // the type and the application's identity. A message without values therefore keeps type 0.
    // Integers go into one list and all other values, as text, into the other; an encrypted value
    // is also marked to be hidden from the trace.
    void AddToMessage(const std::pair<std::string, std::string>& name, const CConfigValue& value) {
        if (m_message.messageType == 0) {
            const CApplicationIdentity identity = GetApplicationIdentity();
            m_message.messageType = CValueMessage::eMT_STATUS;
            m_message.applicationName = identity.name;
            m_message.applicationVersion = identity.versionText;
        }
        if (value.GetType() == CConfigValue::eInteger) {
            m_message.intData.push_back({0, name.first, name.second, value.GetInteger()});
        } else {
            CValueMessage::CStringDataElement element;
            element.key = name.first;
            element.valueName = name.second;
            element.data = value.GetString();
            element.encrypt = value.IsEncrypted();
            element.hideFromTrace = value.IsEncrypted();
            m_message.stringData.push_back(std::move(element));
        }
    }

    // The message is cleared first, so it holds just the value stored last: after storing A and
    // then B, GetValueMessage returns B alone, while the table has both. SendStoredValues gathers
    // several again.
    void Store(const std::string& key, const std::string& valueName, const CConfigValue& value) {
        Synchronization::CFrameworkLock lock;
        const auto name = std::make_pair(key, valueName);
        m_values[name] = value;
        m_message.Clear();
        AddToMessage(name, value);
    }
};

CStorage& CStorage::GetInstance() {
    static CStorage instance;
    return instance;
}

CStorage::CStorage() : m_private(std::make_unique<CPrivate>()) { m_private->m_writer->SetStorage(this); }

// Stop comes first, so that the configuration no longer refers to m_private, which is destroyed
// after this body.
CStorage::~CStorage() {
    Stop();
    // No writer thread may use the pool once it is gone.
    m_private->m_writer->Stop();
    m_private->m_writer->SetStorage(nullptr);
}

// Only the pool access needs the lock. Init may allocate a heap block and runs outside it, as the
// buffer already belongs to this caller alone.
CLineBuffer* CStorage::AllocBuffer(uint32_t size) {
    CLineBuffer* buffer;
    {
        std::lock_guard<std::mutex> guard(m_private->m_poolLock);
        buffer = m_private->m_pool.Alloc();
        ++m_private->m_inUse;
    }
    buffer->Init(size);
    return buffer;
}

void CStorage::FreeBuffer(CLineBuffer* buffer) {
    if (buffer == nullptr) return;
    // Releases the heap block before taking the lock, to keep the lock short. The pool calls Free
    // on the buffer again, which then does nothing.
    buffer->Free();
    std::lock_guard<std::mutex> guard(m_private->m_poolLock);
    m_private->m_pool.Free(buffer);
    --m_private->m_inUse;
}

CLineBuffer* CStorage::CloneBuffer(const CLineBuffer& buffer) {
    CLineBuffer* copy = AllocBuffer(buffer.Size());
    // Normally this is simply Size(). The limit matters for a buffer whose heap block was
    // released: one of size 3000 still reports 3000 but has 1024 inline bytes, so 1024 are copied
    // into a new block of 3000.
    const uint32_t size = std::min(buffer.Size(), buffer.IsOnHeap() ? buffer.Size() : CLineBuffer::kInlineSize);
    std::memcpy(copy->Data(), buffer.Data(), size);
    return copy;
}

size_t CStorage::GetBuffersInUse() {
    std::lock_guard<std::mutex> guard(m_private->m_poolLock);
    return m_private->m_inUse;
}

void CStorage::StoreInteger(const std::string& key, const std::string& valueName, int32_t value) {
    m_private->Store(key, valueName, CConfigValue::Integer(value));
}

void CStorage::StoreString(const std::string& key, const std::string& valueName, const std::string& value) {
    m_private->Store(key, valueName, CConfigValue::String(value));
}

void CStorage::SendStoredValues(const std::string& key, const std::string& valueName) {
    Synchronization::CFrameworkLock lock;
    CPrivate& p = *m_private;
    p.m_message.Clear();
    if (!valueName.empty()) {
        const auto name = std::make_pair(key, valueName);
        // A pair that is not in the table leaves the message empty, with type 0.
        if (auto it = p.m_values.find(name); it != p.m_values.end()) p.AddToMessage(it->first, it->second);
        return;
    }
    // Starts at the first pair not ordered before the key with an empty value name, and ends at
    // the first key that does not begin with `key`.
    for (auto it = p.m_values.lower_bound(std::make_pair(key, std::string())); it != p.m_values.end(); ++it) {
        if (it->first.first.compare(0, key.size(), key) != 0) break;
        p.AddToMessage(it->first, it->second);
    }
}

CValueMessage CStorage::GetValueMessage() {
    Synchronization::CFrameworkLock lock;
    return m_private->m_message;
}

// Owns the buffer from here on, so each path must either free it or hand it to the file writer.
// The shared pointer in `targets` has to live to the end, since `remote` and `local` refer into
// that set.
void CStorage::Write(int32_t kind, const std::string& fileName, const std::string& prefix, CLineBuffer* buffer,
                     uint32_t length) {
    if (buffer == nullptr) return;
    if (!ValidKind(kind)) {
        FreeBuffer(buffer);
        return;
    }
    const auto targets = m_private->Targets();
    const CRemoteTarget& remote = targets->remote[kind];
    // The remote send must come before Post, after which the buffer is no longer touched here. Its
    // result is ignored, so a failed send does not keep the line from its file.
    if (remote.enable) m_private->Sender().Write(remote.connectionName, kind, prefix, *buffer, length, true);
    const CLocalTarget& local = targets->local[kind];
    if (local.enable) {
        m_private->m_writer->Post(local.directory, kind, fileName, prefix, buffer, length, local.maxFileSize);
        return;
    }
    FreeBuffer(buffer);
}

// Stores the directory exactly as given: an empty one stays empty, because the fallback is applied
// only where targets are filled from the configuration or its defaults.
void CStorage::SetDirectory(int32_t kind, const std::string& directory) {
    if (!ValidKind(kind)) return;
    m_private->ChangeTargets([&](CPrivate::CTargets& t) { t.local[kind].directory = directory; });
}

std::string CStorage::GetDirectory(int32_t kind) {
    if (!ValidKind(kind)) return {};
    return m_private->Targets()->local[kind].directory;
}

// Changes the target alone. The log and trace switches are matched in Apply and when a
// configuration key changes, not here.
void CStorage::SetLocalEnabled(int32_t kind, bool enable) {
    if (!ValidKind(kind)) return;
    m_private->ChangeTargets([&](CPrivate::CTargets& t) { t.local[kind].enable = enable; });
}

bool CStorage::IsLocalEnabled(int32_t kind) {
    if (!ValidKind(kind)) return false;
    return m_private->Targets()->local[kind].enable;
}

// Returns a copy, so later changes do not show in it. An unknown kind, such as 7, yields a
// disabled target that carries that kind.
CStorage::CLocalTarget CStorage::GetLocalTarget(int32_t kind) {
    if (!ValidKind(kind)) return CLocalTarget(kind);
    return m_private->Targets()->local[kind];
}

CStorage::CRemoteTarget CStorage::GetRemoteTarget(int32_t kind) {
    if (!ValidKind(kind)) return CRemoteTarget(kind);
    return m_private->Targets()->remote[kind];
}

// Just swaps the pointer. Start and AddConnection are called from Apply, so a sender should be
// plugged in before it.
IRemoteLineSender* CStorage::SetRemoteSender(IRemoteLineSender* sender) { return m_private->m_sender.exchange(sender); }

bool CStorage::Apply() {
    CPrivate& p = *m_private;
    // Fetched once, so that the sender started here is also the one that receives the connections
    // below.
    IRemoteLineSender& sender = p.Sender();
    sender.Start();
    CConfigurationAccess& configuration = CConfigurationAccess::GetInstance();
    for (int32_t kind = 0; kind < kKinds; ++kind) {
        std::vector<CConfigEntry> entries;
        const bool localExists = configuration.GetEntries(TargetKey(kind, true), entries);
        // Copied out because `entries` is reused for the remote key. A key that exists without
        // entries gives an empty entry, which Fill completes with its defaults.
        const CConfigEntry localEntry = localExists && !entries.empty() ? entries.front() : CConfigEntry();
        const bool remoteExists = configuration.GetEntries(TargetKey(kind, false), entries);
        const CConfigEntry remoteEntry = remoteExists && !entries.empty() ? entries.front() : CConfigEntry();
        p.ChangeTargets([&](CPrivate::CTargets& t) {
            CLocalTarget& local = t.local[kind];
            if (localExists) {
                Fill(local, localEntry);
            } else {
                // A missing key: only the log writes to its file.
                local.enable = kind == eLog;
                // Cleared so that the fallback applies again and no directory from an earlier
                // configuration survives.
                local.directory.clear();
                local.maxFileSize = CLocalTarget::DefaultMaxFileSize(kind);
                ApplyDirectoryFallback(local);
            }
            CRemoteTarget& remote = t.remote[kind];
            if (remoteExists) {
                Fill(remote, remoteEntry);
            } else {
                remote.enable = false;
                remote.connectionName.clear();
            }
        });
        const CRemoteTarget remote = GetRemoteTarget(kind);
        if (remote.enable && !remote.connectionName.empty()) sender.AddConnection(remote.connectionName);
    }
    // Apply may run again, for instance after a configuration reload; the flag keeps the listener
    // from being registered twice. Stop resets it, so an Apply after Stop subscribes anew.
    if (!p.m_subscribed) {
        for (int32_t kind = 0; kind < kKinds; ++kind) {
            configuration.RegisterSet(TargetKey(kind, true), &p);
            configuration.RegisterSet(TargetKey(kind, false), &p);
        }
        p.m_subscribed = true;
    }
    // Runs after the loop, when both the log and the trace targets are in place.
    p.MatchWriters();
    return true;
}

// Unregisters before stopping the sender. The targets stay as they are, and the file writer keeps
// running until the destructor stops it.
void CStorage::Stop() {
    CPrivate& p = *m_private;
    CConfigurationAccess::GetInstance().Unregister(static_cast<IConfigurationSetListener*>(&p));
    p.m_subscribed = false;
    p.Sender().Stop();
}

}  // namespace Tav::Ng::Storage

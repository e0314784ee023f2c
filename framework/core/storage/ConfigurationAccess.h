#pragma once
// The framework core's window on the framework configuration: reading values
// and the value groups of a key, and following their changes.
//
// The configuration store itself is built above the core. Until it plugs its
// reader in with SetReader, every key reads as missing, so every reader of
// the core runs on its built-in defaults. The owner of the configuration
// reports changes with the Notify operations; they reach the listeners that
// subscribed to the key (and value) concerned.
//
// Key paths use backslashes ("Storage\Log\local"); key paths and value names
// compare without regard to case.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/Case.h"

namespace Tav::Ng::Storage {

// Order and equality of names without regard to case, with the meaning that
// the configuration and the registry share (platform/text/Case.h).
using CaseInsensitiveLess = platform::text::LessNoCase;
using platform::text::EqualsNoCase;

// A configuration value: an integer (type 1) or a text (type 2), with the
// mark of a value that is stored encrypted.
class CConfigValue {
public:
    enum EType : uint32_t { eNone = 0, eInteger = 1, eString = 2 };

    CConfigValue() = default;
    static CConfigValue Integer(int32_t value);
    static CConfigValue String(std::string text, bool encrypted = false);

    void SetInteger(int32_t value);
    void SetString(std::string text);
    void SetEncrypted(bool encrypted) { m_encrypted = encrypted; }

    EType GetType() const { return m_type; }
    // The integer member (0 for a value that holds a text).
    int32_t GetInteger() const { return m_integer; }
    const std::string& GetString() const { return m_text; }
    bool IsEncrypted() const { return m_encrypted; }
    // The text, or the integer in decimal.
    std::string ToString() const;

    bool operator==(const CConfigValue&) const = default;

private:
    EType m_type = eNone;
    int32_t m_integer = 0;
    std::string m_text;
    bool m_encrypted = false;
};

// One group of values of a key: the key's own values (empty name) or the
// values of one of its direct sub-keys (the sub-key's name).
struct CConfigEntry {
    std::string name;
    std::map<std::string, CConfigValue, CaseInsensitiveLess> values;

    const CConfigValue* Find(const std::string& valueName) const;
    bool Has(const std::string& valueName) const { return Find(valueName) != nullptr; }
    // An integer value read as a binding does: the integer, or the text
    // converted to a number; `fallback` when the value is missing.
    int32_t GetInteger(const std::string& valueName, int32_t fallback) const;
    // A text value: the text, or the integer in decimal; `fallback` when missing.
    std::string GetString(const std::string& valueName, const std::string& fallback) const;
};

// What the configuration store offers the core.
class IConfigurationReader {
public:
    virtual ~IConfigurationReader() = default;
    // The value `valueName` under `key`; false when it does not exist.
    virtual bool GetValue(const std::string& key, const std::string& valueName, CConfigValue& out) = 0;
    // The value groups of `key`: its own values first (name empty), then
    // those of each direct sub-key in the store's key order. False when the
    // key does not exist.
    virtual bool GetEntries(const std::string& key, std::vector<CConfigEntry>& out) = 0;
};

// Follows the value groups of a key.
class IConfigurationSetListener {
public:
    // A group of `key` appeared (oldEntry null) or changed.
    virtual void OnEntryChanged(const std::string& key, const CConfigEntry* oldEntry, const CConfigEntry& newEntry) = 0;
    // A group of `key` went away.
    virtual void OnEntryDeleted(const std::string& key, const CConfigEntry& entry) = 0;

protected:
    ~IConfigurationSetListener() = default;
};

// Follows one value.
class IConfigurationValueListener {
public:
    virtual void OnValueChanged(const std::string& key, const std::string& valueName, const CConfigValue& value,
                                bool deleted) = 0;

protected:
    ~IConfigurationValueListener() = default;
};

class CConfigurationAccess {
public:
    static CConfigurationAccess& GetInstance();

    // Plugs the configuration store in (null: no configuration). The reader
    // must outlive its use here.
    void SetReader(IConfigurationReader* reader);

    bool GetValue(const std::string& key, const std::string& valueName, CConfigValue& out);
    bool GetEntries(const std::string& key, std::vector<CConfigEntry>& out);

    void RegisterSet(const std::string& key, IConfigurationSetListener* listener);
    void Register(const std::string& key, const std::string& valueName, IConfigurationValueListener* listener);
    // Ends every subscription of the listener. A notification that is being
    // delivered to it has ended when this returns.
    void Unregister(IConfigurationSetListener* listener);
    void Unregister(IConfigurationValueListener* listener);

    // Change reports of the configuration's owner, delivered on the calling
    // thread to the listeners of the key (and value).
    void NotifyEntryChanged(const std::string& key, const CConfigEntry* oldEntry, const CConfigEntry& newEntry);
    void NotifyEntryDeleted(const std::string& key, const CConfigEntry& entry);
    void NotifyValueChanged(const std::string& key, const std::string& valueName, const CConfigValue& value,
                            bool deleted);

private:
    struct CSetSubscription {
        std::string key;
        IConfigurationSetListener* listener;
    };
    struct CValueSubscription {
        std::string key;
        std::string valueName;
        IConfigurationValueListener* listener;
    };

    std::mutex m_readerLock;
    IConfigurationReader* m_reader = nullptr;
    // Held while a notification is delivered, so that Unregister waits for it.
    std::recursive_mutex m_listenerLock;
    std::vector<CSetSubscription> m_sets;
    std::vector<CValueSubscription> m_values;
};

}  // namespace Tav::Ng::Storage

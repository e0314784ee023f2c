#pragma once
// The framework's configuration tree in memory, and the physical store
// behind it that loads it and keeps it.
//
// Every entry is a (key, value name) pair, both lower case, holding one
// value; the tree is ordered by key path, then value name (byte order of the
// lower-cased UTF-8 text). A key exists only through its values.
//
// The store notifies nobody and writes nothing through to its physical
// store on its own: writes go through the network storage, notices through
// the push service. It has no lock of its own: the framework calls it under
// the framework lock, and the physical stores complete their requests with
// that lock held. One cursor is shared by every lookup and enumeration, so
// only one of them runs at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

class CConfigurationStore;

// Result of a physical-store request that completes later through
// IPhysicalStore::OnResult.
inline constexpr int kStorePending = 2;

// The owner of a request made through the store.
class IConfigurationStore {
public:
    virtual void OnResult(uintptr_t context, bool success, const std::string& errorText, bool last) = 0;

protected:
    ~IConfigurationStore() = default;
};

// A request that the store made of its physical store: the owner's context
// and the owner (may be null).
struct CStoreRequest {
    uintptr_t context = 0;
    IConfigurationStore* owner = nullptr;
};
using StoreRequestPtr = std::unique_ptr<CStoreRequest>;

// The store as a physical store sees it.
class IPhysicalStore {
public:
    // Completes a request that the physical store kept.
    virtual void OnResult(StoreRequestPtr request, bool success, const std::string& errorText, bool last) = 0;

protected:
    ~IPhysicalStore() = default;
};

// Base of the physical stores. Each call hands its request over: the store
// returns kStorePending when it keeps the request and completes it later
// through IPhysicalStore::OnResult with the framework lock held; for any
// other result the request is dropped and no completion follows.
class CPhysicalStore {
public:
    virtual ~CPhysicalStore() = default;
    // Loads the whole tree into the store (CConfigurationStore::InsertLoaded).
    virtual int LoadConfiguration(CConfigurationStore* store, StoreRequestPtr request) = 0;
    virtual int WriteValue(const std::string& key, const std::string& valueName, const CConfigurationValue& value,
                           CConfigurationStore* store, StoreRequestPtr request, bool last) = 0;
    virtual int DeleteValue(const std::string& key, const std::string& valueName, CConfigurationStore* store,
                            StoreRequestPtr request, bool last) = 0;
    virtual int Commit(CConfigurationStore* store, StoreRequestPtr request) = 0;
    virtual int Rollback(CConfigurationStore* store, StoreRequestPtr request) = 0;
    // Re-establishes the store's connection after a failure.
    virtual int Reconnect(CConfigurationStore*, StoreRequestPtr) { return 0; }
};

// The store of the kinds 3 and 4, a table of a database.
class CDatabasePhysicalStore : public CPhysicalStore {
public:
    virtual void SetConnectionParameters(const std::string& dataSource, const std::string& userName,
                                         const std::string& password, const std::string& scheme) = 0;
};

// The store of the kinds 0 and 1: keeps nothing, completes nothing.
class CPhysicalStoreNone final : public CPhysicalStore {
public:
    int LoadConfiguration(CConfigurationStore*, StoreRequestPtr) override { return 0; }
    int WriteValue(const std::string&, const std::string&, const CConfigurationValue&, CConfigurationStore*,
                   StoreRequestPtr, bool) override {
        return 0;
    }
    int DeleteValue(const std::string&, const std::string&, CConfigurationStore*, StoreRequestPtr, bool) override {
        return 0;
    }
    int Commit(CConfigurationStore*, StoreRequestPtr) override { return 0; }
    int Rollback(CConfigurationStore*, StoreRequestPtr) override { return 0; }
};

class CConfigurationStore final : public IPhysicalStore {
public:
    // Scopes of relative keys: 0 below base + "system\", 1 below base +
    // "application\", any other number right below the base.
    static constexpr int kScopeSystem = 0;
    static constexpr int kScopeApplication = 1;
    static constexpr int kScopeBase = 2;

    // The framework's store, built on first use and destroyed at exit.
    static CConfigurationStore& GetInstance();

    CConfigurationStore() = default;
    CConfigurationStore(const CConfigurationStore&) = delete;
    CConfigurationStore& operator=(const CConfigurationStore&) = delete;

    // --- lookups (keys and value names in any case)
    // The value of the exact entry; false, with `out` untouched, without one.
    bool GetValue(std::string key, std::string valueName, CConfigurationValue& out);
    bool LookupValue(std::string key, std::string valueName, CConfigurationValue& out, int scope);

    // Walk every entry whose key path begins with the absolute form of `key`
    // (as text: the prefix \a\b takes in \a\bc too), in tree order. The
    // sub-key is the rest of the key path after the prefix without leading
    // and trailing backslashes.
    bool FindFirst(std::string key, std::string& subKey, std::string& absoluteKey, std::string& valueName,
                   CConfigurationValue& value, int scope);
    bool FindNext(std::string& subKey, std::string& absoluteKey, std::string& valueName, CConfigurationValue& value);
    bool FindFirstValue(std::string key, std::string& subKey, std::string& valueName, CConfigurationValue& value);
    bool FindNextValue(std::string& subKey, std::string& valueName, CConfigurationValue& value);

    // The whole tree in order.
    bool GetFirstEntry(std::string& key, std::string& valueName, CConfigurationValue& value);
    bool GetNextEntry(std::string& key, std::string& valueName, CConfigurationValue& value);

    // Fills `bindings` with one complete key at a time: the key itself
    // (when it has values) or one of its direct sub-keys whose values, with
    // the defaults, fill every binding. True with a key; false when none is
    // left. Values of deeper keys never reach the bindings; keys with
    // incomplete bindings are passed over.
    bool EnumerateSubKeys(std::string key, CConfigurationBindings& bindings);
    bool EnumerateSubKeysInScope(std::string key, CConfigurationBindings& bindings, int scope);
    bool ContinueEnumeration(CConfigurationBindings& bindings);

    // --- key rules
    // Lower-cases the key; a relative key is placed below the base by scope;
    // trailing backslashes of a result longer than "\" go, except that an
    // absolute key stays exactly as given (lower-cased).
    void MakeAbsoluteKey(std::string& key, int scope) const;
    // Lower-cases the key and, when the base is not "\", takes the first of
    // base + "application\", base + "system\" and the base off its front.
    void MakeRelativeKey(std::string& key) const;
    const std::string& GetBase() const { return m_base; }

    // --- changes of the tree (absolute keys only)
    // True when the entry is new, false when an existing one was replaced.
    bool InsertLoaded(std::string key, std::string valueName, const CConfigurationValue& value);
    // Removes the entry, or with an empty value name every value of the key
    // (values of deeper keys stay).
    void RemoveValue(std::string key, std::string valueName);
    size_t GetEntryCount() const { return m_tree.size(); }

    // --- requests to the physical store (they do not change the tree)
    int Load(IConfigurationStore* owner, uintptr_t context);
    int WriteValue(std::string key, std::string valueName, const CConfigurationValue& value, IConfigurationStore* owner,
                   uintptr_t context, bool last);
    int DeleteValue(std::string key, std::string valueName, IConfigurationStore* owner, uintptr_t context, bool last);
    int Commit(IConfigurationStore* owner, uintptr_t context);
    int Reconnect(IConfigurationStore* owner, uintptr_t context);

    // --- set-up by the configuration object
    void SetPhysicalStore(CPhysicalStore* store) { m_physicalStore = store; }
    CPhysicalStore* GetPhysicalStore() const { return m_physicalStore; }
    // "\machines\" computer "\" application "\" instance "\"
    void SetInstanceBase(const std::string& computer, const std::string& application, const std::string& instance);
    // "\machines\" computer "\"
    void SetMachineBase(const std::string& computer);
    // "\"
    void SetRootBase();

    // IPhysicalStore
    void OnResult(StoreRequestPtr request, bool success, const std::string& errorText, bool last) override;

private:
    using Tree = std::map<CKeyPair, CConfigurationValue>;

    // Finishes a physical-store call: frees the request unless it is kept.
    bool ReportFound(std::string& subKey, std::string& absoluteKey, std::string& valueName, CConfigurationValue& value);
    // One step of the sub-key enumeration: 1 a complete key, 0 an
    // incomplete one, 2 nothing left.
    int EnumerationStep(CConfigurationBindings& bindings);

    Tree m_tree;
    Tree::iterator m_cursor = m_tree.end();
    std::string m_base = "\\";
    std::string m_prefix;  // of FindFirst and the sub-key enumeration
    CPhysicalStore* m_physicalStore = nullptr;
};

}  // namespace Tav::Ng::Configuration

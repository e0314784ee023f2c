#pragma once
// The configuration store as the framework core reads it: the reader behind
// Storage::CConfigurationAccess (the log and trace settings, the memory
// trace, the lock-usage threshold, the storage targets, the distribution
// values), and the change notices of the push service passed on to the
// core's listeners.
//
// Relative keys of the core lie below the store's base + "system\";
// absolute keys are read as they are. Changes are followed below
// base + "system\" and "\applications".
//
// The core reads from any thread, holding its own reader lock, and may do
// so while it is told of a change. So the core reads a copy of the tree
// kept under a lock of its own that takes no other: the copy is taken when
// the tree has loaded and follows every change the push service reports,
// always before the core's listeners hear of it.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/core/storage/ConfigurationAccess.h"

namespace Tav::Ng::Configuration {

class CCoreConfiguration final : public Storage::IConfigurationReader, public IPushService {
public:
    // On the framework's store and push service; built on first use.
    static CCoreConfiguration& GetInstance();

    CCoreConfiguration(CConfigurationStore& store, CPushService& pushService);
    // Detaches.
    ~CCoreConfiguration() override;
    CCoreConfiguration(const CCoreConfiguration&) = delete;
    CCoreConfiguration& operator=(const CCoreConfiguration&) = delete;

    // Becomes the core's reader and follows the push service's changes.
    // Call it once the store has its base (after CConfiguration::Init).
    void Attach();
    // Ends both; the core reads its defaults again.
    void Detach();
    // Copies the tree and tells the core's listeners of every value in it,
    // as a change that brought it (after a load, so that a listener that
    // read before the load hears the loaded values).
    void AnnounceLoadedTree();

    // Storage::IConfigurationReader
    bool GetValue(const std::string& key, const std::string& valueName, Storage::CConfigValue& out) override;
    bool GetEntries(const std::string& key, std::vector<Storage::CConfigEntry>& out) override;

    // IPushService
    void OnValueChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void*) override {}

    static Storage::CConfigValue ToCore(const CConfigurationValue& value);

private:
    // The key as the core names it: relative below base + "system\",
    // otherwise absolute.
    std::string CoreKey(const std::string& absoluteKey) const;
    // The absolute, lower-case form of a key of the core.
    std::string AbsoluteKey(const std::string& key) const;
    // The values of the absolute key itself in the copy (false: none).
    bool ReadGroup(const std::string& absoluteKey, Storage::CConfigEntry& entry);
    // Tells the core's set listeners that a group of the core's key changed
    // from `before` (null: it was not there) to `after` (no values: gone).
    static void TellGroup(const std::string& coreKey, const Storage::CConfigEntry* before,
                          const Storage::CConfigEntry& after);
    // Tells the core of one change of (absolute key, value name).
    void Notify(const std::string& absoluteKey, const std::string& valueName, const CConfigurationValue& value,
                bool deleted);

    CConfigurationStore& m_store;
    CPushService& m_pushService;
    // Under the framework lock.
    bool m_attached = false;
    // The copy of the tree: (absolute key, value name), both lower-case.
    mutable std::mutex m_copyLock;
    std::string m_base;
    std::map<std::pair<std::string, std::string>, Storage::CConfigValue> m_copy;
};

}  // namespace Tav::Ng::Configuration

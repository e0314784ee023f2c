#pragma once
// The framework's configuration object: picks the physical store and the key
// base from the framework's configuration-store kind, has the tree loaded at
// the framework's start and stops the stores at its end.
//
//   kind 0 (memory, per instance): nothing stored, base "\machines\<computer>\<application>\<instance>\"
//   kind 1 (memory):               nothing stored, base "\"
//   kind 2 (registry):             the registry,   base "\machines\<computer>\"
//   kinds 3, 4 (database):         the database,   base "\"
//
// A kind outside 0-4 is taken for kind 1. Without a database store plugged
// in, the kinds 3 and 4 keep nothing either.
#include <cstdint>
#include <string>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/PushService.h"
#include "framework/configuration/registry/PhysicalStoreReg.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Configuration {

class CConfiguration final : public IConfigurationStore {
public:
    // How long Start waits for the tree to load.
    static constexpr uint32_t kLoadTimeoutMs = 60000;

    // The framework's configuration object, built on first use and destroyed
    // at exit.
    static CConfiguration& GetInstance();

    CConfiguration(CConfigurationStore& store, CPushService& pushService);
    ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    // Chooses the physical store and the base by the framework's store kind
    // (for the registry kind it also starts the registry store's worker).
    // Always true.
    bool Init();
    // Loads the tree (kinds 2, 3 and 4) and waits for the load, at most
    // kLoadTimeoutMs (on the platform tick source; giving up one level of the
    // framework lock meanwhile); then starts the configuration-server
    // connection. False when the load did not finish in time or that start
    // failed; a load that finished with an error is only recorded.
    bool Start();
    // Lets a waiting Start return; stops the management link, the
    // configuration-server connection and the registry store's worker.
    void Stop();

    std::string GetErrorText() const;
    bool IsLoaded() const;
    EConfigurationStoreKind GetStoreKind() const { return m_kind; }
    CPhysicalStoreReg& GetRegistryStore() { return m_registry; }

    // The load's completion.
    void OnResult(uintptr_t context, bool success, const std::string& errorText, bool last) override;

private:
    // True when the load event came within the time-out.
    bool WaitForLoad();

    CPushService& m_pushService;
    CConfigurationStore& m_store;
    // Written by OnResult under the framework lock.
    bool m_loadSucceeded = false;
    std::string m_errorText;
    platform::Event m_loadEvent{platform::Event::Reset::Auto};
    EConfigurationStoreKind m_kind = cskMemoryInstance;

    CPhysicalStoreReg m_registry;
    CPhysicalStoreNone m_none;
};

}  // namespace Tav::Ng::Configuration

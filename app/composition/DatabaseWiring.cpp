#include "app/composition/DatabaseWiring.h"

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/database/Dbs.h"
#include "framework/database/PhysicalStoreDb2.h"
#include "framework/database/PoolPrivate.h"

namespace Talmo::App {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Database::Dbs::CDbs;
using Tav::Ng::DbsV2::ConnectionPool;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::IModule;

namespace {

class CDatabaseModule final : public IModule {
public:
    bool Init() override {
        CDbs::GetInstance().Init();
        return true;
    }
    void Stop() override { CDbs::GetInstance().Shutdown(); }
};

// Its Init runs after the configuration's, which has loaded the tree.
class CConnectionPoolsModule final : public IModule {
public:
    bool Init() override {
        auto& pools = ConnectionPool::Private::CConnectionPoolImplementation::GetInstance();
        pools.Start();
        pools.ReadConfiguration(cfg::CConfigurationStore::GetInstance());
        return true;
    }
    // Every pool is closed; their connection threads end on their own and
    // the thread pool's shut-down waits for them.
    void Stop() override { ConnectionPool::Private::CConnectionPoolImplementation::GetInstance().Stop(); }
};

}  // namespace

struct CDatabaseWiring::CParts {
    CDatabaseModule database;
    CConnectionPoolsModule pools;
    cfg::CPhysicalStoreDb2 store;
};

CDatabaseWiring::CDatabaseWiring() : m_parts(std::make_unique<CParts>()) {}

CDatabaseWiring::~CDatabaseWiring() { Uninstall(); }

void CDatabaseWiring::Install() {
    CModuleHooks& hooks = CModuleHooks::GetInstance();
    hooks.SetModule(Tav::Ng::Startup::eDatabase, &m_parts->database);
    hooks.SetModule(Tav::Ng::Startup::eConnectionPools, &m_parts->pools);
    cfg::FrameworkHooks().databaseStore = &m_parts->store;
}

void CDatabaseWiring::Uninstall() {
    CModuleHooks& hooks = CModuleHooks::GetInstance();
    if (&hooks.Module(Tav::Ng::Startup::eDatabase) == &m_parts->database)
        hooks.SetModule(Tav::Ng::Startup::eDatabase, nullptr);
    if (&hooks.Module(Tav::Ng::Startup::eConnectionPools) == &m_parts->pools)
        hooks.SetModule(Tav::Ng::Startup::eConnectionPools, nullptr);
    if (cfg::FrameworkHooks().databaseStore == &m_parts->store) {
        cfg::FrameworkHooks().databaseStore = nullptr;
        Tav::Ng::Synchronization::CFrameworkLock lock;
        cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
        if (store.GetPhysicalStore() == &m_parts->store) store.SetPhysicalStore(nullptr);
    }
}

}  // namespace Talmo::App

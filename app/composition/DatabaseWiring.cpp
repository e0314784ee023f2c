#include "app/composition/DatabaseWiring.h"

#include <utility>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/database/Dbs.h"
#include "framework/database/PhysicalStoreDb2.h"
#include "framework/database/PoolPrivate.h"

namespace Talmo::App {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Database::Dbs::CDbs;
using Tav::Ng::DbsV2::ConnectionPool;
using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::CSeamGuard;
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
    CSeamGuard<IModule*> databaseSlot{
        [](IModule* m) { return CModuleHooks::GetInstance().SetModule(Tav::Ng::Startup::eDatabase, m); }, &database};
    CSeamGuard<IModule*> poolsSlot{
        [](IModule* m) { return CModuleHooks::GetInstance().SetModule(Tav::Ng::Startup::eConnectionPools, m); },
        &pools};
    CSeamGuard<cfg::CDatabasePhysicalStore*> storeHook{
        [](cfg::CDatabasePhysicalStore* s) { return std::exchange(cfg::FrameworkHooks().databaseStore, s); }, &store};

    // The configuration may have opened the store: it lets go of it before
    // the store goes.
    ~CParts() {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        cfg::CConfigurationStore& configuration = cfg::CConfigurationStore::GetInstance();
        if (configuration.GetPhysicalStore() == &store) configuration.SetPhysicalStore(nullptr);
    }
};

CDatabaseWiring::CDatabaseWiring() : m_parts(std::make_unique<CParts>()) {}

CDatabaseWiring::~CDatabaseWiring() = default;

}  // namespace Talmo::App

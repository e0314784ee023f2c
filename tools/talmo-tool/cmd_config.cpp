// talmo-tool config: reads the framework configuration tree kept in the
// registry, through the configuration store.
//   talmo-tool config get KEY VALUE   prints one value
//   talmo-tool config list KEY        prints every value of KEY and below it
// A KEY with a leading backslash is absolute; any other lies below
// \machines\<computer>\system\. Encrypted values are shown as (encrypted).
#include <cstdio>
#include <string>

#include "Command.h"
#include "framework/configuration/Configuration.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

namespace {

namespace cfg = Tav::Ng::Configuration;

std::string Show(const cfg::CConfigurationValue& value) {
    if (value.GetType() == cfg::CConfigurationValue::vtInteger) return std::to_string(value.GetInteger());
    if (value.IsEncrypted()) return "(encrypted)";
    return talmo_tool::Shown(value.GetText());
}

int Get(cfg::CConfigurationStore& store, const std::string& key, const std::string& name) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    cfg::CConfigurationValue value;
    if (!store.GetValue(key, name, value)) {
        std::fprintf(stderr, "talmo-tool config: %s %s: not found\n", talmo_tool::ShownPath(key).c_str(),
                     talmo_tool::Shown(name).c_str());
        return 1;
    }
    std::printf("%s\n", Show(value).c_str());
    return 0;
}

int List(cfg::CConfigurationStore& store, const std::string& key) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    std::string subKey, absolute, name;
    cfg::CConfigurationValue value;
    for (bool found = store.FindFirst(key, subKey, absolute, name, value, cfg::CConfigurationStore::kScopeSystem);
         found; found = store.FindNext(subKey, absolute, name, value)) {
        std::printf("%s\t%s\t%s\n", talmo_tool::ShownPath(absolute).c_str(), talmo_tool::Shown(name).c_str(),
                    Show(value).c_str());
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    const bool get = args.size() == 3 && args[0] == "get";
    const bool list = args.size() == 2 && args[0] == "list";
    if (!get && !list) {
        std::fprintf(stderr,
                     "usage: talmo-tool config get KEY VALUE\n"
                     "       talmo-tool config list KEY\n");
        return 2;
    }
    Tav::Ng::CThreadPool::GetInstance().Start();
    cfg::FrameworkHooks().storeKind = cfg::cskRegistry;
    cfg::CConfiguration& configuration = cfg::CConfiguration::GetInstance();
    configuration.Init();
    configuration.Start();
    int result;
    if (!configuration.IsLoaded()) {
        std::fprintf(stderr, "talmo-tool config: %s\n", talmo_tool::Shown(configuration.GetErrorText()).c_str());
        result = 1;
    } else {
        cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
        result = get ? Get(store, args[1], args[2]) : List(store, args[1]);
    }
    configuration.Stop();
    Tav::Ng::CThreadPool::GetInstance().Shutdown();
    return result;
}

talmo_tool::Registrar registrar{"config", "read the framework configuration (config get KEY VALUE, config list KEY)",
                                &Run};

}  // namespace

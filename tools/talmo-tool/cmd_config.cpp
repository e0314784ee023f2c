// talmo-tool config: reads and writes the framework configuration tree kept
// in the registry, through the configuration store of the program's
// composition (the same store, key and parameters file as talmo).
//   talmo-tool config get KEY VALUE [--decrypt]   prints one value
//   talmo-tool config list KEY                    prints every value of KEY and below it
//   talmo-tool config set KEY VALUE --int N       writes an integer value
//   talmo-tool config set KEY VALUE --text TEXT   writes a text value
//   talmo-tool config set KEY VALUE --encrypted   writes the line read from stdin,
//                                                 encrypted with the configured key
// A KEY with a leading backslash is absolute; any other lies below
// \machines\<computer>\system\. Encrypted values are shown as (encrypted)
// unless --decrypt asks for the plain text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Command.h"
#include "app/composition/Composition.h"
#include "framework/configuration/Configuration.h"
#include "framework/configuration/encryption/AesV2.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/sync/Sync.h"

namespace {

namespace cfg = Tav::Ng::Configuration;
using AesImplementation = Tav::Ng::Encryption::AesV2::_Private::AesImplementation;
using Tav::Ng::Synchronization::CFrameworkLock;

std::string Show(const cfg::CConfigurationValue& value) {
    if (value.GetType() == cfg::CConfigurationValue::vtInteger) return std::to_string(value.GetInteger());
    if (value.IsEncrypted()) return "(encrypted)";
    return talmo_tool::Shown(value.GetText());
}

int Get(cfg::CConfigurationStore& store, const std::string& key, const std::string& name, bool decrypt) {
    cfg::CConfigurationValue value;
    {
        CFrameworkLock lock;
        if (!store.GetValue(key, name, value)) {
            std::fprintf(stderr, "talmo-tool config: %s %s: not found\n", talmo_tool::ShownPath(key).c_str(),
                         talmo_tool::Shown(name).c_str());
            return 1;
        }
    }
    if (decrypt && value.IsEncrypted()) {
        std::string plain;
        if (!AesImplementation::GetInstance().Decrypt(value.GetText(), plain)) {
            std::fprintf(stderr,
                         "talmo-tool config: %s %s: cannot be decrypted with the configured key "
                         "(parameters \"aeskey\" / \"aesiv\")\n",
                         talmo_tool::ShownPath(key).c_str(), talmo_tool::Shown(name).c_str());
            return 1;
        }
        std::printf("%s\n", talmo_tool::Shown(plain).c_str());
        return 0;
    }
    std::printf("%s\n", Show(value).c_str());
    return 0;
}

int List(cfg::CConfigurationStore& store, const std::string& key) {
    CFrameworkLock lock;
    std::string subKey, absolute, name;
    cfg::CConfigurationValue value;
    for (bool found = store.FindFirst(key, subKey, absolute, name, value, cfg::CConfigurationStore::kScopeSystem);
         found; found = store.FindNext(subKey, absolute, name, value)) {
        std::printf("%s\t%s\t%s\n", talmo_tool::ShownPath(absolute).c_str(), talmo_tool::Shown(name).c_str(),
                    Show(value).c_str());
    }
    return 0;
}

// Hears the store's completion of the one write.
class CWriteResult final : public cfg::IConfigurationStore {
public:
    void OnResult(uintptr_t, bool success, const std::string& errorText, bool) override {
        m_success = success;
        m_errorText = errorText;
        m_done.Set();
    }
    bool Wait() { return m_done.Wait(60000); }
    bool m_success = false;
    std::string m_errorText;

private:
    platform::Event m_done{platform::Event::Reset::Manual, false};
};

int Set(cfg::CConfigurationStore& store, const std::string& key, const std::string& name, const std::string& kind,
        const std::string* argument) {
    cfg::CConfigurationValue value;
    if (kind == "--int") {
        char* end = nullptr;
        const long long number = std::strtoll(argument->c_str(), &end, 10);
        if (argument->empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
            std::fprintf(stderr, "talmo-tool config: --int needs a 32-bit number, not \"%s\"\n",
                         talmo_tool::Shown(*argument).c_str());
            return 2;
        }
        value.SetInteger(static_cast<int32_t>(number));
    } else if (kind == "--text") {
        value.SetString(*argument);
    } else {
        // The secret comes from stdin, never from the command line.
        std::string plain;
        std::getline(std::cin, plain);
        std::string cipher;
        if (plain.empty() || !AesImplementation::GetInstance().Encrypt(plain, cipher, false)) {
            std::fprintf(stderr, "talmo-tool config: nothing to encrypt, or the configured key cannot encrypt\n");
            return 1;
        }
        value.SetString(cipher);
        value.SetEncrypted(true);
    }
    CWriteResult result;
    int queued;
    {
        CFrameworkLock lock;
        std::string absolute = key;
        store.MakeAbsoluteKey(absolute, cfg::CConfigurationStore::kScopeSystem);
        queued = store.WriteValue(absolute, name, value, &result, 0, true);
    }
    if (queued == 2 && !result.Wait()) {
        std::fprintf(stderr, "talmo-tool config: the write did not finish in time\n");
        return 1;
    }
    if (queued == 1 || (queued == 2 && !result.m_success)) {
        const std::string why = result.m_errorText.empty() ? "the store refused it" : result.m_errorText;
        std::fprintf(stderr, "talmo-tool config: %s %s: not written: %s\n", talmo_tool::ShownPath(key).c_str(),
                     talmo_tool::Shown(name).c_str(), talmo_tool::Shown(why).c_str());
        return 1;
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: talmo-tool config get KEY VALUE [--decrypt]\n"
                 "       talmo-tool config list KEY\n"
                 "       talmo-tool config set KEY VALUE (--int N | --text TEXT | --encrypted < file)\n");
    return 2;
}

int Run(const std::vector<std::string>& args) {
    const bool get = (args.size() == 3 || (args.size() == 4 && args[3] == "--decrypt")) && args[0] == "get";
    const bool list = args.size() == 2 && args[0] == "list";
    const bool set = args[0] == "set" && ((args.size() == 5 && (args[3] == "--int" || args[3] == "--text")) ||
                                          (args.size() == 4 && args[3] == "--encrypted"));
    if (!get && !list && !set) return Usage();

    Talmo::App::CComposition composition;
    if (!composition.Install()) {
        std::fprintf(stderr, "talmo-tool config: %s\n", talmo_tool::Shown(composition.GetErrorText()).c_str());
        return 1;
    }
    Tav::Ng::CThreadPool::GetInstance().Start();
    int result;
    if (!composition.OpenConfiguration() || !cfg::CConfiguration::GetInstance().IsLoaded()) {
        std::fprintf(stderr, "talmo-tool config: %s: %s\n", talmo_tool::Shown(composition.DescribeStore()).c_str(),
                     talmo_tool::Shown(cfg::CConfiguration::GetInstance().GetErrorText()).c_str());
        result = 1;
    } else {
        cfg::CConfigurationStore& store = cfg::CConfigurationStore::GetInstance();
        if (get) {
            result = Get(store, args[1], args[2], args.size() == 4);
        } else if (list) {
            result = List(store, args[1]);
        } else {
            result = Set(store, args[1], args[2], args[3], args.size() == 5 ? &args[4] : nullptr);
        }
    }
    composition.CloseConfiguration();
    Tav::Ng::CThreadPool::GetInstance().Shutdown();
    return result;
}

talmo_tool::Registrar registrar{"config",
                                "read or write the framework configuration (config get KEY VALUE [--decrypt], "
                                "config list KEY, config set KEY VALUE --int N|--text T|--encrypted)",
                                &Run};

}  // namespace

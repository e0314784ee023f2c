#include "ui/shell/PluginModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "ui/shell/Helpers.h"

namespace ui::shell {
namespace {

// The exported function under one leading underscore, else two.
void* FindExport(void* module, const char* name) {
    const std::string one = std::string("_") + name;
    if (void* found = ::dlsym(module, one.c_str())) return found;
    return ::dlsym(module, ("_" + one).c_str());
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

template <typename F>
F As(void* symbol) {
    return reinterpret_cast<F>(symbol);
}

}  // namespace

const char* GetPluginModuleResultName(uint32_t code) {
    switch (code) {
        case NoError:
            return "NoError";
        case ModuleNotLoadable:
            return "ModuleNotLoadable";
        case GetVersionFunctionNotFound:
            return "GetVersionFunctionNotFound";
        case GetVersionFailed:
            return "GetVersionFailed";
        case MajorVersionWrong:
            return "MajorVersionWrong";
        case MinorVersionWrong:
            return "MinorVersionWrong";
        case BuildVersionWrong:
            return "BuildVersionWrong";
        case StartFunctionNotFound:
            return "StartFunctionNotFound";
        case StopFunctionNotFound:
            return "StopFunctionNotFound";
        case StartFunctionFailed:
            return "StartFunctionFailed";
        case UnableToGetContacts:
            return "UnableToGetContacts";
        case UnableToNotifyEventSink:
            return "UnableToNotifyEventSink";
        case UnableToGetContactsFolder:
            return "UnableToGetContactsFolder";
        case UnableToOpenMessageStore:
            return "UnableToOpenMessageStore";
        case UnableToLogonToMapi:
            return "UnableToLogonToMapi";
        case UnableToInitializeMapi:
            return "UnableToInitializeMapi";
        default:
            return "Unknown";  // ModuleNotLoaded, IsRunningFunctionNotFound, ModuleStillRunning too
    }
}

std::string CPluginModule::ResolvePluginPath(const std::string& fileName) {
    if (fileName.empty()) return {};
    const std::string folder = RealPath(GetModuleFolder());
    if (folder.empty()) return {};
    const std::string candidate = fileName[0] == '/' ? fileName : GetModuleFolder() + fileName;
    if (fileName[0] != '/' && fileName.find('/') != std::string::npos) return {};
    const std::string resolved = RealPath(candidate);
    if (resolved.empty()) return {};
    const size_t slash = resolved.rfind('/');
    const std::string resolvedFolder = slash == 0 ? "/" : resolved.substr(0, slash);
    return resolvedFolder == folder ? resolved : std::string();
}

void CPluginModule::Reset() {
    m_module = nullptr;
    m_start = nullptr;
    m_stop = nullptr;
    m_isRunning = nullptr;
    m_getVersion = nullptr;
}

bool CPluginModule::Load(EPluginModuleResult& error, const std::string& fileName) {
    if (m_module != nullptr) return true;
    const std::string path = ResolvePluginPath(fileName);
    void* module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = ModuleNotLoadable;
        return false;
    }
    const auto fail = [&](EPluginModuleResult code) {
        ::dlclose(module);
        Reset();
        error = code;
        return false;
    };
    m_getVersion = As<GetVersionFunction>(FindExport(module, "GetVersion"));
    if (m_getVersion == nullptr) return fail(GetVersionFunctionNotFound);
    int32_t major = 0, minor = 0, build = 0;
    if (!m_getVersion(&major, &minor, &build)) return fail(GetVersionFailed);
    if (major < 1) return fail(MajorVersionWrong);
    if (minor < 1) return fail(MinorVersionWrong);
    if (build < 1) return fail(BuildVersionWrong);
    m_start = As<StartFunction>(FindExport(module, "Start"));
    if (m_start == nullptr) return fail(StartFunctionNotFound);
    m_stop = As<StopFunction>(FindExport(module, "Stop"));
    if (m_stop == nullptr) return fail(StopFunctionNotFound);
    m_isRunning = As<IsRunningFunction>(FindExport(module, "IsRunning"));
    if (m_isRunning == nullptr) return fail(IsRunningFunctionNotFound);
    m_module = module;
    return true;
}

bool CPluginModule::Start(uintptr_t context, PluginEventCallback callback, EPluginModuleResult& error) {
    if (m_module == nullptr) {
        error = ModuleNotLoaded;
        return false;
    }
    if (!m_start(context, callback)) {
        error = StartFunctionFailed;
        return false;
    }
    return true;
}

void CPluginModule::Stop() {
    if (m_module != nullptr) m_stop();
}

bool CPluginModule::IsRunning() { return m_module != nullptr && m_isRunning(0); }

bool CPluginModule::Unload(EPluginModuleResult* error, bool force, int32_t runningArgument) {
    if (m_module == nullptr) return true;
    if (m_isRunning(runningArgument) && !force) {
        if (error != nullptr) *error = ModuleStillRunning;
        return false;
    }
    ::dlclose(m_module);
    Reset();
    return true;
}

}  // namespace ui::shell

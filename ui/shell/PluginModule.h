#pragma once
// The plug-in module: an optional shared library that the program loads at
// run time and drives through four exported functions, each looked up with
// one leading underscore and, when missing, with two:
//   "_GetVersion"  bool (int32_t* major, int32_t* minor, int32_t* build)
//   "_Start"       bool (uintptr_t context, PluginEventCallback callback)
//   "_Stop"        void ()
//   "_IsRunning"   bool (int32_t argument)
// The module reports to the program through the callback, from any thread
// of its own.
//
// A module is loaded only from the program's own folder: a bare file name
// is looked for there, an absolute path must lie there (links resolved);
// anything else is refused as not loadable.
#include <cstdint>
#include <string>

namespace ui::shell {

// The context given to "_Start"; an event code; a text; arrays of texts and
// of numbers, `count` elements each; one further number.
using PluginEventCallback = void (*)(uintptr_t context, int32_t event, const char* text, const char* const* texts,
                                     const int32_t* values, int32_t count, int32_t extra);

enum EPluginModuleResult : uint32_t {
    NoError = 0,
    ModuleNotLoadable = 1,
    ModuleNotLoaded = 2,
    GetVersionFunctionNotFound = 3,
    IsRunningFunctionNotFound = 4,
    GetVersionFailed = 5,
    MajorVersionWrong = 6,
    MinorVersionWrong = 7,
    BuildVersionWrong = 8,
    StartFunctionNotFound = 9,
    StopFunctionNotFound = 10,
    StartFunctionFailed = 11,
    ModuleStillRunning = 12,
    // Reported by the contacts module.
    UnableToGetContacts = 100,
    UnableToNotifyEventSink = 101,
    UnableToGetContactsFolder = 102,
    UnableToOpenMessageStore = 103,
    UnableToLogonToMapi = 104,
    UnableToInitializeMapi = 105,
};
const char* GetPluginModuleResultName(uint32_t code);

class CPluginModule {
public:
    CPluginModule() = default;
    // Leaves a loaded library loaded: its threads may still run.
    ~CPluginModule() = default;
    CPluginModule(const CPluginModule&) = delete;
    CPluginModule& operator=(const CPluginModule&) = delete;

    // True at once when a library is loaded already (whatever its name).
    bool Load(EPluginModuleResult& error, const std::string& fileName);
    bool Start(uintptr_t context, PluginEventCallback callback, EPluginModuleResult& error);
    void Stop();
    bool IsRunning();
    // Frees the library unless it still runs and `force` is false (then
    // ModuleStillRunning, when `error` is given). Does not stop it.
    bool Unload(EPluginModuleResult* error, bool force, int32_t runningArgument);
    bool IsLoaded() const { return m_module != nullptr; }

    // The full path a file name is loaded from, or "" when it is refused.
    static std::string ResolvePluginPath(const std::string& fileName);

private:
    using GetVersionFunction = bool (*)(int32_t*, int32_t*, int32_t*);
    using StartFunction = bool (*)(uintptr_t, PluginEventCallback);
    using StopFunction = void (*)();
    using IsRunningFunction = bool (*)(int32_t);
    void Reset();

    void* m_module = nullptr;
    StartFunction m_start = nullptr;
    StopFunction m_stop = nullptr;
    IsRunningFunction m_isRunning = nullptr;
    GetVersionFunction m_getVersion = nullptr;
};

}  // namespace ui::shell

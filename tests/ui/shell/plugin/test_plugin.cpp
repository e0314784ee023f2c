// A plug-in module for the loader's tests. Built in variants:
//   TWO_UNDERSCORES   exports "__GetVersion" ... instead of "_GetVersion"
//   MINOR_VERSION=n   the minor version it reports (1 unless given)
//   NO_IS_RUNNING     exports no running query
// "_Start" reports one event through the callback at once.
#include <atomic>
#include <cstdint>

#ifndef MINOR_VERSION
#define MINOR_VERSION 1
#endif
#ifdef TWO_UNDERSCORES
#define EXPORT_NAME(name) __asm__("__" #name)
#else
#define EXPORT_NAME(name) __asm__("_" #name)
#endif

using Callback = void (*)(uintptr_t, int32_t, const char*, const char* const*, const int32_t*, int32_t, int32_t);

namespace {
std::atomic<bool> g_running{false};
}

extern "C" {
__attribute__((visibility("default"))) bool PluginGetVersion(int32_t* major, int32_t* minor, int32_t* build)
    EXPORT_NAME(GetVersion);
__attribute__((visibility("default"))) bool PluginStart(uintptr_t context, Callback callback) EXPORT_NAME(Start);
__attribute__((visibility("default"))) void PluginStop() EXPORT_NAME(Stop);
#ifndef NO_IS_RUNNING
__attribute__((visibility("default"))) bool PluginIsRunning(int32_t argument) EXPORT_NAME(IsRunning);
#endif
}

bool PluginGetVersion(int32_t* major, int32_t* minor, int32_t* build) {
    *major = 1;
    *minor = MINOR_VERSION;
    *build = 5;
    return true;
}

bool PluginStart(uintptr_t context, Callback callback) {
    if (context == 0) return false;
    g_running = true;
    static const char* const texts[] = {"Ann", "Bob"};
    static const int32_t values[] = {10, 20};
    callback(context, 7, "contacts", texts, values, 2, 99);
    return true;
}

void PluginStop() { g_running = false; }

#ifndef NO_IS_RUNNING
bool PluginIsRunning(int32_t) { return g_running; }
#endif

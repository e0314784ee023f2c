// The framework library's global objects.
#include "framework/core/startup/Tav.h"

namespace {

// The option switches: constant-initialised, so they hold their defaults from
// the very start of static construction, whatever the order of the modules.
constinit CTav::COptions g_tavOptions;

}  // namespace

CTav::COptions& CTav::GetOptions() { return g_tavOptions; }

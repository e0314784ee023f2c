// The framework library's global objects.
#include "framework/core/startup/Tav.h"

// The option switches: built with their defaults on first use, so they hold
// them from the very start of static construction, whatever the order of the
// modules. Never destroyed, so that code run at exit still reads them.
CTav::COptions& CTav::GetOptions() {
    static CTav::COptions* const options = new CTav::COptions();
    return *options;
}

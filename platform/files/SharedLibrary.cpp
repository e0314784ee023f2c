#include "platform/files/SharedLibrary.h"

#include <dlfcn.h>

namespace platform::files {

void* OpenLibrary(const char* soname, const char* what, std::string& error) {
    void* const library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        error = std::string(what) + " cannot be loaded: " + (why != nullptr ? why : soname);
    }
    return library;
}

void* CLibraryFunctions::Find(const char* name) {
    if (!m_missing.empty()) return nullptr;
    void* const function = ::dlsym(m_library, name);
    if (function == nullptr) m_missing = name;
    return function;
}

}  // namespace platform::files

#include "platform/files/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform::files {

void* OpenLibrary(const char* soname, const char* what, std::string& error) {
    void* const library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        error = std::string(what) + " cannot be loaded: " + (why != nullptr ? why : soname);
    }
    return library;
}

COpenLibrary& COpenLibrary::operator=(COpenLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        m_library = other.Keep();
    }
    return *this;
}

void* COpenLibrary::Keep() { return std::exchange(m_library, nullptr); }

void COpenLibrary::Close() {
    if (m_library != nullptr) ::dlclose(std::exchange(m_library, nullptr));
}

void* CLibraryFunctions::Find(const char* name) {
    if (!m_missing.empty()) return nullptr;
    void* const function = ::dlsym(m_library, name);
    if (function == nullptr) m_missing = name;
    return function;
}

}  // namespace platform::files

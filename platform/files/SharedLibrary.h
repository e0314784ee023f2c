#pragma once
// Libraries a feature loads when it is first used instead of the program
// linking them: a process that never uses the feature maps neither the
// library nor what the library brings with it, and a missing library fails
// the feature with a reason instead of the program's start.
#include <memory>
#include <string>

namespace platform::files {

// Loads the shared library `soname` for the feature's library called `what`
// ("The web library"); it stays loaded until the process ends. Null when it
// cannot be loaded, with `error` "<what> cannot be loaded: <reason>".
void* OpenLibrary(const char* soname, const char* what, std::string& error);

// The functions of a loaded library, looked up by name one after another;
// after the first that the library lacks, none is looked up.
class CLibraryFunctions {
public:
    explicit CLibraryFunctions(void* library) : m_library(library) {}

    // Points `function` at the library's `name` (null when it lacks it).
    template <typename TFunction>
    CLibraryFunctions& operator()(const char* name, TFunction& function) {
        function = reinterpret_cast<TFunction>(Find(name));
        return *this;
    }
    // The first name the library lacks; empty when it has them all.
    const std::string& Missing() const { return m_missing; }

private:
    void* Find(const char* name);

    void* m_library;
    std::string m_missing;
};

// A library's table of functions, or why there is none.
template <typename TTable>
struct TLoadedLibrary {
    std::unique_ptr<const TTable> functions;  // null when the load failed
    std::string error;
};

// Loads `soname` and fills a table with `fill(CLibraryFunctions&, TTable&)`;
// a library that lacks one of the functions gives no table and the error
// "<what> cannot be used: <soname> lacks <name>".
template <typename TTable, typename TFill>
TLoadedLibrary<TTable> LoadLibrary(const char* soname, const char* what, TFill fill) {
    TLoadedLibrary<TTable> loaded;
    void* const library = OpenLibrary(soname, what, loaded.error);
    if (library == nullptr) return loaded;
    auto table = std::make_unique<TTable>();
    CLibraryFunctions functions(library);
    fill(functions, *table);
    if (!functions.Missing().empty()) {
        loaded.error = std::string(what) + " cannot be used: " + soname + " lacks " + functions.Missing();
        return loaded;
    }
    loaded.functions = std::move(table);
    return loaded;
}

}  // namespace platform::files

#pragma once
// Libraries a feature loads when it is first used instead of the program
// linking them: a process that never uses the feature maps neither the
// library nor what the library brings with it, and a missing library fails
// the feature with a reason instead of the program's start.
#include <memory>
#include <string>

namespace platform::files {

// Loads the shared library `soname` for the feature's library called `what`
// ("The web library"). Null when it cannot be loaded, with `error`
// "<what> cannot be loaded: <reason>".
void* OpenLibrary(const char* soname, const char* what, std::string& error);

// One opening of a shared library, closed when it goes: the library and
// what it brought with it are unmapped once no one has it open any more.
class COpenLibrary {
public:
    COpenLibrary() = default;
    explicit COpenLibrary(void* library) : m_library(library) {}
    ~COpenLibrary() { Close(); }
    COpenLibrary(COpenLibrary&& other) noexcept : m_library(other.Keep()) {}
    COpenLibrary& operator=(COpenLibrary&& other) noexcept;
    COpenLibrary(const COpenLibrary&) = delete;
    COpenLibrary& operator=(const COpenLibrary&) = delete;

    void* Get() const { return m_library; }
    // Kept open until the process ends; the opening is no longer this one's.
    void* Keep();

private:
    void Close();

    void* m_library = nullptr;
};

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

// The same for a library closed again: the table may be called only while
// `library` is open.
template <typename TTable>
struct TOpenedLibrary {
    COpenLibrary library;
    std::unique_ptr<const TTable> functions;  // null when the load failed (the library is closed then)
    std::string error;
};

// Opens `soname` and fills a table with `fill(CLibraryFunctions&, TTable&)`;
// a library that lacks one of the functions gives no table and the error
// "<what> cannot be used: <soname> lacks <name>".
template <typename TTable, typename TFill>
TOpenedLibrary<TTable> OpenLibraryTable(const char* soname, const char* what, TFill fill) {
    TOpenedLibrary<TTable> opened;
    COpenLibrary library(OpenLibrary(soname, what, opened.error));
    if (library.Get() == nullptr) return opened;
    auto table = std::make_unique<TTable>();
    CLibraryFunctions functions(library.Get());
    fill(functions, *table);
    if (!functions.Missing().empty()) {
        opened.error = std::string(what) + " cannot be used: " + soname + " lacks " + functions.Missing();
        return opened;
    }
    opened.library = std::move(library);
    opened.functions = std::move(table);
    return opened;
}

// As OpenLibraryTable, the library then kept until the process ends.
template <typename TTable, typename TFill>
TLoadedLibrary<TTable> LoadLibrary(const char* soname, const char* what, TFill fill) {
    TOpenedLibrary<TTable> opened = OpenLibraryTable<TTable>(soname, what, fill);
    opened.library.Keep();
    return {std::move(opened.functions), std::move(opened.error)};
}

}  // namespace platform::files

/*
 * Fills the function table from libodbc.so.2 on first use, so Odbc() and OdbcLoadError() both
 * report on the same single load attempt.
 */
#include "framework/database/OdbcLibrary.h"

#include "platform/files/SharedLibrary.h"

namespace Tav::Ng::Database {

namespace {

using TLoadedOdbc = platform::files::TLoadedLibrary<TOdbc>;

const TLoadedOdbc& Loaded() {
    // A failed load is kept too, so it is not tried again.
    static const TLoadedOdbc* const loaded = new TLoadedOdbc(platform::files::LoadLibrary<TOdbc>(
        "libodbc.so.2", "The database library", [](platform::files::CLibraryFunctions& f, TOdbc& t) {
#define TALMO_ODBC_FUNCTION(name) f(#name, t.name);
            TALMO_ODBC_FUNCTIONS(TALMO_ODBC_FUNCTION)
#undef TALMO_ODBC_FUNCTION
        }));
    return *loaded;
}

}  // namespace

const TOdbc* Odbc() { return Loaded().functions.get(); }

std::string OdbcLoadError() { return Loaded().error; }

}  // namespace Tav::Ng::Database

/*
 * Turns the first diagnostic record of an ODBC handle into one line of text with its state and
 * native code, and pins the ODBC installer library in memory.
 */
#include "framework/database/OdbcDiagnostics.h"

#include <dlfcn.h>

#include "framework/database/OdbcLibrary.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Database {

void KeepInstallerLoaded() {
    // The static makes the load happen once, even with several threads. A failed load is ignored.
    static const bool kept = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE) != nullptr;
    (void)kept;
}

void ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, COdbcError& error) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    // A null handle skips the driver and ends as "Unknown error".
    const SQLRETURN result = handle == SQL_NULL_HANDLE ? SQL_ERROR
                                                       : Odbc()->SQLGetDiagRec(handleType, handle, 1, state, &native,
                                                                               message, sizeof message, &length);
    // A message too long for the buffer counts as success and is cut to 511 characters.
    if (Succeeded(result)) {
        std::string text(reinterpret_cast<const char*>(message));
        // "abc\r\n" becomes "abc".
        if (text.size() > 1 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
        error.sqlState = reinterpret_cast<const char*>(state);
        error.nativeError = native;
        error.text = platform::text::Format("%s -- SQLstate{%s} NativeErrorCode{%d}", text.c_str(),
                                            error.sqlState.c_str(), static_cast<int>(native));
    } else if (result == SQL_NO_DATA) {
        error.text = "No error message";
        error.sqlState.clear();
        error.nativeError = 0;
    } else {
        error.text = "Unknown error";
        error.sqlState.clear();
        error.nativeError = 0;
    }
}

}  // namespace Tav::Ng::Database

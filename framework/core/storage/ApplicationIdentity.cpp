/*
 * Keeps one process-wide identity record behind a mutex; reads and writes copy the whole record,
 * so callers never hold a reference into it.
 */
#include "framework/core/storage/ApplicationIdentity.h"

#include <mutex>

#include "framework/core/storage/Files.h"

namespace Tav::Ng::Storage {

namespace {

struct IdentityHolder {
    std::mutex lock;
    CApplicationIdentity identity{GetProgramName(), 0, "No versioninfo present"};
};

IdentityHolder& Holder() {
    // Built on the first call, so other static constructors may already use it; C++ makes this
    // initialisation thread-safe.
    static IdentityHolder holder;
    return holder;
}

}  // namespace

CApplicationIdentity GetApplicationIdentity() {
    IdentityHolder& holder = Holder();
    std::lock_guard<std::mutex> guard(holder.lock);
    return holder.identity;
}

void SetApplicationIdentity(const CApplicationIdentity& identity) {
    IdentityHolder& holder = Holder();
    std::lock_guard<std::mutex> guard(holder.lock);
    holder.identity = identity;
}

}  // namespace Tav::Ng::Storage

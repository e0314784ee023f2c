/*
 * Keeps named strings in the current user's registry, opening the profile's key anew on every
 * call.
 */
#include "account/ZupTexts.h"

#include "account/StoredAccount.h"
#include "platform/registry/Registry.h"

namespace account {

namespace reg = platform::registry;

void CZupTexts::Store(const std::string& name, const std::string& value) {
    reg::Key key;
    if (reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Zup"), key) == reg::Error::Ok) key.SetString(name, value);
}

bool CZupTexts::Load(const std::string& name, std::string& value) {
    reg::Key key;
    std::string read;
    if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Zup"), key) != reg::Error::Ok ||
        key.QueryString(name, read) != reg::Error::Ok)
        return false;
    // Assigned once both steps have succeeded, so a failed load leaves the caller's value as it
    // was.
    value = read;
    return true;
}

}  // namespace account

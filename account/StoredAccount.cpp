#include "account/StoredAccount.h"

#include <cstdint>

#include "TalmoVersion.h"
#include "platform/registry/Registry.h"
#include "protocol/crypto/StoredSecrets.h"

namespace account {

namespace reg = platform::registry;

namespace {

void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

std::string ProfileKey(const char* section) {
    return std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\" + section;
}

std::string CStoredAccount::GetUsername() {
    reg::Key key;
    std::string name;
    if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) == reg::Error::Ok)
        key.QueryString("Username", name);
    return name;
}

std::string CStoredAccount::GetPassword() {
    reg::Key key;
    std::string stored;
    if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) != reg::Error::Ok ||
        key.QueryBinary("Password", stored) != reg::Error::Ok || stored.empty())
        return {};
    CStoredSecrets secrets;
    std::string password;
    switch (secrets.Read(stored, EOldPassPhrase::Account, password)) {
        case EStoredSecretRead::Read:
            break;
        case EStoredSecretRead::ReadOldForm: {
            // Kept again in key-pair form.
            std::string again;
            if (secrets.Protect(password, again)) key.SetBinary("Password", again);
            break;
        }
        case EStoredSecretRead::Unreadable:
            key.DeleteValue("Password");
            password.clear();
            break;
    }
    Wipe(stored);
    return password;
}

bool CStoredAccount::GetNextTimeConnectViaZup() {
    reg::Key key;
    uint32_t value = 0;
    if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Connection"), key) == reg::Error::Ok)
        key.QueryDword("NextTimeConnectViaZup", value);
    return value != 0;
}

void CStoredAccount::SetNextTimeConnectViaZup(bool value) {
    reg::Key key;
    if (reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Connection"), key) == reg::Error::Ok)
        key.SetDword("NextTimeConnectViaZup", value ? 1 : 0);
}

bool CStoredAccount::GetProxyCredentials(std::string& user, std::string& password) {
    user.clear();
    password.clear();
    reg::Key key;
    uint32_t on = 0;
    if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Connection"), key) != reg::Error::Ok ||
        key.QueryDword("ProxyAuthentication", on) != reg::Error::Ok || on == 0)
        return false;
    key.QueryString("ProxyUsername", user);
    std::string stored;
    if (key.QueryBinary("ProxyPassword", stored) == reg::Error::Ok && !stored.empty())
        DecryptWithPassPhrase(GetOldPassPhrase(EOldPassPhrase::Proxy), reinterpret_cast<const uint8_t*>(stored.data()),
                              stored.size(), password);
    Wipe(stored);
    return true;
}

}  // namespace account

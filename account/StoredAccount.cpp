#include "account/StoredAccount.h"

#include <cstdint>

#include "TalmoVersion.h"
#include "platform/registry/Registry.h"
#include "platform/text/Utf8.h"
#include "platform/text/Wipe.h"

namespace account {

namespace reg = platform::registry;
using platform::text::WipeString;

namespace {

// The section's default value says that "Password" holds the key-pair form.
constexpr const char* kMarker = "";

bool OpenAccounts(reg::Key& key) {
    return reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) == reg::Error::Ok;
}

bool CreateAccounts(reg::Key& key) {
    return reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) == reg::Error::Ok;
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t n = 0; n < count && at < text.size(); ++n) at += platform::text::Utf8Length(text, at);
    return text.substr(0, at);
}

}  // namespace

std::string ProfileKey(const char* section) {
    return std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\" + section;
}

CStoredAccount& CStoredAccount::GetInstance() {
    static CStoredAccount instance;
    return instance;
}

CStoredAccount::CStoredAccount() { SetUsername(GetLastUsername()); }

CStoredAccount::~CStoredAccount() { ReleasePasswordData(); }

std::string CStoredAccount::GetUsername() const {
    platform::MutexLock lock(m_mutex);
    return m_username;
}

bool CStoredAccount::GetAutoLogon() const {
    platform::MutexLock lock(m_mutex);
    return m_autoLogon;
}

std::string CStoredAccount::GetLastUsername() {
    reg::Key key;
    std::string name;
    if (OpenAccounts(key)) key.QueryString("Username", name);
    return name;
}

void CStoredAccount::SetUsername(const std::string& user) {
    platform::MutexLock lock(m_mutex);
    const std::string name = FirstCharacters(user, kMaxUsernameCharacters);
    // A password held for one user's logons is not another's.
    if (name != m_username) WipeString(m_logonPasswordData);
    m_username = name;
    LoadLocked();
}

void CStoredAccount::Load() {
    platform::MutexLock lock(m_mutex);
    LoadLocked();
}

void CStoredAccount::LoadLocked() {
    WipeString(m_passwordData);
    m_autoLogon = false;
    reg::Key key;
    if (!OpenAccounts(key)) return;
    key.QueryBinary("Password", m_passwordData);
    uint32_t autoLogon = 0;
    key.QueryDword("AutoLogon", autoLogon);
    m_autoLogon = autoLogon == 1;
}

void CStoredAccount::Save() {
    platform::MutexLock lock(m_mutex);
    SaveLocked();
}

bool CStoredAccount::SaveLocked() {
    reg::Key key;
    return CreateAccounts(key) && key.SetString("Username", m_username) == reg::Error::Ok &&
           key.SetBinary("Password", m_autoLogon ? m_passwordData : std::string()) == reg::Error::Ok &&
           key.SetDword("AutoLogon", m_autoLogon ? 1 : 0) == reg::Error::Ok;
}

void CStoredAccount::ReleasePasswordData() {
    platform::MutexLock lock(m_mutex);
    WipeString(m_passwordData);
    WipeString(m_logonPasswordData);
}

void CStoredAccount::SetCredentials(const std::string& user, std::string& password, bool rememberPassword,
                                    bool autoLogon) {
    if (rememberPassword) {
        SetCredentials(user, password, autoLogon);
        return;
    }
    std::string none;
    SetCredentials(user, none, false);
    platform::MutexLock lock(m_mutex);
    if (password.empty() || !m_secrets.Protect(password, m_logonPasswordData)) WipeString(m_logonPasswordData);
    WipeString(password);
}

std::string CStoredAccount::GetLogonPassword() {
    {
        platform::MutexLock lock(m_mutex);
        std::string password;
        if (!m_logonPasswordData.empty() &&
            m_secrets.Read(m_logonPasswordData, EOldPassPhrase::Account, password) == EStoredSecretRead::Read)
            return password;
        WipeString(password);
    }
    return GetPassword();
}

void CStoredAccount::SetCredentials(const std::string& user, std::string& password, bool autoLogon) {
    platform::MutexLock lock(m_mutex);
    m_username = FirstCharacters(user, kMaxUsernameCharacters);
    WipeString(m_passwordData);
    WipeString(m_logonPasswordData);
    if (!m_secrets.Protect(password, m_passwordData)) WipeString(m_passwordData);
    WipeString(password);
    m_autoLogon = autoLogon;
    // The marker follows what "Password" now holds: the key-pair form, or
    // nothing at all.
    reg::Key key;
    if (SaveLocked() && CreateAccounts(key)) key.SetString(kMarker, "1");
}

std::string CStoredAccount::GetPassword() {
    platform::MutexLock lock(m_mutex);
    if (m_passwordData.empty()) {
        ClearPassword();
        return {};
    }
    // Without the key pair nothing can be told about the value: it stays.
    if (!m_secrets.IsReady()) return {};
    std::string password;
    if (m_passwordData.size() < CStoredSecrets::kMinKeyPairFormLength ||
        m_secrets.Read(m_passwordData, EOldPassPhrase::Account, password) != EStoredSecretRead::Read) {
        WipeString(password);
        ClearPassword();
        return {};
    }
    reg::Key key;
    std::string marker;
    if (OpenAccounts(key) && (key.QueryString(kMarker, marker) != reg::Error::Ok || marker.empty()))
        key.SetString(kMarker, "1");
    return password;
}

// What cannot be read is cleared for good: the user types it again.
void CStoredAccount::ClearPassword() {
    WipeString(m_passwordData);
    reg::Key key;
    if (CreateAccounts(key)) key.SetBinary("Password", std::string());
}

}  // namespace account

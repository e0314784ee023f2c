#include "account/HeldCredentials.h"

#include "account/StoredAccount.h"
#include "platform/text/Wipe.h"

namespace account {

CHeldCredentials& CHeldCredentials::GetInstance() {
    static CHeldCredentials instance;
    return instance;
}

void CHeldCredentials::Hold(const std::string& user, std::string& password, bool autoLogon) {
    const platform::MutexLock lock(m_mutex);
    platform::text::WipeString(m_password);
    m_user = user.substr(0, CStoredAccount::kMaxUsernameCharacters);
    m_password = password;
    m_autoLogon = autoLogon;
    m_held = true;
    platform::text::WipeString(password);
}

bool CHeldCredentials::IsHeld() const {
    const platform::MutexLock lock(m_mutex);
    return m_held;
}

std::string CHeldCredentials::GetUsername() const {
    const platform::MutexLock lock(m_mutex);
    return m_user;
}

std::string CHeldCredentials::GetPassword() const {
    const platform::MutexLock lock(m_mutex);
    return m_password;
}

bool CHeldCredentials::Commit() {
    std::string user, password;
    bool autoLogon = false;
    {
        const platform::MutexLock lock(m_mutex);
        if (!m_held) return false;
        user = m_user;
        password = m_password;
        autoLogon = m_autoLogon;
    }
    CStoredAccount::GetInstance().SetCredentials(user, password, autoLogon);  // wipes `password`
    Release();
    return true;
}

void CHeldCredentials::Release() {
    const platform::MutexLock lock(m_mutex);
    platform::text::WipeString(m_password);
    m_password.clear();
    m_user.clear();
    m_held = false;
}

}  // namespace account

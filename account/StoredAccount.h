#pragma once
// The account that last logged on, per user of the computer, as the section
// "Accounts" of the user's profile ("Software\<company>\<product>\Accounts")
// keeps it:
//   "Username"   the user name (at most 39 characters)
//   "Password"   the password in the stored secrets' key-pair form (binary);
//                empty while automatic logon is off
//   "AutoLogon"  1 when the account logs on at start-up
//   default      "1" once "Password" holds the key-pair form
// A password in any other form (the scrambled form of older versions) is
// not read: it is cleared, and the user types it again. While the key pair
// cannot be opened nothing is cleared. Nothing here logs a password.
#include <cstddef>
#include <string>

#include "platform/sync/Sync.h"
#include "protocol/crypto/StoredSecrets.h"

namespace account {

class CStoredAccount final {
public:
    static constexpr size_t kMaxUsernameCharacters = 39;

    static CStoredAccount& GetInstance();

    // Reads the stored account from the profile.
    CStoredAccount();
    ~CStoredAccount();
    CStoredAccount(const CStoredAccount&) = delete;
    CStoredAccount& operator=(const CStoredAccount&) = delete;

    std::string GetUsername() const;
    // The stored password in plain text, for the caller only (who wipes it);
    // empty when none is stored or it cannot be read (it is then cleared).
    std::string GetPassword();
    bool GetAutoLogon() const;

    // Makes `user` (its first 39 characters) the stored one and reads its
    // password and automatic-logon flag again.
    void SetUsername(const std::string& user);
    // Stores a whole account; the password is kept only with automatic
    // logon. The caller's password is wiped.
    void SetCredentials(const std::string& user, std::string& password, bool autoLogon);
    // The same for a logon whose password is not to be remembered: with
    // `rememberPassword` off the password is held in memory for this run's
    // logons only (the kernel's reconnects among them): it is never written,
    // GetPassword does not give it, and it goes with the next credentials,
    // another user or ReleasePasswordData.
    void SetCredentials(const std::string& user, std::string& password, bool rememberPassword, bool autoLogon);
    // The password the kernel logs on with: the one held for this run's
    // logons, else the stored one. For the caller only (who wipes it).
    std::string GetLogonPassword();

    void Load();
    void Save();
    // "Username" as the profile holds it (empty when missing).
    static std::string GetLastUsername();
    void ReleasePasswordData();

private:
    void LoadLocked() REQUIRES(m_mutex);
    bool SaveLocked() REQUIRES(m_mutex);
    void ClearPassword() REQUIRES(m_mutex);

    mutable platform::Mutex m_mutex;
    std::string m_username GUARDED_BY(m_mutex);
    std::string m_passwordData GUARDED_BY(m_mutex);       // as "Password" holds it
    std::string m_logonPasswordData GUARDED_BY(m_mutex);  // protected, held for this run's logons only
    bool m_autoLogon GUARDED_BY(m_mutex) = true;
    CStoredSecrets m_secrets;
};

// "Software\<company>\<product>\<section>" of the profile.
std::string ProfileKey(const char* section);

}  // namespace account

#pragma once
// The account the program signs on with and its connection settings, as the
// user's profile keeps them (HKCU "Software\<company>\<product>\<section>"):
//   Accounts    "Username"; "Password" in key-pair form. A password in the
//               older scrambled form is read and kept again in key-pair
//               form; one that cannot be read is deleted.
//   Connection  "NextTimeConnectViaZup" (a DWORD); the proxy's credentials:
//               "ProxyAuthentication" (a DWORD, on when not 0),
//               "ProxyUsername" and "ProxyPassword" (scrambled with the
//               proxy pass phrase).
// Nothing here logs a password.
#include <string>

#include "kernel/session/KernelServices.h"

namespace account {

// The session kernel's account store in the program.
class CStoredAccount final : public IKernelAccountStore {
public:
    // The stored user name; empty when none is stored.
    std::string GetUsername() override;
    // The stored password, for the caller only (who wipes it); empty when
    // none is stored or it could not be read.
    std::string GetPassword() override;

    // Whether the next connection goes over the Zup transport.
    bool GetNextTimeConnectViaZup() override;
    void SetNextTimeConnectViaZup(bool value) override;

    // The proxy's user name and password when proxy authentication is on
    // (false, both empty, when it is off).
    bool GetProxyCredentials(std::string& user, std::string& password) override;
};

// "Software\<company>\<product>\<section>" of the profile.
std::string ProfileKey(const char* section);

}  // namespace account

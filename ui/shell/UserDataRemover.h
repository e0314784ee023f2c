#pragma once
// Forgetting an account on this computer: its registry sub-key below the
// application's key and its data folder with everything in it.
//
// The user name comes from a list the user edits, so it is checked before
// it names anything: it must not be empty, ".", "..", or hold '/', '\' or
// NUL (which would reach another key or folder). Deletion stays inside the
// program's own data folder, and symbolic links in it are removed, never
// followed.
#include <string>
#include <string_view>

namespace ui::shell {

class CUserDataRemover {
public:
    static CUserDataRemover& GetInstance();

    // Removes the account's key (a missing key is no failure) and its data
    // folder. True when the data folder was deleted; false, touching
    // nothing, for a user name that is not safe.
    bool DeleteUserData(std::string_view userName);
    // Deletes the folder with everything in it; false when it is not a
    // folder strictly inside the program's data folder, or when something
    // in it could not be deleted.
    bool DeleteFolder(const std::string& path);

    // A user name that can name a key and a folder of its own.
    static bool IsSafeUserName(std::string_view userName);
};

}  // namespace ui::shell

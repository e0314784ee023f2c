#include "app/composition/PictureWiring.h"

#include "account/StoredAccount.h"
#include "account/profile/DisplayPictureSessions.h"
#include "contacts/Contact.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "settings/SettingsStore.h"
#include "ui/shell/Helpers.h"

namespace Talmo::App {

std::unique_ptr<account::CDisplayPictureSessions> MakeDisplayPictureSessions() {
    account::CDisplayPictureSessions::TEnvironment environment;
    environment.cacheFolder = [] {
        std::string folder;
        if (!ui::shell::GetAppDataFolder(folder) || folder.empty()) return std::string();
        return folder + "/Display Pictures";
    };
    environment.ownPicturePath = [] {
        std::string folder;
        if (!ui::shell::GetUserDataSubFolder(account::CStoredAccount::GetInstance().GetUsername(),
                                             "My Display Pictures", folder))
            return std::string();
        return account::OwnPicturePath(folder, settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture());
    };
    environment.picturesOn = [] { return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bDisplayPictures); };
    environment.allowThroughServer = [] {
        return CWebConfig::GetInstance().GetFlag(&CWebConfigSettings::m_bAllowDisplayPictureThroughCs);
    };
    environment.isContact = [](const std::string& user) {
        CContact contact;
        return CKernel::GetInstance().GetContactTable().ContactTable_FindContact(user, CVoipSignalingTypes::ctUser,
                                                                                 contact);
    };
    return std::make_unique<account::CDisplayPictureSessions>(std::move(environment));
}

}  // namespace Talmo::App

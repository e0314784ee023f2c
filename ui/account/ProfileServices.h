#pragma once
// What the profile editor uses besides the kernel's requests: the service's
// caller-ID setting, the verification wizard, the display-picture chooser,
// the add-number dialog, the picture checksum and the announcement of a new
// picture to the main window's windows. The program's are the real ones;
// tests install their own.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/WindowDisplay.h"

namespace ui::account {

class IProfileServices {
public:
    virtual ~IProfileServices() = default;
    virtual bool IsCustomCallerIdAllowed() = 0;
    // Runs the verification wizard for `number`; true when it ended with Finish.
    virtual bool RunVerificationWizard(platform::win::HWND owner, const std::string& user, int32_t product,
                                       const std::string& number) = 0;
    // Runs the chooser preset to `name`; IDOK with the chosen name in it.
    virtual int RunDisplayPictureChooser(platform::win::HWND owner, const std::string& user, std::string& name) = 0;
    // Runs the add-number dialog preset to `country` (0: `ownCountry`, the
    // user's own); IDOK with the number the user server took in `number`.
    virtual int RunAddNumberDialog(platform::win::HWND owner, int32_t country, int32_t ownCountry,
                                   std::string& number) = 0;
    // Tells the service the byte sum of the user's picture.
    virtual bool SendDisplayPictureChecksum(uint32_t checksum) = 0;
    // Tells the main window's windows that the user's picture changed.
    virtual void AnnounceDisplayPictureChange() = 0;
};

IProfileServices& ProfileServices();
// Installs `services` (null: the program's) and returns the one before.
IProfileServices* SetProfileServices(IProfileServices* services);

// Where the program's announcement of a new picture goes (the main window
// installs its window list's broadcast); returns the one before.
using PictureChangeAnnouncer = std::function<void()>;
PictureChangeAnnouncer SetPictureChangeAnnouncer(PictureChangeAnnouncer announcer);

}  // namespace ui::account

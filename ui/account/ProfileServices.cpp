#include "ui/account/ProfileServices.h"

#include <mutex>
#include <utility>

#include "account/profile/ProfileRequests.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/dialogs/Dialog.h"

namespace ui::account {

namespace {

std::mutex g_mutex;
PictureChangeAnnouncer g_announcer;  // guarded by g_mutex

// The program's: the web configuration, the kernel and the dialogs. The
// dialogs it runs are installed by their own files (see the runners below).
class CProgramProfileServices final : public IProfileServices {
public:
    bool IsCustomCallerIdAllowed() override { return CWebConfig::GetInstance().IsCustomCallerIdAllowed(); }
    bool RunVerificationWizard(platform::win::HWND owner, const std::string& user, int32_t product,
                               const std::string& number) override;
    int RunDisplayPictureChooser(platform::win::HWND owner, const std::string& user, std::string& name) override;
    int RunAddNumberDialog(platform::win::HWND owner, int32_t country, int32_t ownCountry,
                           std::string& number) override;
    bool SendDisplayPictureChecksum(uint32_t checksum) override {
        return ::account::SendDisplayPictureChecksum(CKernel::GetInstance(), checksum);
    }
    void AnnounceDisplayPictureChange() override {
        PictureChangeAnnouncer announcer;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            announcer = g_announcer;
        }
        if (announcer) announcer();
    }
};

IProfileServices* g_services = nullptr;

}  // namespace

bool RunProgramVerificationWizard(platform::win::HWND owner, const std::string& user, int32_t product,
                                  const std::string& number);
int RunProgramDisplayPictureChooser(platform::win::HWND owner, const std::string& user, std::string& name);
int RunProgramAddNumberDialog(platform::win::HWND owner, int32_t country, int32_t ownCountry, std::string& number);

bool CProgramProfileServices::RunVerificationWizard(platform::win::HWND owner, const std::string& user, int32_t product,
                                                    const std::string& number) {
    return RunProgramVerificationWizard(owner, user, product, number);
}

int CProgramProfileServices::RunDisplayPictureChooser(platform::win::HWND owner, const std::string& user,
                                                      std::string& name) {
    return RunProgramDisplayPictureChooser(owner, user, name);
}

int CProgramProfileServices::RunAddNumberDialog(platform::win::HWND owner, int32_t country, int32_t ownCountry,
                                                std::string& number) {
    return RunProgramAddNumberDialog(owner, country, ownCountry, number);
}

IProfileServices& ProfileServices() {
    static CProgramProfileServices program;
    return g_services != nullptr ? *g_services : program;
}

IProfileServices* SetProfileServices(IProfileServices* services) { return std::exchange(g_services, services); }

PictureChangeAnnouncer SetPictureChangeAnnouncer(PictureChangeAnnouncer announcer) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(g_announcer, std::move(announcer));
}

}  // namespace ui::account

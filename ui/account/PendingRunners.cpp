#include <string>

#include "platform/win/WindowDisplay.h"

namespace ui::account {
bool RunProgramVerificationWizard(platform::win::HWND, const std::string&, int32_t, const std::string&) {
    return false;
}
int RunProgramDisplayPictureChooser(platform::win::HWND, const std::string&, std::string&) { return 2; }
}  // namespace ui::account

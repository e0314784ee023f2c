/*
 * Returns 2 at once, opening no window and leaving the strings untouched.
 */
#include <string>

#include "platform/win/WindowDisplay.h"

namespace ui::account {
int RunProgramDisplayPictureChooser(platform::win::HWND, const std::string&, std::string&) { return 2; }
}  // namespace ui::account

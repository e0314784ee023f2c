#pragma once
// Hands a file or link to the user's desktop handler (xdg-open), as one
// argument, without a shell; does not wait for it.
#include <string>

namespace ui::controls {

// False when the handler cannot be started.
bool OpenWithDesktopHandler(const std::string& target);

}  // namespace ui::controls

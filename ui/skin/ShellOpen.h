#pragma once
// Hands a file or link to the user's desktop handler (xdg-open), as one
// argument, without a shell; does not wait for it. When the handler cannot
// be started or ends reporting that it could not open the target (no
// browser, no program for the file's type), the failure notice that the
// program installed is told, on whatever thread saw it.
#include <functional>
#include <string>

namespace ui::controls {

// False when the handler cannot be started.
bool OpenWithDesktopHandler(const std::string& target);

// What hears of a target the handler could not open; returns the one before.
using HandlerFailureNotice = std::function<void(const std::string& target)>;
HandlerFailureNotice SetHandlerFailureNotice(HandlerFailureNotice notice);

}  // namespace ui::controls

#pragma once
// Hands a file or link to the user's desktop handler (xdg-open), as one
// argument, without a shell; does not wait for it. When the handler cannot
// be started or ends reporting that it could not open the target (no
// browser, no program for the file's type), the failure notice that the
// program installed is told, on whatever thread saw it.
#include <string>

namespace ui::controls {

// False when the handler cannot be started.
bool OpenWithDesktopHandler(const std::string& target);

// What hears of a target the handler could not open. It is told on the
// thread that saw the failure, and must not open another target from there.
class IHandlerFailureNotice {
public:
    virtual ~IHandlerFailureNotice() = default;
    virtual void TargetNotOpened(const std::string& target) = 0;
};

// Installs `notice` (null: none) until the next call; returns the one
// before. Once it returns, the one before is told nothing more.
IHandlerFailureNotice* SetHandlerFailureNotice(IHandlerFailureNotice* notice);

}  // namespace ui::controls

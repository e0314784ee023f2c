#pragma once
// Inside the controls: making a control object by class name, and the
// controls of a parent in the order they were made.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win::controls {

// A new, not yet created control of the class (null for an unknown one).
std::unique_ptr<CControl> MakeControl(const std::string& className);
std::vector<HWND> ControlSiblings(HWND parent);

}  // namespace platform::win::controls

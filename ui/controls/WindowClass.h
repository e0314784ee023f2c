#pragma once
// Window classes of the program's own controls: a class is registered once
// per process by name and found again by every later construction. A
// window made with a class takes the class's style (CS_DBLCLKS turns a
// quick second press into a double click).
#include <stdexcept>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"

namespace ui::controls {

struct WNDCLASS {
    platform::win::DWORD style = 0;
    platform::win::Cursor cursor = platform::win::Cursor::Arrow;
    platform::gdi::COLORREF background = platform::win::kButtonFaceColour;
    std::string className;
};

// Thrown by a constructor whose window class can neither be found nor
// registered.
class CResourceException : public std::runtime_error {
public:
    explicit CResourceException(const std::string& what) : std::runtime_error(what) {}
};

// True when the class is registered (its description in `info` when asked).
bool GetClassInfo(const std::string& className, WNDCLASS* info);
// False when the name is empty or the class exists already.
bool RegisterClass(const WNDCLASS& windowClass);
// The standard class of the controls (double clicks, redrawn when resized,
// arrow cursor, button-face background), registered unless it exists;
// throws CResourceException when it cannot be.
void EnsureControlClass(const std::string& className);
// Makes `window` a window of the class: its style applies. False when the
// class is unknown or the window cannot be made.
bool CreateClassWindow(platform::win::CWindow* window, const std::string& className, platform::win::DWORD exStyle,
                       platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent,
                       const std::string& title = {});

}  // namespace ui::controls

#pragma once
// Access to a visual-styles library for the program's own controls. There
// is none to load here: the loader reports itself not available, opens no
// theme, and the controls draw in their own look.
#include <string>

#include "platform/win/Window.h"

namespace ui::controls {

class CUxThemeLibrary {
public:
    static constexpr const char* kNotAvailable = "not available";

    CUxThemeLibrary() = default;
    ~CUxThemeLibrary() { Unload(); }
    CUxThemeLibrary(const CUxThemeLibrary&) = delete;
    CUxThemeLibrary& operator=(const CUxThemeLibrary&) = delete;

    bool IsAvailable() const { return m_available; }
    // False when no theme could be opened for the window and class list.
    bool OpenTheme(platform::win::HWND window, const std::string& classList) {
        (void)window;
        (void)classList;
        return m_available;
    }
    bool HasTheme() const { return m_theme; }
    void Unload() {
        m_theme = false;
        m_available = false;
    }

private:
    bool m_theme = false;
    bool m_available = false;
};

}  // namespace ui::controls

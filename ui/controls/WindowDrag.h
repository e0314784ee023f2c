#pragma once
// Moving or sizing a window with the mouse where the window layer has no
// frame to do it: a press starts it (capturing the mouse), each movement
// moves the window or its lower-right corner, the release ends it.
#include "platform/win/WindowDisplay.h"

namespace ui::controls {

class CWindowDrag {
public:
    enum class Mode { Move, SizeBottomRight };

    // Starts at a point of the window's client area (the press).
    void Start(platform::win::HWND hwnd, Mode mode, platform::gdi::POINT client);
    // Handles a mouse message of the window (its point in lParam); true
    // when it belonged to a drag.
    bool OnMouseMessage(platform::win::UINT message, platform::win::LPARAM lParam);
    bool IsDragging() const { return m_hwnd != nullptr; }

    // The smallest size a drag leaves a window.
    static constexpr int kMinimumSize = 32;

private:
    platform::win::HWND m_hwnd = nullptr;
    Mode m_mode = Mode::Move;
    platform::gdi::POINT m_start;
    platform::gdi::RECT m_startRect;
};

}  // namespace ui::controls

#pragma once
// Keeps the children of a resizable dialog in place when it is resized, by
// rules per child and axis, and serves a size grip in its lower-right
// corner. The dialog records its children once (Init), sets their rules,
// and hands its size, paint, cursor and left-button messages on.
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "ui/controls/WindowDrag.h"

namespace ui::controls {

class CResizeLayout {
public:
    // Rule bits, the same for both axes ("near" is left or top, "far" is
    // right or bottom).
    static constexpr int kKeepSize = 1;
    static constexpr int kKeepNear = 2;
    static constexpr int kKeepFarDistance = 4;
    static constexpr int kDefaultFlags = 3;
    // The size grip's side.
    static constexpr int kGripSize = 16;

    struct TItem {
        platform::gdi::RECT rect;
        platform::win::HWND hWnd = nullptr;
        int flagsX = kDefaultFlags;
        int flagsY = kDefaultFlags;
        bool repaint = false;
    };

    void Init(platform::win::HWND hwnd);
    void AddChild(platform::win::HWND child);
    void Refresh();
    bool SetItemFlags(platform::win::HWND child, int flagsX, int flagsY, bool repaint);
    bool SetItemFlagsById(int id, int flagsX, int flagsY, bool repaint);
    bool SetAllFlags(int flagsX, int flagsY, bool repaint);
    // Sets the rules of every child of that window class; how many matched.
    int SetFlagsByClass(const std::string& className, int flagsX, int flagsY, bool repaint);

    // From WM_SIZE.
    void Resize();
    // From WM_PAINT, with the paint's context: draws the grip.
    void OnPaint(platform::gdi::CDC* dc);
    // From WM_SETCURSOR: true when it set the cursor.
    bool OnSetCursor();
    // From WM_LBUTTONDOWN (client coordinates): a press on the grip starts
    // sizing from the lower-right corner.
    void OnLButtonDown(int x, int y);
    // From every mouse message while sizing: true when it was the grip's.
    bool OnMouseMessage(platform::win::UINT message, platform::win::LPARAM lParam) {
        return m_drag.OnMouseMessage(message, lParam);
    }

    const std::vector<TItem>& GetItems() const { return m_items; }
    platform::gdi::CRect GetGripRect() const { return m_gripRect; }

    // Where a child lands on one axis (near and far edges of its recorded
    // rectangle, the window's reference and current extent).
    static void Place(int near0, int far0, int size0, int size, int flags, int* near, int* far);
    // The window class of a window: a standard control's, or the class a
    // control of the program's own was registered with.
    static std::string WindowClassName(platform::win::HWND hwnd);

private:
    void Record(platform::win::HWND child);
    void DrawSizeGrip(platform::gdi::CDC* dc);

    std::vector<TItem> m_items;
    platform::win::HWND m_hWnd = nullptr;
    platform::gdi::RECT m_origRect;
    platform::gdi::CRect m_gripRect;
    CWindowDrag m_drag;
};

}  // namespace ui::controls

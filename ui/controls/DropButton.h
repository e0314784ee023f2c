#pragma once
// A small button, drawn over what lies behind it, that drops a list below
// itself: it lights while the mouse is over it, drops its list when the
// button is released over it (a quick second click counts as a press) and
// hears the list's choice (the dropped list's WM_APP).
#include "platform/win/Window.h"
#include "ui/skin/PaintBackground.h"

namespace ui::controls {

class CDropButton : public platform::win::CWindow, public ui::skin::CPaintBackground {
public:
    CDropButton() : CPaintBackground(this) {}

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    void Paint(platform::gdi::CDC*) override {}

protected:
    bool IsHot() const { return m_hot; }
    void ForgetMouse() { m_hot = m_pressed = false; }

    // Draws the button over the background of the windows around it.
    virtual void PaintFace(platform::gdi::CDC& dc, const platform::gdi::RECT& client) = 0;
    // Whether a release over the button drops the list.
    virtual bool CanDrop() const { return true; }
    virtual void Drop() = 0;
    // The dropped list's choice.
    virtual platform::win::LRESULT OnChosen() = 0;

    // Shows `list` at `place` (screen coordinates) with the keyboard.
    void ShowList(platform::win::HWND list, const platform::gdi::RECT& place);
    // Tells the parent of the choice: WM_COMMAND with `code`.
    void NotifyParent(platform::win::UINT code);

private:
    void OnPaint();
    void OnMouseMove(platform::gdi::POINT point);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();

    bool m_hot = false;
    bool m_pressed = false;
};

}  // namespace ui::controls

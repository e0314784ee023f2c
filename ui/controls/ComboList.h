#pragma once
// The list that a combo-like control drops down under itself: the item
// under the mouse is selected as the mouse moves; a click, or Enter,
// chooses it (the owner hears WM_APP, wParam 0, lParam 0, sent) and the list
// hides; Escape, or losing the focus, hides it without a word.
#include "platform/win/controls/ListBox.h"

namespace ui::controls {

class CComboList : public platform::win::CListBox {
public:
    // The message the owner hears when an item was chosen.
    static constexpr platform::win::UINT kChosenMessage = platform::win::WM_APP;

    // The window told of the choice, set by the control that makes the
    // list before it is first shown; none: nobody is told.
    platform::win::HWND m_owner = nullptr;

    bool IsMouseInside() const { return m_mouseInside; }
    int GetHotItem() const { return m_hotItem; }

    // A left-button release: hides the list, lets the list box handle the
    // release and tells the owner.
    virtual void OnItemClicked(platform::win::UINT flags, platform::gdi::POINT point);
    // Enter and Escape, looked at before the keys are translated; true
    // when taken.
    bool PreTranslateMessage(platform::win::MSG* msg);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void NotifyOwner();
    void OnMouseMove(platform::gdi::POINT point);

    bool m_mouseInside = false;
    int m_hotItem = -1;
};

}  // namespace ui::controls

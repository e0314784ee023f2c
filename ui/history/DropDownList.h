#pragma once
// The list that the program's own combo-like controls drop below
// themselves: the selection follows the pointer; a click or Enter hides it
// and tells its owner (WM_APP, sent once); Escape or the loss of the focus
// hides it silently.
#include "platform/win/controls/ListBox.h"

namespace ui::history {

class CDropDownList : public platform::win::CListBox {
public:
    void SetOwner(platform::win::HWND owner) { m_owner = owner; }
    platform::win::HWND GetOwner() const { return m_owner; }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    virtual void OnItemClicked();

private:
    void Choose();
    platform::win::HWND m_owner = nullptr;
    int m_hot = -1;
};

}  // namespace ui::history

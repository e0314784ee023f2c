#pragma once
// "ComboBox": a field with a list. CBS_SIMPLE shows the list under an edit
// at all times; CBS_DROPDOWN (an edit) and CBS_DROPDOWNLIST (a choice only)
// drop the list as a pop-up window below the field: the height the combo
// box is made with is the field and its dropped list together, as on the
// system; the field itself is made kEditHeight high.
//
// The parent hears CBN_DROPDOWN before the list drops, CBN_SELCHANGE
// whenever the user moves the selection (also while the list is dropped),
// CBN_SELENDOK when a choice was made or CBN_SELENDCANCEL when the list
// closed without one (the selection then goes back), then CBN_CLOSEUP;
// CBN_EDITUPDATE and CBN_EDITCHANGE for typing in the edit.
#include <memory>
#include <string>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CEdit;
class CListBox;

class CComboBox : public CControl {
public:
    CComboBox();
    ~CComboBox() override;
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "ComboBox"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND GetEditHwnd() const;
    HWND GetListHwnd() const;
    // Closes the dropped list; `accept` keeps the selection made in it.
    void CloseUp(bool accept);

protected:
    void Paint(CDC& dc, const RECT& client) override;
    void SetText(const std::string& text) override;
    std::string GetText() const override;

private:
    class CDropList;
    DWORD Kind() const { return GetStyle() & 0x3; }
    bool HasEdit() const { return Kind() == CBS_SIMPLE || Kind() == CBS_DROPDOWN; }
    bool OnCreate(int height);
    void LayoutEdit();
    void DropDown();
    void ShowSelection();
    void MoveSelection(int key);
    LRESULT ToList(UINT message, WPARAM wParam, LPARAM lParam) const;
    void OnChildCommand(WPARAM wParam, LPARAM lParam);
    bool HasFocusInside() const;
    void SetPressedLook(bool pressed);

    std::unique_ptr<CEdit> m_edit;
    std::unique_ptr<CListBox> m_list;
    int m_dropHeight = 0;
    int m_dropWidth = 0;
    bool m_dropped = false;
    bool m_pressed = false;
    intptr_t m_selectionAtDrop = -1;
};

}  // namespace platform::win

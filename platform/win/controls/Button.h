#pragma once
// "Button": push buttons (the default one among them), check boxes (two and
// three states), radio buttons (automatic ones keep one checked in their
// group: from a control with WS_GROUP to the next), group boxes and owner
// drawn buttons. BN_CLICKED goes to the parent when the mouse button is
// released over the button it went down on, on Space released, and on
// BM_CLICK. The label's "&x" underlines x, the button's mnemonic.
#include "platform/win/controls/Control.h"

namespace platform::win {

class CButton : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id, const std::string& text) {
        return CreateControlWindow(style, 0, rect, parent, id, text);
    }
    const char* ClassName() const override { return "Button"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD Type() const { return GetStyle() & BS_TYPEMASK; }
    bool IsPushButton() const;
    bool IsCheckable() const;

protected:
    void Paint(CDC& dc, const RECT& client) override;
    std::string ElidedTextAt(POINT point) override;
    // A click: automatic buttons change their check, then BN_CLICKED.
    virtual void Click();

private:
    void PaintPushButton(CDC& dc, const RECT& client, unsigned state);
    void PaintMarkButton(CDC& dc, const RECT& client, unsigned state);
    void PaintGroupBox(CDC& dc, const RECT& client);
    void PaintOwnerDraw(CDC& dc, const RECT& client);
    void SetCheck(LRESULT check);
    void UncheckGroupSiblings();
    void SetPushed(bool pushed);
    LRESULT DialogCode() const;
    LRESULT OnMouse(UINT message, LPARAM lParam);

    LRESULT m_check = BST_UNCHECKED;
    bool m_pushed = false;
    bool m_tracking = false;
    bool m_spaceDown = false;
    HBITMAP m_image = nullptr;
};

}  // namespace platform::win

#pragma once
// The standard controls: child windows made by class name, drawn in the
// plain look, that tell their parent what happens with WM_COMMAND
// (MakeWParam(id, code), lParam = the control) and WM_NOTIFY (an NMHDR).
//
// CreateControl makes one by its class name; the control then belongs to
// its window and is freed when the window is destroyed (with its parent at
// the latest). The classes below may also be derived from and made with
// their Create, to change what a control does; such an object is owned by
// whoever made it.
#include <string>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"

namespace platform::win {

// Makes a control of a standard class ("Button", "Edit", "Static",
// "ListBox", "ComboBox", "ScrollBar", "SysListView32", "SysTabControl32",
// "SysTreeView32", "msctls_trackbar32", "msctls_progress32",
// "tooltips_class32", "msctls_statusbar32", "SysDateTimePick32",
// "msctls_hotkey32"; names compare without regard to case) as a child of
// `parent` (a tool tip: a pop-up owned by it). Null for an unknown class or
// when the window cannot be made.
HWND CreateControl(const std::string& className, DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id,
                   const std::string& text = {});
// True when `className` names a standard control.
bool IsControlClass(const std::string& className);
// The id a control was made with (0 for other windows).
int GetControlId(HWND hwnd);
// The class name of a control ("" for other windows).
std::string GetControlClassName(HWND hwnd);

// The name other programs read for a window on the desktop: its text; a
// button's as it shows it, without its '&' marks ("&Yes" is "Yes").
std::string NameOnDesktop(HWND hwnd);

// Copies `text` into a caller's buffer of `size` bytes, cut at a character
// boundary so that it fits with its NUL; returns the bytes copied (without
// the NUL). Nothing is written when `buffer` is null or `size` is 0.
size_t CopyTextOut(const std::string& text, char* buffer, size_t size);
// The text a message carries in lParam: a std::string payload, else a
// NUL-terminated string (empty for null).
std::string TextFromMessage(LPARAM lParam);

// What every control shares: its id and style, its text (WM_SETTEXT,
// WM_GETTEXT, WM_GETTEXTLENGTH), hover, focus and enabled state, painting
// into the back buffer and the parent's background (WM_CTLCOLOR*).
class CControl : public CWindow {
public:
    // Makes the window; `owned` hands the object to the window (freed after
    // WM_NCDESTROY).
    bool CreateControlWindow(DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id, const std::string& text,
                             bool owned = false);
    int GetId() const { return m_id; }
    DWORD GetStyle() const { return m_style; }
    virtual const char* ClassName() const = 0;
    // The tool tip that shows a text the control had to elide (null until
    // one was needed).
    HWND GetElisionTip() const { return m_elisionTip; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Draws the whole client area.
    virtual void Paint(CDC& dc, const RECT& client) = 0;
    // The whole text under `point` when the control shows it elided with
    // "…" (it then appears in a tool tip); empty otherwise.
    virtual std::string ElidedTextAt(POINT point);
    // Text in and out; the default keeps it as the window's text.
    virtual void SetText(const std::string& text);
    virtual std::string GetText() const;
    void PostNcDestroy() override;

    // The look's state flags of the control as it is now.
    unsigned LookState() const;
    bool IsEnabled() const;
    bool IsHover() const { return m_hover; }
    bool IsFocused() const { return m_focused; }
    void Invalidate();
    // The parent's background for the control (WM_CTLCOLOR`message`),
    // the window background when it answers none.
    gdi::COLORREF Background(UINT message);
    // Notifications to the parent.
    LRESULT NotifyCommand(UINT code);
    LRESULT NotifyParent(NMHDR* header, UINT code);
    HWND Parent() const;
    // Whether `text` needs eliding in `width` pixels of the body font.
    bool IsElided(const std::string& text, int width) const;
    void SetStyleBits(DWORD bits, bool on) { m_style = on ? (m_style | bits) : (m_style & ~bits); }

private:
    int m_id = 0;
    DWORD m_style = 0;
    bool m_owned = false;
    bool m_hover = false;
    bool m_focused = false;
    HWND m_elisionTip = nullptr;
    void RelayToElisionTip(UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace platform::win

#pragma once
// Message boxes: a caption, a text, an icon and a row of buttons, run
// modal; MessageBox returns the id of the button pressed.
//
// Enter presses the default button (the first, or the one MB_DEFBUTTONn
// names); Escape and the window's close box give IDCANCEL when there is a
// Cancel button, IDOK when OK is the only button, and nothing otherwise.
// The other buttons have mnemonics ("&Yes", "&No", "&Abort", "&Retry",
// "&Ignore", "&Try Again", "&Continue"): Y or Alt+Y presses Yes.
#include <string>

#include "platform/win/dialogs/Dialog.h"

namespace platform::win {

// Buttons.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// The default button.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement (all boxes are modal to their owner here).
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
inline constexpr UINT MB_RIGHT = 0x00080000;
// A check box "Do not ask me again" left of the buttons.
inline constexpr UINT MB_DONOTASKAGAIN = 0x01000000;
inline constexpr int kDoNotAskAgainId = 0x7F00;

// Shows the box and returns the button pressed (IDOK, IDCANCEL, IDABORT,
// IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE); 0 for a `type`
// naming no known set of buttons. An empty caption reads "Error" as the
// system's does.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
// The same; with MB_DONOTASKAGAIN in `type`, `doNotAskAgain` (when given)
// tells whether the user checked the box.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type, bool* doNotAskAgain);

// Draws a message icon (MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONQUESTION,
// MB_ICONASTERISK) into the rectangle, as the message box shows it.
void DrawMessageIcon(CDC& dc, const RECT& r, UINT icon);

// The message box as a dialog, for code that needs its window (tests,
// owners that place it).
class CMessageBox : public CDialog {
public:
    CMessageBox(std::string text, std::string caption, UINT type);
    // False when `type` names no known set of buttons.
    bool IsValid() const { return m_valid; }
    // The check box of MB_DONOTASKAGAIN was checked when the box closed.
    bool DoNotAskAgain() const { return m_doNotAskAgain; }

    BOOL OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint(CDC& dc) override;

private:
    void Layout();

    std::string m_text;
    UINT m_type;
    bool m_valid = true;
    bool m_doNotAskAgain = false;
    std::vector<std::string> m_lines;
    RECT m_textRect{};
    RECT m_iconRect{};
    int m_footerTop = 0;
};

}  // namespace platform::win

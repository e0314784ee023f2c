#pragma once
// Dialogs: a template (data: the dialog's size and caption and its
// controls by standard class name, id, place in dialog units and style)
// made into a window with its controls, run modal (DoModal: the owner is
// disabled, a loop of its own runs until EndDialog) or modeless (Create),
// with keyboard navigation (Tab and Shift+Tab, Enter for the default
// button, Escape for IDCANCEL), the item helpers and data exchange between
// the dialog's members and its controls (DoDataExchange, UpdateData).
//
// Dialog units: a horizontal unit is a quarter and a vertical unit an
// eighth of the dialog font's base character cell. The plain look's body
// font gives a cell of 6 x 96/7 pixels, so that 14 units are the 24 px of
// an edit or a button, 7 units the 12 px margin, 50 units a 75 px button.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"

namespace platform::win {

inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int IDC_STATIC = -1;

inline constexpr UINT WM_INITDIALOG = 0x0110;

// Window styles a template uses besides those of WindowDisplay.h.
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CONTROL = 0x0400;  // a dialog inside another (a page)

// HIWORD / LOWORD of a WM_COMMAND's wParam.
inline int CommandId(WPARAM wParam) { return static_cast<int>(wParam & 0xFFFF); }
inline UINT CommandCode(WPARAM wParam) { return static_cast<UINT>((wParam >> 16) & 0xFFFF); }

// One control of a template.
struct DialogItem {
    std::string className;  // "Button", "Edit", "Static", "ComboBox", "SysListView32", ...
    std::string text;
    int id = IDC_STATIC;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    DWORD exStyle = 0;
    std::vector<DialogItem> items;
};

// Templates by resource id, registered by the code that defines them.
void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog units to pixels (in place).
void MapDialogRect(RECT* rect);
inline int DialogUnitsToPixelsX(int units) { return (units * 6 + 2) / 4; }
inline int DialogUnitsToPixelsY(int units) { return (units * 96 + 28) / 56; }

// The item helpers (on any window holding controls with ids). Texts go
// through WM_SETTEXT and WM_GETTEXT, so a control that keeps its own text
// is asked for it.
BOOL SetDlgItemText(HWND dialog, int id, const std::string& text);
std::string GetDlgItemText(HWND dialog, int id);
BOOL SetDlgItemInt(HWND dialog, int id, int value, BOOL isSigned);
// The number in the item's text (leading and trailing blanks allowed);
// `translated` false when there is none or it does not fit.
int GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks the others of first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

class CDataExchange;

// A dialog. Derived classes override OnInitDialog, OnOK, OnCancel,
// OnCommand and DoDataExchange; WindowProc for anything else (calling the
// base's for what they do not handle).
class CDialog : public CWindow {
public:
    explicit CDialog(UINT templateId);
    explicit CDialog(DialogTemplate dialogTemplate);
    ~CDialog() override;

    // Runs the dialog modal and returns what EndDialog was given; -1 when
    // it could not be made (no template, no controls). `hook` is told when
    // the loop starts and ends waiting (a lock released around it).
    int DoModal(HWND owner = nullptr, IModalLoopHook* hook = nullptr);
    // Makes the dialog modeless (visible when its template says
    // WS_VISIBLE); the caller's loop hands it its messages through
    // IsDialogMessage or PreTranslateMessage.
    bool CreateModeless(HWND owner = nullptr);
    // Ends a modal run with `result` (a modeless dialog is destroyed).
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND; true when handled. The base runs OnOK for IDOK and
    // OnCancel for IDCANCEL.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* dx);
    // A message taken by the loop before it is dispatched; the base does
    // the dialog's keyboard navigation. True: handled.
    virtual bool PreTranslateMessage(MSG* msg);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Paints the dialog's background (the window background; a dialog
    // inside another, a page: the panel colour); derived dialogs draw over
    // it. The controls are told the same colour (WM_CTLCOLOR*).
    virtual void OnPaint(CDC& dc);
    COLORREF BackgroundColour() const;
    // WM_ACTIVATE: the display's keyboard comes to the dialog or leaves it;
    // the focused control is kept for the return.
    virtual void OnActivate(bool active);

    // Controls to members (save) or members to controls. False when a
    // value could not be taken (the failing control gets the focus).
    bool UpdateData(bool save = true);
    HWND GetDlgItem(int id) const;
    void SetDefID(int id);
    int GetDefID() const { return m_defId; }
    const DialogTemplate& Template() const { return m_template; }
    bool IsModal() const { return m_loop != nullptr; }

    // Messages of the thread's modeless dialogs: true when one took it.
    static bool IsModelessMessage(MSG* msg);
    // Escape to a visible dialog box of another window class: sent to it as
    // its Cancel (IDCANCEL); Tab and Shift+Tab: the focus to its next or
    // previous control. True when the key was taken.
    static bool IsDialogBoxKey(MSG* msg);

protected:
    // Makes the window and its controls and runs WM_INITDIALOG.
    bool MakeWindow(HWND owner, bool visible);
    // Makes one control of the template (`rect` in pixels); the base makes
    // the standard control of the item's class. Null: the dialog fails.
    virtual HWND CreateItem(const DialogItem& item, const RECT& rect);

private:
    struct Filter;
    void CreateItems();
    RECT PlaceOnScreen(HWND owner) const;

    DialogTemplate m_template;
    bool m_haveTemplate = true;
    int m_defId = IDOK;
    int m_result = IDCANCEL;
    ModalLoop* m_loop = nullptr;
    bool m_modeless = false;
    HWND m_savedFocus = nullptr;  // while another window has the keyboard
    gdi::CBrush m_background;     // what the controls stand on (WM_CTLCOLOR*)
};

// The exchange between a dialog's members and its controls.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool save) : m_dialog(dialog), m_bSaveAndValidate(save) {}
    // The control of `id` (its focus is set when a value fails).
    HWND PrepareCtrl(int id);
    // Marks the exchange failed at the control prepared last.
    void Fail();
    bool Failed() const { return m_failed; }

    CDialog* const m_dialog;
    const bool m_bSaveAndValidate;

private:
    HWND m_last = nullptr;
    bool m_failed = false;
};

// The exchange helpers: text (a string or a number), a check box's state,
// the index of the checked radio button of a group (starting at the
// button `id`, up to the next button with WS_GROUP; -1 for none), the
// selected index or text of a combo box or list box. DDX_Control checks
// that the control is there.
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_Control(CDataExchange* dx, int id, HWND& control);
// At most `limit` characters (bytes of UTF-8 are not characters).
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int limit);

}  // namespace platform::win

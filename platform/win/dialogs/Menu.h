#pragma once
// Menus: pop-up menus (TrackPopupMenu), a window's menu bar (SetMenu) and
// keyboard accelerators, in the plain look.
//
// A menu is a list of items: commands (an id and a text, where "&x" marks
// the mnemonic and a tab starts the accelerator's name), separators and
// sub-menus. Menus are made in code or from a template registered by
// resource id (LoadMenu). Handles of destroyed menus are refused.
//
// A menu runs its own loop: the mouse anywhere on the screen is the menu's
// (a click outside closes it), the keys go to it (Up, Down, Home, End,
// Left, Right, Enter, Escape and mnemonics). The owner gets
// WM_INITMENUPOPUP before each pop-up opens and WM_COMMAND (menu code 0)
// for the command chosen, unless TPM_RETURNCMD asks for it as the result.
//
// The menu bar is a child window across the top of the window (this layer
// has no frame of its own): the window lays its other children out below
// GetMenuBarHeight. Alt with an item's mnemonic, or F10, opens it from the
// keyboard; CDialog hands its messages to TranslateMenuBarKey, other
// windows' loops call it themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"  // WM_CONTEXTMENU

namespace platform::win {

struct HMENU__;
using HMENU = HMENU__*;

inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// `idOrPopup` is the command id, or the sub-menu (MF_POPUP), which then
// belongs to the menu.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, const std::string& text = {});
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const std::string& text = {});
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const std::string& text = {});
// Removes an item; DeleteMenu destroys its sub-menu, RemoveMenu leaves it
// to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command id at a position; 0 for a separator, -1 (as UINT) for a
// sub-menu or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's text in `text`; its length, 0 when there is no such item.
int GetMenuString(HMENU menu, UINT item, std::string* text, UINT flags);
// The previous state (MF_CHECKED or MF_UNCHECKED; MF_ENABLED, MF_GRAYED or
// MF_DISABLED), -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The default item is drawn bold (-1: none).
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// The default item's position (byPosition) or id; -1 (as UINT) for none.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags = 0);

// Menu templates: items with sub-menus, registered by resource id.
struct MenuTemplateItem {
    std::string text;
    UINT id = 0;
    UINT flags = MF_STRING;               // MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_DEFAULT
    std::vector<MenuTemplateItem> items;  // a sub-menu when not empty
};
void RegisterMenuTemplate(UINT id, std::vector<MenuTemplateItem> items);
// A new menu (a menu bar: its items are the sub-menus) from the template;
// null when there is none.
HMENU LoadMenu(UINT id);

// Shows the pop-up menu at a screen point and runs it; the menu stays the
// caller's. Returns the command chosen with TPM_RETURNCMD (0 for none),
// else TRUE when the menu was shown.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored = nullptr);
// The window that shows the menu while it is open (null otherwise).
HWND GetMenuWindow(HMENU menu);
// Closes the open menu, as a click outside it would.
BOOL EndMenu();

// The window's menu bar: SetMenu shows it (null removes it; the old menu
// stays the caller's).
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
int GetMenuBarHeight(HWND hwnd);
// A message taken from the queue: Alt+mnemonic or F10 for a window of
// `hwnd` that has a menu bar opens it. TRUE when taken.
BOOL TranslateMenuBarKey(HWND hwnd, MSG* msg);

// Keyboard accelerators.
inline constexpr uint8_t FVIRTKEY = 0x01;
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;
struct ACCEL {
    uint8_t fVirt = FVIRTKEY;
    uint16_t key = 0;
    uint16_t cmd = 0;
};
struct HACCEL__;
using HACCEL = HACCEL__*;
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
void RegisterAcceleratorTemplate(UINT id, std::vector<ACCEL> entries);
HACCEL LoadAccelerators(UINT id);
// A key going down (WM_KEYDOWN, WM_SYSKEYDOWN; with FVIRTKEY a virtual key
// with exactly the modifiers given, else a character of WM_CHAR) that is
// in the table becomes WM_COMMAND (code 1) to `hwnd`. Returns 1 when it
// did.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

}  // namespace platform::win

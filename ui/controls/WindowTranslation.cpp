/*
 * Walks a window tree depth first and replaces texts in place: TranslateWindow takes a window's
 * menu, then its children, then the window itself, by a branch picked from its class name. The
 * branches share one pattern: read the shown text, hand it to the translator's ReplaceText with a
 * key made from the window or menu handle and a number for the item inside it, and write back only
 * a text that differs. No state is kept between calls here; anything remembered for a key and
 * number is the translator's.
 */
#include "ui/controls/WindowTranslation.h"

#include <vector>

#include "platform/text/Case.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"

namespace ui::controls {

using namespace platform::win;

namespace {

constexpr int kColumnTextMax = 4096;

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// CB_GETLBTEXT takes no buffer size, so the length is asked first and one byte added for the
// terminator. An empty item and the error result -1 both give an empty string.
std::string ComboItemText(HWND combo, WPARAM index) {
    const LRESULT length = SendMessage(combo, CB_GETLBTEXTLEN, index, 0);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    SendMessage(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
    return std::string(buffer.data());
}

void TranslateComboBox(CTranslator& translator, HWND combo, bool keepOriginals) {
    // Read before the loop, because deleting the selected item clears the selection. A value of -1
    // goes through unchanged and leaves nothing selected at the end.
    const LRESULT selection = SendMessage(combo, CB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessage(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto index = static_cast<WPARAM>(i);
        const std::string shown = ComboItemText(combo, index);
        const std::string text = translator.ReplaceText(Key(combo), index, shown, keepOriginals);
        if (text == shown) continue;
        // A combo box cannot change an item's text, so the item is deleted and inserted again. Its
        // data has to be read before the deletion. CB_INSERTSTRING does not sort, so the item
        // returns to the same index and the loop's numbering holds.
        const LRESULT data = SendMessage(combo, CB_GETITEMDATA, index, 0);
        SendMessage(combo, CB_DELETESTRING, index, 0);
        SendMessage(combo, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessage(combo, CB_SETITEMDATA, index, data);
    }
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void TranslateListViewColumns(CTranslator& translator, HWND list, bool keepOriginals) {
    for (WPARAM i = 0;; ++i) {
        std::vector<char> buffer(kColumnTextMax);
        LVCOLUMN column;
        column.mask = LVCF_TEXT;
        column.pszText = buffer.data();
        column.cchTextMax = kColumnTextMax;
        // No column count is asked for: the first index without a column makes the message return
        // 0, which ends the loop.
        if (SendMessage(list, LVM_GETCOLUMN, i, reinterpret_cast<LPARAM>(&column)) == 0) return;
        const std::string shown(buffer.data());
        std::string text = translator.ReplaceText(Key(list), i, shown, keepOriginals);
        if (text == shown) continue;
        if (text.size() >= kColumnTextMax) text.resize(kColumnTextMax - 1);
        // The mask still names only the text, so the column's width and alignment stay as they
        // are.
        column.pszText = text.data();
        SendMessage(list, LVM_SETCOLUMN, i, reinterpret_cast<LPARAM>(&column));
    }
}

void TranslateStatusBar(CTranslator& translator, HWND bar, bool keepOriginals) {
    const LRESULT parts = SendMessage(bar, SB_GETPARTS, 0, 0);
    for (LRESULT i = 0; i < parts; ++i) {
        const auto index = static_cast<WPARAM>(i);
        // The low word is the length; the high word carries the part's drawing type and is masked
        // off.
        const LRESULT length = SendMessage(bar, SB_GETTEXTLENGTH, index, 0) & 0xFFFF;
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        const LRESULT info = SendMessage(bar, SB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
        const std::string shown(buffer.data());
        const std::string text = translator.ReplaceText(Key(bar), index, shown, keepOriginals);
        if (text == shown) continue;
        // The drawing type goes back in with the index, or the part would lose its border style.
        // For part 1, a result of 0x02000005 means 5 characters and type 0x0200, so 0x0201 is
        // sent.
        const WPARAM type = static_cast<WPARAM>(info >> 16) & 0xFF00;
        SendMessage(bar, SB_SETTEXT, index | type, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void TranslateOwnText(CTranslator& translator, HWND hwnd, bool keepOriginals) {
    const std::string shown = GetWindowText(hwnd);
    const std::string text = translator.ReplaceText(Key(hwnd), 0, shown, keepOriginals);
    if (text != shown) SetWindowText(hwnd, text);
}

void TranslateMenuItem(CTranslator& translator, HMENU menu, int position, bool keepOriginals) {
    const auto at = static_cast<UINT>(position);
    std::string shown;
    if (GetMenuString(menu, at, &shown, MF_BYPOSITION) == 0 || shown.empty()) return;
    const HMENU sub = GetSubMenu(menu, position);
    const UINT id = GetMenuItemID(menu, position);
    // GetMenuItemID gives -1 for an item that opens a sub-menu, so such items would share one
    // number; the sub-menu's handle tells them apart.
    const uint64_t number = sub != nullptr ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(sub)) : id;
    const std::string text = translator.ReplaceText(reinterpret_cast<uintptr_t>(menu), number, shown, keepOriginals);
    if (text == shown) return;
    // ModifyMenu sets the item's state anew, so the flags to keep are read first and passed along.
    const UINT state = GetMenuState(menu, at, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    ModifyMenu(menu, at, MF_BYPOSITION | state | (sub != nullptr ? MF_POPUP : MF_STRING),
               sub != nullptr ? reinterpret_cast<UINT_PTR>(sub) : id, text);
}

}  // namespace

void TranslateMenu(CTranslator& translator, HMENU menu, HWND window, bool keepOriginals) {
    // TranslateWindow also comes here for child windows, for which Windows leaves GetMenu's result
    // undefined; IsMenu turns away a value that is no menu.
    if (menu == nullptr || !IsMenu(menu)) return;
    const int count = GetMenuItemCount(menu);
    for (int p = 0; p < count; ++p) TranslateMenuItem(translator, menu, p, keepOriginals);
    for (int p = 0; p < count; ++p)
        if (const HMENU sub = GetSubMenu(menu, p)) TranslateMenu(translator, sub, window, keepOriginals);
    if (window != nullptr) DrawMenuBar(window);
}

void TranslateWindow(CTranslator& translator, HWND hwnd, bool keepOriginals) {
    if (const HMENU menu = GetMenu(hwnd)) TranslateMenu(translator, menu, hwnd, keepOriginals);
    for (HWND child : GetChildWindows(hwnd)) TranslateWindow(translator, child, keepOriginals);
    // The messages sent to the children run their window procedures, which may have destroyed this
    // window meanwhile.
    if (!IsWindow(hwnd)) return;
    using platform::text::EqualsNoCase;
    const std::string className = GetControlClassName(hwnd);
    if (EqualsNoCase(className, "Edit") || EqualsNoCase(className, "GraphCtrl")) return;
    // The class branches return, so a combo box, list view or status bar does not have its own
    // window text translated as well.
    if (EqualsNoCase(className, "ComboBox")) return TranslateComboBox(translator, hwnd, keepOriginals);
    if (EqualsNoCase(className, "SysListView32")) return TranslateListViewColumns(translator, hwnd, keepOriginals);
    if (EqualsNoCase(className, "msctls_statusbar32")) return TranslateStatusBar(translator, hwnd, keepOriginals);
    TranslateOwnText(translator, hwnd, keepOriginals);
}

}  // namespace ui::controls

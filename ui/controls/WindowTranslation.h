#pragma once
// Translation of a window and all its descendants into the translator's
// language. Edit fields and graphs stay as they are; combo-box items are
// replaced keeping their item data and the selection; list-view column
// headers and status-bar parts item by item; every other window by its text.
//
// keepOriginals false serves windows translated once, right after they are
// made. keepOriginals true serves windows that live through a change of
// language: each text is first set back to its English original, and every
// original replaced is remembered, so that each language (English too)
// starts from the English texts.
#include "platform/win/Window.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"

namespace ui::controls {

void TranslateWindow(CTranslator& translator, platform::win::HWND hwnd, bool keepOriginals);

// Translation of a menu's items and of its sub-menus' (by position, keeping
// each item's command, sub-menu and state). With keepOriginals a command
// item is known by its command, an item that opens a sub-menu by that
// sub-menu. `window`, when given, is the one whose menu bar is drawn again.
void TranslateMenu(CTranslator& translator, platform::win::HMENU menu, platform::win::HWND window, bool keepOriginals);

}  // namespace ui::controls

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
#include "settings/Translator.h"

namespace ui::controls {

void TranslateWindow(CTranslator& translator, platform::win::HWND hwnd, bool keepOriginals);

}  // namespace ui::controls

#pragma once
// The program's own dialogs, menus and strings, registered in the Windows
// resource layouts, so that the translation editor's collector offers every
// text of the program for translation.
#include <vector>

#include "platform/win/dialogs/Dialog.h"

namespace ui::mainwindow {

class CQuennixDlg;

// The main window's skin buttons that draw a caption of the skin (not their
// window text); a change of language sets their captions anew.
inline constexpr const char* kCaptionedSkinButtons[] = {"offhook",       "onhook",        "show.start",
                                                        "show.contacts", "show.dialpad",  "show.directcall",
                                                        "show.sms",      "show.calllist", "show.activecalls"};

// The dialog templates of the modules above the main window (the
// getting-started wizard), which register their strings on the way: the
// program installs them, and the editor collects them with the window's.
using ModuleResources = std::vector<platform::win::DialogTemplate> (*)();
// Installs `resources` (nullptr: none); the ones installed before.
ModuleResources SetModuleResources(ModuleResources resources);

// Registers (again) every dialog template, the menus and the whole string
// table.
void RegisterProgramResources();
// The same, with the captions `window`'s skin gives its buttons.
void RegisterProgramResources(CQuennixDlg& window);

}  // namespace ui::mainwindow

#pragma once
// The program's own dialogs, menus and strings, registered in the Windows
// resource layouts, so that the translation editor's collector offers every
// text of the program for translation.
namespace ui::mainwindow {

class CQuennixDlg;

// The main window's skin buttons that draw a caption of the skin (not their
// window text); a change of language sets their captions anew.
inline constexpr const char* kCaptionedSkinButtons[] = {"offhook",       "onhook",        "show.start",
                                                        "show.contacts", "show.dialpad",  "show.directcall",
                                                        "show.sms",      "show.calllist", "show.activecalls"};

// Registers (again) every dialog template, the menus and the whole string
// table.
void RegisterProgramResources();
// The same, with the captions `window`'s skin gives its buttons.
void RegisterProgramResources(CQuennixDlg& window);

}  // namespace ui::mainwindow

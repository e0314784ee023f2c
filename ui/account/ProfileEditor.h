#pragma once
// The main window's profile command: fills the profile editor from the
// user's own contact record and the settings, runs it, and after OK copies
// the fields back, applies the caller-ID choice, tells the user server the
// caller ID, saves the settings and sends the record when it changed.
#include "contacts/Contact.h"
#include "platform/win/WindowDisplay.h"

namespace ui::account {

class CEditProfileDlg;

// The dialog's fields from `own` and the settings.
void FillProfileDialog(CEditProfileDlg& dialog, const CContact& own);
// `own` with the dialog's fields and the phone list's numbers.
CContact ProfileFromDialog(const CEditProfileDlg& dialog, const CContact& own);

// Runs the editor over `owner`; true when a changed record was sent (then
// `own` holds it). Not logged on: says so and returns false.
bool RunProfileEditor(platform::win::HWND owner, CContact& own);

}  // namespace ui::account

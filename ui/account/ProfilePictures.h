#pragma once
// The pictures of the profile editor, the add-number dialog, the
// verification wizard and the display-picture chooser: line icons drawn
// here and entered as the program's "PNG" resources on first use (a
// resource of the same id registered before is kept).
#include <cstdint>

#include "platform/gdi/Gdi.h"

namespace ui::account {

enum : uint32_t {
    kPngWarning = 979,         // yellow triangle: an error label's mark
    kPngQuestion = 1011,       // blue question mark: VoIP-in and no-caller-ID rows
    kPngHelp = 1084,           // the caller-ID help icon
    kPngDeskPhone = 1087,      // verification by phone call
    kPngMobile = 1091,         // verification by text message
    kPngCodeMessage = 1092,    // a code received earlier
    kPngTick = 1125,           // success
    kPngCross = 1127,          // failure
    kPngNotVerified = 1149,    // red dot
    kPngVerified = 1150,       // green dot
    kPngBuiltinPicture = 896,  // the built-in display picture, 200 x 200
    kPngEmailIcon = 1570,      // the e-mail section's icon
};
// The row buttons' 16 x 16 icons.
enum : uint32_t { kIconDelete = 1145, kIconAdd = 1146 };

void EnsureProfilePictures();
// A new 16 x 16 bitmap of a row-button icon (the caller deletes it).
platform::gdi::HBITMAP MakeRowButtonIcon(uint32_t id);

}  // namespace ui::account

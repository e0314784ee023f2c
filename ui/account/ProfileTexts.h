#pragma once
// The string-table texts of the profile editor, the add-number dialog, the
// verification wizard and the display-picture chooser, entered into the
// program's string table on first use.
#include <cstdint>
#include <string>

namespace ui::account {

// Enters the texts (once; later calls do nothing).
void EnsureProfileTexts();
// StringText after EnsureProfileTexts.
std::string ProfileText(uint32_t id);

enum : uint32_t {
    kTextMale = 200,
    kTextFemale = 201,
    kTextNotLoggedOn = 211,
    kTextInvalidEmail = 224,
    kTextVerifiedNumberTip = 745,
    kTextVoipInTip = 793,
    kTextVerifiedMobileTip = 812,
    kTextPresentationRestricted = 885,
    kTextPictureTooBig = 941,
    kTextPictureNoSize = 942,
    kTextPictureNotLoggedOn = 944,
    kTextNoCallerId = 998,
    kTextNotVerified = 999,
    kTextVerified = 1000,
    kTextVoipIn = 1001,
    kTextHome = 1002,
    kTextCallerIdInfo = 1003,
    kTextVerifyTip = 1004,
    kTextCallerIdTip = 1005,
    kTextDeleteNumber = 1006,
    kTextAddNumber = 1007,
    kTextDeleteFailed = 1008,
    kTextVerifiedDone = 1138,
    kTextUnknownError = 1156,
    kTextValidating = 1157,
    kTextCalling = 1158,
    kTextCouldNotCall = 1159,
    kTextSendingSms = 1160,
    kTextSmsSent = 1162,
    kTextCallEnded = 1163,
    // In the program's own id range.
    kTextPictureNotSaved = 64531,
};

}  // namespace ui::account

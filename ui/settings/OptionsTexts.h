#pragma once
// The string-table texts of the options sheet, its pages and the dialogs
// next to it, by their ids. RegisterOptionsTexts puts those that are not in
// the table yet into it (once; later calls do nothing).
#include <cstdint>

namespace ui::settings {

enum EOptionsText : uint32_t {
    kTextSound162NotAvailable = 162,
    kTextAction225 = 225,
    kTextStatus226 = 226,
    kTextHotkey227 = 227,
    kTextClipboardDial228 = 228,
    kTextEnabled229 = 229,
    kTextDisabled230 = 230,
    kTextDisableHotkey231 = 231,
    kTextPhoneToPhoneInfo236 = 236,
    kTextPrivacy239 = 239,
    kTextNotifications240 = 240,
    kTextSoundDevices242 = 242,
    kTextHotkeys243 = 243,
    kTextConnection244 = 244,
    kTextAdvanced245 = 245,
    kTextOptions248 = 248,
    kTextDialHotkey249 = 249,
    kTextHangupHotkey250 = 250,
    kTextAnswerHotkey251 = 251,
    kTextOffhookHotkey252 = 252,
    kTextHighSpeed280 = 280,
    kTextDialup281 = 281,
    kTextSheetTitle299 = 299,
    kTextGeneral303 = 303,
    kTextEditProfile308 = 308,
    kTextEnableHotkey362 = 362,
    kTextAutoProxy379 = 379,
    kTextHttps380 = 380,
    kTextSocks381 = 381,
    kTextAssociate386 = 386,
    kTextChatDefault394 = 394,
    kTextChatIrc395 = 395,
    kTextCallSettings409 = 409,
    kTextForwardInfo541 = 541,
    kTextClearHistoryQuestion636 = 636,
    kTextRange757 = 757,
    kTextCallbackCue790 = 790,
    kTextForwardCue791 = 791,
    kTextNotConnected794 = 794,
    kTextDirect795 = 795,
    kTextNatDirect797 = 797,
    kTextNatCone798 = 798,
    kTextNatPortRestricted799 = 799,
    kTextNatSymmetric800 = 800,
    kTextViaProxy802 = 802,
    kTextPublicAddress803 = 803,
    kTextAreaCodeInvalid818 = 818,
    kTextAreaCodeInfo820 = 820,
    // The sheet's own notices, in the program's own id range.
    kTextEnterInteger = 64501,
    kTextInvalidPortCaption = 64502,
    kTextPortRange = 64503,
};

void RegisterOptionsTexts();

}  // namespace ui::settings

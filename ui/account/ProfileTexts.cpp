#include "ui/account/ProfileTexts.h"

#include <mutex>

#include "ui/account/AccountServices.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

namespace {

struct TText {
    uint32_t id;
    const char* text;
};

// clang-format off
constexpr TText kTexts[] = {
    {kTextVerifiedNumberTip, "This is a 'verified' phone number.\r\nThis means that this number can be used as your CallerId for all your calls."},
    {kTextVoipInTip, "Click here for more info on VoIP-in phone numbers"},
    {kTextVerifiedMobileTip, "This is a 'verified' mobile number.\r\nThis means that this number can be used as your CallerId for all your calls and SMS messages."},
    {kTextPresentationRestricted, "presentation restricted"},
    {kTextPictureTooBig, "The picture you selected is too big. Please select a displaypicture that is less than %d kByte in size."},
    {kTextPictureNoSize, "Failed to change your displaypicture.\r\nThe file size could not be retrieved, please select another picture."},
    {kTextPictureNotLoggedOn, "Failed to change your picture.\r\nYou are not logged on anymore, please relogon first."},
    {kTextNoCallerId, "No CallerID"},
    {kTextNotVerified, "Not verified"},
    {kTextVerified, "Verified"},
    {kTextVoipIn, "VoIP-in"},
    {kTextHome, "Home"},
    {kTextCallerIdInfo, "To allow a custom Caller ID for your calls and text messages (SMS), the phone numbers that you use have to be verified to avoid abuse. With the radio button you can change your Caller ID"},
    {kTextVerifyTip, "Verification is needed if you want to use your phone number as your caller ID"},
    {kTextCallerIdTip, "Click here for more info on caller ID"},
    {kTextDeleteNumber, "Delete phonenumber"},
    {kTextAddNumber, "Add phonenumber"},
    {kTextDeleteFailed, "Error deleting phonenumber. Please try again later.\r\nIf the problem persists contact the helpdesk"},
    {kTextVerifiedDone, "The phone number %s was successfully verified! Press FINISH to proceed."},
    {kTextUnknownError, "An unknown error occured while trying to validate your phone number. Please try again later. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 0)."},
    {kTextValidating, "Validating code..."},
    {kTextCalling, "Calling... phone number %s"},
    {kTextCouldNotCall, "Couldn't call phone number %s"},
    {kTextSendingSms, "Sending text message (SMS)... to phone number %s"},
    {kTextSmsSent, "Verification code successfully sent!"},
    {kTextCallEnded, "Call ended."},
    {kTextPictureNotSaved, "Sorry, unable to resize and save the file."},
};
// clang-format on

}  // namespace

void EnsureProfileTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TText& t : kTexts)
            if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
    });
}

std::string ProfileText(uint32_t id) {
    EnsureProfileTexts();
    return StringText(id);
}

}  // namespace ui::account

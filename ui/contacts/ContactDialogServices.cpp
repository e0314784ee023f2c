#include "ui/contacts/ContactDialogServices.h"

#include <mutex>
#include <utility>

#include "kernel/session/Kernel.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/contacts/AddContactDlg.h"
#include "ui/contacts/ImportContactsDlg.h"
#include "ui/contacts/ModifyContactDlg.h"
#include "ui/contacts/ProfileDlg.h"
#include "ui/contacts/SearchDlg.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/contacts/SendContactsDlg.h"
#include "ui/contacts/SkinForm.h"
#include "ui/contacts/SmsVcardDlg.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::contacts {

namespace {

// The program's kernel.
class CProgramContactKernel final : public IContactKernel {
public:
    bool IsLoggedOn() override { return CKernel::GetInstance().IsLoggedOn(); }
    bool SendContactRequest(platform::win::HWND replyWindow, uint32_t replyMessage, uint16_t& requestId,
                            const CContact& contact) override {
        return CKernel::GetInstance().SendContactRequest(replyWindow, replyMessage, requestId, contact);
    }
    bool SearchUsers(platform::win::HWND replyWindow, uint32_t replyMessage, uint16_t& queryId,
                     const CVoipSignalingTypes::IESearchInfoV2& search) override {
        return CKernel::GetInstance().SearchUsers(replyWindow, replyMessage, queryId, search);
    }
    bool ModifyContact(const std::string& oldName, const CContact& contact) override {
        return CKernel::GetInstance().ModifyContact(oldName, contact);
    }
    bool SendContactInfo(const std::string& name, int32_t type) override {
        return CKernel::GetInstance().SendContactInfo(name, type);
    }
    bool SendAddGroupRequest(platform::win::HWND replyWindow, uint32_t replyMessage, uint16_t& requestId,
                             const CContactGroup& group) override {
        return CKernel::GetInstance().SendAddGroupRequest(replyWindow, replyMessage, requestId, group);
    }
    bool DeleteContactGroup(uint16_t number) override { return CKernel::GetInstance().DeleteContactGroup(number); }
    bool MoveContactToGroup(const CContact& contact) override {
        return CKernel::GetInstance().MoveContactToGroup(contact);
    }
    bool UpdateContactGroup(const CContactGroup& group) override {
        return CKernel::GetInstance().ModifyContactGroup(group);
    }
    bool RequestChargeInfo(platform::win::HWND replyWindow, uint32_t replyMessage, uint16_t& requestId,
                           uint32_t sessionType, const std::string& source, const std::string& destination,
                           bool destinationIsContact, uint32_t timeoutMs) override {
        return CKernel::GetInstance().RequestChargeInfo(replyWindow, replyMessage, requestId, sessionType, 0, source,
                                                        destination, destinationIsContact, timeoutMs);
    }
    bool IsRequestPending(uint16_t requestId) override { return CKernel::GetInstance().IsRequestPending(requestId); }
    bool RemoveRequest(uint16_t requestId) override { return CKernel::GetInstance().RemoveRequest(requestId); }
};

IContactKernel* g_kernel = nullptr;
TContactMessageBox g_messageBox;

struct TText {
    uint32_t id;
    const char* text;
};
// The texts of the contact windows in the string table.
constexpr TText kTexts[] = {
    {174, "Delete contacts..."},
    {196, "This call is FREE!"},
    {237, "Send an SMS message to %s"},
    {275, "State/Province"},
    {277, "Address"},
    {334, "You have exceeded the fair use policy"},
    {376, "connection fee:"},
    {383, "Minute"},
    {401, "Offline"},
    {402, "Online"},
    {403, "Away"},
    {404, "Not available"},
    {405, "Busy"},
    {575, "with call forwarding"},
    {609, "Your freedays have expired; normal rates will be applied."},
    {620, "Chat with %s"},
    {639, "Call %s on this number"},
    {642, "Call %s on this number via Phone-to-phone"},
    {646, "Name"},
    {647, "Status"},
    {675, "Show / hide the contacts in this group.\r\nRight-click to rename or delete this group."},
    {749, "per call"},
    {175, "Are you sure you want to delete the selected contact?"},
    {176, "Are you sure you want to delete the selected contacts?"},
    {200, "Male"},
    {201, "Female"},
    {202, "Home"},
    {203, "Mobile"},
    {204, "Office"},
    {205, "Voip"},
    {206, "Fax"},
    {207, "Phone"},
    {211, "The client is not logged on"},
    {272, "Username"},
    {273, "Displayname"},
    {274, "Country"},
    {276, "City"},
    {290,
     "The maximum number of search results has been reached.\r\nAlthough there are more results, they will not be "
     "displayed.\r\n\r\nPlease refine your searchstring."},
    {448,
     "<font color=\"#FF0000\"><b>Contact '%s' cannot be found. Please try the following:</b></font><br><br><br>"
     "\xC2\xB7 Make sure you spelled you contact's login name or full name correctly.<br><br>"
     "\xC2\xB7 If you are using your contact's full name, try a new search by login name.<br><br>"
     "\xC2\xB7 If you do not know your contact's login name you will need to ask him or her for it.<br><br>"
     "\xC2\xB7 Try searching by email address (should be an exact match !)."},
    {449, "%d users found"},
    {450, "Sorry, the search failed, please try again."},
    {452, "<All countries>"},
    {453, "<All languages>"},
    {454, "<All ages>"},
    {455, "<Do not specify>"},
    {458,
     "<font color=\"#FF0000\"><b>Search failed. Please try the following:</b></font><br><br>"
     "\xC2\xB7 Specify at least one search criterion.<br>"
     "\xC2\xB7 Do not use \";\", \"?\", \"%\" or quotes in name, state and city.<br>"
     "\xC2\xB7 Use at least 2 characters in each of them."},
    {460,
     "Search the %s database... If you know anyone's <b>email address, login name or full name </b>enter it here or "
     "leave this box blank."},
    {463, "Language"},
    {464,
     "<font color=\"#FF0000\"><b>No contacts found. Please try the following:</b></font><br><br><br>"
     "\xC2\xB7 Try searching by other field combinations."},
    {467,
     "Enter the <b>email address, login name </b>or<b> full name </b>of the person you wish to add to your contact "
     "list."},
    {495, "The person you're connected with is not in your contact list, you can add this contact now..."},
    {549, "The email address %s could not be found, because the owner is not using voip."},
    {553, "Tell-a-Friend"},
    {557, "Sorry, there was an error on the server, please try again later."},
    {558, "You are not logged on, please (re)logon."},
    {559, "Unable to add contact due to an unknown reason [code:%d]"},
    {570, "User %s was successfully added to your contactlist."},
    {571, "Invalid username specified."},
    {572, "This user is already in your contactlist."},
    {573, "This username could not be found."},
    {574, "Unable to add contact"},
    {670, "Invalid group name specified"},
    {671, "You have reached/exceeded the maximum number of groups."},
    {672, "New group"},
    {673, "Are you sure you want to delete the selected group?"},
    {674, "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."},
    {734, "\r\n(this is a free-trial sms sent via %s)"},
    {733, "The person you're sending a message is not in your contact list, you can add this contact now..."},
    {751,
     "To add a VoIP-out contact, enter at least one of the <b>name </b>fields and one or more <b>phone number(s) "
     "</b>with country code. <b>Address </b>fields are optional."},
    {756,
     "The phone number is not in the correct format.\r\nPlease use an international format.\r\n\r\nExample:+49 "
     "123-456789"},
    {769, "At least one of the fields 'First name', 'Middle name',\r\n'Last name' or 'Company' is required."},
    {943, "Enter the phone numbers for your contact here."},
    {657, "Sorry, the search timed out. Please try to refine your search criteria and try again."},
    {691, "Use %s to seperate multiple recipients"},
    {692, "Sender ID to be shown to the recipient(s)"},
    {694, "Add mobile numbers from your contactlist"},
    {695, "Message to be sent"},
    {696, "Use this option to send the message right now"},
    {697, "Use this option to send the message on an specific date/time"},
    {698, "Send the message"},
    {700, "Current date: %s"},
    {703, "You cannot schedule a message in the past."},
    {707,
     "The mobile number %s you entered is not yet verified.\r\n\r\nBy using a verified number as Caller ID, "
     "recipients of your sms'es will think the message has been sent from your mobile phone.\r\nTo prevent misuse "
     "you are required to verify that you are the owner of this mobile number.\r\nVerification is only required "
     "once, in future sms messages you can always use the number you have verified.\r\n\r\nWould you like to "
     "start the verification wizard now?"},
    {710,
     "For a number to be verified, it must be stored in your profile.\r\nCurrently all your numbers are in use, "
     "please free one of them or verify an existing number in your profile."},
    {711, "Send SMS now?"},
    {713, "Your username will be used as Caller ID for this sms."},
    {714, "You have not entered your mobile phone number.\r\nYour username will be used as Caller ID for this sms."},
    {715, "No recipient entered."},
    {716, "No message entered."},
    {9702, "The SMS could not be sent to every recipient; the text is kept. Not sent to:"},
    {560,
     "%s is not online and has no valid numbers in his/her profile that can be dialed.\r\nPlease contact this user "
     "later when he/she is online."},
    {888, "Multiple mobile numbers found, please select the number you want to use."},
    {578, "The other party is probably using an older version of the client\r\nwhich does not support this feature."},
    {579, "User '%s' does not exist."},
    {580, "User '%s' is not logged on."},
    {585, "User %s is currently receiving contacts from another user; please try again later."},
    {154, "Profile for %s"},
    {156, "Profile for %s (%s)"},
    {157, "Make a free test call"},
    {159, "This is a RezeRir contact"},
    {335, "This contact is not in your contactlist."},
    {461, "Unknown"},
    {9701, "The search text is too long: the search looks at 39 characters at most. Please shorten it."},
    {kTextAddGroupFailed, "Unable to add group"},
    {kTextSearchNotStarted, "Failed to start search"},
    {kTextInvalidRecipientChar, "The 'To:' field contains an invalid char '%s'..."},
};

}  // namespace

void RegisterContactDialogTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TText& t : kTexts)
            if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
    });
}

IContactKernel& ContactKernel() {
    static CProgramContactKernel program;
    return g_kernel != nullptr ? *g_kernel : program;
}

IContactKernel* SetContactKernel(IContactKernel* kernel) { return std::exchange(g_kernel, kernel); }

int ContactMessageBox(platform::win::HWND owner, const std::string& text, uint32_t type) {
    if (g_messageBox) return g_messageBox(owner, text, type);
    return ui::shell::AppMessageBox(owner, text, nullptr, type);
}

TContactMessageBox SetContactMessageBox(TContactMessageBox function) {
    return std::exchange(g_messageBox, std::move(function));
}

std::string ContactString(uint32_t id) {
    RegisterContactDialogTexts();
    return ui::shell::LoadTranslatedString(id);
}

std::string ContactStringWith(uint32_t id, const std::string& value) {
    std::string text = ContactString(id);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::unique_ptr<CVoipSignalingMessageV2> TakeReply(platform::win::LPARAM lParam) {
    return platform::win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam);
}

std::vector<platform::win::DialogTemplate> ContactFormTemplates() {
    const std::pair<const char*, std::span<const TFormControl>> forms[] = {
        {CAddContactV4Dlg::kCaption, CAddContactV4Dlg::Controls()},
        {"", CAddContactPagePSTN::Controls()},
        {"", CAddContactPageP2P::Controls()},
        {CModifyContactDlg::kCaption, CModifyContactDlg::Controls()},
        {CSearchDlg::kCaption, CSearchDlg::Controls()},
        {"", CSearchResultsDlg::Controls()},
        {"", CImportContactsDlg::FrameControls()},
        {"", CImportContactsDlg::InfoControls()},
        {"", CImportContactsDlg::ListControls()},
        {"", CImportContactsDlg::MessageControls()},
        {CSendContactsDlg::kCaption, CSendContactsDlg::Controls()},
        {CSmsVcardDlg::kCaption, CSmsVcardDlg::Controls()},
    };
    std::vector<platform::win::DialogTemplate> templates;
    for (const auto& [caption, controls] : forms) {
        templates.push_back(FormTemplate(controls));
        templates.back().caption = caption;
    }
    templates.push_back(CProfileDlg::Template());
    return templates;
}

}  // namespace ui::contacts

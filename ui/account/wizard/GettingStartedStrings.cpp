// The texts of the getting-started wizard and its pages.
#include <cstdint>
#include <mutex>
#include <utility>

#include "ui/account/wizard/GettingStarted.h"
#include "ui/account/wizard/GettingStartedPages.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

void RegisterGettingStartedStrings() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::pair<uint32_t, const char*> strings[] = {
            {158, "Registering at the server..."},
            {211, "The client is not logged on"},
            {256, "Logging on..."},
            {297, "An unknown error occurred."},
            {298, "The request was denied.\r\nAdditional info: %s"},
            {406, "You are already calling someone, please complete that callsetup before starting a new call."},
            {407, "Someone is calling you, please answer or end that call before starting a new call."},
            {408, "Only one callsetup at a time is allowed."},
            {426, "Connecting..."},
            {430, "Connected"},
            {431, "On hold"},
            {432, "Other party held the call"},
            {435, "Call ended"},
            {758, "Stop test call"},
            {831, "Introduction"},
            {843, "Finish"},
            {844, "Next >"},
            {857, "%d. Create an account"},
            {858, "%d. Create an account (suggestions)"},
            {859, "%d. Busy, Please wait..."},
            {860, "%d. Test your bandwidth"},
            {863, "%d. Testing your bandwidth"},
            {864, "%d. Tested your bandwidth"},
            {865, "%d. Configure your audio devices (%d/%d)"},
            {866, "%d. Make a testcall"},
            {867, "Start >"},
            {868,
             "Welcome to the 'Getting Started' wizard of <B>%s\xC2\xA9.</B><BR><BR>When you follow the upcoming simple "
             "steps, you can configure and test your settings. After finishing these steps you will be able to use "
             "<B>%s\xC2\xA9.</B> to make calls to anywhere in the world.<BR>You can always skip a step by pressing "
             "the <B>'Skip'</B> button or go back with the <B>'Previous'</B> button. After pressing on the "
             "<B>'Next'</B> button below. You will be guided through the following steps:<BR><BR> \xE2\x80\xA2 "
             "Step 1, will help you connect and logon to our network.<BR><BR> \xE2\x80\xA2 Step 2, will test your "
             "internet connection.<BR><BR> \xE2\x80\xA2 Step 3, will help you setup your audiodevices<BR><BR> "
             "\xE2\x80\xA2 Step 4, will let you make a free testcall to verify your settings."},
            {869, "Register >"},
            {870,
             "We hope the previous steps were successfull!<BR>You should now be able to make calls with "
             "%s.<BR><BR>Please take the time to explore the possibilities of %s.<BR><BR>For instance:<BR> "
             "\xE2\x80\xA2 Send SMS to mobile phones at very low rates <A HREF=%s/smsrates>%s\xC2\xA9 rates</A>. "
             "<BR><BR> \xE2\x80\xA2 Make free calls from computer to computer to other %s users.<BR><BR> "
             "\xE2\x80\xA2 Chat with other %s users.<BR><BR> \xE2\x80\xA2 Import contacts from other programs like "
             "Outlook\xC2\xA9, MSN\xC2\xA9 and Skype\xC2\xA9.<BR><BR> \xE2\x80\xA2 Search for friends in our "
             "network.<BR><BR> \xE2\x80\xA2 Add contacts (PSTN or P2P).<BR><BR> \xE2\x80\xA2 All your friends "
             "orderly combined in the contact list.<BR><BR> \xE2\x80\xA2 Verify your own numbers and use them as "
             "Caller ID for your calls and SMS."},
            {871, "%d. Logon to your account"},
            {872, "Logon >"},
            {873, "Getting started with %s"},
            {876, "The characters you typed do not match the picture. Please try again."},
            {879, "Make a free test call"},
            {880, "Call ended by user"},
            {881, "Unable to start the call.\r\nError: %s"},
            {882, "Starting..."},
            {883, "Other call in progress"},
            {1069, "%d. Finished"},
            {1070, "The bandwidth test failed."},
            {kRegistrationErrorCaption, "Registration error - (%d)"},
        };
        for (const auto& [id, text] : strings)
            if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
    });
}

std::vector<platform::win::DialogTemplate> GettingStartedResources() {
    RegisterGettingStartedStrings();
    return {CGettingStarted::Template(), CGettingStartedIntroductionDlg::Template(),
            CGettingStartedFinished::Template(), CChildBusyDlg::Template(), CTestCallDlg::Template()};
}

}  // namespace ui::account

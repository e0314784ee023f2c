#include "ui/shell/HandOver.h"

#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/SingleInstance.h"

namespace ui::shell {

std::string StripLinkPrefix(const std::string& text, const std::string& scheme) {
    for (const char* separator : {":\\\\", "://"}) {
        const std::string prefix = scheme + separator;
        if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
    }
    const std::string prefix = scheme + ":";
    if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
    return text;
}

void CHandOverReceiver::PickUpHandedOverNumbers() {
    const RegistryRoot root = CurrentUserRoot();
    const std::string key = ApplicationRegistryPath();
    const std::string number = StripLinkPrefix(RegistryReadString(root, key, kTempNumberValue, ""), "callto");
    m_target.SetDialText(number);
    if (!number.empty() && !m_target.IsConfirmationOpen()) {
        m_target.ShowMainWindow();
        m_target.RequestCallConfirmation(number, false);
        RegistryWriteString(root, key, kTempNumberValue, "");
    }
    const std::string smsNumber = RegistryReadString(root, key, kTempSmsNumberValue, "");
    const std::string smsText = RegistryReadString(root, key, kTempSmsMessageValue, "");
    if (!smsNumber.empty() && !smsText.empty()) {
        m_target.ShowMainWindow();
        m_target.RequestSmsConfirmation(smsNumber, smsText);
        RegistryWriteString(root, key, kTempSmsNumberValue, "");
        RegistryWriteString(root, key, kTempSmsMessageValue, "");
    }
}

void CHandOverReceiver::PickUpHandedOverLink() {
    const RegistryRoot root = CurrentUserRoot();
    const std::string key = ApplicationRegistryPath();
    const std::string number = StripLinkPrefix(RegistryReadString(root, key, kTempNumberV2Value, ""), "voipto");
    m_target.SetDialText(number);
    if (!number.empty() && !m_target.IsConfirmationOpen()) {
        m_target.RequestCallConfirmation(number, true);
        RegistryWriteString(root, key, kTempNumberV2Value, "");
    }
}

void CHandOverReceiver::OnStopForSetup() { m_target.ExitApplication(kExitCodeSetupRunning, "User is running setup"); }

}  // namespace ui::shell

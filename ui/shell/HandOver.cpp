/*
 * Takes over what another start or program has left in the registry: each value is read, stripped
 * of its link prefix where it may have one, checked, and passed to the window as a request. A
 * refused value is cleared and reported through one shared check. Values that have gone to the
 * window are cleared after the request, while those that can't be handled yet stay stored, so the
 * registry itself is the queue between two messages. The free functions hold the text rules and
 * keep no state.
 */
#include "ui/shell/HandOver.h"

#include "countries/PhoneNumbers.h"
#include "platform/text/Escape.h"
#include "platform/text/Format.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/SingleInstance.h"

namespace ui::shell {

namespace {

// Of a long refused text the line shows the beginning.
constexpr size_t kShownRefusedBytes = 120;

}  // namespace

bool IsHandOverNumber(const std::string& number) { return IsValidPhoneNumber(number, 0, false); }

bool IsHandOverUserName(const std::string& text) {
    constexpr size_t kLongestUserName = 39;
    if (text.empty() || text.size() > kLongestUserName) return false;
    bool letter = false;
    // The ranges are plain ASCII, so a byte of a multi-byte UTF-8 character fails both tests and
    // the text is refused.
    for (const char c : text) {
        const bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other =
            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '@' || c == '.' || c == '(' || c == ')';
        if (!isLetter && !other) return false;
        letter = letter || isLetter;
    }
    // Digits and signs alone are no user name: "12345" returns false here, "anna5" true.
    return letter;
}

bool IsHandOverCallText(const std::string& text) { return IsHandOverNumber(text) || IsHandOverUserName(text); }

std::string DescribeRefusedNumber(const std::string& text) {
    // The limit counts raw bytes and the cut comes before the escaping, so no escape sequence is
    // split; the shown text may be longer than 120 characters.
    const bool cut = text.size() > kShownRefusedBytes;
    const std::string shown = platform::text::EscapeForDisplay(std::string_view(text).substr(0, kShownRefusedBytes));
    return platform::text::Format("the handed-over text \"%s%s\" is not a phone number; refused", shown.c_str(),
                                  cut ? "..." : "");
}

bool CHandOverReceiver::Accept(const std::string& number, const char* valueName, bool userName) {
    // Empty means that nothing was handed over and counts as accepted, so callers must still test
    // for empty before they make a request.
    if (number.empty() || IsHandOverNumber(number) || (userName && IsHandOverUserName(number))) return true;
    // Clearing the value keeps the next message from refusing and reporting the same text again.
    RegistryWriteString(CurrentUserRoot(), ApplicationRegistryPath(), valueName, "");
    m_target.ReportRefusedHandOver(DescribeRefusedNumber(number));
    return false;
}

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
    const bool numberAccepted = Accept(number, kTempNumberValue, true);
    if (numberAccepted) m_target.SetDialText(number);
    // With a confirmation already open the value is neither requested nor cleared, so a later
    // message finds it again.
    if (numberAccepted && !number.empty() && !m_target.IsConfirmationOpen()) {
        m_target.ShowMainWindow();
        m_target.RequestCallConfirmation(number, false);
        RegistryWriteString(root, key, kTempNumberValue, "");
    }
    const std::string smsNumber = RegistryReadString(root, key, kTempSmsNumberValue, "");
    const std::string smsText = RegistryReadString(root, key, kTempSmsMessageValue, "");
    // A refused number takes its message text with it; otherwise the text would stay and could be
    // paired with the next SMS number. A refused call number above does not stop the SMS part.
    if (!Accept(smsNumber, kTempSmsNumberValue, false)) {
        RegistryWriteString(root, key, kTempSmsMessageValue, "");
        return;
    }
    // Both halves are needed: a number without text, or the reverse, stays stored until a later
    // message finds the pair.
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
    // A link may carry only a phone number, since user names are not allowed here.
    if (!Accept(number, kTempNumberV2Value, false)) return;
    m_target.SetDialText(number);
    if (!number.empty() && !m_target.IsConfirmationOpen()) {
        m_target.RequestCallConfirmation(number, true);
        RegistryWriteString(root, key, kTempNumberV2Value, "");
    }
}

void CHandOverReceiver::OnStopForSetup() { m_target.ExitApplication(kExitCodeSetupRunning, "User is running setup"); }

}  // namespace ui::shell

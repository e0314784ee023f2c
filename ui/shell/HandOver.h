#pragma once
// The running instance's side of the hand-over: what the main window does
// when a second start or another program has stored a number, an SMS or a
// link (SingleInstance.h) and broadcast "quennix protocol" or "quennix
// protocol v2", or when the installer asks the program to stop.
//
// Nothing handed over is charged without the user: a number from a second
// start or a link, and an SMS, go to the window as a request that it shows
// for confirmation; only the user's consent starts the call or sends the
// SMS. The messages reach the window only from programs of the same user
// (the message layer refuses other peers).
#include <string>

namespace ui::shell {

// What the main window offers the hand-over.
class IHandOverTarget {
public:
    virtual ~IHandOverTarget() = default;
    // Puts the text into the number entry.
    virtual void SetDialText(const std::string& text) = 0;
    // Brings the main window to the front.
    virtual void ShowMainWindow() = 0;
    // True while the user is being asked whether to call a number.
    virtual bool IsConfirmationOpen() const = 0;
    // Asks the user whether to call `number` (with its charge); the call
    // starts only on consent. `fromLink`: a "voipto:" link of another
    // program rather than a second start.
    virtual void RequestCallConfirmation(const std::string& number, bool fromLink) = 0;
    // Asks the user whether to send the SMS; it is sent only on consent.
    virtual void RequestSmsConfirmation(const std::string& number, const std::string& text) = 0;
    // Ends the program (exit code, reason) without asking.
    virtual void ExitApplication(int exitCode, const std::string& reason) = 0;
    // A handed-over value that is no phone number was dropped; `line` says
    // so, its text already escaped for the terminal and the log.
    virtual void ReportRefusedHandOver(const std::string& line) = 0;
};

// The program's exit code when the installer stops it.
inline constexpr int kExitCodeSetupRunning = 19;

// The dial text without a leading "callto:\\", "callto://" or "callto:"
// (`scheme` "callto"; "voipto" likewise); case-sensitive, as the links are
// written.
std::string StripLinkPrefix(const std::string& text, const std::string& scheme);

// Whether a handed-over text (without its link prefix) is a phone number by
// the number rules (IsValidPhoneNumber, no country known yet): a leading
// "+", digits and separators, at least two digits, not all zeros, and it
// normalises. Anything else is refused rather than stored or shown.
bool IsHandOverNumber(const std::string& number);

// Whether a handed-over call text (without its link prefix) names a user of
// the service as the logon takes a user name: at most 39 characters, each a
// letter, a digit or one of - _ @ . ( ), with a letter among them.
bool IsHandOverUserName(const std::string& text);

// What a call hand-over may carry: a phone number or a user name.
bool IsHandOverCallText(const std::string& text);

// The one line that says a handed-over text was refused, the text escaped
// (no control character or line break of it reaches a terminal or the log).
std::string DescribeRefusedNumber(const std::string& text);

class CHandOverReceiver {
public:
    explicit CHandOverReceiver(IHandOverTarget& target) : m_target(target) {}

    // "quennix protocol": "TempNumber", then "TempSmsNumber" with
    // "TempSmsMessage". A value is cleared once its request went to the
    // window; what can't be acted on yet stays for the next message; a
    // number that is no phone number is cleared and reported.
    void PickUpHandedOverNumbers();
    // "quennix protocol v2": "TempNumberV2".
    void PickUpHandedOverLink();
    // "Stop<product>ForSetup".
    void OnStopForSetup();

private:
    // False (value cleared, refusal reported) for a non-empty `number`
    // that is no phone number (nor, with `userName`, a user name).
    bool Accept(const std::string& number, const char* valueName, bool userName);

    IHandOverTarget& m_target;
};

}  // namespace ui::shell

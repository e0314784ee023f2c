// Actions and call control: numbered user-interface actions through the
// host's DoAction, calls through StartCall, call actions and queries through
// PostCallCommand.
#include <string>

#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "voipapi/VoipApi.h"
#include "voipapi/VoipApiText.h"

namespace {

// What one DoAction code answers: the reply's start, whether DoAction's out
// text follows it, and the number of the error reply when the host refuses.
struct ActionReply {
    int code;
    const char* reply;
    bool withOut;
    // Fills the number in "ERROR %d Internal error": a refused code 0, for example, is answered
    // with "ERROR 101 Internal error".
    int error;
};

// A reply that ends in a space is completed in Execute. Codes 9, 16 and 28 have withOut false
// although they end that way, because Execute appends a key or a page name there instead of the
// host's raw text. Code 27 has no row, as Execute builds its reply before it searches this table.
constexpr ActionReply kActionReplies[] = {
    {0, "FOCUS", false, 101},
    {1, "MINIMIZE", false, 102},
    {2, "OPEN START", false, 100},
    {3, "OPEN CONTACTS", false, 98},
    {4, "OPEN DIALPAD", false, 99},
    {5, "OPEN DIRECTCALL", false, 114},
    {6, "OPEN SMS", false, 130},
    {7, "OPEN CALLHISTORY", false, 97},
    {8, "OPEN ACTIVE", false, 96},
    {9, "BTN_PRESSED ", false, 90},
    {10, "BTN_PRESSED UP", false, 91},
    {11, "BTN_PRESSED DOWN", false, 92},
    {12, "BTN_PRESSED LEFT", false, 120},
    {13, "BTN_PRESSED RIGHT", false, 121},
    {14, "BTN_PRESSED YES", false, 105},
    {15, "BTN_PRESSED NO", false, 106},
    {16, "BTN_RELEASED ", false, 93},
    {17, "BTN_RELEASED UP", false, 94},
    {18, "BTN_RELEASED DOWN", false, 95},
    {19, "BTN_RELEASED LEFT", false, 122},
    {20, "BTN_RELEASED RIGHT", false, 123},
    {21, "BTN_RELEASED YES", false, 107},
    {22, "BTN_RELEASED NO", false, 108},
    {23, "DELETE", false, 103},
    {24, "DELETE ALL", false, 104},
    {25, "DIALTEXT ", true, 109},
    {26, "DIALTEXT ", true, 110},
    {28, "GET ACTIVETAB ", false, 111},
    {30, "USERSTATUS ", true, 113},
    {31, "SET DIRECTCALL TO ", true, 124},
    {32, "SET DIRECTCALL FROM ", true, 125},
    {33, "SMS_MESSAGE ", true, 126},
    {34, "SMS ORIGINATOR ", true, 127},
    {35, "SMS ORIGINATOR ", true, 128},
    {36, "SEND SMS_MESSAGE ", true, 129},
};

// Command id and the DoAction code it runs.
constexpr int kCommandCodes[][2] = {{52, 0},  {53, 1},  {54, 2},  {55, 3},  {56, 4},  {57, 5},  {58, 6},  {59, 7},
                                    {60, 8},  {61, 9},  {62, 10}, {63, 11}, {64, 12}, {65, 13}, {74, 14}, {75, 15},
                                    {66, 16}, {67, 17}, {68, 18}, {69, 19}, {70, 20}, {76, 21}, {77, 22}, {72, 23},
                                    {73, 24}, {45, 25}, {39, 26}, {78, 27}, {79, 28}, {80, 30}, {97, 31}, {98, 32},
                                    {90, 33}, {91, 34}, {92, 35}, {93, 36}};

// Turns the control id that the host returns for code 28 into a page name. The match is on the
// exact decimal text: "1053" is 1050 + 3 and gives "DIRECTCALL", while "1057" or an empty text
// gives "UNKNOWN".
const char* PageName(const std::string& controlId) {
    // The position is the offset from 1050, so a reordered entry would change the page reported
    // for a control.
    static constexpr const char* kPages[] = {"START", "CONTACTS",    "DIALPAD", "DIRECTCALL",
                                             "SMS",   "CALLHISTORY", "ACTIVE"};
    for (int i = 0; i < 7; ++i)
        if (controlId == std::to_string(1050 + i)) return kPages[i];
    return "UNKNOWN";
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    // A blank text has to leave here, because substr throws when its start is npos.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// A contact that is not a ctUser never qualifies, even with forwarding active. A ctUser qualifies
// by one of the listed statuses, or with any status when forwarding is active; status 2, for
// example, needs the forwarding.
bool CanBeCalledPeerToPeer(const CContact& contact) {
    if (contact.m_ContactType != CVoipSignalingTypes::ctUser) return false;
    const int status = contact.m_Status;
    return status == 3 || status == 4 || status == 5 || status == 6 || status == 8 || contact.m_ForwardingActive;
}

// Where to call a contact: its user name peer to peer, else its first number.
std::string GetCallDestination(const CContact& contact, bool& peerToPeer) {
    // Set on each path, so the caller can tell a user name from a telephone number in the result.
    // A contact not callable peer to peer with the numbers "" and "555" gives "555"; with no
    // usable number the result is empty.
    peerToPeer = CanBeCalledPeerToPeer(contact);
    if (peerToPeer) return contact.m_UserName;
    for (const std::string& number : contact.m_Numbers)
        if (!number.empty()) return number;
    return std::string();
}

}  // namespace

// Lets at most one confirming action through per second. Execute (codes 14 and 21) and
// PostCallAction (id 48) share this one window, so an action let through by either holds back the
// other.
bool CVoipApi::ConfirmationDue() {
    const uint32_t now = platform::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it is 512, still inside the second. A refused attempt leaves m_lastConfirmation alone and so
    // does not lengthen the wait. m_haveConfirmation lets the first action pass whatever the tick
    // count is.
    if (m_haveConfirmation && now - m_lastConfirmation < 1000) return false;
    m_haveConfirmation = true;
    m_lastConfirmation = now;
    return true;
}

// Without a ConfirmAction callback the answer is no, so a host that does not offer it gets no
// telephone calls, no SMS and no sign-out with the password forgotten. The host is told which
// client asked through m_currentClient, which belongs to the message thread.
bool CVoipApi::Confirm(EVoipApiConfirm what, const std::string& detail) {
    const VoipApiHost host = Host();
    return host.ConfirmAction != nullptr &&
           host.ConfirmAction(host.hostContext, m_currentClient.identity, what, detail);
}

// Runs one numbered action and builds its reply. An empty result means that there is nothing to
// send, since Dispatch queues no empty reply; a refusal by the host gives an error text instead.
std::string CVoipApi::Execute(int code, const std::string& input) {
    const VoipApiHost host = Host();
    if (host.DoAction == nullptr || code > 36 || code == 29 || code < 0) return std::string();
    // Codes 14 and 21 press and release the same button and share the one-second window: a release
    // 300 ms after the press does not reach the host and gets no reply.
    if ((code == 14 || code == 21) && !ConfirmationDue()) return std::string();
    // The input is the pair that ExecuteCommand joined: "5%%12" means digits "5" for call "12".
    // The host gets the joined text unchanged; the parts are cut out here for the reply, "SET CALL
    // 12 DTMF 5".
    if (code == 27) {
        const size_t separator = input.find("%%");
        if (separator == std::string::npos) return "ERROR 112 Internal error";
        const std::string digits = input.substr(0, separator);
        const std::string callId = input.substr(separator + 2);
        std::string out;
        if (!host.DoAction(host.hostContext, code, input, out)) return "ERROR 9 No call found for callid " + callId;
        return "SET CALL " + callId + " DTMF " + digits;
    }
    // Signing out with the password forgotten, and every SMS, need the user.
    if (code == 30 && platform::text::EqualsNoCase(Trimmed(input), "signoutandforgetpassword") &&
        !Confirm(EVoipApiConfirm::SignOutAndForgetPassword, std::string()))
        return "ERROR 113 Internal error";
    if (code == 36 && !Confirm(EVoipApiConfirm::SendSms, input)) return "ERROR 129 Internal error";
    for (const ActionReply& entry : kActionReplies) {
        if (entry.code != code) continue;
        // Taken anew for the call, and used in the reply only after DoAction succeeds.
        std::string out;
        if (!host.DoAction(host.hostContext, code, input, out))
            return platform::text::Format("ERROR %d Internal error", entry.error);
        std::string reply = entry.reply;
        if (code == 9 || code == 16) {
            // An empty argument arrives as a single NUL character. It is left out, because replies
            // are sent as NUL-terminated text and a NUL inside one would end it early.
            if (!input.empty() && input[0] != '\0') reply += input[0];
        } else if (code == 28) {
            reply += PageName(out);
        } else if (entry.withOut) {
            reply += out;
        }
        return reply;
    }
    return std::string();
}

// Translates the command id to an action code and chooses what the host gets as input. An id that
// is not in the table gives an empty reply.
std::string CVoipApi::ExecuteCommand(const VoipApiCommand& command) {
    for (const auto& pair : kCommandCodes) {
        if (pair[0] != command.commandId) continue;
        const int code = pair[1];
        if (code == 9 || code == 16)
            return Execute(code, std::string(1, command.argument.empty() ? '\0' : command.argument[0]));
        if (code == 27) return Execute(code, command.argument + "%%" + command.argument2);
        // The other codes get an empty input, so that text a client adds to a plain command does
        // not reach the host. Code 26 is among them: its DIALTEXT reply comes wholly from the
        // host.
        const bool takesArgument = code == 25 || code >= 30;
        return Execute(code, takesArgument ? command.argument : std::string());
    }
    return std::string();
}

// Takes the list by value so that the caller can move it in, and holds the lock just for the swap.
// The flag is set for an empty list too: it says that a fetch was made, not that there are
// contacts.
void CVoipApi::ReplaceContactList(std::vector<CContact> contacts) {
    platform::RecursiveLock lock(m_lock);
    m_contactList = std::move(contacts);
    m_haveContactList = true;
}

// Looks in the kept list first and asks the host when that does not settle the matter. The output
// arguments count only when the result is true: an earlier search may have filled destination and
// found before a later fetch fails.
bool CVoipApi::FindCallTarget(const std::string& decoded, std::string& destination, bool& peerToPeer, CContact& found) {
    const VoipApiHost host = Host();
    const auto search = [&]() {
        // Held while the contact is copied out, because another thread may touch the list; the
        // host call in fetch is made without it.
        platform::RecursiveLock lock(m_lock);
        for (const CContact& contact : m_contactList) {
            if (contact.m_UserName != decoded) continue;
            destination = GetCallDestination(contact, peerToPeer);
            found = contact;
            return true;
        }
        return false;
    };
    const auto fetch = [&]() {
        std::vector<CContact> contacts;
        const bool ok =
            host.GetContacts != nullptr && host.GetContacts(host.hostContext, 1, contacts, std::string(), 0);
        ReplaceContactList(std::move(contacts));
        return ok;
    };
    bool haveList = false;
    {
        platform::RecursiveLock lock(m_lock);
        haveList = m_haveContactList;
    }
    peerToPeer = false;
    if (!haveList) return fetch() && search();
    // A match that can be called peer to peer is used at once. Any other result may rest on an old
    // status, so the list is fetched again before the call is treated as one to a telephone
    // number.
    if (search() && peerToPeer) return true;
    // The search above may have written this flag, so it is put back to false for the case that
    // the next fetch fails.
    peerToPeer = false;
    return fetch() && search();
}

void CVoipApi::ApplyRequestedAudioDevices() {
    const VoipApiHost host = Host();
    if (host.AudioDevice == nullptr) return;
    if (!m_requestedAudioIn.empty()) {
        // AudioDevice takes the name by reference and may change it; the copy keeps the requested
        // name intact for the next call.
        std::string name = m_requestedAudioIn;
        host.AudioDevice(host.hostContext, 7, name);
    }
    if (!m_requestedAudioOut.empty()) {
        std::string name = m_requestedAudioOut;
        host.AudioDevice(host.hostContext, 5, name);
    }
}

// Calls the target peer to peer when FindCallTarget finds such a contact, else as a telephone
// number. Every failure has the same reply, "CALL 0 STATUS FAILED", for direct calls as well.
std::string CVoipApi::PlaceCall(const std::string& target, bool direct) {
    const std::string failed = "CALL 0 STATUS FAILED";
    const VoipApiHost host = Host();
    if (host.StartCall == nullptr) return failed;
    std::string decoded = target;
    // The contact search and the peer-to-peer call use the decoded name, while a target dialled as
    // a number is passed on as the client wrote it.
    DecodeText(decoded);
    std::string destination;
    bool peerToPeer = false;
    CContact contact;
    const bool found = FindCallTarget(decoded, destination, peerToPeer, contact);
    int callId = -1;
    bool started = false;
    if (found && peerToPeer) {
        started = host.StartCall(host.hostContext, 1, decoded, callId, 0, direct ? 1 : 0, contact.m_UserName,
                                 static_cast<int>(contact.m_ContactType));
    } else {
        // The number shown for confirmation is the one dialled: a contact's own number when there
        // is one, else the target itself. This is why it is settled before Confirm.
        const std::string number = found && !destination.empty() ? destination : target;
        // A call to a telephone number is charged: the user confirms each one.
        if (!Confirm(EVoipApiConfirm::PhoneCall, number)) return failed;
        started = host.StartCall(host.hostContext, 0, number, callId, 0, direct ? 1 : 0, std::string(), 0);
    }
    if (!started) return failed;
    return platform::text::Format(direct ? "DIRECTCALL %u STATUS ROUTING" : "CALL %u STATUS ROUTING",
                                  static_cast<unsigned>(callId));
}

// Here id is the action number that CallControl takes from argumentNumber, not a command id: 47 to
// 49 are actions here, but fixed error replies as command ids in Dispatch. The result is empty in
// every case, so the client gets no direct reply.
std::string CVoipApi::PostCallAction(int callId, int id) {
    const VoipApiHost host = Host();
    if (host.PostCallCommand == nullptr) return std::string();
    int code = 0;
    switch (id) {
        case 21:
            code = 4;
            break;
        case 22:
            code = 5;
            break;
        case 24:
            code = 6;
            break;
        case 25:
            code = 9;
            break;
        case 47:
            code = 1;
            break;
        case 48:
            // Must come before the post: a repeat within one second of another confirming action
            // ends here and posts nothing.
            if (!ConfirmationDue()) return std::string();
            code = 2;
            break;
        case 49: {
            if (host.AudioDevice != nullptr) {
                std::string input, output;
                {
                    // The names are copied under the lock because another thread may replace them;
                    // the host is then called with the copies and without the lock.
                    platform::RecursiveLock lock(m_lock);
                    input = m_announcedAudioIn;
                    output = m_announcedAudioOut;
                }
                if (!input.empty()) host.AudioDevice(host.hostContext, 7, input);
                if (!output.empty()) host.AudioDevice(host.hostContext, 5, output);
            }
            code = 3;
            break;
        }
        default:
            // An unknown action leaves before the post, so code 0 is never sent to the host.
            return std::string();
    }
    host.PostCallCommand(host.hostContext, callId, code);
    return std::string();
}

std::string CVoipApi::CallControl(const VoipApiCommand& command) {
    switch (command.commandId) {
        case 13: {
            const VoipApiHost host = Host();
            if (host.PostCallCommand != nullptr) host.PostCallCommand(host.hostContext, 0, 8);
            return std::string();
        }
        case 46:
            ApplyRequestedAudioDevices();
            return PlaceCall(command.argument, false);
        case 94:
            // A direct call without a target goes to the one remembered by command 97 below.
            return PlaceCall(command.argument.empty() ? m_defaultDirectCallTarget : command.argument, true);
        case 97: {
            // Has to equal the reply text of code 31 in kActionReplies. The prefix shows that the
            // host accepted: "SET DIRECTCALL TO 555" stores "555", while "ERROR 124 Internal
            // error" leaves the old target in place.
            static const std::string kPrefix = "SET DIRECTCALL TO ";
            const std::string reply = Execute(31, command.argument);
            if (reply.compare(0, kPrefix.size(), kPrefix) == 0)
                m_defaultDirectCallTarget = reply.substr(kPrefix.size());
            return reply;
        }
        case 98:
            return Execute(32, command.argument);
        default:
            // For the remaining commands the argument starts with the call id and argumentNumber
            // holds the action.
            return PostCallAction(voipapi::LeadingNumber(command.argument), command.argumentNumber);
    }
}

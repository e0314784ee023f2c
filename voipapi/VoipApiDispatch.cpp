// The dispatcher: the replies that need no host, the branch table, the
// error replies, and the simple queries (audio device names, call history).
#include <string>

#include "platform/text/Format.h"
#include "voipapi/VoipApi.h"
#include "voipapi/VoipApiText.h"

namespace {

// An empty text is not a number, and a sign is refused too, so HistoryColumn answers "" and "-1"
// as invalid before it computes an index.
bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Lets the protocol command tell an argument with a number in it from one without, which the
// converted value alone need not show.
bool HasDigit(const std::string& text) {
    for (const char c : text)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// The values a SET command stores in the settings, and the most each may
// hold: a device name as long as the audio engine's table of device names
// takes, a telephone number as long as the options' number fields take.
struct StoredValue {
    int commandId;
    // Inclusive, and compared with std::string's size, which counts bytes.
    size_t bound;
    const char* what;
    int error;
};
constexpr size_t kDeviceNameBound = 255;
constexpr size_t kNumberBound = 39;
constexpr StoredValue kStoredValues[] = {
    {40, kDeviceNameBound, "SET AUDIO_OUT_SP", 8},  {41, kDeviceNameBound, "SET AUDIO_IN_SP", 8},
    {42, kDeviceNameBound, "SET AUDIO_OUT", 8},     {43, kDeviceNameBound, "SET AUDIO_IN", 8},
    {92, kNumberBound, "SET SMS_ORIGINATOR", 128},  {97, kNumberBound, "SET DIRECTCALL_TO", 124},
    {98, kNumberBound, "SET DIRECTCALL_FROM", 125},
};

// The error for a value too long to store; empty when it fits.
std::string ValueTooLong(const VoipApiCommand& command) {
    // Applies just to the commands in the table; others pass at any length. For command 97, 39
    // bytes fit and 40 give "ERROR 124 SET DIRECTCALL_TO: the value is longer than 39 characters".
    for (const StoredValue& value : kStoredValues)
        if (value.commandId == command.commandId && command.argument.size() > value.bound)
            return platform::text::Format("ERROR %d %s: the value is longer than %zu characters", value.error,
                                          value.what, value.bound);
    return std::string();
}

}  // namespace

// True means that the command has been answered here; false means that nothing was queued and the
// command still needs Dispatch. The length check comes last and turns a set command with an
// oversized value into an error reply.
bool CVoipApi::DefaultReply(const VoipApiCommand& command) {
    const int id = command.commandId;
    std::string reply;
    if (id == 0) {
        reply = "PONG";
    } else if (id == 1) {
        reply = "VERSION 1.5";
    } else if (id == 2) {
        reply = "NAME " + command.argument;
    } else if (id == 3) {
        // One version for every client: a version below 1, or no number at
        // all, would switch every client to a protocol that does not exist.
        const int32_t requested = voipapi::LeadingNumber(command.argument);
        // Higher requests are cut to 6: a request for 9 sets 6 and one for 3 sets 3. A rejected
        // request changes nothing, and the reply then names the version still in force.
        if (HasDigit(command.argument) && requested >= 1) m_protocolVersion = requested >= 6 ? 6 : requested;
        reply = platform::text::Format("PROTOCOL %d", m_protocolVersion.load());
    } else if (id == 4 || id == 11 || id == 12 || (id >= 14 && id <= 22)) {
        reply = GetEmptyListReply(id);
    } else if (id == 10) {
        // Gives the line kept by the latest friends search without asking the host again.
        reply = m_friendsReply;
    } else if (const std::string tooLong = ValueTooLong(command); !tooLong.empty()) {
        reply = tooLong;
    } else {
        return false;
    }
    QueueReply(command.hwndClient, command.messageNumber, reply);
    return true;
}

// Fetches what the branch needs, runs it and queues its reply. A missing contacts or history
// callback ends the command with no reply at all, and so does a branch that leaves the reply
// empty.
void CVoipApi::Dispatch(const VoipApiCommand& command) {
    const VoipApiHost host = Host();
    const int id = command.commandId;
    // Phase 1: what the command needs from the host.
    const bool needsContacts = (id >= 5 && id <= 9) || id == 23 || id == 24 || id == 26;
    if (needsContacts && host.GetContacts == nullptr) return;
    // The five columns are a cache for commands 85 to 89. They are filled together, so one empty
    // column means that there is no usable history and it must be fetched first.
    const bool anyHistoryEmpty = m_historyNames.empty() || m_historyTypes.empty() || m_historyDurations.empty() ||
                                 m_historyEndCauses.empty() || m_historyStartTimes.empty();
    std::vector<VoipApiCallRecord> calls;
    bool fetched = false;
    bool fetchOk = false;
    // Command 81 always fetches, which makes it the way to refresh the columns. Commands 85 to 89
    // otherwise read what is kept, so an index keeps its meaning between two queries.
    if (id == 81 || (id >= 85 && id <= 89 && anyHistoryEmpty)) {
        if (host.GetCallHistory == nullptr) return;
        fetched = true;
        fetchOk = host.GetCallHistory(host.hostContext, calls);
    }
    // Phase 2: the branch.
    std::string reply;
    if ((id >= 5 && id <= 9)) {
        FriendsSearch(command, reply);
    } else if (id == 23 || id == 24 || id == 26) {
        OwnStatusQuery(command, reply);
    } else if (id == 27) {
        reply = GetUserProperty(command.argument, command.argumentNumber);
    } else if (id == 13 || id == 28 || id == 44 || id == 46 || (id >= 94 && id <= 98)) {
        // Commands 97 and 98 are handled here and not by ExecuteCommand, since CallControl also
        // remembers the target that 97 sets.
        reply = CallControl(command);
    } else if ((id >= 32 && id <= 35) || (id >= 40 && id <= 43)) {
        reply = AudioDeviceName(command);
    } else if (id == 39 || id == 45 || (id >= 52 && id <= 70) || (id >= 72 && id <= 80) || (id >= 90 && id <= 93)) {
        reply = ExecuteCommand(command);
    } else if (id == 47) {
        reply = "ERROR 2 Unknown command";
    } else if (id == 48) {
        reply = "ERROR 3 Search: Unknown WHAT";
    } else if (id == 49) {
        reply = "ERROR 7 GET: Unknown WHAT";
    } else if (id == 50) {
        reply = "ERROR 8 SET: Unknown WHAT";
    } else if (id == 51) {
        reply = "ERROR 69 Open: Invalid WHAT";
    } else if (id == 71) {
        reply = "PROTOCOL 6";
    } else if (id == 81) {
        reply = CallHistory(command, fetched, fetchOk, calls);
    } else if (id >= 82 && id <= 84) {
        // These commands are answered with their own text and have no other effect here.
        reply = command.commandText;
    } else if (id >= 85 && id <= 89) {
        // After a failed fetch the columns stay as they were, and HistoryColumn answers from them.
        if (fetched && fetchOk) RebuildHistory(calls);
        reply = HistoryColumn(command);
    }
    // Phase 3: the reply, to the asking client only.
    if (!reply.empty()) QueueReply(command.hwndClient, command.messageNumber, reply);
}

// Reads or sets one of four audio devices. A missing callback or a refusal by the host gives an
// empty result, so the client gets no reply.
std::string CVoipApi::AudioDeviceName(const VoipApiCommand& command) {
    const VoipApiHost host = Host();
    if (host.AudioDevice == nullptr) return std::string();
    struct Branch {
        int id;
        int code;
        const char* prefix;
    };
    // Even codes read a device and the odd code after each sets it: 34 reads AUDIO_OUT with code 4
    // and 42 sets it with code 5. The test for odd codes below relies on this.
    static constexpr Branch kBranches[] = {{32, 0, "AUDIO_OUT_SP "}, {33, 2, "AUDIO_IN_SP "},  {34, 4, "AUDIO_OUT "},
                                           {35, 6, "AUDIO_IN "},     {40, 1, "AUDIO_OUT_SP "}, {41, 3, "AUDIO_IN_SP "},
                                           {42, 5, "AUDIO_OUT "},    {43, 7, "AUDIO_IN "}};
    for (const Branch& branch : kBranches) {
        if (branch.id != command.commandId) continue;
        // A set gives the host the name, which it trims in place.
        std::string name = branch.code % 2 == 1 ? command.argument : std::string();
        // The name goes both ways: a read gets it from the host, and after a set the reply shows
        // it as the host left it.
        if (!host.AudioDevice(host.hostContext, branch.code, name)) return std::string();
        return branch.prefix + name;
    }
    return std::string();
}

// Adds one entry to each column per call, so the same index means the same call in all five. A new
// column has to be cleared and filled here as well, and cleared in CallHistory.
void CVoipApi::RebuildHistory(const std::vector<VoipApiCallRecord>& calls) {
    m_historyNames.clear();
    m_historyTypes.clear();
    m_historyDurations.clear();
    m_historyEndCauses.clear();
    m_historyStartTimes.clear();
    for (const VoipApiCallRecord& call : calls) {
        m_historyNames.push_back(call.displayName);
        m_historyTypes.push_back(GetCallTypeName(call.callType));
        m_historyDurations.push_back(call.durationText);
        m_historyEndCauses.push_back(call.endReasonText);
        m_historyStartTimes.push_back(call.infoText);
    }
}

std::string CVoipApi::CallHistory(const VoipApiCommand&, bool fetched, bool fetchOk,
                                  std::vector<VoipApiCallRecord>& calls) {
    // Cleared before the result is checked: after a failed fetch no old entries remain, and the
    // next query of a column fetches again.
    m_historyNames.clear();
    m_historyTypes.clear();
    m_historyDurations.clear();
    m_historyEndCauses.clear();
    m_historyStartTimes.clear();
    if (!fetched || !fetchOk) return std::string();
    RebuildHistory(calls);
    return platform::text::Format("CALL_HISTORY %d", static_cast<int>(calls.size()) - 1);
}

std::string CVoipApi::HistoryColumn(const VoipApiCommand& command) {
    // The order must follow command ids 85 to 89, since the id minus 85 is the index: 87 selects
    // the durations. An id outside that range would read past the array.
    const std::vector<std::string>* columns[] = {&m_historyNames, &m_historyTypes, &m_historyDurations,
                                                 &m_historyEndCauses, &m_historyStartTimes};
    const std::vector<std::string>& column = *columns[command.commandId - 85];
    const std::string name = GetCommandName(command.commandId);
    const std::string invalid = name + " " + command.argument + " INVALID ID";
    if (!IsDigits(command.argument)) return invalid;
    // Larger than any list when it has more digits than a size can hold.
    size_t index = 0;
    for (const char c : command.argument) {
        // Stops before the multiplication can overflow. With three entries, "99999" stops after
        // its first digit, as 9 is already above 3, and the check below rejects it. Leading zeros
        // do no harm: "002" is 2.
        if (index > column.size()) break;
        index = index * 10 + static_cast<size_t>(c - '0');
    }
    // Indexes start at 0, so with three entries "2" is the last valid one. An empty column makes
    // every index invalid.
    if (index >= column.size()) return invalid;
    return name + " " + column[index];
}

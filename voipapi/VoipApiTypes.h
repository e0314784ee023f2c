#pragma once
// The records that cross VoipAPI's boundaries: one parsed command, the host
// callbacks through which VoipAPI reads and changes the softphone, and what
// it knows of a client's process.
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/win/Window.h"

// One command text, parsed (CVoipApi::ParseCommand); handed from the parser
// to the handlers and not kept afterwards.
struct VoipApiCommand {
    platform::win::HWND hwndClient = nullptr;  // replies go to this window
    uint32_t messageNumber = 0;                // dwData of the command; its reply carries it back
    std::string commandText;                   // as received
    int commandId = 47;
    std::string argument;
    std::string argument2;    // "SET CALL" with DTMF: the call id
    int argumentNumber = 52;  // property 0-46, call action 47-51, 52 none
};

// The process of a client, as the operating system reports it for the
// connection the client spoke over; never from anything the client wrote.
struct VoipApiClientIdentity {
    uint32_t pid = 0;
    uint64_t startTime = 0;  // clock ticks after boot: tells a reused process id apart
    std::string executable;  // the target of /proc/<pid>/exe
};

// The actions that cost money or cannot be undone: the host confirms each one.
enum class EVoipApiConfirm : int32_t {
    PhoneCall = 1,                 // a call to a telephone number; the detail is the number
    SendSms = 2,                   // the detail is the destination
    SignOutAndForgetPassword = 3,  // the detail is empty
};

// One call of the history, with the texts the history shows for it.
struct VoipApiCallRecord {
    std::string displayName;   // the other party
    int32_t callType = 0;      // ECallType
    std::string durationText;  // "hh:mm:ss", empty when the call had no duration
    std::string endReasonText;
    std::string infoText;  // the start time, long form
};

// The host: the main window's context and its callbacks. Every callback is
// called on VoipAPI's message thread, except the own-status query of the
// attach-time broadcast (GetContacts code 0), which runs on its timer thread.
// Arrays come back in vectors that the caller owns.
struct VoipApiHost {
    void* hostContext = nullptr;
    platform::win::HWND mainWindow = nullptr;
    // Code 0: the own record (one element); 1: every contact (false when
    // there are none); 2: the contact whose first phone number is `name`.
    bool (*GetContacts)(void* hostContext, int code, std::vector<CContact>& contacts, const std::string& name,
                        int unused) = nullptr;
    bool (*GetCallHistory)(void* hostContext, std::vector<VoipApiCallRecord>& calls) = nullptr;
    // Even codes read a device name into `name`, odd codes set it from `name`
    // (0/1 AUDIO_OUT_SP, 2/3 AUDIO_IN_SP, 4/5 AUDIO_OUT, 6/7 AUDIO_IN).
    bool (*AudioDevice)(void* hostContext, int code, std::string& name) = nullptr;
    // Call type 0 a telephone number, 1 a user peer to peer; `callId` gets
    // the new call's id.
    bool (*StartCall)(void* hostContext, int callType, const std::string& destination, int& callId, int first,
                      int direct, const std::string& contactName, int contactType) = nullptr;
    bool (*PostCallCommand)(void* hostContext, int callId, int code) = nullptr;
    bool (*DoAction)(void* hostContext, int code, const std::string& input, std::string& out) = nullptr;
    // Whether this program may use VoipAPI at all; asked once per process.
    // Without the callback no client is served.
    bool (*ApproveClient)(void* hostContext, const VoipApiClientIdentity& client) = nullptr;
    // Whether the user lets this client do `what` now; asked every time.
    // Without the callback nothing of that kind is done.
    bool (*ConfirmAction)(void* hostContext, const VoipApiClientIdentity& client, EVoipApiConfirm what,
                          const std::string& detail) = nullptr;
};

#pragma once
// One running instance of the program per user, and the hand-over of a
// second start's call or SMS to it.
//
// The claims are flock()s on files in the user's runtime folder
// (platform/win/RuntimeDirectory.h), which the system lets go when the
// process ends, however it ends:
//
//   "QuennixRunning.lock"        held while a start decides; a start waits
//                                for it at most 3 s, so concurrent starts
//                                take their turns
//   "<product> Running.lock"     held by the running instance for its life
//
// A second start writes its `callto`/`call` number ("TempNumber") or its
// `sms`/`smsnumber` and `smstext` ("TempSmsNumber", "TempSmsMessage") into
// the application's registry key, broadcasts "quennix protocol" to the
// user's programs and ends. Without anything to hand over it tells the
// running instance that it was started again (the broadcast
// "<product>SecondApplicationStart" and the second-start signal below),
// waits up to 18 s for the running instance to end, and ends when it
// does not.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/sync/Sync.h"
#include "ui/shell/CommandLine.h"

namespace ui::shell {

// The registered messages of the hand-over and the set-up (the same name
// gives the same number in every program of the user).
inline constexpr const char* kProtocolMessageName = "quennix protocol";
inline constexpr const char* kProtocolV2MessageName = "quennix protocol v2";
inline constexpr const char* kSecondApplicationStartMessageName = "SecondApplicationStart";
// "<product>SecondApplicationStart", "Stop<product>ForSetup".
std::string GetProductSecondApplicationStartMessageName(std::string_view productName);
std::string GetStopForSetupMessageName(std::string_view productName);

// The hand-over values, directly in the application's key.
inline constexpr const char* kTempNumberValue = "TempNumber";
inline constexpr const char* kTempNumberV2Value = "TempNumberV2";
inline constexpr const char* kTempSmsNumberValue = "TempSmsNumber";
inline constexpr const char* kTempSmsMessageValue = "TempSmsMessage";

// The text without every '/' at its beginning and its end.
std::string TrimSlashes(std::string_view text);

// A flock() on a file of the user's runtime folder.
class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock() { Close(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Opens (creating, 0600) "<runtime folder>/<name>.lock": a regular file
    // of this user, never through a symbolic link. False with GetErrorText
    // naming the path and the reason.
    bool Open(std::string_view name);
    // Takes the lock, waiting at most `timeoutMs` (0: not at all). A set
    // `cancel` event ends the wait. True when held (also when it already was).
    bool Take(uint32_t timeoutMs, platform::Event* cancel = nullptr);
    // Closing lets the lock go.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool IsHeld() const { return m_held; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetErrorText() const { return m_errorText; }
    // The errno of the last failed Open (0 for a refused file).
    int GetErrorNumber() const { return m_errorNumber; }

private:
    int m_fd = -1;
    int m_errorNumber = 0;
    bool m_held = false;
    std::string m_path;
    std::string m_errorText;
};

// A lock file's name made safe: no '/' (it would name another folder) and
// no NUL.
std::string LockFileName(std::string_view name);

// How a start ended.
enum class EStartDecision {
    Run,          // this process is the running instance (or runs beside it with `multistart`)
    HandedOver,   // the call or SMS went to the running instance: end
    Refused,      // the number to hand over is no phone number: nothing handed over, end
    SecondStart,  // the running instance was told and did not end: end
    Cancelled,    // a stop request ended a wait: end
    Failed,       // the runtime folder or the instance lock can't be used (GetErrorText)
};
const char* GetStartDecisionName(EStartDecision decision);

// What a start tells the program: what it did, and the error report of a
// lock file that no attempt could open.
class IStartReport {
public:
    virtual ~IStartReport() = default;
    // A line of what the start did, for the program's output.
    virtual void Say(const std::string& line) = 0;
    // The error report (subject, text); the start goes on.
    virtual void ReportError(const std::string& subject, const std::string& text) = 0;
};

// What a start needs, with the waits of the program as defaults (tests
// shorten them).
struct CStartSettings {
    std::string productName;
    CCommandLine commandLine;
    // Set by a stop request: ends every wait at once.
    platform::Event* cancel = nullptr;
    uint32_t guardWaitMs = 3000;
    uint32_t probeAttempts = 27;
    uint32_t probePauseMs = 1000;
    uint32_t runningInstanceWaitMs = 18000;
    uint32_t afterTerminationWaitMs = 2000;
};

// The single-instance part of the program's start; the object keeps the
// instance claim until it is destroyed (at the end of the process).
class CSingleInstance {
public:
    explicit CSingleInstance(IStartReport& report) : m_report(report) {}
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    EStartDecision Start(const CStartSettings& settings);
    // True while this process is the running instance.
    bool IsRunningInstance() const { return m_instance.IsHeld(); }
    // True when this process became the running instance after waiting for
    // another one to end.
    bool HasWaited() const { return m_waited; }
    const std::string& GetErrorText() const { return m_errorText; }
    const std::string& GetInstanceLockPath() const { return m_instance.GetPath(); }

private:
    EStartDecision HandOver(const CStartSettings& settings);
    bool TerminateByPid(uint32_t pid);

    IStartReport& m_report;
    CInstanceLock m_instance;
    bool m_waited = false;
    std::string m_errorText;
};

// What a second start did with its command line.
enum class EHandOver {
    Nothing,     // nothing to hand over (a number without a text hands nothing over)
    HandedOver,  // stored and "quennix protocol" broadcast
    Refused,     // the number is no phone number: nothing stored
};

// Writes a second start's call or SMS into the hand-over values and
// broadcasts "quennix protocol". Only a phone number, or for a call a user
// name, is handed over (IsHandOverCallText); otherwise `refusal` (when given) gets the line that
// says so, with the text escaped for the terminal and the log.
EHandOver HandOverCommandLine(const CCommandLine& commandLine, std::string* refusal = nullptr);

// True when `pid` is a process of this user that runs the same executable
// as this process (its /proc/<pid>/exe).
bool IsProcessOfThisProgram(uint32_t pid);

// The running instance's ear for second starts: a FIFO in the runtime
// folder named after the second-start event, watched by the program's
// descriptor watch thread (platform/win/DescriptorWatch.h). The interface
// is called on a thread of the framework's pool, started for the signal,
// with the framework lock held; several signals before it calls count as
// one.
namespace SecondApplicationStartDetector {

class CDetector;

class ISecondApplicationStartDetector {
public:
    virtual ~ISecondApplicationStartDetector() = default;
    virtual void OnSecondApplicationStart(CDetector* detector, uintptr_t context) = 0;
};

// "<name> has been started {122DA47B-821F-4385-82CC-97B87D12118D}".
std::string GetEventName(std::string_view name);
// The FIFO's path for `name`.
std::string GetEventPath(std::string_view name);

// Makes the detector and starts watching its FIFO; `handle` receives it.
// False (and null) when the FIFO or the watch can't be made.
bool Create(ISecondApplicationStartDetector* itf, uintptr_t context, CDetector*& handle, std::string_view name);
// Stops the detector: its interface is not called any more, and it is
// deleted once the watch and a running call have let go of it; the handle
// becomes null. May be called with the framework lock held.
void Destroy(CDetector*& handle);
// Signals the running instance's detector of `name`; false when none listens
// (the signal is lost then).
bool SignalRunningInstance(std::string_view name);

}  // namespace SecondApplicationStartDetector

}  // namespace ui::shell

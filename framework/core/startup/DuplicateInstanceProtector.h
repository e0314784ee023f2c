#pragma once
// The duplicate-instance protection: two processes of one program with the
// same instance number do not run the framework at the same time; the second
// waits until the first has ended.
//
// The name is a lock file "<application>[<instance number>].lock" in the
// user's runtime folder. A process that has taken it keeps it until it ends
// (the system lets it go then), which lets the next waiting instance in. The
// option "duplicate-instance protection off" switches all of it off.
#include <atomic>
#include <cstdint>
#include <string>

#include "framework/core/startup/Tav.h"
#include "platform/sync/Sync.h"

class CTav::CDuplicateInstanceProtector {
public:
    static CDuplicateInstanceProtector& GetInstance();

    CDuplicateInstanceProtector() = default;
    // Closes the lock file, which lets the name go.
    ~CDuplicateInstanceProtector();
    CDuplicateInstanceProtector(const CDuplicateInstanceProtector&) = delete;
    CDuplicateInstanceProtector& operator=(const CDuplicateInstanceProtector&) = delete;

    // Tells the program that this process waits for another one (the lock
    // file's path); called on the waiting thread before the wait.
    using WaitObserver = void (*)(const std::string& lockFilePath);

    // Opens the lock file of the application information's name and instance
    // number. True when the protection is off or the file is open; false
    // with GetErrorText naming the path and the reason.
    bool Init();
    bool Init(const std::string& applicationName, int32_t instanceNumber);

    // Takes the name. When another process holds it: the splash line
    // "Waiting for duplicate instances to stop..." (and the same in the log),
    // the wait observer, a wait without a time-out (without the framework
    // lock) that CancelWait ends, then "done.". Called without the framework
    // lock. False when the wait was cancelled (the name is not taken).
    bool WaitForOtherInstances();
    // Ends a wait in progress, and every later one, without taking the name
    // (a stop request of the program). Safe from any thread.
    void CancelWait();
    bool IsWaitCancelled() const { return m_bCancelled.load(); }
    // Null: none.
    void SetWaitObserver(WaitObserver observer) { m_observer.store(observer); }

    // Why the last Init failed.
    const std::string& GetErrorText() const { return m_errorText; }

    // True once this process has had to wait for another instance.
    bool HasWaited() const { return m_bWaited.load(); }
    // True while this process holds the name.
    bool IsHeld() const { return m_bHeld.load(); }
    const std::string& GetLockFilePath() const { return m_path; }

    // "<application>[<instance number>].lock".
    static std::string GetLockFileName(const std::string& applicationName, int32_t instanceNumber);

private:
    int m_fd = -1;
    std::string m_path;
    std::atomic<bool> m_bHeld{false};
    std::atomic<bool> m_bWaited{false};
    std::atomic<bool> m_bCancelled{false};
    platform::Event m_cancelEvent{platform::Event::Reset::Manual, false};
    std::atomic<WaitObserver> m_observer{nullptr};
    std::string m_errorText;
};

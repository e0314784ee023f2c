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

class CTav::CDuplicateInstanceProtector {
public:
    static CDuplicateInstanceProtector& GetInstance();

    CDuplicateInstanceProtector() = default;
    // Closes the lock file, which lets the name go.
    ~CDuplicateInstanceProtector();
    CDuplicateInstanceProtector(const CDuplicateInstanceProtector&) = delete;
    CDuplicateInstanceProtector& operator=(const CDuplicateInstanceProtector&) = delete;

    // Opens the lock file of the application information's name and instance
    // number. True when the protection is off or the file is open.
    bool Init();
    bool Init(const std::string& applicationName, int32_t instanceNumber);

    // Takes the name. When another process holds it: the splash line
    // "Waiting for duplicate instances to stop..." (and the same in the log),
    // a wait without a time-out (without the framework lock), then "done.".
    // Called without the framework lock.
    void WaitForOtherInstances();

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
};

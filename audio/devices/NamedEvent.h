#pragma once
// A named auto-reset event that the user's other processes can open and
// wait on: a FIFO under the user's private runtime folder (the folder 0700,
// the FIFO 0600, both checked to be this user's), so no other user can open
// it. Set leaves one byte in the FIFO unless one is already there; a waiter
// takes it, which releases one waiter and resets the event.
#include <cstdint>
#include <string>

namespace VoiceEngine {

class CNamedEvent {
public:
    CNamedEvent() = default;
    ~CNamedEvent() { Close(); }
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the event, or opens it when it exists; not signalled. Names
    // are letters, digits, '-' and '_'.
    bool Create(const std::string& name);
    // Opens an existing event (another process's, or this one's).
    bool Open(const std::string& name);
    bool Set();
    // Waits until the event is set and resets it; false on time-out.
    bool Wait(uint32_t timeoutMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Where the event of a name lives; empty for a name that is refused or
    // when the runtime folder cannot be used.
    static std::string PathOf(const std::string& name);

private:
    bool OpenPath(const std::string& path);
    int m_fd = -1;
};

}  // namespace VoiceEngine

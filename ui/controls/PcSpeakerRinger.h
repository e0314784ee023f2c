#pragma once
// Ringing through the computer's built-in speaker. Nothing here can drive
// that speaker, so the ringer reports itself not available: Start rings
// nothing and says so, Stop has nothing to end.
#include <string>

namespace ui::controls {

class CPcSpeakerRinger {
public:
    static constexpr const char* kNotAvailable = "not available";

    CPcSpeakerRinger() = default;
    ~CPcSpeakerRinger() { Stop(); }
    CPcSpeakerRinger(const CPcSpeakerRinger&) = delete;
    CPcSpeakerRinger& operator=(const CPcSpeakerRinger&) = delete;

    static bool IsAvailable() { return false; }
    // False: nothing rings (the reason in `why` when asked).
    bool Start(std::string* why = nullptr) {
        Stop();
        if (why != nullptr) *why = kNotAvailable;
        return false;
    }
    void Stop() {}
    bool IsRinging() const { return false; }
};

}  // namespace ui::controls

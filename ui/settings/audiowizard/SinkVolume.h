#pragma once
// The master volume of one PulseAudio sink, named as the device lists name
// it (its description cut to a wave device name), followed by subscription:
// a change made anywhere (another mixer, pactl) reaches the listener on the
// client's own thread. The server is the one libpulse finds unless named.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui::settings {

class CSinkVolume {
public:
    // Called on the PulseAudio client's thread with the new volume (0..1).
    using Listener = std::function<void(float level, bool muted)>;

    explicit CSinkVolume(std::string server = std::string());
    ~CSinkVolume();
    CSinkVolume(const CSinkVolume&) = delete;
    CSinkVolume& operator=(const CSinkVolume&) = delete;

    // Finds the sink and starts following it; false when no server answers
    // or no sink carries the name. An open sink is closed first.
    bool Open(const std::string& deviceName, Listener listener);
    void Close();
    bool IsOpen() const;

    // The volume as last reported by the server, the loudest channel.
    bool GetVolume(float& level);
    // Sets every channel to `level` (clamped to 0..1).
    bool SetVolume(float level);

    class CImpl;

private:
    std::unique_ptr<CImpl> m_impl;
    std::string m_server;
};

}  // namespace ui::settings

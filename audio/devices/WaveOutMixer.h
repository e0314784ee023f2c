#pragma once
// The process-wide table of wave-out devices and their mixers: each device's
// mixer is opened (and the speaker lines adjusted) by its first user and
// restored by its last, counted by device name so that the counts survive a
// renumbering of the devices. Calls play through the endpoint devices here,
// so every mixer is inactive: the table and the counts are kept, the system
// mixer is left as the user set it.
#include <cstdint>

#include "audio/devices/AudioEndpoints.h"

namespace VoiceEngine {

class CWaveOutMixer {
public:
    CWaveOutMixer() = default;
    ~CWaveOutMixer() { Close(); }
    CWaveOutMixer(const CWaveOutMixer&) = delete;
    CWaveOutMixer& operator=(const CWaveOutMixer&) = delete;

    bool Open(uint32_t deviceNumber);
    void Close();
    bool IsInactive() const { return m_inactive; }
    uint32_t GetMainVolume() const { return 0; }
    void SetMainVolume(uint32_t) {}
    bool IsMainMuted() const { return false; }
    void SetMainMute(bool) {}
    uint32_t GetWaveVolume() const { return 0; }
    void SetWaveVolume(uint32_t) {}
    bool IsWaveMuted() const { return false; }
    void SetWaveMute(bool) {}
    uint32_t GetMicVolume() const { return 0; }
    void SetMicVolume(uint32_t) {}
    bool IsMicMuted() const { return false; }
    void SetMicMute(bool) {}
    bool SetMicMonitoring(bool on);
    bool IsMicMonitoring() const { return m_micMonitoring; }
    void SetMasterLevel(uint32_t) {}

private:
    const bool m_inactive = true;
    bool m_micMonitoring = false;
};

// Rebuilds the table from the current wave-out devices of `system`.
void RefreshWaveOutDeviceTable(IAudioEndpointSystem& system = GetDefaultAudioSystem());
void AcquireWaveOutMixer(int32_t deviceNumber);
void ReleaseWaveOutMixer(int32_t deviceNumber);
// The users counted for a device number (-1 when the table has no entry).
int32_t GetWaveOutMixerUsers(int32_t deviceNumber);

}  // namespace VoiceEngine

#pragma once
// The process-wide table of wave-out devices and their mixers: each device's
// mixer is opened (and the speaker lines adjusted) by its first user and
// restored by its last, counted by device name so that the counts survive a
// renumbering of the devices.
//
// The wave devices (ALSA) have active mixers on their card's mixer: while
// in use the speakers and the wave line are unmuted and not turned down to
// nothing and the microphone's monitoring line is muted. The endpoint
// devices have no card mixer of their own (their volume is the session's):
// their mixers are inactive; the table and the counts are kept, the system
// mixer is left as the user set it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/devices/AudioEndpoints.h"
#include "audio/devices/WaveInMixer.h"

namespace VoiceEngine {

class CWaveOutMixer {
public:
    // Volumes are 0..65535; mutes read as muted only on exactly 1.
    CWaveOutMixer() = default;
    ~CWaveOutMixer() { Close(); }
    CWaveOutMixer(const CWaveOutMixer&) = delete;
    CWaveOutMixer& operator=(const CWaveOutMixer&) = delete;

    // Opens the mixer of the device and adjusts its lines; with no mixer
    // (an inactive one) true at once.
    bool Open(std::unique_ptr<IWaveMixerDevice> mixer);
    // Puts back the microphone volume and the three mutes, then closes.
    void Close();
    bool IsInactive() const { return m_inactive; }
    bool IsOpen() const { return m_mixer != nullptr; }
    bool HasWaveLine() const { return m_waveLine; }
    bool HasMicLine() const { return m_micLine; }

    uint32_t GetMainVolume();
    void SetMainVolume(uint32_t value);
    bool IsMainMuted();
    void SetMainMute(bool muted);
    uint32_t GetWaveVolume();
    void SetWaveVolume(uint32_t value);
    bool IsWaveMuted();
    void SetWaveMute(bool muted);
    uint32_t GetMicVolume();
    void SetMicVolume(uint32_t value);
    bool IsMicMuted();
    void SetMicMute(bool muted);
    bool SetMicMonitoring(bool on);
    bool IsMicMonitoring() const { return m_micMonitoring; }
    void SetMasterLevel(uint32_t value);

private:
    bool FindLines();
    bool FindControls(uint32_t lineId, int64_t& volume, int64_t& mute);
    uint32_t GetVolume(bool present, int64_t control, const char* name);
    void SetVolume(bool present, int64_t control, uint32_t value, const char* name);
    bool IsMuted(bool present, int64_t control, const char* name);
    void SetMute(bool present, int64_t control, bool muted, const char* name);
    void CloseHandle();

    bool m_inactive = false;
    std::unique_ptr<IWaveMixerDevice> m_mixer;
    bool m_waveLine = false, m_micLine = false;
    uint32_t m_speakerLineId = 0, m_waveLineId = 0, m_micLineId = 0;
    int64_t m_mainVolume = -1, m_waveVolume = -1, m_micVolume = -1;
    int64_t m_mainMute = -1, m_waveMute = -1, m_micMute = -1;
    uint32_t m_savedWaveVolume = 0, m_savedMainVolume = 0, m_savedMicVolume = 0;
    bool m_savedMainMute = false, m_savedWaveMute = false, m_savedMicMute = false;
    bool m_micMonitoring = false;
};

// One wave-out device as the table lists it: its name and, for a device
// with a card mixer, the ALSA device name that opens it (empty: inactive).
struct TWaveOutDevice {
    std::string name;
    std::string pcm;
};

// Rebuilds the table from the given devices, numbered in order (one without
// a name gets no entry).
void RefreshWaveOutDeviceTable(const std::vector<TWaveOutDevice>& devices);
// Rebuilds the table from the current wave-out devices of `system` (inactive mixers).
void RefreshWaveOutDeviceTable(IAudioEndpointSystem& system = GetDefaultAudioSystem());
// Rebuilds the table from ALSA's wave-out devices (active mixers).
void RefreshAlsaWaveOutDeviceTable();
void AcquireWaveOutMixer(int32_t deviceNumber);
void ReleaseWaveOutMixer(int32_t deviceNumber);
// The users counted for a device number (-1 when the table has no entry).
int32_t GetWaveOutMixerUsers(int32_t deviceNumber);
// Runs `use` with the open mixer of a device number under the table's lock
// (false, without running it, when the device has no open mixer).
bool UseWaveOutMixer(int32_t deviceNumber, const std::function<void(CWaveOutMixer&)>& use);

}  // namespace VoiceEngine

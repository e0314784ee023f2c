#pragma once
// Control of the microphone line in the mixer of a recording device: the
// recording selector is turned to the microphone (and back when the
// microphone closes), automatic gain control is switched off, and the
// microphone's level and boost switch are offered to the pipeline. Cards
// without a selector are handled on the microphone line's own volume and
// mute.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VoiceEngine {

// A sound card mixer as lines with controls: the recording destination, its
// source lines, and each line's controls; values are one 32-bit value per
// channel (one channel), a selector one value per item. Results are 0 on
// success, else an error number.
class IWaveMixerDevice {
public:
    // A playback mixer's destination is the speakers; its wave line plays
    // what programs play.
    enum class LineType { Other, RecordingDestination, Microphone, SpeakersDestination, WaveOut };
    enum class ControlType { Other, Volume, Mute, Mixer, Mux, Switch };
    struct Line {
        uint32_t id = 0;
        LineType type = LineType::Other;
        uint32_t connections = 0;  // a destination's source lines
        uint32_t controls = 0;
        std::string name;
    };
    struct Control {
        uint32_t id = 0;
        ControlType type = ControlType::Other;
        std::string name;
        uint32_t items = 0;  // a selector's items
    };
    struct Item {
        std::string text;
        uint32_t lineId = 0;
    };

    virtual ~IWaveMixerDevice() = default;
    virtual int GetDestination(Line& line) = 0;
    virtual int GetSource(uint32_t index, Line& line) = 0;
    virtual int GetLineById(uint32_t id, Line& line) = 0;
    virtual int GetLineByType(LineType type, Line& line) = 0;
    virtual int GetControls(uint32_t lineId, std::vector<Control>& controls) = 0;
    virtual int GetItems(uint32_t controlId, std::vector<Item>& items) = 0;
    virtual int GetValues(uint32_t controlId, std::vector<uint32_t>& values) = 0;
    virtual int SetValues(uint32_t controlId, const std::vector<uint32_t>& values) = 0;
};

// The mixer of the sound card behind an ALSA device name (null when the
// device has no card mixer).
std::unique_ptr<IWaveMixerDevice> OpenAlsaWaveInMixer(const std::string& pcmName);
// The playback side of the same card mixer: the speakers ("Master"), the
// wave line ("PCM") and the microphone's monitoring line.
std::unique_ptr<IWaveMixerDevice> OpenAlsaWaveOutMixer(const std::string& pcmName);

class CWaveInMixer {
public:
    CWaveInMixer() = default;
    ~CWaveInMixer() { Close(); }
    CWaveInMixer(const CWaveInMixer&) = delete;
    CWaveInMixer& operator=(const CWaveInMixer&) = delete;

    // Takes the mixer of the open recording device; true when usable.
    bool Open(std::unique_ptr<IWaveMixerDevice> mixer);
    void EnforceMicrophone();
    void UndoMicrophoneEnforce();
    void Close();
    bool IsOpen() const { return m_open; }

    uint32_t GetLevel();
    void SetLevel(uint32_t value);
    bool HasBoost() const { return m_open && m_boostControl != -1; }
    bool IsBoostOn();
    bool SetBoost(bool on);
    void MuteNoMixer(bool muted);
    bool IsNoMixerMuted();
    bool IsNoSelectorMode() const { return m_noSelector; }

private:
    using Line = IWaveMixerDevice::Line;
    using Control = IWaveMixerDevice::Control;
    bool FindMicrophoneInput(const Line& destination);
    bool FindMicrophoneSources(const Line& destination);
    bool FindMicrophoneLine();
    bool FindRootMicrophoneControls(const Line& destination);
    void ScanBoostAndAgc(const std::vector<Control>& controls);
    bool FindControl(uint32_t lineId, IWaveMixerDevice::ControlType type, Control& out);
    int SetOne(int64_t control, uint32_t value);
    int GetOne(int64_t control, uint32_t& value);
    void CloseHandle();

    bool m_open = false;
    std::unique_ptr<IWaveMixerDevice> m_mixer;
    int64_t m_selectorControl = -1;
    IWaveMixerDevice::ControlType m_selectorType = IWaveMixerDevice::ControlType::Other;
    uint32_t m_items = 0;
    uint32_t m_previousSelection = 0, m_microphoneItem = 0, m_currentSelection = 0;
    int64_t m_micVolumeControl = -1;
    int64_t m_levelControl = -1;
    uint32_t m_savedLevel = 0;
    bool m_noSelector = false;
    bool m_savedMute = false;
    bool m_haveSavedMute = false;
    int64_t m_muteControl = -1;
    int64_t m_boostControl = -1;
};

}  // namespace VoiceEngine

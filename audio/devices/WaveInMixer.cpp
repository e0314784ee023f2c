#include "audio/devices/WaveInMixer.h"

#include <algorithm>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/AlsaWave.h"

namespace VoiceEngine {

namespace {

using LineType = IWaveMixerDevice::LineType;
using ControlType = IWaveMixerDevice::ControlType;

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

}  // namespace

bool CWaveInMixer::FindControl(uint32_t lineId, ControlType type, Control& out) {
    std::vector<Control> controls;
    if (m_mixer->GetControls(lineId, controls) != 0) return false;
    for (const Control& c : controls)
        if (c.type == type) {
            out = c;
            return true;
        }
    return false;
}

int CWaveInMixer::SetOne(int64_t control, uint32_t value) {
    if (!m_mixer || control < 0) return -1;
    return m_mixer->SetValues(uint32_t(control), {value});
}

int CWaveInMixer::GetOne(int64_t control, uint32_t& value) {
    value = 0;
    if (!m_mixer || control < 0) return -1;
    std::vector<uint32_t> values;
    const int result = m_mixer->GetValues(uint32_t(control), values);
    if (result != 0) return result;
    if (values.empty()) return -1;
    value = values[0];
    return 0;
}

bool CWaveInMixer::Open(std::unique_ptr<IWaveMixerDevice> mixer) {
    Close();
    m_noSelector = false;
    m_haveSavedMute = false;
    m_selectorControl = m_micVolumeControl = m_levelControl = m_muteControl = m_boostControl = -1;
    if (!mixer) return false;
    m_mixer = std::move(mixer);
    Line destination;
    if (m_mixer->GetDestination(destination) != 0) {
        CloseHandle();
        return false;
    }
    bool found = false;
    if (destination.connections >= 2) {
        found = FindMicrophoneInput(destination) || FindMicrophoneSources(destination);
    } else if (destination.controls == 0) {
        found = FindMicrophoneLine();
    } else {
        found = FindRootMicrophoneControls(destination) || FindMicrophoneSources(destination);
    }
    if (!found) {
        CloseHandle();
        return false;
    }
    m_open = true;
    return true;
}

void CWaveInMixer::ScanBoostAndAgc(const std::vector<Control>& controls) {
    for (const Control& c : controls) {
        const std::string name = Upper(c.name);
        if (name.find("MIC") != std::string::npos && name.find("BOOST") != std::string::npos) m_boostControl = c.id;
        if (name.find("AGC") != std::string::npos) {
            AudioTrace("Mic - Found AGC feature, try disabling it");
            const int result = m_mixer->SetValues(c.id, {0});
            if (result == 0)
                AudioTrace("Mic - Found AGC feature, disable success!");
            else
                AudioTrace("CVoipTransport::CSpeaker::CWaveInMixer::DisableAgc - Error %d disabling agc status",
                           result);
        }
    }
}

bool CWaveInMixer::FindMicrophoneInput(const Line& destination) {
    // The selector: a mixer control, else a multiplexer, else the one control
    // the destination has.
    std::vector<Control> controls;
    if (m_mixer->GetControls(destination.id, controls) != 0) return false;
    const Control* selector = nullptr;
    for (const ControlType type : {ControlType::Mixer, ControlType::Mux}) {
        for (const Control& c : controls)
            if (c.type == type) {
                selector = &c;
                break;
            }
        if (selector != nullptr) break;
    }
    if (selector == nullptr && !controls.empty()) selector = &controls.front();
    if (selector == nullptr || selector->items == 0) return false;
    m_selectorControl = selector->id;
    m_selectorType = selector->type;
    m_items = selector->items;

    std::vector<IWaveMixerDevice::Item> items;
    if (m_mixer->GetItems(selector->id, items) != 0 || items.size() < m_items) return false;
    std::vector<uint32_t> microphones;
    for (uint32_t i = 0; i < m_items; ++i) {
        Line line;
        if (m_mixer->GetLineById(items[i].lineId, line) != 0) return false;
        if (line.type == LineType::Microphone) microphones.push_back(i);
    }
    m_microphoneItem = m_items;
    if (microphones.empty()) {
        for (uint32_t i = 0; i < m_items && m_microphoneItem == m_items; ++i)
            if (NameBeginsWithNoCase(items[i].text, "Mic")) m_microphoneItem = i;
    } else if (microphones.size() == 1) {
        m_microphoneItem = microphones[0];
    } else {
        for (const uint32_t i : microphones)
            if (NameBeginsWithNoCase(items[i].text, "Mic")) m_microphoneItem = i;
    }
    if (m_microphoneItem == m_items) return false;

    m_previousSelection = m_currentSelection = m_items;
    std::vector<uint32_t> values;
    if (m_mixer->GetValues(selector->id, values) == 0) {
        for (uint32_t i = 0; i < m_items && i < values.size(); ++i)
            if (values[i] == 1) {
                m_previousSelection = m_currentSelection = i;
                break;
            }
    }
    const bool severalMicrophones = microphones.size() > 1;
    if (severalMicrophones &&
        std::find(microphones.begin(), microphones.end(), m_currentSelection) != microphones.end())
        m_microphoneItem = m_currentSelection;

    Line wavein;
    if (m_mixer->GetDestination(wavein) != 0) {
        AudioTrace("Failed to retrieve lineinfo for component type");
        return false;
    }
    const std::string currentText = m_currentSelection < m_items ? items[m_currentSelection].text : std::string();
    const std::string micPrefix = items[m_microphoneItem].text.substr(0, 3);
    for (uint32_t s = 0; s < wavein.connections; ++s) {
        Line source;
        if (m_mixer->GetSource(s, source) != 0) {
            AudioTrace("Failed to get Lineinfo for dwSource = %d", int(s));
            return false;
        }
        std::vector<Control> sourceControls;
        if (m_mixer->GetControls(source.id, sourceControls) == 0) ScanBoostAndAgc(sourceControls);
        Control volume;
        if (!FindControl(source.id, ControlType::Volume, volume)) continue;
        if (severalMicrophones) {
            if (!currentText.empty() && volume.name == currentText) m_levelControl = volume.id;
            if (NameBeginsWithNoCase(volume.name, micPrefix)) m_micVolumeControl = volume.id;
        } else if (source.type == LineType::Microphone) {
            m_micVolumeControl = volume.id;
        }
    }
    return true;
}

bool CWaveInMixer::FindMicrophoneSources(const Line& destination) {
    m_noSelector = true;
    m_micVolumeControl = -1;
    Control control;
    if (FindControl(destination.id, ControlType::Volume, control) && SetOne(control.id, 65535) == 0)
        m_micVolumeControl = m_levelControl = control.id;
    if (FindControl(destination.id, ControlType::Mute, control)) SetOne(control.id, 0);
    Line wavein;
    if (m_mixer->GetDestination(wavein) != 0) {
        AudioTrace("Mic - Failed to retrieve lineinfo for component type");
        return false;
    }
    for (uint32_t s = 0; s < wavein.connections; ++s) {
        Line source;
        if (m_mixer->GetSource(s, source) != 0) {
            AudioTrace("Mic - Failed to get Lineinfo for dwSource = %d", int(s));
            return false;
        }
        if (source.type != LineType::Microphone) continue;
        if (FindControl(source.id, ControlType::Volume, control)) m_micVolumeControl = m_levelControl = control.id;
        if (FindControl(source.id, ControlType::Mute, control)) {
            m_muteControl = control.id;
            SetOne(control.id, 0);
        }
    }
    return m_micVolumeControl != -1;
}

bool CWaveInMixer::FindMicrophoneLine() {
    m_noSelector = true;
    Line line;
    Control volume, mute;
    if (m_mixer->GetLineByType(LineType::Microphone, line) != 0 || !FindControl(line.id, ControlType::Volume, volume) ||
        !FindControl(line.id, ControlType::Mute, mute))
        return false;
    m_micVolumeControl = m_levelControl = volume.id;
    m_muteControl = mute.id;
    m_savedMute = IsNoMixerMuted();
    m_haveSavedMute = true;
    MuteNoMixer(false);
    return true;
}

bool CWaveInMixer::FindRootMicrophoneControls(const Line& destination) {
    std::vector<Control> controls;
    if (m_mixer->GetControls(destination.id, controls) != 0) return false;
    for (const Control& c : controls)
        if (c.type == ControlType::Mux) return false;
    Control volume, mute;
    if (!FindControl(destination.id, ControlType::Volume, volume) ||
        !FindControl(destination.id, ControlType::Mute, mute))
        return false;
    m_noSelector = true;
    m_micVolumeControl = m_levelControl = volume.id;
    AudioTrace("Mic root level found microphone volume control id = %d", int(volume.id));
    m_muteControl = mute.id;
    m_savedMute = IsNoMixerMuted();
    m_haveSavedMute = true;
    MuteNoMixer(false);
    if (controls.size() > 1) ScanBoostAndAgc(controls);
    return true;
}

void CWaveInMixer::EnforceMicrophone() {
    if (!m_open) return;
    m_savedLevel = GetLevel();
    if (m_noSelector) return;
    std::vector<uint32_t> values(m_items, 0);
    values[m_microphoneItem] = 1;
    const int result = m_mixer->SetValues(uint32_t(m_selectorControl), values);
    if (result != 0) {
        AudioTrace("CWaveInMixer::EnforceMicrophone - Error %d when enforcing microphone as being the wavein input",
                   result);
        return;
    }
    m_currentSelection = m_microphoneItem;
    m_levelControl = m_micVolumeControl;
}

void CWaveInMixer::UndoMicrophoneEnforce() {
    if (!m_open) return;
    SetLevel(m_savedLevel);
    if (m_noSelector) {
        // Where the line's mute was not read before it was unmuted, it stays
        // as it is.
        if (m_haveSavedMute) MuteNoMixer(m_savedMute);
        return;
    }
    // Without a selection seen at open there is nothing to put back.
    if (m_previousSelection >= m_items) return;
    std::vector<uint32_t> values(m_items, 0);
    values[m_previousSelection] = 1;
    const int result = m_mixer->SetValues(uint32_t(m_selectorControl), values);
    if (result != 0) {
        AudioTrace("CWaveInMixer::UndoMicrophoneEnforce - Error %d when enforcing microphone as being the wavein input",
                   result);
        return;
    }
    m_currentSelection = m_previousSelection;
}

void CWaveInMixer::CloseHandle() {
    m_mixer.reset();
    m_open = false;
}

void CWaveInMixer::Close() {
    if (!m_mixer) return;
    if (m_open) UndoMicrophoneEnforce();
    CloseHandle();
    m_boostControl = -1;
}

uint32_t CWaveInMixer::GetLevel() {
    if (!m_mixer) return 0;
    uint32_t value = 0;
    const int result = GetOne(m_micVolumeControl, value);
    if (result != 0) AudioTrace("CWaveInMixer::GetLevel - Error %d when getting microphone level", result);
    return value;
}

void CWaveInMixer::SetLevel(uint32_t value) {
    if (!m_mixer) return;
    const int result = SetOne(m_levelControl, value);
    if (result != 0) AudioTrace("CWaveInMixer::UndoMicrophoneEnforce - Error %d when setting microphone level", result);
}

bool CWaveInMixer::IsBoostOn() {
    if (!HasBoost()) return false;
    uint32_t value = 0;
    if (GetOne(m_boostControl, value) != 0) {
        AudioTrace("Mic - Failed to retrieve mic boost status");
        return false;
    }
    return value == 1;
}

bool CWaveInMixer::SetBoost(bool on) {
    if (!HasBoost()) return false;
    if (SetOne(m_boostControl, on ? 1 : 0) != 0) {
        AudioTrace("Mic - Failed to change mic boost button");
        return false;
    }
    return true;
}

void CWaveInMixer::MuteNoMixer(bool muted) {
    if (!m_mixer) return;
    const int result = SetOne(m_muteControl, muted ? 1 : 0);
    if (result != 0)
        AudioTrace("CVoipTransport::CSpeaker::CWaveInMixer::MuteNoMixer - Error %d setting mute status", result);
}

bool CWaveInMixer::IsNoMixerMuted() {
    if (!m_mixer) return false;
    uint32_t value = 0;
    const int result = GetOne(m_muteControl, value);
    if (result != 0) {
        AudioTrace("CVoipTransport::CSpeaker::CWaveInMixer::IsNoMixerMuted - Error %d getting mute status", result);
        return false;
    }
    return value == 1;
}

}  // namespace VoiceEngine

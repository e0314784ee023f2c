// The recording side of an ALSA card mixer seen as lines and controls: the
// recording destination holds the capture source selector (an enumerated
// capture element) and the "Capture" element's volume and switch; every
// other element with a capture volume or switch is a source line, a
// microphone when its name begins with "Mic"; switch-only elements become
// switch controls of the line they name (or of the destination).
//
// The playback side: the "Master" element is the speakers' destination line,
// every other element with a playback volume and switch a source line of
// it: "PCM" the wave line (which ALSA names so), a "Mic..." element the
// microphone's monitoring line. Values are read afresh from the card, so a
// change another program made is seen.
#include <algorithm>
#include <cstring>

#include "audio/devices/AlsaLibrary.h"
#include "audio/devices/AlsaWave.h"
#include "audio/devices/WaveInMixer.h"

namespace VoiceEngine {

namespace {

using LineType = IWaveMixerDevice::LineType;
using ControlType = IWaveMixerDevice::ControlType;

constexpr uint32_t kDestinationId = 0x10000;
constexpr int kErrorNoLine = 8;   // no such line or control
constexpr int kErrorDevice = 11;  // the card refused

class CAlsaMixerDevice : public IWaveMixerDevice {
public:
    // Control ids: element index × 8 + kind.
    enum Kind : uint32_t { kVolume = 1, kMute = 2, kSelector = 3, kSwitch = 4 };

    explicit CAlsaMixerDevice(snd_mixer_t* mixer) : m_mixer(mixer) {
        for (snd_mixer_elem_t* e = Alsa()->snd_mixer_first_elem(mixer); e != nullptr;
             e = Alsa()->snd_mixer_elem_next(e)) {
            if (!Alsa()->snd_mixer_selem_is_active(e)) continue;
            m_elements.push_back(e);
        }
        for (uint32_t i = 0; i < m_elements.size(); ++i) {
            snd_mixer_elem_t* e = m_elements[i];
            const std::string name = Alsa()->snd_mixer_selem_get_name(e);
            if (Alsa()->snd_mixer_selem_is_enum_capture(e)) {
                m_destinationControls.push_back({i * 8 + kSelector, ControlType::Mux, name,
                                                 uint32_t(std::max(0, Alsa()->snd_mixer_selem_get_enum_items(e)))});
            } else if (name == "Capture") {
                if (Alsa()->snd_mixer_selem_has_capture_volume(e))
                    m_destinationControls.push_back({i * 8 + kVolume, ControlType::Volume, name, 0});
                if (Alsa()->snd_mixer_selem_has_capture_switch(e))
                    m_destinationControls.push_back({i * 8 + kMute, ControlType::Mute, name, 0});
            } else if (Alsa()->snd_mixer_selem_has_capture_volume(e) ||
                       (Alsa()->snd_mixer_selem_has_capture_switch(e) && !IsSwitchOnly(e))) {
                m_sources.push_back(i);
            }
        }
        // Switch-only elements (a boost, an automatic gain control) go to
        // the source line whose name they begin with, else to the destination.
        for (uint32_t i = 0; i < m_elements.size(); ++i) {
            snd_mixer_elem_t* e = m_elements[i];
            if (!IsSwitchOnly(e) || Alsa()->snd_mixer_selem_is_enum_capture(e)) continue;
            const std::string name = Alsa()->snd_mixer_selem_get_name(e);
            if (name == "Capture") continue;
            uint32_t owner = kDestinationId;
            for (const uint32_t s : m_sources) {
                const std::string source = Alsa()->snd_mixer_selem_get_name(m_elements[s]);
                if (name != source && NameBeginsWithNoCase(name, source)) owner = s + 1;
            }
            m_switches.push_back({owner, {i * 8 + kSwitch, ControlType::Switch, name, 0}});
        }
    }
    ~CAlsaMixerDevice() override { Alsa()->snd_mixer_close(m_mixer); }

    int GetDestination(Line& line) override {
        line.id = kDestinationId;
        line.type = LineType::RecordingDestination;
        line.connections = uint32_t(m_sources.size());
        std::vector<Control> controls;
        GetControls(kDestinationId, controls);
        line.controls = uint32_t(controls.size());
        line.name = "Capture";
        return 0;
    }
    int GetSource(uint32_t index, Line& line) override {
        if (index >= m_sources.size()) return kErrorNoLine;
        return GetLineById(m_sources[index] + 1, line);
    }
    int GetLineById(uint32_t id, Line& line) override {
        if (id == 0 || id > m_elements.size() ||
            std::find(m_sources.begin(), m_sources.end(), id - 1) == m_sources.end())
            return kErrorNoLine;
        line.id = id;
        line.name = Alsa()->snd_mixer_selem_get_name(m_elements[id - 1]);
        line.type = NameBeginsWithNoCase(line.name, "Mic") ? LineType::Microphone : LineType::Other;
        line.connections = 0;
        std::vector<Control> controls;
        GetControls(id, controls);
        line.controls = uint32_t(controls.size());
        return 0;
    }
    int GetLineByType(LineType type, Line& line) override {
        for (const uint32_t s : m_sources)
            if (GetLineById(s + 1, line) == 0 && line.type == type) return 0;
        return kErrorNoLine;
    }
    int GetControls(uint32_t lineId, std::vector<Control>& controls) override {
        controls.clear();
        if (lineId == kDestinationId) {
            controls = m_destinationControls;
        } else if (lineId >= 1 && lineId <= m_elements.size()) {
            snd_mixer_elem_t* e = m_elements[lineId - 1];
            const std::string name = Alsa()->snd_mixer_selem_get_name(e);
            if (Alsa()->snd_mixer_selem_has_capture_volume(e))
                controls.push_back({(lineId - 1) * 8 + kVolume, ControlType::Volume, name, 0});
            if (Alsa()->snd_mixer_selem_has_capture_switch(e))
                controls.push_back({(lineId - 1) * 8 + kMute, ControlType::Mute, name, 0});
        } else {
            return kErrorNoLine;
        }
        for (const auto& [owner, control] : m_switches)
            if (owner == lineId) controls.push_back(control);
        return 0;
    }
    int GetItems(uint32_t controlId, std::vector<Item>& items) override {
        snd_mixer_elem_t* e = Element(controlId, kSelector);
        if (e == nullptr) return kErrorNoLine;
        items.clear();
        const int count = Alsa()->snd_mixer_selem_get_enum_items(e);
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            if (Alsa()->snd_mixer_selem_get_enum_item_name(e, unsigned(i), sizeof text - 1, text) < 0)
                return kErrorDevice;
            Item item;
            item.text = text;
            // The item's line is the source element of the same name.
            for (const uint32_t s : m_sources)
                if (item.text == Alsa()->snd_mixer_selem_get_name(m_elements[s])) item.lineId = s + 1;
            items.push_back(item);
        }
        return 0;
    }
    int GetValues(uint32_t controlId, std::vector<uint32_t>& values) override {
        snd_mixer_elem_t* e = Element(controlId, controlId % 8);
        if (e == nullptr) return kErrorNoLine;
        const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
        values.clear();
        switch (controlId % 8) {
            case kVolume: {
                long min = 0, max = 0, value = 0;
                if (Alsa()->snd_mixer_selem_get_capture_volume_range(e, &min, &max) < 0 ||
                    Alsa()->snd_mixer_selem_get_capture_volume(e, channel, &value) < 0)
                    return kErrorDevice;
                values.push_back(max > min ? uint32_t((value - min) * 65535 / (max - min)) : 0);
                return 0;
            }
            case kMute: {
                int on = 0;
                if (Alsa()->snd_mixer_selem_get_capture_switch(e, channel, &on) < 0) return kErrorDevice;
                values.push_back(on ? 0 : 1);
                return 0;
            }
            case kSwitch: {
                int on = 0;
                const int result = Alsa()->snd_mixer_selem_has_capture_switch(e)
                                       ? Alsa()->snd_mixer_selem_get_capture_switch(e, channel, &on)
                                       : Alsa()->snd_mixer_selem_get_playback_switch(e, channel, &on);
                if (result < 0) return kErrorDevice;
                values.push_back(on ? 1 : 0);
                return 0;
            }
            case kSelector: {
                unsigned item = 0;
                if (Alsa()->snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0) return kErrorDevice;
                values.assign(size_t(std::max(0, Alsa()->snd_mixer_selem_get_enum_items(e))), 0);
                if (item < values.size()) values[item] = 1;
                return 0;
            }
            default:
                return kErrorNoLine;
        }
    }
    int SetValues(uint32_t controlId, const std::vector<uint32_t>& values) override {
        snd_mixer_elem_t* e = Element(controlId, controlId % 8);
        if (e == nullptr || values.empty()) return kErrorNoLine;
        switch (controlId % 8) {
            case kVolume: {
                long min = 0, max = 0;
                if (Alsa()->snd_mixer_selem_get_capture_volume_range(e, &min, &max) < 0) return kErrorDevice;
                const long value =
                    min + long((int64_t(std::min<uint32_t>(values[0], 65535)) * (max - min) + 32767) / 65535);
                return Alsa()->snd_mixer_selem_set_capture_volume_all(e, value) < 0 ? kErrorDevice : 0;
            }
            case kMute:
                return Alsa()->snd_mixer_selem_set_capture_switch_all(e, values[0] == 1 ? 0 : 1) < 0 ? kErrorDevice : 0;
            case kSwitch: {
                const int on = values[0] != 0 ? 1 : 0;
                const int result = Alsa()->snd_mixer_selem_has_capture_switch(e)
                                       ? Alsa()->snd_mixer_selem_set_capture_switch_all(e, on)
                                       : Alsa()->snd_mixer_selem_set_playback_switch_all(e, on);
                return result < 0 ? kErrorDevice : 0;
            }
            case kSelector: {
                const int count = Alsa()->snd_mixer_selem_get_enum_items(e);
                if (count <= 0 || values.size() != size_t(count)) return kErrorDevice;
                const auto one = std::find(values.begin(), values.end(), 1u);
                if (one == values.end()) return kErrorDevice;
                const unsigned item = unsigned(one - values.begin());
                for (int c = 0; c <= int(SND_MIXER_SCHN_LAST); ++c)
                    if (Alsa()->snd_mixer_selem_has_capture_channel(e, snd_mixer_selem_channel_id_t(c)))
                        Alsa()->snd_mixer_selem_set_enum_item(e, snd_mixer_selem_channel_id_t(c), item);
                return Alsa()->snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, item) < 0 ? kErrorDevice : 0;
            }
            default:
                return kErrorNoLine;
        }
    }

private:
    static bool IsSwitchOnly(snd_mixer_elem_t* e) {
        return !Alsa()->snd_mixer_selem_has_capture_volume(e) && !Alsa()->snd_mixer_selem_has_playback_volume(e) &&
               (Alsa()->snd_mixer_selem_has_capture_switch(e) || Alsa()->snd_mixer_selem_has_playback_switch(e));
    }
    snd_mixer_elem_t* Element(uint32_t controlId, uint32_t kind) const {
        const uint32_t index = controlId / 8;
        if (controlId % 8 != kind || index >= m_elements.size()) return nullptr;
        return m_elements[index];
    }

    snd_mixer_t* m_mixer;
    std::vector<snd_mixer_elem_t*> m_elements;
    std::vector<Control> m_destinationControls;
    std::vector<uint32_t> m_sources;                       // element indexes
    std::vector<std::pair<uint32_t, Control>> m_switches;  // (line id, control)
};

class CAlsaPlaybackMixerDevice : public IWaveMixerDevice {
public:
    // Line ids: element index + 1; control ids: element index × 8 + kind.
    enum Kind : uint32_t { kVolume = 1, kMute = 2 };

    explicit CAlsaPlaybackMixerDevice(snd_mixer_t* mixer) : m_mixer(mixer) {
        for (snd_mixer_elem_t* e = Alsa()->snd_mixer_first_elem(mixer); e != nullptr;
             e = Alsa()->snd_mixer_elem_next(e)) {
            if (!Alsa()->snd_mixer_selem_is_active(e) || !Alsa()->snd_mixer_selem_has_playback_volume(e) ||
                !Alsa()->snd_mixer_selem_has_playback_switch(e))
                continue;
            const std::string name = Alsa()->snd_mixer_selem_get_name(e);
            if (name == "Master" && m_destination < 0)
                m_destination = int64_t(m_elements.size());
            else
                m_sources.push_back(uint32_t(m_elements.size()));
            m_elements.push_back(e);
        }
    }
    ~CAlsaPlaybackMixerDevice() override { Alsa()->snd_mixer_close(m_mixer); }

    bool HasDestination() const { return m_destination >= 0; }

    int GetDestination(Line& line) override {
        return HasDestination() ? GetLineById(uint32_t(m_destination) + 1, line) : kErrorNoLine;
    }
    int GetSource(uint32_t index, Line& line) override {
        if (index >= m_sources.size()) return kErrorNoLine;
        return GetLineById(m_sources[index] + 1, line);
    }
    int GetLineById(uint32_t id, Line& line) override {
        if (id == 0 || id > m_elements.size()) return kErrorNoLine;
        const std::string name = Alsa()->snd_mixer_selem_get_name(m_elements[id - 1]);
        line.id = id;
        line.controls = 2;
        line.connections = 0;
        line.name = name;
        if (int64_t(id - 1) == m_destination) {
            line.type = LineType::SpeakersDestination;
            line.connections = uint32_t(m_sources.size());
        } else if (name == "PCM" || NameBeginsWithNoCase(name, "Wave")) {
            line.type = LineType::WaveOut;
            line.name = name == "PCM" ? "Wave" : name;
        } else {
            line.type = NameBeginsWithNoCase(name, "Mic") ? LineType::Microphone : LineType::Other;
        }
        return 0;
    }
    int GetLineByType(LineType type, Line& line) override {
        for (uint32_t id = 1; id <= m_elements.size(); ++id)
            if (GetLineById(id, line) == 0 && line.type == type) return 0;
        return kErrorNoLine;
    }
    int GetControls(uint32_t lineId, std::vector<Control>& controls) override {
        controls.clear();
        if (lineId == 0 || lineId > m_elements.size()) return kErrorNoLine;
        const std::string name = Alsa()->snd_mixer_selem_get_name(m_elements[lineId - 1]);
        controls.push_back({(lineId - 1) * 8 + kVolume, ControlType::Volume, name, 0});
        controls.push_back({(lineId - 1) * 8 + kMute, ControlType::Mute, name, 0});
        return 0;
    }
    int GetItems(uint32_t, std::vector<Item>&) override { return kErrorNoLine; }
    int GetValues(uint32_t controlId, std::vector<uint32_t>& values) override {
        snd_mixer_elem_t* e = Element(controlId);
        if (e == nullptr) return kErrorNoLine;
        Alsa()->snd_mixer_handle_events(m_mixer);  // what others changed meanwhile
        const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
        values.clear();
        if (controlId % 8 == kVolume) {
            long min = 0, max = 0, value = 0;
            if (Alsa()->snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0 ||
                Alsa()->snd_mixer_selem_get_playback_volume(e, channel, &value) < 0)
                return kErrorDevice;
            values.push_back(max > min ? uint32_t((value - min) * 65535 / (max - min)) : 0);
            return 0;
        }
        int on = 0;
        if (Alsa()->snd_mixer_selem_get_playback_switch(e, channel, &on) < 0) return kErrorDevice;
        values.push_back(on ? 0 : 1);
        return 0;
    }
    int SetValues(uint32_t controlId, const std::vector<uint32_t>& values) override {
        snd_mixer_elem_t* e = Element(controlId);
        if (e == nullptr || values.empty()) return kErrorNoLine;
        if (controlId % 8 == kVolume) {
            long min = 0, max = 0;
            if (Alsa()->snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0) return kErrorDevice;
            const long value =
                min + long((int64_t(std::min<uint32_t>(values[0], 65535)) * (max - min) + 32767) / 65535);
            return Alsa()->snd_mixer_selem_set_playback_volume_all(e, value) < 0 ? kErrorDevice : 0;
        }
        return Alsa()->snd_mixer_selem_set_playback_switch_all(e, values[0] == 1 ? 0 : 1) < 0 ? kErrorDevice : 0;
    }

private:
    snd_mixer_elem_t* Element(uint32_t controlId) const {
        const uint32_t index = controlId / 8, kind = controlId % 8;
        if ((kind != kVolume && kind != kMute) || index >= m_elements.size()) return nullptr;
        return m_elements[index];
    }

    snd_mixer_t* m_mixer;
    std::vector<snd_mixer_elem_t*> m_elements;
    int64_t m_destination = -1;
    std::vector<uint32_t> m_sources;  // element indexes
};

// The control device of an ALSA device name: a control of the same name
// (as "default" and configured devices have), else the card it names.
std::vector<std::string> ControlNames(const std::string& pcmName) {
    std::vector<std::string> names{pcmName};
    const size_t card = pcmName.find("CARD=");
    if (card != std::string::npos) {
        std::string id = pcmName.substr(card + 5);
        id = id.substr(0, id.find(','));
        names.push_back("hw:CARD=" + id);
    } else {
        const size_t colon = pcmName.find(':');
        if (colon != std::string::npos) {
            std::string id = pcmName.substr(colon + 1);
            id = id.substr(0, id.find(','));
            names.push_back("hw:" + id);
        }
    }
    return names;
}

// The loaded simple mixer of the first control device of `pcmName` that
// opens (null when none does).
snd_mixer_t* OpenCardMixer(const std::string& pcmName) {
    if (Alsa() == nullptr) return nullptr;
    for (const std::string& name : ControlNames(pcmName)) {
        snd_mixer_t* mixer = nullptr;
        if (Alsa()->snd_mixer_open(&mixer, 0) < 0) return nullptr;
        if (Alsa()->snd_mixer_attach(mixer, name.c_str()) == 0 &&
            Alsa()->snd_mixer_selem_register(mixer, nullptr, nullptr) == 0 && Alsa()->snd_mixer_load(mixer) == 0)
            return mixer;
        Alsa()->snd_mixer_close(mixer);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<IWaveMixerDevice> OpenAlsaWaveInMixer(const std::string& pcmName) {
    snd_mixer_t* mixer = OpenCardMixer(pcmName);
    return mixer != nullptr ? std::make_unique<CAlsaMixerDevice>(mixer) : nullptr;
}

std::unique_ptr<IWaveMixerDevice> OpenAlsaWaveOutMixer(const std::string& pcmName) {
    snd_mixer_t* mixer = OpenCardMixer(pcmName);
    if (mixer == nullptr) return nullptr;
    auto device = std::make_unique<CAlsaPlaybackMixerDevice>(mixer);
    if (!device->HasDestination()) return nullptr;  // a card without speakers' volume
    return device;
}

}  // namespace VoiceEngine

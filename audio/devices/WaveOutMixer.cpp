#include "audio/devices/WaveOutMixer.h"

#include <map>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/AlsaWave.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

namespace {

using LineType = IWaveMixerDevice::LineType;
using ControlType = IWaveMixerDevice::ControlType;

// Below this a volume counts as turned down to nothing.
constexpr uint32_t kAudible = 10;
constexpr uint32_t kFullVolume = 65535;
constexpr uint32_t kMasterVolume = 40000;
constexpr uint32_t kMonitoringVolume = 65000;

}  // namespace

// ------------------------------------------------------------------ the mixer

bool CWaveOutMixer::FindControls(uint32_t lineId, int64_t& volume, int64_t& mute) {
    volume = mute = -1;
    std::vector<IWaveMixerDevice::Control> controls;
    if (m_mixer->GetControls(lineId, controls) != 0) return false;
    for (const auto& c : controls) {
        if (c.type == ControlType::Volume && volume < 0) volume = c.id;
        if (c.type == ControlType::Mute && mute < 0) mute = c.id;
    }
    return volume >= 0 && mute >= 0;
}

bool CWaveOutMixer::FindLines() {
    IWaveMixerDevice::Line speakers;
    if (m_mixer->GetLineByType(LineType::SpeakersDestination, speakers) != 0) return false;
    m_speakerLineId = speakers.id;
    m_waveLine = m_micLine = false;
    m_waveLineId = m_micLineId = 0;
    for (uint32_t i = 0; i < speakers.connections; ++i) {
        IWaveMixerDevice::Line source;
        if (m_mixer->GetSource(i, source) != 0) return false;
        if (source.type == LineType::Microphone) {
            m_micLine = true;
            m_micLineId = source.id;
        } else if (source.type == LineType::WaveOut && !m_waveLine && NameBeginsWithNoCase(source.name, "wave")) {
            m_waveLine = true;
            m_waveLineId = source.id;
        }
    }
    if (!FindControls(m_speakerLineId, m_mainVolume, m_mainMute)) return false;
    if (m_waveLine && !FindControls(m_waveLineId, m_waveVolume, m_waveMute)) m_waveLine = false;
    if (m_micLine && !FindControls(m_micLineId, m_micVolume, m_micMute)) m_micLine = false;
    return true;
}

bool CWaveOutMixer::Open(std::unique_ptr<IWaveMixerDevice> mixer) {
    Close();
    m_inactive = mixer == nullptr;
    if (m_inactive) return true;
    m_mixer = std::move(mixer);
    if (!FindLines()) {
        CloseHandle();
        return false;
    }
    m_savedMainVolume = GetMainVolume();
    m_savedWaveVolume = GetWaveVolume();
    m_savedMicVolume = GetMicVolume();
    m_savedMainMute = IsMainMuted();
    m_savedWaveMute = IsWaveMuted();
    m_savedMicMute = IsMicMuted();
    if (GetWaveVolume() < kAudible) SetWaveVolume(kFullVolume);
    SetWaveMute(false);
    SetMicMute(true);
    SetMicVolume(0);
    SetMainMute(false);
    if (m_savedMainVolume < kAudible) SetMainVolume(kMasterVolume);
    m_micMonitoring = false;
    return true;
}

void CWaveOutMixer::Close() {
    if (m_inactive || !m_mixer) return;
    // The master and wave volumes stay where the call left them.
    SetMicVolume(m_savedMicVolume);
    SetMainMute(m_savedMainMute);
    SetWaveMute(m_savedWaveMute);
    SetMicMute(m_savedMicMute);
    CloseHandle();
}

void CWaveOutMixer::CloseHandle() {
    m_mixer.reset();
    m_waveLine = m_micLine = false;
    m_mainVolume = m_waveVolume = m_micVolume = m_mainMute = m_waveMute = m_micMute = -1;
}

uint32_t CWaveOutMixer::GetVolume(bool present, int64_t control, const char* name) {
    if (m_inactive || !m_mixer || !present || control < 0) return 0;
    std::vector<uint32_t> values;
    const int result = m_mixer->GetValues(uint32_t(control), values);
    if (result != 0 || values.empty()) {
        AudioTrace("CVoiceEngine::CWaveOutMixer::Get%sVolume - Error %d getting volume", name, result);
        return 0;
    }
    return values[0];
}

void CWaveOutMixer::SetVolume(bool present, int64_t control, uint32_t value, const char* name) {
    if (m_inactive || !m_mixer || !present || control < 0) return;
    const int result = m_mixer->SetValues(uint32_t(control), {value});
    if (result != 0) AudioTrace("CVoiceEngine::CWaveOutMixer::Set%sVolume - Error %d setting volume", name, result);
}

bool CWaveOutMixer::IsMuted(bool present, int64_t control, const char* name) {
    if (m_inactive || !m_mixer || !present || control < 0) return false;
    std::vector<uint32_t> values;
    const int result = m_mixer->GetValues(uint32_t(control), values);
    if (result != 0 || values.empty()) {
        AudioTrace("CVoiceEngine::CWaveOutMixer::Is%sMuted - Error %d getting mute status", name, result);
        return false;
    }
    return values[0] == 1;
}

void CWaveOutMixer::SetMute(bool present, int64_t control, bool muted, const char* name) {
    if (m_inactive || !m_mixer || !present || control < 0) return;
    const int result = m_mixer->SetValues(uint32_t(control), {muted ? 1u : 0u});
    if (result != 0) AudioTrace("CVoiceEngine::CWaveOutMixer::Set%sMute - Error %d setting mute status", name, result);
}

uint32_t CWaveOutMixer::GetMainVolume() { return GetVolume(true, m_mainVolume, "Main"); }
void CWaveOutMixer::SetMainVolume(uint32_t value) { SetVolume(true, m_mainVolume, value, "Main"); }
bool CWaveOutMixer::IsMainMuted() { return IsMuted(true, m_mainMute, "Main"); }
void CWaveOutMixer::SetMainMute(bool muted) { SetMute(true, m_mainMute, muted, "Main"); }
uint32_t CWaveOutMixer::GetWaveVolume() { return GetVolume(m_waveLine, m_waveVolume, "Wave"); }
void CWaveOutMixer::SetWaveVolume(uint32_t value) { SetVolume(m_waveLine, m_waveVolume, value, "Wave"); }
bool CWaveOutMixer::IsWaveMuted() { return IsMuted(m_waveLine, m_waveMute, "Wave"); }
void CWaveOutMixer::SetWaveMute(bool muted) { SetMute(m_waveLine, m_waveMute, muted, "Wave"); }
uint32_t CWaveOutMixer::GetMicVolume() { return GetVolume(m_micLine, m_micVolume, "Mic"); }
void CWaveOutMixer::SetMicVolume(uint32_t value) { SetVolume(m_micLine, m_micVolume, value, "Mic"); }
bool CWaveOutMixer::IsMicMuted() { return IsMuted(m_micLine, m_micMute, "Mic"); }
void CWaveOutMixer::SetMicMute(bool muted) { SetMute(m_micLine, m_micMute, muted, "Mic"); }

bool CWaveOutMixer::SetMicMonitoring(bool on) {
    if (on != m_micMonitoring) {
        if (on) {
            SetMicMute(false);
            SetMicVolume(kMonitoringVolume);
        } else {
            SetMicMute(true);
        }
        m_micMonitoring = on;
    }
    return true;
}

void CWaveOutMixer::SetMasterLevel(uint32_t value) {
    if (!m_inactive) SetMainVolume(value & 0xFFFF);
}

// ------------------------------------------------------------------ the table

namespace {

struct MixerEntry {
    int32_t count = 0;
    std::unique_ptr<CWaveOutMixer> mixer;
    std::string pcm;  // empty: the device has no card mixer
};

struct DeviceTable {
    platform::Mutex lock;
    std::map<std::string, int32_t> names GUARDED_BY(lock);
    std::map<int32_t, MixerEntry> numbers GUARDED_BY(lock);
};

DeviceTable& Table() {
    static DeviceTable table;
    return table;
}

}  // namespace

void RefreshWaveOutDeviceTable(const std::vector<TWaveOutDevice>& devices) {
    // Of several devices of one name the last one is listed.
    std::map<std::string, std::pair<int32_t, std::string>> present;
    for (size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].name.empty()) present[devices[i].name] = {int32_t(i), devices[i].pcm};
    DeviceTable& t = Table();
    std::map<int32_t, MixerEntry> old;
    platform::MutexLock lock(t.lock);
    old.swap(t.numbers);
    for (const auto& [name, device] : present) {
        auto known = t.names.find(name);
        MixerEntry entry;
        if (known != t.names.end()) {
            auto previous = old.find(known->second);
            if (previous != old.end()) {
                entry = std::move(previous->second);
                old.erase(previous);
            }
            known->second = device.first;
        } else {
            t.names[name] = device.first;
        }
        entry.pcm = device.second;
        t.numbers[device.first] = std::move(entry);
    }
    for (auto it = t.names.begin(); it != t.names.end();)
        it = present.count(it->first) ? std::next(it) : t.names.erase(it);
    // The mixers of devices that are gone are restored and closed with `old`,
    // under the lock as every mixer is.
    old.clear();
}

void RefreshWaveOutDeviceTable(IAudioEndpointSystem& system) {
    std::vector<TWaveOutDevice> devices;
    const uint32_t count = GetWaveDeviceCount(system, eRender);
    for (uint32_t i = 0; i < count; ++i) {
        TWaveOutDevice device;  // unnamed (unreadable): no entry
        if (!GetWaveDeviceName(system, eRender, i, device.name)) device.name.clear();
        devices.push_back(std::move(device));
    }
    RefreshWaveOutDeviceTable(devices);
}

void RefreshAlsaWaveOutDeviceTable() {
    std::vector<TWaveOutDevice> devices;
    for (const WaveDeviceInfo& info : ListWaveDevices(false)) devices.push_back({info.name, info.pcm});
    RefreshWaveOutDeviceTable(devices);
}

void AcquireWaveOutMixer(int32_t deviceNumber) {
    DeviceTable& t = Table();
    platform::MutexLock lock(t.lock);
    auto it = t.numbers.find(deviceNumber);
    if (it == t.numbers.end()) return;
    MixerEntry& entry = it->second;
    if (entry.count > 0) {
        ++entry.count;
        return;
    }
    auto mixer = std::make_unique<CWaveOutMixer>();
    std::unique_ptr<IWaveMixerDevice> device;
    if (!entry.pcm.empty()) {
        device = OpenAlsaWaveOutMixer(entry.pcm);
        if (!device) return;  // no card mixer: the device plays as the user left it
    }
    if (!mixer->Open(std::move(device))) return;
    entry.mixer = std::move(mixer);
    entry.count = 1;
}

void ReleaseWaveOutMixer(int32_t deviceNumber) {
    DeviceTable& t = Table();
    platform::MutexLock lock(t.lock);
    auto it = t.numbers.find(deviceNumber);
    if (it == t.numbers.end() || it->second.count <= 0) return;
    if (--it->second.count == 0) it->second.mixer.reset();
}

int32_t GetWaveOutMixerUsers(int32_t deviceNumber) {
    DeviceTable& t = Table();
    platform::MutexLock lock(t.lock);
    auto it = t.numbers.find(deviceNumber);
    return it == t.numbers.end() ? -1 : it->second.count;
}

bool UseWaveOutMixer(int32_t deviceNumber, const std::function<void(CWaveOutMixer&)>& use) {
    DeviceTable& t = Table();
    platform::MutexLock lock(t.lock);
    auto it = t.numbers.find(deviceNumber);
    if (it == t.numbers.end() || !it->second.mixer) return false;
    use(*it->second.mixer);
    return true;
}

}  // namespace VoiceEngine

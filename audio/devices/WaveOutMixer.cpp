#include "audio/devices/WaveOutMixer.h"

#include <map>
#include <memory>
#include <string>

#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

bool CWaveOutMixer::Open(uint32_t) { return true; }

void CWaveOutMixer::Close() {}

bool CWaveOutMixer::SetMicMonitoring(bool on) {
    m_micMonitoring = on;
    return true;
}

namespace {

struct MixerEntry {
    int32_t count = 0;
    std::unique_ptr<CWaveOutMixer> mixer;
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

void RefreshWaveOutDeviceTable(IAudioEndpointSystem& system) {
    std::map<std::string, int32_t> present;
    const uint32_t count = GetWaveDeviceCount(system, eRender);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (GetWaveDeviceName(system, eRender, i, name)) present[name] = int32_t(i);
    }
    DeviceTable& t = Table();
    std::map<int32_t, MixerEntry> old;
    {
        platform::MutexLock lock(t.lock);
        old.swap(t.numbers);
        for (const auto& [name, number] : present) {
            auto known = t.names.find(name);
            MixerEntry entry;
            if (known != t.names.end()) {
                auto previous = old.find(known->second);
                if (previous != old.end()) {
                    entry = std::move(previous->second);
                    old.erase(previous);
                }
                known->second = number;
            } else {
                t.names[name] = number;
            }
            t.numbers[number] = std::move(entry);
        }
        for (auto it = t.names.begin(); it != t.names.end();)
            it = present.count(it->first) ? std::next(it) : t.names.erase(it);
    }
    // The mixers of devices that are gone are closed with `old`.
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
    if (!mixer->Open(uint32_t(deviceNumber))) return;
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

}  // namespace VoiceEngine

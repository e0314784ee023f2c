/*
 * Keeps two process-wide settings, the default endpoint system and the device change handler, and
 * derives the numbered wave device list from whichever system it is handed. The list is enumerated
 * afresh on each call, so a number holds only while no endpoint comes or goes. The default is an
 * atomic pointer that is borrowed, not owned.
 */
#include "audio/devices/AudioEndpoints.h"

#include <atomic>
#include <cstring>

#include "audio/devices/FileAudioSystem.h"
#include "platform/sync/Sync.h"

namespace VoiceEngine {

bool AudioSessionGuid::operator==(const AudioSessionGuid& other) const {
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

// Data1, Data2 and Data3 in little-endian order, as the GUID is laid out.
const AudioSessionGuid kCallAudioSessionGuid = {
    {0xE5, 0xCD, 0x30, 0x96, 0x8E, 0x66, 0x88, 0x41, 0xA0, 0xEB, 0xC4, 0x40, 0xB6, 0x6B, 0x3E, 0x0A}};

std::string WaveNameOf(const std::string& friendlyName) {
    if (friendlyName.size() <= 31) return friendlyName;
    // Byte 31 is the first one dropped. If a two-byte character fills bytes 30 and 31, cut moves
    // back to 30 and the name ends before it.
    size_t cut = 31;
    // Back off continuation bytes so that no character is split.
    while (cut > 0 && (uint8_t(friendlyName[cut]) & 0xC0) == 0x80) --cut;
    return friendlyName.substr(0, cut);
}

uint32_t GetWaveDeviceCount(IAudioEndpointSystem& system, EAudioDataFlow flow) {
    std::vector<AudioEndpoint> endpoints;
    if (!system.EnumerateEndpoints(flow, endpoints)) return 0;
    return uint32_t(endpoints.size());
}

bool GetWaveDeviceName(IAudioEndpointSystem& system, EAudioDataFlow flow, uint32_t number, std::string& name) {
    std::vector<AudioEndpoint> endpoints;
    if (!system.EnumerateEndpoints(flow, endpoints) || number >= endpoints.size()) return false;
    name = WaveNameOf(endpoints[number].friendlyName);
    return true;
}

namespace {
std::atomic<IAudioEndpointSystem*> g_defaultSystem{nullptr};
}

void SetDefaultAudioSystem(IAudioEndpointSystem* system) { g_defaultSystem = system; }

namespace {
platform::Mutex g_deviceChangeMutex;
std::function<void()> g_deviceChangeHandler GUARDED_BY(g_deviceChangeMutex);
}  // namespace

void SetDeviceChangeHandler(std::function<void()> handler) {
    platform::MutexLock lock(g_deviceChangeMutex);
    g_deviceChangeHandler = std::move(handler);
}

void NotifyDeviceChange() {
    // The handler runs under the mutex, so once SetDeviceChangeHandler returns, the old handler is
    // no longer running.
    platform::MutexLock lock(g_deviceChangeMutex);
    if (g_deviceChangeHandler) g_deviceChangeHandler();
}

IAudioEndpointSystem* CreatePulseAudioSystem();

IAudioEndpointSystem& GetDefaultAudioSystem() {
    if (IAudioEndpointSystem* system = g_defaultSystem) return *system;
    // Created on the first call that finds no system set, then kept.
    static IAudioEndpointSystem* pulse = CreatePulseAudioSystem();
    return *pulse;
}

}  // namespace VoiceEngine

#pragma once
// The wave-in and wave-out devices on ALSA: numbered device lists, and
// devices that record into or play from buffers the caller queues, with a
// callback for every recorded or played buffer and for the close. The ALSA
// headers stay in the implementation.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread/Thread.h"

namespace VoiceEngine {

enum class EWaveResult : uint32_t {
    Ok = 0,
    Error,          // the device refused the operation
    BadDevice,      // no device with that number
    InvalidHandle,  // the device is not open
    NoMemory,
    StillPlaying,  // buffers are still queued
    BadFormat,     // the device cannot take the format
};

// The message of a device callback.
enum class EWaveMessage { Data, Done, Close };

struct WaveDeviceInfo {
    std::string name;  // as shown (at most 31 characters)
    std::string pcm;   // the ALSA device name that opens it
};

// The devices in the order they are numbered: "default" first, then every
// device ALSA lists for the direction (the devices its configuration names
// with a hint, and the sound cards).
std::vector<WaveDeviceInfo> ListWaveDevices(bool capture);
bool GetWaveDeviceCaps(bool capture, int32_t number, WaveDeviceInfo& info);
const char* GetWaveErrorText(EWaveResult result);
// Whether a device or control name begins with `prefix`, without regard to case.
bool NameBeginsWithNoCase(std::string_view name, std::string_view prefix);
// A card of the family whose devices record and play at the engine's rate.
inline bool IsEssWaveDevice(std::string_view name) { return NameBeginsWithNoCase(name, "ESS 1969"); }

// Called on the device's own thread (or the caller's, when it pumps).
using WaveCallback = void (*)(void* instance, EWaveMessage message, uint32_t index);

// Records 16-bit mono PCM into the queued buffers, one after the other.
class CAlsaWaveIn {
public:
    CAlsaWaveIn() = default;
    ~CAlsaWaveIn();
    CAlsaWaveIn(const CAlsaWaveIn&) = delete;
    CAlsaWaveIn& operator=(const CAlsaWaveIn&) = delete;

    // Without a thread of its own (runThread false) nothing is recorded until
    // the owner calls Pump.
    EWaveResult Open(int32_t device, uint32_t rate, WaveCallback callback, void* instance, bool runThread = true);
    // Queues a buffer under its index; its bytes are filled, then Data is
    // called with the index.
    EWaveResult AddBuffer(uint32_t index, uint8_t* data, uint32_t bytes);
    EWaveResult Start();
    // Stops recording and hands every queued buffer back as recorded (with
    // what it holds so far).
    EWaveResult Reset();
    EWaveResult Close();
    // The bytes recorded into a buffer handed back.
    uint32_t GetRecorded(uint32_t index) const;
    bool IsOpen() const { return m_pcm != nullptr; }
    const std::string& GetPcmName() const { return m_pcmName; }
    // Records the next queued buffer on the caller's thread: true when one
    // was handed back.
    bool Pump();

private:
    struct Buffer {
        uint8_t* data = nullptr;
        uint32_t bytes = 0;
        uint32_t recorded = 0;
    };
    void DriverThread();
    // Reads into the front buffer; true when it is full (or the device failed).
    bool FillFront(int waitMs);
    void HandBack(uint32_t index);

    void* m_pcm = nullptr;  // snd_pcm_t
    std::string m_pcmName;
    WaveCallback m_callback = nullptr;
    void* m_instance = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Buffer> m_buffers;
    std::deque<uint32_t> m_queue;
    bool m_started = false;
    bool m_stopping = false;
    std::atomic<bool> m_failed{false};
    platform::Thread m_thread;
    bool m_threadRunning = false;
};

// Plays 16-bit mono PCM: each written buffer is copied into the device's
// ring and handed back at once with Done; the device position says how much
// of it has been heard.
class CAlsaWaveOut {
public:
    CAlsaWaveOut() = default;
    ~CAlsaWaveOut();
    CAlsaWaveOut(const CAlsaWaveOut&) = delete;
    CAlsaWaveOut& operator=(const CAlsaWaveOut&) = delete;

    // `ringMs`: how much audio the device may hold ahead of what is heard.
    EWaveResult Open(int32_t device, uint32_t rate, uint32_t ringMs, WaveCallback callback, void* instance);
    EWaveResult Write(uint32_t index, const uint8_t* data, uint32_t bytes);
    // The bytes heard since the open, in 32 bits as a driver counts them.
    EWaveResult GetPosition(uint32_t& bytes);
    EWaveResult Restart();
    EWaveResult Reset();
    EWaveResult Close();
    bool IsOpen() const { return m_pcm != nullptr; }

private:
    void* m_pcm = nullptr;  // snd_pcm_t
    WaveCallback m_callback = nullptr;
    void* m_instance = nullptr;
    uint64_t m_framesWritten = 0;
    std::mutex m_mutex;
};

}  // namespace VoiceEngine

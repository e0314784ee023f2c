#include "audio/devices/AlsaWave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/devices/AlsaLibrary.h"
#include "platform/text/Case.h"

namespace VoiceEngine {

namespace {

snd_pcm_t* Pcm(void* handle) { return static_cast<snd_pcm_t*>(handle); }

// Opens `name` for 16-bit mono at `rate`, the ring holding `ringMs`.
EWaveResult OpenPcm(const std::string& name, snd_pcm_stream_t stream, uint32_t rate, uint32_t ringMs, snd_pcm_t*& out) {
    out = nullptr;
    if (Alsa() == nullptr) return EWaveResult::BadDevice;
    snd_pcm_t* pcm = nullptr;
    if (Alsa()->snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) return EWaveResult::BadDevice;
    std::vector<char> hwBytes(Alsa()->snd_pcm_hw_params_sizeof());
    auto* hw = reinterpret_cast<snd_pcm_hw_params_t*>(hwBytes.data());
    unsigned int exact = rate;
    snd_pcm_uframes_t period = rate / 50;  // 20 ms
    snd_pcm_uframes_t ring = snd_pcm_uframes_t(rate) * ringMs / 1000;
    int dir = 0;
    bool ok = Alsa()->snd_pcm_hw_params_any(pcm, hw) >= 0 &&
              Alsa()->snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              Alsa()->snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
              Alsa()->snd_pcm_hw_params_set_channels(pcm, hw, 1) >= 0 &&
              Alsa()->snd_pcm_hw_params_set_rate_near(pcm, hw, &exact, &dir) >= 0 && exact == rate;
    if (ok) {
        Alsa()->snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
        Alsa()->snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring);
        ok = Alsa()->snd_pcm_hw_params(pcm, hw) >= 0;
    }
    if (ok) {
        std::vector<char> swBytes(Alsa()->snd_pcm_sw_params_sizeof());
        auto* sw = reinterpret_cast<snd_pcm_sw_params_t*>(swBytes.data());
        ok = Alsa()->snd_pcm_sw_params_current(pcm, sw) >= 0 &&
             Alsa()->snd_pcm_sw_params_set_start_threshold(pcm, sw, 1) >= 0 && Alsa()->snd_pcm_sw_params(pcm, sw) >= 0;
    }
    if (!ok) {
        Alsa()->snd_pcm_close(pcm);
        return EWaveResult::BadFormat;
    }
    out = pcm;
    return EWaveResult::Ok;
}

bool IsListed(const std::vector<WaveDeviceInfo>& list, const std::string& pcm) {
    return std::any_of(list.begin(), list.end(), [&](const WaveDeviceInfo& d) { return d.pcm == pcm; });
}

}  // namespace

std::vector<WaveDeviceInfo> ListWaveDevices(bool capture) {
    std::vector<WaveDeviceInfo> list{{"default", "default"}};
    // The configuration may have changed since the last look (a new device,
    // another user configuration).
    if (Alsa() == nullptr) return list;
    Alsa()->snd_config_update();
    void** hints = nullptr;
    if (Alsa()->snd_device_name_hint(-1, "pcm", &hints) < 0) return list;
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = Alsa()->snd_device_name_get_hint(*hint, "NAME");
        char* io = Alsa()->snd_device_name_get_hint(*hint, "IOID");
        const bool fits = io == nullptr || std::strcmp(io, capture ? "Input" : "Output") == 0;
        if (name != nullptr && fits && std::strcmp(name, "null") != 0 && !IsListed(list, name)) {
            WaveDeviceInfo info;
            info.pcm = name;
            info.name = info.pcm.substr(0, 31);
            list.push_back(info);
        }
        free(name);
        free(io);
    }
    Alsa()->snd_device_name_free_hint(hints);
    return list;
}

bool GetWaveDeviceCaps(bool capture, int32_t number, WaveDeviceInfo& info) {
    if (number < 0) return false;
    const std::vector<WaveDeviceInfo> list = ListWaveDevices(capture);
    if (size_t(number) >= list.size()) return false;
    info = list[size_t(number)];
    return true;
}

bool NameBeginsWithNoCase(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && platform::text::EqualsNoCase(name.substr(0, prefix.size()), prefix);
}

const char* GetWaveErrorText(EWaveResult result) {
    switch (result) {
        case EWaveResult::Ok:
            return "The command completed successfully.";
        case EWaveResult::Error:
            return "The device reported an error.";
        case EWaveResult::BadDevice:
            return "The device could not be opened.";
        case EWaveResult::InvalidHandle:
            return "The device is not open.";
        case EWaveResult::NoMemory:
            return "Out of memory.";
        case EWaveResult::StillPlaying:
            return "Buffers are still queued.";
        case EWaveResult::BadFormat:
            return "The device does not support 16-bit mono at this rate.";
    }
    return "Unknown error.";
}

// ---------------------------------------------------------------- wave in

CAlsaWaveIn::~CAlsaWaveIn() {
    // Buffers still queued are dropped first, or the close would refuse;
    // the owner hears of nothing any more.
    m_callback = nullptr;
    if (m_pcm != nullptr) Reset();
    Close();
}

EWaveResult CAlsaWaveIn::Open(int32_t device, uint32_t rate, WaveCallback callback, void* instance, bool runThread) {
    if (m_pcm != nullptr) return EWaveResult::Error;
    WaveDeviceInfo info;
    if (!GetWaveDeviceCaps(true, device == -1 ? 0 : device, info)) return EWaveResult::BadDevice;
    snd_pcm_t* pcm = nullptr;
    const EWaveResult result = OpenPcm(info.pcm, SND_PCM_STREAM_CAPTURE, rate, 200, pcm);
    if (result != EWaveResult::Ok) return result;
    m_pcm = pcm;
    m_pcmName = info.pcm;
    m_callback = callback;
    m_instance = instance;
    m_started = false;
    m_stopping = false;
    m_failed = false;
    m_buffers.clear();
    m_queue.clear();
    if (runThread) {
        m_threadRunning = m_thread.Start([this] { DriverThread(); });
        if (!m_threadRunning) {
            Alsa()->snd_pcm_close(pcm);
            m_pcm = nullptr;
            return EWaveResult::NoMemory;
        }
    }
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveIn::AddBuffer(uint32_t index, uint8_t* data, uint32_t bytes) {
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    if (data == nullptr || bytes < 2) return EWaveResult::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buffers.size() <= index) m_buffers.resize(size_t(index) + 1);
    m_buffers[index] = Buffer{data, bytes & ~1u, 0};
    m_queue.push_back(index);
    m_changed.notify_all();
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveIn::Start() {
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    const int state = Alsa()->snd_pcm_state(Pcm(m_pcm));
    if (state != SND_PCM_STATE_RUNNING && Alsa()->snd_pcm_start(Pcm(m_pcm)) < 0) return EWaveResult::Error;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = true;
    m_changed.notify_all();
    return EWaveResult::Ok;
}

uint32_t CAlsaWaveIn::GetRecorded(uint32_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_buffers.size() ? m_buffers[index].recorded : 0;
}

bool CAlsaWaveIn::FillFront(int waitMs) {
    uint32_t index = 0;
    Buffer buffer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty() || !m_started) return false;
        index = m_queue.front();
        buffer = m_buffers[index];
    }
    snd_pcm_t* pcm = Pcm(m_pcm);
    while (buffer.recorded < buffer.bytes) {
        const snd_pcm_sframes_t got =
            Alsa()->snd_pcm_readi(pcm, buffer.data + buffer.recorded, (buffer.bytes - buffer.recorded) / 2);
        if (got > 0) {
            buffer.recorded += uint32_t(got) * 2;
            continue;
        }
        if (got == -EAGAIN || got == 0) {
            // Nothing yet: wait for the device, once, then report back.
            if (waitMs <= 0 || Alsa()->snd_pcm_wait(pcm, waitMs) <= 0) break;
            waitMs = 0;
            continue;
        }
        // An overrun (or a suspended device): start again where it stands.
        if (Alsa()->snd_pcm_recover(pcm, int(got), 1) < 0 || Alsa()->snd_pcm_start(pcm) < 0) {
            m_failed = true;
            break;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue.empty() || m_queue.front() != index) return false;  // handed back by a reset meanwhile
    m_buffers[index].recorded = buffer.recorded;
    return buffer.recorded >= buffer.bytes || m_failed;
}

void CAlsaWaveIn::HandBack(uint32_t index) {
    if (m_callback != nullptr) m_callback(m_instance, EWaveMessage::Data, index);
}

bool CAlsaWaveIn::Pump() {
    if (m_pcm == nullptr || !FillFront(0)) return false;
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty()) return false;
        index = m_queue.front();
        m_queue.pop_front();
    }
    HandBack(index);
    return true;
}

void CAlsaWaveIn::DriverThread() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || (m_started && !m_queue.empty() && !m_failed); });
            if (m_stopping) return;
        }
        if (!FillFront(20)) continue;
        uint32_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) continue;
            index = m_queue.front();
            m_queue.pop_front();
        }
        HandBack(index);
    }
}

EWaveResult CAlsaWaveIn::Reset() {
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    std::deque<uint32_t> queued;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = false;
        queued.swap(m_queue);
    }
    Alsa()->snd_pcm_drop(Pcm(m_pcm));
    Alsa()->snd_pcm_prepare(Pcm(m_pcm));
    for (const uint32_t index : queued) HandBack(index);
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveIn::Close() {
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty()) return EWaveResult::StillPlaying;
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_threadRunning) {
        m_thread.Join();
        m_threadRunning = false;
    }
    Alsa()->snd_pcm_close(Pcm(m_pcm));
    m_pcm = nullptr;
    if (m_callback != nullptr) m_callback(m_instance, EWaveMessage::Close, 0);
    m_callback = nullptr;
    return EWaveResult::Ok;
}

// ---------------------------------------------------------------- wave out

CAlsaWaveOut::~CAlsaWaveOut() {
    m_callback = nullptr;
    if (m_pcm != nullptr) Reset();
    Close();
}

EWaveResult CAlsaWaveOut::Open(int32_t device, uint32_t rate, uint32_t ringMs, WaveCallback callback, void* instance) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pcm != nullptr) return EWaveResult::Error;
    WaveDeviceInfo info;
    if (!GetWaveDeviceCaps(false, device == -1 ? 0 : device, info)) return EWaveResult::BadDevice;
    snd_pcm_t* pcm = nullptr;
    const EWaveResult result = OpenPcm(info.pcm, SND_PCM_STREAM_PLAYBACK, rate, std::max<uint32_t>(ringMs, 100), pcm);
    if (result != EWaveResult::Ok) return result;
    m_pcm = pcm;
    m_callback = callback;
    m_instance = instance;
    m_framesWritten = 0;
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveOut::Write(uint32_t index, const uint8_t* data, uint32_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
        snd_pcm_t* pcm = Pcm(m_pcm);
        snd_pcm_uframes_t left = bytes / 2;
        int waits = 0;
        while (left > 0) {
            const snd_pcm_sframes_t put = Alsa()->snd_pcm_writei(pcm, data, left);
            if (put > 0) {
                data += put * 2;
                left -= snd_pcm_uframes_t(put);
                m_framesWritten += uint64_t(put);
                continue;
            }
            if (put == -EAGAIN || put == 0) {
                // The ring is full: wait for room, at most a few times.
                if (++waits > 5 || Alsa()->snd_pcm_wait(pcm, 100) < 0) break;
                continue;
            }
            // Ran dry (everything written was heard) or suspended: go on from here.
            if (Alsa()->snd_pcm_recover(pcm, int(put), 1) < 0) return EWaveResult::Error;
        }
        if (left > 0) return EWaveResult::Error;
    }
    if (m_callback != nullptr) m_callback(m_instance, EWaveMessage::Done, index);
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveOut::GetPosition(uint32_t& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    snd_pcm_sframes_t delay = 0;
    const int state = Alsa()->snd_pcm_state(Pcm(m_pcm));
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING) {
        if (Alsa()->snd_pcm_delay(Pcm(m_pcm), &delay) < 0) delay = 0;
    } else if (state == SND_PCM_STATE_PREPARED) {
        // Not started: everything written is still waiting.
        snd_pcm_sframes_t avail = Alsa()->snd_pcm_avail(Pcm(m_pcm));
        snd_pcm_uframes_t ring = 0, period = 0;
        if (avail >= 0 && Alsa()->snd_pcm_get_params(Pcm(m_pcm), &ring, &period) == 0)
            delay = snd_pcm_sframes_t(ring) - avail;
    }
    delay = std::clamp<snd_pcm_sframes_t>(delay, 0, snd_pcm_sframes_t(m_framesWritten));
    bytes = uint32_t((m_framesWritten - uint64_t(delay)) * 2);
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveOut::Restart() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    if (Alsa()->snd_pcm_state(Pcm(m_pcm)) == SND_PCM_STATE_PREPARED && m_framesWritten > 0)
        Alsa()->snd_pcm_start(Pcm(m_pcm));
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveOut::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
    Alsa()->snd_pcm_drop(Pcm(m_pcm));
    Alsa()->snd_pcm_prepare(Pcm(m_pcm));
    m_framesWritten = 0;
    return EWaveResult::Ok;
}

EWaveResult CAlsaWaveOut::Close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pcm == nullptr) return EWaveResult::InvalidHandle;
        // What is still in the ring is played out before the device goes.
        Alsa()->snd_pcm_nonblock(Pcm(m_pcm), 0);
        Alsa()->snd_pcm_drain(Pcm(m_pcm));
        Alsa()->snd_pcm_close(Pcm(m_pcm));
        m_pcm = nullptr;
    }
    if (m_callback != nullptr) m_callback(m_instance, EWaveMessage::Close, 0);
    m_callback = nullptr;
    return EWaveResult::Ok;
}

}  // namespace VoiceEngine

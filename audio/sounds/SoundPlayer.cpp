#include "audio/sounds/SoundPlayer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/devices/AudioEndpoints.h"
#include "audio/sounds/PcmConverter.h"
#include "audio/sounds/SoundDevice.h"
#include "framework/core/logtrace/LogTrace.h"

using Tav::Ng::Synchronization::CFrameworkLock;
using namespace std::chrono_literals;

// The device's stream and the buffer it plays, shared by the player and its
// feeding thread. The thread alone touches the stream once it runs. It
// holds the stream while a buffer is out and for a second after (the next
// sound often follows at once: a stop and a new ring, key after key); an
// open player that plays nothing keeps no stream on the device for longer
// (an idle stream of a sound would stay where it is when the user moves the
// calls to another speaker), and the next buffer opens the device again.
struct CSoundPlayer::CFeed {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the player under `mutex`.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t loops = 1;
    TNotify notify;
    uint64_t generation = 0;
    bool active = false;  // a buffer is out and not given back yet
    bool stopRequested = false;
    bool quit = false;
    bool closed = false;  // the thread has let go of the stream
    bool gone = false;    // the device stopped taking samples: the next Open opens it anew

    // The thread's own.
    std::string endpoint;  // the device, for opening it again
    std::unique_ptr<VoiceEngine::IAudioEndpointStream> stream;
    // When an idle stream goes: a second after its last use, and never
    // before the sound written out has left the device's queue (a stream
    // that goes drops what it holds).
    static constexpr auto kIdleKeep = 1000ms;
    std::chrono::steady_clock::time_point keepUntil = std::chrono::steady_clock::now() + kIdleKeep;
    VoiceEngine::WAVEFORMATEX mix;
    uint16_t sourceChannels = 1;
    uint32_t sourceRate = 8000;

    void Run();

private:
    struct TPosition {
        uint64_t generation = ~0ull;
        uint32_t offset = 0;  // bytes of the buffer converted
        uint32_t loopsDone = 0;
        std::vector<int16_t> pending;  // converted, not written yet
        std::unique_ptr<CPcmConverter> converter;
    } m_position;

    bool Pump(uint64_t playing);
    bool Gone();
    void LetGoOfTheStream(std::unique_lock<std::mutex>& lock);
    void Convert(size_t free);

public:
    // The buffer is given back: once per buffer, played out or stopped.
    void FinishLocked();
};

void CSoundPlayer::CFeed::Run() {
    std::unique_lock lock(mutex);
    while (!quit) {
        // An idle feed lets go of the device and sleeps until a buffer
        // comes; a playing one looks at the device every 10 ms.
        if (active) {
            changed.wait_for(lock, 10ms, [this] { return quit || stopRequested; });
        } else if (stream) {
            if (!changed.wait_until(lock, keepUntil, [this] { return quit || active; })) LetGoOfTheStream(lock);
            continue;
        } else {
            changed.wait(lock, [this] { return quit || active; });
        }
        if (quit) break;
        if (!active) continue;
        if (stopRequested) {
            const uint64_t stopping = generation;
            lock.unlock();
            if (stream) stream->Reset();
            keepUntil = std::chrono::steady_clock::now() + kIdleKeep;
            lock.lock();
            // A player that gave up waiting has given the buffer back itself.
            if (generation == stopping) FinishLocked();
            continue;
        }
        if (!stream) {
            lock.unlock();
            const bool opened =
                OpenSoundStreamOf(VoiceEngine::eRender, endpoint, stream, mix) == ESoundDeviceResult::Ok;
            lock.lock();
            if (!opened) {
                // As a device that went away: the buffer ends, the next Open opens anew.
                gone = true;
                if (active && !stopRequested) FinishLocked();
                continue;
            }
            // The device's format may have changed meanwhile.
            m_position.generation = ~0ull;
        }
        if (m_position.generation != generation) {
            m_position = TPosition();
            m_position.generation = generation;
            m_position.converter =
                std::make_unique<CPcmConverter>(sourceRate, sourceChannels, mix.nSamplesPerSec, mix.nChannels);
        }
        const uint64_t playing = generation;
        lock.unlock();
        const bool ended = Pump(playing);
        uint64_t latency100ns = 0;
        if (ended && !stream->GetStreamLatency(latency100ns)) latency100ns = 0;
        keepUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(latency100ns / 10) + kIdleKeep;
        lock.lock();
        if (ended && active && !stopRequested && generation == playing) FinishLocked();
    }
    lock.unlock();
    stream.reset();
    lock.lock();
    closed = true;
    changed.notify_all();
}

// Writes what the device has room for; true once the whole buffer (every
// loop of it) is written and the device has played it out.
bool CSoundPlayer::CFeed::Pump(uint64_t playing) {
    uint32_t padding = 0, bufferFrames = 0;
    // A device that went away gives the buffer back as ended.
    if (!stream->GetCurrentPadding(padding) || !stream->GetBufferSize(bufferFrames)) return Gone();
    TPosition& at = m_position;
    const size_t free = bufferFrames > padding ? bufferFrames - padding : 0;
    {
        // The caller's samples are read only while they are still lent out:
        // a player that gave up on the device may have dropped them.
        std::lock_guard lock(mutex);
        if (generation != playing) return false;
        if (at.loopsDone >= loops && at.pending.empty()) return padding == 0;
        Convert(free);
    }
    const size_t frames = std::min(free, at.pending.size() / mix.nChannels);
    if (frames == 0) return false;
    if (!stream->Render(reinterpret_cast<const uint8_t*>(at.pending.data()), static_cast<uint32_t>(frames), false))
        return Gone();
    at.pending.erase(at.pending.begin(), at.pending.begin() + static_cast<std::ptrdiff_t>(frames * mix.nChannels));
    return false;
}

void CSoundPlayer::CFeed::LetGoOfTheStream(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<VoiceEngine::IAudioEndpointStream> idle = std::move(stream);
    lock.unlock();
    idle.reset();
    lock.lock();
    changed.notify_all();
}

// The device took no more: the buffer ends as played, and the player opens
// the device again for the next one.
bool CSoundPlayer::CFeed::Gone() {
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log("Sound - the device stopped taking samples");
    std::lock_guard lock(mutex);
    gone = true;
    return true;
}

// Converts the buffer (loop after loop) until `free` frames are waiting.
void CSoundPlayer::CFeed::Convert(size_t free) {
    TPosition& at = m_position;
    const uint32_t frameBytes = sourceChannels * 2u;
    const uint8_t* bytes = data;
    const uint32_t length = size;
    while (at.pending.size() / mix.nChannels < free && at.loopsDone < loops) {
        const uint32_t chunk = std::min<uint32_t>(length - at.offset, 1024 * frameBytes) / frameBytes * frameBytes;
        at.converter->Convert(reinterpret_cast<const int16_t*>(bytes + at.offset), chunk / frameBytes, at.pending);
        at.offset += chunk;
        if (chunk == 0 || at.offset + frameBytes > length) {
            at.offset = 0;
            ++at.loopsDone;
        }
    }
}

void CSoundPlayer::CFeed::FinishLocked() {
    active = false;
    stopRequested = false;
    if (notify.window != nullptr)
        platform::win::PostMessage(notify.window, notify.message, notify.wParam, notify.lParam);
    changed.notify_all();
}

// ------------------------------------------------------------------ player

CSoundPlayer::CSoundPlayer() = default;

CSoundPlayer::~CSoundPlayer() { Close(); }

bool CSoundPlayer::Open(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
                        uint32_t bitsPerSample, int32_t* errorCode, std::string* errorText) {
    CFrameworkLock lock;
    return OpenDevice(deviceId, deviceName, stereo, samplesPerSec, bitsPerSample, errorCode, errorText);
}

bool CSoundPlayer::OpenWithNotify(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
                                  uint32_t bitsPerSample, platform::win::HWND window, platform::win::UINT message,
                                  platform::win::WPARAM wParam, platform::win::LPARAM lParam, int32_t* errorCode,
                                  std::string* errorText) {
    CFrameworkLock lock;
    const bool same = m_iState != eClosed && m_iDeviceId == deviceId && m_csDeviceName == deviceName &&
                      m_bStereo == stereo && m_uiSamplesPerSec == samplesPerSec && m_uiBitsPerSample == bitsPerSample &&
                      !FeedGone();
    if (!OpenDevice(deviceId, deviceName, stereo, samplesPerSec, bitsPerSample, errorCode, errorText)) return false;
    if (!same) m_Notify = TNotify{window, message, wParam, lParam};
    return true;
}

bool CSoundPlayer::OpenDevice(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
                              uint32_t bitsPerSample, int32_t* errorCode, std::string* errorText) {
    if (m_iState != eClosed && m_iDeviceId == deviceId && m_csDeviceName == deviceName && m_bStereo == stereo &&
        m_uiSamplesPerSec == samplesPerSec && m_uiBitsPerSample == bitsPerSample && !FeedGone())
        return true;
    CloseDevice();
    m_iDeviceId = deviceId;
    m_csDeviceName = deviceName;
    m_Notify = TNotify();
    auto feed = std::make_shared<CFeed>();
    const ESoundDeviceResult opened =
        OpenSoundStream(VoiceEngine::eRender, deviceId, bitsPerSample, feed->stream, feed->mix, &feed->endpoint);
    if (opened != ESoundDeviceResult::Ok) {
        if (errorCode != nullptr) *errorCode = static_cast<int32_t>(opened);
        if (errorText != nullptr) *errorText = GetSoundDeviceErrorText(opened);
        m_iState = eClosed;
        return false;
    }
    feed->sourceChannels = stereo ? 2 : 1;
    feed->sourceRate = samplesPerSec;
    // The thread keeps the feed for as long as it runs, so a device that
    // does not let go within the wait cannot touch a player that is gone.
    std::thread([feed] { feed->Run(); }).detach();
    m_pFeed = std::move(feed);
    m_iState = eOpen;
    m_bStereo = stereo;
    m_uiSamplesPerSec = samplesPerSec;
    m_uiBitsPerSample = bitsPerSample;
    return true;
}

bool CSoundPlayer::FeedGone() {
    if (!m_pFeed) return false;
    std::lock_guard feedLock(m_pFeed->mutex);
    return m_pFeed->gone;
}

void CSoundPlayer::Close() {
    CFrameworkLock lock;
    CloseDevice();
}

void CSoundPlayer::CloseDevice() {
    if (m_pFeed) {
        StopLocked();
        std::unique_lock feedLock(m_pFeed->mutex);
        m_pFeed->quit = true;
        m_pFeed->changed.notify_all();
        m_pFeed->changed.wait_for(feedLock, std::chrono::milliseconds(kDeviceWaitMs),
                                  [this]() NO_THREAD_SAFETY_ANALYSIS { return m_pFeed->closed; });
        feedLock.unlock();
        m_pFeed.reset();
    }
    m_Notify = TNotify();
    m_iState = eClosed;
    m_iDeviceId = -1;
}

bool CSoundPlayer::Play(const uint8_t* samples, uint32_t size, uint32_t loops, std::string* errorText) {
    CFrameworkLock lock;
    StopLocked();
    if (m_iState != eOpen || !m_pFeed) {
        if (errorText != nullptr) *errorText = "Device not open for playing";
        return false;
    }
    if (samples == nullptr || size < (m_bStereo ? 4u : 2u)) {
        if (errorText != nullptr) *errorText = GetSoundDeviceErrorText(ESoundDeviceResult::InvalidParameter);
        return false;
    }
    {
        std::lock_guard feedLock(m_pFeed->mutex);
        m_pFeed->data = samples;
        m_pFeed->size = size;
        m_pFeed->loops = loops > 1 ? loops : 1;
        m_pFeed->notify = m_Notify;
        ++m_pFeed->generation;
        m_pFeed->active = true;
        m_pFeed->changed.notify_all();
    }
    m_iState = ePlaying;
    return true;
}

bool CSoundPlayer::IsPlaying() {
    CFrameworkLock lock;
    if (m_iState != ePlaying) return false;
    std::lock_guard feedLock(m_pFeed->mutex);
    if (m_pFeed->active) return true;
    m_iState = eOpen;
    return false;
}

void CSoundPlayer::Stop() {
    CFrameworkLock lock;
    StopLocked();
}

// Asks the thread to give the buffer back and waits for that, a bounded time.
void CSoundPlayer::StopLocked() {
    if (m_iState != ePlaying) return;
    m_iState = eOpen;
    std::unique_lock feedLock(m_pFeed->mutex);
    if (!m_pFeed->active) return;
    m_pFeed->stopRequested = true;
    m_pFeed->changed.notify_all();
    CFeed& feed = *m_pFeed;
    if (!feed.changed.wait_for(feedLock, std::chrono::milliseconds(kDeviceWaitMs), [&feed] { return !feed.active; })) {
        // The device did not answer: the buffer counts as given back (its
        // message goes now), and the thread no longer reads it.
        ++feed.generation;
        feed.FinishLocked();
    }
}

int32_t CSoundPlayer::GetDeviceId() {
    CFrameworkLock lock;
    return m_iDeviceId;
}

int32_t CSoundPlayer::GetState() {
    CFrameworkLock lock;
    return m_iState;
}

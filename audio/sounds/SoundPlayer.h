#pragma once
// Plays one 16-bit PCM buffer on a playout device of the audio system, once
// or looped, and can post a window message each time a buffer ends (played
// out or stopped). The caller keeps the samples alive while they play.
// The device's stream is fed by a thread of the player's own; the public
// operations run under the framework lock and never wait on that thread
// without a time-out.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "platform/win/Window.h"

class CSoundPlayer {
public:
    // How long Stop and Close wait for the device to give the sound back.
    static constexpr uint32_t kDeviceWaitMs = 3000;

    CSoundPlayer();
    virtual ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    bool Open(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
              uint32_t bitsPerSample, int32_t* errorCode = nullptr, std::string* errorText = nullptr);
    bool OpenWithNotify(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
                        uint32_t bitsPerSample, platform::win::HWND window, platform::win::UINT message,
                        platform::win::WPARAM wParam, platform::win::LPARAM lParam, int32_t* errorCode = nullptr,
                        std::string* errorText = nullptr);
    void Close();
    bool Play(const uint8_t* samples, uint32_t size, uint32_t loops, std::string* errorText = nullptr);
    bool IsPlaying();
    void Stop();

    int32_t GetDeviceId();
    int32_t GetState();

    struct CFeed;

private:
    enum EState : int32_t { eClosed = 0, eOpen = 1, ePlaying = 2 };
    struct TNotify {
        platform::win::HWND window = nullptr;
        platform::win::UINT message = 0;
        platform::win::WPARAM wParam = 0;
        platform::win::LPARAM lParam = 0;
    };
    bool OpenDevice(int32_t deviceId, const std::string& deviceName, bool stereo, uint32_t samplesPerSec,
                    uint32_t bitsPerSample, int32_t* errorCode, std::string* errorText) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseDevice() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool FeedGone() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StopLocked() REQUIRES(TAV_FRAMEWORK_MUTEX);

    int32_t m_iState GUARDED_BY(TAV_FRAMEWORK_MUTEX) = eClosed;
    TNotify m_Notify GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iDeviceId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    std::string m_csDeviceName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_bStereo GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    uint32_t m_uiSamplesPerSec GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_uiBitsPerSample GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    // Shared with the feeding thread, which keeps it while it runs.
    std::shared_ptr<CFeed> m_pFeed GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

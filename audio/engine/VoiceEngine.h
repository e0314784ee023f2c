#pragma once
// CVoiceEngine: the one public entry of the audio engine. Calls, the
// conference controller and the audio test each own one for the lifetime of
// their audio; it forwards every operation to its pipeline, holds a counted
// reference on the speaker's wave-out mixer while mixer control is on, and
// sets the speaker mute again after a start.
//
// The facade takes no lock: its owner calls it while holding the application
// lock handed to Init, which the engine's own threads take as well.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/WaveFile.h"
#include "audio/devices/AudioEndpoints.h"
#include "audio/devices/WaveOutMixer.h"
#include "audio/engine/VoiceEngineTypes.h"
#include "platform/sync/Sync.h"

namespace VoiceEngine {

class CVoipTransport;

class CVoiceEngine {
public:
    using CWaveOutMixer = VoiceEngine::CWaveOutMixer;

    CVoiceEngine();
    // An engine on other devices or another clock; without threads the owner
    // drives the capture passes and the jitter buffer's steps.
    CVoiceEngine(IAudioEndpointSystem& system, IMultimediaTimer& timer, bool runThreads,
                 EAudioDeviceFamily family = EAudioDeviceFamily::Endpoints);
    // An engine on the wave-in and wave-out devices.
    explicit CVoiceEngine(EAudioDeviceFamily family, IMultimediaTimer& timer = GetSystemMultimediaTimer(),
                          bool runThreads = true);
    ~CVoiceEngine();
    CVoiceEngine(const CVoiceEngine&) = delete;
    CVoiceEngine& operator=(const CVoiceEngine&) = delete;

    bool Init(platform::RecursiveMutex* lock, const AudioSessionGuid* session, const char* configuration,
              uint32_t headerRoom, int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
              VoiceEventCallback eventCallback, VoiceFrameCallback frameCallback, bool mixerControl);
    bool InitConference(platform::RecursiveMutex* lock, const char* configuration, uint32_t headerRoom,
                        int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                        VoiceEventCallback eventCallback, ConferenceFrameCallback frameCallback, bool mixerControl);
    bool Start(int32_t codec, void* sendContext);
    void Stop();
    bool IsInitialized() const;
    bool IsRunning() const;
    bool ChangeDevice(int32_t microphone, int32_t speaker);
    bool ChangeCodec(int32_t codec);
    void WriteFrame(const uint8_t* payload, uint32_t size, uint16_t sequence);

    bool AddConferenceParticipant(void* context, int32_t codec, int32_t& handle);
    void StartConferenceParticipant(int32_t handle);
    void RemoveConferenceParticipant(int32_t handle, void** context);
    void WriteConferenceFrame(int32_t handle, const uint8_t* payload, uint32_t size, uint16_t sequence);
    bool ChangeConferenceParticipantCodec(int32_t handle, int32_t codec);
    void GetConferenceParticipantStatistics(int32_t handle, CConferenceParticipantStatistics& record);
    void GetCallStatistics(CVoiceCallStatistics& record);
    void ResetStatistics();
    void GetLevels(float& level1, float& level2, float& level3, float& level4);

    void Hold();
    void Resume();
    void SetMicMute(bool muted);
    bool IsMicMuted();
    void SetSpeakerMute(bool muted);
    bool IsSpeakerMuted();

    bool InsertSound(const uint8_t* pcm, uint32_t bytes, uint32_t sampleRate, bool loop, int32_t id);
    bool InsertSoundWithFormat(const uint8_t* pcm, uint32_t bytes, const WAVEFORMATEX* format, bool loop, int32_t id);
    void StopSound();
    bool InsertDtmfTone(char digit, int32_t id);

    void EnableReceiveProcessing(bool on);
    bool IsReceiveProcessingEnabled();
    void EnableEchoProcessing(bool on);
    bool IsEchoProcessingEnabled();
    void SetEchoOption1(bool on);
    bool GetEchoOption1();
    void SetEchoOption2(bool on);
    bool GetEchoOption2();
    void GetEchoFilter(float* buffer, int maximum, int& count);

    bool StartPlayoutRecording(const std::string& fileName);
    void StopPlayoutRecording();
    bool StartCallRecording(const std::string& fileName);
    void StopCallRecording();
    void SetPlayoutDebugRecording(bool on, const std::string& fileName);
    void SetEchoDebugRecording1(bool on, const std::string& fileName);
    void SetEchoDebugRecording2(bool on, const std::string& fileName);
    void SetEchoDebugRecording3(bool on, const std::string& fileName);
    void SetEchoDebugRecording4(bool on, const std::string& fileName);
    void SetVadDebugRecording1(bool on, const std::string& fileName);
    void SetVadDebugRecording2(bool on, const std::string& fileName);

    std::string GetConfiguration();
    void SupplyConfiguration(const char* text);
    static void GetVersion(int& high, int& low);

    // The pipeline, for owners that drive the engine's steps themselves (null
    // when it could not be made).
    CVoipTransport* GetTransport() { return m_transport.get(); }

private:
    std::unique_ptr<CVoipTransport> m_transport;
    bool m_mixerControl = true;
    int32_t m_mixerDevice = -1;
};

}  // namespace VoiceEngine

#pragma once
// The audio pipeline of one audio session: it holds the microphone and
// speaker, the audio computation with echo control, the jitter buffer, the
// DTMF detector, the event thread, the conference mixer, the codec and the
// device configuration; it starts and stops them in order, carries each
// captured frame through the encoder to the owner, and each received payload
// through the decoder and the jitter buffer to the speaker.
//
// It takes no lock of its own: its owner calls every operation while holding
// the application lock it handed to Init, and the engine's threads take the
// same lock around each frame, packet or event they hand on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/CodecManager.h"
#include "audio/codecs/DeviceSettings.h"
#include "audio/codecs/DtmfDetector.h"
#include "audio/devices/AudioEndpoints.h"
#include "audio/devices/WaveMicrophone.h"
#include "audio/devices/WaveSpeaker.h"
#include "audio/devices/WmAudioPlay.h"
#include "audio/devices/WmAudioRecord.h"
#include "audio/dsp/AudioComputation.h"
#include "audio/dsp/FrequencyDomainProcessor.h"
#include "audio/engine/ApplicationLock.h"
#include "audio/engine/CallbackEvents.h"
#include "audio/engine/Conferencer.h"
#include "audio/engine/VoiceEngineTypes.h"
#include "audio/jitter/JitterBuffer.h"
#include "framework/xml/XmlDocument.h"
#include "platform/sync/Sync.h"

namespace VoiceEngine {

class CVoipTransport : private IAudioComputationHost {
public:
    static constexpr uint32_t kBufferBytes = 1466;
    // The capture delivers frames of this length; each is encoded and sent
    // as it comes.
    static constexpr uint32_t kCaptureFrameMs = 20;
    // The jitter buffer keeps this much more than the speaker's latency.
    static constexpr int kPlayoutMarginMs = 20;
    using CMicrophone = VoiceEngine::CMicrophone;

    // The devices come from `system` (endpoints) or from the wave-in and
    // wave-out devices, as `family` says for the object's whole life; the
    // jitter buffers run on `timer`. With `runThreads` false no capture or
    // playout thread runs: the owner drives the capture passes and the
    // jitter buffers' steps itself.
    explicit CVoipTransport(IAudioEndpointSystem& system = GetDefaultAudioSystem(),
                            IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThreads = true,
                            EAudioDeviceFamily family = EAudioDeviceFamily::Endpoints);
    ~CVoipTransport() override;
    CVoipTransport(const CVoipTransport&) = delete;
    CVoipTransport& operator=(const CVoipTransport&) = delete;

    bool Init(platform::RecursiveMutex* lock, const AudioSessionGuid* session, uint32_t headerRoom,
              int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
              VoiceFrameCallback frameCallback, ConferenceFrameCallback conferenceCallback,
              VoiceEventCallback eventCallback, bool mixerControl);
    bool InitConference(platform::RecursiveMutex* lock, const char* configuration, uint32_t headerRoom,
                        int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                        ConferenceFrameCallback conferenceCallback, VoiceEventCallback eventCallback,
                        bool mixerControl);
    bool Start(int32_t codec, void* sendContext);
    bool Stop();
    bool ChangeDevice(int32_t microphone, int32_t speaker);
    bool ChangeCodec(int32_t codec);
    void WriteFrame(const uint8_t* payload, uint32_t size, uint16_t sequence);

    bool AddConferenceParticipant(void* context, int32_t codec, int32_t& handle);
    void StartConferenceParticipant(int32_t handle);
    void RemoveConferenceParticipant(int32_t handle, void** context);
    void WriteConferenceFrame(int32_t handle, const uint8_t* payload, uint32_t size, uint16_t sequence);
    bool ChangeConferenceParticipantCodec(int32_t handle, int32_t codec);
    void GetConferenceParticipantStatistics(int32_t handle, CConferenceParticipantStatistics& record);

    void Hold();
    void Resume();
    void SetMicMute(bool muted);
    bool IsMicMuted();
    void SetSpeakerMute(bool muted) {
        if (m_coreAudio)
            m_play.SetSpeakerMute(muted);
        else
            m_speakerWave.SetSpeakerMute(muted);
    }
    bool IsSpeakerMuted() const { return m_coreAudio ? m_play.IsSpeakerMuted() : m_speakerWave.IsSpeakerMuted(); }

    bool InsertSound(const uint8_t* pcm, uint32_t bytes, uint32_t sampleRate, bool loop, int32_t id);
    bool InsertSoundWithFormat(const uint8_t* pcm, uint32_t bytes, const WAVEFORMATEX* format, bool loop, int32_t id);
    void StopSound();
    bool InsertDtmfTone(char digit, int32_t id);

    void GetCallStatistics(CVoiceCallStatistics& record);
    void ResetStatistics() { m_jitterBuffer.Reset(); }
    void GetLevels(float& l1, float& l2, float& l3, float& l4) { m_computation.GetLevels(l1, l2, l3, l4); }

    bool StartPlayoutRecording(const std::string& fileName) { return m_computation.StartSpeakerRecording(fileName); }
    void StopPlayoutRecording() { m_computation.StopSpeakerRecording(); }
    bool StartCallRecording(const std::string& fileName) { return m_computation.StartCallRecording(fileName); }
    void StopCallRecording() { m_computation.StopCallRecording(); }
    void SetPlayoutDebugRecording(bool on, const std::string& fileName);
    void SetEchoDebugRecording(int which, bool on, const std::string& fileName);
    void SetVadDebugRecording(int which, bool on, const std::string& fileName);

    void EnableEchoProcessing(bool on) { m_computation.SetEchoCancellation(on); }
    bool IsEchoProcessingEnabled() const { return m_computation.IsEchoCancellationOn(); }
    void SetEchoOption1(bool on) { m_computation.SetAdaptationFrozen(on); }
    bool GetEchoOption1() const { return m_computation.IsAdaptationFrozen(); }
    void SetEchoOption2(bool on) { m_computation.SetPostFilter(on); }
    bool GetEchoOption2() const { return m_computation.IsPostFilterOn(); }
    void GetEchoFilter(float* buffer, int maximum, int& count);
    void EnableReceiveProcessing(bool on) { m_receiveProcessing = on; }
    bool IsReceiveProcessingEnabled() const { return m_receiveProcessing; }

    void SupplyConfiguration(const char* text);
    std::string GetConfiguration();

    bool IsInitialized() const { return m_initialized; }
    bool IsRunning() const { return m_running; }
    bool IsHeld() const { return m_held; }
    bool IsConferenceMode() const { return m_conferenceMode; }
    int GetSampleRate() const { return m_sampleRate; }
    int32_t GetCodec() const { return m_codec; }

    // For owners that drive the engine's steps themselves.
    CWmAudio_Record& GetRecord() { return m_record; }
    CWmAudio_Play& GetPlay() { return m_play; }
    CMicrophone& GetMicrophone() { return m_microphoneWave; }
    CSpeaker_waveout& GetWaveSpeaker() { return m_speakerWave; }
    bool IsCoreAudio() const { return m_coreAudio; }
    // One capture pass of the active microphone object (for owners that
    // drive the engine's steps themselves).
    bool RunCapturePass() { return m_coreAudio ? m_record.RunCapturePass() : m_microphoneWave.RunCapturePass(); }
    CJitterBuffer& GetJitterBuffer() { return m_jitterBuffer; }
    CConferencer& GetConferencer() { return m_conferencer; }

    // The entries of the components (capture, computation, conferencer).
    static void OnMicrophoneFrame(void* context, int16_t* samples, uint32_t bytes, uint32_t timeLow, uint32_t timeHigh,
                                  bool modified);
    static void PostEvent(uintptr_t context, int32_t code, uintptr_t value);
    static void ConferenceRelay(void* pipeline, void* owner, int32_t handle, uint8_t* buffer, uint32_t length);
    void SendEncodedFrame(const int16_t* samples, uint32_t bytes);

private:
    bool FailStart(const char* text);
    bool ReinitCodec(int32_t codec);
    void DeliverFrame(uint32_t length, int32_t handle, void* context);
    template <class Lookup>
    const int16_t* ThreeFrames(std::vector<int16_t>& out, uint32_t position, Lookup lookup);

    // The audio computation's view of the devices.
    int GetSpeakerPlayoutPosition(int64_t captureTime) override;
    bool GetMicrophoneClockRate(double& ratio) override;
    bool GetSpeakerClockRate(double& ratio) override;
    const int16_t* GetSpeakerFrameMix(int position, bool& notWritten, bool& underrunEnded) override;
    const int16_t* GetSpeakerFrame(int position, bool& notWritten) override;
    void MixInto(int position, int16_t* mix) override { m_conferencer.MixSpeaker(uint32_t(position), mix); }
    void Distribute(int16_t* frame, const int16_t* speakerFrame) override {
        m_conferencer.MixParticipants(frame, speakerFrame);
    }
    void SendMicrophoneFrame(const int16_t* frame, int bytes) override { SendEncodedFrame(frame, uint32_t(bytes)); }
    void InsertLocalFrame(const int16_t* frame, int bytes, uint16_t sequence) override {
        m_jitterBuffer.WriteFrame(frame, bytes, sequence, 0);
    }
    bool HasMicrophoneBoost() override { return !m_coreAudio && m_microphoneWave.GetMixer().HasBoost(); }
    void SetMicrophoneVolume(int volume) override;
    void SetMicrophoneBoost(bool on) override {
        if (!m_coreAudio) m_microphoneWave.GetMixer().SetBoost(on);
    }
    bool IsMicrophoneRunning() const { return m_coreAudio ? m_record.IsRunning() : m_microphoneWave.IsSampling(); }
    bool LookUpDevice(bool capture, int32_t number, std::string& name);
    bool InitMicrophone();
    int32_t PlayoutBufferedBytes();
    CDeviceHistoryTable& GetDeviceHistoryTable() override { return m_history; }

    IAudioEndpointSystem& m_system;
    // Endpoints, or the wave-in and wave-out devices.
    const bool m_coreAudio;
    AudioSessionGuid m_session = kCallAudioSessionGuid;
    bool m_initialized = false;
    bool m_running = false;
    VoiceFrameCallback m_frameCallback = nullptr;
    void* m_sendContext = nullptr;
    VoiceEventCallback m_eventCallback = nullptr;
    void* m_context = nullptr;
    platform::RecursiveMutex* m_lockMutex = nullptr;
    CApplicationLock m_lock;
    int32_t m_microphone = -1, m_speaker = -1;
    std::string m_microphoneName, m_speakerName;
    int m_sampleRate = 0;
    int32_t m_overheadBase = 0;
    uint32_t m_headerRoom = 0;
    int32_t m_codec = 0;
    bool m_held = false;
    bool m_mixerControl = false;
    // The computation writes its history back when it goes: the table must
    // outlive it.
    CDeviceHistoryTable m_history;
    CWmAudio_Play m_play;
    CWmAudio_Record m_record;
    CMicrophone m_microphoneWave;
    CSpeaker_waveout m_speakerWave;
    uint32_t m_lastWaveOutLatency = 0;
    CAudioComputation m_computation;
    CJitterBuffer m_jitterBuffer;
    Tav::Ng::Xml::CXmlDocument m_document;
    std::string m_deviceKey;
    CDeviceSettings m_settings;
    CDtmfDetector m_dtmf;
    CCallbackEvents m_events;
    CDcBlocker m_receiveFilter;
    bool m_receiveProcessing = false;
    ConferenceFrameCallback m_conferenceCallback = nullptr;
    CConferencer m_conferencer;
    CIntegerResampler m_confUp, m_confDown;
    std::vector<int16_t> m_conf8kDecoded, m_conf8kSend;  // 160 samples each
    int32_t m_primaryHandle = -1;
    bool m_conferenceMode = false;
    bool m_conference8k = false;
    uint32_t m_frameBytes = 0;
    CCodecManager m_codecManager;
    std::vector<int16_t> m_decodeBuffer;
    std::vector<uint8_t> m_sendBuffer;
    // When the microphone frame being sent reached the engine (100 ns), while
    // the stage meter is on; else 0.
    uint64_t m_frameArrived = 0;
    CSpectralProcessor m_spectral;
    std::vector<int16_t> m_mixFrames, m_plainFrames;  // three frames each, for the computation
};

}  // namespace VoiceEngine

#pragma once
// Audio endpoints over wave files, paced by the audio clock: a capture
// endpoint plays a wave file as its microphone signal (silence after its
// end), a render endpoint writes what it plays to a wave file. Time moves
// only with the clock, so tests run the devices on fake time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/WaveFile.h"
#include "audio/devices/AudioEndpoints.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

class CFileAudioStream;

class CFileAudioSystem : public IAudioEndpointSystem {
public:
    explicit CFileAudioSystem(IMultimediaTimer& timer = GetSystemMultimediaTimer()) : m_timer(timer) {}
    ~CFileAudioSystem() override;
    CFileAudioSystem(const CFileAudioSystem&) = delete;
    CFileAudioSystem& operator=(const CFileAudioSystem&) = delete;

    // A microphone that plays the wave file (read now; false when it cannot
    // be read or its format is not one the engine converts).
    bool AddCaptureFile(const std::string& id, const std::string& friendlyName, const std::string& wavePath);
    bool AddCaptureSamples(const std::string& id, const std::string& friendlyName, const WAVEFORMATEX& format,
                           std::vector<uint8_t> samples);
    // A speaker whose played audio is written to the wave file in `format`.
    bool AddRenderFile(const std::string& id, const std::string& friendlyName, const std::string& wavePath,
                       const WAVEFORMATEX& format);
    // The endpoint goes away: its open streams are told the device was removed.
    void RemoveEndpoint(const std::string& id);
    // The endpoint's format changes: its open streams are told so and end;
    // new streams get the new format (a render endpoint's file keeps the
    // format it was created with).
    void ChangeFormat(const std::string& id, const WAVEFORMATEX& format);
    // Ends the wave file of a render endpoint (also done when it is removed
    // and when the system goes away).
    bool CloseRenderFile(const std::string& id);

    bool EnumerateEndpoints(EAudioDataFlow flow, std::vector<AudioEndpoint>& endpoints) override;
    std::unique_ptr<IAudioEndpointStream> Activate(EAudioDataFlow flow, const std::string& id,
                                                   const AudioSessionGuid& session, IAudioSessionEvents* events,
                                                   std::string& error) override;
    uint64_t Now100ns() override { return uint64_t(m_timer.TimeGetTime()) * 10000; }
    uint64_t NowMs() { return m_timer.TimeGetTime(); }

private:
    friend class CFileAudioStream;
    struct Endpoint {
        EAudioDataFlow flow = eRender;
        std::string friendlyName;
        WAVEFORMATEX format;
        std::vector<uint8_t> samples;             // capture: the signal
        std::unique_ptr<CWaveFileWriter> writer;  // render: the played audio
    };
    struct SessionVolume {
        float level = 1.0f;
        bool muted = false;
    };
    void Detach(CFileAudioStream* stream);
    void WriteRendered(const std::string& id, const uint8_t* bytes, size_t count);
    bool CopyCaptured(const std::string& id, uint64_t offset, size_t count, std::vector<uint8_t>& out);
    bool SetVolume(CFileAudioStream& stream, const float* level, const bool* muted, const AudioSessionGuid* context);
    bool GetVolume(CFileAudioStream& stream, float& level, bool& muted);

    IMultimediaTimer& m_timer;
    platform::RecursiveMutex m_mutex;  // recursive: a notice handler may call back in
    std::vector<std::pair<std::string, Endpoint>> m_endpoints GUARDED_BY(m_mutex);
    std::vector<CFileAudioStream*> m_streams GUARDED_BY(m_mutex);
    std::map<std::string, SessionVolume> m_volumes GUARDED_BY(m_mutex);
};

}  // namespace VoiceEngine

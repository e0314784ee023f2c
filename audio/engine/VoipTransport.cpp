/*
 * Runs the audio of one call, or of a conference, between the network owner and the sound devices.
 * A received payload enters at WriteFrame, is decoded, filtered and handed to the jitter buffer,
 * which plays on the endpoint or wave speaker. Captured frames enter at OnMicrophoneFrame and go
 * through the audio computation; SendEncodedFrame encodes PCM behind the header room and passes it
 * to the owner's callback. Init must come before Start, and Stop undoes one of these two stages
 * per call. In a conference the primary participant uses this object's own codec and jitter
 * buffer, while the others go through the conferencer.
 */
#include "audio/engine/VoipTransport.h"

#include <algorithm>
#include <cstring>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/AudioStageMeter.h"
#include "audio/dsp/DtmfTone.h"

namespace VoiceEngine {

// The wave device list's name of a device number; the mapper (-1) stands for
// the first device.
bool CVoipTransport::LookUpDevice(bool capture, int32_t number, std::string& name) {
    // Cleared first, so a failed lookup leaves an empty name and not the previous device's.
    name.clear();
    // -1 becomes device 0; -2 and below are refused before the cast to unsigned further down could
    // turn them into huge numbers.
    if (number == -1) number = 0;
    if (number < 0) return false;
    if (!m_coreAudio) {
        WaveDeviceInfo info;
        if (!GetWaveDeviceCaps(capture, number, info)) return false;
        name = info.name;
        return true;
    }
    // Endpoints are also chosen by wave device number here; the name found is what the endpoint
    // player and recorder are later opened with.
    return GetWaveDeviceName(m_system, capture ? eCapture : eRender, uint32_t(number), name);
}

// The family given here decides which of the two speaker and microphone pairs the later calls use,
// although both pairs are constructed. The two conference buffers hold 160 samples, 20 ms at 8
// kHz. The decode buffer counts 16-bit samples, hence half of kBufferBytes, while the send buffer
// counts bytes.
CVoipTransport::CVoipTransport(IAudioEndpointSystem& system, IMultimediaTimer& timer, bool runThreads,
                               EAudioDeviceFamily family)
    : m_system(system),
      m_coreAudio(family == EAudioDeviceFamily::Endpoints),
      m_play(system),
      m_record(system, runThreads),
      m_microphoneWave(timer, runThreads),
      m_speakerWave(timer, runThreads),
      m_computation(*this),
      m_jitterBuffer(timer, runThreads),
      m_conferencer(timer, runThreads),
      m_conf8kDecoded(160),
      m_conf8kSend(160),
      m_decodeBuffer(kBufferBytes / 2),
      m_sendBuffer(kBufferBytes) {}

CVoipTransport::~CVoipTransport() {
    // The components' own destructors end their threads; the event thread first,
    // so that no event reaches the owner while the rest goes away.
    m_events.Stop();
    // Both capture sources stop before the jitter buffer and the wave speaker, because a
    // microphone frame still arriving would run the computation, which asks this object about the
    // speaker.
    m_record.Stop();
    m_microphoneWave.Stop();
    m_jitterBuffer.Stop();
    m_speakerWave.Stop();
}

// Stores the owner's settings and resolves the device names, but opens no device; that is left to
// Start. A failure leaves m_initialized unset, unless it was still set from before, and Start
// refuses to run without it.
bool CVoipTransport::Init(platform::RecursiveMutex* lock, const AudioSessionGuid* session, uint32_t headerRoom,
                          int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                          VoiceFrameCallback frameCallback, ConferenceFrameCallback conferenceCallback,
                          VoiceEventCallback eventCallback, bool mixerControl) {
    Stop();
    // A null session keeps the one from an earlier Init; ChangeDevice relies on this when it
    // initialises again.
    if (session != nullptr) m_session = *session;
    m_lockMutex = lock;
    m_lock.Attach(lock);
    if (!m_events.Init(&m_lock, context, eventCallback)) return false;
    m_overheadBase = overheadBase;
    // Limited to the buffer size, so that kBufferBytes - m_headerRoom in SendEncodedFrame cannot
    // wrap below zero.
    m_headerRoom = std::min<uint32_t>(headerRoom, kBufferBytes);
    m_context = context;
    m_frameCallback = frameCallback;
    m_conferenceCallback = conferenceCallback;
    m_eventCallback = eventCallback;
    m_microphone = microphone;
    m_speaker = speaker;
    // Without a send context SendEncodedFrame and ConferenceRelay drop their frames, so nothing
    // goes out until Start supplies one.
    m_sendContext = nullptr;
    m_held = false;
    m_mixerControl = mixerControl;
    m_receiveProcessing = false;
    // Zero makes the first differing wave-out latency seen by WriteFrame count as a change, which
    // then sets the jitter buffer's minimum delay.
    m_lastWaveOutLatency = 0;
    SetSpeakerMute(false);
    if (!LookUpDevice(true, microphone, m_microphoneName)) {
        AudioTrace("CVoipTransport::Init - Specified microphone devicenr %d not found", int(microphone));
        return false;
    }
    if (!LookUpDevice(false, speaker, m_speakerName)) {
        AudioTrace("CVoipTransport::Init - Specified speaker devicenr %d not found", int(speaker));
        return false;
    }
    // A conference needs its conferencer before Start, because participants are added first and
    // the primary one's start is what opens the devices. Its format is therefore fixed at 16000 Hz
    // and 320 samples, whatever the codecs; a plain call sets up its conferencer in Start, at the
    // codec's rate.
    if (m_conferenceMode &&
        !m_conferencer.Init(&m_lock, this, &CVoipTransport::ConferenceRelay, 3000, 16000, 320, int(m_headerRoom))) {
        AudioTrace("CVoipTransport::Init - Conferencer init failed");
        return false;
    }
    m_initialized = true;
    return true;
}

// Loads the configuration before Init. The mode flag is raised beforehand because Init reads it to
// decide whether to set up the conferencer, and it then takes Init's result, so a failed Init
// leaves the mode off.
bool CVoipTransport::InitConference(platform::RecursiveMutex* lock, const char* configuration, uint32_t headerRoom,
                                    int32_t overheadBase, int32_t microphone, int32_t speaker, void* context,
                                    ConferenceFrameCallback conferenceCallback, VoiceEventCallback eventCallback,
                                    bool mixerControl) {
    SupplyConfiguration(configuration);
    m_conferenceMode = true;
    m_conferenceMode = Init(lock, nullptr, headerRoom, overheadBase, microphone, speaker, context, nullptr,
                            conferenceCallback, eventCallback, mixerControl);
    return m_conferenceMode;
}

// Marks the engine as running so that Stop takes its full teardown branch; otherwise Stop would
// merely undo Init and leave the parts already set up by Start as they are. m_initialized stays
// set.
bool CVoipTransport::FailStart(const char* text) {
    AudioTrace("%s", text);
    m_running = true;
    Stop();
    return false;
}

// Builds the pipeline from the codec outwards and starts the microphone last. Calling it while
// running returns true and ignores the new codec and context.
bool CVoipTransport::Start(int32_t codec, void* sendContext) {
    if (!m_initialized) return false;
    if (m_running) return true;
    m_sendContext = sendContext;
    m_codec = codec;
    const int codecRate = int(CCodecManager::GetSampleRate(codec));
    uint32_t codecFrameBytes = 0;
    if (!m_conferenceMode) {
        // A plain call runs wholly at the codec's rate. At 8000 Hz a frame takes 16 bytes for each
        // millisecond of kCaptureFrameMs.
        m_sampleRate = codecRate;
        m_frameBytes = uint32_t(m_sampleRate) * 2 * kCaptureFrameMs / 1000;
        codecFrameBytes = m_frameBytes;
    } else {
        // A conference pipeline stays at 16 kHz with 640 bytes (320 samples, 20 ms) a frame. An 8
        // kHz codec works on 320 bytes, with the resamplers in between. Both resamplers are set up
        // even for a 16 kHz codec, since a later primary participant may switch m_conference8k on
        // without a restart.
        m_sampleRate = 16000;
        m_frameBytes = 640;
        m_conference8k = codecRate == 8000;
        codecFrameBytes = m_conference8k ? 320 : 640;
        if (!m_confUp.Init(8000, 16000)) return FailStart("CVoipTransport::Start - Can not init conf upsampler");
        if (!m_confDown.Init(16000, 8000)) {
            m_confUp.Release();
            return FailStart("CVoipTransport::Start - Can not init conf downsampler");
        }
    }
    const int frameSamples = int(m_frameBytes / 2);
    // The key joins both device names and the rate, so the computation can find what was learned
    // for this very combination.
    m_deviceKey = CDeviceSettings::DeviceKey(m_speakerName, m_microphoneName, m_sampleRate);
    if (codecRate == 0 || !m_codecManager.Init(codec, codecFrameBytes, 0))
        return FailStart("CVoipTransport::Start - Vocoder init failed");
    m_spectral.Init(frameSamples, m_sampleRate);
    m_receiveFilter.Init();
    if (!m_computation.Init(m_sampleRate, int(m_frameBytes), m_microphoneName, m_deviceKey, m_mixerControl))
        return FailStart("CVoipTransport::Start - Audio init failed");
    // The jitter buffer gets its playout target before that target is initialised further down;
    // both speaker classes share the CJitterBufferPlayout base, so the rest of the path need not
    // know the family.
    CJitterBufferPlayout* target = m_coreAudio ? static_cast<CJitterBufferPlayout*>(&m_play) : &m_speakerWave;
    if (!m_jitterBuffer.Init(&m_lock, target, 0, m_sampleRate, 16, int(m_frameBytes), 65, m_overheadBase))
        return FailStart("CVoipTransport::Start - Jitterbuffer init failed");
    if (!m_dtmf.Init(uint32_t(frameSamples), uint32_t(m_sampleRate)))
        return FailStart("CVoipTransport::Start - Dtmfdetector init failed");
    if (m_coreAudio) {
        if (!m_play.Init(&m_lock, &m_conferencer, m_session, int(9 * m_frameBytes), int(m_frameBytes), m_sampleRate,
                         3000, 50, m_speakerName))
            return FailStart("CVoipTransport::Start - Speaker init failed");
        // The latency can be asked for once the speaker is initialised, so the minimum delay
        // follows here. For wave devices WriteFrame does this, as it watches the latency during
        // the call.
        m_jitterBuffer.SetMinimumDelay(int(m_play.GetLatency()) + kPlayoutMarginMs);
    } else if (!m_speakerWave.Init(&m_lock, &m_conferencer, int(9 * m_frameBytes), int(m_frameBytes), m_sampleRate,
                                   3000, 50, m_speaker, m_speakerName)) {
        return FailStart("CVoipTransport::Start - Speaker init failed");
    }
    if (m_coreAudio) {
        if (!m_record.Init(&m_lock, m_session, m_frameBytes, m_sampleRate, m_microphoneName, m_mixerControl, this,
                           &CVoipTransport::OnMicrophoneFrame, &CVoipTransport::PostEvent))
            return FailStart("CVoipTransport::Start - WmMicrophone init failed");
    } else if (!InitMicrophone()) {
        return FailStart("CVoipTransport::Start - Microphone init failed");
    }
    // Must precede the start of the microphone, like the parts above. In conference mode Init has
    // already done this, and participants may have been added since, so it is not repeated.
    if (!m_conferenceMode && !m_conferencer.Init(&m_lock, this, &CVoipTransport::ConferenceRelay, 3000, m_sampleRate,
                                                 frameSamples, int(m_headerRoom)))
        return FailStart("CVoipTransport::Start - Conferencer init failed");
    // From here on frames can arrive on OnMicrophoneFrame, which uses the computation, the codec
    // and the speaker; that is why the start comes after their setup.
    if (m_coreAudio) {
        if (!m_record.Start()) return FailStart("CVoipTransport::Start - start of mic failed");
    } else if (!m_microphoneWave.StartSampling()) {
        // Set for the same reason as in FailStart: Stop then tears down everything built above.
        m_running = true;
        Stop();
        return false;
    }
    m_running = true;
    return true;
}

// Shared by Start and ChangeDevice, so a replaced wave microphone gets the same frame size, rate
// and callbacks as the first one.
bool CVoipTransport::InitMicrophone() {
    return m_microphoneWave.Init(this, &CVoipTransport::OnMicrophoneFrame, &CVoipTransport::PostEvent, &m_lock,
                                 m_frameBytes, m_sampleRate, 50, m_microphone, m_mixerControl, &m_settings);
}

// Works in two stages: a running engine is brought back to the initialised state, and an
// initialised one to the empty state. Ending both takes two calls; the result is false when there
// was nothing to undo.
bool CVoipTransport::Stop() {
    if (m_running) {
        m_running = false;
        // The jitter buffer stops before the speaker it writes to, and the devices stop before the
        // computation and codec are released, as microphone frames pass through those.
        m_jitterBuffer.Stop();
        if (m_coreAudio) {
            m_record.Stop();
            m_play.Stop();
        } else {
            m_microphoneWave.Stop();
            m_speakerWave.Stop();
        }
        m_computation.Uninit();
        m_codecManager.Release();
        m_conferencer.Release();
        m_dtmf.Release();
        m_spectral.Uninit();
        // Switches the playout recording and the four echo recordings off, so that none carries on
        // into the next run.
        SetPlayoutDebugRecording(false, std::string());
        for (int i = 1; i <= 4; ++i) SetEchoDebugRecording(i, false, std::string());
        // The conference mode ends with the run: a new conference has to go through InitConference
        // again, since the conferencer was released above.
        if (m_conferenceMode) {
            m_conferenceMode = false;
            m_conference8k = false;
            m_confDown.Release();
            m_confUp.Release();
        }
        return true;
    }
    if (m_initialized) {
        m_initialized = false;
        // In a plain call Start sets up the conferencer, so before Start there is one to release
        // in conference mode alone.
        if (m_conferenceMode) m_conferencer.Release();
        return true;
    }
    return false;
}

// Replaces the codec without touching devices or jitter buffer. The frame size is 20 ms of 16-bit
// samples: 8000 * 40 / 1000 = 320 bytes, and 640 at 16000 Hz. m_codec changes before Init, so it
// names the new codec even when false is returned.
bool CVoipTransport::ReinitCodec(int32_t codec) {
    m_codecManager.Release();
    m_codec = codec;
    const uint32_t rate = CCodecManager::GetSampleRate(codec);
    return m_codecManager.Init(codec, rate * 40 / 1000, 0);
}

// Accepts codecs of the same sample rate alone, because the devices, the jitter buffer and the
// tone detector were all set up for that rate in Start.
bool CVoipTransport::ChangeCodec(int32_t codec) {
    if (codec == m_codec) return true;
    if (CCodecManager::GetSampleRate(codec) != CCodecManager::GetSampleRate(m_codec)) return false;
    return ReinitCodec(codec);
}

// Swaps one or both devices during a call, keeping the codec, the jitter buffer and the
// conferencer. A failure to open a new device stops the run.
bool CVoipTransport::ChangeDevice(int32_t microphone, int32_t speaker) {
    if (!m_initialized) return false;
    std::string microphoneName, speakerName;
    LookUpDevice(true, microphone, microphoneName);
    LookUpDevice(false, speaker, speakerName);
    // Name and number must both match: the same number may mean another device after the list has
    // changed, and the same name under a new number is treated as a change too.
    const bool microphoneSame = microphoneName == m_microphoneName && microphone == m_microphone;
    const bool speakerSame = speakerName == m_speakerName && speaker == m_speaker;
    if (microphoneSame && speakerSame) return true;
    const std::string key = CDeviceSettings::DeviceKey(speakerName, microphoneName, m_sampleRate);
    // With no microphone running there is no call to carry over, so the engine is initialised anew
    // with the stored settings and the new numbers. It is then ready but not started.
    if (!IsMicrophoneRunning()) {
        Stop();
        return Init(m_lockMutex, nullptr, m_headerRoom, m_overheadBase, microphone, speaker, m_context, m_frameCallback,
                    m_conferenceCallback, m_eventCallback, m_mixerControl);
    }
    // The old microphone is stopped before the computation changes its key, so no frame of the old
    // device is counted under the new combination.
    if (!microphoneSame) {
        if (m_coreAudio)
            m_record.Stop();
        else
            m_microphoneWave.Stop();
    }
    m_deviceKey = key;
    m_computation.ChangeDevice(key);
    if (!microphoneSame && !m_coreAudio) {
        m_microphone = microphone;
        m_microphoneName = microphoneName;
        if (!InitMicrophone()) {
            AudioTrace("CVoipTransport::Start - Microphone init failed");
            Stop();
            return false;
        }
        if (!m_microphoneWave.StartSampling()) {
            Stop();
            return false;
        }
    } else if (microphoneSame && !m_coreAudio) {
        // The speaker alone changes here: the wave microphone keeps its setup and is woken. An
        // unchanged endpoint microphone needs no step at all.
        m_microphoneWave.Wake();
    } else if (!microphoneSame) {
        m_microphone = microphone;
        m_microphoneName = microphoneName;
        if (!m_record.Init(&m_lock, m_session, m_frameBytes, m_sampleRate, m_microphoneName, m_mixerControl, this,
                           &CVoipTransport::OnMicrophoneFrame, &CVoipTransport::PostEvent)) {
            AudioTrace("CVoipTransport::Start - Microphone init failed");
            Stop();
            return false;
        }
        if (!m_record.Start()) {
            Stop();
            return false;
        }
    }
    // The speaker object switches in place, so the jitter buffer's pointer to it stays valid.
    // Endpoints are chosen by name, wave devices by number.
    if (!speakerSame) {
        m_speaker = speaker;
        m_speakerName = speakerName;
        if (m_coreAudio ? !m_play.ChangeDevice(speakerName) : !m_speakerWave.ChangeDevice(speaker)) {
            AudioTrace("CVoipTransport::ChangeDevice - Speaker init failed");
            Stop();
            return false;
        }
    }
    return true;
}

// Takes one received payload to the jitter buffer. Frames are dropped during hold, before Init and
// while no microphone runs.
void CVoipTransport::WriteFrame(const uint8_t* payload, uint32_t size, uint16_t sequence) {
    if (!m_initialized || m_held || !IsMicrophoneRunning() || payload == nullptr) return;
    if (CAudioStageMeter& meter = CAudioStageMeter::Instance(); meter.Enabled()) meter.NoteArrival(m_system.Now100ns());
    // An expected size of 0 accepts any length. With codec 3, for instance, a payload of 38 bytes
    // is dropped because 40 are expected.
    const uint32_t expected = ExpectedPayloadBytes(m_codec);
    if (expected != 0 && size != expected) {
        AudioTrace("CVoipTransport::WriteFrame - Invalid datasize [%d] received ignored, %u bytes expected", int(size),
                   expected);
        return;
    }
    // An 8 kHz conference frame is decoded into its own 160-sample buffer, since the up-sampler
    // below writes its output to m_decodeBuffer and needs a separate source.
    int16_t* decoded = m_conference8k ? m_conf8kDecoded.data() : m_decodeBuffer.data();
    const uint32_t room = m_conference8k ? uint32_t(m_conf8kDecoded.size() * 2) : uint32_t(m_decodeBuffer.size() * 2);
    uint32_t bytes = 0;
    m_codecManager.Decode(payload, size, decoded, room, bytes);
    size_t count = bytes / 2;
    m_receiveFilter.Apply(decoded, count);
    // Forty zero samples in a row, 5 ms at 8 kHz, reset the spectral unit before the frame is
    // processed; 39 zeros followed by another value start the count again.
    if (m_receiveProcessing) {
        int run = 0;
        for (size_t i = 0; i < count; ++i) {
            run = decoded[i] == 0 ? run + 1 : 0;
            if (run >= 40) {
                m_spectral.Reset();
                break;
            }
        }
        // The unit was set up for frames of m_frameBytes / 2 samples and gets no length, so other
        // sizes skip it. In an 8 kHz conference the frame has at most 160 samples against 320, and
        // is left out.
        if (count == m_frameBytes / 2) m_spectral.ProcessPcm(decoded);
    }
    // Brings the frame to the 16 kHz of the conference pipeline. For 160 decoded samples the full
    // output is 320, making bytes 640, the frame size the jitter buffer was given.
    if (m_conference8k) {
        size_t up = 0;
        if (!m_confUp.Process(decoded, count, m_decodeBuffer.data(), m_decodeBuffer.size(), up)) return;
        decoded = m_decodeBuffer.data();
        count = up;
        bytes = uint32_t(up * 2);
    }
    char digit = 0;
    // Detection comes after the up-sampling because the detector was set up for the pipeline's
    // rate and frame length. It takes no sample count, so a shorter frame must not reach it. The
    // digit goes through the event queue, not straight to the owner.
    if (count >= m_frameBytes / 2 && m_dtmf.Process(decoded, digit)) m_events.Post(veDtmfDetected, digit);
    m_jitterBuffer.WriteFrame(decoded, int(bytes), sequence, int(size));
    // The wave speaker's latency is compared on each accepted frame, and the minimum delay is set
    // again when it differs. At a latency of 80 ms the minimum becomes 80 + kPlayoutMarginMs.
    if (!m_coreAudio) {
        const uint32_t latency = m_speakerWave.GetLatency();
        if (latency != m_lastWaveOutLatency) {
            m_lastWaveOutLatency = latency;
            m_jitterBuffer.SetMinimumDelay(int(latency) + kPlayoutMarginMs);
        }
    }
}

// Encodes one frame of pipeline PCM and delivers it for the primary participant or the plain call.
// With no send context, as between the removal of one primary and the arrival of the next, it does
// nothing.
void CVoipTransport::SendEncodedFrame(const int16_t* samples, uint32_t bytes) {
    if (m_sendContext == nullptr || samples == nullptr) return;
    const int16_t* pcm = samples;
    uint32_t pcmBytes = bytes;
    if (m_conference8k) {
        // The down-sampler filters its input in place: it works on a copy.
        std::vector<int16_t>& scratch = m_decodeBuffer;
        // The scratch is also WriteFrame's decode buffer, whose contents are overwritten here. The
        // count is limited to its size; a full frame of 320 samples comes out of the down-sampler
        // as 160, the 320 bytes an 8 kHz codec expects.
        const size_t n = std::min<size_t>(bytes / 2, scratch.size());
        std::memcpy(scratch.data(), samples, n * 2);
        size_t down = 0;
        if (!m_confDown.Process(scratch.data(), n, m_conf8kSend.data(), m_conf8kSend.size(), down)) return;
        pcm = m_conf8kSend.data();
        pcmBytes = uint32_t(down * 2);
    }
    // Carries the free room into Encode and the payload size out of it. The payload lands behind
    // the header room, so the owner can fill in its header without moving data: 12 bytes of room
    // and a payload of 38 are delivered as 50.
    uint32_t length = kBufferBytes - m_headerRoom;
    if (!m_codecManager.Encode(pcm, pcmBytes, m_sendBuffer.data() + m_headerRoom, length)) return;
    DeliverFrame(length + m_headerRoom, m_primaryHandle, m_sendContext);
    CAudioStageMeter& meter = CAudioStageMeter::Instance();
    // Zero means the meter was off when the frame arrived. The time noted runs from that arrival
    // until after the owner's callback, and the comparison keeps an unsigned difference from
    // wrapping if the clock reads lower.
    if (m_frameArrived != 0 && meter.Enabled()) {
        const uint64_t now = m_system.Now100ns();
        meter.Note(EAudioStage::Encode, now > m_frameArrived ? now - m_frameArrived : 0);
    }
}

// The mode selects the callback: a plain call has no handle to report, a conference passes the
// participant's.
void CVoipTransport::DeliverFrame(uint32_t length, int32_t handle, void* context) {
    if (context == nullptr) return;
    if (!m_conferenceMode) {
        if (m_frameCallback != nullptr) m_frameCallback(context, m_sendBuffer.data(), length);
    } else if (m_conferenceCallback != nullptr) {
        m_conferenceCallback(context, handle, m_sendBuffer.data(), length);
    }
}

// Static entry for both microphone families; the context is the object itself. The frame is
// processed within this call, on the thread that delivers it.
void CVoipTransport::OnMicrophoneFrame(void* context, int16_t* samples, uint32_t bytes, uint32_t timeLow,
                                       uint32_t timeHigh, bool modified) {
    auto* self = static_cast<CVoipTransport*>(context);
    // The halves are joined as unsigned values before the sign is applied: high 1 and low 5 give
    // 4294967301.
    const int64_t time = int64_t((uint64_t(timeHigh) << 32) | timeLow);
    self->m_frameArrived = CAudioStageMeter::Instance().Enabled() ? self->m_system.Now100ns() : 0;
    self->m_computation.ProcessMicrophoneFrame(samples, int(bytes), time, modified);
    // Runs after the frame has been processed, giving the endpoint player a chance to render data
    // it holds back; the wave speaker has no such step.
    if (self->m_coreAudio && self->m_play.FlushRender()) AudioTrace("Played data from double buffer");
}

// Shared by both microphone families for their events. It merely queues, so the owner's callback
// runs on the event thread and not on the device's. Events outside the initialised state are
// dropped.
void CVoipTransport::PostEvent(uintptr_t context, int32_t code, uintptr_t value) {
    auto* self = reinterpret_cast<CVoipTransport*>(context);
    if (self != nullptr && self->m_initialized) self->m_events.Post(code, int32_t(value));
}

// The conferencer's way out for encoded frames: `owner` is the context given when the participant
// was added. The check of m_sendContext ties the others to the primary participant, so nothing is
// relayed while there is none.
void CVoipTransport::ConferenceRelay(void* pipeline, void* owner, int32_t handle, uint8_t* buffer, uint32_t length) {
    auto* self = static_cast<CVoipTransport*>(pipeline);
    if (self->m_sendContext == nullptr || owner == nullptr || self->m_conferenceCallback == nullptr) return;
    self->m_conferenceCallback(owner, handle, buffer, length);
}

// ---- conference ----

bool CVoipTransport::AddConferenceParticipant(void* context, int32_t codec, int32_t& handle) {
    if (!m_conferenceMode) return false;
    CSpeaker_conference* playout = nullptr;
    bool first = false;
    if (!m_conferencer.Add(codec, context, handle, playout, first)) return false;
    // The participant reported as first becomes the primary one, whose frames use this object's
    // codec and jitter buffer.
    if (first) m_primaryHandle = handle;
    return true;
}

void CVoipTransport::StartConferenceParticipant(int32_t handle) {
    if (!m_conferenceMode) return;
    if (handle == m_primaryHandle) {
        void* context = nullptr;
        int32_t codec = 0;
        bool first = false;
        if (!m_conferencer.GetParticipant(handle, context, codec, first)) return;
        // With the devices already running, the primary's codec is switched in place. A change
        // between 8 and 16 kHz is possible because the pipeline stays at 16 kHz and both
        // resamplers are ready. The context comes last, as it is what lets frames out.
        if (IsMicrophoneRunning()) {
            if (codec != m_codec) ReinitCodec(codec);
            m_conference8k = CCodecManager::GetSampleRate(codec) == 8000;
            m_sendContext = context;
        } else {
            Start(codec, context);
        }
    }
    // Applies to the primary participant as well, so that FindActive and the conferencer's mixing
    // can take it into account.
    m_conferencer.Activate(handle);
}

void CVoipTransport::RemoveConferenceParticipant(int32_t handle, void** context) {
    if (!m_conferenceMode) return;
    if (handle != m_primaryHandle) {
        m_conferencer.Remove(handle, context);
        return;
    }
    // Cleared before the removal, so no frame goes out under the context being handed back. It
    // stays null until a successor's codec is in place.
    m_sendContext = nullptr;
    m_conferencer.Remove(handle, context);
    int32_t next = 0;
    // An active participant takes over: the conferencer is told first, then the codec and the rate
    // flag follow, and the context reopens sending at the end.
    if (m_conferencer.FindActive(next)) {
        void* nextContext = nullptr;
        int32_t codec = 0;
        bool first = false;
        m_conferencer.GetParticipant(next, nextContext, codec, first);
        m_conferencer.MakeFirst(next);
        ReinitCodec(codec);
        m_conference8k = CCodecManager::GetSampleRate(codec) == 8000;
        m_sendContext = nextContext;
        m_primaryHandle = next;
    } else {
        // No active participant is left. The devices keep running, so a later primary takes the
        // in-place branch of StartConferenceParticipant.
        m_primaryHandle = -1;
    }
}

void CVoipTransport::WriteConferenceFrame(int32_t handle, const uint8_t* payload, uint32_t size, uint16_t sequence) {
    if (!m_conferenceMode) return;
    // The primary's payloads take this object's own receive path; the conferencer decodes those of
    // the others.
    if (handle == m_primaryHandle)
        WriteFrame(payload, size, sequence);
    else
        m_conferencer.WriteFrame(handle, payload, size, sequence);
}

bool CVoipTransport::ChangeConferenceParticipantCodec(int32_t handle, int32_t codec) {
    if (!m_conferenceMode) return false;
    void* context = nullptr;
    int32_t current = 0;
    bool first = false;
    if (!m_conferencer.GetParticipant(handle, context, current, first)) return false;
    // The rate is compared with the participant's own codec, not with m_codec, as participants may
    // run at different rates.
    if (CCodecManager::GetSampleRate(codec) != CCodecManager::GetSampleRate(current)) return false;
    if (handle == m_primaryHandle) return ReinitCodec(codec);
    return m_conferencer.ChangeCodec(handle, codec);
}

void CVoipTransport::GetConferenceParticipantStatistics(int32_t handle, CConferenceParticipantStatistics& r) {
    r = CConferenceParticipantStatistics{};
    if (!m_conferenceMode) return;
    if (handle != m_primaryHandle) {
        bool first = false;
        // Cleared again on failure, so a partly filled record does not reach the caller.
        if (!m_conferencer.GetStatistics(handle, r, first)) r = CConferenceParticipantStatistics{};
        return;
    }
    // Bytes waiting in the speaker are turned into milliseconds. The limit at 0 matters because -1
    // would otherwise become 4294967295 in the unsigned field.
    r.playoutDelayMs = uint32_t(std::max(0, m_jitterBuffer.GetRate().MsFromBytes(PlayoutBufferedBytes())));
    m_jitterBuffer.GetStatistics(r.jitterMs, r.jitterPositiveMs, r.latePackets, r.expansions, r.compressions,
                                 r.stretchDecisions, r.packetsReceived, r.bytesReceived, r.framesLost, r.receivedKbps,
                                 r.silenceInsertions, r.qualityLevel);
}

// ---- hold, mutes, sounds ----

void CVoipTransport::Hold() {
    if (!m_initialized) return;
    // Set first, so WriteFrame refuses new payloads before the jitter buffer is emptied.
    m_held = true;
    m_computation.StartLocalLoop();
    m_jitterBuffer.Reset();
}

void CVoipTransport::Resume() {
    if (!m_initialized) return;
    m_held = false;
    // Emptied again, so playback builds up from fresh frames after the hold.
    m_jitterBuffer.Reset();
    m_computation.StopLocalLoop();
}

void CVoipTransport::SetMicMute(bool muted) {
    if (!m_initialized) return;
    if (m_coreAudio)
        m_record.SetMute(muted);
    else
        m_microphoneWave.SetMute(muted);
}

bool CVoipTransport::IsMicMuted() {
    return m_initialized && (m_coreAudio ? m_record.IsMuted() : m_microphoneWave.IsMuted());
}

void CVoipTransport::SetMicrophoneVolume(int volume) {
    // The limit comes before the narrowing: 70000 becomes 65535, where a bare cast would wrap it
    // to 4464.
    const uint16_t level = uint16_t(std::clamp(volume, 0, 65535));
    if (m_coreAudio)
        m_record.SetMicLevel(level);
    else
        m_microphoneWave.GetMixer().SetLevel(level);
}

bool CVoipTransport::InsertSound(const uint8_t* pcm, uint32_t bytes, uint32_t sampleRate, bool loop, int32_t id) {
    // The sound goes into the microphone's stream, so it needs an initialised engine; raw samples
    // are described as 16-bit PCM at the given rate.
    if (!m_initialized) return false;
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, sampleRate, 16, format);
    if (!m_coreAudio) return m_microphoneWave.InsertSound(pcm, bytes, format, loop, uintptr_t(id));
    return m_record.InsertSound(pcm, bytes, format, loop, uintptr_t(id));
}

bool CVoipTransport::InsertSoundWithFormat(const uint8_t* pcm, uint32_t bytes, const WAVEFORMATEX* format, bool loop,
                                           int32_t id) {
    // The format is dereferenced below, so null is refused here.
    if (!m_initialized || format == nullptr) return false;
    if (!m_coreAudio) return m_microphoneWave.InsertSound(pcm, bytes, *format, loop, uintptr_t(id));
    return m_record.InsertSound(pcm, bytes, *format, loop, uintptr_t(id));
}

void CVoipTransport::StopSound() {
    if (!m_initialized) return;
    if (m_coreAudio)
        m_record.StopSound();
    else
        m_microphoneWave.StopSound();
}

bool CVoipTransport::InsertDtmfTone(char digit, int32_t id) {
    std::vector<int16_t> tone;
    // The tone is made at the pipeline's rate, which Start sets. A character without a tone fails
    // here, before the microphone is touched; the length is doubled since each sample has two
    // bytes.
    if (!GenerateDtmfTone(digit, m_sampleRate, tone)) return false;
    return InsertSound(reinterpret_cast<const uint8_t*>(tone.data()), uint32_t(tone.size() * 2), uint32_t(m_sampleRate),
                       false, id);
}

// ---- statistics, recordings, configuration ----

void CVoipTransport::GetCallStatistics(CVoiceCallStatistics& r) {
    r = CVoiceCallStatistics{};
    uint32_t expansions = 0, compressions = 0, decisions = 0;
    m_jitterBuffer.GetStatistics(r.jitterMs, r.jitterPositiveMs, r.latePackets, expansions, compressions, decisions,
                                 r.packetsReceived, r.bytesReceived, r.framesLost, r.receivedKbps, r.silenceInsertions,
                                 r.qualityLevel);
    // No packets count as one, which keeps the divisor above zero. With 97 received and 3 lost the
    // result is 300 / 100 = 3 percent; with none received and 3 lost it is 300 / 4 = 75.
    const double received = r.packetsReceived == 0 ? 1.0 : double(r.packetsReceived);
    r.lossPercentage = double(r.framesLost) * 100.0 / (received + double(r.framesLost));
    // Without decisions both percentages stay 0 and a division by zero is avoided. Five
    // compressions in 200 decisions give 2.5 percent.
    if (decisions != 0) {
        r.compressionPercentage = double(compressions) * 100.0 / double(decisions);
        r.expansionPercentage = double(expansions) * 100.0 / double(decisions);
    }
    r.playoutDelayMs = uint32_t(std::max(0, m_jitterBuffer.GetRate().MsFromBytes(PlayoutBufferedBytes())));
    r.measuredClockHz = m_computation.GetEffectiveSampleRate();
}

void CVoipTransport::SetPlayoutDebugRecording(bool on, const std::string& fileName) {
    m_jitterBuffer.SetPlayoutRecording(on, fileName);
}

void CVoipTransport::SetEchoDebugRecording(int which, bool on, const std::string& fileName) {
    // Numbers 1 to 4 are the ones Stop walks through to switch the recordings off; a new number
    // must be added to that loop too. Others are ignored.
    switch (which) {
        case 1:
            m_computation.SetEcStatesRecording(on, fileName);
            break;
        case 2:
            m_computation.SetEcDtdRecording(on, fileName);
            break;
        case 3:
            m_computation.SetEcPerformRecording(on, fileName);
            break;
        case 4:
            m_computation.SetMicSpeakerRecording(on, fileName);
            break;
        default:
            break;
    }
}

void CVoipTransport::SetVadDebugRecording(int, bool, const std::string&) {
    // The echo unit here has no voice-activity detectors of its own to record.
}

void CVoipTransport::GetEchoFilter(float* buffer, int maximum, int& count) {
    // A null buffer or a size of zero or less reports a count of 0 without asking the computation.
    count = buffer != nullptr && maximum > 0 ? m_computation.GetEchoPathResponse(buffer, maximum) : 0;
}

void CVoipTransport::SupplyConfiguration(const char* text) {
    // Null keeps the settings and the history as they are.
    if (text == nullptr) return;
    m_document.SetDocumentText(text);
    m_settings.Read(m_document);
    // The history is emptied first, so devices absent from the new text do not linger from an
    // earlier one. GetConfiguration makes the same conversion in reverse.
    m_history.RemoveAll();
    for (const auto& [key, c] : m_settings.GetDeviceTable()) {
        SDeviceHistoryRecord record;
        record.ratio = c.fCorrection;
        record.frameCount = uint32_t(c.iFrames);
        record.microphoneVolume = c.MicGain;
        record.boost = c.bBoostEnabled ? 1 : 0;
        m_history.Add(key, record);
    }
    if (m_settings.GetMicTable().empty()) AudioTrace("No previous device configuration loaded");
}

std::string CVoipTransport::GetConfiguration() {
    std::string key;
    SDeviceHistoryRecord record;
    // Copies what the history holds back into the settings before writing, so the returned text
    // carries the current corrections and not those last read.
    for (bool more = m_history.GetFirst(key, record); more; more = m_history.GetNext(key, record)) {
        CSpeakerMicCorrection c;
        c.fCorrection = record.ratio;
        c.iFrames = int32_t(record.frameCount);
        c.MicGain = record.microphoneVolume;
        c.bBoostEnabled = record.boost != 0;
        m_settings.SetCorrection(key, c);
    }
    m_settings.Write(m_document, CDeviceSettings::kVersionHigh, CDeviceSettings::kVersionLow);
    return m_document.GetDocumentText();
}

// ---- the devices, for the audio computation ----

int CVoipTransport::GetSpeakerPlayoutPosition(int64_t captureTime) {
    // Turns a capture time into a place in the played stream; GetSpeakerFrame and
    // GetSpeakerFrameMix take such positions, counted in bytes.
    if (!m_coreAudio) return int(m_speakerWave.GetLastSpeakerPlayOutPosition(uint64_t(captureTime)));
    return int(m_play.GetLastSpeakerPlayOutPosition(uint64_t(captureTime)));
}

int32_t CVoipTransport::PlayoutBufferedBytes() {
    return m_coreAudio ? m_play.GetBufferedBytes() : m_speakerWave.GetBufferedBytes();
}

bool CVoipTransport::GetMicrophoneClockRate(double& ratio) {
    if (!m_coreAudio) return m_microphoneWave.GetMeasuredRate(ratio);
    double measured = 0, nominal = 0;
    // Endpoints report two rates, wave devices the finished ratio. Values of zero or less are
    // refused before the division, leaving `ratio` untouched; 16004 measured against 16000 nominal
    // gives 1.00025.
    if (!m_record.GetMeasuredRate(measured, nominal) || measured <= 0 || nominal <= 0) return false;
    ratio = measured / nominal;
    return true;
}

bool CVoipTransport::GetSpeakerClockRate(double& ratio) {
    if (!m_coreAudio) return m_speakerWave.GetMeasuredRate(ratio);
    double measured = 0, nominal = 0;
    if (!m_play.GetMeasuredRate(measured, nominal) || measured <= 0 || nominal <= 0) return false;
    ratio = measured / nominal;
    return true;
}

// The computation reads up to three frames from the position on; the
// speaker history answers one frame per position (its silence frame is no
// longer), so the three are put together here.
template <class Lookup>
const int16_t* CVoipTransport::ThreeFrames(std::vector<int16_t>& out, uint32_t position, Lookup lookup) {
    const size_t n = m_frameBytes / 2;
    // Zeroed first, so a frame the history does not have stays silent. Positions advance in bytes
    // and the output in samples: with 640-byte frames, position 1280 reads 1280, 1920 and 2560
    // into samples 0, 320 and 640. The returned pointer holds until the same vector is filled
    // again.
    out.assign(3 * n, 0);
    for (size_t k = 0; k < 3; ++k) {
        const int16_t* frame = lookup(position + uint32_t(k * m_frameBytes));
        if (frame != nullptr) std::memcpy(out.data() + k * n, frame, n * sizeof(int16_t));
    }
    return out.data();
}

const int16_t* CVoipTransport::GetSpeakerFrameMix(int position, bool& notWritten, bool& underrunEnded) {
    if (!m_coreAudio) {
        // This lookup is made for its two flags alone, which describe the first of the three
        // frames; the samples come from the mix lookup below.
        m_speakerWave.GetLastSpeakerFrame(uint32_t(position), notWritten, underrunEnded);
        return ThreeFrames(m_mixFrames, uint32_t(position),
                           [this](uint32_t p) { return m_speakerWave.GetLastSpeakerFrameMix(p); });
    }
    m_play.GetLastSpeakerFrame(uint32_t(position), notWritten, underrunEnded);
    return ThreeFrames(m_mixFrames, uint32_t(position),
                       [this](uint32_t p) { return m_play.GetLastSpeakerFrameMix(p); });
}

const int16_t* CVoipTransport::GetSpeakerFrame(int position, bool& notWritten) {
    bool underrun = false;
    if (!m_coreAudio) {
        m_speakerWave.GetLastSpeakerFrame(uint32_t(position), notWritten, underrun);
        // The lambda has flags of its own, so the second and third frames cannot overwrite the
        // answer for the first. m_plainFrames is separate from m_mixFrames, which lets the caller
        // hold both results at once.
        return ThreeFrames(m_plainFrames, uint32_t(position), [this](uint32_t p) {
            bool ignoredWritten = false, ignoredUnderrun = false;
            return m_speakerWave.GetLastSpeakerFrame(p, ignoredWritten, ignoredUnderrun);
        });
    }
    m_play.GetLastSpeakerFrame(uint32_t(position), notWritten, underrun);
    return ThreeFrames(m_plainFrames, uint32_t(position), [this](uint32_t p) {
        bool ignoredWritten = false, ignoredUnderrun = false;
        return m_play.GetLastSpeakerFrame(p, ignoredWritten, ignoredUnderrun);
    });
}

}  // namespace VoiceEngine

#include "audio/devices/WaveMicrophone.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

namespace {

constexpr float kStepTaps[6] = {3.913020555e-5f, 7.826041110e-5f, 3.913020555e-5f, 1.0f, -1.9822288751f, 0.9823854565f};
// The delay line of a filter settled on a step of 200 000 (20 ms).
constexpr float kSteadyState1 = 199992.171875f;
constexpr float kSteadyState2 = -196469.265625f;
constexpr float kNominalStep = 200000.0f;
constexpr uint32_t kDeviceRate = 48000;

}  // namespace

void CStepFilter::Init(const float taps[6]) {
    const float a0 = taps[3] != 0.0f ? taps[3] : 1.0f;
    m_b0 = taps[0] / a0;
    m_b1 = taps[1] / a0;
    m_b2 = taps[2] / a0;
    m_a1 = taps[4] / a0;
    m_a2 = taps[5] / a0;
    m_d0 = m_d1 = 0.0f;
}

float CStepFilter::Filter(float x) {
    const float y = m_b0 * x + m_d0;
    m_d0 = m_b1 * x - m_a1 * y + m_d1;
    m_d1 = m_b2 * x - m_a2 * y;
    return y;
}

CMicrophone::CMicrophone(IMultimediaTimer& timer, bool runThread) : m_clock(timer), m_runThread(runThread) {}

CMicrophone::~CMicrophone() { Stop(); }

void CMicrophone::OnWaveIn(void* instance, EWaveMessage message, uint32_t index) {
    auto* self = static_cast<CMicrophone*>(instance);
    if (message == EWaveMessage::Close) {
        self->m_closeEvent.Set();
        return;
    }
    if (message != EWaveMessage::Data || index >= self->m_bufferCount) return;
    uint64_t now = self->m_clock.GetTime100ns();
    if (now > 20000) now -= 20000;
    self->m_timestamps[index] = now;
    self->m_queue.Put(int32_t(index));
}

bool CMicrophone::Init(void* pipeline, MicrophoneFrameCallback callback, SoundEventCallback soundEvents,
                       ILock* ownerLock, uint32_t frameBytes, int engineRate, uint32_t bufferCount, int32_t device,
                       bool mixerControl, CDeviceSettings* settings) {
    Stop();
    m_pipeline = pipeline;
    m_callback = callback;
    m_ownerLock = ownerLock;
    m_frameBytes = frameBytes;
    m_mixerControl = mixerControl;
    m_settings = settings;
    m_engineRate = engineRate;
    if (engineRate <= 0 || frameBytes == 0 || bufferCount == 0) return false;
    m_inserter.Init(engineRate, reinterpret_cast<uintptr_t>(pipeline), soundEvents);

    WaveDeviceInfo caps;
    const bool haveCaps = GetWaveDeviceCaps(true, device == -1 ? 0 : device, caps);
    if (haveCaps && IsEssWaveDevice(caps.name)) {
        AudioTrace("Mic - Audiodevice is manufactured by ESS, special handling activated");
        m_factor = 1;
        m_bufferBytes = uint32_t(engineRate) / 25;
    } else {
        m_bufferBytes = 1920;
        m_factor = kDeviceRate / uint32_t(engineRate);
        if (m_factor > 1) {
            m_downsampled.assign(frameBytes / 2, 0);
            if (!m_downsampler.Init(int(kDeviceRate), engineRate)) {
                AudioTrace("CVoipTransport::CMicrophone::Init - Could not allocate memory for ds-object");
                ReleaseBuffers();
                return false;
            }
        }
    }
    if (!haveCaps) {
        AudioTrace("CVoipTransport::CMicrophone::Init - Could not open device [%s]",
                   GetWaveErrorText(EWaveResult::BadDevice));
        ReleaseBuffers();
        return false;
    }
    m_deviceName = caps.name;
    const int recordingRate = m_factor == 1 ? engineRate : int(kDeviceRate);
    m_settingsKey = CDeviceSettings::MicKey(caps.name, recordingRate);
    m_timing = CMicTiming{};
    if (m_settings != nullptr) {
        const auto& table = m_settings->GetMicTable();
        const auto found = table.find(m_settingsKey);
        if (found != table.end()) {
            m_timing = found->second;
            if (m_timing.step < 150000.0f || m_timing.step > 250000.0f) m_timing.step = kNominalStep;
        }
    }
    if (m_timing.filterState1 == 0.0f || m_timing.filterState2 == 0.0f) {
        m_timing.filterState1 = kSteadyState1;
        m_timing.filterState2 = kSteadyState2;
    }
    if (m_timing.step < 100000.0f || m_timing.step > 300000.0f) m_timing.step = kNominalStep;
    m_filter1.Init(kStepTaps);
    m_filter2.Init(kStepTaps);
    m_filter1.SetDelay(m_timing.filterState1, m_timing.filterState2);
    m_filter2.SetDelay(m_timing.filterState1, m_timing.filterState2);

    m_bufferCount = bufferCount;
    m_timestamps.assign(bufferCount, 0);
    m_memory.assign(size_t(bufferCount) * m_bufferBytes, 0);
    if (!m_queue.Init(bufferCount + 1)) {
        AudioTrace("CVoipTransport::CMicrophone::Init - Could not allocate enough memory");
        ReleaseBuffers();
        return false;
    }
    m_queue.Reset();
    m_timeline = Timeline{};
    m_stopping = false;
    m_stopEvent.Reset();
    if (m_runThread) {
        m_threadRunning = m_thread.Start([this] { CaptureThread(); });
        if (!m_threadRunning) {
            AudioTrace("CVoipTransport::CMicrophone::Init - Could not set create thread [%s]",
                       "ERROR_NOT_ENOUGH_MEMORY");
            ReleaseBuffers();
            return false;
        }
    }
    const EWaveResult opened =
        m_waveIn.Open(device, uint32_t(recordingRate), &CMicrophone::OnWaveIn, this, m_runThread);
    if (opened != EWaveResult::Ok) {
        AudioTrace("CVoipTransport::CMicrophone::Init - Could not open device [%s]", GetWaveErrorText(opened));
        m_queue.Abort();
        m_stopEvent.Set();
        if (m_threadRunning) m_thread.Join();
        m_threadRunning = false;
        ReleaseBuffers();
        return false;
    }
    for (uint32_t i = 0; i < bufferCount; ++i) {
        const EWaveResult added = m_waveIn.AddBuffer(i, m_memory.data() + size_t(i) * m_bufferBytes, m_bufferBytes);
        if (added != EWaveResult::Ok)
            AudioTrace("CVoipTransport::CMicrophone::Init - Could not add input buffer [%s]", GetWaveErrorText(added));
    }
    if (m_mixerControl && m_mixer.Open(OpenAlsaWaveInMixer(m_waveIn.GetPcmName()))) m_mixer.EnforceMicrophone();
    m_sampling = false;
    m_initialised = true;
    m_rateEstimator.Setup(engineRate);
    m_byteCount = 0;
    AudioTrace("Mic - Init [%s] completed", caps.name.c_str());
    return true;
}

bool CMicrophone::StartSampling() {
    if (!m_initialised) return false;
    if (m_sampling) return true;
    const EWaveResult result = m_waveIn.Start();
    if (result != EWaveResult::Ok) {
        AudioTrace("CVoipTransport::CMicrophone::Init - Could not start microphone sampling [%s]",
                   GetWaveErrorText(result));
        return false;
    }
    m_nextDue = m_clock.GetTime() + 20;
    m_sampling = true;
    return true;
}

void CMicrophone::Wake() { m_queue.Put(-1); }

bool CMicrophone::GetMeasuredRate(double& ratio) {
    if (m_rateEstimator.GetCount() < 500 || m_rateEstimator.GetNominal() <= 0) return false;
    ratio = double(m_rateEstimator.GetEstimate()) / double(m_rateEstimator.GetNominal());
    return true;
}

CMicrophone::PassResult CMicrophone::Pass(bool& stopping) NO_THREAD_SAFETY_ANALYSIS {
    // The owner lock is tried without waiting and held across the hand-over.
    int32_t index = 0;
    const unsigned got = m_queue.Get(index, m_runThread ? 5 : 0);
    if (got == Tav::CBlockingQueue<int32_t>::kEmpty) return PassResult::Empty;
    if (got != Tav::CBlockingQueue<int32_t>::kDone) return PassResult::End;
    if (!m_initialised || stopping) return PassResult::Dropped;
    while (m_ownerLock != nullptr && !m_ownerLock->TryLock()) {
        if (m_stopEvent.Wait(m_runThread ? 5 : 0)) {
            stopping = true;
            return PassResult::Dropped;
        }
        if (!m_runThread) {
            // Nobody else can let go of the lock on this thread: put the
            // buffer back for the next pass.
            m_queue.Put(index);
            return PassResult::Empty;
        }
    }
    if (index < 0 || uint32_t(index) >= m_bufferCount) {
        if (m_ownerLock != nullptr) m_ownerLock->Unlock();
        return PassResult::Dropped;
    }
    uint8_t* data = m_memory.data() + size_t(index) * m_bufferBytes;
    const uint32_t recorded = std::min(m_waveIn.GetRecorded(uint32_t(index)), m_bufferBytes);
    uint32_t bytes = recorded / m_factor;
    int16_t* samples = reinterpret_cast<int16_t*>(data);
    if (m_factor > 1) {
        size_t produced = 0;
        m_downsampler.Process(samples, recorded / 2, m_downsampled.data(), m_downsampled.size(), produced);
        bytes = uint32_t(std::min(produced * 2, size_t(bytes)));
        samples = m_downsampled.data();
    }
    m_dcBlocker.Apply(samples, bytes / 2);
    bool modified = false;
    if (m_muted) {
        std::memset(samples, 0, bytes);
        modified = true;
    }
    if (m_inserter.SoundInsertion(reinterpret_cast<uint8_t*>(samples), bytes)) modified = true;

    const uint64_t ts = m_timestamps[size_t(index)];
    if (m_timeline.base == 0) {
        m_timeline.base = m_timeline.previous = ts;
    } else {
        float diff = float(int64_t(ts - m_timeline.previous));
        const float ratio = diff / m_timing.step;
        if (ratio > 6.0f) {
            AudioTrace("Outlier detected, Previous time = %llu Newtime = %llu Ratio=%f NewDif=%f",
                       static_cast<unsigned long long>(m_timeline.previous), static_cast<unsigned long long>(ts),
                       double(ratio), double(diff));
            diff = m_timing.step;
        }
        m_timing.step = m_filter2.Filter(m_filter1.Filter(diff));
        m_timeline.previous = ts;
    }
    m_byteCount += bytes;
    m_rateEstimator.Add(ts, m_byteCount);
    m_timeline.driftSum += int32_t(uint32_t(m_timeline.base - ts)) / 10000;
    if (m_timeline.driftSum > 50 || m_timeline.driftSum < -50) {
        m_timeline.driftSum = 0;
        m_timeline.base = ts;
    }
    if (m_callback != nullptr)
        m_callback(m_pipeline, samples, bytes, uint32_t(m_timeline.base), uint32_t(m_timeline.base >> 32), modified);
    m_timeline.base += uint64_t(int64_t(m_timing.step));

    const EWaveResult added = m_waveIn.AddBuffer(uint32_t(index), data, m_bufferBytes);
    if (added == EWaveResult::InvalidHandle) {
        if (m_ownerLock != nullptr) m_ownerLock->Unlock();
        AudioTrace("CVoipTransport::CMicrophone::HandleMicFrameThread - Driver stopped, quit processing");
        return PassResult::End;
    }
    if (added != EWaveResult::Ok)
        AudioTrace("CVoipTransport::CMicrophone::HandleMicFrameThread - Buffer could not be added [%s]",
                   GetWaveErrorText(added));
    if (m_ownerLock != nullptr) m_ownerLock->Unlock();
    return PassResult::Delivered;
}

void CMicrophone::CaptureThread() {
    platform::SetCurrentThreadName("Microphone");
    if (!platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest))
        AudioTrace("CVoipTransport::CMicrophone::Init - Could not set thread priority to time cricital [%s]",
                   "ERROR_ACCESS_DENIED");
    bool stopping = false;
    for (;;) {
        // Index -1 (a wake-up) takes and gives back the owner lock in Pass.
        if (Pass(stopping) == PassResult::End) return;
    }
}

bool CMicrophone::RunCapturePass() {
    if (!m_initialised) return false;
    if (!m_runThread && m_sampling && m_clock.GetTime() >= m_nextDue) {
        // The device hands over a buffer every 20 ms of the clock.
        if (m_waveIn.Pump()) m_nextDue += 20;
    }
    bool stopping = false;
    return Pass(stopping) == PassResult::Delivered;
}

void CMicrophone::ReleaseBuffers() {
    m_inserter.Clear();
    m_timestamps.clear();
    m_memory.clear();
    if (m_factor > 1) {
        m_downsampled.clear();
        m_downsampler.Release();
    }
    m_bufferCount = 0;
}

void CMicrophone::Stop() {
    if (!m_initialised) return;
    m_initialised = false;
    m_sampling = false;
    const EWaveResult reset = m_waveIn.Reset();
    if (reset != EWaveResult::Ok && reset != EWaveResult::InvalidHandle)
        AudioTrace("CVoipTransport::CMicrophone::Stop - error [%s] in waveInReset", GetWaveErrorText(reset));
    m_queue.Abort();
    m_stopEvent.Set();
    if (m_threadRunning) m_thread.Join();
    m_threadRunning = false;
    m_closeEvent.Reset();
    m_waveIn.Reset();
    EWaveResult closed = m_waveIn.Close();
    for (int tries = 0; closed == EWaveResult::StillPlaying && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_waveIn.Reset();
        closed = m_waveIn.Close();
    }
    if (closed != EWaveResult::Ok) {
        AudioTrace("CVoipTransport::CMicrophone::Stop - error [%s] in waveInClose", GetWaveErrorText(closed));
        m_closeEvent.Wait(100);
    } else {
        m_closeEvent.Wait(1000);
    }
    if (m_mixerControl) m_mixer.Close();
    ReleaseBuffers();
    m_filter1.GetDelay(m_timing.filterState1, m_timing.filterState2);
    m_rateEstimator.Restart();
    if (m_settings != nullptr) m_settings->SetMicTiming(m_settingsKey, m_timing);
    m_queue.Reset();
}

}  // namespace VoiceEngine

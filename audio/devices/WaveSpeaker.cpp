#include "audio/devices/WaveSpeaker.h"

#include <algorithm>
#include <cstring>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

namespace {

constexpr uint32_t kSpeakerDeviceRate = 48000;

}  // namespace

CWaveOut::CWaveOut(IMultimediaTimer& timer, bool runThread)
    : m_clock(timer), m_prediction(timer), m_runThread(runThread) {}

CWaveOut::~CWaveOut() { Close(); }

void CWaveOut::OnWaveOut(void* instance, EWaveMessage message, uint32_t index) {
    auto* self = static_cast<CWaveOut*>(instance);
    if (message == EWaveMessage::Close) {
        self->m_closeEvent.Set();
    } else if (message == EWaveMessage::Done) {
        std::lock_guard<std::mutex> lock(self->m_doneMutex);
        self->m_done.push_back(index);
    }
}

bool CWaveOut::GetPosition(uint32_t& bytes) { return m_waveOut.GetPosition(bytes) == EWaveResult::Ok; }

bool CWaveOut::StartCalibration() {
    StopCalibration();
    m_calibrationStop.Reset();
    m_prediction.Reset(int(m_deviceRate));
    if (!m_runThread) return true;
    m_calibrationRunning = m_calibration.Start([this] { CalibrationThread(); });
    return m_calibrationRunning;
}

void CWaveOut::StopCalibration() {
    if (!m_calibrationRunning) return;
    m_calibrationStop.Set();
    m_calibration.Join();
    m_calibrationRunning = false;
}

void CWaveOut::CalibrationThread() NO_THREAD_SAFETY_ANALYSIS {
    // The owner lock is tried without waiting around each sample.
    platform::SetCurrentThreadName("Calibration");
    while (!m_calibrationStop.Wait(20)) {
        if (m_ownerLock == nullptr || m_ownerLock->TryLock()) {
            m_prediction.TakeAPosition(this);
            if (m_ownerLock != nullptr) m_ownerLock->Unlock();
        }
    }
}

void CWaveOut::ResetCounters() {
    m_buffersWritten = 0;
    m_lastPosition = 0;
    m_lastQueryTime = 0;
    m_wrapOffset = 0;
    m_bytesWritten = 0;
}

bool CWaveOut::Open(ILock* ownerLock, int32_t device, int engineRate, uint32_t bufferMs, uint32_t totalMs) {
    m_ownerLock = ownerLock;
    Close();
    m_closeEvent.Reset();
    if (engineRate <= 0 || bufferMs == 0) return false;
    WaveDeviceInfo caps;
    if (!GetWaveDeviceCaps(false, device == -1 ? 0 : device, caps)) caps.name.clear();
    m_engineRate = engineRate;
    if (IsEssWaveDevice(caps.name)) {
        AudioTrace("Spk - Audiodevice is manufactured by ESS, special handling activated");
        m_deviceRate = double(engineRate);
        m_factor = 1;
    } else {
        m_deviceRate = double(kSpeakerDeviceRate);
        m_factor = std::max<uint32_t>(1, kSpeakerDeviceRate / uint32_t(engineRate));
    }
    m_deviceBufferBytes = bufferMs * (uint32_t(m_deviceRate) / 500);
    m_engineBufferBytes = bufferMs * (uint32_t(engineRate) / 500);
    m_bufferCount = std::min(totalMs / bufferMs, kMaxBuffers);
    m_latencyMs = 60;
    m_restartCount = 4;
    ResetCounters();
    if (m_bufferCount == 0) return false;
    if (!StartCalibration()) {
        AudioTrace("CWaveOut::Open - Could start calibration thread");
        return false;
    }
    m_memory.assign(size_t(m_bufferCount) * m_deviceBufferBytes, 0);
    if (!m_freeQueue.Init(m_bufferCount)) {
        AudioTrace("CWaveOut::Open - Could not claim memory");
        m_memory.clear();
        StopCalibration();
        return false;
    }
    m_freeQueue.Reset();
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done.clear();
    }
    for (uint32_t i = 0; i < m_bufferCount; ++i) m_freeQueue.Put(i);
    if (m_factor > 1) {
        WAVEFORMATEX format;
        MakePcmWaveFormat(false, uint32_t(m_deviceRate), 16, format);
        if (!m_resample.Init(format, engineRate)) {
            m_memory.clear();
            m_freeQueue.Reset();
            StopCalibration();
            return false;
        }
    }
    const EWaveResult opened = m_waveOut.Open(device, uint32_t(m_deviceRate), totalMs, &CWaveOut::OnWaveOut, this);
    if (opened != EWaveResult::Ok) {
        AudioTrace("CWaveOut::Open - Could not open device [%s]", GetWaveErrorText(opened));
        m_memory.clear();
        m_resample.Release();
        m_freeQueue.Reset();
        StopCalibration();
        return false;
    }
    ResetCounters();
    m_open = true;
    return true;
}

void CWaveOut::Close() {
    if (!m_open) return;
    StopCalibration();
    m_open = false;
    m_waveOut.Reset();
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_done.clear();
    }
    const bool closed = m_waveOut.Close() == EWaveResult::Ok;
    m_freeQueue.Reset();
    if (closed) m_closeEvent.Wait();
    m_memory.clear();
    if (m_factor > 1) m_resample.Release();
    m_muted = false;
}

bool CWaveOut::GetDevicePlayPos_Samples(uint64_t& position, uint64_t* time) {
    const uint64_t now = m_clock.GetTime100ns();
    uint32_t bytes = m_lastPosition;
    if (now == 0 || now - m_lastQueryTime >= 1000) {
        if (m_waveOut.GetPosition(bytes) != EWaveResult::Ok) return false;
        m_lastQueryTime = now;
    }
    if (bytes < m_lastPosition && bytes < 0x80000000u && m_lastPosition > 0x80000000u) {
        AudioTrace("::GetDevicePlayPos_Samples Play pos has wrapped Sample=%u LastPos=%u", bytes, m_lastPosition);
        m_wrapOffset += uint64_t(1) << 32;
    }
    m_lastPosition = bytes;
    position = (uint64_t(bytes) + m_wrapOffset) / 2;
    if (time != nullptr) *time = now;
    return true;
}

bool CWaveOut::GetPlayPosition(uint32_t& engineBytes, uint64_t time) {
    const uint64_t samples = m_prediction.Predict(m_bytesWritten, time);
    engineBytes = uint32_t(samples * 2 / m_factor);
    return true;
}

uint32_t CWaveOut::GetBytesInBuffer() {
    const uint64_t predicted = uint64_t(m_prediction.Predict(m_bytesWritten, 0)) * 2;
    const uint64_t written = m_bytesWritten / m_factor;
    const uint64_t played = predicted / m_factor;
    const uint32_t result = written > played ? uint32_t(written - played) : 0;
    if (result > 64000)
        AudioTrace("Strange value for bytes in buffer (%llu dataWritten,%llu SamplePos) Return = %u",
                   static_cast<unsigned long long>(m_bytesWritten), static_cast<unsigned long long>(predicted / 2),
                   result);
    return result;
}

void CWaveOut::Write(const uint8_t* data, uint32_t length, uint32_t& consumed, bool& underrun) {
    consumed = 0;
    underrun = false;
    if (!m_open) return;
    uint64_t position = 0;
    if (!GetDevicePlayPos_Samples(position)) return;
    if (m_bytesWritten != 0 && m_bytesWritten == position * 2) {
        underrun = true;
        AudioTrace("CWaveOut::Write - Underrun detected");
    }
    while (consumed < length) {
        const uint32_t rest = length - consumed;
        if (rest <= m_engineBufferBytes) {
            if (WriteToDevice(data + consumed, rest)) consumed = length;
            break;
        }
        if (!WriteToDevice(data + consumed, m_engineBufferBytes)) break;
        consumed += m_engineBufferBytes;
    }
    if (!m_runThread) m_prediction.TakeAPosition(this);
}

void CWaveOut::MoveDoneToFree() {
    std::lock_guard<std::mutex> lock(m_doneMutex);
    for (const uint32_t index : m_done) m_freeQueue.Put(index);
    m_done.clear();
}

bool CWaveOut::WriteToDevice(const uint8_t* data, uint32_t length) {
    if (!m_open) return false;
    MoveDoneToFree();
    const uint8_t* device = data;
    size_t deviceBytes = length;
    if (m_factor > 1) {
        if (!m_resample.Process(m_deviceRate, reinterpret_cast<const int16_t*>(data), length / 2, device, deviceBytes))
            return false;
    }
    if (deviceBytes > m_deviceBufferBytes) return false;
    uint32_t index = 0;
    if (m_freeQueue.Get(index, 0) != Tav::CBlockingQueue<uint32_t>::kDone) return false;
    uint8_t* buffer = m_memory.data() + size_t(index) * m_deviceBufferBytes;
    if (m_muted)
        std::memset(buffer, 0, deviceBytes);
    else
        std::memcpy(buffer, device, deviceBytes);
    const EWaveResult written = m_waveOut.Write(index, buffer, uint32_t(deviceBytes));
    if (written != EWaveResult::Ok) {
        AudioTrace("CWaveOut::WriteToDevice - [%s] when trying to write to driver", GetWaveErrorText(written));
        m_freeQueue.Put(index);
        return false;
    }
    if (++m_buffersWritten == m_restartCount) m_waveOut.Restart();
    m_bytesWritten += deviceBytes;
    return true;
}

// ---------------------------------------------------------------- speaker

CSpeaker_waveout::CSpeaker_waveout(IMultimediaTimer& timer, bool runThread) : m_waveOut(timer, runThread) {}

CSpeaker_waveout::~CSpeaker_waveout() { Stop(); }

bool CSpeaker_waveout::Init(ILock* ownerLock, IConferencePlayoutMix* conferencer, int, int frameBytes, int engineRate,
                            int totalMs, int, int32_t device, const std::string& deviceName) {
    Stop();
    if (engineRate <= 0 || frameBytes <= 0) return false;
    m_ownerLock = ownerLock;
    m_conferencer = conferencer;
    m_engineRate = engineRate;
    m_totalMs = totalMs;
    m_frameBytes = frameBytes;
    const int frameMs = frameBytes * 500 / engineRate;
    if (!m_speaker.Init(conferencer, this, &CSpeaker_waveout::OnWrite, engineRate, totalMs, frameMs, 8 * frameMs))
        return false;
    if (!m_waveOut.Open(ownerLock, device, engineRate, uint32_t(m_bufferMs), uint32_t(totalMs))) {
        m_speaker.Release();
        return false;
    }
    m_initialised = true;
    AudioTrace("Init [%s] ok", deviceName.c_str());
    return true;
}

bool CSpeaker_waveout::ChangeDevice(int32_t device) {
    m_waveOut.Close();
    m_speaker.Reset();
    if (!m_waveOut.Open(m_ownerLock, device, m_engineRate, uint32_t(m_bufferMs), uint32_t(m_totalMs))) {
        m_speaker.Release();
        m_initialised = false;
        return false;
    }
    return true;
}

void CSpeaker_waveout::Stop() {
    m_waveOut.Close();
    m_speaker.Release();
    m_initialised = false;
}

void CSpeaker_waveout::OnWrite(void* user, const int16_t* samples, int32_t bytes, int32_t& accepted, bool& underrun) {
    auto* self = static_cast<CSpeaker_waveout*>(user);
    uint32_t consumed = 0;
    self->m_waveOut.Write(reinterpret_cast<const uint8_t*>(samples), uint32_t(std::max(bytes, 0)), consumed, underrun);
    accepted = int32_t(consumed);
}

int32_t CSpeaker_waveout::GetBufferedBytes() { return m_initialised ? int32_t(m_waveOut.GetBytesInBuffer()) : 0; }

void CSpeaker_waveout::WriteFrame(const int16_t* samples, int32_t bytes) {
    if (m_initialised) m_speaker.WriteFrame(samples, bytes);
}

uint32_t CSpeaker_waveout::GetLastSpeakerPlayOutPosition(uint64_t time) {
    if (!m_initialised) return 0;
    uint32_t bytes = 0;
    m_waveOut.GetPlayPosition(bytes, time);
    return bytes;
}

}  // namespace VoiceEngine

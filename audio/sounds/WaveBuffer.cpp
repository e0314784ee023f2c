#include "audio/sounds/WaveBuffer.h"

#include <utility>

#include "audio/sounds/WaveResources.h"

bool CWaveBuffer::LoadFromResource(uint16_t id) {
    Free();
    const std::vector<uint8_t> image = MakeWaveResource(id);
    if (image.empty()) return false;
    VoiceEngine::WAVEFORMATEX format;
    std::vector<uint8_t> samples;
    // Bytes that are no RIFF WAVE image are no sound: they are not played
    // as if they were samples.
    return Take(VoiceEngine::ReadWaveMemory(image.data(), image.size(), format, samples), format, samples);
}

bool CWaveBuffer::LoadFromFile(const std::string& path) {
    Free();
    VoiceEngine::WAVEFORMATEX format;
    std::vector<uint8_t> samples;
    return Take(VoiceEngine::ReadWaveFile(path, format, samples), format, samples);
}

void CWaveBuffer::Free() {
    m_abData.clear();
    m_abData.shrink_to_fit();
    m_Format.reset();
}

bool CWaveBuffer::Take(bool loaded, VoiceEngine::WAVEFORMATEX& format, std::vector<uint8_t>& samples) {
    if (!loaded || samples.empty() || format.wFormatTag != VoiceEngine::WAVE_FORMAT_PCM) return false;
    m_abData = std::move(samples);
    m_Format = std::move(format);
    return true;
}

#pragma once
// RIFF/WAVE files: a streaming writer for the engine's recordings, a one-shot
// writer for a whole sound, and a reader of files and of wave images in
// memory. The reader treats its input as untrusted: every chunk is checked
// against the bytes that are really there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace VoiceEngine {

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The wave format description with its extra bytes (cbSize of them).
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    std::vector<uint8_t> extra;  // cbSize bytes following the fixed part
};

void MakePcmWaveFormat(bool stereo, uint32_t sampleRate, uint16_t bitsPerSample, WAVEFORMATEX& format);

class CWaveFileWriter {
public:
    CWaveFileWriter() = default;
    ~CWaveFileWriter();
    CWaveFileWriter(const CWaveFileWriter&) = delete;
    CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

    // Creates or truncates the file and writes the header up to the samples.
    bool Create(const WAVEFORMATEX& format, const std::string& fileName);
    // Appends byteCount / 2 sample pairs, interleaved (first, second).
    bool Write(const int16_t* first, const int16_t* second, uint32_t byteCount);
    // Appends the bytes as they are (mono recordings).
    bool WriteBytes(const void* bytes, uint32_t count);
    // Patches the chunk sizes and closes; true at once when not open.
    bool Close();
    bool IsOpen() const { return m_open; }
    const std::string& GetErrorText() const { return m_errorText; }

private:
    bool Append(const uint8_t* bytes, size_t count);
    bool Flush();
    bool Fail(const std::string& text);

    bool m_open = false;
    std::string m_errorText;
    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_buffer;  // samples waiting to be written
    uint64_t m_dataBytes = 0;       // bytes in the "data" chunk so far
    uint32_t m_riffSizeOffset = 4;
    uint32_t m_dataSizeOffset = 0;
};

// Writes a whole sound: "fmt " and the samples in "data" chunks of at most
// 0x0FFFFFFF bytes each.
bool WriteWaveFile(const std::string& fileName, const WAVEFORMATEX& format, const void* samples, size_t byteCount);

// Reads the format and the samples of the "data" chunk. On failure both
// outputs are empty.
bool ReadWaveFile(const std::string& fileName, WAVEFORMATEX& format, std::vector<uint8_t>& samples);
bool ReadWaveMemory(const void* image, size_t imageSize, WAVEFORMATEX& format, std::vector<uint8_t>& samples);

}  // namespace VoiceEngine

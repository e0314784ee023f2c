#include "audio/codecs/WaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace VoiceEngine {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr uint32_t kMaxDataChunk = 0x0FFFFFFF;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t((v >> (8 * i)) & 0xFF));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The "fmt " chunk: 16 bytes for PCM, the whole format with its extra bytes
// for every other tag.
void PutFormatChunk(std::vector<uint8_t>& out, const WAVEFORMATEX& f) {
    const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM;
    const uint16_t extra = pcm ? 0 : uint16_t(std::min<size_t>(f.extra.size(), f.cbSize));
    PutTag(out, "fmt ");
    Put32(out, pcm ? 16u : 18u + extra);
    Put16(out, f.wFormatTag);
    Put16(out, f.nChannels);
    Put32(out, f.nSamplesPerSec);
    Put32(out, f.nAvgBytesPerSec);
    Put16(out, f.nBlockAlign);
    Put16(out, f.wBitsPerSample);
    if (!pcm) {
        Put16(out, extra);
        out.insert(out.end(), f.extra.begin(), f.extra.begin() + extra);
        if (out.size() % 2) out.push_back(0);  // chunks are word aligned
    }
}

// Opens for writing, creating or truncating; the texts of the open failures.
std::FILE* OpenForWriting(const std::string& fileName, std::string& error) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
                error = "The folder name is not valid";
                break;
            case EACCES:
            case EPERM:
            case EROFS:
                error = "The file is protected and cannot be opened";
                break;
            case EBUSY:
            case ETXTBSY:
                error = "The file is being used by another application and is unavailable";
                break;
            case EMFILE:
            case ENFILE:
                error = "Too many open files";
                break;
            default:
                error = "Can not open the file for writing";
                break;
        }
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        error = "Can not open the file for writing";
    }
    return file;
}

}  // namespace

void MakePcmWaveFormat(bool stereo, uint32_t sampleRate, uint16_t bitsPerSample, WAVEFORMATEX& f) {
    f = WAVEFORMATEX{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = stereo ? 2 : 1;
    f.nSamplesPerSec = sampleRate;
    f.wBitsPerSample = bitsPerSample;
    f.nBlockAlign = uint16_t(f.nChannels * bitsPerSample / 8);
    f.nAvgBytesPerSec = uint32_t(f.nBlockAlign) * sampleRate;
}

// ---------------------------------------------------------------------------

CWaveFileWriter::~CWaveFileWriter() {
    if (m_open) Close();
}

bool CWaveFileWriter::Fail(const std::string& text) {
    m_errorText = text;
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_open = false;
    m_buffer.clear();
    return false;
}

bool CWaveFileWriter::Create(const WAVEFORMATEX& format, const std::string& fileName) {
    if (m_open) Close();
    std::string error;
    m_file = OpenForWriting(fileName, error);
    if (m_file == nullptr) {
        m_errorText = error;
        return false;
    }
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    Put32(header, 0);  // patched at Close
    PutTag(header, "WAVE");
    PutFormatChunk(header, format);
    PutTag(header, "fact");
    Put32(header, 4);
    Put32(header, 0xFFFFFFFF);
    PutTag(header, "data");
    m_dataSizeOffset = uint32_t(header.size());
    Put32(header, 0);  // patched at Close
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size()) return Fail(std::strerror(errno));
    m_buffer.clear();
    m_buffer.reserve(kBufferBytes);
    m_dataBytes = 0;
    m_open = true;
    return true;
}

bool CWaveFileWriter::Append(const uint8_t* bytes, size_t count) {
    if (!m_open || m_file == nullptr) return false;
    // RIFF sizes are 32-bit: a recording stops before its sizes would wrap.
    if (m_dataSizeOffset + 4 + m_dataBytes + count > 0xFFFFFFF0ull)
        return Fail("The file has reached its largest size");
    while (count > 0) {
        const size_t n = std::min(count, kBufferBytes - m_buffer.size());
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
        bytes += n;
        count -= n;
        m_dataBytes += n;
        if (m_buffer.size() == kBufferBytes && !Flush()) return false;
    }
    return true;
}

bool CWaveFileWriter::Flush() {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
        return Fail(std::strerror(errno));
    m_buffer.clear();
    return true;
}

bool CWaveFileWriter::Write(const int16_t* first, const int16_t* second, uint32_t byteCount) {
    if (!m_open) return false;
    const uint32_t n = byteCount / 2;
    uint8_t pair[4];
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t l = uint16_t(first[i]), r = uint16_t(second[i]);
        pair[0] = uint8_t(l & 0xFF);
        pair[1] = uint8_t(l >> 8);
        pair[2] = uint8_t(r & 0xFF);
        pair[3] = uint8_t(r >> 8);
        if (!Append(pair, 4)) return false;
    }
    return true;
}

bool CWaveFileWriter::WriteBytes(const void* bytes, uint32_t count) {
    if (!m_open) return false;
    return Append(static_cast<const uint8_t*>(bytes), count);
}

bool CWaveFileWriter::Close() {
    if (!m_open) return true;
    if (m_file == nullptr) {
        m_open = false;
        return false;
    }
    if (!Flush()) return false;
    // An odd data chunk gets its pad byte, outside the chunk's size.
    if ((m_dataBytes & 1) && std::fputc(0, m_file) == EOF) return Fail(std::strerror(errno));
    const uint64_t fileBytes = m_dataSizeOffset + 4 + m_dataBytes + (m_dataBytes & 1);
    std::vector<uint8_t> size;
    Put32(size, uint32_t(fileBytes - 8));
    if (std::fseek(m_file, long(m_riffSizeOffset), SEEK_SET) != 0 || std::fwrite(size.data(), 1, 4, m_file) != 4)
        return Fail(std::strerror(errno));
    size.clear();
    Put32(size, uint32_t(m_dataBytes));
    if (std::fseek(m_file, long(m_dataSizeOffset), SEEK_SET) != 0 || std::fwrite(size.data(), 1, 4, m_file) != 4)
        return Fail(std::strerror(errno));
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    m_open = false;
    if (closed != 0) {
        m_errorText = std::strerror(errno);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool WriteWaveFile(const std::string& fileName, const WAVEFORMATEX& format, const void* samples, size_t byteCount) {
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    Put32(header, 0);
    PutTag(header, "WAVE");
    PutFormatChunk(header, format);
    uint64_t total = header.size() - 8;
    for (size_t left = byteCount; left > 0;) {
        const size_t n = std::min<size_t>(left, kMaxDataChunk);
        total += 8 + n + (n & 1);
        left -= n;
    }
    if (total > 0xFFFFFFFFull) return false;
    std::string error;
    std::FILE* file = OpenForWriting(fileName, error);
    if (file == nullptr) return false;
    header[4] = uint8_t(total & 0xFF);
    header[5] = uint8_t((total >> 8) & 0xFF);
    header[6] = uint8_t((total >> 16) & 0xFF);
    header[7] = uint8_t((total >> 24) & 0xFF);
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    const uint8_t* at = static_cast<const uint8_t*>(samples);
    for (size_t left = byteCount; ok && left > 0;) {
        const size_t n = std::min<size_t>(left, kMaxDataChunk);
        std::vector<uint8_t> chunk;
        PutTag(chunk, "data");
        Put32(chunk, uint32_t(n));
        ok = std::fwrite(chunk.data(), 1, 8, file) == 8 && std::fwrite(at, 1, n, file) == n &&
             ((n & 1) == 0 || std::fputc(0, file) != EOF);
        at += n;
        left -= n;
    }
    return std::fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------------------

bool ReadWaveMemory(const void* image, size_t imageSize, WAVEFORMATEX& format, std::vector<uint8_t>& samples) {
    format = WAVEFORMATEX{};
    samples.clear();
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (p == nullptr || imageSize < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF chunk ends where its size says, or at the end of the image.
    const size_t end = std::min<uint64_t>(imageSize, uint64_t(Get32(p + 4)) + 8);
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= end) {
        const uint8_t* chunk = p + at;
        const uint32_t size = Get32(chunk + 4);
        const size_t body = at + 8;
        if (size > end - body) break;  // a chunk that runs past the data
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16) break;
            const uint8_t* f = chunk + 8;
            format.wFormatTag = Get16(f);
            format.nChannels = Get16(f + 2);
            format.nSamplesPerSec = Get32(f + 4);
            format.nAvgBytesPerSec = Get32(f + 8);
            format.nBlockAlign = Get16(f + 12);
            format.wBitsPerSample = Get16(f + 14);
            if (size >= 18) {
                // Extra bytes beyond the chunk are not there: take what is.
                const uint16_t extra = uint16_t(std::min<uint32_t>(Get16(f + 16), size - 18));
                format.cbSize = extra;
                format.extra.assign(f + 18, f + 18 + extra);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
            if (size == 0) break;
            samples.assign(chunk + 8, chunk + 8 + size);
            return true;
        }
        at = body + size + (size & 1);
    }
    format = WAVEFORMATEX{};
    samples.clear();
    return false;
}

bool ReadWaveFile(const std::string& fileName, WAVEFORMATEX& format, std::vector<uint8_t>& samples) {
    format = WAVEFORMATEX{};
    samples.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadWaveMemory(image.data(), image.size(), format, samples);
}

}  // namespace VoiceEngine

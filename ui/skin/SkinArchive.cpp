#include "ui/skin/SkinArchive.h"

#include <minizip/unzip.h>

#include <cstring>

#include "platform/text/Case.h"

namespace ui::skin {

namespace {

// Entries looked at when searching a package; a skin has a few dozen.
constexpr int kMaxEntries = 65536;
// Longest item name looked at.
constexpr size_t kMaxNameLength = 256;

}  // namespace

// The read position of one handle on a package image in memory.
struct CSkinArchive::MemoryStream {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
};

namespace {

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void* /*name*/, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
    return opaque;
}

template <class S>
uLong ZCALLBACK MemoryRead(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<S*>(stream);
    const uint64_t left = s->size - s->position;
    const uLong n = static_cast<uLong>(size < left ? size : left);
    if (n > 0) std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return n;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

template <class S>
ZPOS64_T ZCALLBACK MemoryTell(voidpf /*opaque*/, voidpf stream) {
    return static_cast<S*>(stream)->position;
}

template <class S>
long ZCALLBACK MemorySeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<S*>(stream);
    uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = s->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = s->size;
            break;
        default:
            return -1;
    }
    if (offset > s->size || base > s->size - offset) return -1;
    s->position = base + offset;
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// The file name part of an item name (after the last slash of either kind).
size_t FileNameStart(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

CSkinArchive::~CSkinArchive() { Close(); }

bool CSkinArchive::OpenFile(const std::string& path) {
    Close();
    if (path.empty()) return false;
    m_handle = unzOpen64(path.c_str());
    if (m_handle == nullptr) return false;
    m_path = path;
    return true;
}

bool CSkinArchive::OpenMemory(const void* image, uint32_t size) {
    Close();
    if (image == nullptr || size == 0) return false;
    auto* stream = new MemoryStream{static_cast<const uint8_t*>(image), size, 0};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = MemoryOpen;
    functions.zread_file = MemoryRead<MemoryStream>;
    functions.zwrite_file = MemoryWrite;
    functions.ztell64_file = MemoryTell<MemoryStream>;
    functions.zseek64_file = MemorySeek<MemoryStream>;
    functions.zclose_file = MemoryClose;
    functions.zerror_file = MemoryError;
    functions.opaque = stream;
    m_handle = unzOpen2_64("memory", &functions);
    if (m_handle == nullptr) {
        delete stream;
        return false;
    }
    m_stream = stream;
    m_memory = image;
    m_memorySize = size;
    return true;
}

bool CSkinArchive::CopyFrom(const CSkinArchive& other) {
    Close();
    if (!other.IsOpen()) return false;
    if (other.m_memory != nullptr) return OpenMemory(other.m_memory, other.m_memorySize);
    if (!other.m_path.empty()) return OpenFile(other.m_path);
    return false;
}

void CSkinArchive::Close() {
    if (m_handle != nullptr) unzClose(m_handle);
    m_handle = nullptr;
    delete m_stream;
    m_stream = nullptr;
    m_path.clear();
    m_memory = nullptr;
    m_memorySize = 0;
}

bool CSkinArchive::Locate(const std::string& name, uint32_t& size) {
    if (m_handle == nullptr || name.empty() || name.size() >= kMaxNameLength) return false;
    if (unzLocateFile(m_handle, name.c_str(), 2) != UNZ_OK) return false;  // 2: without regard to case
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > kMaxItemSize) return false;
    size = static_cast<uint32_t>(info.uncompressed_size);
    return true;
}

bool CSkinArchive::GetItemSize(const std::string& name, uint32_t& size) {
    uint32_t declared = 0;
    if (!Locate(name, declared)) return false;
    size = declared;
    return true;
}

bool CSkinArchive::Extract(const std::string& name, void* buffer, uint32_t& size) {
    uint32_t declared = 0;
    if (!Locate(name, declared) || size < declared || (buffer == nullptr && declared > 0)) return false;
    if (unzOpenCurrentFile(m_handle) != UNZ_OK) return false;
    // Exactly the declared length must come out, and nothing after it.
    uint32_t got = 0;
    bool ok = true;
    while (got < declared) {
        const int n = unzReadCurrentFile(m_handle, static_cast<uint8_t*>(buffer) + got, declared - got);
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<uint32_t>(n);
    }
    if (ok) {
        uint8_t extra = 0;
        ok = unzReadCurrentFile(m_handle, &extra, 1) == 0;
    }
    // Closing checks the checksum of an item read to its end.
    const bool closed = unzCloseCurrentFile(m_handle) == UNZ_OK;
    if (!ok || !closed) return false;
    size = declared;
    return true;
}

bool CSkinArchive::ReadItem(const std::string& name, std::string& bytes) {
    uint32_t size = 0;
    if (!GetItemSize(name, size)) return false;
    std::string data(size, '\0');
    if (!Extract(name, data.data(), size)) return false;
    bytes = std::move(data);
    return true;
}

bool CSkinArchive::FindFolder(const std::string& fileName, std::string& folder) {
    if (m_handle == nullptr) return false;
    int count = 0;
    for (int rc = unzGoToFirstFile(m_handle); rc == UNZ_OK && count < kMaxEntries;
         rc = unzGoToNextFile(m_handle), ++count) {
        char name[kMaxNameLength + 1] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_handle, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        const std::string entry(name);
        const size_t start = FileNameStart(entry);
        if (platform::text::EqualsNoCase(std::string_view(entry).substr(start), fileName)) {
            folder = entry.substr(0, start);
            return true;
        }
    }
    return false;
}

}  // namespace ui::skin

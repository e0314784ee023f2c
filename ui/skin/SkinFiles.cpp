#include "ui/skin/SkinFiles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bytes/Bytes.h"
#include "platform/text/Escape.h"

namespace ui::skin {

namespace {

std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out(resolved);
    free(resolved);
    return out;
}

}  // namespace

bool ResolveSkinFile(const std::string& folder, const std::string& name, std::string& path) {
    if (folder.empty() || name.empty() || name.find('\0') != std::string::npos) return false;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    if (relative[0] == '/' || (relative.size() > 1 && relative[1] == ':')) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    const std::string base = RealPath(folder);
    const std::string full = RealPath(folder + "/" + relative);
    if (base.empty() || full.empty()) return false;
    const std::string prefix = base == "/" ? base : base + "/";
    if (full.compare(0, prefix.size(), prefix) != 0) return false;
    path = full;
    return true;
}

bool ReadSkinFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > maxBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || data.size() > maxBytes) return false;
    bytes = std::move(data);
    return true;
}

bool PeekImageSize(const void* data, size_t size, int& width, int& height) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == nullptr) return false;
    platform::bytes::Reader r(p, size);
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 24 && std::memcmp(p, kPng, 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        uint32_t w = 0, h = 0;
        r.Skip(16);
        if (!r.Be32(w) || !r.Be32(h)) return false;
        if (w > INT_MAX || h > INT_MAX) return false;
        width = static_cast<int>(w), height = static_cast<int>(h);
        return true;
    }
    if (size >= 10 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0)) {
        width = p[6] | (p[7] << 8);
        height = p[8] | (p[9] << 8);
        return true;
    }
    if (size >= 26 && p[0] == 'B' && p[1] == 'M') {
        uint32_t header = 0;
        r.Skip(14);
        if (!r.Le32(header)) return false;
        if (header == 12) {
            uint16_t w = 0, h = 0;
            if (!r.Le16(w) || !r.Le16(h)) return false;
            width = w, height = h;
            return true;
        }
        uint32_t w = 0, h = 0;
        if (!r.Le32(w) || !r.Le32(h)) return false;
        const int32_t sw = static_cast<int32_t>(w), sh = static_cast<int32_t>(h);
        if (sw == INT32_MIN || sh == INT32_MIN) return false;
        width = sw < 0 ? -sw : sw;
        height = sh < 0 ? -sh : sh;
        return true;
    }
    if (size >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
        // Segments up to the first start-of-frame marker.
        size_t at = 2;
        while (at + 4 <= size) {
            if (p[at] != 0xFF) return false;
            const uint8_t marker = p[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            const size_t length = (static_cast<size_t>(p[at + 2]) << 8) | p[at + 3];
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                if (at + 9 > size) return false;
                height = (p[at + 5] << 8) | p[at + 6];
                width = (p[at + 7] << 8) | p[at + 8];
                return true;
            }
            if (length < 2) return false;
            at += 2 + length;
        }
        return false;
    }
    return false;
}

bool IsSkinImageWithinBounds(const void* data, size_t size) {
    int w = 0, h = 0;
    return PeekImageSize(data, size, w, h) && w > 0 && h > 0 && w <= kMaxSkinImageSide && h <= kMaxSkinImageSide;
}

bool DecodeSkinImage(const std::string& name, const std::string& bytes, platform::gdi::DecodedImage* out,
                     std::string* error) {
    std::string reason;
    if (platform::gdi::DecodeImage(bytes.data(), bytes.size(), out, kSkinImageLimits, &reason)) return true;
    if (error != nullptr) *error = "skin picture " + platform::text::EscapeForDisplay(name) + " refused: " + reason;
    return false;
}

bool RedecodeSkinPicture(const std::string& name, const std::string& bytes, platform::gdi::DecodedImage* out) {
    return DecodeSkinImage(name, bytes, out, nullptr);
}

}  // namespace ui::skin

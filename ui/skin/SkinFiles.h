#pragma once
// Files of a skin: names resolved inside the skin's folder only, and the
// bounds that picture and font data from a skin must keep before they are
// decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/ImageCodec.h"

namespace ui::skin {

// Largest picture side and font file a skin may carry.
inline constexpr int kMaxSkinImageSide = 4096;
inline constexpr size_t kMaxSkinFontBytes = 8u << 20;
// What a skin's picture may take once decoded: one frame of the largest
// side, or as many smaller frames as fit in the same pixels (64 MiB).
inline constexpr platform::gdi::ImageLimits kSkinImageLimits{kMaxSkinImageSide,
                                                             uint64_t{kMaxSkinImageSide} * kMaxSkinImageSide,
                                                             uint64_t{kMaxSkinImageSide} * kMaxSkinImageSide, 1024};

// The full path of `name` inside `folder`: false for an empty or absolute
// name, a ".." component, a file that does not exist, or one that lies
// outside the folder once links are resolved. Backslashes count as folder
// separators.
bool ResolveSkinFile(const std::string& folder, const std::string& name, std::string& path);

// The whole file, when it is a regular file of at most `maxBytes`.
bool ReadSkinFile(const std::string& path, size_t maxBytes, std::string& bytes);

// The width and height a PNG, GIF, BMP or JPEG declares in its header;
// false for anything else or a cut-off header.
bool PeekImageSize(const void* data, size_t size, int& width, int& height);
// True when the picture's declared size is within kMaxSkinImageSide.
bool IsSkinImageWithinBounds(const void* data, size_t size);
// Decodes the skin picture `name` within kSkinImageLimits; false with
// `error` naming the file and the reason.
bool DecodeSkinImage(const std::string& name, const std::string& bytes, platform::gdi::DecodedImage* out,
                     std::string* error);
// The same without a reason: for pictures that decoded once and decode
// again when their pixels are read.
bool RedecodeSkinPicture(const std::string& name, const std::string& bytes, platform::gdi::DecodedImage* out);

}  // namespace ui::skin

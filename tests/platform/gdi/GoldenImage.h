#pragma once
// Golden-image checks: a drawn bitmap against a reference PNG kept beside
// the tests. With TALMO_UPDATE_GOLDEN=1 in the environment the reference is
// written instead (then looked at by eye before it is committed).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"

namespace goldentest {

using namespace platform::gdi;

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixels whose channels differ by more than `tolerance`.
inline long CountDifferentPixels(HBITMAP a, HBITMAP b, int tolerance) {
    BITMAP ia, ib;
    if (!GetBitmapInfo(a, &ia) || !GetBitmapInfo(b, &ib) || ia.bmWidth != ib.bmWidth || ia.bmHeight != ib.bmHeight)
        return -1;
    long different = 0;
    for (int y = 0; y < ia.bmHeight; ++y)
        for (int x = 0; x < ia.bmWidth; ++x) {
            const uint32_t pa = GetBitmapPixel(a, x, y);
            const uint32_t pb = GetBitmapPixel(b, x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF);
                if (d > tolerance || -d > tolerance) {
                    ++different;
                    break;
                }
            }
        }
    return different;
}

// `folder` is relative to the source tree (e.g. "tests/platform/gdi/golden").
// `tolerance` per channel and `allowed` differing pixels absorb font
// rendering differences where text is drawn; exact elsewhere.
inline ::testing::AssertionResult MatchesGolden(HBITMAP bitmap, const std::string& folder, const std::string& name,
                                                int tolerance = 0, long allowed = 0) {
    const std::string path = std::string(TALMO_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
    const char* update = std::getenv("TALMO_UPDATE_GOLDEN");
    if (update != nullptr && *update == '1') {
        if (!SaveBitmapPng(bitmap, path)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "written " << path;
    }
    const std::string bytes = ReadAll(path);
    DecodedImage reference;
    if (!DecodeImage(bytes.data(), bytes.size(), &reference))
        return ::testing::AssertionFailure() << "no reference image " << path;
    const long different = CountDifferentPixels(bitmap, reference.frames[0].get(), tolerance);
    if (different < 0) return ::testing::AssertionFailure() << "size differs from " << path;
    if (different > allowed) {
        const std::string actual = std::string(TALMO_BINARY_DIR) + "/" + name + ".actual.png";
        SaveBitmapPng(bitmap, actual);
        return ::testing::AssertionFailure()
               << different << " pixels differ from " << path << " (drawn: " << actual << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace goldentest

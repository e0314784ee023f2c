// The flag sheet compiled into the module: its size and format, a drawn flag
// for every country with an ISO code, the unknown flag, and the same bytes
// as the picture the build leaves for the controls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "countries/CountryTables.h"
#include "countries/FlagSheet.h"

namespace {

using countries::FlagCell;
using countries::GetFlagCell;
using countries::kFlagCellHeight;
using countries::kFlagCellWidth;

// Decodes the flag sheet PNG held in the module and checks its pixels, then compares its bytes
// with the file the build places on disk. SetUp runs before each test, fetches the bytes and has
// Decode fill m_picture; a fatal failure there keeps the test body from running on a half-read
// picture. Decode reads chunk lengths with BigEndian, inflates the joined image data with zlib and
// undoes the row filters, one of which needs Paeth. GetFlagCell turns a code into a column and
// row, and Picture::Cell turns those into pixels that can be compared.
uint32_t BigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. For 10, 20
// and 15 the estimate is 15, so c wins. Ties go to a, then b; PNG fixes that order, and another
// one would decode wrong colours. The estimate can leave the byte range, hence int.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGBA, non-interlaced PNG, as the sheet is written.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;

    // Does no range check, so x and y must lie inside the decoded picture. Pixels are stored row
    // by row with four bytes each: (8, 1) in a picture 432 wide starts at byte (432 + 8) * 4 =
    // 1760.
    std::array<uint8_t, 4> At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<std::array<uint8_t, 4>> Cell(FlagCell cell) const {
        std::vector<std::array<uint8_t, 4>> pixels;
        for (int y = 0; y < kFlagCellHeight; ++y)
            for (int x = 0; x < kFlagCellWidth; ++x)
                pixels.push_back(At(cell.column * kFlagCellWidth + x, cell.row * kFlagCellHeight + y));
        return pixels;
    }
};

::testing::AssertionResult Decode(const uint8_t* data, size_t size, Picture& picture) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return ::testing::AssertionFailure() << "no PNG signature";
    std::vector<uint8_t> compressed;
    // A chunk has 12 bytes besides its body: length, type and a trailing checksum of four bytes
    // each. The loop condition therefore guarantees that length and type can be read.
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = BigEndian(data + at);
        const std::string type(reinterpret_cast<const char*>(data + at + 4), 4);
        if (at + 12 + length > size) return ::testing::AssertionFailure() << "cut chunk " << type;
        const uint8_t* body = data + at + 8;
        if (type == "IHDR") {
            picture.width = BigEndian(body);
            picture.height = BigEndian(body + 4);
            // In the header body, byte 8 is the bit depth, byte 9 the colour type (6 is RGBA) and
            // byte 12 the interlace method. The four-byte steps below hold for this format alone.
            if (body[8] != 8 || body[9] != 6 || body[12] != 0)
                return ::testing::AssertionFailure() << "not 8-bit RGBA without interlace";
        } else if (type == "IDAT") {
            // One compressed stream may be split over several IDAT chunks, so the pieces are
            // joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        }
        at += 12 + length;
    }
    const size_t stride = size_t(picture.width) * 4;
    // Each row is preceded by one filter byte. At 432 by 297 that makes (1728 + 1) * 297 = 513513
    // bytes.
    std::vector<uint8_t> raw((stride + 1) * picture.height);
    uLongf rawSize = raw.size();
    // uncompress writes the real length back to rawSize. A stream that is too short still returns
    // Z_OK, so the length is compared as well.
    if (uncompress(raw.data(), &rawSize, compressed.data(), compressed.size()) != Z_OK || rawSize != raw.size())
        return ::testing::AssertionFailure() << "the image data does not inflate to its size";
    picture.rgba.assign(stride * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &picture.rgba[y * stride];
        const uint8_t* up = y > 0 ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours come from the rebuilt output, not from the filtered input, so rows must
            // be done top down and bytes left to right. The same channel of the left pixel is 4
            // bytes back; neighbours outside the picture count as 0.
            const int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = (up && i >= 4) ? up[i - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    predictor = 0;
                    break;
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    // The sum is formed in int, so 200 and 100 give 150 instead of wrapping first.
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = Paeth(a, b, c);
                    break;
                default:
                    return ::testing::AssertionFailure() << "bad filter " << int(filter);
            }
            // Filters work modulo 256: 250 plus a predictor of 10 becomes 4.
            out[i] = uint8_t(in[i] + predictor);
        }
    }
    return ::testing::AssertionSuccess();
}

class FlagSheet : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(countries::FlagSheetPng(&size));
        ASSERT_NE(bytes, nullptr);
        m_bytes.assign(bytes, bytes + size);
        ASSERT_TRUE(Decode(m_bytes.data(), m_bytes.size(), m_picture));
    }

    // A single pixel that is not fully opaque makes the cell count as not drawn.
    static bool Drawn(const std::vector<std::array<uint8_t, 4>>& cell) {
        for (const auto& pixel : cell)
            if (pixel[3] != 255) return false;
        return true;
    }

    std::vector<uint8_t> m_bytes;
    Picture m_picture;
};

TEST_F(FlagSheet, SizeAndCells) {
    EXPECT_EQ(m_picture.width, 432u);
    EXPECT_EQ(m_picture.height, 297u);
    EXPECT_EQ(m_picture.width, uint32_t(countries::kFlagSheetWidth));
    EXPECT_EQ(m_picture.height, uint32_t(countries::kFlagSheetHeight));

    // This cell is the yardstick below: a flag must be opaque and also differ from it, since the
    // unknown flag is opaque too.
    const auto unknown = m_picture.Cell(GetFlagCell("zz"));
    EXPECT_TRUE(Drawn(unknown));
    for (const char* code : {"de", "fr", "jp", "us", "nl", "sd"}) {
        EXPECT_TRUE(Drawn(m_picture.Cell(GetFlagCell(code)))) << code;
        EXPECT_NE(m_picture.Cell(GetFlagCell(code)), unknown) << code;
    }
    EXPECT_NE(m_picture.Cell(GetFlagCell("de")), m_picture.Cell(GetFlagCell("fr")));
    EXPECT_NE(m_picture.Cell(GetFlagCell("nl")), m_picture.Cell(GetFlagCell("ru")));
    EXPECT_NE(m_picture.Cell(GetFlagCell("jp")), m_picture.Cell(GetFlagCell("bd")));
    // Germany's stripes: black above red above gold.
    const FlagCell de = GetFlagCell("de");
    // With de in column 3 and row 4 this is pixel (56, 45), in the middle of the cell and one row
    // below its top edge.
    EXPECT_EQ(m_picture.At(de.column * 16 + 8, de.row * 11 + 1), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(m_picture.At(de.column * 16 + 8, de.row * 11 + 9)[0], 0xff);
    // A cell no country uses stays transparent.
    EXPECT_EQ(m_picture.At(0, 0)[3], 0);
}

// Every country with an ISO code has a flag of its own; anything else gets
// the unknown flag's cell.
TEST_F(FlagSheet, EveryCountryHasAFlag) {
    for (int32_t country = 0; country <= 999; ++country) {
        const std::string iso = GetCountryIsoCode(country);
        if (iso == "??") continue;
        EXPECT_TRUE(Drawn(m_picture.Cell(GetFlagCell(iso)))) << country << " " << iso;
    }
    // Wrong case, a digit and wrong lengths all fall back to column 25, row 25, instead of giving
    // a position computed from bad letters.
    for (const char* notCode : {"??", "", "z", "DE", "d1", "abc"}) {
        const FlagCell cell = GetFlagCell(notCode);
        EXPECT_EQ(cell.column, 25) << notCode;
        EXPECT_EQ(cell.row, 25) << notCode;
    }
    const FlagCell de = GetFlagCell("de");
    // This fits counting letters from a: d, the first, gives column 3 and e, the second, gives row
    // 4.
    EXPECT_EQ(de.column, 3);
    EXPECT_EQ(de.row, 4);
}

// The build leaves the same picture where the controls can load it.
TEST_F(FlagSheet, PlacedInTheBuild) {
    // Binary mode keeps line-end translation from changing bytes on platforms that do it.
    std::ifstream file(TALMO_FLAG_SHEET_FILE, std::ios::binary);
    ASSERT_TRUE(file) << TALMO_FLAG_SHEET_FILE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string onDisk = text.str();
    // Building the string from iterators keeps zero bytes, which a PNG contains and a C string
    // would stop at.
    EXPECT_EQ(onDisk, std::string(m_bytes.begin(), m_bytes.end()));
}

}  // namespace

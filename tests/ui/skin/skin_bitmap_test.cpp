/*
 * Exercises the skin bitmap helpers on bitmaps small enough to check pixel by pixel, and also
 * their file, picture, font and text conversion routines. Source pixels are written as alpha, red,
 * green, blue words, while keys and expected screen colours are COLORREF values, so one colour
 * appears in two notations. Bitmaps, masks, grey copies and regions belong to the test that asked
 * for them and are deleted there. Drawing goes to a new Target for each case, so no case sees what
 * an earlier one painted. The picture test needs ImageMagick's convert program and a writable
 * /tmp.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/SkinBitmap.h"

// This file's names, apart from those of the files compiled in its batch.
namespace skin_bitmap_test {

namespace {

using namespace platform::gdi;
using namespace ui::skin;
namespace win = platform::win;

// Rows run from the top without padding, so argb must hold w * h words. The vector dies on return,
// so the bitmap must not go on pointing into it.
HBITMAP Pixels(int w, int h, std::vector<uint32_t> argb) { return CreateBitmapFromPixels(w, h, argb.data()); }

constexpr uint32_t M = 0xFFFF00FF;  // magenta
constexpr uint32_t R = 0xFFFF0000;
constexpr uint32_t B = 0xFF0000FF;
constexpr uint32_t G = 0xFF00C000;

TEST(SkinBitmap, RegionLeavesOutTheTransparentColourOnly) {
    struct Case {
        // The tolerance widens the match channel by channel. With red as the key and 255 of blue
        // allowed, magenta matches too, but pure blue stays in the region because its red is 0 and
        // red has no tolerance.
        COLORREF transparent, tolerance;
        std::vector<std::pair<int, int>> inside, outside;
    };
    // Row 0: M R B G; row 1: M M R B.
    const Case cases[] = {
        {RGB(255, 0, 255), 0, {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}}, {{0, 0}, {0, 1}, {1, 1}}},
        {RGB(255, 0, 0), 0, {{0, 0}, {2, 0}, {3, 0}, {0, 1}, {3, 1}}, {{1, 0}, {2, 1}}},
        // Red with a tolerance of blue 255 takes magenta too.
        {RGB(255, 0, 0), RGB(0, 0, 255), {{2, 0}, {3, 0}}, {{0, 0}, {1, 0}, {0, 1}}},
    };
    // Pixel (x, y) is word y * 4 + x: (2, 1) is word 6, red, hence inside when magenta is left out
    // and outside when red is.
    HBITMAP bitmap = Pixels(4, 2, {M, R, B, G, M, M, R, B});
    for (const Case& k : cases) {
        HRGN region = BitmapToRegion(bitmap, k.transparent, k.tolerance);
        ASSERT_NE(region, nullptr);
        for (auto [x, y] : k.inside)
            EXPECT_TRUE(PtInRegion(region, x, y)) << std::hex << k.transparent << " " << x << "," << y;
        for (auto [x, y] : k.outside)
            EXPECT_FALSE(PtInRegion(region, x, y)) << std::hex << k.transparent << " " << x << "," << y;
        DeleteObject(region);
    }
    DeleteObject(bitmap);
    // No bitmap gives no region at all, which differs from the empty region that a wholly
    // transparent bitmap gives.
    EXPECT_EQ(BitmapToRegion(nullptr, 0, 0), nullptr);
}

TEST(SkinBitmap, RegionOfAllTransparentIsEmptyAndManyRunsAreAllKept) {
    HBITMAP magenta = Pixels(3, 3, std::vector<uint32_t>(9, M));
    HRGN empty = BitmapToRegion(magenta, RGB(255, 0, 255), 0);
    RECT box;
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    DeleteObject(empty);
    DeleteObject(magenta);
    // A checkerboard of 100 x 50: 2500 runs of one pixel.
    std::vector<uint32_t> board(100 * 50);
    // Opaque pixels sit where x + y is even, so no two of them touch within a row and runs cannot
    // merge. This is the worst case for code that collects rectangles in batches: a lost batch
    // would show as missing pixels.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) board[static_cast<size_t>(y) * 100 + x] = (x + y) % 2 ? M : G;
    HBITMAP checker = Pixels(100, 50, board);
    HRGN region = BitmapToRegion(checker, RGB(255, 0, 255), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(PtInRegion(region, x, y) != 0, (x + y) % 2 == 0) << x << "," << y;
    DeleteObject(region);
    DeleteObject(checker);
}

// A 12 x 12 canvas filled with a grey that no sprite contains, so an untouched pixel can be told
// from a drawn one. The odd text and background colours serve the same end: a draw that changes
// them without restoring them is noticed.
struct Target {
    Target() {
        bitmap = CreateBitmap(12, 12);
        dc.AttachToBitmap(bitmap);
        dc.FillSolidRect(0, 0, 12, 12, RGB(9, 9, 9));
        dc.SetBkColor(RGB(1, 2, 3));
        dc.SetTextColor(RGB(4, 5, 6));
    }
    ~Target() { DeleteObject(bitmap); }
    HBITMAP bitmap;
    CDC dc;
};

TEST(SkinBitmap, DrawsPlainStretchedAndColourKeyed) {
    HBITMAP sprite = Pixels(2, 2, {M, R, B, M});
    struct Case {
        // Without a key the sprite is copied whole; without w and h it keeps its natural size.
        std::optional<COLORREF> key;
        std::optional<int> w, h;
        std::vector<std::pair<std::pair<int, int>, COLORREF>> expect;
    };
    // The sprite is drawn at (2, 2), so its red pixel (1, 0) lands on (3, 2). Stretched to 4 x 4,
    // each source pixel covers a 2 x 2 block: red fills x 4 to 5 and y 2 to 3, and (5, 5) falls in
    // the keyed-out lower right block.
    const Case cases[] = {
        {std::nullopt,
         std::nullopt,
         std::nullopt,
         {{{2, 2}, RGB(255, 0, 255)}, {{3, 2}, RGB(255, 0, 0)}, {{4, 4}, RGB(9, 9, 9)}}},
        {RGB(255, 0, 255),
         std::nullopt,
         std::nullopt,
         {{{2, 2}, RGB(9, 9, 9)}, {{3, 2}, RGB(255, 0, 0)}, {{2, 3}, RGB(0, 0, 255)}}},
        {RGB(255, 0, 255),
         4,
         4,
         {{{2, 2}, RGB(9, 9, 9)}, {{4, 2}, RGB(255, 0, 0)}, {{5, 3}, RGB(255, 0, 0)}, {{5, 5}, RGB(9, 9, 9)}}},
        {std::nullopt, 4, std::nullopt, {{{2, 2}, RGB(9, 9, 9)}, {{3, 2}, RGB(9, 9, 9)}}},  // width alone: nothing
    };
    for (const Case& k : cases) {
        Target t;
        DrawBitmapEx(&t.dc, sprite, k.key, 2, 2, k.w, k.h);
        for (auto [at, colour] : k.expect)
            EXPECT_EQ(t.dc.GetPixel(at.first, at.second), colour) << at.first << "," << at.second;
        EXPECT_EQ(t.dc.GetBkColor(), RGB(1, 2, 3));  // the target's colours come back
        EXPECT_EQ(t.dc.GetTextColor(), RGB(4, 5, 6));
    }
    DeleteObject(sprite);
}

TEST(SkinBitmap, MaskAndGreyCopies) {
    HBITMAP sprite = Pixels(2, 1, {M, 0xFF804020});
    // The call also changes its input. White mask over black sprite lets a target through an AND
    // followed by an OR; black mask over an untouched sprite pixel replaces the target with that
    // pixel.
    HBITMAP mask = CreateMaskBitmap(sprite, 2, 1, RGB(255, 0, 255));
    EXPECT_EQ(GetBitmapPixel(mask, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetBitmapPixel(mask, 1, 0), 0xFF000000u);
    EXPECT_EQ(GetBitmapPixel(sprite, 0, 0), 0xFF000000u);  // the transparent pixel turned black
    EXPECT_EQ(GetBitmapPixel(sprite, 1, 0), 0xFF804020u);
    // The second argument names a colour that is spared from greying; this pixel equals it
    // exactly.
    HBITMAP grey = CreateGrayscaleBitmap(sprite, RGB(0x80, 0x40, 0x20));
    EXPECT_EQ(GetBitmapPixel(grey, 1, 0), 0xFF804020u);  // kept
    DeleteObject(grey);
    grey = CreateGrayscaleBitmap(sprite);
    // 38.272 + 37.568 + 3.648 is 79.488, cut to 79 (0x4F). Rounding each term by itself would give
    // 38 + 38 + 4 = 80.
    const unsigned g = static_cast<unsigned>(0.299 * 0x80 + 0.587 * 0x40 + 0.114 * 0x20);
    EXPECT_EQ(GetBitmapPixel(grey, 1, 0), 0xFF000000u | (g << 16) | (g << 8) | g);
    DeleteObject(grey);
    DeleteObject(mask);
    DeleteObject(sprite);
}

TEST(SkinBitmap, ReadsFilesAndLoadsPictures) {
    std::unique_ptr<uint8_t[]> buffer;
    // Starts at a value other than 0, so that the reset on failure can be seen.
    uint32_t size = 7;
    EXPECT_FALSE(ReadFileBytes("", buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(ReadFileBytes("/nonexistent/file", buffer, size));
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/talmo-skin-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    ASSERT_EQ(std::system(("convert -size 3x2 xc:red " + dir + "/p.bmp").c_str()), 0);
    ASSERT_TRUE(ReadFileBytes(dir + "/p.bmp", buffer, size));
    EXPECT_EQ(static_cast<uintmax_t>(size), std::filesystem::file_size(dir + "/p.bmp"));
    HBITMAP picture = LoadPictureFile(dir + "/p.bmp");
    ASSERT_NE(picture, nullptr);
    SIZE dimension;
    GetBitmapDimensionEx(picture, &dimension);
    EXPECT_EQ(dimension.cx, 3);
    EXPECT_EQ(dimension.cy, 2);
    EXPECT_EQ(GetBitmapPixel(picture, 2, 1), 0xFFFF0000u);
    DeleteObject(picture);
    EXPECT_EQ(LoadPictureFile(dir + "/none.bmp"), nullptr);
    std::filesystem::remove_all(dir);
}

// Records the font it is given.
class CFontWindow : public win::CWindow {
public:
    // The message still goes on to CWindow, so that the window behaves as it would without the
    // recording.
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_SETFONT) m_font = reinterpret_cast<HFONT>(wParam);
        return CWindow::WindowProc(message, wParam, lParam);
    }
    HFONT m_font = nullptr;
};

TEST(SkinBitmap, ApplySkinFontRebuildsTheFontAndHandsItToTheWindow) {
    CFontWindow window;
    ASSERT_TRUE(win::CreateWindowEx(&window, 0, win::WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    CFont font;
    LOGFONT lf;
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "DejaVu Serif");
    font.CreateFontIndirect(&lf);
    // An empty face name and a height of -1 mean "keep": both stay as created. The charset is
    // nevertheless set to DEFAULT_CHARSET.
    ASSERT_TRUE(ApplySkinFont(window.m_hWnd, font, nullptr, 0, "", -1));
    LOGFONT after;
    font.GetLogFont(&after);
    EXPECT_EQ(after.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(after.lfHeight, -13);
    EXPECT_STREQ(after.lfFaceName, "DejaVu Serif");
    EXPECT_EQ(window.m_font, font.GetSafeHandle());
    // lfFaceName has room for 32 characters with the terminator, so a longer name is cut to 31 and
    // the call still succeeds.
    ASSERT_TRUE(ApplySkinFont(window.m_hWnd, font, nullptr, 0, "A face name longer than thirty-one characters", 20));
    font.GetLogFont(&after);
    EXPECT_EQ(after.lfHeight, 20);
    EXPECT_EQ(std::string(after.lfFaceName),
              std::string("A face name longer than thirty-one characters").substr(0, 31));
    CFont none;
    EXPECT_FALSE(ApplySkinFont(window.m_hWnd, none, nullptr, 0, "x", 1));
    window.DestroyWindow();
}

TEST(SkinBitmap, WideToAnsiGivesUtf8) {
    // The last character is a surrogate pair in UTF-16 and must become one sequence of four bytes,
    // not two of three.
    EXPECT_EQ(WideToAnsi(u"Grüße \U0001F600"), "Grüße \xF0\x9F\x98\x80");
    // A surrogate without its partner has no UTF-8 form and turns into U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

}  // namespace

}  // namespace skin_bitmap_test

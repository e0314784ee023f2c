#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Resources.h"
#include "ui/skin/GdiImage.h"

namespace {

using namespace platform::gdi;
using ui::controls::CGdiImage;
using ui::controls::CGdiImageStrip;

// An image of the given size, each pixel a colour of its own position.
CGdiImage MakeImage(int w, int h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x << 8) | y;
    HBITMAP b = CreateBitmapFromPixels(w, h, px.data());
    CGdiImage image(b);
    DeleteObject(b);
    return image;
}

std::string TempDir() {
    char pattern[] = "/tmp/talmo-image-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "/tmp";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GdiImage, PlacementsFollowTheFlags) {
    struct Case {
        int w, h;    // image
        CRect rect;  // requested
        int flags;
        CRect placed;
    };
    const Case cases[] = {
        {3, 1, {0, 0, 9, 9}, 0x103, {0, 3, 9, 6}},            // fit, centred vertically
        {3, 1, {0, 0, 9, 9}, 0x100, {0, 0, 9, 3}},            // fit, top-left
        {1, 3, {0, 0, 9, 9}, 0x101, {3, 0, 6, 9}},            // fit, tall image centred horizontally
        {3, 1, {0, 0, 9, 9}, 0x1C0, {0, 6, 9, 9}},            // fit, right and bottom
        {100, 10, {0, 0, 60, 10}, 0x001, {0, 0, 60, 10}},     // centred, narrower: the middle at 1:1
        {100, 10, {5, 0, 145, 10}, 0x001, {25, 0, 125, 10}},  // centred, wider: at x + 20
        {100, 10, {0, 0, 140, 10}, 0x040, {40, 0, 140, 10}},  // right-aligned, wider
        {100, 10, {0, 0, 140, 10}, 0x000, {0, 0, 100, 10}},   // neither: natural size at the left
        {100, 10, {0, 0, 140, 30}, 0x00C, {0, 0, 140, 30}},   // stretched both ways
        {100, 10, {0, 0, 140, 30}, 0x082, {0, 10, 100, 20}},  // centre vertically wins over bottom
        {10, 10, {0, 0, 10, 30}, 0x080, {0, 20, 10, 30}},     // bottom-aligned
    };
    for (const Case& k : cases) {
        CGdiImage image = MakeImage(k.w, k.h);
        CRect rect = k.rect;
        image.DrawAligned(nullptr, rect, k.flags | 0x200);
        EXPECT_EQ(rect, k.placed) << k.w << "x" << k.h << " flags " << std::hex << k.flags;
    }
}

TEST(GdiImage, CentredWithoutStretchShowsTheMiddleColumns) {
    CGdiImage image = MakeImage(100, 2);
    HBITMAP target = nullptr;
    image.DrawToBitmap(target, 0, 0, 60, 2, 0x001);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(GetBitmapPixel(target, 0, 0), 0xFF001400u);   // source column 20
    EXPECT_EQ(GetBitmapPixel(target, 59, 0), 0xFF004F00u);  // source column 79
    DeleteObject(target);
}

TEST(GdiImage, ThroughBitmapAloneStretchesBothWays) {
    CGdiImage image = MakeImage(2, 1);
    HBITMAP bitmap = CreateBitmap(8, 4);
    CDC dc;
    dc.AttachToBitmap(bitmap);
    image.Draw(&dc, 0, 0, 8, 4, 0x400);
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 0));  // column 0 -> 0x000000
    EXPECT_EQ(dc.GetPixel(4, 3), RGB(0, 1, 0));  // column 1
    DeleteObject(bitmap);
}

TEST(GdiImage, TargetBitmapKeepsTheRequestedCoordinatesOverTheBackground) {
    CGdiImage image = MakeImage(2, 2);
    image.SetBkColor(RGB(255, 0, 0));
    HBITMAP target = CreateBitmap(1, 1);  // replaced (and freed) by the call
    image.DrawToBitmap(target, 3, 4);
    BITMAP info;
    ASSERT_TRUE(GetBitmapInfo(target, &info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 6);
    EXPECT_EQ(GetBitmapPixel(target, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(GetBitmapPixel(target, 4, 5), 0xFF000101u);
    DeleteObject(target);
    // An empty image only empties the target.
    CGdiImage empty;
    target = CreateBitmap(1, 1);
    empty.DrawToBitmap(target);
    EXPECT_EQ(target, nullptr);
}

TEST(GdiImage, ColourMatrixGreysBrightensAndFades) {
    CGdiImage image;
    HBITMAP red = CreateBitmapFromPixels(1, 1, std::vector<uint32_t>{0xFFFF0000u}.data());
    image.LoadFromHBitmap(red);
    DeleteObject(red);
    HBITMAP out = CreateBitmap(1, 1);
    CDC dc;
    dc.AttachToBitmap(out);
    image.SetGrayscale(true);
    image.Draw(&dc);
    EXPECT_NEAR(static_cast<int>(GetRValue(dc.GetPixel(0, 0))), 77, 1);  // 0.3 * 255
    EXPECT_EQ(GetRValue(dc.GetPixel(0, 0)), GetGValue(dc.GetPixel(0, 0)));
    image.SetBrightness(30);
    image.Draw(&dc);
    EXPECT_NEAR(static_cast<int>(GetRValue(dc.GetPixel(0, 0))), 153, 1);
    image.ResetColorMatrix();
    dc.FillSolidRect(0, 0, 1, 1, RGB(0, 0, 0));
    image.SetTransparency(80);
    image.Draw(&dc);
    EXPECT_NEAR(static_cast<int>(GetRValue(dc.GetPixel(0, 0))), 51, 1);  // 20 % of red over black
    DeleteObject(out);
}

TEST(GdiImage, TransformationsCropResizeAndCombine) {
    CGdiImage image = MakeImage(200, 100);
    ASSERT_TRUE(image.ResizeCropped(100, 100));  // 1:1 from the square at (50, 0)
    HBITMAP b = image.GetHBitmap();
    EXPECT_EQ(GetBitmapPixel(b, 0, 0), 0xFF003200u);
    EXPECT_EQ(GetBitmapPixel(b, 99, 99), 0xFF009563u);
    DeleteObject(b);
    CGdiImage other = MakeImage(10, 10);
    ASSERT_TRUE(other.Crop(CRect(2, 3, 6, 8)));
    EXPECT_EQ(other.GetWidth(), 4);
    EXPECT_EQ(other.GetHeight(), 5);
    b = other.GetHBitmap();
    EXPECT_EQ(GetBitmapPixel(b, 0, 0), 0xFF000203u);
    DeleteObject(b);
    CGdiImage base = MakeImage(4, 4);
    ASSERT_TRUE(base.DrawOver(3, 2, other));
    EXPECT_EQ(base.GetWidth(), 7);
    EXPECT_EQ(base.GetHeight(), 7);
    base.MakeColorTransparent(RGB(0, 0, 0));
    b = base.GetHBitmap();
    EXPECT_EQ(GetBitmapPixel(b, 3, 2), 0xFF000203u);
    EXPECT_EQ(GetBitmapPixel(b, 6, 0), 0xFF000000u);  // outside both: transparent over black
    DeleteObject(b);
}

TEST(GdiImage, LoadsAndRefusesLikeItsSources) {
    CGdiImage image;
    EXPECT_FALSE(image.LoadFromMemory("not a picture", 13));
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHBitmap(), nullptr);
    const std::string dir = TempDir();
    ASSERT_EQ(std::system(("convert -size 5x3 xc:blue " + dir + "/b.png").c_str()), 0);
    EXPECT_TRUE(image.LoadFromFile(dir + "/b.png", false));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_FALSE(image.LoadFromFile(dir + "/missing.png", true));
    const std::string png = ReadAll(dir + "/b.png");
    platform::win::RegisterResource(4711, "PNG", png);
    EXPECT_TRUE(image.LoadFromResource(4711, "PNG"));
    EXPECT_FALSE(image.LoadFromResource(4711, "PNG"));  // the same id again: refused, image kept
    EXPECT_TRUE(image.IsLoaded());
    EXPECT_FALSE(image.LoadFromResource(4712, "PNG"));
    EXPECT_FALSE(image.IsLoaded());
    std::filesystem::remove_all(dir);
}

TEST(GdiImage, CopiesOutliveTheirSource) {
    CGdiImage copy;
    {
        const std::string dir = TempDir();
        ASSERT_EQ(std::system(("convert -size 2x2 xc:lime " + dir + "/g.png").c_str()), 0);
        const std::string png = ReadAll(dir + "/g.png");
        std::filesystem::remove_all(dir);
        CGdiImage source;
        ASSERT_TRUE(source.LoadFromMemory(png.data(), static_cast<int>(png.size())));
        EXPECT_TRUE(copy.CopyFrom(source));
    }
    HBITMAP b = copy.GetHBitmap();
    EXPECT_EQ(GetBitmapPixel(b, 1, 1), 0xFF00FF00u);
    DeleteObject(b);
}

// Decodes as a skin does, counting the decodes.
int g_decodes = 0;
bool CountingDecoder(const std::string&, const std::string& bytes, DecodedImage* out) {
    ++g_decodes;
    return DecodeImage(bytes.data(), bytes.size(), out);
}
bool FailingDecoder(const std::string&, const std::string&, DecodedImage*) { return false; }

std::vector<uint32_t> PixelsOf(const CGdiImage& image) {
    std::vector<uint32_t> pixels;
    HBITMAP b = image.GetHBitmap();
    if (b == nullptr) return pixels;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) pixels.push_back(GetBitmapPixel(b, x, y));
    DeleteObject(b);
    return pixels;
}

// A picture taken with its encoded bytes holds no pixels until they are
// read; then it shows what the picture decoded at once shows, made
// transparent alike, decoded once for all its copies.
TEST(GdiImage, EncodedPicturesDecodeAtTheirFirstReadAndShowTheSame) {
    CGdiImage source = MakeImage(4, 3);
    HBITMAP sourceBitmap = source.GetHBitmap();
    SetBitmapPixel(sourceBitmap, 1, 1, 0xFFFF00FFu);  // the transparent colour
    std::string png;
    ASSERT_TRUE(EncodeImage(sourceBitmap, ImageFormat::Png, &png));
    DeleteObject(sourceBitmap);
    DecodedImage decoded;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), &decoded));
    CGdiImage eager;
    ASSERT_TRUE(eager.LoadFromMemory(png.data(), static_cast<int>(png.size())));
    CGdiImage eagerKeyed(eager);
    eagerKeyed.MakeColorTransparent(RGB(0xFF, 0x00, 0xFF));

    g_decodes = 0;
    CGdiImage lazy;
    ASSERT_TRUE(lazy.LoadFromEncoded("p.png", png, decoded, &CountingDecoder));
    CGdiImage keyed(lazy);
    keyed.MakeColorTransparent(RGB(0xFF, 0x00, 0xFF));
    CGdiImage keyedAgain(lazy);
    keyedAgain.MakeColorTransparent(RGB(0xFF, 0x00, 0xFF));
    EXPECT_EQ(lazy.GetWidth(), 4);
    EXPECT_EQ(keyed.GetHeight(), 3);
    EXPECT_EQ(keyed.GetFrameCount(), 1u);
    EXPECT_TRUE(keyed.SharesPixelsWith(keyedAgain));
    EXPECT_EQ(g_decodes, 0);

    EXPECT_EQ(PixelsOf(keyed), PixelsOf(eagerKeyed));
    EXPECT_EQ(PixelsOf(keyedAgain), PixelsOf(eagerKeyed));
    EXPECT_EQ(g_decodes, 1);
    EXPECT_EQ(PixelsOf(lazy), PixelsOf(eager));  // the picture itself keeps the colour
    EXPECT_EQ(g_decodes, 2);

    CGdiImage broken;
    ASSERT_TRUE(broken.LoadFromEncoded("p.png", png, decoded, &FailingDecoder));
    EXPECT_EQ(broken.GetHBitmap(), nullptr);  // shows nothing rather than anything else
    EXPECT_FALSE(CGdiImage().LoadFromEncoded("p.png", png, DecodedImage{}, &CountingDecoder));
}

TEST(GdiImage, SavesTheFormatsItKnows) {
    CGdiImage image = MakeImage(3, 3);
    const std::string dir = TempDir();
    EXPECT_TRUE(image.SaveToFile(dir + "/a.png", 3));
    EXPECT_TRUE(image.SaveToFile(dir + "/a.bmp", 0));
    EXPECT_TRUE(image.SaveToFile(dir + "/a.jpg", 2));
    EXPECT_FALSE(image.SaveToFile(dir + "/a.x", 5));
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.x"));
    CGdiImage back;
    EXPECT_TRUE(back.LoadFromFile(dir + "/a.png", true));
    EXPECT_EQ(back.GetWidth(), 3);
    std::filesystem::remove_all(dir);
}

TEST(GdiImageStrip, DeliversExactlyTheCellsOnTheSheet) {
    CGdiImage sheet = MakeImage(26 * 2, 26 * 3);
    CGdiImageStrip strip;
    ASSERT_TRUE(strip.SetStrip(sheet, CSize(2, 3)));
    struct Case {
        int column, row;
        bool delivered;
    };
    const Case cases[] = {{0, 0, true},   {25, 0, true},  {0, 25, true},   {25, 25, true},
                          {26, 0, false}, {0, 26, false}, {26, 26, false}, {-1, 0, false}};
    for (const Case& k : cases) {
        CGdiImage cell;
        EXPECT_EQ(strip.GetCell(k.column, k.row, &cell), k.delivered) << k.column << "," << k.row;
        if (k.delivered) {
            HBITMAP b = cell.GetHBitmap();
            EXPECT_EQ(GetBitmapPixel(b, 0, 0), 0xFF000000u | ((k.column * 2) << 8) | (k.row * 3));
            DeleteObject(b);
        }
    }
    CGdiImageStrip offset;
    ASSERT_TRUE(offset.SetStrip(sheet, CPoint(1, 1), CSize(2, 3)));
    CGdiImage cell;
    EXPECT_FALSE(offset.GetCell(25, 0, &cell));  // moved by the origin, it runs off the sheet
    EXPECT_FALSE(CGdiImageStrip().SetStrip(CGdiImage(), CSize(1, 1)));
}

// ------------------------------------------------------------- animation

struct FakeFrameTime {
    static inline std::mutex mutex;
    static inline std::vector<uint32_t> waits;
    static inline int stopAfter = 0;
    static bool Wait(platform::Event& stop, uint32_t ms) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            waits.push_back(ms);
            if (static_cast<int>(waits.size()) < stopAfter) return false;
        }
        return stop.Wait();  // then until the image stops it
    }
};

std::string MakeGif(const std::string& dir) {
    const std::string gif = dir + "/anim.gif";
    EXPECT_EQ(std::system(("convert -size 4x4 -delay 10 xc:red -delay 30 xc:lime -delay 20 xc:blue " + gif).c_str()),
              0);
    return gif;
}

TEST(GdiImageAnimation, FrameDelaysAreThoseIdentifyReportsAndEachFrameKeepsItsOwn) {
    const std::string dir = TempDir();
    const std::string gif = MakeGif(dir);
    std::string identify;
    if (FILE* p = popen(("identify -format '%T ' " + gif).c_str(), "r")) {
        char buffer[128];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) identify.append(buffer, n);
        pclose(p);
    }
    FakeFrameTime::waits.clear();
    FakeFrameTime::stopAfter = 4;
    CGdiImage::SetFrameWait(&FakeFrameTime::Wait);
    {
        CGdiImage image;
        ASSERT_TRUE(image.LoadFromFile(gif, true));
        ASSERT_TRUE(image.IsAnimated());
        std::string ours;
        for (uint32_t d : image.GetFrameDelays()) ours += std::to_string(d) + " ";
        EXPECT_EQ(ours, identify);
        image.StartAnimation(nullptr, 0, 0);
        // Destroying the image ends the thread while it waits.
        for (;;) {
            std::lock_guard<std::mutex> lock(FakeFrameTime::mutex);
            if (FakeFrameTime::waits.size() >= 4) break;
        }
    }
    CGdiImage::SetFrameWait(nullptr);
    // Each frame is shown for its own delay, frame 0 first and once.
    EXPECT_EQ(FakeFrameTime::waits, (std::vector<uint32_t>{100, 300, 200, 100}));
    std::filesystem::remove_all(dir);
}

TEST(GdiImageAnimation, ReleasingAPausedAnimationEndsItsThread) {
    const std::string dir = TempDir();
    const std::string gif = MakeGif(dir);
    CGdiImage image;
    ASSERT_TRUE(image.LoadFromFile(gif, true));
    image.PauseAnimation(true);
    image.StartAnimation(nullptr, 0, 0);
    image.Release();  // must not hang
    EXPECT_FALSE(image.IsLoaded());
    std::filesystem::remove_all(dir);
}

}  // namespace

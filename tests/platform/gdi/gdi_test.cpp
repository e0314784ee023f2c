#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/gdi/PictureBombs.h"

namespace {

using namespace platform::gdi;
using goldentest::MatchesGolden;

constexpr const char* kGolden = "tests/platform/gdi/golden";

// A memory context with a bitmap of its own.
struct Canvas {
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255), int scale = 1) {
        bitmap = CreateScaledBitmap(w, h, scale);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    ~Canvas() {
        dc.SelectObject(old);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HBITMAP old;
    CDC dc;
};

TEST(Gdi, FillsLinesAndRectanglesInLogicalCoordinates) {
    Canvas c(8, 6, RGB(0, 0, 0));
    c.dc.SetViewportOrg(2, 1);
    c.dc.FillSolidRect(0, 0, 2, 2, RGB(10, 20, 30));
    EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetBitmapPixel(c.bitmap, 2, 1), 0xFF0A141Eu);
    EXPECT_EQ(GetBitmapPixel(c.bitmap, 1, 1), 0xFF000000u);
    c.dc.SetViewportOrg(0, 0);
    c.dc.SetWindowOrg(1, 1);
    EXPECT_EQ(c.dc.GetPixel(1, 1), RGB(0, 0, 0));  // device (0, 0)
    EXPECT_EQ(c.dc.GetPixel(3, 2), RGB(10, 20, 30));
    RECT box;
    c.dc.GetClipBox(&box);
    EXPECT_EQ(CRect(box), CRect(1, 1, 9, 7));
}

// A line from or to far outside the bitmap draws the pixels it has on the
// bitmap, at once: only its stretch near the bitmap is walked.
TEST(Gdi, LinesFromFarOutsideDrawTheirPartOnTheBitmap) {
    Canvas c(20, 10, RGB(0, 0, 0));
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    c.dc.SelectObject(&pen);
    auto lit = [&](int x, int y) { return GetBitmapPixel(c.bitmap, x, y) == 0xFFFFFFFFu; };
    // Across the whole range of coordinates: the whole row.
    c.dc.MoveTo(INT32_MIN + 1, 5);
    c.dc.LineTo(INT32_MAX, 5);
    for (int x = 0; x < 20; ++x) EXPECT_TRUE(lit(x, 5)) << x;
    EXPECT_EQ(c.dc.MoveTo(0, 0), CPoint(INT32_MAX, 5));  // the pen ends where it was sent
    // From far up and left to (6, 6): the diagonal up to, not with, its end.
    c.dc.FillSolidRect(0, 0, 20, 10, RGB(0, 0, 0));
    c.dc.MoveTo(-100000000, -100000000);
    c.dc.LineTo(6, 6);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(lit(i, i)) << i;
    EXPECT_FALSE(lit(6, 6));
    EXPECT_FALSE(lit(1, 0));
    // Passing by outside: nothing.
    c.dc.FillSolidRect(0, 0, 20, 10, RGB(0, 0, 0));
    c.dc.MoveTo(-1000000000, -5);
    c.dc.LineTo(1000000000, -5);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 10; ++y) EXPECT_FALSE(lit(x, y)) << x << "," << y;
}

TEST(Gdi, EllipsesChordsAndArcsStayInsideTheirBox) {
    const COLORREF white = RGB(255, 255, 255), red = RGB(200, 0, 0), blue = RGB(0, 0, 200);
    // Smooth edges: the outline's pixels are the pen's colour within a few steps.
    auto outline = [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 30 && GetGValue(c) < 30; };
    Canvas c(60, 40);
    CPen pen(PS_SOLID, 2, blue);
    CBrush brush(red);
    c.dc.SelectObject(&pen);
    c.dc.SelectObject(&brush);
    c.dc.SetViewportOrg(5, 0);
    c.dc.Ellipse(0, 0, 40, 40);                               // device 5..45
    EXPECT_EQ(c.dc.GetPixel(20, 20), red);                    // filled with the brush
    EXPECT_TRUE(outline(c.dc.GetPixel(0, 20)));               // the outline just inside the box
    EXPECT_EQ(c.dc.GetPixel(0, 0), white);                    // the box's corner stays
    EXPECT_EQ(GetBitmapPixel(c.bitmap, 4, 20), 0xFFFFFFFFu);  // nothing left of the box

    // A chord from the top-right radial counter-clockwise to the bottom-left
    // one: the upper-left half.
    Canvas chord(40, 40);
    chord.dc.SelectObject(&pen);
    chord.dc.SelectObject(&brush);
    chord.dc.Chord(0, 0, 40, 40, 40, 0, 0, 40);
    EXPECT_EQ(chord.dc.GetPixel(12, 12), red);
    EXPECT_EQ(chord.dc.GetPixel(28, 28), white);

    // An arc has no fill; the lower-right half of the outline only.
    Canvas arc(40, 40);
    arc.dc.SelectObject(&pen);
    arc.dc.SelectObject(&brush);
    arc.dc.Arc(0, 0, 40, 40, 0, 40, 40, 0);
    EXPECT_EQ(arc.dc.GetPixel(20, 20), white);
    EXPECT_TRUE(outline(arc.dc.GetPixel(39, 20)));
    EXPECT_EQ(arc.dc.GetPixel(0, 20), white);

    // An empty box draws nothing.
    Canvas empty(10, 10);
    empty.dc.SelectObject(&brush);
    EXPECT_TRUE(empty.dc.Ellipse(5, 5, 5, 9));
    EXPECT_EQ(empty.dc.GetPixel(5, 6), white);
}

TEST(Gdi, ClipRegionLimitsDrawing) {
    Canvas c(6, 6, RGB(0, 0, 0));
    CRgn rgn;
    rgn.CreateRectRgn(1, 1, 3, 3);
    c.dc.SelectClipRgn(rgn.GetSafeHandle());
    c.dc.FillSolidRect(0, 0, 6, 6, RGB(255, 0, 0));
    EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.dc.GetPixel(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(c.dc.GetPixel(3, 3), RGB(0, 0, 0));
    RECT box;
    EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(CRect(box), CRect(1, 1, 3, 3));
    c.dc.SelectClipRgn(nullptr);
    c.dc.IntersectClipRect(4, 4, 10, 10);
    c.dc.FillSolidRect(0, 0, 6, 6, RGB(0, 255, 0));
    EXPECT_EQ(c.dc.GetPixel(3, 3), RGB(0, 0, 0));
    EXPECT_EQ(c.dc.GetPixel(5, 5), RGB(0, 255, 0));
}

TEST(Gdi, RasterOperationsCombineAsTheirTruthTables) {
    struct Case {
        DWORD rop;
        COLORREF dst, src, want;
    };
    const Case cases[] = {
        {SRCCOPY, RGB(0x12, 0x34, 0x56), RGB(0xF0, 0x0F, 0xAA), RGB(0xF0, 0x0F, 0xAA)},
        {SRCAND, RGB(0xFF, 0x0F, 0x55), RGB(0xF0, 0xFF, 0x0F), RGB(0xF0, 0x0F, 0x05)},
        {SRCINVERT, RGB(0xFF, 0x0F, 0x55), RGB(0xF0, 0xFF, 0x0F), RGB(0x0F, 0xF0, 0x5A)},
        {SRCPAINT, RGB(0xF0, 0x00, 0x50), RGB(0x0F, 0x01, 0x05), RGB(0xFF, 0x01, 0x55)},
        {BLACKNESS, RGB(1, 2, 3), RGB(9, 9, 9), RGB(0, 0, 0)},
        {WHITENESS, RGB(1, 2, 3), RGB(9, 9, 9), RGB(255, 255, 255)},
    };
    for (const Case& k : cases) {
        Canvas dst(2, 2, k.dst);
        Canvas src(2, 2, k.src);
        dst.dc.BitBlt(0, 0, 2, 2, &src.dc, 0, 0, k.rop);
        EXPECT_EQ(dst.dc.GetPixel(1, 1), k.want) << std::hex << k.rop;
    }
}

TEST(Gdi, MonochromeConversionsUseTheContextColours) {
    Canvas colour(3, 1, RGB(255, 0, 255));
    colour.dc.SetPixel(1, 0, RGB(1, 2, 3));
    HBITMAP mono = CreateBitmap(3, 1, true);
    CDC monoDc;
    monoDc.CreateCompatibleDC(nullptr);
    HBITMAP old = monoDc.SelectObject(mono);
    colour.dc.SetBkColor(RGB(255, 0, 255));  // the colour key becomes white
    monoDc.BitBlt(0, 0, 3, 1, &colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(monoDc.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(monoDc.GetPixel(1, 0), RGB(0, 0, 0));
    // Back to colour: white takes the target's background, black its text colour.
    Canvas target(3, 1);
    target.dc.SetBkColor(RGB(0, 0, 200));
    target.dc.SetTextColor(RGB(0, 100, 0));
    target.dc.BitBlt(0, 0, 3, 1, &monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(target.dc.GetPixel(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(target.dc.GetPixel(1, 0), RGB(0, 100, 0));
    monoDc.SelectObject(old);
    DeleteObject(mono);
}

TEST(Gdi, StretchBltScalesByNearestPixel) {
    Canvas src(2, 1);
    src.dc.SetPixel(0, 0, RGB(255, 0, 0));
    src.dc.SetPixel(1, 0, RGB(0, 0, 255));
    Canvas dst(4, 2);
    dst.dc.StretchBlt(0, 0, 4, 2, &src.dc, 0, 0, 2, 1, SRCCOPY);
    const COLORREF want[4] = {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 0, 255)};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.dc.GetPixel(x, 0), want[x]) << x;
        EXPECT_EQ(dst.dc.GetPixel(x, 1), want[x]) << x;
    }
}

TEST(Gdi, RegionsCombineAsSets) {
    struct Case {
        int mode;
        int kind;
        std::vector<std::pair<int, int>> inside, outside;
    };
    const Case cases[] = {
        {RGN_OR, COMPLEXREGION, {{0, 0}, {5, 5}, {3, 3}}, {{7, 0}}},
        {RGN_AND, SIMPLEREGION, {{3, 3}}, {{0, 0}, {5, 5}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0}}, {{3, 3}, {5, 5}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0}, {5, 5}}, {{3, 3}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0}, {3, 3}}, {{5, 5}}},
    };
    for (const Case& k : cases) {
        HRGN a = CreateRectRgn(0, 0, 4, 4);
        HRGN b = CreateRectRgn(2, 2, 6, 6);
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(r, a, b, k.mode), k.kind) << k.mode;
        for (auto [x, y] : k.inside) EXPECT_TRUE(PtInRegion(r, x, y)) << k.mode << " " << x << "," << y;
        for (auto [x, y] : k.outside) EXPECT_FALSE(PtInRegion(r, x, y)) << k.mode << " " << x << "," << y;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(r);
    }
}

TEST(Gdi, TextMeasureMatchesWhatIsDrawn) {
    Canvas c(120, 30);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "DejaVu Sans"));
    c.dc.SelectObject(&font);
    const CSize size = c.dc.GetTextExtent("Hello");
    EXPECT_GT(size.cx, 20);
    EXPECT_GT(size.cy, 10);
    RECT calc{5, 5, 5, 5};
    const int h = c.dc.DrawText("Hello", &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, size.cy);
    EXPECT_EQ(CRect(calc), CRect(5, 5, 5 + size.cx, 5 + size.cy));
    // Two lines measure twice the height.
    RECT two{0, 0, 0, 0};
    EXPECT_EQ(c.dc.DrawText("a\nbb", &two, DT_CALCRECT), 2 * size.cy);
    // Ink lands inside the measured box only.
    c.dc.SetBkMode(TRANSPARENT);
    RECT box{5, 5, 115, 25};
    c.dc.DrawText("Hello", &box, DT_SINGLELINE | DT_NOPREFIX);
    bool inkInside = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            if (c.dc.GetPixel(x, y) == RGB(255, 255, 255)) continue;
            EXPECT_TRUE(CRect(calc).PtInRect(CPoint(x, y))) << x << "," << y;
            inkInside = true;
        }
    EXPECT_TRUE(inkInside);
    c.dc.SelectObject(static_cast<CFont*>(nullptr));
}

TEST(Gdi, PrefixesMarkTheirCharacterAndAreNotDrawn) {
    constexpr size_t kNone = std::string::npos;
    struct Case {
        const char* text;
        const char* shown;
        size_t marked;
        size_t length;
    };
    const Case cases[] = {
        {"&Yes", "Yes", 0, 1}, {"Try &Again", "Try Again", 4, 1}, {"a&&b", "a&b", kNone, 0},
        {"&&&x", "&x", 1, 1},  {"end&", "end", kNone, 0},         {"Gr&\u00fc\u00dfe", "Gr\u00fc\u00dfe", 2, 2},
        {"&a&b", "ab", 0, 1},  // the first mark counts
    };
    for (const Case& c : cases) {
        const PrefixedText parsed = ParsePrefixes(c.text);
        EXPECT_EQ(parsed.text, c.shown) << c.text;
        EXPECT_EQ(parsed.marked, c.marked) << c.text;
        EXPECT_EQ(parsed.markedLength, c.length) << c.text;
    }
    // Drawn: the marked character is underlined, nothing else changes; with
    // DT_NOPREFIX the '&' is drawn as it is.
    const auto draw = [](const char* text, UINT format) {
        auto canvas = std::make_unique<Canvas>(80, 40);
        canvas->dc.SetBkMode(TRANSPARENT);
        RECT box{0, 0, 80, 40};
        canvas->dc.DrawText(text, &box, format);
        return canvas;
    };
    const auto plain = draw("Yes\nNo", 0);
    const auto marked = draw("Yes\n&No", 0);
    const auto literal = draw("&&Yes", DT_SINGLELINE);
    const auto asIs = draw("&Yes", DT_SINGLELINE | DT_NOPREFIX);
    const int lineHeight = plain->dc.GetTextExtent("N").cy;
    const int markWidth = plain->dc.GetTextExtent("N").cx;
    int underlined = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            EXPECT_EQ(literal->dc.GetPixel(x, y), asIs->dc.GetPixel(x, y)) << x << "," << y;
            if (plain->dc.GetPixel(x, y) == marked->dc.GetPixel(x, y)) continue;
            EXPECT_TRUE(x < markWidth && y >= lineHeight && y < 2 * lineHeight) << x << "," << y;
            ++underlined;
        }
    EXPECT_GE(underlined, markWidth - 2);
}

// A text on one line: its line breaks (a list cell or a field showing a
// text of two lines) are drawn and measured as nothing, not as boxes, and
// a marked character after them keeps its mark; without DT_SINGLELINE CR
// LF, a lone CR and a lone LF each break the line.
TEST(Gdi, LineBreaksOnOneLineShowAsNothing) {
    const auto draw = [](const char* text, UINT format) {
        auto canvas = std::make_unique<Canvas>(120, 40);
        canvas->dc.SetBkMode(TRANSPARENT);
        RECT box{0, 0, 120, 40};
        canvas->dc.DrawText(text, &box, format);
        RECT measured{0, 0, 0, 0};
        canvas->dc.DrawText(text, &measured, format | DT_CALCRECT);
        return std::make_pair(std::move(canvas), CRect(measured));
    };
    const auto differ = [](const Canvas& a, const Canvas& b) {
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) count += a.dc.GetPixel(x, y) != b.dc.GetPixel(x, y) ? 1 : 0;
        return count;
    };
    struct Case {
        const char* broken;
        const char* joined;
        UINT format;
    };
    for (const Case& c : {Case{"Call\r\nended", "Callended", DT_SINGLELINE | DT_NOPREFIX},
                          Case{"a\rb\nc", "abc", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS},
                          Case{"Call\r\n&ended", "Call&ended", DT_SINGLELINE}}) {
        const auto [broken, brokenSize] = draw(c.broken, c.format);
        const auto [joined, joinedSize] = draw(c.joined, c.format);
        EXPECT_EQ(differ(*broken, *joined), 0) << c.joined;
        EXPECT_EQ(brokenSize, joinedSize) << c.joined;
    }
    const auto [lines, linesSize] = draw("Call\nended", DT_NOPREFIX);
    const auto [joined, joinedSize] = draw("Callended", DT_NOPREFIX);
    EXPECT_EQ(linesSize.Height(), 2 * joinedSize.Height());
    EXPECT_GT(differ(*lines, *joined), 0);
    for (const char* broken : {"Call\r\nended", "Call\rended"}) {
        const auto [same, sameSize] = draw(broken, DT_NOPREFIX);
        EXPECT_EQ(differ(*same, *lines), 0) << broken;
        EXPECT_EQ(sameSize, linesSize) << broken;
    }
}

// The tests draw with the project's faces alone, whatever the machine has
// installed: fontconfig offers DejaVu faces (and one Chinese face for what
// they lack) only, and the families the
// pictures name come out as the faces their golden copies were drawn with.
TEST(Gdi, TestsDrawWithTheProjectsFacesAlone) {
    const char* file = std::getenv("FONTCONFIG_FILE");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file), TALMO_BINARY_DIR "/tests/fonts.conf");
    ASSERT_TRUE(FcInit());
    const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    ASSERT_GT(fonts->nfont, 0);
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        ASSERT_EQ(FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family), FcResultMatch);
        const std::string name = reinterpret_cast<const char*>(family);
        EXPECT_TRUE(name.rfind("DejaVu", 0) == 0 || name.rfind("WenQuanYi Micro Hei", 0) == 0) << name;
    }
    const struct {
        const char* asked;
        const char* drawn;
    } cases[] = {
        {"Arial", "DejaVu Sans"},
        {"Tahoma", "DejaVu Sans"},
        {"MS Shell Dlg", "DejaVu Sans"},
        {"Times New Roman", "DejaVu Serif"},
        {"Palatino Linotype", "DejaVu Serif"},
        {"Courier New", "DejaVu Sans Mono"},
        {"No Such Face", "DejaVu Sans"},
        {"DejaVu Sans Bold", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(c.asked));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* family = nullptr;
        ASSERT_NE(match, nullptr) << c.asked;
        FcPatternGetString(match, FC_FAMILY, 0, &family);
        EXPECT_STREQ(reinterpret_cast<const char*>(family), c.drawn) << c.asked;
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
}

// The ink of `text` drawn in `face` at 14 px (the pixels of the box round
// what was drawn, row by row), and its measured width.
struct DrawnText {
    std::vector<COLORREF> pixels;
    int width = 0;
};
std::vector<COLORREF> InkOf(CDC& dc, int w, int h) {
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dc.GetPixel(x, y) != RGB(255, 255, 255))
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    std::vector<COLORREF> ink;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) ink.push_back(dc.GetPixel(x, y));
    return ink;
}
DrawnText DrawInFace(const char* face, const std::string& text) {
    Canvas c(90, 24);
    LOGFONT lf;
    lf.lfHeight = -14;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    CFont font;
    EXPECT_TRUE(font.CreateFontIndirect(&lf));
    c.dc.SelectObject(&font);
    c.dc.SetBkMode(TRANSPARENT);
    DrawnText drawn;
    drawn.width = c.dc.GetTextExtent(text).cx;
    c.dc.TextOut(2, 2, text);
    drawn.pixels = InkOf(c.dc, 90, 24);
    c.dc.SelectObject(static_cast<CFont*>(nullptr));
    return drawn;
}

// A character the chosen face lacks is measured and drawn from the face
// fontconfig gives for it: Chinese in a DejaVu (or Tahoma, which draws as
// DejaVu) text comes out as the Chinese face draws it, not as boxes, and
// the Latin letters around it stay DejaVu's (on DejaVu's baseline).
TEST(Gdi, CharactersTheFaceLacksComeFromTheFallbackFace) {
    const std::string chinese = "\xE4\xBD\xA0\xE5\xA5\xBD";  // two Han characters
    const DrawnText fromChineseFace = DrawInFace("WenQuanYi Micro Hei", chinese);
    const DrawnText boxes = DrawInFace("DejaVu Sans Mono", "\xF4\x8F\xBF\xBD");  // a character no face has
    for (const char* face : {"DejaVu Sans", "Tahoma", "DejaVu Serif"}) {
        const DrawnText drawn = DrawInFace(face, chinese);
        EXPECT_EQ(drawn.width, fromChineseFace.width) << face;
        EXPECT_TRUE(drawn.pixels == fromChineseFace.pixels) << face;
    }
    EXPECT_GT(fromChineseFace.width, 20);
    const DrawnText latin = DrawInFace("DejaVu Sans", "ab");
    const DrawnText mixed = DrawInFace("DejaVu Sans", "ab" + chinese);
    EXPECT_EQ(mixed.width, latin.width + fromChineseFace.width);
    // No face has it: the chosen face's own box, measured as drawn.
    EXPECT_GT(boxes.width, 0);
    EXPECT_TRUE(
        std::any_of(boxes.pixels.begin(), boxes.pixels.end(), [](COLORREF p) { return p != RGB(255, 255, 255); }));
}

// The system's font configuration can be freed once the start's faces are
// made: what was made draws as before, and a family or a character looked up
// afterwards loads it again and comes out as it would have.
TEST(Gdi, FacesAreFoundAndDrawnAlikeAfterTheFontConfigurationIsFreed) {
    const std::string chinese = "\xE4\xBD\xA0\xE5\xA5\xBD";  // two Han characters
    const std::string other = "\xE4\xB8\x96";                // one more, asked for only afterwards
    const DrawnText before = DrawInFace("Palatino Linotype", "ab" + chinese);
    ASSERT_TRUE(ReleaseFontConfiguration());
    EXPECT_FALSE(ReleaseFontConfiguration());
    const DrawnText again = DrawInFace("Palatino Linotype", "ab" + chinese);
    EXPECT_EQ(again.width, before.width);
    EXPECT_TRUE(again.pixels == before.pixels);
    // A family not asked for yet, and a character no face made so far was
    // asked for: looked up anew.
    const DrawnText serif = DrawInFace("Times New Roman", "ab" + chinese);
    EXPECT_EQ(serif.width, before.width);
    EXPECT_TRUE(serif.pixels == before.pixels);
    const DrawnText fromChineseFace = DrawInFace("WenQuanYi Micro Hei", other);
    const DrawnText fallback = DrawInFace("Palatino Linotype", other);
    EXPECT_GT(fallback.width, 5);
    EXPECT_EQ(fallback.width, fromChineseFace.width);
    EXPECT_TRUE(fallback.pixels == fromChineseFace.pixels);
    EXPECT_TRUE(ReleaseFontConfiguration());
}

TEST(Gdi, EndEllipsisKeepsTextInsideTheBox) {
    Canvas c(40, 16);
    c.dc.SetBkMode(TRANSPARENT);
    RECT box{0, 0, 30, 16};
    c.dc.DrawText("A rather long caption", &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    for (int y = 0; y < 16; ++y)
        for (int x = 30; x < 40; ++x) EXPECT_EQ(c.dc.GetPixel(x, y), RGB(255, 255, 255)) << x << "," << y;
}

// Font sizes come from texts that servers and peers send. One far beyond what
// the font engine takes is made at the tallest size it does take; the
// sanitizer build's leak check at exit fails this test if the font is lost.
TEST(Gdi, AbsurdFontSizesAreMadeAtTheTallestSize) {
    Canvas c(40, 16);
    for (const int height : {-2020000, -70000, 2020000}) {
        LOGFONT lf{};
        lf.lfHeight = height;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
        CFont font;
        ASSERT_TRUE(font.CreateFontIndirect(&lf)) << height;
        c.dc.SelectObject(&font);
        const CSize size = c.dc.GetTextExtent("a");
        EXPECT_GT(size.cy, 10000) << height;
        EXPECT_LT(size.cy, 30000) << height;
        RECT box{0, 0, 40, 16};
        c.dc.DrawText("a", &box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        c.dc.SelectObject(static_cast<CFont*>(nullptr));
    }
}

// One picture of every primitive, checked against its reference by eye once.
using BitmapHolder = std::unique_ptr<Bitmap, BOOL (*)(HBITMAP)>;

// The device pixels of a scaled bitmap, as a plain one.
BitmapHolder DevicePixels(HBITMAP scaled) { return BitmapHolder(CopyDevicePixels(scaled), &DeleteObject); }

// Device pixels of `scaled` unlike the pixel of `plain` they stand for.
long DifferentFromEnlarged(HBITMAP scaled, HBITMAP plain, RECT area) {
    const int s = GetBitmapScale(scaled);
    const BitmapHolder device = DevicePixels(scaled);
    long different = 0;
    for (int y = area.top * s; y < area.bottom * s; ++y)
        for (int x = area.left * s; x < area.right * s; ++x)
            if (GetBitmapPixel(device.get(), x, y) != GetBitmapPixel(plain, x / s, y / s)) ++different;
    return different;
}

// Shapes, blits by mask, gradients and a line of text on a canvas of that
// scale; `text` false leaves the text out.
void DrawPrimitives(Canvas& c, bool text = true) {
    CPen pen(PS_SOLID, 2, RGB(200, 0, 0));
    CBrush brush(RGB(0, 0, 160));
    c.dc.SelectObject(&pen);
    c.dc.SelectObject(&brush);
    c.dc.Rectangle(2, 2, 30, 20);
    c.dc.MoveTo(34, 2);
    c.dc.LineTo(60, 20);
    c.dc.GradientFill(RECT{64, 2, 94, 20}, RGB(255, 0, 0), RGB(0, 0, 255), GRADIENT_FILL_RECT_H);
    c.dc.GradientFill(RECT{2, 24, 30, 40}, RGB(0, 0, 0), RGB(255, 255, 255), GRADIENT_FILL_RECT_V);
    // A colour-keyed blit by mask: magenta pixels stay the background.
    Canvas sprite(8, 8, RGB(255, 0, 255), GetBitmapScale(c.bitmap));
    sprite.dc.FillSolidRect(2, 2, 4, 4, RGB(0, 160, 0));
    HBITMAP mask = CreateScaledBitmap(8, 8, GetBitmapScale(c.bitmap), true);
    CDC maskDc;
    maskDc.CreateCompatibleDC(nullptr);
    HBITMAP oldMask = maskDc.SelectObject(mask);
    sprite.dc.SetBkColor(RGB(255, 0, 255));
    maskDc.BitBlt(0, 0, 8, 8, &sprite.dc, 0, 0, SRCCOPY);
    c.dc.SetBkColor(RGB(255, 255, 255));
    c.dc.SetTextColor(RGB(0, 0, 0));
    c.dc.StretchBlt(34, 24, 16, 16, &sprite.dc, 0, 0, 8, 8, SRCINVERT);
    c.dc.StretchBlt(34, 24, 16, 16, &maskDc, 0, 0, 8, 8, SRCAND);
    c.dc.StretchBlt(34, 24, 16, 16, &sprite.dc, 0, 0, 8, 8, SRCINVERT);
    maskDc.SelectObject(oldMask);
    DeleteObject(mask);
    CFont font;
    font.CreatePointFont(90, "DejaVu Sans");
    c.dc.SelectObject(&font);
    c.dc.SetBkMode(TRANSPARENT);
    c.dc.SetTextColor(RGB(0, 0, 0));
    RECT box{2, 44, 94, 62};
    if (text) c.dc.DrawText("Talmo", &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    c.dc.SelectObject(static_cast<CFont*>(nullptr));
    c.dc.SelectObject(static_cast<CPen*>(nullptr));
    c.dc.SelectObject(static_cast<CBrush*>(nullptr));
}

TEST(Gdi, PrimitivesMatchTheirReferenceImage) {
    Canvas c(96, 64, RGB(240, 240, 240));
    DrawPrimitives(c);
    // The text row is allowed anti-aliasing differences; the rest is exact.
    EXPECT_TRUE(MatchesGolden(c.bitmap, kGolden, "primitives", 48, 40));
    Canvas twice(96, 64, RGB(240, 240, 240), 2);
    DrawPrimitives(twice);
    EXPECT_TRUE(MatchesGolden(DevicePixels(twice.bitmap).get(), kGolden, "primitives_200", 48, 160));
}

TEST(Gdi, AScaledBitmapIsTheSameDrawingAtItsDevicePixels) {
    for (int scale : {2, 3}) {
        Canvas plain(96, 64, RGB(240, 240, 240));
        Canvas scaled(96, 64, RGB(240, 240, 240), scale);
        DrawPrimitives(plain, false);
        DrawPrimitives(scaled, false);
        BITMAP info;
        ASSERT_TRUE(GetBitmapInfo(scaled.bitmap, &info));
        EXPECT_EQ(info.bmWidth, 96);  // its size stays its own
        EXPECT_EQ(scaled.dc.GetPixel(10, 10), RGB(0, 0, 160));
        // Fills, lines, gradients and blits cover whole pixels: the plain
        // drawing enlarged, pixel for pixel.
        EXPECT_EQ(DifferentFromEnlarged(scaled.bitmap, plain.bitmap, RECT{0, 0, 96, 44}), 0) << scale;
    }
}

TEST(Gdi, TextOnAScaledBitmapIsDrawnAtItsDevicePixels) {
    Canvas plain(96, 20);
    Canvas scaled(96, 20, RGB(255, 255, 255), 2);
    CFont font;
    font.CreatePointFont(90, "DejaVu Sans");
    for (Canvas* c : {&plain, &scaled}) {
        c->dc.SelectObject(&font);
        c->dc.SetBkMode(TRANSPARENT);
        RECT box{2, 2, 94, 18};
        c->dc.DrawText("Talmo", &box, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        c->dc.SelectObject(static_cast<CFont*>(nullptr));
    }
    // The ink spans about twice the device pixels, and is not the plain
    // text enlarged: it has detail of its own inside each pair of pixels.
    const auto ink = [](HBITMAP b, int s) {
        RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int y = 0; y < 20 * s; ++y)
            for (int x = 0; x < 96 * s; ++x)
                if ((GetBitmapPixel(b, x, y) & 0xFF) < 128)
                    r = RECT{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                             std::max(r.bottom, y + 1)};
        return r;
    };
    const BitmapHolder device = DevicePixels(scaled.bitmap);
    const RECT one = ink(plain.bitmap, 1), two = ink(device.get(), 2);
    EXPECT_NEAR(two.right - two.left, 2 * (one.right - one.left), 3);
    EXPECT_NEAR(two.bottom - two.top, 2 * (one.bottom - one.top), 3);
    long unevenPairs = 0;
    for (int y = 0; y < 40; y += 2)
        for (int x = 0; x < 192; x += 2)
            if (GetBitmapPixel(device.get(), x, y) != GetBitmapPixel(device.get(), x + 1, y) ||
                GetBitmapPixel(device.get(), x, y) != GetBitmapPixel(device.get(), x, y + 1))
                ++unevenPairs;
    EXPECT_GT(unevenPairs, 40);
}

TEST(Gdi, PicturesOnAScaledBitmapAreEnlargedByWholePixels) {
    // A 4 x 4 checkerboard of opaque and half-transparent pixels.
    std::vector<uint32_t> checker(16);
    for (int i = 0; i < 16; ++i) checker[i] = ((i / 4 + i % 4) % 2) ? 0xFF2060A0u : 0x80FF8000u;
    const BitmapHolder picture(CreateBitmapFromPixels(4, 4, checker.data()), &DeleteObject);
    CDC source;
    source.CreateCompatibleDC(nullptr);
    HBITMAP old = source.SelectObject(picture.get());
    for (int way = 0; way < 2; ++way) {
        Canvas scaled(8, 8, RGB(255, 255, 255), 2);
        Canvas plain(8, 8, RGB(255, 255, 255));
        for (Canvas* c : {&scaled, &plain}) {
            if (way == 0)
                c->dc.AlphaDraw(picture.get(), RECT{0, 0, 4, 4}, RECT{2, 2, 6, 6});
            else
                c->dc.BitBlt(2, 2, 4, 4, &source, 0, 0, SRCCOPY);
        }
        EXPECT_EQ(DifferentFromEnlarged(scaled.bitmap, plain.bitmap, RECT{0, 0, 8, 8}), 0) << way;
    }
    source.SelectObject(old);
}
// ------------------------------------------------------------- image files

std::string TempDir() {
    char pattern[] = "/tmp/talmo-gdi-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "/tmp";
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string ReadCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

TEST(ImageCodec, ReadsTheFormatsImageMagickWrites) {
    const std::string dir = TempDir();
    struct Case {
        const char* file;
        int tolerance;
    };
    const Case cases[] = {{"a.png", 0}, {"a.bmp", 0}, {"a.gif", 0}, {"a.jpg", 40}, {"a8.bmp", 0}};
    // A 4 x 2 picture: red, green, blue, white over black, grey, yellow, cyan.
    const std::string source = dir + "/src.ppm";
    {
        std::ofstream ppm(source, std::ios::binary);
        ppm << "P6\n4 2\n255\n";
        const unsigned char px[] = {255, 0, 0, 0,   255, 0,   0,   0,   255, 255, 255, 255,
                                    0,   0, 0, 128, 128, 128, 255, 255, 0,   0,   255, 255};
        ppm.write(reinterpret_cast<const char*>(px), sizeof px);
    }
    const uint32_t want[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                              0xFF000000, 0xFF808080, 0xFFFFFF00, 0xFF00FFFF};
    for (const Case& k : cases) {
        const std::string path = dir + "/" + k.file;
        std::string extra = std::string(k.file) == "a8.bmp" ? "-type Palette BMP3:" : "";
        ASSERT_EQ(Shell("convert " + source + " " + extra + path), 0) << k.file;
        const std::string bytes = goldentest::ReadAll(path);
        DecodedImage image;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image)) << k.file;
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 2);
        for (int i = 0; i < 8; ++i) {
            const uint32_t got = GetBitmapPixel(image.frames[0].get(), i % 4, i / 4);
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want[i] >> shift) & 0xFF);
                EXPECT_LE(std::abs(d), k.tolerance) << k.file << " pixel " << i << std::hex << " " << got;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ImageCodec, GifFrameDelaysAreThoseIdentifyReports) {
    const std::string dir = TempDir();
    const std::string gif = dir + "/anim.gif";
    ASSERT_EQ(Shell("convert -size 6x4 -delay 10 xc:red -delay 25 xc:lime -delay 7 xc:blue " + gif), 0);
    const std::string bytes = goldentest::ReadAll(gif);
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image));
    const std::string identify = ReadCommand("identify -format '%T ' " + gif);
    std::string ours;
    for (uint32_t d : image.delays) ours += std::to_string(d) + " ";
    EXPECT_EQ(ours, identify);
    ASSERT_EQ(image.frames.size(), 3u);
    EXPECT_EQ(GetBitmapPixel(image.frames[1].get(), 3, 2), 0xFF00FF00u);
    EXPECT_EQ(GetBitmapPixel(image.frames[2].get(), 0, 0), 0xFF0000FFu);
    std::filesystem::remove_all(dir);
}

// Small files that would decode to far more than they weigh are refused
// before their pixels are, each with its reason; within the limits the same
// kind of file decodes.
TEST(ImageCodec, PicturesBeyondTheLimitsAreRefusedWithTheirReason) {
    const std::string five = picturetest::GifOfTinyFrames(4096, 4096, 5);
    const std::string forty = picturetest::GifOfTinyFrames(4096, 4096, 40);
    ASSERT_EQ(five.size(), 154u);
    ASSERT_EQ(forty.size(), 959u);
    const auto png = [](int w, int h) {
        BitmapPtr bitmap(CreateBitmap(w, h));
        std::string bytes;
        EXPECT_TRUE(bitmap && EncodeImage(bitmap.get(), ImageFormat::Png, &bytes));
        return bytes;
    };
    const ImageLimits skin{4096, 4096 * 4096, 4096 * 4096, 1024};
    struct Case {
        const char* what;
        std::string bytes;
        ImageLimits limits;
        const char* reason;
    } cases[] = {
        {"5 frames", five, ImageLimits{}, "5 frames of 4096 x 4096 pixels: more than 33554432 pixels in all"},
        {"40 frames", forty, ImageLimits{}, "40 frames of 4096 x 4096 pixels: more than 33554432 pixels in all"},
        {"5 frames, skin", five, skin, "5 frames of 4096 x 4096 pixels: more than 16777216 pixels in all"},
        {"png 4097", png(4097, 1), skin, "4097 x 1 pixels: a side longer than 4096"},
        {"png 16385", png(16385, 1), ImageLimits{}, "16385 x 1 pixels: a side longer than 16384"},
        {"screen 4097", picturetest::GifOfTinyFrames(4097, 2, 1), skin, "4097 x 2 pixels: a side longer than 4096"},
        {"frame off screen", picturetest::GifOfTinyFrames(10, 10, 1, 10, 0), ImageLimits{},
         "frame 1 (1 x 1 at 10,0) lies outside the 10 x 10 screen"},
        {"frames", picturetest::GifOfTinyFrames(2, 2, 5), ImageLimits{2, 4, 100, 4}, "more than 4 frames"},
        {"cut", five.substr(0, 100), ImageLimits{}, "damaged GIF"},
        {"text", "neither", ImageLimits{}, "not a PNG, JPEG, GIF or BMP picture"},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        std::string reason;
        EXPECT_FALSE(DecodeImage(c.bytes.data(), c.bytes.size(), &image, c.limits, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_TRUE(image.frames.empty()) << c.what;
    }

    // Within the limits: every frame composed over the last.
    const std::string small = picturetest::GifOfTinyFrames(3, 2, 40, 2, 1);
    DecodedImage image;
    std::string reason = "unset";
    ASSERT_TRUE(DecodeImage(small.data(), small.size(), &image, skin, &reason));
    EXPECT_EQ(reason, "");
    ASSERT_EQ(image.frames.size(), 40u);
    EXPECT_EQ(image.delays, std::vector<uint32_t>(40, 10));
    EXPECT_EQ(GetBitmapPixel(image.frames[39].get(), 2, 1), 0xFF000000u);
    EXPECT_EQ(GetBitmapPixel(image.frames[39].get(), 0, 0), 0u);
    const std::string edge = png(4096, 1);
    EXPECT_TRUE(DecodeImage(edge.data(), edge.size(), &image, skin, &reason)) << reason;
}

// Interlaced GIF frames come in four passes; they decode as the same
// picture written plainly.
TEST(ImageCodec, InterlacedGifDecodesAsThePlainOne) {
    const std::string dir = TempDir();
    ASSERT_EQ(Shell("convert -size 7x19 gradient:red-blue -colors 16 " + dir + "/plain.gif"), 0);
    ASSERT_EQ(Shell("convert " + dir + "/plain.gif -interlace GIF " + dir + "/interlaced.gif"), 0);
    const std::string plainBytes = goldentest::ReadAll(dir + "/plain.gif");
    const std::string interlacedBytes = goldentest::ReadAll(dir + "/interlaced.gif");
    ASSERT_NE(plainBytes, interlacedBytes);
    DecodedImage plain, interlaced;
    ASSERT_TRUE(DecodeImage(plainBytes.data(), plainBytes.size(), &plain));
    ASSERT_TRUE(DecodeImage(interlacedBytes.data(), interlacedBytes.size(), &interlaced));
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(GetBitmapPixel(plain.frames[0].get(), x, y), GetBitmapPixel(interlaced.frames[0].get(), x, y))
                << x << "," << y;
    EXPECT_NE(GetBitmapPixel(plain.frames[0].get(), 0, 0), GetBitmapPixel(plain.frames[0].get(), 0, 18));
    std::filesystem::remove_all(dir);
}

TEST(ImageCodec, RefusesDamagedFiles) {
    const std::string dir = TempDir();
    for (const char* name : {"a.png", "a.jpg", "a.gif", "a.bmp"})
        ASSERT_EQ(Shell("convert -size 16x16 xc:red " + dir + "/" + name), 0);
    for (const char* name : {"a.png", "a.jpg", "a.gif", "a.bmp"}) {
        const std::string bytes = goldentest::ReadAll(dir + "/" + name);
        DecodedImage image;
        EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image)) << name;
        // Cut short at every length up to the whole (a few steps).
        for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
            DecodedImage part;
            if (std::string(name) == "a.jpg" && cut > bytes.size() / 2) continue;  // libjpeg pads a short tail
            EXPECT_FALSE(DecodeImage(bytes.data(), cut, &part)) << name << " cut at " << cut;
            EXPECT_TRUE(part.frames.empty());
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ImageCodec, RefusesBitmapHeadersOutOfRange) {
    // A BMP header with the given width and height (no pixels follow).
    auto header = [](int32_t width, int32_t height) {
        std::string b = "BM";
        auto le32 = [&b](uint32_t v) {
            for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto le16 = [&b](uint16_t v) {
            b += static_cast<char>(v & 0xFF);
            b += static_cast<char>(v >> 8);
        };
        le32(70), le32(0), le32(54), le32(40), le32(static_cast<uint32_t>(width)), le32(static_cast<uint32_t>(height));
        le16(1), le16(24);
        for (int i = 0; i < 6; ++i) le32(0);
        b += std::string(16, '\0');
        return b;
    };
    for (auto [w, h] : {std::pair<int32_t, int32_t>{1, INT32_MIN}, {INT32_MIN, 1}, {1, -70000}, {0, 1}, {100, 100}}) {
        const std::string bytes = header(w, h);
        DecodedImage image;
        EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), &image)) << w << "x" << h;
    }
    const std::string ok = header(2, -2);  // top-down, 2 x 2 at 24 bits: 16 bytes of pixels
    DecodedImage image;
    EXPECT_TRUE(DecodeImage(ok.data(), ok.size(), &image));
}

TEST(ImageCodec, WrittenFilesReadBack) {
    HBITMAP bitmap = CreateBitmap(3, 2);
    SetBitmapPixel(bitmap, 0, 0, 0xFF102030);
    SetBitmapPixel(bitmap, 2, 1, 0xFFFFFFFF);
    for (ImageFormat format : {ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Jpeg}) {
        std::string bytes;
        ASSERT_TRUE(EncodeImage(bitmap, format, &bytes));
        DecodedImage image;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        if (format != ImageFormat::Jpeg) {
            EXPECT_EQ(GetBitmapPixel(image.frames[0].get(), 0, 0), 0xFF102030u);
        }
    }
    std::string bytes;
    EXPECT_FALSE(EncodeImage(bitmap, ImageFormat::Tiff, &bytes));
    DeleteObject(bitmap);
}

}  // namespace

// TIFF pictures are read; a damaged one or one beyond the limits is not.
TEST(ImageCodec, TiffIsReadWithinTheLimits) {
    // A 2 x 1 uncompressed RGB TIFF, little-endian: one red and one blue pixel.
    const std::string tiff = picturetest::TiffOf(2, 1, std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    platform::gdi::DecodedImage image;
    ASSERT_TRUE(platform::gdi::DecodeImage(tiff.data(), tiff.size(), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(image.frames[0].get(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(platform::gdi::GetBitmapPixel(image.frames[0].get(), 1, 0), 0xFF0000FFu);
    platform::gdi::ImageLimits narrow;
    narrow.maxSide = 1;
    std::string reason;
    EXPECT_FALSE(platform::gdi::DecodeImage(tiff.data(), tiff.size(), &image, narrow, &reason));
    EXPECT_FALSE(platform::gdi::DecodeImage(tiff.data(), 20, &image));  // cut short
}

// A small TIFF declaring a large picture is refused from its directory,
// before a raster of its size is made.
TEST(ImageCodec, TiffDeclaringMoreThanItsDataHoldsIsRefused) {
    const std::string six(6, '\x7F');
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"plain", picturetest::TiffOf(5792, 5792, six), "picture data 0 lies outside the file"},
        {"deflated", picturetest::TiffOf(5792, 5792, six, 8),
         "5792 x 5792 pixels: more than 6 bytes of picture data hold"},
        {"strip past the end", picturetest::TiffOf(2, 1, six, 8, 7), "picture data 0 lies outside the file"},
        {"empty strip", picturetest::TiffOf(2, 1, "", 1), "picture data 0 lies outside the file"},
        {"one byte short", picturetest::TiffOf(2, 1, six.substr(0, 5)), "picture data 0 lies outside the file"},
    };
    for (const auto& c : cases) {
        platform::gdi::DecodedImage image;
        std::string reason;
        EXPECT_FALSE(platform::gdi::DecodeImage(c.bytes.data(), c.bytes.size(), &image, {}, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

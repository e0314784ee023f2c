/*
 * Bitmaps, pens, brushes, fonts and regions in the manner of GDI, drawn with cairo and chosen by
 * fontconfig. A bitmap has a logical size and a scale: callers give logical coordinates, while the
 * pixel memory holds premultiplied device pixels, so direct access is bracketed by a cairo flush
 * before and a dirty mark after writing. A font request goes from LOGFONT through FontObject::Make
 * to a cached face and a scaled font; measuring and drawing then split the text into the same
 * runs, which bring in fallback faces where the chosen one lacks a character. The face caches are
 * shared by the whole process under g_faceMutex, and each font guards its own scaled fallbacks
 * with a second mutex. Bitmap and region handles are plain owning pointers that the matching
 * DeleteObject frees.
 */
#include "platform/gdi/Gdi.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/gdi/GdiInternal.h"
#include "platform/text/Utf8.h"

namespace platform::gdi {

// Rectangles that only touch count as not meeting: 0..10 and 10..20 give left 10 and right 10, so
// the result is emptied and false returned. Each edge is read before it is written, so either
// argument may be this same rectangle.
bool CRect::IntersectRect(const RECT& a, const RECT& b) {
    left = std::max(a.left, b.left);
    top = std::max(a.top, b.top);
    right = std::min(a.right, b.right);
    bottom = std::min(a.bottom, b.bottom);
    if (right <= left || bottom <= top) {
        SetRectEmpty();
        return false;
    }
    return true;
}

// Computes a * b / c rounded to the nearest integer, halves away from zero, and gives -1 for a
// zero divisor. The product is held in 64 bits so that it cannot overflow before the division. For
// 5 * 1 / 2, half is 1 and (5 + 1) / 2 gives 3; for -5 the half is subtracted and the result is
// -3.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = (c > 0 ? c : -c) / 2;
    const int64_t rounded = (product >= 0) == (c > 0) ? (product + (product >= 0 ? half : -half)) / c
                                                      : (product + (product >= 0 ? half : -half)) / c;
    return static_cast<int>(rounded);
}

// ---------------------------------------------------------------- bitmaps

Bitmap::Bitmap(int w, int h, bool mono, int factor) : monochrome(mono), scale(std::max(factor, 1)) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, DeviceWidth(), DeviceHeight());
    // cairo reports failure through the status of an error surface, not a null pointer. That
    // surface is released and the member set to null, which is what CreateScaledBitmap tests.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
        width = height = 0;
        return;
    }
    // From here cairo drawing is in logical units, while Pixels() still addresses device pixels.
    cairo_surface_set_device_scale(surface, scale, scale);
    // New bitmaps are black (opaque), as a new device bitmap is.
    uint32_t* p = Pixels();
    // Rows are filled one at a time because the stride may be longer than the visible row.
    const int stride = Stride();
    for (int y = 0; y < DeviceHeight(); ++y)
        std::fill(p + static_cast<size_t>(y) * stride, p + static_cast<size_t>(y) * stride + DeviceWidth(),
                  0xFF000000u);
    cairo_surface_mark_dirty(surface);
}

Bitmap::~Bitmap() {
    if (surface != nullptr) cairo_surface_destroy(surface);
}

// The pointer is to device pixels. Callers flush the surface first, or pending drawing might not
// have reached this memory.
uint32_t* Bitmap::Pixels() const { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)); }
// cairo gives the stride in bytes; dividing by 4 turns it into a count of 32-bit pixels, the unit
// used in all the pointer arithmetic here.
int Bitmap::Stride() const { return cairo_image_surface_get_stride(surface) / 4; }

// Turns straight alpha into the premultiplied form that cairo's ARGB32 needs, rounding down:
// 0x80FF0000 has red 255 * 128 / 255 = 128 and becomes 0x80800000. A fully transparent pixel loses
// its colour.
uint32_t Premultiply(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 0xFF) return argb;
    if (a == 0) return 0;
    const uint32_t r = ((argb >> 16) & 0xFF) * a / 255;
    const uint32_t g = ((argb >> 8) & 0xFF) * a / 255;
    const uint32_t b = (argb & 0xFF) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The inverse of Premultiply, but not an exact one, since low alphas have already lost colour
// precision. The cap at 255 matters for a pixel whose channel exceeds its alpha: without it the
// quotient would spill into the neighbouring channel.
uint32_t Unpremultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 0xFF) return p;
    if (a == 0) return 0;
    const uint32_t r = std::min(255u, ((p >> 16) & 0xFF) * 255 / a);
    const uint32_t g = std::min(255u, ((p >> 8) & 0xFF) * 255 / a);
    const uint32_t b = std::min(255u, (p & 0xFF) * 255 / a);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

HBITMAP CreateBitmap(int width, int height, bool monochrome) {
    return CreateScaledBitmap(width, height, 1, monochrome);
}

// Null is returned for an empty size, a scale outside 1 to kMaxBitmapScale, or a surface cairo
// could not make. Otherwise the caller owns the bitmap and frees it with DeleteObject.
HBITMAP CreateScaledBitmap(int width, int height, int scale, bool monochrome) {
    if (width <= 0 || height <= 0 || scale < 1 || scale > kMaxBitmapScale) return nullptr;
    auto* bitmap = new Bitmap(width, height, monochrome, scale);
    if (bitmap->surface == nullptr) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

HBITMAP CreateCompatibleBitmap(const CDC* dc, int width, int height) {
    // The new bitmap takes the scale of the one the context draws on, so copying between them
    // keeps the finer pixels. Without a context or a current bitmap the scale is 1.
    const HBITMAP like = dc != nullptr ? dc->GetCurrentBitmap() : nullptr;
    return CreateScaledBitmap(width, height, like != nullptr ? like->scale : 1);
}

int GetBitmapScale(HBITMAP bitmap) { return bitmap != nullptr ? bitmap->scale : 1; }

// The device pixels of `source` into `copy`, of the same device size.
static void CopyPixelRows(HBITMAP source, HBITMAP copy) {
    // Drawing still pending in cairo has to reach the source memory before it is read. Rows are
    // then copied one by one, each bitmap using its own stride.
    cairo_surface_flush(source->surface);
    for (int y = 0; y < source->DeviceHeight(); ++y)
        std::memcpy(copy->Pixels() + static_cast<size_t>(y) * copy->Stride(),
                    source->Pixels() + static_cast<size_t>(y) * source->Stride(),
                    static_cast<size_t>(source->DeviceWidth()) * 4);
    cairo_surface_mark_dirty(copy->surface);
}

// The copy has scale 1 and the device size as its logical size: a 10 by 10 bitmap at scale 2
// becomes a 20 by 20 one, each device pixel separately addressable. CopyBitmap keeps size and
// scale instead.
HBITMAP CopyDevicePixels(HBITMAP source) {
    if (source == nullptr) return nullptr;
    HBITMAP copy = CreateBitmap(source->DeviceWidth(), source->DeviceHeight(), source->monochrome);
    if (copy == nullptr) return nullptr;
    CopyPixelRows(source, copy);
    return copy;
}

// The input is straight-alpha pixels in rows of exactly width values, with no padding, and must
// hold width * height of them. A size that is not positive is refused before anything is read.
HBITMAP CreateBitmapFromPixels(int width, int height, const uint32_t* argb) {
    HBITMAP bitmap = CreateBitmap(width, height);
    if (bitmap == nullptr) return nullptr;
    cairo_surface_flush(bitmap->surface);
    uint32_t* p = bitmap->Pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[static_cast<size_t>(y) * bitmap->Stride() + x] = Premultiply(argb[static_cast<size_t>(y) * width + x]);
    cairo_surface_mark_dirty(bitmap->surface);
    return bitmap;
}

HBITMAP CopyBitmap(HBITMAP source) {
    if (source == nullptr) return nullptr;
    HBITMAP copy = CreateScaledBitmap(source->width, source->height, source->scale, source->monochrome);
    if (copy == nullptr) return nullptr;
    CopyPixelRows(source, copy);
    // The dimension is a stored attribute apart from the pixels, so it has to be carried over by
    // hand.
    copy->dimension = source->dimension;
    return copy;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (bitmap == nullptr) return 0;
    delete bitmap;
    return 1;
}

BOOL GetBitmapInfo(HBITMAP bitmap, BITMAP* info) {
    if (bitmap == nullptr || info == nullptr) return 0;
    info->bmWidth = bitmap->width;
    info->bmHeight = bitmap->height;
    info->bmBitsPixel = bitmap->monochrome ? 1 : 32;
    // Monochrome rows are reported as one bit per pixel padded to 16-bit words: a width of 17
    // gives (32 / 16) * 2 = 4 bytes. These figures describe the logical bitmap, not the memory,
    // which is 32 bits per pixel in both cases.
    info->bmWidthBytes = bitmap->monochrome ? ((bitmap->width + 15) / 16) * 2 : bitmap->width * 4;
    info->bmPlanes = 1;
    return 1;
}

BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* old) {
    if (bitmap == nullptr) return 0;
    // The previous value is handed out before it is overwritten. The dimension is only recorded;
    // it does not resize the bitmap.
    if (old != nullptr) *old = bitmap->dimension;
    bitmap->dimension = SIZE{width, height};
    return 1;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    if (bitmap == nullptr || size == nullptr) return 0;
    *size = bitmap->dimension;
    return 1;
}

// Reads the top left device pixel of the block that stands for the logical pixel: at scale 2, (3,
// 2) is read from column 6, row 4. The result has straight alpha. Outside the bitmap it is 0,
// which a fully transparent pixel also gives.
uint32_t GetBitmapPixel(HBITMAP bitmap, int x, int y) {
    if (bitmap == nullptr || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return 0;
    cairo_surface_flush(bitmap->surface);
    const int s = bitmap->scale;
    return Unpremultiply(bitmap->Pixels()[static_cast<size_t>(y) * s * bitmap->Stride() + static_cast<size_t>(x) * s]);
}

void SetBitmapPixel(HBITMAP bitmap, int x, int y, uint32_t argb) {
    if (bitmap == nullptr || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return;
    cairo_surface_flush(bitmap->surface);
    const int s = bitmap->scale;
    // One logical pixel covers s by s device pixels, and all of them are set so that the block
    // stays uniform.
    for (int dy = 0; dy < s; ++dy)
        std::fill_n(bitmap->Pixels() + static_cast<size_t>(y * s + dy) * bitmap->Stride() + static_cast<size_t>(x) * s,
                    s, Premultiply(argb));
    cairo_surface_mark_dirty(bitmap->surface);
}

// Gives direct access to premultiplied device pixels, with the stride counted in pixels, not
// bytes. After writing, call EndPixelAccess, or cairo may go on using what it knew of the old
// contents.
uint32_t* BeginPixelAccess(HBITMAP bitmap, int* stride) {
    if (bitmap == nullptr) return nullptr;
    cairo_surface_flush(bitmap->surface);
    if (stride != nullptr) *stride = bitmap->Stride();
    return bitmap->Pixels();
}

void EndPixelAccess(HBITMAP bitmap) {
    if (bitmap != nullptr) cairo_surface_mark_dirty(bitmap->surface);
}

bool IsMonochrome(HBITMAP bitmap) { return bitmap != nullptr && bitmap->monochrome; }

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
    if (bitmap == nullptr) return false;
    cairo_surface_flush(bitmap->surface);
    return cairo_surface_write_to_png(bitmap->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ------------------------------------------------------- pens and brushes

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    // A width of zero or less becomes 1, and only the low 24 bits of the colour are kept.
    m_pen = std::make_unique<PenObject>(PenObject{style, std::max(width, 1), colour & 0xFFFFFF});
    return 1;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    m_brush = std::make_unique<BrushObject>(BrushObject{false, colour & 0xFFFFFF});
    return 1;
}

BOOL CBrush::CreateHollowBrush() {
    m_brush = std::make_unique<BrushObject>(BrushObject{true, 0});
    return 1;
}

// ------------------------------------------------------------------ fonts

namespace {

// The key holds the weight as asked for, so 400 and 500 get separate entries although both lookups
// ask fontconfig for the regular weight.
struct FaceKey {
    std::string family;
    int weight;
    bool italic;
    bool operator<(const FaceKey& o) const {
        return std::tie(family, weight, italic) < std::tie(o.family, o.weight, o.italic);
    }
};

// Every call into fontconfig is made with g_faceMutex held.
std::mutex g_faceMutex;
std::map<FaceKey, cairo_font_face_t*> g_faces;  // kept for the process's life
bool g_fontconfigLoaded = false;                // the system's configuration is in memory

// Called with g_faceMutex held: the system's font configuration and font
// list, loaded for the first face looked up after the start or after
// ReleaseFontConfiguration.
void LoadFontConfiguration() {
    if (g_fontconfigLoaded) return;
    // If loading fails the flag stays false, and the next lookup that needs the configuration
    // tries again.
    g_fontconfigLoaded = FcInit() == FcTrue;
}

// Looks among the memory faces first, then in the cache, and only then asks fontconfig. The
// returned face is borrowed, not to be destroyed by the caller. A failed lookup is not cached, so
// it is tried again next time.
cairo_font_face_t* FindFace(const std::string& family, int weight, bool italic) {
    if (cairo_font_face_t* added = FindMemoryFace(family, weight, italic)) return added;
    const std::lock_guard<std::mutex> lock(g_faceMutex);
    const FaceKey key{family, weight, italic};
    auto it = g_faces.find(key);
    if (it != g_faces.end()) return it->second;
    LoadFontConfiguration();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases
    // and rules, the second fills in defaults. The match is the closest font, so an unknown family
    // normally still yields a face.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    g_faces.emplace(key, face);
    return face;
}

// The faces fontconfig gives for characters the chosen face lacks, one per
// font file and face index, kept for the process's life; and which of them
// draws each character asked for so far, per family, weight and slant.
struct FallbackKey {
    FaceKey face;
    char32_t character;
    bool operator<(const FallbackKey& o) const { return std::tie(face, character) < std::tie(o.face, o.character); }
};
std::map<std::pair<std::string, int>, cairo_font_face_t*> g_fallbackFaces;  // by file and index
std::map<FallbackKey, cairo_font_face_t*> g_fallbackOf;                     // null: no face has it

// Called with g_faceMutex held.
cairo_font_face_t* FallbackFaceOfMatch(FcPattern* match, char32_t c) {
    // The character set and file name found below belong to the match, so they are not freed here
    // and the file name is copied into the key.
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // fontconfig returns its closest font even when that font lacks the wanted character, so
    // coverage has to be checked.
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c))
        return nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    const std::pair<std::string, int> where{reinterpret_cast<const char*>(file), index};
    // Different characters served by one font file share one face pointer. FontObject::m_fallbacks
    // is keyed by that pointer, so the sharing also lets neighbouring characters fall into one
    // run.
    auto it = g_fallbackFaces.find(where);
    if (it != g_fallbackFaces.end()) return it->second;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    g_fallbackFaces.emplace(where, face);
    return face;
}

// The face fontconfig puts in the family's place for a character it lacks:
// the closest match to the family, weight and slant among the faces that
// have the character; null when no installed face has it.
cairo_font_face_t* FindFallbackFace(const FaceKey& key, char32_t c) {
    const std::lock_guard<std::mutex> lock(g_faceMutex);
    const FallbackKey fallbackKey{key, c};
    auto known = g_fallbackOf.find(fallbackKey);
    // A remembered null is an answer too: it spares a full font match each time a character
    // without any face is drawn.
    if (known != g_fallbackOf.end()) return known->second;
    LoadFontConfiguration();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, key.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // The pattern keeps its own hold on the character set, so this one can be released at once.
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    cairo_font_face_t* face = nullptr;
    if (match != nullptr) {
        face = FallbackFaceOfMatch(match, c);
        FcPatternDestroy(match);
    }
    g_fallbackOf.emplace(fallbackKey, face);
    return face;
}

// Makes a scaled font that the caller owns and whose status it should check, as cairo reports
// failure there. The identity matrix makes the size count in logical pixels, and metric hinting
// rounds the metrics to whole pixels.
cairo_scaled_font_t* MakeScaled(cairo_font_face_t* face, double size) {
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
    cairo_font_options_destroy(options);
    return scaled;
}

}  // namespace

// Returns false when no configuration was loaded. The face caches stay filled, so the
// configuration is loaded again only by a lookup they cannot answer.
bool ReleaseFontConfiguration() {
    const std::lock_guard<std::mutex> lock(g_faceMutex);
    if (!g_fontconfigLoaded) return false;
    // The faces made so far hold what they draw with (their files and their
    // own copies of what fontconfig said of them), not the configuration.
    FcFini();
    g_fontconfigLoaded = false;
    return true;
}

FontObject::~FontObject() {
    if (scaled != nullptr) cairo_scaled_font_destroy(scaled);
    // Only the scaled fonts belong to this object; the faces used as keys belong to the
    // process-wide caches.
    for (const auto& [face, fallback] : m_fallbacks) cairo_scaled_font_destroy(fallback);
}

// Finds a fallback scaled to this font's size. The result is borrowed and lives as long as this
// object; null means that no usable face has the character.
cairo_scaled_font_t* FontObject::FallbackFor(char32_t c) const {
    const FaceKey key{logFont.lfFaceName[0] != 0 ? logFont.lfFaceName : "DejaVu Sans", logFont.lfWeight,
                      logFont.lfItalic != 0};
    cairo_font_face_t* face = FindFallbackFace(key, c);
    if (face == nullptr) return nullptr;
    // FindFallbackFace has released g_faceMutex by now, so the two mutexes are not held together
    // here.
    const std::lock_guard<std::mutex> lock(m_fallbackMutex);
    auto it = m_fallbacks.find(face);
    if (it != m_fallbacks.end()) return it->second;
    cairo_scaled_font_t* fallback = MakeScaled(face, size);
    if (cairo_scaled_font_status(fallback) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(fallback);
        return nullptr;
    }
    m_fallbacks.emplace(face, fallback);
    return fallback;
}

// Splits the text into stretches drawn with one font each, in text order. If the chosen face lacks
// the middle character of three and a fallback has it, the result is three runs. Width and Show
// both use this, so measuring and drawing agree on the fonts.
std::vector<FontObject::Run> FontObject::Runs(const std::string& text) const {
    std::vector<Run> runs;
    // Pure ASCII text skips the glyph lookup and stays wholly in the chosen font; empty text gives
    // no runs.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char b) { return (b & 0x80) == 0; });
    if (ascii) {
        if (!text.empty()) runs.push_back(Run{scaled, text});
        return runs;
    }
    // The FreeType face may only be used between this lock and the unlock after the loop. If it is
    // null, no glyph can be checked and all characters stay with the chosen font.
    FT_Face primary = cairo_ft_scaled_font_lock_face(scaled);
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        size_t length = text::DecodeUtf8(text, at, c);
        cairo_scaled_font_t* drawn = scaled;
        if (length == 0) {
            length = 1;  // a stray byte: the chosen face shows it as it can
        } else if (c >= 0x20 && primary != nullptr && FT_Get_Char_Index(primary, c) == 0) {
            // With no fallback the character stays in the chosen font, which shows its
            // missing-glyph mark. Control characters below 0x20 are not looked up at all.
            if (cairo_scaled_font_t* fallback = FallbackFor(c)) drawn = fallback;
        }
        if (runs.empty() || runs.back().font != drawn) runs.push_back(Run{drawn, {}});
        runs.back().text.append(text, at, length);
        at += length;
    }
    if (primary != nullptr) cairo_ft_scaled_font_unlock_face(scaled);
    return runs;
}

// Makes a font from a request, or returns null if the name is unterminated, no face is found or
// cairo cannot scale it. A negative height is the character size itself, a positive one the height
// of the cell, and zero gives size 11.
std::shared_ptr<FontObject> FontObject::Make(const LOGFONT& lf) {
    // The name is read as a C string on the next line, which would run past the array if it held
    // no terminator.
    if (std::memchr(lf.lfFaceName, 0, LF_FACESIZE) == nullptr) return nullptr;
    std::string family = lf.lfFaceName;
    if (family.empty()) family = "DejaVu Sans";
    cairo_font_face_t* face = FindFace(family, lf.lfWeight, lf.lfItalic != 0);
    if (face == nullptr) return nullptr;
    double size = 11;
    if (lf.lfHeight < 0) {
        size = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // A cell height: scale so that ascent + descent make it.
        cairo_scaled_font_t* unit = MakeScaled(face, 100);
        cairo_font_extents_t e;
        cairo_scaled_font_extents(unit, &e);
        cairo_scaled_font_destroy(unit);
        // Ascent and descent grow in proportion to the size. If they add up to 117 at size 100, a
        // cell of 20 needs 20 * 100 / 117, about 17.1. Measuring at 100 keeps the rounding of
        // hinted metrics small.
        size = e.ascent + e.descent > 0 ? lf.lfHeight * 100.0 / (e.ascent + e.descent) : lf.lfHeight;
    }
    // FreeType takes no size above 65535 pixels, and cairo loses the scaled
    // font it made for one; no screen shows a glyph that tall anyway.
    constexpr double kTallestFont = 16384;
    size = std::min(size, kTallestFont);
    auto font = std::make_shared<FontObject>();
    // The request is kept as given, including an empty name or a positive height, so GetLogFont
    // returns what was asked for, not what was chosen.
    font->logFont = lf;
    font->size = size;
    font->scaled = MakeScaled(face, size);
    // Returning drops the only reference, and the destructor releases the failed scaled font.
    if (cairo_scaled_font_status(font->scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_font_extents_t e;
    cairo_scaled_font_extents(font->scaled, &e);
    // Rounded up so that the whole-pixel ascent and descent are not smaller than the real ones.
    font->ascent = static_cast<int>(std::ceil(e.ascent));
    font->descent = static_cast<int>(std::ceil(e.descent));
    return font;
}

int FontObject::Width(const std::string& text) const {
    double advance = 0;
    for (const Run& run : Runs(text)) {
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(run.font, run.text.c_str(), &e);
        advance += e.x_advance;
    }
    // The run advances are summed unrounded and rounded once, so text of several runs gathers no
    // rounding error at each change of font.
    return static_cast<int>(std::lround(advance));
}

// Draws from the current point of the context, which the caller must have set, and leaves it after
// the text so that each run begins where the last one ended.
void FontObject::Show(cairo_t* cr, const std::string& text) const {
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
    for (const Run& run : Runs(text)) {
        cairo_set_scaled_font(cr, run.font);
        if (scaleX == 1 && scaleY == 1) {
            cairo_show_text(cr, run.text.c_str());
            continue;
        }
        // On finer pixels the glyphs are drawn at their size there, yet
        // placed where this size puts them: the text takes the width it
        // was measured at.
        double x = 0, y = 0;
        cairo_get_current_point(cr, &x, &y);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        // The scaled font was made without the device scale, so the positions it yields carry the
        // same advances that Width adds up. cairo allocates the glyph array because a null pointer
        // is passed in.
        if (cairo_scaled_font_text_to_glyphs(run.font, x, y, run.text.c_str(), static_cast<int>(run.text.size()),
                                             &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
            continue;
        cairo_show_glyphs(cr, glyphs, count);
        cairo_glyph_free(glyphs);
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(run.font, run.text.c_str(), &e);
        // Unlike cairo_show_text, cairo_show_glyphs does not advance the current point, so without
        // this the next run would be drawn over this one.
        cairo_move_to(cr, x + e.x_advance, y + e.y_advance);
    }
}

// Made at the first call and shared from then on; the static's initialisation is thread-safe. If
// Make fails, the null is kept and not tried again.
const std::shared_ptr<FontObject>& DefaultFont() {
    static const std::shared_ptr<FontObject> font = [] {
        LOGFONT lf;
        lf.lfHeight = -11;
        return FontObject::Make(lf);
    }();
    return font;
}

CFont::CFont() = default;
CFont::~CFont() = default;

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) {
    if (logFont == nullptr) return 0;
    // The new font is made before the old one is let go, so a failed request leaves the current
    // font in place.
    std::shared_ptr<FontObject> font = FontObject::Make(*logFont);
    if (!font) return 0;
    m_font = std::move(font);
    return 1;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const std::string& face) {
    LOGFONT lf;
    // A point is 1/72 inch and the size is in tenths, hence 720. At 96 pixels per inch, 90 tenths
    // give 90 * 96 / 720 = 12, negated so that Make takes it as a character size and not a cell
    // height.
    lf.lfHeight = -MulDiv(pointSizeTenths, kLogicalPixelsPerInch, 720);
    // A longer name is cut to LF_FACESIZE - 1 bytes, and the last element stays as LOGFONT set it.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::GetLogFont(LOGFONT* logFont) const {
    if (!m_font || logFont == nullptr) return 0;
    *logFont = m_font->logFont;
    return 1;
}

BOOL GetFontLogFont(HFONT font, LOGFONT* logFont) {
    if (font == nullptr || logFont == nullptr) return 0;
    *logFont = font->logFont;
    return 1;
}

BOOL CFont::DeleteObject() {
    BOOL had = m_font ? 1 : 0;
    // Gives up this object's share only; the font lives on while another shared pointer holds it.
    m_font.reset();
    return had;
}

// ---------------------------------------------------------------- regions

RegionObject::RegionObject() : region(cairo_region_create()) {}
RegionObject::~RegionObject() { cairo_region_destroy(region); }

namespace {
// Names the kind of region by its rectangle count: none, one, or more.
int KindOf(cairo_region_t* region) {
    const int n = cairo_region_num_rectangles(region);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// Corners may come in either order. A rectangle without area gives an empty region, not null, and
// the caller owns the result.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new RegionObject;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (right > left && bottom > top) {
        const cairo_rectangle_int_t rect{left, top, right - left, bottom - top};
        cairo_region_union_rectangle(r->region, &rect);
    }
    return r;
}

HRGN CreateRegionFromRects(const std::vector<RECT>& rects) {
    auto* r = new RegionObject;
    for (const RECT& rc : rects) {
        // Reversed rectangles are skipped here along with empty ones, whereas CreateRectRgn swaps
        // their edges. Overlapping rectangles merge in the union.
        if (rc.right <= rc.left || rc.bottom <= rc.top) continue;
        const cairo_rectangle_int_t rect{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        cairo_region_union_rectangle(r->region, &rect);
    }
    return r;
}

BOOL DeleteObject(HRGN region) {
    if (region == nullptr) return 0;
    delete region;
    return 1;
}

// Works on a copy of a and replaces the contents of dest only at the end, so dest may be the same
// region as a or b. On ERROR dest is unchanged. RGN_COPY ignores b, which may then be null.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    if (dest == nullptr || a == nullptr || (mode != RGN_COPY && b == nullptr)) return ERROR;
    cairo_region_t* result = cairo_region_copy(a->region);
    switch (mode) {
        case RGN_AND:
            cairo_region_intersect(result, b->region);
            break;
        case RGN_OR:
            cairo_region_union(result, b->region);
            break;
        case RGN_XOR:
            cairo_region_xor(result, b->region);
            break;
        case RGN_DIFF:
            cairo_region_subtract(result, b->region);
            break;
        case RGN_COPY:
            break;
        default:
            cairo_region_destroy(result);
            return ERROR;
    }
    cairo_region_destroy(dest->region);
    dest->region = result;
    return KindOf(result);
}

// The right and bottom edges lie outside: a region from 0 to 10 contains 9 but not 10.
BOOL PtInRegion(HRGN region, int x, int y) {
    return region != nullptr && cairo_region_contains_point(region->region, x, y) ? 1 : 0;
}

int GetRgnBox(HRGN region, RECT* box) {
    if (region == nullptr || box == nullptr) return ERROR;
    cairo_rectangle_int_t r;
    cairo_region_get_extents(region->region, &r);
    *box = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
    return KindOf(region->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    // Two null handles are not equal; both regions must exist.
    return a != nullptr && b != nullptr && cairo_region_equal(a->region, b->region) ? 1 : 0;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    if (region == nullptr) return ERROR;
    cairo_region_translate(region->region, dx, dy);
    return KindOf(region->region);
}

// Returns rectangles that do not overlap and together cover the region. They are cairo's own
// division of the area, not necessarily the rectangles it was built from.
std::vector<RECT> GetRegionRects(HRGN region) {
    std::vector<RECT> rects;
    if (region == nullptr) return rects;
    const int n = cairo_region_num_rectangles(region->region);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region->region, i, &r);
        rects.push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    return rects;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    // The namespace is needed: inside the class the bare name means this method, which would call
    // itself.
    Attach(gdi::CreateRectRgn(left, top, right, bottom));
    return 1;
}

}  // namespace platform::gdi

// Fontconfig keeps (and under LeakSanitizer reports) blocks of its parsed
// configuration that it never frees; they are not ours to release.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALMO_GDI_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, Clang through __has_feature. That test is
// nested above because a compiler without __has_feature could not parse it in the same condition.
#define TALMO_GDI_ASAN 1
#endif
#ifdef TALMO_GDI_ASAN
// The leak sanitizer finds this function by its exact name, hence the C linkage outside any
// namespace. The pattern matches leaks with the fontconfig library in their allocation stack, so
// others are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// The suppressed leaks stay out of the program's stderr (programs that draw
// say what they have to say there).
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

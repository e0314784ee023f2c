#pragma once
// The objects behind the drawing handles. Only for platform/gdi's own files.
#include <cairo.h>

#include <memory>
#include <string>

#include "platform/gdi/Gdi.h"

namespace platform::gdi {

class Bitmap {
public:
    Bitmap(int width, int height, bool monochrome);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    uint32_t* Pixels() const;
    int Stride() const;  // in pixels

    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    bool monochrome = false;
    SIZE dimension;
};

class FontObject {
public:
    FontObject() = default;
    ~FontObject();
    FontObject(const FontObject&) = delete;
    FontObject& operator=(const FontObject&) = delete;

    static std::shared_ptr<FontObject> Make(const LOGFONT& logFont);
    int Width(const std::string& text) const;
    int Height() const { return ascent + descent; }

    LOGFONT logFont;
    cairo_scaled_font_t* scaled = nullptr;
    int ascent = 0;
    int descent = 0;
};

const std::shared_ptr<FontObject>& DefaultFont();
// The face added from memory for the family (closest in weight and slant);
// null when none was added.
cairo_font_face_t* FindMemoryFace(const std::string& family, int weight, bool italic);

class RegionObject {
public:
    RegionObject();
    ~RegionObject();
    RegionObject(const RegionObject&) = delete;
    RegionObject& operator=(const RegionObject&) = delete;
    cairo_region_t* region;
};

uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t premultiplied);

}  // namespace platform::gdi

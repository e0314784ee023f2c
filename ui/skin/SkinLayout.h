#pragma once
// The value grammar of skin views and the arithmetic that places skin
// elements: coordinates with their references, anchor and background-mode
// words, text-location codes, colours and numbers, the placement of an
// element in its dialog's client area, and the rectangles that anchored
// elements take when the client area changes size.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/Gdi.h"

namespace ui::skin {

// A control that measures its content when it draws (the credit texts and
// the buy-credit button): the width of the text rectangle it last drew,
// by which the skinned dialog sets them side by side.
class ISkinContentWidth {
public:
    virtual int GetContentWidth() const = 0;

protected:
    ~ISkinContentWidth() = default;
};

using platform::gdi::COLORREF;
using platform::gdi::CRect;

// References of a coordinate.
inline constexpr int kRefAbsolute = 0;
inline constexpr int kRefLeft = 1;
inline constexpr int kRefRight = 2;
inline constexpr int kRefTop = 3;
inline constexpr int kRefBottom = 4;
inline constexpr int kRefCenter = 5;
inline constexpr int kRefWidth = 6;
inline constexpr int kRefHeight = 7;

// Anchor flags.
inline constexpr int kAnchorLeft = 0x001;
inline constexpr int kAnchorRight = 0x002;
inline constexpr int kAnchorTop = 0x004;
inline constexpr int kAnchorBottom = 0x008;
inline constexpr int kAnchorRelativeX = 0x010;
inline constexpr int kAnchorRelativeY = 0x020;
inline constexpr int kAnchorCenterX = 0x100;
inline constexpr int kAnchorCenterY = 0x200;

// Background-mode flags.
inline constexpr int kBkStretch = 1;
inline constexpr int kBkTile = 2;
inline constexpr int kBkMask = 4;

// Decimal integer as atoi reads it: leading blanks, optional sign, digits
// up to the first other character; 0 without digits. Saturates instead of
// overflowing.
int SkinAtoi(std::string_view text);

// "#rrggbb" or "r,g,b" (no blank before a comma); each component keeps its
// low 8 bits. False (and `colour` unchanged) unless three components convert.
bool ParseSkinColor(std::string_view text, COLORREF& colour);

// Offsets of coordinates are held within this many pixels either way, so
// that the sums and differences made of them cannot overflow.
inline constexpr int kMaxCoordinate = 1 << 24;
// The widest and highest a skin may make a window or element.
inline constexpr int kMaxSkinSide = 16384;
// A scaled position as an integer (truncated, held within the int range).
int TruncateToInt(double value);

// An optional reference word or letter followed by a signed offset
// (within kMaxCoordinate). A value without a reference leaves `reference`
// as it was.
void ParseCoordinate(std::string_view value, int& offset, int& reference);

// Flags of every anchor word found in the value.
int ParseAnchorWords(std::string_view value);
// The first of "stretch", "tile", "mask" found, as its flag; 0 for none.
int ParseBkModeWords(std::string_view value);
// Text-location code 1..9; false (and `code` unchanged) for another value.
bool ParseTextLocation(std::string_view value, int& code);
// "lr" 1, "rl" 2, "tb" 3, "bt" 4; false for another value.
bool ParseOrientation(std::string_view value, int& orientation);
// "yes", "true" or "on" (any case).
bool ParseDialogBool(std::string_view value);

// Where an element is placed in a client area: the element's offsets and
// references resolved against it; `statusHeight` is the height of the
// status bar at the bottom of the client area (0 without one). Width and
// height are held within kMaxSkinSide.
struct TPlacement {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
struct TCoordinates {
    int left = -1, top = -1, width = -1, height = -1;
    int leftRef = 0, topRef = 0, widthRef = 0, heightRef = 0;
};
TPlacement ResolvePlacement(const TCoordinates& c, const CRect& client, int statusHeight);

// The view's own coordinates resolved against its parent's client area
// (every reference of the axis adds its part of the parent rectangle);
// width and height held within kMaxSkinSide.
TCoordinates ResolveViewCoordinates(const TCoordinates& view, const CRect& parent);

// The rectangle of a control laid out at `layout` in a client area of
// `layoutClient` once the client area is `client`; `current` is where the
// control is now (the edges no flag moves stay there).
CRect RepositionRect(int anchor, const CRect& layout, const CRect& current, const CRect& layoutClient,
                     const CRect& client);

// The rectangle of an image element (centre-y and the relative flags play
// no part for images).
CRect AnchoredImageRect(int anchor, const CRect& layout, const CRect& layoutClient, const CRect& client);

// One coordinate of a view image: "B-116", "W", "CX+4", "4", ... against the
// reference rectangle (its right, bottom, width and height).
int ResolveImageCoordinate(std::string_view value, const CRect& reference);

// Lower case of skin text (names, ids and values compare in lower case).
std::string SkinLower(std::string_view text);

}  // namespace ui::skin

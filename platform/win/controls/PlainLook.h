#pragma once
// The plain look of the standard controls: palette, measures, fonts and the
// drawing of states that every control shares. Shapes are drawn with
// smooth (anti-aliased) edges through platform/gdi.
//
// States: normal, hover (fill 8 points lighter), pressed (10 points darker,
// content 1 px down), disabled (disabled text, no hover), focused (a 2 px
// ring), checked or selected.
#include <string>

#include "platform/gdi/Gdi.h"

namespace platform::win::look {

using gdi::CDC;
using gdi::COLORREF;
using gdi::RECT;

// ------------------------------------------------------------------ palette

inline constexpr COLORREF kBrand = gdi::RGB(0x16, 0x3A, 0x58);    // header, selected tab
inline constexpr COLORREF kPrimary = gdi::RGB(0x23, 0x52, 0x7A);  // primary action, links
inline constexpr COLORREF kPrimaryHover = gdi::RGB(0x2C, 0x64, 0x96);
inline constexpr COLORREF kFocusRing = gdi::RGB(0x4A, 0x90, 0xC8);
inline constexpr COLORREF kWindowBackground = gdi::RGB(0xF4, 0xF6, 0xF8);
inline constexpr COLORREF kPanel = gdi::RGB(0xDD, 0xE6, 0xEE);
inline constexpr COLORREF kField = gdi::RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kStripe = gdi::RGB(0xEE, 0xF3, 0xF8);
inline constexpr COLORREF kBorder = gdi::RGB(0xC5, 0xCE, 0xD6);
inline constexpr COLORREF kText = gdi::RGB(0x1D, 0x2A, 0x35);
inline constexpr COLORREF kSecondaryText = gdi::RGB(0x5B, 0x6B, 0x78);  // on white
inline constexpr COLORREF kSecondaryTextOnPanel = gdi::RGB(0x4E, 0x5D, 0x69);
inline constexpr COLORREF kDisabledText = gdi::RGB(0x9A, 0xA7, 0xB2);
inline constexpr COLORREF kSelection = gdi::RGB(0x2F, 0x74, 0xB0);
inline constexpr COLORREF kSelectionText = gdi::RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kOnline = gdi::RGB(0x2E, 0x9E, 0x5B);
inline constexpr COLORREF kOnlineUnderText = gdi::RGB(0x23, 0x7A, 0x46);
inline constexpr COLORREF kWarning = gdi::RGB(0xF2, 0xC1, 0x4E);
inline constexpr COLORREF kError = gdi::RGB(0xC0, 0x39, 0x2B);
inline constexpr COLORREF kOffline = gdi::RGB(0x9A, 0xA7, 0xB2);
// The face of an ordinary push button, and the outline of the small
// marks (check boxes, radio buttons, slider thumbs) that must stand out
// from white by 3 : 1.
inline constexpr COLORREF kButtonFace = gdi::RGB(0xE6, 0xEB, 0xF0);
inline constexpr COLORREF kMarkOutline = gdi::RGB(0x7B, 0x8A, 0x97);
// Fills of disabled controls.
inline constexpr COLORREF kDisabledFace = gdi::RGB(0xEE, 0xF1, 0xF4);
inline constexpr COLORREF kDisabledBorder = gdi::RGB(0xD7, 0xDD, 0xE3);

// ----------------------------------------------------------------- measures

inline constexpr int kGrid = 4;
inline constexpr int kMargin = 12;      // inside a window or page
inline constexpr int kRelatedGap = 8;   // between related controls
inline constexpr int kGroupGap = 16;    // between groups
inline constexpr int kEditHeight = 24;  // edits, combo boxes, buttons
inline constexpr int kButtonHeight = 24;
inline constexpr int kMainActionHeight = 32;
inline constexpr int kCheckHeight = 18;  // check boxes and radio buttons
inline constexpr int kCheckBox = 14;     // the box (or circle) inside that height
inline constexpr int kListRowHeight = 22;
inline constexpr int kTileRowHeight = 36;
inline constexpr int kTabHeight = 28;
inline constexpr int kStatusBarHeight = 22;
inline constexpr int kCornerRadius = 4;
inline constexpr int kFocusRingWidth = 2;
inline constexpr int kTextPadding = 8;  // text from the inner edge of a field or button

// -------------------------------------------------------------------- fonts

inline constexpr const char* kFontFace = "DejaVu Sans";
inline constexpr int kBodyFontPixels = 12;       // 9 pt
inline constexpr int kSecondaryFontPixels = 11;  // 8 pt
inline constexpr int kTitleFontPixels = 15;      // 11 pt, bold
inline constexpr int kNumberFontPixels = 19;     // 14 pt

// Fonts made once per thread (a context holds them by pointer).
gdi::CFont* BodyFont();
gdi::CFont* SecondaryFont();
gdi::CFont* TitleFont();
gdi::CFont* BoldBodyFont();

// ------------------------------------------------------------------- states

enum State : unsigned {
    kNormal = 0,
    kHover = 1u << 0,
    kPressed = 1u << 1,
    kDisabled = 1u << 2,
    kFocused = 1u << 3,
    kChecked = 1u << 4,   // checked, selected, on
    kDefault = 1u << 5,   // the default push button
    kMixed = 1u << 6,     // the third state of a three-state check box
    kReadOnly = 1u << 7,  // fields that show text but take no edits
};

// Colour arithmetic: lightness moved by `points` percent (HSL), and a mix
// of `a` and `b` (`weight` of b, 0..255).
COLORREF Lighter(COLORREF colour, int points);
COLORREF Darker(COLORREF colour, int points);
COLORREF Mix(COLORREF a, COLORREF b, int weight);
// A fill in a state: hover 8 points lighter, pressed 10 darker; disabled
// and normal unchanged.
COLORREF StateFill(COLORREF normal, unsigned state);
// WCAG contrast ratio of two colours (1 .. 21).
double ContrastRatio(COLORREF a, COLORREF b);

// ------------------------------------------------------------------ shapes

// Smooth shapes in the context's logical coordinates. Colours with
// kNoColour are left out.
inline constexpr COLORREF kNoColour = gdi::CLR_INVALID;
void RoundRect(CDC& dc, const RECT& rect, int radius, COLORREF fill, COLORREF border, int borderWidth = 1);
// The focus ring: 2 px just inside `rect` (a control keeps its outer 2 px
// for it), following the corners.
void FocusRing(CDC& dc, const RECT& rect, int radius = kCornerRadius);
void Circle(CDC& dc, double cx, double cy, double radius, COLORREF fill, COLORREF border, double borderWidth = 1.0);
// A stroke through the points (1.5 px wide by default), round joins.
struct PointF {
    double x = 0;
    double y = 0;
};
void Polyline(CDC& dc, const PointF* points, int count, COLORREF colour, double width = 1.5);
// A small arrow head (a chevron) centred in `rect`, pointing down, up,
// left or right.
enum class Direction { Down, Up, Left, Right };
void Chevron(CDC& dc, const RECT& rect, Direction direction, COLORREF colour);
void CheckMark(CDC& dc, const RECT& box, COLORREF colour);

// Text in one line, vertically centred, elided with "…" when it does not
// fit; `format` adds DT_CENTER or DT_RIGHT. The font is selected only for
// the call.
void Text(CDC& dc, const std::string& text, const RECT& rect, COLORREF colour, gdi::CFont* font = nullptr,
          gdi::UINT format = gdi::DT_LEFT);
// The same for a control's label: "&x" underlines x (the control's
// mnemonic) and "&&" shows one '&'.
void LabelText(CDC& dc, const std::string& text, const RECT& rect, COLORREF colour, gdi::CFont* font = nullptr,
               gdi::UINT format = gdi::DT_LEFT);
// True when the text is elided in `width` pixels with the font.
bool TextIsElided(CDC& dc, const std::string& text, int width, gdi::CFont* font = nullptr);

// ------------------------------------------------------------- the controls

// A push button's face (fill, border, focus ring) over the whole rectangle;
// the text colour that goes on it.
COLORREF ButtonFace(CDC& dc, const RECT& rect, unsigned state);
// A check box's box (kCheckHeight square cell at `cell`), with its mark
// for kChecked or kMixed, and its focus ring.
void CheckBoxMark(CDC& dc, const RECT& cell, unsigned state);
void RadioMark(CDC& dc, const RECT& cell, unsigned state);
// The frame of a field (edit, combo box, list): white (or disabled) fill,
// border, focus ring. Returns the area inside.
RECT FieldFrame(CDC& dc, const RECT& rect, unsigned state, int radius = kCornerRadius);
// The text colour of a label in a state.
COLORREF LabelColour(unsigned state);

}  // namespace platform::win::look

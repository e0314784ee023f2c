#include "ui/skin/SkinLayout.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "platform/text/Case.h"

namespace ui::skin {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a decimal number at `at` as scanf's %d does (blanks, sign, digits);
// false without digits. Saturates at the int range.
bool ScanDecimal(std::string_view text, size_t& at, int& value) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t digitsFrom = at;
    long long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (v <= INT_MAX) v = v * 10 + (text[at] - '0');
        ++at;
    }
    if (at == digitsFrom) return false;
    if (negative) v = -v;
    value = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to two hexadecimal digits after optional blanks (scanf's %02x).
bool ScanHexByte(std::string_view text, size_t& at, int& value) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    int v = 0;
    int n = 0;
    while (n < 2 && at < text.size() && HexDigit(text[at]) >= 0) v = v * 16 + HexDigit(text[at++]), ++n;
    if (n == 0) return false;
    value = v;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && platform::text::EqualsNoCase(text.substr(0, word.size()), word);
}

int ClampCoordinate(int value) { return std::clamp(value, -kMaxCoordinate, kMaxCoordinate); }

}  // namespace

int TruncateToInt(double value) {
    constexpr double kLimit = 1 << 30;
    if (!(value > -kLimit)) return -(1 << 30);  // NaN too
    if (value >= kLimit) return 1 << 30;
    return static_cast<int>(value);
}

std::string SkinLower(std::string_view text) {
    // Only ASCII letters change, so that byte lengths and offsets stay.
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int SkinAtoi(std::string_view text) {
    size_t at = 0;
    int value = 0;
    return ScanDecimal(text, at, value) ? value : 0;
}

bool ParseSkinColor(std::string_view text, COLORREF& colour) {
    if (text.empty()) return false;
    int c[3] = {};
    size_t at = 0;
    if (text[0] == '#') {
        at = 1;
        for (int& v : c)
            if (!ScanHexByte(text, at, v)) return false;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (at >= text.size() || text[at] != ',') return false;
                ++at;
            }
            if (!ScanDecimal(text, at, c[i])) return false;
        }
    }
    colour = platform::gdi::RGB(static_cast<unsigned>(c[0]) & 0xFF, static_cast<unsigned>(c[1]) & 0xFF,
                                static_cast<unsigned>(c[2]) & 0xFF);
    return true;
}

void ParseCoordinate(std::string_view value, int& offset, int& reference) {
    if (!value.empty()) {
        static constexpr std::string_view kWords[] = {"left", "right", "top", "bottom", "center", "width", "height"};
        static constexpr std::string_view kLetters = "lrtbcwh";
        bool matched = false;
        for (size_t i = 0; i < std::size(kWords) && !matched; ++i) {
            if (StartsWithNoCase(value, kWords[i])) {
                reference = static_cast<int>(i) + 1;
                value.remove_prefix(kWords[i].size());
                matched = true;
            }
        }
        if (!matched) {
            const char first = value[0] >= 'A' && value[0] <= 'Z' ? static_cast<char>(value[0] - 'A' + 'a') : value[0];
            const size_t i = kLetters.find(first);
            if (i != std::string_view::npos) {
                reference = static_cast<int>(i) + 1;
                value.remove_prefix(1);
            }
        }
    }
    offset = ClampCoordinate(SkinAtoi(value));
}

int ParseAnchorWords(std::string_view value) {
    const std::string lower = SkinLower(value);
    static constexpr struct {
        std::string_view word;
        int flag;
    } kWords[] = {{"left", kAnchorLeft},       {"right", kAnchorRight},         {"top", kAnchorTop},
                  {"bottom", kAnchorBottom},   {"relativex", kAnchorRelativeX}, {"relativey", kAnchorRelativeY},
                  {"centerx", kAnchorCenterX}, {"centery", kAnchorCenterY}};
    int flags = 0;
    for (const auto& w : kWords)
        if (lower.find(w.word) != std::string::npos) flags |= w.flag;
    return flags;
}

int ParseBkModeWords(std::string_view value) {
    const std::string lower = SkinLower(value);
    if (lower.find("stretch") != std::string::npos) return kBkStretch;
    if (lower.find("tile") != std::string::npos) return kBkTile;
    if (lower.find("mask") != std::string::npos) return kBkMask;
    return 0;
}

bool ParseTextLocation(std::string_view value, int& code) {
    static constexpr struct {
        std::string_view a, b;
        int code;
    } kCodes[] = {{"cc", "cc", 1}, {"lt", "tl", 2}, {"ct", "tc", 3}, {"rt", "tr", 4}, {"lc", "cl", 5},
                  {"rc", "cr", 6}, {"lb", "bl", 7}, {"cb", "bc", 8}, {"rb", "br", 9}};
    const std::string lower = SkinLower(value);
    for (const auto& c : kCodes) {
        if (lower == c.a || lower == c.b) {
            code = c.code;
            return true;
        }
    }
    return false;
}

bool ParseOrientation(std::string_view value, int& orientation) {
    static constexpr std::string_view kWords[] = {"lr", "rl", "tb", "bt"};
    const std::string lower = SkinLower(value);
    for (size_t i = 0; i < std::size(kWords); ++i) {
        if (lower == kWords[i]) {
            orientation = static_cast<int>(i) + 1;
            return true;
        }
    }
    return false;
}

bool ParseDialogBool(std::string_view value) {
    const std::string lower = SkinLower(value);
    return lower == "yes" || lower == "true" || lower == "on";
}

TPlacement ResolvePlacement(const TCoordinates& c, const CRect& client, int statusHeight) {
    TPlacement p{c.left, c.top, c.width, c.height};
    switch (c.leftRef) {
        case kRefLeft:
            p.x = client.left + c.left;
            break;
        case kRefRight:
            p.x = client.right + c.left;
            break;
        case kRefCenter:
            p.x = client.Width() / 2 + c.left;
            break;
        default:
            break;
    }
    switch (c.topRef) {
        case kRefTop:
            p.y = client.top + c.top;
            break;
        case kRefBottom:
            p.y = client.bottom + c.top - statusHeight;
            break;
        case kRefCenter:
            p.y = (client.Height() - statusHeight) / 2 + c.top;
            break;
        default:
            break;
    }
    if (c.widthRef == kRefWidth) p.w = client.Width() + c.width;
    if (c.heightRef == kRefHeight) p.h = client.Height() + c.height - statusHeight;
    p.w = std::min(p.w, kMaxSkinSide);
    p.h = std::min(p.h, kMaxSkinSide);
    return p;
}

TCoordinates ResolveViewCoordinates(const TCoordinates& view, const CRect& parent) {
    TCoordinates v = view;
    if (view.leftRef == kRefLeft) v.left += parent.left;
    if (view.leftRef == kRefRight) v.left += parent.right;
    if (view.leftRef == kRefCenter) v.left += parent.Width() / 2;
    if (view.topRef == kRefTop) v.top += parent.top;
    if (view.topRef == kRefBottom) v.top += parent.bottom;
    if (view.topRef == kRefCenter) v.top += parent.Height() / 2;
    if (view.widthRef == kRefWidth) v.width += parent.Width();
    if (view.heightRef == kRefHeight) v.height += parent.Height();
    v.width = std::min(v.width, kMaxSkinSide);
    v.height = std::min(v.height, kMaxSkinSide);
    return v;
}

CRect RepositionRect(int anchor, const CRect& layout, const CRect& current, const CRect& layoutClient,
                     const CRect& client) {
    const int dx = client.Width() - layoutClient.Width();
    const int dy = client.Height() - layoutClient.Height();
    const CRect& L = layout;
    CRect r = current;
    if (anchor & kAnchorRight) {
        r.right = L.right + dx;
        if (!(anchor & kAnchorLeft)) r.left = L.left + dx;
    }
    if (anchor & kAnchorBottom) {
        r.bottom = L.bottom + dy;
        if (!(anchor & kAnchorTop)) r.top = L.top + dy;
    }
    if (anchor & kAnchorCenterX) r.left = L.left + dx / 2, r.right = L.right + dx / 2;
    if (anchor & kAnchorCenterY) r.top = L.top + dy / 2, r.bottom = L.bottom + dy / 2;
    if ((anchor & kAnchorRelativeX) && layoutClient.Width() != 0) {
        const double f = static_cast<double>(client.Width()) / layoutClient.Width();
        r.left = TruncateToInt(L.left * f);
        r.right = TruncateToInt(f * L.right);
    }
    if ((anchor & kAnchorRelativeY) && layoutClient.Height() != 0) {
        const double f = static_cast<double>(client.Height()) / layoutClient.Height();
        r.top = TruncateToInt(L.top * f);
        r.bottom = TruncateToInt(f * L.bottom);
    }
    return r;
}

CRect AnchoredImageRect(int anchor, const CRect& layout, const CRect& layoutClient, const CRect& client) {
    const int dx = client.Width() - layoutClient.Width();
    const int dy = client.Height() - layoutClient.Height();
    CRect r = layout;
    if (anchor & kAnchorRight) {
        r.right += dx;
        if (!(anchor & kAnchorLeft)) r.left += dx;
    }
    if (anchor & kAnchorBottom) {
        r.bottom += dy;
        if (!(anchor & kAnchorTop)) r.top += dy;
    }
    if (anchor & kAnchorCenterX) {
        r.right += dx / 2;
        if (!(anchor & kAnchorLeft)) r.left += dx / 2;
    }
    return r;
}

int ResolveImageCoordinate(std::string_view value, const CRect& reference) {
    std::string upper(value);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    size_t sign = upper.find('-');
    if (sign == std::string::npos) sign = upper.find('+');
    const std::string ref = sign == std::string::npos ? upper : upper.substr(0, sign);
    const int offset = ClampCoordinate(
        SkinAtoi(sign == std::string::npos ? std::string_view(upper) : std::string_view(upper).substr(sign)));
    auto is = [&](std::initializer_list<std::string_view> words) {
        for (std::string_view w : words)
            if (ref == w) return true;
        return false;
    };
    if (is({"R", "RIGHT"})) return reference.right + offset;
    if (is({"B", "BOTTOM"})) return reference.bottom + offset;
    if (is({"W", "WIDTH"})) return reference.Width() + offset;
    if (is({"H", "HEIGHT"})) return reference.Height() + offset;
    if (is({"CX", "CENTERX", "CH", "CENTERH", "CENTERHORIZONTAL"})) return reference.Width() / 2 + offset;
    if (is({"CY", "CENTERY", "CV", "CENTERV", "CENTERVERTICAL"})) return reference.Height() / 2 + offset;
    return offset;  // "L", "LEFT", "T", "TOP" and plain numbers
}

}  // namespace ui::skin

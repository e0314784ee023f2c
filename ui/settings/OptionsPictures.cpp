#include "ui/settings/OptionsPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/win/controls/PlainLook.h"

namespace ui::settings {

namespace {

namespace look = platform::win::look;
using Distance = std::function<double(double x, double y)>;

constexpr int kSize = kOptionsPictureSize;
constexpr double kStroke = 1.5;
constexpr double kPi = 3.14159265358979323846;

double Segment(double x, double y, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

// Distance to the arc of a circle from angle `from` to `to` (degrees,
// counter-clockwise from the right, y pointing down as on the screen).
double Arc(double x, double y, double cx, double cy, double r, double from, double to) {
    double angle = std::atan2(cy - y, x - cx) * 180 / kPi;
    if (angle < from) angle += 360;
    if (angle >= from && angle <= to) return std::abs(std::hypot(x - cx, y - cy) - r);
    auto end = [&](double a) {
        const double rad = a * kPi / 180;
        return std::hypot(x - (cx + r * std::cos(rad)), y - (cy - r * std::sin(rad)));
    };
    return std::min(end(from), end(to));
}

double Circle(double x, double y, double cx, double cy, double r) { return std::abs(std::hypot(x - cx, y - cy) - r); }

double Ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    const double k = std::hypot((x - cx) / rx, (y - cy) / ry);
    return std::abs(k - 1) * std::min(rx, ry);
}

// Distance to the outline of a rectangle with rounded corners.
double RoundRect(double x, double y, double left, double top, double right, double bottom, double radius) {
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    const double qx = std::abs(x - cx), qy = std::abs(y - cy);
    const bool inside = x > left && x < right && y > top && y < bottom;
    const double d = std::hypot(qx, qy) - radius;
    if (qx == 0 && qy == 0) return std::min({x - left, right - x, y - top, bottom - y});
    return inside && d < 0 ? -d : std::abs(d);
}

// A stroked shape: its coverage of the pixel at the distance `d`.
double Stroke(double d) { return std::clamp(kStroke / 2 + 0.5 - d, 0.0, 1.0); }
// A filled disc of radius r.
double Disc(double x, double y, double cx, double cy, double r) {
    return std::clamp(r + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
}

struct TLayer {
    std::vector<Distance> strokes;
    std::vector<std::array<double, 3>> dots;  // cx, cy, r
};

TLayer General() {
    TLayer l;
    for (double y : {7.0, 12.0, 17.0})
        l.strokes.push_back([y](double x, double yy) { return Segment(x, yy, 5, y, 19, y); });
    l.dots = {{9, 7, 2.2}, {15, 12, 2.2}, {11, 17, 2.2}};
    return l;
}

TLayer Privacy() {
    TLayer l;
    l.strokes.push_back([](double x, double y) { return RoundRect(x, y, 6, 11, 18, 19.5, 1.5); });
    l.strokes.push_back([](double x, double y) {
        return std::min(
            {Arc(x, y, 12, 8.5, 3.5, 0, 180), Segment(x, y, 8.5, 8.5, 8.5, 11), Segment(x, y, 15.5, 8.5, 15.5, 11)});
    });
    l.dots = {{12, 15, 1.4}};
    return l;
}

TLayer Notifications() {
    TLayer l;
    l.strokes.push_back([](double x, double y) {
        return std::min({Arc(x, y, 12, 11, 4.5, 0, 180), Segment(x, y, 7.5, 11, 7.5, 15.5),
                         Segment(x, y, 16.5, 11, 16.5, 15.5), Segment(x, y, 5.5, 16.5, 18.5, 16.5),
                         Segment(x, y, 12, 5, 12, 6.5)});
    });
    l.dots = {{12, 19, 1.5}};
    return l;
}

TLayer SoundDevices() {
    TLayer l;
    l.strokes.push_back([](double x, double y) {
        return std::min({Segment(x, y, 5, 10, 8, 10), Segment(x, y, 8, 10, 12, 6.5), Segment(x, y, 12, 6.5, 12, 17.5),
                         Segment(x, y, 12, 17.5, 8, 14), Segment(x, y, 8, 14, 5, 14), Segment(x, y, 5, 14, 5, 10)});
    });
    l.strokes.push_back([](double x, double y) { return Arc(x, y, 12.5, 12, 3.5, -45, 45); });
    l.strokes.push_back([](double x, double y) { return Arc(x, y, 12.5, 12, 6.5, -50, 50); });
    return l;
}

TLayer HotKeys() {
    TLayer l;
    l.strokes.push_back([](double x, double y) { return RoundRect(x, y, 3.5, 7, 20.5, 17.5, 2); });
    l.strokes.push_back([](double x, double y) { return Segment(x, y, 8.5, 14.5, 15.5, 14.5); });
    for (double cx : {7.0, 10.0, 13.0, 16.0}) l.dots.push_back({cx, 10.5, 1.0});
    return l;
}

TLayer Connection() {
    TLayer l;
    l.strokes.push_back([](double x, double y) { return Circle(x, y, 12, 12, 7.5); });
    l.strokes.push_back([](double x, double y) { return Ellipse(x, y, 12, 12, 3.2, 7.5); });
    l.strokes.push_back([](double x, double y) { return Segment(x, y, 4.5, 12, 19.5, 12); });
    return l;
}

TLayer Advanced() {
    TLayer l;
    l.strokes.push_back([](double x, double y) { return Circle(x, y, 12, 12, 2.5); });
    l.strokes.push_back([](double x, double y) { return Circle(x, y, 12, 12, 6); });
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        const double c = std::cos(a), s = std::sin(a);
        l.strokes.push_back(
            [=](double x, double y) { return Segment(x, y, 12 + 6 * c, 12 + 6 * s, 12 + 8.5 * c, 12 + 8.5 * s); });
    }
    return l;
}

TLayer CallSettings() {
    TLayer l;
    for (double cy : {7.0, 11.0, 15.0})
        for (double cx : {8.0, 12.0, 16.0}) l.dots.push_back({cx, cy, 1.5});
    l.dots.push_back({12, 19, 1.5});
    return l;
}

uint32_t Pixel(double alpha, platform::gdi::COLORREF colour) {
    const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    return (a << 24) | (static_cast<uint32_t>(platform::gdi::GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(platform::gdi::GetGValue(colour)) << 8) | platform::gdi::GetBValue(colour);
}

// Source-over of a straight-alpha pixel onto another.
uint32_t Over(uint32_t top, uint32_t bottom) {
    const double ta = (top >> 24) / 255.0, ba = (bottom >> 24) / 255.0;
    const double a = ta + ba * (1 - ta);
    if (a <= 0) return 0;
    auto channel = [&](int shift) {
        const double t = ((top >> shift) & 0xFF), b = ((bottom >> shift) & 0xFF);
        return static_cast<uint32_t>(std::lround((t * ta + b * ba * (1 - ta)) / a)) << shift;
    };
    return (static_cast<uint32_t>(std::lround(a * 255)) << 24) | channel(16) | channel(8) | channel(0);
}

}  // namespace

platform::gdi::HBITMAP MakeOptionsPicture(int index) {
    using Maker = TLayer (*)();
    static constexpr std::array<Maker, kOptionsPictureCount> kMakers = {
        General, Privacy, Notifications, SoundDevices, HotKeys, Connection, Advanced, CallSettings};
    if (index < 0 || index >= kOptionsPictureCount) return nullptr;
    const TLayer layer = kMakers[static_cast<size_t>(index)]();
    std::vector<uint32_t> pixels(static_cast<size_t>(kSize * kSize));
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const double x = px + 0.5, y = py + 0.5;
            // The tile: the field colour inside a border of the look.
            const double edge = RoundRect(x, y, 0.5, 0.5, kSize - 0.5, kSize - 0.5, 4);
            const bool inside = x > 0.5 && x < kSize - 0.5 && y > 0.5 && y < kSize - 0.5;
            const double fill = inside ? 1.0 : std::clamp(0.5 - edge, 0.0, 1.0);
            uint32_t p = Pixel(fill, look::kField);
            p = Over(Pixel(std::clamp(1.0 - edge, 0.0, 1.0), look::kBorder), p);
            double ink = 0;
            for (const Distance& d : layer.strokes) ink = std::max(ink, Stroke(d(x, y)));
            for (const auto& dot : layer.dots) ink = std::max(ink, Disc(x, y, dot[0], dot[1], dot[2]));
            pixels[static_cast<size_t>(py * kSize + px)] = Over(Pixel(ink, look::kPrimary), p);
        }
    }
    return platform::gdi::CreateBitmapFromPixels(kSize, kSize, pixels.data());
}

platform::gdi::HBITMAP MakeDialPicture(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    const double cx = width / 2.0, cy = height / 2.0, r = std::min(width, height) / 2.0 - 2;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double x = px + 0.5, y = py + 0.5;
            const double face = Disc(x, y, cx, cy, r);
            uint32_t p = Pixel(face, look::kField);
            p = Over(Pixel(std::clamp(1.0 - Circle(x, y, cx, cy, r - 0.5), 0.0, 1.0) * face, look::kBorder), p);
            // The band over the sweep, from 225 degrees down to -45.
            const double band = std::clamp(2.0 - Arc(x, y, cx, cy, r * 0.86, -45, 225), 0.0, 1.0);
            p = Over(Pixel(band, look::kPanel), p);
            double ticks = 0;
            for (int i = 0; i <= 10; ++i) {
                const double a = (225 - 27.0 * i) * kPi / 180, c = std::cos(a), s = -std::sin(a);
                const double inner = i % 5 == 0 ? 0.72 : 0.78;
                ticks = std::max(ticks, Stroke(Segment(x, y, cx + r * inner * c, cy + r * inner * s, cx + r * 0.92 * c,
                                                       cy + r * 0.92 * s)));
            }
            p = Over(Pixel(ticks, look::kSecondaryText), p);
            p = Over(Pixel(Disc(x, y, cx, cy, std::max(2.0, r * 0.06)), look::kBrand), p);
            pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] = p;
        }
    }
    return platform::gdi::CreateBitmapFromPixels(width, height, pixels.data());
}

}  // namespace ui::settings

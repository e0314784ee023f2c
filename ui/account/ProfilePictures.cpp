#include "ui/account/ProfilePictures.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/DrawnResources.h"
#include "platform/win/controls/PlainLook.h"

namespace ui::account {

using namespace platform::gdi;
namespace look = platform::win::look;
using look::PointF;

namespace {

constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

void Line(CDC& dc, double x1, double y1, double x2, double y2, COLORREF colour, double width = 1.5) {
    const PointF points[] = {{x1, y1}, {x2, y2}};
    look::Polyline(dc, points, 2, colour, width);
}

HBITMAP Draw(int width, int height, const std::function<void(CDC&)>& draw) {
    const std::vector<uint32_t> clear(static_cast<size_t>(width * height), 0);
    HBITMAP bitmap = CreateBitmapFromPixels(width, height, clear.data());
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HBITMAP old = dc.SelectObject(bitmap);
    draw(dc);
    dc.SelectObject(old);
    return bitmap;
}

void QuestionMark(CDC& dc) {
    look::Circle(dc, 8, 8, 7.5, look::kPrimary, look::kNoColour);
    const PointF hook[] = {{5.6, 6.0},  {6.2, 4.4}, {8.0, 3.6}, {9.8, 4.4},
                           {10.4, 6.0}, {9.6, 7.4}, {8.0, 8.4}, {8.0, 10.0}};
    look::Polyline(dc, hook, 8, kWhite, 1.7);
    look::Circle(dc, 8, 12.4, 1.1, kWhite, look::kNoColour);
}

void Tick(CDC& dc) {
    look::Circle(dc, 8, 8, 7.5, look::kOnline, look::kNoColour);
    const PointF mark[] = {{4.3, 8.3}, {7.0, 11.0}, {11.8, 5.4}};
    look::Polyline(dc, mark, 3, kWhite, 1.9);
}

void Cross(CDC& dc) {
    look::Circle(dc, 8, 8, 7.5, look::kError, look::kNoColour);
    Line(dc, 5.2, 5.2, 10.8, 10.8, kWhite, 1.9);
    Line(dc, 5.2, 10.8, 10.8, 5.2, kWhite, 1.9);
}

void Warning(CDC& dc) {
    const PointF edge[] = {{8, 1.2}, {15.2, 14.4}, {0.8, 14.4}, {8, 1.2}};
    look::Polyline(dc, edge, 4, RGB(0xB0, 0x84, 0x1C), 1.3);
    for (int y = 3; y < 14; ++y) {
        const double half = (y - 1.6) * 0.53;
        Line(dc, 8 - half, y + 0.5, 8 + half, y + 0.5, look::kWarning, 1.0);
    }
    Line(dc, 8, 5.5, 8, 10.0, look::kText, 1.6);
    look::Circle(dc, 8, 12.2, 0.9, look::kText, look::kNoColour);
}

void Dot(CDC& dc, COLORREF colour) { look::Circle(dc, 8, 8, 5.0, colour, look::kNoColour); }

// A handset outline in a 32 px square, shifted by (x, y).
void Handset(CDC& dc, double x, double y, COLORREF colour) {
    const PointF shape[] = {{x + 3, y + 7},   {x + 7, y + 3},   {x + 11, y + 8},  {x + 9, y + 11},  {x + 13, y + 17},
                            {x + 17, y + 21}, {x + 20, y + 19}, {x + 25, y + 23}, {x + 21, y + 27}, {x + 3, y + 7}};
    look::Polyline(dc, shape, 10, colour, 1.8);
}

void Mobile(CDC& dc) {
    look::RoundRect(dc, RECT{9, 2, 23, 30}, 3, kWhite, look::kPrimary, 2);
    Line(dc, 11, 6, 21, 6, look::kPrimary, 1.2);
    Line(dc, 11, 24, 21, 24, look::kPrimary, 1.2);
    look::Circle(dc, 16, 27, 1.2, look::kPrimary, look::kNoColour);
}

void DeskPhone(CDC& dc) {
    look::RoundRect(dc, RECT{4, 14, 28, 29}, 3, kWhite, look::kPrimary, 2);
    const PointF handset[] = {{3, 11}, {6, 5}, {26, 5}, {29, 11}, {24, 12}, {22, 9}, {10, 9}, {8, 12}, {3, 11}};
    look::Polyline(dc, handset, 9, look::kPrimary, 1.8);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) look::Circle(dc, 11 + 5 * c, 19 + 5 * r, 1.2, look::kPrimary, look::kNoColour);
}

void CodeMessage(CDC& dc) {
    Handset(dc, 0, 2, look::kPrimary);
    look::RoundRect(dc, RECT{15, 2, 31, 14}, 2, look::kPrimary, look::kNoColour, 0);
    for (int i = 0; i < 4; ++i) look::Circle(dc, 18.5 + 3 * i, 8, 1.0, kWhite, look::kNoColour);
}

void Envelope(CDC& dc) {
    look::RoundRect(dc, RECT{1, 3, 15, 13}, 2, kWhite, look::kSecondaryText, 1);
    const PointF flap[] = {{1.5, 3.5}, {8, 9}, {14.5, 3.5}};
    look::Polyline(dc, flap, 3, look::kSecondaryText, 1.2);
}

// A person on the brand colour: the picture a user has before he chooses one.
void BuiltinPicture(CDC& dc) {
    dc.FillSolidRect(0, 0, 200, 200, look::kBrand);
    look::Circle(dc, 100, 78, 38, RGB(0xC9, 0xD8, 0xE6), look::kNoColour);
    look::Circle(dc, 100, 210, 72, RGB(0xC9, 0xD8, 0xE6), look::kNoColour);
}

}  // namespace

void EnsureProfilePictures() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::win::RegisterDrawnPng(kPngWarning, 16, 16, Warning);
        platform::win::RegisterDrawnPng(kPngQuestion, 16, 16, QuestionMark);
        platform::win::RegisterDrawnPng(kPngHelp, 16, 16, QuestionMark);
        platform::win::RegisterDrawnPng(kPngTick, 16, 16, Tick);
        platform::win::RegisterDrawnPng(kPngCross, 16, 16, Cross);
        platform::win::RegisterDrawnPng(kPngNotVerified, 16, 16, [](CDC& dc) { Dot(dc, look::kError); });
        platform::win::RegisterDrawnPng(kPngVerified, 16, 16, [](CDC& dc) { Dot(dc, look::kOnline); });
        platform::win::RegisterDrawnPng(kPngMobile, 32, 32, Mobile);
        platform::win::RegisterDrawnPng(kPngDeskPhone, 32, 32, DeskPhone);
        platform::win::RegisterDrawnPng(kPngCodeMessage, 32, 32, CodeMessage);
        platform::win::RegisterDrawnPng(kPngEmailIcon, 16, 16, Envelope);
        platform::win::RegisterDrawnPng(kPngBuiltinPicture, 200, 200, BuiltinPicture);
    });
}

HBITMAP MakeRowButtonIcon(uint32_t id) {
    return Draw(16, 16, [id](CDC& dc) {
        if (id == kIconAdd) {
            Line(dc, 8, 3, 8, 13, look::kOnlineUnderText, 2.0);
            Line(dc, 3, 8, 13, 8, look::kOnlineUnderText, 2.0);
        } else {
            Line(dc, 4, 4, 12, 12, look::kError, 2.0);
            Line(dc, 4, 12, 12, 4, look::kError, 2.0);
        }
    });
}

}  // namespace ui::account

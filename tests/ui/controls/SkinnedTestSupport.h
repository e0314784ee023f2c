#pragma once
// Pictures and a host sheet for the tests of the skinned controls.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/controls/PlainLook.h"
#include "tests/platform/win/ControlTestSupport.h"

namespace skinnedtest {

using namespace platform::win;
namespace look = platform::win::look;
using platform::gdi::HBITMAP;

inline constexpr const char* kGolden = "tests/ui/controls/golden";
inline constexpr COLORREF kMagenta = platform::gdi::RGB(255, 0, 255);

// A button picture in the built-in skin's style: a rounded face of
// `fill` on magenta (the skin's transparent colour).
inline HBITMAP ButtonPicture(int width, int height, COLORREF fill) {
    HBITMAP bitmap = platform::gdi::CreateBitmap(width, height);
    platform::gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HBITMAP old = dc.SelectObject(bitmap);
    dc.FillSolidRect(RECT{0, 0, width, height}, kMagenta);
    // Hard edges: magenta must not blend into the face.
    dc.FillSolidRect(RECT{2, 0, width - 2, height}, fill);
    dc.FillSolidRect(RECT{0, 2, width, height - 2}, fill);
    dc.FillSolidRect(RECT{1, 1, width - 1, height - 1}, fill);
    dc.SelectObject(old);
    return bitmap;
}

inline ::testing::AssertionResult Matches(controltest::Sheet& sheet, const std::string& name) {
    HBITMAP picture = sheet.Render();
    ::testing::AssertionResult result = goldentest::MatchesGolden(picture, kGolden, name, 48, 60);
    platform::gdi::DeleteObject(picture);
    return result;
}

}  // namespace skinnedtest

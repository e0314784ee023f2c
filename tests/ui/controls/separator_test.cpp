/*
 * Puts CSeparator windows on a test sheet and judges them by what they draw: several styles
 * together as one picture, then single pixels of a separator without a caption. Both tests destroy
 * the separator windows by hand while the sheet still exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/Separator.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSeparator;

TEST(SeparatorTest, HorizontalWithCaptionsAndVertical) {
    controltest::Sheet sheet(240, 120);
    struct Item {
        DWORD style;
        RECT rect;
        const char* text;
    };
    // SS_NOPREFIX keeps the & of "&Proxy" as a plain character. The last rectangle is 2 px wide
    // and 100 px high, which makes that separator a vertical line, and its caption must not appear
    // in the picture.
    const std::vector<Item> items = {
        {SS_LEFT, RECT{12, 12, 212, 20}, "Audio"},
        {SS_CENTER, RECT{12, 28, 212, 36}, "Network"},
        {SS_RIGHT | SS_NOPREFIX, RECT{12, 44, 212, 52}, "&Proxy"},
        {SS_LEFT, RECT{12, 60, 212, 68}, ""},
        {SS_LEFT, RECT{12, 76, 212, 94}, "Sign-in"},
        {SS_LEFT, RECT{226, 12, 228, 112}, "never shown"},
    };
    std::vector<std::unique_ptr<CSeparator>> separators;
    for (const Item& item : items) {
        auto s = std::make_unique<CSeparator>();
        ASSERT_TRUE(s->Create(WS_CHILD | WS_VISIBLE | item.style, item.rect, sheet.host.m_hWnd, 0, item.text));
        separators.push_back(std::move(s));
    }
    EXPECT_TRUE(Matches(sheet, "separators"));
    for (auto& s : separators) s->DestroyWindow();
}

TEST(SeparatorTest, AnEmptyCaptionStillLeavesTwoBlanksOfFaceAtTheLeft) {
    controltest::Sheet sheet(200, 8);
    CSeparator separator;
    ASSERT_TRUE(separator.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 8}, sheet.host.m_hWnd, 0, ""));
    HBITMAP picture = sheet.Render();
    // The line's shadow row (y = 4) is face-coloured at the left end, etched further on.
    const uint32_t face = 0xFF000000u | (look::kWindowBackground & 0xFF) << 16 | (look::kWindowBackground & 0xFF00) |
                          (look::kWindowBackground >> 16 & 0xFF);
    // A COLORREF is 0x00BBGGRR and the bitmap pixel 0xAARRGGBB, so face has red and blue swapped
    // and full alpha: 0x112233 would become 0xFF332211.
    EXPECT_EQ(platform::gdi::GetBitmapPixel(picture, 1, 4), face);
    EXPECT_NE(platform::gdi::GetBitmapPixel(picture, 100, 4), face);
    platform::gdi::DeleteObject(picture);
    separator.DestroyWindow();
}

}  // namespace

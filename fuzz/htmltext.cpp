// Fuzzes the mini-HTML renderer with texts from servers and peers: parsing,
// wrapping into a rectangle whose width the first byte chooses (down to too
// narrow for one character), measuring, hit tests. The layout must end, and
// every visible part must lie inside the rectangle's width.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"
#include "ui/skin/HtmlDraw.h"

using namespace platform::gdi;
using ui::controls::CHtmlDraw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange<int>(0, 300);
    const unsigned flags = input.ConsumeIntegral<uint8_t>() & 0x2D;
    const std::string text = input.ConsumeRemainingBytesAsString();
    static HBITMAP bitmap = CreateBitmap(320, 200);
    CDC dc;
    dc.AttachToBitmap(bitmap);
    CHtmlDraw html;
    CRect rect(10, 10, 10 + width, 190);
    html.Draw(&dc, text, &rect, flags);
    for (const auto& part : html.GetParts())
        if (part->visible && part->placed && part->rect.right > rect.right) __builtin_trap();
    CRect measure(10, 10, 10 + width, 190);
    html.Draw(&dc, text, &measure, flags | CHtmlDraw::kMeasure);
    std::string href;
    html.HitTestLink(CPoint(20, 20), &href);
    return 0;
}

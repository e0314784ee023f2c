#include "platform/win/DrawnResources.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/ImageCodec.h"
#include "platform/win/Resources.h"

namespace platform::win {

void RegisterDrawnPng(uint32_t id, int width, int height, const std::function<void(gdi::CDC&)>& draw) {
    std::string_view existing;
    if (FindResourceBytes(id, "PNG", &existing)) return;
    const std::vector<uint32_t> clear(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    gdi::HBITMAP bitmap = gdi::CreateBitmapFromPixels(width, height, clear.data());
    {
        gdi::CDC dc;
        dc.CreateCompatibleDC(nullptr);
        gdi::HBITMAP old = dc.SelectObject(bitmap);
        draw(dc);
        dc.SelectObject(old);
    }
    std::string bytes;
    if (gdi::EncodeImage(bitmap, gdi::ImageFormat::Png, &bytes)) RegisterResource(id, "PNG", bytes);
    gdi::DeleteObject(bitmap);
}

}  // namespace platform::win

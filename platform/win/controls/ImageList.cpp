/*
 * Keeps sets of equally sized bitmaps that callers address by index through a handle, which is a
 * plain pointer to a heap object. The list owns its bitmaps: adding copies pixels out of the
 * caller's strip, while removing or destroying deletes the copies. A null handle or an index out
 * of range comes back as a failure value.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/controls/ControlMessages.h"

namespace platform::win {

class ImageList {
public:
    ImageList(int width, int height) : cx(width), cy(height) {}
    ~ImageList() {
        for (HBITMAP b : images) gdi::DeleteObject(b);
    }
    // A copy would hold the same handles, and both destructors would delete them.
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    int cx;
    int cy;
    std::vector<HBITMAP> images;
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    return new ImageList(cx, cy);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (list == nullptr) return 0;
    delete list;
    return 1;
}

// Cuts the bitmap from left to right into cells and returns the index of the first one added. With
// cx 16 a strip 70 wide gives 70 / 16 = 4 images; the 6 columns left over, and rows below cy, are
// ignored.
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP) {
    gdi::BITMAP info;
    if (list == nullptr || bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info)) return -1;
    const int count = info.bmWidth / list->cx;
    if (count <= 0 || info.bmHeight < list->cy) return -1;
    const int first = static_cast<int>(list->images.size());
    std::vector<uint32_t> pixels(static_cast<size_t>(list->cx) * list->cy);
    for (int n = 0; n < count; ++n) {
        for (int y = 0; y < list->cy; ++y)
            for (int x = 0; x < list->cx; ++x)
                pixels[static_cast<size_t>(y) * list->cx + x] = gdi::GetBitmapPixel(bitmap, n * list->cx + x, y);
        list->images.push_back(gdi::CreateBitmapFromPixels(list->cx, list->cy, pixels.data()));
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list == nullptr ? 0 : static_cast<int>(list->images.size()); }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (list == nullptr) return 0;
    if (cx != nullptr) *cx = list->cx;
    if (cy != nullptr) *cy = list->cy;
    return 1;
}

// Index -1 empties the list. Removing a single image moves the later ones down by one, so indices
// a caller has kept change.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (list == nullptr) return 0;
    if (index == -1) {
        for (HBITMAP b : list->images) gdi::DeleteObject(b);
        list->images.clear();
        return 1;
    }
    if (index < 0 || static_cast<size_t>(index) >= list->images.size()) return 0;
    gdi::DeleteObject(list->images[static_cast<size_t>(index)]);
    list->images.erase(list->images.begin() + index);
    return 1;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, CDC* dc, int x, int y, UINT) {
    if (list == nullptr || dc == nullptr || index < 0 || static_cast<size_t>(index) >= list->images.size()) return 0;
    return dc->AlphaDraw(list->images[static_cast<size_t>(index)], RECT{0, 0, list->cx, list->cy},
                         RECT{x, y, x + list->cx, y + list->cy});
}

}  // namespace platform::win

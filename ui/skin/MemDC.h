#pragma once
// The off-screen surface of one paint: stands in for a target context,
// collects the drawing in a bitmap and copies it to the target in one block
// when it goes out of scope. A printing target is drawn into directly.
#include "platform/gdi/Gdi.h"

namespace ui::controls {

class CMemDCOld : public platform::gdi::CDC {
public:
    // `rect` in the target's logical coordinates; null: the target's clip box.
    CMemDCOld(platform::gdi::CDC* target, const platform::gdi::RECT* rect = nullptr, bool copyBackground = false);
    ~CMemDCOld() override;
    CMemDCOld(const CMemDCOld&) = delete;
    CMemDCOld& operator=(const CMemDCOld&) = delete;

private:
    platform::gdi::HBITMAP m_bitmap = nullptr;
    platform::gdi::HBITMAP m_oldBitmap = nullptr;
    platform::gdi::CDC* m_pDC;
    platform::gdi::CRect m_rect;
    bool m_bMemDC;
};

}  // namespace ui::controls

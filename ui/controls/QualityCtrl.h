#pragma once
// The call-quality indicator ("TavQualityCtrl"): one of six pictures for
// the levels 0 (no call) to 5 (excellent), and the sentence about the level
// with a link to the service's page as its hint.
#include <array>
#include <memory>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "ui/controls/InfoWnd.h"
#include "ui/skin/GdiImage.h"

namespace ui::controls {

class CQualityCtrl : public platform::win::CWindow {
public:
    static constexpr const char* kClassName = "TavQualityCtrl";
    static constexpr int kLevels = 6;
    // The pictures' resources ("PNG") by level.
    static constexpr std::array<uint32_t, kLevels> kPictureIds = {948, 947, 952, 950, 951, 949};
    // The texts' string ids by level, and the link's.
    static constexpr uint32_t kFirstTextId = 735;
    static constexpr uint32_t kLinkTextId = 741;

    CQualityCtrl();
    ~CQualityCtrl() override;

    bool Create(const std::string& text, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                platform::win::DWORD style);
    // A level outside 0 to 5 is taken as the nearest of them.
    void SetQuality(int level);
    int GetQuality() const { return m_level; }
    std::string GetToolTipText() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    // The hint popup (its window is made on the first mouse movement).
    CInfoWnd* GetPopup() const { return m_popup.get(); }
    static constexpr int kHoverDelay = 250;
    static constexpr int kUpdateDelay = 500;

    // The service's website (for the link); empty until the program sets it.
    static void SetWebsiteUrl(std::string url);

private:
    void Paint();
    void OnMouseMove(platform::gdi::POINT point);

    int m_level = 0;
    std::array<CGdiImage, kLevels> m_images;
    std::unique_ptr<CInfoWnd> m_popup;
};

// The indicator's own picture of a level (signal bars in the built-in
// look), used when the program has no picture resource for it; the caller
// deletes it.
platform::gdi::HBITMAP DrawQualityPicture(int level, int width, int height);

}  // namespace ui::controls

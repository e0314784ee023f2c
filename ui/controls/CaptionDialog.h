#pragma once
// The dialog base of the account, contact and import dialogs: translates
// the dialog when it starts and, when a derived dialog asks for it, shows a
// caption bar inside the client area across the top (a band with an
// optional picture, a bold title and an optional close button) by which
// the dialog can be dragged, over a plain body.
#include <memory>
#include <string>

#include "platform/win/dialogs/Dialog.h"
#include "ui/controls/WindowDrag.h"
#include "ui/skin/GdiImage.h"

namespace ui::controls {

class CCaptionDialog : public platform::win::CDialog {
public:
    static constexpr int kCaptionHeight = 54;
    static constexpr int kLeftMargin = 10;
    static constexpr int kBitmapGap = 3;
    static constexpr int kImageGap = 5;
    static constexpr int kImageSize = 48;
    static constexpr int kCloseSize = 16;
    static constexpr int kCloseRightMargin = 10;

    explicit CCaptionDialog(platform::win::UINT templateId);
    explicit CCaptionDialog(platform::win::DialogTemplate dialogTemplate);
    ~CCaptionDialog() override;

    platform::win::BOOL OnInitDialog() override;
    void OnPaint(platform::gdi::CDC& dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    // Makes the bar part of the dialog once: the dialog grows by `height`
    // at the bottom and its controls move down by it.
    void ShowCaption(int height);
    void SetCaptionText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The dialog's own title, taken literally.
    void SetCaptionTextFromWindow();
    void SetCaptionBkColor(platform::gdi::COLORREF colour);
    void SetCaptionTextColor(platform::gdi::COLORREF colour);
    // A picture of the program's resources ("PNG") drawn at its own size.
    void SetCaptionBitmap(uint32_t resourceId);
    // A picture file, made a 48 x 48 square of its centre.
    void SetCaptionImage(const std::string& path);
    void SetImageClickMessage(platform::win::UINT message) { m_imageClickMessage = message; }
    void ShowCloseButton(bool show);
    int GetCaptionHeight() const { return m_captionHeight; }

    bool IsCaptionShown() const { return m_captionShown; }
    const std::string& GetTitle() const { return m_title; }
    platform::gdi::COLORREF GetCaptionBkColor() const { return m_captionBkColor; }
    platform::gdi::COLORREF GetCaptionTextColor() const { return m_captionTextColor; }
    platform::gdi::CRect GetCaptionRect() const { return m_captionRect; }
    platform::gdi::CRect GetCloseRect() const { return m_closeRect; }
    bool IsClosePressed() const { return m_closePressed; }
    bool IsCloseHot() const { return m_closeHot; }

protected:
    void OnLButtonDown(platform::gdi::POINT point);
    void OnLButtonUp(platform::gdi::POINT point);
    void OnMouseMove(platform::gdi::POINT point);
    void OnShowWindow(bool show);
    void OnDestroy();

private:
    platform::gdi::CRect CaptionImageRect() const;
    void InvalidateClose();

    bool m_captionShown = false;
    int m_captionHeight = -1;
    platform::gdi::COLORREF m_captionBkColor;
    platform::win::UINT m_imageClickMessage = 0;
    std::unique_ptr<platform::gdi::CFont> m_captionFont;
    platform::gdi::COLORREF m_captionTextColor;
    std::string m_title;
    std::unique_ptr<CGdiImage> m_captionBitmap;
    std::unique_ptr<CGdiImage> m_captionImage;
    bool m_closeShown = false;
    platform::gdi::CRect m_captionRect;
    platform::gdi::CRect m_closeRect;
    bool m_closePressed = false;
    bool m_closeHot = false;
    CWindowDrag m_drag;
};

}  // namespace ui::controls

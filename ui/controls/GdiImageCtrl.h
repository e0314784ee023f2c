#pragma once
// Two small picture controls. CGdiImageCtrl shows a picture stretched over
// its client area, grey while disabled, playing an animated GIF, on its
// parent's background when transparent, reporting clicks like a button.
// CGdiTextImageCtrl shows a picture fitted and centred in its client area
// with a caption over a given rectangle.
#include <memory>
#include <string>

#include "ui/controls/ControlBase.h"
#include "ui/controls/CustomCtrl.h"
#include "ui/skin/GdiImage.h"

namespace ui::controls {

class CGdiImageCtrl : public CControlBase {
public:
    static constexpr const char* kClassName = "GDIIMAGECONTROL_CLASS";

    CGdiImageCtrl();
    ~CGdiImageCtrl() override;

    bool LoadFromFile(const std::string& path);
    // False when nothing new was loaded (also for the id loaded already).
    bool LoadFromResource(uint32_t id, const char* type);
    bool LoadFromMemory(const void* bytes, int size);
    // A copy of a loaded picture; false for one that is not loaded.
    bool SetImage(const CGdiImage& image);
    void UpdateGrayImage();
    void ClearImage();
    void SetTransparent(bool transparent);
    void SetBkColor(platform::gdi::COLORREF colour);
    // 0 when the window is already so; else what EnableWindow returned.
    platform::win::BOOL EnableImage(bool enable);
    void SetHandCursor(bool hand) { m_handCursor = hand; }

    const CGdiImage& GetImage() const { return m_image; }
    const CGdiImage& GetGrayImage() const { return m_grayImage; }
    bool HasParentBackground() const { return m_parentBackground != nullptr; }

    platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                       platform::win::LPARAM lParam) override;

private:
    void Paint();
    void TakeParentBackground();
    void Repaint(bool erase);

    CGdiImage m_image;
    CGdiImage m_grayImage;
    platform::gdi::COLORREF m_bkColor;
    bool m_transparent = false;
    platform::gdi::HBITMAP m_parentBackground = nullptr;
    bool m_handCursor = false;
};

class CGdiTextImageCtrl : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "TavGdiTextImage";

    CGdiTextImageCtrl();
    ~CGdiTextImageCtrl() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    bool LoadImage(uint32_t id, const std::string& type);
    void SetText(const std::string& text);
    void SetTextRect(const platform::gdi::RECT* rect);
    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBold(bool bold) { m_bold = bold; }
    void SetFontHeight(int pixels);
    void SetFont(const platform::gdi::CFont* font);

    // Where the picture landed at the last paint.
    platform::gdi::CRect GetPictureRect() const { return m_pictureRect; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Paint();

    std::unique_ptr<platform::gdi::CFont> m_font;
    platform::gdi::HBITMAP m_picture = nullptr;
    CGdiImage m_image;
    platform::gdi::CRect m_pictureRect;
    platform::gdi::CRect m_textRect;
    std::string m_text;
    platform::gdi::COLORREF m_textColour = 0;
    int m_textHeight = 0;
    bool m_colourSet = false;
    bool m_bold = false;
    bool m_heightSet = false;
};

}  // namespace ui::controls

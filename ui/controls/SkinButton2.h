#pragma once
// The image button of the skins: a push button that draws a normal,
// pressed or disabled picture with an optional caption at one of nine
// places, its own colours and fonts for the normal, pressed and hover
// states, and the parent's pixels where its pictures are transparent.
#include <memory>
#include <optional>
#include <string>

#include "platform/win/controls/Button.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/SkinLayout.h"

namespace ui::controls {

class CSkinButton2 : public platform::win::CButton, public ui::skin::ISkinContentWidth {
public:
    // The magenta that skin pictures use as their transparent colour.
    static constexpr platform::gdi::COLORREF kSkinTransparent = platform::gdi::RGB(255, 0, 255);

    CSkinButton2();
    ~CSkinButton2() override;

    // Makes the button, owner-drawn.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text);

    void SetImages(const CGdiImage* normal, const CGdiImage* pressed = nullptr, const CGdiImage* disabled = nullptr,
                   std::optional<platform::gdi::COLORREF> transparent = std::nullopt);
    void SetBitmap(platform::gdi::HBITMAP bitmap);
    // The pictures SetImages took (null where there is none).
    const CGdiImage* GetNormalImage() const { return m_normalImage.get(); }
    const CGdiImage* GetPressedImage() const { return m_pressedImage.get(); }
    void SetTextLocation(int location);
    void SetTextMargins(int horizontal, int vertical);
    void SetTextColors(std::optional<platform::gdi::COLORREF> normal,
                       std::optional<platform::gdi::COLORREF> pressed = std::nullopt,
                       std::optional<platform::gdi::COLORREF> hover = std::nullopt);
    void SetFontName(const std::string& face);
    void SetFontSizes(int normalHeight, std::optional<int> pressedHeight = std::nullopt);
    void SetFixText(bool fix);
    void SetHandCursor(bool hand) { m_handCursor = hand; }
    // The caption (the window text is drawn while it is empty).
    void SetCaption(const std::string& text);
    void SetLatched(bool latched);
    bool IsLatched() const { return m_latched; }

    // The caption's extent at the last drawing, the horizontal margin added.
    const platform::gdi::RECT& GetTextRect() const { return m_textRect; }
    // The caption's width as last drawn; a button drawn as a plain push
    // button (no picture) measures its caption with its padding.
    int GetContentWidth() const override;
    bool IsShifted() const { return m_shifted; }
    bool IsHovering() const { return m_hovering; }
    bool ShowsFocusRing() const { return m_focusRing; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    bool IsOwnerDrawn() const { return Type() == platform::win::BS_OWNERDRAW; }
    void DrawImageButton(platform::gdi::CDC& dc, const platform::gdi::RECT& client, bool selected);
    void DrawCaption(platform::gdi::CDC& dc, const platform::gdi::RECT& client, bool pressed);
    void Shift(bool shifted);
    void Repaint();
    void OnMouseMove();
    void LeaveHover();
    bool HoverColourDiffers() const { return m_hoverTextColor != m_textColor; }
    static void SetFontHeight(platform::gdi::CFont& font, int height);

    platform::gdi::RECT m_textRect;
    std::string m_text;
    std::unique_ptr<CGdiImage> m_normalImage;
    std::unique_ptr<CGdiImage> m_pressedImage;
    std::unique_ptr<CGdiImage> m_disabledImage;
    bool m_shifted = false;
    bool m_latched = false;
    int m_textLocation = 0;
    int m_horizontalMargin = 0;
    int m_verticalMargin = 0;
    platform::gdi::COLORREF m_textColor;
    platform::gdi::COLORREF m_pressedTextColor;
    platform::gdi::COLORREF m_hoverTextColor;
    platform::gdi::CFont m_font;
    platform::gdi::CFont m_pressedFont;
    bool m_fixText = false;
    bool m_handCursor = false;
    bool m_hovering = false;
    // The focus ring shows while the focus came by the keyboard (Tab), not
    // by a click.
    bool m_focusRing = false;
};

// Where a caption of `size` goes in `client` for a text location 1 to 9
// and the margins (1 centred; 2, 3, 4 top left, centre, right; 5, 6 centre
// left, right; 7, 8, 9 bottom left, centre, right).
platform::gdi::RECT PlaceCaption(const platform::gdi::RECT& client, platform::gdi::SIZE size, int location,
                                 int horizontalMargin, int verticalMargin);

// The plain look's stand-in for the system's variable-width font.
void MakeDefaultFont(platform::gdi::CFont& font);

}  // namespace ui::controls

#pragma once
// The check box of the skins: a check box whose background is the skin's
// colour, box and caption drawn over it in the plain look.
#include <string>

#include "platform/win/controls/Button.h"

namespace ui::controls {

class CSkinCheck : public platform::win::CButton {
public:
    CSkinCheck();
    ~CSkinCheck() override;

    // Sets the caption when it differs (no repaint otherwise).
    void SetText(const std::string& text) override;
    void SetFontName(const std::string& face);
    void SetBkColor(platform::gdi::COLORREF colour);
    void SetTextColor(platform::gdi::COLORREF colour);
    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    void Repaint();

    platform::gdi::CFont m_font;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
};

// A check box's or radio button's look over a background colour: the mark
// in its state (BM_GETSTATE) and the caption in `font` and `textColour`.
void PaintMarkOnColour(platform::win::CButton& button, platform::gdi::CDC& dc, const platform::gdi::RECT& client,
                       platform::gdi::COLORREF background, platform::gdi::CFont* font,
                       platform::gdi::COLORREF textColour);
// Face of `font` replaced by `face` (the default font for an empty one);
// false when it is the same face and nothing changed.
bool ReplaceFontFace(platform::gdi::CFont& font, const std::string& face);

}  // namespace ui::controls

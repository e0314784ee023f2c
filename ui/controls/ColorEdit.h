#pragma once
// An edit with its own text and background colours (an enabled one; a
// disabled edit keeps the look's disabled colours).
#include "platform/gdi/Gdi.h"
#include "platform/win/controls/Edit.h"

namespace ui::controls {

class CColorEdit : public platform::win::CEdit {
public:
    CColorEdit();

    // Each repaints the edit (and its place in the parent) on a change.
    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBackgroundColor(platform::gdi::COLORREF colour);
    platform::gdi::COLORREF GetTextColor() const { return m_textColor; }
    platform::gdi::COLORREF GetBackgroundColor() const { return m_backgroundColor; }

    // The colour query of the edit: an enabled edit sets its colours in
    // `dc` and answers its background brush; a disabled one answers null.
    platform::gdi::HBRUSH CtlColor(platform::gdi::CDC* dc);

protected:
    bool OwnColours(platform::gdi::COLORREF* text, platform::gdi::COLORREF* field) const override;

private:
    platform::gdi::COLORREF m_textColor;
    platform::gdi::COLORREF m_backgroundColor;
    platform::gdi::CBrush m_backgroundBrush;
};

}  // namespace ui::controls

#pragma once
// The skinned combo boxes and the date picker of the skin views. Two
// families: framed combos paint a one-pixel border of their own, a drop-down
// arrow, and colour their edit and list (CSkinCombo, a history combo;
// CSkinCountryPrefixCombo, flags, names and calling codes); flat controls
// have an enabled look and a read-only look that still takes the focus and
// left clicks but refuses typing, pasting and right clicks (CSkinComboV2, a
// history combo; CSkinDateTimePicker).
#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/win/controls/SmallControls.h"
#include "ui/countries/CountryCtrl.h"
#include "ui/history/HistoryCombo.h"

namespace ui::combos {

using platform::gdi::COLORREF;
using platform::win::DWORD;
using platform::win::HWND;
using platform::win::LPARAM;
using platform::win::LRESULT;
using platform::win::UINT;
using platform::win::WPARAM;

// The style bits every flat or framed skinned combo gets: no border,
// visible, reached by Tab, and the combo style bit 0x80.
DWORD SkinnedComboStyle(DWORD style);

// The colours of a framed combo.
class CFramedColours {
public:
    void SetBkColor(COLORREF colour, HWND hwnd);
    void SetTextColor(COLORREF colour, HWND hwnd);
    void SetBorderColor(COLORREF colour, HWND hwnd);
    COLORREF GetBkColor() const { return m_bkColor; }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBorderColor() const { return m_borderColor; }

protected:
    // The border, the background and the arrow.
    void PaintFrame(platform::gdi::CDC& dc, const platform::gdi::RECT& client, bool enabled) const;
    // The colour request of the edit or list: the brush made at the first
    // request and kept.
    LRESULT ChildColour();

    platform::gdi::CBrush m_brush;
    COLORREF m_bkColor;
    COLORREF m_textColor;
    COLORREF m_borderColor;

public:
    CFramedColours();
};

class CSkinCombo : public ui::history::CHistoryCombo, public CFramedColours {
public:
    bool Create(DWORD style, const platform::gdi::RECT& rect, HWND parent, int id);
    void SetBkColor(COLORREF colour) { CFramedColours::SetBkColor(colour, m_hWnd); }
    void SetTextColor(COLORREF colour) { CFramedColours::SetTextColor(colour, m_hWnd); }
    void SetBorderColor(COLORREF colour) { CFramedColours::SetBorderColor(colour, m_hWnd); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
};

class CSkinCountryPrefixCombo : public platform::win::CComboBox,
                                public ui::countries::CCountryPrefixCtrl,
                                public CFramedColours {
public:
    // Owner-drawn fixed rows with strings, in the framed look.
    bool Create(DWORD style, const platform::gdi::RECT& rect, HWND parent, int id);
    void SetBkColor(COLORREF colour) { CFramedColours::SetBkColor(colour, m_hWnd); }
    void SetTextColor(COLORREF colour) { CFramedColours::SetTextColor(colour, m_hWnd); }
    void SetBorderColor(COLORREF colour) { CFramedColours::SetBorderColor(colour, m_hWnd); }
    // Every country with a name, its flag at the left and its calling code.
    bool FillPrefixes();
    // Selects the first entry of `country`: its index, -1 (selection kept)
    // when none has it.
    int SelectCountry(int32_t country);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
};

// What the flat controls share: colours, a font and the read-only look.
class CFlatLook {
public:
    CFlatLook();
    bool SetSkinFont(HWND hwnd, const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height);
    bool IsEnabledLook() const { return m_enabled; }
    COLORREF FlatBackground() const;
    COLORREF FlatForeground() const;

protected:
    void SetColour(COLORREF& field, COLORREF colour, HWND hwnd);
    // The colour request of a child (the combo's edit).
    LRESULT ChildColour();

    platform::gdi::CBrush m_brush;
    platform::gdi::CFont m_font;
    COLORREF m_bkColor;
    COLORREF m_textColor;
    bool m_enabled = true;
};

class CSkinComboV2 : public ui::history::CHistoryCombo, public CFlatLook {
public:
    // `exStyle` WS_EX_CLIENTEDGE (the skin's "border") draws a frame.
    bool Create(DWORD style, DWORD exStyle, const platform::gdi::RECT& rect, HWND parent, int id);
    void SetBkColor(COLORREF colour) { SetColour(m_bkColor, colour, m_hWnd); }
    void SetTextColor(COLORREF colour) { SetColour(m_textColor, colour, m_hWnd); }
    bool SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height) {
        return CFlatLook::SetSkinFont(m_hWnd, fontData, fontDataSize, faceName, height);
    }
    void SetEnabled(bool enabled);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    bool m_border = false;
};

class CSkinDateTimePicker : public platform::win::CDateTimePicker, public CFlatLook {
public:
    bool Create(DWORD style, DWORD exStyle, const platform::gdi::RECT& rect, HWND parent, int id);
    void SetBkColor(COLORREF colour) { SetColour(m_bkColor, colour, m_hWnd); }
    void SetTextColor(COLORREF colour) { SetColour(m_textColor, colour, m_hWnd); }
    bool SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height) {
        return CFlatLook::SetSkinFont(m_hWnd, fontData, fontDataSize, faceName, height);
    }
    void SetEnabled(bool enabled);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    std::string m_pattern;
    bool m_border = false;
};

}  // namespace ui::combos

#pragma once
// The country choosers: owner-drawn combo boxes and list boxes that list
// every country with its flag, its English name and, optionally, "+" and
// its calling code in light grey. The entries carry a CCountryItem each as
// their item data, owned by the filler of the control (CCountryCtrl) and
// freed with its window or with the filler, whichever goes first.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls/ComboBox.h"
#include "platform/win/controls/ListBox.h"
#include "ui/controls/ComboList.h"

namespace ui::controls {
class CGdiImage;
}

namespace ui::countries {

using platform::gdi::HBITMAP;
using platform::win::DRAWITEMSTRUCT;
using platform::win::HWND;

struct CCountryItem {
    CCountryItem(HBITMAP flag_, std::string name_, int32_t country_, std::string callingCode_)
        : flag(flag_), name(std::move(name_)), country(country_), callingCode(std::move(callingCode_)) {}
    ~CCountryItem();
    CCountryItem(const CCountryItem&) = delete;
    CCountryItem& operator=(const CCountryItem&) = delete;

    HBITMAP flag = nullptr;  // owned; null for a text-only first entry
    std::string name;
    int32_t country = 0;
    std::string callingCode;  // digits without "+"
};

// True when the country has an English name.
bool IsValidCountry(int32_t country);

// Deletes every entry of a combo box (`combo`) or list box.
void DeleteAllEntries(HWND control, bool combo);

// The record of entry `index` of a combo box or list box (null when none).
CCountryItem* CountryItemAt(HWND control, bool combo, int index);

// The light grey of the calling codes.
inline constexpr platform::gdi::COLORREF kCallingCodeColour = platform::gdi::RGB(192, 192, 192);

// What fills and draws the entries of one control.
class CCountryCtrl {
public:
    // Fills the combo box and/or the list box given with the countries that
    // have a calling code (247), after `firstItemText` when given. Once:
    // a second fill does nothing. False (nothing added) when the flag sheet
    // does not load or cut.
    bool FillCountryList(HWND comboBox, HWND listBox, int cellWidth, int cellHeight, bool flagAtRight,
                         bool showCallingCode, const std::string* firstItemText);
    void DrawComboItem(const platform::win::CComboBox* comboBox, DRAWITEMSTRUCT* draw) const;
    void DrawListItem(HWND listBox, DRAWITEMSTRUCT* draw) const;
    // One entry of `list`, when it lies in the part of the list that shows.
    void DrawCountryItem(HWND list, const CCountryItem* item, DRAWITEMSTRUCT* draw) const;
    bool IsFilled() const { return m_filled; }
    // Deletes the entries of the control and frees their records (its
    // window is going); a later fill starts again.
    void FreeItems(HWND control, bool combo);

protected:
    // The fill shared with the prefix list: `image` is the flag sheet;
    // `withCallingCodeOnly` leaves out the countries without one.
    bool Fill(HWND comboBox, HWND listBox, const ui::controls::CGdiImage& image, int cellWidth, int cellHeight,
              bool flagAtRight, bool showCallingCode, const std::string* firstItemText, bool withCallingCodeOnly);

    bool m_filled = false;
    bool m_flagAtRight = false;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    bool m_showCallingCode = false;
    std::vector<std::unique_ptr<CCountryItem>> m_items;
};

// The skinned prefix combo's filler: every country with a name (those
// without a calling code too), each entry without a usable ISO code left
// without item data (an empty row).
class CCountryPrefixCtrl : public CCountryCtrl {
public:
    bool FillPrefixList(HWND comboBox, HWND listBox, const ui::controls::CGdiImage& image, int cellWidth,
                        int cellHeight, bool flagAtRight, bool showCallingCode, const std::string* firstItemText) {
        return Fill(comboBox, listBox, image, cellWidth, cellHeight, flagAtRight, showCallingCode, firstItemText,
                    false);
    }
    void DrawPrefixItem(HWND list, const CCountryItem* item, DRAWITEMSTRUCT* draw) const {
        DrawCountryItem(list, item, draw);
    }
};

// The drop-down country chooser of the dialogs.
class CCountryComboBox : public platform::win::CComboBox, public CCountryCtrl {
public:
    // Flat, visible, reached by Tab; the owner-draw and has-strings styles
    // are the caller's.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, HWND parent, int id);
    bool FillCountries(int cellWidth, int cellHeight, bool flagAtRight, bool showCallingCode,
                       const std::string* firstItemText) {
        return FillCountryList(m_hWnd, nullptr, cellWidth, cellHeight, flagAtRight, showCallingCode, firstItemText);
    }
    // Selects the first entry of `country`; its index, or -1 (selection
    // kept) when none has it.
    int SelectCountry(int32_t country);
    // The country of the selected entry; 0 for none and the first entry.
    int32_t GetSelectedCountry() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
};

// The flag button's popup of countries, sorted by name.
class CCountryListBox : public ui::controls::CComboList {
public:
    // The popup: bordered, scrolling, owner-drawn fixed rows with strings,
    // sorted, owned by `owner` (which hears the choice).
    bool CreatePopup(HWND owner);
    bool FillCountries(int cellWidth, int cellHeight, bool flagAtRight, bool showCallingCode,
                       const std::string* firstItemText) {
        return m_ctrl.FillCountryList(nullptr, m_hWnd, cellWidth, cellHeight, flagAtRight, showCallingCode,
                                      firstItemText);
    }
    void DrawItem(DRAWITEMSTRUCT* draw) { m_ctrl.DrawListItem(m_hWnd, draw); }
    int32_t GetSelectedCountry() const;
    int SelectCountry(int32_t country);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    CCountryCtrl m_ctrl;
};

}  // namespace ui::countries

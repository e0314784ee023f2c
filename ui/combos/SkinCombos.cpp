#include "ui/combos/SkinCombos.h"

#include <algorithm>

#include "countries/FlagSheet.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/SkinEdit.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/SkinBitmap.h"

namespace ui::combos {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

// The extended style that keeps a child from telling its parent of its
// creation and destruction.
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;

void Repaint(HWND hwnd) {
    if (hwnd != nullptr) InvalidateRect(hwnd, nullptr, 0);
}

// The drop-down arrow: a square as high as the field at its right edge,
// two pixels in from every side.
RECT ArrowSquare(const RECT& field) {
    const int height = field.bottom - field.top;
    return RECT{field.right - height + 2, field.top + 2, field.right - 2, field.bottom - 2};
}

void PaintArrow(gdi::CDC& dc, const RECT& square, bool enabled, bool dropped) {
    dc.FillSolidRect(square, enabled ? look::kButtonFace : look::kDisabledFace);
    look::Chevron(dc, square, dropped ? look::Direction::Up : look::Direction::Down,
                  enabled ? look::kSecondaryText : look::kDisabledText);
}

RECT Field(const RECT& client) {
    return RECT{client.left, client.top, client.right, std::min<int>(client.top + look::kEditHeight, client.bottom)};
}

bool Dropped(HWND combo) { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }

// The text of the selection of a combo without an edit.
void PaintSelectionText(gdi::CDC& dc, HWND combo, const RECT& field, COLORREF colour, gdi::CFont* font) {
    const LRESULT selected = SendMessage(combo, CB_GETCURSEL, 0, 0);
    if (selected < 0) return;
    const std::string text =
        GetListBoxText(reinterpret_cast<CComboBox*>(GetWindowObject(combo))->GetListHwnd(), static_cast<int>(selected));
    const RECT area{field.left + look::kTextPadding, field.top, ArrowSquare(field).left - 2, field.bottom};
    look::Text(dc, text, area, colour, font);
}

}  // namespace

DWORD SkinnedComboStyle(DWORD style) { return (style & ~WS_BORDER) | WS_VISIBLE | WS_TABSTOP | 0x80; }

// --------------------------------------------------------- framed combos

CFramedColours::CFramedColours() : m_bkColor(look::kField), m_textColor(look::kText), m_borderColor(look::kText) {}

void CFramedColours::SetBkColor(COLORREF colour, HWND hwnd) {
    m_bkColor = colour;
    Repaint(hwnd);
}

void CFramedColours::SetTextColor(COLORREF colour, HWND hwnd) {
    m_textColor = colour;
    Repaint(hwnd);
}

void CFramedColours::SetBorderColor(COLORREF colour, HWND hwnd) {
    m_borderColor = colour;
    Repaint(hwnd);
}

void CFramedColours::PaintFrame(gdi::CDC& dc, const RECT& client, bool enabled) const {
    const RECT field = Field(client);
    dc.FillSolidRect(client, m_bkColor);
    gdi::CPen pen(gdi::PS_SOLID, 1, m_borderColor);
    gdi::CBrush brush(m_bkColor);
    gdi::CPen* oldPen = dc.SelectObject(&pen);
    gdi::CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(field.left, field.top, field.right, field.bottom);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    (void)enabled;
}

LRESULT CFramedColours::ChildColour() {
    // Made once: a later background colour leaves the children as they were.
    if (m_brush.GetSafeHandle() == nullptr) m_brush.CreateSolidBrush(m_bkColor);
    return reinterpret_cast<LRESULT>(m_brush.GetSafeHandle());
}

bool CSkinCombo::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    return CreateControlWindow(style, 0, rect, parent, id, {});
}

LRESULT CSkinCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) return ChildColour();
    return CHistoryCombo::WindowProc(message, wParam, lParam);
}

void CSkinCombo::Paint(gdi::CDC& dc, const RECT& client) {
    PaintFrame(dc, client, IsEnabled());
    const RECT field = Field(client);
    PaintArrow(dc, ArrowSquare(field), IsEnabled(), Dropped(m_hWnd));
    if (GetEditHwnd() == nullptr)
        PaintSelectionText(dc, m_hWnd, field, IsEnabled() ? m_textColor : look::kDisabledText, nullptr);
}

bool CSkinCountryPrefixCombo::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    style = SkinnedComboStyle(style) | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    return CreateControlWindow(style, WS_EX_NOPARENTNOTIFY, rect, parent, id, {});
}

bool CSkinCountryPrefixCombo::FillPrefixes() {
    uint32_t size = 0;
    const void* png = ::countries::FlagSheetPng(&size);
    ui::controls::CGdiImage sheet;
    if (!sheet.LoadFromMemory(png, static_cast<int>(size))) return false;
    return FillPrefixList(m_hWnd, nullptr, sheet, ::countries::kFlagCellWidth, ::countries::kFlagCellHeight, false,
                          true, nullptr);
}

int CSkinCountryPrefixCombo::SelectCountry(int32_t country) {
    const int count = static_cast<int>(SendMessage(m_hWnd, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const ui::countries::CCountryItem* item = ui::countries::CountryItemAt(m_hWnd, true, i);
        if (item != nullptr && item->country == country)
            return static_cast<int>(SendMessage(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0));
    }
    return -1;
}

LRESULT CSkinCountryPrefixCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return ChildColour();
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            draw->CtlType = ODT_COMBOBOX;
            draw->CtlID = static_cast<UINT>(GetId());
            const gdi::COLORREF old = draw->hDC->SetBkColor(m_bkColor);
            DrawComboItem(this, draw);
            draw->hDC->SetBkColor(old);
            return 1;
        }
        case WM_DESTROY:
            FreeItems(nullptr, true);  // the drop list went with the children
            break;
        default:
            break;
    }
    return CComboBox::WindowProc(message, wParam, lParam);
}

void CSkinCountryPrefixCombo::Paint(gdi::CDC& dc, const RECT& client) {
    PaintFrame(dc, client, IsEnabled());
    const RECT field = Field(client);
    const RECT arrow = ArrowSquare(field);
    PaintArrow(dc, arrow, IsEnabled(), Dropped(m_hWnd));
    const LRESULT selected = SendMessage(m_hWnd, CB_GETCURSEL, 0, 0);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_COMBOBOX;
    draw.CtlID = static_cast<UINT>(GetId());
    draw.itemID = static_cast<UINT>(selected);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = ODS_COMBOBOXEDIT | (IsEnabled() ? 0 : ODS_DISABLED);
    draw.hwndItem = m_hWnd;
    draw.hDC = &dc;
    draw.rcItem = RECT{field.left + 1, field.top + 1, arrow.left - 1, field.bottom - 1};
    draw.itemData = reinterpret_cast<ULONG_PTR>(ui::countries::CountryItemAt(m_hWnd, true, static_cast<int>(selected)));
    const gdi::COLORREF old = dc.SetBkColor(m_bkColor);
    DrawComboItem(this, &draw);
    dc.SetBkColor(old);
}

// ----------------------------------------------------------- flat looks

CFlatLook::CFlatLook() : m_bkColor(look::kField), m_textColor(look::kText) { ui::controls::MakeDefaultFont(m_font); }

bool CFlatLook::SetSkinFont(HWND hwnd, const void* fontData, uint32_t fontDataSize, const std::string& faceName,
                            int height) {
    return ui::skin::ApplySkinFont(hwnd, m_font, fontData, fontDataSize, faceName, height);
}

COLORREF CFlatLook::FlatBackground() const { return m_enabled ? m_bkColor : look::kButtonFace; }

COLORREF CFlatLook::FlatForeground() const { return m_enabled ? m_textColor : look::kDisabledText; }

void CFlatLook::SetColour(COLORREF& field, COLORREF colour, HWND hwnd) {
    field = colour;
    Repaint(hwnd);
}

LRESULT CFlatLook::ChildColour() {
    // Made again at every request, so that it follows the colours.
    m_brush = gdi::CBrush(FlatBackground());
    return reinterpret_cast<LRESULT>(m_brush.GetSafeHandle());
}

namespace {

void PaintFlatField(gdi::CDC& dc, const RECT& client, COLORREF background, bool border) {
    dc.FillSolidRect(client, background);
    if (!border) return;
    gdi::CBrush frame(look::kBorder);
    dc.FrameRect(client, &frame);
}

}  // namespace

bool CSkinComboV2::Create(DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id) {
    m_border = (exStyle & WS_EX_CLIENTEDGE) != 0;
    exStyle = (exStyle & ~WS_EX_CLIENTEDGE) | WS_EX_NOPARENTNOTIFY;
    if (!CreateControlWindow(SkinnedComboStyle(style), exStyle, rect, parent, id, {})) return false;
    SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), 1);
    if (HWND edit = GetEditHwnd()) SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), 1);
    return true;
}

void CSkinComboV2::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (HWND edit = GetEditHwnd()) SendMessage(edit, EM_SETREADONLY, enabled ? 0 : 1, 0);
    Repaint(m_hWnd);
    if (HWND edit = GetEditHwnd()) Repaint(edit);
}

LRESULT CSkinComboV2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_enabled && ui::controls::IsRefusedWhileReadOnly(message)) return 0;
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) return ChildColour();
    return CHistoryCombo::WindowProc(message, wParam, lParam);
}

void CSkinComboV2::Paint(gdi::CDC& dc, const RECT& client) {
    const RECT field = Field(client);
    PaintFlatField(dc, field, FlatBackground(), m_border);
    PaintArrow(dc, ArrowSquare(field), m_enabled && IsEnabled(), Dropped(m_hWnd));
    if (GetEditHwnd() == nullptr) PaintSelectionText(dc, m_hWnd, field, FlatForeground(), &m_font);
}

bool CSkinDateTimePicker::Create(DWORD style, DWORD exStyle, const RECT& rect, HWND parent, int id) {
    m_border = (exStyle & WS_EX_CLIENTEDGE) != 0;
    exStyle = (exStyle & ~WS_EX_CLIENTEDGE) | WS_EX_NOPARENTNOTIFY;
    if (!CreateControlWindow((style & ~WS_BORDER) | WS_VISIBLE | WS_TABSTOP | 0x80, exStyle, rect, parent, id, {}))
        return false;
    SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), 1);
    return true;
}

void CSkinDateTimePicker::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    Repaint(m_hWnd);
}

LRESULT CSkinDateTimePicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_enabled && ui::controls::IsRefusedWhileReadOnly(message)) return 0;
    if (message == DTM_SETFORMAT) m_pattern = TextFromMessage(lParam);
    return CDateTimePicker::WindowProc(message, wParam, lParam);
}

void CSkinDateTimePicker::Paint(gdi::CDC& dc, const RECT& client) {
    // While the user edits it, the fields show which one takes the digits.
    if (m_enabled && IsFocused()) {
        CDateTimePicker::Paint(dc, client);
        return;
    }
    PaintFlatField(dc, client, FlatBackground(), m_border);
    SYSTEMTIME time;
    const bool valid = SendMessage(m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID;
    std::string pattern = m_pattern;
    if (pattern.empty()) {
        const DWORD style = GetStyle() & 0xF;
        pattern = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT ? "HH':'mm':'ss"
                  : (style & DTS_LONGDATEFORMAT)             ? "d MMM yyyy"
                                                             : "yyyy'-'MM'-'dd";
    }
    const bool calendar = !(GetStyle() & DTS_UPDOWN) && (GetStyle() & DTS_TIMEFORMAT) != DTS_TIMEFORMAT;
    const int arrowWidth = calendar ? client.bottom - client.top : 0;
    const RECT area{client.left + look::kTextPadding, client.top, client.right - arrowWidth, client.bottom};
    if (valid) look::Text(dc, Format(time, pattern), area, FlatForeground(), &m_font);
    if (calendar) PaintArrow(dc, ArrowSquare(client), m_enabled && IsEnabled(), false);
}

}  // namespace ui::combos

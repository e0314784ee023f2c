/*
 * Implements a flag button with a popup list of countries, a number entry built around it, and a
 * variant of the entry with a history button. Control runs through WM_COMMAND: a change in the
 * edit leads to OnNumberChange, which moves only the button's flag, while a pick in the list goes
 * from the button's OnChosen to the entry's OnCountryChosen, which changes the entry's own country
 * and rewrites the text. The entry's m_country is therefore the fallback, and the button's country
 * is the one on show. Child windows are made in CreateChildren and placed by Layout, which has to
 * cope with children that do not exist yet.
 */
#include "ui/countries/CountryCombo.h"

#include <algorithm>
#include <utility>

#include "countries/CountryFromNumber.h"
#include "countries/CountryTables.h"
#include "countries/FlagSheet.h"
#include "countries/PhoneNumbers.h"
#include "platform/text/Case.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/WindowClass.h"
#include "ui/history/HistoryCombo.h"

namespace ui::countries {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

namespace {

// A local static is built at the first call, so the query can be installed at any point of
// start-up. It starts empty, and OnNumberChange tests for that before calling it.
SignedOnCountryQuery& SignedOnCountry() {
    static SignedOnCountryQuery query;
    return query;
}

std::string CallingCodeOf(int32_t country) {
    std::string international, trunk, code;
    GetCountryDialingPlan(country, international, trunk, code);
    return code;
}

void SetControlText(HWND hwnd, const std::string& text) {
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// WM_GETTEXT counts the terminator in its buffer size, hence the extra character; the string is
// then cut to the count really copied. Negative results are treated as 0, so a failing window
// gives an empty string.
std::string GetControlText(HWND hwnd) {
    const LRESULT length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    const LRESULT copied = SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(copied, 0)));
    return text;
}

// The right and bottom edges are outside, as usual for rectangles: in a client area 100 wide, x =
// 99 is inside and x = 100 is not.
bool Inside(HWND hwnd, POINT point) {
    RECT client;
    GetClientRect(hwnd, &client);
    return point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom;
}

}  // namespace

// Handing back the former query lets a caller put it back later.
SignedOnCountryQuery SetSignedOnCountryQuery(SignedOnCountryQuery query) {
    return std::exchange(SignedOnCountry(), std::move(query));
}

// ------------------------------------------------------------ flag button

CCountryBtn::CCountryBtn() { ui::controls::EnsureControlClass(kClassName); }

CCountryBtn::~CCountryBtn() {
    // The window goes while the list object still exists, so that the list's own WM_DESTROY
    // handling can release its entries.
    if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
}

bool CCountryBtn::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    m_createdByCreate = true;
    if (!ui::controls::CreateClassWindow(this, kClassName, 0, style, rect, parent)) return false;
    Init();
    SetDlgCtrlID(m_hWnd, id);
    return true;
}

// The existing list guards against a second call. The button's window owns the popup, which is why
// the list's WM_DRAWITEM messages arrive in this class's WindowProc.
void CCountryBtn::Init() {
    if (m_list) return;
    ForgetMouse();
    m_list = std::make_unique<CCountryListBox>();
    m_list->CreatePopup(m_hWnd);
}

// Can return null before Init. The result of the filling is stored as the flag, so a failed
// attempt is repeated at the next call.
CCountryListBox* CCountryBtn::GetListBox() {
    // Filled when first needed: a window that never opens its list keeps
    // none of the countries' flags.
    if (m_list && !m_listFilled && m_list->GetSafeHwnd() != nullptr)
        m_listFilled = m_list->FillCountries(16, 11, false, true, nullptr);
    return m_list.get();
}

void CCountryBtn::SetCountry(int32_t country) {
    // m_country starts as kNoCountry, a value apart from 0, so even a first SetCountry(0) gets
    // past this test and loads a flag.
    if (country == m_country) return;
    // The old flag goes first: if the sheet cannot be loaded or cut, the cell stays empty and
    // PaintFace draws no flag instead of the previous country's.
    m_flagCell.Release();
    m_country = country;
    // The flag is cut from the sheet, which is let go again.
    uint32_t size = 0;
    const void* png = ::countries::FlagSheetPng(&size);
    ui::controls::CGdiImage sheet;
    ui::controls::CGdiImageStrip strip;
    if (sheet.LoadFromMemory(png, static_cast<int>(size)) &&
        strip.SetStrip(sheet, gdi::CPoint(0, 0),
                       gdi::CSize(::countries::kFlagCellWidth, ::countries::kFlagCellHeight))) {
        const ::countries::FlagCell cell = ::countries::GetFlagCell(GetCountryIsoCode(country));
        strip.GetCell(cell.column, cell.row, &m_flagCell);
    }
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CCountryBtn::SetReadOnly(bool readOnly) {
    if (readOnly == m_readOnly) return;
    m_readOnly = readOnly;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CCountryBtn::PaintFace(gdi::CDC& dc, const RECT& client) {
    if (!m_readOnly && IsHot()) {
        // The hover frame: a light rounded outline over a faint fill.
        look::FieldFrame(dc, client, look::kHover, 3);
    }
    if (!m_readOnly) {
        // The arrow takes the last 13 pixels: in a button 31 wide, x = 18 to 31.
        const RECT arrow{client.right - 9 - 4, client.top, client.right, client.bottom};
        look::Chevron(dc, arrow, look::Direction::Down, look::kSecondaryText);
    }
    if (m_flagCell.IsLoaded()) {
        const int width = m_flagCell.GetWidth();
        const int height = m_flagCell.GetHeight();
        // The flag is centred in the leftmost 20 pixels. With a client area starting at 0, a flag
        // 16 wide is drawn at (20 - 16) / 2 = 2 and ends at 18, where the arrow's area begins in a
        // button 31 wide.
        m_flagCell.Draw(&dc, client.left + (20 - client.left - width) / 2,
                        client.top + (client.bottom - client.top - height) / 2);
    }
}

void CCountryBtn::Drop() {
    if (GetListBox() == nullptr || m_list->GetSafeHwnd() == nullptr) return;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    const int height = r.bottom - r.top;
    // The list opens directly below the button, 200 pixels wider and 200 taller than it. A button
    // from y = 100 to 116 gives a list from 116 to 332.
    ShowList(m_list->GetSafeHwnd(), RECT{r.left, r.top + height, r.right + 200, r.bottom + height + 200});
    // The list is filled by GetListBox above, so the current country can be found in it. If no
    // entry has that country, the selection is left alone.
    m_list->SelectCountry(m_country);
}

LRESULT CCountryBtn::OnChosen() {
    // -1 means that no row is selected; the country stays and the parent hears nothing.
    if (!m_list || SendMessage(m_list->GetSafeHwnd(), LB_GETCURSEL, 0, 0) == -1) return 0;
    // Must come before the notification, because the parent answers it by reading GetCountry.
    SetCountry(m_list->GetSelectedCountry());
    NotifyParent(kChosenNotification);
    return 0;
}

LRESULT CCountryBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM:
            if (m_list) m_list->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            return 1;
        case WM_DESTROY:
            if (m_list && m_list->GetSafeHwnd() != nullptr) m_list->DestroyWindow();
            break;
        default:
            break;
    }
    return CDropButton::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------- number entry

CCountryCombo::CCountryCombo() : CPaintBackground(this) { ui::controls::EnsureControlClass(kClassName); }

CCountryCombo::~CCountryCombo() = default;

bool CCountryCombo::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    // WS_EX_CONTROLPARENT lets a dialog's Tab key reach the edit inside this window.
    if (!ui::controls::CreateClassWindow(this, kClassName, WS_EX_CONTROLPARENT, style, rect, parent)) return false;
    SetDlgCtrlID(m_hWnd, id);
    // A virtual call, so the history variant adds its button here too; it could not be made from
    // the constructor, where the override is not yet in force.
    CreateChildren();
    return true;
}

void CCountryCombo::CreateChildren() {
    // Makes a second call harmless: the children are created once.
    if (m_button) return;
    m_background = gdi::RGB(255, 255, 255);
    m_hover = false;
    m_button = std::make_unique<CCountryBtn>();
    m_button->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, m_hWnd, kButtonId);
    m_button->SetNext(this);
    m_edit = std::make_unique<CEdit>();
    m_edit->SetFrameless(true);
    m_edit->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, RECT{0, 0, 0, 0}, m_hWnd, kEditId);
    // The brush is a member because the edit goes on using it after WM_CTLCOLOREDIT has returned
    // its handle. It has the same colour that Paint fills with, so the edit does not stand out
    // from the box.
    m_brush.CreateSolidBrush(m_background);
    SendMessage(m_edit->GetSafeHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(look::BodyFont()->GetSafeHandle()), 1);
    // The children were created with empty rectangles and get their places only here.
    Layout();
}

// Measures on a memory device context, so no window is needed. The sample has a descender and a
// tall letter, and DT_CALCRECT fills the rectangle without drawing.
int CCountryCombo::TextHeight() const {
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    RECT measure{0, 0, 0, 0};
    dc.DrawText("yL", &measure, gdi::DT_CALCRECT);
    dc.SelectObject(old);
    return measure.bottom - measure.top;
}

void CCountryCombo::Layout() {
    // WM_SIZE can arrive while the window is being created, before there are children to place.
    if (!m_button || !m_edit) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int h = TextHeight();
    m_flagArea = RECT{client.left, client.top, client.left + kFlagAreaWidth, client.bottom};
    const int flagCentreX = (m_flagArea.left + m_flagArea.right) / 2;
    const int centreY = (client.top + client.bottom) / 2;
    // With the client area starting at 0 the flag area is 0 to 31 and its centre 15, so the button
    // goes to 15 - 15 + 2 = 2 and ends at 33. The divider is drawn at 35 and the edit starts at
    // 39.
    MoveWindow(m_button->GetSafeHwnd(), flagCentreX - kFlagAreaWidth / 2 + 2, centreY - 16 / 2, 31, 16, 1);
    MoveWindow(m_edit->GetSafeHwnd(), m_flagArea.right + 8, centreY - h / 2,
               client.right - client.left - m_flagArea.right - EditWidthLeftOut(), h, 1);
}

void CCountryCombo::SetCountry(int32_t country) {
    // Set before the text: writing to the edit can bring an EN_CHANGE, and OnNumberChange falls
    // back on this value.
    m_country = country;
    if (m_button) m_button->SetCountry(country);
    if (m_edit) SetControlText(m_edit->GetSafeHwnd(), "+" + CallingCodeOf(country));
}

std::string CCountryCombo::GetNumber() const {
    const std::string typed = m_edit ? GetControlText(m_edit->GetSafeHwnd()) : std::string();
    // A negative key state means that Shift is down; the user gets exactly what was typed.
    if (GetKeyState(VK_SHIFT) < 0) return typed;
    std::string number = typed;
    // The button's country counts here, not m_country, since the flag may have followed the digits
    // to another country.
    const int32_t shown = m_button ? m_button->GetCountry() : m_country;
    return NormalizePhoneNumber(number, shown, true, nullptr, nullptr) ? "+" + number : typed;
}

void CCountryCombo::OnNumberChange() {
    if (!m_edit || !m_button) return;
    std::string text = GetControlText(m_edit->GetSafeHwnd());
    // For a text of nothing but white space the search gives npos, and the erase empties the
    // string.
    text.erase(0, text.find_first_not_of(" \t\r\n\v\f"));
    bool international = !text.empty() && text[0] == '+';
    if (!international) {
        const int32_t own = SignedOnCountry() ? SignedOnCountry()() : 0;
        std::string prefix, trunk, code;
        GetCountryDialingPlan(own, prefix, trunk, code);
        // Without a prefix in the dialing plan "00" is assumed. An empty prefix would match any
        // text and make every number international.
        if (prefix.empty()) prefix = "00";
        // A text shorter than the prefix does not match: after a single "0" the flag is still the
        // entry's own, and the second "0" makes the number international.
        international = text.compare(0, prefix.size(), prefix) == 0;
    }
    int32_t found = 0;
    bool matched = false;
    if (international) {
        std::string digits;
        CleanPhoneNumber(text, &digits, nullptr, false);
        matched = DetectCountryFromNumber(digits, &found);
    }
    // Only the button changes. m_country stays, so that deleting the digits brings the entry's own
    // flag back.
    m_button->SetCountry(matched ? found : m_country);
}

void CCountryCombo::OnCountryChosen() {
    if (!m_button || !m_edit) return;
    // Taken over before the text is written, as in SetCountry, so that the fallback is already the
    // new country when the edit reports the change.
    m_country = m_button->GetCountry();
    const std::string text = "+" + CallingCodeOf(m_country);
    SetControlText(m_edit->GetSafeHwnd(), text);
    PutCaretAtEnd();
}

void CCountryCombo::PutCaretAtEnd() {
    SetFocus(m_edit->GetSafeHwnd());
    // EM_SETSEL counts characters, so the length is taken from the decoded text and not from its
    // bytes. Equal start and end set the caret without selecting anything.
    const auto length = static_cast<WPARAM>(platform::win::DecodeText(GetControlText(m_edit->GetSafeHwnd())).size());
    SendMessage(m_edit->GetSafeHwnd(), EM_SETSEL, length, static_cast<LPARAM>(length));
}

void CCountryCombo::Paint(gdi::CDC* dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    gdi::CBrush brush(m_background);
    gdi::CPen pen(gdi::PS_SOLID, 1, look::kBorder);
    gdi::CBrush* oldBrush = dc->SelectObject(&brush);
    gdi::CPen* oldPen = dc->SelectObject(&pen);
    dc->Rectangle(client.left, client.top, client.right, client.bottom);
    dc->MoveTo(m_flagArea.right + 4, m_flagArea.top);
    dc->LineTo(m_flagArea.right + 4, m_flagArea.bottom);
    // The old pen and brush go back before the local ones are destroyed, since GDI objects must
    // not be deleted while selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    if (m_edit && GetFocus() == m_edit->GetSafeHwnd()) look::FocusRing(*dc, client, 0);
}

void CCountryCombo::OnPaint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    // Has to run before Paint, which fills the whole client area and would otherwise be drawn
    // over.
    PaintChain(dc);
    Paint(dc);
    EndPaint(m_hWnd, &ps);
}

LRESULT CCountryCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the full client area, so erasing first would only cause flicker.
            return 1;
        case WM_SETFOCUS:
            // The keyboard goes on to the number's edit, as in a combo box.
            if (m_edit && m_edit->GetSafeHwnd() != nullptr) SetFocus(m_edit->GetSafeHwnd());
            return 0;
        case WM_CTLCOLOREDIT:
            return reinterpret_cast<LRESULT>(m_brush.GetSafeHandle());
        case WM_COMMAND: {
            const unsigned id = LoWord(wParam);
            const unsigned code = HiWord(wParam);
            if (id == kEditId && code == EN_CHANGE) OnNumberChange();
            // The focus ring is drawn by this window around the edit, so it has to be repainted
            // when the edit gains or loses the focus.
            if (id == kEditId && (code == EN_SETFOCUS || code == EN_KILLFOCUS)) InvalidateRect(m_hWnd, nullptr, 0);
            if (id == kButtonId && code == kChosenNotification) OnCountryChosen();
            return 0;
        }
        case WM_SIZE:
            Layout();
            break;
        case WM_MOUSEMOVE: {
            const bool inside = Inside(m_hWnd, POINT{GetXLParam(lParam), GetYLParam(lParam)});
            if (inside != m_hover) {
                m_hover = inside;
                InvalidateRect(m_hWnd, nullptr, 0);
            }
            break;
        }
        case WM_MOUSELEAVE:
            m_hover = false;
            return 0;
        case WM_DESTROY:
            // The children are destroyed through their objects while this window still exists.
            if (m_button && m_button->GetSafeHwnd() != nullptr) m_button->DestroyWindow();
            if (m_edit && m_edit->GetSafeHwnd() != nullptr) m_edit->DestroyWindow();
            break;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------- entry with history

void CCountryHistoryCombo::CreateChildren() {
    // Tests both children because the base class's own guard knows only the button.
    if (m_button && m_history) return;
    CCountryCombo::CreateChildren();
    m_history = std::make_unique<ui::history::CHistoryBtn>();
    m_history->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, m_hWnd, kHistoryId);
    m_history->SetNext(this);
    // The base class has already called Layout, but at a time when the history button did not
    // exist; this call places it.
    Layout();
}

void CCountryHistoryCombo::Layout() {
    CCountryCombo::Layout();
    if (!m_history) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    m_historyArea = RECT{client.right - kHistoryAreaWidth, client.top, client.right, client.bottom};
    const int centreX = (m_historyArea.left + m_historyArea.right) / 2;
    const int centreY = (m_historyArea.top + m_historyArea.bottom) / 2;
    // In an entry 200 wide the area is 187 to 200 and its centre 193, so the button goes to 193 -
    // 6 - 2 = 185 and ends at 198. The edit ends at 180 and the divider is drawn at 183, both left
    // of it.
    MoveWindow(m_history->GetSafeHwnd(), centreX - kHistoryAreaWidth / 2 - 2, centreY - 16 / 2, 13, 16, 1);
}

void CCountryHistoryCombo::Paint(gdi::CDC* dc) {
    CCountryCombo::Paint(dc);
    gdi::CPen pen(gdi::PS_SOLID, 1, look::kBorder);
    gdi::CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(m_historyArea.left - 4, m_historyArea.top);
    dc->LineTo(m_historyArea.left - 4, m_historyArea.bottom);
    dc->SelectObject(old);
}

void CCountryHistoryCombo::LoadHistory(const std::string& section, const std::string& prefix) {
    m_section = section;
    m_prefix = prefix;
    m_entries.clear();
    for (const std::string& entry : ui::history::ReadHistory(section, prefix)) {
        // Stored entries that differ only in case count as one, and the first one read is kept.
        // Empty entries are dropped, and the list stops growing at kMaxEntries.
        const bool listed = std::any_of(m_entries.begin(), m_entries.end(), [&](const std::string& e) {
            return platform::text::CompareNoCase(e, entry) == 0;
        });
        if (!entry.empty() && !listed &&
            m_entries.size() < static_cast<size_t>(ui::history::CHistoryCombo::kMaxEntries))
            m_entries.push_back(entry);
    }
    if (m_history) m_history->SetLines(m_entries);
}

void CCountryHistoryCombo::SaveHistory() { ui::history::WriteHistory(m_section, m_prefix, m_entries); }

void CCountryHistoryCombo::AddToHistory(const std::string& number) {
    ui::history::AddToHistory(m_entries, number);
    // The button gets the changed list at once, before it is written under the section and prefix
    // that LoadHistory set.
    if (m_history) m_history->SetLines(m_entries);
    SaveHistory();
}

// The stored numbers stay: the list forgets them and its section, so that
// nothing added later overwrites them.
void CCountryHistoryCombo::ClearHistory() {
    m_entries.clear();
    m_section.clear();
    m_prefix.clear();
    if (m_history) m_history->SetLines(m_entries);
}

void CCountryHistoryCombo::OnHistoryChosen() {
    if (!m_history || !m_edit) return;
    // The new text can bring an EN_CHANGE like typed text, so the flag follows the chosen number
    // while m_country stays.
    SetControlText(m_edit->GetSafeHwnd(), m_history->GetChosenText());
    PutCaretAtEnd();
}

LRESULT CCountryHistoryCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Has to be handled before the base class, which answers every WM_COMMAND with 0 and does not
    // know this id.
    if (message == WM_COMMAND && LoWord(wParam) == kHistoryId &&
        HiWord(wParam) == ui::history::CHistoryBtn::kChosenNotification) {
        OnHistoryChosen();
        return 0;
    }
    if (message == WM_DESTROY && m_history && m_history->GetSafeHwnd() != nullptr) m_history->DestroyWindow();
    return CCountryCombo::WindowProc(message, wParam, lParam);
}

}  // namespace ui::countries

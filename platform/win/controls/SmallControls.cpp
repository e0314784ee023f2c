/*
 * Implements a scroll bar, a hot key field and a date and time picker as windows that draw
 * themselves and keep their own state. Input and control messages enter through each class's
 * WindowProc, which updates the members and asks for a repaint; Paint then draws from those
 * members alone. The scroll bar does not move its own position on user input but tells the parent,
 * which answers with SBM_SETPOS or SBM_SETSCROLLINFO. The picker cuts its pattern into fields, and
 * keys and digits edit the current one. User edits there pass through Clamp and are stored before
 * the parent is notified, so a parent that asks back gets the new value.
 */
#include "platform/win/controls/SmallControls.h"

#include <algorithm>
#include <ctime>

namespace platform::win {

namespace {

// Length in pixels of the arrow button at each end of the bar. Hit testing, thumb placement and
// painting all use it, so they stay in step.
constexpr int kArrow = 16;
constexpr int kMinThumb = 16;

// Packs a time into one number for comparing. Each factor exceeds the largest value of the field
// it makes room for (13 for months up to 12, 32 for days up to 31), so a later time gives a larger
// number. The numbers have gaps, so a difference between two of them is not a count of seconds.
// Milliseconds and weekday are left out, and times that differ only there compare equal.
int64_t Ordinal(const SYSTEMTIME& t) {
    return ((((static_cast<int64_t>(t.wYear) * 13 + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 +
           t.wSecond;
}

}  // namespace

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 30;
    // Century years are leap years only when 400 divides them: February has 28 days in 1900 and 29
    // in 2000.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int DayOfWeek(int year, int month, int day) {
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the year before, which puts the leap day at the end of
    // the counted year. For 29 February 2024 the year becomes 2023 and the sum is 2023 + 505 - 20
    // + 5 + 3 + 29 = 2545, which leaves 4 modulo 7, a Thursday.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[(month - 1) % 12] + day) % 7;
}

// --------------------------------------------------------------- scroll bar

int CScrollBar::Length() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    return IsVertical() ? client.bottom : client.right;
}

int CScrollBar::Thickness() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    return IsVertical() ? client.right : client.bottom;
}

// The last position at which a full page still fits. A range of 0 to 100 with a page of 10 stops
// at 91, because 91 to 100 are the ten values then in view. The result is never below m_min, even
// for a page larger than the range, and the std::clamp calls that use it as upper bound rely on
// that.
int CScrollBar::MaxPosition() const {
    const long long top = static_cast<long long>(m_max) - (m_page > 0 ? static_cast<long long>(m_page) - 1 : 0);
    return static_cast<int>(std::max<long long>(m_min, top));
}

// Sizes the thumb as the page's share of the range and places it by position. A bar 232 long has a
// track of 200; with a range of 0 to 99 and a page of 25 the thumb is 50 long, and at the last
// position, 75, it starts at 16 + 150 = 166 and ends at 216, just where the forward arrow begins.
RECT CScrollBar::ThumbRect() const {
    const int track = std::max(0, Length() - 2 * kArrow);
    const long long span = static_cast<long long>(m_max) - m_min + 1;
    int size = m_page > 0 && span > 0 ? static_cast<int>(track * std::min<long long>(m_page, span) / span) : kMinThumb;
    // The minimum keeps the thumb large enough to grab in a long range. The track length is the
    // outer limit, so on a very short bar the thumb shrinks instead of covering the arrows.
    size = std::min(track, std::max(kMinThumb, size));
    const int range = MaxPosition() - m_min;
    // During a drag the thumb follows the tracked value, because m_pos stays as it was until the
    // parent sets it.
    const int shown = m_pressed == Part::Thumb ? m_trackPos : m_pos;
    const int at =
        kArrow + (range > 0 ? static_cast<int>(static_cast<long long>(track - size) * (shown - m_min) / range) : 0);
    return IsVertical() ? RECT{0, at, Thickness(), at + size} : RECT{at, 0, at + size, Thickness()};
}

// Looks only at the coordinate along the bar. The arrows are tested before the thumb, and each
// part includes its first pixel but not the one after its end, so neighbouring parts never
// overlap.
CScrollBar::Part CScrollBar::PartAt(POINT p) const {
    const int along = IsVertical() ? p.y : p.x;
    if (along < 0 || along >= Length()) return Part::None;
    if (along < kArrow) return Part::Back;
    if (along >= Length() - kArrow) return Part::Forward;
    const RECT thumb = ThumbRect();
    const int from = IsVertical() ? thumb.top : thumb.left;
    const int to = IsVertical() ? thumb.bottom : thumb.right;
    if (along < from) return Part::PageBack;
    if (along >= to) return Part::PageForward;
    return Part::Thumb;
}

// Only the two thumb codes carry a position; the others send 0. A parent that handles
// SB_THUMBTRACK can also ask for the tracked value with SBM_GETSCROLLINFO and SIF_TRACKPOS.
void CScrollBar::Notify(unsigned code, int position) {
    HWND parent = Parent();
    if (parent == nullptr) return;
    const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
    SendMessage(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL,
                MakeWParam(code, thumb ? static_cast<unsigned>(position) : 0u), reinterpret_cast<LPARAM>(m_hWnd));
}

// Asks the parent for a line or page step and leaves m_pos alone. How far a line or a page goes is
// the parent's choice.
void CScrollBar::Act(Part part) {
    switch (part) {
        case Part::Back:
            Notify(SB_LINEUP, 0);
            break;
        case Part::Forward:
            Notify(SB_LINEDOWN, 0);
            break;
        case Part::PageBack:
            Notify(SB_PAGEUP, 0);
            break;
        case Part::PageForward:
            Notify(SB_PAGEDOWN, 0);
            break;
        default:
            break;
    }
}

LRESULT CScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            if (!IsEnabled() || m_max <= m_min) return 0;
            const POINT p{GetXLParam(lParam), GetYLParam(lParam)};
            m_pressed = PartAt(p);
            if (m_pressed == Part::None) return 0;
            SetCapture(m_hWnd);
            if (m_pressed == Part::Thumb) {
                const RECT thumb = ThumbRect();
                m_grab = IsVertical() ? p.y - thumb.top : p.x - thumb.left;
                m_trackPos = m_pos;
            } else {
                Act(m_pressed);
            }
            Invalidate();
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_pressed == Part::Thumb) {
                const POINT p{GetXLParam(lParam), GetYLParam(lParam)};
                const RECT thumb = ThumbRect();
                const int size = IsVertical() ? thumb.bottom - thumb.top : thumb.right - thumb.left;
                // At least 1, because a thumb that fills the whole track leaves no room to move
                // and the division below would be by zero.
                const int track = std::max(1, Length() - 2 * kArrow - size);
                const int at = std::clamp((IsVertical() ? p.y : p.x) - m_grab - kArrow, 0, track);
                // Turns pixels back into a position, rounding to the nearest by adding half the
                // track first. With 150 pixels of travel for 75 steps, pixel 37 gives (2775 + 75)
                // / 150 = 19. The product is formed in 64 bits so that a wide range does not
                // overflow it.
                const int next =
                    m_min +
                    static_cast<int>((static_cast<long long>(at) * (MaxPosition() - m_min) + track / 2) / track);
                // Several pixels can map to one position, so the parent hears only of real
                // changes.
                if (next != m_trackPos) {
                    m_trackPos = next;
                    Invalidate();
                    Notify(SB_THUMBTRACK, next);
                }
                return 0;
            }
            break;
        case WM_LBUTTONUP:
        // Losing the capture to another window ends the press just as releasing the button does.
        case WM_CAPTURECHANGED:
            if (m_pressed == Part::None) return 0;
            // Sent while m_pressed is still Thumb, so a parent that asks for SIF_TRACKPOS in
            // answer gets the dragged position and not the old one.
            if (m_pressed == Part::Thumb) Notify(SB_THUMBPOSITION, m_trackPos);
            // Must come before ReleaseCapture, which raises WM_CAPTURECHANGED on this window. That
            // message then finds nothing pressed and returns, so SB_ENDSCROLL is sent once.
            m_pressed = Part::None;
            if (message == WM_LBUTTONUP) ReleaseCapture();
            Notify(SB_ENDSCROLL, 0);
            Invalidate();
            return 0;
        case SBM_SETPOS: {
            const int old = m_pos;
            m_pos = std::clamp(static_cast<int>(wParam), m_min, MaxPosition());
            if (lParam) Invalidate();
            return old;
        }
        case SBM_GETPOS:
            return m_pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            const int old = m_pos;
            m_min = static_cast<int>(wParam);
            // A maximum below the minimum collapses the range to one value. The page is not
            // adjusted here; MaxPosition and ThumbRect both cope with a page larger than the
            // range.
            m_max = std::max(m_min, static_cast<int>(lParam));
            m_pos = std::clamp(m_pos, m_min, MaxPosition());
            Invalidate();
            return old;
        }
        case SBM_GETRANGE:
            if (wParam != 0) *reinterpret_cast<int*>(wParam) = m_min;
            if (lParam != 0) *reinterpret_cast<int*>(lParam) = m_max;
            return 0;
        case SBM_SETSCROLLINFO: {
            const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (info == nullptr) return m_pos;
            if (info->fMask & SIF_RANGE) m_min = info->nMin, m_max = std::max(info->nMin, info->nMax);
            // Range, page and position are taken in this order because each is limited by the ones
            // before. A page of 20 sent with a range of 0 to 9 becomes 10, and the only position
            // left is 0.
            if (info->fMask & SIF_PAGE) m_page = std::min<UINT>(info->nPage, static_cast<UINT>(m_max - m_min + 1));
            if (info->fMask & SIF_POS) m_pos = info->nPos;
            // Runs even without SIF_POS, since a smaller range or a larger page can leave the old
            // position out of bounds.
            m_pos = std::clamp(m_pos, m_min, MaxPosition());
            if (wParam) Invalidate();
            return m_pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
            if (info == nullptr) return 0;
            if (info->fMask & SIF_RANGE) info->nMin = m_min, info->nMax = m_max;
            if (info->fMask & SIF_PAGE) info->nPage = m_page;
            if (info->fMask & SIF_POS) info->nPos = m_pos;
            if (info->fMask & SIF_TRACKPOS) info->nTrackPos = m_pressed == Part::Thumb ? m_trackPos : m_pos;
            return 1;
        }
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CScrollBar::Paint(CDC& dc, const RECT& client) {
    // A range with a single value has nothing to scroll, so it is drawn like a disabled bar,
    // without a thumb. WM_LBUTTONDOWN ignores clicks under the same condition.
    const bool enabled = IsEnabled() && m_max > m_min;
    dc.FillSolidRect(client, look::kStripe);
    const gdi::COLORREF arrows = enabled ? look::kSecondaryText : look::kDisabledText;
    const RECT back = IsVertical() ? RECT{0, 0, client.right, kArrow} : RECT{0, 0, kArrow, client.bottom};
    const RECT forward = IsVertical() ? RECT{0, client.bottom - kArrow, client.right, client.bottom}
                                      : RECT{client.right - kArrow, 0, client.right, client.bottom};
    if (m_pressed == Part::Back) dc.FillSolidRect(back, look::kPanel);
    if (m_pressed == Part::Forward) dc.FillSolidRect(forward, look::kPanel);
    look::Chevron(dc, back, IsVertical() ? look::Direction::Up : look::Direction::Left, arrows);
    look::Chevron(dc, forward, IsVertical() ? look::Direction::Down : look::Direction::Right, arrows);
    if (!enabled) return;
    RECT thumb = ThumbRect();
    // The inset narrows only what is drawn. PartAt does not look across the bar, so a click beside
    // the drawn thumb still grabs it.
    if (IsVertical())
        thumb.left += 3, thumb.right -= 3;
    else
        thumb.top += 3, thumb.bottom -= 3;
    const gdi::COLORREF fill = m_pressed == Part::Thumb ? look::kSecondaryText
                               : IsHover()              ? look::Darker(look::kMarkOutline, 8)
                                                        : look::kMarkOutline;
    look::RoundRect(dc, thumb, 4, fill, look::kNoColour, 0);
}

// ------------------------------------------------------------------ hot key

std::string CHotKey::Describe(unsigned key, unsigned modifiers) {
    if (key == 0 && modifiers == 0) return {};
    std::string text;
    if (modifiers & HOTKEYF_CONTROL) text += "Ctrl + ";
    if (modifiers & HOTKEYF_SHIFT) text += "Shift + ";
    if (modifiers & HOTKEYF_ALT) text += "Alt + ";
    // The virtual key codes of digits and letters equal their ASCII codes, so the key can be
    // appended as a character.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + static_cast<char>(key);
    if (key >= static_cast<unsigned>(VK_F1) && key < static_cast<unsigned>(VK_F1) + 24)
        return text + "F" + std::to_string(key - VK_F1 + 1);
    if (key >= static_cast<unsigned>(VK_NUMPAD0) && key <= static_cast<unsigned>(VK_NUMPAD0) + 9)
        return text + "Num " + std::to_string(key - VK_NUMPAD0);
    static const std::pair<int, const char*> kNames[] = {
        {VK_SPACE, "Space"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},  {VK_TAB, "Tab"},     {VK_BACK, "Backspace"},
        {VK_DELETE, "Del"},     {VK_INSERT, "Ins"},   {VK_HOME, "Home"},   {VK_END, "End"},     {VK_PRIOR, "Page Up"},
        {VK_NEXT, "Page Down"}, {VK_LEFT, "Left"},    {VK_RIGHT, "Right"}, {VK_UP, "Up"},       {VK_DOWN, "Down"},
        {VK_PAUSE, "Pause"},    {VK_OEM_PLUS, "+"},   {VK_OEM_MINUS, "-"}, {VK_OEM_COMMA, ","}, {VK_OEM_PERIOD, "."},
    };
    for (const auto& [vk, name] : kNames)
        if (static_cast<unsigned>(vk) == key) return text + name;
    // Modifiers without a key: the trailing " + " is cut off, so "Ctrl + " becomes "Ctrl". The
    // size test covers modifier bits that added no text.
    if (key == 0) return text.substr(0, text.size() >= 3 ? text.size() - 3 : 0);
    // Keys without a name here still show something distinct, such as "Ctrl + #186".
    return text + "#" + std::to_string(key);
}

// Setting the combination already held does nothing, so a key that repeats while held down raises
// one EN_CHANGE. Changes made by the program pass notify as false. The new values are stored
// before the parent is told.
void CHotKey::Set(unsigned key, unsigned modifiers, bool notify) {
    if (key == m_key && modifiers == m_modifiers) return;
    m_key = key;
    m_modifiers = modifiers;
    Invalidate();
    if (notify) NotifyCommand(EN_CHANGE);
}

LRESULT CHotKey::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_GETDLGCODE:
            // Asks the dialog to leave arrow keys and characters to this control; otherwise arrows
            // would move the focus instead of being recorded.
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
            if (IsEnabled()) SetFocus(m_hWnd);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (!IsEnabled()) return 0;
            const auto key = static_cast<unsigned>(wParam);
            // GetKeyState sets the high bit while a key is down, which makes its result negative.
            unsigned modifiers = (GetKeyState(VK_CONTROL) < 0 ? HOTKEYF_CONTROL : 0u) |
                                 (GetKeyState(VK_SHIFT) < 0 ? HOTKEYF_SHIFT : 0u) |
                                 (GetKeyState(VK_MENU) < 0 || message == WM_SYSKEYDOWN ? HOTKEYF_ALT : 0u);
            // A modifier pressed alone is not yet a combination; the field waits for the key that
            // follows it.
            if (key == static_cast<unsigned>(VK_SHIFT) || key == static_cast<unsigned>(VK_CONTROL) ||
                key == static_cast<unsigned>(VK_MENU))
                return 0;
            // Only the bare keys clear the field. With a modifier held, Backspace and Del are
            // recorded like other keys.
            if ((key == static_cast<unsigned>(VK_BACK) || key == static_cast<unsigned>(VK_DELETE)) && modifiers == 0) {
                Set(0, 0, true);
                return 0;
            }
            const WPARAM combination = modifiers == 0                                   ? HKCOMB_NONE
                                       : modifiers == HOTKEYF_SHIFT                     ? HKCOMB_S
                                       : modifiers == HOTKEYF_CONTROL                   ? HKCOMB_C
                                       : modifiers == HOTKEYF_ALT                       ? HKCOMB_A
                                       : modifiers == (HOTKEYF_SHIFT | HOTKEYF_CONTROL) ? HKCOMB_SC
                                       : modifiers == (HOTKEYF_SHIFT | HOTKEYF_ALT)     ? HKCOMB_SA
                                       : modifiers == (HOTKEYF_CONTROL | HOTKEYF_ALT)   ? HKCOMB_CA
                                                                                        : HKCOMB_SCA;
            // m_invalid is a mask of HKCOMB_* bits. A forbidden combination keeps its key but has
            // its modifiers replaced as a whole: with HKCOMB_S forbidden and HOTKEYF_CONTROL as
            // replacement, Shift + A is stored as Ctrl + A.
            if (m_invalid & combination) modifiers = m_replacement;
            Set(key, modifiers, true);
            return 0;
        }
        case WM_CHAR:
            return 0;
        case HKM_SETHOTKEY:
            // 0x0241, for example, is the key A with HOTKEYF_CONTROL. The rules from HKM_SETRULES
            // are not applied to a combination set this way.
            Set(wParam & 0xFF, (wParam >> 8) & 0xFF, false);
            return 0;
        case HKM_GETHOTKEY:
            return static_cast<LRESULT>(m_key | (m_modifiers << 8));
        case HKM_SETRULES:
            // The rules affect later key presses only; the combination now held is not checked
            // again.
            m_invalid = wParam;
            m_replacement = static_cast<unsigned>(LoWord(static_cast<uintptr_t>(lParam)));
            return 0;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CHotKey::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLOREDIT));
    const RECT inner = look::FieldFrame(dc, client, LookState());
    const std::string text = Describe(m_key, m_modifiers);
    const RECT area{inner.left + look::kTextPadding - 2, inner.top, inner.right - 4, inner.bottom};
    if (text.empty())
        look::Text(dc, "None", area, IsEnabled() ? look::kSecondaryText : look::kDisabledText);
    else
        look::Text(dc, text, area, IsEnabled() ? look::kText : look::kDisabledText);
}

// ------------------------------------------------------------- date picker

CDateTimePicker::CDateTimePicker() {
    // Today in local time, as the control starts.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and months
    // from 1.
    m_time.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    m_time.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    m_time.wDay = static_cast<uint16_t>(local.tm_mday);
    m_time.wHour = static_cast<uint16_t>(local.tm_hour);
    m_time.wMinute = static_cast<uint16_t>(local.tm_min);
    m_time.wSecond = static_cast<uint16_t>(local.tm_sec);
    m_time.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
}

// A pattern set by DTM_SETFORMAT wins over the style; while m_format is empty the style bits
// choose.
std::string CDateTimePicker::Pattern() const {
    if (!m_format.empty()) return m_format;
    const DWORD style = GetStyle() & 0xF;
    // DTS_TIMEFORMAT shares a bit with DTS_UPDOWN, so all its bits must be present. A plain test
    // for any bit would take a date picker with up-down buttons for a time picker.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return "HH':'mm':'ss";
    if (style & DTS_LONGDATEFORMAT) return "d MMM yyyy";
    return "yyyy'-'MM'-'dd";
}

std::string CDateTimePicker::Format(const SYSTEMTIME& t, const std::string& pattern) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Quoted text is copied without its quotes. If the closing quote is absent, the rest of
        // the pattern counts as quoted.
        if (c == '\'') {
            const size_t end = pattern.find('\'', i + 1);
            out += pattern.substr(i + 1, (end == std::string::npos ? pattern.size() : end) - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        // A run of the same letter forms one token, which is how "M", "MM" and "MMM" are told
        // apart. Tokens that match nothing below are copied out unchanged.
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        const std::string token = pattern.substr(i, run);
        // Midnight and noon both read 12 on a twelve-hour clock, and 13 reads 1.
        const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
        if (token == "d")
            out += std::to_string(t.wDay);
        else if (token == "dd")
            out += two(t.wDay);
        else if (token == "M")
            out += std::to_string(t.wMonth);
        else if (token == "MM")
            out += two(t.wMonth);
        else if (token == "MMM")
            out += t.wMonth >= 1 && t.wMonth <= 12 ? kMonths[t.wMonth - 1] : "?";
        else if (token == "yy")
            out += two(t.wYear % 100);
        else if (token == "yyyy")
            out += std::to_string(t.wYear);
        else if (token == "H")
            out += std::to_string(t.wHour);
        else if (token == "HH")
            out += two(t.wHour);
        else if (token == "h")
            out += std::to_string(hour12);
        else if (token == "hh")
            out += two(hour12);
        else if (token == "m")
            out += std::to_string(t.wMinute);
        else if (token == "mm")
            out += two(t.wMinute);
        else if (token == "s")
            out += std::to_string(t.wSecond);
        else if (token == "ss")
            out += two(t.wSecond);
        else if (token == "t" || token == "tt")
            out += t.wHour < 12 ? (run == 1 ? "A" : "AM") : (run == 1 ? "P" : "PM");
        else
            out += token;
        i += run;
    }
    return out;
}

// Cuts the pattern at the same places as Format and has Format write each piece, so the pieces
// joined together equal the whole text. Any change to how Format reads quotes or runs must be made
// here too.
std::vector<CDateTimePicker::Field> CDateTimePicker::Fields() const {
    std::vector<Field> fields;
    const std::string pattern = Pattern();
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        size_t run = 1;
        if (c == '\'') {
            const size_t end = pattern.find('\'', i + 1);
            run = (end == std::string::npos ? pattern.size() : end + 1) - i;
            fields.push_back(Field{"", Format(m_time, pattern.substr(i, run))});
        } else {
            while (i + run < pattern.size() && pattern[i + run] == c) ++run;
            const std::string token = pattern.substr(i, run);
            const bool known = std::string("dMyHhmst").find(c) != std::string::npos;
            fields.push_back(Field{known ? token : "", Format(m_time, token)});
        }
        i += run;
    }
    return fields;
}

// Maps m_field to an index in Fields(), skipping literal text. For "yyyy'-'MM'-'dd" there are five
// fields and the result is 0, 2, 4, so m_field 1 means field 2, the month.
std::vector<size_t> CDateTimePicker::EditableFields() const {
    std::vector<size_t> editable;
    const std::vector<Field> fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].token.empty()) editable.push_back(i);
    return editable;
}

SYSTEMTIME CDateTimePicker::Clamp(SYSTEMTIME t) const {
    // The month is settled before the day because the day's limit depends on it: 31 January
    // stepped to February becomes the 28th or 29th.
    t.wMonth = static_cast<uint16_t>(std::clamp<int>(t.wMonth, 1, 12));
    t.wDay = static_cast<uint16_t>(std::clamp<int>(t.wDay, 1, DaysInMonth(t.wYear, t.wMonth)));
    t.wHour = static_cast<uint16_t>(std::min<int>(t.wHour, 23));
    t.wMinute = static_cast<uint16_t>(std::min<int>(t.wMinute, 59));
    t.wSecond = static_cast<uint16_t>(std::min<int>(t.wSecond, 59));
    t.wYear = static_cast<uint16_t>(std::clamp<int>(t.wYear, 1601, 30827));
    // The bounds replace the whole time, not single fields. The upper bound is applied last, so it
    // wins if the two contradict each other.
    if (m_hasMin && Ordinal(t) < Ordinal(m_min)) t = m_min;
    if (m_hasMax && Ordinal(t) > Ordinal(m_max)) t = m_max;
    // Worked out afresh because the steps above may have moved the date; callers need not fill in
    // the weekday.
    t.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    return t;
}

void CDateTimePicker::UserChanged(SYSTEMTIME next) {
    next = Clamp(next);
    // An edit that leaves the same time is silent, for example a step that Clamp pulls back to the
    // bound. If the picker was showing no date, the same time still counts as a change, because it
    // becomes valid again.
    if (Ordinal(next) == Ordinal(m_time) && !m_none) return;
    m_time = next;
    m_none = false;
    Invalidate();
    NMDATETIMECHANGE change;
    change.dwFlags = static_cast<DWORD>(GDT_VALID);
    change.st = m_time;
    NotifyParent(&change.nmhdr, DTN_DATETIMECHANGE);
}

void CDateTimePicker::Step(int delta) {
    const std::vector<size_t> editable = EditableFields();
    if (editable.empty()) return;
    // m_field is limited to the last editable field, since the pattern in use may have fewer
    // fields than the index expects.
    const char kind = Fields()[editable[std::min(m_field, editable.size() - 1)]].token[0];
    SYSTEMTIME t = m_time;
    // Wraps within low to high in both directions. The second addition and remainder are there
    // because % gives a negative result for a negative value: stepping January down gives -1, then
    // 11, then month 12. Nothing carries over, so minute 59 stepped up becomes 0 and the hour
    // stays.
    auto wrap = [](int value, int low, int high) {
        return low + ((value - low) % (high - low + 1) + (high - low + 1)) % (high - low + 1);
    };
    switch (kind) {
        case 'd':
            t.wDay = static_cast<uint16_t>(wrap(t.wDay + delta, 1, DaysInMonth(t.wYear, t.wMonth)));
            break;
        case 'M':
            t.wMonth = static_cast<uint16_t>(wrap(t.wMonth + delta, 1, 12));
            break;
        case 'y':
            // Years stop at the ends of the range instead of wrapping.
            t.wYear = static_cast<uint16_t>(std::clamp(t.wYear + delta, 1601, 30827));
            break;
        case 'H':
        case 'h':
            // Steps through all 24 hours even for a twelve-hour field, so going from 11 to 12 also
            // turns AM into PM.
            t.wHour = static_cast<uint16_t>(wrap(t.wHour + delta, 0, 23));
            break;
        case 'm':
            t.wMinute = static_cast<uint16_t>(wrap(t.wMinute + delta, 0, 59));
            break;
        case 's':
            t.wSecond = static_cast<uint16_t>(wrap(t.wSecond + delta, 0, 59));
            break;
        case 't':
            // With only two halves of the day, up and down do the same: 9 becomes 21 and 21
            // becomes 9.
            t.wHour = static_cast<uint16_t>((t.wHour + 12) % 24);
            break;
        default:
            return;
    }
    UserChanged(t);
}

namespace {

// The largest value a field of that kind takes, which tells when a typed
// digit completes it (one more digit could only go past it).
int LargestFieldValue(char kind) {
    switch (kind) {
        case 'M':
            return 12;
        case 'd':
            return 31;
        case 'H':
            return 23;
        case 'h':
            return 12;
        case 'y':
            // High enough that the range tests in TypeDigit do not end a year early; a year is
            // complete by its count of digits.
            return 99999;
        default:
            return 59;
    }
}

}  // namespace

// Adds a digit to the number typed so far and moves on once the field can take no more. In a month
// field, 1 waits because 10 to 12 are still possible, and a following 2 gives 12. A 5 completes
// the field at once, as 50 is past 12. A 1 followed by 5 makes 15, which is too large, so the
// month becomes 5.
void CDateTimePicker::TypeDigit(int digit) {
    const std::vector<size_t> editable = EditableFields();
    if (editable.empty()) return;
    const std::string token = Fields()[editable[std::min(m_field, editable.size() - 1)]].token;
    const char kind = token[0];
    const int largest = LargestFieldValue(kind);
    int value = m_typed < 0 ? digit : m_typed * 10 + digit;
    int digits = m_typed < 0 ? 1 : m_typedDigits + 1;
    if (value > largest) {
        // Past the field's range: the digit starts the field anew.
        value = digit;
        digits = 1;
    }
    const int width = kind == 'y' ? 4 : 2;
    SYSTEMTIME t = m_time;
    // Applying a partial year would have it raised to 1601 and announced to the parent. Until the
    // fourth digit the control goes on showing the old year.
    if (kind == 'y' && token.size() == 4 && digits < 4) {
        // A year takes effect once its four digits are typed.
        m_typed = value;
        m_typedDigits = digits;
        return;
    }
    switch (kind) {
        case 'd':
            // A leading 0 shows as day 1 for now, but m_typed keeps the 0, so a following 7 gives
            // day 7 and completes the field.
            t.wDay = static_cast<uint16_t>(std::max(1, value));
            break;
        case 'M':
            t.wMonth = static_cast<uint16_t>(std::max(1, value));
            break;
        case 'y':
            // In a two-letter year field a number below 100 is taken as a year from 2000 on: 25
            // gives 2025.
            t.wYear = static_cast<uint16_t>(value < 100 && token.size() == 2 ? 2000 + value : std::max(1601, value));
            break;
        case 'H':
            t.wHour = static_cast<uint16_t>(value);
            break;
        case 'h':
            // 12 on a twelve-hour clock keeps the half of the day.
            t.wHour = static_cast<uint16_t>(value % 12 + (t.wHour >= 12 ? 12 : 0));
            break;
        case 'm':
            t.wMinute = static_cast<uint16_t>(value);
            break;
        case 's':
            t.wSecond = static_cast<uint16_t>(value);
            break;
        default:
            // An AM/PM field takes no digits; the arrow keys switch it.
            return;
    }
    m_typed = value;
    m_typedDigits = digits;
    if (digits >= width || value * 10 > largest) {
        m_typed = -1;
        if (m_field + 1 < editable.size()) ++m_field;
    }
    UserChanged(t);
}

LRESULT CDateTimePicker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            m_time = Clamp(m_time);
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
            if (!IsEnabled()) return 0;
            SetFocus(m_hWnd);
            if (HasCalendar() && gdi::CRect(CalendarButton()).PtInRect(POINT{GetXLParam(lParam), GetYLParam(lParam)}))
                m_dropped ? CloseCalendar() : DropCalendar();
            return 0;
        case WM_KILLFOCUS:
            // A half-typed number is dropped with the focus, so the next digit typed begins a new
            // one.
            m_typed = -1;
            CloseCalendar();
            break;
        case WM_DESTROY:
            CloseCalendar();
            if (m_calendar) m_calendar->DestroyWindow();
            break;
        case WM_KEYDOWN: {
            if (!IsEnabled()) return 0;
            const size_t count = EditableFields().size();
            const auto key = static_cast<int>(wParam);
            // VK_F1 + 3 is F4. This test returns before the switch, where Down would also step the
            // field.
            if (key == VK_F1 + 3 || (key == VK_DOWN && GetKeyState(VK_MENU) < 0)) {
                m_dropped ? CloseCalendar() : DropCalendar();
                return 0;
            }
            if (m_dropped && (key == VK_ESCAPE || key == VK_RETURN)) {
                CloseCalendar();
                return 0;
            }
            switch (key) {
                case VK_UP:
                    Step(1);
                    break;
                case VK_DOWN:
                    Step(-1);
                    break;
                case VK_LEFT:
                    m_field = m_field > 0 ? m_field - 1 : 0;
                    break;
                case VK_RIGHT:
                    m_field = count > 0 ? std::min(m_field + 1, count - 1) : 0;
                    break;
                case VK_HOME:
                    m_field = 0;
                    break;
                case VK_END:
                    m_field = count > 0 ? count - 1 : 0;
                    break;
                default:
                    // Must leave m_typed alone: digit keys arrive here as WM_KEYDOWN before their
                    // WM_CHAR, and clearing it would prevent any number of two digits.
                    return 0;
            }
            m_typed = -1;
            Invalidate();
            return 0;
        }
        case WM_CHAR:
            if (IsEnabled() && wParam >= '0' && wParam <= '9') TypeDigit(static_cast<int>(wParam - '0'));
            return 0;
        case DTM_GETSYSTEMTIME:
            if (lParam == 0) return GDT_ERROR;
            // While no date is set, the caller's structure is left untouched and only the return
            // value says so.
            if (m_none) return GDT_NONE;
            *reinterpret_cast<SYSTEMTIME*>(lParam) = m_time;
            return GDT_VALID;
        case DTM_SETSYSTEMTIME: {
            if (static_cast<LRESULT>(wParam) == GDT_NONE) {
                if (!(GetStyle() & DTS_SHOWNONE)) return 0;
                m_none = true;
                Invalidate();
                return 1;
            }
            const auto* t = reinterpret_cast<const SYSTEMTIME*>(lParam);
            // An impossible date such as 30 February is refused outright and the old time stays. A
            // real date outside the range is accepted and moved to the nearest bound by Clamp.
            // Neither case sends DTN_DATETIMECHANGE, which is kept for the user's changes.
            if (t == nullptr || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 ||
                t->wDay > DaysInMonth(t->wYear, t->wMonth) || t->wHour > 23 || t->wMinute > 59 || t->wSecond > 59)
                return 0;
            m_time = Clamp(*t);
            m_none = false;
            Invalidate();
            return 1;
        }
        case DTM_SETRANGE: {
            const auto* range = reinterpret_cast<const SYSTEMTIME*>(lParam);
            if (range == nullptr) return 0;
            // A flag that is absent removes that bound, and its array entry is not read. The
            // current time is then pulled into the new range without telling the parent.
            m_hasMin = (wParam & GDTR_MIN) != 0;
            m_hasMax = (wParam & GDTR_MAX) != 0;
            if (m_hasMin) m_min = range[0];
            if (m_hasMax) m_max = range[1];
            m_time = Clamp(m_time);
            Invalidate();
            return 1;
        }
        case DTM_GETRANGE: {
            auto* range = reinterpret_cast<SYSTEMTIME*>(lParam);
            if (range == nullptr) return 0;
            // Entries without a bound are not written, so the caller must go by the returned
            // flags.
            if (m_hasMin) range[0] = m_min;
            if (m_hasMax) range[1] = m_max;
            return static_cast<LRESULT>((m_hasMin ? GDTR_MIN : 0) | (m_hasMax ? GDTR_MAX : 0));
        }
        case DTM_SETFORMAT:
            m_format = TextFromMessage(lParam);
            // The old index counted fields of the previous pattern, so editing starts again at the
            // first field.
            m_field = 0;
            Invalidate();
            return 1;
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CDateTimePicker::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLOREDIT));
    const unsigned state = LookState();
    const RECT inner = look::FieldFrame(dc, client, state);
    const bool enabled = !(state & look::kDisabled);
    const gdi::COLORREF colour = !enabled || m_none ? look::kDisabledText : look::kText;
    // The font must be selected before the measurements below, since they set both the line height
    // and the place of each field. The previous font is put back at the end.
    gdi::CFont* old = dc.SelectObject(look::BodyFont());
    const int height = dc.GetTextExtent("Ag").cy;
    const int y = (inner.top + inner.bottom - height) / 2;
    if (HasCalendar())
        look::Chevron(dc, CalendarButton(), m_dropped ? look::Direction::Up : look::Direction::Down,
                      enabled ? look::kSecondaryText : look::kDisabledText);
    int x = inner.left + look::kTextPadding - 2;
    const std::vector<Field> fields = Fields();
    const std::vector<size_t> editable = EditableFields();
    // With nothing to edit this is one past the last field, so the loop highlights none.
    const size_t active = editable.empty() ? fields.size() : editable[std::min(m_field, editable.size() - 1)];
    for (size_t i = 0; i < fields.size(); ++i) {
        const int width = dc.GetTextExtent(fields[i].text).cx;
        gdi::COLORREF text = colour;
        if (i == active && (state & look::kFocused) && !m_none) {
            dc.FillSolidRect(RECT{x - 1, y, x + width + 1, y + height}, look::kSelection);
            text = look::kSelectionText;
        }
        look::Text(dc, fields[i].text, RECT{x, y, x + width + 1, y + height}, text);
        // Fields are laid out by their measured width, so they join up as one continuous text.
        x += width;
    }
    dc.SelectObject(old);
}

}  // namespace platform::win

/*
 * Shows a month grid in a popup under a date field and hands the chosen day back to the field. The
 * picker creates the popup on first use, places it, and gives it the mouse capture, so clicks
 * outside reach the calendar and can close it. The calendar answers through PickDay or
 * CloseCalendar on its picker. m_dropped tells whether the popup is down and keeps the drop and
 * close steps from running twice.
 */
#include <algorithm>
#include <string>

#include "platform/win/controls/SmallControls.h"

namespace platform::win {

namespace {

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdayNames[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
constexpr int kCalendarButtonWidth = 24;

}  // namespace

// ------------------------------------------------------------ the calendar

void CMonthCalendar::ShowMonth(int year, int month, int selectedDay) {
    // The year range is that of SYSTEMTIME, and the clamped month keeps the index into kMonthNames
    // valid. A selectedDay of 0 marks no day.
    m_year = std::clamp(year, 1601, 30827);
    m_month = std::clamp(month, 1, 12);
    m_selected = selectedDay;
    Invalidate();
}

// Turns a week counted from Sunday = 0 into columns that start on Monday: Wednesday (3 + 6) % 7 =
// 2, Sunday (0 + 6) % 7 = 6.
int CMonthCalendar::FirstColumn() const { return (DayOfWeek(m_year, m_month, 1) + 6) % 7; }

// The inverse of the cell placement in Paint; 0 means no day. If the month starts in column 2, the
// first cell of the second row has index 7 and holds day 7 - 2 + 1 = 6. Six rows are needed, since
// 31 days starting in column 6 fill 37 cells.
int CMonthCalendar::DayAt(POINT p) const {
    const int top = kHead + kWeekdays;
    if (p.x < kPad || p.x >= kPad + 7 * kCell || p.y < top || p.y >= top + 6 * kCell) return 0;
    const int index = (p.y - top) / kCell * 7 + (p.x - kPad) / kCell;
    const int day = index - FirstColumn() + 1;
    return day >= 1 && day <= DaysInMonth(m_year, m_month) ? day : 0;
}

LRESULT CMonthCalendar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            const POINT p{GetXLParam(lParam), GetYLParam(lParam)};
            // The capture delivers clicks from outside too, in this window's coordinates, hence
            // the negative checks.
            if (p.x < 0 || p.y < 0 || p.x >= kWidth || p.y >= kHeight) {
                m_picker->CloseCalendar();
                return 0;
            }
            if (p.y < kHead && (p.x < kPad + kCell || p.x >= kWidth - kPad - kCell)) {
                const int step = p.x < kPad + kCell ? -1 : 1;
                int month = m_month + step;
                int year = m_year;
                if (month < 1) month = 12, --year;
                if (month > 12) month = 1, ++year;
                // The selected day belonged to the month being left, so the new one shows none.
                ShowMonth(year, month, 0);
                return 0;
            }
            if (const int day = DayAt(p)) m_picker->PickDay(m_year, m_month, day);
            return 0;
        }
        case WM_MOUSEMOVE: {
            const int day = DayAt(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            // Repaints when the pointer enters another day, not on every move; day 0 removes the
            // highlight.
            if (day != m_hot) m_hot = day, Invalidate();
            break;
        }
        default:
            break;
    }
    return CControl::WindowProc(message, wParam, lParam);
}

void CMonthCalendar::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, look::kWindowBackground);
    look::RoundRect(dc, client, look::kCornerRadius, look::kField, look::kBorder);
    const std::string title = std::string(kMonthNames[m_month - 1]) + " " + std::to_string(m_year);
    look::Text(dc, title, RECT{kPad, 0, kWidth - kPad, kHead}, look::kText, look::BoldBodyFont(), gdi::DT_CENTER);
    look::Chevron(dc, RECT{kPad, 0, kPad + kCell, kHead}, look::Direction::Left, look::kSecondaryText);
    look::Chevron(dc, RECT{kWidth - kPad - kCell, 0, kWidth - kPad, kHead}, look::Direction::Right,
                  look::kSecondaryText);
    for (int c = 0; c < 7; ++c)
        look::Text(dc, kWeekdayNames[c], RECT{kPad + c * kCell, kHead, kPad + (c + 1) * kCell, kHead + kWeekdays},
                   look::kSecondaryText, look::SecondaryFont(), gdi::DT_CENTER);
    const int first = FirstColumn();
    for (int day = 1; day <= DaysInMonth(m_year, m_month); ++day) {
        // Cells count from the first row's Monday: with first = 2, day 31 has index 32, which is
        // column 4 of row 4, counting from 0.
        const int index = first + day - 1;
        const int x = kPad + index % 7 * kCell;
        const int y = kHead + kWeekdays + index / 7 * kCell;
        const RECT cell{x + 2, y + 2, x + kCell - 2, y + kCell - 2};
        gdi::COLORREF text = index % 7 >= 5 ? look::kSecondaryText : look::kText;
        // The selection wins over the hover highlight when both fall on one day.
        if (day == m_selected) {
            look::RoundRect(dc, cell, look::kCornerRadius, look::kSelection, look::kSelection);
            text = look::kSelectionText;
        } else if (day == m_hot) {
            look::RoundRect(dc, cell, look::kCornerRadius, look::kStripe, look::kStripe);
        }
        look::Text(dc, std::to_string(day), RECT{x, y, x + kCell, y + kCell}, text, nullptr, gdi::DT_CENTER);
    }
}

// ------------------------------------------------------ the picker's part

CDateTimePicker::~CDateTimePicker() = default;

// Null until the first drop has made the calendar.
HWND CDateTimePicker::GetCalendarHwnd() const { return m_calendar ? m_calendar->GetSafeHwnd() : nullptr; }

bool CDateTimePicker::HasCalendar() const {
    const DWORD style = GetStyle();
    // DTS_TIMEFORMAT has more than one bit, so it is compared whole; a single shared bit would not
    // prove a time field.
    return !(style & DTS_UPDOWN) && (style & DTS_TIMEFORMAT) != DTS_TIMEFORMAT;
}

RECT CDateTimePicker::CalendarButton() const {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    return RECT{client.right - kCalendarButtonWidth, client.top, client.right - 2, client.bottom};
}

void CDateTimePicker::DropCalendar() {
    if (m_dropped || !HasCalendar() || !IsEnabled()) return;
    if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
    NMHDR header;
    // Sent before m_time is read below, so the calendar shows the date as it stands after the
    // notification.
    NotifyParent(&header, DTN_DROPDOWN);
    if (!m_calendar) {
        m_calendar = std::make_unique<CMonthCalendar>(this);
        if (!m_calendar->CreateControlWindow(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                             RECT{0, 0, CMonthCalendar::kWidth, CMonthCalendar::kHeight}, m_hWnd, 0,
                                             {})) {
            // Dropping the failed object lets the next attempt create it afresh; m_dropped is
            // still false.
            m_calendar.reset();
            return;
        }
    }
    RECT field;
    GetWindowRect(m_hWnd, &field);
    m_calendar->ShowMonth(m_time.wYear, m_time.wMonth, m_none ? 0 : m_time.wDay);
    MoveWindow(m_calendar->GetSafeHwnd(), field.left, field.bottom + 2, CMonthCalendar::kWidth, CMonthCalendar::kHeight,
               1);
    // Shown without activation, so the keyboard focus stays with the field.
    ShowWindow(m_calendar->GetSafeHwnd(), SW_SHOWNOACTIVATE);
    SetCapture(m_calendar->GetSafeHwnd());
    m_dropped = true;
    Invalidate();
}

void CDateTimePicker::PickDay(int year, int month, int day) {
    // Starts from the current value so the time of day survives the change of date.
    SYSTEMTIME next = m_time;
    next.wYear = static_cast<uint16_t>(year);
    next.wMonth = static_cast<uint16_t>(month);
    next.wDay = static_cast<uint16_t>(day);
    UserChanged(next);
    CloseCalendar();
}

void CDateTimePicker::CloseCalendar() {
    if (!m_dropped) return;
    // Cleared first, so a call that comes back in during the steps below returns at once and
    // DTN_CLOSEUP goes out once per drop.
    m_dropped = false;
    // Another window may have taken the capture by now, and it must keep it.
    if (GetCapture() == GetCalendarHwnd()) ReleaseCapture();
    ShowWindow(GetCalendarHwnd(), SW_HIDE);
    Invalidate();
    NMHDR header;
    NotifyParent(&header, DTN_CLOSEUP);
}

}  // namespace platform::win

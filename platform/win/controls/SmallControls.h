#pragma once
// "ScrollBar": a bar of its own (SBS_HORZ or SBS_VERT) with a range, a page
// and a position (SBM_*). What the user does reaches the parent as
// WM_HSCROLL / WM_VSCROLL (MakeWParam(code, position) for SB_THUMBTRACK and
// SB_THUMBPOSITION, lParam the bar) and ends with SB_ENDSCROLL; the parent
// moves the thumb itself with SBM_SETPOS, as on the system.
//
// "msctls_hotkey32": a field that shows the key combination pressed in it
// (HKM_SETHOTKEY / HKM_GETHOTKEY: MakeWParam's low byte the virtual key,
// high byte the HOTKEYF_* modifiers); EN_CHANGE when it changes.
//
// "SysDateTimePick32": a date (DTS_SHORTDATEFORMAT, DTS_LONGDATEFORMAT) or
// time (DTS_TIMEFORMAT) in fields the user steps with Up/Down or types
// digits into; DTM_SETFORMAT takes a pattern of d dd M MM MMM yy yyyy
// H HH h hh m mm s ss tt and 'quoted text'. DTN_DATETIMECHANGE on every
// change by the user; DTM_SETRANGE bounds it. A date picker (not
// DTS_UPDOWN) drops a month calendar below itself from its button, F4 or
// Alt+Down (DTN_DROPDOWN, then DTN_CLOSEUP); a click on a day picks it.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls/Control.h"

namespace platform::win {

class CScrollBar : public CControl {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, int id) {
        return CreateControlWindow(style, 0, rect, parent, id, {});
    }
    const char* ClassName() const override { return "ScrollBar"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    enum class Part { None, Back, Forward, PageBack, PageForward, Thumb };
    bool IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }
    int Length() const;
    int Thickness() const;
    RECT ThumbRect() const;
    Part PartAt(POINT point) const;
    int MaxPosition() const;
    void Notify(unsigned code, int position);
    void Act(Part part);

    int m_min = 0;
    int m_max = 100;
    UINT m_page = 0;
    int m_pos = 0;
    int m_trackPos = 0;
    Part m_pressed = Part::None;
    int m_grab = 0;
};

class CHotKey : public CControl {
public:
    const char* ClassName() const override { return "msctls_hotkey32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // "Ctrl + Shift + F5"; empty for none.
    static std::string Describe(unsigned virtualKey, unsigned modifiers);

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    void Set(unsigned key, unsigned modifiers, bool notify);
    unsigned m_key = 0;
    unsigned m_modifiers = 0;
    WPARAM m_invalid = 0;
    unsigned m_replacement = 0;
};

class CMonthCalendar;

class CDateTimePicker : public CControl {
public:
    CDateTimePicker();
    ~CDateTimePicker() override;
    const char* ClassName() const override { return "SysDateTimePick32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The text of a time in a pattern (as DTM_SETFORMAT takes it).
    static std::string Format(const SYSTEMTIME& time, const std::string& pattern);

    HWND GetCalendarHwnd() const;
    // From the dropped calendar: a day picked (or none), and the end.
    void PickDay(int year, int month, int day);
    void CloseCalendar();

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    struct Field {
        std::string token;  // empty: literal text
        std::string text;
    };
    std::string Pattern() const;
    std::vector<Field> Fields() const;
    std::vector<size_t> EditableFields() const;
    void Step(int delta);
    void TypeDigit(int digit);
    void UserChanged(SYSTEMTIME next);
    SYSTEMTIME Clamp(SYSTEMTIME time) const;
    bool HasCalendar() const;
    RECT CalendarButton() const;
    void DropCalendar();

    SYSTEMTIME m_time;
    bool m_none = false;
    std::string m_format;
    size_t m_field = 0;     // index among the editable fields
    int m_typed = -1;       // the value typed into the field so far (-1: none)
    int m_typedDigits = 0;  // how many digits made it (a leading 0 counts)
    bool m_hasMin = false;
    bool m_hasMax = false;
    SYSTEMTIME m_min;
    SYSTEMTIME m_max;
    std::unique_ptr<CMonthCalendar> m_calendar;
    bool m_dropped = false;
};

// The month calendar a date picker drops: a month's days in weeks from
// Monday, the month before and after with the arrows in its head.
class CMonthCalendar : public CControl {
public:
    explicit CMonthCalendar(CDateTimePicker* picker) : m_picker(picker) {}
    const char* ClassName() const override { return "SysMonthCal32"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowMonth(int year, int month, int selectedDay);

    static constexpr int kCell = 30;
    static constexpr int kHead = 32;
    static constexpr int kWeekdays = 20;
    static constexpr int kPad = 8;
    static constexpr int kWidth = 7 * kCell + 2 * kPad;
    static constexpr int kHeight = kHead + kWeekdays + 6 * kCell + kPad;
    // The day (1..31) shown in a cell, or 0 for a cell of another month.
    int DayAt(POINT point) const;

protected:
    void Paint(CDC& dc, const RECT& client) override;

private:
    int FirstColumn() const;
    CDateTimePicker* m_picker;
    int m_year = 2000;
    int m_month = 1;
    int m_selected = 0;
    intptr_t m_hot = -1;
};

// Days in a month (1..12) of a year of the Gregorian calendar, and the day
// of the week (0 Sunday) of a date.
int DaysInMonth(int year, int month);
int DayOfWeek(int year, int month, int day);

}  // namespace platform::win

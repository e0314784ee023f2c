// Date and time values of the signalling message.
#include <ctime>
#include <tuple>

#include "platform/time/Clock.h"
#include "protocol/signaling/SignalingTypes.h"

namespace {

using Types = CVoipSignalingTypes;

struct LocalFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The local calendar fields of a point in time; all 0 when it cannot be converted.
LocalFields Local(int64_t time) {
    std::tm tm{};
    if (!platform::LocalTime(time, tm)) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// -1, 0 or 1 as a is below, equal to or above b, field by field.
template <class A, class B>
int Compare(const A& a, const B& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

auto DateKey(const LocalFields& f) { return std::make_tuple(f.year, f.month, f.day); }
auto TimeKey(const LocalFields& f) { return std::make_tuple(f.hour, f.minute, f.second); }
auto DateTimeKey(const LocalFields& f) { return std::make_tuple(f.year, f.month, f.day, f.hour, f.minute, f.second); }

auto Key(const Types::TDateValue& d) { return std::make_tuple<int, int, int>(d.Year, d.Month, d.Day); }
auto Key(const Types::TTimeValue& t) { return std::make_tuple<int, int, int>(t.Hour, t.Minute, t.Second); }
auto Key(const Types::TDateTimeValue& t) {
    return std::make_tuple<int, int, int, int, int, int>(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

int CompareDate(const Types::TDateValue& d, int64_t time) { return Compare(Key(d), DateKey(Local(time))); }
int CompareTime(const Types::TTimeValue& t, int64_t time) { return Compare(Key(t), TimeKey(Local(time))); }
int CompareDateTime(const Types::TDateTimeValue& t, int64_t time) { return Compare(Key(t), DateTimeKey(Local(time))); }

}  // namespace

bool Types::TDateValue::IsEqual(int64_t time) const { return CompareDate(*this, time) == 0; }
bool Types::TDateValue::IsLess(int64_t time) const { return CompareDate(*this, time) < 0; }
bool Types::TDateValue::IsGreater(int64_t time) const { return CompareDate(*this, time) > 0; }
void Types::TDateValue::SetFromTime(int64_t time) {
    const LocalFields f = time == 0 ? LocalFields{} : Local(time);
    Year = static_cast<uint16_t>(f.year);
    Month = static_cast<uint16_t>(f.month);
    Day = static_cast<uint16_t>(f.day);
}

bool Types::TTimeValue::operator<(const TTimeValue& other) const { return Key(*this) < Key(other); }
bool Types::TTimeValue::IsEqual(int64_t time) const { return CompareTime(*this, time) == 0; }
bool Types::TTimeValue::IsLess(int64_t time) const { return CompareTime(*this, time) < 0; }
bool Types::TTimeValue::IsGreater(int64_t time) const { return CompareTime(*this, time) > 0; }
void Types::TTimeValue::SetFromTime(int64_t time) {
    const LocalFields f = time == 0 ? LocalFields{} : Local(time);
    Hour = static_cast<uint16_t>(f.hour);
    Minute = static_cast<uint16_t>(f.minute);
    Second = static_cast<uint16_t>(f.second);
}

bool Types::TDateTimeValue::IsEqual(int64_t time) const { return CompareDateTime(*this, time) == 0; }
bool Types::TDateTimeValue::IsLess(int64_t time) const { return CompareDateTime(*this, time) < 0; }
bool Types::TDateTimeValue::IsGreater(int64_t time) const { return CompareDateTime(*this, time) > 0; }
void Types::TDateTimeValue::SetFromTime(int64_t time) {
    const LocalFields f = time == 0 ? LocalFields{} : Local(time);
    Year = static_cast<uint16_t>(f.year);
    Month = static_cast<uint16_t>(f.month);
    Day = static_cast<uint16_t>(f.day);
    Hour = static_cast<uint16_t>(f.hour);
    Minute = static_cast<uint16_t>(f.minute);
    Second = static_cast<uint16_t>(f.second);
}

bool Types::TDateTimeValue::ToTime(int64_t& time) const {
    if (Year < 1900 || Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour > 23 || Minute > 59 || Second > 59)
        return false;
    std::tm tm{};
    tm.tm_year = Year - 1900;
    tm.tm_mon = Month - 1;
    tm.tm_mday = Day;
    tm.tm_hour = Hour;
    tm.tm_min = Minute;
    tm.tm_sec = Second;
    tm.tm_isdst = -1;  // the system decides
    const time_t result = std::mktime(&tm);
    if (result == static_cast<time_t>(-1)) return false;
    time = static_cast<int64_t>(result);
    return true;
}

#pragma once
// The history file as call records see it: a text file read and written one
// line at a time, and the value forms the records share (calendar times,
// durations, numbers and texts).
//
// Texts are written as they are, as the file's readers expect, unless one of
// a record's texts holds a line break or a NUL: such a text would end its
// line early and could pose as further lines or records. The record then
// starts with the line "ESCAPEDTEXTS=1" and every text in it is written with
// "\\" for a backslash, "\n", "\r" and "\0" for those bytes. Readers that do
// not know the line skip it as an unknown key; records without it read as
// they always did.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/files/AtomicFile.h"

namespace calls {

class CHistoryTextFile {
public:
    enum EMode { modeRead, modeWrite };

    CHistoryTextFile() = default;
    ~CHistoryTextFile();
    CHistoryTextFile(const CHistoryTextFile&) = delete;
    CHistoryTextFile& operator=(const CHistoryTextFile&) = delete;

    // Opens `path` for reading, or for rewriting it whole: what is written
    // goes in place, readable by the user only, when Close succeeds; until
    // then the file stays as it was. False when it can't be opened (a
    // symbolic link at the path is not followed).
    bool Open(const std::string& path, EMode mode);
    // Closes the file; false when a write or the close failed (a rewrite
    // then leaves the file as it was).
    bool Close();
    bool IsOpen() const { return m_file != nullptr || m_writer.IsOpen(); }

    // Writes the text as it is; false when it could not be written.
    bool WriteString(std::string_view text);
    // The next line without its line feed (nor a carriage return before it);
    // false at the end of the file.
    bool ReadString(std::string& line);

private:
    std::FILE* m_file = nullptr;
    platform::files::CAtomicFileWriter m_writer;
    bool m_failed = false;
};

// The line that marks a record whose texts are escaped, and the test for it.
inline constexpr const char* kEscapedTextsLine = "ESCAPEDTEXTS=1";
bool IsEscapedTextsLine(std::string_view line);
// True when any of the texts needs escaping.
bool NeedsHistoryEscape(std::initializer_list<std::string_view> texts);
std::string EscapeHistoryText(std::string_view text);
std::string UnescapeHistoryText(std::string_view text);

// A point in time (seconds since 1970) as local "year-month-day
// hour:minute:second" with plain decimal numbers.
std::string FormatHistoryTime(int64_t time);
// Reads such a value: six numbers, all present, or false. A year before 1980
// is taken as 1980; the point is found in local time with daylight saving
// decided by the system. False for fields outside the calendar's ranges.
bool ParseHistoryTime(std::string_view value, int64_t& time);
// "hours:minutes:seconds" of a duration in seconds.
std::string FormatHistoryDuration(uint32_t seconds);
// Reads "h:m:s" as seconds: 0 when not all three numbers are there or the
// total is negative or too large.
uint32_t ParseHistoryDuration(std::string_view value);
// A decimal number as atoi reads one (leading blanks, a sign, digits; 0 when
// there are none), kept within 32 bits.
int32_t ParseHistoryNumber(std::string_view value);
// True when `line` starts with `key`; `value` is the rest of the line.
bool TakeHistoryKey(std::string_view line, std::string_view key, bool ignoreCase, std::string_view& value);

// "hh:mm:ss" of a duration; false (and the text untouched) for 0 seconds.
bool FormatDurationText(uint32_t seconds, std::string& text);
// The start of a call as text: "%H:%M:%S" with `timeOnly`; else "Today",
// "Yesterday" (in the month of `now` only) or the weekday name, followed by
// ", %d-%m-%Y %H:%M:%S", all in local time.
std::string FormatStartTimeText(int64_t start, int64_t now, bool timeOnly);

}  // namespace calls

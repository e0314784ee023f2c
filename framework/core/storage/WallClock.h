#pragma once
// The wall clock of the log and trace: the time stamps of lines, of memory
// trace entries and of rotated file names. Tests set a clock of their own.
#include <cstdint>
#include <string>

namespace Tav::Ng::Storage {

// Seconds since 1970 (the system clock unless a test replaced it).
int64_t GetWallClockSeconds();
// Replaces the clock (null: back to the system clock).
void SetWallClockForTests(int64_t (*clock)());

// The local time of `seconds` formatted with strftime rules; empty when the
// time cannot be converted.
std::string FormatLocalTime(const char* format, int64_t seconds);

}  // namespace Tav::Ng::Storage

#pragma once
// printf-style formatting into std::string, of any length.
#include <cstdarg>
#include <string>

namespace platform::text {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Appends to `out`; on a format error `out` stays as it was.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatV(std::string& out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace platform::text

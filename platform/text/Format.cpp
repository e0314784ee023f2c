#include "platform/text/Format.h"

#include <cstdio>

namespace platform::text {

void AppendFormatV(std::string& out, const char* format, va_list args) {
    // Most texts fit in a small buffer on the stack: one pass then.
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    const size_t length = static_cast<size_t>(n);
    if (length < sizeof small) {
        out.append(small, length);
        return;
    }
    const size_t start = out.size();
    out.resize(start + length + 1);
    va_copy(copy, args);
    std::vsnprintf(out.data() + start, length + 1, format, copy);
    va_end(copy);
    out.resize(start + length);
}

void AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(out, format, args);
    va_end(args);
}

std::string FormatV(const char* format, va_list args) {
    std::string out;
    AppendFormatV(out, format, args);
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

}  // namespace platform::text

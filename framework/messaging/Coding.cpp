#include "framework/messaging/Coding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/text/Format.h"

namespace Tav::Ng::Messaging {

namespace {
int32_t g_codingDepth = 0;
IStatusMessagePoster* g_statusPoster = nullptr;
}  // namespace

void CEncodeBuffer::Reserve(uint32_t size) {
    if (m_capacity != 0 || size == 0) return;
    m_block.reset(new uint8_t[size]);
    m_capacity = size;
}

bool CEncodeBuffer::Grow() {
    if (m_capacity >= kMaximumSize) return false;
    const uint32_t capacity = m_capacity == 0 ? 1024 : std::min<uint32_t>(m_capacity * 2u, kMaximumSize);
    m_block.reset();
    m_capacity = 0;
    m_block.reset(new uint8_t[capacity]);
    m_capacity = capacity;
    return true;
}

CEncodeBuffer& CEncodeBuffer::GetInstance() {
    static CEncodeBuffer buffer;
    if (buffer.m_capacity == 0) buffer.Reserve(kInitialSize);
    return buffer;
}

void CCodingContext::ReportError(const char* format, ...) {
    m_errorReported = true;
    if (m_errorText == nullptr) return;
    m_errorText->clear();
    va_list args;
    va_start(args, format);
    AppendFormatV(*m_errorText, format, args);
    va_end(args);
}

CCodingContext& GetCodingContext() {
    static CCodingContext context;
    return context;
}

void CodingDepthEnter() { ++g_codingDepth; }
void CodingDepthLeave() { --g_codingDepth; }
bool IsOutermostCoding() { return g_codingDepth == 1; }
int32_t GetCodingDepth() { return g_codingDepth; }

void AppendIndent(int count, std::string& text) {
    if (count > 0) text.append(static_cast<size_t>(std::min(count, 99)), ' ');
}

void AppendFormatV(std::string& text, const char* format, va_list args) {
    platform::text::AppendFormatV(text, format, args);
}

void AppendFormat(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(text, format, args);
    va_end(args);
}

void FatalDefinitionError(const char* what, const char* name) {
    // Kept on the stack so that a crash report shows which definition failed.
    volatile const char* definitionName = name;
    std::fprintf(stderr, "Tav::Ng::Messaging: fatal message definition error: %s '%s'\n", what, name ? name : "");
    std::fflush(stderr);
    (void)definitionName;
    std::abort();
}

bool IsCredentialName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Words that name a credential wherever they stand in a name.
    static constexpr std::string_view kAnywhere[] = {"password", "passwd", "passphrase", "passcode",
                                                     "secret",   "token",  "credential", "privatekey"};
    for (std::string_view word : kAnywhere) {
        if (lower.find(word) != std::string::npos) return true;
    }
    // Short words, matched only as a whole word of the name (SessionKey,
    // user_pin, PWD, Salt), so that Keyboard or Spinner do not match.
    static constexpr std::string_view kWords[] = {"key", "keys", "pin", "pwd", "pass", "salt", "otp", "cookie"};
    size_t i = 0;
    while (i < name.size()) {
        // A word: an upper-case run followed by lower-case letters, or a
        // lower-case run; digits and other characters separate words.
        auto isUpper = [&](size_t k) { return std::isupper(static_cast<unsigned char>(name[k])) != 0; };
        auto isLower = [&](size_t k) { return std::islower(static_cast<unsigned char>(name[k])) != 0; };
        if (!isUpper(i) && !isLower(i)) {
            ++i;
            continue;
        }
        size_t end = i;
        if (isUpper(end)) {
            size_t upperEnd = end;
            while (upperEnd < name.size() && isUpper(upperEnd)) ++upperEnd;
            if (upperEnd < name.size() && isLower(upperEnd) && upperEnd - end > 1) {
                end = upperEnd - 1;  // "SSLKey": "SSL" then "Key"
            } else {
                end = upperEnd;
                while (end < name.size() && isLower(end)) ++end;
            }
        } else {
            while (end < name.size() && isLower(end)) ++end;
        }
        const std::string_view word = std::string_view(lower).substr(i, end - i);
        for (std::string_view w : kWords) {
            if (word == w) return true;
        }
        i = end;
    }
    return false;
}

void SetStatusMessagePoster(IStatusMessagePoster* poster) { g_statusPoster = poster; }
IStatusMessagePoster* GetStatusMessagePoster() { return g_statusPoster; }

}  // namespace Tav::Ng::Messaging

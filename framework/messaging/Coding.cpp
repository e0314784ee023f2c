#include "framework/messaging/Coding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/text/Format.h"

namespace Tav::Ng::Messaging {

namespace {
int32_t g_codingDepth = 0;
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

namespace {

bool ComputeCredentialName(std::string_view name) {
    // Field names are ASCII identifiers; letters are told by their codes.
    auto lowerAt = [&](size_t k) {
        const char c = name[k];
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    auto matchesAt = [&](size_t at, std::string_view word) {
        if (name.size() - at < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k)
            if (lowerAt(at + k) != word[k]) return false;
        return true;
    };
    // Words that name a credential wherever they stand in a name.
    static constexpr std::string_view kAnywhere[] = {"password", "passwd", "passphrase", "passcode",
                                                     "secret",   "token",  "credential", "privatekey"};
    for (size_t at = 0; at < name.size(); ++at) {
        for (std::string_view word : kAnywhere) {
            if (matchesAt(at, word)) return true;
        }
    }
    // Short words, matched only as a whole word of the name (SessionKey,
    // user_pin, PWD, Salt), so that Keyboard or Spinner do not match.
    static constexpr std::string_view kWords[] = {"key", "keys", "pin", "pwd", "pass", "salt", "otp", "cookie"};
    auto isUpper = [&](size_t k) { return name[k] >= 'A' && name[k] <= 'Z'; };
    auto isLower = [&](size_t k) { return name[k] >= 'a' && name[k] <= 'z'; };
    size_t i = 0;
    while (i < name.size()) {
        // A word: an upper-case run followed by lower-case letters, or a
        // lower-case run; digits and other characters separate words.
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
        for (std::string_view w : kWords) {
            if (w.size() == end - i && matchesAt(i, w)) return true;
        }
        i = end;
    }
    return false;
}

}  // namespace

bool IsCredentialName(std::string_view name) {
    // Every field's construction asks this of its name, and a program has
    // few distinct names: each thread keeps the answers it has worked out.
    thread_local std::unordered_map<std::string, bool> t_known;
    const auto found = t_known.find(std::string(name));
    if (found != t_known.end()) return found->second;
    const bool credential = ComputeCredentialName(name);
    if (t_known.size() >= 4096) t_known.clear();
    t_known.emplace(name, credential);
    return credential;
}

}  // namespace Tav::Ng::Messaging

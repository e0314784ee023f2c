#include "calls/CallHistoryFile.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>

#include "calls/CallHistoryTexts.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "protocol/signaling/SignalingTypes.h"

namespace calls {

using platform::text::Format;

CHistoryTextFile::~CHistoryTextFile() { Close(); }

bool CHistoryTextFile::Open(const std::string& path, EMode mode) {
    Close();
    m_failed = false;
    if (mode == modeRead) {
        m_file = std::fopen(path.c_str(), "rb");
        return m_file != nullptr;
    }
    return m_writer.Begin(path) == 0;
}

bool CHistoryTextFile::Close() {
    if (m_writer.IsOpen()) {
        if (m_failed)
            m_writer.Abandon();
        else if (m_writer.Commit() != 0)
            m_failed = true;
    }
    if (m_file == nullptr) return !m_failed;
    if (std::fclose(m_file) != 0) m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

bool CHistoryTextFile::WriteString(std::string_view text) {
    if (!m_writer.IsOpen()) return false;
    if (!m_writer.Write(text)) m_failed = true;
    return !m_failed;
}

bool CHistoryTextFile::ReadString(std::string& line) {
    line.clear();
    if (m_file == nullptr) return false;
    bool any = false;
    int c;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool IsEscapedTextsLine(std::string_view line) { return line == kEscapedTextsLine; }

bool NeedsHistoryEscape(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        if (text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) return true;
    }
    return false;
}

std::string EscapeHistoryText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string UnescapeHistoryText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:  // not one of ours: kept as it stands
                out += '\\';
                out += next;
                break;
        }
    }
    return out;
}

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One "%d" of scanf: blanks, a sign, at least one digit; false on overflow.
bool ScanInt(std::string_view text, size_t& at, int64_t& value) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t first = at;
    int64_t magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        magnitude = magnitude * 10 + (text[at++] - '0');
        if (magnitude > std::numeric_limits<int32_t>::max() + int64_t{1}) return false;
    }
    if (at == first) return false;
    value = negative ? -magnitude : magnitude;
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Numbers separated as in `separators` (a blank matches any run of blanks).
template <size_t N>
bool ScanNumbers(std::string_view text, const char (&separators)[N], int64_t (&values)[N]) {
    size_t at = 0;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            const char separator = separators[i - 1];
            if (separator == ' ') {
                while (at < text.size() && IsBlank(text[at])) ++at;
            } else {
                if (at >= text.size() || text[at] != separator) return false;
                ++at;
            }
        }
        if (!ScanInt(text, at, values[i])) return false;
    }
    return true;
}

}  // namespace

std::string FormatHistoryTime(int64_t time) {
    std::tm tm{};
    if (!platform::LocalTime(time, tm)) return "0-0-0 0:0:0";
    return Format("%d-%d-%d %d:%d:%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool ParseHistoryTime(std::string_view value, int64_t& time) {
    int64_t f[6];
    if (!ScanNumbers(value, "-- ::", f)) return false;
    if (f[0] < 1980) f[0] = 1980;
    for (const int64_t field : f) {
        if (field < 0 || field > 0xFFFF) return false;
    }
    CVoipSignalingTypes::TDateTimeValue fields;
    fields.Year = static_cast<uint16_t>(f[0]);
    fields.Month = static_cast<uint16_t>(f[1]);
    fields.Day = static_cast<uint16_t>(f[2]);
    fields.Hour = static_cast<uint16_t>(f[3]);
    fields.Minute = static_cast<uint16_t>(f[4]);
    fields.Second = static_cast<uint16_t>(f[5]);
    return fields.ToTime(time);
}

std::string FormatHistoryDuration(uint32_t seconds) {
    return Format("%u:%u:%u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

uint32_t ParseHistoryDuration(std::string_view value) {
    int64_t f[3];
    if (!ScanNumbers(value, "::", f)) return 0;
    const int64_t total = f[0] * 3600 + f[1] * 60 + f[2];
    if (total < 0 || total > std::numeric_limits<uint32_t>::max()) return 0;
    return static_cast<uint32_t>(total);
}

int32_t ParseHistoryNumber(std::string_view value) {
    size_t at = 0;
    while (at < value.size() && IsBlank(value[at])) ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
    int64_t magnitude = 0;
    while (at < value.size() && value[at] >= '0' && value[at] <= '9') {
        magnitude = magnitude * 10 + (value[at++] - '0');
        if (magnitude > std::numeric_limits<int32_t>::max() + int64_t{1}) break;
    }
    int64_t number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<int32_t>::max()) number = std::numeric_limits<int32_t>::max();
    if (number < std::numeric_limits<int32_t>::min()) number = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

bool TakeHistoryKey(std::string_view line, std::string_view key, bool ignoreCase, std::string_view& value) {
    if (line.size() < key.size()) return false;
    const std::string_view head = line.substr(0, key.size());
    if (ignoreCase ? !platform::text::EqualsNoCase(head, key) : head != key) return false;
    value = line.substr(key.size());
    return true;
}

bool FormatDurationText(uint32_t seconds, std::string& text) {
    if (seconds == 0) return false;
    text = Format("%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return true;
}

std::string FormatStartTimeText(int64_t start, int64_t now, bool timeOnly) {
    std::tm when{};
    if (!platform::LocalTime(start, when)) return {};
    char buffer[64];
    if (timeOnly) {
        std::strftime(buffer, sizeof buffer, "%H:%M:%S", &when);
        return buffer;
    }
    std::tm today{};
    platform::LocalTime(now, today);
    std::string text;
    ICallTexts& texts = GetCallTexts();
    const bool sameMonth = when.tm_year == today.tm_year && when.tm_mon == today.tm_mon;
    if (sameMonth && when.tm_mday == today.tm_mday) {
        text = texts.LoadTranslatedString(191);
    } else if (sameMonth && when.tm_mday + 1 == today.tm_mday) {
        text = texts.LoadTranslatedString(192);
    } else {
        text = texts.LoadTranslatedString(282 + static_cast<uint32_t>(when.tm_wday));
    }
    std::strftime(buffer, sizeof buffer, ", %d-%m-%Y %H:%M:%S", &when);
    return text + buffer;
}

}  // namespace calls

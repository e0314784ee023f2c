#include "calls/CallHistoryRecord.h"

#include <sys/stat.h>

#include <string_view>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryTexts.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"

namespace calls {

using platform::text::Format;

namespace {

constexpr std::string_view kSeparator = "----------";

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// End cause and location of an older record's result code; false for codes
// that change nothing.
bool ApplyOlderResult(int32_t result, int32_t callType, int32_t& cause, int32_t& location) {
    switch (result) {
        case 0:
        case 1:
            cause = 0, location = 0;
            return true;
        case 2:
            cause = 1, location = 4;
            return true;
        case 3:
            cause = 1, location = 5;
            return true;
        case 4:
            cause = 2, location = 5;
            return true;
        case 5:
            cause = 3, location = 5;
            return true;
        case 6:
            cause = 3, location = 4;
            return true;
        case 7:
            cause = 24, location = 0;
            if (callType == 1 || callType == 3) location = 4;
            if (callType == 2 || callType == 4 || callType == 31) location = 5;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool CCallHistoryRecord::WriteHistoryRecord(CHistoryTextFile& file) const {
    const bool escaped = NeedsHistoryEscape({m_csNumber, m_csName, m_csEndCauseText, m_csRecordingFile});
    const auto text = [escaped](const std::string& value) { return escaped ? EscapeHistoryText(value) : value; };
    bool ok = true;
    if (escaped) ok &= file.WriteString(std::string(kEscapedTextsLine) + "\n");
    ok &= file.WriteString("NUMBER=" + text(m_csNumber) + "\n");
    ok &= file.WriteString("NAME=" + text(m_csName) + "\n");
    ok &= file.WriteString(Format("CALLTYPEV2=%d\n", m_eCallType));
    ok &= file.WriteString(Format("OTHERPARTYTYPE=%d\n", m_iOtherPartyType));
    ok &= file.WriteString(Format("ENDCAUSE=%d\n", m_iEndCause));
    ok &= file.WriteString(Format("ENDCAUSESIP=%d\n", m_iEndCauseSip));
    ok &= file.WriteString("ENDCAUSESTRING=" + text(m_csEndCauseText) + "\n");
    ok &= file.WriteString(Format("ENDLOCATION=%d\n", m_iEndLocation));
    ok &= file.WriteString("CALLSTARTTIME=" + FormatHistoryTime(m_tStartTime) + "\n");
    ok &= file.WriteString("CONNSTARTTIME=" + FormatHistoryTime(m_tConnectTime) + "\n");
    ok &= file.WriteString("CALLENDTIME=" + FormatHistoryTime(m_tEndTime) + "\n");
    if (m_uiDuration != 0) ok &= file.WriteString("DURATION=" + FormatHistoryDuration(m_uiDuration) + "\n");
    if (FileExists(m_csRecordingFile)) ok &= file.WriteString("RECORDING=" + text(m_csRecordingFile) + "\n");
    ok &= file.WriteString(m_bNewVoiceMail ? "NEWVOICEMAIL=YES\n" : "NEWVOICEMAIL=NO\n");
    ok &= file.WriteString(std::string(kSeparator) + "\n");
    return ok;
}

bool CCallHistoryRecord::ReadHistoryRecord(CHistoryTextFile& file) {
    m_uiDuration = 0;
    int32_t olderType = -1;
    int32_t olderDirection = -1;
    bool escaped = false;
    bool numberRead = false;
    std::string line;
    while (file.ReadString(line)) {
        std::string_view l = line;
        if (platform::text::EqualsNoCase(l, kSeparator)) break;
        const auto text = [&escaped](std::string_view value) {
            return escaped ? UnescapeHistoryText(value) : std::string(value);
        };
        const auto key = [&l](std::string_view name, std::string_view& value) {
            return TakeHistoryKey(l, name, true, value);
        };
        std::string_view v;
        int64_t time = 0;
        if (IsEscapedTextsLine(l)) {
            escaped = true;
        } else if (key("NUMBER=", v)) {
            m_csNumber = text(v);
            numberRead = true;
        } else if (key("NAME=", v)) {
            m_csName = text(v);
        } else if (key("CALLTYPEV2=", v)) {
            m_eCallType = ParseHistoryNumber(v);
        } else if (key("CALLTYPE=", v)) {
            olderType = ParseHistoryNumber(v);
        } else if (key("DIRECTION=", v)) {
            olderDirection = ParseHistoryNumber(v);
        } else if (key("OTHERPARTYTYPE=", v)) {
            m_iOtherPartyType = ParseHistoryNumber(v);
        } else if (key("ENDCAUSE=", v)) {
            m_iEndCause = ParseHistoryNumber(v);
        } else if (key("ENDCAUSESIP=", v)) {
            m_iEndCauseSip = ParseHistoryNumber(v);
        } else if (key("ENDCAUSESTRING=", v)) {
            m_csEndCauseText = text(v);
        } else if (key("ENDLOCATION=", v)) {
            m_iEndLocation = ParseHistoryNumber(v);
        } else if (key("CALLSTARTTIME=", v)) {
            if (ParseHistoryTime(v, time)) m_tStartTime = time;
        } else if (key("CONNSTARTTIME=", v)) {
            if (ParseHistoryTime(v, time)) m_tConnectTime = time;
        } else if (key("CALLENDTIME=", v)) {
            if (ParseHistoryTime(v, time)) m_tEndTime = time;
        } else if (key("STARTTIME=", v)) {
            if (ParseHistoryTime(v, time)) m_tStartTime = m_tConnectTime = time;
        } else if (key("ENDTIME=", v)) {
            if (ParseHistoryTime(v, time)) {
                m_tEndTime = time;
                m_uiEndTick = platform::GetTickCount();
            }
        } else if (key("DURATION=", v)) {
            m_uiDuration = ParseHistoryDuration(v);
        } else if (key("RECORDING=", v)) {
            m_csRecordingFile = text(v);
        } else if (key("NEWVOICEMAIL=", v)) {
            m_bNewVoiceMail = platform::text::EqualsNoCase(v, "YES");
        } else if (key("RESULT=", v)) {
            int32_t cause = 0;
            int32_t location = 0;
            if (ApplyOlderResult(ParseHistoryNumber(v), m_eCallType, cause, location)) {
                m_iEndCause = cause;
                m_iEndLocation = location;
                m_csEndCauseText.clear();
            }
        }
        if (olderType != -1 && olderDirection != -1) {
            if (olderType == 1 && olderDirection == 1) m_eCallType = 1;
            if (olderType == 1 && olderDirection == 2) m_eCallType = 2;
            if (olderType == 2 && olderDirection == 1) m_eCallType = 3;
            if (olderType == 2 && olderDirection == 2) m_eCallType = 4;
        }
    }
    return numberRead;
}

void CCallHistoryRecord::SetMissedCall(const std::string& number, int64_t time) {
    m_csNumber = number;
    m_iOtherPartyType = 2;
    m_iEndCause = 3;
    m_tStartTime = time;
    m_iEndLocation = 2;
    m_eCallType = 1;
    m_csEndCauseText = GetCallTexts().FormatTranslatedString(307, number);
}

bool CCallHistoryRecord::GetDurationText(std::string& text, bool talking) {
    uint32_t seconds = m_uiDuration;
    if (seconds == 0) {
        if (talking) {
            seconds = (platform::GetTickCount() - m_uiConnectTick) / 1000;
        } else if (m_uiConnectTick != 0 && m_uiEndTick != 0) {
            m_uiDuration = (m_uiEndTick - m_uiConnectTick) / 1000;
            return false;
        }
    }
    return FormatDurationText(seconds, text);
}

std::string CCallHistoryRecord::GetInfoText(bool timeOnly, int64_t now) const {
    return FormatStartTimeText(m_tStartTime, now, timeOnly);
}

bool CCallHistoryRecord::GetRecordingFile(std::string* path) const {
    if (!FileExists(m_csRecordingFile)) return false;
    if (path != nullptr) *path = m_csRecordingFile;
    return true;
}

}  // namespace calls

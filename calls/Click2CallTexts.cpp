// The texts that describe a click-to-call and its record in the history file.
#include <string_view>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryTexts.h"
#include "calls/Click2Call.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/ProductInfo.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using platform::text::Format;

namespace {

constexpr std::string_view kSeparator = "----------";

// String ids of an end cause's text by end location: 4 (this client), 6, 7,
// and any other location; 0 is an empty text.
struct TEndTextRow {
    uint32_t m_local;
    uint32_t m_six;
    uint32_t m_seven;
    uint32_t m_other;
};

TEndTextRow EndTextRow(int32_t cause) {
    switch (cause) {
        case 1:
            return {506, 506, 507, 508};
        case 2:
            return {0, 509, 510, 0};
        case 3:
            return {0, 512, 511, 0};
        case 4:
            return {515, 513, 514, 515};
        case 6:
            return {413, 413, 413, 413};
        case 7:
        case 19:
        case 20:
            return {412, 412, 412, 412};
        case 8:
        case 16:
        case 17:
        case 18:
            return {516, 516, 516, 516};
        case 9:
            return {414, 414, 414, 414};
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
            return {515, 515, 515, 515};
        case 11:
            return {494, 494, 494, 494};
        case 21:
            return {519, 518, 517, 519};
        case 22:
            return {760, 521, 520, 522};
        case 23:
            return {525, 524, 523, 525};
        case 24:
            return {526, 526, 526, 526};
        case 25:
            return {530, 529, 528, 530};
        case 26:
            return {533, 532, 531, 533};
        case 27:
            return {536, 537, 538, 536};
        case 28:
            return {542, 542, 542, 542};
        case 29:
            return {543, 543, 543, 543};
        case 30:
            return {565, 565, 565, 565};
        case 31:
            return {591, 589, 590, 591};
        case 32:
            return {610, 611, 611, 611};
        case 48:
            return {887, 887, 887, 887};
        default:
            return {416, 416, 504, 505};
    }
}

// One side's charges: free, or rate and fee as they are set.
std::string SideChargeText(uint64_t fee, uint64_t rate) {
    calls::ICallTexts& texts = calls::GetCallTexts();
    if (fee == 0 && rate == 0) return texts.LoadTranslatedString(196);
    const std::string feeText = fee != 0 ? texts.FormatCurrencyAmount(static_cast<int64_t>(fee)) : std::string();
    const std::string rateText = rate != 0
                                     ? Format("%s / %s", texts.FormatCurrencyAmount(static_cast<int64_t>(rate)).c_str(),
                                              texts.LoadTranslatedString(383).c_str())
                                     : std::string();
    if (rate != 0 && fee != 0)
        return Format("%s (%s %s)", rateText.c_str(), texts.LoadTranslatedString(376).c_str(), feeText.c_str());
    if (rate != 0) return rateText;
    return Format("%s %s", feeText.c_str(), texts.LoadTranslatedString(749).c_str());
}

}  // namespace

std::string CClick2Call::GetStatusText() {
    Lock lock;
    static const uint32_t ids[] = {0, 616, 337, 339, 612, 613, 614, 615, 338};
    if (m_eState == Null) return {};
    std::string text = calls::GetCallTexts().LoadTranslatedString(ids[m_eState]);
    if (m_eState == Ended) text += " (" + EndTextLocked() + ")";
    return text;
}

std::string CClick2Call::GetEndText() {
    Lock lock;
    return EndTextLocked();
}

std::string CClick2Call::EndTextLocked() {
    calls::ICallTexts& texts = calls::GetCallTexts();
    if (m_iEndCause == 5) return texts.FormatTranslatedString(415, GetAutoLogonUrl());
    const TEndTextRow row = EndTextRow(m_iEndCause);
    uint32_t id = row.m_other;
    if (m_iEndLocation == 4) id = row.m_local;
    if (m_iEndLocation == 6) id = row.m_six;
    if (m_iEndLocation == 7) id = row.m_seven;
    if (m_iEndCause == 3 && m_iEndLocation == 3) id = 511;
    if (m_iEndCause == 32 && m_iEndLocation == 5) id = 606;
    return id != 0 ? texts.LoadTranslatedString(id) : std::string();
}

bool CClick2Call::GetChargeInfoText(std::string& text) {
    Lock lock;
    if (!m_bChargeInfoPresent || m_eState < ASideDialing || m_eState > Connected) return false;
    const std::string aSide = SideChargeText(m_ChargeInfo.ConnectionFee1, m_ChargeInfo.MinuteRate1);
    const std::string bSide = SideChargeText(m_ChargeInfo.ConnectionFee2, m_ChargeInfo.MinuteRate2);
    std::string result;
    if (!aSide.empty()) result = "A-side: " + aSide;
    if (!bSide.empty()) {
        if (!result.empty()) result += ", ";
        result += "B-side: " + bSide;
    }
    if (m_bFairUseExceeded) result += calls::GetCallTexts().LoadTranslatedString(602);
    text = result;
    return true;
}

bool CClick2Call::GetDurationText(std::string& text) {
    Lock lock;
    return calls::FormatDurationText(CurrentSeconds(), text);
}

void CClick2Call::GetInfoText(std::string& text, bool timeOnly) {
    Lock lock;
    text = calls::FormatStartTimeText(m_tStartTime, platform::WallClockSeconds(), timeOnly);
}

bool CClick2Call::WriteHistoryRecord(calls::CHistoryTextFile& file) {
    Lock lock;
    const bool escaped = calls::NeedsHistoryEscape({m_csANumber, m_csBNumber, m_csEndCauseText});
    const auto text = [escaped](const std::string& value) { return escaped ? calls::EscapeHistoryText(value) : value; };
    bool ok = true;
    if (escaped) ok &= file.WriteString(std::string(calls::kEscapedTextsLine) + "\n");
    ok &= file.WriteString("ANR=" + text(m_csANumber) + "\n");
    ok &= file.WriteString("BNR=" + text(m_csBNumber) + "\n");
    ok &= file.WriteString(Format("ENDCAUSE=%d\n", m_iEndCause));
    ok &= file.WriteString("ENDCAUSESTRING=" + text(m_csEndCauseText) + "\n");
    ok &= file.WriteString(Format("ENDLOCATION=%d\n", m_iEndLocation));
    ok &= file.WriteString("CALLSTARTTIME=" + calls::FormatHistoryTime(m_tStartTime) + "\n");
    ok &= file.WriteString("CONNSTARTTIME=" + calls::FormatHistoryTime(m_tConnectTime) + "\n");
    ok &= file.WriteString("CALLENDTIME=" + calls::FormatHistoryTime(m_tEndTime) + "\n");
    if (m_uiDuration != 0) ok &= file.WriteString("DURATION=" + calls::FormatHistoryDuration(m_uiDuration) + "\n");
    ok &= file.WriteString(std::string(kSeparator) + "\n");
    return ok;
}

bool CClick2Call::ReadHistoryRecord(calls::CHistoryTextFile& file) {
    Lock lock;
    m_uiDuration = 0;
    bool escaped = false;
    bool aNumberRead = false;
    std::string line;
    while (file.ReadString(line)) {
        const std::string_view l = line;
        if (l == kSeparator) break;
        const auto text = [&escaped](std::string_view value) {
            return escaped ? calls::UnescapeHistoryText(value) : std::string(value);
        };
        const auto key = [&l](std::string_view name, std::string_view& value) {
            return calls::TakeHistoryKey(l, name, false, value);
        };
        std::string_view v;
        int64_t time = 0;
        if (calls::IsEscapedTextsLine(l)) {
            escaped = true;
        } else if (key("ANR=", v)) {
            m_csANumber = text(v);
            aNumberRead = true;
        } else if (key("BNR=", v)) {
            m_csBNumber = text(v);
        } else if (key("ENDCAUSE=", v)) {
            m_iEndCause = calls::ParseHistoryNumber(v);
        } else if (key("ENDCAUSESTRING=", v)) {
            m_csEndCauseText = text(v);
        } else if (key("ENDLOCATION=", v)) {
            m_iEndLocation = calls::ParseHistoryNumber(v);
        } else if (key("STARTTIME=", v)) {
            if (calls::ParseHistoryTime(v, time)) m_tStartTime = m_tConnectTime = time;
        } else if (key("ENDTIME=", v)) {
            if (calls::ParseHistoryTime(v, time)) m_tEndTime = time;
        } else if (key("CALLSTARTTIME=", v)) {
            if (calls::ParseHistoryTime(v, time)) m_tStartTime = time;
        } else if (key("CONNSTARTTIME=", v)) {
            if (calls::ParseHistoryTime(v, time)) m_tConnectTime = time;
        } else if (key("CALLENDTIME=", v)) {
            if (calls::ParseHistoryTime(v, time)) m_tEndTime = time;
        } else if (key("DURATION=", v)) {
            m_uiDuration = calls::ParseHistoryDuration(v);
        }
    }
    return aNumberRead;
}

void CClick2Call::CopyFrom(CClick2Call& other) {
    if (&other == this) return;
    Lock lock;
    m_csANumber = other.m_csANumber;
    m_csBNumber = other.m_csBNumber;
    m_iEndCause = other.m_iEndCause;
    m_csEndCauseText = other.m_csEndCauseText;
    m_iEndLocation = other.m_iEndLocation;
    m_tStartTime = other.m_tStartTime;
    m_tConnectTime = other.m_tConnectTime;
    m_tEndTime = other.m_tEndTime;
    m_uiConnectTick = other.m_uiConnectTick;
    m_uiEndTick = other.m_uiEndTick;
    m_uiDuration = other.m_uiDuration;
}

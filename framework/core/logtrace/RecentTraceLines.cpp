#include "framework/core/logtrace/RecentTraceLines.h"

CRecentTraceLines& CRecentTraceLines::GetInstance() {
    static CRecentTraceLines lines;
    return lines;
}

void CRecentTraceLines::Add(const std::string& tag, const std::string& line) {
    auto& entry = m_entries[m_writeIndex];
    entry.first = tag;
    entry.second.assign(line, 0, kMaxLineLength);
    m_lastWritten = m_writeIndex;
    m_writeIndex = (m_writeIndex + 1) % kEntries;
}

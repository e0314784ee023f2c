// Fuzzes the readers of call and click-to-call records in the history file:
// any bytes must read without harm, and every record read must write a
// record that reads back into the same fields.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryRecord.h"
#include "calls/Click2Call.h"
#include "platform/time/Clock.h"

namespace {

std::string g_input;
std::string g_output;

bool Put(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// A fresh name in the temporary folder (the file is made again per input).
// In memory where there is such a folder: every rewrite of the history is
// synced to the disk, which would take most of the fuzzer's time.
std::string TempPath() {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    std::string pattern = (folder / "talmo-fuzz-history-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
}

// `a` read back from what `b` wrote.
void SameCall(const calls::CCallHistoryRecord& a, const calls::CCallHistoryRecord& b) {
    if (a.m_csNumber != b.m_csNumber || a.m_csName != b.m_csName || a.m_eCallType != b.m_eCallType ||
        a.m_iOtherPartyType != b.m_iOtherPartyType || a.m_iEndCause != b.m_iEndCause ||
        a.m_iEndCauseSip != b.m_iEndCauseSip || a.m_csEndCauseText != b.m_csEndCauseText ||
        a.m_iEndLocation != b.m_iEndLocation || a.m_uiDuration != b.m_uiDuration ||
        a.m_bNewVoiceMail != b.m_bNewVoiceMail)
        std::abort();
    // Times of records read are 1980 or later and come back as they were.
    if ((b.m_tStartTime != 0 && a.m_tStartTime != b.m_tStartTime) ||
        (b.m_tConnectTime != 0 && a.m_tConnectTime != b.m_tConnectTime) ||
        (b.m_tEndTime != 0 && a.m_tEndTime != b.m_tEndTime))
        std::abort();
}

void Calls() {
    calls::CHistoryTextFile in;
    if (!in.Open(g_input, calls::CHistoryTextFile::modeRead)) std::abort();
    for (int i = 0; i < 64; ++i) {
        calls::CCallHistoryRecord record;
        if (!record.ReadHistoryRecord(in)) break;
        record.m_csRecordingFile.clear();  // not written unless the file exists
        calls::CHistoryTextFile out;
        if (!out.Open(g_output, calls::CHistoryTextFile::modeWrite) || !record.WriteHistoryRecord(out) || !out.Close())
            std::abort();
        calls::CHistoryTextFile back;
        calls::CCallHistoryRecord again;
        if (!back.Open(g_output, calls::CHistoryTextFile::modeRead) || !again.ReadHistoryRecord(back)) std::abort();
        SameCall(again, record);
    }
}

void Click2Calls() {
    calls::CHistoryTextFile in;
    if (!in.Open(g_input, calls::CHistoryTextFile::modeRead)) std::abort();
    for (int i = 0; i < 64; ++i) {
        CClick2Call record;
        if (!record.ReadHistoryRecord(in)) break;
        std::string text;
        record.GetDurationText(text);
        record.GetStatusText();
        record.GetEndText();
        calls::CHistoryTextFile out;
        if (!out.Open(g_output, calls::CHistoryTextFile::modeWrite) || !record.WriteHistoryRecord(out) || !out.Close())
            std::abort();
        calls::CHistoryTextFile back;
        CClick2Call again;
        if (!back.Open(g_output, calls::CHistoryTextFile::modeRead) || !again.ReadHistoryRecord(back)) std::abort();
        std::string a1, b1, a2, b2, d1, d2;
        record.GetNumberAndName(a1, b1);
        again.GetNumberAndName(a2, b2);
        record.GetDurationText(d1);
        again.GetDurationText(d2);
        if (a1 != a2 || b1 != b2 || d1 != d2 || record.GetEndCause() != again.GetEndCause() ||
            record.GetEndLocation() != again.GetEndLocation() || record.GetEndText() != again.GetEndText())
            std::abort();
        if (record.GetStartTime() != 0 && record.GetStartTime() != again.GetStartTime()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TZ", "UTC", 1);
    platform::ReloadTimeZone();
    g_input = TempPath();
    g_output = TempPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Put(g_input, data, size)) std::abort();
    Calls();
    Click2Calls();
    // Nothing is left behind when the run ends.
    ::unlink(g_input.c_str());
    ::unlink(g_output.c_str());
    return 0;
}

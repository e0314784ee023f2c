// Call history records: written and read back field by field, records of
// older versions, texts that hold line breaks, and the texts shown for a call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryRecord.h"
#include "click2call_support.h"

using namespace c2c_test;
using calls::CCallHistoryRecord;
using calls::CHistoryTextFile;

namespace {

// Takes calendar numbers as written and shifts them to the base of std::tm: year 2026 becomes 126
// and month 3 becomes 2. std::mktime reads the fields in the time zone of the process, so a test
// has to hold its ScopedTimeZone before it calls this.
int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies; 0 would claim that it
    // does not.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Gives each test its own folder, a history path in it and a fixed time zone. WriteText and
// ReadText handle the raw bytes, while Write and Read go through CHistoryTextFile and the record,
// so a test can check either side of the format against the other.
class HistoryFile : public ::testing::Test {
protected:
    // Expected texts such as "1970-1-1 0:0:0" for a time of 0 hold only in UTC.
    ScopedTimeZone zone{"UTC"};
    // Has to stay above path, because members are initialised in the order of their declaration
    // and path is built from the folder.
    TempFolder folder;
    std::string path = folder.File("history.txt");

    void WriteText(const std::string& text) {
        // Binary mode keeps CR LF and other bytes as the test gives them. Opening truncates, so a
        // loop over cases starts each round with nothing but its own text.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string ReadText() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::vector<CCallHistoryRecord>& records) {
        CHistoryTextFile file;
        // An ASSERT in this helper returns from the helper only; the test that called it runs on
        // with the failure recorded.
        ASSERT_TRUE(file.Open(path, CHistoryTextFile::modeWrite));
        for (const auto& r : records) ASSERT_TRUE(r.WriteHistoryRecord(file));
        // The new content takes the place of the old at the close, so ReadText must not be called
        // for it before this.
        ASSERT_TRUE(file.Close());
    }
    // Reads records until one reads as not read.
    std::vector<CCallHistoryRecord> Read() {
        std::vector<CCallHistoryRecord> out;
        CHistoryTextFile file;
        // EXPECT is used since ASSERT cannot stand in a function that returns a value. After a
        // failed open the first read returns false, so the loop still ends.
        EXPECT_TRUE(file.Open(path, CHistoryTextFile::modeRead));
        for (;;) {
            // A fresh record on each turn keeps values of the record before from showing up where
            // a line is absent.
            CCallHistoryRecord r;
            // False means the end of the file or a record without a NUMBER line. Such a record in
            // the middle would cut the list short, so callers check the size they get.
            if (!r.ReadHistoryRecord(file)) break;
            out.push_back(r);
        }
        return out;
    }
};

// A time of 0 is written as the calendar fields of 1970 and read back in 1980.
int64_t AsRead(int64_t time) { return time == 0 ? LocalTime(1980, 1, 1, 0, 0, 0) : time; }

// The order of the arguments matters: a is the record read back and b the one written, as only the
// times of b pass through AsRead. The tick fields are not compared.
void ExpectSame(const CCallHistoryRecord& a, const CCallHistoryRecord& b) {
    EXPECT_EQ(a.m_csNumber, b.m_csNumber);
    EXPECT_EQ(a.m_csName, b.m_csName);
    EXPECT_EQ(a.m_eCallType, b.m_eCallType);
    EXPECT_EQ(a.m_iOtherPartyType, b.m_iOtherPartyType);
    EXPECT_EQ(a.m_iEndCause, b.m_iEndCause);
    EXPECT_EQ(a.m_iEndCauseSip, b.m_iEndCauseSip);
    EXPECT_EQ(a.m_csEndCauseText, b.m_csEndCauseText);
    EXPECT_EQ(a.m_iEndLocation, b.m_iEndLocation);
    EXPECT_EQ(a.m_tStartTime, AsRead(b.m_tStartTime));
    EXPECT_EQ(a.m_tConnectTime, AsRead(b.m_tConnectTime));
    EXPECT_EQ(a.m_tEndTime, AsRead(b.m_tEndTime));
    EXPECT_EQ(a.m_uiDuration, b.m_uiDuration);
    EXPECT_EQ(a.m_csRecordingFile, b.m_csRecordingFile);
    EXPECT_EQ(a.m_bNewVoiceMail, b.m_bNewVoiceMail);
}

}  // namespace

TEST_F(HistoryFile, RecordIsWrittenInItsLinesAndOrder) {
    CCallHistoryRecord r;
    r.m_csNumber = "+31201234567";
    r.m_csName = "Jan";
    r.m_eCallType = 2;
    r.m_iOtherPartyType = 2;
    r.m_iEndCause = 1;
    r.m_iEndCauseSip = -1;
    r.m_csEndCauseText = "You ended the call";
    r.m_iEndLocation = 4;
    r.m_tStartTime = LocalTime(2026, 3, 4, 5, 6, 7);
    r.m_tConnectTime = LocalTime(2026, 3, 4, 5, 6, 17);
    r.m_tEndTime = LocalTime(2026, 3, 4, 6, 7, 29);
    // This is the span from connect to end, 5:06:17 to 6:07:29: 1 * 3600 + 1 * 60 + 12 = 3672,
    // written below as 1:1:12 without leading zeros.
    r.m_uiDuration = 3672;
    Write({r});
    // The whole text is compared, so a changed key, order or number format fails here. No
    // RECORDING line appears because the record names no recording.
    EXPECT_EQ(ReadText(),
              "NUMBER=+31201234567\n"
              "NAME=Jan\n"
              "CALLTYPEV2=2\n"
              "OTHERPARTYTYPE=2\n"
              "ENDCAUSE=1\n"
              "ENDCAUSESIP=-1\n"
              "ENDCAUSESTRING=You ended the call\n"
              "ENDLOCATION=4\n"
              "CALLSTARTTIME=2026-3-4 5:6:7\n"
              "CONNSTARTTIME=2026-3-4 5:6:17\n"
              "CALLENDTIME=2026-3-4 6:7:29\n"
              "DURATION=1:1:12\n"
              "NEWVOICEMAIL=NO\n"
              "----------\n");
}

TEST_F(HistoryFile, RecordsReadBackFieldByField) {
    const std::string recording = folder.File("call 1.wav");
    // The recording has to exist before Write, or its line is left out and m_csRecordingFile would
    // not read back.
    std::ofstream(recording) << "RIFF";
    std::vector<CCallHistoryRecord> records(4);
    records[0].m_csNumber = "+442071234567";
    records[0].m_csName = "London office";
    records[0].m_eCallType = 2;
    records[0].m_iEndCause = 24;
    records[0].m_iEndCauseSip = 486;
    records[0].m_csEndCauseText = "C:\\calls\\new\\rejected";  // backslashes as older records hold them
    records[0].m_iEndLocation = 5;
    records[0].m_tStartTime = LocalTime(2025, 12, 31, 23, 59, 59);
    // Five seconds after 23:59:59 on 31 December falls on 1 January 2026 at 0:00:04, so the times
    // of this record cross the end of a year.
    records[0].m_tConnectTime = records[0].m_tStartTime + 5;
    records[0].m_tEndTime = records[0].m_tStartTime + 65;
    records[0].m_uiDuration = 60;
    records[0].m_csRecordingFile = recording;
    records[0].m_bNewVoiceMail = true;
    // An empty number must still count as a record that was read; otherwise Read would stop here
    // and return one record instead of four.
    records[1].m_csName = "Support group";  // a call-group leg: no number
    records[1].m_eCallType = 4;
    records[1].m_tStartTime = LocalTime(2026, 1, 1, 0, 0, 0);
    records[2].SetMissedCall("+3161234", LocalTime(2026, 2, 28, 12, 0, 0));
    records[3].m_csNumber = "bob";
    records[3].m_eCallType = 3;
    // 1980 is the lowest year the reader returns, so this time comes back unchanged. After reading
    // it cannot be told from a time of 0, which lands on the same moment.
    records[3].m_tStartTime = records[3].m_tConnectTime = records[3].m_tEndTime = LocalTime(1980, 1, 1, 0, 0, 0);
    Write(records);
    const auto read = Read();
    // Has to be an ASSERT, as the loop indexes both lists by the size of one.
    ASSERT_EQ(read.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(read[i], records[i]);
    }
    // ExpectSame only shows that the values survived the file; these literals pin down what
    // SetMissedCall put into the record.
    EXPECT_EQ(read[2].m_csEndCauseText, "You have missed a call from +3161234.");
    EXPECT_EQ(read[2].m_eCallType, 1);
    EXPECT_EQ(read[2].m_iEndCause, 3);
    EXPECT_EQ(read[2].m_iEndLocation, 2);
    EXPECT_EQ(read[2].m_iOtherPartyType, 2);
}

TEST_F(HistoryFile, RecordingLineOnlyForAFileThatExists) {
    CCallHistoryRecord r;
    r.m_csNumber = "1";
    r.m_csRecordingFile = folder.File("gone.wav");
    Write({r});
    EXPECT_EQ(ReadText().find("RECORDING="), std::string::npos);
    // A caller that only wants to know whether the recording is there may pass null.
    EXPECT_FALSE(r.GetRecordingFile(nullptr));
    // Creating the file changes the answer for the same record, so the check looks at the disk at
    // the time of the call.
    std::ofstream(r.m_csRecordingFile) << "RIFF";
    std::string found;
    EXPECT_TRUE(r.GetRecordingFile(&found));
    EXPECT_EQ(found, r.m_csRecordingFile);
}

// Texts cannot end their line early: a forged text stays one text.
TEST_F(HistoryFile, TextWithLineBreaksCannotForgeRecords) {
    // Mixes real LF and CR LF breaks with a backslash followed by the letter n and a pair of
    // backslashes, so that the escaping has to tell a break from the characters that stand for
    // one.
    const std::string forged = "x\n----------\nNUMBER=+999\nENDCAUSE=1\r\n----------\n\\n\\\\";
    CCallHistoryRecord r;
    r.m_csNumber = "+31201234567";
    r.m_csName = forged;
    // The length of 8 (3 + 1 + 4) is needed: built from the bare literal, the string would end at
    // the NUL after three characters.
    r.m_csEndCauseText = std::string("nul\0byte", 8);
    CCallHistoryRecord next;
    // The backslash and n in this path must not turn into a line break on reading, even though the
    // record before it was written escaped.
    next.m_csNumber = "C:\\new\\x";
    next.m_csName = "plain";
    Write({r, next});
    const std::string text = ReadText();
    // One separator per record, and no line that is a forged key.
    size_t separators = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == "----------") ++separators;
        EXPECT_NE(line, "NUMBER=+999");
    }
    // Written without escaping, the two dash lines inside the forged name would bring this to 4.
    EXPECT_EQ(separators, 2u);
    // The second record has no line break in its texts: written as it is.
    EXPECT_NE(text.find("NUMBER=C:\\new\\x\n"), std::string::npos);
    const auto read = Read();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].m_csName, forged);
    EXPECT_EQ(read[0].m_csEndCauseText, r.m_csEndCauseText);
    EXPECT_EQ(read[1].m_csNumber, "C:\\new\\x");
}

TEST_F(HistoryFile, OlderRecordsReadAsTheirKeysSay) {
    // Each row gives the lines put into a record and the fields expected from them. The older type
    // and direction combine as (type - 1) * 2 + direction, in either order of the lines: type 2
    // with direction 1 gives 3. Type 3 is outside this and gives 0. The location for RESULT=7
    // depends on the call type known by then: 4 for type 3, 5 for types 4 and 31, and 0 without
    // one.
    struct Case {
        const char* lines;
        int32_t callType;
        int32_t cause;
        int32_t location;
    };
    // Older type and direction, and older result codes (read after the type).
    const Case cases[] = {
        {"CALLTYPE=1\nDIRECTION=1\n", 1, 0, 0},
        {"CALLTYPE=1\nDIRECTION=2\n", 2, 0, 0},
        {"DIRECTION=1\nCALLTYPE=2\n", 3, 0, 0},
        {"CALLTYPE=2\nDIRECTION=2\n", 4, 0, 0},
        {"CALLTYPE=3\nDIRECTION=2\n", 0, 0, 0},
        {"CALLTYPE=2\nDIRECTION=2\nRESULT=7\n", 4, 24, 5},
        {"CALLTYPE=2\nDIRECTION=1\nRESULT=7\n", 3, 24, 4},
        {"RESULT=7\n", 0, 24, 0},
        {"CALLTYPEV2=31\nRESULT=7\n", 31, 24, 5},
        {"RESULT=0\n", 0, 0, 0},
        {"RESULT=1\n", 0, 0, 0},
        {"RESULT=2\n", 0, 1, 4},
        {"RESULT=3\n", 0, 1, 5},
        {"RESULT=4\n", 0, 2, 5},
        {"RESULT=5\n", 0, 3, 5},
        {"RESULT=6\n", 0, 3, 4},
        {"ENDCAUSE=9\nENDLOCATION=6\nRESULT=8\n", 0, 9, 6},
        {"endcause=9\nEndLocation=7\n", 0, 9, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        // NUMBER makes the record count as read. The end cause text stands before the lines of the
        // case, so that a RESULT line after it can be seen to clear it.
        WriteText(std::string("NUMBER=1\nENDCAUSESTRING=old\n") + k.lines + "----------\n");
        const auto read = Read();
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].m_eCallType, k.callType);
        EXPECT_EQ(read[0].m_iEndCause, k.cause);
        EXPECT_EQ(read[0].m_iEndLocation, k.location);
        // A known result code clears the stored text, even 0 and 1, which leave the cause at 0.
        // Code 8 is not applied: its row keeps its cause 9, its location 6 and the text.
        const bool resultApplied = std::string(k.lines).find("RESULT=8") == std::string::npos &&
                                   std::string(k.lines).find("RESULT=") != std::string::npos;
        EXPECT_EQ(read[0].m_csEndCauseText, resultApplied ? "" : "old");
    }
}

TEST_F(HistoryFile, TimesAndDurationsAsTheyAreRead) {
    // A row holds one line and the four values it leads to; a value that does not parse leaves its
    // field at 0. STARTTIME fills both start and connect. A year below 1980 is raised to 1980 with
    // the other fields kept, so 1975-6-7 becomes 1980-6-7. Extra spaces and trailing text are
    // accepted, but missing seconds or month 13 are not.
    struct Case {
        const char* line;
        int64_t start;
        int64_t connect;
        int64_t end;
        uint32_t duration;
    };
    // A leap day, so reading has to accept 29 February in 2024.
    const int64_t t = LocalTime(2024, 2, 29, 13, 14, 15);
    const Case cases[] = {
        {"STARTTIME=2024-2-29 13:14:15", t, t, 0, 0},
        {"ENDTIME=2024-2-29 13:14:15", 0, 0, t, 0},
        {"CALLSTARTTIME=1975-6-7 8:9:10", LocalTime(1980, 6, 7, 8, 9, 10), 0, 0, 0},
        {"CALLSTARTTIME=1970-1-1 1:0:0", LocalTime(1980, 1, 1, 1, 0, 0), 0, 0, 0},
        {"CALLSTARTTIME=2024-2-29 13:14", 0, 0, 0, 0},
        {"CALLSTARTTIME=2024-13-29 13:14:15", 0, 0, 0, 0},
        {"CALLSTARTTIME=99999999999-1-1 0:0:0", 0, 0, 0, 0},
        {"CONNSTARTTIME= 2024-2-29  13:14:15", 0, t, 0, 0},
        {"CALLENDTIME=2024-2-29 13:14:15 trailing", 0, 0, t, 0},
        {"DURATION=0:1:5", 0, 0, 0, 65},
        {"DURATION=2:0:0", 0, 0, 0, 7200},
        {"DURATION=1:5", 0, 0, 0, 0},
        {"DURATION=abc", 0, 0, 0, 0},
        {"DURATION=-1:0:0", 0, 0, 0, 0},
        {"DURATION=99999999999:0:0", 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        WriteText(std::string("NUMBER=1\n") + k.line + "\n----------\n");
        const auto read = Read();
        // A bad time or duration costs only its own field; the record itself is still read.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].m_tStartTime, k.start);
        EXPECT_EQ(read[0].m_tConnectTime, k.connect);
        EXPECT_EQ(read[0].m_tEndTime, k.end);
        EXPECT_EQ(read[0].m_uiDuration, k.duration);
        std::string text = "untouched";
        // GetDurationText can store a duration in its record, as DurationTextByState shows, so it
        // is called on a copy of the const element.
        EXPECT_EQ(read[0].m_uiDuration != 0, CCallHistoryRecord(read[0]).GetDurationText(text, false));
        if (k.duration == 65) {
            EXPECT_EQ(text, "00:01:05");
        }
        // When the call returns false, it must leave the caller's string alone.
        if (k.duration == 0) {
            EXPECT_EQ(text, "untouched");
        }
    }
}

TEST_F(HistoryFile, FramingOfRecords) {
    // No NUMBER line: not read even though other lines were taken. Lines may
    // end with CR LF. Only a line of exactly ten dashes ends a record; a
    // record without one ends at the end of the file.
    WriteText(
        "NAME=no number\nENDCAUSE=3\n----------\nNUMBER=2\r\nNAME=windows\r\n----------\r\n"
        "NUMBER=3\n---------- \n-----------\nNAME=after\n");
    // The records are read one by one here because Read would stop at the first, which has no
    // number.
    CHistoryTextFile file;
    ASSERT_TRUE(file.Open(path, CHistoryTextFile::modeRead));
    CCallHistoryRecord first;
    // Though this returns false, the read has gone past the separator of the record, so the next
    // one starts at NUMBER=2.
    EXPECT_FALSE(first.ReadHistoryRecord(file));
    EXPECT_EQ(first.m_iEndCause, 3);
    CCallHistoryRecord second;
    EXPECT_TRUE(second.ReadHistoryRecord(file));
    EXPECT_EQ(second.m_csNumber, "2");
    EXPECT_EQ(second.m_csName, "windows");
    CCallHistoryRecord third;
    EXPECT_TRUE(third.ReadHistoryRecord(file));
    EXPECT_EQ(third.m_csNumber, "3");
    // The dashes with a trailing space and the line of eleven dashes did not end the record, so
    // NAME=after still belongs to number 3.
    EXPECT_EQ(third.m_csName, "after");
    CCallHistoryRecord fourth;
    EXPECT_FALSE(fourth.ReadHistoryRecord(file));
}

TEST_F(HistoryFile, NeverConnectedCallHasNoDurationLine) {
    CCallHistoryRecord r;
    r.m_csNumber = "1";
    Write({r});
    // A duration of 0 leaves its line out, while times of 0 are still written as 1970 fields.
    EXPECT_EQ(ReadText().find("DURATION="), std::string::npos);
    EXPECT_NE(ReadText().find("CONNSTARTTIME=1970-1-1 0:0:0\n"), std::string::npos);
    const auto read = Read();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].m_uiDuration, 0u);
}

TEST(CallHistoryTexts, DurationTextByState) {
    // The clock stands still at 500000 ms, which makes the running duration below exact.
    platform::FakeTickSource ticks(500000);
    platform::ScopedTickSource scope(ticks);
    CCallHistoryRecord r;
    std::string text;
    EXPECT_FALSE(r.GetDurationText(text, false));
    // 500000 - 400000 = 100000 ms, which is 100 seconds or 00:01:40.
    r.m_uiConnectTick = 400000;
    EXPECT_TRUE(r.GetDurationText(text, true));
    EXPECT_EQ(text, "00:01:40");
    // Ended: the duration is stored from the ticks, the text comes next time.
    r.m_uiEndTick = 400000 + 3723999;
    text = "untouched";
    EXPECT_FALSE(r.GetDurationText(text, false));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(r.m_uiDuration, 3723u);
    EXPECT_TRUE(r.GetDurationText(text, false));
    EXPECT_EQ(text, "01:02:03");
}

TEST(CallHistoryTexts, StartTimeTextAgainstToday) {
    // This test does not use the HistoryFile fixture, so it sets the zone itself before the first
    // LocalTime.
    ScopedTimeZone zone("UTC");
    const int64_t now = LocalTime(2026, 3, 1, 10, 0, 0);  // a Sunday
    struct Case {
        int64_t start;
        const char* text;
    };
    // The day word compares full dates: 1 March 2025 shares day and month with now, but its year
    // differs, so it gets its weekday.
    const Case cases[] = {
        {LocalTime(2026, 3, 1, 8, 5, 9), "Today, 01-03-2026 08:05:09"},
        {LocalTime(2026, 2, 28, 23, 0, 0), "Saturday, 28-02-2026 23:00:00"},  // last day of the month before
        {LocalTime(2025, 3, 1, 8, 0, 0), "Saturday, 01-03-2025 08:00:00"},
    };
    for (const Case& k : cases) EXPECT_EQ(calls::FormatStartTimeText(k.start, now, false), k.text);
    const int64_t later = LocalTime(2026, 3, 5, 10, 0, 0);
    EXPECT_EQ(calls::FormatStartTimeText(LocalTime(2026, 3, 4, 7, 0, 0), later, false),
              "Yesterday, 04-03-2026 07:00:00");
    EXPECT_EQ(calls::FormatStartTimeText(LocalTime(2026, 3, 2, 7, 0, 0), later, false), "Monday, 02-03-2026 07:00:00");
    CCallHistoryRecord r;
    r.m_tStartTime = LocalTime(2026, 3, 4, 7, 8, 9);
    // With true the text is the time alone, without day word or date, although the call was on the
    // day before.
    EXPECT_EQ(r.GetInfoText(true, later), "07:08:09");
}

TEST(CallHistoryEscape, EscapedTextReadsBackIdenticalAndOtherTextAsItStands) {
    // The hard cases are a backslash before the letter n, which must not come back as a line
    // break, and a backslash at the very end. The NUL needs its explicit length, or the string
    // would be empty.
    const std::string texts[] = {"", "plain", "a\\b", "\\n", "line\nbreak", "cr\r", std::string("\0", 1), "end\\"};
    for (const auto& t : texts) EXPECT_EQ(calls::UnescapeHistoryText(calls::EscapeHistoryText(t)), t);
    // A backslash before a character that forms no known escape stays in the text.
    EXPECT_EQ(calls::UnescapeHistoryText("C:\\x\\y"), "C:\\x\\y");
    // One text with a line break is enough for the whole set to need escaping; backslashes alone
    // do not call for it.
    EXPECT_TRUE(calls::NeedsHistoryEscape({"a", "b\n"}));
    EXPECT_FALSE(calls::NeedsHistoryEscape({"a", "C:\\n"}));
}

TEST(CallHistoryFile, AFullDiskIsReportedNotSuccess) {
    // A device is no history file: refused at the open.
    if (std::filesystem::exists("/dev/full")) {
        CHistoryTextFile file;
        EXPECT_FALSE(file.Open("/dev/full", CHistoryTextFile::modeWrite));
    }
    // A write the disk has no room for (here: beyond the file size limit)
    // fails the record or the close, and the history stays as it was.
    TempFolder folder;
    const std::string path = folder.File("h");
    { std::ofstream(path, std::ios::binary) << "old"; }
    // The file size limit and the ignored signal apply to a whole process, so they are set in a
    // child and leave the test runner as it was.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond 4096 bytes fails with an error instead of killing
        // the child.
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CHistoryTextFile file;
        if (!file.Open(path, CHistoryTextFile::modeWrite)) ::_exit(2);
        CCallHistoryRecord r;
        r.m_csNumber = std::string(100000, '1');  // more than the writer buffers
        const bool written = r.WriteHistoryRecord(file);
        // The close has to report the failure too, even after the failed record. The child exits
        // with 0 only if both calls returned false, and _exit skips the exit handlers inherited
        // from the test runner.
        const bool closed = file.Close();
        ::_exit(!written && !closed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The failed rewrite must not have touched the earlier content.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

TEST(CallHistoryFile, NothingToReadWithoutAFile) {
    TempFolder folder;
    CHistoryTextFile file;
    EXPECT_FALSE(file.Open(folder.File("missing"), CHistoryTextFile::modeRead));
    std::string line;
    // After a failed open the object can still be called: reading and writing return false.
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_FALSE(file.WriteString("x"));
    CCallHistoryRecord r;
    EXPECT_FALSE(r.ReadHistoryRecord(file));
}

TEST(CallHistoryFile, WrittenFilesAreTheUsersOnly) {
    TempFolder folder;
    CHistoryTextFile file;
    ASSERT_TRUE(file.Open(folder.File("h"), CHistoryTextFile::modeWrite));
    ASSERT_TRUE(file.Close());
    // Exactly read and write for the owner, 0600; a bit for the group or others fails the
    // comparison.
    const auto perms = std::filesystem::status(folder.File("h")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A rewrite of the history killed at any point leaves the old file or the
// new one, whole. The writer runs in a child that stops at one step after
// another (after the open, after each record, after the close) and is killed
// there; the records are larger than the writer buffers, so that part of the
// new content has reached the disk at the later steps.
TEST_F(HistoryFile, ARewriteKilledAtAnyStepLeavesTheOldOrTheNewFileWhole) {
    const auto records = [](const char* name, int count) {
        std::vector<CCallHistoryRecord> out(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            out[static_cast<size_t>(i)].m_csNumber = "0031" + std::to_string(i);
            // Each name is 40000 copies of one letter behind the prefix, so the five new records
            // come to more than 200000 bytes, and old and new text differ from the first record
            // on.
            out[static_cast<size_t>(i)].m_csName = name + std::string(40000, static_cast<char>('a' + i));
        }
        return out;
    };
    const std::vector<CCallHistoryRecord> before = records("old", 3), after = records("new", 5);
    Write(before);
    const std::string oldText = ReadText();
    Write(after);
    const std::string newText = ReadText();
    // 5 records + 2 = 7 stops: 0 after the open, 1 to 5 after each record and 6 after the close.
    const int steps = static_cast<int>(after.size()) + 2;
    for (int stop = 0; stop < steps; ++stop) {
        // Puts the old content back for each round, which is itself a rewrite after a killed one.
        Write(before);
        int handshake[2];
        ASSERT_EQ(::pipe(handshake), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(handshake[0]);
            int step = 0;
            // Counts the steps and, at the chosen one, sends a byte to the parent and then waits
            // to be killed. The loop is there because pause returns after a handled signal.
            const auto reached = [&] {
                if (step++ != stop) return;
                (void)!::write(handshake[1], "s", 1);
                for (;;) ::pause();
            };
            CHistoryTextFile file;
            if (!file.Open(path, CHistoryTextFile::modeWrite)) ::_exit(2);
            reached();
            for (const auto& r : after) {
                if (!r.WriteHistoryRecord(file)) ::_exit(3);
                reached();
            }
            if (!file.Close()) ::_exit(4);
            reached();
            ::_exit(5);
        }
        ::close(handshake[1]);
        char byte = 0;
        // Blocks until the child has reached its step. The parent has closed its own write end, so
        // a child that exits early makes read return 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(handshake[0], &byte, 1), 1) << "step " << stop;
        ::close(handshake[0]);
        // SIGKILL cannot be caught, so no destructor or buffer flush in the child can finish the
        // file.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "step " << stop;
        const std::string now = ReadText();
        // Only the last stop, after Close, may show the new text. At stop 5 all records are
        // written, yet the path must still hold the old file.
        const bool whole = now == (stop == steps - 1 ? newText : oldText);
        EXPECT_TRUE(whole) << "killed at step " << stop << ": " << now.size() << " bytes";
        struct stat st {};
        // lstat looks at the path itself, so a link there would not pass for the file it points
        // to. The mask 07777 also covers the set-id and sticky bits.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // The next rewrite carries on over whatever a killed one left.
    Write(after);
    EXPECT_EQ(ReadText(), newText);
    // A completed rewrite leaves no temporary file beside the history, even where a killed writer
    // left one.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(HistoryFile, ARewriteFollowsNoLinkAndLeavesTheFileTheUsersOnly) {
    // A link at the path: refused, its target untouched.
    const std::string target = folder.File("elsewhere");
    { std::ofstream(target, std::ios::binary) << "not history"; }
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    CHistoryTextFile file;
    // The refusal comes at the open, before a record can be written.
    EXPECT_FALSE(file.Open(path, CHistoryTextFile::modeWrite));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not history");

    // A history that others could read becomes the user's own on its rewrite.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The link has to be gone by now, since the plain stream in WriteText would follow it and
    // overwrite the target.
    WriteText("old");
    // Sets the mode outright, because the one given at creation depends on the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    CCallHistoryRecord r;
    r.m_csNumber = "0031000";
    Write({r});
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // The rewrite does not take over the 0644 of the file it replaces.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read().size(), 1u);
}

// The history store: its file loaded and saved byte for byte, version 1
// rewritten as version 2, a file of another version kept aside, the rename
// of older files, recordings deleted only in their folder, ids, queued
// messages and voicemails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chat/HistoryStore.h"
#include "tests/support/Home.h"
#include "tests/support/Process.h"

namespace fs = std::filesystem;

namespace {

class FakeHistoryServices final : public IHistoryServices {
public:
    explicit FakeHistoryServices(const fs::path& folder) : m_folder(folder) {}
    bool IsLoggedOn() override { return loggedOn; }
    std::string GetUserName() override { return userName; }
    bool GetAppDataFolder(std::string& folder) override {
        folder = m_folder.string();
        return true;
    }
    std::string GetRecordingsFolder() override { return (m_folder / "Recordings").string(); }

    bool loggedOn = true;
    std::string userName = "alice";

private:
    fs::path m_folder;
};

using testsupport::ReadFileText;

void WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const std::string kCall =
    "NUMBER=+31201234567\nNAME=Bob\nCALLTYPEV2=2\nOTHERPARTYTYPE=0\nENDCAUSE=16\nENDCAUSESIP=-1\nENDCAUSESTRING=\n"
    "ENDLOCATION=1\nCALLSTARTTIME=2009-3-7 14:5:9\nCONNSTARTTIME=2009-3-7 14:5:12\nCALLENDTIME=2009-3-7 14:6:0\n"
    "DURATION=0:0:48\nNEWVOICEMAIL=NO\n----------\n";
const std::string kMessage = "TIME=2009-3-7 14:5:9\nSENDER=anna\nMESSAGE=Hello<BR>see you\nREAD=NO\n----------\n";
const std::string kSms =
    "TIME=2010-1-2 3:4:5\nOTHERPARTYNUMBER=31612345678\nOTHERPARTYNAME=Carol\nGUID=abc-1\nMESSAGEW=hé<BR>x\n"
    "STATE=4\nDIRECTION=2\nENDCAUSE=1\nFAILCODE=0\nSCHEDULED=0\n----------\n";
const std::string kClickToCall =
    "ANR=+31201111111\nBNR=+31202222222\nENDCAUSE=16\nENDCAUSESTRING=\nENDLOCATION=0\n"
    "CALLSTARTTIME=2011-5-6 7:8:9\nCONNSTARTTIME=2011-5-6 7:8:20\nCALLENDTIME=2011-5-6 7:9:0\nDURATION=0:0:40\n"
    "----------\n";
const std::string kVersion2 = "FILEVERSION=2\n----------\nTYPE=CALL\n" + kCall + "TYPE=QUEUEDMESSAGE\n" + kMessage +
                              "TYPE=SMS\n" + kSms + "TYPE=CLICK2CALL\n" + kClickToCall;

class HistoryStoreTest : public ::testing::Test {
protected:
    fs::path Folder() const { return home.Path(); }
    fs::path File(const std::string& name = "History_alice.dat") const { return home.Path() / name; }

    testsupport::TemporaryFolder home{"talmo-history"};
    FakeHistoryServices services{home.Path()};
};

TEST_F(HistoryStoreTest, LoadsAndSavesEveryKindByteForByte) {
    WriteAll(File(), kVersion2);
    CHistoryStore store(services);
    store.Reload();
    EXPECT_EQ(store.CountEntries(hekCall), 1);
    EXPECT_EQ(store.CountEntries(hekQueuedMessage), 1);
    EXPECT_EQ(store.CountEntries(hekSms), 1);
    EXPECT_EQ(store.CountEntries(hekClickToCall), 1);
    ASSERT_NE(store.GetCallEntry(0), nullptr);
    EXPECT_EQ(store.GetCallEntry(0)->m_csNumber, "+31201234567");
    ASSERT_NE(store.GetMessageEntry(1), nullptr);
    EXPECT_EQ(store.GetMessageEntry(1)->m_message, "Hello\nsee you");
    EXPECT_EQ(store.GetCallEntry(1), nullptr);
    ASSERT_NE(store.FindSmsEntryByGuid("ABC-1"), nullptr);
    EXPECT_EQ(store.FindSmsEntryByGuid("ABC-1")->GetMessageW(true), u"hé\nx");
    EXPECT_EQ(store.GetEntryKind(3), hekClickToCall);
    EXPECT_EQ(store.GetEntryKind(4), -1);
    int64_t time = 0;
    ASSERT_TRUE(store.GetEntryTime(1, time));
    EXPECT_EQ(time, store.GetMessageEntry(1)->m_time);
    store.Save();
    EXPECT_EQ(ReadFileText(File()), kVersion2);
}

TEST_F(HistoryStoreTest, VersionOneBecomesVersionTwo) {
    WriteAll(File(), kCall + kCall);
    CHistoryStore store(services);
    store.Reload();
    EXPECT_EQ(store.CountEntries(hekCall), 2);
    EXPECT_EQ(ReadFileText(File()), "FILEVERSION=2\n----------\nTYPE=CALL\n" + kCall + "TYPE=CALL\n" + kCall);
    store.Reload();
    EXPECT_EQ(store.CountEntries(hekCall), 2);
}

TEST_F(HistoryStoreTest, UnknownVersionIsKeptAside) {
    const std::string newer = "FILEVERSION=3\n----------\nTYPE=HOLOGRAM\n----------\n";
    WriteAll(File(), newer);
    CHistoryStore store(services);
    store.Reload();
    EXPECT_EQ(store.CountEntries(hekCall), 0);
    auto message = std::make_unique<CMessageRecord>();
    message->m_sender = "anna";
    store.AddMessageEntry(std::move(message));
    EXPECT_EQ(ReadFileText(File("History_alice.dat.version3")), newer);
    EXPECT_EQ(ReadFileText(File()).rfind("FILEVERSION=2\n----------\nTYPE=QUEUEDMESSAGE\n", 0), 0u);
}

TEST_F(HistoryStoreTest, OddLinesAndCase) {
    WriteAll(File(),
             "FileVersion=2\r\n----------\r\nstray line\r\ntype=queuedmessage\r\nTIME=1975-3-7 14:5:9\r\n"
             "read=yes\r\nsender=anna\r\n----------\r\nTYPE=HOLOGRAM\r\nX=1\r\n----------\r\n"
             "TYPE=QUEUEDMESSAGE\r\nTIME=2009-3\r\n----------\r\nTYPE=CALL\r\nNAME=no number\r\n----------\r\n");
    CHistoryStore store(services);
    store.Reload();
    ASSERT_EQ(store.CountEntries(hekQueuedMessage), 2);
    EXPECT_EQ(store.CountEntries(hekCall), 0);
    const CMessageRecord* first = store.GetMessageEntry(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_read);
    EXPECT_EQ(first->m_sender, "anna");
    std::tm tm{};
    const auto t = static_cast<std::time_t>(first->m_time);
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1980);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 7);
    EXPECT_EQ(tm.tm_hour, 14);
    EXPECT_EQ(store.GetMessageEntry(1)->m_time, 0);
}

TEST_F(HistoryStoreTest, FilePathsAndRenames) {
    CHistoryStore store(services);
    std::string path;
    EXPECT_FALSE(store.GetFilePath("", path));
    ASSERT_TRUE(store.GetFilePath("bob*example", path));
    EXPECT_EQ(path, File("History_bob@example.dat").string());
    // A user name that would leave the folder stays in it.
    ASSERT_TRUE(store.GetFilePath("../x", path));
    EXPECT_EQ(fs::path(path).parent_path(), Folder());
    // An older file takes the new name, replacing a file of that name.
    WriteAll(File("carol.dat"), "old");
    WriteAll(File("History_carol.dat"), "new");
    ASSERT_TRUE(store.GetFilePath("carol", path));
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_FALSE(fs::exists(File("carol.dat")));
    // A user named like another user's file never takes that file.
    WriteAll(File("History_dave.dat"), "dave's");
    ASSERT_TRUE(store.GetFilePath("History_dave", path));
    EXPECT_EQ(ReadFileText(File("History_dave.dat")), "dave's");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(HistoryStoreTest, NoFileNoUserAndFirstSave) {
    CHistoryStore store(services);
    services.loggedOn = false;
    store.Reload();
    store.AddMessageEntry(std::make_unique<CMessageRecord>());
    EXPECT_FALSE(fs::exists(File()));  // no user: nothing written
    services.loggedOn = true;
    store.Reload();
    EXPECT_EQ(store.CountEntries(hekQueuedMessage), 0);
    const int32_t id = store.AddSmsEntry(std::make_unique<CSmsRecord>());
    EXPECT_EQ(id, 0);
    EXPECT_EQ(ReadFileText(File()).rfind("FILEVERSION=2\n----------\nTYPE=SMS\n", 0), 0u);
}

TEST_F(HistoryStoreTest, IdsMessagesAndMarks) {
    CHistoryStore store(services);
    store.Reload();
    for (int i = 0; i < 3; ++i) store.AddMessageEntry(std::make_unique<CMessageRecord>());
    store.DeleteEntry(1);
    EXPECT_EQ(store.AddCallEntry(std::make_unique<calls::CCallHistoryRecord>()), 3);
    int32_t id = -1;
    std::vector<int32_t> ids;
    for (bool more = store.GetFirstEntryId(id); more; more = store.GetNextEntryId(id)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3}));
    int32_t unseen = -1;
    ASSERT_NE(store.FindFirstUnseenMessage(unseen), nullptr);
    EXPECT_EQ(unseen, 0);
    store.MarkEntrySeen(0);
    store.MarkEntrySeen(2);
    EXPECT_EQ(store.FindFirstUnseenMessage(unseen), nullptr);
    // Marking a call changes nothing and saves nothing.
    const auto before = fs::last_write_time(File());
    const std::string text = ReadFileText(File());
    store.MarkEntrySeen(3);
    EXPECT_EQ(ReadFileText(File()), text);
    EXPECT_EQ(fs::last_write_time(File()), before);
    store.Clear(false);
    EXPECT_EQ(store.AddMessageEntry(std::make_unique<CMessageRecord>()), 0);
}

TEST_F(HistoryStoreTest, RecordingsAndVoicemails) {
    fs::create_directories(Folder() / "Recordings");
    const fs::path inside = Folder() / "Recordings" / "vm1.wav";
    const fs::path outside = Folder() / "precious.txt";
    WriteAll(inside, "RIFF");
    WriteAll(outside, "keep");
    CHistoryStore store(services);
    store.Reload();
    const auto call = [](const fs::path& recording, int64_t start, bool isNew) {
        auto record = std::make_unique<calls::CCallHistoryRecord>();
        record->m_csNumber = "+3120";
        record->m_csRecordingFile = recording.string();
        record->m_tStartTime = start;
        record->m_bNewVoiceMail = isNew;
        return record;
    };
    const int32_t a = store.AddCallEntry(call(inside, 50, true));
    const int32_t b = store.AddCallEntry(call(outside, 100, false));
    const int32_t c = store.AddCallEntry(call(Folder() / "Recordings" / ".." / "precious.txt", 100, true));
    CVoicemailList all;
    ASSERT_TRUE(store.FindVoicemails(&all, true, true));
    ASSERT_EQ(all.GetCount(), 3);
    ASSERT_TRUE(all.MoveNext());
    EXPECT_EQ(all.GetCurrentEntryId(), b);
    ASSERT_TRUE(all.MoveNext());
    EXPECT_EQ(all.GetCurrentEntryId(), c);
    ASSERT_TRUE(all.MoveNext());
    EXPECT_EQ(all.GetCurrentEntryId(), a);
    EXPECT_FALSE(all.MoveNext());
    ASSERT_TRUE(all.MovePrevious());
    EXPECT_EQ(all.GetCurrentEntryId(), a);
    EXPECT_TRUE(store.FindVoicemails(nullptr, false, true));
    store.MarkVoicemailHeard(a);
    store.MarkVoicemailHeard(c);
    EXPECT_FALSE(store.FindVoicemails(nullptr, true, false));
    // Deleting removes a recording in the recordings folder, nothing outside it.
    store.DeleteEntry(b);
    store.DeleteEntry(c);
    EXPECT_TRUE(fs::exists(outside));
    store.Clear(false);
    EXPECT_TRUE(fs::exists(inside));
    store.Reload();
    store.Clear(true);
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(outside));
}

}  // namespace

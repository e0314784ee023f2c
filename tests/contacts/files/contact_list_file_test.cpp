// Backup and restore of the contact list on their workers, against a host
// that keeps its contact list in memory: what each writes, what a restore
// offers for review and sends once confirmed, and the results of corrupt,
// bad and missing files (nothing sent, the file named).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "contacts/files/ContactListFile.h"
#include "platform/text/Case.h"
#include "tests/support/Home.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using Types = CVoipSignalingTypes;

// Two different messages, so that the window and the host can tell a restore from a backup.
constexpr uint32_t kImportMessage = win::WM_APP + 17;
constexpr uint32_t kExportMessage = win::WM_APP + 18;

// The list is a map ordered by name and then by kind, so a user and a telephone contact may share
// a name. The lock is there because the workers call in while the test thread owns the object.
class MemoryHost final : public IContactListHost {
public:
    // Looks by name alone, whatever the kind; if both kinds hold the name, the one with the lower
    // kind number is found.
    bool FindContactByName(const std::string& name, CContact& contact) override {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [key, c] : table)
            if (key.first == name) {
                contact = c;
                return true;
            }
        return false;
    }
    bool GetFirstContact(CContact& contact) override {
        std::lock_guard<std::mutex> guard(lock);
        if (table.empty()) return false;
        contact = table.begin()->second;
        return true;
    }
    bool GetNextContact(CContact& contact) override {
        std::lock_guard<std::mutex> guard(lock);
        // The caller passes in the contact it got last, and its name and kind say where to go on.
        // upper_bound needs no exact match, so the walk would continue even if that entry had
        // gone. At the end the contact is left as it was.
        auto next = table.upper_bound({contact.m_UserName, contact.m_ContactType});
        if (next == table.end()) return false;
        contact = next->second;
        return true;
    }
    bool GetOwnContact(CContact& contact) override {
        contact = own;
        return !own.m_UserName.empty();
    }
    std::string GetStoredUsername() override { return own.m_UserName; }
    bool SendContactRequest(win::HWND, uint32_t message, const CContact& contact) override {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(message, kImportMessage);
        // A refused request is not noted, so "requested" holds accepted ones, in the order they
        // came. Nothing is added to the table either: a contact sent once still counts as missing
        // in the next restore.
        if (refuse) return false;
        requested.push_back(contact.m_UserName);
        return true;
    }
    // The fixed words in front let the tests check that the window's text was made by the host and
    // carries the file's path.
    std::string FailureText(const std::string& detail) override { return "Failed opening file, error:" + detail; }

    // Takes no lock; the tests call it while no backup or restore is running.
    void Add(const CContact& contact) { table[{contact.m_UserName, contact.m_ContactType}] = contact; }

    std::mutex lock;
    std::map<std::pair<std::string, int32_t>, CContact> table;
    CContact own;
    bool refuse = false;
    std::vector<std::string> requested;
};

// Confirms all, or none; can hold the restore until the test lets it go.
class Review final : public IContactRestoreReview {
public:
    // Called on the restore's worker. The names are noted and the waiting test is woken before the
    // pause, and the wait gives up the lock, so that WaitAsked and Release can get in. With hold
    // off it returns at once.
    std::vector<CContact> ReviewRestore(const std::string&, const std::vector<CContact>& contacts) override {
        std::unique_lock<std::mutex> guard(lock);
        offered.clear();
        for (const CContact& c : contacts) offered.push_back(c.m_UserName);
        ++asked;
        changed.notify_all();
        changed.wait(guard, [this] { return !hold; });
        return confirm ? contacts : std::vector<CContact>{};
    }
    void WaitAsked() {
        std::unique_lock<std::mutex> guard(lock);
        // Tests the counter and not just the signal, so it also returns when the review was asked
        // before this call.
        changed.wait(guard, [this] { return asked > 0; });
    }
    void Release() {
        std::lock_guard<std::mutex> guard(lock);
        hold = false;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    // Both switches have to be set before the restore starts. "asked" adds up over the whole test,
    // while "offered" holds the last review's names.
    bool confirm = true;
    bool hold = false;
    int asked = 0;
    std::vector<std::string> offered;
};

// The results, as the main window gets them.
class ResultWindow final : public win::CWindow {
public:
    ResultWindow() { EXPECT_TRUE(Create()); }
    ~ResultWindow() override { DestroyWindow(); }
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message != kImportMessage && message != kExportMessage) return CWindow::WindowProc(message, wParam, lParam);
        // Takes the text over from the message, so this may be done once for each message. A
        // result without a text is noted with an empty one; the code comes in wParam.
        auto text = win::TakeMessagePayload<std::string>(lParam);
        results.push_back({message, static_cast<int>(wParam), text ? *text : std::string()});
        // A sent message is handled inside GetMessage: this wakes the loop.
        win::PostMessage(GetSafeHwnd(), win::WM_NULL, 0, 0);
        return 0;
    }
    struct Result {
        uint32_t message;
        int code;
        std::string text;
    };
    // Waits for `count` results in all.
    void Wait(size_t count) {
        // The count covers all results since the window was made, not the new ones. The messages
        // are handled on this thread, so nothing is noted unless someone waits here. There is no
        // time limit: a result that never comes hangs the test.
        win::MSG msg;
        while (results.size() < count && win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
    }
    std::vector<Result> results;
};

CContact User(const std::string& name) {
    CContact c;
    c.m_ContactType = Types::ctUser;
    c.m_UserName = name;
    return c;
}

// Five lines and the notes, then an empty line, so a plain card takes six lines of a file. Three
// lines stand between BEGIN and END before any notes; the tests of the limits count on these
// numbers.
std::string Card(const std::string& name, int extraLines = 0) {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + name + "\r\nX-VOIP-USERNAME:" + name + "\r\n";
    for (int i = 0; i < extraLines; ++i) card += "NOTE:" + std::to_string(i) + "\r\n";
    return card + "END:VCARD\r\n\r\n";
}

class ContactListFileTest : public ::testing::Test {
protected:
    ContactListFileTest() { host.own = User("alice"); }

    // Runs one direction to its result.
    ResultWindow::Result Run(uint8_t direction, const std::string& name, const std::string& format) {
        // Taken before the start, so that the wait is for one result more than there was, whatever
        // earlier runs left behind.
        const size_t before = window.results.size();
        // Direction 1 is a restore and 2 a backup, each with its own message. The format is passed
        // separately and not taken from the name here.
        file.Start(window.GetSafeHwnd(), direction == 1 ? kImportMessage : kExportMessage, direction, Path(name),
                   format, nullptr);
        window.Wait(before + 1);
        file.Stop(direction);
        return window.results.back();
    }
    std::string Path(const std::string& name) const { return (home.Path() / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Expects the host's words, the full path and then the reason. Since "asked" is never set
    // back, this can be used just in a test where no review has been asked yet.
    void ExpectFailure(const ResultWindow::Result& r, const std::string& name, const std::string& why) {
        EXPECT_EQ(r.code, ImportFailed);
        EXPECT_EQ(r.text.rfind("Failed opening file, error:" + Path(name) + ": ", 0), 0u) << r.text;
        EXPECT_NE(r.text.find(why), std::string::npos) << r.text;
        EXPECT_EQ(review.asked, 0);
        EXPECT_TRUE(host.requested.empty());
    }

    // The order of these members matters. The home comes first, so that the list file, made last,
    // finds its folders there; and the list file is destroyed first, while the host, review and
    // window it works with still exist.
    testsupport::ScopedTalmoHome home{"contact-files"};
    MemoryHost host;
    Review review;
    ResultWindow window;
    CContactListFile file{host, review};
};

TEST_F(ContactListFileTest, BackupThenRestoreOffersOnlyNewContactsAndSendsTheConfirmed) {
    CContact pstn;
    pstn.m_ContactType = Types::ctPhoneNumber;
    pstn.m_UserName = "0201234567";
    pstn.m_Numbers[0] = "0201234567";
    // A contact of the local kind stays out of a backup, in either format.
    CContact local = User("kept-here");
    local.m_ContactType = Types::ctLocal;
    host.Add(User("bob"));
    host.Add(pstn);
    host.Add(local);
    for (const char* format : {"VCF", "vcf", "pelc", "PELC"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("backup.") + format;
        EXPECT_EQ(Run(2, name, format).code, ExportDone);
        const std::string text = Read(name);
        EXPECT_EQ(text.find("kept-here"), std::string::npos);
        EXPECT_NE(text.find("0201234567"), std::string::npos);
        // A card file also holds the user's own contact, a ".pelc" file does not. The format is
        // compared without regard to case, as the four runs use both spellings.
        EXPECT_EQ(text.find("alice") != std::string::npos, platform::text::EqualsNoCase(format, "vcf") != 0);
        struct stat info {};
        ASSERT_EQ(::stat(Path(name).c_str(), &info), 0);
        // Readable and writable by the owner alone; the mask leaves out the bits for the file's
        // type.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    // Restored into a list that holds bob already: only the number is new.
    host.table.erase({"0201234567", Types::ctPhoneNumber});
    // Nothing is confirmed at first: the number must be offered, yet no request may go out.
    review.confirm = false;
    EXPECT_EQ(Run(1, "backup.VCF", "VCF").code, ImportNothingSent);
    // Neither bob, who is in the list, nor alice, the user's own card in the file, is offered.
    EXPECT_EQ(review.offered, (std::vector<std::string>{"0201234567"}));
    EXPECT_TRUE(host.requested.empty());
    review.confirm = true;
    EXPECT_EQ(Run(1, "backup.pelc", "pelc").code, ImportContactsSent);
    EXPECT_EQ(host.requested, (std::vector<std::string>{"0201234567"}));
    EXPECT_EQ(file.GetRequestCounts().sent, 1);

    // Requests the kernel refuses are counted, and none sent is reported.
    host.refuse = true;
    // The number is offered again because the earlier request did not put it into the host's
    // table. With the request refused, the run ends as if nothing had been confirmed, and the
    // counts tell the difference.
    EXPECT_EQ(Run(1, "backup.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(file.GetRequestCounts().failed, 1);
    // The counts belong to the last run: the 1 sent before has gone.
    EXPECT_EQ(file.GetRequestCounts().sent, 0);
}

// A backup restored into the list it came from offers nothing as missing,
// whatever the kinds of its contacts and the fields they hold.
TEST_F(ContactListFileTest, ABackupRestoredIntoItsOwnListOffersNothing) {
    CContact mum;
    mum.m_ContactType = Types::ctPhoneNumber;
    mum.m_UserName = mum.m_DisplayName = mum.m_FirstName = "Mum";
    mum.m_Numbers[0] = "+31612345678";
    mum.m_NumberTypes[0] = Types::pntMobile;
    CContact office = mum;
    office.m_UserName = office.m_DisplayName = "Office Ltd";
    // Without a first name the card carries the display name in its place, so the contact read
    // back differs from the one in the list and must still count as the same.
    office.m_FirstName.clear();
    office.m_Company = "Office Ltd";
    office.m_Birthday = {2001, 2, 3};
    CContact user = User("bob");
    user.m_DisplayName = "Bob";
    user.m_Sex = Types::genMale;
    CContact local = User("kept-here");
    local.m_ContactType = Types::ctLocal;
    for (const CContact& c : {mum, office, user, local}) host.Add(c);
    for (const char* format : {"vcf", "pelc"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("own.") + format;
        EXPECT_EQ(Run(2, name, format).code, ExportDone);
        EXPECT_EQ(Run(1, name, format).code, ImportNothingSent);
        // The review is not asked at all, not even with an empty list. In the ".pelc" round the
        // file lacks the company and the birthday, which must not make a contact look new.
        EXPECT_EQ(review.asked, 0) << ::testing::PrintToString(review.offered);
        EXPECT_TRUE(host.requested.empty());
    }
}

TEST_F(ContactListFileTest, EmptyListBackupsRestoreNothing) {
    EXPECT_EQ(Run(2, "empty.vcf", "vcf").code, ExportDone);
    std::string own;
    CContactFileCodec().ExportContactVCard(own, host.own);
    // With no contacts the card file is exactly the user's own card, byte for byte.
    EXPECT_EQ(Read("empty.vcf"), own);
    EXPECT_EQ(Run(1, "empty.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(Run(2, "empty.pelc", "pelc").code, ExportDone);
    EXPECT_EQ(Read("empty.pelc"), std::string(kPelcHeader) + kPelcFooter);
    EXPECT_EQ(Run(1, "empty.pelc", "pelc").code, ImportNothingSent);
    EXPECT_EQ(review.asked, 0);
}

TEST_F(ContactListFileTest, CorruptFilesAreRefusedWholeAndNamed) {
    std::string cards2500, cards2501, pelc2501 = kPelcHeader;
    // The card of user2500, the 2501st, goes into a string of its own, so that cards2500 stays
    // exactly at the limit for the check at the end. The ".pelc" text takes all 2501.
    for (int i = 0; i < 2501; ++i) {
        (i < 2500 ? cards2500 : cards2501) += Card("user" + std::to_string(i));
        pelc2501 += "      <contact type=\"1\">user" + std::to_string(i) + "\r\n      </contact>\r\n";
    }
    cards2501 = cards2500 + cards2501;
    pelc2501 += kPelcFooter;
    struct Case {
        const char* name;
        std::string text;
        // A part of the expected message, looked for behind the path.
        const char* why;
    };
    // Where the numbers come from: 2500 cards of six lines fill 15000 lines, so the next one
    // starts at 15001. Three lines and 48 notes make 51 in a card. The header takes four lines, so
    // the long one is the fifth. The binary text is given its length, 10, because it holds zero
    // bytes, and its literal is split since "E" would be read as part of the hex escape.
    const Case cases[] = {
        {"2501.vcf", cards2501, "more than 2500 cards at line 15001"},
        {"2501.pelc", pelc2501, "more than 2500 contacts"},
        {"51lines.vcf", Card("bob", 48), "more than 50 lines in a card"},
        {"twice.vcf", Card("bob") + Card("bob"), "the same card twice"},
        {"starts.vcf", "BEGIN:VCARD\r\nBEGIN:VCARD\r\n", "a card starts inside a card"},
        {"noend.vcf", "BEGIN:VCARD\r\nN:bob\r\n", "the last card has no end"},
        {"longline.pelc", std::string(kPelcHeader) + std::string(10u << 20, ' ') + kPelcFooter, "line 5 too long"},
        {"garbage.vcf",
         std::string("\x7f"
                     "ELF\x02\x01\x00\x00\xff\xfe",
                     10),
         "not a text file"},
        {"garbage.pelc", "\x89PNG\r\n\x1a\n<<&&", "not a contact list"},
        {"list.odd", Card("bob"), "not a contact file type (.odd)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        // The extension without its dot, so "list.odd" asks for a format that does not exist
        // although its text is a sound card.
        const std::string format = fs::path(c.name).extension().string().substr(1);
        ExpectFailure(Run(1, c.name, format), c.name, c.why);
    }
    ExpectFailure(Run(1, "missing.vcf", "vcf"), "missing.vcf", "No such file or directory");

    // At the limits the files are sound.
    review.confirm = false;
    Write("2500.vcf", cards2500);
    EXPECT_EQ(Run(1, "2500.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(review.offered.size(), 2500u);
    // 47 notes and three lines make exactly 50. In the cards after it, a second BEGIN after N:x
    // gives up x and keeps y; in "starts.vcf" above, where it follows the first directly and no
    // END comes, the file is refused.
    Write("50lines.vcf", Card("bob", 47) + "BEGIN:VCARD\r\nN:x\r\nBEGIN:VCARD\r\nN:y\r\nEND:VCARD\r\n");
    EXPECT_EQ(Run(1, "50lines.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(review.offered, (std::vector<std::string>{"bob", "y"}));
}

// One bad line of a card file loses no other contact: a line too long is
// left out; a backup with a value longer than a line may be comes back
// (its lines are folded); UTF-16 files are read; a FIFO is refused at once.
TEST_F(ContactListFileTest, OneBadLineLosesNoOtherContact) {
    review.confirm = false;
    // The continuation of the long note has to go with it. If just the long line were dropped, the
    // 100 "y" would be joined to the line before and change dave's user name.
    Write("longline.vcf", Card("bob") +
                              "BEGIN:VCARD\r\nN:dave\r\nX-VOIP-USERNAME:dave\r\nNOTE:" + std::string(10u << 20, 'x') +
                              "\r\n " + std::string(100, 'y') + "\r\nEND:VCARD\r\n" + Card("carol"));
    EXPECT_EQ(Run(1, "longline.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(review.offered, (std::vector<std::string>{"bob", "dave", "carol"}));

    CContact big = User("erin");
    big.m_Company = std::string(70u << 10, 'c');
    host.Add(big);
    ASSERT_EQ(Run(2, "big.vcf", "vcf").code, ExportDone);
    // Emptied so that erin counts as missing and is offered; with her still in the list the
    // restore would ask nothing.
    host.table.clear();
    EXPECT_EQ(Run(1, "big.vcf", "vcf").code, ImportNothingSent);
    EXPECT_EQ(review.offered, (std::vector<std::string>{"erin"}));

    // Puts a zero byte after or before each character, which is right for ASCII text and no other.
    // The mark in front tells the byte order, and one of the files below goes without it.
    const auto utf16 = [](const std::string& text, bool little, bool mark) {
        std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (const char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    const std::string pelc =
        std::string(kPelcHeader) + "      <contact type=\"1\">frank\r\n      </contact>\r\n" + kPelcFooter;
    const struct {
        const char* name;
        std::string text;
        const char* offered;
    } files[] = {
        {"le.vcf", utf16(Card("bob"), true, true), "bob"},
        {"be.vcf", utf16(Card("bob"), false, true), "bob"},
        {"unmarked.vcf", utf16(Card("bob"), true, false), "bob"},
        {"le.pelc", utf16(pelc, true, true), "frank"},
    };
    for (const auto& f : files) {
        Write(f.name, f.text);
        const std::string format = fs::path(f.name).extension().string().substr(1);
        EXPECT_EQ(Run(1, f.name, format).code, ImportNothingSent) << f.name;
        EXPECT_EQ(review.offered, (std::vector<std::string>{f.offered})) << f.name;
    }

    // Nobody writes to this pipe, so simply opening it for reading would block the worker and the
    // test would never get its result.
    ASSERT_EQ(::mkfifo(Path("pipe.vcf").c_str(), 0600), 0);
    // ExpectFailure does not fit here, as reviews have already been asked in this test.
    const ResultWindow::Result pipe = Run(1, "pipe.vcf", "vcf");
    EXPECT_EQ(pipe.code, ImportFailed);
    EXPECT_NE(pipe.text.find("pipe.vcf: not a regular file"), std::string::npos) << pipe.text;
}

TEST_F(ContactListFileTest, BackupFailuresReportFiveAndKeepTheOldFile) {
    host.Add(User("bob"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no-such-folder/list.vcf", "No such file or directory"},
        {"a-folder", "Invalid argument"},
    };
    // A folder under the target's name, so that the backup cannot put its file there.
    fs::create_directory(Path("a-folder"));
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        const auto r = Run(2, name, "vcf");
        EXPECT_EQ(r.code, ExportFailed);
        EXPECT_EQ(r.text, "Failed opening file, error:" + Path(name) + ": " + why);
    }
    Write("old.txt", "old");
    // A format that does not exist must fail before the file is touched: the old text is still
    // there afterwards.
    const auto r = Run(2, "old.txt", "txt");
    EXPECT_EQ(r.code, ExportFailed);
    EXPECT_EQ(Read("old.txt"), "old");
}

TEST_F(ContactListFileTest, EachDirectionKeepsItsOwnFileAndResult) {
    host.Add(User("bob"));
    Write("in.pelc",
          std::string(kPelcHeader) + "      <contact type=\"1\">carol\r\n      </contact>\r\n" + kPelcFooter);
    // Set before the start, because the worker looks at it as soon as it asks for the review.
    review.hold = true;
    file.Start(window.GetSafeHwnd(), kImportMessage, 1, Path("in.pelc"), "pelc", nullptr);
    // From here on the restore is known to stand in its review, so the backup really runs beside
    // it.
    review.WaitAsked();
    // While the restore waits for its review, a backup runs to its end.
    file.Start(window.GetSafeHwnd(), kExportMessage, 2, Path("out.vcf"), "vcf", nullptr);
    // The one result that can come now is the backup's, since the restore is held. That fixes the
    // order of the results checked below.
    window.Wait(1);
    review.Release();
    window.Wait(2);
    file.Stop(0);
    ASSERT_EQ(window.results.size(), 2u);
    EXPECT_EQ(window.results[0].message, kExportMessage);
    EXPECT_EQ(window.results[0].code, ExportDone);
    EXPECT_EQ(window.results[1].message, kImportMessage);
    EXPECT_EQ(window.results[1].code, ImportContactsSent);
    EXPECT_EQ(host.requested, (std::vector<std::string>{"carol"}));
    EXPECT_NE(Read("out.vcf").find("N:bob\r\n"), std::string::npos);
}

TEST_F(ContactListFileTest, RegistersThePelcTypeOnceInTheUsersMimeFolder) {
    const fs::path package = home.Path() / ".local/share/mime/packages/talmo-pelc.xml";
    // The fixture's own list file has already been made, and making it wrote this package; the
    // test does nothing for it.
    ASSERT_TRUE(fs::exists(package));
    EXPECT_EQ(std::system(("xmllint --noout " + package.string()).c_str()), 0);
    // Replaces the package with other text, so that a second list file would betray itself by
    // writing its own over it.
    std::ofstream(package) << "<!-- the user's own -->";
    CContactListFile another(host, review);
    std::ifstream in(package);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<!-- the user's own -->");
}

}  // namespace

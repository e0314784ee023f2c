// The status message's binary form, comparisons, key text and dumps, and
// where a posted status message goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/Tav.h"

// This file's names, apart from those of the files compiled in its batch.
namespace status_message_test {

namespace {

using Bytes = std::vector<uint8_t>;

// The capacity is the room offered to Encode; the vector is then cut to the length reported, so
// comparisons see only written bytes. A failed Encode is recorded with the message's own error
// text but does not stop the test, and length starts at 0 so that it has a defined value even
// then.
Bytes Encoded(CStatusMessage& message, uint32_t capacity = 4096) {
    Bytes out(capacity);
    uint32_t length = 0;
    EXPECT_TRUE(message.Encode(out.data(), capacity, length)) << message.GetLastError();
    out.resize(length);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A field element: tag 2, length N + 10, kind, id, key flag, N, value.
Bytes Element(uint8_t kind, uint32_t id, uint8_t key, const Bytes& value) {
    const uint32_t n = static_cast<uint32_t>(value.size());
    // N counts the value alone, while the outer length counts all that follows it: kind 1, id 4,
    // key flag 1, N 4, then the value. A 4-byte value gives 14 (0x0E), and the whole element takes
    // 1 + 4 + 14 = 19 bytes.
    const uint32_t l = n + 10;
    // Numbers are written highest byte first by shifting, so the expected bytes do not depend on
    // the byte order of the machine running the test.
    return Cat({{2, uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l), kind, uint8_t(id >> 24),
                 uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), key, uint8_t(n >> 24), uint8_t(n >> 16),
                 uint8_t(n >> 8), uint8_t(n)},
                value});
}

// The message header is five bytes: the code in four, highest first (1234 = 0x04D2), then the type
// in one, where 2 is stError. Fields follow directly, with no count of them.
const Bytes kHeader1234Error = {0x00, 0x00, 0x04, 0xD2, 0x02};

}  // namespace

// Each row adds at most one field to a fresh message and compares the full encoding. The first
// field row spells out its bytes by hand, so the layout is also pinned without relying on the
// Element helper that the other rows use.
TEST(StatusMessageCodec, ByteTablesOfTheFields) {
    struct Row {
        const char* what;
        std::function<void(CStatusMessage&)> add;
        Bytes element;
    };
    // An enumeration value carries its field id in the ten-thousands: 12 * 10000 + 3 = 120003.
    // Encoding for id 12 takes off 120000 and sends 3.
    const uint32_t enumValue = 12 * 10000 + 3;
    const std::vector<Row> rows = {
        {"no fields", [](CStatusMessage&) {}, {}},
        {"key unsigned 32-bit id 7 value 5",
         [](CStatusMessage& m) { m.AddInt32Field(7, 5); },
         {0x02, 0x00, 0x00, 0x00, 0x0E, 0x04, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
          0x05}},
        {"key 16-bit", [](CStatusMessage& m) { m.AddUInt16Field(9, 0x1234); }, Element(2, 9, 1, {0x12, 0x34})},
        {"signed 32-bit",
         [](CStatusMessage& m) {
             int32_t v = -2;
             // AddField takes kind, id, value, size in bytes and key flag, in that order. Swapping
             // the first two still compiles, as both are plain numbers. The -2 goes out as its
             // two's complement, FF FF FF FE.
             m.AddField(3, 8, &v, 4, 0);
         },
         Element(3, 8, 0, {0xFF, 0xFF, 0xFF, 0xFE})},
        {"byte",
         [](CStatusMessage& m) {
             uint8_t v = 0xAB;
             m.AddField(0, 1, &v, 1, 0);
         },
         Element(0, 1, 0, {0xAB})},
        {"key string with its NUL", [](CStatusMessage& m) { m.AddStringField(3, "ab"); },
         Element(5, 3, 1, {'a', 'b', 0})},
        {"text", [](CStatusMessage& m) { m.AddTextField(4, "x"); }, Element(5, 4, 0, {'x', 0})},
        {"binary",
         [](CStatusMessage& m) {
             const uint8_t v[3] = {1, 2, 3};
             m.AddField(6, 5, v, 3, 0);
         },
         Element(6, 5, 0, {1, 2, 3})},
        {"enumeration goes as kind 4 with the value less id x 10000",
         [&](CStatusMessage& m) { m.AddField(7, 12, &enumValue, 4, 1); }, Element(4, 12, 1, {0, 0, 0, 3})},
    };
    for (const Row& row : rows) {
        CStatusMessage message(1234, stError);
        row.add(message);
        // The header is expected in front of every row's element, so the row without fields shows
        // that a message of five bytes is complete.
        EXPECT_EQ(Encoded(message), Cat({kHeader1234Error, row.element})) << row.what;
    }
}

// Ids are added as 20, then 10, and must come out as 10, then 20. The wire order therefore depends
// on the ids and not on the order of the calls.
TEST(StatusMessageCodec, FieldsGoInAscendingIdAndOneIdOnce) {
    CStatusMessage message(1, stOk);
    EXPECT_TRUE(message.AddInt32Field(20, 2));
    EXPECT_TRUE(message.AddInt32Field(10, 1));
    // A repeated id is refused with false instead of overwriting; the encoding below still holds 1
    // for id 10, not 9.
    EXPECT_FALSE(message.AddInt32Field(10, 9));  // the first value stays
    EXPECT_EQ(Encoded(message),
              Cat({{0, 0, 0, 1, 1}, Element(4, 10, 1, {0, 0, 0, 1}), Element(4, 20, 1, {0, 0, 0, 2})}));
}

TEST(StatusMessageCodec, DecodeRebuildsTheMessageAndSkipsWhatItDoesNotTake) {
    const uint32_t enumValue = 12 * 10000 + 3;
    CStatusMessage original(1234, stUnattended);
    original.AddStringField(3, "Disk");
    original.AddUInt16Field(9, 443);
    original.AddField(7, 12, &enumValue, 4, 1);
    // The ids 3, 9 and 12 go out in ascending order, which is why the enumeration is looked up at
    // index 2 after decoding.
    const Bytes bytes = Encoded(original);
    CStatusMessage decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(decoded.GetStatusNumber(), 1234);
    EXPECT_EQ(decoded.GetStatusType(), stUnattended);
    EXPECT_EQ(decoded.GetText(3), "Disk");
    EXPECT_EQ(decoded.GetNumber(9), 443);
    // The enumeration comes back as kind 4 with the reduced value.
    ASSERT_EQ(decoded.GetFields().size(), 3u);
    EXPECT_EQ(decoded.GetFields()[2].m_dwFieldKind, 4u);
    EXPECT_EQ(decoded.GetNumber(12), 3);
    // The original holds 120003 as kind 7 and the decoded message holds 3 as kind 4, yet both give
    // the same key text, because the text of an enumeration uses the reduced value too. A message
    // can thus be matched by key text on either side of the wire.
    EXPECT_EQ(decoded.GetKeyText(), original.GetKeyText());

    // Skipped: an element of another tag (by its length), a second field of
    // an id, and a number shorter than its kind (never read past its value).
    Bytes other = Element(4, 50, 1, {0, 0, 0, 7});
    // Only the tag changes. The length of 14 stays valid, so the decoder can step over the 5 + 14
    // = 19 bytes and find the next element.
    other[0] = 3;
    // Of these six elements, two survive: the first one with id 7 and the text with id 10. Id 8
    // claims a 32-bit kind with 2 bytes, and id 9 a 16-bit kind with 1 byte, so both are dropped
    // without failing the decode.
    const Bytes skipped = Cat({kHeader1234Error, other, Element(4, 7, 1, {0, 0, 0, 1}), Element(4, 7, 1, {0, 0, 0, 2}),
                               Element(4, 8, 1, {0, 2}), Element(2, 9, 1, {5}), Element(5, 10, 0, {'o', 'k', 0})});
    // The same object is decoded into again. The count of 2 also shows that the ids 3, 9 and 12
    // from the first decode are gone: Decode replaces the fields and does not add to them.
    ASSERT_TRUE(decoded.Decode(skipped.data(), static_cast<uint32_t>(skipped.size())));
    ASSERT_EQ(decoded.GetFields().size(), 2u);
    EXPECT_EQ(decoded.GetNumber(7), 1);
    EXPECT_EQ(decoded.GetText(10), "ok");
}

TEST(StatusMessageCodec, FailuresSayWhyAndLeaveTheMessageEmpty) {
    CStatusMessage message(1234, stError);
    message.AddInt32Field(7, 5);
    uint8_t small[40];
    uint32_t length = 0;
    // Four bytes cannot hold even the five-byte header, which is checked apart from the fields and
    // has its own error text.
    EXPECT_FALSE(message.Encode(small, 4, length));
    EXPECT_EQ(message.GetLastError(), "::Encode - Max length to small : 4");
    // The message needs 5 + 19 = 24 bytes, so 23 is one too few. The number in braces is the size
    // of the element that did not fit.
    EXPECT_FALSE(message.Encode(small, 23, length));
    EXPECT_EQ(message.GetLastError(), "::Encode - Max length to small : 23 {19}");
    // An exact fit is accepted. This call also fills the buffer with the complete message that the
    // decoding checks below cut short, so it has to come before them.
    EXPECT_TRUE(message.Encode(small, 24, length));
    EXPECT_EQ(length, 24u);

    CStatusMessage decoded;
    EXPECT_FALSE(decoded.Decode(small, 4));
    EXPECT_EQ(decoded.GetLastError(), "::Decode - length to small : 4");
    // The value runs one byte past the end.
    EXPECT_FALSE(decoded.Decode(small, 23));
    // The value would end at byte 24 while only 23 were given; the 4 in braces matches the size of
    // the value.
    EXPECT_EQ(decoded.GetLastError(), "::Decode - decoding beyond message limit : 24{4,10} , 23");
    EXPECT_TRUE(decoded.GetFields().empty());
    // A field cut inside its own header.
    EXPECT_FALSE(decoded.Decode(small, 12));
    EXPECT_TRUE(decoded.GetFields().empty());
    // The code 1234 was readable in the header, but a failed decode does not keep it: the number
    // is back at -1, the value of a message made without a code.
    EXPECT_EQ(decoded.GetStatusNumber(), -1);
}

TEST(StatusMessageCodec, TextsEndAtTheirValueWithoutANul) {
    // The string has size 3 and no closing NUL, unlike the ones AddStringField makes. Text must be
    // bounded by the stored size, or reading it would run past the value.
    const Bytes bytes = Cat({kHeader1234Error, Element(5, 3, 1, {'a', 'b', 'c'})});
    CStatusMessage decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    // Key text is in upper case and closes each field with a dash, while the dump keeps the text
    // as it was sent.
    EXPECT_EQ(decoded.GetKeyText(), "ABC-");
    EXPECT_EQ(decoded.DumpNumeric(",", false), "STATUSMESSAGE = 1234,TYPE = Error,3 =[K] abc,");
}

TEST(StatusMessageCompare, ValuesCompareAsNumbersAcrossKindsButTextsDoNot) {
    struct Row {
        const char* what;
        std::function<void(CStatusMessage&)> other;
        bool keyMatch;
    };
    // The reference field is id 1, signed 32-bit, value 7, a key. Rows vary the kind, the value,
    // the key flag or the number of fields against it.
    auto signed7 = [](CStatusMessage& m) {
        int32_t v = 7;
        m.AddField(3, 1, &v, 4, 1);
    };
    const std::vector<Row> rows = {
        {"byte 7",
         [](CStatusMessage& m) {
             uint8_t v = 7;
             m.AddField(0, 1, &v, 1, 1);
         },
         true},
        {"unsigned 16-bit 7", [](CStatusMessage& m) { m.AddUInt16Field(1, 7); }, true},
        {"unsigned 32-bit 7", [](CStatusMessage& m) { m.AddInt32Field(1, 7); }, true},
        {"text 7", [](CStatusMessage& m) { m.AddStringField(1, "7"); }, false},
        {"signed 8",
         [](CStatusMessage& m) {
             int32_t v = 8;
             m.AddField(3, 1, &v, 4, 1);
         },
         false},
        {"same value, not a key",
         [](CStatusMessage& m) {
             // The id, kind and value agree here and only the key flag differs, which leaves the
             // other message without the key field to match.
             int32_t v = 7;
             m.AddField(3, 1, &v, 4, 0);
         },
         false},
        {"an extra key field",
         [&](CStatusMessage& m) {
             signed7(m);
             m.AddStringField(2, "x");
         },
         false},
        {"an extra field that is no key",
         [&](CStatusMessage& m) {
             // A field that is no key is left out of the match, so a message may carry extra
             // detail and still be about the same subject.
             signed7(m);
             m.AddTextField(2, "x");
         },
         true},
    };
    for (const Row& row : rows) {
        CStatusMessage a(500, stError);
        signed7(a);
        // The types differ on purpose: a match must depend on the code and the key fields, not on
        // Error or Ok.
        CStatusMessage b(500, stOk);
        row.other(b);
        EXPECT_EQ(a.KeyMatches(b), row.keyMatch) << row.what;
        // Matching is checked from both sides, since a comparison that walked only the fields of
        // one message would miss an extra key field in the other.
        EXPECT_EQ(b.KeyMatches(a), row.keyMatch) << row.what;
        // With another code there is no match whatever the fields are, even in the rows that match
        // under code 500.
        CStatusMessage otherCode(501, stError);
        row.other(otherCode);
        EXPECT_FALSE(a.KeyMatches(otherCode)) << row.what;
    }
}

TEST(StatusMessageCompare, EqualReportsNeedTheSameTypeAndEveryField) {
    auto make = [](int32_t type, const char* text) {
        CStatusMessage m(500, type);
        m.AddStringField(1, "disk");
        m.AddTextField(2, text);
        return m;
    };
    CStatusMessage error = make(stError, "full");
    EXPECT_TRUE(error.IsEqual(make(stError, "full")));
    // The key "disk" agrees, so these are the same subject although both the type and the
    // descriptive text differ. IsEqual, in contrast, needs all of them to agree.
    EXPECT_TRUE(error.KeyMatches(make(stOk, "fine")));
    EXPECT_FALSE(error.IsEqual(make(stOk, "full")));
    EXPECT_FALSE(error.IsEqual(make(stError, "fine")));
    CStatusMessage fewer(500, stError);
    fewer.AddStringField(1, "disk");
    // A missing field must break equality whichever message lacks it, so the shorter one is tried
    // on both sides.
    EXPECT_FALSE(error.IsEqual(fewer));
    EXPECT_FALSE(fewer.IsEqual(error));
}

TEST(StatusMessageText, KeyTextNamesTheSubject) {
    CStatusMessage message(1, stError);
    const uint8_t byte = 200;
    const int32_t negative = -5;
    // This is above 2147483647, the largest signed 32-bit number, so it would show as negative if
    // kind 4 were printed as signed.
    const uint32_t big = 4000000000u;
    const uint8_t blob[2] = {1, 2};
    const uint32_t enumValue = 12 * 10000 + 3;
    message.AddField(0, 1, &byte, 1, 1);
    message.AddUInt16Field(2, 65535);
    message.AddField(3, 3, &negative, 4, 1);
    message.AddField(4, 4, &big, 4, 1);
    // C3 A4 is a small a with diaeresis in UTF-8 and must become C3 84, its capital. Upper-casing
    // therefore has to work on characters beyond ASCII.
    message.AddStringField(5, "abc\xC3\xA4");
    message.AddField(6, 6, blob, 2, 1);
    message.AddField(7, 12, &enumValue, 4, 1);
    message.AddTextField(13, "not a key");
    // Kind 9 is not among the kinds used above. Its entry names the kind, not the id 14 or the
    // value, so the result reads Unknown=9.
    message.AddField(9, 14, &big, 4, 1);
    // Each key field adds its text and a dash, the last one included. The double dash before the 5
    // is the separator followed by the minus sign of -5.
    EXPECT_EQ(message.GetKeyText(), "200-65535--5-4000000000-ABC\xC3\x84-<binary>-3-Unknown=9-");
    // Without key fields the text is empty, with no lone separator.
    EXPECT_EQ(CStatusMessage(1, stOk).GetKeyText(), "");
}

TEST(StatusMessageText, Dumps) {
    CStatusMessage message(1234, stError);
    message.AddStringField(3, "ab");
    const uint32_t nine = 9;
    message.AddField(4, 4, &nine, 4, 0);
    const uint32_t enumValue = 12 * 10000 + 3;
    message.AddField(7, 12, &enumValue, 4, 1);
    // The flat form uses the given separator after each entry, also the last. The marker [K]
    // stands only at key fields, and the enumeration shows its full 120003 here, where key text
    // would show 3.
    EXPECT_EQ(message.Dump(",", false),
              "STATUSMESSAGE = Unknown (1234),TYPE = Error,Unknown (3) =[K] ab,Unknown (4) = 9,"
              "Unknown (12) =[K] Unknown (120003),");
    const std::string rule = "=========================================================\n";
    // With true, the dump is framed by rules and each field names its kind in brackets after the
    // value.
    EXPECT_EQ(message.Dump("\n", true), rule +
                                            "STATUSMESSAGE = Unknown (1234)\n"
                                            "TYPE          = Error\n"
                                            "- Unknown (3) =[K] ab(string)\n"
                                            "- Unknown (4) = 9(uint)\n"
                                            "- Unknown (12) =[K] Unknown (120003)(enum)\n" +
                                            rule);
    // The framed numeric form pads the ids to five columns so that the equals signs line up; the
    // flat form below leaves a single blank.
    EXPECT_EQ(message.DumpNumeric("\n", true), rule +
                                                   "STATUSMESSAGE = 1234\n"
                                                   "TYPE          = Error\n"
                                                   "---------------------------------------------------------\n"
                                                   "3    =[K] ab(string)\n"
                                                   "4    = 9(uint)\n"
                                                   "12   =[K] 120003(enum)\n" +
                                                   rule);
    EXPECT_EQ(message.DumpNumeric(";", false), "STATUSMESSAGE = 1234;TYPE = Error;3 =[K] ab;4 = 9;12 =[K] 120003;");
    CStatusMessage watchdog(5, stWatchDog);
    // A watchdog message shows a name with its code in braces, unlike the Unknown (1234) form
    // above.
    EXPECT_EQ(watchdog.Dump(",", false), "STATUSMESSAGE = Watchdog {5},TYPE = WatchDog,");
    // The names cover types 1 to 7. The values 0 and 8 lie just outside on each side and must give
    // Unknown.
    for (const auto& [type, name] : std::vector<std::pair<int32_t, const char*>>{{1, "Ok"},
                                                                                 {2, "Error"},
                                                                                 {3, "Unattended"},
                                                                                 {4, "Info"},
                                                                                 {5, "WatchDog"},
                                                                                 {6, "ClearAll"},
                                                                                 {7, "Maintenance"},
                                                                                 {0, "Unknown"},
                                                                                 {8, "Unknown"}})
        EXPECT_STREQ(CStatusMessage::GetStatusTypeName(type), name);
}

TEST(StatusMessageCopy, CopyTakesCodeTypeAndFieldsButNotTheRelatedApplication) {
    CStatusMessage source(77, stUnattended);
    source.AddStringField(1, "a");
    source.SetRelated("other", 9, 3);
    CStatusMessage copy;
    // The target gets a related application of its own first. The checks after the copy then show
    // that it is reset to an empty name, 0 and -1, neither kept nor taken from the source.
    copy.SetRelated("mine", 1, 1);
    EXPECT_TRUE(copy.CopyFrom(source));
    // Equality holds although the source still names "other", so the related application plays no
    // part in IsEqual.
    EXPECT_TRUE(copy.IsEqual(source));
    EXPECT_EQ(copy.GetRelatedName(), "");
    EXPECT_EQ(copy.GetRelatedProcess(), 0);
    EXPECT_EQ(copy.GetRelatedInstance(), -1);

    // The position is carried from GetFirstField to GetNextField, so both calls must be given the
    // same variable.
    size_t position = 0;
    uint32_t id = 0, kind = 0, size = 0;
    const uint8_t* value = nullptr;
    bool key = false;
    ASSERT_TRUE(copy.GetFirstField(position, id, kind, value, size, key));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(kind, 5u);
    // The size counts the closing NUL: "a" takes two bytes.
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(key);
    EXPECT_FALSE(copy.GetNextField(position, id, kind, value, size, key));
    EXPECT_FALSE(CStatusMessage().GetFirstField(position, id, kind, value, size, key));

    // Clear keeps code and type of a message made with them.
    source.Clear();
    EXPECT_EQ(source.GetStatusNumber(), 77);
    EXPECT_EQ(source.GetStatusType(), stUnattended);
    copy.Clear();
    // The copy had taken over 77 and stUnattended, but it was made without arguments. Clear goes
    // back to what the constructor set, not to what CopyFrom brought.
    EXPECT_EQ(copy.GetStatusNumber(), -1);
    EXPECT_EQ(copy.GetStatusType(), stOk);
}

namespace {

// The framework's status poster as the status-message connection installs
// it: takes the whole message.
class RecordingSink final : public Tav::Ng::Startup::IStatusPoster {
public:
    // The posts in these tests must arrive as whole records, so a call by bare numbers fails the
    // test.
    void PostStatusMessage(uint32_t, uint32_t, uint32_t, const std::string&) override { ADD_FAILURE(); }
    int PostStatusRecord(const Tav::Ng::Startup::TStatusRecord& record) override {
        codes.push_back(record.m_statusNumber);
        last = record;
        // The name arrives as a pointer that may be null. Its text is copied here, because the
        // record kept in last holds only the pointer, and a std::string must not be built from
        // null.
        related = record.m_relatedName ? record.m_relatedName : "(null)";
        arguments = {record.m_relatedProcess, record.m_relatedInstance, record.m_noMerge, record.m_log};
        return result;
    }
    // Tests set this to tell the sink's answer from the one a post gives when status messages are
    // switched off, which is 1.
    int result = 1;
    std::vector<int32_t> codes;
    Tav::Ng::Startup::TStatusRecord last;
    std::string related;
    std::vector<int32_t> arguments;
};

// The option and the installed poster are shared by the whole process. The fixture puts the option
// back and removes the poster, so one test does not change the next.
class StatusPosting : public ::testing::Test {
protected:
    void SetUp() override { m_saved = CTav::GetOptions().m_bStatusMessages; }
    void TearDown() override {
        // The sink is a local of the test body. Removing it here also covers a body left early by
        // a failed ASSERT, where the hook would otherwise keep pointing at a destroyed object.
        Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(nullptr);
        CTav::GetOptions().m_bStatusMessages = m_saved;
    }
    bool m_saved = true;
};

}  // namespace

TEST_F(StatusPosting, SwitchedOffAPostDoesNothingAndLeavesTheMessage) {
    RecordingSink sink;
    Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&sink);
    CTav::GetOptions().m_bStatusMessages = false;
    CStatusMessage message(12, stError);
    message.AddStringField(1, "x");
    // The sink would answer 1 as well, so the result alone proves nothing; the empty list of codes
    // shows that it was not called.
    EXPECT_EQ(CStatusMessageInterface::PostStatusMessage(message, nullptr, 0, -1, 0, 1), 1);
    EXPECT_TRUE(sink.codes.empty());
    EXPECT_EQ(message.GetFields().size(), 1u);
}

TEST_F(StatusPosting, SwitchedOnAPostReachesTheSinkAndClearsTheCallersMessage) {
    RecordingSink sink;
    sink.result = 0;  // as a connection that is not initialised answers
    // SetStatusPoster returns the poster it replaces: null here, and the sink itself at the end of
    // the test.
    EXPECT_EQ(Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&sink), nullptr);
    CTav::GetOptions().m_bStatusMessages = true;
    CStatusMessage message(12, stError);
    message.AddStringField(1, "x");
    message.AddCodeField(7, 3);
    message.SetRelated("monitor", 9, 1);
    // A snapshot is needed because the post empties the message. CopyFrom leaves out the related
    // application, so that part is checked against literal values below.
    const CStatusMessage sent = [&] {
        CStatusMessage copy;
        copy.CopyFrom(message);
        return copy;
    }();
    // The 0 is the sink's own answer passed through to the caller. The fields are cleared all the
    // same, so a caller cannot post the same message again after a failure.
    EXPECT_EQ(CStatusMessageInterface::PostStatusMessage(message, "peer", 4, 2, 1, 0), 0);
    EXPECT_EQ(sink.codes, std::vector<int32_t>{12});
    // The whole message: type, every field as it was, the application it names.
    EXPECT_EQ(sink.last.m_statusType, stError);
    ASSERT_EQ(sink.last.m_fields.size(), sent.GetFields().size());
    for (size_t i = 0; i < sent.GetFields().size(); ++i) {
        EXPECT_EQ(sink.last.m_fields[i].m_dwFieldId, sent.GetFields()[i].m_dwFieldId);
        EXPECT_EQ(sink.last.m_fields[i].m_dwFieldKind, sent.GetFields()[i].m_dwFieldKind);
        EXPECT_EQ(sink.last.m_fields[i].m_data, sent.GetFields()[i].m_data);
        EXPECT_EQ(sink.last.m_fields[i].m_flag, sent.GetFields()[i].m_flag);
    }
    // A record carries two applications: the one set on the message ("monitor", 9, 1) and the one
    // given to the post call ("peer", 4, 2). They must not be mixed up.
    EXPECT_EQ(sink.last.m_ownRelatedName, "monitor");
    EXPECT_EQ(sink.last.m_ownRelatedProcess, 9);
    EXPECT_EQ(sink.last.m_ownRelatedInstance, 1);
    EXPECT_EQ(sink.related, "peer");
    EXPECT_EQ(sink.arguments, (std::vector<int32_t>{4, 2, 1, 0}));
    EXPECT_TRUE(message.GetFields().empty());
    // Clearing removes the fields only; the code given to the constructor stays, so the object can
    // be filled again for the same status.
    EXPECT_EQ(message.GetStatusNumber(), 12);
    // A message the caller cannot change is posted as it is.
    const CStatusMessage constant(13, stInfo);
    EXPECT_EQ(CStatusMessageInterface::PostStatusMessage(constant, nullptr, 0, -1, 0, 1), 0);
    EXPECT_EQ(sink.codes, (std::vector<int32_t>{12, 13}));
    EXPECT_EQ(Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(nullptr), &sink);
}

}  // namespace status_message_test

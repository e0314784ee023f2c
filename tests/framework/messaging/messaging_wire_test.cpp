// Byte vectors of the information-element encoding: records, every field
// type inside IEs, nested IEs, arrays, unknown IEs, older and newer senders,
// and malformed input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/messaging/Messaging.h"
#include "tests/framework/messaging/messaging_test_support.h"

using namespace Tav::Ng::Messaging;
using messaging_test::Hex;

namespace {

// Checks the byte format of messages by building records from hex text, decoding them into one
// message class that has an IE for each case, and comparing the values and the bytes encoded
// again. Expected records take their hashes from a fixed table instead of the code under test, so
// a wrong hash function cannot confirm itself. Encoding goes through one shared buffer, which is
// why the helpers copy the result out before another message is encoded. Malformed records must
// fail with an exact error text and leave a message that can still be dumped, encoded and decoded.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The first 8 bytes of the MD5 digest of each name, computed independently.
const std::pair<const char*, uint64_t> kHashes[] = {
    {"Text", 0x9dffbf69ffba8bc3ull},        {"Date", 0x44749712dbec183eull},
    {"Amount", 0xb2f40690858b404eull},      {"Address", 0xdd7bf230fde8d483ull},
    {"Caller", 0x14e7dd71a82eb3c2ull},      {"Location", 0xce5bf551379459c1ull},
    {"Numbers", 0xcbebfa21dbe8e87eull},     {"Profile", 0xcce99c598cfdb977ull},
    {"Future", 0xadff855173c9b92bull},      {"BandwidthStatsElement", 0x90ee7f00adcc514cull},
    {"MessageType", 0x20b67ff6d86442b2ull}, {"UserName", 0x7e20d471144b1bffull},
    {"Result", 0x8eea62084ca7e541ull},      {"", 0xd41d8cd98f00b204ull},
};

// A name that is missing from the table fails the test here, so the 0 returned afterwards does not
// pass silently as a hash.
uint64_t HashOf(const std::string& name) {
    for (const auto& [n, h] : kHashes) {
        if (name == n) return h;
    }
    ADD_FAILURE() << "no reference hash for " << name;
    return 0;
}

// One IE record: the name's hash, the contents' length, the contents.
std::vector<uint8_t> Record(const std::string& name, std::string_view contentsHex) {
    std::vector<uint8_t> contents = Hex(contentsHex);
    std::vector<uint8_t> record(12);
    const uint64_t hash = HashOf(name);
    // Big-endian: the first round shifts by 56 and stores the top byte, so the record for "Text"
    // starts with 9D FF.
    for (int i = 0; i < 8; ++i) record[i] = static_cast<uint8_t>(hash >> (56 - 8 * i));
    const uint32_t length = static_cast<uint32_t>(contents.size());
    // The length counts the contents only, not these 12 header bytes: "01 00000001 00" gives 00 00
    // 00 06.
    for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    record.insert(record.end(), contents.begin(), contents.end());
    return record;
}

// One string behind the version byte. "abc" becomes 01 00000004 61626300, where the length 4
// includes the NUL.
class CTextIE : public CIE {
public:
    TAV_NG_IE(CTextIE, "Text")
    CTextIE() { m_value.SetName("Value"); }
    CStringField m_value;
};

class CDateIE : public CIE {
public:
    TAV_NG_IE(CDateIE, "Date")
    CDateIE() { m_value.SetName("Value"); }
    CDateField m_value;
};

class CAmountIE : public CIE {
public:
    TAV_NG_IE(CAmountIE, "Amount")
    CAmountIE() { m_value.SetName("Value"); }
    CDecimalField m_value;
};

class CAddressIE : public CIE {
public:
    TAV_NG_IE(CAddressIE, "Address")
    CAddressIE() { m_value.SetName("Value"); }
    CIPAddressField m_value;
};

// Used only as a member of CCallerIE. Nested like this it is written without its hash: a presence
// byte, then a length and the contents if it is present.
class CLocationIE : public CIE {
public:
    TAV_NG_IE(CLocationIE, "Location")
    CLocationIE() {
        m_country.SetName("Country");
        m_city.SetName("City");
    }
    CIntField m_country;
    CStringField m_city;
};

class CCallerIE : public CIE {
public:
    TAV_NG_IE(CCallerIE, "Caller")
    CCallerIE() { m_name.SetName("Name"); }
    CStringField m_name;
    CLocationIE m_location;
};

// Element of the IE array. The array's record carries the hash of this element's name, and the
// elements inside it have only a length in front of them.
class CBandwidthStatsElement : public CIEArrayElement {
public:
    TAV_NG_IE(CBandwidthStatsElement, "BandwidthStatsElement")
    CBandwidthStatsElement() {
        m_kbps.SetName("Kbps");
        m_server.SetName("Server");
    }
    CUnsignedIntField m_kbps;
    CStringField m_server;
};

// Two arrays in a row: strings, which each carry their own length, and integers of a fixed 4
// bytes. The second can only be found once the first has been read completely.
class CNumbersIE : public CIE {
public:
    TAV_NG_IE(CNumbersIE, "Numbers")
    CNumbersIE() {
        m_texts.SetName("Texts");
        m_codes.SetName("Codes");
    }
    Fields::FieldArray m_texts;
    CFieldArray<CIntField> m_codes;
};

// The middle member is a string between two integers, so the version cases can leave out the last
// member, retire the middle one or append a fourth, and a shift in reading would show in A or C.
class CProfileIE : public CIE {
public:
    TAV_NG_IE(CProfileIE, "Profile")
    CProfileIE() {
        m_a.SetName("A");
        m_b.SetName("B");
        m_c.SetName("C");
    }
    CIntField m_a;
    CStringField m_b;
    CIntField m_c;
};

// The declaration order matters: it is the order of the encoded records and of the names in the
// posted status text, and the hash test expects the array at index 5. A new IE changes the
// expected count of 8 and the status text as well.
class CWireMessage : public CMessage {
public:
    CWireMessage() { BuildIETable(); }
    CTextIE m_text;
    CDateIE m_date;
    CAmountIE m_amount;
    CAddressIE m_address;
    CCallerIE m_caller;
    CIEArray<CBandwidthStatsElement> m_bandwidth;
    CNumbersIE m_numbers;
    CProfileIE m_profile;
};

// Returns a copy, because the encode buffer is shared by all messages and a later Encode
// overwrites it. The start is moved past the header space, so the result holds IE records only.
std::vector<uint8_t> EncodedBytes(CMessage& message) {
    EXPECT_TRUE(message.Encode());
    const uint8_t* start = CMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return {start, start + message.GetEncodedSize()};
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        // Two digits, a space and the terminating NUL fill the 4 bytes exactly.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X ", b);
        text += buf;
    }
    return text;
}

// --- IE identifiers -----------------------------------------------------------

TEST(MessagingIEHash, IsTheFirstEightBytesOfTheNamesMD5) {
    for (const auto& [name, hash] : kHashes) EXPECT_EQ(ComputeIEHash(name), hash) << name;
    EXPECT_EQ(ComputeIEHash(static_cast<const char*>(nullptr)), 0u);
    // A null name gives 0 even when the length passed with it is not 0.
    EXPECT_EQ(ComputeIEHash(nullptr, 5), 0u);
    // With a length only that many characters are hashed, so the name needs no NUL after "Text".
    EXPECT_EQ(ComputeIEHash("TextAndMore", 4), HashOf("Text"));
}

TEST(MessagingIEHash, EveryIEOfAMessageCarriesItsNamesHash) {
    CWireMessage message;
    ASSERT_EQ(message.GetIECount(), 8u);
    for (size_t i = 0; i < message.GetIECount(); ++i) {
        EXPECT_EQ(message.GetIE(i).GetHash(), HashOf(message.GetIE(i).GetName())) << message.GetIE(i).GetName();
    }
    // An array is named after its element class.
    EXPECT_STREQ(message.GetIE(5).GetName(), "BandwidthStatsElement");
}

// --- Vectors --------------------------------------------------------------------

struct WireCase {
    const char* name;
    std::vector<uint8_t> input;
    // The encoding of the decoded message (the input when empty).
    std::vector<uint8_t> reencoded;
    // May be null. Runs before the first decode and plants old values, to show that decoding
    // resets a member the input does not carry.
    std::function<void(CWireMessage&)> before;
    // Runs on the decoded message and again on one decoded from its encoding, so it may only test
    // what survives a round trip.
    std::function<void(const CWireMessage&)> check;
};

// An empty third member means that encoding gives back the input byte for byte. It is filled in
// where the encoder writes a different form, such as another record order, the version byte 01 or
// a string cut at its first NUL.
std::vector<WireCase> WireCases() {
    return {
        {"text",
         Record("Text", "01 00000004 61626300"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             EXPECT_TRUE(m.m_text.IsPresent());
             EXPECT_EQ(m.m_text.m_value.Get(), "abc");
             EXPECT_FALSE(m.m_date.IsPresent());
         }},
        {"empty text",
         Record("Text", "01 00000001 00"),
         {},
         nullptr,
         [](const CWireMessage& m) { EXPECT_EQ(m.m_text.m_value.Get(), ""); }},
        {"text with a NUL inside", Record("Text", "01 00000004 61006200"), Record("Text", "01 00000002 6100"), nullptr,
         [](const CWireMessage& m) { EXPECT_EQ(m.m_text.m_value.Get(), "a"); }},
        {"date",
         Record("Date", "01 07D9030F"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             // Two bytes for the year, one each for month and day: 07D9 is 7 * 256 + 217 = 2009,
             // then 03 and 0F.
             EXPECT_EQ(m.m_date.m_value.GetYear(), 2009);
             EXPECT_EQ(m.m_date.m_value.GetMonth(), 3);
             EXPECT_EQ(m.m_date.m_value.GetDay(), 15);
         }},
        {"decimal with places",
         Record("Amount", "01 000000000000007D 00000002"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             // The value is an integer with a count of decimal places: 7D is 125, and with 2
             // places that makes 1.25.
             EXPECT_EQ(m.m_amount.m_value.GetMantissa(), 125);
             EXPECT_EQ(m.m_amount.m_value.GetPlaces(), 2);
             EXPECT_DOUBLE_EQ(m.m_amount.m_value.GetValue(), 1.25);
         }},
        {"negative decimal",
         Record("Amount", "01 FFFFFFFFFFFFFFFD 00000000"),
         {},
         nullptr,
         [](const CWireMessage& m) { EXPECT_DOUBLE_EQ(m.m_amount.m_value.GetValue(), -3.0); }},
        {"IP address",
         Record("Address", "01 0A010203"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             EXPECT_EQ(m.m_address.m_value.GetText(), "10.1.2.3");
             EXPECT_EQ(m.m_address.m_value.GetHostOrder(), 0x0A010203u);
         }},
        {"nested IE",
         Record("Caller", "01 00000004 426F6200 01 00000010 01 0000002C 00000007 4C6F6E646F6E00"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             // After the name comes presence byte 01 and the nested length 10 hex = 16: version
             // byte 1, country 4, string length 4 and "London" with its NUL 7.
             EXPECT_EQ(m.m_caller.m_name.Get(), "Bob");
             EXPECT_TRUE(m.m_caller.m_location.IsPresent());
             EXPECT_EQ(m.m_caller.m_location.m_country.Get(), 44);
             EXPECT_EQ(m.m_caller.m_location.m_city.Get(), "London");
         }},
        {"nested IE absent",
         Record("Caller", "01 00000004 426F6200 00"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             EXPECT_TRUE(m.m_caller.IsPresent());
             // An absent nested IE is the single byte 00; no length or contents follow it.
             EXPECT_FALSE(m.m_caller.m_location.IsPresent());
         }},
        {"nested IE with presence byte 2 is absent", Record("Caller", "01 00000004 426F6200 02"),
         Record("Caller", "01 00000004 426F6200 00"), nullptr,
         [](const CWireMessage& m) { EXPECT_FALSE(m.m_caller.m_location.IsPresent()); }},
        {"IE array",
         Record("BandwidthStatsElement",
                "00000002 0000000A 01 00000064 00000001 00 0000000B 01 000000C8 00000002 6200"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             // The array has no version byte of its own and starts with the count. The first
             // element takes 1 + 4 + 4 + 1 = 10 bytes (0A), the second one more for its "b" (0B).
             ASSERT_EQ(m.m_bandwidth.GetCount(), 2);
             EXPECT_EQ(m.m_bandwidth[0].m_kbps.Get(), 100u);
             EXPECT_EQ(m.m_bandwidth[0].m_server.Get(), "");
             EXPECT_EQ(m.m_bandwidth[1].m_kbps.Get(), 200u);
             EXPECT_EQ(m.m_bandwidth[1].m_server.Get(), "b");
         }},
        {"IE array with bytes after the last element",
         Record("BandwidthStatsElement", "00000001 0000000A 01 00000064 00000001 00 0102030405"),
         Record("BandwidthStatsElement", "00000001 0000000A 01 00000064 00000001 00"), nullptr,
         [](const CWireMessage& m) { EXPECT_EQ(m.m_bandwidth.GetCount(), 1); }},
        {"field arrays",
         Record("Numbers", "01 00000002 00000002 6100 00000003 626300 00000002 00000001 FFFFFFFF"),
         {},
         nullptr,
         [](const CWireMessage& m) {
             ASSERT_EQ(m.m_numbers.m_texts.GetCount(), 2);
             EXPECT_EQ(m.m_numbers.m_texts[0], "a");
             EXPECT_EQ(m.m_numbers.m_texts[1], "bc");
             ASSERT_EQ(m.m_numbers.m_codes.GetCount(), 2);
             EXPECT_EQ(m.m_numbers.m_codes[0], 1);
             // Integers are sent in two's complement, so FFFFFFFF is -1.
             EXPECT_EQ(m.m_numbers.m_codes[1], -1);
         }},
        {"unknown IE is kept and sent after the known ones",
         Concat({Record("Text", "01 00000002 7800"), Record("Future", "01 AABBCC"), Record("Date", "01 07D9030F")}),
         Concat({Record("Text", "01 00000002 7800"), Record("Date", "01 07D9030F"), Record("Future", "01 AABBCC")}),
         nullptr,
         [](const CWireMessage& m) {
             ASSERT_EQ(m.GetUnknownIEs().size(), 1u);
             // The whole record is kept with its hash and length, not just the contents, so it can
             // be sent on unchanged.
             EXPECT_EQ(m.GetUnknownIEs()[0], Record("Future", "01 AABBCC"));
         }},
        {"older sender: contents end before the last member", Record("Profile", "00 00000007 00000002 6200"),
         Record("Profile", "01 00000007 00000002 6200 00000000"), [](CWireMessage& m) { m.m_profile.m_c = 99; },
         [](const CWireMessage& m) {
             EXPECT_EQ(m.m_profile.m_a.Get(), 7);
             EXPECT_EQ(m.m_profile.m_b.Get(), "b");
             // The contents end after B. The 99 planted before decoding must not survive, so a
             // member that was not sent falls back to 0, and encoding then writes that 0 out.
             EXPECT_EQ(m.m_profile.m_c.Get(), 0);
         }},
        {"newer sender: an appended member is kept and sent on",
         Record("Profile", "02 00 00 00000007 00000002 6200 00000009 0000002A"),
         Record("Profile", "01 00000007 00000002 6200 00000009 0000002A"), nullptr,
         [](const CWireMessage& m) {
             EXPECT_EQ(m.m_profile.m_c.Get(), 9);
             // The four bytes after C belong to no known member. They are kept and written behind
             // C again under version byte 01, and the second decode must still find them there.
             EXPECT_EQ(m.m_profile.GetMemberList().GetUnknownBytes(), Hex("0000002A"));
         }},
        {"newer sender: a retired member is reset and skipped", Record("Profile", "02 02 01 02 00000007 00000009"),
         Record("Profile", "01 00000007 00000001 00 00000009"), [](CWireMessage& m) { m.m_profile.m_b = "stale"; },
         [](const CWireMessage& m) {
             EXPECT_EQ(m.m_profile.m_a.Get(), 7);
             // B is listed as retired and has no bytes in the contents: 00000007 goes to A and
             // 00000009 straight to C. The planted "stale" must become empty, and the encoding
             // carries B as an empty string again.
             EXPECT_EQ(m.m_profile.m_b.Get(), "");
             EXPECT_EQ(m.m_profile.m_c.Get(), 9);
         }},
        {"an IE that occurs twice is decoded twice",
         Concat({Record("Text", "01 00000002 7800"), Record("Text", "01 00000002 7900")}),
         Record("Text", "01 00000002 7900"), nullptr,
         [](const CWireMessage& m) { EXPECT_EQ(m.m_text.m_value.Get(), "y"); }},
        {"no bytes",
         {},
         {},
         nullptr,
         [](const CWireMessage& m) {
             // Also runs on the second message: with every IE absent the encoding is empty too.
             for (size_t i = 0; i < m.GetIECount(); ++i) EXPECT_FALSE(m.GetIE(i).IsPresent());
         }},
    };
}

TEST(MessagingWire, VectorsDecodeAndEncodeStably) {
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.name);
        CWireMessage message;
        if (c.before) c.before(message);
        // ASSERT leaves the whole test, so the cases after a failing one do not run. The trace
        // above names the case.
        ASSERT_TRUE(message.Decode(c.input.data(), static_cast<uint32_t>(c.input.size()))) << message.GetErrorText();
        c.check(message);
        // Both are empty for the "no bytes" case, which then expects no output, as it should.
        const std::vector<uint8_t> expected = c.reencoded.empty() ? c.input : c.reencoded;
        const std::vector<uint8_t> encoded = EncodedBytes(message);
        EXPECT_EQ(ToHex(encoded), ToHex(expected));

        // Second round: the bytes just written must decode to the same values and encode to the
        // same bytes, so a message passed on repeatedly stops changing after the first encoding.
        CWireMessage again;
        ASSERT_TRUE(again.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) << again.GetErrorText();
        c.check(again);
        EXPECT_EQ(ToHex(EncodedBytes(again)), ToHex(expected));
    }
}

TEST(MessagingWire, BuiltMessageEncodesToTheVectors) {
    CWireMessage message;
    message.m_text.m_value = "abc";
    // Setting a value does not go into this test's bytes by itself; each plain IE is marked
    // present as well. The profile IE is left unmarked and has no record in the expected bytes.
    message.m_text.SetPresent(true);
    message.m_date.m_value.Set(2009, 3, 15);
    message.m_date.SetPresent(true);
    ASSERT_TRUE(message.m_amount.m_value.Set(1.25, 2));
    message.m_amount.SetPresent(true);
    ASSERT_TRUE(message.m_address.m_value.SetText("10.1.2.3"));
    message.m_address.SetPresent(true);
    message.m_caller.m_name = "Bob";
    message.m_caller.m_location.m_country = 44;
    message.m_caller.m_location.m_city = "London";
    // The nested IE has its own flag, separate from the caller's; it decides the presence byte
    // inside the caller's contents.
    message.m_caller.m_location.SetPresent(true);
    message.m_caller.SetPresent(true);
    CBandwidthStatsElement element;
    element.m_kbps = 100;
    // Stores a copy: the same element is changed and added again below, and the expected bytes
    // still hold 100 for the first. Adding is also enough to get the array encoded, without
    // SetPresent.
    message.m_bandwidth.Add(element);
    element.m_kbps = 200;
    element.m_server = "b";
    message.m_bandwidth.Add(element);
    message.m_numbers.m_texts.Add("a");
    message.m_numbers.m_texts.Add(std::string("bc"));
    message.m_numbers.m_codes.Add(1);
    message.m_numbers.m_codes.Add(-1);
    message.m_numbers.SetPresent(true);

    const auto expected = Concat({
        Record("Text", "01 00000004 61626300"),
        Record("Date", "01 07D9030F"),
        Record("Amount", "01 000000000000007D 00000002"),
        Record("Address", "01 0A010203"),
        Record("Caller", "01 00000004 426F6200 01 00000010 01 0000002C 00000007 4C6F6E646F6E00"),
        Record("BandwidthStatsElement", "00000002 0000000A 01 00000064 00000001 00 0000000B 01 000000C8 00000002 6200"),
        Record("Numbers", "01 00000002 00000002 6100 00000003 626300 00000002 00000001 FFFFFFFF"),
    });
    EXPECT_EQ(ToHex(EncodedBytes(message)), ToHex(expected));
}

TEST(MessagingWire, EmptyMessageEncodesToNothingAndTheHeaderIsLeftFree) {
    CWireMessage message;
    message.SetHeaderSize(5);
    ASSERT_TRUE(message.Encode());
    // The encoded size leaves out the reserved header bytes, the total size includes them.
    EXPECT_EQ(message.GetEncodedSize(), 0u);
    EXPECT_EQ(message.GetTotalSize(), 5u);

    message.m_text.m_value = "x";
    message.m_text.SetPresent(true);
    ASSERT_TRUE(message.Encode());
    // The record takes 12 header bytes, 1 version byte, 4 for the string length and 2 for "x" with
    // its NUL: 19.
    EXPECT_EQ(message.GetTotalSize(), 5u + 19u);
    const uint8_t* ies = CMessage::GetEncodeBuffer() + 5;
    EXPECT_EQ(std::vector<uint8_t>(ies, ies + 19), Record("Text", "01 00000002 7800"));
}

TEST(MessagingWire, ClearDropsUnknownIEsAndMarksEveryIEAbsent) {
    CWireMessage message;
    const auto input = Concat({Record("Text", "01 00000002 7800"), Record("Future", "01")});
    ASSERT_TRUE(message.Decode(input.data(), static_cast<uint32_t>(input.size())));
    message.Clear();
    EXPECT_TRUE(message.GetUnknownIEs().empty());
    EXPECT_FALSE(message.m_text.IsPresent());
    EXPECT_EQ(EncodedBytes(message).size(), 0u);
}

TEST(MessagingWire, LargeMessageGrowsTheSharedBufferUntilItFits) {
    class CBlobIE : public CIE {
    public:
        TAV_NG_IE(CBlobIE, "Blob")
        CBinaryField m_bytes;
    };
    class CBlobMessage : public CMessage {
    public:
        CBlobMessage() { BuildIETable(); }
        CBlobIE m_blob;
    };
    CBlobMessage message;
    // Less the record header, the version byte and the length of the binary field, so the encoded
    // message comes to exactly 150000 bytes.
    std::vector<uint8_t> bytes(150000 - 12 - 1 - 4);
    // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a piece lost or
    // shifted while the buffer grows is likely to show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    message.m_blob.m_bytes.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    message.m_blob.SetPresent(true);
    ASSERT_TRUE(message.Encode());
    EXPECT_EQ(message.GetEncodedSize(), 150000u);
    EXPECT_GE(CEncodeBuffer::GetInstance().GetCapacity(), 200000u);

    // Copied out of the shared buffer, so decoding does not depend on its contents.
    const std::vector<uint8_t> encoded(CMessage::GetEncodeBuffer(), CMessage::GetEncodeBuffer() + 150000);
    CBlobMessage decoded;
    ASSERT_TRUE(decoded.Decode(encoded.data(), 150000));
    ASSERT_EQ(decoded.m_blob.m_bytes.GetLength(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(decoded.m_blob.m_bytes.GetData(), decoded.m_blob.m_bytes.GetData() + bytes.size()),
              bytes);
}

// --- Malformed input --------------------------------------------------------------

struct BadCase {
    const char* name;
    std::vector<uint8_t> input;
    // Compared as a whole, so the positions and lengths in it are part of the expected behaviour.
    const char* error;
};

// Positions in the CMessage texts count from the start of the message, those in the CIEArray texts
// from the start of the IE's contents. In the overlong element case the contents hold 4 + 4 + 10 +
// 4 = 22 bytes before the second element, hence position 22 of 26.
std::vector<BadCase> BadCases() {
    // The length 2^32-1 is a case of its own because 12 + 4294967295 wraps to 11 in 32 bits, which
    // would look as if it fitted into the 13 bytes. The announced count of 3 elements fails early:
    // their length fields alone need 12 bytes and 7 remain.
    return {
        {"11 bytes", Hex("9DFFBF69FFBA8BC3 000000"),
         "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength 11, "
         "uiBufferPosition 0"},
        {"a record, then a cut header", Concat({Record("Text", "01 00000001 00"), Hex("0102030405")}),
         "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength 23, "
         "uiBufferPosition 18"},
        {"length beyond the bytes left", Hex("9DFFBF69FFBA8BC3 00000010 01000000"),
         "CMessage::Decode - IE contents over message boundary. uiMessageLength 16, uiBufferPosition of "
         "contents 12, uiCurrentIELength 16"},
        {"length 2^32-1", Hex("9DFFBF69FFBA8BC3 FFFFFFFF 01"),
         "CMessage::Decode - IE contents over message boundary. uiMessageLength 13, uiBufferPosition of "
         "contents 12, uiCurrentIELength 4294967295"},
        {"string without its NUL", Record("Text", "01 00000003 616263"),
         "CMessage::Decode - IE contents malformed. IE Text, uiBufferPosition of contents 12, uiCurrentIELength 8"},
        {"string length beyond the IE", Record("Text", "01 00000009 6100"),
         "CMessage::Decode - IE contents malformed. IE Text, uiBufferPosition of contents 12, uiCurrentIELength 7"},
        {"IE contents of 0 bytes (no version byte)", Record("Text", ""),
         "CMessage::Decode - IE contents malformed. IE Text, uiBufferPosition of contents 12, uiCurrentIELength 0"},
        {"negative decimal places", Record("Amount", "01 000000000000007D FFFFFFFE"),
         "CMessage::Decode - IE contents malformed. IE Amount, uiBufferPosition of contents 12, uiCurrentIELength 13"},
        {"array: fewer than 4 bytes", Record("BandwidthStatsElement", "000000"),
         "CIEArray::CPrivate::Decode - Number of elements over IE boundary. uiIELength 3"},
        {"array: 3 elements announced in 11 bytes", Record("BandwidthStatsElement", "00000003 00000001 01 0000"),
         "CIEArray::CPrivate::Decode - Number of elements too high. m_uiNumberOfFilledElements 3,  remaining number "
         "of bytes 7"},
        {"array: element length beyond the IE",
         Record("BandwidthStatsElement", "00000002 0000000A 01 00000064 00000001 00 000000FF 01 02 03 04"),
         "CIEArray::CPrivate::Decode - Element contents over IE boundary. uiIELength 26, uiBufferPosition of "
         "contents 22, uiCurrentArrayElementLength 255"},
        {"array: element length field cut",
         Record("BandwidthStatsElement", "00000002 0000000A 01 00000064 00000001 00 000000"),
         "CIEArray::CPrivate::Decode - Element length over IE boundary. uiIELength 21, uiBufferPosition 18"},
        {"nested IE length beyond the IE", Record("Caller", "01 00000004 426F6200 01 000000FF 01"),
         "CMessage::Decode - IE contents malformed. IE Caller, uiBufferPosition of contents 12, uiCurrentIELength 15"},
        {"field array count beyond the bytes", Record("Numbers", "01 000000FF 00000002 6100"),
         "CMessage::Decode - IE contents malformed. IE Numbers, uiBufferPosition of contents 12, "
         "uiCurrentIELength 11"},
        {"newer sender's retired list beyond the IE", Record("Profile", "02 02 09 02"),
         "CMessage::Decode - IE contents malformed. IE Profile, uiBufferPosition of contents 12, uiCurrentIELength 4"},
        {"newer sender's contents end early", Record("Profile", "02 00 00 00000007"),
         "CMessage::Decode - IE contents malformed. IE Profile, uiBufferPosition of contents 12, uiCurrentIELength 7"},
    };
}

// After a failed decode the message is consistent: it encodes, dumps and
// decodes its own encoding again.
void ExpectUsableAfterFailure(CWireMessage& message) {
    // Taken before encoding, so it shows the state the decode left. The dump of the message
    // decoded again must equal it, which means the encoding holds everything the dump shows. It
    // works after a successful decode too.
    const std::string dump = message.Dump();
    const std::vector<uint8_t> encoded = EncodedBytes(message);
    CWireMessage again;
    EXPECT_TRUE(again.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) << again.GetErrorText();
    EXPECT_EQ(again.Dump(), dump);
}

TEST(MessagingWire, MalformedInputFailsWithItsErrorText) {
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        CWireMessage message;
        EXPECT_FALSE(message.Decode(c.input.data(), static_cast<uint32_t>(c.input.size())));
        EXPECT_EQ(message.GetErrorText(), c.error);
        ExpectUsableAfterFailure(message);
    }
}

// A successful decode leaves the old text in place, so callers must go by the return value of
// Decode and not by whether the text is empty.
TEST(MessagingWire, ErrorTextStaysUntilTheNextFailure) {
    CWireMessage message;
    const auto bad = Hex("00");
    EXPECT_FALSE(message.Decode(bad.data(), 1));
    const std::string error = message.GetErrorText();
    const auto good = Record("Text", "01 00000001 00");
    EXPECT_TRUE(message.Decode(good.data(), static_cast<uint32_t>(good.size())));
    EXPECT_EQ(message.GetErrorText(), error);
}

TEST(MessagingWire, EveryTruncationAndEveryCorruptedByteFailsCleanlyOrDecodes) {
    const auto full = Concat({
        Record("Text", "01 00000004 61626300"),
        Record("Amount", "01 000000000000007D 00000002"),
        Record("Caller", "01 00000004 426F6200 01 00000010 01 0000002C 00000007 4C6F6E646F6E00"),
        Record("BandwidthStatsElement", "00000002 0000000A 01 00000064 00000001 00 0000000B 01 000000C8 00000002 6200"),
        Record("Numbers", "01 00000002 00000002 6100 00000003 626300 00000002 00000001 FFFFFFFF"),
        Record("Future", "01 02"),
    });
    // Runs from no bytes at all up to the full length, both included.
    for (size_t length = 0; length <= full.size(); ++length) {
        // A private copy, so that reads past the given length are caught.
        std::vector<uint8_t> input(full.begin(), full.begin() + length);
        CWireMessage message;
        // The result is ignored on purpose, because some cuts are valid: the first record is 21
        // bytes long, and a cut there leaves a complete message.
        message.Decode(input.data(), static_cast<uint32_t>(input.size()));
        ExpectUsableAfterFailure(message);
    }
    for (size_t i = 0; i < full.size(); ++i) {
        for (uint8_t value : {0x00, 0x01, 0x02, 0x7F, 0xFF}) {
            std::vector<uint8_t> input = full;
            // The outcome depends on the place: a changed hash byte can make a known IE an unknown
            // one that is kept, while a changed length or count can make the decode fail. A byte
            // that already has the value stays as it is.
            input[i] = value;
            CWireMessage message;
            message.Decode(input.data(), static_cast<uint32_t>(input.size()));
            ExpectUsableAfterFailure(message);
        }
    }
}

TEST(MessagingWire, FailedArrayDecodeCountsOnlyTheElementsDecoded) {
    CWireMessage message;
    // A previous decode filled a pool of 3 elements.
    const auto three = Record("BandwidthStatsElement",
                              "00000003 0000000A 01 00000001 00000001 00 0000000A 01 00000002 00000001 00 "
                              "0000000A 01 00000003 00000001 00");
    ASSERT_TRUE(message.Decode(three.data(), static_cast<uint32_t>(three.size())));
    ASSERT_EQ(message.m_bandwidth.GetCount(), 3);

    // Announces 3, the second element is malformed.
    const auto bad = Record("BandwidthStatsElement",
                            "00000003 0000000A 01 00000005 00000001 00 00000006 01 00000006 0000 00000000 00000000");
    // The second element has 6 bytes: version byte, Kbps and a single byte of the string length,
    // which needs 4.
    EXPECT_FALSE(message.Decode(bad.data(), static_cast<uint32_t>(bad.size())));
    // Only the first element counts, although the earlier decode had filled three.
    ASSERT_EQ(message.m_bandwidth.GetCount(), 1);
    EXPECT_EQ(message.m_bandwidth[0].m_kbps.Get(), 5u);
    // The index is checked against the count, so elements left from the earlier decode cannot be
    // reached.
    EXPECT_THROW(message.m_bandwidth[1], std::out_of_range);

    // Announces more than the bytes can hold: nothing is counted.
    const auto tooMany = Record("BandwidthStatsElement", "00000009 00000000");
    // Nine length fields need 36 bytes and 4 are left, so it fails before the first element.
    EXPECT_FALSE(message.Decode(tooMany.data(), static_cast<uint32_t>(tooMany.size())));
    EXPECT_EQ(message.m_bandwidth.GetCount(), 0);
    // The flag set by the earlier decodes is taken back as well, so the array is not encoded.
    EXPECT_FALSE(message.m_bandwidth.IsPresent());
}

TEST(MessagingWire, FailedFieldArrayDecodeCountsOnlyTheValuesDecoded) {
    CWireMessage message;
    // Three strings announced, the third has no NUL.
    const auto bad = Record("Numbers", "01 00000003 00000002 6100 00000002 6200 00000002 6363 00000000");
    EXPECT_FALSE(message.Decode(bad.data(), static_cast<uint32_t>(bad.size())));
    // "a" and "b" were read before "cc" failed for want of a NUL, and they stay in the array.
    ASSERT_EQ(message.m_numbers.m_texts.GetCount(), 2);
    EXPECT_EQ(message.m_numbers.m_texts[1], "b");
    // The failure ends the IE, so the count of the second array is never read.
    EXPECT_EQ(message.m_numbers.m_codes.GetCount(), 0);
    ExpectUsableAfterFailure(message);
}

// --- Status messages ----------------------------------------------------------------

class CRecordingPoster : public Tav::Ng::Startup::IStatusPoster {
public:
    // A failed decode must post through PostStatusFields; a call to this overload fails the test.
    void PostStatusMessage(uint32_t, uint32_t, uint32_t, const std::string&) override { ADD_FAILURE(); }
    void PostStatusFields(uint32_t statusType, uint32_t code,
                          const std::vector<std::pair<uint32_t, std::string>>& textFields) override {
        m_posts.push_back({statusType, code, textFields});
    }
    struct Post {
        uint32_t statusType;
        uint32_t code;
        std::vector<std::pair<uint32_t, std::string>> fields;
    };
    std::vector<Post> m_posts;
};

TEST(MessagingWire, FailedDecodePostsAStatusMessage) {
    CRecordingPoster poster;
    // The recorder lives on this function's stack, so the previous poster is kept and put back
    // before it goes out of scope.
    Tav::Ng::Startup::IStatusPoster* previous = Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(&poster);
    CWireMessage message;

    const auto cut = Hex("0102");
    EXPECT_FALSE(message.Decode(cut.data(), 2));
    const auto bad = Record("Text", "01 00000003 616263");
    EXPECT_FALSE(message.Decode(bad.data(), static_cast<uint32_t>(bad.size())));
    // Comes before the ASSERTs below, which can leave the function early and would otherwise keep
    // a pointer to the destroyed recorder installed. The checks above are EXPECTs and cannot skip
    // it.
    Tav::Ng::Startup::CModuleHooks::GetInstance().SetStatusPoster(previous);

    ASSERT_EQ(poster.m_posts.size(), 2u);
    EXPECT_EQ(poster.m_posts[0].statusType, 3u);
    EXPECT_EQ(poster.m_posts[0].code, 1159u);
    // A cut header names no IE, so there is one field: the error text followed by the list of the
    // IEs the message class defines, in declaration order.
    ASSERT_EQ(poster.m_posts[0].fields.size(), 1u);
    EXPECT_EQ(poster.m_posts[0].fields[0].first, 1106u);
    EXPECT_EQ(poster.m_posts[0].fields[0].second,
              "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength 2, "
              "uiBufferPosition 0 - Message definition contains "
              "IEs:[Text][Date][Amount][Address][Caller][BandwidthStatsElement][Numbers][Profile]");
    ASSERT_EQ(poster.m_posts[1].fields.size(), 2u);
    // When the contents of a known IE are malformed, a second field carries the name of that IE.
    EXPECT_EQ(poster.m_posts[1].fields[1], (std::pair<uint32_t, std::string>{1534u, "Text"}));

    // Without a poster (status messages switched off) nothing is posted.
    EXPECT_FALSE(message.Decode(cut.data(), 2));
    EXPECT_EQ(poster.m_posts.size(), 2u);
}

}  // namespace

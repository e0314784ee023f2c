// Field types: their bytes on the wire, their decoders' limits and their
// value texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"
#include "tests/framework/messaging/messaging_test_support.h"

using namespace Tav::Ng::Messaging;
using messaging_test::Hex;

namespace {

// One field of every type.
class CScalarsIE : public CIE {
public:
    // Fields take no registration calls here. They attach to this IE while it is being
    // constructed, so they have to be members of a CIE.
    TAV_NG_IE(CScalarsIE, "Scalars")
    CScalarsIE() {
        // Three fields are named. The rest, such as m_bool and m_int64, start without a name,
        // which the secrecy test relies on.
        m_string.SetName("String");
        m_int.SetName("Int");
        m_binary.SetName("Binary");
    }
    CStringField m_string;
    CIntField m_int;
    CUnsignedIntField m_unsigned;
    CInt64Field m_int64;
    CUnsignedInt64Field m_unsigned64;
    CByteField m_byte;
    CBoolField m_bool;
    CDecimalField m_decimal;
    CIPAddressField m_address;
    CBinaryField m_binary;
    CDateField m_date;
    CDateTimeField m_dateTime;
};

using FieldOf = CFieldIEMethods& (*)(CScalarsIE&);

// Encodes into a 256-byte scratch buffer and returns the written bytes alone, so the tests can
// compare whole vectors.
std::vector<uint8_t> EncodeField(CFieldIEMethods& field) {
    uint8_t buffer[256];
    const uint32_t length = field.GetEncodable()->Encode(buffer, sizeof buffer);
    EXPECT_NE(length, kCodingFailed);
    // The failure code is not a byte count, so it must not serve as the end of the range. The
    // function returns a value, which rules out ASSERT_NE, hence the EXPECT followed by an early
    // return.
    if (length == kCodingFailed) return {};
    return {buffer, buffer + length};
}

// Starts from an empty string, so the result is exactly what DumpValue produced for this one
// field.
std::string ValueText(CFieldIEMethods& field) {
    std::string text;
    field.GetEncodable()->DumpValue(0, text);
    return text;
}

// One row drives both directions: set and bytes check the encoder, bytes and text check the
// decoder.
struct EncodeCase {
    const char* name;
    // Picks the member from whichever object it is given, so one row can address the source and
    // the target alike.
    FieldOf field;
    // May be empty, in which case the field is encoded with the value it was constructed with.
    std::function<void(CScalarsIE&)> set;
    // Hex digits in big-endian order; the spaces merely separate the parts of a value, such as
    // length and contents.
    const char* bytes;
    // Value text after decoding the bytes.
    const char* text;
};

// The lambda captures nothing, so it converts to the plain function pointer FieldOf. The explicit
// return type matters: without it the lambda would return a copy of the member, and setting or
// decoding would miss the object under test.
#define FIELD(member) [](CScalarsIE& ie) -> CFieldIEMethods& { return ie.member; }

// A string's length counts its closing NUL, so "abc" is sent as 4 and then 61 62 63 00. A decimal
// is an 8-byte mantissa and a 4-byte number of places: 1.25 with 2 places gives 125, or 7D, and 2.
// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
std::vector<EncodeCase> EncodeCases() {
    // A date takes two bytes for the year and one each for month and day. Larger numbers lose
    // their high bits: 65536 + 7 is sent as 0007 and 256 + 1 as 01.
    return {
        {"empty string", FIELD(m_string), [](CScalarsIE& ie) { ie.m_string = ""; }, "00000001 00", "\"\""},
        {"abc", FIELD(m_string), [](CScalarsIE& ie) { ie.m_string = "abc"; }, "00000004 616263 00", "\"abc\""},
        {"int", FIELD(m_int), [](CScalarsIE& ie) { ie.m_int = -2; }, "FFFFFFFE", "-2"},
        {"unsigned int", FIELD(m_unsigned), [](CScalarsIE& ie) { ie.m_unsigned = 4000000000u; }, "EE6B2800",
         "4000000000"},
        {"int64", FIELD(m_int64), [](CScalarsIE& ie) { ie.m_int64 = -1; }, "FFFFFFFFFFFFFFFF", "-1"},
        {"unsigned int64", FIELD(m_unsigned64), [](CScalarsIE& ie) { ie.m_unsigned64 = 0x0102030405060708ull; },
         "0102030405060708", "72623859790382856"},
        {"byte", FIELD(m_byte), [](CScalarsIE& ie) { ie.m_byte = 200; }, "C8", "200"},
        {"true", FIELD(m_bool), [](CScalarsIE& ie) { ie.m_bool = true; }, "01", "true"},
        {"false", FIELD(m_bool), [](CScalarsIE& ie) { ie.m_bool = false; }, "00", "false"},
        {"decimal 1.25 with 2 places", FIELD(m_decimal), [](CScalarsIE& ie) { ie.m_decimal.Set(1.25, 2); },
         "000000000000007D 00000002", "1.250000"},
        {"decimal 2.5 rounds up", FIELD(m_decimal), [](CScalarsIE& ie) { ie.m_decimal.Set(2.5, 0); },
         "0000000000000003 00000000", "3.000000"},
        {"decimal -2.5 rounds down", FIELD(m_decimal), [](CScalarsIE& ie) { ie.m_decimal.Set(-2.5, 0); },
         "FFFFFFFFFFFFFFFD 00000000", "-3.000000"},
        {"decimal with 18 places", FIELD(m_decimal), [](CScalarsIE& ie) { ie.m_decimal.Set(1.0, 18); },
         "0DE0B6B3A7640000 00000012", "1.000000"},
        {"address text", FIELD(m_address), [](CScalarsIE& ie) { ie.m_address.SetText("10.1.2.3"); }, "0A010203",
         "10.1.2.3"},
        {"address that is no address", FIELD(m_address), [](CScalarsIE& ie) { ie.m_address.SetText("bad"); },
         "FFFFFFFF", "255.255.255.255"},
        {"address in classic short form", FIELD(m_address), [](CScalarsIE& ie) { ie.m_address.SetText("0x7f.1"); },
         "7F000001", "127.0.0.1"},
        {"address with trailing white space", FIELD(m_address),
         [](CScalarsIE& ie) { ie.m_address.SetText("192.168.0.1 "); }, "C0A80001", "192.168.0.1"},
        {"address in host order", FIELD(m_address), [](CScalarsIE& ie) { ie.m_address.SetHostOrder(0xC0A80001); },
         "C0A80001", "192.168.0.1"},
        {"address never set", FIELD(m_address), nullptr, "00000000", "0.0.0.0"},
        {"binary of 0 bytes", FIELD(m_binary), [](CScalarsIE& ie) { ie.m_binary.SetData(nullptr, 0); }, "00000000",
         "length  0"},
        {"binary", FIELD(m_binary),
         [](CScalarsIE& ie) {
             // This array is gone when the lambda returns, before the field is encoded, so the
             // case depends on SetData copying by default.
             const uint8_t b[] = {1, 2, 3};
             ie.m_binary.SetData(b, 3);
         },
         "00000003 010203", "length  3"},
        {"date", FIELD(m_date), [](CScalarsIE& ie) { ie.m_date.Set(2009, 3, 15); }, "07D9030F", "2009-03-15"},
        {"date keeps the low bits", FIELD(m_date), [](CScalarsIE& ie) { ie.m_date.Set(65536 + 7, 256 + 1, 2); },
         "00070102", "0007-01-02"},
        {"date and time", FIELD(m_dateTime),
         [](CScalarsIE& ie) {
             ie.m_dateTime.SetDate(2009, 3, 15);
             ie.m_dateTime.SetTime(23, 59, 7);
         },
         "07D9030F 173B07", "2009-03-15 23:59:07"},
    };
}

// Each case goes from value to bytes, then from the expected bytes into a fresh object and back to
// bytes. Decoding starts from the table's bytes rather than the encoder's output, so matching
// mistakes in both directions cannot cancel out.
TEST(MessagingFields, EncodeToTheirBytesAndDecodeBack) {
    for (const EncodeCase& c : EncodeCases()) {
        SCOPED_TRACE(c.name);
        CScalarsIE source;
        // Calling an empty std::function would throw, so a row without a setter is skipped here.
        if (c.set) c.set(source);
        CFieldIEMethods& field = c.field(source);
        const std::vector<uint8_t> expected = Hex(c.bytes);
        EXPECT_EQ(EncodeField(field), expected);

        // Too little room fails, for every shortfall.
        for (uint32_t room = 0; room < expected.size(); ++room) {
            // The extra byte keeps the vector from being empty when room is 0, so the encoder gets
            // a real pointer and has to refuse because of the room alone.
            std::vector<uint8_t> out(room + 1);
            EXPECT_EQ(field.GetEncodable()->Encode(out.data(), room), kCodingFailed) << room;
        }

        // A new object makes sure the decoded value comes from the bytes and not from what the
        // setter left behind.
        CScalarsIE target;
        CFieldIEMethods& decoded = c.field(target);
        const uint32_t consumed =
            decoded.GetEncodable()->Decode(expected.data(), static_cast<uint32_t>(expected.size()));
        EXPECT_EQ(consumed, expected.size());
        EXPECT_EQ(ValueText(decoded), c.text);
        // Encoding again finds what the text hides: a binary field's text shows its length but not
        // its contents, and a decimal's text does not show its places.
        EXPECT_EQ(EncodeField(decoded), expected);
        // Fewer bytes than the value needs fail.
        for (uint32_t available = 0; available < expected.size(); ++available) {
            // The copy holds exactly the available bytes, so a decoder reading too far leaves the
            // allocation instead of quietly finding the rest of the value.
            std::vector<uint8_t> cut(expected.begin(), expected.begin() + available);
            EXPECT_EQ(decoded.GetEncodable()->Decode(cut.data(), available), kCodingFailed) << available;
        }
    }
}

// Rows that must fail carry 0 and nullptr in the last two members, which are then not looked at.
struct DecodeCase {
    const char* name;
    FieldOf field;
    const char* bytes;
    bool ok;
    // Can be less than the input: 00000002 6100 FFFF uses 6 of its 8 bytes and leaves the last two
    // for whatever follows.
    uint32_t consumed;
    const char* text;
};

// These inputs could not come from encoding a field, or sit at a limit. A string needs a length of
// at least 1 and a NUL as its last byte; an earlier NUL ends the text but not the count, so 61 00
// 62 00 reads as "a" and still consumes 8 bytes.
TEST(MessagingFields, DecodersCheckTheirInput) {
    // The binary length FFFFFFFF tests for overflow: adding the 4 length bytes in 32 bits wraps to
    // 3, which would seem to fit the 5 bytes given. The decimal rows start just past the accepted
    // range of 0 to 18 places.
    const DecodeCase cases[] = {
        {"string of length 0", FIELD(m_string), "00000000", false, 0, nullptr},
        {"string without NUL at the end", FIELD(m_string), "00000002 6162", false, 0, nullptr},
        {"string longer than the bytes", FIELD(m_string), "00000005 6100", false, 0, nullptr},
        {"string with a NUL inside", FIELD(m_string), "00000004 61006200", true, 8, "\"a\""},
        {"string with bytes after it", FIELD(m_string), "00000002 6100 FFFF", true, 6, "\"a\""},
        {"bool 02 is false", FIELD(m_bool), "02", true, 1, "false"},
        {"bool FF is false", FIELD(m_bool), "FF", true, 1, "false"},
        {"decimal with negative places", FIELD(m_decimal), "000000000000007D FFFFFFFF", false, 0, nullptr},
        {"decimal with 19 places", FIELD(m_decimal), "000000000000007D 00000013", false, 0, nullptr},
        {"decimal with 64 places", FIELD(m_decimal), "000000000000007D 00000040", false, 0, nullptr},
        {"binary longer than the bytes", FIELD(m_binary), "00000005 01020304", false, 0, nullptr},
        {"binary of 2^32-1 bytes", FIELD(m_binary), "FFFFFFFF 01", false, 0, nullptr},
        {"year 65535", FIELD(m_date), "FFFF0101", true, 4, "65535-01-01"},
        {"date and time cut in the time", FIELD(m_dateTime), "07D9030F 173B", false, 0, nullptr},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScalarsIE ie;
        CFieldIEMethods& field = c.field(ie);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        const uint32_t consumed = field.GetEncodable()->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(consumed != kCodingFailed, c.ok);
        // Failing rows have a null text, which must not reach the string comparison.
        if (c.ok) {
            EXPECT_EQ(consumed, c.consumed);
            EXPECT_EQ(ValueText(field), c.text);
        }
    }
}

// The type name depends on the field's class, not on SetName: m_unsigned has no name and still
// reports UnsignedInt.
TEST(MessagingFields, TypeNames) {
    CScalarsIE ie;
    const std::pair<FieldOf, const char*> cases[] = {
        {FIELD(m_string), "String"},
        {FIELD(m_int), "Int"},
        {FIELD(m_unsigned), "UnsignedInt"},
        {FIELD(m_int64), "Int64"},
        {FIELD(m_unsigned64), "UnsignedInt64"},
        {FIELD(m_byte), "Byte"},
        {FIELD(m_bool), "Bool"},
        {FIELD(m_decimal), "Decimal"},
        {FIELD(m_address), "IPAddress"},
        {FIELD(m_binary), "Binary"},
        {FIELD(m_date), "Date"},
        {FIELD(m_dateTime), "DateTime"},
    };
    for (const auto& [field, name] : cases) {
        std::string text;
        field(ie).GetEncodable()->TypeName(text);
        EXPECT_EQ(text, name);
    }
}

TEST(MessagingFields, DecimalRefusesPlacesAndValuesItCannotHold) {
    CScalarsIE ie;
    // Sets the value that the refused calls below must leave in place, so the test stops if this
    // fails.
    ASSERT_TRUE(ie.m_decimal.Set(1.25, 2));
    // -1 and 19 are the nearest values outside the permitted places.
    EXPECT_FALSE(ie.m_decimal.Set(1.0, -1));
    EXPECT_FALSE(ie.m_decimal.Set(1.0, 19));
    // Scaled by 100 this is far beyond what a 64-bit mantissa can hold, whose limit is about
    // 9.2e18.
    EXPECT_FALSE(ie.m_decimal.Set(1e300, 2));
    // NaN compares false with every number, so a plain check against an upper and a lower limit
    // would not catch it.
    EXPECT_FALSE(ie.m_decimal.Set(std::numeric_limits<double>::quiet_NaN(), 0));
    EXPECT_FALSE(ie.m_decimal.Set(std::numeric_limits<double>::infinity(), 0));
    // Nothing changed.
    EXPECT_EQ(ie.m_decimal.GetMantissa(), 125);
    EXPECT_EQ(ie.m_decimal.GetPlaces(), 2);
    EXPECT_DOUBLE_EQ(ie.m_decimal.GetValue(), 1.25);
}

TEST(MessagingFields, DecimalsCompareByValueOrByMantissaAndPlaces) {
    CScalarsIE a;
    CScalarsIE b;
    // Mantissa 15 with 1 place here against 150 with 2 places below: the parts differ but the
    // value is the same, which is enough to be equal.
    a.m_decimal.Set(1.5, 1);
    b.m_decimal.Set(1.5, 2);
    EXPECT_TRUE(a.m_decimal.GetEncodable()->IsEqual(*b.m_decimal.GetEncodable()));
    b.m_decimal.Set(1.51, 1);  // mantissa 15, places 1, other value
    EXPECT_TRUE(a.m_decimal.GetEncodable()->IsEqual(*b.m_decimal.GetEncodable()));
    // Mantissa 16 against 15 and 1.6 against 1.5: neither way of comparing matches.
    b.m_decimal.Set(1.6, 1);
    EXPECT_FALSE(a.m_decimal.GetEncodable()->IsEqual(*b.m_decimal.GetEncodable()));
}

// Host order, network order and text describe one address, so setting it through one form must
// show in the other two.
TEST(MessagingFields, AddressKeepsItsThreeForms) {
    CScalarsIE ie;
    EXPECT_EQ(ie.m_address.GetHostOrder(), 0u);
    EXPECT_EQ(ie.m_address.GetNetworkOrder(), 0u);
    EXPECT_EQ(ie.m_address.GetText(), "0.0.0.0");

    ASSERT_TRUE(ie.m_address.SetText("1.2.3.4"));
    EXPECT_EQ(ie.m_address.GetHostOrder(), 0x01020304u);
    // Comparing with htonl keeps the expectation right on little-endian and big-endian machines.
    EXPECT_EQ(ie.m_address.GetNetworkOrder(), htonl(0x01020304u));
    ie.m_address.SetHostOrder(0x05060708u);
    EXPECT_EQ(ie.m_address.GetText(), "5.6.7.8");
    EXPECT_EQ(ie.m_address.GetNetworkOrder(), htonl(0x05060708u));

    // Fifteen characters is the longest address text; longer ones are refused.
    EXPECT_TRUE(ie.m_address.SetText("255.255.255.254"));
    EXPECT_FALSE(ie.m_address.SetText("255.255.255.254 "));
    EXPECT_FALSE(ie.m_address.SetText(std::string(4000, '1')));
    // Text refused for its length leaves the address alone, while "bad" in the encode table turns
    // into 255.255.255.255. Ending in 254 lets this check tell the two outcomes apart.
    EXPECT_EQ(ie.m_address.GetText(), "255.255.255.254");
    EXPECT_EQ(ie.m_address.GetHostOrder(), 0xFFFFFFFEu);

    ie.m_address.GetEncodable()->Reset();
    EXPECT_EQ(ie.m_address.GetText(), "0.0.0.0");
}

TEST(MessagingFields, DecodedBinaryOwnsItsBytes) {
    CScalarsIE ie;
    std::vector<uint8_t> receive = Hex("00000004 DEADBEEF");
    // 4 length bytes and 4 content bytes make 8.
    ASSERT_EQ(ie.m_binary.GetEncodable()->Decode(receive.data(), static_cast<uint32_t>(receive.size())), 8u);
    EXPECT_TRUE(ie.m_binary.OwnsData());
    // The receive buffer is reused, then freed.
    std::fill(receive.begin(), receive.end(), 0);
    // clear() keeps the allocation, so shrink_to_fit() is what asks for its release. The zero fill
    // before it exposes a field that still points here even if the memory stays.
    receive.clear();
    receive.shrink_to_fit();
    // Stops the test on a wrong length, because the next check reads 4 bytes through the pointer.
    ASSERT_EQ(ie.m_binary.GetLength(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(ie.m_binary.GetData(), ie.m_binary.GetData() + 4), Hex("DEADBEEF"));
}

TEST(MessagingFields, BinaryReusesItsBufferWhenTheDataFits) {
    CScalarsIE ie;
    const std::vector<uint8_t> eight(8, 0xAA);
    const std::vector<uint8_t> three(3, 0xBB);
    ie.m_binary.SetData(eight.data(), 8);
    // Kept to recognise the buffer later: an unchanged address means that nothing was allocated
    // anew.
    const uint8_t* buffer = ie.m_binary.GetData();
    ie.m_binary.SetData(three.data(), 3);
    EXPECT_EQ(ie.m_binary.GetData(), buffer);
    EXPECT_EQ(ie.m_binary.GetLength(), 3u);
    // Length 0 only empties the value.
    ie.m_binary.SetData(nullptr, 0);
    EXPECT_EQ(ie.m_binary.GetLength(), 0u);
    ie.m_binary.SetData(eight.data(), 8);
    // The 8-byte buffer outlived both the shorter value and the empty one, so 8 bytes fit again.
    EXPECT_EQ(ie.m_binary.GetData(), buffer);
    // Without a copy the value refers to the caller's bytes.
    ie.m_binary.SetData(three.data(), 3, false);
    // The field now depends on the lifetime of the vector three, which has to outlast its use.
    EXPECT_EQ(ie.m_binary.GetData(), three.data());
    EXPECT_FALSE(ie.m_binary.OwnsData());
    // Copying takes the bytes into a buffer of the copy's own.
    CScalarsIE copy;
    copy.m_binary = ie.m_binary;
    EXPECT_NE(copy.m_binary.GetData(), three.data());
    // Equality looks at the bytes, not at where they are stored or who owns them.
    EXPECT_TRUE(copy.m_binary.GetEncodable()->IsEqual(*ie.m_binary.GetEncodable()));
    // Clearing the IE empties dynamic content only.
    ie.m_int = 5;
    ie.GetMessageMethods().Clear();
    EXPECT_EQ(ie.m_binary.GetLength(), 0u);
    // Clear leaves plain values such as this 5 standing, so a caller who needs them reset must do
    // that separately.
    EXPECT_EQ(ie.m_int.Get(), 5);
}

// The credential must be a word of its own within the name, whatever its case. Pin counts in
// UserPIN and PinCode but not in Spinner or Pinguin, and Key counts in SSLKey and api_key but not
// in Monkey or Keyboard.
TEST(MessagingFields, CredentialNamesMakeFieldsSecret) {
    const std::pair<const char*, bool> cases[] = {
        {"Password", true},     {"password", true},    {"UserPassword", true}, {"NewPasswd", true},
        {"PWD", true},          {"Pin", true},         {"UserPIN", true},      {"PinCode", true},
        {"SessionKey", true},   {"SSLKey", true},      {"key", true},          {"api_key", true},
        {"Keys", true},         {"AuthToken", true},   {"Salt", true},         {"PasswordSalt", true},
        {"SharedSecret", true}, {"Credentials", true}, {"Passphrase", true},   {"OTP", true},
        {"Keyboard", false},    {"Spinner", false},    {"UserName", false},    {"Monkey", false},
        {"Result", false},      {"Passenger", false},  {"Pinguin", false},     {"", false},
    };
    for (const auto& [name, secret] : cases) EXPECT_EQ(IsCredentialName(name), secret) << name;

    CScalarsIE ie;
    ie.m_string.SetName("SessionToken");
    EXPECT_TRUE(ie.m_string.IsSecret());
    ie.m_int.SetName("Count");
    EXPECT_FALSE(ie.m_int.IsSecret());
    // Marks the field whatever its name is; Count alone would not.
    ie.m_int.MakeSecret();
    EXPECT_TRUE(ie.m_int.IsSecret());
    // A field once named as a credential stays secret when renamed, also
    // when nobody asked in between; its copies are secret too.
    ie.m_bool.SetName(std::string("UserPassword"));
    // The new name replaces the old text, so secrecy cannot be worked out from the current name
    // and has to be remembered by the field.
    ie.m_bool.SetName("Flag");
    EXPECT_TRUE(ie.m_bool.IsSecret());
    // The copy's m_bool is called Flag, so its secrecy can come only from the remembered mark.
    CScalarsIE copy(ie);
    EXPECT_TRUE(copy.m_string.IsSecret());
    EXPECT_TRUE(copy.m_bool.IsSecret());
    EXPECT_FALSE(copy.m_int64.IsSecret());
}

// A name given as a string (made at run time) is the field's own: copies
// keep it after the original and its text are gone, and renaming with a
// literal drops it.
TEST(MessagingFields, NamesMadeAtRunTimeOutliveTheirTextAndTheOriginal) {
    // Held by pointer so that it can be destroyed while the copy lives on.
    auto original = std::make_unique<CScalarsIE>();
    {
        std::string name = "Counter";
        name += std::to_string(7);
        original->m_int.SetName(name);
        // Overwrites the characters at the same length, so a field that had kept a pointer to them
        // would now read xxxxxxxx.
        name.assign(name.size(), 'x');
    }
    EXPECT_EQ(original->m_int.GetName(), "Counter7");
    CScalarsIE copy(*original);
    original.reset();
    EXPECT_EQ(copy.m_int.GetName(), "Counter7");
    EXPECT_EQ(copy.m_string.GetName(), "String");
    std::string definition;
    // The definition text is built from the field names, so it must find the copy's own name as
    // well.
    copy.GetMessageMethods().Definition(definition);
    EXPECT_NE(definition.find("Counter7"), std::string::npos) << definition;
    copy.m_int.SetName("Int");
    EXPECT_EQ(copy.m_int.GetName(), "Int");
}

}  // namespace

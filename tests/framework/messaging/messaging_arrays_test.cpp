// IE arrays, field arrays, enumeration fields and message fields.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"
#include "tests/framework/messaging/messaging_test_support.h"

using namespace Tav::Ng::Messaging;
using messaging_test::EncodeContents;
using messaging_test::Hex;

namespace {

// Encodes messages built from small IE classes, compares the bytes with expected hex and decodes
// them back, for IE arrays, field arrays, enumeration fields, nested messages and message holders.
// Members are recorded with the IE or message under construction, and BuildIETable closes each
// message constructor, so member counts are checked as well as bytes. Encoded copies the result
// out of the class-wide encode buffer, which lets one expression compare two encodings.
// EncodeContents gives the contents of one IE, without the 8-byte hash and 4-byte length that
// stand before it in a message.
std::vector<uint8_t> Encoded(CMessage& message) {
    EXPECT_TRUE(message.Encode());
    return {CMessage::GetEncodeBuffer(), CMessage::GetEncodeBuffer() + message.GetEncodedSize()};
}

enum class EColour : int32_t { Red = 1, Green = 2 };
const char* ColourName(EColour c) {
    switch (c) {
        case EColour::Red:
            return "Red";
        case EColour::Green:
            return "Green";
    }
    // Decoding stores numbers that have no enumerator, and those end up here: 0x7FFFFFFF is dumped
    // as "Unknown (2147483647)".
    return "Unknown";
}

// No name function is registered for this type, so a field of it dumps as the bare number.
enum class EMood : int32_t { Calm = 0 };

class CEntryElement : public CIEArrayElement {
public:
    TAV_NG_IE(CEntryElement, "Entry")
    CEntryElement() { m_value.SetName("Value"); }
    CIntField m_value;
};

// With nothing set, the contents of this IE are the byte 01, four zero counts, two zero
// enumeration values and the presence byte 0 of the nested array: 1 + 6 * 4 + 1 = 26 bytes.
class CListsIE : public CIE {
public:
    TAV_NG_IE(CListsIE, "Numbers")
    CListsIE() {
        m_ints.SetName("Ints");
        m_strings.SetName("Strings");
        m_int64s.SetName("Int64s");
        m_colours.SetName("Colours");
        m_colour.SetName("Colour");
        m_mood.SetName("Mood");
        // The function is registered for the type EColour, not for one field, so m_colour needs no
        // setup of its own. Constructing another CListsIE registers the same function again.
        CEnumFieldSpecificFeatures<EColour>::RegisterNameFunction(&ColourName);
    }
    // Declaration order is the order on the wire. The hex texts in the tests below count on it, as
    // does the short input that must run out exactly at m_colour.
    CFieldArray<CIntField> m_ints;
    // This array type names no element type and holds strings.
    Fields::FieldArray m_strings;
    CFieldArray<CInt64Field> m_int64s;
    CFieldArray<CEnumField<EColour>> m_colours;
    CEnumField<EColour> m_colour;
    Fields::EnumField<EMood> m_mood;
    CIEArray<CEntryElement> m_entries;  // a nested array
};

class CInnerIEForArrays : public CIE {
public:
    TAV_NG_IE(CInnerIEForArrays, "Last")
    CInnerIEForArrays() { m_text.SetName("Text"); }
    CStringField m_text;
};

class CArraysMessage : public CMessage {
public:
    // The body runs after the members have been constructed, so the table can take in both
    // m_entries and m_lists.
    CArraysMessage() { BuildIETable(); }
    CIEArray<CEntryElement> m_entries;
    CListsIE m_lists;
};

CEntryElement Entry(int32_t value) {
    CEntryElement e;
    e.m_value = value;
    return e;
}

// The presence of an IE array follows from its elements. With none it leaves nothing on the wire,
// and Add alone is enough to have it encoded, without a SetPresent call.
TEST(MessagingArrays, EmptyIEArrayIsAbsent) {
    CArraysMessage message;
    EXPECT_FALSE(message.m_entries.IsPresent());
    EXPECT_TRUE(Encoded(message).empty());
    // As a nested member it is the presence byte 0.
    message.m_lists.SetPresent(true);
    // The six zero words are the counts of Ints, Strings, Int64s and Colours and the values of
    // Colour and Mood.
    EXPECT_EQ(EncodeContents(message.m_lists.GetMessageMethods()),
              Hex("01 00000000 00000000 00000000 00000000 00000000 00000000 00"));
    message.m_lists.m_entries.Add(Entry(5));
    // The presence byte 1 is followed by the length 0000000D: 4 bytes of count, 4 of element
    // length and 5 of element, which are its own 01 and the value 5.
    EXPECT_EQ(
        EncodeContents(message.m_lists.GetMessageMethods()),
        Hex("01 00000000 00000000 00000000 00000000 00000000 00000000 01 0000000D 00000001 00000005 01 00000005"));
}

// Clear sets the count to 0 but keeps the five element objects, and Add fills them again from the
// front. A pointer to an element therefore still points at an element after Clear, though its
// value changes with the next Add.
TEST(MessagingArrays, PoolIsKeptAcrossClears) {
    CArraysMessage message;
    for (int i = 0; i < 5; ++i) message.m_entries.Add(Entry(i));
    const CEntryElement* first = &message.m_entries[0];
    message.Clear();
    EXPECT_EQ(message.m_entries.GetCount(), 0);
    message.m_entries.Add(Entry(10));
    message.m_entries.Add(Entry(11));
    EXPECT_EQ(message.m_entries.GetPoolSize(), 5u);
    EXPECT_EQ(message.m_entries.GetCount(), 2);
    EXPECT_EQ(&message.m_entries[0], first);
    EXPECT_EQ(message.m_entries[1].m_value.Get(), 11);
}

// Growing the pool must not move existing elements, as a plain vector of elements would when it
// reallocates. Addresses taken after the first decode are checked again once Add has taken the
// pool from 3 to 40, and element 0 once more after a decode has taken it to 45.
TEST(MessagingArrays, PooledElementsKeepTheirPlaceAsThePoolGrows) {
    CArraysMessage source;
    for (int i = 0; i < 3; ++i) source.m_entries.Add(Entry(i));
    const std::vector<uint8_t> bytes = Encoded(source);
    CArraysMessage message;
    ASSERT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(message.m_entries.GetPoolSize(), 3u);
    const CEntryElement* decoded[3];
    for (int i = 0; i < 3; ++i) decoded[i] = &message.m_entries[i];
    for (int i = 3; i < 40; ++i) message.m_entries.Add(Entry(i));
    EXPECT_EQ(message.m_entries.GetPoolSize(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(message.m_entries[i].m_value.Get(), i);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&message.m_entries[i], decoded[i]);
    // A decode that needs more elements than are pooled adds them after the others.
    CArraysMessage longer;
    // The values start at 100 so that leftovers of the pooled 0 to 39 would show. Element 44 must
    // read 100 + 44 = 144.
    for (int i = 0; i < 45; ++i) longer.m_entries.Add(Entry(100 + i));
    const std::vector<uint8_t> more = Encoded(longer);
    ASSERT_TRUE(message.Decode(more.data(), static_cast<uint32_t>(more.size())));
    EXPECT_EQ(message.m_entries.GetPoolSize(), 45u);
    EXPECT_EQ(&message.m_entries[0], decoded[0]);
    EXPECT_EQ(message.m_entries[44].m_value.Get(), 144);
    // Each element is an object of its own: its members are its own.
    EXPECT_EQ(message.m_entries[44].GetMemberList().GetMemberCount(), 1u);
    EXPECT_TRUE(message.m_entries.GetMessageMethods().IsEqual(longer.m_entries.GetMessageMethods()));
}

TEST(MessagingArrays, LongArraysAreMadeInBlocksAndKeepTheirOrder) {
    // More elements than one decode makes in one block, then more added one by one.
    CArraysMessage source;
    for (int i = 0; i < 1500; ++i) source.m_entries.Add(Entry(i));
    const std::vector<uint8_t> bytes = Encoded(source);
    CArraysMessage message;
    ASSERT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(message.m_entries.GetCount(), 1500);
    EXPECT_EQ(message.m_entries.GetPoolSize(), 1500u);
    // Both ends of the decoded run are remembered; neither may move when ten more elements are
    // added one by one.
    const CEntryElement* first = &message.m_entries[0];
    const CEntryElement* last = &message.m_entries[1499];
    for (int i = 1500; i < 1510; ++i) message.m_entries.Add(Entry(i));
    for (int i = 0; i < 1510; ++i) ASSERT_EQ(message.m_entries[i].m_value.Get(), i);
    EXPECT_EQ(&message.m_entries[0], first);
    EXPECT_EQ(&message.m_entries[1499], last);
    EXPECT_TRUE(message.m_entries.GetMessageMethods().IsEqual(message.m_entries.GetMessageMethods()));
    for (int i = 1500; i < 1510; ++i) source.m_entries.Add(Entry(i));
    // 1500 decoded elements plus 10 added ones must encode like 1510 added ones: how an element
    // was made does not show on the wire.
    EXPECT_EQ(Encoded(message), Encoded(source));
    // Clearing empties every pooled element; a shorter decode reuses the first ones.
    message.Clear();
    EXPECT_EQ(message.m_entries.GetCount(), 0);
    // Indexing is limited by the count, not by the pool. The object for element 0 still exists
    // here, but with a count of 0 the access throws.
    EXPECT_THROW(message.m_entries[0], std::out_of_range);
    CArraysMessage one;
    one.m_entries.Add(Entry(42));
    const std::vector<uint8_t> shorter = Encoded(one);
    ASSERT_TRUE(message.Decode(shorter.data(), static_cast<uint32_t>(shorter.size())));
    // The pool does not shrink: 1510 objects stay although one is in use.
    EXPECT_EQ(message.m_entries.GetPoolSize(), 1510u);
    ASSERT_EQ(message.m_entries.GetCount(), 1);
    EXPECT_EQ(&message.m_entries[0], first);
    EXPECT_EQ(message.m_entries[0].m_value.Get(), 42);
}

// Members declared after an array in the same IE belong to that IE, and the
// IEs after it to the message.
class CAroundArrayIE : public CIE {
public:
    TAV_NG_IE(CAroundArrayIE, "Around")
    CAroundArrayIE() {
        m_before.SetName("Before");
        m_after.SetName("After");
    }
    CIntField m_before;
    // The array has an element prototype with members of its own. They must not land in this IE's
    // member list, which holds four: Before, the array, the lists and After.
    CIEArray<CEntryElement> m_entries;
    CListsIE m_lists;
    CIntField m_after;
};

// An element holding an IE, of a class no other test uses: its definition
// is first made while the message below is constructed.
class CPairElement : public CIEArrayElement {
public:
    TAV_NG_IE(CPairElement, "Pair")
    CPairElement() { m_key.SetName("Key"); }
    CStringField m_key;
    CListsIE m_lists;
};

class CAroundMessage : public CMessage {
public:
    CAroundMessage() { BuildIETable(); }
    CIEArray<CPairElement> m_pairs;
    CAroundArrayIE m_around;
    CIEArray<CEntryElement> m_entries;
    CInnerIEForArrays m_last;
};

// Checks the ownership recorded during construction first, then that encoding and decoding follow
// it. An array counts as one IE of the message, so m_around is at index 1 and m_last at index 3.
// The members of an element are found through the array's prototype: Key and the lists, two in
// all.
TEST(MessagingArrays, MembersAfterAnArrayBelongToTheEnclosingIE) {
    CAroundMessage message;
    EXPECT_EQ(message.GetIECount(), 4u);
    EXPECT_EQ(&message.GetIE(1), &message.m_around.GetMessageMethods());
    EXPECT_EQ(&message.GetIE(3), &message.m_last.GetMessageMethods());
    EXPECT_EQ(message.m_around.GetMemberList().GetMemberCount(), 4u);
    EXPECT_EQ(message.m_last.GetMemberList().GetMemberCount(), 1u);
    EXPECT_EQ(message.m_pairs.GetPrototype().GetMemberList().GetMemberCount(), 2u);
    // The construction stack is a single shared instance, so a frame left behind would outlast
    // this test. A count of 1 is its resting state in these tests.
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);

    message.m_around.m_before = 1;
    message.m_around.m_after = 2;
    message.m_around.m_entries.Add(Entry(7));
    message.m_around.SetPresent(true);
    CPairElement pair;
    pair.m_key = "k";
    pair.m_lists.m_ints.Add(9);
    pair.m_lists.SetPresent(true);
    // Add stores a copy, so adding the same object twice gives two elements.
    message.m_pairs.Add(pair);
    message.m_pairs.Add(pair);
    const auto bytes = Encoded(message);
    CAroundMessage decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) << decoded.GetErrorText();
    EXPECT_EQ(decoded.m_around.m_after.Get(), 2);
    ASSERT_EQ(decoded.m_around.m_entries.GetCount(), 1);
    EXPECT_EQ(decoded.m_around.m_entries[0].m_value.Get(), 7);
    ASSERT_EQ(decoded.m_pairs.GetCount(), 2);
    // Elements made by the decode have their own members, nested IE included.
    EXPECT_EQ(decoded.m_pairs[1].GetMemberList().GetMemberCount(), 2u);
    EXPECT_EQ(decoded.m_pairs[1].m_key.Get(), "k");
    EXPECT_EQ(decoded.m_pairs[1].m_lists.m_ints[0], 9);
    // The decode constructed elements outside of a message constructor, and that must leave the
    // stack at rest too.
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);
}

// Throws from its constructor once `s_allowed` reaches 0 (unlimited while negative).
class CFragileElement : public CIEArrayElement {
public:
    TAV_NG_IE(CFragileElement, "Fragile")
    CFragileElement() {
        m_value.SetName("Value");
        // With s_allowed at 1 the first element lowers it to 0 and the second throws. By then
        // m_value is constructed and named, so the failure comes in the middle of making an
        // element.
        if (s_allowed == 0) throw std::runtime_error("no memory");
        if (s_allowed > 0) --s_allowed;
    }
    // A defaulted copy does not run the constructor above, so copying an element takes nothing
    // from s_allowed and does not reach its throw.
    CFragileElement(const CFragileElement&) = default;
    CFragileElement& operator=(const CFragileElement&) = default;
    static inline int s_allowed = -1;
    CIntField m_value;
};

TEST(MessagingArrays, ElementThatFailsToBeMadeLeavesAUsablePool) {
    // Constructed while s_allowed is still -1, so the limit set below applies to the elements that
    // the decode makes.
    CIEArray<CFragileElement> array;
    const auto three = Hex("00000003 00000005 01 00000001 00000005 01 00000002 00000005 01 00000003");
    // The input is the count 3, then for each element the length 5, the byte 01 and a value. One
    // element can be made, and the second stops the decode.
    CFragileElement::s_allowed = 1;
    EXPECT_THROW(array.GetMessageMethods().Decode(three.data(), static_cast<uint32_t>(three.size())),
                 std::runtime_error);
    // The counter is static and now 0; without this reset the second decode would throw as well.
    CFragileElement::s_allowed = -1;
    // The count is 0 after the failure, although the one finished element stays in the pool. The
    // next decode has to make just two more to reach three.
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetPoolSize(), 1u);
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);
    ASSERT_TRUE(array.GetMessageMethods().Decode(three.data(), static_cast<uint32_t>(three.size())));
    ASSERT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetPoolSize(), 3u);
    EXPECT_EQ(array[2].m_value.Get(), 3);
}

TEST(MessagingArrays, CopyAppendsTheOthersElements) {
    CArraysMessage source;
    CArraysMessage target;
    source.m_entries.Add(Entry(1));
    source.m_entries.Add(Entry(2));
    for (int i = 0; i < 3; ++i) target.m_entries.Add(Entry(10 + i));
    // Copy adds to what is there: 3 elements and 2 copied ones make 5, with the copies at index 3
    // and 4.
    target.m_entries.GetMessageMethods().Copy(source.m_entries.GetMessageMethods());
    ASSERT_EQ(target.m_entries.GetCount(), 5);
    EXPECT_EQ(target.m_entries[3].m_value.Get(), 1);
    EXPECT_EQ(target.m_entries[4].m_value.Get(), 2);
    // Assignment replaces.
    target.m_entries = source.m_entries;
    EXPECT_EQ(target.m_entries.GetCount(), 2);
    EXPECT_TRUE(target.m_entries.GetMessageMethods().IsEqual(source.m_entries.GetMessageMethods()));
}

TEST(MessagingArrays, FieldArrayEncodings) {
    CArraysMessage message;
    CListsIE& lists = message.m_lists;
    lists.m_ints.Add(1);
    lists.m_ints.Add(2);
    lists.m_strings.Add("a");
    lists.m_strings.Add("bc");
    lists.m_int64s.Add(int64_t{-1});
    lists.m_colours.Add(EColour::Green);
    lists.m_colour = EColour::Red;
    lists.SetPresent(true);
    // An array is its count followed by its values. The length of a string includes the ending
    // zero byte, so "a" is 00000002 6100 and "bc" is 00000003 626300. The last group is Colour as
    // 1, the untouched Mood as 0 and the presence byte of the empty m_entries.
    EXPECT_EQ(EncodeContents(lists.GetMessageMethods()), Hex("01 00000002 00000001 00000002"
                                                             " 00000002 00000002 6100 00000003 626300"
                                                             " 00000001 FFFFFFFFFFFFFFFF"
                                                             " 00000001 00000002"
                                                             " 00000001 00000000 00"));

    CArraysMessage decoded;
    const auto bytes = EncodeContents(lists.GetMessageMethods());
    // Decodes straight into the IE, since these bytes lack the hash and length that
    // CMessage::Decode reads first.
    ASSERT_TRUE(decoded.m_lists.GetMessageMethods().Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(decoded.m_lists.m_strings[1], "bc");
    EXPECT_EQ(decoded.m_lists.m_int64s[0], -1);
    // An array element compares as a plain number, while Get on the single field below gives the
    // enumeration type.
    EXPECT_EQ(decoded.m_lists.m_colours[0], 2);
    EXPECT_EQ(decoded.m_lists.m_colour.Get(), EColour::Red);
    EXPECT_TRUE(decoded.m_lists.GetMessageMethods().IsEqual(lists.GetMessageMethods()));
}

TEST(MessagingArrays, FieldArrayDecoderChecksItsInput) {
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
        // The count expected afterwards, for a failed decode too.
        int32_t count;
    };
    // Five values with 4 bytes left are refused before the first is read, so the count is 0. Two
    // values with 6 bytes left do start: the first is kept, the second has 2 of its 4 bytes and
    // fails, so the count is 1. A byte after the values is no error, because in an IE the next
    // member follows there.
    const Case cases[] = {
        {"count field cut", "0000", false, 0},
        {"more values than bytes", "00000005 00000001", false, 0},
        {"second value cut", "00000002 00000001 0000", false, 1},
        {"two values", "00000002 00000001 00000002", true, 2},
        {"bytes after the values", "00000001 00000001 FF", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArraysMessage message;
        // Old values that no case may leave counted, not even one whose decode fails.
        message.m_lists.m_ints.Add(7);
        message.m_lists.m_ints.Add(8);
        message.m_lists.m_ints.Add(9);
        const auto bytes = Hex(c.bytes);
        EXPECT_EQ(message.m_lists.m_ints.GetEncodable()->Decode(bytes.data(), static_cast<uint32_t>(bytes.size())) !=
                      kCodingFailed,
                  c.ok);
        EXPECT_EQ(message.m_lists.m_ints.GetCount(), c.count);
        // No case needs more than two elements, so the three made by Add are enough and the pool
        // stays as it is.
        EXPECT_EQ(message.m_lists.m_ints.GetPoolSize(), 3u);
    }
}

TEST(MessagingArrays, EnumerationsAcceptAnyValueAndReportShortInput) {
    CArraysMessage message;
    const auto big = Hex("7FFFFFFF");
    // Decode returns the number of bytes it used. The value has no enumerator and is accepted all
    // the same, so it is read back as a number with GetRaw.
    ASSERT_EQ(message.m_lists.m_colour.GetEncodable()->Decode(big.data(), 4), 4u);
    EXPECT_EQ(message.m_lists.m_colour.GetRaw(), 0x7FFFFFFF);
    std::string text;
    message.m_lists.m_colour.GetEncodable()->DumpValue(0, text);
    EXPECT_EQ(text, "Unknown (2147483647)");
    message.m_lists.m_colour = EColour::Green;
    text.clear();
    message.m_lists.m_colour.GetEncodable()->DumpValue(0, text);
    EXPECT_EQ(text, "Green (2)");
    // Without a name function only the number.
    text.clear();
    message.m_lists.m_mood.GetEncodable()->DumpValue(0, text);
    EXPECT_EQ(text, "0");
    text.clear();
    message.m_lists.m_colour.GetEncodable()->TypeName(text);
    EXPECT_EQ(text, "Enum");

    // Too few bytes: an error text for the message being decoded.
    const auto lists = Hex("01 00000000 00000000 00000000 00000000 0000");
    // A hash and the length 00000013 (19) go in front of the contents. Those hold the byte 01 and
    // four empty arrays, 17 bytes, which leaves 2 for Colour where it needs 4: the 2 in the error
    // text below.
    std::vector<uint8_t> record = Hex("CBEBFA21DBE8E87E 00000013");
    record.insert(record.end(), lists.begin(), lists.end());
    ASSERT_EQ(record.size(), 12u + 19u);
    EXPECT_FALSE(message.Decode(record.data(), static_cast<uint32_t>(record.size())));
    EXPECT_EQ(message.GetErrorText(),
              "CEnumFieldElement::CPrivate::Decode - Value over IE boundary. uiRemainingBufferSize 2");
}

// --- Message fields --------------------------------------------------------------

class CInnerIE : public CIE {
public:
    TAV_NG_IE(CInnerIE, "Inner")
    CInnerIE() { m_text.SetName("Text"); }
    CStringField m_text;
};

class CInnerMessage : public CMessage {
public:
    CInnerMessage() { BuildIETable(); }
    CInnerIE m_inner;
};

class CHolderIE : public CIE {
public:
    TAV_NG_IE(CHolderIE, "Holder")
    CHolderIE() {
        m_before.SetName("Before");
        m_nested.SetName("Nested");
        m_after.SetName("After");
    }
    CIntField m_before;
    // This field brings a complete message, with its own BuildIETable call, in between two fields
    // of the IE. m_after must still be recorded here, which makes three members.
    CMessageField<CInnerMessage> m_nested;
    CIntField m_after;
};

class COuterMessage : public CMessage {
public:
    COuterMessage() { BuildIETable(); }
    CHolderIE m_holder;
    CInnerIE m_inner;  // an IE of the same name in another message class
};

TEST(MessagingMessageFields, NestedMessageKeepsTheEnclosingConstructionIntact) {
    COuterMessage message;
    // Holder and Inner. The IE inside the nested message is counted by that message and not here.
    EXPECT_EQ(message.GetIECount(), 2u);
    EXPECT_EQ(message.m_holder.GetMemberList().GetMemberCount(), 3u);
    EXPECT_EQ(message.m_holder.m_nested->GetIECount(), 1u);
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);
}

TEST(MessagingMessageFields, EncodeInPlaceAndDecode) {
    COuterMessage message;
    message.m_holder.SetPresent(true);
    message.m_holder.m_before = 1;
    message.m_holder.m_after = 2;
    // A nested message with nothing present is just the length 00000000, so the IE has 1 + 4 + 4 +
    // 4 = 13 bytes (0000000D). The absent m_inner of the outer message leaves no trace.
    EXPECT_EQ(Encoded(message), Hex("D6A0BC72FE7314BF 0000000D 01 00000001 00000000 00000002"));

    message.m_holder.m_nested->m_inner.m_text = "hi";
    message.m_holder.m_nested->m_inner.SetPresent(true);
    const auto bytes = Encoded(message);
    // The nested message is written as a full record: 8 bytes of hash, 4 of length and 8 of
    // contents make 20 (00000014). The enclosing IE grows by the same amount, from 13 to 33
    // (00000021).
    EXPECT_EQ(bytes, Hex("D6A0BC72FE7314BF 00000021 01 00000001 00000014 A1684698AC3D8FFD 00000008 01 00000003 686900"
                         " 00000002"));

    COuterMessage decoded;
    ASSERT_TRUE(decoded.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) << decoded.GetErrorText();
    EXPECT_EQ(decoded.m_holder.m_nested->m_inner.m_text.Get(), "hi");
    EXPECT_EQ(decoded.m_holder.m_after.Get(), 2);
    // The nested record belongs to an IE of the same name as this member and must still not reach
    // it.
    EXPECT_FALSE(decoded.m_inner.IsPresent());
}

TEST(MessagingMessageFields, NestedFailuresAndUnknownIEs) {
    // The nested message holds an unknown IE: kept by the nested message.
    const auto withUnknown = Hex("D6A0BC72FE7314BF 00000019 01 00000001 0000000C ADFF855173C9B92B 00000000 00000002");
    // The nested length 0000000C covers one record: 8 bytes of hash and a length of 0.
    COuterMessage message;
    ASSERT_TRUE(message.Decode(withUnknown.data(), static_cast<uint32_t>(withUnknown.size())));
    EXPECT_EQ(message.m_holder.m_nested->GetUnknownIEs().size(), 1u);
    // Encoding writes the unknown IE back, so a message passes through with its bytes unchanged
    // even if a part of it was not understood.
    EXPECT_EQ(Encoded(message), withUnknown);

    // The nested message is cut: its own text reaches the outer message.
    const auto cut = Hex("D6A0BC72FE7314BF 00000012 01 00000001 00000005 ADFF855173 00000002");
    // The nested message has 5 bytes, fewer than the 12 that a hash and a length take, so it fails
    // on its first record at position 0.
    EXPECT_FALSE(message.Decode(cut.data(), static_cast<uint32_t>(cut.size())));
    EXPECT_EQ(message.GetErrorText(),
              "CMessage::Decode - IE hash value and length over message boundary. uiMessageLength 5, "
              "uiBufferPosition 0");
    // The nested length runs past the IE.
    const auto over = Hex("D6A0BC72FE7314BF 0000000D 01 00000001 00000009 00000002");
    // The nested field claims 9 bytes where 4 are left in the IE. This time the outer message
    // words the error: the contents begin at 12, after hash and length, and are 13 long.
    EXPECT_FALSE(message.Decode(over.data(), static_cast<uint32_t>(over.size())));
    EXPECT_EQ(message.GetErrorText(),
              "CMessage::Decode - IE contents malformed. IE Holder, uiBufferPosition of contents 12, "
              "uiCurrentIELength 13");
}

TEST(MessagingMessageFields, CompareByObjectAndCopyByValue) {
    COuterMessage a;
    COuterMessage b;
    // Both nested messages are empty and still compare as different; what counts is whether it is
    // the same object. IsEqual on an IE with a message field cannot be used to compare contents.
    EXPECT_FALSE(a.m_holder.m_nested.GetEncodable()->IsEqual(*b.m_holder.m_nested.GetEncodable()));
    EXPECT_TRUE(a.m_holder.m_nested.GetEncodable()->IsEqual(*a.m_holder.m_nested.GetEncodable()));
    a.m_holder.m_nested->m_inner.m_text = "x";
    a.m_holder.m_nested->m_inner.SetPresent(true);
    // Copy fills b's own nested message, presence included, so the two sides stay separate
    // objects.
    b.m_holder.m_nested.GetEncodable()->Copy(*a.m_holder.m_nested.GetEncodable());
    EXPECT_EQ(b.m_holder.m_nested->m_inner.m_text.Get(), "x");
    EXPECT_TRUE(b.m_holder.m_nested->m_inner.IsPresent());
    // Clearing the IE clears the nested message.
    b.m_holder.GetMessageMethods().Clear();
    EXPECT_FALSE(b.m_holder.m_nested->m_inner.IsPresent());
}

TEST(MessagingMessageFields, MessageCarriedInABinaryField) {
    class CBlobIE : public CIE {
    public:
        TAV_NG_IE(CBlobIE, "Blob")
        CBinaryField m_bytes;
    };
    class CCarrierMessage : public CMessage {
    public:
        CCarrierMessage() { BuildIETable(); }
        CBlobIE m_blob;
    };
    CInnerMessage inner;
    inner.m_inner.m_text = "carried";
    inner.m_inner.SetPresent(true);
    // The message that decodes the bytes later has no header size set, so the carried bytes must
    // be readable without knowing this one.
    inner.SetHeaderSize(3);
    CCarrierMessage carrier;
    // The carrier's IE declares plain bytes and nothing about CInnerMessage. The receiver chooses
    // the class by decoding the field into an object of it.
    ASSERT_TRUE(carrier.m_blob.m_bytes.SetFromMessage(inner));
    carrier.m_blob.SetPresent(true);
    const auto bytes = Encoded(carrier);

    CCarrierMessage received;
    ASSERT_TRUE(received.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    CInnerMessage back;
    ASSERT_TRUE(back.DecodeBuffer(received.m_blob.m_bytes));
    EXPECT_EQ(back.m_inner.m_text.Get(), "carried");
}

// Messages nested in messages, N levels deep.
template <int N>
class CNestedMessage;

// One level of the chain: an IE whose field holds the message one level down. CNestedMessage is
// declared above because the two templates refer to each other.
template <int N>
class CNestIE : public CIE {
public:
    // The same name as CInnerIE, and so the same hash on all levels. DeepBytes relies on this when
    // it puts one hash before each record.
    TAV_NG_IE(CNestIE, "Inner")
    CMessageField<CNestedMessage<N - 1>> m_next;
};

template <int N>
class CNestedMessage : public CMessage {
public:
    CNestedMessage() { BuildIETable(); }
    CNestIE<N> m_nest;
};

// Ends the recursion. Without it CNestIE<0> would ask for CNestedMessage<-1>, and so on downwards.
template <>
class CNestedMessage<0> : public CMessage {
public:
    CNestedMessage() { BuildIETable(); }
    CInnerIE m_inner;
};

// Builds the encoding of CNestedMessage<N> from the inside out. It starts with 18 bytes, and each
// round adds 17: hash, length, presence byte and nested length. For N = 1 the contents are 18 + 5
// = 23 bytes and the result has 35.
template <int N>
std::vector<uint8_t> DeepBytes() {
    // The innermost message holds one IE; every level wraps it.
    std::vector<uint8_t> bytes = Hex("A1684698AC3D8FFD 00000006 01 00000001 00");
    for (int i = 0; i < N; ++i) {
        std::vector<uint8_t> record = Hex("A1684698AC3D8FFD");
        const uint32_t contents = static_cast<uint32_t>(bytes.size()) + 5;
        // Highest byte first: 23 becomes 00 00 00 17.
        for (int s = 24; s >= 0; s -= 8) record.push_back(static_cast<uint8_t>(contents >> s));
        record.push_back(1);
        for (int s = 24; s >= 0; s -= 8) record.push_back(static_cast<uint8_t>(bytes.size() >> s));
        record.insert(record.end(), bytes.begin(), bytes.end());
        bytes = record;
    }
    return bytes;
}

TEST(MessagingMessageFields, NestingBeyondReasonIsRefused) {
    // CNestedMessage<N> is N + 1 messages deep with the outermost counted, so this one reaches the
    // limit exactly and the one below goes one over.
    auto shallow = std::make_unique<CNestedMessage<kMaximumCodingDepth - 1>>();
    const auto ok = DeepBytes<kMaximumCodingDepth - 1>();
    ASSERT_TRUE(shallow->Decode(ok.data(), static_cast<uint32_t>(ok.size()))) << shallow->GetErrorText();
    EXPECT_EQ(Encoded(*shallow), ok);

    auto deep = std::make_unique<CNestedMessage<kMaximumCodingDepth>>();
    const auto tooDeep = DeepBytes<kMaximumCodingDepth>();
    EXPECT_FALSE(deep->Decode(tooDeep.data(), static_cast<uint32_t>(tooDeep.size())));
    EXPECT_EQ(deep->GetErrorText(), "CMessage::Decode - Messages nested too deep. iCodingDepth 33");
    // The refusal comes at the innermost level. All levels entered before it must give their depth
    // back, or later coding would start with less room.
    EXPECT_EQ(GetCodingDepth(), 0);
    // Still usable.
    EXPECT_FALSE(Encoded(*deep).empty());
    EXPECT_FALSE(deep->Dump().empty());
}

// --- Message holders -----------------------------------------------------------------

TEST(MessagingHolders, EachHolderKeepsItsOwnState) {
    CInnerMessage shared;
    CMessageHolder first;
    CMessageHolder second;
    first.Attach(shared);
    second.Attach(shared);

    ASSERT_EQ(first.GetMessage(), &shared);
    shared.m_inner.m_text = "first";
    shared.m_inner.SetPresent(true);
    EXPECT_EQ(second.GetMessage(), &shared);  // flushes the first holder's state
    EXPECT_TRUE(shared.m_inner.IsPresent());  // the second holder was never flushed
    // The text is replaced, while the presence set through the first holder is still there and
    // becomes part of the second holder's state.
    shared.m_inner.m_text = "second";

    // This call saves "second" for the other holder and puts "first" back. The returned address is
    // the same both times; the contents differ.
    EXPECT_EQ(static_cast<CInnerMessage*>(first.GetMessage())->m_inner.m_text.Get(), "first");
    EXPECT_EQ(static_cast<CInnerMessage*>(second.GetMessage())->m_inner.m_text.Get(), "second");
    EXPECT_GE(first.GetCapacity(), 1000u);
}

}  // namespace

// The DNS message codec against hand-made messages: the question encoding,
// the reply decoder of the DNS client, the full record parse, compression
// pointers and malformed names.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/connections/dns/DnsMessage.h"

namespace {

using namespace Tav::Ng::Dns::_Private;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Builds replies octet by octet.
class Message {
public:
    // Returns the message itself, so that a whole reply can be written as one chain of calls in
    // the order of its octets.
    Message& U8(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    // High octet first, as DNS sends numbers: 0x1234 becomes 12 34. U32 builds on this in the same
    // order.
    Message& U16(uint16_t value) { return U8(static_cast<uint8_t>(value >> 8)).U8(static_cast<uint8_t>(value)); }
    Message& U32(uint32_t value) { return U16(static_cast<uint16_t>(value >> 16)).U16(static_cast<uint16_t>(value)); }
    // The flags 0x8180 mean a reply with recursion desired and available and response code 0. The
    // counts are written as given and not compared with what follows, so a test can announce more
    // records than it adds.
    Message& Header(uint16_t id, uint16_t qd, uint16_t an, uint16_t ns = 0, uint16_t ar = 0) {
        return U16(id).U16(0x8180).U16(qd).U16(an).U16(ns).U16(ar);
    }
    // Labels of a dotted name, with or without the final zero.
    Message& Labels(const std::string& name, bool terminate = true) {
        // Writes each part as a length octet and its letters: ab.cd becomes 2 a b 2 c d and a
        // final 0, seven octets. A trailing dot adds no empty label, because the loop ends once
        // start reaches the end. Without the final zero the caller has to continue with a pointer.
        size_t start = 0;
        while (start < name.size()) {
            size_t dot = name.find('.', start);
            if (dot == std::string::npos) dot = name.size();
            U8(static_cast<uint8_t>(dot - start));
            for (size_t i = start; i < dot; ++i) U8(static_cast<uint8_t>(name[i]));
            start = dot + 1;
        }
        return terminate ? U8(0) : *this;
    }
    // The two top bits set mark a pointer, and the other 14 hold the offset from the start of the
    // message. Pointer(12) gives C0 0C.
    Message& Pointer(uint16_t offset) { return U16(static_cast<uint16_t>(0xC000 | offset)); }
    Message& Question(const std::string& name, uint16_t type) { return Labels(name).U16(type).U16(1); }
    // Owner as a pointer to the question name at offset 12.
    Message& RecordHead(uint16_t type, uint16_t dataLength) {
        // Takes 12 octets, after which the caller adds the data. The length is not checked against
        // that data, which the tests of malformed records make use of. The header and the question
        // must have been written first, or offset 12 would not hold a name.
        return Pointer(12).U16(type).U16(1).U32(300).U16(dataLength);
    }
    size_t Size() const { return bytes.size(); }

    // Open to the tests, which overwrite single header octets after building a message.
    Bytes bytes;
};

// ------------------------------------------------------------------ encode

TEST(DnsPacket, EncodesTheQuestionOctetForOctet) {
    // 23 octets in all: 12 of header, 7 of name, 4 of type and class. Of the flags only recursion
    // desired is set, which gives 01 00, and the question count is 1.
    CDnsPacket packet;
    ASSERT_TRUE(packet.EncodeQuestion(0x1234, "ab.cd", kTypeA));
    const Bytes expected = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x02, 0x61, 0x62, 0x02, 0x63, 0x64, 0x00, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(Bytes(packet.GetData(), packet.GetData() + packet.GetLength()), expected);
}

TEST(DnsPacket, TrailingDotAndRoot) {
    CDnsPacket plain, dotted;
    ASSERT_TRUE(plain.EncodeQuestion(7, "ab.cd", kTypeMx));
    ASSERT_TRUE(dotted.EncodeQuestion(7, "ab.cd.", kTypeMx));
    EXPECT_EQ(Bytes(plain.GetData(), plain.GetData() + plain.GetLength()),
              Bytes(dotted.GetData(), dotted.GetData() + dotted.GetLength()));

    // The root has no labels, so its name is a single zero octet at offset 12. With the header and
    // four octets for type and class this makes 17, and the low octet of the type is at 14.
    for (const char* root : {"", "."}) {
        CDnsPacket packet;
        ASSERT_TRUE(packet.EncodeQuestion(1, root, kTypeTxt)) << root;
        ASSERT_EQ(packet.GetLength(), 17u);
        EXPECT_EQ(packet.GetData()[12], 0);
        EXPECT_EQ(packet.GetData()[14], kTypeTxt);
    }
}

TEST(DnsPacket, QuestionTypesByQuery) {
    for (uint16_t type : {kTypeA, kTypeMx, kTypePtr, kTypeTxt}) {
        CDnsPacket packet;
        ASSERT_TRUE(packet.EncodeQuestion(1, "x", type));
        // The question ends in type and class, two octets each, so the low octet of the type is
        // the third from the end. The four types are below 256 and fit into it.
        EXPECT_EQ(packet.GetData()[packet.GetLength() - 3], type);
        EXPECT_EQ(packet.GetData()[packet.GetLength() - 1], 1);  // class IN
    }
}

TEST(DnsPacket, RefusesNamesNoServerTakes) {
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    // 4 labels of 63 octets: 4 * 64 + 1 = 257 octets on the wire.
    const std::string tooLong = label63 + "." + label63 + "." + label63 + "." + label63;
    // 3 * 64 + 62 + 1 = 255: just fits.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    // Further edges: one letter more than the longest name makes 256 octets, one too many. An
    // empty label is refused at the start and in the middle, and although one trailing dot is
    // allowed, two are not.
    struct Case {
        std::string name;
        bool accepted;
    } cases[] = {
        {label63, true},        {label64, false}, {tooLong, false}, {longest, true},
        {longest + "c", false}, {"a..b", false},  {".a", false},    {"a.b..", false},
    };
    for (const Case& c : cases) {
        CDnsPacket packet;
        EXPECT_EQ(packet.EncodeQuestion(1, c.name, kTypeA), c.accepted) << c.name.size() << " " << c.name;
        if (!c.accepted) {
            // A refused name must leave nothing behind that could be sent by mistake.
            EXPECT_EQ(packet.GetLength(), 0u);
        }
    }
}

TEST(DnsPacket, ReverseLookupNames) {
    EXPECT_EQ(ReverseLookupName("10.1.2.3"), "3.2.1.10.in-addr.arpa");
    EXPECT_EQ(ReverseLookupName("192.168.0.255"), "255.0.168.192.in-addr.arpa");
    // Nothing is asked for a text that is no address.
    for (const char* text : {"10.1", "junk", "", "1.2.3.4.5", "256.0.0.1", "010.1.2.3", " 1.2.3.4"})
        EXPECT_EQ(ReverseLookupName(text), "") << text;
}

// ------------------------------------------------------------------ decode

TEST(DnsDecoder, AddressReply) {
    Message m;
    m.Header(0xBEEF, 1, 2).Question("ab.cd", kTypeA);
    m.RecordHead(kTypeA, 4).U32(0x0A000001);
    m.RecordHead(kTypeA, 4).U32(0xC0A80102);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetId(), 0xBEEF);
    EXPECT_EQ(decoder.GetQuestionName(), "ab.cd");
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"10.0.0.1", "192.168.1.2"}));
}

TEST(DnsDecoder, AddressOfAnotherLengthIsSkipped) {
    Message m;
    m.Header(1, 1, 2).Question("ab.cd", kTypeA);
    // An address record with six octets of data. The decoder has to step over it by its stated
    // length to find the next record, and one odd record must not spoil the whole reply.
    m.RecordHead(kTypeA, 6).U32(0x01020304).U16(0);
    m.RecordHead(kTypeA, 4).U32(0x05060708);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"5.6.7.8"}));
}

TEST(DnsDecoder, MailExchangersWithoutPreference) {
    Message m;
    m.Header(2, 1, 2).Question("ab.cd", kTypeMx);
    // The data is two octets of preference and seven for mx.ef with its final zero. The preference
    // is read past and does not appear in the answer.
    m.RecordHead(kTypeMx, 2 + 7).U16(10).Labels("mx.ef");
    // The second exchange ends in a pointer to the question's "cd".
    m.RecordHead(kTypeMx, 2 + 4 + 2).U16(20).Labels("mx2", false).Pointer(15);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"mx.ef", "mx2.cd"}));
}

TEST(DnsDecoder, PointerAfterALabel) {
    // PTR data: the label h followed by a pointer to the name ab.cd.
    Message m;
    m.Header(3, 1, 1).Question("ab.cd", kTypePtr);
    // Four octets of data: the length 1, the letter h and a two-octet pointer. The name goes on at
    // the pointer's target, so the labels from both places are joined.
    m.RecordHead(kTypePtr, 4).U8(1).U8('h').Pointer(12);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"h.ab.cd"}));
}

TEST(DnsDecoder, EveryTextStringIsAnAnswer) {
    // The first record holds two strings, the second one empty string.
    Message m;
    m.Header(4, 1, 2).Question("ab.cd", kTypeTxt);
    // Ten octets hold two strings, each behind its own length octet: 1 + 5 and 1 + 3. They become
    // separate answers and are not joined.
    m.RecordHead(kTypeTxt, 10).U8(5);
    for (char c : std::string("hello")) m.U8(static_cast<uint8_t>(c));
    m.U8(3).U8('a').U8('b').U8('c');
    m.RecordHead(kTypeTxt, 1).U8(0);  // one empty string
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"hello", "abc", ""}));
}

TEST(DnsDecoder, CanonicalNamesArePassedOver) {
    Message m;
    m.Header(5, 1, 2).Question("www.ab.cd", kTypeA);
    const uint16_t target = static_cast<uint16_t>(m.Size() + 12);
    m.RecordHead(kTypeCname, 6).Labels("web", false).Pointer(16);  // web.ab.cd
    m.Pointer(target).U16(kTypeA).U16(1).U32(60).U16(4).U32(0x7F000001);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"127.0.0.1"}));

    CDnsMessage message;
    ASSERT_TRUE(ParseDnsMessage(m.bytes.data(), m.Size(), message, true));
    // The full parse counts the question as record 0, so the CNAME is record 1 and the address
    // record 2. Its names keep the final dot, which the decoder's names do not have.
    ASSERT_EQ(message.records.size(), 3u);
    EXPECT_EQ(message.records[1].type, kTypeCname);
    EXPECT_EQ(message.records[1].host, "web.ab.cd.");
    EXPECT_EQ(message.records[2].name, "web.ab.cd.");
    EXPECT_EQ(FormatAddress(message.records[2].address), "127.0.0.1");
}

TEST(DnsDecoder, NoAnswersFailsButKeepsTheQuestion) {
    Message m;
    m.Header(6, 1, 0).Question("gone.cd.", kTypeA);
    // The low four bits carry response code 3. Decode returns false without an answer, but the
    // question name has to be there all the same, so that a negative reply can be matched with its
    // request.
    m.bytes[3] = 0x83;  // NXDOMAIN
    CDnsDecoder decoder;
    EXPECT_FALSE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetQuestionName(), "gone.cd");
}

TEST(DnsDecoder, OnlyUnderstoodRecordsCount) {
    // A CNAME alone gives no answer the client understands.
    Message m;
    m.Header(7, 1, 1).Question("a.b", kTypeA);
    // The canonical name points back to the question name. That is a well-formed record, so the
    // decoder returns false for want of an answer and not because of a reading error.
    m.RecordHead(kTypeCname, 2).Pointer(12);
    CDnsDecoder decoder;
    EXPECT_FALSE(decoder.Decode(m.bytes.data(), m.Size()));
}

TEST(DnsDecoder, AuthorityAndAdditionalAreNotRead) {
    // Garbage behind the answers does not spoil them.
    Message m;
    m.Header(8, 1, 1, 1, 1).Question("a.b", kTypeA);
    m.RecordHead(kTypeA, 4).U32(0x01010101);
    // The two octets look like a pointer to 0x3FFF, far beyond the message. The decoder stops
    // after the counted answers and does not see them, while the full parse goes on to the
    // authority section and fails.
    m.U8(0xFF).U8(0xFF);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetAnswers(), (Strings{"1.1.1.1"}));
    CDnsMessage message;
    EXPECT_FALSE(ParseDnsMessage(m.bytes.data(), m.Size(), message, true));
}

TEST(DnsDecoder, QuestionNameIsTheLastOneWithoutOuterDots) {
    Message m;
    // Two questions in one message: the later name replaces the earlier one. The record still
    // points to first.q at offset 12, which does not matter for the address.
    m.Header(9, 2, 1).Question("first.q", kTypeA).Question("second.q", kTypeA);
    m.RecordHead(kTypeA, 4).U32(0x02020202);
    CDnsDecoder decoder;
    ASSERT_TRUE(decoder.Decode(m.bytes.data(), m.Size()));
    EXPECT_EQ(decoder.GetQuestionName(), "second.q");
}

// ---------------------------------------------------------- malformed names

struct BadName {
    const char* what;
    Bytes name;  // placed at offset 12 of an otherwise empty message
};

class MalformedName : public ::testing::TestWithParam<BadName> {};

TEST_P(MalformedName, IsRefused) {
    Message m;
    m.Header(1, 1, 0);
    m.bytes.insert(m.bytes.end(), GetParam().name.begin(), GetParam().name.end());
    // Type and class follow as in a sound question, so the name is the only thing wrong with the
    // message.
    m.U16(kTypeA).U16(1);
    CDnsReader reader(m.bytes.data(), m.Size());
    // The reader starts at the beginning of the message, so the 12-octet header has to be skipped
    // to reach the name.
    reader.SetPosition(12);
    // A name that fails part way is not returned in part: the result is empty and the error flag
    // is set. The full parse and the decoder below have to refuse the same name.
    EXPECT_EQ(reader.ReadName(), "");
    EXPECT_TRUE(reader.HasError());

    CDnsMessage message;
    EXPECT_FALSE(ParseDnsMessage(m.bytes.data(), m.Size(), message, true));
    CDnsDecoder decoder;
    EXPECT_FALSE(decoder.Decode(m.bytes.data(), m.Size()));
}

Bytes LongPointerChain() {
    // At offset 12 a pointer to the last of six names, each a label of 60
    // octets followed by a pointer to the one before: 6 * 61 octets in all.
    Bytes body;
    // The innermost name has no pointer and ends with a zero, 62 octets in all.
    body.push_back(60);
    body.insert(body.end(), 60, 'a');
    body.push_back(0);
    // Offset of the name written last. The body starts at 14, behind the header and the two-octet
    // pointer that is put in front of it at the end.
    uint16_t previous = 14;
    for (int i = 0; i < 5; ++i) {
        // Each round adds a name of 63 octets, so they start at 76, 139, 202, 265 and 328.
        const uint16_t here = static_cast<uint16_t>(14 + body.size());
        body.push_back(60);
        body.insert(body.end(), 60, 'b');
        // The pointer's high octet carries the two marker bits and the upper part of the offset.
        // For 265, which is 0x109, the octets are C1 and 09.
        body.push_back(static_cast<uint8_t>(0xC0 | previous >> 8));
        body.push_back(static_cast<uint8_t>(previous));
        previous = here;
    }
    // Points to the last name at 328. Every pointer behind it leads backwards to a sound label, so
    // there is no loop: the name is refused for its total length alone.
    Bytes name = {static_cast<uint8_t>(0xC0 | previous >> 8), static_cast<uint8_t>(previous)};
    name.insert(name.end(), body.begin(), body.end());
    return name;
}

// The names stand at offset 12, so C0 0C leads back to their own start and C0 0E to the octets two
// further on. In the third case each turn would add another a, so the loop grows the name as well.
// C3 FF points to 1023, and 3F announces 63 letters where only a few octets are left.
INSTANTIATE_TEST_SUITE_P(Names, MalformedName,
                         ::testing::Values(BadName{"pointer to itself", {0xC0, 0x0C}},
                                           BadName{"two pointers to each other", {0xC0, 0x0E, 0xC0, 0x0C}},
                                           BadName{"label then pointer back to it", {0x01, 'a', 0xC0, 0x0C}},
                                           BadName{"pointer past the end", {0xC3, 0xFF}},
                                           BadName{"label past the end", {0x3F, 'a', 'b'}},
                                           BadName{"reserved label type 01", {0x41, 'a', 0x00}},
                                           BadName{"reserved label type 10", {0x81, 'a', 0x00}},
                                           BadName{"longer than 255 octets through pointers", LongPointerChain()}),
                         [](const ::testing::TestParamInfo<BadName>& info) {
                             // The descriptions contain blanks, which are not allowed in a test
                             // name, so they become underscores.
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(DnsReader, LongestNameIsRead) {
    // 3 labels of 63 and one of 61: 255 octets with the final zero.
    Message m;
    const std::string name =
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
    // The name is written without a header before it, so the reader can start at 0 and must stop
    // exactly at 255.
    m.Labels(name);
    ASSERT_EQ(m.Size(), 255u);
    CDnsReader reader(m.bytes.data(), m.Size());
    EXPECT_EQ(reader.ReadName(), name + ".");
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.GetPosition(), 255u);
}

TEST(DnsReader, PositionAfterAPointerIsBehindIt) {
    Message m;
    m.Labels("ab.cd");                    // 0..6
    m.U8(1).U8('x').Pointer(0).U8(0x77);  // 7..11
    CDnsReader reader(m.bytes.data(), m.Size());
    // The label x is at 7 and 8 and the pointer at 9 and 10. The name is completed from offset 0,
    // but reading has to go on at 11, or the fields after a compressed name would be read from the
    // wrong place.
    reader.SetPosition(7);
    EXPECT_EQ(reader.ReadName(), "x.ab.cd.");
    EXPECT_EQ(reader.GetPosition(), 11u);
    EXPECT_EQ(reader.Read8(), 0x77);
}

TEST(DnsReader, ReadsPastTheEndYieldZero) {
    const uint8_t data[] = {0x12, 0x34, 0x56};
    CDnsReader reader(data, sizeof data);
    EXPECT_EQ(reader.Read16(), 0x1234);
    // One octet is left, too few for a 16-bit number. The result is 0 and not 0x5600, and the 0x56
    // is not handed out by the later Read8 either.
    EXPECT_EQ(reader.Read16(), 0);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.Read8(), 0);

    // A pointer whose second octet is missing.
    const uint8_t cut[] = {0x01, 'a', 0xC0};
    CDnsReader names(cut, sizeof cut);
    EXPECT_EQ(names.ReadName(), "");
    EXPECT_TRUE(names.HasError());
}

TEST(DnsParser, RecordDataMustStayWithinItsLength) {
    struct Case {
        const char* what;
        Message message;
    };
    std::vector<Case> cases;
    {
        Message m;  // data length beyond the message
        // States eight octets of data where only four follow.
        m.Header(1, 1, 1).Question("a.b", kTypeA).RecordHead(kTypeA, 8).U32(1);
        cases.push_back({"data length past the end", m});
    }
    {
        Message m;  // PTR name running beyond its data length
        // The name takes 10 octets but the record claims 2. All of it is in the message, so a
        // reader that checks only the end of the message would accept it.
        m.Header(1, 1, 1).Question("a.b", kTypePtr).RecordHead(kTypePtr, 2).Labels("host.a.b");
        cases.push_back({"name longer than its data", m});
    }
    {
        Message m;  // TXT string longer than the data
        // The string claims five octets and the record holds three in all. The four zeros behind
        // it make sure that the message is long enough, so the limit that is broken is that of the
        // record.
        m.Header(1, 1, 1).Question("a.b", kTypeTxt).RecordHead(kTypeTxt, 3).U8(5).U8('a').U8('b').U32(0);
        cases.push_back({"text longer than its data", m});
    }
    {
        Message m;  // ANCOUNT promises more than there is
        // The one record present is sound, yet the reply is refused as a whole: an answer from an
        // incomplete message is not passed on.
        m.Header(1, 1, 2).Question("a.b", kTypeA).RecordHead(kTypeA, 4).U32(0x01020304);
        cases.push_back({"fewer records than counted", m});
    }
    {
        Message m;  // header cut short
        // Six octets of the twelve a header needs.
        m.U16(1).U16(0x8180).U16(1);
        cases.push_back({"short header", m});
    }
    // Both ways of reading have to refuse each message, since the decoder and the full parse are
    // called separately.
    for (const Case& c : cases) {
        CDnsMessage message;
        EXPECT_FALSE(ParseDnsMessage(c.message.bytes.data(), c.message.Size(), message, true)) << c.what;
        CDnsDecoder decoder;
        EXPECT_FALSE(decoder.Decode(c.message.bytes.data(), c.message.Size())) << c.what;
    }
}

TEST(DnsParser, AllSectionsAndFlags) {
    Message m;
    m.Header(0x4242, 1, 1, 1, 1).Question("ab.cd", kTypeMx);
    // 0x83 sets the top bit for a reply, 0x02 for truncated and 0x01 for recursion desired. The
    // following octet is cleared down to recursion available, which leaves response code 0.
    m.bytes[2] = 0x83;  // response, truncated, recursion desired
    m.bytes[3] = 0x80;
    m.RecordHead(kTypeMx, 2 + 2).U16(5).Pointer(12);
    // Five octets of data: the label ns with its length, three, and a pointer of two to ab.cd.
    m.RecordHead(kTypeNs, 5).U8(2).U8('n').U8('s').Pointer(12);
    // An EDNS record has the root as its owner, a single zero octet, and uses the class field for
    // a UDP size, here 4096. The parser must take that unusual class as it is.
    m.U8(0).U16(41).U16(4096).U32(0).U16(0);  // an EDNS record
    CDnsMessage message;
    ASSERT_TRUE(ParseDnsMessage(m.bytes.data(), m.Size(), message, true));
    EXPECT_EQ(message.id, 0x4242);
    EXPECT_TRUE(message.IsResponse());
    EXPECT_TRUE(message.IsTruncated());
    EXPECT_EQ(message.GetResponseCode(), 0);
    // The question and one record from each of the three sections, in the order of the message.
    ASSERT_EQ(message.records.size(), 4u);
    EXPECT_EQ(message.records[1].section, secAnswer);
    EXPECT_EQ(message.records[1].preference, 5);
    EXPECT_EQ(message.records[1].host, "ab.cd.");
    EXPECT_EQ(message.records[1].ttl, 300u);
    EXPECT_EQ(message.records[2].section, secAuthority);
    EXPECT_EQ(message.records[2].host, "ns.ab.cd.");
    EXPECT_EQ(message.records[3].section, secAdditional);
    EXPECT_EQ(message.records[3].name, ".");
    EXPECT_EQ(message.records[3].type, 41);
}

// Replies that dnsmasq sent, kept in the fuzzer's seed corpus.
Bytes ReadReply(const std::string& name) {
    // The path starts from a macro given by the build, so the test does not depend on the working
    // directory. A file that cannot be opened yields no octets, which the caller has to check for.
    std::ifstream in(std::string(TALMO_SOURCE_DIR) + "/fuzz/corpus/dnsmessage/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DnsRealReplies, DecodeAsTheServerMeantThem) {
    struct Case {
        const char* file;
        uint16_t id;
        const char* question;
        bool decoded;
        Strings answers;
    } cases[] = {
        {"real-a", 0x1001, "host.test", true, {"10.1.2.3"}},
        {"real-mx", 0x1002, "mail.test", true, {"mx2.test", "mx1.test"}},
        {"real-txt", 0x1003, "txt.test", true, {"v=spf1 -all", "second"}},
        {"real-ptr", 0x1004, "7.8.9.10.in-addr.arpa", true, {"target.test"}},
        {"real-cname", 0x1005, "alias.test", true, {"10.9.8.7"}},
        {"real-nxdomain", 0x1006, "gone.test", false, {}},
    };
    // Id and question are compared for the negative reply too, although Decode returns false for
    // it. The answers are compared without sorting, so the decoder has to keep their order stable.
    for (const Case& c : cases) {
        const Bytes reply = ReadReply(c.file);
        ASSERT_FALSE(reply.empty()) << c.file;
        CDnsDecoder decoder;
        EXPECT_EQ(decoder.Decode(reply.data(), reply.size()), c.decoded) << c.file;
        EXPECT_EQ(decoder.GetId(), c.id) << c.file;
        EXPECT_EQ(decoder.GetQuestionName(), c.question) << c.file;
        EXPECT_EQ(decoder.GetAnswers(), c.answers) << c.file;
    }

    // The full parse sees the canonical name and the address of its target,
    // whose owner is a compression pointer into the CNAME's data.
    const Bytes cname = ReadReply("real-cname");
    CDnsMessage message;
    ASSERT_TRUE(ParseDnsMessage(cname.data(), cname.size(), message, true));
    ASSERT_EQ(message.records.size(), 3u);
    EXPECT_EQ(message.records[1].type, kTypeCname);
    EXPECT_EQ(message.records[1].name, "alias.test.");
    EXPECT_EQ(message.records[1].host, "target.test.");
    EXPECT_EQ(message.records[2].name, "target.test.");
    EXPECT_EQ(FormatAddress(message.records[2].address), "10.9.8.7");

    const Bytes nx = ReadReply("real-nxdomain");
    // The same message object is filled again. Code 3 shows that the second parse replaced the
    // flags of the first, which had no error.
    ASSERT_TRUE(ParseDnsMessage(nx.data(), nx.size(), message, true));
    EXPECT_EQ(message.GetResponseCode(), 3);
}

TEST(DnsNames, TrimDots) {
    EXPECT_EQ(TrimDots("ab.cd."), "ab.cd");
    // Any number of dots is removed at both ends, while the dot between the labels stays.
    EXPECT_EQ(TrimDots("..ab.cd.."), "ab.cd");
    EXPECT_EQ(TrimDots("."), "");
    EXPECT_EQ(TrimDots(""), "");
}

}  // namespace

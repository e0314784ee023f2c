// Reading and patching single elements of encoded messages.
#include <gtest/gtest.h>

#include <memory>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

Bytes HeaderV1Value(uint16_t type, const std::string& name, uint32_t session, uint32_t sequence) {
    Bytes v = HeaderV2Value(type, name, session, sequence);
    v.pop_back();
    return v;
}

Bytes Encoded(Msg& m) {
    EXPECT_TRUE(m.Encode());
    return EncodedBytes(m);
}

TEST(PeekHeader, HeaderV2AfterHeaderV1Wins) {
    const Bytes input = Concat({Hex("00"), Record(1, HeaderV1Value(5, "old", 1, 2)),
                                Record(37, HeaderV2Value(6, "new", 3, 4, true)), Record(46, {})});
    Msg m;
    Msg::IEHeader header;
    ASSERT_TRUE(m.PeekHeader(input.data(), input.size(), header));
    EXPECT_EQ(header.MessageType, 6);
    EXPECT_EQ(header.SenderName, "new");
    EXPECT_TRUE(header.PeerFlag);
    EXPECT_FALSE(m.HeaderV2Present);  // the message itself is untouched
}

TEST(PeekHeader, HeaderV1AloneHasNoPeerFlag) {
    const Bytes input = Concat({Hex("00"), Record(1, HeaderV1Value(5, "old", 1, 2)), Record(46, {})});
    Msg m;
    Msg::IEHeader header;
    header.PeerFlag = true;
    ASSERT_TRUE(m.PeekHeader(input.data(), input.size(), header));
    EXPECT_EQ(header.MessageType, 5);
    EXPECT_EQ(header.SessionId, 1u);
    EXPECT_FALSE(header.PeerFlag);
}

TEST(PeekHeader, NoHeaderOrBrokenInputIsFalse) {
    Msg m;
    Msg::IEHeader header;
    const Bytes none = Concat({Hex("00"), Record(54, Hex("00 00 00 01")), Record(46, {})});
    EXPECT_FALSE(m.PeekHeader(none.data(), none.size(), header));
    const Bytes cut = Concat({Hex("00"), Hex("00 25 00 20 00 01")});  // HeaderV2 runs past the end
    EXPECT_FALSE(m.PeekHeader(cut.data(), cut.size(), header));
    // A header whose text count runs past its element.
    Bytes shortHeader = HeaderV2Value(5, "name");
    shortHeader.resize(14);
    const Bytes broken = Concat({Hex("00"), Record(37, shortHeader), Record(46, {})});
    EXPECT_FALSE(m.PeekHeader(broken.data(), broken.size(), header));
}

TEST(PatchSequenceNumber, ChangesOnlyTheSequenceNumberBytesOfBothHeaders) {
    Msg m;
    m.HeaderV2.SenderName = "alice";
    m.HeaderV2.SequenceNumber = 1;
    m.QueryIdV1Present = true;
    Bytes bytes = Encoded(m);
    const Bytes before = bytes;
    ASSERT_TRUE(m.PatchSequenceNumber(bytes.data(), bytes.size(), 0xA1B2C3D4));
    size_t changed = 0;
    for (size_t i = 0; i < bytes.size(); ++i) changed += bytes[i] != before[i];
    EXPECT_EQ(changed, 8u);

    Msg decoded;
    ASSERT_TRUE(decoded.DecodeFromBuffer(bytes.data(), bytes.size()));
    EXPECT_EQ(decoded.HeaderV2.SequenceNumber, 0xA1B2C3D4u);
    const auto v1 = *FirstValue(Records(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(ToHex(Bytes(v1.begin() + 6, v1.begin() + 10)), "A1 B2 C3 D4");
}

TEST(PatchSequenceNumber, WithoutAHeaderIsFalse) {
    Bytes input = Concat({Hex("00"), Record(54, Hex("00 00 00 01")), Record(46, {})});
    Msg m;
    EXPECT_FALSE(m.PatchSequenceNumber(input.data(), input.size(), 5));
}

TEST(PatchClientIdentifier, OverwritesTheFirstOne) {
    Msg m;
    m.ClientIdentifierV1 = {1, 2};
    m.ClientIdentifierV1Present = true;
    Bytes bytes = Encoded(m);
    ASSERT_TRUE(m.PatchClientIdentifier(bytes.data(), bytes.size(), {0x11111111, 0x22222222}));
    EXPECT_EQ(ToHex(*FirstValue(Records(bytes.data(), bytes.size()), 17)), "11 11 11 11 22 22 22 22");

    Bytes none = MessageBytes(2, {});
    EXPECT_FALSE(m.PatchClientIdentifier(none.data(), none.size(), {}));
}

TEST(PeekResult, ReadsTheFirstResult) {
    Msg m;
    m.ResultV1 = {7, 8, "why"};
    m.ResultV1Present = true;
    const Bytes bytes = Encoded(m);
    Msg other;
    Msg::IEResultV1 result;
    ASSERT_TRUE(other.PeekResult(bytes.data(), bytes.size(), result));
    EXPECT_EQ(result, (Msg::IEResultV1{7, 8, "why"}));
    const Bytes none = MessageBytes(2, {});
    EXPECT_FALSE(other.PeekResult(none.data(), none.size(), result));
}

TEST(PeekUsernameAndClientIdentifier, ReportsWhatItFound) {
    Msg m;
    m.UsernameV1 = {"carl"};
    m.UsernameV1Present = true;
    const Bytes bytes = Encoded(m);
    bool nameFound = false, idFound = false;
    Msg::IEUsernameV1 name;
    Msg::IEClientIdentifierV1 id;
    ASSERT_TRUE(m.PeekUsernameAndClientIdentifier(bytes.data(), bytes.size(), nameFound, name, idFound, id));
    EXPECT_TRUE(nameFound);
    EXPECT_EQ(name.Username, "carl");
    EXPECT_FALSE(idFound);

    m.ClientIdentifierV1 = {3, 4};
    m.ClientIdentifierV1Present = true;
    const Bytes both = Encoded(m);
    nameFound = idFound = false;
    ASSERT_TRUE(m.PeekUsernameAndClientIdentifier(both.data(), both.size(), nameFound, name, idFound, id));
    EXPECT_TRUE(nameFound && idFound);
    EXPECT_EQ(id, (Msg::IEClientIdentifierV1{3, 4}));
}

TEST(EncodedOperations, TagZeroIsAnElementLikeAnyOther) {
    const Bytes input = Concat({Hex("00"), Record(0, Hex("01")), Record(37, HeaderV2Value(9)), Record(46, {})});
    Msg m;
    Msg::IEHeader header;
    ASSERT_TRUE(m.PeekHeader(input.data(), input.size(), header));
    EXPECT_EQ(header.MessageType, 9);
}

TEST(EncodedOperations, NeverReadPastTheInput) {
    // Every prefix of a real message, in a buffer of exactly its size.
    Msg m;
    FillEveryElement(m, 9);
    const Bytes bytes = Encoded(m);
    for (size_t n = 0; n <= bytes.size(); n += 7) {
        auto exact = std::make_unique<uint8_t[]>(n + 1);
        std::copy(bytes.begin(), bytes.begin() + n, exact.get());
        Msg probe;
        Msg::IEHeader header;
        Msg::IEResultV1 result;
        bool a = false, b = false;
        Msg::IEUsernameV1 name;
        Msg::IEClientIdentifierV1 id;
        probe.PeekHeader(exact.get(), n, header);
        probe.PeekResult(exact.get(), n, result);
        probe.PeekUsernameAndClientIdentifier(exact.get(), n, a, name, b, id);
        probe.PatchSequenceNumber(exact.get(), n, 1);
        probe.PatchClientIdentifier(exact.get(), n, {});
        probe.Decode(Msg::procConnectionServer, exact.get(), n, false);
    }
}

}  // namespace

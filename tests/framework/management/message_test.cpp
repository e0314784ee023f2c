// The management message on the wire: each message type against bytes
// written out from the wire format (IE record = 8-byte name hash, 4-byte
// length, contents), decoded back, and the decoder's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/management/ManagementServiceMessage.h"

// This file's names, apart from those of the files compiled in its batch.
namespace message_test {

namespace {

using Tav::Ng::Configuration::CManagementServiceMessage;
using M = CManagementServiceMessage;
using Bytes = std::vector<uint8_t>;

// The IE hashes: the first 8 bytes of the MD5 digest of the IE name.
constexpr uint64_t kMessageType = 0x20b67ff6d86442b2;
// These values are written out and not computed from the names, so renaming an IE in the message
// class changes its record on the wire and makes the golden comparison fail.
constexpr uint64_t kRegisterElement = 0x308227c7635a13e9;
constexpr uint64_t kIntDataElement = 0xd7a2e493dde2a890;
constexpr uint64_t kStringDataElement = 0x50c3843df51c2850;
constexpr uint64_t kKeyDataElement = 0x5d70af6af144a980;
constexpr uint64_t kInitial = 0x4f2a91e15af2631f;
constexpr uint64_t kApplicationInfo = 0x98276efc144e504c;
constexpr uint64_t kMessageInfo = 0xc28d5a93ac1f82ef;
constexpr uint64_t kResult = 0x8eea62084ca7e541;
constexpr uint64_t kKey = 0x897356954c2cd3d4;
constexpr uint64_t kLevelCount = 0x8ab1af2cfcf9ec1f;

// The first operand is taken by value and extended, so records can be chained with + in the order
// they stand on the wire.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Most significant byte first: 20001 is 0x4e21 and becomes 00 00 4e 21. Negative integers are
// passed in their unsigned form, -1 as 0xffffffff.
Bytes U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes U64(uint64_t v) { return U32(uint32_t(v >> 32)) + U32(uint32_t(v)); }
Bytes Bool(bool v) { return {uint8_t(v ? 1 : 0)}; }
// Length counting the closing zero, the bytes, the zero.
Bytes Str(const std::string& s) {
    // The length is one more than the text, so "v" gives 00 00 00 02 76 00, and an empty string
    // still takes five bytes: length 1 and the zero.
    Bytes b = U32(uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}
// The length counts the contents only, not the 12 bytes of hash and length before them.
Bytes IE(uint64_t hash, const Bytes& contents) { return U64(hash) + U32(uint32_t(contents.size())) + contents; }
// A member list: its definition version (1), then the fields in order.
Bytes Members(const Bytes& fields) { return Bytes{1} + fields; }
// An IE with a single member list. Type(2), for example, has contents of five bytes, the version
// byte and a 4-byte number, which makes 17 bytes with hash and length.
Bytes Plain(uint64_t hash, const Bytes& fields) { return IE(hash, Members(fields)); }
// Count, then each element's length and member list.
Bytes Array(const std::vector<Bytes>& elements) {
    // The version byte stands in front of each element, not in front of the count. It is part of
    // the element, hence the + 1 on its length.
    Bytes b = U32(uint32_t(elements.size()));
    for (const Bytes& e : elements) b = b + U32(uint32_t(e.size() + 1)) + Members(e);
    return b;
}
Bytes Type(int32_t type) { return Plain(kMessageType, U32(uint32_t(type))); }
Bytes Version2() { return Plain(kMessageInfo, U32(2)); }

// Returns a copy, because the buffer is shared by all messages and the next Encode overwrites it.
// The header is skipped: the golden bytes begin with the first IE record.
Bytes Encoded(M& message) {
    EXPECT_TRUE(message.Encode());
    const uint8_t* start = M::GetEncodeBuffer() + message.GetHeaderSize();
    return Bytes(start, start + message.GetEncodedSize());
}

// One case of the round trip: build fills an empty message, wire is what it must encode to, and
// check inspects a second message decoded from wire.
struct Golden {
    const char* name;
    std::function<void(M&)> build;
    Bytes wire;
    std::function<void(const M&)> check;
};

// In each expected frame the records follow the IE order of the message class, and an IE that was
// not filled is missing altogether, not written empty. A new case has to list its records in that
// order, whatever order its build function uses.
std::vector<Golden> Goldens() {
    return {
        {"register for configuration",
         [](M& m) {
             m.SetType(M::eMT_REGISTER_FOR_CONFIGURATION);
             m.AddRegister("\\machines\\pc1\\", "", false);
             m.AddRegister("\\x", "v", true);
             m.m_applicationInfo.m_applicationName = "app[1]";
             m.m_applicationInfo.m_applicationVersion = "1.0";
             // An IE filled by assigning to its fields is marked present by hand. The Add
             // functions and SetVersion are used without such a call.
             m.m_applicationInfo.SetPresent(true);
             m.SetVersion(2);
         },
         Type(0) +
             IE(kRegisterElement,
                Array({Str("\\machines\\pc1\\") + Str("") + Bool(false), Str("\\x") + Str("v") + Bool(true)})) +
             Plain(kApplicationInfo, Str("app[1]") + Str("1.0")) + Version2(),
         [](const M& m) {
             ASSERT_EQ(m.m_registerElement.GetCount(), 2);
             EXPECT_EQ(m.m_registerElement[0].m_key.Get(), "\\machines\\pc1\\");
             EXPECT_FALSE(m.m_registerElement[0].m_unregister.Get());
             EXPECT_EQ(m.m_registerElement[1].m_valueName.Get(), "v");
             EXPECT_TRUE(m.m_registerElement[1].m_unregister.Get());
             EXPECT_EQ(m.m_applicationInfo.m_applicationName.Get(), "app[1]");
             EXPECT_EQ(m.GetVersion(), 2);
         }},
        {"configuration",
         [](M& m) {
             m.SetType(M::eMT_CONFIGURATION);
             m.AddInt(M::eO_INSERT, "\\a", "port", 20001);
             // A delete has the same layout as an insert, so its data field is still written, here
             // as ff ff ff ff, and reads back as -1.
             m.AddInt(M::eO_DELETE, "\\a", "old", -1);
             // The three flags follow the data on the wire in the order of the arguments. The last
             // one is m_isAlreadyEncrypted; where it is left out, as in the initial configuration
             // answer, false is written.
             m.AddString(M::eO_INSERT, "\\a", "pw", "******", true, true, false);
             m.SetVersion(2);
         },
         Type(2) +
             IE(kIntDataElement, Array({U32(0) + Str("\\a") + Str("port") + U32(20001),
                                        U32(1) + Str("\\a") + Str("old") + U32(0xffffffff)})) +
             IE(kStringDataElement,
                Array({U32(0) + Str("\\a") + Str("pw") + Str("******") + Bool(true) + Bool(true) + Bool(false)})) +
             Version2(),
         [](const M& m) {
             ASSERT_EQ(m.m_intDataElement.GetCount(), 2);
             EXPECT_EQ(m.m_intDataElement[0].m_data.Get(), 20001);
             EXPECT_EQ(m.m_intDataElement[1].m_operation.Get(), M::eO_DELETE);
             EXPECT_EQ(m.m_intDataElement[1].m_data.Get(), -1);
             ASSERT_EQ(m.m_stringDataElement.GetCount(), 1);
             EXPECT_EQ(m.m_stringDataElement[0].m_data.Get(), "******");
             EXPECT_TRUE(m.m_stringDataElement[0].m_encrypt.Get());
             EXPECT_FALSE(m.m_stringDataElement[0].m_isAlreadyEncrypted.Get());
         }},
        {"initial configuration request",
         [](M& m) {
             m.SetType(M::eMT_INITIAL_CONFIGURATION_REQUEST);
             m.AddRegister("\\k", "", false);
             m.m_initial.m_key = "app";
             m.m_initial.SetPresent(true);
         },
         Type(3) + IE(kRegisterElement, Array({Str("\\k") + Str("") + Bool(false)})) + Plain(kInitial, Str("app")),
         [](const M& m) {
             EXPECT_EQ(m.m_initial.m_key.Get(), "app");
             EXPECT_EQ(m.GetVersion(), 0);  // no MessageInfo: the older peer
         }},
        {"initial configuration answer",
         [](M& m) {
             m.SetType(M::eMT_INITIAL_CONFIGURATION_ANSWER);
             m.AddString(M::eO_INSERT, "app\\x", "name", "text", false, false);
             // The application version stays unset, but its IE is present, so the field goes out
             // as an empty string: within a member list no field is skipped.
             m.m_applicationInfo.m_applicationName = "svc";
             m.m_applicationInfo.SetPresent(true);
             m.SetVersion(2);
         },
         Type(4) +
             IE(kStringDataElement,
                Array({U32(0) + Str("app\\x") + Str("name") + Str("text") + Bool(false) + Bool(false) + Bool(false)})) +
             Plain(kApplicationInfo, Str("svc") + Str("")) + Version2(),
         [](const M& m) {
             ASSERT_EQ(m.m_stringDataElement.GetCount(), 1);
             EXPECT_EQ(m.m_stringDataElement[0].m_key.Get(), "app\\x");
             EXPECT_EQ(m.m_applicationInfo.m_applicationName.Get(), "svc");
         }},
        {"status",
         [](M& m) {
             m.SetType(M::eMT_STATUS);
             // No version is set in this case, so the expected frame ends with the integer record
             // and has no MessageInfo.
             m.AddInt(M::eO_INSERT, "s", "calls", 3);
         },
         Type(5) + IE(kIntDataElement, Array({U32(0) + Str("s") + Str("calls") + U32(3)})),
         [](const M& m) { EXPECT_EQ(m.m_intDataElement[0].m_data.Get(), 3); }},
        {"register for status",
         [](M& m) {
             m.SetType(M::eMT_REGISTER_FOR_STATUS);
             m.AddRegister("s", "calls", false);
             m.SetVersion(2);
         },
         Type(7) + IE(kRegisterElement, Array({Str("s") + Str("calls") + Bool(false)})) + Version2(),
         [](const M& m) { EXPECT_EQ(m.m_registerElement[0].m_key.Get(), "s"); }},
        {"unregister for status",
         [](M& m) {
             m.SetType(M::eMT_UNREGISTER_FOR_STATUS);
             m.AddRegister("s", "", false);
             m.SetVersion(2);
         },
         Type(8) + IE(kRegisterElement, Array({Str("s") + Str("") + Bool(false)})) + Version2(),
         [](const M& m) { EXPECT_EQ(m.m_messageType.m_messageType.Get(), M::eMT_UNREGISTER_FOR_STATUS); }},
        {"the IEs nobody fills",
         [](M& m) {
             // These IEs are not used by the other cases, so this one alone pins their layout. The
             // type is written as 100.
             m.SetType(M::eMT_GET_CONFIG);
             Tav::Ng::Messaging::CConstructionFrame frame;
             M::CKeyDataElement element;
             element.m_key = "\\k";
             m.m_keyDataElement.Add(element);
             m.m_result.m_success = true;
             m.m_result.m_description = "ok";
             m.m_result.SetPresent(true);
             m.m_key.m_key = "\\x";
             m.m_key.SetPresent(true);
             m.m_levelCount.m_count = 7;
             m.m_levelCount.SetPresent(true);
         },
         Type(100) + IE(kKeyDataElement, Array({Str("\\k")})) + Plain(kResult, Bool(true) + Str("ok")) +
             Plain(kKey, Str("\\x")) + Plain(kLevelCount, U32(7)),
         [](const M& m) {
             EXPECT_EQ(m.m_keyDataElement[0].m_key.Get(), "\\k");
             EXPECT_EQ(m.m_result.m_description.Get(), "ok");
             EXPECT_EQ(m.m_key.m_key.Get(), "\\x");
             EXPECT_EQ(m.m_levelCount.m_count.Get(), 7u);
         }},
    };
}

TEST(ManagementServiceMessage, EachTypeEncodesToItsGoldenBytesAndDecodesBack) {
    // Held for the whole test, since Encode works in a buffer common to all messages. The other
    // tests here do the same.
    Tav::Ng::Synchronization::CFrameworkLock lock;
    for (const Golden& golden : Goldens()) {
        SCOPED_TRACE(golden.name);
        M message;
        golden.build(message);
        // A mismatch is reported but does not stop the case, so the decoder is still tried on the
        // same type.
        EXPECT_EQ(Encoded(message), golden.wire);
        M received;
        // Decodes the hand-written bytes, not the encoder's output. Otherwise an error made the
        // same way on both sides would cancel out and go unnoticed.
        ASSERT_TRUE(received.Decode(golden.wire.data(), uint32_t(golden.wire.size()))) << received.GetErrorText();
        golden.check(received);
        // Decoded and encoded again: the same bytes.
        EXPECT_EQ(Encoded(received), golden.wire);
    }
}

TEST(ManagementServiceMessage, IETableIsInMemberOrder) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    M message;
    const char* const names[] = {"MessageType",     "RegisterElement",
                                 "IntDataElement",  "StringDataElement",
                                 "KeyDataElement",  "Initial",
                                 "ApplicationInfo", "MessageInfo",
                                 "Result",          "Key",
                                 "LevelCount"};
    // Has to be an ASSERT: with fewer IEs than names, the loop below would ask for an index that
    // does not exist.
    ASSERT_EQ(message.GetIECount(), std::size(names));
    // This order is also the order of the records on the wire, so moving a member changes the
    // encoded frames. A new IE needs its name at the matching place in the list.
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_STREQ(message.GetIE(i).GetName(), names[i]);
}

TEST(ManagementServiceMessage, DumpsShowNamesPaddedFieldsAndUnknownTypes) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    // Built by hand because type 1 is not declared. The delete and version 9 give the dump one
    // known enumerator and one plain number to print.
    const Bytes wire = Type(1) + IE(kRegisterElement, Array({Str("\\k") + Str("") + Bool(false)})) +
                       IE(kIntDataElement, Array({U32(1) + Str("\\k") + Str("v") + U32(5)})) +
                       Plain(kMessageInfo, U32(9)) + Plain(kKey, Str("\\x")) + Plain(kLevelCount, U32(3));
    M message;
    // An unknown type is no decoding error. The number is kept, the dump can show it, and
    // rejecting it is left to whoever receives the message.
    ASSERT_TRUE(message.Decode(wire.data(), uint32_t(wire.size())));
    const std::string dump = message.Dump();
    EXPECT_NE(dump.find("UNKNOWN (1)"), std::string::npos) << dump;
    // Field names are filled up with blanks so that the values line up; the search includes the
    // blanks and fails if the padding is lost.
    EXPECT_NE(dump.find("Key       "), std::string::npos) << dump;
    // Enumerators are shown by name with the number in brackets, which is why the bare version
    // must not appear as "(9)".
    EXPECT_NE(dump.find("eO_DELETE (1)"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("(9)"), std::string::npos) << dump;  // the version is a bare number
    EXPECT_EQ(message.GetVersion(), 9);
    EXPECT_STREQ(Tav::Ng::Configuration::ManagementMessageTypeName(M::eMT_CONFIGURATION), "eMT_CONFIGURATION");
    EXPECT_STREQ(Tav::Ng::Configuration::ManagementMessageTypeName(static_cast<M::EMessageType>(1)), "UNKNOWN");
}

TEST(ManagementServiceMessage, MalformedFramesAreRefused) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    const struct {
        const char* name;
        // In the first frame the contents are 12 bytes, room for (12 - 4) / 4 = 2 elements, but
        // the count says 5. The second passes that test with a count of 1, then its element claims
        // 100 bytes where 4 are left. The third has two bytes where the count needs four.
        Bytes wire;
    } cases[] = {
        // The count claims more elements than (length - 4) / 4.
        {"array count too high", Type(2) + IE(kIntDataElement, U32(5) + U32(0) + U32(0))},
        {"element past the end", Type(2) + IE(kIntDataElement, U32(1) + U32(100) + U32(0))},
        {"array shorter than its count", Type(2) + IE(kRegisterElement, Bytes{0, 0})},
        {"string past the end", Type(0) + IE(kRegisterElement, Array({U32(50) + Bytes{'a', 0}}))},
        {"record longer than the frame", U64(kMessageType) + U32(40) + Bytes{1} + U32(0)},
    };
    // In the string case the element's own length is right, and only the 50 inside it reaches too
    // far, so the limit must be checked at the inner level too. In the last case the record claims
    // 40 bytes and 5 follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new message for each case, so nothing left from one refused frame can influence the
        // next.
        M message;
        EXPECT_FALSE(message.Decode(c.wire.data(), uint32_t(c.wire.size())));
    }
}

TEST(ManagementServiceMessage, ClearEmptiesArraysAndCopiesAppend) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    M a;
    a.AddRegister("\\a", "", false);
    M b;
    b.AddRegister("\\b", "", false);
    b.AddRegister("\\c", "", false);
    // Copying an array adds to the target and does not replace it: one element plus two gives
    // three, with "\\c" last. Code that wants a plain replacement has to call Clear first.
    a.m_registerElement.GetMessageMethods().Copy(b.m_registerElement.GetMessageMethods());
    ASSERT_EQ(a.m_registerElement.GetCount(), 3);
    EXPECT_EQ(a.m_registerElement[2].m_key.Get(), "\\c");
    a.Clear();
    // An emptied array also counts as absent, so a cleared message can be filled again without
    // carrying over old records.
    EXPECT_FALSE(a.m_registerElement.IsPresent());
    EXPECT_FALSE(a.m_messageType.IsPresent());
}

}  // namespace

}  // namespace message_test

// Message classes by name and the decode-and-dump of diagnostics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/messaging/MessageTypes.h"
#include "framework/messaging/Messaging.h"

using namespace Tav::Ng::Messaging;

namespace {

// Registers a one-IE message class under a name, decodes a fixed record through that name and
// compares the dump or the error text. The registrar object at file level puts the factory into
// the registry before the tests look it up. The DecodeAndDump checks reuse the same two strings,
// so text left over from an earlier call would show.
class CUserNameIE : public CIE {
public:
    TAV_NG_IE(CUserNameIE, "UserName")
    CUserNameIE() { m_name.SetName("Name"); }
    CStringField m_name;
};

class CTypesTestMessage : public CMessage {
public:
    CTypesTestMessage() { BuildIETable(); }
    CUserNameIE m_userName;
};

const CMessageTypeRegistrar registrar{"CTypesTestMessage",
                                      [] { return std::unique_ptr<CMessage>(new CTypesTestMessage); }};

// Eight hash bytes, the length 7, then the contents: version byte 1, string length 2, 'x' and its
// NUL, 12 + 7 = 19 bytes in all.
const uint8_t kUserName[] = {0x7E, 0x20, 0xD4, 0x71, 0x14, 0x4B, 0x1B, 0xFF, 0, 0, 0, 7, 1, 0, 0, 0, 2, 'x', 0};

TEST(MessagingTypes, RegistryByName) {
    const auto names = CMessageTypes::GetNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "CTypesTestMessage"), names.end());
    // A taken name is refused and the first factory stays: this one would return null, yet Create
    // below yields a message.
    EXPECT_FALSE(CMessageTypes::Register("CTypesTestMessage", [] { return std::unique_ptr<CMessage>(); }));
    EXPECT_FALSE(CMessageTypes::Register("", [] { return std::unique_ptr<CMessage>(); }));
    EXPECT_EQ(CMessageTypes::Create("NoSuchMessage"), nullptr);
    EXPECT_NE(CMessageTypes::Create("CTypesTestMessage"), nullptr);
}

TEST(MessagingTypes, DecodeAndDump) {
    std::string dump;
    std::string error;
    EXPECT_EQ(DecodeAndDump("CTypesTestMessage", kUserName, sizeof kUserName, dump, error), EDecodeResult::Decoded);
    EXPECT_EQ(dump, "UserName:\n  Name= \"x\"");

    // Without a type every record is an unknown IE.
    EXPECT_EQ(DecodeAndDump("", kUserName, sizeof kUserName, dump, error), EDecodeResult::Decoded);
    EXPECT_EQ(dump, "Unknown Information Element, length 19");

    // One byte short: the contents need 7 bytes, but 18 - 12 leaves 6.
    EXPECT_EQ(DecodeAndDump("CTypesTestMessage", kUserName, sizeof kUserName - 1, dump, error),
              EDecodeResult::Malformed);
    EXPECT_EQ(error,
              "CMessage::Decode - IE contents over message boundary. uiMessageLength 18, uiBufferPosition of "
              "contents 12, uiCurrentIELength 7");
    EXPECT_EQ(dump, "");

    EXPECT_EQ(DecodeAndDump("Nope", kUserName, sizeof kUserName, dump, error), EDecodeResult::UnknownType);
    EXPECT_EQ(error, "unknown message type 'Nope'");
}

}  // namespace

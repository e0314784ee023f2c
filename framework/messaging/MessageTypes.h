#pragma once
// Message classes by name, for diagnostics that decode a message of a
// given class (talmo-tool ie-decode --type NAME). A message class is made
// known with a registrar object; put it where the program that needs it
// links it for certain (talmo-tool's subcommand files), since the linker
// drops unreferenced objects of a static library:
//
//   static Tav::Ng::Messaging::CMessageTypeRegistrar registrar{
//       "CChatMessage", [] { return std::unique_ptr<CMessage>(new CChatMessage); }};
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/messaging/Message.h"

namespace Tav::Ng::Messaging {

using MessageFactory = std::unique_ptr<CMessage> (*)();

class CMessageTypes {
public:
    // False when the name is empty or already taken.
    static bool Register(const std::string& name, MessageFactory factory);
    // Null for an unknown name.
    static std::unique_ptr<CMessage> Create(const std::string& name);
    // The registered names in alphabetical order.
    static std::vector<std::string> GetNames();
};

struct CMessageTypeRegistrar {
    CMessageTypeRegistrar(const char* name, MessageFactory factory) { CMessageTypes::Register(name, factory); }
};

// A message with no IEs of its own: every IE record it decodes is kept as an
// unknown IE. Used where the message class is not known.
class CGenericMessage : public CMessage {
public:
    CGenericMessage() { BuildIETable(); }
};

enum class EDecodeResult { Decoded, UnknownType, TooLong, Malformed };

// Decodes `data` as a message of the named class (an empty name: a generic
// message) and gives its dump, or the reason it could not.
EDecodeResult DecodeAndDump(const std::string& typeName, const uint8_t* data, size_t length, std::string& dump,
                            std::string& error);

}  // namespace Tav::Ng::Messaging

#include "framework/messaging/MessageTypes.h"

#include <map>

namespace Tav::Ng::Messaging {

namespace {
std::map<std::string, MessageFactory>& Registry() {
    static std::map<std::string, MessageFactory> registry;
    return registry;
}
}  // namespace

bool CMessageTypes::Register(const std::string& name, MessageFactory factory) {
    if (name.empty() || factory == nullptr) return false;
    return Registry().emplace(name, factory).second;
}

std::unique_ptr<CMessage> CMessageTypes::Create(const std::string& name) {
    auto it = Registry().find(name);
    if (it == Registry().end()) return nullptr;
    return it->second();
}

std::vector<std::string> CMessageTypes::GetNames() {
    std::vector<std::string> names;
    for (const auto& entry : Registry()) names.push_back(entry.first);
    return names;
}

EDecodeResult DecodeAndDump(const std::string& typeName, const uint8_t* data, size_t length, std::string& dump,
                            std::string& error) {
    dump.clear();
    error.clear();
    std::unique_ptr<CMessage> message =
        typeName.empty() ? std::unique_ptr<CMessage>(new CGenericMessage) : CMessageTypes::Create(typeName);
    if (!message) {
        error = "unknown message type '" + typeName + "'";
        return EDecodeResult::UnknownType;
    }
    if (length > UINT32_MAX) {
        error = "message longer than 4294967295 bytes";
        return EDecodeResult::TooLong;
    }
    if (!message->Decode(data, static_cast<uint32_t>(length))) {
        error = message->GetErrorText();
        return EDecodeResult::Malformed;
    }
    dump = message->Dump();
    return EDecodeResult::Decoded;
}

}  // namespace Tav::Ng::Messaging

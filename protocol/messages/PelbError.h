#pragma once
// Error codes of the service's portal layer, carried by the error IEs of the
// account and chat messages. Only the 4-byte value travels; the client gives
// the values no names, and their dumps show the number.
#include <cstdint>

namespace Tav::Pelb::Error {

enum EError : int32_t {};

}  // namespace Tav::Pelb::Error

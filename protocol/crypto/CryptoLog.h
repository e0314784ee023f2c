#pragma once
// The crypto library's trace lines. They carry only a fixed text and an error
// code: no key, pass phrase, blob or plain text can reach the log or trace
// through them.
#include <cstddef>

#include "protocol/crypto/CryptoTypes.h"

namespace protocol_crypto {

void TraceFixedFailure(const char* operation, ECryptoError error);

// `operation` must be a string literal.
template <size_t N>
inline void TraceFailure(const char (&operation)[N], ECryptoError error) {
    TraceFixedFailure(operation, error);
}

}  // namespace protocol_crypto

#include "protocol/crypto/CryptoLog.h"

#include "framework/core/logtrace/LogTrace.h"

const char* CryptoErrorName(ECryptoError error) {
    switch (error) {
        case ECryptoError::None:
            return "none";
        case ECryptoError::NoProvider:
            return "not initialised";
        case ECryptoError::AlreadyInitialised:
            return "already initialised";
        case ECryptoError::KeyStore:
            return "key store failed";
        case ECryptoError::NoKey:
            return "no key";
        case ECryptoError::BadBlob:
            return "bad key blob";
        case ECryptoError::BufferTooSmall:
            return "buffer too small";
        case ECryptoError::BadData:
            return "bad data";
        case ECryptoError::Refused:
            return "refused";
        case ECryptoError::Library:
            return "crypto library failed";
        case ECryptoError::TooLong:
            return "too long";
    }
    return "unknown";
}

namespace protocol_crypto {

void TraceFixedFailure(const char* operation, ECryptoError error) {
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().TraceFormat("%s failed: %s (%u)", operation,
                                                                  CryptoErrorName(error), static_cast<unsigned>(error));
}

}  // namespace protocol_crypto
